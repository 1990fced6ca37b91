// Menus from the keyboard: Alt + the '&' letter opens a menu-bar popup (a
// letter several titles share cycles among them), F10 and Alt alone select
// the bar, keys go to the open menu or the selected bar, and the owner hears
// WM_ENTERIDLE(MSGF_MENU) while a menu is open.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMenuBar>
#include <QMouseEvent>

#include <string>
#include <vector>

#include <windows.h>

#include "testkit/window_input.h"
#include "testkit/window_scripts.h"
#include "win32/window_testing.h"

namespace {

enum : UINT { ID_OPEN = 10, ID_QUIT = 11, ID_UNDO = 20, ID_COPY = 21, ID_HELP = 30, ID_AB = 40 };

struct MenuOwner {
    std::vector<std::string> log;
    bool enter_on_idle = false;  // answers the idle message with a posted Enter
    HWND hwnd = nullptr;
    HMENU file = nullptr, edit = nullptr;

    static MenuOwner*& current() {
        static MenuOwner* m = nullptr;
        return m;
    }
    MenuOwner() {
        current() = this;
        static bool registered = false;
        if (!registered) {
            WNDCLASS wc{};
            wc.lpfnWndProc = proc;
            wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
            wc.lpszClassName = "MenuKeysOwner";
            RegisterClass(&wc);
            registered = true;
        }
        HMENU bar = CreateMenu();
        file = CreatePopupMenu();
        AppendMenu(file, MF_STRING, ID_OPEN, "Ö&ffnen");
        AppendMenu(file, MF_STRING, ID_QUIT, "&Beenden\tAlt+F4");
        edit = CreatePopupMenu();
        AppendMenu(edit, MF_STRING | MF_GRAYED, ID_UNDO, "&rückgängig\tAlt+Rück");
        AppendMenu(edit, MF_STRING, ID_COPY, "&Kopieren");
        HMENU ab = CreatePopupMenu();
        AppendMenu(ab, MF_STRING, ID_AB, "x");
        AppendMenu(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "&Datei");
        AppendMenu(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(edit), "&bearbeiten");
        AppendMenu(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(ab), "A&&B");
        AppendMenu(bar, MF_STRING, ID_HELP, "&Hilfe");
        hwnd = CreateWindow("MenuKeysOwner", "menus", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 200, nullptr, bar,
                            nullptr, nullptr);
        testkit::pump();
        log.clear();
    }
    ~MenuOwner() {
        if (IsWindow(hwnd)) DestroyWindow(hwnd);
        testkit::pump();
        current() = nullptr;
    }
    int count(const std::string& entry) const { return static_cast<int>(std::count(log.begin(), log.end(), entry)); }

    static LRESULT CALLBACK proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
        MenuOwner* m = current();
        if (m && m->hwnd == h) {
            switch (msg) {
            case WM_INITMENU: m->log.push_back("initmenu"); break;
            case WM_INITMENUPOPUP:
                m->log.push_back(reinterpret_cast<HMENU>(wp) == m->file ? "initpopup file" : "initpopup other");
                break;
            case WM_COMMAND: m->log.push_back("command " + std::to_string(LOWORD(wp))); return 0;
            case WM_KEYDOWN: m->log.push_back("keydown " + std::to_string(wp)); break;
            case WM_ENTERIDLE:
                m->log.push_back(wp == MSGF_MENU ? "idle menu" : "idle other");
                if (m->enter_on_idle) PostMessage(h, WM_KEYDOWN, VK_RETURN, 0);
                return 0;
            default: break;
            }
        }
        return DefWindowProc(h, msg, wp, lp);
    }
};

class MenuKeys : public ::testing::Test {
protected:
    void TearDown() override { testkit::close_all_windows(); }
};

