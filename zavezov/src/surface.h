// Memory surfaces of the paint and job windows: a memory DC with the bitmap
// selected into it.
#pragma once

#include "owl/dc.h"
#include "owl/gdiobjec.h"

namespace dialoge_detail {

// Restores and deletes the DC, then deletes its bitmap; both end null.
inline void free_surface(TMemoryDC*& dc, TBitmap*& bitmap) {
    if (dc) {
        dc->RestoreObjects();
        delete dc;
        dc = nullptr;
    }
    delete bitmap;
    bitmap = nullptr;
}

}  // namespace dialoge_detail
