// Popup menus, items and shortcuts.
#include "vcl/menus.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPoint>
#include <algorithm>

#include "qtutil.h"
#include "vcl/controls.h"
#include "widgets.h"

namespace vcl {

using namespace detail;

// Packs a key code and its modifiers into one number, converts that to and from text, and turns a
// tree of menu items into a Qt popup menu. The low byte holds the key, with the modifier flags set
// beside it. Items link to parent and children without owning them. Popup builds a new QMenu from
// the tree each time, so later changes to the items do not reach a menu already open. A chosen
// entry comes back through the event loop to the item's Click.
TShortCut ShortCut(unsigned short key, TShiftState shift) {
    TShortCut s = key & 0xFF;
    if (shift & ssShift) s |= scShift;
    if (shift & ssCtrl) s |= scCtrl;
    if (shift & ssAlt) s |= scAlt;
    return s;
}

namespace {
struct KeyName {
    const char* name;
    unsigned short key;
};
// Searched in both directions, by name when parsing and by code when writing, so one entry serves
// both and each code may appear only once.
const KeyName kKeys[] = {{"BkSp", 0x08}, {"Tab", 0x09}, {"Enter", 0x0D}, {"Esc", 0x1B}, {"Space", 0x20},
                         {"PgUp", 0x21}, {"PgDn", 0x22}, {"End", 0x23}, {"Home", 0x24}, {"Left", 0x25},
                         {"Up", 0x26}, {"Right", 0x27}, {"Down", 0x28}, {"Ins", 0x2D}, {"Del", 0x2E}};
}  // namespace

// Modifiers may come in any order and may repeat; what remains must be exactly one key. "Ctrl+F5"
// sets scCtrl and leaves "F5", which gives 0x70 + 5 - 1 = 0x74. An unknown key gives 0, and the
// modifiers already read are lost.
TShortCut TextToShortCut(const String& text) {
    String t = text;
    TShortCut mods = 0;
    for (;;) {
        if (UpperCase(t.substr(0, 5)) == "CTRL+") {
            mods |= scCtrl;
            t = t.substr(5);
        } else if (UpperCase(t.substr(0, 6)) == "SHIFT+") {
            mods |= scShift;
            t = t.substr(6);
        } else if (UpperCase(t.substr(0, 4)) == "ALT+") {
            mods |= scAlt;
            t = t.substr(4);
        } else {
            break;
        }
    }
    String u = UpperCase(t);
    if (u.size() == 1 && ((u[0] >= 'A' && u[0] <= 'Z') || (u[0] >= '0' && u[0] <= '9')))
        return static_cast<TShortCut>(mods | static_cast<unsigned char>(u[0]));
    // The length keeps a lone "F" out of here, as that is the letter and was handled above. "F13"
    // fails the range, matches no name and ends as 0.
    if (u.size() >= 2 && u[0] == 'F') {
        int n = 0;
        if (TryStrToInt(u.substr(1), n) && n >= 1 && n <= 12) return static_cast<TShortCut>(mods | (0x70 + n - 1));
    }
    for (const auto& k : kKeys)
        if (SameText(t, k.name)) return static_cast<TShortCut>(mods | k.key);
    return 0;
}

// The modifiers come out in a fixed order, so "Ctrl+Shift+A" once parsed reads "Shift+Ctrl+A"
// here. A key without a name gives an empty text, even with modifiers set.
String ShortCutToText(TShortCut s) {
    String out;
    if (s & scShift) out += "Shift+";
    if (s & scCtrl) out += "Ctrl+";
    if (s & scAlt) out += "Alt+";
    unsigned key = s & 0xFF;
    if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9')) return out + static_cast<char>(key);
    if (key >= 0x70 && key <= 0x7B) return out + "F" + IntToStr(key - 0x70 + 1);
    for (const auto& k : kKeys)
        if (k.key == key) return out + k.name;
    return {};
}

// ---- TMenuItem -------------------------------------------------------------------------------
TMenuItem::TMenuItem(TComponent* owner) : TComponent(owner) {}

// Children are detached, not deleted. With the old link left in place, their own destructors would
// later call Remove on this dead item.
TMenuItem::~TMenuItem() {
    for (TMenuItem* c : items_) c->parent_ = nullptr;
    if (parent_) parent_->Remove(this);
}

void TMenuItem::SetShortCut(TShortCut s) { shortcut_ = s; }

// An item has one parent at a time, so adding it here takes it out of its former menu. Adding it
// again to the same parent changes nothing, not even its position.
void TMenuItem::Add(TMenuItem* item) {
    if (!item || item->parent_ == this) return;
    if (item->parent_) item->parent_->Remove(item);
    item->parent_ = this;
    items_.push_back(item);
}

void TMenuItem::Remove(TMenuItem* item) {
    auto it = std::find(items_.begin(), items_.end(), item);
    if (it == items_.end()) return;
    items_.erase(it);
    item->parent_ = nullptr;
}

// Searches depth first and tests an item before its children. A disabled or hidden item shuts off
// its whole submenu; the item the search starts from is not tested itself.
TMenuItem* TMenuItem::FindShortCut(TShortCut s) {
    for (TMenuItem* c : items_) {
        if (!c->enabled_ || !c->visible_) continue;
        if (c->shortcut_ == s) return c;
        if (TMenuItem* f = c->FindShortCut(s)) return f;
    }
    return nullptr;
}

void TMenuItem::Click() {
    // Checked when the click runs, not when it was chosen: the item may have been disabled while
    // the click was waiting in the loop.
    if (!enabled_ || !OnClick) return;
    OnClick(this);
}

// ---- TPopupMenu -------------------------------------------------------------------------------
TPopupMenu::TPopupMenu(TComponent* owner) : TComponent(owner), items_(nullptr) {}
TPopupMenu::~TPopupMenu() = default;

namespace {
// The click runs once the menu's mouse or key handling has returned: a modal
// window opened by it must not run its loop inside the menu's event code,
// which the loop may delete (and which may delete the item's owner).
void post_click(TMenuItem* item) {
    // The lambda keeps only a token of the item's life, so a click on an item destroyed in the
    // meantime is dropped.
    post_to_loop(qApp, [item, life = item->Life()] {
        if (!life.expired()) TControl::guarded_call([item] { item->Click(); });
    });
}

void build(QMenu* menu, TMenuItem* item) {
    for (int i = 0; i < item->Count(); ++i) {
        TMenuItem* c = item->Items(i);
        if (!c->Visible()) continue;
        if (c->IsLine()) {
            menu->addSeparator();
            continue;
        }
        // An item with children becomes a submenu and is not connected to post_click, so only the
        // leaves deliver clicks.
        if (c->Count() > 0) {
            build(menu->addMenu(mnemonic(c->Caption())), c);
            continue;
        }
        QAction* a = menu->addAction(mnemonic(c->Caption()));
        a->setEnabled(c->Enabled());
        // Has to precede setChecked, which Qt ignores on an action that is not checkable.
        a->setCheckable(c->Checked());
        a->setChecked(c->Checked());
        if (c->ShortCut()) a->setShortcut(QKeySequence(qs(ShortCutToText(c->ShortCut()))));
        a->setShortcutVisibleInContextMenu(true);
        QObject::connect(a, &QAction::triggered, menu, [c] { post_click(c); });
    }
}
}  // namespace

void TPopupMenu::Popup(int x, int y) {
    // Runs before the menu is built, so the handler can still add, hide or enable items for this
    // popup.
    if (OnPopup) OnPopup(this);
    if (run_popup_hook(this, x, y)) return;
    ensure_app();
    // popup returns while the menu is still showing, so the menu must outlive this call; it
    // deletes itself when closed.
    auto* menu = new QMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    build(menu, &items_);
    menu->popup(QPoint(x, y));
}

}  // namespace vcl