TEST_F(MenuKeys, AltAndTheAmpersandLetterOpensThatPopup) {
    struct Case {
        const char* name;
        int vk;
        UINT modifiers;
        int popup;            // 1 file, 2 edit, 0 none
        UINT highlighted;     // first enabled item
        const char* command;  // posted at once, for an item of the bar itself
    } cases[] = {
        {"file", 'D', 0, 1, ID_OPEN, nullptr},
        {"case does not matter", 'D', MK_SHIFT, 1, ID_OPEN, nullptr},
        {"lower-case mnemonic; greyed first item passed over", 'B', 0, 2, ID_COPY, nullptr},
        {"plain bar item", 'H', 0, 0, 0, "command 30"},
        {"doubled ampersand is no mnemonic", 'A', 0, 0, 0, nullptr},
        {"no such letter", 'Q', 0, 0, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MenuOwner owner;
        testkit::key(owner.hwnd, c.vk, c.modifiers | testkit::kAlt);
        HMENU want = c.popup == 1 ? owner.file : c.popup == 2 ? owner.edit : nullptr;
        EXPECT_EQ(testkit::open_menu(), want);
        EXPECT_EQ(testkit::highlighted_menu_item(), c.highlighted);
        if (want) {
            std::vector<std::string> init;
            for (const std::string& e : owner.log)
                if (e.rfind("init", 0) == 0) init.push_back(e);
            EXPECT_EQ(init, (std::vector<std::string>{"initmenu", c.popup == 1 ? "initpopup file" : "initpopup other"}));
        }
        EXPECT_EQ(owner.count("command 30"), c.command ? 1 : 0);
    }
}

TEST_F(MenuKeys, KeysGoToTheOpenMenuAndEnterChoosesAfterItClosed) {
    MenuOwner owner;
    testkit::key(owner.hwnd, 'D', testkit::kAlt);
    ASSERT_EQ(testkit::open_menu(), owner.file);
    owner.log.clear();
    testkit::key(owner.hwnd, VK_DOWN);
    EXPECT_EQ(testkit::highlighted_menu_item(), static_cast<UINT>(ID_QUIT));
    testkit::key(owner.hwnd, VK_RETURN);
    EXPECT_EQ(testkit::open_menu(), nullptr);
    // The window saw none of the keys the menu took; the choice came as a command.
    EXPECT_EQ(owner.count("keydown " + std::to_string(VK_DOWN)), 0);
    EXPECT_EQ(owner.count("keydown " + std::to_string(VK_RETURN)), 0);
    EXPECT_EQ(owner.count("command 11"), 1);
    // With the menu closed, keys reach the window again.
    testkit::key(owner.hwnd, VK_DOWN);
    EXPECT_EQ(owner.count("keydown " + std::to_string(VK_DOWN)), 1);
}

TEST_F(MenuKeys, EscapeClosesTheMenuWithoutACommand) {
    MenuOwner owner;
    testkit::key(owner.hwnd, 'B', testkit::kAlt);
    ASSERT_EQ(testkit::open_menu(), owner.edit);
    testkit::key(owner.hwnd, VK_ESCAPE);
    EXPECT_EQ(testkit::open_menu(), nullptr);
    testkit::key(owner.hwnd, VK_ESCAPE);
    EXPECT_EQ(win32::testing::menu_bar_selected_title(owner.hwnd), -1);
    for (const std::string& e : owner.log) EXPECT_EQ(e.rfind("command", 0), std::string::npos) << e;
}

TEST_F(MenuKeys, TheOwnerHearsEnterIdleWhileTheMenuIsOpen) {
    MenuOwner owner;
    testkit::key(owner.hwnd, 'D', testkit::kAlt);
    ASSERT_NE(testkit::open_menu(), nullptr);
    EXPECT_GE(owner.count("idle menu"), 1);
    EXPECT_EQ(owner.count("idle other"), 0);
    // Idle once each time the queue runs empty, not on every pump.
    int idles = owner.count("idle menu");
    testkit::pump();
    testkit::pump();
    EXPECT_EQ(owner.count("idle menu"), idles);
    testkit::key(owner.hwnd, VK_ESCAPE);
    int closed = owner.count("idle menu");
    PostMessage(owner.hwnd, WM_NULL, 0, 0);
    testkit::pump();
    EXPECT_EQ(owner.count("idle menu"), closed);  // none once it closed
}

TEST_F(MenuKeys, AnEnterPostedOnIdleChoosesTheHighlightedItem) {
    // As a program does for context help: F1 held in a menu picks its item.
    MenuOwner owner;
    owner.enter_on_idle = true;
    testkit::key(owner.hwnd, 'D', testkit::kAlt);
    EXPECT_EQ(testkit::open_menu(), nullptr);
    EXPECT_EQ(owner.count("command 10"), 1);
    EXPECT_EQ(owner.count("keydown 13"), 0);
}

TEST_F(MenuKeys, AScriptedPopupMenuIsIdleBeforeItsChoice) {
    MenuOwner owner;
    testkit::ScriptedPopupMenus popups;
    popups.choose(ID_COPY);
    HMENU menu = CreatePopupMenu();
    AppendMenu(menu, MF_STRING, ID_COPY, "&Kopieren");
    TrackPopupMenu(menu, TPM_LEFTALIGN, 10, 10, 0, owner.hwnd, nullptr);
    testkit::pump();
    auto idle = std::find(owner.log.begin(), owner.log.end(), "idle menu");
    auto command = std::find(owner.log.begin(), owner.log.end(), "command 21");
    ASSERT_NE(idle, owner.log.end());
    ASSERT_NE(command, owner.log.end());
    EXPECT_LT(idle, command);
    DestroyMenu(menu);
}

}  // namespace

