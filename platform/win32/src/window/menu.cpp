// The menu model (text, separator, popup and bitmap items carrying ids) with
// a QMenuBar/QMenu adapter; popup menus through a seam; accelerator tables.
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QProxyStyle>
#include <QShortcutEvent>
#include <QStyleOptionMenuItem>

#include <algorithm>
#include <functional>
#include <map>

#include "gdi/dc_internal.h"
#include "win32/window_testing.h"
#include "window/wm_internal.h"

namespace win32 {
PopupMenuHook* g_popup_hook = nullptr;
PopupMenuHook* set_popup_menu_hook(PopupMenuHook* hook) {
    PopupMenuHook* old = g_popup_hook;
    g_popup_hook = hook;
    return old;
}
}  // namespace win32

namespace win32::wm {

QChar mnemonic(const std::string& text) {
    QString t = qs(text);
    for (int i = 0; i + 1 < t.size(); ++i) {
        if (t[i] != '&') continue;
        if (t[i + 1] == '&') {
            ++i;
            continue;
        }
        return t[i + 1].toLower();
    }
    return {};
}

namespace {

struct Menu;
struct Item {
    UINT flags = 0;
    UINT id = 0;
    std::string text;
    HBITMAP bitmap = nullptr;
    Menu* popup = nullptr;
};
struct Menu {
    HMENU handle;
    bool popup;
    std::vector<Item> items;
};

std::map<HMENU, Menu*>& menus() {
    static auto* m = new std::map<HMENU, Menu*>;
    return *m;
}
std::uintptr_t g_next_menu = 0x3000000;

Menu* menu_of(HMENU h) {
    auto it = menus().find(h);
    return it == menus().end() ? nullptr : it->second;
}

HMENU new_menu(bool popup) {
    auto* m = new Menu{reinterpret_cast<HMENU>(g_next_menu), popup, {}};
    g_next_menu += 0x10;
    menus()[m->handle] = m;
    return m->handle;
}

void destroy(Menu* m) {
    for (Item& it : m->items)
        if (it.popup) destroy(it.popup);
    menus().erase(m->handle);
    delete m;
}

// Finds an item by position or by command (depth-first through popups).
bool locate(Menu* m, UINT item, UINT flags, Menu** owner, std::size_t* index) {
    if (flags & MF_BYPOSITION) {
        if (item >= m->items.size()) return false;
        *owner = m;
        *index = item;
        return true;
    }
    for (std::size_t i = 0; i < m->items.size(); ++i) {
        Item& it = m->items[i];
        if (it.popup) {
            if (locate(it.popup, item, flags, owner, index)) return true;
            if (reinterpret_cast<UINT_PTR>(it.popup->handle) == item) {
                *owner = m;
                *index = i;
                return true;
            }
        } else if (!(it.flags & MF_SEPARATOR) && it.id == item) {
            *owner = m;
            *index = i;
            return true;
        }
    }
    return false;
}

bool make_item(UINT flags, UINT_PTR id, LPCSTR text, Item* out) {
    Item it;
    it.flags = flags & ~(MF_BYPOSITION | MF_POPUP);
    if (flags & MF_POPUP) {
        it.popup = menu_of(reinterpret_cast<HMENU>(id));
        if (!it.popup) return false;
        it.flags |= MF_POPUP;
    } else {
        it.id = static_cast<UINT>(id);
    }
    if (flags & MF_BITMAP) it.bitmap = reinterpret_cast<HBITMAP>(const_cast<char*>(text));
    else if (!(flags & (MF_SEPARATOR | MF_OWNERDRAW)) && text) it.text = text;
    *out = it;
    return true;
}

bool contains(Menu* root, Menu* m) {
    if (root == m) return true;
    for (Item& it : root->items)
        if (it.popup && contains(it.popup, m)) return true;
    return false;
}

int g_batches = 0;
std::vector<HMENU> g_changed_in_batch;

void refill(QMenu* sub, HMENU h, HWND owner);

// The Qt menus under `under` (a bar or a menu) that show the menu `h`.
void qt_menus_showing(QWidget* under, HMENU h, std::vector<QMenu*>& out) {
    for (QAction* a : under->actions()) {
        QMenu* sub = a->menu();
        if (!sub) continue;
        if (a->data().toULongLong() == reinterpret_cast<std::uintptr_t>(h)) out.push_back(sub);
        else qt_menus_showing(sub, h, out);
    }
}

// Brings the menu bars that show any of the menus (by handle; those
// destroyed since are skipped) up to date: a change of the bar's own items
// rebuilds the bar once, a change inside a popup refills that popup if it is
// open. A closed popup is refilled when it opens, so it waits till then.
void update_bars_showing(const std::vector<HMENU>& menus) {
    for (Window* w : all_windows()) {
        if (!w->menu || w->is_child()) continue;
        Menu* root = menu_of(w->menu);
        if (!root) continue;
        std::vector<HMENU> popups;
        bool whole = false;
        for (HMENU h : menus) {
            Menu* m = menu_of(h);
            if (!m || !contains(root, m)) continue;
            if (m == root || !w->host || !w->host->menubar) {
                whole = true;
                break;
            }
            popups.push_back(h);
        }
        if (whole) {
            update_menu_bar(w);
            continue;
        }
        for (HMENU h : popups) {
            // Looked up anew each time: refilling a popup replaces its nested ones.
            std::vector<QMenu*> shown;
            qt_menus_showing(static_cast<QWidget*>(w->host->menubar), h, shown);
            if (shown.empty()) {
                update_menu_bar(w);
                break;
            }
            for (QMenu* q : shown)
                if (q->isVisible()) refill(q, h, w->hwnd);
        }
    }
}

void changed(Menu* m) {
    if (g_batches == 0) return update_bars_showing({m->handle});
    if (std::find(g_changed_in_batch.begin(), g_changed_in_batch.end(), m->handle) == g_changed_in_batch.end())
        g_changed_in_batch.push_back(m->handle);
}

QString menu_text(const std::string& t) {
    QString s = qs(t);
    s.replace('\t', QString("\t"));
    return s;
}

void fill(QMenu* qm, Menu* m, HWND owner);

// Every Qt menu of the layer carries the window it reports to.
constexpr const char* kOwnerProperty = "win32_owner";
// A menu bar's title selected from the keyboard (its index), drawn highlighted.
constexpr const char* kSelectedProperty = "win32_selected_title";
bool g_idle_sent = false;  // WM_ENTERIDLE already sent since the menu last had work

void menu_opened() {
    g_idle_sent = false;
    wake();  // the idle message comes when the queue is empty
}

// As on Windows when a menu closes: WM_MENUSELECT with 0xFFFF and no menu
// (a decorated frame puts its status field back).
void menu_closed(HWND owner) {
    if (live(owner)) SendMessage(owner, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
}

HWND owner_of(QMenu* m) {
    QVariant v = m ? m->property(kOwnerProperty) : QVariant();
    return v.isValid() ? reinterpret_cast<HWND>(static_cast<std::uintptr_t>(v.toULongLong())) : nullptr;
}

// The layer's menu that is open now (the innermost popup), or null.
QMenu* open_menu() {
    auto* m = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    return m && owner_of(m) ? m : nullptr;
}

void leave_bar();
bool back_to_title(QMenu* menu);

// On a display the open popup has the keyboard to itself: Escape there
// steps back to its title as it does when it comes through the queue.
class PopupEscape : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() != QEvent::KeyPress) return false;
        const auto* k = static_cast<QKeyEvent*>(e);
        auto* menu = qobject_cast<QMenu*>(o);
        return menu && k->key() == Qt::Key_Escape && k->modifiers() == Qt::NoModifier && back_to_title(menu);
    }
};

