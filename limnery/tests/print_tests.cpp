// The window printout and the print preview.
#include "helpers.h"

#include "owl/buttonga.h"
#include "owl/printer.h"
#include "owl/textgadg.h"
#include "printing.h"
#include "testkit/print_scripts.h"

using namespace limnery;
using namespace limnery_test;

namespace {

// A window that records what it sees while it paints into a printer DC.
class Probe : public TWindow {
public:
    // The printer is optional: without one the paint leaves the page numbers at 0. The place and
    // size go into Attr here because Create reads them from there.
    explicit Probe(TPrinter* printer = nullptr) : TWindow(static_cast<TWindow*>(nullptr)), Printer(printer) {
        Attr.X = 40, Attr.Y = 30, Attr.W = 300, Attr.H = 200;
    }
    // What one paint into a printer DC saw. The checks run after the printout has put the window
    // back, so the values have to be copied during the paint.
    struct Seen {
        TSize Client, WindowExt;
        int From = 0, To = 0;
        int LineHeight = 0;
    };
    // A paint on the screen is only counted, so the tests can tell whether redrawing works again
    // after a printout. Only a paint into a printer DC adds an entry to Pages.
    void Paint(TDC& dc, bool, TRect&) override {
        if (!dynamic_cast<TPrintDC*>(&dc)) {
            ++ScreenPaints;
            return;
        }
        Seen s;
        s.Client = GetClientRect().Size();
        dc.GetWindowExt(s.WindowExt);
        // The page being printed can be read from the shared set-up only while it paints;
        // afterwards the range from the dialog is back there.
        if (Printer) s.From = Printer->GetSetup().FromPage, s.To = Printer->GetSetup().ToPage;
        // Measured in the DC being printed on, so the height is in the units of its mapping, the
        // same ones the page height of 744 is in. The font is deselected again so that the DC does
        // not keep it.
        if (Font) {
            dc.SelectObject(*Font);
            TEXTMETRIC tm{};
            if (dc.GetTextMetrics(tm)) s.LineHeight = tm.tmHeight + tm.tmExternalLeading;
            dc.RestoreFont();
        }
        Pages.push_back(s);
    }
    // Keeps the whole series of sizes, as the printout resizes the window for the page and back
    // again, and the size at the end alone would not show that.
    void EvSize(uint type, TSize& size) override {
        TWindow::EvSize(type, size);
        Sizes.push_back(size);
    }
    // With MaxY at 0 the structure stays as it came, which stands for a window that does not
    // answer the query.
    void EvGetMinMaxInfo(MINMAXINFO& info) override {
        if (MaxY) info.ptMaxSize.y = MaxY;
    }
    // A null answer makes the page count fall back on Arial -12, which PageCountFromTheLineHeight
    // compares with the same font set explicitly.
    HFONT EvGetFont() override { return Font ? static_cast<HFONT>(Font->GetHandle()) : nullptr; }

    TPrinter* Printer;
    std::unique_ptr<TFont> Font;
    int MaxY = 0;
    int ScreenPaints = 0;
    std::vector<Seen> Pages;
    std::vector<TSize> Sizes;
};

// Prints a Probe on a fake device without a dialog. A page of 3300 x 4650 dots at 600 dpi is 5.5 x
// 7.75 inches, which makes 528 x 744 pixels at the screen's 96 dpi.
class PrintoutTest : public ::testing::Test {
protected:
    // The order of these members matters: Window is given the address of Printer, and Out,
    // declared last, points to both and so is destroyed before them.
    testkit::FixedScreen Screen{1024, 768, 32};
    TFakePrintDevice Device{TSize(3300, 4650), 600, 600};
    TPrinter Printer;
    Probe Window{&Printer};
    void SetUp() override {
        ASSERT_TRUE(Window.Create());
        Window.ShowWindow(SW_SHOW);
        testkit::pump();
    }
    // Prints pages 1 to `to` (all pages when 0) without a dialog.
    TApxPrintout& Print(int from = 0, int to = 0) {
        // The set-up outlives a single print, so the flag has to be cleared as well as set;
        // otherwise printing all pages after Print(1, 1) would still be held to page 1.
        TPrintDialog::TData& d = Printer.GetSetup();
        if (to) d.Flags |= PD_PAGENUMS, d.FromPage = from, d.ToPage = to;
        else d.Flags &= ~PD_PAGENUMS;
        // Replaces the printout of the call before, so a reference returned earlier is no longer
        // valid after this.
        Out = std::make_unique<TApxPrintout>(&Printer, "probe", &Window, true);
        Printer.Print(nullptr, *Out, false);
        return *Out;
    }
    std::unique_ptr<TApxPrintout> Out;
};

}  // namespace