namespace {

// While a modal dialog has its owner disabled, the owner's menu bar takes no
// clicks: a click on a title opens nothing.
TEST_F(MenuKeys, ADisabledWindowsMenuBarTakesNoClicks) {
    MenuOwner owner;
    auto* bar = win32::testing::window_widget(owner.hwnd)->findChild<QMenuBar*>();
    ASSERT_NE(bar, nullptr);
    ASSERT_FALSE(bar->actions().isEmpty());
    const QPoint at = bar->actionGeometry(bar->actions().first()).center();
    auto click = [&] {
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent ev(type, QPointF(at), QPointF(bar->mapToGlobal(at)), Qt::LeftButton,
                           type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(bar, &ev);
        }
        testkit::pump();
    };
    EnableWindow(owner.hwnd, FALSE);
    click();
    EXPECT_EQ(testkit::open_menu(), nullptr);
    EXPECT_EQ(owner.count("initmenu"), 0);
    EnableWindow(owner.hwnd, TRUE);
    click();
    EXPECT_EQ(testkit::open_menu(), owner.file);
    testkit::key(owner.hwnd, VK_ESCAPE);
}

}  // namespace

namespace {

// A window whose bar is built from a table of titles, each with a popup of
// one item (or none: an item of the bar itself); separators ("-") between
// titles, as a program's menu resource may have them.
struct TitleSpec {
    const char* text;
    bool greyed = false;
};

struct TitledBar {
    HWND hwnd = nullptr;
    std::vector<HMENU> popups;  // per title, null for a separator
    std::vector<std::string> keys;

    static TitledBar*& current() {
        static TitledBar* t = nullptr;
        return t;
    }
    explicit TitledBar(const std::vector<TitleSpec>& titles) {
        current() = this;
        static bool registered = false;
        if (!registered) {
            WNDCLASS wc{};
            wc.lpfnWndProc = proc;
            wc.lpszClassName = "MenuKeysTitledBar";
            RegisterClass(&wc);
            registered = true;
        }
        HMENU bar = CreateMenu();
        UINT id = 100;
        for (const TitleSpec& t : titles) {
            if (std::string(t.text) == "-") {
                AppendMenu(bar, MF_SEPARATOR, 0, nullptr);
                continue;
            }
            HMENU p = CreatePopupMenu();
            AppendMenu(p, MF_STRING, id++, "ü&berlappend");
            AppendMenu(bar, MF_POPUP | (t.greyed ? MF_GRAYED : 0), reinterpret_cast<UINT_PTR>(p), t.text);
            popups.push_back(p);
        }
        hwnd = CreateWindow("MenuKeysTitledBar", "titles", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 500, 200, nullptr,
                            bar, nullptr, nullptr);
        testkit::pump();
    }
    ~TitledBar() {
        if (IsWindow(hwnd)) DestroyWindow(hwnd);
        testkit::pump();
        current() = nullptr;
    }
    static LRESULT CALLBACK proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
        if (TitledBar* t = current(); t && t->hwnd == h && msg == WM_KEYDOWN) t->keys.push_back(std::to_string(wp));
        return DefWindowProc(h, msg, wp, lp);
    }
    int selected() const { return win32::testing::menu_bar_selected_title(hwnd); }
};

const std::vector<TitleSpec> kSeparatedTitles = {{"&Datei"}, {"-"}, {"&bearbeiten"}, {"-"}, {"-"},
                                                 {"&Fenster"}, {"-"}, {"&Hilfe"}};

