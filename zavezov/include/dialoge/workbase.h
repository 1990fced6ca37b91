// TWorkBase: the base of every tool window that the editing panel opens over
// a picture. The host sets Params, Record and (for the painting and text
// windows) ColourPanelSlot before Create; SetupWindow copies the slots it
// needs out of the records.
#pragma once

#include "dialoge/records.h"
#include "dialoge/tiplist.h"
#include "owl/window.h"

// Opens "Limnery.hlp" in the folder of `programPath` at `context`; shows
// "Hilfedatei nicht gefunden" when the path names no folder.
void limnery_help(TWindow* owner, const char* programPath, int context);

class TWorkBase : public TWindow {
public:
    TWorkBase(TWindow* parent, const char* title = nullptr, TModule* module = nullptr);
    ~TWorkBase() override;

    TDib** ShownPtr = nullptr;           // the picture the view works on; the host may rewrite it
    TWindow** ColourPanelSlot = nullptr;  // painting and text windows: the panel field of their colour chooser
    ParamInits* Params = nullptr;
    SBildRecord* Record = nullptr;
    SWindowEntry** WindowList = nullptr;  // the open-picture list
    TWindow** PopupSlotPtr = nullptr;
    TWindow** ViewPtr = nullptr;
    TFarbSystem** SystemPtr = nullptr;
    TTipList Tips;

    bool PreProcessMsg(MSG& msg) override;

    // Hooks the host forwards, in slot order.
    virtual void Reset();
    virtual void Hilfe();
    virtual void LButtonDown(uint modifiers, TPoint& point);
    virtual void LButtonUp(uint modifiers, TPoint& point);
    virtual void MouseMove(uint modifiers, TPoint& point);
    virtual bool RButtonDown(uint modifiers, TPoint& point);
    virtual void VScroll(uint code, uint position, HWND control);
    virtual void HScroll(uint code, uint position, HWND control);
    virtual void ReSize(uint sizeType, TSize& size);

    void EvMouseMove(uint modifiers, TPoint& point) override;

    // The rectangle of the picture the view shows, y counted from the bottom row.
    void OriView(TRect& out);
    // The picture a function works on; a new one is also put into *made
    // (the caller deletes it), else *made is null.
    TDib* view_dib(TDib** made);
    // Rebuilds the record's working copy for a negative zoom shift.
    void makeSmallDib();

    // The function engine.
    TDib* DoFunction(TDib* picture);
    int* gib_filter_array();

protected:
    void SetupWindow() override;
    // Hides the hover control in the popup slot and empties the slot.
    void HidePopupSlot();
    // The picture of the record, or null.
    TDib* Picture() const;
    TDib* Shown() const { return ShownPtr ? *ShownPtr : nullptr; }
    TWindow* View() const { return ViewPtr ? *ViewPtr : nullptr; }

    DECLARE_RESPONSE_TABLE(TWorkBase);
};

// Hides the control in a popup slot and empties it; nothing for an empty slot.
void hide_popup_slot(TWindow** slot);