TEST_F(PrintoutTest, TheWindowReadsThePageInScreenPixelsAndComesBackUntouched) {
    const TRect before = Window.GetWindowRect();
    const TRect client = Window.GetClientRect();
    // Drops the sizes from creating and showing the window, so that front() below is the first one
    // the printout sets.
    Window.Sizes.clear();
    Print();
    ASSERT_EQ(Device.Pages.size(), 1u);
    ASSERT_EQ(Window.Pages.size(), 1u);
    EXPECT_EQ(Window.Pages[0].Client, TSize(528, 744));
    EXPECT_EQ(Window.Pages[0].WindowExt, TSize(528, 744));
    // Each page: its size, then the window's own again (also for the line count).
    ASSERT_GE(Window.Sizes.size(), 2u);
    EXPECT_EQ(Window.Sizes.front(), TSize(528, 744));
    EXPECT_EQ(Window.Sizes.back(), client.Size());
    EXPECT_EQ(Window.GetWindowRect(), before);
    EXPECT_EQ(Window.GetClientRect(), client);
    // Redrawing is on again.
    Window.ScreenPaints = 0;
    // Invalidate and UpdateWindow lead to one paint at once if redrawing is on; had the printout
    // left it off, the count would stay 0.
    Window.Invalidate();
    Window.UpdateWindow();
    EXPECT_EQ(Window.ScreenPaints, 1);
}

TEST_F(PrintoutTest, PageCountFromTheLineHeight) {
    // No answer to the size query: one page.
    Print();
    EXPECT_EQ(Printer.GetSetup().MaxPage, 1);
    EXPECT_EQ(Device.Pages.size(), 1u);

    // A window of 32000 pixels in its own font.
    Window.MaxY = 32000;
    Window.Font = std::make_unique<TFont>("Arial", -40);
    Window.Pages.clear();
    // One page is enough to record the line height; MaxPage still holds the count for the whole
    // window.
    Print(1, 1);
    ASSERT_EQ(Window.Pages.size(), 1u);
    const int own = Window.Pages[0].LineHeight;
    ASSERT_GT(own, 20);
    // Lines per page are the page height divided by the line height, rounded to nearest by MulDiv;
    // the window's height is then divided by that number, plus one. If the line height were 46,
    // 744 / 46 would give 16 lines and 32000 / 16 + 1 = 2001 pages.
    EXPECT_EQ(Printer.GetSetup().MaxPage, 32000 / ::MulDiv(744, 1, own) + 1);

    // Without a font: Arial -12, lines much closer.
    Window.Font.reset();
    Print(1, 1);
    const int withArial = Printer.GetSetup().MaxPage;
    Window.Font = std::make_unique<TFont>("Arial", -12);
    Window.Pages.clear();
    Print(1, 1);
    ASSERT_EQ(Window.Pages.size(), 1u);
    EXPECT_EQ(withArial, 32000 / ::MulDiv(744, 1, Window.Pages[0].LineHeight) + 1);
    // Closer lines mean more of them on a page, and so fewer pages.
    EXPECT_LT(withArial, 32000 / ::MulDiv(744, 1, own) + 1);

    // A font higher than the page: one line a page.
    Window.Font = std::make_unique<TFont>("Arial", -2000);
    // 744 / 2000 rounds to 0 lines, which is raised to 1 so that nothing is divided by zero: 32000
    // / 1 + 1 = 32001.
    Print(1, 1);
    EXPECT_EQ(Printer.GetSetup().MaxPage, 32001);
}

