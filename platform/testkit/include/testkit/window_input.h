// Synthetic input, window capture and pumping for tests of windows. Input goes
// in as Qt events on the window's widgets, so it takes the same road as a
// user's: queued messages, accelerators, controls replaying it.
#pragma once

#include <QImage>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <windows.h>

#include "testkit/clock.h"

namespace testkit {

// Runs the layer's pending work (queued messages, paints, due timers) until
// nothing is left (bounded).
void pump();
// Pumps, giving other threads the processor, until `done` holds; false when
// it still does not after `seconds` (a bound for a hang, far beyond any
// thread that works).
bool pump_until(const std::function<bool()>& done, int seconds = 60);
// Advances the virtual clock by `ms`, stopping at every timer tick on the way
// so that each tick is delivered (and pumped) in turn.
void run_timers(VirtualClock& clock, std::uint64_t ms);

enum class Button { Left, Right };
// Client coordinates of `hwnd`. Each call pumps afterwards.
void mouse_down(HWND hwnd, int x, int y, Button b = Button::Left, UINT modifiers = 0);
void mouse_up(HWND hwnd, int x, int y, Button b = Button::Left, UINT modifiers = 0);
void mouse_move(HWND hwnd, int x, int y, UINT buttons = 0, UINT modifiers = 0);
void click(HWND hwnd, int x, int y, Button b = Button::Left, UINT modifiers = 0);
void double_click(HWND hwnd, int x, int y);
// Clicks the middle of a window (a control).
void click(HWND hwnd);
// modifiers: MK_SHIFT and MK_CONTROL, plus kAlt.
constexpr UINT kAlt = 0x1000;
void key(HWND hwnd, int vk, UINT modifiers = 0);
// Types UTF-8 text as key presses with their characters.
void type_text(HWND hwnd, const std::string& text);

// GetCursorPos as a script: the n-th read gives the n-th position, the last
// one every read after. Stands in for a user moving the mouse while a
// program works without reading its messages. Installs itself for its
// lifetime and puts back what was there before.
class ScriptedCursor final : public win32::CursorService {
public:
    explicit ScriptedCursor(std::vector<POINT> positions);
    ~ScriptedCursor() override;
    ScriptedCursor(const ScriptedCursor&) = delete;
    ScriptedCursor& operator=(const ScriptedCursor&) = delete;
    int reads() const;

    POINT position() override;

private:
    mutable std::mutex mutex_;
    std::vector<POINT> positions_;
    int reads_ = 0;
    win32::CursorService* previous_ = nullptr;
};

// The menu open now (a menu-bar popup, opened for instance by key(hwnd, 'D',
// kAlt) for "&Datei"), or NULL; while it is open, key() goes to it as on
// Windows. The id of its highlighted item (0: none or a popup).
HMENU open_menu();
UINT highlighted_menu_item();

// What the window's client area shows (backing image with children composed).
QImage capture(HWND hwnd);
// One pixel of the window's own backing image (client coordinates).
COLORREF backing_pixel(HWND hwnd, int x, int y);
COLORREF shown_pixel(HWND hwnd, int x, int y);

// A top-level window closed from outside the program, as its close box or
// the window manager does it (a close event of the window system); pumps.
void close_from_outside(HWND hwnd);

// How a user leaves the layer's built-in message box: a click on the button
// with the text `button` (its mnemonic mark left out), Escape, or its close
// button.
enum class BoxExit { Click, Escape, CloseButton };
struct LeftBox {
    int answer = 0;                     // what `show` returned
    std::vector<std::string> buttons;  // the texts of the buttons the box showed, left to right
    bool ended = false;                 // the box went at once; else it was hidden after
};
// Calls `show`, which runs one built-in box (MessageBox, the dialog
// library's boxes) with no prompt service installed; the box really runs
// (offscreen too) and is left as `exit` says.
LeftBox leave_message_box(const std::function<int()>& show, BoxExit exit, const std::string& button = {});

// Destroys every top-level window and pumps: for test isolation.
void close_all_windows();

}  // namespace testkit
