// Print, print set-up and page set-up dialogs: the caller's structure in,
// the choice out as DEVMODE / DEVNAMES blocks and a printer DC.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <windows.h>

#include "testkit/print_scripts.h"
#include "testkit/window_scripts.h"

namespace {

// Drives PrintDlg and PageSetupDlg with scripted answers in place of a user and checks both
// directions: what the dialog was shown, and what the caller got back. A test queues answers on a
// script object, fills the request structure, makes the call, then reads the returned global
// blocks through the helpers below. The caller owns those blocks and the DC, so a test that gets
// them must free them before the fixture compares its count of live blocks. Several tests call
// twice with one structure, because the blocks from the first call are input to the second.
std::vector<win32::PrinterInfo> two_printers() {
    win32::PrinterInfo a{"Laser", "winspool", "LPT1:", 100, 100};
    win32::PrinterInfo b{"Farbe", "winspool", "/dev/usb/lp0", 50, 75};
    return {a, b};
}

// Copies the structure out, so the block is unlocked again before the caller compares anything. If
// the lock fails the result is all zeros, and the size check reports a short block without ending
// the test.
DEVMODE devmode_of(HGLOBAL h) {
    DEVMODE dm{};
    EXPECT_GE(GlobalSize(h), sizeof dm);
    if (auto* p = static_cast<const DEVMODE*>(GlobalLock(h))) {
        dm = *p;
        GlobalUnlock(h);
    }
    return dm;
}

// Holds string copies rather than pointers into the block, so the values stay usable after it is
// unlocked, reused or freed.
struct Names {
    std::string driver, device, output;
    WORD def = 0;
};
Names devnames_of(HGLOBAL h) {
    Names n;
    auto* p = static_cast<const char*>(GlobalLock(h));
    if (!p) return n;
    DEVNAMES dn;
    // The block begins with the DEVNAMES header, and its three offsets count characters from the
    // start of the block, not from the end of the header. With char strings that is plain byte
    // arithmetic on p.
    std::memcpy(&dn, p, sizeof dn);
    n.driver = p + dn.wDriverOffset;
    n.device = p + dn.wDeviceOffset;
    n.output = p + dn.wOutputOffset;
    n.def = dn.wDefault;
    GlobalUnlock(h);
    return n;
}

// The zeroed structure starts with null block handles and a null DC, so the first call has to
// create whatever it returns. Pages run from 1 to 9 with 1 to 1 chosen, so a scripted range such
// as 2 to 5 is valid and differs from the start.
PRINTDLG print_request(DWORD flags) {
    PRINTDLG pd{};
    pd.lStructSize = sizeof pd;
    pd.Flags = flags;
    pd.nMinPage = 1;
    pd.nMaxPage = 9;
    pd.nFromPage = 1;
    pd.nToPage = 1;
    pd.nCopies = 1;
    return pd;
}

// GlobalFree returns null on success and the handle itself on failure, hence the comparison with
// nullptr. Clearing the fields afterwards makes a second call harmless and lets the structure be
// used for a fresh request.
void free_blocks(PRINTDLG& pd) {
    if (pd.hDevMode) {
        EXPECT_EQ(GlobalFree(pd.hDevMode), nullptr);
    }
    if (pd.hDevNames) {
        EXPECT_EQ(GlobalFree(pd.hDevNames), nullptr);
    }
    if (pd.hDC) DeleteDC(pd.hDC);
    pd.hDevMode = pd.hDevNames = nullptr;
    pd.hDC = nullptr;
}

// Compares the count of live blocks with the one taken at the start instead of with zero, so
// blocks that existed earlier don't matter. A failed ASSERT leaves a test before its free_blocks,
// so a leak message can merely follow from an earlier failure.
class PrintDialogs : public ::testing::Test {
protected:
    void SetUp() override { blocks_ = win32::global_blocks_alive(); }
    void TearDown() override { EXPECT_EQ(win32::global_blocks_alive(), blocks_) << "global blocks leaked"; }
    std::size_t blocks_ = 0;
};

TEST_F(PrintDialogs, ChoiceComesBackAsDevmodeAndDevnames) {
    testkit::ScriptedPrintDialogs dialogs(two_printers());
    testkit::PrintAnswer a;
    // The second printer is picked on purpose: a result that just repeated the default would say
    // Laser.
    a.printer = "Farbe";
    a.copies = 3;
    a.orientation = DMORIENT_LANDSCAPE;
    a.paper = DMPAPER_LETTER;
    dialogs.ok(a);
    PRINTDLG pd = print_request(PD_ALLPAGES | PD_NOSELECTION);
    ASSERT_TRUE(PrintDlg(&pd));
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    ASSERT_NE(pd.hDevMode, nullptr);
    ASSERT_NE(pd.hDevNames, nullptr);
    DEVMODE dm = devmode_of(pd.hDevMode);
    EXPECT_STREQ(reinterpret_cast<const char*>(dm.dmDeviceName), "Farbe");
    EXPECT_EQ(dm.dmSize, sizeof(DEVMODE));
    EXPECT_EQ(dm.dmOrientation, DMORIENT_LANDSCAPE);
    EXPECT_EQ(dm.dmPaperSize, DMPAPER_LETTER);
    // The two resolutions differ, 50 across and 75 down, so swapped axes would show. With
    // dmYResolution in use, dmPrintQuality carries the horizontal dpi.
    EXPECT_EQ(dm.dmPrintQuality, 50);
    EXPECT_EQ(dm.dmYResolution, 75);
    Names n = devnames_of(pd.hDevNames);
    EXPECT_EQ(n.driver, "winspool");
    EXPECT_EQ(n.device, "Farbe");
    EXPECT_EQ(n.output, "/dev/usb/lp0");
    EXPECT_EQ(n.def, 0) << "the second printer is not the default";
    // What the dialog showed: the default printer, the caller's pages.
    ASSERT_EQ(dialogs.record().size(), 1u);
    const auto shown = dialogs.record()[0].shown;
    EXPECT_EQ(dialogs.record()[0].kind, testkit::PrintDialogRecord::Print);
    EXPECT_EQ(shown.printer, "Laser");
    EXPECT_EQ(shown.min_page, 1);
    EXPECT_EQ(shown.max_page, 9);
    EXPECT_TRUE(shown.flags & PD_NOSELECTION);
    free_blocks(pd);
}

// Copies and collation go either to the driver's DEVMODE or to the program.
TEST_F(PrintDialogs, CopiesGoToTheDriverOnlyWhenAsked) {
    // The script always answers 4 collated copies. With no flag the program must repeat the job,
    // so nCopies is 4 and the DEVMODE stays at 1; with the flag the driver does it and the numbers
    // change places. If both said 4, a program that obeyed both would print 16.
    struct Case {
        DWORD flags;
        WORD n_copies;
        short dm_copies;
        bool pd_collate;
        short dm_collate;
    } cases[] = {
        {0, 4, 1, true, DMCOLLATE_FALSE},
        {PD_USEDEVMODECOPIESANDCOLLATE, 1, 4, false, DMCOLLATE_TRUE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        testkit::ScriptedPrintDialogs dialogs;
        testkit::PrintAnswer a;
        a.copies = 4;
        a.collate = true;
        dialogs.ok(a);
        PRINTDLG pd = print_request(c.flags);
        ASSERT_TRUE(PrintDlg(&pd));
        EXPECT_EQ(pd.nCopies, c.n_copies);
        EXPECT_EQ((pd.Flags & PD_COLLATE) != 0, c.pd_collate);
        DEVMODE dm = devmode_of(pd.hDevMode);
        EXPECT_EQ(dm.dmCopies, c.dm_copies);
        EXPECT_EQ(dm.dmCollate, c.dm_collate);
        free_blocks(pd);
    }
}

TEST_F(PrintDialogs, GivenBlocksAreReadAsTheStartAndReused) {
    testkit::ScriptedPrintDialogs dialogs(two_printers());
    testkit::PrintAnswer first;
    first.printer = "Farbe";
    first.orientation = DMORIENT_LANDSCAPE;
    // Two answers are queued, one for each call. The second changes nothing, so whatever it
    // returns must come from what the dialog was shown.
    dialogs.ok(first).ok();
    PRINTDLG pd = print_request(PD_PRINTSETUP);
    ASSERT_TRUE(PrintDlg(&pd));
    // The handles are noted before the second call, which gets the same structure and so reads
    // these blocks as its input.
    HGLOBAL dm = pd.hDevMode, dn = pd.hDevNames;
    ASSERT_TRUE(PrintDlg(&pd));
    EXPECT_EQ(pd.hDevMode, dm) << "a movable block keeps its handle";
    EXPECT_EQ(pd.hDevNames, dn);
    ASSERT_EQ(dialogs.record().size(), 2u);
    EXPECT_EQ(dialogs.record()[0].kind, testkit::PrintDialogRecord::Setup);
    EXPECT_EQ(dialogs.record()[1].shown.printer, "Farbe");
    EXPECT_EQ(dialogs.record()[1].shown.orientation, DMORIENT_LANDSCAPE);
    EXPECT_EQ(devmode_of(pd.hDevMode).dmOrientation, DMORIENT_LANDSCAPE);
    free_blocks(pd);
}

TEST_F(PrintDialogs, PageRangeAndSelectionAreReported) {
    testkit::ScriptedPrintDialogs dialogs;
    testkit::PrintAnswer a;
    a.range = PD_PAGENUMS;
    a.from_page = 2;
    a.to_page = 5;
    dialogs.ok(a);
    PRINTDLG pd = print_request(PD_ALLPAGES);
    ASSERT_TRUE(PrintDlg(&pd));
    // PD_ALLPAGES is zero and can't be tested as a bit, so the comparison checks that PD_PAGENUMS
    // is set and PD_SELECTION is clear.
    EXPECT_EQ(pd.Flags & (PD_PAGENUMS | PD_SELECTION), PD_PAGENUMS);
    EXPECT_EQ(pd.nFromPage, 2);
    EXPECT_EQ(pd.nToPage, 5);
    free_blocks(pd);
}

// Each case has its own scope, so one script is gone before the next is set up. Nothing is freed
// here: a block allocated on a failing path would show up in the fixture's count.
TEST_F(PrintDialogs, CancelAndFailuresLeaveNothingBehind) {
    {
        testkit::ScriptedPrintDialogs dialogs;
        dialogs.cancel();
        PRINTDLG pd = print_request(PD_RETURNDC);
        EXPECT_FALSE(PrintDlg(&pd));
        EXPECT_EQ(CommDlgExtendedError(), 0u) << "cancel is no error";
        EXPECT_EQ(pd.hDevMode, nullptr);
        EXPECT_EQ(pd.hDC, nullptr);
    }
    {
        // An explicitly empty list is needed, because a script made without arguments does have a
        // printer.
        testkit::ScriptedPrintDialogs dialogs(std::vector<win32::PrinterInfo>{});
        PRINTDLG pd = print_request(0);
        EXPECT_FALSE(PrintDlg(&pd));
        EXPECT_EQ(CommDlgExtendedError(), PDERR_NODEFAULTPRN);
        EXPECT_TRUE(dialogs.record().empty()) << "no dialog without printers";
    }
    {
        testkit::ScriptedPrintDialogs dialogs;
        PRINTDLG pd = print_request(0);
        pd.lStructSize = 0;
        EXPECT_FALSE(PrintDlg(&pd));
        EXPECT_EQ(CommDlgExtendedError(), CDERR_STRUCTSIZE);
    }
}

TEST_F(PrintDialogs, ReturnDefaultNeedsNoDialogAndNoGivenBlocks) {
    // No answer is queued, since PD_RETURNDEFAULT must succeed without showing anything.
    testkit::ScriptedPrintDialogs dialogs(two_printers());
    PRINTDLG pd = print_request(PD_RETURNDEFAULT);
    ASSERT_TRUE(PrintDlg(&pd));
    EXPECT_TRUE(dialogs.record().empty());
    EXPECT_EQ(devnames_of(pd.hDevNames).device, "Laser");
    EXPECT_EQ(devnames_of(pd.hDevNames).def, DN_DEFAULTPRN);
    // Blocks given with PD_RETURNDEFAULT are an error.
    EXPECT_FALSE(PrintDlg(&pd));
    // The refused call must leave the first call's handles in pd, as they are still the caller's
    // to free below.
    EXPECT_EQ(CommDlgExtendedError(), PDERR_RETDEFFAILURE);
    free_blocks(pd);
}

// PD_RETURNDC gives a DC of the page at the printer's resolution.
TEST_F(PrintDialogs, ReturnedDcIsThePageAtThePrintersResolution) {
    // A4 is 210 by 297 mm. At 100 dpi that gives 826.77 by 1169.29 pixels, cut down to 826 by
    // 1169; landscape swaps the two.
    struct Case {
        short orientation;
        DWORD flag;
        int width, height;
    } cases[] = {
        {DMORIENT_PORTRAIT, PD_RETURNDC, 826, 1169},  // A4 at 100 dpi
        {DMORIENT_LANDSCAPE, PD_RETURNDC, 1169, 826},
        {DMORIENT_PORTRAIT, PD_RETURNIC, 826, 1169},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.orientation * 1000 + static_cast<int>(c.flag));
        testkit::ScriptedPrintDialogs dialogs;
        testkit::PrintAnswer a;
        a.orientation = c.orientation;
        dialogs.ok(a);
        PRINTDLG pd = print_request(c.flag);
        ASSERT_TRUE(PrintDlg(&pd));
        ASSERT_NE(pd.hDC, nullptr);
        EXPECT_EQ(GetDeviceCaps(pd.hDC, HORZRES), c.width);
        EXPECT_EQ(GetDeviceCaps(pd.hDC, VERTRES), c.height);
        EXPECT_EQ(GetDeviceCaps(pd.hDC, LOGPIXELSX), 100);
        EXPECT_EQ(GetDeviceCaps(pd.hDC, TECHNOLOGY), DT_RASPRINTER);
        // An information context only answers queries, so drawing is tried on the real DC alone.
        // The far corner must read white, which shows that the page reaches its full size and
        // starts out blank.
        if (c.flag == PD_RETURNDC) {
            RECT r{10, 10, 20, 20};
            HBRUSH b = CreateSolidBrush(RGB(0, 0, 255));
            FillRect(pd.hDC, &r, b);
            DeleteObject(b);
            EXPECT_EQ(GetPixel(pd.hDC, 15, 15), RGB(0, 0, 255));
            EXPECT_EQ(GetPixel(pd.hDC, c.width - 1, c.height - 1), RGB(255, 255, 255));
        }
        free_blocks(pd);
    }
}

// A printer with margins: the DC's page is the printable area, the sheet
// and the area's place on it its physical size and offset.
TEST_F(PrintDialogs, ReturnedDcIsThePrintableAreaOnTheSheet) {
    win32::PrinterInfo p;
    p.name = "Rand";
    p.dpi_x = p.dpi_y = 100;
    // Margins are left, top, right and bottom in hundredths of a millimetre; 2540 make an inch, so
    // 1270 is half an inch or 50 pixels at 100 dpi.
    p.margins = RECT{1270, 1905, 1016, 2540};  // 50, 75, 40 and 100 pixels
    // Turned, each margin stays on its edge of the sheet: the bottom one
    // is the page's left, the left one its top.
    struct Case {
        short orientation;
        // Left and right take 50 + 40 = 90 pixels, top and bottom 75 + 100 = 175, leaving 736 by
        // 994 upright and 994 by 736 turned. The sheet size ignores margins.
        int width, height, sheet_w, sheet_h, offset_x, offset_y;
    } cases[] = {{DMORIENT_PORTRAIT, 826 - 90, 1169 - 175, 826, 1169, 50, 75},
                 {DMORIENT_LANDSCAPE, 1169 - 175, 826 - 90, 1169, 826, 100, 50}};
    for (const Case& c : cases) {
        testkit::ScriptedPrintDialogs dialogs({p});
        testkit::PrintAnswer a;
        a.orientation = c.orientation;
        dialogs.ok(a);
        PRINTDLG pd = print_request(PD_RETURNDC);
        ASSERT_TRUE(PrintDlg(&pd));
        ASSERT_NE(pd.hDC, nullptr);
        EXPECT_EQ(GetDeviceCaps(pd.hDC, HORZRES), c.width) << c.orientation;
        EXPECT_EQ(GetDeviceCaps(pd.hDC, VERTRES), c.height) << c.orientation;
        EXPECT_EQ(GetDeviceCaps(pd.hDC, PHYSICALWIDTH), c.sheet_w) << c.orientation;
        EXPECT_EQ(GetDeviceCaps(pd.hDC, PHYSICALHEIGHT), c.sheet_h) << c.orientation;
        EXPECT_EQ(GetDeviceCaps(pd.hDC, PHYSICALOFFSETX), c.offset_x) << c.orientation;
        EXPECT_EQ(GetDeviceCaps(pd.hDC, PHYSICALOFFSETY), c.offset_y) << c.orientation;
        free_blocks(pd);
    }
}

// A common dialog service of the older kind answers on the structure; the
// layer still hands out the blocks.
TEST_F(PrintDialogs, OlderServiceStillGetsBlocks) {
    testkit::ScriptedPrintDialogs printers;  // the printer list only
    printers.allow_unused();
    testkit::ScriptedCommonDialogs dialogs;
    // Taking the newer service away makes PrintDlg turn to the older one. From here until it is
    // put back the checks are EXPECT, because an ASSERT would return with the service still
    // missing.
    win32::PrintDialogService* mine = win32::set_print_dialog_service(nullptr);
    dialogs.print(true);
    PRINTDLG pd = print_request(0);
    EXPECT_TRUE(PrintDlg(&pd));
    EXPECT_NE(pd.hDevMode, nullptr);
    EXPECT_NE(pd.hDevNames, nullptr);
    free_blocks(pd);
    win32::set_print_dialog_service(mine);
}

TEST_F(PrintDialogs, PageSetupInTheCallersUnits) {
    struct Case {
        DWORD units;
        RECT margins_in;
        LONG paper_w, paper_h;
        // Inches are rounded to nearest: 21000 / 2.54 = 8267.7 becomes 8268, and a margin of 1000
        // becomes 393.7, so 394.
        RECT margins_out;
        DWORD units_out;
    } cases[] = {
        // Hundredths of a millimetre (the default); the script moves the margins.
        {0, {0, 0, 0, 0}, 21000, 29700, {1000, 1500, 1000, 1500}, PSD_INHUNDREDTHSOFMILLIMETERS},
        // Thousandths of an inch, converted both ways.
        {PSD_INTHOUSANDTHSOFINCHES, {0, 0, 0, 0}, 8268, 11693, {394, 591, 394, 591}, PSD_INTHOUSANDTHSOFINCHES},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.units);
        testkit::ScriptedPrintDialogs dialogs;
        testkit::PrintAnswer a;
        // The script's margins are in hundredths of a millimetre in both cases; only the caller's
        // side changes units.
        a.margins = RECT{1000, 1500, 1000, 1500};
        dialogs.ok(a);
        PAGESETUPDLG psd{};
        psd.lStructSize = sizeof psd;
        psd.Flags = c.units;
        ASSERT_TRUE(PageSetupDlg(&psd));
        EXPECT_EQ(psd.ptPaperSize.x, c.paper_w);
        EXPECT_EQ(psd.ptPaperSize.y, c.paper_h);
        EXPECT_EQ(psd.rtMargin.left, c.margins_out.left);
        EXPECT_EQ(psd.rtMargin.top, c.margins_out.top);
        // A caller that named no unit still finds one set on return, so it can tell how to read
        // the numbers.
        EXPECT_EQ(psd.Flags & (PSD_INHUNDREDTHSOFMILLIMETERS | PSD_INTHOUSANDTHSOFINCHES), c.units_out);
        EXPECT_EQ(dialogs.record().at(0).kind, testkit::PrintDialogRecord::PageSetup);
        EXPECT_EQ(devnames_of(psd.hDevNames).device, "Testdrucker");
        GlobalFree(psd.hDevMode);
        GlobalFree(psd.hDevNames);
    }
}

