// The text after an item's tab shows at the right of its row as written,
// whether it is one key sequence or not, in every popup of a menu bar: plain,
// checked and greyed items, items whose keys Qt could read and ones it
// could not.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QMenu>

#include <cstdlib>
#include <string>
#include <vector>

#include <windows.h>

#include "testkit/window_input.h"

namespace {

struct Item {
    const char* text;
    UINT flags;
};
struct Popup {
    const char* title;
    std::vector<Item> items;
};

// The bars of the programs, as their resources write them.
const std::vector<Popup> kPopups = {
    {"&File", {{"&Choose Path...\tCtrl+P", 0}, {"&Quit\tCtrl+Q", 0}}},
    {"&Edit",
     {{"&Copy To Clipboard\tCtrl+C, Ctrl+Ins", 0},
      {"&Show Original\tLeft DblClick", 0},
      {"De&lete\tDel", 0},
      {"&Refresh (RecreateThumbnail)\tF5", 0},
      {"Re&fresh All\tF6", 0},
      {"Run &Associated\tRight DblClick", 0}}},
    {"&Sort", {{"N&one\tCtrl+0", MF_CHECKED}, {"&Name\tCtrl+1", 0}}},
    {"&Options",
     {{"&Always On Top\tCtrl+T", MF_CHECKED},
      {"&Show Filename\tCtrl+F", 0},
      {"&Path Dialog After Start\tCtrl+D", 0},
      {"S&how Streched\tCtrl+R", 0},
      {"&Thumbnail Size...\tCtrl+I", 0}}},
    {"&bearbeiten",
     {{"&rückgängig\tAlt+Rück", MF_GRAYED}, {"&kopieren\tStrg+Einfg", MF_GRAYED}, {"&einfügen\tUmsch+Einfg", 0}}},
    {"&Datei", {{"&Beenden\tAlt+F4", 0}}},
};

// Pixels of the image in the rectangle that stand out from its first one
// (the row's background; greyed text is light, but not that light).
int ink(const QImage& img, const QRect& r) {
    const int background = qGray(img.pixel(r.topLeft()));
    int n = 0;
    for (int y = std::max(r.top(), 0); y <= std::min(r.bottom(), img.height() - 1); ++y)
        for (int x = std::max(r.left(), 0); x <= std::min(r.right(), img.width() - 1); ++x)
            if (std::abs(qGray(img.pixel(x, y)) - background) > 40) ++n;
    return n;
}

TEST(MenuKeyTexts, EveryItemShowsTheTextAfterItsTab) {
    WNDCLASS wc{};
    wc.lpfnWndProc = DefWindowProc;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = "MenuKeyTextsOwner";
    RegisterClass(&wc);
    HMENU bar = CreateMenu();
    for (const Popup& p : kPopups) {
        HMENU popup = CreatePopupMenu();
        for (const Item& i : p.items) AppendMenu(popup, MF_STRING | i.flags, 100, i.text);
        AppendMenu(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(popup), p.title);
    }
    HWND hwnd = CreateWindow("MenuKeyTextsOwner", "menus", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 700, 300, nullptr,
                             bar, nullptr, nullptr);
    testkit::pump();
    for (std::size_t p = 0; p < kPopups.size(); ++p) {
        SCOPED_TRACE(kPopups[p].title);
        // The title's letter, with Alt; titles sharing it are cycled through.
        const std::string title = kPopups[p].title;
        const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(title[title.find('&') + 1])));
        QMenu* menu = nullptr;
        for (int tries = 0; tries < 3 && !menu; ++tries) {
            testkit::key(hwnd, letter, testkit::kAlt);
            auto* open = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (open && open->title() == QString::fromStdString(title)) menu = open;
            else if (open) testkit::key(hwnd, VK_ESCAPE), testkit::key(hwnd, VK_ESCAPE);
        }
        ASSERT_TRUE(menu);
        const QImage shown = menu->grab().toImage();
        const QFontMetrics fm(menu->font());
        const QList<QAction*> actions = menu->actions();
        ASSERT_EQ(kPopups[p].items.size(), static_cast<std::size_t>(actions.size()));
        for (int i = 0; i < actions.size(); ++i) {
            const std::string written = kPopups[p].items[static_cast<std::size_t>(i)].text;
            SCOPED_TRACE(written);
            const QString text = actions[i]->text();
            EXPECT_EQ(written.substr(written.find('\t') + 1), text.mid(text.indexOf('\t') + 1).toStdString());
            // Right of the label's own width (the check column before it
            // counted generously) the row holds the key text.
            const QRect row = menu->actionGeometry(actions[i]);
            const int label = fm.horizontalAdvance(text.left(text.indexOf('\t')).remove('&'));
            const QRect keys(row.left() + 40 + label, row.top(), row.right() - row.left() - 40 - label, row.height());
            const int key = fm.horizontalAdvance(text.mid(text.indexOf('\t') + 1));
            EXPECT_GE(keys.width(), key) << "the row has no room for its key text";
            EXPECT_GT(ink(shown, keys), key / 4) << "no key text shown";
        }
        testkit::key(hwnd, VK_ESCAPE);
        testkit::key(hwnd, VK_ESCAPE);
    }
    DestroyWindow(hwnd);
    testkit::pump();
}

}  // namespace
