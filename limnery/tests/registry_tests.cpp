// The registry of numbered picture windows, the sizing of picture windows and
// the opening of pictures in windows.
#include <QImage>

#include "editwindow.h"
#include "helpers.h"
#include "panel.h"
#include "viewwindow.h"
#include "win32/window_testing.h"

#include "testkit/environment.h"

using namespace limnery;
using namespace limnery_test;

namespace {

// A list of entries with these numbers, in order.
struct Entries {
    // Slots 0 up to 14 serve the starting numbers; Make() uses slot 15, so a list may start with
    // 15 numbers at most. Head and the links point into this vector, so it must not be resized
    // while the list is in use.
    std::vector<SWindowEntry> Store = std::vector<SWindowEntry>(16);
    SWindowEntry* Head = nullptr;
    // AppendEntry returns the head, which the first append turns from null into &Store[0]. Entry i
    // lies in Store[i], so a test can reach an entry by its position.
    explicit Entries(std::vector<int> numbers) {
        for (std::size_t i = 0; i < numbers.size(); ++i) {
            Store[i].Number = numbers[i];
            Head = AppendEntry(Head, &Store[i]);
        }
    }
    // Gives an entry that is not yet in the list. It is the same slot at each call, so a second
    // call would renumber an entry already inserted.
    SWindowEntry* Make(int number) {
        SWindowEntry* e = &Store[15];
        e->Number = number;
        return e;
    }
    // Reads the Next links alone; a wrong Prev goes unnoticed here, which is why the tests also
    // ask Linked().
    std::vector<int> Forward() const {
        std::vector<int> n;
        for (const SWindowEntry* e = Head; e; e = e->Next) n.push_back(e->Number);
        return n;
    }
    // The back links agree with the forward ones.
    bool Linked() const {
        // Starting from null demands that the head has no predecessor. An empty list counts as
        // linked.
        const SWindowEntry* prev = nullptr;
        for (const SWindowEntry* e = Head; e; prev = e, e = e->Next)
            if (e->Prev != prev) return false;
        return true;
    }
};

}  // namespace

// Numbers count from 1, and the lowest gap wins: {1, 3} gives 2, {2, 3} gives 1 although the gap
// lies before the head, and a list without gaps gives the number after its last.
TEST(Registry, FirstFreeNumber) {
    const struct {
        std::vector<int> numbers;
        int expected;
    } cases[] = {{{}, 1}, {{1, 2, 3}, 4}, {{1, 3}, 2}, {{2, 3}, 1}};
    for (const auto& c : cases) {
        Entries list(c.numbers);
        EXPECT_EQ(FirstFreeNumber(list.Head), c.expected) << ::testing::PrintToString(c.numbers);
    }
}

TEST(Registry, InsertSorted) {
    const struct {
        std::vector<int> numbers;
        int insert;
        std::vector<int> expected;
    } cases[] = {
        {{1, 3}, 2, {1, 2, 3}}, {{1, 3}, 5, {1, 3, 5}}, {{1}, 0, {0, 1}}, {{}, 4, {4}}, {{2, 3}, 1, {1, 2, 3}},
    };
    for (const auto& c : cases) {
        Entries list(c.numbers);
        // The returned head has to be stored: putting 0 before {1}, or 4 into an empty list, makes
        // the new entry the head.
        list.Head = InsertEntrySorted(list.Head, list.Make(c.insert));
        EXPECT_EQ(list.Forward(), c.expected) << c.insert;
        EXPECT_TRUE(list.Linked());
    }
}

TEST(Registry, RemoveHeadMiddleTailAndStranger) {
    for (int which : {0, 1, 2}) {
        Entries list({1, 2, 3});
        // Store[which] carries the number which + 1, so which = 1 takes out number 2 and leaves
        // {1, 3}. With 0 the head itself goes, and the list goes on from the returned one.
        list.Head = RemoveEntry(list.Head, &list.Store[static_cast<std::size_t>(which)]);
        std::vector<int> expected = {1, 2, 3};
        expected.erase(expected.begin() + which);
        EXPECT_EQ(list.Forward(), expected);
        EXPECT_TRUE(list.Linked());
    }
    Entries list({1, 2, 3});
    // The stranger has a number that is in the list but is not a member of it. Removal has to go
    // by address; going by number would leave {1, 3}.
    SWindowEntry stranger;
    stranger.Number = 2;
    list.Head = RemoveEntry(list.Head, &stranger);
    EXPECT_EQ(list.Forward(), (std::vector<int>{1, 2, 3}));
}

