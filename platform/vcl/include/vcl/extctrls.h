// Panels, bevels, pictures and timers.
#pragma once

#include <memory>

#include "vcl/controls.h"
#include "vcl/graphics.h"

namespace vcl {

enum TPanelBevel { bvNone, bvLowered, bvRaised, bvSpace };

class TPanel : public TWinControl {
public:
    explicit TPanel(TComponent* owner);
    void SetCaption(const String& caption) override;
    TPanelBevel BevelOuter() const { return bevel_outer_; }
    void SetBevelOuter(TPanelBevel b);
    TPanelBevel BevelInner() const { return bevel_inner_; }
    void SetBevelInner(TPanelBevel b);

private:
    TPanelBevel bevel_outer_ = bvRaised, bevel_inner_ = bvNone;
};

enum TBevelShape { bsBox, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine, bsSpacer };
enum TBevelStyle { bsLowered, bsRaised };

class TBevel : public TGraphicControl {
public:
    explicit TBevel(TComponent* owner);
    TBevelShape Shape() const { return shape_; }
    void SetShape(TBevelShape s);
    TBevelStyle Style() const { return style_; }
    void SetStyle(TBevelStyle s);
    // A bevel lies under its siblings: captions beside a frame stay readable.
    void SetParent(TWinControl* parent) override;

private:
    TBevelShape shape_ = bsBox;
    TBevelStyle style_ = bsLowered;
};

// Shows a picture: at the top left, centred (Center) or stretched to the
// control (Stretch, aspect ignored). AutoSize makes the control the
// picture's size whenever the picture changes.
class TImage : public TGraphicControl {
public:
    explicit TImage(TComponent* owner);
    ~TImage() override;
    TPicture* Picture() { return &picture_; }
    const TPicture* Picture() const { return &picture_; }
    // The picture's bitmap canvas; on an empty picture a white bitmap of the
    // control's size is made first.
    TCanvas* Canvas();
    bool Center() const { return center_; }
    void SetCenter(bool on);
    bool Stretch() const { return stretch_; }
    void SetStretch(bool on);
    bool AutoSize() const { return auto_size_; }
    void SetAutoSize(bool on);
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool on);
    // What the control shows at its current size (for tests and painting).
    TPixels Render() const;

protected:
    void bounds_changed() override;

private:
    void picture_changed();
    TPicture picture_;
    mutable TPixels cache_;
    mutable bool cache_valid_ = false;
    bool center_ = false, stretch_ = false, auto_size_ = false, transparent_ = false;
};

// OnTimer every Interval ms while Enabled. Tick() fires it at once (tests).
class TTimer : public TComponent {
public:
    explicit TTimer(TComponent* owner);
    ~TTimer() override;
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool on);
    int Interval() const { return interval_; }
    void SetInterval(int ms);
    TNotifyEvent OnTimer;
    void Tick();  // OnTimer (guarded) when enabled

private:
    void restart();
    struct Impl;
    std::unique_ptr<Impl> impl_;
    bool enabled_ = true;
    int interval_ = 1000;
};

}  // namespace vcl
