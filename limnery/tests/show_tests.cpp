// The catalogue's slide show and batch conversion, on a scripted clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "bzip.h"
#include "catalogue_strip.h"
#include "catalogue_window.h"
#include "helpers.h"
#include "nviewlib.h"
#include "owl/statusba.h"
#include "owl/textgadg.h"
#include "testkit/window_input.h"
#include "testkit/window_scripts.h"

namespace {

using limnery_test::CatalogueIn;
using limnery_test::Program;

// A clock whose Sleep moves time at once and then lets the test act, as if
// the user did something while the show waited.
class ScriptClock final : public win32::ClockService {
public:
    // Installs itself for as long as it lives and puts the previous service back at its end.
    // Copying is forbidden because a copy's destructor would restore that service too early.
    ScriptClock() { previous_ = win32::set_clock_service(this); }
    ~ScriptClock() override { win32::set_clock_service(previous_); }
    ScriptClock(const ScriptClock&) = delete;
    ScriptClock& operator=(const ScriptClock&) = delete;

    std::vector<DWORD> Sleeps;
    std::vector<DWORD> Wakes;  // the tick count after each sleep
    std::function<void(std::size_t)> OnSleep;  // with the sleep's 0-based number

    DWORD tick_count() override { return tick_; }
    // Derived from the same tick as tick_count, so both clocks move together: a sleep of 1000 ms
    // adds one second here.
    std::int64_t now() override { return 946684800 + tick_ / 1000; }
    bool local_time(std::int64_t t, std::tm* out) override {
        // Converted as UTC, so that results don't depend on the time zone of the machine running
        // the tests.
        std::time_t tt = static_cast<std::time_t>(t);
        return gmtime_r(&tt, out) != nullptr;
    }
    // Time moves and both records are written before the callback runs, so a callback already sees
    // the tick count after the sleep. The number passed is the index of the entry just added to
    // Sleeps.
    void sleep(DWORD ms) override {
        tick_ += ms;
        Sleeps.push_back(ms);
        Wakes.push_back(tick_);
        if (OnSleep) OnSleep(Sleeps.size() - 1);
    }

private:
    DWORD tick_ = 1000;
    win32::ClockService* previous_ = nullptr;
};

int CursorCount() {
    // ShowCursor returns the count after its change, so raising it and taking 1 off gives the
    // count as it was. The second call undoes the raise.
    const int count = ::ShowCursor(TRUE) - 1;
    ::ShowCursor(FALSE);
    return count;
}

class Show : public Program {
protected:
    ScriptClock Clock;
    TInhaltsFenster* Window = nullptr;