TEST(PrintLines, HeightAndCount) {
    TEXTMETRIC tm{};
    tm.tmHeight = 14, tm.tmExternalLeading = 2;
    EXPECT_EQ(PrintLineHeight(true, tm), 16);
    // 10 is the fallback height, used when the metrics could not be read and also when they are
    // all zero, as below.
    EXPECT_EQ(PrintLineHeight(false, tm), 10);
    tm = TEXTMETRIC{};
    EXPECT_EQ(PrintLineHeight(true, tm), 10);
    // The last three rows are the edges: a line higher than the page, a page without height and a
    // line height of 0 all give one line, so the result can be used as a divisor.
    struct Case {
        int page, line, lines;
    } cases[] = {{744, 12, 62}, {600, 10, 60}, {744, 2000, 1}, {0, 10, 1}, {744, 0, 1}};
    for (const Case& c : cases) EXPECT_EQ(PrintLinesPerPage(c.page, c.line), c.lines) << c.page << " " << c.line;
    // 32000 pixels at 60 lines a page.
    EXPECT_EQ(32000 / PrintLinesPerPage(600, 10) + 1, 534);
}

TEST_F(PrintoutTest, EachPagePaintsWithItsNumberAndTheDialogValuesComeBack) {
    Window.MaxY = 32000;
    // The window is made high enough for pages 2 to 4 to exist. While each one paints, FromPage
    // and ToPage both hold its number: 2, 3 and 4 in turn.
    Print(2, 4);
    ASSERT_EQ(Window.Pages.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Window.Pages[i].From, 2 + i);
        EXPECT_EQ(Window.Pages[i].To, 2 + i);
    }
    // The range chosen before printing is back, so a later dialog would not start from the last
    // page painted.
    EXPECT_EQ(Printer.GetSetup().FromPage, 2);
    EXPECT_EQ(Printer.GetSetup().ToPage, 4);
    EXPECT_EQ(Device.Pages.size(), 3u);
}

TEST_F(PrintoutTest, DialogInfoSetsTheMinimumAndNoSelection) {
    TApxPrintout p(&Printer, "t", &Window);
    // The odd starting values show which arguments are written: the minimum becomes 1 and the
    // start of the selection 0, while 9 and 5 stay as passed in.
    int minPage = 7, maxPage = 9, selFrom = 3, selTo = 5;
    p.GetDialogInfo(minPage, maxPage, selFrom, selTo);
    EXPECT_EQ(minPage, 1);
    EXPECT_EQ(maxPage, 9);
    EXPECT_EQ(selFrom, 0);
    EXPECT_EQ(selTo, 5);
    EXPECT_EQ(p.MapMode, MM_ANISOTROPIC);
    TPrintDialog::TData& d = Printer.GetSetup();
    // HasPage goes by the range in the printer's set-up, both ends included, so 2 and 4 are pages
    // while 1 and 5 are not.
    d.MinPage = 2, d.MaxPage = 4;
    for (int page : {1, 2, 4, 5}) EXPECT_EQ(p.HasPage(page), page >= 2 && page <= 4) << page;
}

// ---- the preview ---------------------------------------------------------------------------------

