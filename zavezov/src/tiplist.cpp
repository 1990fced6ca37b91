/*
 * Keeps a window's tooltip entries and builds the picture and button pairs that change when the
 * pointer is over them.
 */
#include "dialoge/tiplist.h"

TTipList::TTipList(TWindow* window, int maxTools)
    : Tooltip(new TTooltip(window)), Max(maxTools < MaxTools ? maxTools : MaxTools) {}

TTipList::~TTipList() {
    for (int i = 0; i < Count; ++i) delete Tools[i];
    // The tooltip may already be gone together with its parent window.
    if (TWindow::IsAlive(Tooltip)) delete Tooltip;
}

bool TTipList::Add(HWND hwnd, const TRect& area, const char* text) {
    if (Count >= Max) return false;
    // The running number serves as the tool's id, so it is unique within the list.
    auto* tool = new TToolInfo(hwnd, area, static_cast<uint>(Count), text);
    Tools[Count++] = tool;
    if (Tooltip->GetHandle()) Tooltip->AddTool(*tool);
    return true;
}

// Returns true for a mouse move even when there is no tooltip window to pass it to.
bool TTipList::Relay(MSG& msg) {
    if (msg.message != WM_MOUSEMOVE) return false;
    if (Tooltip->GetHandle()) Tooltip->RelayEvent(msg);
    return true;
}

// ---- hover controls ---------------------------------------------------------------------------------
#include "hover.h"
#include "owl/button.h"
#include "owl/static.h"

void make_hover_pair(TWindow* parent, int buttonId, HBITMAP image, TStatic*& picture, TButton*& button) {
    picture = new TStatic(parent, -1, "", 0, 0, 20, 20);
    picture->Attr.Style |= SS_BITMAP;
    picture->Create();
    button = new TButton(parent, buttonId, "", 0, 0, 20, 20);
    button->Attr.Style |= BS_BITMAP;
    button->Create();
    if (image) {
        picture->SetImage(image);
        button->SetImage(image);
    }
    // The picture stays visible until show_hovered brings up the button over it.
    button->ShowWindow(SW_HIDE);
}

void show_hovered(TWindow** slot, TWindow* control) {
    if (slot) *slot = control;
    control->ShowWindow(SW_SHOW);
}
