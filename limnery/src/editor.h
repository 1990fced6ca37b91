// The text and job editor: the file editor control, the plain editor window
// and the editor window with its strip of buttons.
#pragma once

#include "owl/button.h"
#include "owl/editfile.h"
#include "owl/gdiobjec.h"
#include "owl/mdichild.h"
#include "owl/static.h"
#include "owl/tooltip.h"

namespace limnery {

// How a text prints: lines per page (the lines whose whole height fits the
// page) and the last page, at least 1. Nothing prints at 0 lines per page.
struct TextPages {
    int LinesPerPage = 0;
    int MaxPage = 1;
};
TextPages PaginateText(int lines, int pageHeight, int lineHeight);

// The strip button (0 to 9) under a point of the editor window, or -1.
int EditStripButtonAt(int x, int y);

// A caption made only of digits, other than "0" alone, names a new text.
bool CaptionIsNewText(const char* caption);

// The filter of the editor's save as, and the open filter that the editor's
// and the thumbnails' save as put back.
extern const char* const kJobFilter;
extern const char* const kPutBackOpenFilter;

// Bitmaps 24351 and 24353 of the strip.
void RegisterEditorResources();

}  // namespace limnery

// The file editor of both editor windows: the shared dialog settings, the
// recent-files list, and its text printed page by page.
class TLimneryEditFile : public TEditFile {
public:
    TLimneryEditFile(TWindow* parent = nullptr, int id = 0, const char* text = nullptr, int x = 0, int y = 0,
                     int w = 0, int h = 0, const char* fileName = nullptr, TModule* module = nullptr);

    bool SaveAs();
    void Paint(TDC& dc, bool erase, TRect& rect) override;
    void EvGetMinMaxInfo(MINMAXINFO& info) override;

protected:
    void SetupWindow() override;
    void CmSaveAs() { SaveAs(); }

    DECLARE_RESPONSE_TABLE(TLimneryEditFile);
};

// The plain editor window.
class TLimneryMDIChild : public TMDIChild {
public:
    TLimneryMDIChild(TMDIClient& parent, const char* title = nullptr, TWindow* client = nullptr,
                     bool shrinkToClient = false, TModule* module = nullptr);
};

// The client of the editor window: the strip and the editor control below it.
class TEditDialog : public TWindow {
public:
    TEditDialog(TWindow* parent, const char* title = nullptr, TModule* module = nullptr);
    ~TEditDialog() override;

    static constexpr int NumButtons = 10;
    TLimneryEditFile* Editor = nullptr;
    TBitmap* Bitmaps[NumButtons] = {};
    TStatic* Pictures[NumButtons] = {};
    TButton* Buttons[NumButtons] = {};
    TButton* HoverButton = nullptr;
    TTooltip* Tooltip = nullptr;
    TToolInfo* ToolInfos[NumButtons] = {};
    int ToolInfoCount = 0;

    bool PreProcessMsg(MSG& msg) override;
    LRESULT EvCommand(uint id, HWND hWndCtl, uint notifyCode) override;
    void EvSize(uint sizeType, TSize& size) override;
    void EvMouseMove(uint modKeys, TPoint& point) override;
    // The focus goes on to the text.
    void EvSetFocus(HWND lost) override;

    void CmSaveAs();
    void CmPrint();
    void CmPrintPreview();
    void CmHelp();

protected:
    void SetupWindow() override;

    DECLARE_RESPONSE_TABLE(TEditDialog);
};

// The editor window: its caption is a number for a new text or the file's path.
class TEditMdiChild : public TMDIChild {
public:
    TEditMdiChild(TMDIClient& parent, const char* title, TWindow* client = nullptr, bool shrinkToClient = false,
                  TModule* module = nullptr);

protected:
    void SetupWindow() override;
};