    void TearDown() override {
        // The tests make folders of the temporary tree current. Stepping out first keeps the
        // process from standing in one of them while the base class cleans up.
        std::filesystem::current_path("/");
        Program::TearDown();
    }
    // The preview of the current folder.
    TInhaltsFenster* OpenPreview(const std::string& caption) {
        // The caption does not choose the folder, so callers must change the current folder before
        // they call this. The messages are pumped before the catalogue is looked up in the new
        // window.
        auto* kind = new TInhaltsKind(Client(), caption.c_str());
        EXPECT_TRUE(kind->Create());
        testkit::pump();
        return CatalogueIn(kind);
    }
    // The preview of "pics/" holding BMP pictures of the given sizes, named
    // p0.bmp, p1.bmp, ...
    void Preview(const std::vector<TSize>& sizes) {
        Start();
        for (std::size_t i = 0; i < sizes.size(); ++i)
            Bmp("pics/p" + std::to_string(i) + ".bmp", sizes[i].cx, sizes[i].cy);
        // The pictures must exist and their folder be current before the preview opens, as the
        // thumbnail count checked below depends on both.
        std::filesystem::current_path(Tmp.file("pics"));
        Window = OpenPreview(Tmp.file("pics"));
        // A failed ASSERT leaves this helper but not the test that called it, which would then go
        // on with a null Window.
        ASSERT_NE(Window, nullptr);
        ASSERT_EQ(Window->Thumbnails().size(), sizes.size());
    }
    // Gives the main window's client area (the MDI client) w x h.
    void Area(int w, int h) {
        // SetWindowPos takes the outer size, so the space used by borders is added to the wanted
        // client size. With borders of 4 pixels in all across, a width of 800 asks for 804.
        const TRect outer = Client().GetWindowRect(), inner = Client().GetClientRect();
        Client().SetWindowPos(nullptr, 0, 0, w + outer.Width() - inner.Width(), h + outer.Height() - inner.Height(),
                              SWP_NOMOVE | SWP_NOZORDER);
        ASSERT_EQ(Client().GetClientRect().Width(), w);
        ASSERT_EQ(Client().GetClientRect().Height(), h);
    }
    std::vector<TWindow*> PictureWindows() {
        std::vector<TWindow*> list;
        for (SWindowEntry* e = Client().WindowList; e; e = e->Next) list.push_back(e->Window);
        return list;
    }
    std::string Status() { return App->StatusText->GetText(); }
    // Calls the handler directly instead of posting a message, so a whole show or conversion has
    // run by the time this returns. Prompt answers and callbacks must therefore be set up
    // beforehand.
    void Command(uint id) { Window->EvCommand(id, nullptr, 0); }
};

TEST_F(Show, EachPictureStaysItsSecondsAndTheLastCloses) {
    Preview({{40, 30}, {50, 30}, {60, 30}});
    Area(800, 600);
    // The window's parent is the strip dialog, and that dialog's parent is the catalogue window.
    // It is maximized here so that the end of the test can tell whether the show restored it.
    auto* catalogue = dynamic_cast<TInhaltsKind*>(Window->Parent->Parent);
    ASSERT_NE(catalogue, nullptr);
    catalogue->ShowWindow(SW_MAXIMIZE);
    ASSERT_TRUE(catalogue->IsZoomed());
    // Taken before the show as the base for two checks: one lower while a picture waits, and the
    // same again afterwards.
    const int cursor = CursorCount();
    std::vector<std::string> during;
    Clock.OnSleep = [&](std::size_t n) {
        // While a picture waits: it alone is open, shown, its path the status.
        const std::vector<TWindow*> open = PictureWindows();
        EXPECT_EQ(open.size(), 1u) << n;
        if (!open.empty()) {
            EXPECT_TRUE(open[0]->IsWindowVisible()) << n;
        }
        during.push_back(Status());
        EXPECT_TRUE(Client().BatchOpen);
        EXPECT_EQ(CursorCount(), cursor - 1);
        // Changed during the first wait, whose 4 seconds are already running, so the new value
        // takes effect from the second picture.
        if (n == 0) *Window->ShowTime = 1;  // read again for the next picture
    };
    Command(CM_SLIDE_SHOW);
    EXPECT_EQ(Clock.Sleeps, (std::vector<DWORD>{4000, 1000, 1000}));
    // The clock starts at 1000: 1000 + 4000 = 5000, then one second more for each of the two other
    // pictures.
    EXPECT_EQ(Clock.Wakes, (std::vector<DWORD>{5000, 6000, 7000}));
    EXPECT_EQ(during, (std::vector<std::string>{Tmp.file("pics/p0.bmp"), Tmp.file("pics/p1.bmp"),
                                                 Tmp.file("pics/p2.bmp")}));
    EXPECT_TRUE(PictureWindows().empty());
    EXPECT_FALSE(Client().BatchOpen);
    EXPECT_EQ(CursorCount(), cursor);
    EXPECT_TRUE(Prompts.record().empty());
    EXPECT_FALSE(catalogue->IsZoomed());  // restored
    // Every picture shown went onto the recent list, the last on top.
    const std::vector<std::string> recent = App->GetFiles();
    ASSERT_GE(recent.size(), 3u);
    EXPECT_EQ(recent[0], Tmp.file("pics/p2.bmp"));
    EXPECT_EQ(recent[2], Tmp.file("pics/p0.bmp"));
}

TEST_F(Show, TheStripsShowButtonShowsForItsSeconds) {
    Preview({{40, 30}, {50, 30}});
    auto* strip = dynamic_cast<TInhaltDialog*>(Window->Parent);
    ASSERT_NE(strip, nullptr);
    // One step down brings the seconds to 3, which the button's show must use: two pictures, two
    // sleeps of 3000 ms.
    testkit::step_updown(strip->GetHandle(), TInhaltDialog::SecondsId, -1);
    ASSERT_EQ(strip->ShowSeconds, 3);
    testkit::mouse_move(strip->GetHandle(), 30, 10);
    testkit::click(strip->ShowButton->GetHandle());
    EXPECT_EQ(Clock.Sleeps, (std::vector<DWORD>{3000, 3000}));
    EXPECT_TRUE(PictureWindows().empty());
}

TEST_F(Show, APictureThatDoesNotOpenIsPassedOverWithoutWaiting) {
    Preview({{40, 30}, {50, 30}, {60, 30}});
    // Removed after the preview was built, so the catalogue still lists the picture and the show
    // meets the gap itself. Three thumbnails then give two sleeps.
    std::filesystem::remove(Tmp.file("pics/p1.bmp"));
    std::vector<std::string> shown;
    Clock.OnSleep = [&](std::size_t) {
        for (TWindow* w : PictureWindows()) shown.push_back(Caption(w));
    };
    Command(CM_SLIDE_SHOW);
    EXPECT_EQ(Clock.Sleeps, (std::vector<DWORD>{4000, 4000}));
    // The next window opens before the one on view closes: it gets number 2.
    EXPECT_EQ(shown, (std::vector<std::string>{"1.Bild: " + Tmp.file("pics/p0.bmp"),
                                               "2.Bild: " + Tmp.file("pics/p2.bmp")}));
    EXPECT_TRUE(PictureWindows().empty());
}

TEST_F(Show, PicturesAreHalvedToTheAreaAndCentred) {
    // A picture is halved until its width fits and its height less the caption fits. 616 - 15 =
    // 601 is over 600, so 800 x 616 becomes 400 x 308. 801 is one too wide and halves to 400,
    // rounded down. In 300 x 200, 1000 x 700 needs two halvings, by way of 500 x 350.
    struct Case {
        int areaW, areaH;
        TSize picture, client;  // the client area on view
    } cases[] = {
        {800, 600, {1000, 700}, {500, 350}},
        {800, 600, {800, 615}, {800, 615}},  // 615 less the small caption 15 fits
        {800, 600, {800, 616}, {400, 308}},
        {800, 600, {801, 20}, {400, 10}},
        {300, 200, {1000, 700}, {250, 175}},
    };
    // The rows with heights 615 and 616 lie on either side of the limit just for a caption of 15,
    // so another metric has to stop the test here.
    ASSERT_EQ(::GetSystemMetrics(SM_CYSMCAPTION), 15);
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.picture.cx) + "x" + std::to_string(c.picture.cy));
        Bmp("fit/p.bmp", c.picture.cx, c.picture.cy);
        std::filesystem::current_path(Tmp.file("fit"));
        Window = OpenPreview(Tmp.file("fit"));
        ASSERT_NE(Window, nullptr);
        Area(c.areaW, c.areaH);
        // Filled in during the wait, because the picture's window is already closed when Command
        // returns.
        TRect client, outer;
        Clock.OnSleep = [&](std::size_t) {
            ASSERT_EQ(PictureWindows().size(), 1u);
            TWindow* w = PictureWindows()[0];
            client = w->GetClientRect();
            const TRect screen = w->GetWindowRect();
            // The window's rectangle is in screen coordinates, but centring is measured within the
            // MDI client. The origin is converted and the size kept.
            TPoint origin(screen.left, screen.top);
            Client().ScreenToClient(origin);
            outer = TRect(origin, TSize(screen.Width(), screen.Height()));
        };
        Command(CM_SLIDE_SHOW);
        EXPECT_EQ(client.Width(), c.client.cx);
        EXPECT_EQ(client.Height(), c.client.cy);
        EXPECT_EQ(outer.left, c.areaW / 2 - outer.Width() / 2);
        EXPECT_EQ(outer.top, c.areaH / 2 - outer.Height() / 2);
        // Every case uses the same folder and file name. The old catalogue is closed and its
        // folder removed, so that the next preview starts afresh with the new size.
        Window->Parent->Parent->CloseWindow();
        testkit::pump();
        std::filesystem::remove_all(Tmp.file("fit"));
    }
}

