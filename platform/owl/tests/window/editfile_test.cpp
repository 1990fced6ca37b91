// The edit file: loading and writing back the file's bytes, the changed-text
// prompt, find and replace, and its commands on the route.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include <sys/stat.h>

#include "owl/docking.h"
#include "owl/editfile.h"
#include "owl/recentfi.h"
#include "test_app.h"
#include "testkit/environment.h"
#include "testkit/prompts.h"
#include "testkit/window_input.h"
#include "testkit/window_scripts.h"
#include "win32/program_texts.h"

using namespace owltest;

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
void WriteAll(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

class EditFiles : public ::testing::Test {
protected:
    void SetUp() override {
        app.reset(MakeApp());
        dir = std::filesystem::temp_directory_path() / ("owl_edit_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        path = (dir / "brief.txt").string();
    }
    void TearDown() override {
        app.reset();
        testkit::close_all_windows();
        std::filesystem::remove_all(dir);
    }
    TEditFile* Open(const std::string& file) {
        auto* edit = new TEditFile(nullptr, 0, nullptr, 0, 0, 0, 0, file.c_str());
        child = new TMDIChild(*app->Client, "", edit);
        child->Create();
        testkit::pump();
        return edit;
    }
    std::unique_ptr<TTestApp> app;
    std::filesystem::path dir;
    std::string path;
    TMDIChild* child = nullptr;
};

TEST_F(EditFiles, LoadsAndWritesBackCrLfAndSingleByteText) {
    WriteAll(path, "erste Zeile\r\nzweite \xE4 Zeile\r\n");
    TEditFile* edit = Open(path);
    char caption[300];
    child->GetWindowText(caption, sizeof caption);
    EXPECT_EQ(std::string(caption), path);
    EXPECT_EQ(edit->GetNumLines(), 3);
    char line[64];
    ASSERT_TRUE(edit->GetLine(line, sizeof line, 1));
    EXPECT_STREQ(line, "zweite \xC3\xA4 Zeile");  // shown as UTF-8
    EXPECT_EQ(edit->GetLineLength(0), 11);
    EXPECT_FALSE(edit->GetLine(line, 5, 0));  // does not fit
    EXPECT_FALSE(edit->IsModified());
    edit->SetSelection(0, 5);
    edit->Insert("ERSTE");
    EXPECT_TRUE(edit->IsModified());
    ASSERT_TRUE(edit->Save());
    EXPECT_EQ(ReadAll(path), "ERSTE Zeile\r\nzweite \xE4 Zeile\r\n");
    EXPECT_FALSE(edit->IsModified());
}

// LF and lone CR read as line ends; each line is written back with its own
// end, in the text's own encoding; a line put in front takes the end of the
// first line, and a new text or one without a line end gets CR LF.
TEST_F(EditFiles, LineEndsReadInEveryFormAndWrittenAsTheTextCameWith) {
    struct Case {
        const char* file;
        int lines;
        const char* saved;  // after a line "z" is put in front
    } cases[] = {
        {"a\nb", 2, "z\na\nb"},
        {"a\nb\n", 3, "z\na\nb\n"},
        {"a\r\nb\r\n", 3, "z\r\na\r\nb\r\n"},
        {"a\rb\rc", 3, "z\ra\rb\rc"},
        {"a\r\nb\rc\nd", 4, "z\r\na\r\nb\rc\nd"},
        {"a\nb\r\nc", 3, "z\na\nb\r\nc"},
        {"\r\r\n\n", 4, "z\r\r\r\n\n"},
        {"Stra\xC3\x9F" "e\n\xC3\xA4\n", 3, "z\nStra\xC3\x9F" "e\n\xC3\xA4\n"},  // UTF-8
        {"Stra\xDF" "e\n\xE4\n", 3, "z\nStra\xDF" "e\n\xE4\n"},                    // Latin-1
        {"Stra\xDF" "e\r\n\xE4\r\n", 3, "z\r\nStra\xDF" "e\r\n\xE4\r\n"},
        {"eine Zeile", 1, "z\r\neine Zeile"},
        {"", 1, "z\r\n"},
    };
    WriteAll(path, "");
    TEditFile* edit = Open(path);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        WriteAll(path, c.file);
        ASSERT_TRUE(edit->Read());
        EXPECT_EQ(edit->GetNumLines(), c.lines);
        edit->SetSelection(0, 0);
        edit->Insert("z\r\n");
        ASSERT_TRUE(edit->Save());
        EXPECT_EQ(ReadAll(path), c.saved);
    }
    // A new text after one with LF, saved as a text and as a job.
    for (const char* name : {"neu.txt", "neu.job"}) {
        SCOPED_TRACE(name);
        WriteAll(path, "a\nb\n");
        ASSERT_TRUE(edit->Read(path.c_str()));
        edit->NewFile();
        edit->Insert("A(60)\r\nT\r\n");
        const std::string target = (dir / name).string();
        ASSERT_TRUE(edit->Write(target.c_str()));
        EXPECT_EQ(ReadAll(target), "A(60)\r\nT\r\n");
    }
}

// A text edited in some lines and saved: every byte outside them comes back
// as it was, the byte-order mark and each line's own end included; a line
// split in two gives both parts its end, lines joined keep the last one's.
// Put back as it was and saved again (where no line end was taken out), the
// file is the one read.
TEST_F(EditFiles, EveryByteOutsideTheEditedLinesIsKept) {
    const std::string bom = "\xEF\xBB\xBF";
    struct Case {
        const char* what;
        std::string file;
        int line, lines;   // the lines selected
        const char* with;  // what they become, as typed (CR LF between lines)
        std::string saved;
    } cases[] = {
        {"mark, CR LF", bom + "eins\r\nzwei\r\ndrei\r\n", 1, 1, "ZWEI", bom + "eins\r\nZWEI\r\ndrei\r\n"},
        {"mark, first line", bom + "\xC3\xA4\nb", 0, 1, "x", bom + "x\nb"},
        {"mark alone", bom, 0, 1, "x", bom + "x"},
        {"mark, LF, edited to nothing", bom + "a\nb\n", 1, 1, "", bom + "a\n\n"},
        {"no mark", "eins\nzwei\n", 0, 1, "EINS", "EINS\nzwei\n"},
        {"mixed ends", "a\r\nb\nc\rd\r\ne\nf\rg\n\nh\r\r\ni", 4, 1, "E\xC3\xA9",
         "a\r\nb\nc\rd\r\nE\xC3\xA9\nf\rg\n\nh\r\r\ni"},
        {"mixed, last line without an end", "a\rb\nc", 2, 1, "C", "a\rb\nC"},
        {"mixed, last line with an end", "a\rb\nc\r", 2, 1, "C", "a\rb\nC\r"},
        {"mixed, the empty line after the last end", "a\rb\n", 2, 1, "c", "a\rb\nc"},
        {"mark and mixed", bom + "a\nb\r\nc\r", 1, 1, "B", bom + "a\nB\r\nc\r"},
        {"empty lines", "\r\n\n\r\r\n", 2, 1, "x", "\r\n\nx\r\r\n"},
        {"Windows-1252, mixed", "Stra\xDF" "e\r\n\xE4\n\x80\r\x81", 1, 1, "\xC3\xB6",
         "Stra\xDF" "e\r\n\xF6\n\x80\r\x81"},
        {"Windows-1252 beginning as a mark", "\xEF\xBB\xBF\xE4\r\nb\n", 1, 1, "B", "\xEF\xBB\xBF\xE4\r\nB\n"},
        {"split, CR", "a\nbc\rd\r\n", 1, 1, "b\r\nc", "a\nb\rc\rd\r\n"},
        {"split, mark, LF amid CR LF", bom + "a\r\nbc\nd\r\n", 1, 1, "b\r\n\r\nc", bom + "a\r\nb\n\nc\nd\r\n"},
        {"split, the last line without an end", "a\rbc", 1, 1, "b\r\nc", "a\rb\rc"},
        {"a line in front", "a\rb\nc", 0, 1, "z\r\na", "z\ra\rb\nc"},
        {"joined", "a\nb\r\nc\rd", 1, 2, "bc", "a\nbc\rd"},
        {"joined with the last line", "a\rb\nc", 1, 2, "bc", "a\rbc"},
    };
    WriteAll(path, "");
    TEditFile* edit = Open(path);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteAll(path, c.file);
        ASSERT_TRUE(edit->Read());
        const int start = edit->GetLineIndex(c.line);
        const int last = c.line + c.lines - 1;
        const std::string text = edit->GetTextString();
        // Up to the next line's start less its line break, or to the end.
        const int end = last + 1 < edit->GetNumLines() ? edit->GetLineIndex(last + 1) - 1
                                                       : TEdit::TextLength(text.c_str());
        edit->SetSelection(start, end);
        edit->Insert(c.with);
        ASSERT_TRUE(edit->Save());
        EXPECT_EQ(ReadAll(path), c.saved);
        if (c.lines > 1) continue;
        // Put back: the file as it was read.
        ::SetWindowText(edit->GetHandle(), text.c_str());
        edit->SetModify(true);
        ASSERT_TRUE(edit->Save());
        EXPECT_EQ(ReadAll(path), c.file);
    }
}