TEST_F(PrintDialogs, PageSetupStartsFromTheGivenMarginsAndOrientation) {
    testkit::ScriptedPrintDialogs dialogs;
    testkit::PrintAnswer landscape;
    landscape.orientation = DMORIENT_LANDSCAPE;
    dialogs.ok(landscape).ok();
    PAGESETUPDLG psd{};
    psd.lStructSize = sizeof psd;
    psd.Flags = PSD_MARGINS | PSD_INHUNDREDTHSOFMILLIMETERS;
    // Four different values, so that exchanged sides would be noticed. PSD_MARGINS is what makes
    // the call read them.
    psd.rtMargin = RECT{500, 600, 700, 800};
    ASSERT_TRUE(PageSetupDlg(&psd));
    EXPECT_EQ(psd.ptPaperSize.x, 29700) << "landscape swaps the paper";
    ASSERT_TRUE(PageSetupDlg(&psd));
    const auto shown = dialogs.record().at(1).shown;
    EXPECT_EQ(shown.orientation, DMORIENT_LANDSCAPE) << "from the DEVMODE of the first call";
    EXPECT_EQ(shown.margins.left, 500);
    EXPECT_EQ(shown.margins.bottom, 800);
    GlobalFree(psd.hDevMode);
    GlobalFree(psd.hDevNames);
}