TEST_F(MenuKeys, EachLetterOpensItsOwnTitleWhateverSeparatorsLieBetween) {
    struct Case {
        int vk;
        int title;
    } cases[] = {{'D', 0}, {'B', 1}, {'F', 2}, {'H', 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, static_cast<char>(c.vk)));
        TitledBar fresh(kSeparatedTitles);
        testkit::key(fresh.hwnd, c.vk, testkit::kAlt);
        EXPECT_EQ(testkit::open_menu(), fresh.popups[static_cast<std::size_t>(c.title)]);
        // Its own item is highlighted; the same letter inside ("ü&berlappend") counts only now.
        EXPECT_EQ(testkit::highlighted_menu_item(), static_cast<UINT>(100 + c.title));
        testkit::key(fresh.hwnd, VK_ESCAPE);
    }
    // Once menus have been opened and closed, the letters stay the same.
    TitledBar used(kSeparatedTitles);
    for (int round = 0; round < 2; ++round)
        for (const Case& c : cases) {
            testkit::key(used.hwnd, c.vk, testkit::kAlt);
            EXPECT_EQ(testkit::open_menu(), used.popups[static_cast<std::size_t>(c.title)]) << round << " " << c.vk;
            testkit::key(used.hwnd, VK_ESCAPE);
            EXPECT_EQ(testkit::open_menu(), nullptr);
        }
}

TEST_F(MenuKeys, AGreyedTitleIsSelectedButNotOpened) {
    TitledBar bar({{"&Datei"}, {"-"}, {"&bearbeiten", true}, {"&Hilfe"}});
    testkit::key(bar.hwnd, 'B', testkit::kAlt);
    EXPECT_EQ(testkit::open_menu(), nullptr);
    EXPECT_EQ(bar.selected(), 1);
    bar.keys.clear();
    testkit::key(bar.hwnd, VK_DOWN);
    EXPECT_EQ(testkit::open_menu(), nullptr);
    testkit::key(bar.hwnd, VK_RIGHT);
    testkit::key(bar.hwnd, VK_DOWN);
    EXPECT_EQ(testkit::open_menu(), bar.popups[2]);
    testkit::key(bar.hwnd, VK_ESCAPE);
    EXPECT_TRUE(bar.keys.empty());  // the bar and the menu took them all
}

TEST_F(MenuKeys, ALetterSharedByTitlesCyclesAmongThemInOrder) {
    TitledBar bar({{"&Ansicht"}, {"-"}, {"&Bild"}, {"&Anordnen"}, {"&Hilfe"}, {"&aktionen"}});
    for (int want : {0, 2, 4, 0}) {
        testkit::key(bar.hwnd, 'A', testkit::kAlt);
        EXPECT_EQ(testkit::open_menu(), nullptr);
        EXPECT_EQ(bar.selected(), want);
    }
    // The letter alone does the same while the bar is selected; a letter of one title opens it.
    bar.keys.clear();
    testkit::key(bar.hwnd, 'A');
    EXPECT_EQ(bar.selected(), 2);
    testkit::key(bar.hwnd, 'B');
    EXPECT_EQ(testkit::open_menu(), bar.popups[1]);
    EXPECT_EQ(bar.selected(), -1);
    testkit::key(bar.hwnd, VK_ESCAPE);
    EXPECT_TRUE(bar.keys.empty());
}

TEST_F(MenuKeys, F10AndAltAloneSelectTheBar) {
    struct Case {
        const char* name;
        int vk;
    } cases[] = {{"F10", VK_F10}, {"Alt alone", VK_MENU}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TitledBar bar(kSeparatedTitles);
        testkit::key(bar.hwnd, c.vk);
        EXPECT_EQ(testkit::open_menu(), nullptr);
        EXPECT_EQ(bar.selected(), 0);
        testkit::key(bar.hwnd, VK_LEFT);
        EXPECT_EQ(bar.selected(), 3);  // round the start
        testkit::key(bar.hwnd, VK_RIGHT);
        testkit::key(bar.hwnd, VK_RIGHT);
        EXPECT_EQ(bar.selected(), 1);
        testkit::key(bar.hwnd, VK_RETURN);
        EXPECT_EQ(testkit::open_menu(), bar.popups[1]);
        testkit::key(bar.hwnd, VK_ESCAPE);
        EXPECT_EQ(testkit::open_menu(), nullptr);
        EXPECT_EQ(bar.selected(), 1);  // back on its title
        // The same key again leaves the bar and selects it anew, a third time leaves it.
        testkit::key(bar.hwnd, c.vk);
        EXPECT_EQ(bar.selected(), -1);
        testkit::key(bar.hwnd, c.vk);
        EXPECT_EQ(bar.selected(), 0);
        testkit::key(bar.hwnd, c.vk);
        EXPECT_EQ(bar.selected(), -1);
        bar.keys.clear();
        testkit::key(bar.hwnd, VK_DOWN);
        EXPECT_EQ(bar.keys, (std::vector<std::string>{std::to_string(VK_DOWN)}));
    }
}