// Every byte but NUL, the five Windows-1252 leaves undefined included, comes back unchanged.
TEST_F(EditFiles, AllByteValuesRoundTripExactly) {
    std::string bytes;
    for (int b = 1; b < 256; ++b)
        if (b != '\r' && b != '\n') bytes += static_cast<char>(b);
    bytes += "\r\n";
    WriteAll(path, bytes);
    TEditFile* edit = Open(path);
    edit->SetModify(true);
    ASSERT_TRUE(edit->Save());
    EXPECT_EQ(ReadAll(path), bytes);
    // The undefined bytes are shown as the C1 code points of the same value.
    const std::string text = edit->GetTextString();
    EXPECT_NE(text.find("\xC2\x81"), std::string::npos);
    EXPECT_NE(text.find("\xC2\x9D"), std::string::npos);
    EXPECT_NE(text.find("\xE2\x82\xAC"), std::string::npos);  // 0x80, the euro sign
}

// A Windows-1252 text typed over is written back in Windows-1252.
TEST_F(EditFiles, InsertedCharactersOfTheCodePageAreWrittenAsItsBytes) {
    WriteAll(path, "x\x81y");
    TEditFile* edit = Open(path);
    edit->SetSelection(0, 1);
    edit->Insert("\xE2\x82\xAC\xC3\xA4");
    ASSERT_TRUE(edit->Save());
    EXPECT_EQ(ReadAll(path), "\x80\xE4\x81y");
}

