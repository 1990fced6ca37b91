// Saving an editing window's picture: every road of the save dialog's
// filters, read back.
#include "helpers.h"

#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>

#include "bzip.h"
#include "nviewlib.h"
#include "save.h"
#include "testkit/environment.h"
#include "testkit/window_scripts.h"
#include "win32/services.h"

using namespace limnery;
using namespace limnery_test;

namespace {

// Stand in for the program's tool windows and system dialog, so an editing window opens without
// them.
TWorkBase* NoTool(TWindow*, int) { return nullptr; }
// The out parameter is cleared as well, so the caller does not go on with an unset pointer.
TSystemDialog* NoSystemDialog(TWindow*, ParamInits*, TWindow**, TWindow**, TFarbSystem** system) {
    *system = nullptr;
    return nullptr;
}

// Pixels of two pictures equal.
bool SamePixels(const TDib& a, const TDib& b) {
    // Pictures that are not 24 bits deep count as different even if they match, because the
    // comparison below takes three bytes per pixel.
    if (a.Width() != b.Width() || a.Height() != b.Height() || a.BitsPixel() != 24 || b.BitsPixel() != 24) return false;
    for (int y = 0; y < a.Height(); ++y)
        if (std::memcmp(a.GetRow(y), b.GetRow(y), static_cast<std::size_t>(3 * a.Width())) != 0) return false;
    // Only the pixel bytes were compared. DIB rows are padded to a multiple of four bytes, so a
    // row 7 wide has 21 bytes that count and 3 that may hold anything.
    return true;
}

// The quantisation tables of a JPEG file (its DQT segments), empty for
// anything else.
std::string QuantTables(const std::string& jpeg) {
    // A JPEG file starts with the bytes FF D8; anything else, or a file too short to hold a
    // segment header, gives an empty string.
    if (jpeg.size() < 4 || static_cast<unsigned char>(jpeg[0]) != 0xFF || static_cast<unsigned char>(jpeg[1]) != 0xD8)
        return {};
    std::string out;
    std::size_t at = 2;
    // Four bytes must be left, two for the marker and two for the length, before a segment is
    // read.
    while (at + 4 <= jpeg.size() && static_cast<unsigned char>(jpeg[at]) == 0xFF) {
        const unsigned char marker = static_cast<unsigned char>(jpeg[at + 1]);
        // The length is big-endian and counts its own two bytes but not the marker. 00 43 means
        // 67, so the whole segment takes 69 bytes, hence len + 2 below.
        const std::size_t len = (static_cast<unsigned char>(jpeg[at + 2]) << 8) | static_cast<unsigned char>(jpeg[at + 3]);
        if (marker == 0xDB) out += jpeg.substr(at, len + 2);
        // Compressed data follows the start of scan, without segment lengths to step over, so the
        // walk ends here.
        if (marker == 0xDA) break;
        at += len + 2;
    }
    return out;
}

// Opens an editing window on a small picture, answers the file dialog from a script and gives the
// tests the means to read the result back. The temporary folder lies inside the test's own folder,
// where leftovers can be seen.
class Saving : public Program {
protected:
    // Copied when the fixture is built, before SetUp puts its stubs into the global Kit; TearDown
    // puts it back.
    ToolKit Saved = Kit;
    testkit::ScriptedCommonDialogs Dialogs;
    TBildMdiChild* Window = nullptr;
    // Handed over to the window when it opens. The fixture keeps the pointer for comparisons and
    // does not delete it.
    TDib* Shown = nullptr;

