/*
 * Checks how the program turns pictures into thumbnails, lays them out in a folder preview and
 * saves them as a catalogue that can be reopened. The Thumbnails tests call the size, reduction
 * and decoding functions directly, without a window. The Catalogue tests start the program, write
 * pictures into a temporary folder, make that folder the current directory and open it through
 * Open; Look then reads back where the thumbnails landed. Saving runs through a thumbnail's
 * SaveCatalogue or the window's command, and the saved catalogue is opened again to compare. A
 * preview reads from the current directory, so that must be set before Open is called for a
 * folder.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <string>

#include <sys/stat.h>

#include "catalogue.h"
#include "catalogue_strip.h"
#include "helpers.h"
#include "mdiclient.h"
#include "nviewlib.h"
#include "ostrel/ostrel.h"
#include "testkit/deep_paths.h"
#include "testkit/environment.h"
#include "testkit/pictures.h"
#include "testkit/prompts.h"
#include "testkit/window_input.h"
#include "testkit/window_scripts.h"
#include "owl/scroller.h"

namespace {

using limnery_test::Program;

// The longer side becomes 128 and the other follows in proportion, rounded down: 125x62 gives 128
// * 62 / 125 = 63. Small pictures are enlarged, as 64x48 to 128x96. A very thin picture keeps 10
// on its short side, where 2000x10 in proportion would leave less than one pixel.
TEST(Thumbnails, SizeFromTheHalvedPicture) {
    struct Case {
        int w, h, tw, th;
    } cases[] = {{800, 600, 128, 96}, {600, 800, 96, 128}, {300, 300, 128, 128}, {2000, 10, 128, 10},
                 {64, 48, 128, 96},   {125, 62, 128, 63},  {10, 2000, 10, 128}};
    for (const Case& c : cases) {
        const TSize s = limnery::ThumbnailSize(c.w, c.h);
        EXPECT_EQ(s.cx, c.tw) << c.w << "x" << c.h;
        EXPECT_EQ(s.cy, c.th) << c.w << "x" << c.h;
    }
    // Each halving rounds down: 1001x500 becomes 500x250, 250x125 and then 125x62, the first size
    // with both sides within 128. The stretch to 128x63 starts from that rounded size.
    TDib* halved = limnery::HalveForThumbnail(limnery_test::Picture(1001, 500));
    ASSERT_NE(halved, nullptr);
    EXPECT_EQ(halved->Width(), 125);
    EXPECT_EQ(halved->Height(), 62);
    std::unique_ptr<TDib> thumb(limnery::MakeThumbnail(*halved));
    delete halved;
    ASSERT_NE(thumb, nullptr);
    EXPECT_EQ(thumb->Width(), 128);
    EXPECT_EQ(thumb->Height(), 63);
}

// The extension comes back in lower case, and only for types the preview handles. A dot in a
// folder name does not count, so /a.b/noext has none, and the four-letter jpeg is refused although
// jpg is accepted.
TEST(Thumbnails, ExtensionsAndProgress) {
    struct Case {
        const char* path;
        const char* ext;
    } cases[] = {{"/a/Foto.JPG", "jpg"}, {"/a/Foto.Jpg", "jpg"}, {"/a/foto.jpeg", ""}, {"/a/foto.JPEG", ""},
                 {"/a/x.", ""},          {"/a/noext", ""},        {"/a.b/noext", ""},  {"/a/k.cts", "cts"},
                 {"/a/p.BZ2", "bz2"},    {"/a/t.txt", ""}};
    for (const Case& c : cases) EXPECT_EQ(limnery::PreviewExtension(c.path), c.ext) << c.path;
    // The bar grows by one plus for every two of the 80 pictures and starts with one: index 2
    // gives 2 / 2 + 1 = 2, index 79 gives 39 + 1 = 40. An index of -1, before the first picture,
    // still shows a single plus.
    EXPECT_EQ(limnery::ProgressText(-1, 80), "+");
    EXPECT_EQ(limnery::ProgressText(0, 80), "+");
    EXPECT_EQ(limnery::ProgressText(1, 80), "+");
    EXPECT_EQ(limnery::ProgressText(2, 80), "++");
    EXPECT_EQ(limnery::ProgressText(79, 80), std::string(40, '+'));
}

// A JPEG is decoded at an eighth where its thumbnail halves it three times
// or more, else whole.
TEST(Thumbnails, ReductionByEightForThreeHalvings) {
    // Halving goes on while a side is above 128, the width above 8 and the height above 3. 516
    // goes to 258, 129 and 64, three steps and so 8; 515 goes to 257 and 128, only two and so 1.
    // Thin pictures stop early: 1000x15 becomes 500x7, then 250x3, where the height ends it after
    // two steps.
    struct Case {
        int w, h, d;
    } cases[] = {{4000, 3000, 8}, {2560, 1600, 8}, {2064, 100, 8}, {2063, 100, 8}, {1032, 100, 8}, {1031, 100, 8},
                 {1024, 768, 8},  {1001, 500, 8},  {720, 1440, 8}, {800, 600, 8},  {516, 100, 8},  {515, 100, 1},
                 {1023, 767, 8},  {400, 300, 1},   {128, 128, 1},  {2000, 8, 1},   {2000, 16, 8},  {4000, 16, 8},
                 {40, 3000, 8},   {16, 3000, 1},   {1000, 15, 1}};
    for (const Case& c : cases) EXPECT_EQ(limnery::ThumbnailReduction(c.w, c.h), c.d) << c.w << "x" << c.h;
}

// A photograph-like JPEG of w x h at quality 85 at `path`.
void PhotoJpeg(const std::string& path, int w, int h) {
    // The seed is derived from the size, so each size gets its own picture and the same one on
    // every run.
    const std::vector<std::uint32_t> argb = testkit::photo_argb(w, h, 6, static_cast<std::uint32_t>(w * 31 + h));
    {
        TDib dib(w, h, 24);
        for (int y = 0; y < h; ++y) {
            // Row y of the source goes to row h - 1 - y of the bitmap, which turns the vertical
            // order round. The three bytes of a pixel are stored blue, green, red.
            BYTE* row = dib.GetRow(h - 1 - y);
            for (int x = 0; x < w; ++x) {
                const std::uint32_t p = argb[static_cast<std::size_t>(y) * w + x];
                row[3 * x] = static_cast<BYTE>(p);
                row[3 * x + 1] = static_cast<BYTE>(p >> 8);
                row[3 * x + 2] = static_cast<BYTE>(p >> 16);
            }
        }
        dib.WriteFile((path + ".bmp").c_str());
    }
    ::DeleteObject(NViewLibLoad((path + ".bmp").c_str(), 0));
    ASSERT_EQ(NViewLibSaveAsJPG(85, path.c_str()), 1);
    std::filesystem::remove(path + ".bmp");
}

// Takes the result of FolderThumbnail into a unique_ptr, so a failed ASSERT in the caller does not
// leak it. The argument is handed over with the call: callers that need the picture again read it
// from the file once more.
std::unique_ptr<TDib> Thumbnail(TDib* picture) { return std::unique_ptr<TDib>(limnery::FolderThumbnail(picture)); }

// The thumbnail of the reduced decode has the size of the full decode's and
// stays within 1 dB of it against the box-filtered whole picture, over sizes
// halved three times (read at an eighth with no halving left) and more, odd
// sizes among them, portrait and landscape.
TEST(Thumbnails, ReducedDecodeKeepsTheThumbnail) {
    testkit::TempFolder dir;
    struct Case {
        int w, h, d;
    } cases[] = {{800, 600, 8},   {805, 603, 8},   {1023, 767, 8},  {1001, 500, 8}, {720, 1440, 8},
                 {1600, 1200, 8}, {2047, 1535, 8}, {1203, 1603, 8}, {2071, 1553, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        // Guards the table itself: a size that is not reduced would compare two full decodes and
        // prove nothing.
        ASSERT_EQ(limnery::ThumbnailReduction(c.w, c.h), c.d);
        const std::string jpg = dir.file("p" + std::to_string(c.w) + "x" + std::to_string(c.h) + ".jpg");
        ASSERT_NO_FATAL_FAILURE(PhotoJpeg(jpg, c.w, c.h));
        // Starts as true so that the EXPECT_FALSE below shows that a successful read clears it.
        bool unreadable = true;
        HBITMAP reduced = NViewLibLoadReduced(jpg.c_str(), limnery::ThumbnailReduction);
        BITMAP bm{};
        ASSERT_EQ(::GetObject(reduced, sizeof bm, &bm), static_cast<int>(sizeof bm));
        // Three halvings that each round down equal one division by 8 rounded down: 805 goes to
        // 402, 201 and 100, and 805 / 8 is 100. A decoder that rounded up would give 101 and could
        // shift the thumbnail's size.
        EXPECT_EQ(bm.bmWidth, c.w / c.d);
        EXPECT_EQ(bm.bmHeight, c.h / c.d);
        ::DeleteObject(reduced);
        std::unique_ptr<TDib> fast = Thumbnail(limnery::ReadForThumbnail(jpg, "jpg", unreadable));
        EXPECT_FALSE(unreadable);
        std::unique_ptr<TDib> full = Thumbnail(limnery::ReadPictureFile(jpg, "jpg", unreadable));
        ASSERT_TRUE(fast && full);
        EXPECT_EQ(fast->Width(), full->Width());
        EXPECT_EQ(fast->Height(), full->Height());
        std::unique_ptr<TDib> whole(limnery::ReadPictureFile(jpg, "jpg", unreadable));
        ASSERT_TRUE(whole);
        const testkit::RgbRows reference = testkit::box_filtered(*whole, full->Width(), full->Height());
        // The full decode's thumbnail is itself not a perfect match for the reference, so the
        // bound is relative: the reduced one may score at most 1 dB below it.
        EXPECT_GE(testkit::psnr_rgb(*fast, reference), testkit::psnr_rgb(*full, reference) - 1.0);
    }
}

// A picture of w x h whose bytes follow no pattern a halving could hide.
TDib* Noisy(int w, int h) {
    auto* dib = new TDib(w, h, 24);
    // A fixed start value makes the picture the same on every run. The unsigned multiplication
    // wraps round by definition, and the byte is taken from bits 16 to 23 because the lowest bits
    // of such a generator repeat after short periods.
    unsigned v = 12345;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < 3 * w; ++x) dib->GetRow(y)[x] = static_cast<BYTE>((v = v * 1103515245u + 12345u) >> 16);
    return dib;
}

// The bytes of each row's pixels, without the padding.
std::vector<std::string> Rows(const TDib& dib) {
    std::vector<std::string> rows;
    // A 24-bit row is padded to a multiple of four bytes: 129 pixels take 387 bytes and one of
    // padding. Only the 3 * width pixel bytes are copied, since the padding may differ between
    // equal pictures.
    for (int y = 0; y < dib.Height(); ++y)
        rows.emplace_back(reinterpret_cast<const char*>(dib.GetRow(y)), 3 * static_cast<std::size_t>(dib.Width()));
    return rows;
}

// Shared by the tests that need the running program, an MDI window for the preview or catalogue,
// and a way to compare the layout of its thumbnails.
class Catalogue : public Program {
protected:
    void TearDown() override {
        // The tests leave the current directory inside the temporary folder, so it is moved out
        // before the base class tears down.
        std::filesystem::current_path("/");
        Program::TearDown();
    }
    // With `catalogue` set, the caption is the path of a saved .cts file, and the dialog reading
    // it is passed in as the client window. Otherwise the caption is a folder, and the window
    // makes its own preview of the current directory. Returns null when the client window is not a
    // TInhaltDialog, so callers check the result before using it.
    TInhaltsFenster* Open(const std::string& caption, bool catalogue) {
        TInhaltsKind* kind = catalogue ? new TInhaltsKind(Client(), caption.c_str(), new TInhaltDialog(nullptr, caption.c_str()))
                                       : new TInhaltsKind(Client(), caption.c_str());
        EXPECT_TRUE(kind->Create());
        testkit::pump();
        auto* strip = dynamic_cast<TInhaltDialog*>(kind->GetClientWindow());
        return strip ? strip->CatalogueWindow : nullptr;
    }
    // Position and size are relative to the catalogue window's top left corner, so two windows at
    // different places on the screen can be compared. The defaulted comparison lets whole vectors
    // go into EXPECT_EQ.
    struct Shown {
        std::string name;
        int x, y, w, h;
        bool operator==(const Shown&) const = default;
    };
    static std::vector<Shown> Look(TInhaltsFenster* w) {
        std::vector<Shown> out;
        const TRect p = w->GetWindowRect();
        for (TPicButton* b : w->Thumbnails()) {
            const TRect r = b->GetWindowRect();
            out.push_back({std::filesystem::path(b->PicName).filename().string(), r.left - p.left, r.top - p.top,
                           r.Width(), r.Height()});
        }
        return out;
    }
};

TEST_F(Catalogue, AFolderPreviewShowsItsPicturesInRows) {
    Start();
    Bmp("pics/a.bmp", 800, 600);
    Bmp("pics/b.bmp", 600, 800);
    Bmp("pics/c.bmp", 300, 300);
    for (int i = 0; i < 4; ++i) Bmp("pics/d" + std::to_string(i) + ".bmp", 800, 600);
    // From here on come the entries that must not appear: a hidden file, two files with a bitmap's
    // name but no bitmap in them, an extension that is not accepted, a name without one, and a
    // picture in a subfolder.
    Bmp("pics/.hidden.bmp", 20, 20);
    Tmp.write("pics/kurz.bmp", std::string(48, 'B'));
    Tmp.write("pics/kaputt.bmp", std::string(49, 'B'));
    Tmp.write("pics/foto.jpeg", "x");
    Tmp.write("pics/noext", "x");
    Tmp.write("pics/sub/e.bmp", "");
    // Opening a named pipe for reading waits until somebody writes to it, so a preview that tried
    // to read this one would hang instead of failing.
    ASSERT_EQ(::mkfifo(Tmp.file("pics/f.bmp").c_str(), 0600), 0);
    std::filesystem::current_path(Tmp.file("pics"));
    TInhaltsFenster* w = Open(Tmp.file("pics"), false);
    ASSERT_NE(w, nullptr);
    // Each thumbnail starts where the one before ends, and the row ends after the one that passes
    // 672. d2 begins at 608 and reaches 736, which is also the content width; d3 then starts below
    // the row's tallest picture, at 128, giving a content height of 128 + 96 = 224.
    EXPECT_EQ(Look(w), (std::vector<Shown>{{"a.bmp", 0, 0, 128, 96},
                                           {"b.bmp", 128, 0, 96, 128},
                                           {"c.bmp", 224, 0, 128, 128},
                                           {"d0.bmp", 352, 0, 128, 96},
                                           {"d1.bmp", 480, 0, 128, 96},
                                           {"d2.bmp", 608, 0, 128, 96},  // x 736 > 672: the row breaks
                                           {"d3.bmp", 0, 128, 128, 96}}));
    EXPECT_EQ(w->ContentWidth, 736);
    EXPECT_EQ(w->ContentHeight, 224);
    EXPECT_TRUE(Prompts.record().empty());
    EXPECT_EQ(App->StatusText->GetText(), std::string("Bildervorschau fertig"));
    // Ids count from 0, so the seventh thumbnail has 6.
    EXPECT_EQ(w->Thumbnails().back()->GetId(), 6);
}

// The preview of a folder that changes while it is made, at the box that
// a broken catalogue in it shows between two pictures: every thumbnail is of
// the picture its name names. The preview follows the current folder where
// it goes (renamed, moved away with another put in its place) and ends
// without thumbnails when it is gone.
TEST_F(Catalogue, APreviewIsOfThePicturesItsThumbnailsName) {
    Start();
    // The box raised by the broken catalogue has no scripted answer here and must not count as a
    // failure.
    Prompts.allow_unscripted(true);
    const auto put = [&](const std::string& name, BYTE red, BYTE blue) {
        TDib dib(64, 48, 24);
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x) {
                BYTE* p = dib.GetRow(y) + 3 * x;
                p[0] = blue, p[1] = 0, p[2] = red;
            }
        // Makes the file, and the folders above it that nothing else in the test creates, before
        // WriteFile fills it.
        Tmp.write(name, "");
        ASSERT_TRUE(dib.WriteFile(Tmp.file(name).c_str()));
    };
    // 'r' or 'b' by the first pixel of a picture, '?' for neither.
    const auto colour = [](const TDib& d) {
        const BYTE* p = d.GetRow(0);
        return p[2] > p[0] + 100 ? 'r' : p[0] > p[2] + 100 ? 'b' : '?';
    };
    struct Case {
        const char* what;
        std::function<void(const std::string& top)> change;
        std::string folder;  // where the thumbnails' pictures are then ("" none)
    };
    namespace fs = std::filesystem;
    const Case cases[] = {
        {"left as it was", [](const std::string&) {}, "bilder"},
        {"renamed", [](const std::string& top) { fs::rename(top + "bilder", top + "umbenannt"); }, "umbenannt"},
        {"moved away, another put in its place",
         [](const std::string& top) {
             // The current directory belongs to the folder and not to its path, so it goes along
             // to the new name. A preview that opened its files by the old path would now find the
             // blue pictures of the replacement.
             fs::rename(top + "bilder", top + "beiseite");
             fs::rename(top + "neu", top + "bilder");
         },
         "beiseite"},
        {"removed", [](const std::string& top) { fs::remove_all(top + "bilder"); }, ""},
        {"removed, another put in its place",
         [](const std::string& top) {
             // The new folder has the old name but is not the one being previewed, so its pictures
             // must not be shown in place of the removed ones.
             fs::remove_all(top + "bilder");
             fs::rename(top + "neu", top + "bilder");
         },
         ""},
        {"pictures added", [&](const std::string& top) { put(top.substr(Tmp.path().size()) + "bilder/d0.bmp", 0, 255); },
         "bilder"},
    };
    const std::vector<std::string> names = {"a0.bmp", "a1.bmp", "c0.bmp", "c1.bmp", "c2.bmp"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The pointer difference is the index of the case, which gives each its own folder, 0/, 1/
        // and so on, so no change reaches the next case. It needs `c` to be a reference into the
        // array; a copy would have an unrelated address.
        const std::string at = std::to_string(&c - cases) + "/";
        const std::string top = Tmp.file(at);
        for (const std::string& name : names) put(at + "bilder/" + name, 255, 0);
        // The replacement has the same names in the other colour and lacks c2.bmp, so both a wrong
        // picture and a wrong list would be noticed.
        for (const char* name : {"a0.bmp", "a1.bmp", "c0.bmp", "c1.bmp"}) put(at + "neu/" + name, 0, 255);
        Tmp.write(at + "bilder/b.cts", "kein Inhaltsverzeichnis");
        fs::current_path(top + "bilder");
        TInhaltsFenster* w = nullptr;
        {
            // The change is armed only while the preview is being made. If no box came up, the
            // case would run on an unchanged folder, which is why ran() is checked.
            testkit::AtTheFirstBox change([&] { c.change(top); });
            w = Open(top + "bilder", false);
            EXPECT_TRUE(change.ran());
        }
        ASSERT_NE(w, nullptr);
        std::vector<std::string> shown, expected;
        for (TPicButton* b : w->Thumbnails()) {
            shown.push_back(b->PicName);
            ASSERT_TRUE(b->PicDib);
            bool unreadable = false;
            // Reads the file under the name the thumbnail has now. It must exist and have the
            // thumbnail's colour, which ties the name to the picture actually decoded.
            std::unique_ptr<TDib> picture(limnery::ReadPictureFile(b->PicName, "bmp", unreadable));
            EXPECT_TRUE(picture) << b->PicName << ": a thumbnail of no picture";
            if (picture) {
                EXPECT_EQ(colour(*picture), colour(*b->PicDib)) << b->PicName;
            }
        }
        // d0.bmp, added during the preview, is not expected: the list of pictures is already
        // settled when the box appears.
        if (!c.folder.empty())
            for (const std::string& name : names) expected.push_back(top + c.folder + "/" + name);
        EXPECT_EQ(shown, expected);
        // Leaves the folder, closes the windows and forgets the recorded prompts, so that the next
        // case begins without leftovers.
        fs::current_path("/");
        for (TWindow* child : Client().GetMDIChildren()) child->CloseWindow();
        testkit::pump();
        Prompts.clear();
    }
}

TEST_F(Catalogue, SavedCatalogueReopensWithoutThePictures) {
    Start();
    Bmp("pics/a.bmp", 200, 100);
    Bmp("pics/b.bmp", 100, 100);
    Bmp("pics/c.bmp", 50, 100);
    std::filesystem::current_path(Tmp.file("pics"));
    TInhaltsFenster* w = Open(Tmp.file("pics"), false);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->Thumbnails().size(), 3u);
    // Drag the first thumbnail away: press, then move beyond a quarter.
    TPicButton* first = w->Thumbnails()[0];
    // The thumbnail is 128x64 with its centre at 64,32. Its central half spans 32 to 96 across and
    // 16 to 48 down, so a move to 70,34 selects it without dragging.
    testkit::mouse_down(first->GetHandle(), 64, 32);
    testkit::mouse_move(first->GetHandle(), 70, 34, MK_LBUTTON);  // inside the central half
    EXPECT_EQ(w->CurrentButton, first);
    EXPECT_EQ(Look(w)[0].x, 0);
    // 104,52 lies outside the central half, so the centre moves to the pointer and the thumbnail
    // shifts by 40 and 20. Coordinates are relative to the button, which is why the release is at
    // 64,32 again.
    testkit::mouse_move(first->GetHandle(), 64 + 40, 32 + 20, MK_LBUTTON);  // the centre follows
    testkit::mouse_up(first->GetHandle(), 64, 32);
    const std::vector<Shown> shown = Look(w);
    EXPECT_EQ(shown[0].x, 40);
    EXPECT_EQ(shown[0].y, 20);
    EXPECT_EQ(w->Thumbnails()[0], first);  // the list keeps its order
    std::string path = Tmp.file("k.cts");
    // The path is passed by reference and comes back as the folder of the thumbnail files, k.cts
    // becoming k/. It can therefore not be used afterwards to open the catalogue.
    w->CurrentButton->SaveCatalogue(path);
    EXPECT_EQ(path, Tmp.file("k/"));
    // With the originals gone, the reopened window can only take its thumbnails from the saved
    // files, while PicName still points to where the pictures were.
    for (const char* p : {"pics/a.bmp", "pics/b.bmp", "pics/c.bmp"}) std::filesystem::remove(Tmp.file(p));

    TInhaltsFenster* again = Open(Tmp.file("k.cts"), true);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(Look(again), shown);
    EXPECT_EQ(again->Thumbnails()[2]->PicName, Tmp.file("pics/c.bmp"));
    EXPECT_TRUE(Prompts.record().empty());
}

TEST_F(Catalogue, AMissingThumbnailLeavesAGapInTheNumbering) {
    Start();
    std::string path = Tmp.file("k.cts");
    // `pics` owns the pictures and `thumbs` only borrows them. Growing `pics` moves the owning
    // pointers but not the pictures, so the borrowed addresses stay valid.
    std::vector<std::unique_ptr<TDib>> pics;
    std::vector<const TDib*> thumbs;
    for (int i = 0; i < 3; ++i) pics.emplace_back(limnery_test::Picture(30 + i, 20)), thumbs.push_back(pics.back().get());
    ASSERT_TRUE(limnery::WriteCatalogue(nullptr, path, {"/bilder", "", {{0, 0, "a.jpg"}, {40, 0, "b.jpg"}, {80, 0, "c.jpg"}}},
                                        thumbs));
    // The files are numbered by entry from 0000, so this one belongs to b.jpg. The widths 30, 31
    // and 32 tell the pictures apart: c.jpg must still appear with its own 32 at x 80, not move up
    // into the gap.
    std::filesystem::remove(Tmp.file("k/0001.jpg"));
    TInhaltsFenster* w = Open(Tmp.file("k.cts"), true);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(Look(w), (std::vector<Shown>{{"a.jpg", 0, 0, 30, 20}, {"c.jpg", 80, 0, 32, 20}}));
}

TEST_F(Catalogue, RemovingJoinsTheListAndMovesTheCurrentThumbnail) {
    Start();
    for (const char* n : {"a", "b", "c"}) Bmp(std::string("pics/") + n + ".bmp", 40, 40);
    std::filesystem::current_path(Tmp.file("pics"));
    TInhaltsFenster* w = Open(Tmp.file("pics"), false);
    ASSERT_NE(w, nullptr);
    // A copy, so the pointers can still be compared after the window's own list has changed.
    // list[1] must not be dereferenced once it has been removed.
    std::vector<TPicButton*> list = w->Thumbnails();
    ASSERT_EQ(list.size(), 3u);
    // "Nein", Escape and the question's close button keep the picture.
    for (int answer : {IDNO, testkit::kDismissed}) {
        Prompts.answer(answer);
        testkit::click(list[1]->GetHandle(), 5, 5, testkit::Button::Right);
        EXPECT_EQ(w->Thumbnails().size(), 3u) << answer;
    }
    Prompts.answer(IDYES);
    testkit::click(list[1]->GetHandle(), 5, 5, testkit::Button::Right);
    // The thumbnails are also linked to each other, so removing the middle one has to join its
    // neighbours in both directions.
    EXPECT_EQ(w->Thumbnails(), (std::vector<TPicButton*>{list[0], list[2]}));
    EXPECT_EQ(list[0]->NextButton, list[2]);
    EXPECT_EQ(list[2]->PrevButton, list[0]);
    // The two refused questions are records 0 and 1, so the first one answered with yes is record
    // 2.
    EXPECT_EQ(Prompts.record()[2].text, "Bild aus dem Inhaltsverzeichnis entfernen?");
    // The current (last) one goes: the previous becomes current.
    Prompts.answer(IDYES);
    testkit::click(list[2]->GetHandle(), 5, 5, testkit::Button::Right);
    EXPECT_EQ(w->CurrentButton, list[0]);
    Prompts.answer(IDYES);
    testkit::click(list[0]->GetHandle(), 5, 5, testkit::Button::Right);
    EXPECT_EQ(w->CurrentButton, nullptr);
    // The same command opens the save dialog in the next test; here no thumbnail is left that
    // could save.
    w->SendMessage(WM_COMMAND, 24334, 0);  // without thumbnails: nothing
}

TEST_F(Catalogue, SaveAsAsksWithTheCatalogueFilterAndPutsTheOpenFilterBack) {
    Start();
    Bmp("pics/a.bmp", 40, 40);
    std::filesystem::current_path(Tmp.file("pics"));
    TInhaltsFenster* w = Open(Tmp.file("pics"), false);
    ASSERT_NE(w, nullptr);
    // Must exist before the command is sent, as it supplies the dialog's answer and records what
    // the dialog was asked with.
    testkit::ScriptedCommonDialogs dialogs;
    dialogs.file(Tmp.file("neu.cts"));
    w->SendMessage(WM_COMMAND, 24334, 0);
    ASSERT_EQ(dialogs.files().size(), 1u);
    EXPECT_EQ(dialogs.files()[0].file, "");
    EXPECT_EQ(dialogs.files()[0].default_ext, "cts");
    ASSERT_EQ(dialogs.files()[0].filters.size(), 2u);
    EXPECT_EQ(dialogs.files()[0].filters[0].first, "Inhalt (*.cts)");
    EXPECT_TRUE(Tmp.exists("neu.cts"));
    EXPECT_TRUE(Tmp.exists("neu/0000.jpg"));
    // The dialog was given cts as its extension, but the application's own FileData has to hold
    // bmp again afterwards, or the next open dialog would start with the catalogue's settings.
    EXPECT_STREQ(App->FileData.DefExt, "bmp");
    EXPECT_NE(std::string(App->FileData.Filter).find("|Inhalt (*.cts)|*.cts|"), std::string::npos);
}

// A JPEG that the preview decodes whole gives the thumbnail of the whole
// picture byte for byte; one it decodes reduced gives a thumbnail of the
// same size, within 1 dB of it against the box-filtered picture.
TEST_F(Catalogue, PreviewThumbnailsOfJpegsAreThoseOfTheWholePicture) {
    Start();
    // Only 1001x500 needs three halvings and is decoded reduced. 300x300 needs two, 129x7 one,
    // 100x60 none, and 5x200 is too narrow to be halved at all, so these four take the byte for
    // byte comparison.
    const TSize sizes[] = {TSize(1001, 500), TSize(300, 300), TSize(100, 60), TSize(129, 7), TSize(5, 200)};
    for (std::size_t i = 0; i < std::size(sizes); ++i) {
        std::unique_ptr<TDib> picture(Noisy(sizes[i].cx, sizes[i].cy));
        const std::string bmp = Tmp.file("plain.bmp"), jpg = Tmp.file("pics/p" + std::to_string(i) + ".jpg");
        Tmp.write("pics/p" + std::to_string(i) + ".jpg", "");
        ASSERT_TRUE(picture->WriteFile(bmp.c_str()));
        // Loading makes this the picture that the JPEG writer saves next; the returned handle
        // itself is not needed.
        HBITMAP loaded = NViewLibLoad(bmp.c_str(), 0);
        ASSERT_NE(loaded, nullptr);
        ::DeleteObject(loaded);
        ASSERT_EQ(NViewLibSaveAsJPG(85, jpg.c_str()), 1);
    }
    std::filesystem::current_path(Tmp.file("pics"));
    TInhaltsFenster* w = Open(Tmp.file("pics"), false);
    ASSERT_NE(w, nullptr);
    const std::vector<TPicButton*> shown = w->Thumbnails();
    ASSERT_EQ(shown.size(), std::size(sizes));
    for (TPicButton* b : shown) {
        // The whole picture read, halved by small_dib_mix, then stretched.
        bool unreadable = false;
        TDib* whole = limnery::ReadPictureFile(b->PicName, "jpg", unreadable);
        ASSERT_NE(whole, nullptr);
        // The expected thumbnail is built step by step from the whole picture. small_dib_mix
        // returns a new picture and leaves its input to the caller, so each stage is deleted
        // before the next takes its place.
        while ((whole->Width() > 128 || whole->Height() > 128) && whole->Width() > 8 && whole->Height() > 3) {
            TDib* half = small_dib_mix(whole);
            delete whole;
            whole = half;
        }
        std::unique_ptr<TDib> expected(limnery::MakeThumbnail(*whole));
        delete whole;
        ASSERT_NE(b->PicDib, nullptr);
        EXPECT_EQ(b->PicDib->Size(), expected->Size()) << b->PicName;
        BITMAP bm{};
        // Loads the file again for its true size, since `whole` was halved and freed above and the
        // reduction depends on the size before halving.
        HBITMAP file = NViewLibLoad(b->PicName.c_str(), 0);
        ASSERT_EQ(::GetObject(file, sizeof bm, &bm), static_cast<int>(sizeof bm));
        ::DeleteObject(file);
        if (limnery::ThumbnailReduction(bm.bmWidth, bm.bmHeight) == 1) {
            EXPECT_EQ(Rows(*b->PicDib), Rows(*expected)) << b->PicName;
        } else {
            std::unique_ptr<TDib> source(limnery::ReadPictureFile(b->PicName, "jpg", unreadable));
            ASSERT_TRUE(source);
            const testkit::RgbRows reference = testkit::box_filtered(*source, expected->Width(), expected->Height());
            EXPECT_GE(testkit::psnr_rgb(*b->PicDib, reference), testkit::psnr_rgb(*expected, reference) - 1.0)
                << b->PicName;
        }
    }
}

// A folder 3000 folders down (a path of over 6000 bytes, longer than the
// system takes in one call), chosen in the folder dialog: the preview shows
// its pictures, a BMP as well as a JPEG, as it shows them at the top.
TEST_F(Catalogue, AFolderPreviewThousandsOfFoldersDownShowsItsPictures) {
    Start();
    std::filesystem::create_directories(Tmp.file("tief"));
    // The returned path ends in a slash and grows by two bytes a level. Files at that depth are
    // written through the testkit, as the path is too long for an ordinary open.
    const std::string deep = testkit::make_deep_folders(Tmp.file("tief"), 3000);
    ASSERT_GT(deep.size(), 6000u);
    Bmp("pics/a.bmp", 800, 600);
    Bmp("pics/b.bmp", 300, 300);
    ::DeleteObject(NViewLibLoad(Bmp("hoch.bmp", 600, 800).c_str(), 0));
    Tmp.write("pics/c.jpg", "");
    // Saves the 600x800 picture loaded just before, which gives c.jpg its upright 96x128
    // thumbnail. That bitmap lies outside pics/ and so stays out of the preview.
    ASSERT_EQ(NViewLibSaveAsJPG(85, Tmp.file("pics/c.jpg").c_str()), 1);
    for (const char* name : {"a.bmp", "b.bmp", "c.jpg"})
        testkit::write_deep_file(deep + name, Tmp.read(std::string("pics/") + name));
    testkit::write_deep_file(deep + "notiz.txt", "kein Bild");
    testkit::ScriptedCommonDialogs dialogs;
    // The ordinary folder runs first as the yardstick; the deep one must give exactly the same
    // layout.
    for (const std::string& folder : {Tmp.file("pics/"), deep}) {
        SCOPED_TRACE(folder.size());
        // The dialog returns a file name, and only its folder part matters: no file of this name
        // exists.
        dialogs.file(folder + "irgendwas");
        const std::size_t before = Client().GetMDIChildren().size();
        Client().EvCommand(5, nullptr, 0);
        testkit::pump();
        ASSERT_EQ(Client().GetMDIChildren().size(), before + 1);
        auto* kind = dynamic_cast<TInhaltsKind*>(Client().GetMDIChildren().back());
        ASSERT_TRUE(kind);
        auto* strip = dynamic_cast<TInhaltDialog*>(kind->GetClientWindow());
        ASSERT_TRUE(strip && strip->CatalogueWindow);
        EXPECT_EQ(Look(strip->CatalogueWindow), (std::vector<Shown>{{"a.bmp", 0, 0, 128, 96},
                                                                   {"b.bmp", 128, 0, 128, 128},
                                                                   {"c.jpg", 256, 0, 96, 128}}));
        // Compared inside EXPECT_TRUE, so a failure does not print paths of thousands of
        // characters.
        for (TPicButton* b : strip->CatalogueWindow->Thumbnails())
            EXPECT_TRUE(b->PicName == folder + std::filesystem::path(b->PicName).filename().string());
        EXPECT_EQ(App->StatusText->GetText(), std::string("Bildervorschau fertig"));
        // A double click on a thumbnail opens its picture.
        testkit::double_click(strip->CatalogueWindow->Thumbnails()[0]->GetHandle(), 10, 10);
        testkit::pump();
        ASSERT_EQ(Client().GetMDIChildren().size(), before + 2);
        TWindow* opened = Client().GetMDIChildren().back();
        // One more byte than the text length leaves room for the terminating null, which the
        // resize then cuts off. Only the end of the caption is checked, since its start depends on
        // the folder.
        std::string caption(static_cast<std::size_t>(opened->GetWindowTextLength()) + 1, '\0');
        opened->GetWindowText(caption.data(), static_cast<int>(caption.size()));
        caption.resize(std::strlen(caption.c_str()));
        EXPECT_TRUE(caption.size() >= 5 && caption.compare(caption.size() - 5, 5, "a.bmp") == 0) << caption.size();
    }
    EXPECT_TRUE(Prompts.record().empty());
}

// The catalogue of that folder's preview names the folder and the volume
// holding it (a CD mounted 500 folders above it); opened again, it shows the
// thumbnails under the pictures' names there, and the volume is the one it
// names.
TEST_F(Catalogue, ACatalogueOfAFolderThousandsOfFoldersDownNamesItsFolderAndVolume) {
    Start();
    std::filesystem::create_directories(Tmp.file("tief"));
    const std::string deep = testkit::make_deep_folders(Tmp.file("tief"), 3000);
    // Two bytes a level, so cutting 1000 bytes goes up 500 folders. The slash left at the end is
    // dropped because a mount point is listed without one.
    std::string cd = deep.substr(0, deep.size() - 2 * 500);
    cd.pop_back();
    // Two lines in the form of the Linux mountinfo table. Both mount points are above the folder,
    // so the volume must come from the nearer one, URLAUB, and not from the root's SYSTEM.
    testkit::FakeMounts mounts("22 1 8:1 / / rw - ext4 /dev/sda1 rw\n31 22 11:0 / " + cd +
                               " ro - iso9660 /dev/sr0 ro\n");
    mounts.set_label("/dev/sda1", "SYSTEM");
    mounts.set_label("/dev/sr0", "URLAUB");
    Bmp("a.bmp", 200, 100);
    Bmp("b.bmp", 100, 100);
    for (const char* name : {"a.bmp", "b.bmp"}) testkit::write_deep_file(deep + name, Tmp.read(name));
    {
        // The path is too long for chdir, so the folder is opened as a descriptor and entered with
        // fchdir. The current directory stays in place after the descriptor is closed.
        const int folder = testkit::open_deep_folder(deep);
        ASSERT_GE(folder, 0);
        ASSERT_EQ(::fchdir(folder), 0);
        ::close(folder);
    }
    TInhaltsFenster* w = Open(deep.substr(0, deep.size() - 1), false);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->Thumbnails().size(), 2u);
    std::string path = Tmp.file("k.cts");
    w->CurrentButton->SaveCatalogue(path);
    const limnery::CatalogueReading saved = limnery::DecodeCatalogue(Tmp.read("k.cts"));
    // The folder is stored without its final slash, which has to be added for the comparison.
    EXPECT_TRUE(saved.Data.Folder + "/" == deep);
    EXPECT_EQ(saved.Data.Volume, "URLAUB");
    EXPECT_EQ(saved.Data.Entries, (std::vector<limnery::CatalogueEntry>{{0, 0, "a.bmp"}, {128, 0, "b.bmp"}}));
    TInhaltsFenster* again = Open(Tmp.file("k.cts"), true);
    ASSERT_NE(again, nullptr);
    ASSERT_EQ(again->Thumbnails().size(), 2u);
    EXPECT_TRUE(again->Thumbnails()[1]->PicName == deep + "b.bmp");
    // False means there is nothing to object to: the volume found for the folder has the label the
    // catalogue names.
    EXPECT_FALSE(limnery::CheckCatalogueVolume(saved.Data.Folder, true, "URLAUB"));
    EXPECT_TRUE(Prompts.record().empty());
}

}  // namespace

namespace {

// Adds nothing to its base; the separate name makes this a test suite of its own that can be
// selected by itself.
class CatalogueScroll : public Catalogue {};

// Forty pictures in seven rows, saved and opened again as the user opens a
// catalogue: the window has the vertical scroll bar its rows need, and
// scrolled to the end it shows the last row whole.
TEST_F(CatalogueScroll, AReopenedCatalogueScrollsToItsLastRowWhole) {
    Start();
    // Numbers from 100 to 139 have equal length, so sorting by name keeps their order. Each
    // 200x150 picture gives a 128x96 thumbnail; five reach 640 and the sixth passes 672, so a row
    // holds six and forty make seven rows.
    for (int i = 0; i < 40; ++i) Bmp("pics/p" + std::to_string(100 + i) + ".bmp", 200, 150);
    std::filesystem::current_path(Tmp.file("pics"));
    TInhaltsFenster* preview = Open(Tmp.file("pics"), false);
    ASSERT_NE(preview, nullptr);
    ASSERT_EQ(preview->Thumbnails().size(), 40u);
    std::string path = Tmp.file("k.cts");
    preview->CurrentButton->SaveCatalogue(path);
    std::filesystem::current_path("/");
    // Goes through the client window's OpenFile rather than the fixture's Open, so the window is
    // made and sized the way the program does it.
    TWindow* window = Client().OpenFile(Tmp.file("k.cts").c_str());
    ASSERT_NE(window, nullptr);
    testkit::pump();
    auto* strip = dynamic_cast<TInhaltDialog*>(dynamic_cast<TMDIChild*>(window)->GetClientWindow());
    ASSERT_NE(strip, nullptr);
    TInhaltsFenster* w = strip->CatalogueWindow;
    ASSERT_NE(w, nullptr);
    const TRect client = w->GetClientRect();
    ASSERT_EQ(w->ContentHeight, 7 * 96);
    // Without this the whole catalogue would fit, and the scrolling below would show nothing.
    ASSERT_LT(client.Height(), w->ContentHeight);
    // The range is the part of the content that does not fit, in pixels, and the scroll bar's
    // maximum must agree with it. A larger range would scroll past the last row, a smaller one
    // would cut it off.
    EXPECT_EQ(w->Scroller->YRange, w->ContentHeight - client.Height());
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_RANGE;
    ASSERT_TRUE(::GetScrollInfo(w->GetHandle(), SB_VERT, &si));
    EXPECT_EQ(si.nMax, w->ContentHeight - client.Height());
    w->Scroller->ScrollTo(0, w->Scroller->YRange);
    testkit::pump();
    // Both rectangles are read after scrolling and in the same coordinates, so their difference is
    // where the last row ends within the window: exactly at the client area's lower edge.
    const TRect origin = w->GetWindowRect();
    const TRect last = w->Thumbnails().back()->GetWindowRect();
    EXPECT_EQ(last.bottom - origin.top, client.Height()) << "the last row is not shown whole at the end";
}

}  // namespace
