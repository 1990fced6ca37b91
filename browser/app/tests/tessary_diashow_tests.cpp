// Slide shows: the list file's bytes, reading, the save question, failures
// of saving, and the player on the virtual clock.
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>

#include "tessary_fixture.h"
#include "testkit/window_input.h"
#include "win32/window_testing.h"

namespace {

using tt::TessaryTest;
using namespace tessary;

// Each test starts the program on a temporary folder of four small pictures, which the tests know
// as a.bmp to d.bmp. Commands run through the real menu handlers, while prompts, file dialogs and
// the clock are scripted.
class DiaShowTest : public TessaryTest {
public:
    // Goes back to null when a test ends the window; EveryWayOutAsksAboutAChangedShow relies on
    // that to know when to start the program again.
    HWND main = nullptr;
    // Answers for the file dialogs are queued with file() or cancel_file() before the command that
    // opens the dialog; files() then lists the dialogs that were shown.
    testkit::ScriptedCommonDialogs files;
    // The pictures have to be on disk before start(), which is given their folder.
    void SetUp() override {
        TessaryTest::SetUp();
        pictures(4, 16, 12);
        main = start(pics.path());
    }
    // Appends a picture by using the current slide count as the insert position. It calls the
    // window directly, so it changes the show without a menu command and without touching the list
    // file.
    void add(const std::string& name) {
        MosaicWnd* d = a().dia;
        std::string p = pics.path() + name;
        d->insertThumbnailFile(p.c_str(), p.c_str(), 1, d->retNSlides(), 1, 1);
    }
    // Lists a folder's names, hidden ones included, so that a leftover such as ".tmp" would show
    // up. "." is skipped because its second character is the terminator, ".." because it is
    // another dot. A folder that can't be opened gives an empty list.
    std::vector<std::string> entries(const std::string& folder) {
        std::vector<std::string> out;
        if (DIR* d = ::opendir(folder.c_str())) {
            while (dirent* e = ::readdir(d))
                if (e->d_name[0] != '.' || (e->d_name[1] && e->d_name[1] != '.')) out.push_back(e->d_name);
            ::closedir(d);
        }
        // readdir promises no order, so the names are sorted to make the result comparable.
        std::sort(out.begin(), out.end());
        return out;
    }
};

// Writes a show through Save, checks the exact bytes, then reads hand-made variants of the format
// back through Open.
TEST_F(DiaShowTest, ListBytesAndReadingBack) {
    command(CM_DIANEW);
    ASSERT_TRUE(a().dia);
    char text[64] = {};
    GetWindowText(a().dia->retHwnd(), text, sizeof text);
    EXPECT_EQ("DiaShow [noname.dia]", std::string(text));
    // Added out of alphabetical order, so a list that got sorted on the way to disk would fail the
    // byte check.
    for (const char* n : {"c.bmp", "a.bmp", "b.bmp"}) add(n);
    std::string list = dir.path() + "show.dia";
    files.file(list);
    command(CM_DIASAVE);
    std::string p = pics.path();
    // The format is the slide count, then one full path per line in show order, with CR LF after
    // each line, the last included.
    EXPECT_EQ("3\r\n" + p + "c.bmp\r\n" + p + "a.bmp\r\n" + p + "b.bmp\r\n", dir.read("show.dia"));
    ASSERT_EQ(1u, files.files().size());
    EXPECT_EQ("Save DiaShow", files.files()[0].title);
    EXPECT_EQ("dia", files.files()[0].default_ext);
    command(CM_DIACLOSE);
    EXPECT_FALSE(a().dia);
    // With the show gone the browser becomes the active window again and Play is grayed, as there
    // is nothing to play.
    EXPECT_EQ(a().browser, a().active);
    EXPECT_EQ(static_cast<UINT>(MF_GRAYED), menuState(CM_DIAPLAY) & MF_GRAYED);
    // The count on the first line is an upper limit. With 5 and three paths all three are read,
    // even though the last has no line end; with 1 and two paths the second is ignored. Paths
    // without a file and repeated paths are dropped, so gone, a, a leaves just a.
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> expected;
    } cases[] = {
        {"CR LF", "3\r\n" + p + "c.bmp\r\n" + p + "a.bmp\r\n" + p + "b.bmp\r\n", {p + "c.bmp", p + "a.bmp", p + "b.bmp"}},
        {"LF", "3\n" + p + "c.bmp\n" + p + "a.bmp\n" + p + "b.bmp\n", {p + "c.bmp", p + "a.bmp", p + "b.bmp"}},
        {"count too large", "5\n" + p + "b.bmp\n" + p + "a.bmp\n" + p + "d.bmp", {p + "b.bmp", p + "a.bmp", p + "d.bmp"}},
        {"count too small", "1\n" + p + "b.bmp\n" + p + "a.bmp\n", {p + "b.bmp"}},
        {"missing and duplicate", "3\n" + p + "gone.bmp\n" + p + "a.bmp\n" + p + "a.bmp\n", {p + "a.bmp"}},
        {"blanks", "1\n" + p + "x y.bmp\n", {p + "x y.bmp"}},
    };
    // Has to exist before the "blanks" case, since paths without a file are left out of the show.
    pics.write("x y.bmp", mt::bmpBytes(8, 8, [](int, int) { return 0u; }));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dir.write("in.dia", c.bytes);
        files.file(dir.path() + "in.dia");
        // No answer to the save question is queued: the show left by the previous round is
        // unchanged, so Open replaces it silently.
        command(CM_DIAOPEN);
        ASSERT_TRUE(a().dia);
        EXPECT_EQ(c.expected, paths(a().dia));
        EXPECT_EQ(dir.path() + "in.dia", a().diaName);
        EXPECT_EQ(0u, menuState(CM_DIAPLAY) & MF_GRAYED);
    }
    EXPECT_EQ("Open DiaShow", files.files().back().title);
}