TEST(ShowFitting, EndsAtTheWindowsMinimumSize) {
    // In the third row the window gives 500 x 350, 250 x 175, 125 x 100 and 100 x 100; the fifth
    // resize brings no smaller size and ends the loop. In the last row the first answer, 2000 x
    // 2000, is larger than the start, so 1000 x 700 stays the result after one resize.
    struct Case {
        TSize client, area, minimum, result;
        int resizes;
    } cases[] = {
        {{1000, 700}, {800, 600}, {8, 8}, {500, 350}, 1},
        {{800, 615}, {800, 600}, {8, 8}, {800, 615}, 0},
        {{1000, 700}, {80, 80}, {100, 100}, {100, 100}, 5},  // ... 125 x 100, 100 x 100, then no smaller
        {{1000, 700}, {80, 80}, {2000, 2000}, {1000, 700}, 1},
    };
    for (const Case& c : cases) {
        int resizes = 0;
        // The callback plays the window: it returns the size really reached, which is held at the
        // minimum on each side and may differ from the size asked for.
        const TSize got = limnery::FitShowWindow(c.client, c.area, 15, [&](TSize s) {
            ++resizes;
            return TSize(std::max(s.cx, c.minimum.cx), std::max(s.cy, c.minimum.cy));
        });
        EXPECT_EQ(got, c.result) << c.minimum.cx;
        EXPECT_EQ(resizes, c.resizes) << c.minimum.cx;
    }
}