// True while TrackPopupMenu runs its own menu: it posts the choice itself,
// so the actions, also those its submenus make when they open, post none.
bool g_tracking_popup = false;

void add_items(QWidget* target, Menu* m, HWND owner, bool bar) {
    for (std::size_t i = 0; i < m->items.size(); ++i) {
        Item& it = m->items[i];
        if (it.flags & MF_SEPARATOR) {
            if (auto* qm = qobject_cast<QMenu*>(target)) qm->addSeparator();
            continue;
        }
        QAction* a = nullptr;
        if (it.popup) {
            auto* sub = new QMenu(menu_text(it.text), target);
            sub->setProperty(kOwnerProperty, QVariant::fromValue<qulonglong>(reinterpret_cast<std::uintptr_t>(owner)));
            Menu* pm = it.popup;
            HMENU ph = pm->handle;
            UINT index = static_cast<UINT>(i);
            QObject::connect(sub, &QMenu::aboutToShow, sub, [sub, ph, owner, index, bar] {
                menu_opened();
                if (bar) {
                    leave_bar();
                    SendMessage(owner, WM_INITMENU, reinterpret_cast<WPARAM>(GetMenu(owner)), 0);
                }
                SendMessage(owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(ph), MAKELPARAM(static_cast<WORD>(index), 0));
                refill(sub, ph, owner);
            });
            a = sub->menuAction();
            if (auto* qm = qobject_cast<QMenu*>(target)) {
                qm->addMenu(sub);
            } else if (auto* mb = qobject_cast<QMenuBar*>(target)) {
                mb->addMenu(sub);
                sub->installEventFilter(new PopupEscape(sub));
                // Sent at once, before a chosen command (posted) runs. Moving
                // to the next title closes one popup and opens the next: its
                // hint follows at once.
                QObject::connect(sub, &QMenu::aboutToHide, sub, [owner] { menu_closed(owner); });
            }
            QObject::connect(a, &QAction::hovered, a, [owner, index, ph, m] {
                SendMessage(owner, WM_MENUSELECT, MAKEWPARAM(static_cast<WORD>(index), MF_POPUP | MF_HILITE),
                            reinterpret_cast<LPARAM>(m->handle));
                (void)ph;
            });
            a->setData(QVariant::fromValue<qulonglong>(reinterpret_cast<std::uintptr_t>(ph)));
            fill(sub, pm, owner);
        } else {
            a = new QAction(menu_text(it.text), target);
            if (it.bitmap) {
                QImage img = gdi::bitmap_to_qimage(it.bitmap);
                a->setIcon(QIcon(QPixmap::fromImage(img)));
                a->setText(QString());
            }
            UINT id = it.id;
            HMENU mh = m->handle;
            QObject::connect(a, &QAction::triggered, a, [owner, id] {
                if (!g_tracking_popup) PostMessage(owner, WM_COMMAND, id, 0);
            });
            QObject::connect(a, &QAction::hovered, a, [owner, id, mh] {
                SendMessage(owner, WM_MENUSELECT, MAKEWPARAM(static_cast<WORD>(id), MF_HILITE), reinterpret_cast<LPARAM>(mh));
            });
            a->setData(QVariant::fromValue<qulonglong>(id));
            target->addAction(a);
        }
        a->setEnabled(!(it.flags & (MF_GRAYED | MF_DISABLED)));
        if (!it.popup) {
            a->setCheckable((it.flags & MF_CHECKED) != 0);
            a->setChecked((it.flags & MF_CHECKED) != 0);
        }
    }
}