// Yes saves and closes, No closes without saving, Cancel keeps the window.
TEST_F(EditFiles, ChangedTextPromptYesNoCancel) {
    const std::string prompt =
        "Der Text in der Datei " + path + " wurde geändert.\n\nSpeichern vor Schließen des Fensters?";
    struct Case {
        int answer;
        bool closes;
        const char* file;
    } cases[] = {{IDCANCEL, false, "alt"}, {testkit::kDismissed, false, "alt"}, {IDNO, true, "alt"}, {IDYES, true, "neu"}};
    for (const Case& c : cases) {
        WriteAll(path, "alt");
        TEditFile* edit = Open(path);
        ::SetWindowText(edit->GetHandle(), "neu");
        edit->SetModify(true);
        testkit::ScriptedPrompts prompts;
        prompts.answer(c.answer);
        child->CloseWindow();
        testkit::pump();
        ASSERT_EQ(prompts.count(), 1u);
        EXPECT_EQ(prompts.last().text, prompt);
        EXPECT_EQ(prompts.last().flags & MB_TYPEMASK, static_cast<UINT>(MB_YESNOCANCEL));
        EXPECT_EQ(TWindow::IsAlive(child), !c.closes) << c.answer;
        EXPECT_EQ(ReadAll(path), c.file) << c.answer;
        if (TWindow::IsAlive(child)) {
            edit->ClearModify();
            child->CloseWindow();
        }
        EXPECT_FALSE(TWindow::IsAlive(child));
    }
}