// What counts as a change is the sequence of paths. Removing a and adding d leaves two slides, and
// reversing leaves the same set, yet both must bring up the question.
TEST_F(DiaShowTest, ChangedTable) {
    struct Case {
        const char* name;
        // A plain function pointer can't capture, so the fixture is passed in for the lambdas to
        // work on.
        void (*change)(DiaShowTest&);
        bool asks;
    } cases[] = {
        {"nothing done", [](DiaShowTest&) {}, false},
        {"one removed, one added", [](DiaShowTest& t) {
             t.a().dia->removeThumbnail(0);
             t.add("d.bmp");
         }, true},
        {"reordered", [](DiaShowTest& t) {
             MosaicWnd* d = t.a().dia;
             MArray order(5, AT_REFER);
             d->getCurrThumbPermutation(&order);
             MArray reversed(5, AT_REFER);
             // Walks from the last occupied slot down to 0, turning a, b into b, a with the same
             // objects.
             for (int i = order.retLastOccupiedSlot(); i >= 0; --i) reversed.addObj(order.retObjAt(i));
             d->updatePermutation(&reversed);
         }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dir.write("s.dia", "2\n" + pics.path() + "a.bmp\n" + pics.path() + "b.bmp\n");
        files.file(dir.path() + "s.dia");
        command(CM_DIAOPEN);
        // Stops here if the list was not read in full, because the changes below assume two
        // slides.
        ASSERT_EQ(2, a().dia->retNSlides());
        c.change(*this);
        prompts.clear();
        // An answer is queued only where the question is expected, and the prompts are cleared
        // first so that the count covers this Close alone.
        if (c.asks) prompts.answer(IDNO);
        command(CM_DIACLOSE);
        EXPECT_FALSE(a().dia);
        EXPECT_EQ(c.asks ? 1u : 0u, prompts.count());
        if (c.asks) {
            EXPECT_EQ("Current Diashow has changed?\nDo you want to save?", prompts.last().text);
        }
        // The list was written with bare LF while Save writes CR LF, so even a rewrite with the
        // same paths would be noticed.
        EXPECT_EQ("2\n" + pics.path() + "a.bmp\n" + pics.path() + "b.bmp\n", dir.read("s.dia"));
    }
    // After Save nothing is asked.
    command(CM_DIANEW);
    add("a.bmp");
    // A new show has no list file, so Save takes its name from the file dialog answered here.
    files.file(dir.path() + "t.dia");
    command(CM_DIASAVE);
    prompts.clear();
    command(CM_DIACLOSE);
    EXPECT_EQ(0u, prompts.count());
}

// Whatever stops the save, the user gets one error box, an existing list keeps its bytes and the
// show still counts as changed.
TEST_F(DiaShowTest, SaveFailuresKeepTheOldList) {
    // The first two cases unlink the list before they go on, as rmdir needs an empty folder and
    // mkdir a free name. The inner folder x keeps the one standing in the list's place from being
    // empty. The third makes the write itself fail.
    struct Case {
        const char* name;
        void (*prepare)(const std::string& folder);
    } cases[] = {
        {"folder removed", [](const std::string& f) {
             ::unlink((f + "l.dia").c_str());
             ::rmdir(f.c_str());
         }},
        {"a folder in the list's place", [](const std::string& f) {
             ::unlink((f + "l.dia").c_str());
             ::mkdir((f + "l.dia").c_str(), 0777);
             ::mkdir((f + "l.dia/x").c_str(), 0777);
         }},
        {"write fails", [](const std::string&) { SetDiaShowWriteFault(1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh folder for each case, because the preparations take it apart.
        testkit::TempFolder lists;
        std::string old = "1\r\n" + pics.path() + "a.bmp\r\n";
        lists.write("l.dia", old);
        files.file(lists.path() + "l.dia");
        command(CM_DIAOPEN);
        // The show is now a, b while the list on disk holds a alone, so there is a change to save.
        add("b.bmp");
        std::string before = DiaShowPaths();
        c.prepare(lists.path());
        prompts.clear();
        // This answers the error box, not the save question: SaveDiaShow is called directly and
        // asks nothing first.
        prompts.answer(IDOK);
        // Called directly rather than by command so that the result can be checked: 0 for not
        // saved, 1 for saved.
        EXPECT_EQ(0, SaveDiaShow(main));
        // Switched off before the first ASSERT, which leaves the test when it fails and would
        // otherwise leave the fault on for later saves.
        SetDiaShowWriteFault(0);
        ASSERT_EQ(1u, prompts.count());
        EXPECT_EQ("Can't save DiaShow\n<" + lists.path() + "l.dia>", prompts.last().text);
        // The mask picks the icon out of the flags, so the button choice is not part of this
        // check.
        EXPECT_EQ(static_cast<UINT>(MB_ICONERROR), prompts.last().flags & MB_ICONMASK);
        struct stat st {};
        // Holds for the failed write. In the other two cases the path is gone or is a folder, and
        // there are no old bytes to compare.
        if (::stat((lists.path() + "l.dia").c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            EXPECT_EQ(old, lists.read("l.dia"));
            // The list must be the only entry: a failed save may not leave a half-written file
            // beside it.
            EXPECT_EQ(std::vector<std::string>{"l.dia"}, entries(lists.path()));
        }
        // diaSaved must not move on after a failed save, or the next Close would see no difference
        // and drop the added picture without asking.
        EXPECT_NE(a().diaSaved, DiaShowPaths());
        // Close asks again: answer No.
        prompts.clear();
        prompts.answer(IDNO);
        command(CM_DIACLOSE);
        ::rmdir((lists.path() + "l.dia/x").c_str());
        ::rmdir((lists.path() + "l.dia").c_str());
        ::mkdir(lists.path().c_str(), 0777);
    }
}

// Save and Save As on a show without pictures, then how the list's name is chosen and when it is
// forgotten.
TEST_F(DiaShowTest, EmptyShowsAndNames) {
    command(CM_DIANEW);
    // Setting the name by hand gives Save a list file, so no answer for a file dialog is needed
    // here.
    a().diaName = dir.path() + "e.dia";
    prompts.answer(IDOK);
    EXPECT_EQ(0, SaveDiaShow(main));
    EXPECT_EQ("Nothing to save.\nDiaShow contains no pictures.", prompts.last().text);
    EXPECT_EQ("Tessary", prompts.last().caption);
    prompts.clear();
    files.file(dir.path() + "e2.dia");
    // Save As also returns 0 for an empty show but, unlike Save, shows no message; no file may be
    // created either.
    EXPECT_EQ(0, SaveDiaShowAs(main));
    EXPECT_EQ(0u, prompts.count());
    EXPECT_FALSE(dir.exists("e2.dia"));
    // The default extension comes from the dialog; a typed one stays.
    add("a.bmp");
    files.file(dir.path() + "show");
    EXPECT_EQ(1, SaveDiaShowAs(main));
    EXPECT_TRUE(dir.exists("show.dia"));
    files.file(dir.path() + "show.txt");
    EXPECT_EQ(1, SaveDiaShowAs(main));
    EXPECT_TRUE(dir.exists("show.txt"));
    // New after Open: the next Save asks for a name, the old list stays.
    std::string kept = dir.read("show.dia");
    files.file(dir.path() + "show.dia");
    command(CM_DIAOPEN);
    // New has to forget the name taken over by Open. If it stayed, the Save below would write
    // b.bmp over show.dia without asking for a name.
    command(CM_DIANEW);
    add("b.bmp");
    files.file(dir.path() + "other.dia");
    command(CM_DIASAVE);
    EXPECT_EQ(kept, dir.read("show.dia"));
    EXPECT_TRUE(dir.exists("other.dia"));
}

// With 0 seconds the player moves one slide per 100 ms of virtual time instead of stopping or
// racing through the show.
TEST_F(DiaShowTest, ZeroSecondsStepsEveryTick) {
    command(CM_DIANEW);
    for (const char* n : {"a.bmp", "b.bmp", "c.bmp", "d.bmp"}) add(n);
    loadAll(a().browser);
    loadAll(a().dia);
    a().dia->setFocusIdx(0);
    // Queued ahead of the command, since Play opens the seconds dialog while the command is
    // running.
    dialogs.then([](HWND dlg) {
        testkit::set_item_text(dlg, IDC_SECONDS, "0");
        testkit::press_button(dlg, IDOK);
    });
    command(CM_DIAPLAY);
    testkit::run_timers(clock, 100);

    EXPECT_EQ(1, a().dia->getFocusIdx());
    testkit::run_timers(clock, 100);
    EXPECT_EQ(2, a().dia->getFocusIdx());
    // A double click stops it.
    SendMessage(main, WM_LBUTTONDBLCLK, 0, 0);
    // Index 3 is still to come, so a timer left running would move the focus within these 500 ms.
    // Staying at 2 therefore shows a stopped player, not the end of the show.
    testkit::run_timers(clock, 500);
    EXPECT_EQ(2, a().dia->getFocusIdx());
}

// Plays three slides at the preset 5 seconds, starting from the focused one. The focus index of
// the show and the full-size picture have to move together.
TEST_F(DiaShowTest, PlayerStepsOnTheVirtualClock) {
    command(CM_DIANEW);
    for (const char* n : {"a.bmp", "b.bmp", "c.bmp"}) add(n);
    a().dia->setFocusIdx(0);
    dialogs.then([](HWND dlg) {
        // 5 is what the dialog offers in a freshly started program.
        EXPECT_EQ("5", testkit::item_text(dlg, IDC_SECONDS));
        testkit::press_button(dlg, IDOK);
    });
    command(CM_DIAPLAY);
    ASSERT_TRUE(a().fullSize);
    EXPECT_EQ(a().dia, a().active);
    EXPECT_EQ(paths(a().dia)[0], a().picture->retPicturePath());
    // 4900 ms is just short of the 5 seconds, so nothing may move yet; the next 100 ms complete
    // them and bring the first step.
    testkit::run_timers(clock, 4900);
    EXPECT_EQ(0, a().dia->getFocusIdx());
    testkit::run_timers(clock, 100);
    EXPECT_EQ(1, a().dia->getFocusIdx());
    EXPECT_EQ(paths(a().dia)[1], a().picture->retPicturePath());
    // Tab steps at once.
    SendMessage(main, WM_KEYDOWN, VK_TAB, 0);
    EXPECT_EQ(2, a().dia->getFocusIdx());
    // The last picture stays; the timer stops.
    testkit::run_timers(clock, 10000);
    // Ten seconds would be enough for two more steps. The index stays at 2, so the player neither
    // runs past the end nor wraps round to the first slide.
    EXPECT_EQ(2, a().dia->getFocusIdx());
    SendMessage(main, WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_FALSE(a().fullSize);
}

// Only the first two characters of the field count, so "123" gives 12. Text that is no number
// gives 0, and Cancel leaves the 5 set beforehand.
TEST_F(DiaShowTest, PlayDialogReadsTwoCharacters) {
    struct Case {
        const char* text;
        int button;
        int seconds;
    } cases[] = {{"123", IDOK, 12}, {"ab", IDOK, 0}, {"7", IDCANCEL, 5}};
    command(CM_DIANEW);
    add("a.bmp");
    for (const Case& c : cases) {
        a().seconds = 5;
        // Runs the dialog procedure by itself, without starting the player; r.value is the
        // dialog's result, 1 for OK and 0 for Cancel.
        testkit::DriverResult r = testkit::drive_dialog(
            GetModuleHandle(nullptr), MAKEINTRESOURCE(IDD_PLAY), main, PlayDlgProc, 0,
            {testkit::text_step(IDC_SECONDS, c.text), testkit::click_step(c.button)});
        EXPECT_EQ(c.button == IDOK ? 1 : 0, r.value) << c.text;
        EXPECT_EQ(c.seconds, a().seconds) << c.text;
    }
    // The same Cancel through the menu command: the player must not open the full-size window.
    dialogs.press(IDCANCEL);
    command(CM_DIAPLAY);
    EXPECT_FALSE(a().fullSize);
}

// Every way out of the program offers a changed slide show for saving as
// Close does; a cancelled or failed save keeps the program open.
TEST_F(DiaShowTest, EveryWayOutAsksAboutAChangedShow) {
    // Each way is run against every case below, so a new way out needs just one more row here.
    struct Way {
        const char* name;
        void (*out)(HWND);
    } ways[] = {
        {"File > Quit", [](HWND m) {
             testkit::key(m, 'F', testkit::kAlt);
             testkit::key(m, 'Q');
         }},
        {"Ctrl+Q", [](HWND m) { testkit::key(m, 'Q', MK_CONTROL); }},
        {"close box", [](HWND m) { testkit::close_from_outside(m); }},
        {"Alt+F4", [](HWND m) { testkit::key(m, VK_F4, testkit::kAlt); }},
    };
    // unchanged is the two-picture list as opened, changed adds c.bmp to it, and changedUnnamed is
    // a new show holding c.bmp with no list file.
    enum Show { none, unchanged, changed, changedUnnamed };
    // What happens after Yes: the list is written, the Save As dialog is cancelled, or the write
    // fails.
    enum Save { noSave, saves, cancelled, fails };
    struct Case {
        const char* name;
        Show show;
        int answer;  // to the question; 0: none comes
        Save save;
        bool ends;
    } cases[] = {
        {"changed, Escape or the close button", changed, testkit::kDismissed, noSave, false},
        {"changed and new, Escape or the close button", changedUnnamed, testkit::kDismissed, noSave, false},
        {"no slide show", none, 0, noSave, true},
        {"unchanged", unchanged, 0, noSave, true},
        {"changed, No", changed, IDNO, noSave, true},
        {"changed, Yes: saved", changed, IDYES, saves, true},
        {"changed, Yes: a new show's Save As cancelled", changedUnnamed, IDYES, cancelled, false},
        {"changed, Yes: the save fails", changed, IDYES, fails, false},
    };
    const std::string p = pics.path();
    const std::string list = "2\n" + p + "a.bmp\n" + p + "b.bmp\n";
    for (const Way& w : ways) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(w.name) + ": " + c.name);
            // The window from SetUp serves the first round; every round ends with main null, so
            // the later ones start the program afresh.
            if (!main) main = start(pics.path());
            ASSERT_TRUE(main);
            // Written anew each round, because the case that saves leaves three pictures in it.
            dir.write("s.dia", list);
            if (c.show == changedUnnamed) {
                command(CM_DIANEW);
                add("c.bmp");
            } else if (c.show != none) {
                files.file(dir.path() + "s.dia");
                command(CM_DIAOPEN);
                ASSERT_EQ(2, a().dia->retNSlides());
                if (c.show == changed) add("c.bmp");
            }
            const std::string shown = DiaShowPaths();
            prompts.clear();
            if (c.answer) prompts.answer(c.answer);
            if (c.save == cancelled) files.cancel_file();
            // Two boxes come up here, first the question and then the error, and the queued
            // answers are used in that order.
            if (c.save == fails) {
                SetDiaShowWriteFault(1);
                prompts.answer(IDOK);
            }
            // Gives every way out the same starting focus, whichever window the commands above
            // left active.
            SetFocus(a().browser->retHwnd());
            w.out(main);
            // Reset before the ASSERT below, which could leave the test with the fault still on.
            SetDiaShowWriteFault(0);
            const std::vector<std::string> texts = prompts.texts();
            // The error box of a failed save is taken off the count, so 2 texts less 1 matches the
            // single question.
            ASSERT_EQ(c.answer ? 1u : 0u, texts.size() - (c.save == fails ? 1 : 0));
            if (c.answer) {
                EXPECT_EQ("Current Diashow has changed?\nDo you want to save?", texts[0]);
                // The box has just Yes and No. Dismissing it is a third outcome: No ends the
                // program, a dismissal keeps it open.
                EXPECT_EQ(static_cast<UINT>(MB_YESNO | MB_ICONQUESTION), prompts.record()[0].flags);
            }
            if (c.save == fails) {
                EXPECT_EQ("Can't save DiaShow\n<" + dir.path() + "s.dia>", texts[1]);
            }
            // Only the saving case may touch the file. Everywhere else the LF list must still be
            // there byte for byte, also after the failed write.
            EXPECT_EQ(c.save == saves ? "3\r\n" + p + "a.bmp\r\n" + p + "b.bmp\r\n" + p + "c.bmp\r\n" : list,
                      dir.read("s.dia"));
            EXPECT_EQ(!c.ends, IsWindow(main) != FALSE);
            if (c.ends) {
                // The handle is dead now; null makes the next round start a new program.
                main = nullptr;
                EndMainWindow();
                continue;
            }
            // Kept open with the show as it was; the next way out asks again.
            ASSERT_TRUE(a().dia);
            EXPECT_EQ(shown, DiaShowPaths());
            prompts.clear();
            prompts.answer(IDNO);
            w.out(main);
            EXPECT_EQ(1u, prompts.count());
            EXPECT_FALSE(IsWindow(main));
            main = nullptr;
            EndMainWindow();
        }
    }
}

// Close, New and Open of a changed show: Yes saves it first (a cancelled
// Save As keeps it), No drops it, and Escape or the box's close button keep
// the show as it was, as if the command had not been given.
TEST_F(DiaShowTest, CloseNewAndOpenOfAChangedShow) {
    // The first and third answers let the command go on, the other two call it off.
    enum Answer { yesSaved, yesCancelled, no, dismissed };
    struct Case {
        const char* name;
        Answer answer;
        bool named;  // the show has a list file
    } cases[] = {
        {"Yes, saved", yesSaved, true},
        {"Yes, Save As cancelled", yesCancelled, false},
        {"No", no, true},
        {"Escape or the close button", dismissed, true},
        {"new show, Escape or the close button", dismissed, false},
    };
    struct Command {
        const char* name;
        UINT id;
    } commands[] = {{"Close", CM_DIACLOSE}, {"New", CM_DIANEW}, {"Open", CM_DIAOPEN}};
    const std::string p = pics.path();
    const std::string list = "2\n" + p + "a.bmp\n" + p + "b.bmp\n";
    // Holds a picture that is in none of the changed shows, so the result of Open can't be
    // mistaken for the show before it.
    dir.write("other.dia", "1\n" + p + "d.bmp\n");
    for (const Command& cmd : commands) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(cmd.name) + ": " + c.name);
            dir.write("s.dia", list);
            // The cancelled Save As needs a show without a list file, since a named show is saved
            // without a file dialog.
            if (c.named) {
                files.file(dir.path() + "s.dia");
                command(CM_DIAOPEN);
            } else {
                command(CM_DIANEW);
                add("a.bmp");
            }
            // Makes both kinds of show changed: a, b, c against the list's a, b, or a, c with no
            // list at all.
            add("c.bmp");
            const std::string shown = DiaShowPaths();
            const std::string name = a().diaName;
            prompts.clear();
            switch (c.answer) {
            case yesSaved: prompts.answer(IDYES); break;
            case yesCancelled:
                prompts.answer(IDYES);
                files.cancel_file();
                break;
            case no: prompts.answer(IDNO); break;
            case dismissed: prompts.dismiss(); break;
            }
            const bool goesOn = c.answer == yesSaved || c.answer == no;
            // Queued just when Open gets as far as its dialog; an answer left unused could be
            // taken by a later file dialog.
            if (goesOn && cmd.id == CM_DIAOPEN) files.file(dir.path() + "other.dia");
            // Hides the fixture's dialogs within this loop: here it is the number of file dialogs
            // shown before the command.
            const std::size_t dialogs = files.files().size();
            command(cmd.id);
            ASSERT_EQ(1u, prompts.count());
            EXPECT_EQ("Current Diashow has changed?\nDo you want to save?", prompts.last().text);
            // Only a named show answered with Yes writes s.dia; for a new show the file is merely
            // a bystander that has to stay as it was.
            EXPECT_EQ(c.answer == yesSaved ? "3\r\n" + p + "a.bmp\r\n" + p + "b.bmp\r\n" + p + "c.bmp\r\n" : list,
                      dir.read("s.dia"));
            if (!goesOn) {
                // Only a cancelled Save As asked for a file.
                EXPECT_EQ(dialogs + (c.answer == yesCancelled ? 1 : 0), files.files().size());
                ASSERT_TRUE(a().dia);
                EXPECT_EQ(shown, DiaShowPaths());
                EXPECT_EQ(name, a().diaName);
                EXPECT_EQ(0u, menuState(CM_DIAPLAY) & MF_GRAYED);
            } else if (cmd.id == CM_DIACLOSE) {
                EXPECT_FALSE(a().dia);
            } else {
                ASSERT_TRUE(a().dia);
                // DiaShowPaths ends each path with a line feed, so one slide gives one line and an
                // empty new show gives an empty string.
                EXPECT_EQ(cmd.id == CM_DIAOPEN ? p + "d.bmp\n" : "", DiaShowPaths());
            }
            // Leave the next case no show to ask about.
            if (a().dia && DiaShowPaths() != a().diaSaved) prompts.answer(IDNO);
            command(CM_DIACLOSE);
            prompts.clear();
        }
    }
}

