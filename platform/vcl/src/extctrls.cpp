// Panels, bevels, pictures and timers.
#include "vcl/extctrls.h"

#include <QFrame>
#include <QPainter>
#include <QTimer>

#include "qtutil.h"
#include "raster.h"
#include "widgets.h"

namespace vcl {

using namespace detail;

// ---- TPanel -----------------------------------------------------------------------------------
TPanel::TPanel(TComponent* owner) : TWinControl(owner, make<QFrame>()) {
    auto* f = static_cast<QFrame*>(widget_);
    f->setFrameShape(QFrame::Panel);
    f->setFrameShadow(QFrame::Raised);
    // The size fields are written directly, so the widget must be given the same geometry by hand
    // to agree with them.
    width_ = 185;
    height_ = 41;
    f->setGeometry(0, 0, width_, height_);
}

void TPanel::SetCaption(const String& caption) { caption_ = caption; }

void TPanel::SetBevelOuter(TPanelBevel b) {
    bevel_outer_ = b;
    auto* f = static_cast<QFrame*>(widget_);
    f->setFrameShape(b == bvNone ? QFrame::NoFrame : QFrame::Panel);
    // The shadow only shows with a frame shape, so the Raised that bvNone also gets here has no
    // visible effect.
    f->setFrameShadow(b == bvLowered ? QFrame::Sunken : QFrame::Raised);
}

void TPanel::SetBevelInner(TPanelBevel b) { bevel_inner_ = b; }

// ---- TBevel -----------------------------------------------------------------------------------
TBevel::TBevel(TComponent* owner) : TGraphicControl(owner, make<PaintWidget>()) {
    auto* w = static_cast<PaintWidget*>(widget_);
    // The widget calls this at each paint, and shape, style and size are read then. The setters
    // therefore only store their value and ask for an update.
    w->paint = [this](QPainter& p) {
        QColor dark = qcolor_of(clBtnShadow), light = qcolor_of(clBtnHighlight);
        // The edge is made of two one-pixel lines next to each other. Dark before light looks
        // sunken, light before dark looks raised.
        QColor first = style_ == bsLowered ? dark : light, second = style_ == bsLowered ? light : dark;
        int w = width_, h = height_;
        switch (shape_) {
        case bsTopLine:
            p.setPen(first);
            p.drawLine(0, 0, w - 1, 0);
            p.setPen(second);
            p.drawLine(0, 1, w - 1, 1);
            break;
        case bsBottomLine:
            p.setPen(first);
            // The last two rows of the control: with a height of 50 these are rows 48 and 49.
            p.drawLine(0, h - 2, w - 1, h - 2);
            p.setPen(second);
            p.drawLine(0, h - 1, w - 1, h - 1);
            break;
        case bsLeftLine:
            p.setPen(first);
            p.drawLine(0, 0, 0, h - 1);
            p.setPen(second);
            p.drawLine(1, 0, 1, h - 1);
            break;
        case bsRightLine:
            p.setPen(first);
            p.drawLine(w - 2, 0, w - 2, h - 1);
            p.setPen(second);
            p.drawLine(w - 1, 0, w - 1, h - 1);
            break;
        case bsBox:
        case bsFrame:
            p.setPen(first);
            // With a one-pixel pen drawRect covers one pixel more than the width and height given.
            // At 50 by 50 the first rectangle spans 0 to 48 and the second 1 to 49, so both stay
            // inside the control.
            p.drawRect(0, 0, w - 2, h - 2);
            p.setPen(second);
            p.drawRect(1, 1, w - 2, h - 2);
            break;
        case bsSpacer: break;
        }
    };
    width_ = 50;
    height_ = 50;
    w->setGeometry(0, 0, width_, height_);
}

void TBevel::SetShape(TBevelShape s) {
    shape_ = s;
    widget_->update();
}

void TBevel::SetStyle(TBevelStyle s) {
    style_ = s;
    widget_->update();
}

// ---- TImage --------------------------------------------------------------------------------------
void TBevel::SetParent(TWinControl* parent) {
    TGraphicControl::SetParent(parent);
    // A bevel is decoration and goes behind its siblings. This has to follow the parent change,
    // because the stacking order is the one among the new parent's children.
    if (widget_) widget_->lower();
}

TImage::TImage(TComponent* owner) : TGraphicControl(owner, make<PaintWidget>()) {
    auto* w = static_cast<PaintWidget*>(widget_);
    w->setMouseTracking(true);
    w->paint = [this](QPainter& p) {
        // Without a picture the control is see-through, like an empty image.
        if (!picture_.Graphic() || picture_.Graphic()->Empty()) return;
        // Render gives an image of the control's full size with the picture already placed, so it
        // is drawn at the origin without scaling.
        TPixels px = Render();
        if (!px.Empty()) p.drawImage(0, 0, to_qimage(px));
    };
    width_ = 105;
    height_ = 105;
    w->setGeometry(0, 0, width_, height_);
    // Any change of the picture, also one made through the object the caller got from it, is meant
    // to arrive here and drop the cached image.
    picture_.OnChange = [this](TObject*) { picture_changed(); };
}

// picture_ is destroyed after this body has run. Without its handler it can no longer call back
// into an image that is being taken apart.
TImage::~TImage() { picture_.OnChange = nullptr; }

void TImage::bounds_changed() {
    // Centred and stretched pictures depend on the control's size, so the cached image is stale
    // after a change of bounds.
    cache_valid_ = false;
    TGraphicControl::bounds_changed();
}

void TImage::picture_changed() {
    cache_valid_ = false;
    // A picture without a size leaves the bounds alone, so clearing the picture does not shrink
    // the control to nothing.
    if (auto_size_ && picture_.Width() > 0 && picture_.Height() > 0)
        SetBounds(left_, top_, picture_.Width(), picture_.Height());
    widget_->update();
}

TCanvas* TImage::Canvas() {
    // The caller draws: what the control shows is made again at the next paint.
    cache_valid_ = false;
    widget_->update();
    TGraphic* g = picture_.Graphic();
    if (!g || g->Empty()) {
        TBitmap* b = picture_.Bitmap();
        // With nothing loaded, a bitmap of the control's size is set up so that the caller's
        // drawing has the whole area to go to.
        b->SetSize(width_, height_);
        return b->Canvas();
    }
    auto* b = dynamic_cast<TBitmap*>(g);
    // Only a bitmap offers a canvas; any other graphic is refused instead of being replaced, which
    // would lose the picture.
    if (!b) throw EInvalidGraphic("Ein Bild kann nur geändert werden, wenn es ein Bitmap enthält");
    return b->Canvas();
}

void TImage::SetCenter(bool on) {
    cache_valid_ = false;
    center_ = on;
    widget_->update();
}

void TImage::SetStretch(bool on) {
    cache_valid_ = false;
    stretch_ = on;
    widget_->update();
}

void TImage::SetAutoSize(bool on) {
    auto_size_ = on;
    // Goes through picture_changed so that switching on resizes at once. Switching off keeps the
    // current size.
    picture_changed();
}

void TImage::SetTransparent(bool on) {
    cache_valid_ = false;
    transparent_ = on;
    widget_->update();
}

TPixels TImage::Render() const {
    // The size is compared as well as the flag, so a cached image is never returned for other
    // dimensions.
    if (cache_valid_ && cache_.Width == width_ && cache_.Height == height_) return cache_;
    TPixels out;
    if (width_ <= 0 || height_ <= 0) return out;
    out.Width = width_;
    out.Height = height_;
    // The cast makes the multiplication run in size_t, so a large area does not overflow int. The
    // button-face colour remains wherever the picture does not reach.
    out.Argb.assign(static_cast<std::size_t>(width_) * height_, argb_of(clBtnFace));
    const TGraphic* g = picture_.Graphic();
    if (!g || g->Empty()) return out;
    TRect r;
    // Stretching wins over centring. Centred, a 45 pixel wide picture in a 105 pixel wide control
    // starts at 30; one 205 wide starts at -50 and so reaches past both sides.
    if (stretch_) r = Rect(0, 0, width_, height_);
    else if (center_) r = Bounds((width_ - g->Width()) / 2, (height_ - g->Height()) / 2, g->Width(), g->Height());
    else r = Bounds(0, 0, g->Width(), g->Height());
    g->DrawInto(out, r);
    // Only a rendered picture is cached; the early returns above are cheap to repeat.
    cache_ = out;
    cache_valid_ = true;
    return out;
}

// ---- TTimer ---------------------------------------------------------------------------------------
struct TTimer::Impl {
    QTimer timer;
};

TTimer::TTimer(TComponent* owner) : TComponent(owner) {
    // QTimer needs a running Qt application, so this comes before Impl is made.
    ensure_app();
    impl_ = std::make_unique<Impl>();
    // The timer is its own context object, so the connection ends with it and cannot call Tick on
    // a destroyed TTimer.
    QObject::connect(&impl_->timer, &QTimer::timeout, &impl_->timer, [this] { Tick(); });
    restart();
}

// Defined here because unique_ptr needs the complete Impl to delete it.
TTimer::~TTimer() = default;

void TTimer::SetEnabled(bool on) {
    enabled_ = on;
    restart();
}

void TTimer::SetInterval(int ms) {
    interval_ = ms;
    restart();
}

void TTimer::restart() {
    // Stopping first means that a new interval starts a full period. A disabled timer, or an
    // interval of zero or less, stays stopped.
    impl_->timer.stop();
    if (enabled_ && interval_ > 0 && OnTimer) impl_->timer.start(interval_);
    else if (enabled_ && interval_ > 0) impl_->timer.start(interval_);
}

void TTimer::Tick() {
    // The handler can be assigned or cleared without restarting the timer, so every tick looks for
    // it again.
    if (!enabled_ || !OnTimer) return;
    TControl::guarded_call([this] { OnTimer(this); });
}

}  // namespace vcl
