// TEditSearch and TEditFile: a multi-line edit with find and replace, and
// with a file behind it (new, open, save, save as, the changed-text prompt).
// CR LF, LF and lone CR are read as line ends and each line is written back
// with its own (a new text's lines with CR LF); the encoding is written back
// as read (UTF-16 or UTF-32 after their byte-order marks, UTF-8 with or
// without its mark, else Windows-1252 byte for byte). A file the control
// cannot give back byte for byte (a NUL, a unit that is no character) is
// shown read-only, with a word, and written only as it was read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "owl/edit.h"
#include "owl/opensave.h"

class TFindReplaceDialog {
public:
    class TData {
    public:
        TData(uint32 flags = 0, int buffSize = 81);
        uint32 Flags;
        uint32 Error = 0;
        std::string FindWhat;
        std::string ReplaceWith;
        int BuffSize;
    };
};

constexpr uint32 FR_DOWN = 0x1, FR_WHOLEWORD = 0x2, FR_MATCHCASE = 0x4, FR_FINDNEXT = 0x8, FR_REPLACE = 0x10,
                 FR_REPLACEALL = 0x20, FR_DIALOGTERM = 0x40;

class TEditSearch : public TEdit {
public:
    TEditSearch(TWindow* parent = nullptr, int id = 0, const char* text = nullptr, int x = 0, int y = 0, int w = 0,
                int h = 0, TModule* module = nullptr);
    TFindReplaceDialog::TData SearchData;
    // Finds (and replaces) with SearchData from the caret; false when nothing was found.
    virtual bool DoSearch();

    // The dialog ids of the find and replace dialogs.
    enum { IDC_FINDWHAT = 1152, IDC_REPLACEWITH = 1153, IDC_MATCHCASE = 1041, IDC_WHOLEWORD = 1040,
           IDC_REPLACEALL = 1025 };

protected:
    void CmEditFind();
    void CmEditReplace();
    void CmEditFindNext();
    void CeEditFindNext(TCommandEnabler& ce);
    void CmEditUndo() { Undo(); }
    void CmEditCut() { Cut(); }
    void CmEditCopy() { Copy(); }
    void CmEditPaste() { Paste(); }
    void CmEditClear() { Clear(); }
    bool RunDialog(bool replace);

    DECLARE_RESPONSE_TABLE(TEditSearch);
};

class TEditFile : public TEditSearch {
public:
    TEditFile(TWindow* parent = nullptr, int id = 0, const char* text = nullptr, int x = 0, int y = 0, int w = 0,
              int h = 0, const char* fileName = nullptr, TModule* module = nullptr);
    ~TEditFile() override;

    // The most bytes a file may have to be read into the control.
    static constexpr std::uint64_t kMaxText = std::uint64_t{256} << 20;

    void NewFile();
    void Open();
    // Reads the file into the control; a file that is no regular file, cannot
    // be read or is longer than kMaxText is refused with a message.
    bool Read(const char* fileName = nullptr);
    // Writes the text to the file (by default its own); a text shown
    // read-only goes out as it was read.
    bool Write(const char* fileName = nullptr);
    void ReplaceWith(const char* fileName);
    bool Save();
    virtual bool SaveAs();
    // Asks about a changed text: Yes saves, No drops it, Cancel keeps the window.
    bool CanClear();
    bool CanClose() override;
    void SetFileName(const char* fileName);
    const char* GetFileName() const { return FileName; }
    HFONT GetFont() { return GetWindowFont(); }

    // The codes a text is read and written in.
    enum class TTextCode : unsigned char { Utf8, Utf8Mark, Windows1252, Utf16Le, Utf16Be, Utf32Le, Utf32Be };

    char* FileName = nullptr;
    TOpenSaveDialog::TData FileData;

protected:
    void SetupWindow() override;
    void CmFileSave() { Save(); }
    void CmFileSaveAs() { SaveAs(); }
    void CeFileSave(TCommandEnabler& ce) { ce.Enable(IsModified()); }

private:
    // The file's bytes for the control's text, and each of its lines' ends.
    std::string FileBytes(const std::string& text, std::vector<const char*>& ends) const;

    // As the file was read (a new text: UTF-8 without a mark, CR LF); written back so.
    TTextCode Code = TTextCode::Utf8;
    // A text only shown: the file's bytes as read.
    bool KeptAsRead = false;
    std::string ReadBytes;
    // The end of a line whose own end is not known: the first line's.
    std::string LineEnd = "\r\n";
    // The text in the control as last read or written, and each of its
    // lines' own end in the file (the last line's is empty).
    std::string Shown;
    std::vector<const char*> Ends{""};

    DECLARE_RESPONSE_TABLE(TEditFile);
};
