// TPreviewPage: a white page that runs the printout for its page on every
// paint, mapped from printer coordinates onto the window (page 0: empty).
#pragma once

#include "owl/printer.h"

class TPreviewPage : public TWindow {
public:
    TPreviewPage(TWindow* parent, TPrintout& printout, TPrintDC& prndc, TSize& printExtent, int pagenum = 1);
    void SetPageNumber(int newNum);
    int GetPageNumber() const { return PageNum; }
    void Paint(TDC& dc, bool erase, TRect& rect) override;
    bool EvEraseBkgnd(HDC) override { return true; }

protected:
    TPrintout& Printout;
    TPrintDC& PrintDC;
    TSize PrintExtent;
    int PageNum;
};