TEST_F(EditFiles, UnreadableFileReportsTheExactMessage) {
    testkit::ScriptedPrompts prompts;
    prompts.answer(IDOK);
    const std::string missing = (dir / "fehlt.txt").string();
    TEditFile* edit = Open(missing);
    ASSERT_EQ(prompts.count(), 1u);
    EXPECT_EQ(prompts.last().text, "Datei " + missing + " kann nicht von Diskette/Festplatte gelesen werden.");
    EXPECT_EQ(edit->GetFileName(), nullptr);
    char caption[64];
    child->GetWindowText(caption, sizeof caption);
    EXPECT_STREQ(caption, "untitled");
}

// The layer's own names in the program's language: a text without a file,
// in its caption and in the question before it closes, and a floating bar.
TEST_F(EditFiles, OwnNamesSpeakTheProgramsLanguage) {
    struct Case {
        const char* language;
        const char* untitled;
        const char* bar;
    } cases[] = {{"de", "Unbenannt", "Werkzeugleiste"}, {"", "untitled", "Toolbar"}};
    const std::string before = win32::program_language();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        win32::set_program_language(c.language);
        TEditFile* edit = new TEditFile(nullptr, 0, nullptr, 0, 0, 0, 0, nullptr);
        child = new TMDIChild(*app->Client, "", edit);
        child->Create();
        testkit::pump();
        char caption[64];
        child->GetWindowText(caption, sizeof caption);
        EXPECT_STREQ(caption, c.untitled);
        ::SetWindowText(edit->GetHandle(), "neu");
        edit->SetModify(true);
        testkit::ScriptedPrompts prompts;
        prompts.answer(IDNO);
        child->CloseWindow();
        testkit::pump();
        ASSERT_EQ(prompts.count(), 1u);
        EXPECT_EQ(prompts.last().text, std::string("Der Text in der Datei ") + c.untitled +
                                           " wurde geändert.\n\nSpeichern vor Schließen des Fensters?");
        EXPECT_FALSE(TWindow::IsAlive(child));
        TDockableControlBar bar;
        EXPECT_STREQ(bar.Title, c.bar);
    }
    win32::set_program_language(before);
}

TEST_F(EditFiles, WriteFailureKeepsTheOldFileAndReports) {
    WriteAll(path, "alt");
    TEditFile* edit = Open(path);
    edit->SetModify(true);
    const std::string target = (dir / "kein_ordner" / "x.txt").string();
    testkit::ScriptedPrompts prompts;
    prompts.answer(IDOK);
    EXPECT_FALSE(edit->Write(target.c_str()));
    EXPECT_EQ(prompts.last().text, "Datei " + target + " kann nicht auf Diskette/Festplatte geschrieben werden.");
    EXPECT_TRUE(edit->IsModified());
    EXPECT_EQ(ReadAll(path), "alt");
}

// A written file has the mode any new file gets; a replaced one keeps its own.
TEST_F(EditFiles, WrittenFilesHaveTheUsualModeAndReplacedOnesKeepTheirs) {
    WriteAll(path, "alt");
    ::chmod(path.c_str(), 0640);
    TEditFile* edit = Open(path);
    edit->SetModify(true);
    const std::string fresh = (dir / "neu.txt").string();
    EXPECT_TRUE(edit->Write(fresh.c_str()));
    EXPECT_EQ(testkit::file_mode(fresh), testkit::new_file_mode());
    EXPECT_TRUE(edit->Write(path.c_str()));
    EXPECT_EQ(testkit::file_mode(path), 0640u);
    EXPECT_EQ(ReadAll(path), "alt");
}

TEST_F(EditFiles, SaveIsEnabledOnlyInAChangedEditorAndReachesItOnce) {
    WriteAll(path, "Text");
    TEditFile* edit = Open(path);
    HMENU file = GetSubMenu(GetMenu(app->Frame->GetHandle()), 0);
    auto grey = [&] {
        SendMessage(app->Frame->GetHandle(), WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(file), 0);
        return (GetMenuState(file, CM_FILESAVE, MF_BYCOMMAND) & MF_GRAYED) != 0;
    };
    EXPECT_TRUE(grey());
    edit->SetModify(true);
    EXPECT_FALSE(grey());
    ::SetWindowText(edit->GetHandle(), "Neu");
    edit->SetModify(true);
    SendMessage(app->Frame->GetHandle(), WM_COMMAND, CM_FILESAVE, 0);
    EXPECT_EQ(ReadAll(path), "Neu");
    EXPECT_TRUE(grey());
}