// The store is a list whose head TakeFreeEntry changes through its argument. On an empty store it
// makes a block of kEntryBlock entries and hands out one of them.
TEST(Registry, EntryGivenBackLastIsTakenNext) {
    SWindowEntry* store = nullptr;
    SWindowEntry* a = TakeFreeEntry(store);
    SWindowEntry* b = TakeFreeEntry(store);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    store = AppendEntry(store, a);
    store = AppendEntry(store, b);
    // Entries come off the tail, the end where AppendEntry puts them: b was given back last and is
    // taken first, then a.
    EXPECT_EQ(TakeFreeEntry(store), b);
    EXPECT_EQ(TakeFreeEntry(store), a);
    // A whole block is used before the next one is made.
    int taken = 2;
    while (store) TakeFreeEntry(store), ++taken;
    // The count starts at 2 for a and b. The loop looks at the store before each take, so it stops
    // when the block is used up and does not cause a second one.
    EXPECT_EQ(taken, kEntryBlock);
}

// Negative zoom halves, positive doubles. Halving -7 gives -4 and not -3, as the shift rounds
// downwards. A zoom of 40 either way acts like 30, since shifting a 32-bit int by its width or
// more is undefined in C++.
TEST(Sizing, ShiftByZoom) {
    EXPECT_EQ(ShiftByZoom(100, -1), 50);
    EXPECT_EQ(ShiftByZoom(100, 1), 200);
    EXPECT_EQ(ShiftByZoom(-7, -1), -4);  // arithmetic
    EXPECT_EQ(ShiftByZoom(1, 40), 1 << 30);
    EXPECT_EQ(ShiftByZoom(1 << 30, -40), 1);
}

// Both sides are halved together until they fit the screen less 16 across and less 36 down. On
// 1024x768 the limit is 1008x732: 2000x1500 becomes 1000x750, still too high, then 500x375. One
// unit too many in either direction halves both sides, and odd sizes round down, 1009 to 504. No
// side ends below 8, which also settles the 10x10 screen where nothing would fit.
TEST(Sizing, FitToScreen) {
    const struct {
        int w, h, sw, sh, ew, eh;
    } cases[] = {
        {2000, 1500, 1024, 768, 500, 375}, {4, 4, 1024, 768, 8, 8},   {1008, 732, 1024, 768, 1008, 732},
        {1009, 100, 1024, 768, 504, 50},   {100, 733, 1024, 768, 50, 366}, {3000, 3000, 10, 10, 8, 8},
    };
    for (const auto& c : cases) {
        const TSize s = FitToScreen(c.w, c.h, c.sw, c.sh);
        EXPECT_EQ(s.cx, c.ew) << c.w << "x" << c.h;
        EXPECT_EQ(s.cy, c.eh) << c.w << "x" << c.h;
    }
}

// ---- picture windows ------------------------------------------------------------------------------