TEST_F(Show, TheMouseIsLookedAtOncePerPicture) {
    Preview({{40, 30}, {50, 30}, {60, 30}});
    // The reference, then one look before each picture: the second look
    // finds the mouse 30 pixels away, and No makes the third the reference.
    testkit::ScriptedCursor cursor({{100, 100}, {100, 100}, {130, 100}, {130, 100}});
    Prompts.answer(IDNO);
    Command(CM_SLIDE_SHOW);
    // The first reference and a look for each of three pictures make four reads. The answer No
    // adds the fifth, for the new reference.
    EXPECT_EQ(cursor.reads(), 5);
    EXPECT_EQ(Prompts.count(), 1u);
    EXPECT_EQ(Clock.Sleeps.size(), 3u);
}

TEST_F(Show, TooSmallAnAreaShowsNothing) {
    Preview({{40, 30}});
    // One side of 79 is enough to refuse the show, whichever side it is, even with 200 on the
    // other.
    for (TSize area : {TSize(79, 200), TSize(200, 79)}) {
        Area(area.cx, area.cy);
        Prompts.answer(IDOK);
        Command(CM_SLIDE_SHOW);
        EXPECT_EQ(Prompts.last().text, "Programmfenster zu klein");
        EXPECT_EQ(Prompts.last().caption, "zurück");
        EXPECT_TRUE(Clock.Sleeps.empty());
        EXPECT_TRUE(PictureWindows().empty());
        EXPECT_FALSE(Client().BatchOpen);
    }
}