void fill(QMenu* qm, Menu* m, HWND owner) { add_items(qm, m, owner, false); }

// The nested popups of a menu's last filling go with their actions; one
// that is open goes when it closes.
void drop_nested(QWidget* w) {
    for (QMenu* old : w->findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) {
        if (old->isVisible()) QObject::connect(old, &QMenu::aboutToHide, old, &QObject::deleteLater);
        else old->deleteLater();
    }
}

void refill(QMenu* sub, HMENU h, HWND owner) {
    sub->clear();
    drop_nested(sub);
    if (Menu* live_menu = menu_of(h)) fill(sub, live_menu, owner);
}

}  // namespace

MenuBarBatch::MenuBarBatch() { ++g_batches; }

MenuBarBatch::~MenuBarBatch() {
    if (--g_batches > 0) return;
    std::vector<HMENU> menus;
    menus.swap(g_changed_in_batch);
    update_bars_showing(menus);
}

namespace {
// A disabled window's menu bar takes no clicks or keys, as on Windows (a
// disabled Qt menu bar would show greyed). Qt's own Alt + letter shortcuts
// of the titles (taken when the focus is on a Qt control that lets them
// pass) go the way of every key: as WM_SYSKEYDOWN to the focus window, so
// that accelerators and the layer's resolution of the letter see them.
class DisabledBarGate : public QObject {
public:
    DisabledBarGate(HWND owner, QObject* parent) : QObject(parent), owner_(owner) {}
    bool eventFilter(QObject*, QEvent* e) override {
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Wheel: break;
        case QEvent::Shortcut: return shortcut(static_cast<QShortcutEvent*>(e));
        default: return false;
        }
        Window* w = live(owner_);
        return w && input_blocked(w);
    }

private:
    bool shortcut(QShortcutEvent* e) {
        Window* w = live(owner_);
        if (!w || input_blocked(w)) return true;
        if (e->key().isEmpty()) return true;
        const int key = e->key()[0].key();
        // Other characters have no key code of their own here: Qt opens their title.
        if (!((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))) return false;
        Window* to = live(GetFocus());
        if (!to || top_of(to) != w) to = w;
        PostMessage(to->hwnd, WM_SYSKEYDOWN, static_cast<WPARAM>(key), 1 | (1 << 29));
        return true;
    }
    HWND owner_;
};

// The style of the layer's menu bars. A title is no taller than the bar
// (of the system metric's height): Qt would otherwise move every title whose
// face is taller into the bar's overflow menu. The title selected from the
// keyboard is drawn highlighted.
class BarStyle : public QProxyStyle {
public:
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override {
        QSize s = QProxyStyle::sizeFromContents(type, option, size, widget);
        if (type == CT_MenuBarItem && qobject_cast<const QMenuBar*>(widget)) {
            const int frame = pixelMetric(PM_MenuBarPanelWidth, nullptr, widget) +
                              pixelMetric(PM_MenuBarVMargin, nullptr, widget);
            s.setHeight(std::min(s.height(), GetSystemMetrics(SM_CYMENU) - 2 * frame));
        }
        return s;
    }
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        const auto* bar = qobject_cast<const QMenuBar*>(widget);
        if (element == CE_MenuBarItem && item && bar) {
            const QVariant v = bar->property(kSelectedProperty);
            const QList<QAction*> actions = bar->actions();
            const int index = v.isValid() ? v.toInt() : -1;
            if (index >= 0 && index < actions.size() && bar->actionGeometry(actions[index]) == option->rect) {
                QStyleOptionMenuItem selected = *item;
                selected.state |= State_Selected | State_Sunken;
                return QProxyStyle::drawControl(element, &selected, painter, widget);
            }
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }
    // Alt alone is the layer's to handle (the queue sees it first).
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* ret) const override {
        if (hint == SH_MenuBar_AltKeyNavigation) return 0;
        return QProxyStyle::styleHint(hint, option, widget, ret);
    }
};

QStyle* bar_style() {
    static QStyle* style = new BarStyle;
    return style;
}
}  // namespace

void attach_menu_bar(Window* w) {
    if (!w->host) return;
    if (!w->host->menubar) {
        auto* mb = new QMenuBar(w->host);
        mb->setNativeMenuBar(false);
        mb->installEventFilter(new DisabledBarGate(w->hwnd, mb));
        mb->setStyle(bar_style());
        w->host->menubar = mb;
    }
    update_menu_bar(w);
}

