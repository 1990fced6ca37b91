// The application: resources, clock, help, printer check, drops and the
// recent-files list.
#include "helpers.h"

#include <cstring>
#include <map>

#include "limnery_resources.h"
#include "owl/buttonga.h"
#include "owl/gadgetwi.h"
#include "owl/textgadg.h"
#include "owl/windc.h"
#include "testkit/clock.h"
#include "testkit/menu_letters.h"
#include "win32/program_texts.h"
#include "testkit/window_scripts.h"

using namespace limnery;
using namespace limnery_test;

namespace {

// One line of the flattened menu. A popup has no command of its own and is stored with id 0, which
// the check of the hints uses to pass over it.
struct MenuItem {
    std::string path;  // popup texts and the item's own, joined by " > "
    UINT id;
    bool grey;
};

// Walks depth first and adds a popup before its entries, so the result has the order in which the
// menu reads from top to bottom. The popup's path becomes the prefix of its entries, for example
// "&Fenster > &ordnen > nach &Bildnr.".
void Walk(HMENU menu, const std::string& prefix, std::vector<MenuItem>& out) {
    const int n = ::GetMenuItemCount(menu);
    for (int i = 0; i < n; ++i) {
        char text[128] = {};
        ::GetMenuString(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
        const UINT state = ::GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
        HMENU sub = ::GetSubMenu(menu, i);
        // The test for a popup has to come first. For a popup GetMenuState puts the number of
        // entries in the high byte, and MF_SEPARATOR is 0x0800: a popup with eight entries, such
        // as "&Bearbeitungsart", would look like a separator and be dropped with all its entries.
        // MF_GRAYED is in the low byte and can be read for both kinds.
        if (!sub && (state & MF_SEPARATOR)) continue;
        const std::string path = prefix.empty() ? text : prefix + " > " + text;
        if (sub) {
            out.push_back({path, 0, (state & MF_GRAYED) != 0});
            Walk(sub, path, out);
        } else {
            out.push_back({path, ::GetMenuItemID(menu, i), (state & MF_GRAYED) != 0});
        }
    }
}

}  // namespace

TEST(Resources, MenuHintsAcceleratorsAndToolBar) {
    RegisterLimneryResources();
    HINSTANCE m = ::GetModuleHandle(nullptr);
    // In the order Walk produces. The grey column is the state stored in the resource, since no
    // window and no command enabler has touched this menu yet.
    const std::vector<MenuItem> expected = {
        {"&Datei", 0, false},
        {"&Datei > &neu", 24331, false},
        {"&Datei > ö&ffnen...", 24332, false},
        {"&Datei > &Vorschau", 5, false},
        {"&Datei > &Klemmbrett", 672, false},
        {"&Datei > Bi&ldschirm", 909, false},
        {"&Datei > s&chließen", 24339, false},
        {"&Datei > &speichern", 24333, true},
        {"&Datei > speichern &unter...", 24334, true},
        {"&Datei > Drucksei&te", 93, true},
        {"&Datei > D&ruckvorschau...", 24340, true},
        {"&Datei > &drucken...", 24337, true},
        {"&Datei > Drucker&installation...", 24338, true},
        {"&Datei > &Beenden\tAlt+F4", 24310, false},
        {"&bearbeiten", 0, true},
        {"&bearbeiten > &rückgängig\tAlt+Rück", 24321, true},
        {"&bearbeiten > &kopieren\tStrg+Einfg", 24323, true},
        {"&bearbeiten > &einfügen\tUmsch+Einfg", 24324, true},
        {"&bearbeiten > ein&passen", 4, false},
        {"&bearbeiten > &Bearbeitungsart", 0, false},
        {"&bearbeiten > &Bearbeitungsart > &Funktionen", 901, false},
        {"&bearbeiten > &Bearbeitungsart > &malen", 902, false},
        {"&bearbeiten > &Bearbeitungsart > &Aktionen", 903, false},
        {"&bearbeiten > &Bearbeitungsart > &beschriften", 904, false},
        {"&bearbeiten > &Bearbeitungsart > &Schriftaktionen", 908, false},
        {"&bearbeiten > &Bearbeitungsart > m&ischen", 905, false},
        {"&bearbeiten > &Bearbeitungsart > &Werte rotieren", 906, false},
        {"&bearbeiten > &Bearbeitungsart > &Jobs", 907, false},
        {"&bearbeiten > &vergrößern", 6, true},
        {"&bearbeiten > verk&leinern", 7, true},
        {"&Fenster", 0, false},
        {"&Fenster > ü&berlappend", 24361, false},
        {"&Fenster > &nebeneinander", 24362, false},
        {"&Fenster > Zusatzans&icht", 673, true},
        {"&Fenster > &Zusatzbearbeitung", 659, false},
        {"&Fenster > &ordnen", 0, false},
        {"&Fenster > &ordnen > nach &Bildnr.", 0, false},
        {"&Fenster > &ordnen > nach &Bildnr. > au&fsteigend", 15, false},
        {"&Fenster > &ordnen > nach &Bildnr. > a&bsteigend", 14, false},
        {"&Fenster > &ordnen > nach &Fensternr.", 0, false},
        {"&Fenster > &ordnen > nach &Fensternr. > au&fsteigend", 17, false},
        {"&Fenster > &ordnen > nach &Fensternr. > a&bsteigend", 16, false},
        {"&Fenster > alle zu &Symbolen", 13, false},
        {"&Fenster > alle &wiederherstellen", 12, false},
        {"&Fenster > Symbole &anordnen", 24364, false},
        {"&Fenster > alle sch&ließen", 24365, false},
        {"&Hilfe", 0, false},
        {"&Hilfe > &Inhalt", 2001, false},
        {"&Hilfe > &Hilfe verwenden", 2002, false},
        {"&Hilfe > Inf&o über...", 2009, false},
    };
    HMENU menu = ::LoadMenu(m, MAKEINTRESOURCE(IDM_LIMNERY));
    ASSERT_TRUE(menu);
    std::vector<MenuItem> items;
    Walk(menu, "", items);
    ::DestroyMenu(menu);
    // Stops the test on a different count, because the loop indexes both lists with the same i.
    ASSERT_EQ(items.size(), expected.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i].path, expected[i].path);
        EXPECT_EQ(items[i].id, expected[i].id) << expected[i].path;
        EXPECT_EQ(items[i].grey, expected[i].grey) << expected[i].path;
    }
    // The groups of the menu descriptor: file, edit, none, none, window, help.
    TMenuDescr descr(IDM_LIMNERY, nullptr);
    // Indexed by group number, so it needs one count for each of the NumGroups groups.
    const int groups[] = {1, 1, 0, 0, 1, 1};
    for (int g = 0; g < TMenuDescr::NumGroups; ++g) EXPECT_EQ(descr.GetGroupCount(g), groups[g]) << g;

    // Hints: every item has one except 12; the quirks byte for byte.
    for (const MenuItem& item : items) {
        if (!item.id) continue;
        char hint[128] = {};
        const int n = ::LoadString(m, item.id, hint, sizeof hint);
        // Checked in both directions: a missing hint fails, and so does a hint that turns up for
        // 12, "alle &wiederherstellen". LoadString returns the number of characters copied, 0 when
        // there is no such string.
        EXPECT_EQ(n > 0, item.id != 12) << item.id;
    }
    // Among them are the double space inside 24338 and the trailing blank of 24310; tidying those
    // resource texts makes this test fail.
    const std::map<UINT, std::string> quirks = {{24332, "Ein existierendes Datei öffnen"},
                                                {24338, "Druckeigenschaften  festlegen"},
                                                {24310, "Limnery beenden "},
                                                {2009, "Info über die Anwendung Limnery"}};
    for (const auto& [id, text] : quirks) {
        char hint[128] = {};
        ::LoadString(m, id, hint, sizeof hint);
        EXPECT_EQ(hint, text);
    }

    // There is room for more than the six expected entries, so a table of seven would be counted
    // as seven and not cut to a matching six.
    ACCEL accels[8];
    HACCEL table = ::LoadAccelerators(m, MAKEINTRESOURCE(IDA_LIMNERY));
    ASSERT_EQ(::CopyAcceleratorTable(table, accels, 8), 6);
    const struct {
        BYTE mods;
        WORD key, cmd;
    } keys[] = {{FSHIFT, VK_DELETE, 24322}, {FCONTROL, VK_INSERT, 24323}, {FSHIFT, VK_INSERT, 24324},
                {FCONTROL, VK_DELETE, 24326}, {FALT, VK_BACK, 24321}, {0, VK_F3, 24353}};
    for (int i = 0; i < 6; ++i) {
        // The keys are compared as virtual key codes, so FVIRTKEY must be set beside the
        // modifiers, even for F3, which has none.
        EXPECT_EQ(accels[i].fVirt, FVIRTKEY | keys[i].mods) << i;
        EXPECT_EQ(accels[i].key, keys[i].key) << i;
        EXPECT_EQ(accels[i].cmd, keys[i].cmd) << i;
    }
    // Every picture is there, the help button's 20 x 20.
    for (int id : {24331, 24332, 24333, 24323, 24324, 1, 24321, 24502, 24337, 24340, 2001, 7, 8, 9, 21, 22, 23, 24,
                   24322}) {
        HBITMAP b = ::LoadBitmap(m, MAKEINTRESOURCE(id));
        ASSERT_TRUE(b) << id;
        BITMAP bm{};
        ::GetObject(b, sizeof bm, &bm);
        EXPECT_EQ(bm.bmWidth, 20) << id;
        EXPECT_EQ(bm.bmHeight, 20) << id;
        ::DeleteObject(b);
    }
}

