/*
 * Sets up a MosaicWndBase for one of two uses, the browser view or the slide show strip. Both
 * entry points first apply the shared settings through common and then add their own margins,
 * bevels, borders, colours and font. The browser view accepts drops from outside and takes its
 * thumbnail size from the settings, while the slide show turns such drops off and fixes the size.
 */
#include "browser_config.h"

namespace browser {

namespace {
void common(MosaicWndBase& m, const BrowserMosaicSettings& s) {
    m.setTyp(0);
    m.setThumbCxCy(s.thumbCx, s.thumbCy);
    m.setThumbOnDiskCxCy(s.onDiskCx, s.onDiskCy);
    m.setThumbNameVisible(s.namesVisible);
    m.setDragDropMode(1);
    m.setBevelOuterTyp(2);
    m.setBevelOuterWidth(1);
    m.setFocusVisible(1);
    m.setFocusWidth(3);
    m.setFocusColor(0xF88000);
    m.setSelectedColor(0xF88000);
    m.setEraseBackground(1);
    m.setBorderTransparent(0);
    m.setBackgroundTyp(1);
    m.setStoreTmb(1);
    m.setRemoveByDropExtern(1);
    m.setLoadBlockSize(200);
    // An empty folder is passed as a null path.
    m.setTMBPath(s.cacheFolder.empty() ? nullptr : s.cacheFolder.c_str());
    HCURSOR multi = LoadCursor(GetModuleHandle(nullptr), MAKEINTRESOURCE(kMultipleSelCursorId));
    // If the cursor resource cannot be loaded, the mosaic keeps the cursor it has.
    if (multi) m.setCursorMultipleSel(multi);
}
}  // namespace

void configureBrowserMosaic(MosaicWndBase& m, const BrowserMosaicSettings& s) {
    common(m, s);
    m.setDropExtern(1);
    m.setMarginCx(2);
    m.setMarginCy(2);
    m.setSlideCx(0);
    m.setSlideCy(0);
    m.setBevelColor(0xFFFFFF);
    m.setBevelShadowColor(0x808080);
    m.setBevelInnerTyp(1);
    m.setBevelInnerWidth(1);
    m.setBorderOuterWidth(3);
    m.setBorderInnerWidth(3);
    m.setBorderInnerHeight(2);
    m.setBorderColor(0xC0C0C0);
    m.setBackgroundColor(0xC0C0C0);
    m.setFontThumbName(s.nameFont ? s.nameFont : static_cast<HFONT>(GetStockObject(SYSTEM_FONT)));
}

void configureSlideShowMosaic(MosaicWndBase& m, const BrowserMosaicSettings& s) {
    // The size is overridden in a copy, so the caller's settings stay as they are and the
    // remaining values still reach common.
    BrowserMosaicSettings t = s;
    t.thumbCx = 80;
    t.thumbCy = 60;
    common(m, t);
    m.setDropExtern(0);
    m.setMarginCx(3);
    m.setMarginCy(3);
    m.setSlideCx(3);
    m.setSlideCy(3);
    m.setBevelColor(0xC0C0C0);
    m.setBevelShadowColor(0x000000);
    m.setBevelInnerTyp(0);
    m.setBevelInnerWidth(0);
    m.setBorderOuterWidth(5);
    m.setBorderInnerWidth(10);
    m.setBorderInnerHeight(14);
    m.setBorderColor(0xFFFFFF);
    m.setBackgroundColor(0xFFFFDC);
    m.setFontThumbName(s.nameFont ? s.nameFont : static_cast<HFONT>(GetStockObject(SYSTEM_FONT)));
}

}  // namespace browser
