/*
 * Wraps the native STATIC control; its text is read from the window on each call, with no copy
 * held here.
 */
#pragma once

#include "owl/control.h"

class TStatic : public TControl {
public:
    TStatic(TWindow* parent, int id, const char* title, int x, int y, int w, int h, uint textLimit = 0,
            TModule* module = nullptr);
    TStatic(TWindow* parent, int resourceId, uint textLimit = 0, TModule* module = nullptr);
    const char* GetClassName() override { return "STATIC"; }
    // Texts longer than the limit (when set) are cut to limit - 1 characters.
    void SetText(const char* text);
    // maxChars counts the terminating null, so a buffer of 5 receives at most 4 characters.
    int GetText(char* str, int maxChars) const { return GetWindowText(str, maxChars); }
    int GetTextLen() const { return GetWindowTextLength(); }
    void Clear() { SetText(""); }
    // Returns the answer of STM_SETIMAGE, the image shown before; imageType must match the kind of
    // handle passed.
    HANDLE SetImage(HANDLE image, uint imageType = IMAGE_BITMAP) {
        return reinterpret_cast<HANDLE>(SendMessage(STM_SETIMAGE, imageType, reinterpret_cast<LPARAM>(image)));
    }
    uint TextLimit;
};
