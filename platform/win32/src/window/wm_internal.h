// Internal state of the window manager: window and class objects, the queue,
// the Qt widgets behind each window. Qt types appear only here and in the
// layer's sources.
#pragma once

#include <array>

#include <QApplication>
#include <QImage>
#include <QPointer>
#include <QRegion>
#include <QWidget>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "win32/window.h"

class QPainter;

namespace win32::wm {

struct Window;
class HostWidget;

enum class Kind { custom, button, edit, static_text, listbox, combobox, scrollbar, trackbar, updown, tooltip,
                  mdiclient, dialog };

struct WindowClass {
    std::string name;
    ATOM atom = 0;
    UINT style = 0;
    WNDPROC proc = nullptr;
    int cls_extra = 0, wnd_extra = 0;
    HINSTANCE inst = nullptr;
    HICON icon = nullptr, icon_small = nullptr;
    HCURSOR cursor = nullptr;
    HBRUSH brush = nullptr;
    std::string menu_name;
    int menu_id = -1;
    Kind kind = Kind::custom;
    bool system = false;
    std::map<int, LONG_PTR> extra;
};

struct ScrollState {
    int min = 0, max = 100, page = 0, pos = 0, track = 0;
    bool shown = false;  // for window bars
    bool disabled = false;
    bool range_set = false;
};

// Per-kind data of the standard controls (defined in controls.cpp).
struct ControlData {
    virtual ~ControlData() = default;
    // The colours the parent gave with WM_CTLCOLOR*, as last applied to the Qt control.
    struct Colors {
        bool set = false;
        bool auto_fill = false;  // the control's own setting before
        unsigned background = 0, text = 0;
    } colors;
};

struct DialogData {
    DLGPROC proc = nullptr;
    LONG_PTR msg_result = 0;
    LONG_PTR user = 0;
    bool modal = false;
    bool ended = false;
    INT_PTR result = 0;
    HFONT font = nullptr;
    int def_id = IDOK;
};

struct Window {
    HWND hwnd = nullptr;
    WindowClass* cls = nullptr;
    WNDPROC proc = nullptr;
    DWORD style = 0, ex_style = 0;
    HINSTANCE inst = nullptr;
    Window* parent = nullptr;  // child windows
    Window* owner = nullptr;   // owned top-level windows
    std::vector<Window*> children;  // creation order = z-order from the top
    UINT_PTR id = 0;
    std::string text;
    HostWidget* host = nullptr;
    QImage image;               // the client area
    QRegion update;             // invalid part of the client area
    bool erase = false;         // WM_ERASEBKGND pending
    bool internal_paint = false;
    bool redraw = true;         // WM_SETREDRAW
    bool print_sized = false;   // a page's size stands in for the client area
    SIZE print_size{};
    bool alive = true;
    bool destroying = false;
    bool created = false;       // WM_CREATE answered
    bool minimized = false, maximized = false;
    bool dialog_frame = false;  // a dialog of its program (make_dialog_frame)
    bool accept_files = false;
    bool track_leave = false;  // TrackMouseEvent(TME_LEAVE) waits for the mouse to leave
    std::map<int, LONG_PTR> extra;
    LONG_PTR user_data = 0;
    std::map<std::string, HANDLE> props;
    HMENU menu = nullptr;
    HFONT font = nullptr;
    HICON icon_big = nullptr, icon_small = nullptr;  // WM_SETICON's
    ScrollState hs, vs;
    int wheel_rest[2] = {0, 0};          // wheel turns short of a notch, across and down
    long long scrolled_px[2] = {0, 0};   // pixels moved by ScrollWindowEx, across and down
    QRect normal_rect;  // restored position
    RECT rect{};        // window rectangle: in parent client coords (children) or screen (top-level)
    std::unique_ptr<ControlData> ctl;
    std::unique_ptr<DialogData> dlg;
    std::vector<HDC> dcs;  // outstanding GetDC/BeginPaint DCs
    Kind kind = Kind::custom;