// A close that comes while the question is open (a second click on the close
// box) is passed over: one question, and the answer ends the program once.
TEST_F(DiaShowTest, CloseDuringTheQuestionIsPassedOver) {
    // Stands in for the prompts and, while the question is still open, tries to close the window
    // again before it answers No.
    struct ClosingAgain final : win32::PromptService {
        HWND main = nullptr;
        std::vector<std::string> texts;
        // Installs itself when constructed and keeps the service it replaced, which the destructor
        // puts back. It is declared after texts, so the list is ready before any prompt can
        // arrive.
        win32::PromptService* previous = win32::set_prompt_service(this);
        ~ClosingAgain() override { win32::set_prompt_service(previous); }
        int message_box(HWND, const char* text, const char*, UINT) override {
            texts.push_back(text);
            testkit::close_from_outside(main);
            // SendMessage returns only once the message is handled, so this second close is dealt
            // with while the question is still open. A nested question would come back into
            // message_box and add another text.
            SendMessage(main, WM_CLOSE, 0, 0);
            return IDNO;
        }
    } boxes;
    boxes.main = main;
    command(CM_DIANEW);
    add("a.bmp");
    testkit::close_from_outside(main);
    EXPECT_EQ(std::vector<std::string>{"Current Diashow has changed?\nDo you want to save?"}, boxes.texts);
    EXPECT_FALSE(IsWindow(main));
    EXPECT_FALSE(a().dia);
}

}  // namespace