    void SetUp() override {
        // Set before Start() and before any window opens, so that the stubs are the ones in use
        // from the beginning.
        Kit = ToolKit{&NoTool, &NoSystemDialog, nullptr, nullptr};
        Start();
        ::mkdir(Tmp.file("tmp").c_str(), 0700);
        SavedTemp = win32::temp_folder();
        win32::set_temp_folder(Tmp.file("tmp/"));
        ParamInits s;
        // A width of 7 gives rows with padding, so a road that mishandles the row length shows up
        // in the pixels.
        Shown = Picture(7, 5);
        Window = dynamic_cast<TBildMdiChild*>(Client().OpenEditWindow(Shown, &s, "p"));
        ASSERT_TRUE(Window && Window->Panel);
        testkit::pump();
    }
    void TearDown() override {
        // Looked at before Program::TearDown runs, and after every test of the fixture, so each
        // saving road is held to it.
        EXPECT_TRUE(Files("tmp").empty());  // no intermediate file left
        win32::set_temp_folder(SavedTemp);
        Program::TearDown();
        Kit = Saved;
    }
    std::string SavedTemp;
    void SaveAs(const std::string& path, int filter) {
        // The answer has to be queued first, as the dialog runs within the command. The filter
        // counts from 1, in the order of the dialog's list.
        Dialogs.file(path, static_cast<DWORD>(filter));
        Window->Panel->EvCommand(CM_FILESAVEAS, nullptr, 0);
        testkit::pump();
    }
    // The JPEG that NViewLib writes of the picture at `quality`.
    std::string ReferenceJpeg(int quality) {
        // NViewLibSaveAsJPG takes no picture: it writes the one the library loaded last, so the
        // load must come right before it. Both files are deleted again, or they would turn up in
        // Files().
        const std::string bmp = Tmp.file("ref.bmp"), jpg = Tmp.file("ref.jpg");
        EXPECT_TRUE(Shown->WriteFile(bmp.c_str()));
        HBITMAP h = NViewLibLoad(bmp.c_str(), 0);
        EXPECT_TRUE(h);
        EXPECT_EQ(NViewLibSaveAsJPG(quality, jpg.c_str()), 1);
        ::DeleteObject(h);
        std::string bytes = Tmp.read("ref.jpg");
        ::unlink(bmp.c_str());
        ::unlink(jpg.c_str());
        return bytes;
    }
    bool IsBmpOfPicture(const std::string& path) {
        TDib back(path.c_str());
        return back.IsOK() && SamePixels(back, *Shown);
    }
    // Unpacks into a file beside the results and deletes it after the comparison, so that a
    // following Files() shows the saved file alone.
    bool IsBz2OfPicture(const std::string& path) {
        const std::string out = Tmp.file("unpacked.bmp");
        if (!bz_uncompress_file(path.c_str(), out.c_str())) return false;
        const bool same = IsBmpOfPicture(out);
        ::unlink(out.c_str());
        return same;
    }
    // The folder name is joined to the path as it is. "bin" and "tmp" are left out as they are not
    // results, and a folder that cannot be opened gives an empty list.
    std::vector<std::string> Files(const std::string& folder = "") {
        std::vector<std::string> names;
        if (DIR* d = ::opendir((Tmp.path() + folder).c_str())) {
            while (dirent* e = ::readdir(d))
                if (std::string n = e->d_name; n != "." && n != ".." && n != "bin" && n != "tmp") names.push_back(n);
            ::closedir(d);
        }
        // readdir gives names in no fixed order; the tests compare with sorted lists.
        std::sort(names.begin(), names.end());
        return names;
    }
};

// The extension in the name can outweigh the filter: w.bz2 is packed even under filter 1. A name
// without extension gets .bmp, while under filter 3 an extension other than bz2 stays and .bz2 is
// added, u.dat becoming u.dat.bz2.
TEST_F(Saving, BmpAndBz2Roads) {
    const struct {
        const char* Chosen;
        int Filter;
        const char* Result;
        bool Packed;
    } rows[] = {
        {"x.BMP", 1, "x.BMP", false},
        {"y", 1, "y.bmp", false},
        {"z.bmp", 2, "z.bmp", false},
        {"w.bz2", 1, "w.bz2", true},
        {"v.bz2", 3, "v.bz2", true},
        {"u.dat", 3, "u.dat.bz2", true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Chosen);
        SaveAs(Tmp.file(r.Chosen), r.Filter);
        const std::string result = Tmp.file(r.Result);
        EXPECT_TRUE(r.Packed ? IsBz2OfPicture(result) : IsBmpOfPicture(result));
        // Exactly one file, so no unpacked bitmap is left beside a packed one.
        EXPECT_EQ(Files(), std::vector<std::string>{r.Result});
        ::unlink(result.c_str());
    }
    EXPECT_EQ(Prompts.count(), 0u);
}

TEST_F(Saving, Bz2LeavesTheUsersFilesAlone) {
    // "x" is what remains of x.bz2 without its extension, the very name an intermediate file might
    // take. It must come through unchanged on both ways to a packed file, by extension and by
    // filter.
    Tmp.write("x", "user file");
    Tmp.write("m.bmp", "old bmp");
    Tmp.write("old.bz2", "old pack");
    for (int filter : {1, 3}) {
        SCOPED_TRACE(filter);
        SaveAs(Tmp.file("x.bz2"), filter);
        EXPECT_TRUE(IsBz2OfPicture(Tmp.file("x.bz2")));
        EXPECT_EQ(Tmp.read("x"), "user file");
        ::unlink(Tmp.file("x.bz2").c_str());
    }
    Prompts.answer({IDYES, IDYES});  // the dialog's overwrite questions
    // The dialog asks about m.bmp, the name chosen, but the picture goes to m.bmp.bz2, and the old
    // bitmap stays as it was.
    SaveAs(Tmp.file("m.bmp"), 3);
    EXPECT_TRUE(IsBz2OfPicture(Tmp.file("m.bmp.bz2")));
    EXPECT_EQ(Tmp.read("m.bmp"), "old bmp");
    SaveAs(Tmp.file("old.bz2"), 3);  // replaced: the dialog asked
    EXPECT_TRUE(IsBz2OfPicture(Tmp.file("old.bz2")));
    EXPECT_EQ(Files(), (std::vector<std::string>{"m.bmp", "m.bmp.bz2", "old.bz2", "x"}));
}

// A replaced file keeps its permission bits on every road; a new one has
// the mode any new file gets.
TEST_F(Saving, ReplacedFilesKeepTheirMode) {
    const struct {
        const char* Name;
        int Filter;
    } roads[] = {{"a.bmp", 2}, {"b.bz2", 3}, {"c.jpg", 5}};
    // One answer for each road: the first save makes a new file and raises no question, the second
    // finds it there.
    Prompts.answer({IDYES, IDYES, IDYES});
    for (const auto& r : roads) {
        SCOPED_TRACE(r.Name);
        const std::string path = Tmp.file(r.Name);
        SaveAs(path, r.Filter);
        EXPECT_EQ(testkit::file_mode(path), testkit::new_file_mode());
        ::chmod(path.c_str(), 0600);
        // The file now has mode 0600, and the save over it must bring back neither the mode of a
        // new file nor that of an intermediate one.
        SaveAs(path, r.Filter);
        EXPECT_EQ(testkit::file_mode(path), 0600u);
        ::unlink(path.c_str());
    }
}

// The quality sets the quantisation tables, so equal tables mean equal quality. Filters 4, 5 and 6
// stand for 100, 85 and 70; under filter 1 the extensions jpeg, tga and pcx give a JPEG of quality
// 85 and the name stays as chosen.
TEST_F(Saving, JpegRoadsByQuality) {
    const struct {
        const char* Chosen;
        int Filter, Quality;
    } rows[] = {
        {"a.jpeg", 1, 85}, {"b.tga", 1, 85}, {"c.pcx", 1, 85}, {"e.jpg", 4, 100}, {"f.jpg", 5, 85}, {"g.jpg", 6, 70},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Chosen);
        if (r.Quality == 100) {  // over an existing file
            Tmp.write(r.Chosen, "old");
            Prompts.answer(IDYES);
        }
        SaveAs(Tmp.file(r.Chosen), r.Filter);
        const std::string written = Tmp.read(r.Chosen);
        // Without this, two files that are no JPEGs would both give empty tables and pass as
        // equal.
        EXPECT_FALSE(QuantTables(written).empty());
        EXPECT_EQ(QuantTables(written), QuantTables(ReferenceJpeg(r.Quality)));
        EXPECT_EQ(Files(), std::vector<std::string>{r.Chosen});
        ::unlink(Tmp.file(r.Chosen).c_str());
    }
    // A reference of another quality differs, so the comparison tells them apart.
    EXPECT_NE(QuantTables(ReferenceJpeg(70)), QuantTables(ReferenceJpeg(85)));
}

