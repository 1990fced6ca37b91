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
#include "testkit/hostile_files.h"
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

// A text as UTF-16 or UTF-32 after its byte-order mark, from the compiler's own literals.
std::string Utf16(std::u16string_view text, bool bigEndian) {
    std::string out;
    for (char16_t u : u"\uFEFF" + std::u16string(text)) {
        const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
        out += bigEndian ? std::string{hi, lo} : std::string{lo, hi};
    }
    return out;
}
std::string Utf32(std::u32string_view text, bool bigEndian) {
    std::string out;
    for (char32_t u : U"\uFEFF" + std::u32string(text))
        for (int k = 0; k < 4; ++k) out += static_cast<char>(u >> (8 * (bigEndian ? 3 - k : k)) & 0xFF);
    return out;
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
    // Reads the file again: true when it came without a word and may be edited.
    static bool ReadsEditable(TEditFile* edit) {
        testkit::ScriptedPrompts prompts;
        return edit->Read() && prompts.count() == 0 && !(edit->GetStyle() & ES_READONLY);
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
        {"UTF-16 LE, mixed", Utf16(u"eins\r\nzw\u00E4i\ndrei \U0001F333\r", false), 1, 1, "\xE2\x82\xAC",
         Utf16(u"eins\r\n\u20AC\ndrei \U0001F333\r", false)},
        {"UTF-16 BE, split", Utf16(u"a\r\nbc\nd", true), 1, 1, "b\r\nc", Utf16(u"a\r\nb\nc\nd", true)},
        {"UTF-16 BE, a pair typed", Utf16(u"a\rb", true), 0, 1, "\xF0\x9F\x8C\xB3",
         Utf16(u"\U0001F333\rb", true)},
        {"UTF-32 LE, joined", Utf32(U"a\nb\r\nc\rd", false), 1, 2, "bc", Utf32(U"a\nbc\rd", false)},
        {"UTF-32 BE, mark alone", Utf32(U"", true), 0, 1, "\xC3\xA4", Utf32(U"\u00E4", true)},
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

// Bytes that only look like UTF-8 (an overlong form, a surrogate, a value
// beyond U+10FFFF) are no UTF-8 text: read as Windows-1252, each comes back.
TEST_F(EditFiles, BytesThatOnlyLookLikeUtf8ComeBackAsTheyWere) {
    const char* cases[] = {"a\xC0\x80" "b\r\n", "\xE0\x80\xAF\n", "\xED\xA0\x80z", "\xF4\x90\x80\x80\r",
                           "\xF8\x88\x80\x80\x80"};
    WriteAll(path, "");
    TEditFile* edit = Open(path);
    for (const char* bytes : cases) {
        SCOPED_TRACE(bytes);
        WriteAll(path, bytes);
        ASSERT_TRUE(ReadsEditable(edit));
        edit->SetSelection(0, 0);
        edit->Insert("\xC3\xA4");
        ASSERT_TRUE(edit->Save());
        EXPECT_EQ(ReadAll(path), std::string("\xE4") + bytes);
    }
}

// A text the control cannot give back byte for byte (a NUL, a unit that is
// no character) is shown whole but read-only, with a word; keys, deleting
// and replacing change nothing, and it is written only as it was read,
// under its own name or another. The next text read is editable again.
TEST_F(EditFiles, TextsTheControlCannotGiveBackAreReadOnlyAndWrittenAsRead) {
    using namespace std::string_literals;
    std::string lines;
    int count = 0;
    while (lines.size() < 101995) lines += "Zeile " + std::to_string(count++) + " des langen Textes\r\n";
    const std::string last = "Zeile " + std::to_string(count - 1) + " des langen Textes";
    const std::string null = "\xEF\xBF\xBD";  // what a NUL shows as
    struct Case {
        const char* what;
        std::string file;
        std::string shows;  // a text found in the control, after the trouble
    } cases[] = {
        {"a NUL early in a long text", lines.substr(0, 20) + '\0' + lines.substr(20), null + lines.substr(20, 5)},
        {"a NUL late in a long text", lines.substr(0, 85020) + '\0' + lines.substr(85020), last},
        {"a NUL in Windows-1252", "Stra\xDF" "e\0\r\n\xE4"s, "e" + null + "\r\n\xC3\xA4"},
        {"noise", testkit::noise_bytes(342, 47), null},
        {"UTF-16 LE with a NUL", Utf16(u"eins\r\nzw\0ei\r\ndrei"s, false), null + "ei\r\ndrei"},
        {"UTF-16 BE, a lone surrogate", Utf16(u"a\xD800" "b\r\nc", true), "a\xEF\xBF\xBD" "b\r\nc"},
        {"UTF-16 LE, a byte left over", Utf16(u"abc\r\nd", false) + "x", "abc\r\nd\xEF\xBF\xBD"},
        {"UTF-16 LE beginning with a NUL", "\xFF\xFE\0\0" "a\0\r\0\n\0b\0"s, null + "a\r\nb"},
        {"UTF-32 LE beyond U+10FFFF", Utf32(U"a\r\n", false) + "\0\0\x11\0" "b\0\0\0"s, "a\r\n\xEF\xBF\xBD" "b"},
        {"UTF-32 BE, a byte left over", Utf32(U"ab", true) + '\0', "ab\xEF\xBF\xBD"},
        {"UTF-8, a line separator", "eins\xE2\x80\xA8zwei\r\ndrei", "drei"},
    };
    WriteAll(path, "");
    TEditFile* edit = Open(path);
    const std::string other = (dir / "anders.txt").string();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteAll(path, c.file);
        testkit::ScriptedPrompts prompts;
        prompts.answer(IDOK);
        ASSERT_TRUE(edit->Read());
        ASSERT_EQ(prompts.count(), 1u);
        EXPECT_EQ(prompts.last().text, "Datei " + path +
                                           " enthält Bytes, die der Editor nicht als Text zeigen kann (etwa Nullbytes)."
                                           "\n\nSie wird schreibgeschützt geöffnet und nur unverändert gespeichert.");
        EXPECT_TRUE(edit->GetStyle() & ES_READONLY);
        const std::string shown = edit->GetTextString();
        EXPECT_NE(shown.find(c.shows), std::string::npos);
        // Keys, Delete, the clipboard and replacing leave it as it is.
        edit->SetFocus();
        edit->SetSelection(0, 3);
        for (int vk : {int{'X'}, VK_RETURN, VK_DELETE, VK_BACK}) testkit::key(edit->GetHandle(), vk);
        edit->SetSelection(0, 3);
        edit->Clear();
        edit->Cut();
        edit->Copy();
        edit->Paste();
        prompts.allow_unscripted(true);  // what the search may not find
        testkit::ScriptedDialogs dialogs;
        dialogs.then([](HWND dlg) {
            testkit::set_item_text(dlg, TEditSearch::IDC_FINDWHAT, "e");
            testkit::set_item_text(dlg, TEditSearch::IDC_REPLACEWITH, "");
            testkit::press_button(dlg, TEditSearch::IDC_REPLACEALL);
        });
        edit->EvCommand(CM_EDITREPLACE, nullptr, 0);
        EXPECT_EQ(edit->GetTextString(), shown);
        EXPECT_FALSE(edit->IsModified());
        ASSERT_TRUE(edit->Save());
        EXPECT_EQ(ReadAll(path), c.file);
        ASSERT_TRUE(edit->Write(other.c_str()));
        EXPECT_EQ(ReadAll(other), c.file);
    }
    // A text that can be shown whole is editable again.
    WriteAll(path, "wieder Text");
    ASSERT_TRUE(ReadsEditable(edit));
    edit->SetSelection(0, 6);
    edit->Insert("neuer");
    ASSERT_TRUE(edit->Save());
    EXPECT_EQ(ReadAll(path), "neuer Text");
}

// Several edits saved at once: every line between them keeps its own end,
// wherever it stands now; a line split gives both parts its end, lines
// joined keep the last one's, a line put in takes the end of the line above.
TEST_F(EditFiles, LinesBetweenEditsKeepTheirOwnEnds) {
    struct Line {
        std::string text, end;
    };
    const std::vector<Line> file = {{"null", "\r\n"}, {"eins", "\n"},   {"zwei", "\r"},   {"drei", "\r\n"},
                                    {"vier", "\n"},   {"fünf", "\r"},   {"sechs", "\n"},  {"sieben", "\r\n"},
                                    {"acht", "\r"},   {"neun", "\n"},   {"zehn", "\r\n"}, {"elf", ""}};
    enum Kind { Split, Join, Put, Drop, Edit };
    struct Step {
        Kind kind;
        int line;
        std::string text;  // Put and Edit: the line's text; Split: the first part
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
    } cases[] = {
        {"split early, joined late", {{Split, 2, "zw"}, {Join, 9, ""}}},
        {"put in, dropped", {{Put, 2, "neu"}, {Drop, 7, ""}}},
        {"the first and the last edited", {{Edit, 0, "NULL"}, {Edit, 11, "ELF"}}},
        {"joined early, split late, put in", {{Join, 1, ""}, {Split, 7, "ac"}, {Put, 4, "x"}}},
        {"edited to what another line holds", {{Edit, 3, "sieben"}, {Drop, 9, ""}}},
    };
    auto bytes = [](const std::vector<Line>& lines) {
        std::string out;
        for (const Line& l : lines) out += l.text + l.end;
        return out;
    };
    WriteAll(path, "");
    TEditFile* edit = Open(path);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteAll(path, bytes(file));
        ASSERT_TRUE(edit->Read());
        std::vector<Line> want = file;
        for (const Step& s : c.steps) {
            const auto at = want.begin() + s.line;
            const int start = edit->GetLineIndex(s.line);
            const int end = s.line + 1 < edit->GetNumLines() ? edit->GetLineIndex(s.line + 1) - 1
                                                              : TEdit::TextLength(edit->GetTextString().c_str());
            switch (s.kind) {
            case Split:
                edit->SetSelection(start + TEdit::TextLength(s.text.c_str()), start + TEdit::TextLength(s.text.c_str()));
                edit->Insert("\r\n");
                want.insert(at + 1, {at->text.substr(s.text.size()), at->end});
                want[static_cast<std::size_t>(s.line)].text = s.text;
                break;
            case Join:
                edit->SetSelection(end, end + 1);
                edit->Insert("");
                at->text += (at + 1)->text;
                at->end = (at + 1)->end;
                want.erase(at + 1);
                break;
            case Put:
                edit->SetSelection(start, start);
                edit->Insert((s.text + "\r\n").c_str());
                want.insert(at, {s.text, (at - 1)->end});
                break;
            case Drop:
                edit->SetSelection(start, end + 1);
                edit->Insert("");
                want.erase(at);
                break;
            case Edit:
                edit->SetSelection(start, end);
                edit->Insert(s.text.c_str());
                at->text = s.text;
                break;
            }
        }
        ASSERT_TRUE(edit->Save());
        EXPECT_EQ(ReadAll(path), bytes(want));
    }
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
