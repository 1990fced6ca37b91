// Common dialogs, clipboard, shell, WinHelp, resources and threads.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include <windows.h>

#include "win32/program_texts.h"
#include "testkit/environment.h"
#include "testkit/prompts.h"
#include "testkit/shell_scripts.h"
#include "testkit/window_input.h"
#include "testkit/window_scripts.h"
#include "win32/window_testing.h"

namespace {

class Periphery : public ::testing::Test {
protected:
    // GoogleTest runs this even after a failed ASSERT has left the test body early, so a case may
    // leave its windows open, as the thread and FindWindow cases do.
    void TearDown() override { testkit::close_all_windows(); }
};

// One row: what the scripted user types, the caller's lpstrDefExt (null for none) and the path the
// buffer must hold afterwards.
struct FileCase {
    const char* answer;
    const char* def_ext;
    const char* expect;
};

TEST_F(Periphery, DefaultExtensionOnlyWhenNoneWasTyped) {
    const FileCase cases[] = {
        {"/tmp/bild", "bmp", "/tmp/bild.bmp"},
        {"/tmp/bild.jpg", "bmp", "/tmp/bild.jpg"},
        {"/tmp/bild.", "bmp", "/tmp/bild"},  // a final dot means no extension
        {"/tmp/bild", nullptr, "/tmp/bild"},
        {"/tmp/*.bmp", "bmp", "/tmp/*.bmp.bmp"},
    };
    for (const FileCase& c : cases) {
        // A new script for each row, so one row's queued answer cannot be left over for the next.
        testkit::ScriptedCommonDialogs dialogs;
        // The 2 is the filter entry the scripted dialog reports as chosen; it has to come back in
        // nFilterIndex.
        dialogs.file(c.answer, 2);
        char buf[MAX_PATH] = "";
        OPENFILENAME ofn{};
        ofn.lStructSize = sizeof ofn;
        // Label and pattern pairs divided by NULs; the literal's own terminator supplies the
        // second NUL that ends the list. Both entries share the pattern *.jpg, so the pattern
        // could not tell which one was chosen.
        ofn.lpstrFilter = "JPEG\0*.jpg\0JPEG (jfif)\0*.jpg\0";
        ofn.lpstrFile = buf;
        ofn.nMaxFile = sizeof buf;
        ofn.lpstrDefExt = c.def_ext;
        // Without this flag a successful dialog would make /tmp the working directory of the whole
        // test process.
        ofn.Flags = OFN_NOCHANGEDIR;
        ASSERT_TRUE(GetSaveFileName(&ofn)) << c.answer;
        EXPECT_STREQ(buf, c.expect) << c.answer;
        EXPECT_EQ(ofn.nFilterIndex, 2u);  // the index, never the pattern
        // nFileOffset must point at the name behind the folder. "/tmp/" has five characters, so
        // for "/tmp/bild.bmp" both sides read "bild.bmp".
        EXPECT_EQ(std::string(buf + ofn.nFileOffset), std::string(c.expect).substr(5));
    }
}

// Scripted answers meet the overwrite question as the dialog would: after the default extension, and a
// refusal goes back to the dialog (the next answer).
TEST_F(Periphery, OverwriteQuestionNamesTheFileWithItsDefaultExtension) {
    testkit::TempFolder tmp;
    // Only name.dia exists, while the script types "name". The question can therefore arise only
    // if the extension is added before the layer looks for the file.
    tmp.write("name.dia", "old");
    testkit::ScriptedPrompts prompts;
    // The answers are used in order. IDNO rejects the first "name" and fetches the second queued
    // file; IDYES accepts that one. This gives two files, two prompts and one successful call.
    prompts.answer({IDNO, IDYES});
    testkit::ScriptedCommonDialogs dialogs;
    dialogs.file(tmp.file("name")).file(tmp.file("name"));
    char buf[MAX_PATH] = "";
    OPENFILENAME ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.lpstrFile = buf;
    ofn.nMaxFile = sizeof buf;
    ofn.lpstrDefExt = "dia";
    ofn.lpstrTitle = "Speichern unter";
    ofn.Flags = OFN_NOCHANGEDIR | OFN_OVERWRITEPROMPT;
    ASSERT_TRUE(GetSaveFileName(&ofn));
    EXPECT_EQ(std::string(buf), tmp.file("name.dia"));
    EXPECT_EQ(dialogs.files().size(), 2u);
    ASSERT_EQ(prompts.count(), 2u);
    // The question shows the bare file name without its folder, and takes its caption from
    // lpstrTitle.
    EXPECT_EQ(prompts.last().text, "name.dia already exists.\nDo you want to replace it?");
    EXPECT_EQ(prompts.last().caption, "Speichern unter");
    // Without the flag, or opening, nothing is asked.
    dialogs.file(tmp.file("name"));
    // Same existing file, but without OFN_OVERWRITEPROMPT. No prompt answer is queued any more,
    // and the count checked at the end has to stay at 2.
    ofn.Flags = OFN_NOCHANGEDIR;
    ASSERT_TRUE(GetSaveFileName(&ofn));
    dialogs.file(tmp.file("name"));
    // The flag is set again on purpose: it concerns saving only, so opening the existing file must
    // not ask.
    ofn.Flags = OFN_NOCHANGEDIR | OFN_OVERWRITEPROMPT;
    ASSERT_TRUE(GetOpenFileName(&ofn));
    EXPECT_EQ(prompts.count(), 2u);
}

TEST_F(Periphery, ChosenFolderBecomesCurrentUnlessNoChangeDir) {
    testkit::TempFolder tmp;
    std::string file = tmp.write("sub/a.bmp", "x");
    char old[4096];
    // The working directory belongs to the whole process, and the second half of this case changes
    // it. It is kept here for the comparison and for going back at the end.
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    {
        testkit::ScriptedCommonDialogs dialogs;
        dialogs.file(file).file(file);
        char buf[MAX_PATH] = "";
        OPENFILENAME ofn{};
        ofn.lStructSize = sizeof ofn;
        ofn.lpstrFile = buf;
        ofn.nMaxFile = sizeof buf;
        ofn.Flags = OFN_NOCHANGEDIR;
        ASSERT_TRUE(GetOpenFileName(&ofn));
        char now[4096];
        ASSERT_NE(getcwd(now, sizeof now), nullptr);
        EXPECT_STREQ(now, old);
        // The same file is chosen again, now without OFN_NOCHANGEDIR, so the only difference
        // between the two halves is the flag.
        ofn.Flags = 0;
        ASSERT_TRUE(GetOpenFileName(&ofn));
        ASSERT_NE(getcwd(now, sizeof now), nullptr);
        // getcwd gives no trailing slash, while the expected path ends in one, hence the added
        // "/".
        EXPECT_EQ(std::string(now) + "/", tmp.path() + "sub/");
    }
    // Later cases may resolve relative names against the working directory, as the drag-out case
    // does, so it must not stay in the temporary folder.
    ASSERT_EQ(chdir(old), 0);
}

TEST_F(Periphery, FileBufferTooSmallFails) {
    testkit::ScriptedCommonDialogs dialogs;
    dialogs.file("/tmp/a_rather_long_name.bmp");
    // The path needs 28 bytes with its terminator, and only 8 are offered. The call must fail
    // instead of handing back a shortened name.
    char buf[8] = "";
    OPENFILENAME ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.lpstrFile = buf;
    ofn.nMaxFile = sizeof buf;
    ofn.Flags = OFN_NOCHANGEDIR;
    EXPECT_FALSE(GetOpenFileName(&ofn));
    // The extended error sets this failure apart from a cancelled dialog, which also returns FALSE
    // but leaves the error at 0.
    EXPECT_EQ(CommDlgExtendedError(), 0x3003u);
}

TEST_F(Periphery, FiltersConvertToQtForm) {
    // Patterns are split at semicolons, blanks around them are dropped and so are empty parts:
    // "*.bmp; *.dib;;" leaves two patterns. Qt expects them in parentheses, parted by spaces.
    EXPECT_EQ(win32::qt_filter_from_windows("Bitmaps", "*.bmp; *.dib;;"), "Bitmaps (*.bmp *.dib)");
    // A label that already ends in its pattern must not get it twice, as in "Alle Dateien (*.*)
    // (*.*)".
    EXPECT_EQ(win32::qt_filter_from_windows("Alle Dateien (*.*)", "*.*"), "Alle Dateien (*.*)");
}

TEST_F(Periphery, ColourAndFontDialogsAreScripted) {
    testkit::ScriptedCommonDialogs dialogs;
    // Two answers for two calls: the first returns a colour, the second acts as Cancel.
    dialogs.color(RGB(1, 2, 3)).cancel_color();
    COLORREF cust[16] = {};
    CHOOSECOLOR cc{};
    cc.lStructSize = sizeof cc;
    cc.rgbResult = RGB(9, 9, 9);
    cc.lpCustColors = cust;
    cc.Flags = CC_RGBINIT;
    EXPECT_TRUE(ChooseColor(&cc));
    EXPECT_EQ(cc.rgbResult, RGB(1, 2, 3));
    EXPECT_FALSE(ChooseColor(&cc));
    // Cancel leaves the structure alone, so the colour of the first call is still there.
    EXPECT_EQ(cc.rgbResult, RGB(1, 2, 3));
    // The recorder keeps the colour each call started with. The second began with the result of
    // the first, since both use the same structure.
    EXPECT_EQ(dialogs.colors_asked(), (std::vector<COLORREF>{RGB(9, 9, 9), RGB(1, 2, 3)}));
    LOGFONT want{};
    // A negative height is the character height in pixels. 16 pixels at 96 dots per inch are 12
    // points, which iPointSize below gives in tenths as 120.
    want.lfHeight = -16;
    std::strcpy(want.lfFaceName, "Arial");
    dialogs.font(want, RGB(255, 0, 0));
    LOGFONT got{};
    CHOOSEFONT cf{};
    cf.lStructSize = sizeof cf;
    cf.lpLogFont = &got;
    cf.Flags = 0x10541;
    EXPECT_TRUE(ChooseFont(&cf));
    EXPECT_STREQ(got.lfFaceName, "Arial");
    EXPECT_EQ(cf.rgbColors, RGB(255, 0, 0));
    EXPECT_EQ(cf.iPointSize, 120);
}

// The scripted colour and font dialogs keep the whole request; a colour answer can change custom colours.
TEST_F(Periphery, ColourAndFontRequestsAreRecordedWhole) {
    testkit::ScriptedCommonDialogs dialogs;
    // The second argument stands for custom colours the user redefines in the dialog: slots 0 and
    // 15, the two ends of the array, get new values.
    dialogs.color(RGB(10, 20, 30), {{0, RGB(1, 1, 1)}, {15, RGB(2, 2, 2)}});
    COLORREF cust[16];
    // Each slot gets a value of its own, so a copy that is shifted or stops early shows up at the
    // index printed on failure.
    for (int i = 0; i < 16; ++i) cust[i] = RGB(i, 100, 200);
    CHOOSECOLOR cc{};
    cc.lStructSize = sizeof cc;
    cc.rgbResult = RGB(0, 0, 0);
    cc.lpCustColors = cust;
    cc.Flags = CC_RGBINIT | CC_FULLOPEN;
    ASSERT_TRUE(ChooseColor(&cc));
    ASSERT_EQ(dialogs.color_requests().size(), 1u);
    const testkit::ColorDialogRecord rec = dialogs.color_requests()[0];
    EXPECT_EQ(rec.flags, CC_RGBINIT | CC_FULLOPEN);
    EXPECT_EQ(rec.initial, RGB(0, 0, 0));
    EXPECT_TRUE(rec.has_custom);
    // The record holds the custom colours as they were passed in, before the answer was applied.
    // Slot 0 is still RGB(0, 100, 200) here although the caller's array now holds RGB(1, 1, 1).
    for (int i = 0; i < 16; ++i) EXPECT_EQ(rec.custom[static_cast<std::size_t>(i)], RGB(i, 100, 200)) << i;
    EXPECT_EQ(cc.rgbResult, RGB(10, 20, 30));
    EXPECT_EQ(cust[0], RGB(1, 1, 1));
    // Slots the answer does not name keep the caller's value.
    EXPECT_EQ(cust[1], RGB(1, 100, 200));
    EXPECT_EQ(cust[15], RGB(2, 2, 2));

    LOGFONT lf{};
    lf.lfHeight = -13;
    std::strcpy(lf.lfFaceName, "Courier New");
    dialogs.font(lf).cancel_font();
    // The dialog reads its starting font from this structure and writes the chosen one back, so it
    // works on a copy.
    LOGFONT io = lf;
    CHOOSEFONT cf{};
    cf.lStructSize = sizeof cf;
    cf.lpLogFont = &io;
    cf.Flags = 0x10541;
    cf.nFontType = SCREEN_FONTTYPE;
    // CHOOSEFONT has no field for a window title, so the layer's own function takes it as a second
    // argument. The plain ChooseFont below is recorded with an empty title.
    ASSERT_TRUE(win32::choose_font(&cf, "Schriftart"));
    // A cancelled request is recorded as well, which is why two font requests are expected.
    EXPECT_FALSE(ChooseFont(&cf));
    ASSERT_EQ(dialogs.font_requests().size(), 2u);
    const testkit::FontDialogRecord font = dialogs.font_requests()[0];
    EXPECT_EQ(font.title, "Schriftart");
    EXPECT_EQ(font.flags, 0x10541u);
    EXPECT_EQ(font.font_type, SCREEN_FONTTYPE);
    EXPECT_STREQ(font.log_font.lfFaceName, "Courier New");
    EXPECT_EQ(font.log_font.lfHeight, -13);
    EXPECT_EQ(dialogs.font_requests()[1].title, "");
}

TEST_F(Periphery, ClipboardTextAndPictures) {
    testkit::TestClipboard clip;
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_FALSE(OpenClipboard(nullptr));  // already open
    EmptyClipboard();
    // Six bytes: five letters and the NUL that ends CF_TEXT data.
    HGLOBAL t = GlobalAlloc(GMEM_MOVEABLE, 6);
    std::memcpy(GlobalLock(t), "Hallo", 6);
    GlobalUnlock(t);
    // Once this succeeds the clipboard owns the block, so the test neither frees nor touches it
    // again.
    EXPECT_EQ(SetClipboardData(CF_TEXT, t), t);
    CloseClipboard();
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_DIB));  // text is no picture
    EXPECT_EQ(clip.text(), "Hallo");
    // A packed 2x1 DIB goes in and comes back as a picture.
    ASSERT_TRUE(OpenClipboard(nullptr));
    // Drops the text from the first part; otherwise CF_TEXT would still be on offer beside the
    // picture.
    EmptyClipboard();
    // The 8 bytes behind the header are one row: two pixels of 3 bytes make 6, and DIB rows are
    // padded to a multiple of 4.
    std::vector<BYTE> dib(sizeof(BITMAPINFOHEADER) + 8, 0);
    BITMAPINFOHEADER bi{sizeof bi, 2, 1, 1, 24, BI_RGB, 8, 0, 0, 0, 0};
    std::memcpy(dib.data(), &bi, sizeof bi);
    // DIB pixels are stored as blue, green, red, the reverse of the argument order of RGB(), so
    // {255, 0, 0} is read back as RGB(0, 0, 255).
    BYTE px[6] = {255, 0, 0, 0, 0, 255};  // blue, red
    std::memcpy(dib.data() + sizeof bi, px, 6);
    HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, dib.size());
    std::memcpy(GlobalLock(g), dib.data(), dib.size());
    GlobalUnlock(g);
    SetClipboardData(CF_DIB, g);
    CloseClipboard();
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_DIB));
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
    ASSERT_TRUE(OpenClipboard(nullptr));
    // Only CF_DIB was put in; asking for CF_BITMAP makes the layer build a bitmap from it. The
    // handle belongs to the clipboard, so it is not deleted here.
    auto bm = static_cast<HBITMAP>(GetClipboardData(CF_BITMAP));
    ASSERT_NE(bm, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bm);
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0, 0, 255));
    EXPECT_EQ(GetPixel(dc, 1, 0), RGB(255, 0, 0));
    // The bitmap has to leave the device context before the context is deleted and before
    // EmptyClipboard frees the bitmap.
    SelectObject(dc, old);
    DeleteDC(dc);
    EmptyClipboard();  // frees what the clipboard owns
    CloseClipboard();
    EXPECT_EQ(GetClipboardData(CF_DIB), nullptr);  // closed
}

