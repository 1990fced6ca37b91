// TBtnBitmap: a bitmap resource whose button-face grey takes the system's
// button-face colour.
#pragma once

#include "owl/color.h"
#include "owl/defs.h"
#include "owl/gdiobjec.h"

class TBtnBitmap : public TBitmap {
public:
    TBtnBitmap(TModule* module, TResId resId, const TColor& faceColor = TColor::LtGray);
    TBtnBitmap(HINSTANCE instance, TResId resId, const TColor& faceColor = TColor::LtGray);
};