TEST_F(Show, MovingTheMouseAsksAfterThePicture) {
    // The limit applies to each axis by itself and in both directions: 20 and -20 together ask
    // nothing, while 21 or -21 on one axis does. Yes ends the show after one wait and leaves that
    // picture open; the other answers let all three run and close.
    struct Case {
        int dx, dy;
        int answer;  // 0: no question
        std::size_t sleeps, left;  // pictures waited for, windows left open
    } cases[] = {
        {20, -20, 0, 3, 0},
        {21, 0, IDYES, 1, 1},
        {0, -21, IDNO, 3, 0},
        // Escape or the question's close button: the show goes on, as with No.
        {-21, 21, testkit::kDismissed, 3, 0},
    };
    Preview({{40, 30}, {50, 30}, {60, 30}});
    Area(800, 600);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.dx) + "," + std::to_string(c.dy));
        // The cases share one preview, so the records are emptied and the cursor goes back to its
        // starting point before each show.
        Clock.Sleeps.clear();
        Prompts.clear();
        ::SetCursorPos(300, 300);
        const int cursor = CursorCount();
        std::vector<int> counts;
        Clock.OnSleep = [&](std::size_t n) {
            // Just gathered here and compared after the show, once for each picture waited for.
            counts.push_back(CursorCount());
            // Moved during the first picture; with No, the new place is the
            // reference and staying there asks nothing more.
            if (n == 0) ::SetCursorPos(300 + c.dx, 300 + c.dy);
        };
        if (c.answer) Prompts.answer(c.answer);
        Command(CM_SLIDE_SHOW);
        EXPECT_EQ(Clock.Sleeps.size(), c.sleeps);
        EXPECT_EQ(Prompts.count(), c.answer ? 1u : 0u);
        if (c.answer) {
            EXPECT_EQ(Prompts.last().text, "Die Maus wurde deutlich bewegt!\n \nWollen Sie die Show abbrechen?");
            EXPECT_EQ(Prompts.last().caption, "Meldung");
            EXPECT_EQ(Prompts.last().flags, static_cast<UINT>(MB_YESNO | MB_ICONSTOP));
        }
        // The cursor is hidden during every picture and as before afterwards.
        for (int n : counts) EXPECT_EQ(n, cursor - 1);
        EXPECT_EQ(CursorCount(), cursor);
        EXPECT_FALSE(Client().BatchOpen);
        const std::vector<TWindow*> left = PictureWindows();
        ASSERT_EQ(left.size(), c.left);
        if (!left.empty()) {
            EXPECT_EQ(Caption(left[0]), "1.Bild: " + Tmp.file("pics/p0.bmp"));
            // Closed before the next case, which expects to begin without picture windows and to
            // give its first one the number 1 again.
            left[0]->CloseWindow();
            testkit::pump();
        }
    }
}

// A way out taken while a picture is on view ends the show there, as "Ja"
// would, without the question; the request then waits for the program's loop.
TEST_F(Show, AWayOutDuringAPictureEndsTheShowAndWaits) {
    // Three routes to the same end, each posted to the frame while the first picture waits. As
    // they are posted and not sent, they lie in the queue until somebody looks for them.
    struct Case {
        const char* way;
        UINT msg;
        WPARAM wp;
    } cases[] = {
        {"the frame's close box, Alt+F4", WM_SYSCOMMAND, SC_CLOSE},
        {"a close message", WM_CLOSE, 0},
        {"Beenden", WM_COMMAND, CM_EXIT},
    };
    Preview({{40, 30}, {50, 30}, {60, 30}});
    Area(800, 600);
    const HWND frame = App->GetMainWindow()->GetHandle();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.way);
        Clock.Sleeps.clear();
        Prompts.clear();
        ::SetCursorPos(300, 300);
        const int cursor = CursorCount();
        // The user moves the mouse to the close box, which would ask.
        Clock.OnSleep = [&](std::size_t n) {
            // Acts during the first wait alone. A show that went on would still be caught by the
            // count of sleeps below.
            if (n != 0) return;
            ::PostMessage(frame, c.msg, c.wp, 0);
            ::SetCursorPos(600, 20);
        };
        Command(CM_SLIDE_SHOW);
        EXPECT_EQ(Clock.Sleeps.size(), 1u);
        EXPECT_EQ(Prompts.count(), 0u);
        EXPECT_EQ(CursorCount(), cursor);
        EXPECT_FALSE(Client().BatchOpen);
        // The show may notice the request but must not take it out of the queue: it has to be
        // found here after the show has ended.
        EXPECT_TRUE(win32::close_requested(Window->GetHandle(), CM_EXIT));
        // The first picture stays, as after "Ja".
        const std::vector<TWindow*> left = PictureWindows();
        ASSERT_EQ(left.size(), 1u);
        EXPECT_EQ(Caption(left[0]), "1.Bild: " + Tmp.file("pics/p0.bmp"));
        MSG m;
        // Takes the request out without dispatching it. Otherwise the pump below would deliver it
        // to the frame, and the program would begin to close before the next case.
        while (::PeekMessage(&m, nullptr, c.msg, c.msg, PM_REMOVE)) {
        }
        left[0]->CloseWindow();
        testkit::pump();
    }
}