TEST_F(Program, NumbersAreReusedAndKept) {
    Start();
    TWindow* w[4];
    for (int i = 0; i < 3; ++i) w[i] = Client().OpenViewWindow(Picture(4, 4), nullptr, "x");
    EXPECT_EQ(Numbers(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(Caption(w[0]), "1.Bild: x");
    // Closing the second window frees number 2, and the pump lets pending messages run before the
    // next window asks for a number. w[1] is not used after this.
    w[1]->CloseWindow();
    testkit::pump();
    w[3] = Client().OpenEditWindow(Picture(4, 4), nullptr, "y");
    EXPECT_EQ(Numbers(), (std::vector<int>{1, 2, 3}));
    // Viewing and editing windows draw on the same numbers, so the editing window fills the gap
    // while the third window keeps its 3.
    EXPECT_EQ(Caption(w[3]), "2.Bild: y");
    EXPECT_EQ(Caption(w[2]), "3.Bild: x");
    // 15 stacks them by number: the highest ends on top.
    Client().EvCommand(15, nullptr, 0);
    EXPECT_EQ(Client().GetActiveMDIChild(), w[2]);
    Client().EvCommand(14, nullptr, 0);
    // 14 stacks the other way round, so number 1 ends on top.
    EXPECT_EQ(Client().GetActiveMDIChild(), w[0]);
}

// The picture is scaled by the zoom first, then the extras are added. 200x100 at zoom -1 is
// 100x50; the strip makes the height 76 and widens the window to 364. At zoom 1 the 400 is already
// wider than the strip and stays. Text mode adds 100 to the height, with or without the strip's
// 26.
TEST_F(Program, ClientSizeFollowsThePicture) {
    Start();
    const struct {
        int w, h, zoom, mode, panel;
        bool edit;
        int cw, ch;
    } cases[] = {
        {2000, 1500, 0, 1, 0, false, 500, 375},  // view-only window: nothing added
        {200, 100, -1, 1, 1, true, 364, 76},     // strip 26, and as wide as the strip
        {200, 100, 1, 1, 1, true, 400, 226},
        {200, 100, 0, 4, 1, true, 364, 226},     // text mode with the strip: 126
        {200, 100, 0, 8, 0, true, 200, 200},     // text mode without the strip
    };
    for (const auto& c : cases) {
        ParamInits source;
        source.ZoomShift = c.zoom;
        source.EditMode = c.mode;
        source.PanelFlags = c.panel;
        TWindow* w = c.edit ? Client().OpenEditWindow(Picture(c.w, c.h), &source, "p")
                            : Client().OpenViewWindow(Picture(c.w, c.h), &source, "p");
        ASSERT_TRUE(w);
        const TRect r = w->GetClientRect();
        EXPECT_EQ(r.Width(), c.cw) << c.w << "x" << c.h << " zoom " << c.zoom << " mode " << c.mode;
        EXPECT_EQ(r.Height(), c.ch) << c.w << "x" << c.h << " zoom " << c.zoom << " mode " << c.mode;
    }
}

// However small the picture, its window keeps a usable caption (the
// system's smallest track width) and an editing window its whole tool
// strip; the picture sits at the top left, the rest in the background.
TEST_F(Program, SmallPicturesGetUsableWindows) {
    Start();
    const struct {
        int w, h;
        bool edit;
        int panel;
    } cases[] = {
        {1, 1, false, 0}, {1, 1, true, 1}, {1, 1, true, 0}, {40, 3, true, 1}, {90, 90, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << (c.edit ? " edit" : " view") << " " << c.panel);
        ParamInits source;
        source.PanelFlags = c.panel;
        TWindow* w = c.edit ? Client().OpenEditWindow(Picture(c.w, c.h), &source, "p")
                            : Client().OpenViewWindow(Picture(c.w, c.h), &source, "p");
        ASSERT_TRUE(w);
        testkit::pump();
        // Measured on the outer window, as the track width includes the frame; the checks below
        // use the client area.
        EXPECT_GE(w->GetWindowRect().Width(), GetSystemMetrics(SM_CXMINTRACK));
        const TRect client = w->GetClientRect();
        if (c.edit && c.panel) {
            // Exactly the strip's width, since the pictures shown with a strip here are 1 and 40
            // wide, narrower than the strip.
            EXPECT_EQ(client.Width(), TBildDialog::StripWidth());
            auto* panel = dynamic_cast<TBildMdiChild*>(w)->Panel;
            ASSERT_TRUE(panel);
            for (TButton* b : panel->Buttons) {
                // Both rectangles are in screen coordinates, so the right edges compare directly.
                const TRect r = b->GetWindowRect(), p = panel->GetWindowRect();
                EXPECT_LE(r.right, p.right) << b->GetId();
            }
        }
        // In an editing window the view belongs to the panel, in a viewing window to the child
        // itself.
        TBildBase* view = c.edit ? dynamic_cast<TBildMdiChild*>(w)->Panel->View : dynamic_cast<TPicMdiChild*>(w)->View;
        ASSERT_TRUE(view);
        const QImage img = win32::testing::window_image(view->GetHandle(), false);
        ASSERT_EQ(img.width(), client.Width());
        // The picture's top row is its last in memory.
        EXPECT_EQ(img.pixel(0, 0) & 0xFFFFFF, qRgb(99, ((c.h - 1) * 5) & 0xFF, 0) & 0xFFFFFF);
        if (img.width() > c.w) {
            const COLORREF menu = GetSysColor(COLOR_MENU);
            // The last pixel of the top row lies right of the picture. A COLORREF has red in its
            // low byte and a QRgb has it higher up, so the colour is rebuilt from its parts.
            EXPECT_EQ(img.pixel(img.width() - 1, 0) & 0xFFFFFF,
                      qRgb(GetRValue(menu), GetGValue(menu), GetBValue(menu)) & 0xFFFFFF);
        }
        w->CloseWindow();
        testkit::pump();
    }
}

TEST_F(Program, BatchViewWindowsAreHiddenOverviews) {
    Start();
    TWindow* first = Client().OpenEditWindow(Picture(8, 8), nullptr, "a");
    // A maximised child is already there, so the batch window must stay hidden even beside one.
    dynamic_cast<TMDIChild*>(first)->ShowWindow(SW_MAXIMIZE);
    testkit::pump();
    Client().BatchOpen = true;
    auto* w = dynamic_cast<TPicMdiChild*>(Client().OpenViewWindow(Picture(8, 8), nullptr, "b"));
    // Switched off before the checks, so a failing ASSERT does not leave the batch mode on.
    Client().BatchOpen = false;
    ASSERT_TRUE(w);
    EXPECT_FALSE(w->IsWindowVisible());
    EXPECT_EQ(w->Params.ViewFlag, 1);
    EXPECT_EQ(w->Params.PanelFlags, 0);
}

TEST_F(Program, NinthEditingWindowWarnsAndOpens) {
    Start();
    // The three viewing windows show that the limit counts editing windows: eleven windows are
    // open before the first warning.
    for (int i = 0; i < 3; ++i) Client().OpenViewWindow(Picture(4, 4), nullptr, "v");
    for (int i = 0; i < 8; ++i) Client().OpenEditWindow(Picture(4, 4), nullptr, "e");
    EXPECT_EQ(Prompts.count(), 0u);
    // Queued beforehand, because the prompt comes up inside the OpenEditWindow call.
    Prompts.answer(IDOK);
    EXPECT_TRUE(Client().OpenEditWindow(Picture(4, 4), nullptr, "e"));
    ASSERT_EQ(Prompts.count(), 1u);
    EXPECT_EQ(Prompts.last().caption, "Absturzgefahr");
    EXPECT_EQ(Prompts.last().flags & MB_ICONMASK, MB_ICONSTOP);
    // The number in the text includes the window being opened, in agreement with EditWindowCount
    // afterwards.
    EXPECT_NE(Prompts.last().text.find("Es sind schon 9 Bearbeitungsfenster offen."), std::string::npos);
    EXPECT_EQ(Client().EditWindowCount, 9);
}


TEST_F(Program, NoEntryNoWindowAndThePictureGoes) {
    Start();
    auto* shared = new CountedDib;
    TWindow* a = Client().OpenEditWindow(shared, nullptr, "a");
    ASSERT_TRUE(a);
    // With the free entries set aside, the next window has to allocate a block, and that is what
    // fails below. They are put back at the end so that the store is as it was.
    SWindowEntry* saved = FreeEntries();
    FreeEntries() = nullptr;
    CountedDib::Deleted = 0;
    {
        auto faults = testkit::AllocFaults::fail_nth(1, UINT64_MAX);
        // The picture passes to the call even when no window comes of it, so the failed open
        // deletes it.
        EXPECT_EQ(Client().OpenEditWindow(new CountedDib, nullptr, "b"), nullptr);
        EXPECT_EQ(CountedDib::Deleted, 1);
        EXPECT_EQ(Client().OpenViewWindow(shared, nullptr, "c"), nullptr);
        EXPECT_EQ(CountedDib::Deleted, 1);  // window a still shows it
    }
    FreeEntries() = saved;
    // The failed opens leave nothing in the registry; window a still has number 1.
    EXPECT_EQ(Numbers(), (std::vector<int>{1}));
}