    bool is_child() const { return (style & WS_CHILD) != 0; }
    int client_w() const { return image.width(); }
    int client_h() const { return image.height(); }
};

// ---- registry -------------------------------------------------------------------
Window* from(HWND hwnd);  // null for NULL, dead or unknown handles
Window* live(HWND hwnd);  // alive and not in its final destruction
std::vector<Window*> top_levels();  // in creation order
std::vector<Window*> all_windows();
WindowClass* find_class(const char* name, HINSTANCE inst);
void register_system_class(const char* name, Kind kind, WNDPROC proc, UINT style, HBRUSH brush);
void ensure_system_classes();

// ---- messages ---------------------------------------------------------------------
// Calls the window's procedure with the running-handler bookkeeping; returns
// 0 for windows that are gone.
LRESULT call_proc(Window* w, UINT msg, WPARAM wp, LPARAM lp);
// Queues an input message for the window (from Qt events), with pt/time.
void post_input(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
// Queues messages ahead of all others, in their order (what a key message
// gives rise to comes before the next input).
void post_first(const std::vector<MSG>& msgs);
void wake();
// Runs all pending work once (queue, paints and, with `timers`, each due
// timer once) when no program loop waits.
void pump_once(bool timers = true);
// Whether queued messages or paints are waiting.
bool work_pending();
// Paints every invalid window now (parents first); with a filter only that
// window and the windows inside it.
void paint_all(HWND filter = nullptr);
void notify_parent(Window* w, WORD code);  // WM_COMMAND(id, code, hwnd) to the parent
// The window system's icon of a top-level window: WM_SETICON's, else its
// class's (window_icons.cpp). The first one shown is the program's own.
void show_window_icon(Window* w);
LRESULT set_window_icon(Window* w, WPARAM which, HICON icon);  // WM_SETICON

// Key and mouse state tracked from Qt events and synthetic input. Each
// queued input message carries the key state of its making. While later
// input still waits in the queue, GetKeyState gives the state of the input
// message retrieved last, as the program handles it; otherwise, and for
// GetAsyncKeyState and the layer itself, the state now.
using KeyState = std::array<BYTE, 256>;  // bit 7 down, bit 0 toggled
KeyState live_key_state();
void set_message_key_state(const KeyState& keys);
bool queued_input_pending();
Window* top_of(Window* w);  // the top-level window that holds w
void set_key_down(int vk, bool down);
// The keys held are up (the toggles stay): the program lost the keyboard.
void forget_held_keys();
// The application's watch over keys seen outside the layer's windows and
// over the loss of the keyboard, installed once.
void install_key_watch();
WPARAM mouse_key_flags();
void set_mouse_buttons(bool left, bool right, bool middle);
void set_cursor_pos(POINT screen);
POINT cursor_pos();  // the window system's own, whatever GetCursorPos is hooked to
POINT live_cursor_pos();  // cursor_pos, first read from the pointer itself where the display can tell
// A disabled window, or one inside a disabled window: it gets no input.
bool input_blocked(const Window* w);
// As on Windows when a menu loop ends: the window under the cursor (or the
// capture) hears a mouse move, so hover states follow what is shown there now.
void post_mouse_move_under_cursor();
// The mouse is now over `over` (null: no window's client area); a window it
// left that tracks leaving hears WM_MOUSELEAVE.
void mouse_now_over(Window* over);

// ---- geometry and widgets ------------------------------------------------------------
// Non-client insets of a window: left, top, right, bottom (top includes the
// caption and the menu bar).
QMargins nonclient_margins(DWORD style, DWORD ex_style, bool menu, bool top_level);
QMargins client_margins(const Window* w);  // including scroll bars
QPoint client_origin_screen(const Window* w);
void apply_geometry(Window* w, const RECT& r, bool send_size, bool send_move);
// The rectangle of a maximised child window: its client fills its parent's.
RECT child_maximized_rect(const Window* w);
void relayout(Window* w);  // positions menu bar, scroll bars and control widgets
// A child shows only inside its parent's client area, as on Windows: never
// over the parent's scroll bars or frame.
void clip_to_parent(Window* w);
// The height a window's widget shows of `height`: less for a closed drop-down combo box.
int shown_host_height(const Window* w, int height);
void resize_image(Window* w);
void invalidate(Window* w, const QRegion& rgn, bool erase);
// Destroyed windows not yet freed (a handler still runs), and the pixel
// bytes they still hold.
std::size_t graveyard_size();
std::size_t graveyard_pixel_bytes();
QWidget* content_widget(Window* w);  // the Qt control inside, or the host
QWidget* parent_widget_for(Window* parent);
void refresh_scrollbars(Window* w);
// A wheel message (WM_MOUSEWHEEL, WM_MOUSEHWHEEL) for the window's own
// scroll bar, as line steps through its scroll messages; false when the
// window has no bar to scroll that way (the wheel goes on to the parent).
bool wheel_scroll(Window* w, UINT msg, WPARAM wp);
// The same for a control whose Qt widget scrolls its own view.
bool wheel_scroll_inner(Window* w, UINT msg, WPARAM wp);
// The scroll code (SB_*, equal to TB_*) of a Qt slider action; -1 for none.
int slider_scroll_code(int action);
void update_menu_bar(Window* w);

// The widget of every window; its paint event shows the backing image.
class HostWidget : public QWidget {
public:
    HostWidget(Window* w, QWidget* parent);
    Window* win;
    QWidget* inner = nullptr;  // a Qt control filling the client area
    QWidget* menubar = nullptr;
    QWidget* hbar = nullptr;
    QWidget* vbar = nullptr;
    bool replaying = false;
    // A left press on the frame of an MDI child, until its release: a drag
    // by the caption that moves the window or by a border that sizes it, a
    // press on its close box, or a double click.
    enum class CaptionPress { none, drag, close, dblclick } caption_press = CaptionPress::none;
    LRESULT press_hit = 0;  // what a drag holds: HTCAPTION, or a border or corner (HTLEFT ...)
    QPoint press_global;    // where the drag started, and the window's rectangle then
    RECT press_rect{};
    QSize press_min, press_max;  // the track sizes a sizing drag keeps to

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;
};
// Converts a Qt mouse/key event on the window into a queued message; true when taken.
bool translate_input(Window* w, QEvent* e, QPoint client_pos, bool from_inner);
// Replays a message into the Qt control of a window (its default procedure).
bool replay_to_inner(Window* w, UINT msg, WPARAM wp, LPARAM lp);
void install_inner(Window* w, QWidget* inner);

// ---- controls -----------------------------------------------------------------------
LRESULT CALLBACK button_proc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK edit_proc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK static_proc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK listbox_proc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK combobox_proc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK scrollbar_proc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK trackbar_proc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK updown_proc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK tooltip_proc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK mdiclient_proc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK dialog_class_proc(HWND, UINT, WPARAM, LPARAM);
void create_control_widget(Window* w);  // by kind, during CreateWindow
// Shows the tooltip of the tool under a client point of the window; true when handled.
bool tooltip_event(Window* w, QPoint client, QPoint global);
// Arrow keys in the buddy of an up-down with UDS_ARROWKEYS step the up-down; true when taken.
bool updown_buddy_key(const MSG& m);
// Asks the parent for the control's colours (WM_CTLCOLOR*) before the control paints.
void control_colors(Window* w, QObject* painted, QEvent* paint);
// What DefWindowProc answers WM_CTLCOLOR* with: the brush and the DC's colours.
void ctl_color_defaults(UINT msg, HBRUSH* brush, COLORREF* text, COLORREF* bk);
void control_text_changed(Window* w);   // WM_SETTEXT reached a control
// A program drew into the control through GetDC or GetWindowDC. A static then
// shows its backing image, that drawing included, in place of its Qt control
// until it paints itself again (WM_PAINT) or gets a new text or image: as on
// Windows, where such a drawing stays on the screen until the static repaints.
// A paint the static was waiting for is dropped: it was asked for before the drawing.
void control_drawn_into(Window* w);
void control_enabled_changed(Window* w);
// Ids of the notifications a control sends while the layer sets its value.
struct Silence {
    explicit Silence(Window* w);
    ~Silence();
    Window* w;
    bool old;
};
bool silenced(Window* w);

// ---- menus ------------------------------------------------------------------------------
void attach_menu_bar(Window* w);
// While one lives, changes to menus only mark the menu bars that show them;
// the last one to go rebuilds each of those bars once.
class MenuBarBatch {
public:
    MenuBarBatch();
    ~MenuBarBatch();
    MenuBarBatch(const MenuBarBatch&) = delete;
    MenuBarBatch& operator=(const MenuBarBatch&) = delete;
};
// A bar selected from the keyboard is let go when its window is destroyed or
// loses activation.
void menu_bar_release(Window* w);
// Each key message as it leaves the queue: while a menu of the layer is open
// or the menu bar is selected from the keyboard, the keys go to them (as the
// menu loop takes them on Windows) and true is returned. Alt alone and F10
// post SC_KEYMENU to the top-level window; a button press leaves the bar.
bool menu_filter_key(const MSG& m);
// Sends WM_ENTERIDLE(MSGF_MENU) to the owner of the open menu, once each time
// the queue runs empty while it is open.
void menu_enter_idle();
// SC_KEYMENU: Alt + the '&' letter of a menu-bar title opens its popup (or
// chooses the item of the bar; a greyed title is only selected); a letter
// that several titles share selects the next of them; 0 (F10, Alt alone)
// selects the bar or leaves it. False when no title has that letter.
bool open_menu_by_mnemonic(Window* w, WPARAM ch);
// The mnemonic of a menu text (the character after a single '&', lower
// case), or a null character.
QChar mnemonic(const std::string& text);

// ---- MDI ----------------------------------------------------------------------------------
bool is_mdi_child(const Window* w);
// Whether the window is the active child of its MDI client (true for other windows).
bool mdi_active(const Window* w);
// The focus goes into this window: the visible MDI child containing it
// becomes the active one first.
void mdi_focus_into(Window* w);
// The caption bar of a child window with a caption, and the close box at
// its right end on an MDI child with a system menu: window coordinates
// (those of its host widget); empty where there is none.
QRect caption_rect(const Window* w);
QRect close_box_rect(const Window* w);
// A button of a window frame (the close box of an MDI child's caption, the
// boxes of a maximised child on its frame's menu bar) in the button face.
enum class FrameButton { minimize, restore, close };
void draw_frame_button(QPainter& p, const QRect& box, FrameButton kind);
// The border or corner of a normal MDI child's sizing frame at a point of
// its host widget, as WM_NCHITTEST names it (HTLEFT ... HTBOTTOMRIGHT);
// HTNOWHERE elsewhere and on other windows.
LRESULT sizing_border_hit(const Window* w, QPoint in_host);
// Where a minimised MDI child shows: the first free icon place along the
// bottom of its client; false for other windows.
bool mdi_icon_place(Window* child, RECT* out);
// The caption of a top-level window: its text, and while the active child
// of its MDI client is maximised, " - [child's text]" after it.
void show_window_title(Window* w);
// An MDI child's state, style or text may have changed, or its frame's:
// brings the frame's caption and the boxes of a maximised active child on
// its menu bar up to date. Takes the child, its client or the frame.
void mdi_decor_changed(Window* w);

// One event filter of the class over the whole application, installed once
// a Qt application runs.
template <class Filter>
void install_application_filter() {
    static QPointer<Filter> filter;
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (filter || !app) return;
    filter = new Filter(app);
    app->installEventFilter(filter);
}

// Dialogs (dialog_frames.cpp): the application's watch over every dialog's
// frame, installed once; a top-level window made a dialog of its owner,
// without minimise and maximise, of a fixed size unless WS_THICKFRAME.
void install_dialog_frames();
void make_dialog_frame(Window* w);
// The program's window a help command or a dialog comes from: the owner's
// top-level window, else the active window, else the first one shown that
// is no dialog; never `besides`.
QWidget* program_window(HWND owner, const QWidget* besides);
// The dialog in front: the modal one running, else the active window when it
// is a dialog; null when there is none but `besides`.
QWidget* front_dialog(const QWidget* besides);
// Whether the top-level widget is a dialog: of Qt's dialog type, or a
// window of the layer made a dialog frame.
bool is_dialog(const QWidget* w);
// The widget whose window this is; null for none of the application's.
QWidget* widget_of(QWindow* window);

// The keyboard (keyboard_owner.cpp): a dialog, box, viewer or other owned
// window takes it as it opens and gives it back to its owner as it closes,
// with or without a window manager; installed once.
void install_keyboard_owner();

// ---- dialogs -----------------------------------------------------------------------------
bool dialog_handles_key(Window* dlg, MSG* msg);
// Escape in a dialog of the layer: its Cancel command, unless its Cancel
// button is greyed; sent, or `posted` to come from the queue.
void dialog_escape(HWND dlg, bool posted = false);

// ---- the window system (window_system.cpp) ---------------------------------------------
// The window system asks to close a top-level window: for the layer's own a
// SC_CLOSE in its queue (true), as every close of the window system comes;
// false for other widgets, which Qt's own way serves.
bool window_system_close(QWidget* top);
// The window system's window of a top-level widget is gone (another client
// destroyed it): a box, dialog or popup menu ends as its Escape would.
void window_gone(QWidget* top);
// Where the display is X11: its close requests and window ends reach the
// two above, also while a modal dialog of Qt blocks the window. Once.
void install_window_system_events();

// ---- resources -----------------------------------------------------------------------------
}  // namespace win32::wm
namespace win32 {
const MenuTemplate* find_menu_template(HMODULE module, ResName id);
const std::vector<AccelEntry>* find_accel_template(HMODULE module, ResName id);
}  // namespace win32
namespace win32::wm {
// A 24-bit packed DIB of the picture, and a bitmap of a packed DIB (null when
// its header or size is out of range; rows are read within the block).
std::vector<BYTE> packed_dib_from_image(const QImage& src);
HBITMAP bitmap_from_packed(const std::vector<BYTE>& dib);

// ---- timers --------------------------------------------------------------------------------
long long next_timer_delay_ms();  // -1: none
void kill_window_timers(HWND hwnd);

// ---- DCs -------------------------------------------------------------------------------------
void window_image_replaced(Window* w);
void release_window_dcs(Window* w);

// ---- system colours ---------------------------------------------------------------------------
HBRUSH class_brush(HBRUSH b);  // maps COLOR_x + 1 values to brushes
QColor qcolor(COLORREF c);
COLORREF colorref(const QColor& c);

// Whether no user can answer a Qt dialog (the offscreen platform): the
// built-in dialogs and popup menus then report "cancelled" at once.
bool headless();

// Text conversions at the Qt boundary: the programs use UTF-8.
QString qs(const char* s);
QString qs(const std::string& s);
std::string ss(const QString& s);
int copy_out(const std::string& s, char* out, int size);  // n - 1 copy, the count copied

}  // namespace win32::wm
