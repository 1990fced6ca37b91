// The client of a catalogue window: a tool strip 26 pixels high ("Show", the
// seconds per picture, "Convert", help) over the catalogue window.
#pragma once

#include "catalogue_window.h"
#include "owl/button.h"
#include "owl/gdiobjec.h"
#include "owl/static.h"
#include "owl/tooltip.h"
#include "owl/updown.h"

class TInhaltDialog : public TWindow {
public:
    // The title is the catalogue path, or empty for a folder preview.
    TInhaltDialog(TWindow* parent, const char* title, TModule* module = nullptr);
    ~TInhaltDialog() override;

    static constexpr int StripHeight = 26;
    static constexpr int ShowId = 15, ConvertId = 16, HelpId = 1002, SecondsId = 1005;
    static constexpr int MinSeconds = 1, MaxSeconds = 600, StartSeconds = 4;
    static constexpr int HelpContext = 5;

    char CataloguePath[300] = {};
    TInhaltsFenster* CatalogueWindow = nullptr;
    TBitmap* HelpBitmap = nullptr;
    TStatic* ShowLabel = nullptr;
    TStatic* ConvertLabel = nullptr;
    TStatic* HelpLabel = nullptr;
    TButton* ShowButton = nullptr;
    TButton* ConvertButton = nullptr;
    TButton* HelpButton = nullptr;
    TWindow* HoverButton = nullptr;
    TStatic* SecondsDisplay = nullptr;
    TUpDown* SecondsUpDown = nullptr;
    TTooltip* Tooltip = nullptr;
    TToolInfo* Tools[4] = {};
    int ShowSeconds = StartSeconds;

    bool PreProcessMsg(MSG& msg) override;
    // The catalogue window's enablers hold wherever the focus is in the strip.
    void EvCommandEnable(TCommandEnabler& ce) override;
    void EvSize(uint sizeType, TSize& size) override;
    void EvMouseMove(uint modKeys, TPoint& point) override;
    bool SecondsChange(TNmUpDown& n);
    void CmShow();
    void CmConvert();
    void CmHelp();
    void CmSaveAs();

protected:
    void SetupWindow() override;

    DECLARE_RESPONSE_TABLE(TInhaltDialog);
};
