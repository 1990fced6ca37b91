// Controls: the base of everything shown in a form. Children sit at pixel
// coordinates relative to their parent's client area (no layouts).
//
// Events set in code fire as in the original library (Checked, Value,
// Text); events fired by user input (and the test helpers that stand in for
// it: Click, MouseMove, ...) run guarded: an exception escaping the handler
// shows in the application's error box.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "vcl/classes.h"
#include "vcl/graphics.h"

class QWidget;

namespace vcl {

class TWinControl;
class TPopupMenu;
class TForm;

// Cursors.
using TCursor = int;
constexpr TCursor crDefault = 0, crNone = -1, crArrow = -2, crCross = -3, crIBeam = -4, crSizeAll = -22,
                  crHourGlass = -11, crHandPoint = -21, crNo = -18, crAppStart = -19, crHelp = -20;

enum TMouseButton { mbLeft, mbRight, mbMiddle };
using TMouseEvent = std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(TObject* Sender, TShiftState Shift, int X, int Y)>;
using TKeyEvent = std::function<void(TObject* Sender, unsigned short& Key, TShiftState Shift)>;

// Modal results.
using TModalResult = int;
constexpr TModalResult mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6,
                       mrNo = 7, mrAll = 8;

class TControl : public TComponent {
public:
    ~TControl() override;

    TWinControl* Parent() const { return parent_; }
    virtual void SetParent(TWinControl* parent);

    int Left() const { return left_; }
    int Top() const { return top_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    void SetLeft(int v) { SetBounds(v, top_, width_, height_); }
    void SetTop(int v) { SetBounds(left_, v, width_, height_); }
    void SetWidth(int v) { SetBounds(left_, top_, v, height_); }
    void SetHeight(int v) { SetBounds(left_, top_, width_, v); }
    virtual void SetBounds(int left, int top, int width, int height);
    TRect BoundsRect() const { return Bounds(left_, top_, width_, height_); }
    virtual int ClientWidth() const { return width_; }
    virtual int ClientHeight() const { return height_; }
    virtual void SetClientWidth(int v) { SetWidth(v); }
    virtual void SetClientHeight(int v) { SetHeight(v); }

    bool Visible() const { return visible_; }
    virtual void SetVisible(bool visible);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    // Visible itself and every parent up to a shown form.
    bool Showing() const;
    bool Enabled() const { return enabled_; }
    virtual void SetEnabled(bool enabled);

    String Caption() const { return caption_; }
    virtual void SetCaption(const String& caption);
    String Text() const { return Caption(); }
    void SetText(const String& text) { SetCaption(text); }

    String Hint() const { return hint_; }
    void SetHint(const String& hint);
    bool ShowHint() const { return show_hint_; }
    void SetShowHint(bool show);
    // The hint as it is shown (with "#" line breaks when a Tmbhint is active).
    String DisplayHint() const;

    TCursor Cursor() const { return cursor_; }
    void SetCursor(TCursor cursor);
    TFont* Font() { return &font_; }
    const TFont* Font() const { return &font_; }
    TColor Color() const { return color_; }
    void SetColor(TColor color);
    TPopupMenu* PopupMenu() const { return popup_; }
    virtual void SetPopupMenu(TPopupMenu* menu);

    void Repaint();     // paints at once, without running the event loop
    void Invalidate();  // paints later
    void Refresh() { Repaint(); }
    void Update() { Repaint(); }
    void BringToFront();

    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;
    TMouseMoveEvent OnMouseMove;

    // Input as the user gives it (tests and the Qt event code use these).
    virtual void Click();  // what a left click does: state change, then OnClick
    void MouseMove(TShiftState shift, int x, int y);
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y);
    // A right click: OnMouseDown/Up, then the nearest popup menu at that point.
    void RightClick(int x, int y);

    // The layer's widget (Qt). Not for the program's code.
    QWidget* Widget() const { return widget_; }
    // The form that holds this control (itself for a form), or null.
    TForm* ParentForm() const;
    // Runs `fn` as an input handler: exceptions go to the error box.
    static void guarded_call(const std::function<void()>& fn);

protected:
    friend class TWinControl;
    TControl(TComponent* owner, QWidget* widget);
    void set_widget(QWidget* widget);
    void place_widget();  // the widget at the bounds, less the parent's scroll offset
    virtual void font_changed();
    virtual void caption_changed() {}
    virtual void bounds_changed();
    void apply_tooltip();
    // Runs `fn` as an input handler: exceptions go to the error box.
    static void guarded(const std::function<void()>& fn);

    TWinControl* parent_ = nullptr;
    QWidget* widget_ = nullptr;
    int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    bool visible_ = true, enabled_ = true, show_hint_ = false;
    String caption_, hint_;
    TCursor cursor_ = crDefault;
    TFont font_;
    TColor color_ = clBtnFace;
    TPopupMenu* popup_ = nullptr;
};

class TWinControl : public TControl {
public:
    ~TWinControl() override;
    int ControlCount() const { return static_cast<int>(controls_.size()); }
    TControl* Controls(int index) const { return controls_.at(static_cast<std::size_t>(index)); }
    void SetFocus();
    bool Focused() const;
    int TabOrder = 0;
    bool TabStop = false;
    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;
    virtual void DoExit();  // focus leaves: OnExit (tests call it to stand for a focus change)
    // Where children's widgets go (the client area).
    virtual QWidget* ClientWidget() const { return widget_; }
    // Lets the parent react to a child's geometry (AutoSize forms).
    virtual void child_bounds_changed(TControl*) {}
    // How far the client area is scrolled: the children's widgets sit that
    // much further up and left than their Left and Top.
    int ScrollOffsetX() const { return scroll_x_; }
    int ScrollOffsetY() const { return scroll_y_; }

protected:
    TWinControl(TComponent* owner, QWidget* widget);
    void scroll_children_to(int x, int y);
    // How far right a child may reach, in unscrolled client coordinates: the
    // inside of the client area (a group box's frame) or the children's extent.
    int client_right() const;

private:
    friend class TControl;
    std::vector<TControl*> controls_;
    int scroll_x_ = 0, scroll_y_ = 0;
};

// A control without a window of its own (labels, images, bevels).
class TGraphicControl : public TControl {
protected:
    TGraphicControl(TComponent* owner, QWidget* widget) : TControl(owner, widget) {}
};

}  // namespace vcl
