// The main window: resources, start-up, keys, layout and the commands.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "tessary_fixture.h"
#include "testkit/environment.h"
#include "testkit/help_files.h"
#include "testkit/menu_letters.h"
#include "testkit/window_input.h"
#include "win32/menu.h"
#include "win32/window_testing.h"

namespace {

using tt::TessaryTest;
using namespace tessary;

class MainTest : public TessaryTest {};

// Looks the item up by its id, popups included. An id that is not in the menu leaves the buffer
// zeroed and gives an empty string.
std::string menuText(HMENU m, UINT id) {
    char t[256] = {};
    GetMenuString(m, id, t, sizeof t, MF_BYCOMMAND);
    return t;
}

TEST_F(MainTest, MenuAndAcceleratorTablesHoldTheirItems) {
    RegisterResources(GetModuleHandle(nullptr));
    HMENU m = LoadMenu(GetModuleHandle(nullptr), MAKEINTRESOURCE(IDM_MAIN));
    ASSERT_TRUE(m);
    struct Item {
        UINT id;
        const char* label;
        UINT state;
    } items[] = {
        {168, "&Choose Path...\tCtrl+P", 0}, {169, "&Export...\tCtrl+X", 0},
        {195, "BMP", 0}, {196, "GIF", 0}, {197, "JPG", 0}, {198, "PCX", 0}, {199, "TIF", 0},
        {181, "&New\tCtrl+N", 0}, {182, "&Open\tCtrl+O", 0}, {183, "&Close", MF_GRAYED},
        {184, "&Save\tCtrl+S", MF_GRAYED}, {185, "Save &As", MF_GRAYED}, {186, "&Play\tCtrl+L", MF_GRAYED},
        {152, "&Quit\tCtrl+Q", 0}, {151, "&Copy To Clipboard\tCtrl+C, Ctrl+Ins", 0},
        {150, "&Show Original\tLeft DblClick", 0}, {187, "De&lete\tDel", 0},
        {188, "&Refresh (RecreateThumbnail)\tF5", 0}, {180, "Re&fresh All\tF6", 0},
        {138, "Run &Associated\tRight DblClick", 0}, {136, "N&one\tCtrl+0", MF_CHECKED},
        {125, "&Name\tCtrl+1", 0}, {124, "&Date\tCtrl+2", 0}, {141, "&Always On Top\tCtrl+T", 0},
        {143, "&Show Filename\tCtrl+F", 0}, {145, "&Path Dialog After Start\tCtrl+D", 0},
        {146, "S&how Streched\tCtrl+R", 0}, {147, "&Thumbnail Size...\tCtrl+I", 0}, {148, "&Help\tF1", 0},
        {149, "About...", 0}, {190, "Stop ...", 0},
    };
    for (const Item& i : items) {
        EXPECT_EQ(i.label, menuText(m, i.id)) << i.id;
        // Only the grey and check bits are compared, so other state bits of an item do not matter.
        EXPECT_EQ(i.state, GetMenuState(m, i.id, MF_BYCOMMAND) & (MF_GRAYED | MF_CHECKED)) << i.id;
    }
    // 190 is an item of the bar itself.
    int n = GetMenuItemCount(m);
    ASSERT_GT(n, 0);
    // GetMenuItemID gives -1 for an entry that opens a popup, so getting 190 proves that the last
    // entry of the bar is a plain command.
    EXPECT_EQ(190u, GetMenuItemID(m, n - 1));
    DestroyMenu(m);

    HACCEL acc = LoadAccelerators(GetModuleHandle(nullptr), MAKEINTRESOURCE(IDA_MAIN));
    ASSERT_TRUE(acc);
    // 64 places are more than the 23 keys expected, so surplus entries in the table would still be
    // counted.
    ACCEL table[64];
    int count = CopyAcceleratorTable(acc, table, 64);
    DestroyAcceleratorTable(acc);
    struct Key {
        BYTE mods;
        WORD key;
        WORD cmd;
    } keys[] = {
        {FCONTROL, 'P', 168}, {FCONTROL, 'X', 169}, {FCONTROL, 'N', 181}, {FCONTROL, 'O', 182},
        {FCONTROL, 'S', 184}, {FCONTROL, 'L', 186}, {FCONTROL, 'Q', 152}, {FCONTROL, 'C', 151},
        {FCONTROL, VK_INSERT, 151}, {0, VK_DELETE, 187}, {0, VK_F5, 188}, {0, VK_F6, 180},
        {FCONTROL, '0', 136}, {FCONTROL, '1', 125}, {FCONTROL, '2', 124}, {FCONTROL, 'T', 141},
        {FCONTROL, 'F', 143}, {FCONTROL, 'D', 145}, {FCONTROL, 'R', 146}, {FCONTROL, 'I', 147},
        {0, VK_F1, 148}, {FCONTROL, 'A', 149}, {FSHIFT, VK_TAB, 189},
    };
    // Equal counts together with the search below mean that the table holds these keys and no
    // others.
    EXPECT_EQ(static_cast<int>(std::size(keys)), count);
    for (const Key& k : keys) {
        bool found = std::any_of(table, table + count, [&](const ACCEL& e) {
            // FNOINVERT has no influence on which key matches and is masked out. The rest must
            // agree exactly: Ctrl+P needs FVIRTKEY | FCONTROL, so an additional Shift would fail.
            return e.key == k.key && e.cmd == k.cmd && (e.fVirt & ~FNOINVERT) == (FVIRTKEY | k.mods);
        });
        EXPECT_TRUE(found) << k.cmd;
    }
}

// Each letter of a menu runs one entry: no popup of the main menu gives a
// letter twice.
TEST_F(MainTest, EveryMenuLetterIsItsEntrysAlone) {
    RegisterResources(GetModuleHandle(nullptr));
    HMENU m = LoadMenu(GetModuleHandle(nullptr), MAKEINTRESOURCE(IDM_MAIN));
    ASSERT_TRUE(m);
    EXPECT_EQ(testkit::doubled_menu_letters(m, "Tessary"), std::vector<std::string>{});
    DestroyMenu(m);
}

TEST_F(MainTest, DialogTemplatesHoldTheirControls) {
    RegisterResources(GetModuleHandle(nullptr));
    struct Control {
        int dialog;
        int id;
        const char* text;
    } controls[] = {
        {106, 1028, ""}, {106, 1031, ""}, {106, 1048, "Refresh Thumbnails"}, {106, IDOK, "OK"},
        {106, IDCANCEL, "Cancel"}, {134, 1046, "Show this message always"}, {134, IDOK, "OK"},
        {122, IDOK, "Close"}, {120, IDOK, "OK"}, {121, 1049, ""}, {121, 1050, "   Loop"}, {121, IDOK, "OK"},
        {121, IDCANCEL, "Cancel"}, {127, IDOK, "Start Export"}, {127, kProgressItem, ""},
        {1536, 1137, ""}, {1536, 1121, ""}, {1536, 1120, ""}, {1536, 1152, ""}, {1536, 1136, ""},
        {1536, 1088, ""}, {1536, IDOK, "OK"}, {1536, IDCANCEL, "Close"}, {1536, 1038, "&Help"},
        {1536, 1040, "&Read only"}, {1536, 1004, ""}, {1536, 1044, "..."}, {1536, 3, "OK"},
        {1536, kProgressItem, ""}, {1536, 1047, ""},
    };
    for (const Control& c : controls) {
        // The templates are examined as data; no dialog is opened in this test.
        const win32::DialogTemplate* t = win32::find_dialog_template(GetModuleHandle(nullptr), c.dialog);
        ASSERT_TRUE(t) << c.dialog;
        auto it = std::find_if(t->items.begin(), t->items.end(), [&](const win32::DialogItem& i) { return i.id == c.id; });
        // Has to be an ASSERT, since the iterator is dereferenced in the next check.
        ASSERT_NE(t->items.end(), it) << c.dialog << " " << c.id;
        EXPECT_EQ(c.text, it->text) << c.dialog << " " << c.id;
    }
    struct Caption {
        int dialog;
        const char* caption;
    } captions[] = {{106, "Size"}, {134, "Tessary      IMPORTANT MESSAGE"}, {122, "About Tessary"},
                    {120, "Tessary <TY> Help"}, {121, "Play Diashow"}, {127, "Thumbnail Export"},
                    {1536, "Choose Path"}};
    // The pointer is used without a check because the loop above has already asserted a template
    // for each of these seven dialogs.
    for (const Caption& c : captions)
        EXPECT_EQ(c.caption, win32::find_dialog_template(GetModuleHandle(nullptr), c.dialog)->caption);
    // Collects the texts of a dialog's items, for fixed texts that are looked up by their whole
    // wording instead of by an id.
    auto texts = [](int dialog) {
        std::vector<std::string> out;
        for (const auto& i : win32::find_dialog_template(GetModuleHandle(nullptr), dialog)->items) out.push_back(i.text);
        return out;
    };
    auto has = [](const std::vector<std::string>& v, const std::string& s) {
        return std::find(v.begin(), v.end(), s) != v.end();
    };
    EXPECT_TRUE(has(texts(134), std::string("Note:  If you first entry a directory, Thumbnails of the pictures are "
                                            "generated and stored on your harddisk in the directory < TessaryPath "
                                            "\\ temp >.\nThe speed of this process depends on the picture-typ (bmp, "
                                            "..., jpg) and your machine of course.")));
    EXPECT_TRUE(has(texts(134), std::string("After that you get fast access to the pictures. You need 4% "
                                            "harddisk-space of the filesize of a picture for the thumbnail. (e.g. "
                                            "4KB for a 1MB picture)")));
    EXPECT_TRUE(has(texts(127), std::string("Thumbnails are stored to directory  <.\\THUMBS >")));
    EXPECT_TRUE(has(texts(127), std::string("Processing:")));
    EXPECT_TRUE(has(texts(1536), std::string("Processing:")));
    EXPECT_TRUE(has(texts(120), std::string("To remove one Thumbnail drag it and drop it outside <TY>.")));
}

TEST_F(MainTest, FolderArgumentListsEveryEntryAndNamesThePattern) {
    testkit::TempFolder root;
    // The blank in the folder name checks that the command line is taken as one path and not
    // split.
    std::string folder = root.path() + "My Pics";
    root.write("My Pics/a.bmp", mt::bmpBytes(8, 8, [](int, int) { return 0xFF0000u; }));
    root.write("My Pics/b.txt", "text");
    root.write("My Pics/sub/c.bmp", "x");
    HWND main = start(folder);
    ASSERT_TRUE(main);
    EXPECT_EQ("Tessary32 1.4 - [" + folder + "/*.*  ]", title());
    std::vector<std::string> p = paths(a().browser);
    // The three entries are a.bmp, b.txt and the folder sub; c.bmp lies inside sub and is not
    // listed.
    EXPECT_EQ(3u, p.size());
    EXPECT_EQ(a().browser, a().active);
    // The block is eight times the number of visible cells but at least 50: 3 columns by 2 rows
    // give 48 and so 50, while 5 by 3 give 120.
    EXPECT_EQ(static_cast<int>(a().browser->retNCols() * a().browser->retNVisRows() * 8 < 50
                                   ? 50
                                   : a().browser->retNCols() * a().browser->retNVisRows() * 8),
              a().browser->retLoadBlockSize());
}

TEST_F(MainTest, ThumbnailsSectionFillsWithoutArgument) {
    pictures(2);
    testkit::TempFolder other;
    std::string single = other.write("z.bmp", mt::bmpBytes(8, 8, [](int, int) { return 0u; }));
    // Written before start, because create leaves an existing settings file alone. For the same
    // reason it has to carry the two usual settings itself. Item 0 is a pattern, item 1 a single
    // picture from another folder.
    dir.write("TESKARD.INI", tt::iniText({"PathDlgAfterStart=0", "ImportantMsg=0"},
                                         "[Thumbnails]\r\nNItem=2\r\n0=" + pics.path() + "*.bmp\r\n1=" + single +
                                             "\r\n"));
    ASSERT_TRUE(start());
    // The pattern expands to its two pictures in place, and the single file follows in the order
    // of the section.
    EXPECT_EQ((std::vector<std::string>{pics.path() + "a.bmp", pics.path() + "b.bmp", single}), paths(a().browser));
}

TEST_F(MainTest, StartUpNoteRunsAndStoresItsAnswer) {
    // Scripted ahead of start, as the note opens while the program is starting.
    dialogs.then([](HWND dlg) {
        EXPECT_EQ(BST_CHECKED, IsDlgButtonChecked(dlg, IDC_SHOWALWAYS));
        CheckDlgButton(dlg, IDC_SHOWALWAYS, BST_UNCHECKED);
        testkit::press_button(dlg, IDOK);
    });
    dir.write("TESKARD.INI", tt::iniText({"PathDlgAfterStart=0", "ImportantMsg=1"}));
    ASSERT_TRUE(start());
    ASSERT_EQ(1u, dialogs.record().size());
    EXPECT_EQ("Tessary      IMPORTANT MESSAGE", dialogs.record()[0].caption);
    // Unchecking the box in the script is what turns the setting from 1 to 0.
    EXPECT_EQ(0, a().s.importantMsg);
}

TEST_F(MainTest, ColourModeTable) {
    struct Case {
        // 15 bits make 32768 colours, the least the message asks for, so the limit lies between 8
        // and 15.
        int depth;
        bool starts;
    } cases[] = {{1, false}, {4, false}, {8, false}, {15, true}, {16, true}, {24, true}, {32, true}};
    for (const Case& c : cases) {
        screen.set(win32::ScreenInfo{800, 600, 800, 600, c.depth});
        prompts.clear();
        // An answer is queued only for the depths that are refused; a depth that starts must not
        // ask anything.
        if (!c.starts) prompts.answer(IDOK);
        HWND main = create();
        EXPECT_EQ(c.starts, main != nullptr) << c.depth;
        if (!c.starts) {
            ASSERT_EQ(1u, prompts.count());
            EXPECT_EQ("Cannot start Tessary in\nthe current colormode.\nPlease choose at least 32768 Colors.",
                      prompts.last().text);
            EXPECT_EQ("Tessary", prompts.last().caption);
            EXPECT_EQ(static_cast<UINT>(MB_ICONERROR), prompts.last().flags & MB_ICONMASK);
        }
        // Each round ends its window, or its refused attempt, before the next depth is tried.
        EndMainWindow();
    }
}

TEST_F(MainTest, ProgramEndsWithStatusOneWhenRefused) {
    screen.set(win32::ScreenInfo{800, 600, 800, 600, 8});
    prompts.answer(IDOK);
    // WinMain does not pass through create of the fixture, so the settings file is written by
    // hand.
    dir.write("TESKARD.INI", tt::iniText({"PathDlgAfterStart=0", "ImportantMsg=0"}));
    // WinMain takes a writable char pointer, which a string literal does not convert to.
    char line[] = "";
    EXPECT_EQ(1, WinMain(GetModuleHandle(nullptr), nullptr, line, SW_SHOWNORMAL));
}

// The refused start leaves the settings file as it was: the window's place
// is not overwritten with the one it never had.
TEST_F(MainTest, FileInPlaceOfTheThumbnailFolderEndsTheProgram) {
    // A plain file takes the name that the thumbnail folder needs, so the folder cannot be made.
    dir.write("TEMP", "a file");
    prompts.answer(IDOK);
    const std::string ini =
        tt::iniText({"PathDlgAfterStart=0", "ImportantMsg=0", "WndLeft=100", "WndTop=100", "WndRight=800", "WndBottom=600"});
    dir.write("TESKARD.INI", ini);
    char line[] = "";
    EXPECT_EQ(1, WinMain(GetModuleHandle(nullptr), nullptr, line, SW_SHOWNORMAL));
    // Compared as a whole, so a changed window position fails the test just as any other rewriting
    // of the file would.
    EXPECT_EQ(ini, dir.read("TESKARD.INI"));
    ASSERT_EQ(1u, prompts.count());
    EXPECT_EQ("Cannot create the thumbnail folder\n<" + dir.path() + "TEMP>", prompts.last().text);
    EXPECT_EQ(static_cast<UINT>(MB_ICONERROR), prompts.last().flags & MB_ICONMASK);
    EXPECT_EQ("Tessary", prompts.last().caption);
}

// 20 pictures in a 400 x 300 client: focus targets and titles of the keys.
TEST_F(MainTest, KeyTable) {
    pictures(20, 8, 8);
    // The small window makes 20 pictures fill more than one page, so the page keys have somewhere
    // to go.
    HWND main = start(pics.path(), {"WndRight=400", "WndBottom=300"});
    MosaicWnd* b = a().browser;
    int n = b->retNSlides(), c = b->retNCols(), v = b->retNVisRows();
    ASSERT_EQ(20, n);
    // With at least two columns and two rows a page has four cells or more. The table relies on
    // it: 1 - c * v is then below zero and n - 2 + c * v is past the last slide.
    ASSERT_GT(c, 1);
    ASSERT_GT(v, 1);
    // Title expected for a slide index. An index outside 0 to n - 1 stands for a title that is
    // left as it was.
    auto name = [&](int i) { return i >= 0 && i < n ? "Tessary32 1.4 - [" + paths(b)[static_cast<std::size_t>(i)] + "]" : std::string("unchanged"); };
    // `target` is where the focus ends, `titled` the index before it is limited to the slides.
    // Right from slide 19 gives 20: the focus stays on 19 and the title is not set. Page Up from 1
    // ends on 0, but its raw index is negative, so again no title is set.
    struct Case {
        int vk;
        int from;
        int target;
        int titled;
    } cases[] = {
        {VK_TAB, 3, 4, 4},          {VK_SPACE, 3, 4, 4},        {VK_RIGHT, n - 1, n - 1, n},
        {VK_PRIOR, c * v + 1, 1, 1}, {VK_PRIOR, 1, 0, 1 - c * v}, {VK_NEXT, n - 2, n - 1, n - 2 + c * v},
        {VK_END, 0, n - 1, n - 1},   {VK_HOME, 5, 0, 0},         {VK_LEFT, 0, 0, -1},
        {VK_UP, c + 1, 1, 1},        {VK_DOWN, 1, 1 + c, 1 + c}, {VK_DOWN, n - 1, n - 1, n - 1 + c},
    };
    for (const Case& k : cases) {
        b->setFocusIdx(k.from);
        // A marker text put in before each key, so that a title that was not set can be told from
        // one that was set to the same slide.
        SetWindowText(main, "unchanged");
        SendMessage(main, UM_KEYTHUMB, static_cast<WPARAM>(k.vk), 0);
        EXPECT_EQ(k.target, b->getFocusIdx()) << k.vk << " from " << k.from;
        EXPECT_EQ(name(k.titled), title()) << k.vk << " from " << k.from;
    }
    // Shift+Tab through the loop's accelerators: one back.
    b->setFocusIdx(4);
    SetFocus(b->retHwnd());
    testkit::key(b->retHwnd(), VK_TAB, MK_SHIFT);
    EXPECT_EQ(3, b->getFocusIdx());
}

TEST_F(MainTest, KeysAtFullSizeShowTheirTarget) {
    pictures(6, 8, 8);
    HWND main = start(pics.path());
    MosaicWnd* b = a().browser;
    b->setFocusIdx(2);
    // Return opens the focused slide at full size; the keys after it then move the shown picture
    // as well.
    SendMessage(main, UM_KEYTHUMB, VK_RETURN, 0);
    ASSERT_TRUE(a().fullSize);
    ASSERT_TRUE(a().picture);
    // The picture is fetched from the program again after each key, so the test does not depend on
    // the same object being kept.
    EXPECT_EQ(paths(b)[2], a().picture->retPicturePath());
    SendMessage(main, UM_KEYTHUMB, VK_HOME, 0);
    EXPECT_EQ(paths(b)[0], a().picture->retPicturePath());
    SendMessage(main, UM_KEYTHUMB, VK_END, 0);
    EXPECT_EQ(paths(b)[5], a().picture->retPicturePath());
    // One step back from the last of six pictures, from index 5 to 4.
    SendMessage(main, UM_KEYTHUMB, VK_LEFT, 0);
    EXPECT_EQ(paths(b)[4], a().picture->retPicturePath());
    SendMessage(main, UM_KEYTHUMB, VK_ESCAPE, 0);
    // Escape has to undo three things: the full-size state, the picture object and the hidden
    // mosaic.
    EXPECT_FALSE(a().fullSize);
    EXPECT_FALSE(a().picture);
    EXPECT_TRUE(IsWindowVisible(b->retHwnd()));
}

TEST_F(MainTest, SlideShowStripTakesTheBottom) {
    pictures(3, 8, 8);
    HWND main = start(pics.path(), {"EnableFileName=0"});
    command(CM_DIANEW);
    ASSERT_TRUE(a().dia);
    RECT rc, strip, browser;
    GetClientRect(main, &rc);
    GetWindowRect(a().dia->retHwnd(), &strip);
    GetWindowRect(a().browser->retHwnd(), &browser);
    // Two cell heights and 6 pixels more; the 206 below therefore means cells 100 pixels high.
    int h = 2 * a().dia->retCellCy() + 6;
    EXPECT_EQ(206, h);
    // Window rectangles are in screen coordinates, so only their differences can be compared with
    // the client area.
    EXPECT_EQ(h, strip.bottom - strip.top);
    EXPECT_EQ(rc.bottom - h, browser.bottom - browser.top);
    EXPECT_EQ(rc.right, strip.right - strip.left);
    // +420 with wParam 1 empties and refills.
    std::string pattern = pics.path() + "a.bmp";
    // SendMessage returns after the message has been handled, so the local string behind the
    // pointer lives long enough.
    SendMessage(main, UM_FILL, 1, reinterpret_cast<LPARAM>(pattern.c_str()));
    EXPECT_EQ(std::vector<std::string>{pattern}, paths(a().browser));
    MosaicWnd* b = a().browser;
    // Refilling works out the block size again by the same rule as the start, with 50 as the
    // least.
    EXPECT_EQ(std::max(50, b->retNCols() * b->retNVisRows() * 8), b->retLoadBlockSize());
}

TEST_F(MainTest, SortItemsCheckOnlyThemselvesAndReload) {
    pictures(3, 8, 8);
    HWND main = start(pics.path(), {"CurrPath=" + pics.path().substr(0, pics.path().size() - 1)});
    (void)main;
    // Sorting by date comes twice: choosing the active order again must keep its check mark
    // instead of clearing it.
    for (UINT id : {CM_SORTDATE, CM_SORTDATE, CM_SORTNAME, CM_SORTNONE}) {
        // The mosaic is emptied first, so the three slides counted afterwards can only come from
        // the command's own reload.
        a().browser->removeAllThumbnail();
        command(id);
        EXPECT_EQ(3, a().browser->retNSlides()) << id;
        for (UINT other : {CM_SORTNONE, CM_SORTNAME, CM_SORTDATE})
            EXPECT_EQ(other == id, (menuState(other) & MF_CHECKED) != 0) << id << " " << other;
    }
}

TEST_F(MainTest, TogglesFlipCheckAndSetting) {
    HWND main = start();
    struct Case {
        UINT id;
        // A pointer to the member lets one loop read and compare a different setting for each
        // command.
        int tessary::Settings::*field;
    } cases[] = {{CM_ONTOP, &tessary::Settings::alwaysOnTop},
                 {CM_SHOWNAME, &tessary::Settings::enableFileName},
                 {CM_PATHDLG, &tessary::Settings::pathDlgAfterStart},
                 {CM_STRETCH, &tessary::Settings::showStreched}};
    for (const Case& c : cases) {
        // The expectations are built from the value found, so the loop works whichever way a
        // setting starts out. The menu's check mark must agree with the setting before and after
        // the command.
        int before = a().s.*c.field;
        EXPECT_EQ(before != 0, (menuState(c.id) & MF_CHECKED) != 0) << c.id;
        command(c.id);
        EXPECT_EQ(!before, a().s.*c.field) << c.id;
        EXPECT_EQ(before == 0, (menuState(c.id) & MF_CHECKED) != 0) << c.id;
    }
    // The loop has switched the setting once, so the window is topmost now; one more command must
    // take the style away again.
    EXPECT_TRUE(GetWindowLong(main, GWL_EXSTYLE) & WS_EX_TOPMOST);
    command(CM_ONTOP);
    EXPECT_FALSE(GetWindowLong(main, GWL_EXSTYLE) & WS_EX_TOPMOST);
}

TEST_F(MainTest, LoadingStateAndStopBrowsingChangeTheBarItem) {
    HWND main = start();
    // The message's wParam is the loading state: 0 greys the stop item, 1 makes it available.
    SendMessage(main, UM_LOADSTATE, 0, 0);
    EXPECT_EQ(static_cast<UINT>(MF_GRAYED), menuState(CM_STOP) & MF_GRAYED);
    SendMessage(main, UM_LOADSTATE, 1, 0);
    EXPECT_EQ(0u, menuState(CM_STOP) & MF_GRAYED);
    command(CM_STOP);
    // GetMenuState gives -1 for an id that is not in the menu: the stop item is not greyed but
    // replaced by one with another id and label.
    EXPECT_EQ(static_cast<UINT>(-1), menuState(CM_STOP));
    EXPECT_EQ("Continue...", menuText(GetMenu(main), CM_CONTINUE));
    command(CM_CONTINUE);
    // The item that returns reads "Stop...", without the blank that the label in the menu resource
    // has.
    EXPECT_EQ("Stop...", menuText(GetMenu(main), CM_STOP));
}

TEST_F(MainTest, RefreshRemakesTheFocusedThumbnail) {
    pictures(2, 40, 30);
    HWND main = start(pics.path());
    (void)main;
    loadAll(a().browser);
    auto* f = dynamic_cast<SlideFile*>(a().browser->slideAt(0));
    ASSERT_TRUE(f && f->retThumbnail());
    // Kept as a string of its own, since the thumbnail it came from is gone after the refresh.
    std::string cache = f->retThumbnail()->retCacheFile();
    ASSERT_EQ(0, ::access(cache.c_str(), F_OK));
    command(CM_REFRESH);
    // Refreshing removes the cache file and the thumbnail and sets the loading back to slide 0.
    // The thumbnail is made again only when loading runs, so the file is missing at this point.
    EXPECT_NE(0, ::access(cache.c_str(), F_OK));
    EXPECT_FALSE(f->retThumbnail());
    EXPECT_EQ(0, a().browser->retNextIdx());
    loadAll(a().browser);
    // The remade thumbnail is stored under the same cache name as before.
    EXPECT_EQ(0, ::access(cache.c_str(), F_OK));
}

TEST_F(MainTest, RefreshAllStoresTheSmallerSizeOnce) {
    pictures(2, 200, 150);
    start(pics.path(), {"CurrPath=" + pics.path().substr(0, pics.path().size() - 1)});
    loadAll(a().browser);
    std::string cache = dynamic_cast<SlideFile*>(a().browser->slideAt(0))->retThumbnail()->retCacheFile();
    // Gives the cache file a known time that is later than its picture's. Its age is then no
    // reason to make it again, and a time other than 2000 later shows that it was rewritten.
    auto markOld = [&] {
        mt::setTimes(pics.path() + "a.bmp", 1000, 1000);
        mt::setTimes(cache, 2000, 2000);
    };
    auto cacheTime = [&] {
        struct stat st {};
        EXPECT_EQ(0, ::stat(cache.c_str(), &st));
        return static_cast<long>(st.st_mtime);
    };
    markOld();
    command(CM_REFRESHALL);
    EXPECT_EQ(79, a().s.tmbDiscCx);
    EXPECT_EQ(59, a().s.tmbDiscCy);
    loadAll(a().browser);
    // The first refresh changes the stored size to 79 x 59, so the cache file is made again
    // although it is newer than the picture.
    EXPECT_NE(2000, cacheTime());
    markOld();
    command(CM_REFRESHALL);
    loadAll(a().browser);
    // The size is already the smaller one at the second refresh, so the cache file is used as it
    // is and keeps its time.
    EXPECT_EQ(2000, cacheTime());
}

TEST_F(MainTest, HelpGoesToTheHelpFileBesideTheCurrentFolderElseBesideTheProgram) {
    testkit::TempFolder program;
    // Makes the temporary folder count as the program's folder, where the help is looked for when
    // the current folder has none.
    testkit::FolderScope programScope(testkit::FolderScope::Program, program.path());
    struct Case {
        const char* what;
        const char* page;  // written beside the current folder, or none
        bool current;      // the help asked for lies there
    };
    const Case cases[] = {
        {"beside the current folder", "teskard.html", true},
        {"as .htm", "teskard.htm", true},
        {"none there", nullptr, false},
    };
    start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both names are removed first, so that a page from the previous case cannot answer for
        // this one.
        std::remove(dir.file("teskard.html").c_str());
        std::remove(dir.file("teskard.htm").c_str());
        if (c.page) dir.write(c.page, "<html></html>");
        // A new recorder in each round keeps the count at one request per case.
        testkit::HelpRecorder help;
        command(CM_HELP);
        ASSERT_EQ(1u, help.record().size());
        // The request names teskard.hlp even though the page on disk is .html or .htm.
        // currentFolder comes without a trailing slash, program.path() with one.
        EXPECT_EQ(c.current ? a().currentFolder + "/teskard.hlp" : program.path() + "teskard.hlp",
                  help.record()[0].file);
        EXPECT_EQ(static_cast<UINT>(HELP_INDEX), help.record()[0].cmd);
    }
}