// The PDF device asks for its file; the caller's output name is the default.
TEST_F(PrintDialogs, PdfDeviceCarriesItsFileAsTheOutputName) {
    testkit::ScriptedPrintDialogs dialogs({win32::pdf_printer()});
    testkit::PrintAnswer named;
    named.output = "/home/anna/Bild.pdf";
    dialogs.ok(named).ok();
    PRINTDLG pd = print_request(0);
    ASSERT_TRUE(PrintDlg(&pd));
    Names n = devnames_of(pd.hDevNames);
    EXPECT_EQ(n.device, "PDF");
    EXPECT_EQ(n.driver, "pdf");
    EXPECT_EQ(n.output, "/home/anna/Bild.pdf");
    ASSERT_TRUE(PrintDlg(&pd));
    ASSERT_EQ(dialogs.record().size(), 2u);
    // The first request has no DEVNAMES yet, so no file name can be offered; the second finds the
    // chosen one in the block.
    EXPECT_EQ(dialogs.record()[0].shown.output, "");
    EXPECT_EQ(dialogs.record()[1].shown.output, "/home/anna/Bild.pdf");
    EXPECT_EQ(devnames_of(pd.hDevNames).output, "/home/anna/Bild.pdf");
    free_blocks(pd);
}

// A file chosen on a printer: the printer stays, the flag and the output
// name say where the pages go; a later plain answer prints to the printer.
TEST_F(PrintDialogs, AFileChosenOnAPrinterIsTheOutputName) {
    testkit::ScriptedPrintDialogs dialogs({{"Rand", "winspool", "Büro", 300, 300}});
    testkit::PrintAnswer toFile;
    toFile.output = "/home/anna/Ausdruck";
    dialogs.ok(toFile).ok();
    PRINTDLG pd = print_request(0);
    ASSERT_TRUE(PrintDlg(&pd));
    EXPECT_TRUE(pd.Flags & PD_PRINTTOFILE);
    Names n = devnames_of(pd.hDevNames);
    EXPECT_EQ(n.device, "Rand");
    EXPECT_EQ(n.output, "/home/anna/Ausdruck");
    // The flag is input as well as output, so it is cleared before asking again. The DEVNAMES
    // block still names the file at this point, yet the plain answer must bring back the printer's
    // own port.
    pd.Flags &= ~PD_PRINTTOFILE;
    ASSERT_TRUE(PrintDlg(&pd));
    EXPECT_FALSE(pd.Flags & PD_PRINTTOFILE);
    EXPECT_EQ(devnames_of(pd.hDevNames).output, "Büro");
    free_blocks(pd);
}

TEST(PrintResolution, TheHighestUpTo600ElseTheLowest) {
    // Order doesn't matter: {2400, 100} has only 100 within the limit. {1200, 2400} has nothing up
    // to 600 and falls to its lowest, 1200. Values of zero or less don't count, so {0, -5} gives
    // 300 just as an empty list does.
    struct Case {
        std::vector<int> supported;
        int dpi;
    } cases[] = {{{}, 300},          {{300}, 300},      {{300, 600, 1200}, 600}, {{1200, 2400}, 1200},
                 {{150, 360}, 360}, {{0, -5}, 300},    {{2400, 100}, 100}};
    for (const Case& c : cases) EXPECT_EQ(win32::print_resolution(c.supported), c.dpi) << c.supported.size();
}

// No script object is alive here, so both calls must return false at once instead of waiting for a
// user.
TEST(PrintDialogsHeadless, NoServiceNeverBlocks) {
    PRINTDLG pd = print_request(0);
    EXPECT_FALSE(PrintDlg(&pd));
    PAGESETUPDLG psd{};
    psd.lStructSize = sizeof psd;
    EXPECT_FALSE(PageSetupDlg(&psd));
}

}  // namespace