TEST_F(Saving, NameWithoutExtensionAndCancelWriteNothing) {
    // A name ending in a dot differs from one without a dot: "y" is saved as y.bmp, "x." is not
    // saved, and no message appears.
    SaveAs(Tmp.file("x."), 1);
    Dialogs.cancel_file();
    Window->Panel->EvCommand(CM_FILESAVEAS, nullptr, 0);
    EXPECT_TRUE(Files().empty());
    EXPECT_EQ(Prompts.count(), 0u);
}

// Folders already hold the chosen names, so the finished file cannot take its place. The road must
// report Failed and leave no file beside the folder or inside it.
TEST_F(Saving, FailuresLeaveNoFileAndSayIt) {
    ::mkdir(Tmp.file("folder.jpg").c_str(), 0700);
    ::mkdir(Tmp.file("folder.bmp").c_str(), 0700);
    ::mkdir(Tmp.file("folder.bz2").c_str(), 0700);
    const struct {
        const char* Chosen;
        int Filter;
        std::vector<std::string> Texts;
    } rows[] = {
        {"folder.bmp", 2, {"Bild durch Laden überprüfen"}},
        {"folder.bz2", 3, {"Bild durch Laden überprüfen"}},
        {"folder.jpg", 4, {"Bild durch Laden überprüfen"}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Chosen);
        Prompts.clear();
        // Answers are queued for the messages expected, so that a prompt does not wait without
        // one.
        for (std::size_t i = 0; i < r.Texts.size(); ++i) Prompts.answer(IDOK);
        // Straight to the road: the dialog itself does not give a folder.
        const SaveResult result = SaveByFilter(Window->Panel, *Shown, Tmp.file(r.Chosen), r.Filter);
        EXPECT_EQ(result, SaveResult::Failed);
        EXPECT_EQ(Files(), (std::vector<std::string>{"folder.bmp", "folder.bz2", "folder.jpg"}));
        EXPECT_TRUE(Files(r.Chosen).empty());
    }
    // A missing folder: the JPEG road cannot write its intermediate file.
    Prompts.clear();
    Prompts.answer(IDOK);
    // The folder "none" is not created in this test, and the failure shows as one message and a
    // false result.
    EXPECT_FALSE(jpg_speichern(Window->Panel, Shown, Tmp.file("none/x.jpg").c_str(), 85));
    EXPECT_EQ(Prompts.texts(), std::vector<std::string>{"Bild kann nicht als .jpg gespeichert werden!"});
    EXPECT_EQ(Prompts.last().caption, "Fehler");
}