// ---- the batch conversion ------------------------------------------------------------------------

class Convert : public Show {
protected:
    testkit::ScriptedCommonDialogs Dialogs;

    // Converts into "out/" (made when missing) as type `index`.
    void ConvertInto(int index) {
        std::filesystem::create_directories(Tmp.file("out"));
        // The dialog's answer supplies the folder and the type's number, counted from 1. The name
        // in it does not matter: the files written are named after their pictures.
        Dialogs.file(Tmp.file("out/egal"), static_cast<DWORD>(index));
        Command(CM_CONVERT_ALL);
    }
    std::set<std::string> Written() {
        std::set<std::string> names;
        // Folders are listed as well as files, and the iterator throws when "out" is missing, so
        // it has to be made first.
        for (const auto& e : std::filesystem::directory_iterator(Tmp.file("out")))
            names.insert(e.path().filename().string());
        return names;
    }
    // A JPEG file made from a BMP picture of w x h.
    void Jpeg(const std::string& name, int w, int h) {
        const std::string bmp = Bmp(name + ".tmp.bmp", w, h);
        // The save call takes no bitmap, so it relies on the load just before it; no other load
        // may come between. The BMP is removed afterwards to keep it out of the folder's preview.
        HBITMAP loaded = NViewLibLoad(bmp.c_str(), 0);
        ASSERT_NE(loaded, nullptr);
        ASSERT_EQ(NViewLibSaveAsJPG(90, Tmp.file(name).c_str()), 1);
        ::DeleteObject(loaded);
        std::filesystem::remove(bmp);
    }
    static TSize SizeOf(const std::string& bmp) {
        TDib dib(bmp.c_str());
        // A file that can't be read gives 0 x 0, so a comparison with the expected size fails
        // without touching a bad picture.
        return dib.IsOK() ? TSize(dib.Width(), dib.Height()) : TSize(0, 0);
    }
};

