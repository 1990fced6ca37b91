// A mosaic's fill until loading ends, the load tick called by hand; its
// owner window's procedure tells when loading ended.
#pragma once

#include <string>

#include <windows.h>

#include "mosaicfile.h"
#include "mosaicwnd.h"

namespace bench {

inline bool& LoadingEnded() {
    static bool ended = false;
    return ended;
}

inline LRESULT CALLBACK FillOwnerProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    if (m == UM_LOADSTATE && wp == 0) LoadingEnded() = true;
    return DefWindowProc(h, m, wp, lp);
}

// The thumbnails of folder/*.jpg loaded (the mosaic's owner has
// FillOwnerProc); how many were made.
inline int Fill(MosaicWnd& m, const std::string& folder) {
    m.removeAllThumbnail();
    m.insertThumbnailFile((folder + "*.jpg").c_str(), "", 1, 0, 1, 1);
    LoadingEnded() = false;
    m.loadBitmapBlock(0);
    while (!LoadingEnded()) SendMessage(m.retHwnd(), WM_TIMER, kLoadTimerId, 0);
    int shown = 0;
    for (int i = 0; i < m.retNSlides(); ++i) {
        auto* f = dynamic_cast<SlideFile*>(m.slideAt(i));
        if (f && f->retThumbnail() && f->retThumbnail()->hasPicture()) ++shown;
    }
    return shown;
}

}  // namespace bench
