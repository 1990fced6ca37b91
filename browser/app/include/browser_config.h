// The settings the browser gives its mosaic of a folder.
#pragma once

#include "mosaicwnd.h"

namespace browser {
// Thumbnail and on-disk size, names and the cache folder vary; the rest is
// the browser's fixed configuration.
struct BrowserMosaicSettings {
    int thumbCx = 80, thumbCy = 60;
    int onDiskCx = 80, onDiskCy = 60;
    int namesVisible = 1;
    HFONT nameFont = nullptr;  // null: the system font
    std::string cacheFolder;
};
void configureBrowserMosaic(MosaicWndBase& m, const BrowserMosaicSettings& s);
// The same for a slide-show mosaic.
void configureSlideShowMosaic(MosaicWndBase& m, const BrowserMosaicSettings& s);
}  // namespace browser