void update_menu_bar(Window* w) {
    if (!w->host || !w->host->menubar) return;
    auto* mb = static_cast<QMenuBar*>(w->host->menubar);
    mb->clear();
    drop_nested(mb);
    if (Menu* m = menu_of(w->menu)) add_items(mb, m, w->hwnd, true);
    mb->setVisible(w->menu != nullptr);
}

namespace {
// A key for the open menu, as Qt gives it.
void menu_key(const MSG& m) {
    QMenu* menu = open_menu();
    if (!menu) return;
    bool chr = m.message == WM_CHAR || m.message == WM_SYSCHAR;
    bool up = m.message == WM_KEYUP || m.message == WM_SYSKEYUP;
    int vk = static_cast<int>(m.wParam);
    QString text;
    int key = Qt::Key_unknown;
    if (chr) {
        char32_t c = static_cast<char32_t>(m.wParam);
        text = QString::fromUcs4(&c, 1);
    } else {
        key = testing::qt_key_from_vk(vk);
        // Letters and digits choose by mnemonic, as their characters.
        if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) text = QChar(vk).toLower();
    }
    QKeyEvent ev(up ? QEvent::KeyRelease : QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(menu, &ev);
    g_idle_sent = false;
}
}  // namespace

void menu_enter_idle() {
    QMenu* menu = open_menu();
    if (!menu || g_idle_sent) return;
    g_idle_sent = true;
    if (HWND owner = owner_of(menu)) SendMessage(owner, WM_ENTERIDLE, MSGF_MENU, 0);
}

// ---- the menu bar from the keyboard ----------------------------------------------------------
namespace {
// A title of a bar: an item of the bar's menu (separators have none) and
// the action that shows it.
struct Title {
    const Item* item;
    QAction* action;
};

std::vector<Title> titles(Window* w) {
    std::vector<Title> out;
    Menu* m = w && w->host && w->host->menubar ? menu_of(w->menu) : nullptr;
    if (!m) return out;
    const QList<QAction*> actions = static_cast<QMenuBar*>(w->host->menubar)->actions();
    qsizetype k = 0;
    for (const Item& it : m->items) {
        if (it.flags & MF_SEPARATOR) continue;
        if (k >= actions.size()) break;
        out.push_back({&it, actions[k++]});
    }
    return out;
}

bool greyed(const Item& it) { return (it.flags & (MF_GRAYED | MF_DISABLED)) != 0; }

// The bar selected from the keyboard (F10, Alt alone, or a letter that
// several titles share): its window and the highlighted title.
HWND g_bar_owner = nullptr;
int g_bar_title = -1;
// Alt went down and no other key or button since.
bool g_alt_alone = false;

QMenuBar* bar_of(Window* w) { return w && w->host ? static_cast<QMenuBar*>(w->host->menubar) : nullptr; }

void show_selection(HWND owner, int index) {
    if (QMenuBar* bar = bar_of(live(owner))) {
        bar->setProperty(kSelectedProperty, index);
        bar->update();
    }
}

void select_title(Window* w, int index) {
    if (g_bar_owner && g_bar_owner != w->hwnd) show_selection(g_bar_owner, -1);
    g_bar_owner = index >= 0 ? w->hwnd : nullptr;
    g_bar_title = index;
    show_selection(w->hwnd, index);
}

void leave_bar() {
    if (g_bar_owner) show_selection(g_bar_owner, -1);
    g_bar_owner = nullptr;
    g_bar_title = -1;
}

Window* selected_bar() {
    Window* w = live(g_bar_owner);
    if (!w || g_bar_title < 0 || g_bar_title >= static_cast<int>(titles(w).size())) return nullptr;
    return w;
}

// Chosen from the keyboard: a popup opens with its first item highlighted,
// an item of the bar itself posts its command; a greyed title is only
// highlighted.
void enter_title(Window* w, int index) {
    std::vector<Title> ts = titles(w);
    if (index < 0 || index >= static_cast<int>(ts.size())) return;
    const Title& t = ts[static_cast<std::size_t>(index)];
    if (greyed(*t.item)) return select_title(w, index);
    leave_bar();
    if (!t.item->popup) {
        PostMessage(w->hwnd, WM_COMMAND, t.item->id, 0);
        return;
    }
    bar_of(w)->setActiveAction(t.action);
    // The first item is highlighted as the Down key does it (a submenu
    // under it stays closed).
    if (QMenu* sub = t.action->menu(); sub && sub->isVisible() && !sub->activeAction()) {
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        QCoreApplication::sendEvent(sub, &down);
    }
}

// The selected bar takes the keys, as the menu loop does on Windows.
void bar_key(Window* w, const MSG& m, bool alt_alone_up) {
    const bool down = m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN;
    if (!down) {
        if (alt_alone_up) leave_bar();
        return;
    }
    const int vk = static_cast<int>(m.wParam);
    const int n = static_cast<int>(titles(w).size());
    switch (vk) {
    case VK_LEFT: return select_title(w, (g_bar_title + n - 1) % n);
    case VK_RIGHT: return select_title(w, (g_bar_title + 1) % n);
    case VK_DOWN:
    case VK_UP:
    case VK_RETURN: return enter_title(w, g_bar_title);
    case VK_ESCAPE:
    case VK_F10: return leave_bar();
    default: break;
    }
    if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9'))
        if (!open_menu_by_mnemonic(w, static_cast<WPARAM>(QChar(vk).toLower().unicode()))) MessageBeep(0);
}

// The popup of a bar's title closes, the title stays selected; false for
// any other menu (a nested popup, a context menu).
bool back_to_title(QMenu* menu) {
    Window* w = live(owner_of(menu));
    const std::vector<Title> ts = titles(w);
    for (std::size_t i = 0; i < ts.size(); ++i) {
        if (ts[i].action != menu->menuAction()) continue;
        menu->hide();
        if ((w = live(owner_of(menu)))) select_title(w, static_cast<int>(i));
        return true;
    }
    return false;
}

bool is_key(UINT msg) {
    return msg == WM_KEYDOWN || msg == WM_KEYUP || msg == WM_SYSKEYDOWN || msg == WM_SYSKEYUP || msg == WM_CHAR ||
           msg == WM_SYSCHAR;
}

bool is_button_down(UINT msg) {
    return msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN || msg == WM_MBUTTONDOWN || msg == WM_LBUTTONDBLCLK ||
           msg == WM_RBUTTONDBLCLK || msg == WM_NCLBUTTONDOWN || msg == WM_NCRBUTTONDOWN;
}

// Of the titles whose mnemonic is `want`, the first after `from` (round
// the end), or -1; `matches` counts them.
int title_by_mnemonic(const std::vector<QChar>& letters, QChar want, int from, int* matches) {
    int first = -1, next = -1, count = 0;
    for (int i = 0; i < static_cast<int>(letters.size()); ++i) {
        if (letters[static_cast<std::size_t>(i)] != want) continue;
        ++count;
        if (first < 0) first = i;
        if (next < 0 && i > from) next = i;
    }
    if (matches) *matches = count;
    return next >= 0 ? next : first;
}
}  // namespace