TEST_F(Program, ToolBarGadgetsInOrder) {
    Start();
    // A 0 marks a place whose gadget is not a TButtonGadget. Two in a row are two such gadgets,
    // and each takes up an index.
    const std::vector<int> commands = {24331, 24332, 24334, 0,  24323, 24324, 4,     0,
                                       24321, 0,     0,     93, 24337, 24340, 0,     2001};
    const auto& gadgets = App->ToolBar->GetGadgets();
    ASSERT_EQ(gadgets.size(), commands.size());
    for (std::size_t i = 0; i < gadgets.size(); ++i) {
        auto* button = dynamic_cast<TButtonGadget*>(gadgets[i]);
        EXPECT_EQ(button != nullptr, commands[i] != 0) << i;
        if (button) {
            EXPECT_EQ(button->GetId(), commands[i]) << i;
            // kToolBar runs in step with the gadgets, the places without a button included. A row
            // added to only one of them shifts all later comparisons.
            EXPECT_EQ(kToolBar[i].Command, static_cast<unsigned>(commands[i])) << i;
        }
    }
}

// The status field holds 25 characters of the gadget font: the program's
// long texts, cut to 25 characters, fit inside its border.
TEST_F(Program, TheStatusFieldHoldsTwentyFiveCharactersOfItsFont) {
    Start();
    TGadgetWindow* bar = App->StatusText->GetGadgetWindow();
    ASSERT_TRUE(bar && bar->GetHandle());
    const TRect field = App->StatusText->GetBounds();
    TClientDC dc(bar->GetHandle());
    // Text is measured in the font selected into the device context, so the gadget window's own
    // font has to be selected before the loop. It is put back at the end, before the context goes
    // away.
    dc.SelectObject(bar->GetFont());
    for (const char* text : {"Verzeichnisse werden gela", "Druckeigenschaften  festl", "Info über die Anwendung L",
                             "Ein existierendes Datei ö"}) {
        SIZE extent{};
        ::GetTextExtentPoint32(dc, text, static_cast<int>(std::strlen(text)), &extent);
        EXPECT_LE(extent.cx, field.Width() - 4) << text;
    }
    dc.RestoreFont();
}