TEST(PreviewLayout, TheWholePageFitsTheClient) {
    // The percentage is the page's other side times 95 over the side that is tied to the client:
    // 4800 * 95 / 6600 = 69, and 6600 * 95 / 4800 = 130. In the last row a height of 770 would
    // need a width of 531 where only 370 are free, so the right edge is tied instead and the
    // height becomes 481.
    struct Case {
        TSize client, extent;
        bool bottom;
        int percent;  // of the other side
    } cases[] = {
        {{800, 600}, {4800, 6600}, true, 69},
        {{800, 400}, {4800, 6600}, true, 69},
        {{800, 600}, {6600, 4800}, false, 69},
        {{400, 800}, {4800, 6600}, false, 130},
    };
    testkit::FixedScreen screen{1024, 768, 32};
    for (const Case& c : cases) {
        TLayoutWindow client(nullptr);
        client.Attr.Style = WS_OVERLAPPEDWINDOW;
        client.Attr.W = 1000, client.Attr.H = 1000;
        ASSERT_TRUE(client.Create());
        TRect outer = client.GetWindowRect(), inner = client.GetClientRect();
        // The frame's share is the outer size less the inner one; adding it gives the client
        // exactly the size of the case.
        client.MoveWindow(0, 0, c.client.cx + outer.Width() - inner.Width(), c.client.cy + outer.Height() - inner.Height());
        ASSERT_EQ(client.GetClientRect().Size(), c.client);
        auto* page = new TWindow(&client);
        page->Create();
        TLayoutMetrics m = PageMetrics(page, c.extent, c.client, 15, 95);
        EXPECT_EQ(m.Height.MyEdge == lmBottom, c.bottom);
        client.SetChildLayoutMetrics(*page, m);
        client.Layout();
        TRect r;
        ASSERT_TRUE(client.GetLayoutRect(*page, r));
        EXPECT_EQ(r.TopLeft(), TPoint(15, 15));
        if (c.bottom) {
            EXPECT_EQ(r.bottom, c.client.cy - 15);
            EXPECT_EQ(r.Width(), r.Height() * c.percent / 100);
        } else {
            EXPECT_EQ(r.right, c.client.cx - 15);
            EXPECT_EQ(r.Height(), r.Width() * c.percent / 100);
        }
        EXPECT_TRUE(TRect(15, 15, c.client.cx - 15, c.client.cy - 15).Contains(r))
            << c.client.cx << "x" << c.client.cy << " " << c.extent.cx << "x" << c.extent.cy;
    }
}

namespace {

// Runs the preview in a whole program on a fake 8 x 11 inch page. The device is set up before the
// program starts, and so before EnsurePrinter looks for a printer.
class PreviewTest : public Program {
protected:
    std::unique_ptr<TFakePrintDevice> Device;
    TApxPreviewWin* Preview = nullptr;
    void SetUp() override {
        Device = std::make_unique<TFakePrintDevice>(TSize(4800, 6600), 600, 600);
        Start();
    }
    void TearDown() override {
        // The preview goes before the program whose main window and printer it uses. Tests that
        // delete it themselves set the pointer to null, which makes this harmless.
        delete Preview;
        Program::TearDown();
    }
    // A preview of a picture window with `pages` pages.
    void Open(int pages, TWindow* window = nullptr) {
        if (!window) {
            ASSERT_TRUE(Client().OpenViewWindow(Picture(40, 30), nullptr, "v"));
            testkit::pump();
            window = Client().GetActiveMDIChild()->GetClientWindow();
        }
        App->EnsurePrinter();
        Preview = new TApxPreviewWin(App->GetMainWindow(), App->Printer, window, "Print Preview",
                                     new TLayoutWindow(nullptr));
        Preview->Attr.W = 800, Preview->Attr.H = 600;
        ASSERT_TRUE(Preview->Create());
        // The tests choose the page count directly through the shared set-up, whatever the window
        // would need; the step and two-page commands go by it.
        App->Printer->GetSetup().MaxPage = pages;
        testkit::pump();
    }
    bool Enabled(uint id) {
        // Asks the way a menu or button does. A command nobody handles counts as not enabled.
        TCommandEnabler ce(id);
        Preview->RouteCommandEnable(ce);
        return ce.GetHandled() && ce.IsEnabled();
    }
    // Goes straight to the handler without asking Enabled, so a test can also send a command that
    // is greyed at the moment.
    void Command(uint id) { Preview->EvCommand(id, nullptr, 0); }
    std::string Text() {
        auto* t = dynamic_cast<TTextGadget*>(Preview->SpeedBar->GadgetWithId(24504));
        return t ? t->GetText() : "?";
    }
    std::pair<int, int> Shown() {
        // -1 means there is no second page window, while 0 is a second window with no page of the
        // document in it.
        return {Preview->Page1->GetPageNumber(), Preview->Page2 ? Preview->Page2->GetPageNumber() : -1};
    }
};

}  // namespace

