// A label turned by 90 degrees, reading upwards, with a one-pixel shadow.
#pragma once

#include "vcl/controls.h"

namespace vcl {

// Defaults: Rotation 90, text in clBtnShadow, shadow in clBtnHighlight one
// pixel off, transparent, "Arial" 8 points, AutoSize on. With AutoSize the
// control is TextHeight wide and TextExtent high.
class TCDKRotate3DLabel : public TGraphicControl {
public:
    explicit TCDKRotate3DLabel(TComponent* owner);
    void SetCaption(const String& caption) override;
    int Rotation() const { return rotation_; }
    void SetRotation(int degrees);  // 0 or 90
    TColor ShadowColor() const { return shadow_color_; }
    void SetShadowColor(TColor c);
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool on);
    bool AutoSize() const { return auto_size_; }
    void SetAutoSize(bool on);
    // The caption's length along the reading direction, in pixels (shadow included).
    int TextExtent() const;
    // The caption's size across the reading direction (shadow included).
    int TextThickness() const;

protected:
    void font_changed() override;

private:
    void fit();
    int rotation_ = 90;
    TColor shadow_color_ = clBtnHighlight;
    bool transparent_ = true, auto_size_ = true;
};

}  // namespace vcl