TEST_F(MainTest, HelpShowsTheProgramsHelpFileAtItsIndex) {
    testkit::TempFolder program;
    testkit::FolderScope programScope(testkit::FolderScope::Program, program.path());
    // Read in binary mode so that the copy in the program folder is the same byte for byte.
    std::ifstream in(TESKARD_HELP_FILE, std::ios::binary);
    std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    program.write("teskard.html", page);
    const testkit::HelpFileCheck check = testkit::check_help_file(program.path() + "teskard.html");
    EXPECT_EQ("Tessary Help", check.title);
    EXPECT_TRUE(check.broken.empty()) << ::testing::PrintToString(check.broken);
    start();
    command(CM_HELP);
    win32::testing::HelpViewer v = win32::testing::help_viewer();
    EXPECT_TRUE(v.shown);
    EXPECT_EQ("Tessary Help", v.title);
    EXPECT_EQ(program.path() + "teskard.html", v.file);
    EXPECT_EQ("Tessary – Index", v.top_text);
    EXPECT_EQ((std::vector<std::string>{"Back", "Forward", "Index", "Close"}), v.buttons);
    // The first viewer has to be gone, or the check at the end would find it still shown.
    win32::testing::close_help_viewers();

    // Without it anywhere the box names the file looked for.
    std::remove((program.path() + "teskard.html").c_str());
    prompts.answer(IDOK);
    // The box is counted relative to what was recorded before, so only the one raised by this
    // command matters.
    const std::size_t before = prompts.record().size();
    command(CM_HELP);
    ASSERT_EQ(before + 1, prompts.record().size());
    EXPECT_EQ("The help file \"" + program.path() + "teskard.html\" was not found.", prompts.record().back().text);
    EXPECT_EQ("Error", prompts.record().back().caption);
    EXPECT_FALSE(win32::testing::help_viewer().shown);
}