TEST(Clock, Text) {
    // The hour is padded with a blank, minutes and seconds with a zero, so the text is eight
    // characters long at any time of day and the field does not jump.
    EXPECT_EQ(ClockText(9, 5, 3), " 9:05:03");
    EXPECT_EQ(ClockText(0, 0, 0), " 0:00:00");
    EXPECT_EQ(ClockText(23, 59, 59), "23:59:59");
    // Everything after the last slash is replaced by the help file's name. Without a slash there
    // is no folder to keep, so "limnery" and the empty path both give the bare name.
    EXPECT_EQ(HelpFilePath("/opt/l/bin/limnery"), "/opt/l/bin/Limnery.hlp");
    EXPECT_EQ(HelpFilePath(""), "Limnery.hlp");
    EXPECT_EQ(HelpFilePath("limnery"), "Limnery.hlp");
}

TEST_F(Program, ClockRuns) {
    // Created and set before Start, so the program runs on the virtual time from its beginning.
    // Running the timers for 1000 ms then moves 9:05:03 to 9:05:04 without waiting.
    testkit::VirtualClock clock;
    clock.set_local_time(2001, 2, 3, 9, 5, 3);
    Start();
    testkit::run_timers(clock, 1000);
    EXPECT_STREQ(App->ClockField->GetText(), " 9:05:04");
}

