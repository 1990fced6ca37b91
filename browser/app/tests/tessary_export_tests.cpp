// Export of the selection and thumbnail copies.
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>

#include <cstring>
#include <fstream>

#include "codecs/gif_codec.h"
#include "codecs/pcx_codec.h"
#include "codecs/tiff_codec.h"
#include "dibtool.h"
#include "tessary_fixture.h"
#include "testkit/window_input.h"
#include "win32/commdlg.h"

namespace {

using tt::TessaryTest;
using namespace tessary;

// The names come back sorted because readdir gives no fixed order. A folder that cannot be opened
// yields an empty list, the same as a folder with nothing in it.
std::vector<std::string> entries(const std::string& folder) {
    std::vector<std::string> out;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") out.push_back(e->d_name);
        ::closedir(d);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Width and height of a packed DIB, which is freed.
std::pair<int, int> dibSize(HGLOBAL dib) {
    // A reader that returned null gives 0 x 0, so the comparison in the test fails with numbers
    // instead of crashing here.
    if (!dib) return {0, 0};
    const auto* h = static_cast<const BITMAPINFOHEADER*>(GlobalLock(dib));
    // A negative biHeight marks a DIB stored top row first, hence the absolute value. The size is
    // copied out before the memory is unlocked and freed.
    std::pair<int, int> s{h->biWidth, std::abs(h->biHeight)};
    GlobalUnlock(dib);
    GlobalFree(dib);
    return s;
}

// A BMP file with the 40-byte header grown to the 124-byte one that current
// tools write (colour space fields zero).
std::string withV5Header(const std::string& bmp) {
    // The first 54 bytes are the 14-byte file header and the 40-byte info header. The 84 zero
    // bytes go right behind them, so whatever followed the old header moves up by 84 unchanged.
    std::string b = bmp.substr(0, 54) + std::string(124 - 40, '\0') + bmp.substr(54);
    BITMAPFILEHEADER fh;
    std::memcpy(&fh, b.data(), sizeof fh);
    fh.bfSize = static_cast<DWORD>(b.size());
    // The pixel offset has to move with the data: 54 becomes 138.
    fh.bfOffBits += 124 - 40;
    std::memcpy(&b[0], &fh, sizeof fh);
    const DWORD size = 124;
    // The info header starts at byte 14 with its own size. Readers tell the header kinds apart by
    // this value, so it must say 124 instead of 40.
    std::memcpy(&b[14], &size, 4);
    return b;
}

class ExportTest : public TessaryTest {
protected:
    testkit::TempFolder out;
    MosaicWnd* b = nullptr;
    // Writes n pictures, starts the program on their folder and loads the thumbnails. The pictures
    // must be on disk before the start. CurrPath gets the folder without its trailing slash, which
    // is what size() - 1 cuts off.
    void open(int n, int w = 40, int h = 30) {
        pictures(n, w, h);
        start(pics.path(), {"CurrPath=" + pics.path().substr(0, pics.path().size() - 1)});
        b = a().browser;
        loadAll(b);
    }
};

TEST_F(ExportTest, SelectionAndFocusAreWritten) {
    open(4);
    b->setFocusIdx(2);
    // Nothing is selected yet, so the focused slide alone is exported; 1 is the result of an
    // export that ran to its end.
    EXPECT_EQ(1, b->saveSelectedPicsAs(out.path().c_str(), ".bmp", 0));
    EXPECT_EQ(std::vector<std::string>{"c.bmp"}, entries(out.path()));
    b->selectSingle(0);
    b->selectSingle(1);
    // The two calls of selectSingle add up, and the focus is still on slide 2. The export
    // therefore covers a, b and c, while c.bmp remains from the first export.
    EXPECT_EQ(1, b->saveSelectedPicsAs(out.path().c_str(), ".gif", 0));
    EXPECT_EQ((std::vector<std::string>{"a.gif", "b.gif", "c.bmp", "c.gif"}), entries(out.path()));
    for (const char* n : {"a.gif", "b.gif", "c.gif"}) EXPECT_EQ(std::make_pair(40, 30), dibSize(ReadGifFile(out.file(n).c_str()))) << n;
    EXPECT_EQ(1, b->saveSelectedPicsAs(out.path().c_str(), ".pcx", 0));
    EXPECT_EQ(std::make_pair(40, 30), dibSize(ReadPcxFile(out.file("a.pcx").c_str())));
    EXPECT_EQ(1, b->saveSelectedPicsAs(out.path().c_str(), ".tif", 0));
    EXPECT_EQ(std::make_pair(40, 30), dibSize(ReadTiffFile(out.file("a.tif").c_str())));
    // An unloaded slide is passed over.
    auto* f = dynamic_cast<SlideFile*>(b->slideAt(3));
    // Slide 3 stays in the mosaic but has no thumbnail any more, which is how an unloaded slide
    // looks to the export.
    f->setThumbnail(nullptr);
    b->selectSingle(3);
    EXPECT_EQ(1, b->saveSelectedPicsAs(out.path().c_str(), ".BMP", 0));
    EXPECT_FALSE(out.exists("d.BMP"));
    EXPECT_TRUE(out.exists("a.BMP"));
}

TEST_F(ExportTest, JpegOfAJpegAsksAndLeavesThePicture) {
    pics.write("a.jpg", mt::jpegBytes(40, 30));
    std::string before = pics.read("a.jpg");
    start(pics.path());
    b = a().browser;
    loadAll(b);
    b->setFocusIdx(0);
    // The answers are used in order: OK for the JPG conversion question, then Yes to go on after
    // the error. Because of that Yes the export still returns 1.
    prompts.answer({IDOK, IDYES});
    // Source folder and target folder are the same and so is the extension, so the target would be
    // the picture itself.
    EXPECT_EQ(1, b->saveSelectedPicsAs(pics.path().c_str(), ".jpg", 0));
    ASSERT_EQ(2u, prompts.count());
    EXPECT_EQ("JPG-Conversion", prompts.record()[0].caption);
    EXPECT_EQ("Export Message", prompts.record()[1].caption);
    EXPECT_EQ("An Error has occured. Can't export\n<" + pics.path() + "a.jpg>\nContinue Export ?", prompts.record()[1].text);
    EXPECT_EQ(static_cast<UINT>(MB_YESNO | MB_ICONERROR | MB_TASKMODAL), prompts.record()[1].flags);
    EXPECT_EQ(before, pics.read("a.jpg"));
    // The listing also shows that the refused export left no extra file beside the picture.
    EXPECT_EQ(std::vector<std::string>{"a.jpg"}, entries(pics.path()));
}

// No, Escape and the question's close button all end the export there.
TEST_F(ExportTest, FailingWriteKeepsTheTarget) {
    open(2);
    // b.gif cannot be replaced (a folder with an entry), a.gif can.
    out.write("b.gif/keep", "kept");
    for (int answer : {IDNO, testkit::kDismissed}) {
        SCOPED_TRACE(answer);
        // Written anew in each round, so the second round also proves that a.gif was replaced and
        // not merely left from the first.
        out.write("a.gif", "old bytes");
        b->selectSingle(0);
        b->setFocusIdx(1);
        // Drops the record of the previous round; otherwise the count of 1 below would fail in the
        // second round.
        prompts.clear();
        prompts.answer(answer);
        // Slide 0 is written first, then slide 1 fails and the answer ends the export, which gives
        // 0.
        EXPECT_EQ(0, b->saveSelectedPicsAs(out.path().c_str(), ".gif", 0));
        ASSERT_EQ(1u, prompts.count());
        EXPECT_EQ("An Error has occured. Can't export\n<" + pics.path() + "b.bmp>\nContinue Export ?", prompts.last().text);
        EXPECT_EQ("kept", out.read("b.gif/keep"));
        EXPECT_NE("old bytes", out.read("a.gif"));
        // Only the two targets may be there: a partly written file left behind by the failure
        // would show up in this list.
        EXPECT_EQ((std::vector<std::string>{"a.gif", "b.gif"}), entries(out.path()));
    }
}

TEST_F(ExportTest, ThumbnailCopiesGoIntoThumbs) {
    pictures(2, 400, 300);
    // The current folder belongs to the whole process. It is noted here and compared at the end,
    // because an export into THUMBS must not leave it changed.
    char cwd[4096];
    ASSERT_TRUE(getcwd(cwd, sizeof cwd));
    start(pics.path());
    b = a().browser;
    loadAll(b);
    b->selectSingle(0);
    b->setFocusIdx(1);
    for (const char* ext : {".GIF", ".JPG", ".BMP"}) {
        // A null folder together with a last argument of 1 writes the thumbnails into THUMBS below
        // the pictures' folder, and the extension keeps its capitals in the file names.
        EXPECT_EQ(1, b->saveSelectedPicsAs(nullptr, ext, 1)) << ext;
    }
    EXPECT_EQ((std::vector<std::string>{"a.BMP", "a.GIF", "a.JPG", "b.BMP", "b.GIF", "b.JPG"}), entries(pics.path() + "THUMBS"));
    // 400 x 300 shrinks by 5 on both sides to 80 x 60, so this is the thumbnail and not the full
    // picture.
    EXPECT_EQ(std::make_pair(80, 60), dibSize(ReadGifFile((pics.path() + "THUMBS/a.GIF").c_str())));
    char now[4096];
    ASSERT_TRUE(getcwd(now, sizeof now));
    EXPECT_EQ(std::string(cwd), std::string(now));
}

TEST_F(ExportTest, PicturesWithTheV5HeaderAreExportedAndCopied) {
    // Multiplying by 0x010101 puts the same value into the three colour bytes. For x + y = 300 the
    // remainder is 44, which gives 0x2C2C2C.
    auto grey = [](int x, int y) { return static_cast<unsigned>(x + y) % 256 * 0x010101u; };
    pics.write("a.bmp", withV5Header(mt::bmpBytes(400, 300, grey)));
    start(pics.path());
    b = a().browser;
    loadAll(b);
    b->setFocusIdx(0);
    // The thumbnail's cache file keeps the picture's header.
    std::string cacheFile = dynamic_cast<SlideFile*>(b->slideAt(0))->retThumbnail()->retCacheFile();
    std::ifstream cached(cacheFile, std::ios::binary);
    // 18 bytes reach just past the size field of the info header: 14 for the file header and 4 for
    // the size.
    char head[18] = {};
    ASSERT_TRUE(cached.read(head, sizeof head)) << cacheFile;
    // Byte 14 is the low byte of the header size. 124 still fits a signed char, so the plain
    // comparison works.
    ASSERT_EQ(124, head[14]);
    for (const char* ext : {".bmp", ".gif", ".pcx", ".tif"}) {
        EXPECT_EQ(1, b->saveSelectedPicsAs(out.path().c_str(), ext, 0)) << ext;
        EXPECT_EQ(1, b->saveSelectedPicsAs(nullptr, ext, 1)) << ext;
    }
    EXPECT_EQ(0u, prompts.count());
    EXPECT_EQ(std::make_pair(400, 300), dibSize(ReadGifFile(out.file("a.gif").c_str())));
    EXPECT_EQ(std::make_pair(400, 300), dibSize(ReadTiffFile(out.file("a.tif").c_str())));
    EXPECT_EQ(std::make_pair(80, 60), dibSize(ReadPcxFile((pics.path() + "THUMBS/a.pcx").c_str())));
    EXPECT_EQ(std::make_pair(80, 60), dibSize(LoadDibFile((pics.path() + "THUMBS/a.bmp").c_str())));
}

TEST_F(ExportTest, WrittenFilesGetTheUsualModeAndReplacedOnesKeepTheirs) {
    pictures(1, 400, 300);
    start(pics.path());
    b = a().browser;
    loadAll(b);
    b->setFocusIdx(0);
    struct Case {
        const char* ext;
        int thumbnailCopy;
    } cases[] = {{".bmp", 0}, {".gif", 0}, {".jpg", 0}, {".pcx", 0}, {".tif", 0},
                 {".BMP", 1}, {".GIF", 1}, {".JPG", 1}, {".PCX", 1}, {".TIF", 1}};
    // Path the export is expected to write: thumbnail copies land in THUMBS beside the picture,
    // full pictures in `out`.
    auto target = [&](const Case& c) {
        return (c.thumbnailCopy ? pics.path() + "THUMBS/" : out.path()) + "a" + c.ext;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(target(c));
        ASSERT_EQ(1, b->saveSelectedPicsAs(c.thumbnailCopy ? nullptr : out.path().c_str(), c.ext, c.thumbnailCopy));
        EXPECT_EQ(testkit::new_file_mode(), testkit::file_mode(target(c)));
        // 0604 is a mode that a new file would not get under a usual umask (022 gives 0644).
        // Finding it after the second export shows that the mode was carried over from the
        // replaced file.
        ASSERT_EQ(0, ::chmod(target(c).c_str(), 0604));
        ASSERT_EQ(1, b->saveSelectedPicsAs(c.thumbnailCopy ? nullptr : out.path().c_str(), c.ext, c.thumbnailCopy));
        EXPECT_EQ(0604u, testkit::file_mode(target(c)));
    }
    EXPECT_EQ(0u, prompts.count());
}

TEST_F(ExportTest, FileInPlaceOfThumbsAsks) {
    open(2);
    pics.write("THUMBS", "in the way");
    b->selectSingle(0);
    b->setFocusIdx(1);
    // Both slides fail, since THUMBS is a plain file. Yes goes on from the first to the second,
    // and No ends the export there, hence two questions and the result 0.
    prompts.answer({IDYES, IDNO});
    EXPECT_EQ(0, b->saveSelectedPicsAs(nullptr, ".BMP", 1));
    EXPECT_EQ(2u, prompts.count());
    EXPECT_EQ("in the way", pics.read("THUMBS"));
}

TEST_F(ExportTest, ExportDialogWritesEachTimeExportIsPressed) {
    open(2);
    b->setFocusIdx(0);
    b->selectSingle(0);
    std::string folder = out.path().substr(0, out.path().size() - 1);
    a().s.currExportPath = folder;
    // This script runs while command(CM_EXPORT) below is still inside the dialog. The options
    // dialogs open from within the button press, so their answers are queued after this entry.
    dialogs.then([&](HWND dlg) {
        tt::chooseType(dlg, "*.gif");
        testkit::press_button(dlg, 1047);
        EXPECT_TRUE(out.exists("a.gif"));
        // The one selected picture written: the bar under "Processing:" is full.
        EXPECT_EQ(0xFF0000u, testkit::shown_pixel(GetDlgItem(dlg, kProgressItem), 3, 3));
        ::unlink(out.file("a.gif").c_str());
        testkit::press_button(dlg, 1047);
        EXPECT_TRUE(out.exists("a.gif"));
        testkit::press_button(dlg, IDCANCEL);
    });
    // The GIF options dialog: OK both times.
    dialogs.press(IDOK).press(IDOK);
    command(CM_EXPORT);
    EXPECT_EQ(0, b->retNextIdx());
    // Cancel in the format dialog writes nothing.
    ::unlink(out.file("a.gif").c_str());
    dialogs.then([&](HWND dlg) {
        tt::chooseType(dlg, "*.gif");
        testkit::press_button(dlg, 1047);
        testkit::press_button(dlg, IDCANCEL);
    });
    dialogs.press(IDCANCEL);
    command(CM_EXPORT);
    EXPECT_TRUE(entries(out.path()).empty());
}

// The dialog opens with the first type of its list shown and chosen: Export
// writes the selection in it before anything is touched, into the folder
// shown. A type typed into the box is taken as chosen.
TEST_F(ExportTest, ExportWorksFromTheDialogsFirstState) {
    open(3);
    b->selectSingle(0);
    // Slides 0 and 2 are selected and b is not. The focus then goes to slide 2, which is selected
    // already, and c must still come out as one file.
    b->selectSingle(2);
    b->setFocusIdx(2);
    std::string folder = out.path().substr(0, out.path().size() - 1);
    a().s.currExportPath = folder;
    // This pattern is no export type, and the box must show *.gif all the same.
    a().s.wildcardSpec = "*.*";
    std::string shown;
    dialogs.then([&](HWND dlg) {
        shown = testkit::item_text(dlg, 1136);
        testkit::press_button(dlg, 1047);
        EXPECT_EQ((std::vector<std::string>{"a.gif", "c.gif"}), entries(out.path()));
        HWND box = GetDlgItem(dlg, 1136);
        testkit::key(box, VK_END);
        // One backspace for each character of the text read earlier empties the box from its end,
        // so the typed pattern stands there alone.
        for (std::size_t i = 0; i < shown.size(); ++i) testkit::key(box, VK_BACK);
        testkit::type_text(box, "*.pcx");
        testkit::press_button(dlg, 1047);
        testkit::press_button(dlg, IDCANCEL);
    });
    dialogs.press(IDOK).press(IDOK);  // the GIF options, then the PCX options
    command(CM_EXPORT);
    EXPECT_EQ("*.gif", shown);
    EXPECT_EQ((std::vector<std::string>{"a.gif", "a.pcx", "c.gif", "c.pcx"}), entries(out.path()));
    EXPECT_EQ(std::make_pair(40, 30), dibSize(ReadGifFile(out.file("c.gif").c_str())));
    EXPECT_EQ(std::make_pair(40, 30), dibSize(ReadPcxFile(out.file("a.pcx").c_str())));
    EXPECT_EQ(0u, prompts.count());
}

TEST_F(ExportTest, CreateThumbnailsRunsDialog127) {
    open(1);
    b->setFocusIdx(0);
    dialogs.press(IDOK);  // GIF options
    dialogs.then([](HWND dlg) { testkit::press_button(dlg, IDOK); });
    command(196);
    EXPECT_TRUE(pics.exists("THUMBS/a.GIF"));
    // Checked before the second record is read by its index: the GIF options come first, dialog
    // 127 second.
    ASSERT_EQ(2u, dialogs.record().size());
    EXPECT_EQ("Thumbnail Export", dialogs.record()[1].caption);
}

}  // namespace
