// A folder thousands of folders down (a path of over 6000 bytes, longer than
// the system takes in one call): the mosaic lists its pictures, shows them
// and keeps their thumbnails in the cache, which a second fill reads; the
// program started on it lists and loads it.
#include <filesystem>
#include <string>
#include <vector>

#include "mosaic_fixture.h"
#include "tessary.h"
#include "tessary_fixture.h"
#include "testkit/deep_paths.h"
#include "testkit/window_input.h"
#include "win32/commdlg.h"
#include "win32/window_controls.h"

namespace {

// Each level costs at least two bytes, a name and a separator, so 3000 levels make 6000 and the
// starting folder takes the path past that. It is also the lower bound for the folder list in the
// Choose Path test.
constexpr int kDeep = 3000;

// The colour is 0xRRGGBB, the reverse of COLORREF's byte order: 0xFF0000 here is looked for on
// screen as RGB(255, 0, 0), whose value is 0x0000FF.
unsigned red(int, int) { return 0xFF0000u; }
unsigned blue(int, int) { return 0x0000FFu; }

class DeepFolder : public mt::MosaicTest {};

TEST_F(DeepFolder, ItsPicturesAreListedShownAndCached) {
    make(600, 300);
    std::filesystem::create_directories(dir.file("tief"));
    const std::string deep = testkit::make_deep_folders(dir.file("tief"), kDeep);
    ASSERT_GT(deep.size(), 6000u);
    testkit::write_deep_file(deep + "a.bmp", mt::bmpBytes(160, 120, red));
    testkit::write_deep_file(deep + "b.gif", mt::gifBytes(160, 120));
    testkit::write_deep_file(deep + "c.bmp", mt::bmpBytes(160, 120, blue));
    // "*.*" gives this file a slide as well, hence the count of 4 below, though only the first
    // three slides are checked for a picture.
    testkit::write_deep_file(deep + "notiz.txt", "kein Bild");
    // Rows stand in slide order, because the same index picks the row, the slide and the cell
    // whose pixel is read.
    const struct {
        const char* name;
        COLORREF shown;
    } pictures[] = {{"a.bmp", RGB(255, 0, 0)}, {"b.gif", RGB(7, 248, 3)}, {"c.bmp", RGB(0, 0, 255)}};
    // The order matters: the first pass has to write the cache files that the second one reads.
    // Only the second name begins with 'f', which sets cached.
    for (const char* pass : {"made", "from the cache"}) {
        SCOPED_TRACE(pass);
        const bool cached = pass[0] == 'f';
        m->removeAllThumbnail();
        m->insertThumbnailFile((deep + "*.*").c_str(), "", 1, 0, 1, 1);
        m->loadBitmapBlock(0);
        loadAll();
        ASSERT_EQ(4, m->retNSlides());
        m->update();
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(pictures[i].name);
            auto* f = dynamic_cast<SlideFile*>(m->slideAt(i));
            ASSERT_TRUE(f);
            // EXPECT_TRUE keeps a failure from printing two paths of over 6000 bytes, as EXPECT_EQ
            // would.
            EXPECT_TRUE(f->retPath() == deep + pictures[i].name);
            ASSERT_TRUE(f->retThumbnail());
            EXPECT_TRUE(f->retThumbnail()->hasPicture());
            EXPECT_EQ(f->retThumbnail()->retFromCache() != 0, cached);
            EXPECT_EQ(pictures[i].shown, pixel(cellPoint(i).x, cellPoint(i).y));
            EXPECT_TRUE(testkit::deep_file_exists(MosaicFile::cachePath(f->retPath(), cache.c_str())));
        }
    }
}

class DeepStart : public tt::TessaryTest {};

