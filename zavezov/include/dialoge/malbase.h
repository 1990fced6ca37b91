// The two painting windows: TMalBase paints with a colour (its target
// picture combines the shown picture with the chosen colour), TActionBase
// with a function (its target picture is the function applied).
#pragma once

#include "dialoge/toolbase.h"

class TFarbBase;
class TFarbSystem;
class TFunBase;

class TMalBase : public TToolBase {
public:
    TMalBase(TWindow* parent, const char* title = nullptr, TModule* module = nullptr);
    ~TMalBase() override;

    COLORREF* ColourPtr = nullptr;  // the settings record's colour

    void Hilfe() override;
    void MouseMove(uint modifiers, TPoint& point) override;
    bool RButtonDown(uint modifiers, TPoint& point) override;
    void FinalFill(TDib* filled, TDib* part, char* mask, TRect& region) override;

protected:
    void SetupWindow() override;
    // The colour picture of a picture, limited by an open range window.
    TDib* ColourPicture(TDib* picture);
};

class TActionBase : public TToolBase {
public:
    TActionBase(TWindow* parent, const char* title = nullptr, TModule* module = nullptr);
    ~TActionBase() override;

    TFunBase* Chooser = nullptr;

    void Hilfe() override;
    void MouseMove(uint modifiers, TPoint& point) override;
    bool RButtonDown(uint modifiers, TPoint& point) override;
    void FinalFill(TDib* filled, TDib* part, char* mask, TRect& region) override;

protected:
    void SetupWindow() override;
};

// The colour picture of a picture (SetColor with the settings' mask, logic
// mode and colour), limited by an open range window; null without a system.
TDib* colour_picture(TFarbSystem* system, const ParamInits& params, SBildRecord* record, TDib* picture);
// The chooser panels at (0, 0), 60 x 20: the colour chooser shown and put
// into the panel slot, the function chooser.
TFarbBase* make_colour_chooser(TWindow* parent, ParamInits* params, TFarbSystem** system, TWindow** popupSlot,
                               TWindow** panelSlot);
TFunBase* make_function_chooser(TWindow* parent, ParamInits* params, TFarbSystem** system, TWindow** popupSlot);
// Closes and deletes the window in a panel slot and empties the slot.
void close_panel_slot(TWindow** slot);
// CM_PARAMS_CHANGED to the window in a panel slot, when there is one.
void notify_panel_slot(TWindow** slot);
// Limits a picture by the open range window of the record (nothing when none is open).
void limit_by_range(SBildRecord* record, TDib* picture, TDib* reference);
// Q's colour bytes take T's wherever the mask byte (one per pixel, no row
// padding) has bit value 1.
void fill_masked(TDib* q, const TDib* t, const char* mask);
// A function picture of the full picture brought to the shown picture of a
// reduced view: stretched, halved log2(F width / shown width) times; zoomed
// out by z, the region's cut-out halved -z times and laid over a copy of the
// shown picture. Null for a shown width of 0.
TDib* reduce_to_shown(TDib* f, TDib* shown, const TRect& region, bool stretched, int z);
// The colour of the screen surface under a view point; false outside the shown picture.
bool pick_view_colour(TWindow* view, TDib* shown, TDC* screen, const ParamInits& params, TPoint p, COLORREF& out);
// A copy of the picture halved k times (the last copy stays when halving fails).
TDib* halved_copy(TDib* picture, int k);