// What the start argument needs on disk, as FillStartMosaic reads it: a
// name whose fourth character from the end is no point is a folder.
TEST_F(MainTest, StartArgumentNamesAFolderAPictureOrAPatternsFolder) {
    struct Case {
        const char* argument;
        const char* path;
    } cases[] = {
        {"/x/pics", "/x/pics"},       {"/x/pics/", "/x/pics/"},   {"/x/*.jpg", "/x/"},
        {"/x/a?.bmp", "/x/"},         {"/x/a.bmp", "/x/a.bmp"},   {"*.bmp", "."},
        {"/x/foo.jpeg", "/x/foo.jpeg"}, {"/x*/a.bmp", "/x*/a.bmp"}, {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(c.path, StartArgumentPath(c.argument)) << c.argument;
}

// The help's sentence on the start-up note names what the note is about:
// each subject is in both or in neither.
TEST_F(MainTest, HelpSaysWhatTheStartUpNoteExplains) {
    std::string note;
    dialogs.then([&](HWND dlg) {
        // Goes through the controls of the open dialog and joins their texts, so the note is
        // compared as it is shown.
        for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
            char text[1024] = {};
            GetWindowText(c, text, sizeof text);
            note += std::string(text) + "\n";
        }
        testkit::press_button(dlg, IDOK);
    });
    dir.write("TESKARD.INI", tt::iniText({"PathDlgAfterStart=0", "ImportantMsg=1"}));
    ASSERT_TRUE(start());
    ASSERT_FALSE(note.empty());
    std::ifstream in(TESKARD_HELP_FILE, std::ios::binary);
    std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string text;  // without tags, blanks for line breaks
    // Leaves out whatever stands between < and >. Line breaks become blanks, so the phrase
    // searched for is found even where the page wraps it.
    for (bool tag = false; char c : page) {
        if (c == '<') tag = true;
        else if (c == '>') tag = false;
        else if (!tag) text += c == '\n' ? ' ' : c;
    }
    const std::size_t from = text.find("At the first start a short note");
    ASSERT_NE(std::string::npos, from);
    // Takes the text up to the next point followed by a blank. If there is none, find gives npos
    // and substr simply runs to the end of the text.
    const std::string sentence = text.substr(from, text.find(". ", from) - from);
    // Only the text is lowered, so the words passed in must be in lower case already. The cast
    // keeps tolower from getting a negative value.
    auto has = [](std::string in, const std::string& word) {
        for (char& c : in) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return in.find(word) != std::string::npos;
    };
    for (const char* subject : {"thumbnail", "disk", "4%", "drag", "drop", "slide", "sort"})
        EXPECT_EQ(has(note, subject), has(sentence, subject)) << subject << "\nnote: " << note << "\nhelp: " << sentence;
}

// Every item of every popup of the menu bar shows as its label is written,
// the text after the tab included.
TEST_F(MainTest, EveryMenuItemShowsItsLabelAsWritten) {
    HWND main = start(pics.path());
    HMENU bar = GetMenu(main);
    int popups = 0;
    for (int p = 0; p < GetMenuItemCount(bar); ++p) {
        HMENU popup = GetSubMenu(bar, p);
        // An entry of the bar without a popup, such as the stop command, has no list to compare.
        if (!popup) continue;
        ++popups;
        std::vector<std::string> written;
        for (int i = 0; i < GetMenuItemCount(popup); ++i) {
            char t[256] = {};
            GetMenuString(popup, static_cast<UINT>(i), t, sizeof t, MF_BYPOSITION);
            // A separator has no text and is written as "-", to match the list of shown texts.
            written.push_back(GetMenuState(popup, static_cast<UINT>(i), MF_BYPOSITION) & MF_SEPARATOR ? "-" : t);
        }
        // p counts places on the bar, with entries that have no popup included, so it is passed on
        // as it is and not replaced by `popups`.
        EXPECT_EQ(written, win32::testing::menu_bar_popup_texts(main, p)) << p;
    }
    // Makes sure that the loop really compared something: with no popups found it would otherwise
    // pass.
    EXPECT_EQ(5, popups);
}

}  // namespace