bool open_menu_by_mnemonic(Window* w, WPARAM ch) {
    std::vector<Title> ts = titles(w);
    if (ts.empty()) return false;
    if (ch == 0) {
        // F10 or Alt alone: the bar is selected at its first title, or left.
        if (selected_bar() == w) leave_bar();
        else select_title(w, 0);
        return true;
    }
    if (ch == ' ') return false;
    char32_t c = static_cast<char32_t>(ch);
    const QChar want = QString::fromUcs4(&c, 1).at(0).toLower();
    std::vector<QChar> letters;
    for (const Title& t : ts) letters.push_back(mnemonic(t.item->text));
    int matches = 0;
    const int from = selected_bar() == w ? g_bar_title : -1;
    const int index = title_by_mnemonic(letters, want, from, &matches);
    if (index < 0) return false;
    // A letter that several titles share moves the selection to the next of
    // them; a letter of one title enters it.
    if (matches > 1) select_title(w, index);
    else enter_title(w, index);
    return true;
}

bool menu_filter_key(const MSG& m) {
    if (!is_key(m.message)) {
        if (is_button_down(m.message)) {
            g_alt_alone = false;
            leave_bar();
        }
        return false;
    }
    const bool down = m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN;
    const bool up = m.message == WM_KEYUP || m.message == WM_SYSKEYUP;
    const int vk = static_cast<int>(m.wParam);
    const bool alt_alone_up = up && vk == VK_MENU && g_alt_alone;
    if (down) g_alt_alone = vk == VK_MENU && (g_alt_alone || !(m.lParam & (1 << 30)));
    if (up && vk == VK_MENU) g_alt_alone = false;
    if (QMenu* menu = open_menu()) {
        // Escape in a popup of the bar closes it and leaves its title marked.
        if (down && vk == VK_ESCAPE && back_to_title(menu)) return true;
        menu_key(m);
        return true;
    }
    if (Window* w = selected_bar()) {
        bar_key(w, m, alt_alone_up);
        return true;
    }
    leave_bar();
    // Alt alone (released with no other key between) and F10 select the
    // bar of the top-level window, as its default procedure does on Windows:
    // before the next key is read.
    const bool f10 = down && vk == VK_F10 && GetKeyState(VK_SHIFT) >= 0 && GetKeyState(VK_CONTROL) >= 0;
    if (alt_alone_up || f10) {
        Window* t = live(m.hwnd);
        if (t && (t = top_of(t)) && t->menu) post_first({MSG{t->hwnd, WM_SYSCOMMAND, SC_KEYMENU, 0, m.time, m.pt}});
    }
    return false;
}

void menu_bar_release(Window* w) {
    if (w && w->hwnd == g_bar_owner) leave_bar();
}

}  // namespace win32::wm

using namespace win32::wm;

HMENU CreateMenu() { return new_menu(false); }
HMENU CreatePopupMenu() { return new_menu(true); }

BOOL DestroyMenu(HMENU h) {
    Menu* m = menu_of(h);
    if (!m) return FALSE;
    // Detach it from any parent menu first.
    for (auto& [k, other] : menus())
        for (auto it = other->items.begin(); it != other->items.end(); ++it)
            if (it->popup == m) {
                other->items.erase(it);
                break;
            }
    for (Window* w : all_windows())
        if (w->menu == h) w->menu = nullptr;
    destroy(m);
    return TRUE;
}