TEST_F(Convert, EachTypeWritesItsFileAndNothingElse) {
    Preview({{40, 30}});
    const std::string source = Tmp.file("pics/p0.bmp");
    // What NViewLib itself writes from the picture, by quality.
    auto reference = [&](int quality) {
        HBITMAP loaded = NViewLibLoad(source.c_str(), 0);
        EXPECT_EQ(NViewLibSaveAsJPG(quality, Tmp.file("ref.jpg").c_str()), 1);
        ::DeleteObject(loaded);
        return Tmp.read("ref.jpg");
    };
    const std::vector<std::string> recent = App->GetFiles();
    struct Case {
        int index;
        std::set<std::string> written;
        int quality;
    } cases[] = {{0, {}, 0},           {1, {"p0.bz2"}, 0},   {2, {"p0.bmp"}, 0},  {3, {"p0.jpg"}, 100},
                 {4, {"p0.jpg"}, 85}, {5, {"p0.jpg"}, 70}, {6, {}, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        // Three types write the same name, p0.jpg. A file left from the case before could make a
        // conversion that wrote nothing look successful.
        std::filesystem::remove_all(Tmp.file("out"));
        if (c.index >= 1 && c.index <= 5) {
            ConvertInto(c.index);
        } else {
            // No dialog entry gives these: the picture is only shown.
            std::filesystem::create_directories(Tmp.file("out"));
            // The direct call goes past the command, so the batch state is set and cleared by hand
            // around it.
            Client().BatchOpen = true;
            TWindow* shown = Window->ConvertPicture(source.c_str(), Tmp.file("out/p0.bmp").c_str(), c.index);
            Client().BatchOpen = false;
            ASSERT_NE(shown, nullptr);
            EXPECT_EQ(PictureWindows(), std::vector<TWindow*>{shown});
            // ConvertPicture hands back a window that is still open for these types. It must be
            // closed here for the check at the end of the loop to find none.
            shown->CloseWindow();
            testkit::pump();
        }
        EXPECT_EQ(Written(), c.written);
        if (c.index == 1) {
            // Unpacked and loaded as a picture, which shows that the pack holds a whole bitmap of
            // the right size.
            ASSERT_TRUE(bz_uncompress_file(Tmp.file("out/p0.bz2").c_str(), Tmp.file("unpacked.bmp").c_str()));
            EXPECT_EQ(SizeOf(Tmp.file("unpacked.bmp")), TSize(40, 30));
            std::filesystem::remove(Tmp.file("unpacked.bmp"));
        }
        if (c.index == 2) {
            EXPECT_EQ(SizeOf(Tmp.file("out/p0.bmp")), TSize(40, 30));
        }
        if (c.quality) {
            EXPECT_EQ(Tmp.read("out/p0.jpg"), reference(c.quality));
        }
        EXPECT_TRUE(PictureWindows().empty());
        EXPECT_FALSE(Client().BatchOpen);
    }
    EXPECT_TRUE(Prompts.record().empty());
    EXPECT_EQ(App->GetFiles(), recent);  // the conversion adds nothing to the recent list
    // The dialog: its caption and types; afterwards the open flags again.
    const std::vector<testkit::FileDialogRecord> asked = Dialogs.files();
    // One dialog for each of the types 1 to 5; the direct calls for 0 and 6 ask nothing.
    ASSERT_EQ(asked.size(), 5u);
    EXPECT_EQ(asked[0].title, "Dateityp und Verzeichnis wählen");
    std::vector<std::string> labels;
    for (const auto& f : asked[0].filters) labels.push_back(f.first);
    EXPECT_EQ(labels, (std::vector<std::string>{"Bitmap (*.bz2)", "Bitmap (*.bmp)", "JPEG best (*.jpg)",
                                                "JPEG hoch (*.jpg)", "JPEG gut (*.jpg)"}));
    // The mask also names OFN_EXPLORER and OFN_FILEMUSTEXIST, so the comparison demands that these
    // two are off while the folder is chosen.
    EXPECT_EQ(asked[0].flags & (OFN_NOVALIDATE | OFN_NOTESTFILECREATE | OFN_EXPLORER | OFN_FILEMUSTEXIST),
              static_cast<DWORD>(OFN_NOVALIDATE | OFN_NOTESTFILECREATE));
    EXPECT_EQ(App->FileData.Flags, static_cast<uint32>(OFN_FILEMUSTEXIST | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT));
}

TEST_F(Convert, CancelledConvertsNothing) {
    Preview({{40, 30}});
    std::filesystem::create_directories(Tmp.file("out"));
    // With "out" as the current folder, a file written there by a relative name despite the cancel
    // would be found too.
    std::filesystem::current_path(Tmp.file("out"));
    Dialogs.cancel_file();
    Command(CM_CONVERT_ALL);
    EXPECT_TRUE(Written().empty());
    EXPECT_EQ(Status(), "Bilder konvertieren");
    EXPECT_EQ(App->FileData.Flags, static_cast<uint32>(OFN_FILEMUSTEXIST | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT));
    EXPECT_TRUE(Prompts.record().empty());
}

TEST_F(Convert, FailuresAreReportedAndTheRestIsConverted) {
    Start();
    Bmp("pics/a.bmp", 40, 30);
    Jpeg("pics/a.jpg", 50, 20);
    Jpeg("pics/b.jpg", 20, 20);
    Bmp("pics/c.bmp", 60, 30);
    Bmp("pics/d.bmp", 70, 30);
    std::filesystem::current_path(Tmp.file("pics"));
    Window = OpenPreview(Tmp.file("pics"));
    ASSERT_NE(Window, nullptr);
    ASSERT_EQ(Window->Thumbnails().size(), 5u);
    // Spoiled after the preview has listed all five pictures, so the failure comes up during the
    // conversion and not while the catalogue is built.
    Tmp.write("pics/b.jpg", "kein Bild");
    // c.bmp cannot be written: a folder with a file in it holds its name.
    Tmp.write("out/c.bmp/alt", "alt");
    // One answer for each failure. The records below also fix their order: the unreadable b.jpg
    // first, then c.bmp, which can't be written.
    Prompts.answer({IDOK, IDOK});
    ConvertInto(2);
    ASSERT_EQ(Prompts.count(), 2u);
    EXPECT_EQ(Prompts.record()[0].text, "Bild kann nicht gelesen werden!");
    EXPECT_EQ(Prompts.record()[0].caption, Tmp.file("pics/b.jpg"));
    EXPECT_EQ(Prompts.record()[1].text, "Bild durch Laden überprüfen");
    EXPECT_EQ(Prompts.record()[1].caption, "Fehlermeldung");
    // a.bmp is written twice: the JPEG's copy (50 x 20) comes second.
    EXPECT_EQ(Written(), (std::set<std::string>{"a.bmp", "c.bmp", "d.bmp"}));
    // The size tells which source was written last: a.bmp itself is 40 x 30.
    EXPECT_EQ(SizeOf(Tmp.file("out/a.bmp")), TSize(50, 20));
    EXPECT_EQ(SizeOf(Tmp.file("out/d.bmp")), TSize(70, 30));
    EXPECT_EQ(Tmp.read("out/c.bmp/alt"), "alt");
    EXPECT_TRUE(PictureWindows().empty());
    EXPECT_FALSE(Client().BatchOpen);
}

TEST_F(Convert, PackingKeepsTheUsersFilesAndReplacesTheOldPack) {
    Preview({{40, 30}});
    // The user's file bears the pack's name without its extension and must keep its content. The
    // old pack is no valid one, so unpacking succeeds below just if it was replaced.
    Tmp.write("out/p0", "Datei des Benutzers");
    Tmp.write("out/p0.bz2", "alt");
    ConvertInto(1);
    EXPECT_EQ(Written(), (std::set<std::string>{"p0", "p0.bz2"}));
    EXPECT_EQ(Tmp.read("out/p0"), "Datei des Benutzers");
    ASSERT_TRUE(bz_uncompress_file(Tmp.file("out/p0.bz2").c_str(), Tmp.file("unpacked.bmp").c_str()));
    EXPECT_EQ(SizeOf(Tmp.file("unpacked.bmp")), TSize(40, 30));
    EXPECT_TRUE(Prompts.record().empty());
}

TDib* FailingConversion(TDib* picture) {
    // Frees the picture although it returns nothing, so after a failure the caller may neither use
    // nor delete the picture it passed in.
    delete picture;
    return nullptr;
}

TEST_F(Convert, AFailedTrueColourConversionPassesThePictureOver) {
    Preview({{40, 30}, {50, 30}});
    // The conversion is a global function pointer, so it has to be put back or later tests would
    // fail with it. No ASSERT stands between the two assignments, as it could leave the test
    // early.
    const limnery::ToTrueColorFn saved = limnery::ToTrueColor;
    limnery::ToTrueColor = &FailingConversion;
    // Two answers for two pictures: the second message shows that the batch went on after the
    // first failure.
    Prompts.answer({IDOK, IDOK});
    ConvertInto(2);
    limnery::ToTrueColor = saved;
    EXPECT_EQ(Prompts.texts(), (std::vector<std::string>{"Umwandlung in TrueColor gescheitert.",
                                                         "Umwandlung in TrueColor gescheitert."}));
    EXPECT_EQ(Prompts.last().caption, "Kein Bild");
    EXPECT_TRUE(Written().empty());
    EXPECT_TRUE(PictureWindows().empty());
}

}  // namespace
