/*
 * Checks the text editor from functions that need no window (page count, caption, button places)
 * up to whole sessions in a running program. The window tests call Start first, open a bare editor
 * with Plain or one under its row of buttons with Strip, then drive it with scripted keys, mouse
 * moves and commands. Answers to dialogs and messages are queued before the step that brings them
 * up. What is painted depends on App->PrintingCount and the printer's page setup, so the tests set
 * both before calling Paint. Results are read from window text, recorded drawing calls and bytes
 * on disk.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "editor.h"
#include "helpers.h"
#include "owl/dc.h"
#include "owl/printer.h"
#include "printing.h"
#include "testkit/hostile_files.h"
#include "testkit/print_scripts.h"
#include "testkit/window_scripts.h"
#include "win32/gdi_record.h"

namespace {

using limnery_test::Program;

// Lines per page is the page height divided by the line height, rounded down, and the page count
// is rounded up: 2052 / 71 gives 28 lines, and 80 lines then need 3 pages. An empty text still
// counts as one page, and so does a page too low for a single line, where the lines per page are 0
// and cannot be divided by.
TEST(TextPagination, APageHoldsTheLinesThatFitWholeAndTheLastPageHoldsText) {
    // A line that fits only in part goes to the next page.
    struct Case {
        int lines, page, line, perPage, maxPage;
    } cases[] = {
        {120, 400, 10, 40, 3}, {119, 400, 10, 40, 3}, {121, 400, 10, 40, 4}, {0, 400, 10, 40, 1},
        {1, 400, 10, 40, 1},   {5, 15, 10, 1, 5},     {5, 19, 10, 1, 5},     {5, 20, 10, 2, 3},
        {5, 14, 10, 1, 5},     {5, 9, 10, 0, 1},      {80, 2052, 71, 28, 3}, {80, 2059, 71, 29, 3},
    };
    for (const Case& c : cases) {
        const limnery::TextPages p = limnery::PaginateText(c.lines, c.page, c.line);
        EXPECT_EQ(p.LinesPerPage, c.perPage) << c.lines << " " << c.page;
        EXPECT_EQ(p.MaxPage, c.maxPage) << c.lines << " " << c.page;
    }
}

// The digits must have a value above zero, so "007" is a new text although it holds zeros, while
// "0" and the empty caption are not. One character that is no digit, as in "12.txt", is enough to
// make the caption a file name.
TEST(EditorCaption, OnlyDigitsOtherThanZeroMeanANewText) {
    struct Case {
        const char* caption;
        bool fresh;
    } cases[] = {{"3", true}, {"007", true}, {"12", true}, {"0", false}, {"12.txt", false}, {"/x/a.job", false},
                 {"", false}};
    for (const Case& c : cases) EXPECT_EQ(limnery::CaptionIsNewText(c.caption), c.fresh) << c.caption;
}

// The cases sit on the edges: button 0 covers x 5 to 23, the gap 24 to 29 belongs to no button,
// and button 1 covers 30 to 49. Rows 2 to 22 count as inside, while rows 1 and 23 give -1 even
// where x lies over a button.
TEST(EditorStrip, HoverPlaces) {
    struct Case {
        int x, y, button;
    } cases[] = {{4, 10, -1},  {5, 10, 0},   {23, 10, 0},  {24, 10, -1}, {29, 10, -1}, {30, 10, 1},
                 {49, 10, 1},  {50, 10, 2},  {99, 10, -1}, {100, 2, 4},  {230, 10, 9}, {249, 22, 9},
                 {250, 10, -1}, {10, 1, -1}, {10, 23, -1}, {35, 2, 1}};
    for (const Case& c : cases) EXPECT_EQ(limnery::EditStripButtonAt(c.x, c.y), c.button) << c.x << "," << c.y;
}

// Start must have run before either helper is called, since both put their window into the client
// of the running program. They return plain pointers that the tests do not delete.
class Editor : public Program {
protected:
    // A plain editor window on `path` (empty: a new text).
    TLimneryEditFile* Plain(const std::string& path = {}) {
        auto* editor = new TLimneryEditFile(nullptr, 0, nullptr, 0, 0, 0, 0, path.empty() ? nullptr : path.c_str());
        auto* child = new TLimneryMDIChild(Client(), "", editor);
        EXPECT_TRUE(child->Create());
        testkit::pump();
        return editor;
    }
    // An editor window with its strip, with the caption given.
    TEditDialog* Strip(const std::string& caption) {
        auto* child = new TEditMdiChild(Client(), caption.c_str());
        EXPECT_TRUE(child->Create());
        testkit::pump();
        // The cast gives null if the client window is of another type, so callers check the result
        // before they use it.
        return dynamic_cast<TEditDialog*>(child->GetClientWindow());
    }
    // Numbers the lines from 0 and puts CR LF between them but not after the last one. A closing
    // CR LF would add an empty line, and the 120 lines of the paint test would become 121 and need
    // a fourth page.
    static std::string Lines(int n, const std::string& prefix = "Zeile ") {
        std::string text;
        for (int i = 0; i < n; ++i) text += (i ? "\r\n" : "") + prefix + std::to_string(i);
        return text;
    }
};

TEST_F(Editor, PaintDrawsThePrintedPageLineByLine) {
    Start();
    TLimneryEditFile* editor = Plain();
    editor->SetWindowText(Lines(120).c_str());
    App->EnsurePrinter();
    ASSERT_NE(App->Printer, nullptr);
    // The line height is measured with the same font that Paint is expected to choose, Arial with
    // height 20. The font is taken out of the DC again before painting, so the Arial recorded
    // later must have been selected by Paint itself.
    TMemoryDC dc;
    TFont arial("Arial", 20, 0, 0, 0, 400, 0, 0, 0, 0, 1);
    dc.SelectObject(arial);
    TEXTMETRIC tm{};
    ASSERT_TRUE(dc.GetTextMetrics(tm));
    dc.RestoreFont();
    const int lh = static_cast<int>(tm.tmHeight + tm.tmExternalLeading);
    TPrintDialog::TData& setup = App->Printer->GetSetup();
    // Only page 2 is asked for. With 40 lines to a page that is "Zeile 40" to "Zeile 79".
    setup.FromPage = setup.ToPage = 2;
    TRect page(0, 0, 600, 40 * lh);

    // Paints once with the given counter and returns the text calls it made. The recording begins
    // just before Paint, so the measuring above is not in it, and the counter goes back to 0 so
    // that no later step runs as if it were printing.
    auto draw = [&](int counter, TRect r) {
        App->PrintingCount = counter;
        win32::GdiRecording rec(dc.GetHDC());
        editor->Paint(dc, false, r);
        App->PrintingCount = 0;
        return rec.calls_named("TabbedTextOut");
    };
    // With the counter at 0 the text is not drawn as a printed page, and a page without width
    // gives no text either, even while printing.
    EXPECT_TRUE(draw(0, page).empty());
    EXPECT_TRUE(draw(1, TRect(0, 0, 0, 40 * lh)).empty());
    const auto calls = draw(1, page);
    // After painting, the setup holds the page range of the text: 120 lines at 40 to a page give
    // pages 1 to 3, although only page 2 was drawn.
    EXPECT_EQ(setup.MinPage, 1);
    EXPECT_EQ(setup.MaxPage, 3);
    ASSERT_EQ(calls.size(), 40u);
    // Steps of 13 look at rows 0, 13, 26 and 39, so both the first and the last row of the page
    // are checked. Row 39 must hold "Zeile 79" at 39 line heights from the top.
    for (int i = 0; i < 40; i += 13) {
        EXPECT_EQ(calls[static_cast<std::size_t>(i)].text, "Zeile " + std::to_string(40 + i));
        ASSERT_GE(calls[static_cast<std::size_t>(i)].args.size(), 2u);
        EXPECT_EQ(calls[static_cast<std::size_t>(i)].args[0], 30);
        EXPECT_EQ(calls[static_cast<std::size_t>(i)].args[1], i * lh);
    }
    EXPECT_EQ(std::string(calls[0].log_font.lfFaceName), "Arial");
    EXPECT_EQ(calls[0].log_font.lfHeight, 20);

    // Below half a line nothing is drawn; a long line is drawn whole.
    EXPECT_TRUE(draw(1, TRect(0, 0, 600, lh / 2 - 1)).empty());
    editor->SetWindowText((std::string(400, 'x') + "\r\nkurz").c_str());
    // The new text has two lines and so a single page. With the range still at page 2 there would
    // be nothing to draw.
    setup.FromPage = setup.ToPage = 1;
    const auto whole = draw(1, page);
    ASSERT_EQ(whole.size(), 2u);
    EXPECT_EQ(whole[0].text, std::string(400, 'x'));
    EXPECT_EQ(setup.MaxPage, 1);

    // Without a printer nothing is drawn.
    TPrinter* printer = App->Printer;
    // The pointer is only set aside for one call and then put back, so the program ends with the
    // printer it made.
    App->Printer = nullptr;
    EXPECT_TRUE(draw(1, page).empty());
    App->Printer = printer;
}

TEST_F(Editor, SizeLimitsAreLiftedOnlyWhilePrinting) {
    Start();
    TLimneryEditFile* editor = Plain();
    MINMAXINFO info{};
    App->PrintingCount = 1;
    editor->EvGetMinMaxInfo(info);
    EXPECT_EQ(info.ptMaxSize.x, 32000);
    EXPECT_EQ(info.ptMaxTrackSize.y, 32000);
    App->PrintingCount = 0;
    // A second, zeroed structure is used because the first one still holds 32000 from the printing
    // call and would hide whether the limits were set again.
    MINMAXINFO plain{};
    editor->EvGetMinMaxInfo(plain);
    EXPECT_NE(plain.ptMaxTrackSize.x, 32000);
}

TEST_F(Editor, SaveAsPutsTheNameOnTheRecentListACancelChangesNothing) {
    Start();
    TLimneryEditFile* editor = Plain();
    editor->SetWindowText("hallo");
    testkit::ScriptedCommonDialogs dialogs;
    // This is a copy of the list, so it can show that the cancelled dialog left the names and
    // their order alone.
    const std::vector<std::string> before = App->GetFiles();
    dialogs.cancel_file();
    EXPECT_FALSE(editor->SaveAs());
    EXPECT_EQ(App->GetFiles(), before);
    const std::string path = Tmp.file("neu.txt");
    dialogs.file(path);
    EXPECT_TRUE(editor->SaveAs());
    ASSERT_FALSE(App->GetFiles().empty());
    // The newest name stands first in the list. The text must also be on disk by now, as SaveAs
    // writes the file and does not just pick its name.
    EXPECT_EQ(App->GetFiles().front(), path);
    EXPECT_EQ(Tmp.read("neu.txt"), "hallo");
}

TEST_F(Editor, EditorsCopyTheSharedDialogDataAsItStands) {
    Start();
    App->FileData.SetFilter("*.*|*.*");
    App->FileData.SetDefExt("txt");
    TLimneryEditFile* editor = Plain();
    // The change comes after the editor was made and must not reach it, because the editor works
    // on its own copy from the time it was created. Otherwise a filter set for pictures would turn
    // up in the dialogs of a text that is already open.
    App->FileData.SetFilter("Bitmap|*.bmp");
    EXPECT_STREQ(editor->FileData.Filter, "*.*|*.*");
    EXPECT_STREQ(editor->FileData.DefExt, "txt");
}

TEST_F(Editor, TheCaptionNamesANewTextOrTheFileToLoad) {
    Start();
    Tmp.write("12.txt", "zwölf");
    // A file whose name is the single digit 0 shows that this caption is loaded from disk, while
    // "3" and "007" open empty and without a file name.
    Tmp.write("0", "null");
    const std::string job = Tmp.write("x/a.job", "JOB 1");
    // "0" and "12.txt" have no folder, so they are found only if the current folder is the one
    // they were written to.
    std::filesystem::current_path(Tmp.path());
    struct Case {
        std::string caption, text;
        bool named;
    } cases[] = {{"3", "", false}, {"007", "", false}, {"0", "null", true}, {"12.txt", "zwölf", true},
                 {job, "JOB 1", true}};
    for (const Case& c : cases) {
        TEditDialog* strip = Strip(c.caption);
        ASSERT_NE(strip, nullptr);
        ASSERT_NE(strip->Editor, nullptr);
        EXPECT_EQ(strip->Editor->GetTextString(), c.text) << c.caption;
        EXPECT_EQ(strip->Editor->GetFileName() != nullptr, c.named) << c.caption;
        char caption[256] = {};
        strip->Parent->GetWindowText(caption, sizeof caption);
        EXPECT_EQ(std::string(caption), c.caption);
    }
    std::filesystem::current_path("/");
}

TEST_F(Editor, TheEditorFillsTheWindowBelowTheStrip) {
    Start();
    TEditDialog* strip = Strip("1");
    ASSERT_NE(strip, nullptr);
    strip->Parent->SetWindowPos(nullptr, 0, 0, 500, 400, SWP_NOZORDER);
    testkit::pump();
    // The expected size comes from the client area and not from the 500 by 400 set above, which
    // includes the frame and the caption bar.
    const TRect client = strip->GetClientRect();
    RECT r{};
    ::GetWindowRect(strip->Editor->GetHandle(), &r);
    // GetWindowRect answers in screen coordinates, so the corner is converted to those of the
    // strip window before it is compared. The top 26 pixels stay free for the buttons, and the
    // editor's height is smaller by the same amount.
    POINT at{r.left, r.top};
    ::ScreenToClient(strip->GetHandle(), &at);
    EXPECT_EQ(at.x, 0);
    EXPECT_EQ(at.y, 26);
    EXPECT_EQ(r.right - r.left, client.Width());
    EXPECT_EQ(r.bottom - r.top, client.Height() - 26);
}

TEST_F(Editor, TheMouseOverThePlaceShowsItsButtonOnly) {
    Start();
    TEditDialog* strip = Strip("1");
    ASSERT_NE(strip, nullptr);
    // x 35 lies within 30 to 49, the place of button 1. The later move to x 26 lands in the gap
    // before it, where the button must disappear again without another one taking its place.
    testkit::mouse_move(strip->GetHandle(), 35, 10);
    EXPECT_EQ(strip->HoverButton, strip->Buttons[1]);
    EXPECT_TRUE(::IsWindowVisible(strip->Buttons[1]->GetHandle()));
    testkit::mouse_move(strip->GetHandle(), 26, 10);
    EXPECT_EQ(strip->HoverButton, nullptr);
    for (TButton* b : strip->Buttons) EXPECT_FALSE(::IsWindowVisible(b->GetHandle()));
}

TEST_F(Editor, PasteFromTheStripAndFromTheMenuArrivesOnce) {
    Start();
    TEditDialog* strip = Strip("1");
    ASSERT_NE(strip, nullptr);
    strip->Editor->SetWindowText("ab");
    strip->Editor->SetSelection(0, 2);
    strip->Editor->Copy();
    strip->Editor->SetWindowText("");
    // The pointer has to be over the place first, since a button is hidden until then.
    testkit::mouse_move(strip->GetHandle(), 75, 10);  // over "einfügen"
    testkit::click(strip->Buttons[3]->GetHandle());
    EXPECT_EQ(strip->Editor->GetTextString(), "ab");
    strip->Editor->SetFocus();
    testkit::pump();
    ASSERT_EQ(::GetFocus(), strip->Editor->GetHandle());
    // The menu's (and the accelerator's) command with the focus in the text.
    App->MainWindow->SendMessage(WM_COMMAND, 24324, 0);
    // Each paste adds "ab" once. If both the editor and the window around it handled the command,
    // the text would already be "ababab" here.
    EXPECT_EQ(strip->Editor->GetTextString(), "abab");
    // Shift+Insert pressed in the text: the control's own paste or the
    // accelerator's command, never both.
    testkit::key(strip->Editor->GetHandle(), VK_INSERT, MK_SHIFT);
    EXPECT_EQ(strip->Editor->GetTextString(), "ababab");
}

TEST_F(Editor, SaveAsOffersTheJobFilterThenPutsTheOpenFilterBack) {
    Start();
    TEditDialog* strip = Strip("1");
    ASSERT_NE(strip, nullptr);
    strip->Editor->SetWindowText("LOAD a.bmp");
    // A known value is set so that the end of the test can tell whether the flags used for this
    // one dialog were taken out again.
    App->FileData.Flags = OFN_HIDEREADONLY;
    testkit::ScriptedCommonDialogs dialogs;
    const std::string path = Tmp.file("lauf.job");
    dialogs.file(path);
    testkit::mouse_move(strip->GetHandle(), 10, 10);
    testkit::click(strip->Buttons[0]->GetHandle());
    ASSERT_EQ(dialogs.files().size(), 1u);
    const testkit::FileDialogRecord asked = dialogs.files()[0];
    ASSERT_EQ(asked.filters.size(), 3u);
    EXPECT_EQ(asked.filters[0].first, "Job,Text (*.job;*txt;)");
    EXPECT_EQ(asked.filters[0].second, "*.job;*txt;");
    EXPECT_EQ(asked.default_ext, "job");
    EXPECT_TRUE(asked.flags & OFN_NOREADONLYRETURN);
    EXPECT_EQ(Tmp.read("lauf.job"), "LOAD a.bmp");
    // The filter and the extension go to the fixed values for opening, "bmp" among them, while the
    // flags must be exactly those set before the dialog.
    EXPECT_STREQ(App->FileData.Filter, limnery::kPutBackOpenFilter);
    EXPECT_STREQ(App->FileData.DefExt, "bmp");
    EXPECT_EQ(App->FileData.Flags, static_cast<uint32>(OFN_HIDEREADONLY));
}

TEST_F(Editor, JobBytesAndLineEndsSurviveLoadingAndSaving) {
    Start();
    std::string high;
    // Every byte from 0x80 to 0xFF is put in, including those that Windows-1252 leaves unassigned
    // and sequences that are not valid UTF-8. The counter is an int because a char could not go
    // past 0xFF to end the loop.
    for (int c = 0x80; c <= 0xFF; ++c) high += static_cast<char>(c);
    const std::string bytes = "LOAD a.bmp\r\n" + high + "\r\nENDE\r\n";
    const std::string job = Tmp.write("alt.job", bytes);
    TEditDialog* strip = Strip(job);
    ASSERT_NE(strip, nullptr);
    ASSERT_TRUE(strip->Editor->Write(Tmp.file("neu.job").c_str()));
    EXPECT_EQ(Tmp.read("neu.job"), bytes);

    // A Linux text keeps its LF; a new text, a job here, gets CR LF.
    const std::string lf = Tmp.write("lf.txt", "eins\nzwei\n");
    TEditDialog* second = Strip(lf);
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(second->Editor->Write(Tmp.file("lf2.txt").c_str()));
    EXPECT_EQ(Tmp.read("lf2.txt"), "eins\nzwei\n");
    // A text that was never loaded has no line ends of its own to keep, so its CR LF must reach
    // the disk as they are.
    TEditDialog* fresh = Strip("1");
    ASSERT_NE(fresh, nullptr);
    fresh->Editor->SetWindowText("A(60)\r\nT\r\n");
    ASSERT_TRUE(fresh->Editor->Write(Tmp.file("neu2.job").c_str()));
    EXPECT_EQ(Tmp.read("neu2.job"), "A(60)\r\nT\r\n");
}

// The codes a user's texts come in, and a text's bytes in each, made from
// the compiler's own literals.
enum class Code { Utf8, Utf8Mark, Latin1, Utf16Le, Utf16Be, Utf32Le, Utf32Be };
// Turns code points into the bytes of one code, with the byte order mark in front where the code
// calls for it. Latin1 keeps just the low byte, so its texts must stay below U+0100; the euro
// sign, U+20AC, would come out as 0xAC.
std::string InCode(const std::u32string& text, Code code) {
    std::string out;
    auto unit = [&](char32_t u, int size, bool big) {
        // Writes one unit byte by byte, the highest byte first if big is set. 0x20AC in two bytes
        // becomes 20 AC when big and AC 20 otherwise.
        for (int k = 0; k < size; ++k) out += static_cast<char>(u >> (8 * (big ? size - 1 - k : k)) & 0xFF);
    };
    const bool big = code == Code::Utf16Be || code == Code::Utf32Be;
    // The mark is added once, before the whole text, so callers must join their lines first and
    // not convert them one at a time. An empty text in a marked code still gives the mark.
    const std::u32string marked = (code == Code::Utf8 || code == Code::Latin1 ? U"" : U"\uFEFF") + text;
    for (char32_t u : marked) switch (code) {
        case Code::Utf8:
        case Code::Utf8Mark:
            // The number of bytes grows with the code point: U+00E4 becomes C3 A4, and U+20AC
            // becomes E2 82 AC. The first byte tells the length and each further byte carries six
            // bits.
            if (u < 0x80) out += static_cast<char>(u);
            else if (u < 0x800) out += {static_cast<char>(0xC0 | u >> 6), static_cast<char>(0x80 | (u & 0x3F))};
            else if (u < 0x10000)
                out += {static_cast<char>(0xE0 | u >> 12), static_cast<char>(0x80 | (u >> 6 & 0x3F)),
                        static_cast<char>(0x80 | (u & 0x3F))};
            else
                out += {static_cast<char>(0xF0 | u >> 18), static_cast<char>(0x80 | (u >> 12 & 0x3F)),
                        static_cast<char>(0x80 | (u >> 6 & 0x3F)), static_cast<char>(0x80 | (u & 0x3F))};
            break;
        case Code::Latin1: out += static_cast<char>(u); break;
        case Code::Utf16Le:
        case Code::Utf16Be:
            // A code point above U+FFFF is split into two units. For U+1F333 the rest after taking
            // off 0x10000 is 0xF333, whose upper bits give D83C and whose lower ten bits give
            // DF33.
            if (u < 0x10000) unit(u, 2, big);
            else unit(0xD800 + ((u - 0x10000) >> 10), 2, big), unit(0xDC00 + ((u - 0x10000) & 0x3FF), 2, big);
            break;
        case Code::Utf32Le:
        case Code::Utf32Be: unit(u, 4, big); break;
    }
    return out;
}

// A text edited in its window with the keys (a line typed at, one split, two
// joined, with lines left alone between) and saved with the menu's keys,
// "speichern" and then "speichern unter": it is written in its own code and
// every byte of the lines not edited comes back as it was. A text the editor
// cannot show as it is opens read-only with a word, takes no key, and is
// never written shorter.
TEST_F(Editor, EveryTextComesBackWholeAfterEditingWithTheKeys) {
    // The end is kept apart from the text so that each line can have its own, and so that the
    // expected result can join or split lines without searching for breaks.
    struct Line {
        std::u32string text, end;
    };
    // CR LF, LF and CR are mixed on purpose, because an editor that settles on one kind would
    // change lines nobody touched. The last line has no end, and U+1F333 needs two units in
    // UTF-16.
    const std::vector<Line> wide = {{U"Erste Zeile", U"\r\n"}, {U"zwei: äöü €", U"\n"},  {U"drei \U0001F333 Baum", U"\r"},
                                    {U"vier Wörter", U"\r\n"}, {U"fünf", U"\n"},        {U"sechs", U"\r"},
                                    {U"sieben", U"\r\n"},      {U"acht \U0001F333", U""}};
    std::vector<Line> latin = wide;
    // The characters that do not fit in one Latin-1 byte are replaced. This text also closes with
    // CR LF, so both kinds of file ending are covered.
    latin[1].text = U"zwei: äöü ©", latin[2].text = U"drei ß Baum", latin[7] = {U"acht", U"\r\n"};
    std::string lines;
    while (lines.size() < 101995) lines += "Zeile " + std::to_string(lines.size()) + " eines langen Textes\r\n";
    using namespace std::string_literals;
    // The s behind the literals in this table keeps the NULs in them. Without it the string would
    // stop at the first NUL, and "\xDC\x00" would be one byte instead of half a surrogate pair.
    struct Case {
        const char* what;
        Code code;
        const std::vector<Line>* text;  // an editable text, or
        std::string bytes;              // bytes opened read-only
    } cases[] = {
        {"UTF-8", Code::Utf8, &wide, {}},
        {"UTF-8 with its mark", Code::Utf8Mark, &wide, {}},
        {"Windows-1252", Code::Latin1, &latin, {}},
        {"UTF-16 LE", Code::Utf16Le, &wide, {}},
        {"UTF-16 BE", Code::Utf16Be, &wide, {}},
        {"UTF-32 LE", Code::Utf32Le, &wide, {}},
        {"UTF-32 BE", Code::Utf32Be, &latin, {}},
        {"a NUL early in a long text", Code::Utf8, nullptr, lines.substr(0, 20) + '\0' + lines.substr(20)},
        {"a NUL late in a long text", Code::Utf8, nullptr, lines.substr(0, 85020) + '\0' + lines.substr(85020)},
        {"UTF-16 with a NUL", Code::Utf16Le, nullptr, InCode(U"eins\r\nzw\0ei\r\n"s, Code::Utf16Le)},
        {"UTF-16, a lone surrogate", Code::Utf16Be, nullptr, InCode(U"ab\r\n", Code::Utf16Be) + "\xDC\x00"s},
        {"bytes that are no text", Code::Latin1, nullptr, testkit::noise_bytes(4000, 11)},
    };
    Start();
    HWND frame = App->MainWindow->GetHandle();
    HMENU file = GetSubMenu(GetMenu(frame), 0);
    // The frame gets the message for an opening menu first, so that the state of the item is
    // brought up to date before it is read.
    auto grey = [&](UINT id) {
        SendMessage(frame, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(file), 0);
        return (GetMenuState(file, id, MF_BYCOMMAND) & MF_GRAYED) != 0;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto join = [&](const std::vector<Line>& l) {
            std::u32string t;
            for (const Line& x : l) t += x.text + x.end;
            return InCode(t, c.code);
        };
        const std::string bytes = c.text ? join(*c.text) : c.bytes;
        const std::string path = Tmp.write("text.txt", bytes), copy = Tmp.file("kopie.txt");
        // The cases share their file names. A copy left by the case before could otherwise pass
        // for the one this case should write.
        std::filesystem::remove(copy);
        Prompts.clear();
        // A text that opens read-only brings up one message while its window is being made, so the
        // answer must be waiting before Strip is called. The clearing comes first, or it would
        // throw that answer away.
        if (!c.text) Prompts.answer(IDOK);
        TEditDialog* strip = Strip(path);
        ASSERT_NE(strip, nullptr);
        HWND edit = strip->Editor->GetHandle();
        strip->Editor->SetFocus();
        testkit::pump();
        ASSERT_EQ(::GetFocus(), edit);
        const std::string shown = strip->Editor->GetTextString();
        if (c.text) {
            // Shown whole, each line ending as the control ends lines.
            EXPECT_EQ(Prompts.count(), 0u);
            std::u32string whole;
            for (const Line& l : *c.text) whole += l.text + (l.end.empty() ? U"" : U"\r\n");
            // The window's text is UTF-8 whatever the file's code is, and the byte order mark must
            // not show up in it as a character.
            EXPECT_EQ(shown, InCode(whole, Code::Utf8));
        } else {
            ASSERT_EQ(Prompts.count(), 1u);
            EXPECT_NE(Prompts.last().text.find("schreibgeschützt"), std::string::npos);
        }
        // Line 1 typed at its end, line 3 split after four characters, lines 5 and 6 (now 6 and 7) joined.
        auto to = [&](int line) {
            // Lines count from 0. Going to the start of the text first makes the place independent
            // of where the last edit left the caret.
            testkit::key(edit, VK_HOME, MK_CONTROL);
            for (int i = 0; i < line; ++i) testkit::key(edit, VK_DOWN);
        };
        to(1);
        testkit::key(edit, VK_END);
        // These bytes are the letter é in UTF-8. It also exists in Windows-1252, so the text can
        // still be saved in that code.
        testkit::type_text(edit, "X\xC3\xA9");
        to(3);
        testkit::key(edit, VK_HOME);
        for (int i = 0; i < 4; ++i) testkit::key(edit, VK_RIGHT);
        testkit::key(edit, VK_RETURN);
        to(6);
        testkit::key(edit, VK_END);
        // Delete at the end of a line takes away the break behind it and so pulls up the next
        // line.
        testkit::key(edit, VK_DELETE);
        // For a text opened read-only this stays the expected content: neither the keys above nor
        // the save command below may change a byte.
        std::string saved = bytes;
        if (c.text) {
            std::vector<Line> want = *c.text;
            want[1].text += U"X\u00E9";
            // The same edits are made on the list of lines. "vier Wörter" becomes "vier" and "
            // Wörter", both with CR LF, and the second half must be copied out before resize cuts
            // it off.
            want.insert(want.begin() + 4, {want[3].text.substr(4), want[3].end});
            want[3].text.resize(4);
            want[6].text += want[7].text;
            want[6].end = want[7].end;
            want.erase(want.begin() + 7);
            saved = join(want);
            EXPECT_FALSE(grey(24333));
        } else {
            EXPECT_EQ(strip->Editor->GetTextString(), shown);
            EXPECT_TRUE(grey(24333));
            // The command is sent although its item is grey, to show that the file is protected by
            // more than the menu.
            SendMessage(frame, WM_COMMAND, 24333, 0);
        }
        // "&speichern", then "speichern &unter...".
        if (c.text) {
            testkit::key(frame, 'D', testkit::kAlt);
            testkit::key(frame, 'S');
        }
        EXPECT_EQ(Tmp.read("text.txt"), saved);
        testkit::ScriptedCommonDialogs dialogs;
        // Saving under another name is tried for the read-only texts too, and the copy must hold
        // the same bytes, NULs included.
        dialogs.file(copy);
        testkit::key(frame, 'D', testkit::kAlt);
        testkit::key(frame, 'U');
        EXPECT_EQ(dialogs.files().size(), 1u);
        EXPECT_EQ(Tmp.read("kopie.txt"), saved);
        EXPECT_EQ(Tmp.read("text.txt"), saved);
        strip->Parent->CloseWindow();
        testkit::pump();
    }
}

// The print of a text with a NUL in it holds every line, the ones after the NUL too.
TEST_F(Editor, ATextWithANulPrintsWhole) {
    Start();
    const std::string path = Tmp.write("null.txt", Lines(30) + std::string(1, '\0') + "\r\n" + Lines(30, "weiter "));
    Prompts.answer(IDOK);
    TLimneryEditFile* editor = Plain(path);
    ASSERT_EQ(Prompts.count(), 1u);
    ASSERT_EQ(editor->GetNumLines(), 60);
    App->EnsurePrinter();
    ASSERT_NE(App->Printer, nullptr);
    TMemoryDC dc;
    TPrintDialog::TData& setup = App->Printer->GetSetup();
    setup.FromPage = setup.ToPage = 1;
    App->PrintingCount = 1;
    win32::GdiRecording rec(dc.GetHDC());
    // The page is high enough for all 60 lines, so page 1 alone must show the whole text.
    TRect page(0, 0, 600, 100000);
    editor->Paint(dc, false, page);
    App->PrintingCount = 0;
    const auto calls = rec.calls_named("TabbedTextOut");
    ASSERT_EQ(calls.size(), 60u);
    // The NUL is printed as the replacement character U+FFFD, whose UTF-8 bytes are EF BF BD.
    EXPECT_EQ(calls[29].text, "Zeile 29\xEF\xBF\xBD");
    EXPECT_EQ(calls[59].text, "weiter 29");
}

TEST_F(Editor, TheNewCommandOpensAnEmptyEditorWithItsStrip) {
    Start();
    App->MainWindow->SendMessage(WM_COMMAND, 24331, 0);
    testkit::pump();
    auto* child = dynamic_cast<TEditMdiChild*>(Client().GetActiveMDIChild());
    ASSERT_NE(child, nullptr);
    auto* strip = dynamic_cast<TEditDialog*>(child->GetClientWindow());
    ASSERT_NE(strip, nullptr);
    ASSERT_NE(strip->Editor, nullptr);
    EXPECT_EQ(strip->Editor->GetFileName(), nullptr);
    EXPECT_EQ(strip->Tooltip->GetToolCount(), 10u);
}

// "neu" and "ö&ffnen..." belong to the client even while a text has the
// focus: the text stays as it is and a new window opens.
TEST_F(Editor, NewAndOpenWithTheFocusInATextGoToTheClient) {
    Start();
    TEditDialog* strip = Strip("1");
    ASSERT_NE(strip, nullptr);
    strip->Editor->SetWindowText("bleibt");
    strip->Editor->SetFocus();
    testkit::pump();
    ASSERT_EQ(::GetFocus(), strip->Editor->GetHandle());
    testkit::ScriptedPrompts prompts;
    testkit::ScriptedCommonDialogs dialogs;
    // The cancelled dialog opens no window, so the new window found at the end can only come from
    // the second command.
    dialogs.cancel_file();
    App->MainWindow->SendMessage(WM_COMMAND, 24332, 0);
    testkit::pump();
    EXPECT_TRUE(prompts.record().empty()) << "the text was not asked about";
    EXPECT_EQ(strip->Editor->GetTextString(), "bleibt");
    App->MainWindow->SendMessage(WM_COMMAND, 24331, 0);
    testkit::pump();
    EXPECT_EQ(strip->Editor->GetTextString(), "bleibt");
    auto* child = dynamic_cast<TEditMdiChild*>(Client().GetActiveMDIChild());
    ASSERT_NE(child, nullptr);
    EXPECT_NE(dynamic_cast<TEditDialog*>(child->GetClientWindow()), strip) << "a new editor window opened";
}

TEST_F(Editor, TheClientsPrintAndPreviewShowTheTextNotTheStrip) {
    Start();
    TFakePrintDevice device(TSize(2480, 3508), 300, 300);
    testkit::ScriptedPrintDialogs dialogs;
    dialogs.ok();
    TEditDialog* strip = Strip("1");
    ASSERT_NE(strip, nullptr);
    strip->Editor->SetWindowText(Lines(300).c_str());
    ASSERT_EQ(Client().GetActiveMDIChild(), strip->Parent);
    // The client's own commands, as they come with the focus outside the editor window.
    Client().EvCommand(24337, nullptr, 0);
    ASSERT_EQ(device.Documents, 1);
    EXPECT_EQ(device.Titles[0], "1");
    // 300 lines take several pages, the first one inked; the strip would give one blank page.
    ASSERT_GT(device.Pages.size(), 1u);
    const TDib& first = *device.Pages[0];
    std::size_t inked = 0;
    // A row has three bytes to a pixel. One of them below 128 counts the pixel as ink, which is
    // enough to tell black text from a blank page.
    for (int y = 0; y < first.Height(); ++y)
        for (int x = 0; x < first.Width(); ++x) inked += first.GetRow(y)[3 * x] < 128;
    EXPECT_GT(inked, 0u);
    EXPECT_EQ(App->PrintingCount, 0);

    TWindow* shown = nullptr;
    // Runs while the preview is open, notes which window it shows and then ends it. Without
    // EndModal the preview command below would not return.
    limnery_test::Inside inside([&] {
        if (auto* preview = dynamic_cast<TApxPreviewWin*>(TWindow::GetWindowPtr(::GetActiveWindow())))
            shown = preview->CurrWindow;
        App->EndModal(IDCANCEL);
    });
    ASSERT_TRUE(inside.Create());
    // Posted and not sent, so that it waits in the queue until the preview's own message loop
    // picks it up.
    inside.PostMessage(WM_COMMAND, 777, 0);
    Client().EvCommand(24340, nullptr, 0);
    EXPECT_EQ(shown, strip->Editor);
    EXPECT_EQ(App->PrintingCount, 0);
}

TEST_F(Editor, HelpOpensContext534OrSaysTheFileIsMissing) {
    Start();
    TEditDialog* strip = Strip("1");
    ASSERT_NE(strip, nullptr);
    testkit::HelpRecorder recorder;
    testkit::mouse_move(strip->GetHandle(), 235, 10);  // over "Hilfe anfordern"
    testkit::click(strip->Buttons[9]->GetHandle());
    ASSERT_EQ(recorder.record().size(), 1u);
    EXPECT_EQ(recorder.record()[0].cmd, HELP_CONTEXT);
    EXPECT_EQ(recorder.record()[0].data, 534u);
    EXPECT_EQ(recorder.record()[0].file, Tmp.path() + "bin/Limnery.hlp");
    // A program path without a folder leads to no help file. The command must then show the
    // message and leave the help recorder at its one earlier call.
    std::snprintf(App->ProgramPath, sizeof App->ProgramPath, "limnery");
    Prompts.answer(IDOK);
    strip->EvCommand(2001, nullptr, 0);
    EXPECT_EQ(recorder.record().size(), 1u);
    ASSERT_EQ(Prompts.record().size(), 1u);
    EXPECT_EQ(Prompts.record()[0].text, "Hilfedatei nicht gefunden");
    EXPECT_EQ(Prompts.record()[0].caption, "Fehler");
}

}  // namespace