BOOL IsMenu(HMENU h) { return menu_of(h) ? TRUE : FALSE; }

BOOL InsertMenu(HMENU h, UINT position, UINT flags, UINT_PTR id, LPCSTR text) {
    Menu* m = menu_of(h);
    if (!m) return FALSE;
    Item it;
    if (!make_item(flags, id, text, &it)) return FALSE;
    Menu* owner = m;
    std::size_t index = m->items.size();
    if (position != static_cast<UINT>(-1)) {
        if (!locate(m, position, flags, &owner, &index)) {
            owner = m;
            index = m->items.size();
        }
    }
    owner->items.insert(owner->items.begin() + static_cast<std::ptrdiff_t>(index), it);
    changed(owner);
    return TRUE;
}

BOOL AppendMenu(HMENU h, UINT flags, UINT_PTR id, LPCSTR text) {
    Menu* m = menu_of(h);
    if (!m) return FALSE;
    Item it;
    if (!make_item(flags, id, text, &it)) return FALSE;
    m->items.push_back(it);
    changed(m);
    return TRUE;
}

BOOL ModifyMenu(HMENU h, UINT position, UINT flags, UINT_PTR id, LPCSTR text) {
    Menu* m = menu_of(h);
    Menu* owner;
    std::size_t index;
    if (!m || !locate(m, position, flags, &owner, &index)) return FALSE;
    Item it;
    if (!make_item(flags, id, text, &it)) return FALSE;
    Item& old = owner->items[index];
    if (old.popup && old.popup != it.popup) destroy(old.popup);
    old = it;
    changed(owner);
    return TRUE;
}

static BOOL remove_item(HMENU h, UINT position, UINT flags, bool destroy_popup) {
    Menu* m = menu_of(h);
    Menu* owner;
    std::size_t index;
    if (!m || !locate(m, position, flags, &owner, &index)) return FALSE;
    Item it = owner->items[index];
    owner->items.erase(owner->items.begin() + static_cast<std::ptrdiff_t>(index));
    if (destroy_popup && it.popup) destroy(it.popup);
    changed(owner);
    return TRUE;
}

BOOL DeleteMenu(HMENU h, UINT position, UINT flags) { return remove_item(h, position, flags, true); }
BOOL RemoveMenu(HMENU h, UINT position, UINT flags) { return remove_item(h, position, flags, false); }

DWORD CheckMenuItem(HMENU h, UINT item, UINT flags) {
    Menu* m = menu_of(h);
    Menu* owner;
    std::size_t index;
    if (!m || !locate(m, item, flags, &owner, &index)) return static_cast<DWORD>(-1);
    Item& it = owner->items[index];
    DWORD old = it.flags & MF_CHECKED;
    it.flags = (it.flags & ~MF_CHECKED) | (flags & MF_CHECKED);
    changed(owner);
    return old;
}

