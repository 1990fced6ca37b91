/*
 * Wraps the system's BUTTON window class for push buttons and group boxes, which share that class
 * name; operations on a push button are sent to its window as messages.
 */
#pragma once

#include "owl/control.h"

class TButton : public TControl {
public:
    TButton(TWindow* parent, int id, const char* text, int x, int y, int w, int h, bool isDefault = false,
            TModule* module = nullptr);
    TButton(TWindow* parent, int resourceId, TModule* module = nullptr);
    const char* GetClassName() override { return "BUTTON"; }
    /* Returns the control's answer to BM_SETIMAGE, the handle of the image it had before, or null
       if there was none. */
    HANDLE SetImage(HANDLE image, uint imageType = IMAGE_BITMAP) {
        return reinterpret_cast<HANDLE>(SendMessage(BM_SETIMAGE, imageType, reinterpret_cast<LPARAM>(image)));
    }
    void SetStyle(uint style, bool redraw = true) { SendMessage(BM_SETSTYLE, style, redraw); }
    void Click() { SendMessage(BM_CLICK); }
    bool IsDefPB;
};

class TGroupBox : public TControl {
public:
    TGroupBox(TWindow* parent, int id, const char* text, int x, int y, int w, int h, TModule* module = nullptr);
    TGroupBox(TWindow* parent, int resourceId, TModule* module = nullptr);
    const char* GetClassName() override { return "BUTTON"; }
};