TEST_F(PreviewTest, SpeedBarAndStart) {
    Open(1);
    // Gadgets with id 0 take up places too, so 24502 and 24503 are found at indexes 3 and 4 below.
    const std::vector<int> ids = {24500, 24501, 0, 24502, 24503, 0, 24504, 0, 24337, 0, 24505};
    const auto& gadgets = Preview->SpeedBar->GetGadgets();
    ASSERT_EQ(gadgets.size(), ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(gadgets[i]->GetId(), ids[i]) << i;
    auto* one = dynamic_cast<TButtonGadget*>(gadgets[3]);
    auto* two = dynamic_cast<TButtonGadget*>(gadgets[4]);
    ASSERT_TRUE(one && two);
    EXPECT_EQ(one->GetButtonType(), TButtonGadget::Exclusive);
    EXPECT_EQ(one->GetButtonState(), TButtonGadget::Down);
    EXPECT_EQ(two->GetButtonState(), TButtonGadget::Up);
    EXPECT_EQ(Text(), "Page 1");
    char caption[256] = {}, main[256] = {};
    Preview->GetWindowText(caption, sizeof caption);
    App->GetMainWindow()->GetWindowText(main, sizeof main);
    // Open passes "Print Preview" as the title, but the window carries the main window's caption,
    // as it stands in for that window.
    EXPECT_STREQ(caption, main);
    EXPECT_EQ(Preview->Attr.Style & WS_CHILD, 0u);
    EXPECT_FALSE(Preview->IsWindowVisible());
    EXPECT_EQ(*Preview->PrintExtent, TSize(4800, 6600));
    EXPECT_FALSE(Enabled(24500));
    EXPECT_FALSE(Enabled(24501));
    EXPECT_TRUE(Enabled(24503));
    EXPECT_TRUE(Enabled(24337));
    // The page lies inside the client less the margins.
    TRect r;
    ASSERT_TRUE(Preview->Client->GetLayoutRect(*Preview->Page1, r));
    const TRect c = Preview->Client->GetClientRect();
    EXPECT_TRUE(TRect(15, 15, c.right - 15, c.bottom - 15).Contains(r));
}

TEST_F(PreviewTest, OnePageDocumentInTwoPages) {
    Open(1);
    Command(24503);
    // Page 2 does not exist, so the second window gets number 0, and both ToPage and the text stay
    // at page 1.
    EXPECT_EQ(Shown(), std::make_pair(1, 0));
    EXPECT_EQ(Preview->ToPage, 1);
    EXPECT_EQ(Text(), "Page 1");
}

TEST_F(PreviewTest, TwoPagesStepBackFromTheLastPage) {
    struct Case {
        int on;
        std::pair<int, int> shown;
        const char* text;
    } cases[] = {{5, {4, 5}, "Page 4 - 5"}, {2, {2, 3}, "Page 2 - 3"}};
    // From page 5 of 5 the pair would be 5 and 6, so it moves back to 4 and 5; from page 2 it
    // simply becomes 2 and 3.
    for (const Case& c : cases) {
        Open(5);
        for (int i = 1; i < c.on; ++i) Command(24501);
        ASSERT_EQ(Preview->FromPage, c.on);
        Command(24503);
        EXPECT_EQ(Shown(), c.shown) << c.on;
        EXPECT_EQ(Preview->FromPage, c.shown.first);
        EXPECT_EQ(Preview->ToPage, c.shown.second);
        EXPECT_EQ(Text(), c.text);
        // The second page sits right of the first, as high.
        TRect r1, r2;
        ASSERT_TRUE(Preview->Client->GetLayoutRect(*Preview->Page1, r1));
        ASSERT_TRUE(Preview->Client->GetLayoutRect(*Preview->Page2, r2));
        EXPECT_EQ(r2.left, r1.right + 30);
        EXPECT_EQ(r2.top, r1.top);
        EXPECT_EQ(r2.Size(), r1.Size());
        // Every case needs a fresh program: the preview goes first, then the windows, then the
        // application. Starting again after the last case too leaves TearDown a running program.
        delete Preview;
        Preview = nullptr;
        testkit::close_all_windows();
        App.reset();
        Argv.clear();
        Start();
    }
}

TEST_F(PreviewTest, NextInTwoPagesAndBackToOne) {
    Open(5);
    Command(24501);
    Command(24503);
    ASSERT_EQ(Shown(), std::make_pair(2, 3));
    Command(24501);
    EXPECT_EQ(Shown(), std::make_pair(3, 4));
    EXPECT_TRUE(Enabled(24501));
    Command(24501);
    EXPECT_EQ(Shown(), std::make_pair(4, 5));
    EXPECT_EQ(Text(), "Page 4 - 5");
    EXPECT_FALSE(Enabled(24501));
    // Sent although the command is greyed: the handler itself must also stop at the last pair.
    Command(24501);
    EXPECT_EQ(Shown(), std::make_pair(4, 5));
    EXPECT_TRUE(Enabled(24500));
    Command(24500);
    EXPECT_EQ(Shown(), std::make_pair(3, 4));
    // Going back to one page keeps the first page of the pair, 3 of 3 and 4.
    Command(24502);
    EXPECT_EQ(Preview->Page2, nullptr);
    EXPECT_EQ(Preview->ToPage, Preview->FromPage);
    EXPECT_EQ(Text(), "Page 3");
    Command(24502);  // nothing to take away
    EXPECT_EQ(Text(), "Page 3");
}

TEST_F(PreviewTest, ThePageKeepsFittingAsTheWindowChangesSize) {
    Open(1);
    for (TSize size : {TSize(900, 400), TSize(400, 900), TSize(1000, 700)}) {
        Preview->MoveWindow(0, 0, size.cx, size.cy, true);
        TRect r;
        ASSERT_TRUE(Preview->Client->GetLayoutRect(*Preview->Page1, r));
        const TRect c = Preview->Client->GetClientRect();
        EXPECT_TRUE(TRect(15, 15, c.right - 15, c.bottom - 15).Contains(r)) << size.cx << "x" << size.cy;
        // Being inside the margins is not enough, as a tiny page would be too: one edge has to
        // reach its margin, so the page is as large as it can be.
        EXPECT_TRUE(r.right == c.right - 15 || r.bottom == c.bottom - 15) << size.cx << "x" << size.cy;
    }
}

TEST_F(PreviewTest, ALandscapePageGreysTwoPages) {
    // Set before Open, because the preview takes the page's size from the device when it is
    // created. Three pages make sure that the shape, not the page count, greys the command.
    Device->Info.PageSize = TSize(6600, 4800);
    Open(3);
    EXPECT_FALSE(Enabled(24503));
    TRect r;
    ASSERT_TRUE(Preview->Client->GetLayoutRect(*Preview->Page1, r));
    const TRect c = Preview->Client->GetClientRect();
    EXPECT_TRUE(TRect(15, 15, c.right - 15, c.bottom - 15).Contains(r));
}

namespace {
// Paints its top-left quarter of the page red.
class Quarter : public TWindow {
public:
    Quarter() : TWindow(static_cast<TWindow*>(nullptr)) {}
    void Paint(TDC& dc, bool, TRect&) override {
        // The size has to be the page's, not the window's own, for the red to end at half the page
        // in each direction.
        TRect r = GetClientRect();
        dc.FillRect(TRect(0, 0, r.Width() / 2, r.Height() / 2), TBrush(TColor(255, 0, 0)));
    }
};
}  // namespace

TEST_F(PreviewTest, ThePageShowsTheWindowMappedOntoIt) {
    Quarter window;
    ASSERT_TRUE(window.Create());
    Open(1, &window);
    Preview->ShowWindow(SW_SHOW);
    testkit::pump();
    Preview->Page1->UpdateWindow();
    const TRect r = Preview->Page1->GetClientRect();
    const HWND page = Preview->Page1->GetHandle();
    // The mask leaves the three colour bytes. Red is the lowest of them in a COLORREF, so the
    // brush's 255, 0, 0 reads as 0x0000FF.
    auto at = [&](int x, int y) { return testkit::backing_pixel(page, x, y) & 0xFFFFFF; };
    EXPECT_EQ(at(r.right / 4, r.bottom / 4), 0x0000FFu);
    // The points lie 3 pixels to either side of the halves, which leaves room for rounding in the
    // mapping.
    EXPECT_EQ(at(r.right / 2 - 3, r.bottom / 2 - 3), 0x0000FFu);
    EXPECT_EQ(at(r.right / 2 + 3, r.bottom / 4), 0xFFFFFFu);
    EXPECT_EQ(at(r.right / 4, r.bottom / 2 + 3), 0xFFFFFFu);
    EXPECT_EQ(at(r.right * 3 / 4, r.bottom * 3 / 4), 0xFFFFFFu);
    // Deleted here and not in TearDown, as the window it shows is a local that is gone by then.
    delete Preview;
    Preview = nullptr;
}

TEST_F(PreviewTest, DoneAndTheCloseBoxEndTheLoopWithCancel) {
    for (UINT msg : {UINT(WM_COMMAND), UINT(WM_CLOSE)}) {
        Open(1);
        // Posted before the loop starts, so that BeginModal finds the message waiting; a sent one
        // would be handled before there was a loop to end.
        Preview->PostMessage(msg, msg == WM_COMMAND ? 24505 : 0, 0);
        EXPECT_EQ(App->BeginModal(Preview), IDCANCEL);
        // Closing only ends the loop; the window lives on until its owner deletes it.
        EXPECT_TRUE(TWindow::IsAlive(Preview));
        delete Preview;
        Preview = nullptr;
    }
}

TEST_F(PreviewTest, TheClientsCommandRunsThePreviewInPlaceOfTheMainWindow) {
    testkit::ScriptedPrintDialogs dialogs;
    dialogs.ok();
    Client().OpenViewWindow(Picture(40, 30), nullptr, "v");
    testkit::pump();
    TFrameWindow* main = App->GetMainWindow();
    const TRect start = main->GetWindowRect();
    const TRect moved(50, 40, 650, 520);
    // The starting values are ones the checks reject, so the test fails if the code inside the
    // loop never runs.
    int counter = -1, documents = -1;
    bool mainShown = true, previewShown = false, found = false;
    TRect previewRect;
    Inside inside([&] {
        counter = App->PrintingCount;
        mainShown = main->IsWindowVisible();
        auto* preview = dynamic_cast<TApxPreviewWin*>(TWindow::GetWindowPtr(::GetActiveWindow()));
        found = preview != nullptr;
        if (!preview) {
            // Without a preview nothing else would end the loop, and the test would hang instead
            // of failing.
            App->EndModal(IDCANCEL);
            return;
        }
        previewShown = preview->IsWindowVisible();
        previewRect = preview->GetWindowRect();
        // Sent, not posted, so the printing is over when the documents are counted in the next
        // line.
        preview->SendMessage(WM_COMMAND, 24337, 0);
        documents = Device->Documents;
        // The new place is passed on to the main window when the preview closes. The close is
        // posted, so it takes effect only after this function has returned to the loop.
        preview->MoveWindow(moved);
        preview->PostMessage(WM_CLOSE);
    });
    ASSERT_TRUE(inside.Create());
    // Has to be in the queue before the next line, which does not return until the preview's modal
    // loop has ended.
    inside.PostMessage(WM_COMMAND, 777, 0);
    Client().EvCommand(24340, nullptr, 0);
    ASSERT_TRUE(found);
    EXPECT_EQ(counter, 1);
    EXPECT_FALSE(mainShown);
    EXPECT_TRUE(previewShown);
    EXPECT_EQ(previewRect, start);
    EXPECT_EQ(documents, 1);
    EXPECT_EQ(App->PrintingCount, 0);
    EXPECT_TRUE(main->IsWindowVisible());
    EXPECT_EQ(main->GetWindowRect(), moved);
    EXPECT_EQ(Device->Documents, 1);
}
