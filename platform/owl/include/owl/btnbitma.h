// TBtnBitmap: a bitmap resource whose button-face grey takes the system's
// button-face colour.
#pragma once

#include "owl/color.h"
#include "owl/defs.h"
#include "owl/gdiobjec.h"

class TBtnBitmap : public TBitmap {
public:
    // The face colour new button bitmaps are drawn with (light grey unless changed).
    static TColor DefaultFaceColor;
    TBtnBitmap(TModule* module, TResId resId, const TColor& faceColor = DefaultFaceColor);
    TBtnBitmap(HINSTANCE instance, TResId resId, const TColor& faceColor = DefaultFaceColor);
};
