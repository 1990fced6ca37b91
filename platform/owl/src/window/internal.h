// Shared helpers of the window classes.
#pragma once

#include <string>

#include "owl/eventhan.h"
#include "owl/window.h"

class TWindow;

namespace owl_internal {
// The idle pass's zero timer on the main window.
constexpr UINT_PTR kIdleTimerId = 0x7FFE;
// Set by TWindow::EvCommand: 1 when an entry handled the command, 0 when
// none did; the route leaves it at -1 before each call to tell overrides
// that handled the command themselves.
extern int g_command_outcome;
void ensure_window_class();
LRESULT dispatch_to(TWindow* w, HWND h, UINT msg, WPARAM wp, LPARAM lp, bool dialog, bool* wantDefault);
TWindow* take_creating();
void set_creating(TWindow* w);
// A new[] copy of a NUL-terminated text; null for null.
char* dup_text(const char* s);
// The code point of the UTF-8 sequence at s[i], moving i past it; a lead
// byte without its continuation bytes stands for itself.
char32_t next_utf8(const std::string& s, std::size_t& i);
}  // namespace owl_internal

// Enables a menu item from the route's answer.
class TMenuItemEnabler : public TCommandEnabler {
public:
    TMenuItemEnabler(HMENU menu, uint id, HWND receiver, int position)
        : TCommandEnabler(id, receiver), Menu(menu), Position(position) {}
    void SetText(const char* text) override;
    void SetCheck(int state) override;
    // Applies the decision (or the "somebody handles it" default).
    void Finish();
    HMENU GetMenu() const { return Menu; }

private:
    HMENU Menu;
    int Position;
};