TEST_F(Saving, FiltersAndFlagsAroundTheDialog) {
    TOpenSaveDialog::TData& data = App->FileData;
    // Set beforehand to show that the save dialog adds its own flags for the time it is open and
    // keeps those that were there.
    data.Flags = OFN_HIDEREADONLY;
    SaveAs(Tmp.file("a.bmp"), 2);
    EXPECT_EQ(data.FilterIndex, 2);  // as chosen
    EXPECT_STREQ(data.Filter, kSavedOpenFilter);
    // The second round is cancelled, so the checks at the end cover the restoring of the shared
    // data after a cancel too.
    Dialogs.cancel_file();
    Window->Panel->EvCommand(CM_FILESAVEAS, nullptr, 0);
    const auto asked = Dialogs.files();
    ASSERT_EQ(asked.size(), 2u);
    for (const auto& f : asked) {
        EXPECT_TRUE(f.save);
        EXPECT_EQ(f.default_ext, "bmp");
        EXPECT_TRUE(f.flags & OFN_EXPLORER);
        EXPECT_TRUE(f.flags & OFN_NOREADONLYRETURN);
        // The order gives the filter numbers used throughout these tests: 1 for pictures, 2 for
        // bmp, 3 for bz2, 4 to 6 for the JPEG qualities.
        const std::vector<std::pair<std::string, std::string>> filters = {
            {"Bilder (*.jpg;*.bmp;*.bz2;)", "*.jpg;*.bmp;*.bz2;"}, {"Bitmap (*.bmp)", "*.bmp"},
            {"Bitmap (*.bz2)", "*.bz2"},                           {"JPEG best (*.jpg)", "*.jpg"},
            {"JPEG hoch (*.jpg)", "*.jpg"},                        {"JPEG gut (*.jpg)", "*.jpg"},
        };
        EXPECT_EQ(f.filters, filters);
    }
    EXPECT_STREQ(data.Filter, kSavedOpenFilter);
    EXPECT_STREQ(data.DefExt, "bmp");
    EXPECT_FALSE(data.Flags & (OFN_EXPLORER | OFN_NOREADONLYRETURN));
    EXPECT_TRUE(data.Flags & OFN_HIDEREADONLY);
}

// A dot in a folder name does not count, so "/a.b/bild" has no extension. Lower case is applied to
// the first three letters alone: "BMPX" becomes "bmpX" and so does not pass for "bmp".
TEST(SaveExtension, FromTheFileNameOnly) {
    const struct {
        const char* Path;
        const char* Ext;
    } rows[] = {{"x.BMP", "bmp"}, {"/a.b/bild", ""}, {"x.Bz2", "bz2"}, {"x.BMPX", "bmpX"}, {"x.", ""}, {"a/b.c/d.jpg", "jpg"}};
    for (const auto& r : rows) EXPECT_EQ(SaveExtension(r.Path), r.Ext) << r.Path;
}

}  // namespace