BOOL EnableMenuItem(HMENU h, UINT item, UINT flags) {
    Menu* m = menu_of(h);
    Menu* owner;
    std::size_t index;
    if (!m || !locate(m, item, flags, &owner, &index)) return -1;
    Item& it = owner->items[index];
    UINT old = it.flags & (MF_GRAYED | MF_DISABLED);
    it.flags = (it.flags & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
    changed(owner);
    return static_cast<BOOL>(old);
}

BOOL CheckMenuRadioItem(HMENU h, UINT first, UINT last, UINT check, UINT flags) {
    Menu* m = menu_of(h);
    if (!m) return FALSE;
    for (UINT i = first; i <= last; ++i) CheckMenuItem(h, i, flags | (i == check ? MF_CHECKED : MF_UNCHECKED));
    return TRUE;
}

UINT GetMenuState(HMENU h, UINT item, UINT flags) {
    Menu* m = menu_of(h);
    Menu* owner;
    std::size_t index;
    if (!m || !locate(m, item, flags, &owner, &index)) return static_cast<UINT>(-1);
    const Item& it = owner->items[index];
    if (it.popup) return (static_cast<UINT>(it.popup->items.size()) << 8) | (it.flags & 0xFF) | MF_POPUP;
    return it.flags;
}

int GetMenuItemCount(HMENU h) {
    Menu* m = menu_of(h);
    return m ? static_cast<int>(m->items.size()) : -1;
}

UINT GetMenuItemID(HMENU h, int pos) {
    Menu* m = menu_of(h);
    if (!m || pos < 0 || pos >= static_cast<int>(m->items.size())) return static_cast<UINT>(-1);
    const Item& it = m->items[static_cast<std::size_t>(pos)];
    if (it.popup) return static_cast<UINT>(-1);
    return (it.flags & MF_SEPARATOR) ? 0 : it.id;
}

HMENU GetSubMenu(HMENU h, int pos) {
    Menu* m = menu_of(h);
    if (!m || pos < 0 || pos >= static_cast<int>(m->items.size())) return nullptr;
    Menu* p = m->items[static_cast<std::size_t>(pos)].popup;
    return p ? p->handle : nullptr;
}

int GetMenuString(HMENU h, UINT item, LPSTR out, int size, UINT flags) {
    Menu* m = menu_of(h);
    Menu* owner;
    std::size_t index;
    if (out && size > 0) out[0] = 0;
    if (!m || !locate(m, item, flags, &owner, &index)) return 0;
    const std::string& t = owner->items[index].text;
    if (!out || size <= 0) return static_cast<int>(t.size());
    return copy_out(t, out, size);
}

BOOL SetMenu(HWND hwnd, HMENU menu) {
    Window* w = live(hwnd);
    if (!w || w->is_child()) return FALSE;
    if (menu && !menu_of(menu)) return FALSE;
    bool had = w->menu != nullptr;
    w->menu = menu;
    attach_menu_bar(w);
    if (had != (menu != nullptr)) {
        // The client area changes with the menu bar.
        RECT r = w->rect;
        apply_geometry(w, r, true, false);
    }
    return TRUE;
}

HMENU GetMenu(HWND hwnd) {
    Window* w = live(hwnd);
    return w && !w->is_child() ? w->menu : nullptr;
}

BOOL DrawMenuBar(HWND hwnd) {
    Window* w = live(hwnd);
    if (!w) return FALSE;
    update_menu_bar(w);
    return TRUE;
}

HMENU GetSystemMenu(HWND, BOOL) { return nullptr; }
BOOL HiliteMenuItem(HWND, HMENU, UINT, UINT) { return TRUE; }

namespace win32 {
HMENU create_menu_from_template(const std::vector<MenuTemplateItem>& items, bool popup) {
    HMENU h = popup ? CreatePopupMenu() : CreateMenu();
    for (const MenuTemplateItem& it : items) {
        if (it.flags & MF_SEPARATOR) {
            AppendMenu(h, MF_SEPARATOR, 0, nullptr);
        } else if (!it.items.empty() || (it.flags & MF_POPUP)) {
            HMENU sub = create_menu_from_template(it.items, true);
            AppendMenu(h, MF_POPUP | (it.flags & ~MF_POPUP), reinterpret_cast<UINT_PTR>(sub), it.text.c_str());
        } else {
            AppendMenu(h, MF_STRING | it.flags, it.id, it.text.c_str());
        }
    }
    return h;
}
}  // namespace win32

HMENU LoadMenu(HINSTANCE inst, LPCSTR name) {
    const win32::MenuTemplate* t = win32::find_menu_template(inst, win32::ResName(name));
    if (!t) return nullptr;
    return win32::create_menu_from_template(*t, false);
}

// ---- popup menus ------------------------------------------------------------------------------
BOOL TrackPopupMenu(HMENU h, UINT flags, int x, int y, int, HWND owner, const RECT*) {
    Menu* m = menu_of(h);
    if (!m || !live(owner)) return FALSE;
    SendMessage(owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(h), 0);
    if (!menu_of(h)) return FALSE;
    UINT chosen = 0;
    const win32::ModalLoop loop;
    if (win32::g_popup_hook) {
        // The scripted menu is open while the hook chooses: the owner hears it is idle.
        SendMessage(owner, WM_ENTERIDLE, MSGF_MENU, 0);
        if (!menu_of(h) || !live(owner)) return FALSE;
        chosen = win32::g_popup_hook->choose(h, flags, x, y, owner);
    } else if (!headless()) {
        QMenu qm;
        qm.setProperty(kOwnerProperty, QVariant::fromValue<qulonglong>(reinterpret_cast<std::uintptr_t>(owner)));
        QObject::connect(&qm, &QMenu::aboutToShow, &qm, [] { menu_opened(); });
        add_items(&qm, m, owner, false);
        const bool outer = g_tracking_popup;
        g_tracking_popup = true;
        QAction* a = qm.exec(QPoint(x, y));
        g_tracking_popup = outer;
        if (a) chosen = static_cast<UINT>(a->data().toULongLong());
    }
    menu_closed(owner);
    // Posted after the menu closed: handlers may delete the owner or the items.
    if (chosen && !(flags & (TPM_RETURNCMD | TPM_NONOTIFY)) && live(owner)) PostMessage(owner, WM_COMMAND, chosen, 0);
    post_mouse_move_under_cursor();
    if (!chosen) return FALSE;
    return (flags & TPM_RETURNCMD) ? static_cast<BOOL>(chosen) : TRUE;
}

BOOL TrackPopupMenuEx(HMENU h, UINT flags, int x, int y, HWND owner, const void*) {
    return TrackPopupMenu(h, flags, x, y, 0, owner, nullptr);
}

// ---- accelerators ------------------------------------------------------------------------------
namespace {
struct AccelTable {
    std::vector<ACCEL> entries;
};
std::map<HACCEL, AccelTable>& accels() {
    static auto* m = new std::map<HACCEL, AccelTable>;
    return *m;
}
std::uintptr_t g_next_accel = 0x5000000;
}  // namespace

HACCEL CreateAcceleratorTable(const ACCEL* entries, int count) {
    if (!entries || count <= 0) return nullptr;
    HACCEL h = reinterpret_cast<HACCEL>(g_next_accel);
    g_next_accel += 0x10;
    accels()[h].entries.assign(entries, entries + count);
    return h;
}

BOOL DestroyAcceleratorTable(HACCEL h) { return accels().erase(h) ? TRUE : FALSE; }

int CopyAcceleratorTable(HACCEL h, ACCEL* out, int count) {
    auto it = accels().find(h);
    if (it == accels().end()) return 0;
    int n = static_cast<int>(it->second.entries.size());
    if (!out) return n;
    int k = std::min(n, count);
    std::copy(it->second.entries.begin(), it->second.entries.begin() + k, out);
    return k;
}

HACCEL LoadAccelerators(HINSTANCE inst, LPCSTR name) {
    const auto* t = win32::find_accel_template(inst, win32::ResName(name));
    if (!t || t->empty()) return nullptr;
    std::vector<ACCEL> a;
    for (const auto& e : *t) a.push_back(ACCEL{e.fVirt, e.key, e.cmd});
    return CreateAcceleratorTable(a.data(), static_cast<int>(a.size()));
}

namespace {
// Sends WM_INITMENUPOPUP for each popup on the way to the item `cmd`, as
// if the user opened them; whether the item was found.
bool init_popups_holding(HWND hwnd, HMENU menu, UINT cmd, int depth = 0) {
    if (depth > 16) return false;
    const int count = GetMenuItemCount(menu);
    for (int pos = 0; pos < count; ++pos) {
        HMENU sub = GetSubMenu(menu, pos);
        if (!sub) continue;
        bool holds = false;
        for (int i = 0, n = GetMenuItemCount(sub); i < n && !holds; ++i) holds = GetMenuItemID(sub, i) == cmd;
        if (!holds && !init_popups_holding(hwnd, sub, cmd, depth + 1)) continue;
        if (!live(hwnd)) return true;
        if (holds) SendMessage(hwnd, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(sub), MAKELPARAM(pos, FALSE));
        return true;
    }
    return false;
}
}  // namespace

int TranslateAccelerator(HWND hwnd, HACCEL h, LPMSG msg) {
    if (!msg || !live(hwnd)) return 0;
    auto it = accels().find(h);
    if (it == accels().end()) return 0;
    bool key = msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN;
    bool chr = msg->message == WM_CHAR || msg->message == WM_SYSCHAR;
    if (!key && !chr) return 0;
    bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0,
         alt = GetKeyState(VK_MENU) < 0 || msg->message == WM_SYSKEYDOWN || msg->message == WM_SYSCHAR;
    for (const ACCEL& a : it->second.entries) {
        bool virt = (a.fVirt & FVIRTKEY) != 0;
        if (virt && key) {
            if (a.key != msg->wParam) continue;
            if (((a.fVirt & FSHIFT) != 0) != shift || ((a.fVirt & FCONTROL) != 0) != ctrl ||
                ((a.fVirt & FALT) != 0) != alt)
                continue;
        } else if (!virt && chr) {
            if (a.key != msg->wParam) continue;
            if (((a.fVirt & FALT) != 0) != alt) continue;
        } else {
            continue;
        }
        // A command of a greyed menu item is not sent. The menu is brought
        // up to date first, as if the user opened it.
        HMENU menu = GetMenu(hwnd);
        if (menu) {
            SendMessage(hwnd, WM_INITMENU, reinterpret_cast<WPARAM>(menu), 0);
            if (live(hwnd) && GetMenu(hwnd) == menu) init_popups_holding(hwnd, menu, a.cmd);
            if (!live(hwnd)) return 1;
            UINT st = GetMenuState(GetMenu(hwnd), a.cmd, MF_BYCOMMAND);
            if (st != static_cast<UINT>(-1) && (st & (MF_GRAYED | MF_DISABLED))) return 1;
        }
        if (live(hwnd)) SendMessage(hwnd, WM_COMMAND, MAKEWPARAM(a.cmd, 1), 0);
        return 1;
    }
    return 0;
}

namespace win32::testing {
std::vector<std::string> menu_bar_texts(HWND hwnd) {
    std::vector<std::string> out;
    Window* w = live(hwnd);
    if (!w || !w->host || !w->host->menubar) return out;
    for (QAction* a : static_cast<QMenuBar*>(w->host->menubar)->actions()) out.push_back(ss(a->text()));
    return out;
}

int menu_bar_selected_title(HWND hwnd) { return live(hwnd) && selected_bar() == live(hwnd) ? g_bar_title : -1; }

bool menu_bar_titles_shown(HWND hwnd) {
    QMenuBar* bar = bar_of(live(hwnd));
    if (!bar) return false;
    for (QAction* a : bar->actions())
        if (!bar->rect().contains(bar->actionGeometry(a))) return false;
    return true;
}

std::vector<std::string> menu_bar_popup_texts(HWND hwnd, int index) {
    std::vector<std::string> out;
    Window* w = live(hwnd);
    if (!w || !w->host || !w->host->menubar) return out;
    const QList<QAction*> bar = static_cast<QMenuBar*>(w->host->menubar)->actions();
    if (index < 0 || index >= bar.size() || !bar[index]->menu()) return out;
    // What the popup shows when it opens.
    QMenu* popup = bar[index]->menu();
    refill(popup, reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(bar[index]->data().toULongLong())), hwnd);
    for (QAction* a : popup->actions()) out.push_back(a->isSeparator() ? "-" : ss(a->text()));
    return out;
}
}  // namespace win32::testing