// Escape in a popup of the bar closes that popup and leaves its title
// selected, however it was opened; a second Escape leaves the bar.
TEST_F(MenuKeys, EscapeStepsBackFromThePopupToItsTitleAndThenLeavesTheBar) {
    struct Case {
        const char* name;
        int vk;
        UINT modifiers;
        int title;
    } cases[] = {{"by its letter", 'F', testkit::kAlt, 2}, {"from the selected bar", VK_F10, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TitledBar bar(kSeparatedTitles);
        testkit::key(bar.hwnd, c.vk, c.modifiers);
        if (c.vk == VK_F10) testkit::key(bar.hwnd, VK_DOWN);
        ASSERT_EQ(testkit::open_menu(), bar.popups[static_cast<std::size_t>(c.title)]);
        testkit::key(bar.hwnd, VK_ESCAPE);
        EXPECT_EQ(testkit::open_menu(), nullptr);
        EXPECT_EQ(bar.selected(), c.title);
        // The bar still takes the keys: Right moves on, Down opens that title.
        testkit::key(bar.hwnd, VK_RIGHT);
        EXPECT_EQ(bar.selected(), (c.title + 1) % 4);
        testkit::key(bar.hwnd, VK_DOWN);
        EXPECT_EQ(testkit::open_menu(), bar.popups[static_cast<std::size_t>((c.title + 1) % 4)]);
        testkit::key(bar.hwnd, VK_ESCAPE);
        testkit::key(bar.hwnd, VK_ESCAPE);
        EXPECT_EQ(bar.selected(), -1);
        bar.keys.clear();
        testkit::key(bar.hwnd, VK_ESCAPE);
        EXPECT_EQ(bar.keys, (std::vector<std::string>{std::to_string(VK_ESCAPE)}));
    }
}

// A bar selected from the keyboard is let go when its window loses
// activation, and is not selected when it comes back.
TEST_F(MenuKeys, TheSelectedBarIsLetGoWhenItsWindowIsDeactivated) {
    TitledBar bar(kSeparatedTitles);
    HWND other = CreateWindow("STATIC", "other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 600, 0, 200, 100, nullptr, nullptr,
                              nullptr, nullptr);
    SetActiveWindow(bar.hwnd);
    testkit::key(bar.hwnd, VK_F10);
    ASSERT_EQ(bar.selected(), 0);
    SetActiveWindow(other);
    EXPECT_EQ(bar.selected(), -1);
    SetActiveWindow(bar.hwnd);
    EXPECT_EQ(bar.selected(), -1);
    bar.keys.clear();
    testkit::key(bar.hwnd, VK_DOWN);
    EXPECT_EQ(testkit::open_menu(), nullptr);
    EXPECT_EQ(bar.keys, (std::vector<std::string>{std::to_string(VK_DOWN)}));
    DestroyWindow(other);
}

TEST_F(MenuKeys, AltWithAnotherKeyOrAClickBetweenSelectsNothing) {
    TitledBar bar(kSeparatedTitles);
    testkit::key(bar.hwnd, 'Q', testkit::kAlt);  // no title has Q
    EXPECT_EQ(bar.selected(), -1);
    testkit::key(bar.hwnd, VK_SHIFT, testkit::kAlt);
    EXPECT_EQ(bar.selected(), -1);
    testkit::key(bar.hwnd, VK_F10);
    ASSERT_EQ(bar.selected(), 0);
    testkit::click(bar.hwnd, 50, 50);
    EXPECT_EQ(bar.selected(), -1);
    bar.keys.clear();
    testkit::key(bar.hwnd, VK_ESCAPE);
    EXPECT_EQ(bar.keys, (std::vector<std::string>{std::to_string(VK_ESCAPE)}));
}

// Every title shows in the bar, also in a face taller than the bar's
// system height (Qt would move them all into its overflow menu).
TEST_F(MenuKeys, TitlesInATallFaceStayInTheBar) {
    TitledBar bar(kSeparatedTitles);
    auto* qbar = win32::testing::window_widget(bar.hwnd)->findChild<QMenuBar*>();
    ASSERT_NE(qbar, nullptr);
    QFont tall = qbar->font();
    tall.setPixelSize(GetSystemMetrics(SM_CYMENU) + 4);
    qbar->setFont(tall);
    qbar->adjustSize();
    qbar->setGeometry(0, 0, 480, GetSystemMetrics(SM_CYMENU));
    testkit::pump();
    EXPECT_TRUE(win32::testing::menu_bar_titles_shown(bar.hwnd));
}

}  // namespace
