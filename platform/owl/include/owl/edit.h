#pragma once

#include <string>

#include "owl/static.h"

class TEdit : public TStatic {
public:
    TEdit(TWindow* parent, int id, const char* text, int x, int y, int w, int h, uint textLimit = 0,
          bool multiline = false, TModule* module = nullptr);
    TEdit(TWindow* parent, int resourceId, uint textLimit = 0, TModule* module = nullptr);
    const char* GetClassName() override { return "EDIT"; }

    // Logical lines (no wrapping); 1 when empty.
    int GetNumLines() const { return static_cast<int>(SendMessage(EM_GETLINECOUNT)); }
    // The line's length in bytes of its UTF-8 text: what GetLine needs, less
    // its NUL (positions, unlike it, count UTF-16 units; see TextLength).
    int GetLineLength(int lineNumber) const;
    // Copies at most size - 1 characters of the line; false when it does not fit or is out of range.
    bool GetLine(char* str, int strSize, int lineNumber) const;
    int GetLineIndex(int lineNumber) const { return static_cast<int>(SendMessage(EM_LINEINDEX, static_cast<WPARAM>(lineNumber))); }
    int GetLineFromPos(int charPos) const { return static_cast<int>(SendMessage(EM_LINEFROMCHAR, static_cast<WPARAM>(charPos))); }
    void GetSelection(int& startPos, int& endPos) const;
    bool SetSelection(int startPos, int endPos) {
        SendMessage(EM_SETSEL, static_cast<WPARAM>(startPos), endPos);
        return true;
    }
    void Insert(const char* str) { SendMessage(EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(str)); }
    bool DeleteSelection();
    bool IsModified() const { return SendMessage(EM_GETMODIFY) != 0; }
    void ClearModify() { SendMessage(EM_SETMODIFY, FALSE); }
    void SetModify(bool m) { SendMessage(EM_SETMODIFY, m); }
    void LimitText(int n) { SendMessage(EM_LIMITTEXT, static_cast<WPARAM>(n)); }
    bool SetReadOnly(bool readOnly) { return SendMessage(EM_SETREADONLY, readOnly) != 0; }
    bool CanUndo() const { return SendMessage(EM_CANUNDO) != 0; }
    void Undo() { SendMessage(WM_UNDO); }
    void Cut() { SendMessage(WM_CUT); }
    void Copy() { SendMessage(WM_COPY); }
    void Paste() { SendMessage(WM_PASTE); }
    void Clear() { SendMessage(WM_CLEAR); }
    void DeleteSubText(int startPos, int endPos);
    // The whole text.
    std::string GetTextString() const;
    // Positions count characters as the control does: UTF-16 units, a line
    // break as one. The length of a UTF-8 text in those units:
    static int TextLength(const char* utf8);
    // Searches from startPos (forward or up); the position found or -1.
    int Search(int startPos, const char* text, bool caseSensitive = false, bool wholeWord = false, bool up = false);
};