// A picture block another program put there is read within its bounds, with
// its colour table.
TEST_F(Periphery, ClipboardBitmapFromForeignBlocks) {
    testkit::TestClipboard clip;
    // Places a block as if another program had copied it, asks for it as a bitmap and gives the
    // colour of pixel (0, 0). CLR_INVALID means that no bitmap came back. The clipboard is emptied
    // and closed again, so the calls do not affect each other.
    auto bitmap_of = [&](const std::vector<BYTE>& block) {
        clip.set_dib(block);
        EXPECT_TRUE(OpenClipboard(nullptr));
        auto bm = static_cast<HBITMAP>(GetClipboardData(CF_BITMAP));
        COLORREF first = CLR_INVALID;
        if (bm) {
            HDC dc = CreateCompatibleDC(nullptr);
            HGDIOBJ old = SelectObject(dc, bm);
            first = GetPixel(dc, 0, 0);
            SelectObject(dc, old);
            DeleteDC(dc);
        }
        EmptyClipboard();
        CloseClipboard();
        return first;
    };
    // 8 bits, two table entries; pixel 0 takes entry 1 (green).
    std::vector<BYTE> indexed(sizeof(BITMAPINFOHEADER) + 8 + 4, 0);
    // biClrUsed is 2, so the table takes 2 x 4 = 8 bytes. A value of 0 would mean the full 256
    // entries of an 8-bit picture, far more than this block holds.
    BITMAPINFOHEADER bi{sizeof bi, 1, 1, 1, 8, BI_RGB, 4, 0, 0, 2, 0};
    std::memcpy(indexed.data(), &bi, sizeof bi);
    // Entries are blue, green, red and a reserved byte: entry 0 is red and entry 1 green. Reading
    // the table in the wrong order or taking entry 0 gives another colour.
    const BYTE table[8] = {0, 0, 255, 0, 0, 255, 0, 0};
    std::memcpy(indexed.data() + sizeof bi, table, 8);
    // The pixels start behind header and table. The row is one byte padded to 4, and its only
    // pixel picks entry 1.
    indexed[sizeof bi + 8] = 1;
    EXPECT_EQ(bitmap_of(indexed), RGB(0, 255, 0));
    // A header claiming far more rows than the block holds gives nothing.
    std::vector<BYTE> lying(sizeof(BITMAPINFOHEADER) + 4, 0);
    // Each row would take 12,000 bytes, so 3000 rows need 36,000,000, but only 4 follow the
    // header. biSizeImage is 0, as BI_RGB allows, so the size must be worked out from the
    // dimensions and checked against the block.
    BITMAPINFOHEADER big{sizeof big, 4000, 3000, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    std::memcpy(lying.data(), &big, sizeof big);
    EXPECT_EQ(bitmap_of(lying), CLR_INVALID);
    EXPECT_EQ(bitmap_of(std::vector<BYTE>(10, 0)), CLR_INVALID);  // shorter than a header
}

TEST_F(Periphery, ShellNeverStartsAnExecutable) {
    testkit::ShellRecorder shell;
    testkit::TempFolder tmp;
    std::string doc = tmp.write("notiz.txt", "x");
    std::string prog = tmp.write("prog.sh", "#!/bin/sh\n");
    // Executable bit and script content together make this a program, unlike notiz.txt.
    ASSERT_EQ(chmod(prog.c_str(), 0755), 0);
    // ShellExecute reports success as a value above 32 and errors as 32 or less, hence the
    // comparisons on the returned handle.
    EXPECT_GT(reinterpret_cast<std::intptr_t>(ShellExecute(nullptr, "open", doc.c_str(), nullptr, nullptr, SW_SHOW)), 32);
    EXPECT_LE(reinterpret_cast<std::intptr_t>(ShellExecute(nullptr, "open", prog.c_str(), nullptr, nullptr, SW_SHOW)), 32);
    EXPECT_EQ(reinterpret_cast<std::intptr_t>(ShellExecute(nullptr, nullptr, (tmp.path() + "fehlt").c_str(), nullptr,
                                                           nullptr, SW_SHOW)),
              SE_ERR_FNF);
    // Only the document reached the desktop; neither the program nor the missing file may appear
    // in the record.
    EXPECT_EQ(shell.opened(), std::vector<std::string>{doc});
    char exe[MAX_PATH];
    EXPECT_GT(reinterpret_cast<std::intptr_t>(FindExecutable(doc.c_str(), nullptr, exe)), 32);
}

TEST_F(Periphery, ProgramsScriptsAndDesktopEntriesHaveNoAssociation) {
    testkit::ShellRecorder shell;
    testkit::TempFolder tmp;
    // If it were run, the script would leave a file named "ran" in the temporary folder. The last
    // check of this case looks for it.
    std::string script = tmp.write("start.sh", "#!/bin/sh\necho hallo > " + tmp.path() + "ran\n");
    ASSERT_EQ(chmod(script.c_str(), 0755), 0);
    std::string entry = "[Desktop Entry]\nType=Application\nExec=/bin/true\n";
    struct Case {
        std::string target;
    } cases[] = {
        {script},
        {tmp.write("plain.sh", "#!/bin/sh\ntrue\n")},        // a script without the executable bit
        {tmp.write("tool.py", "import os\n")},                // a script by its type
        {tmp.write("launcher.desktop", entry)},
        {tmp.write("LAUNCHER.DESKTOP", entry)},
        {tmp.write("setup.exe", std::string("MZ\x90\0\3\0\0\0", 8))},
        {"file://" + tmp.path() + "launcher.desktop"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        EXPECT_EQ(reinterpret_cast<std::intptr_t>(ShellExecute(nullptr, "open", c.target.c_str(), nullptr, nullptr,
                                                               SW_SHOW)),
                  SE_ERR_NOASSOC);
        if (c.target.rfind("file://", 0) != 0) {
            // The buffer starts out non-empty, so the check for "" proves that a failed lookup
            // clears it.
            char exe[MAX_PATH] = "x";
            EXPECT_EQ(reinterpret_cast<std::intptr_t>(FindExecutable(c.target.c_str(), nullptr, exe)), SE_ERR_NOASSOC);
            EXPECT_STREQ(exe, "");
        }
    }
    // A relative name in a folder is judged the same way.
    EXPECT_EQ(reinterpret_cast<std::intptr_t>(
                  ShellExecute(nullptr, nullptr, "start.sh", nullptr, tmp.path().c_str(), SW_SHOW)),
              SE_ERR_NOASSOC);
    EXPECT_TRUE(shell.opened().empty());
    EXPECT_FALSE(tmp.exists("ran"));
}

// A help page long enough that every topic can scroll to the top of the viewer.
std::string help_page(const std::string& title) {
    std::string page = "<html><head><meta charset=\"utf-8\"><title>" + title + "</title></head><body>";
    // The heading "Inhalt" carries no anchor. It is what the viewer shows at the top of the page
    // when no topic is given, so an empty topic goes with it throughout the help cases.
    page += "<h1>Inhalt</h1><p><a href=\"#901\">Funktionen</a> <a href=\"#hlp_index\">Übersicht</a></p>";
    for (const char* topic : {"901", "hlp_index", "Größe"}) {
        page += std::string("<h2><a name=\"") + topic + "\"></a>Thema " + topic + "</h2>";
        for (int i = 0; i < 60; ++i) page += "<p>Zeile " + std::to_string(i) + " von " + topic + "</p>";
    }
    return page + "</body></html>";
}

TEST_F(Periphery, WinHelpShowsTheHtmlPageBesideTheHelpFileAtItsTopic) {
    testkit::ShellRecorder shell;
    testkit::TempFolder tmp;
    // Only HTML pages are written, never a .hlp file. The layer has to derive the page from the
    // help file's path: .html first, and .htm for Other, which has no .html.
    tmp.write("Limnery.html", help_page("Limnery Hilfe"));
    tmp.write("Other.htm", help_page("Other Help"));
    const std::string limnery = tmp.path() + "Limnery.hlp", other = tmp.path() + "Other.hlp";
    // HELP_KEY passes its keyword as a pointer in the data argument, so the string must outlive
    // the call. The umlauts also check that a non-ASCII anchor is found.
    static const char kKey[] = "Größe";
    struct Case {
        const char* what;
        const std::string* file;
        UINT cmd;
        ULONG_PTR data;
        const char *title, *page, *topic, *top;
    };
    const Case cases[] = {
        {"context id", &limnery, HELP_CONTEXT, 901, "Limnery Hilfe", "Limnery.html", "901", "Thema 901"},
        {"context popup", &limnery, HELP_CONTEXTPOPUP, 901, "Limnery Hilfe", "Limnery.html", "901", "Thema 901"},
        {"index", &limnery, HELP_INDEX, 0, "Limnery Hilfe", "Limnery.html", "", "Inhalt"},
        {"finder", &limnery, HELP_FINDER, 0, "Limnery Hilfe", "Limnery.html", "", "Inhalt"},
        {"keyword", &limnery, HELP_KEY, reinterpret_cast<ULONG_PTR>(kKey), "Limnery Hilfe", "Limnery.html",
         "Größe", "Thema Größe"},
        {".htm when no .html", &other, HELP_CONTEXT, 901, "Other Help", "Other.htm", "901", "Thema 901"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(WinHelp(nullptr, c.file->c_str(), c.cmd, c.data));
        win32::testing::HelpViewer v = win32::testing::help_viewer();
        EXPECT_TRUE(v.shown);
        EXPECT_EQ(v.title, c.title);
        EXPECT_EQ(v.file, tmp.path() + c.page);
        EXPECT_EQ(v.topic, c.topic);
        EXPECT_EQ(v.top_text, c.top);
    }
    // No desktop program was asked.
    EXPECT_TRUE(shell.opened().empty());
    // Quitting one file's help closes its window only, whatever folder it names.
    EXPECT_TRUE(WinHelp(nullptr, "LIMNERY.HLP", HELP_QUIT, 0));
    // The quit named the file in capitals and without a folder. It must close Limnery's window
    // alone and leave the one of Other open.
    EXPECT_TRUE(win32::testing::help_viewer().shown);  // Other's, used last
    // Opening Limnery again makes it the viewer used last, so the quit that follows is judged on
    // its own window.
    EXPECT_TRUE(WinHelp(nullptr, limnery.c_str(), HELP_INDEX, 0));
    EXPECT_TRUE(WinHelp(nullptr, "Limnery.hlp", HELP_QUIT, 0));
    EXPECT_FALSE(win32::testing::help_viewer().shown);
    // Quitting help that was never opened counts as done and shows no message about a missing
    // page.
    EXPECT_TRUE(WinHelp(nullptr, "never-opened.hlp", HELP_QUIT, 0));
    // HELP_COMMAND is refused with FALSE, even though the page for this file exists.
    EXPECT_FALSE(WinHelp(nullptr, limnery.c_str(), HELP_COMMAND, 0));
}

// A help page in UTF-16 (after its mark) or in the code its charset names
// shows its title and its text as written, the window's title as the page's.
TEST_F(Periphery, HelpPagesAreReadInTheCodeTheyAreWrittenIn) {
    const std::u16string page =
        u"<html><head><title>Größe und Maße</title></head><body><h1>Übersicht: 5 €</h1></body></html>";
    auto utf16 = [&](bool big) {
        std::string out;
        // The byte order mark goes in front and is split like the other characters: U+FEFF becomes
        // FE FF in big endian and FF FE in little endian, which is how the reader tells them
        // apart.
        for (char16_t u : u"\uFEFF" + page) {
            const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
            out += big ? std::string{hi, lo} : std::string{lo, hi};
        }
        return out;
    };
    // The bytes are a std::string because UTF-16 text is full of NULs; '<' alone is 3C 00. In the
    // Latin-1 row the literals are split after \xDF and \xDC, since the "e" and "b" that follow
    // would be read as more hex digits.
    struct Case {
        const char* what;
        std::string bytes;
        const char *title, *top;
    } cases[] = {
        {"UTF-16 LE", utf16(false), "Größe und Maße", "Übersicht: 5 €"},
        {"UTF-16 BE", utf16(true), "Größe und Maße", "Übersicht: 5 €"},
        {"ISO-8859-1 by its charset",
         "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\">"
         "<title>Gr\xF6\xDF" "e</title></head><body><h1>\xDC" "bersicht</h1></body></html>",
         "Größe", "Übersicht"},
        {"UTF-8 without a charset", "<html><head><title>Größe</title></head><body><h1>Übersicht</h1></body></html>",
         "Größe", "Übersicht"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testkit::TempFolder tmp;
        tmp.write("Code.html", c.bytes);
        EXPECT_TRUE(WinHelp(nullptr, (tmp.path() + "Code.hlp").c_str(), HELP_INDEX, 0));
        const win32::testing::HelpViewer v = win32::testing::help_viewer();
        EXPECT_TRUE(v.shown);
        EXPECT_EQ(v.title, c.title);
        EXPECT_EQ(v.top_text, c.top);
        // Closing the viewers lets each row load its page into a new one, so a title left from the
        // row before cannot pass for the right one.
        win32::testing::close_help_viewers();
    }
}

TEST_F(Periphery, HelpViewerGoesBackForwardAndToTheIndex) {
    testkit::TempFolder tmp;
    tmp.write("Limnery.html", help_page("Limnery Hilfe"));
    // The buttons are pressed by caption further down, so the language must be set before the
    // viewer opens. It is reset at the end of the case.
    win32::set_program_language("de");
    const std::string hlp = tmp.path() + "Limnery.hlp";
    ASSERT_TRUE(WinHelp(nullptr, hlp.c_str(), HELP_INDEX, 0));
    auto v = win32::testing::help_viewer();
    EXPECT_EQ(v.buttons, (std::vector<std::string>{"Zurück", "Vorwärts", "Inhalt", "Schließen"}));
    EXPECT_FALSE(v.back);
    EXPECT_FALSE(v.forward);
    ASSERT_TRUE(win32::testing::follow_help_link("#hlp_index"));
    EXPECT_EQ(win32::testing::help_viewer().top_text, "Thema hlp_index");
    // The history now holds three places: the top of the page, hlp_index and 901, with 901
    // current. The steps below start from there.
    ASSERT_TRUE(WinHelp(nullptr, hlp.c_str(), HELP_CONTEXT, 901));
    EXPECT_EQ(win32::testing::help_viewer().top_text, "Thema 901");
    struct Step {
        const char* button;
        const char *topic, *top;
        bool back, forward;
    };
    // Two steps back reach the top, where back ends, and one forward returns to hlp_index.
    // Pressing Inhalt there adds a new place and drops 901 behind it, so forward is off. The last
    // step back lands on hlp_index again.
    const Step steps[] = {
        {"Zurück", "hlp_index", "Thema hlp_index", true, true},
        {"Zurück", "", "Inhalt", false, true},
        {"Vorwärts", "hlp_index", "Thema hlp_index", true, true},
        {"Inhalt", "", "Inhalt", true, false},
        {"Zurück", "hlp_index", "Thema hlp_index", true, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.button) + " to " + s.top);
        ASSERT_TRUE(win32::testing::press_help_button(s.button));
        v = win32::testing::help_viewer();
        EXPECT_EQ(v.topic, s.topic);
        EXPECT_EQ(v.top_text, s.top);
        EXPECT_EQ(v.back, s.back);
        EXPECT_EQ(v.forward, s.forward);
    }
    // Schließen closes it; the next help command opens it again.
    ASSERT_TRUE(win32::testing::press_help_button("Schließen"));
    EXPECT_FALSE(win32::testing::help_viewer().shown);
    // Closing the window does not end help for the file: the next command shows it again at the
    // topic asked for.
    ASSERT_TRUE(WinHelp(nullptr, hlp.c_str(), HELP_CONTEXT, 901));
    v = win32::testing::help_viewer();
    EXPECT_TRUE(v.shown);
    EXPECT_EQ(v.top_text, "Thema 901");
    win32::set_program_language("");
}

// Help asked for while a dialog is in front opens over that dialog (as its
// transient window, which a modal dialog lets take input): a modal Qt
// dialog (the file dialogs) or a dialog of a template; over none when the
// program's own window is in front.
INT_PTR CALLBACK plain_dialog(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }

TEST_F(Periphery, HelpViewerStandsOverTheDialogInFront) {
    testkit::TempFolder tmp;
    tmp.write("Limnery.html", help_page("Limnery Hilfe"));
    const std::string hlp = tmp.path() + "Limnery.hlp";
    HMODULE module = win32::register_module("helpover");
    win32::DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    t.cx = 120;
    t.cy = 60;
    // The viewer reports the window it stands over by caption, so this text is what the template
    // row expects.
    t.caption = "Info über";
    t.items = {{"BUTTON", "OK", IDOK, 35, 40, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP, 0}};
    win32::register_dialog(module, 300, t);
    HWND main = CreateWindow("STATIC", "Programm", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300, nullptr,
                             nullptr, nullptr, nullptr);
    // The opener and the closer are separate because the help call has to happen while the dialog
    // is still up. The closer captures its own window.
    struct Case {
        const char* what;
        std::function<std::function<void()>()> open;  // opens the dialog, gives what closes it
        const char* over;
    };
    const Case cases[] = {
        {"a modal Qt dialog",
         [] {
             auto* d = new QDialog;
             d->setWindowTitle("Öffnen");
             d->setWindowModality(Qt::ApplicationModal);
             d->show();
             d->activateWindow();
             return std::function<void()>([d] { delete d; });
         },
         "Öffnen"},
        {"a dialog of a template",
         [&] {
             HWND dlg = CreateDialog(module, MAKEINTRESOURCE(300), main, plain_dialog);
             ShowWindow(dlg, SW_SHOW);
             SetActiveWindow(dlg);
             return std::function<void()>([dlg] { DestroyWindow(dlg); });
         },
         "Info über"},
        {"the program's window",
         [&] {
             // No dialog is open in this row, and with the main window active the viewer must
             // report no window under it.
             SetActiveWindow(main);
             return std::function<void()>([] {});
         },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::function<void()> close = c.open();
        // Lets Qt deliver the show and activation events first; the viewer picks its place by the
        // window that is active when WinHelp is called.
        QApplication::processEvents();
        ASSERT_TRUE(WinHelp(main, hlp.c_str(), HELP_CONTEXT, 901));
        const win32::testing::HelpViewer v = win32::testing::help_viewer();
        EXPECT_TRUE(v.shown);
        EXPECT_EQ(v.over, c.over);
        EXPECT_EQ(v.topic, "901");
        close();
        // The viewer was opened over a dialog that is now gone. Without closing it, the next row
        // would find an existing viewer instead of one placed anew.
        win32::testing::close_help_viewers();
    }
}

// Every topic shown is a step of the way back and forward, a topic of the
// page shown as much as another page.
TEST_F(Periphery, HelpViewerWalksBackAndForwardOverEveryTopicShown) {
    testkit::TempFolder tmp;
    tmp.write("Limnery.html", help_page("Limnery Hilfe"));
    tmp.write("Other.html", help_page("Other Help"));
    win32::set_program_language("de");
    const std::string hlp = tmp.path() + "Limnery.hlp";
    ASSERT_TRUE(WinHelp(nullptr, hlp.c_str(), HELP_CONTEXT, 901));
    // Either press or link is set, never both: a button's caption or the address of a link. The
    // other fields are what the viewer must show after that step.
    struct Step {
        const char *what, *press, *link;
        const char *page, *topic, *top;
        bool back, forward;
    };
    // The history starts as 901 and grows to 901, index, hlp_index. After going back and forward
    // the viewer stands at the index when the link to Other.html is followed. That replaces
    // hlp_index, leaving 901, index, Größe, so forward is off there and after the last step.
    const Step steps[] = {
        {"the index", "Inhalt", nullptr, "Limnery.html", "", "Inhalt", true, false},
        {"a link", nullptr, "#hlp_index", "Limnery.html", "hlp_index", "Thema hlp_index", true, false},
        {"back to the index", "Zurück", nullptr, "Limnery.html", "", "Inhalt", true, true},
        {"forward to the link's topic", "Vorwärts", nullptr, "Limnery.html", "hlp_index", "Thema hlp_index", true,
         false},
        {"back again", "Zurück", nullptr, "Limnery.html", "", "Inhalt", true, true},
        {"back to the first topic", "Zurück", nullptr, "Limnery.html", "901", "Thema 901", false, true},
        {"forward twice: the index", "Vorwärts", nullptr, "Limnery.html", "", "Inhalt", true, true},
        {"another page's topic", nullptr, "Other.html#Größe", "Other.html", "Größe", "Thema Größe", true, false},
        {"back from the other page", "Zurück", nullptr, "Limnery.html", "", "Inhalt", true, true},
        {"forward to it", "Vorwärts", nullptr, "Other.html", "Größe", "Thema Größe", true, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        if (s.press) ASSERT_TRUE(win32::testing::press_help_button(s.press));
        else ASSERT_TRUE(win32::testing::follow_help_link(s.link));
        const auto v = win32::testing::help_viewer();
        // The file is checked at each step because the history crosses from one page to the other;
        // the topic alone would not show that the right page was loaded again.
        EXPECT_EQ(v.file, tmp.path() + s.page);
        EXPECT_EQ(v.topic, s.topic);
        EXPECT_EQ(v.top_text, s.top);
        EXPECT_EQ(v.back, s.back);
        EXPECT_EQ(v.forward, s.forward);
    }
    win32::testing::close_help_viewers();
    win32::set_program_language("");
}

// However the program's window lies, the viewer opens wholly on its screen,
// over the program.
TEST_F(Periphery, HelpViewerOpensWhollyOnTheProgramsScreen) {
    testkit::TempFolder tmp;
    tmp.write("Limnery.html", help_page("Limnery Hilfe"));
    const std::string hlp = tmp.path() + "Limnery.hlp";
    // The free part of the screen, as the viewer finds it.
    ASSERT_TRUE(WinHelp(nullptr, hlp.c_str(), HELP_INDEX, 0));
    // The viewer reports the screen area it fits itself into. Taking it from there spares the test
    // a guess about panels or the size of the test display.
    const RECT screen = win32::testing::help_viewer().screen;
    win32::testing::close_help_viewers();
    const int sw = screen.right - screen.left, sh = screen.bottom - screen.top;
    // The rows place windows at offsets such as sw - 320 and sh - 220, which must not become
    // negative, and the viewer itself has to be more than 200 wide and high.
    ASSERT_GT(sw, 400);
    ASSERT_GT(sh, 300);
    struct Case {
        const char* what;
        int x, y, w, h;
    };
    // Positions count from the corner of the free area. For the small window on an area 1000 wide,
    // x is 890 and its middle 940. A viewer centred there and over 200 wide would pass 1000, so it
    // has to be moved inwards.
    const Case cases[] = {
        {"at the top left", 0, 0, 300, 200},
        {"in the middle", sw / 4, sh / 4, sw / 2, sh / 2},
        {"down at the right", sw - 320, sh - 220, 300, 200},
        {"small in the corner", sw - 110, sh - 90, 100, 80},
        {"the whole screen", 0, 0, sw, sh},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HWND program = CreateWindow("STATIC", "Limnery", WS_OVERLAPPEDWINDOW | WS_VISIBLE, screen.left + c.x,
                                    screen.top + c.y, c.w, c.h, nullptr, nullptr, nullptr, nullptr);
        ASSERT_TRUE(WinHelp(program, hlp.c_str(), HELP_INDEX, 0));
        const auto v = win32::testing::help_viewer();
        ASSERT_TRUE(v.shown);
        EXPECT_GE(v.frame.left, v.screen.left);
        EXPECT_GE(v.frame.top, v.screen.top);
        EXPECT_LE(v.frame.right, v.screen.right);
        EXPECT_LE(v.frame.bottom, v.screen.bottom);
        EXPECT_GT(v.frame.right - v.frame.left, 200);
        EXPECT_GT(v.frame.bottom - v.frame.top, 200);
        // Over the program: across its middle.
        const int mx = screen.left + c.x + c.w / 2, my = screen.top + c.y + c.h / 2;
        // These four checks require the middle of the program's window to lie inside the viewer's
        // frame. Together with the checks above, the viewer may be shifted to fit but not moved
        // away from the program.
        EXPECT_LE(v.frame.left, mx);
        EXPECT_GE(v.frame.right, mx);
        EXPECT_LE(v.frame.top, my);
        EXPECT_GE(v.frame.bottom, my);
        win32::testing::close_help_viewers();
        // Removes this row's window so that the next row's is the only program window on the
        // screen.
        DestroyWindow(program);
    }
}

TEST_F(Periphery, HelpOnHelpExplainsTheViewerInTheProgramsLanguage) {
    testkit::TempFolder tmp;
    tmp.write("teskard.html", help_page("Tessary Help"));
    // The empty language selects the English texts. index tells whether the help file has a page
    // to go to; without one the viewer takes a general title in the program's language.
    struct Case {
        const char *language, *file, *title, *heading, *index_button, *back_button;
        bool index;
    };
    const Case cases[] = {
        {"de", "teskard.hlp", "Tessary Help", "Hilfe verwenden", "Inhalt", "Zurück", true},
        {"", "teskard.hlp", "Tessary Help", "Using Help", "Index", "Back", true},
        // Without the help file the page still explains the viewer.
        {"de", "missing.hlp", "Hilfe", "Hilfe verwenden", "Inhalt", "Zurück", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + c.file);
        win32::set_program_language(c.language);
        const std::string hlp = tmp.path() + c.file;
        EXPECT_TRUE(WinHelp(nullptr, hlp.c_str(), HELP_HELPONHELP, 0));
        auto v = win32::testing::help_viewer();
        EXPECT_TRUE(v.shown);
        EXPECT_EQ(v.title, c.title);
        EXPECT_EQ(v.top_text, c.heading);
        // The explanation must name the buttons as they are labelled in the same language;
        // otherwise the reader could not find them.
        EXPECT_NE(v.visible_text.find(c.back_button), std::string::npos) << v.visible_text;
        ASSERT_EQ(v.buttons.size(), 4u);
        EXPECT_EQ(v.buttons[2], c.index_button);
        // Its link and the index button lead to the help file's top.
        EXPECT_EQ(v.links.size(), c.index ? 1u : 0u);
        // Pressing the index button succeeds only if the help file's page exists. For missing.hlp
        // it must report false, just as the page then has no link.
        EXPECT_EQ(win32::testing::press_help_button(c.index_button), c.index);
        if (c.index) {
            v = win32::testing::help_viewer();
            EXPECT_EQ(v.file, tmp.path() + "teskard.html");
            EXPECT_EQ(v.top_text, "Inhalt");
        }
        win32::testing::close_help_viewers();
    }
    win32::set_program_language("");
}

TEST_F(Periphery, MissingHelpPageIsSaidNamingItInTheProgramsLanguage) {
    testkit::TempFolder tmp;
    // text is a format string: %s takes the folder, which already ends in a slash. The message
    // names the .html page that was looked for, not the .hlp passed in.
    struct Case {
        const char *language, *text, *caption;
    };
    const Case cases[] = {
        {"de", "Die Hilfedatei \"%sLimnery.html\" wurde nicht gefunden.", "Fehler"},
        {"", "The help file \"%sLimnery.html\" was not found.", "Error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        win32::set_program_language(c.language);
        testkit::ScriptedPrompts prompts;
        // Queues the reply to the message box, so the call can return without a user.
        prompts.answer(IDOK);
        const std::string hlp = tmp.path() + "Limnery.hlp";
        EXPECT_FALSE(WinHelp(nullptr, hlp.c_str(), HELP_CONTEXT, 901));
        ASSERT_EQ(prompts.record().size(), 1u);
        char want[512];
        std::snprintf(want, sizeof want, c.text, tmp.path().c_str());
        EXPECT_EQ(prompts.record()[0].text, want);
        EXPECT_EQ(prompts.record()[0].caption, c.caption);
        EXPECT_FALSE(win32::testing::help_viewer().shown);
    }
    win32::set_program_language("");
    // Under the seam nothing but the seam is asked.
    testkit::HelpRecorder help;
    // With a recorder in place its preset result becomes what WinHelp returns. No page is looked
    // for, so no message about x.hlp appears.
    help.set_result(false);
    EXPECT_FALSE(WinHelp(nullptr, "x.hlp", HELP_INDEX, 0));
    ASSERT_EQ(help.record().size(), 1u);
    EXPECT_EQ(help.record()[0].cmd, HELP_INDEX);
}

TEST_F(Periphery, VersionInformationFromTheTable) {
    HMODULE m = win32::register_module("versioned");
    win32::VersionInfo v;
    // Language in the high half, code page in the low half. The block stores them as two WORDs,
    // language first, which gives the key part 040904e4 below.
    v.translation = 0x040904E4;
    v.file = "Limnery.exe";
    v.strings = {{"ProductName", "Limnery"}, {"FileVersion", "0.41"}};
    // The number is separate from the FileVersion string "0.41"; the fixed block at the end must
    // give back this value and not one worked out from the text.
    v.file_version_ms = 0x00000014;
    win32::register_version(m, v);
    // Starts at 1 so that the check for 0 shows that the call really writes the handle.
    DWORD handle = 1;
    // The version was registered for the bare name Limnery.exe, yet it is found through a path
    // with a folder.
    DWORD size = GetFileVersionInfoSize("/opt/x/Limnery.exe", &handle);
    ASSERT_GT(size, 0u);
    EXPECT_EQ(handle, 0u);
    std::vector<BYTE> data(size);
    ASSERT_TRUE(GetFileVersionInfo("/opt/x/Limnery.exe", 0, size, data.data()));
    void* p = nullptr;
    UINT len = 0;
    ASSERT_TRUE(VerQueryValue(data.data(), "\\VarFileInfo\\Translation", &p, &len));
    // The pointer leads into the caller's own data block, so the writes through tr further down
    // change that block.
    WORD* tr = static_cast<WORD*>(p);
    char key[64];
    std::snprintf(key, sizeof key, "\\StringFileInfo\\%04x%04x\\ProductName", tr[0], tr[1]);
    EXPECT_STREQ(key, "\\StringFileInfo\\040904e4\\ProductName");
    ASSERT_TRUE(VerQueryValue(data.data(), key, &p, &len));
    EXPECT_STREQ(static_cast<char*>(p), "Limnery");
    EXPECT_FALSE(VerQueryValue(data.data(), "\\StringFileInfo\\040904e4\\Missing", &p, &len));
    // A caller that swaps the translation in place still finds its strings.
    tr[0] = 0x04E4, tr[1] = 0x0409;
    // The key was built before the swap and still has the old order. The lookup must therefore not
    // depend on the two translation words in the block.
    ASSERT_TRUE(VerQueryValue(data.data(), key, &p, &len));
    EXPECT_STREQ(static_cast<char*>(p), "Limnery");
    ASSERT_TRUE(VerQueryValue(data.data(), "\\", &p, &len));
    EXPECT_EQ(static_cast<VS_FIXEDFILEINFO*>(p)->dwFileVersionMS, 0x14u);
    // This switch acts on the whole layer: the same file now reports no version data. It is turned
    // off again for later cases.
    win32::set_version_info_hidden(true);
    EXPECT_EQ(GetFileVersionInfoSize("/opt/x/Limnery.exe", nullptr), 0u);
    win32::set_version_info_hidden(false);
}

TEST_F(Periphery, BitmapsCursorsAndRawResources) {
    HMODULE m = win32::register_module("pictures");
    // The first string gives 2 columns, 2 rows, 2 colours and 1 character per pixel. The rows "rb"
    // and "br" mirror each other, so a swapped axis or colour would show.
    static const char* const xpm[] = {"2 2 2 1", "r c #FF0000", "b c #0000FF", "rb", "br"};
    win32::register_bitmap_xpm(m, 7, xpm);
    HBITMAP bm = LoadBitmap(m, MAKEINTRESOURCE(7));
    ASSERT_NE(bm, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bm);
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(dc, 1, 0), RGB(0, 0, 255));
    SelectObject(dc, old);
    DeleteDC(dc);
    // LoadBitmap gave the test a bitmap of its own, so it is deleted, but only after it has left
    // the device context.
    DeleteObject(bm);
    // The same bitmap as raw data: a packed DIB, bottom-up.
    HRSRC r = FindResource(m, MAKEINTRESOURCE(7), RT_BITMAP);
    ASSERT_NE(r, nullptr);
    // The raw form has 24 bits per pixel: a row of two pixels is 6 bytes, padded to 8, and there
    // are two rows behind the header.
    EXPECT_EQ(SizeofResource(m, r), sizeof(BITMAPINFOHEADER) + 2 * 8);
    auto* bi = static_cast<BITMAPINFOHEADER*>(LockResource(LoadResource(m, r)));
    EXPECT_EQ(bi->biWidth, 2);
    EXPECT_EQ(LoadBitmap(m, MAKEINTRESOURCE(8)), nullptr);
    HCURSOR arrow = LoadCursor(nullptr, IDC_ARROW);
    EXPECT_NE(arrow, nullptr);
    // System cursors are shared: loading the same one again gives the same handle, so it can be
    // compared and is not destroyed here.
    EXPECT_EQ(LoadCursor(nullptr, IDC_ARROW), arrow);
    EXPECT_NE(LoadCursor(nullptr, IDC_WAIT), arrow);
    HCURSOR prev = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    // SetCursor returns the cursor it replaces. This line puts the earlier one back and checks in
    // the same step that the wait cursor had been set.
    EXPECT_EQ(SetCursor(prev), LoadCursor(nullptr, IDC_WAIT));
    // ShowCursor returns the display counter after the change. One hide and one show cancel out,
    // so the second result is one higher and the cursor stays as it was.
    int base = ShowCursor(FALSE);
    EXPECT_EQ(ShowCursor(TRUE), base + 1);
}

// Answers WM_USER with twice its wParam. A reply that depends on the argument proves that the
// message reached this window and its result travelled back to the sender.
LRESULT CALLBACK counting_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_USER) return static_cast<LRESULT>(wp * 2);
    return DefWindowProc(h, msg, wp, lp);
}

TEST_F(Periphery, ThreadsPostSendAndRunOnTheUiThread) {
    WNDCLASS wc{};
    wc.lpfnWndProc = counting_proc;
    wc.lpszClassName = "Counting";
    RegisterClass(&wc);
    HWND h = CreateWindow("Counting", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    std::atomic<LRESULT> sent{0};
    std::atomic<bool> ran{false}, done{false};
    std::thread worker([&] {
        sent = SendMessage(h, WM_USER, 21, 0);  // carried to the UI thread, waits
        // Runs the function with its argument on the UI thread and waits; the result tells whether
        // it ran. The last two arguments are a test for giving up and its argument, not used here.
        ran = win32::run_on_ui([](void* p) { *static_cast<std::atomic<bool>*>(p) = true; }, &done, nullptr, nullptr);
    });
    // The worker stays blocked in SendMessage until this thread handles messages. Joining before
    // pumping would leave both threads waiting for each other. ran is set last, so both calls have
    // finished by then.
    testkit::pump_until([&] { return ran.load(); });
    worker.join();
    EXPECT_EQ(sent.load(), 42);
    EXPECT_TRUE(done);
    // A step whose waiter gave up first never runs.
    std::atomic<bool> late{false};
    // The give-up test returns true at once, so run_on_ui comes back with false although this
    // thread is not pumping. That is why the join may come first here.
    std::thread quitter([&] {
        bool r = win32::run_on_ui([](void* p) { *static_cast<std::atomic<bool>*>(p) = true; }, &late,
                                  [](void*) { return true; }, nullptr);
        EXPECT_FALSE(r);
    });
    quitter.join();
    // Handles whatever the abandoned step left in the queue; late staying false shows that it is
    // not run afterwards, when its argument might be gone.
    testkit::pump();
    EXPECT_FALSE(late);
}

TEST_F(Periphery, FindWindowAndMinMaxInfo) {
    WNDCLASS wc{};
    wc.lpfnWndProc = [](HWND h, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
        if (msg == WM_GETMINMAXINFO) {
            auto* mmi = reinterpret_cast<MINMAXINFO*>(lp);
            // Limits resizing to 150 x 120, so the request for 500 x 500 below must end at exactly
            // this size.
            mmi->ptMaxTrackSize = {150, 120};
            return 0;
        }
        return DefWindowProc(h, msg, wp, lp);
    };
    wc.lpszClassName = "TApplication";
    RegisterClass(&wc);
    HWND h = CreateWindow("TApplication", "Quillet ", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr, nullptr,
                          nullptr);
    EXPECT_EQ(FindWindow("TApplication", "Quillet "), h);
    // Class names compare without regard to case, and a null title matches any title. Titles must
    // match exactly, including the blank at the end.
    EXPECT_EQ(FindWindow("tapplication", nullptr), h);
    EXPECT_EQ(FindWindow("TApplication", "Quillet"), nullptr);
    SetWindowPos(h, nullptr, 0, 0, 500, 500, SWP_NOMOVE | SWP_NOZORDER);
    RECT r;
    GetWindowRect(h, &r);
    EXPECT_EQ(r.right - r.left, 150);
    EXPECT_EQ(r.bottom - r.top, 120);
    // SWP_NOSIZE makes the two zeros meaningless, so the window moves and keeps its 150 x 120.
    SetWindowPos(h, nullptr, 30, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    GetWindowRect(h, &r);
    EXPECT_EQ(r.left, 30);
    EXPECT_EQ(r.right - r.left, 150);
    EXPECT_FALSE(IsWindowVisible(h));
    // SWP_NOZORDER is left out here, because it would make HWND_TOPMOST be ignored. The same call
    // also shows the window, which was hidden until now.
    SetWindowPos(h, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    EXPECT_TRUE(IsWindowVisible(h));
    EXPECT_TRUE(GetWindowLong(h, GWL_EXSTYLE) & WS_EX_TOPMOST);
    // The value needs more than 32 bits, so a slot as narrow as a 32-bit LONG would cut it off.
    SetWindowLong(h, GWL_USERDATA, 0x1234567890LL);
    EXPECT_EQ(GetWindowLong(h, GWL_USERDATA), 0x1234567890LL);  // pointers fit
    SetProp(h, "Objekt", reinterpret_cast<HANDLE>(5));
    // Property names ignore case, as class names do. RemoveProp hands back the stored value, and a
    // lookup after that gives null.
    EXPECT_EQ(GetProp(h, "objekt"), reinterpret_cast<HANDLE>(5));
    EXPECT_EQ(RemoveProp(h, "Objekt"), reinterpret_cast<HANDLE>(5));
    EXPECT_EQ(GetProp(h, "Objekt"), nullptr);
}

}  // namespace

namespace {

// The callback is a plain function pointer and this test passes no context, so the received
// message is kept in a global. The test clears it before use.
std::string g_request;
void take_request(const std::string& m, void*) { g_request = m; }

TEST(SingleInstance, SecondCopyHandsItsMessageToTheFirst) {
    testkit::TempFolder tmp;
    // A folder of its own keeps the claim apart from that of a copy of the program running on the
    // same machine.
    win32::set_single_instance_folder(tmp.path());
    g_request.clear();
    ASSERT_TRUE(win32::claim_single_instance("Quillet", "", take_request, nullptr));
    // A second claim in another process would fail the lock; flock locks are
    // per open file, so a second claim here behaves the same way.
    EXPECT_FALSE(win32::claim_single_instance("Quillet", "restore\n/tmp/a.jpg", nullptr, nullptr));
    // The message arrives through the first copy's event handling, so the layer must be pumped
    // until it is there. The limit of 100 rounds keeps a lost message from hanging the test.
    for (int i = 0; i < 100 && g_request.empty(); ++i) testkit::pump();
    EXPECT_EQ(g_request, "restore\n/tmp/a.jpg");
    win32::release_single_instance();
    // After the release the name is free again; a lock still held would make this claim fail like
    // the second one above.
    EXPECT_TRUE(win32::claim_single_instance("Quillet", "", take_request, nullptr));
    win32::release_single_instance();
    win32::set_single_instance_folder("");
}

}  // namespace

// ---- drops and dragging out ------------------------------------------------------------------
namespace {

// A block as a program builds it by hand: the 16-byte header, then the paths.
HDROP hand_made_drop(const std::string& list_bytes, DWORD offset = 16, POINT pt = {7, 9}) {
    // The list offset sits at byte 0 and the drop point at bytes 4 and 8; the last four bytes stay
    // zero. The offset is written as given, even when it points outside the block, and the caller
    // has to free the result.
    std::string bytes(16, '\0');
    std::memcpy(bytes.data(), &offset, 4);
    std::memcpy(bytes.data() + 4, &pt.x, 4);
    std::memcpy(bytes.data() + 8, &pt.y, 4);
    bytes += list_bytes;
    HGLOBAL h = GlobalAlloc(GHND | GMEM_SHARE, bytes.size());
    std::memcpy(GlobalLock(h), bytes.data(), bytes.size());
    GlobalUnlock(h);
    return reinterpret_cast<HDROP>(h);
}

std::vector<std::string> drop_paths(HDROP d) {
    std::vector<std::string> out;
    // The index 0xFFFFFFFF asks for the number of files instead of a name.
    UINT n = DragQueryFile(d, 0xFFFFFFFFu, nullptr, 0);
    for (UINT i = 0; i < n; ++i) {
        // With no buffer the call gives the length without the terminator. One more byte is
        // reserved for it and removed again by pop_back, so "/a/x.gif" is read with 9 bytes and
        // kept with 8.
        std::string p(DragQueryFile(d, i, nullptr, 0) + 1, '\0');
        DragQueryFile(d, i, p.data(), static_cast<UINT>(p.size()));
        p.pop_back();
        out.push_back(p);
    }
    return out;
}

}  // namespace

TEST_F(Periphery, DropBlocksMadeByTheProgramAreReadWithinTheirBounds) {
    // The lists are built with explicit lengths because NULs separate and end the paths. A path
    // cut off by the end of the block, such as "/b/y", is dropped instead of being read further.
    struct Case {
        const char* what;
        std::string list;
        DWORD offset;
        std::vector<std::string> paths;
    } cases[] = {
        {"two paths", std::string("/a/x.gif\0/b/y z.jpg\0\0", 21), 16, {"/a/x.gif", "/b/y z.jpg"}},
        {"empty list", std::string("\0", 1), 16, {}},
        {"last path not terminated", std::string("/a/x.gif\0/b/y", 13), 16, {"/a/x.gif"}},
        {"list offset past the end", std::string("/a\0\0", 4), 400, {}},
        {"list offset inside the header", std::string("/a\0\0", 4), 8, {}},
    };
    std::size_t blocks = win32::global_blocks_alive();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HDROP d = hand_made_drop(c.list, c.offset);
        EXPECT_EQ(drop_paths(d), c.paths);
        POINT pt{};
        // The list must start behind the header and within the block. For the 4-byte list the
        // valid range is 16 to 20, so the offsets 400 and 8 both fail and DragQueryPoint must
        // refuse them.
        bool header_ok = c.offset >= 16 && c.offset <= 16 + c.list.size();
        EXPECT_EQ(DragQueryPoint(d, &pt) != FALSE, header_ok);
        if (header_ok) {
            EXPECT_EQ(pt.x, 7);
            EXPECT_EQ(pt.y, 9);
        } else {
            GlobalFree(reinterpret_cast<HGLOBAL>(d));  // not a drop block: DragFinish leaves it
        }
        DragFinish(d);
    }
    // The count matches the one taken before the loop, so none of the blocks made by the rows is
    // left allocated.
    EXPECT_EQ(win32::global_blocks_alive(), blocks) << "DragFinish frees the block";
    EXPECT_EQ(DragQueryFile(nullptr, 0xFFFFFFFFu, nullptr, 0), 0u);
}

TEST_F(Periphery, LayerDropsAreBlocksTooAndKnowTheClientArea) {
    HWND w = CreateWindow("STATIC", "drop", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100, nullptr, nullptr, nullptr, nullptr);
    RECT rc;
    GetClientRect(w, &rc);
    HDROP inside = win32::create_drop({"/p/one.bmp", "/p/two.bmp"}, POINT{5, 5}, w);
    // Five pixels to the right of the client area, so the drop counts as one on the frame.
    HDROP outside = win32::create_drop({"/p/one.bmp"}, POINT{rc.right + 5, 5}, w);
    EXPECT_EQ(drop_paths(inside), (std::vector<std::string>{"/p/one.bmp", "/p/two.bmp"}));
    POINT pt{};
    EXPECT_TRUE(DragQueryPoint(inside, &pt));
    EXPECT_FALSE(DragQueryPoint(outside, &pt));
    // FALSE only says that the point is outside the client area; the coordinates are filled in all
    // the same.
    EXPECT_EQ(pt.x, rc.right + 5);
    DROPFILES head;
    std::memcpy(&head, GlobalLock(reinterpret_cast<HGLOBAL>(inside)), sizeof head);
    GlobalUnlock(reinterpret_cast<HGLOBAL>(inside));
    // The layer's own blocks have the layout programs read by hand: the path list starts directly
    // after the header.
    EXPECT_EQ(head.pFiles, sizeof(DROPFILES));
    DragFinish(inside);
    DragFinish(outside);
    EXPECT_EQ(DragQueryFile(inside, 0xFFFFFFFFu, nullptr, 0), 0u) << "gone after DragFinish";
}

TEST_F(Periphery, DraggingOutHandsTheFilesAsAUriList) {
    testkit::DragRecorder drags;
    HWND w = CreateWindow("STATIC", "src", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    HBITMAP thumb = CreateBitmap(4, 4, 1, 32, nullptr);
    // One path with a blank, one empty and one relative. The empty one is left out, and the
    // relative one is completed with the working directory.
    EXPECT_TRUE(win32::drag_files_out(w, {"/tmp/Bild 1.jpg", "", "rel.gif"}, thumb));
    auto record = drags.record();
    ASSERT_EQ(record.size(), 1u);
    const auto& r = record[0];
    EXPECT_EQ(r.source, w);
    EXPECT_EQ(r.data.image, thumb);
    std::string rel = std::string(cwd) + "/rel.gif";
    EXPECT_EQ(r.data.paths, (std::vector<std::string>{"/tmp/Bild 1.jpg", rel}));
    // Blanks become %20 and each address ends in CR LF. The working directory is put into the
    // expected text unescaped, so it must contain no character that needs escaping.
    EXPECT_EQ(r.data.uri_list, "file:///tmp/Bild%201.jpg\r\nfile://" + rel + "\r\n");
    // An abandoned drag, a dead window and an empty list.
    drags.set_result(false);
    EXPECT_FALSE(win32::drag_files_out(w, {"/tmp/a.gif"}));
    // A list with nothing but empty names starts no drag at all, so it adds no record.
    EXPECT_FALSE(win32::drag_files_out(w, {""}));
    DestroyWindow(w);
    EXPECT_FALSE(win32::drag_files_out(w, {"/tmp/a.gif"}));
    // The first drag and the abandoned one. The empty list and the destroyed window are turned
    // down before the recorder is asked.
    EXPECT_EQ(drags.record().size(), 2u);
    // The drag only borrows the picture; it still belongs to the caller.
    DeleteObject(thumb);
}
