#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "editor.h"
#include "helpers.h"
#include "owl/dc.h"
#include "owl/printer.h"
#include "printing.h"
#include "testkit/print_scripts.h"
#include "testkit/window_scripts.h"
#include "win32/gdi_record.h"

namespace {

using limnery_test::Program;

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

TEST(EditorCaption, OnlyDigitsOtherThanZeroMeanANewText) {
    struct Case {
        const char* caption;
        bool fresh;
    } cases[] = {{"3", true}, {"007", true}, {"12", true}, {"0", false}, {"12.txt", false}, {"/x/a.job", false},
                 {"", false}};
    for (const Case& c : cases) EXPECT_EQ(limnery::CaptionIsNewText(c.caption), c.fresh) << c.caption;
}

TEST(EditorStrip, HoverPlaces) {
    struct Case {
        int x, y, button;
    } cases[] = {{4, 10, -1},  {5, 10, 0},   {23, 10, 0},  {24, 10, -1}, {29, 10, -1}, {30, 10, 1},
                 {49, 10, 1},  {50, 10, 2},  {99, 10, -1}, {100, 2, 4},  {230, 10, 9}, {249, 22, 9},
                 {250, 10, -1}, {10, 1, -1}, {10, 23, -1}, {35, 2, 1}};
    for (const Case& c : cases) EXPECT_EQ(limnery::EditStripButtonAt(c.x, c.y), c.button) << c.x << "," << c.y;
}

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
        return dynamic_cast<TEditDialog*>(child->GetClientWindow());
    }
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
    TMemoryDC dc;
    TFont arial("Arial", 20, 0, 0, 0, 400, 0, 0, 0, 0, 1);
    dc.SelectObject(arial);
    TEXTMETRIC tm{};
    ASSERT_TRUE(dc.GetTextMetrics(tm));
    dc.RestoreFont();
    const int lh = static_cast<int>(tm.tmHeight + tm.tmExternalLeading);
    TPrintDialog::TData& setup = App->Printer->GetSetup();
    setup.FromPage = setup.ToPage = 2;
    TRect page(0, 0, 600, 40 * lh);

    auto draw = [&](int counter, TRect r) {
        App->PrintingCount = counter;
        win32::GdiRecording rec(dc.GetHDC());
        editor->Paint(dc, false, r);
        App->PrintingCount = 0;
        return rec.calls_named("TabbedTextOut");
    };
    EXPECT_TRUE(draw(0, page).empty());
    EXPECT_TRUE(draw(1, TRect(0, 0, 0, 40 * lh)).empty());
    const auto calls = draw(1, page);
    EXPECT_EQ(setup.MinPage, 1);
    EXPECT_EQ(setup.MaxPage, 3);
    ASSERT_EQ(calls.size(), 40u);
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
    setup.FromPage = setup.ToPage = 1;
    const auto whole = draw(1, page);
    ASSERT_EQ(whole.size(), 2u);
    EXPECT_EQ(whole[0].text, std::string(400, 'x'));
    EXPECT_EQ(setup.MaxPage, 1);

    // Without a printer nothing is drawn.
    TPrinter* printer = App->Printer;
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
    MINMAXINFO plain{};
    editor->EvGetMinMaxInfo(plain);
    EXPECT_NE(plain.ptMaxTrackSize.x, 32000);
}

TEST_F(Editor, SaveAsPutsTheNameOnTheRecentListACancelChangesNothing) {
    Start();
    TLimneryEditFile* editor = Plain();
    editor->SetWindowText("hallo");
    testkit::ScriptedCommonDialogs dialogs;
    const std::vector<std::string> before = App->GetFiles();
    dialogs.cancel_file();
    EXPECT_FALSE(editor->SaveAs());
    EXPECT_EQ(App->GetFiles(), before);
    const std::string path = Tmp.file("neu.txt");
    dialogs.file(path);
    EXPECT_TRUE(editor->SaveAs());
    ASSERT_FALSE(App->GetFiles().empty());
    EXPECT_EQ(App->GetFiles().front(), path);
    EXPECT_EQ(Tmp.read("neu.txt"), "hallo");
}

TEST_F(Editor, EditorsCopyTheSharedDialogDataAsItStands) {
    Start();
    App->FileData.SetFilter("*.*|*.*");
    App->FileData.SetDefExt("txt");
    TLimneryEditFile* editor = Plain();
    App->FileData.SetFilter("Bitmap|*.bmp");
    EXPECT_STREQ(editor->FileData.Filter, "*.*|*.*");
    EXPECT_STREQ(editor->FileData.DefExt, "txt");
}

TEST_F(Editor, TheCaptionNamesANewTextOrTheFileToLoad) {
    Start();
    Tmp.write("12.txt", "zwölf");
    Tmp.write("0", "null");
    const std::string job = Tmp.write("x/a.job", "JOB 1");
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
    const TRect client = strip->GetClientRect();
    RECT r{};
    ::GetWindowRect(strip->Editor->GetHandle(), &r);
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
    testkit::mouse_move(strip->GetHandle(), 75, 10);  // over "einfügen"
    testkit::click(strip->Buttons[3]->GetHandle());
    EXPECT_EQ(strip->Editor->GetTextString(), "ab");
    strip->Editor->SetFocus();
    testkit::pump();
    ASSERT_EQ(::GetFocus(), strip->Editor->GetHandle());
    // The menu's (and the accelerator's) command with the focus in the text.
    App->MainWindow->SendMessage(WM_COMMAND, 24324, 0);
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
    EXPECT_STREQ(App->FileData.Filter, limnery::kPutBackOpenFilter);
    EXPECT_STREQ(App->FileData.DefExt, "bmp");
    EXPECT_EQ(App->FileData.Flags, static_cast<uint32>(OFN_HIDEREADONLY));
}

TEST_F(Editor, JobBytesAndLineEndsSurviveLoadingAndSaving) {
    Start();
    std::string high;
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
    TEditDialog* fresh = Strip("1");
    ASSERT_NE(fresh, nullptr);
    fresh->Editor->SetWindowText("A(60)\r\nT\r\n");
    ASSERT_TRUE(fresh->Editor->Write(Tmp.file("neu2.job").c_str()));
    EXPECT_EQ(Tmp.read("neu2.job"), "A(60)\r\nT\r\n");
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
    for (int y = 0; y < first.Height(); ++y)
        for (int x = 0; x < first.Width(); ++x) inked += first.GetRow(y)[3 * x] < 128;
    EXPECT_GT(inked, 0u);
    EXPECT_EQ(App->PrintingCount, 0);

    TWindow* shown = nullptr;
    limnery_test::Inside inside([&] {
        if (auto* preview = dynamic_cast<TApxPreviewWin*>(TWindow::GetWindowPtr(::GetActiveWindow())))
            shown = preview->CurrWindow;
        App->EndModal(IDCANCEL);
    });
    ASSERT_TRUE(inside.Create());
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
    std::snprintf(App->ProgramPath, sizeof App->ProgramPath, "limnery");
    Prompts.answer(IDOK);
    strip->EvCommand(2001, nullptr, 0);
    EXPECT_EQ(recorder.record().size(), 1u);
    ASSERT_EQ(Prompts.record().size(), 1u);
    EXPECT_EQ(Prompts.record()[0].text, "Hilfedatei nicht gefunden");
    EXPECT_EQ(Prompts.record()[0].caption, "Fehler");
}

}  // namespace