TEST_F(DeepStart, TheProgramStartedOnTheFolderListsAndLoadsIt) {
    std::filesystem::create_directories(pics.file("tief"));
    const std::string deep = testkit::make_deep_folders(pics.file("tief"), kDeep);
    testkit::write_deep_file(deep + "a.bmp", mt::bmpBytes(40, 30, red));
    testkit::write_deep_file(deep + "b.bmp", mt::bmpBytes(40, 30, blue));
    // The returned path ends in a separator, so file names can be appended directly; the program
    // gets it without that last character.
    ASSERT_TRUE(start(deep.substr(0, deep.size() - 1)));
    // Compared whole, printed only by their names.
    const std::vector<std::string> listed = paths(a().browser);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_TRUE(listed[0] == deep + "a.bmp") << listed[0].substr(deep.size());
    EXPECT_TRUE(listed[1] == deep + "b.bmp") << listed[1].substr(deep.size());
    loadAll(a().browser);
    for (int i = 0; i < a().browser->retNSlides(); ++i) {
        auto* f = dynamic_cast<SlideFile*>(a().browser->slideAt(i));
        ASSERT_TRUE(f && f->retThumbnail());
        EXPECT_TRUE(f->retThumbnail()->hasPicture()) << f->retBaseName();
    }
}

// Choose Path opened on the folder lists its pictures and its sub-folder,
// and goes down into that one when its name is typed.
TEST_F(DeepStart, ChoosePathListsTheFolderAndGoesOnDown) {
    std::filesystem::create_directories(pics.file("tief"));
    const std::string deep = testkit::make_deep_folders(pics.file("tief"), kDeep);
    testkit::write_deep_file(deep + "a.bmp", mt::bmpBytes(16, 12, red));
    testkit::write_deep_file(deep + "b.bmp", mt::bmpBytes(16, 12, blue));
    testkit::make_deep_folders(deep, 1, "unten");
    testkit::write_deep_file(deep + "unten/c.bmp", mt::bmpBytes(16, 12, red));
    // The loop stops at the shorter list, so a wrong count is reported without reading past the
    // end of either.
    auto listed = [&](const std::vector<std::string>& names) {
        const std::vector<std::string> shown = paths(a().browser);
        EXPECT_EQ(shown.size(), names.size());
        for (std::size_t i = 0; i < shown.size() && i < names.size(); ++i)
            EXPECT_TRUE(shown[i] == deep + names[i]) << names[i];
    };
    // Has to be registered before start(), which opens the dialog through PathDlgAfterStart and
    // runs this handler.
    dialogs.then([&](HWND dlg) {
        listed({"a.bmp", "b.bmp"});
        // The folder list ends with the folder's own sub-folder.
        const LRESULT entries = SendDlgItemMessage(dlg, lst2, LB_GETCOUNT, 0, 0);
        ASSERT_GT(entries, kDeep);
        char last[64] = {};
        // LB_GETTEXT takes no buffer size, so the length is checked first: at most 62 characters
        // and the terminator fit in the 64 bytes.
        ASSERT_LT(SendDlgItemMessage(dlg, lst2, LB_GETTEXTLEN, static_cast<WPARAM>(entries - 1), 0), 63);
        SendDlgItemMessage(dlg, lst2, LB_GETTEXT, static_cast<WPARAM>(entries - 1), reinterpret_cast<LPARAM>(last));
        EXPECT_STREQ(last, "unten");
        testkit::set_item_text(dlg, edt1, "unten");
        // OK on a folder name goes into it and leaves the dialog open, so the new listing can be
        // checked before Cancel.
        testkit::press_button(dlg, IDOK);
        listed({"unten/c.bmp"});
        testkit::press_button(dlg, IDCANCEL);
    });
    start({}, {"PathDlgAfterStart=1", "CurrPath=" + deep.substr(0, deep.size() - 1)});
    ASSERT_EQ(1u, dialogs.record().size());
    // Cancel does not undo the step down: the current path stays at the sub-folder, here without a
    // trailing separator.
    EXPECT_TRUE(a().s.currPath == deep + "unten");
}

}  // namespace