TEST_F(EditFiles, FindAndReplaceThroughScriptedDialogs) {
    WriteAll(path, "eins zwei eins\r\ndrei eins");
    TEditFile* edit = Open(path);
    edit->SetSelection(0, 0);
    testkit::ScriptedDialogs dialogs;
    dialogs.then([](HWND dlg) {
        testkit::set_item_text(dlg, TEditSearch::IDC_FINDWHAT, "eins");
        testkit::press_button(dlg, IDOK);
    });
    edit->EvCommand(CM_EDITFIND, nullptr, 0);
    int s, e;
    edit->GetSelection(s, e);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(e, 4);
    edit->EvCommand(CM_EDITFINDNEXT, nullptr, 0);
    edit->GetSelection(s, e);
    EXPECT_EQ(s, 10);
    dialogs.then([](HWND dlg) {
        testkit::set_item_text(dlg, TEditSearch::IDC_FINDWHAT, "eins");
        testkit::set_item_text(dlg, TEditSearch::IDC_REPLACEWITH, "1");
        testkit::press_button(dlg, TEditSearch::IDC_REPLACEALL);
    });
    edit->EvCommand(CM_EDITREPLACE, nullptr, 0);
    EXPECT_EQ(edit->GetTextString(), "1 zwei 1\r\ndrei 1");
    // Nothing left to find: a message.
    testkit::ScriptedPrompts prompts;
    prompts.answer(IDOK);
    edit->EvCommand(CM_EDITFINDNEXT, nullptr, 0);
    EXPECT_EQ(prompts.last().text, "\"eins\" wurde nicht gefunden.");
}

TEST_F(EditFiles, RecentFilesKeepFourEntriesFirstAndShowThemBeforeExit) {
    const std::string ini = (dir / "Test.ini").string();
    TRecentFiles recent(ini.c_str(), 4);
    for (const char* f : {"/a/1.bmp", "/a/2.bmp", "/a/3.bmp", "/a/4.bmp", "/a/5.bmp", "/a/3.bmp"}) recent.SaveMenuChoice(f);
    EXPECT_EQ(recent.GetFiles(), (std::vector<std::string>{"/a/3.bmp", "/a/5.bmp", "/a/4.bmp", "/a/2.bmp"}));
    char value[64];
    GetPrivateProfileString("Recent Files", "File0", "", value, sizeof value, ini.c_str());
    EXPECT_STREQ(value, "/a/3.bmp");
    GetPrivateProfileString("Recent Files", "File3", "", value, sizeof value, ini.c_str());
    EXPECT_STREQ(value, "/a/2.bmp");
    HMENU file = GetSubMenu(GetMenu(app->Frame->GetHandle()), 0);
    recent.RefreshMenu(file);
    recent.RefreshMenu(file);  // twice gives the same menu
    int n = GetMenuItemCount(file);
    ASSERT_GE(n, 6);
    char text[64];
    GetMenuString(file, static_cast<UINT>(n - 6), text, sizeof text, MF_BYPOSITION);
    EXPECT_STREQ(text, "&1 /a/3.bmp");
    GetMenuString(file, static_cast<UINT>(n - 3), text, sizeof text, MF_BYPOSITION);
    EXPECT_STREQ(text, "&4 /a/2.bmp");
    EXPECT_TRUE(GetMenuState(file, static_cast<UINT>(n - 2), MF_BYPOSITION) & MF_SEPARATOR);
    EXPECT_EQ(GetMenuItemID(file, n - 1), CM_EXIT);
    std::string chosen;
    recent.SetSelectCallback([&](const char* p) { chosen = p; });
    ASSERT_TRUE(recent.GetMenuText(CM_MRU_FIRST + 1, text, sizeof text));
    EXPECT_STREQ(text, "/a/5.bmp");
    const TResponseEntry* e = recent.FindCommand(CM_MRU_FIRST + 1);
    ASSERT_TRUE(e);
    TEventArgs a{WM_COMMAND, CM_MRU_FIRST + 1, 0, 0, nullptr};
    recent.DispatchEntry(*e, a);
    EXPECT_EQ(chosen, "/a/5.bmp");
}

}  // namespace
