// Hooks of the window system for testkit: what a window shows, tooltip tools,
// private messages that act as the user would. Exposes Qt types; not for programs.
#pragma once

#include <QFont>
#include <QImage>
#include <QSize>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "win32/window.h"

namespace win32::testing {

// Private messages: as if the user chose list item wp (LISTBOX, COMBOBOX), or
// clicked the up (wp = 1) or down (wp = -1) arrow of an up-down control.
constexpr UINT kLayerUserSelect = 0x7F01;
constexpr UINT kLayerStep = 0x7F02;

struct ToolTipTool {
    HWND hwnd;
    UINT_PTR id;
    RECT rect;
    std::string text;
    UINT flags;
};
std::vector<ToolTipTool> tooltip_tools(HWND tooltip);

// The client area as the window shows it: its backing image with its visible
// children composed (controls as Qt draws them). Without children: the
// backing image alone.
QImage window_image(HWND hwnd, bool with_children = true);
// The size of the message box MessageBox shows for these arguments, laid
// out and shown as it would be (not run); and the width its caption needs.
QSize message_box_size(const char* text, const char* caption, UINT flags, int* caption_needs = nullptr);
// Dark pixels (text or a mark; darker than an indicator's frame) of an
// image in the columns [x0, x1).
int dark_pixels(const QImage& img, int x0, int x1);
// The Qt widget behind a window (its host), for synthetic input.
QWidget* window_widget(HWND hwnd);
// The Qt widget inside a control (QPushButton, QLineEdit, ...), or null.
QWidget* control_widget(HWND hwnd);
// The picture of a cursor of the layer (null for others) and its hot spot.
QImage cursor_image(HCURSOR cursor, POINT* hot = nullptr);
// The description the font dialog gives back for the font the user chose.
LOGFONT chosen_logfont(const QFont& font, DWORD flags);
// The titles of a window's menu bar as Qt shows them.
std::vector<std::string> menu_bar_texts(HWND hwnd);
// The items of the bar's popup at `index` as Qt shows them ("-" a separator).
std::vector<std::string> menu_bar_popup_texts(HWND hwnd, int index);
// The title of the bar selected from the keyboard (F10, Alt alone) with no
// popup open, or -1; and whether each title shows inside the bar itself
// (none moved into Qt's overflow menu).
int menu_bar_selected_title(HWND hwnd);
bool menu_bar_titles_shown(HWND hwnd);
// The boxes of the maximised active MDI child at the right end of the
// frame's menu bar, left to right: the system command each sends the child
// and where it is in the frame's client coordinates (above the client).
// Empty while no child is maximised.
struct FrameBarButton {
    WPARAM command;
    RECT rect;
};
std::vector<FrameBarButton> mdi_menu_bar_buttons(HWND frame);
// Runs the layer's pending work once: queued messages, paints, due timers
// (what the event loop would do when no program loop waits).
void pump();
// While set, the layer's own delivery of queued messages (when no program
// loop runs) offers each message to this filter first, as a program's loop
// offers it to TranslateAccelerator; true means it was taken.
void set_pump_filter(std::function<bool(MSG&)> filter);

// Milliseconds until the next timer is due (0: due now), -1 without timers.
long long next_timer_ms();
// Whether a queued message, paint or due timer is waiting.
bool work_pending();
// Destroyed windows that wait until no handler runs, and the bytes of
// backing image they still hold.
std::size_t dead_windows();
std::size_t dead_window_pixel_bytes();
// Destroys every live top-level window, for test isolation.
void destroy_all_windows();

// The Qt key a virtual-key code stands for (Qt::Key_unknown when none).
int qt_key_from_vk(int vk);

// The help viewer used last, as it shows now: its title, the file (or the
// viewer's own page) and topic shown, the texts of its buttons and whether
// back and forward can be pressed, the first line at the top of its view and
// every line in view, the anchors of the page and the targets of its links.
struct HelpViewer {
    bool shown = false;
    std::string title, file, topic;
    std::vector<std::string> buttons;
    bool back = false, forward = false;
    std::string top_text, visible_text;
    std::vector<std::string> anchors, links;
    RECT frame{}, screen{};  // the viewer with its frame; the free part of its screen
    std::string over;        // the title of the dialog it stands over, empty when none
};
HelpViewer help_viewer();
// Deletes every help viewer (destroy_all_windows does too).
void close_help_viewers();
// Presses the viewer's button with this text; false when it is not there or greyed.
bool press_help_button(const std::string& text);
// Follows a link of the page shown, as a click on it does.
bool follow_help_link(const std::string& href);

// The window system's close request for a top-level widget, as the X
// display brings it (also while a modal dialog of Qt blocks the widget);
// whether the layer took it.
bool window_system_close(QWidget* top);
// The window system's window of a top-level widget is gone, as the X
// display tells when another client destroyed it.
void window_gone(QWidget* top);

// Called with each built-in message box (a QMessageBox) once it runs, to act
// on it as a user would; while one is set the box runs on the offscreen
// platform too. Returns the previous hook.
using MessageBoxHook = std::function<void(QWidget* box)>;
MessageBoxHook set_message_box_hook(MessageBoxHook hook);

}  // namespace win32::testing