TEST(Printer, RenewalRule) {
    // The entry lists device, driver and port, separated by commas. A difference in one field is
    // enough for a renewal, and an empty entry or one without its port counts as different. The
    // last row matches in full and is still renewed, because the error flag alone decides it.
    const struct {
        const char* entry;
        bool error;
        bool renew;
    } cases[] = {
        {"Testdrucker,drv,port", false, false}, {"Anderer,drv,port", false, true},
        {"Testdrucker,anderer,port", false, true}, {"Testdrucker,drv,lpt2", false, true},
        {"", false, true},                       {"Testdrucker,drv", false, true},
        {"Testdrucker,drv,port", true, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PrinterNeedsRenewal(c.entry, "Testdrucker", "drv", "port", c.error), c.renew) << c.entry;
}

// The print enablers run at idle, also inside the print dialog's loop: they
// make the printer once and never replace it, even with no default printer
// and a device the user chose. Only a change of the default printer does,
// and not while a print or preview uses it.
TEST_F(Program, PrintEnablersKeepThePrinterAChangeOfTheDefaultReplacesItWhenFree) {
    TFakePrintDevice device(TSize(2480, 3508), 300, 300, false);
    TPrintDeviceInfo chosen = device.Info;
    chosen.Device = "Datei";
    // The chosen device is known to the system but is not the default, so a rule that compared the
    // printer with the default would wrongly replace it.
    device.Others.push_back(chosen);
    Start();
    ASSERT_TRUE(Client().OpenViewWindow(Picture(20, 20), nullptr, "x"));
    testkit::pump();
    TCommandEnabler first(24337);
    // The first enabler call creates the printer; the calls in the loop further down must find it
    // and leave it alone.
    Client().CePrint(first);
    ASSERT_NE(App->Printer, nullptr);
    TPrintDialog::TData& setup = App->Printer->GetSetup();
    setup.SetDevNames(chosen.Driver.c_str(), chosen.Device.c_str(), chosen.Output.c_str());
    setup.UserDevice = true;  // as the print dialog leaves it
    setup.FromPage = 77;      // marks this printer object
    // Recognises the printer by its mark. Comparing addresses would not do, as a new object may be
    // placed where the deleted one was.
    auto same = [&] { return App->Printer && App->Printer->GetSetup().FromPage == 77; };
    for (uint id : {24337u, 24338u, 24340u}) {
        TCommandEnabler ce(id);
        Client().CePrint(ce);
        EXPECT_TRUE(same()) << id;
    }
    // The section name tells what has changed. The default printer is kept in "windows", so news
    // about "devices" leaves the printer in place.
    App->PrinterChanged("devices");
    EXPECT_TRUE(same());
    // Stands for a running print or preview. With the count above zero even the "windows" section
    // must not replace the printer, which would be deleted under its user.
    ++App->PrintingCount;
    App->PrinterChanged("windows");
    EXPECT_TRUE(same()) << "in use";
    --App->PrintingCount;
    // Sent as the window message this time, with the section name in lParam, so the way from the
    // frame window to the replacement is covered as well. The count is back at zero, and the mark
    // 77 has to be gone.
    App->GetMainWindow()->SendMessage(WM_WININICHANGE, 0, reinterpret_cast<LPARAM>("windows"));
    ASSERT_NE(App->Printer, nullptr);
    EXPECT_FALSE(same()) << "no default printer: made again";
}

class Help : public Program {
protected:
    // A member of the fixture, so it is recording before SetUp starts the program.
    testkit::HelpRecorder Recorder;
    void SetUp() override { Start(); }
    HWND Frame() { return App->GetMainWindow()->GetHandle(); }
    // Two children one above the other, so tiling moves them.
    std::vector<TWindow*> Children() {
        std::vector<TWindow*> w;
        for (int i = 0; i < 2; ++i) {
            w.push_back(Client().OpenViewWindow(Picture(20, 20), nullptr, "x"));
            // Both children get exactly the same rectangle. Equal rectangles later mean that
            // nothing was tiled, different ones that tiling took place. SWP_NOZORDER makes the
            // null window argument meaningless.
            w.back()->SetWindowPos(nullptr, 5, 5, 100, 80, SWP_NOZORDER);
        }
        testkit::pump();
        return w;
    }
    // Posts the command and pumps, so it passes through the program's message loop; SendMessage
    // would go straight to the window procedure.
    void Command(UINT id) {
        ::PostMessage(Frame(), WM_COMMAND, id, 0);
        testkit::pump();
    }
};

TEST_F(Help, ContextHelpInsteadOfTheCommand) {
    const auto windows = Children();
    // Shift+F1 arms the help mode for one command. The tiling command 24362 then asks for help
    // with its own id as the context and does not tile, and the mode is off again.
    testkit::key(Frame(), VK_F1, MK_SHIFT);
    EXPECT_TRUE(App->ContextHelp);
    Command(24362);
    ASSERT_EQ(Recorder.record().size(), 1u);
    EXPECT_EQ(Recorder.record()[0].cmd, HELP_CONTEXT);
    EXPECT_EQ(Recorder.record()[0].data, 24362u);
    EXPECT_EQ(Recorder.record()[0].file, Tmp.path() + "bin/Limnery.hlp");
    EXPECT_FALSE(App->ContextHelp);
    EXPECT_EQ(windows[0]->GetWindowRect(), windows[1]->GetWindowRect());  // not tiled

    // Escape disarms the mode without asking for help. The same command now does its usual work,
    // and the record stays at one call.
    testkit::key(Frame(), VK_F1, MK_SHIFT);
    testkit::key(Frame(), VK_ESCAPE);
    EXPECT_FALSE(App->ContextHelp);
    Command(24362);
    EXPECT_EQ(Recorder.record().size(), 1u);
    EXPECT_NE(windows[0]->GetWindowRect(), windows[1]->GetWindowRect());  // tiled
}

TEST_F(Help, IndexByF1IsNotQuitAtClose) {
    testkit::key(Frame(), VK_F1);
    ASSERT_EQ(Recorder.record().size(), 1u);
    EXPECT_EQ(Recorder.record()[0].cmd, HELP_INDEX);
    // Help opened by the key is not noted in HelpOpen, so CanClose sends no HELP_QUIT and the
    // record does not grow.
    EXPECT_FALSE(App->HelpOpen);
    EXPECT_TRUE(App->CanClose());
    EXPECT_EQ(Recorder.record().size(), 1u);
}

TEST_F(Help, HelpCommandIsQuitAtClose) {
    Command(2001);
    ASSERT_EQ(Recorder.record().size(), 1u);
    EXPECT_EQ(Recorder.record()[0].cmd, HELP_INDEX);
    // The menu command does note it, and CanClose answers with a second call, HELP_QUIT. That call
    // names the bare file, while the context help test expects the full path when asking for a
    // topic.
    EXPECT_TRUE(App->HelpOpen);
    EXPECT_TRUE(App->CanClose());
    ASSERT_EQ(Recorder.record().size(), 2u);
    EXPECT_EQ(Recorder.record()[1].cmd, HELP_QUIT);
    EXPECT_EQ(Recorder.record()[1].file, "Limnery.hlp");
}

TEST_F(Program, DroppedFilesOpenInDropOrderAsViews) {
    Start();
    // Deliberately not in alphabetical order, so sorting the dropped names would show in the
    // captions.
    std::vector<std::string> paths = {Bmp("c.bmp"), Bmp("a.bmp"), Bmp("b.bmp")};
    // The frame and the client both accept drops. The second round opens the same three files
    // again, which must give new windows 4 to 6 and not bring the first three to the front.
    for (HWND target : {App->GetMainWindow()->GetHandle(), Client().GetHandle()}) {
        ::PostMessage(target, WM_DROPFILES, reinterpret_cast<WPARAM>(win32::create_drop(paths, {10, 10}, target)), 0);
        testkit::pump();
        EXPECT_FALSE(Client().CommandLineOpen);
    }
    std::vector<std::string> captions;
    // The list runs from the oldest window to the newest, so the captions come out numbered
    // upwards.
    for (SWindowEntry* e = Client().WindowList; e; e = e->Next) {
        EXPECT_TRUE(dynamic_cast<TPicMdiChild*>(e->Window));
        captions.push_back(Caption(e->Window));
    }
    EXPECT_EQ(captions, (std::vector<std::string>{"1.Bild: " + paths[0], "2.Bild: " + paths[1],
                                                  "3.Bild: " + paths[2], "4.Bild: " + paths[0],
                                                  "5.Bild: " + paths[1], "6.Bild: " + paths[2]}));
}

TEST_F(Program, RecentFileOpensAnEditingWindow) {
    Start();
    const std::string path = Bmp("zuletzt.bmp");
    App->SaveMenuChoice(path.c_str());
    EXPECT_TRUE(App->GetMainWindow()->RouteCommand(CM_MRU_FIRST));
    testkit::pump();
    ASSERT_TRUE(Client().WindowList);
    // A recent file opens for editing as a TBildMdiChild, whereas a dropped one opens as a
    // TPicMdiChild.
    EXPECT_TRUE(dynamic_cast<TBildMdiChild*>(Client().WindowList->Window));
    EXPECT_EQ(Caption(Client().WindowList->Window), "1.Bild: " + path);
    // The list lives in "Limnery.ini" in the start folder.
    EXPECT_NE(Tmp.read("Limnery.ini").find(path), std::string::npos);
}

// A name with line breaks opens but stays out of the list: the list's file
// keeps its sections and keys byte for byte.
TEST_F(Program, PathsWithLineBreaksStayOutOfTheRecentFiles) {
    Start();
    const std::string first = Bmp("zuletzt.bmp");
    App->SaveMenuChoice(first.c_str());
    // Taken after one ordinary path has been saved, so the comparisons below are made against a
    // file that really contains the list.
    const std::string before = Tmp.read("Limnery.ini");
    ASSERT_NE(before.find(first), std::string::npos);
    // One name each for LF, CR and CRLF. An ini file is read line by line, so the first name,
    // stored as it is, would start a [Settings] section with a key of its own.
    for (const char* name : {"z\n[Settings]\nInjected=1\nq.bmp", "z\r[Settings]\rq.bmp", "z\r\nInjected=1\r\nq.bmp"}) {
        const std::string path = Bmp(name);
        ::PostMessage(Client().GetHandle(), WM_DROPFILES,
                      reinterpret_cast<WPARAM>(win32::create_drop({path}, {10, 10}, Client().GetHandle())), 0);
        testkit::pump();
        bool shown = false;
        for (SWindowEntry* e = Client().WindowList; e; e = e->Next) {
            const std::string caption = Caption(e->Window);
            // The caption is a number and "Bild: " followed by the path, so only its end is
            // compared. The length is tested first because the unsigned difference would wrap for
            // a shorter caption and substr would throw.
            shown = shown || (caption.size() > path.size() && caption.substr(caption.size() - path.size()) == path);
        }
        EXPECT_TRUE(shown);
        EXPECT_EQ(Tmp.read("Limnery.ini"), before);
        EXPECT_EQ(App->GetFiles(), std::vector<std::string>{first});
    }
}

// Each letter of a menu runs one entry: in every popup of the menu bar, with
// more than nine picture windows open (the window menu then ends in its
// list of all), no letter is doubled.
TEST_F(Program, EveryMenuLetterIsItsEntrysAlone) {
    win32::set_program_language("de");  // the layer's entries in the program's language
    Start();
    for (int i = 0; i < 11; ++i) ASSERT_TRUE(Client().OpenViewWindow(Picture(8, 8), nullptr, "b"));
    testkit::pump();
    HMENU bar = App->GetMainWindow()->GetMenu();
    ASSERT_TRUE(bar);
    // Proves that the window menu really ends in its entry for further windows. Without it the
    // letter check could pass on a menu that never had that entry.
    bool more = false;
    for (int i = 0; i < GetMenuItemCount(bar); ++i)
        if (HMENU sub = GetSubMenu(bar, i)) {
            char last[300] = {};
            GetMenuString(sub, static_cast<UINT>(GetMenuItemCount(sub) - 1), last, sizeof last, MF_BYPOSITION);
            more = more || std::string(last).find("Fenster...") != std::string::npos;
        }
    EXPECT_TRUE(more) << "the window menu lists no more windows";
    // Compared with an empty list and not by its size, so a failure prints the letters concerned.
    EXPECT_EQ(testkit::doubled_menu_letters(bar, "Limnery"), std::vector<std::string>{});
    // The language belongs to the whole process and would otherwise carry over into later tests.
    win32::set_program_language("");
}
