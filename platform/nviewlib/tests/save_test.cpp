// NViewLibSaveAsJPG: the painting program's save order, quality, the
// current picture per thread, and safe replacement of the target.
#include <sys/stat.h>

#include <cmath>
#include <csetjmp>
#include <thread>

#include <jpeglib.h>

#include "bmp_builder.h"
#include "nviewlib.h"
#include "win32/gdi.h"

namespace nvtest {
namespace {

// Stored as plain 24-bit rows, so the loaded picture has exactly the pixels of `img` and any later
// difference comes from the JPEG step.
Bytes bmp_of(const Image& img) {
    BmpSpec s;
    s.w = img.w, s.h = img.h, s.bpp = 24;
    s.rows = rgb24_rows(img);
    return build_bmp(s);
}

// Peak signal-to-noise ratio in decibels over all channel samples. A mean squared error of 20.25,
// or 4.5 levels off on average, gives about 35 dB, and one of 65 gives about 30 dB. Identical
// pictures return 99 instead of dividing by zero. Both pictures must have the same size, because
// `b` is indexed by the positions of `a`.
double psnr(const Image& a, const Image& b) {
    double se = 0;
    for (std::size_t i = 0; i < a.rgb.size(); ++i) {
        const double d = double(a.rgb[i]) - double(b.rgb[i]);
        se += d * d;
    }
    const double mse = se / double(a.rgb.size());
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// Sorted because the order of directory iteration is unspecified, and the tests compare whole
// lists. It does not descend into subfolders.
std::vector<std::string> entries(const TempDir& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.dir())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The luminance table libjpeg makes for `quality`, and the one stored in a file.
std::vector<unsigned> expected_luma_table(int quality) {
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    c.in_color_space = JCS_RGB;
    c.input_components = 3;
    // Reads in_color_space, so that field has to be set first. No destination is needed, since
    // compression never starts.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
    // Copied out before the destroy call, which frees the table along with the compressor.
    std::vector<unsigned> t(c.quant_tbl_ptrs[0]->quantval, c.quant_tbl_ptrs[0]->quantval + DCTSIZE2);
    jpeg_destroy_compress(&c);
    return t;
}

// Keeps the jump buffer next to the decompressor, so the error handler can reach it through
// client_data.
struct Reader {
    jpeg_decompress_struct d;
    jpeg_error_mgr err;
    std::jmp_buf jump;
};
// libjpeg requires error_exit not to return, and its default handler ends the process. Jumping
// back into read_header turns a broken file into a plain false.
void reader_error(j_common_ptr c) { std::longjmp(reinterpret_cast<Reader*>(c->client_data)->jump, 1); }

// Creates the decompressor and reads up to the first scan. The caller destroys it whether this
// returns true or false. `file` has to stay alive meanwhile, because the memory source reads from
// it without a copy.
bool read_header(Reader& r, const Bytes& file) {
    r.d.err = jpeg_std_error(&r.err);
    r.err.error_exit = reader_error;
    r.d.client_data = &r;
    // Set before the create call, which can already report an error. The create call clears the
    // struct but keeps err and client_data.
    if (setjmp(r.jump)) return false;
    jpeg_create_decompress(&r.d);
    jpeg_mem_src(&r.d, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&r.d, TRUE);
    return true;
}

// The defaults for progressive and jfif are the opposite of what the save test expects, so an
// unread file cannot pass for a good one.
struct FileFacts {
    bool ok = false;
    std::vector<unsigned> luma;
    bool progressive = true, jfif = false;
    int colour_space = 0, h0 = 0, v0 = 0, h1 = 0;
};

FileFacts jpeg_facts(const std::string& path) {
    const Bytes file = read_file(path);
    Reader r{};
    FileFacts f;
    // Slot 0 stays null when the header defines no such table, and then ok stays false.
    if (read_header(r, file) && r.d.quant_tbl_ptrs[0]) {
        f.ok = true;
        f.luma.assign(r.d.quant_tbl_ptrs[0]->quantval, r.d.quant_tbl_ptrs[0]->quantval + DCTSIZE2);
        f.progressive = r.d.progressive_mode;
        f.jfif = r.d.saw_JFIF_marker;
        f.colour_space = r.d.jpeg_color_space;
        f.h0 = r.d.comp_info[0].h_samp_factor;
        f.v0 = r.d.comp_info[0].v_samp_factor;
        f.h1 = r.d.comp_info[1].h_samp_factor;
    }
    // Also runs after a failed read. The zeroed Reader starts with a null memory manager, which
    // the destroy call skips.
    jpeg_destroy_decompress(&r.d);
    return f;
}

TEST(Save, PaintingProgramOrderReplacesTheBmpWithAJpeg) {
    TempDir dir;
    const Image src = gradient_image(16, 16);
    const std::string p = dir.path("bild.jpg");
    // Each round puts BMP bytes back under the .jpg name, so the load has to go by content and not
    // by extension.
    for (int q : {100, 85, 70}) {
        write_file(p, bmp_of(src));
        HBITMAP bm = NViewLibLoad(p.c_str(), 0);
        ASSERT_NE(bm, nullptr);
        BITMAP b{};
        ASSERT_NE(GetObject(bm, sizeof b, &b), 0);
        // The target is the very file the picture was loaded from, and the handle is still open at
        // this point.
        EXPECT_EQ(NViewLibSaveAsJPG(q, p.c_str()), 1) << q;
        EXPECT_TRUE(DeleteObject(bm));
        const Bytes out = read_file(p);
        ASSERT_GE(out.size(), 3u);
        // FF D8 is the start-of-image marker that opens a JPEG stream.
        EXPECT_EQ(out[0], 0xFF);
        EXPECT_EQ(out[1], 0xD8);
        const Loaded again = load(p);
        ASSERT_TRUE(again.ok);
        EXPECT_EQ(again.img.w, 16);
        EXPECT_EQ(again.img.h, 16);
        if (q == 100) {
            EXPECT_GT(psnr(again.img, src), 35.0);
        }
        const FileFacts f = jpeg_facts(p);
        ASSERT_TRUE(f.ok);
        EXPECT_FALSE(f.progressive);
        EXPECT_TRUE(f.jfif);
        EXPECT_EQ(f.colour_space, JCS_YCbCr);
        // Luma factors of 2 by 2 against 1 for chroma mean 4:2:0, with chroma stored at half width
        // and half height.
        EXPECT_EQ(f.h0, 2);
        EXPECT_EQ(f.v0, 2);
        EXPECT_EQ(f.h1, 1);
        EXPECT_EQ(entries(dir), std::vector<std::string>{"bild.jpg"}) << "a temporary file is left";
    }
}

// One load serves all eight saves, so a save must leave the current picture in place. Qualities
// outside 1 to 100 are expected to clamp to the nearer end: -5 gives the table of 1, and 1000 that
// of 100.
TEST(Save, QualityScalesTheLibraryTables) {
    TempDir dir;
    write_file(dir.path("a.bmp"), bmp_of(gradient_image(16, 16)));
    ASSERT_TRUE(load(dir.path("a.bmp")).ok);
    for (auto [given, used] : {std::pair{100, 100}, std::pair{85, 85}, std::pair{70, 70}, std::pair{1, 1},
                               std::pair{0, 1}, std::pair{-5, 1}, std::pair{101, 100}, std::pair{1000, 100}}) {
        ASSERT_EQ(NViewLibSaveAsJPG(given, dir.path("q.jpg").c_str()), 1);
        const FileFacts f = jpeg_facts(dir.path("q.jpg"));
        ASSERT_TRUE(f.ok);
        EXPECT_EQ(f.luma, expected_luma_table(used)) << "quality " << given;
        // At quality 100 libjpeg scales the base table by zero and raises each entry to the
        // minimum of 1, so all 64 are 1.
        if (used == 100) {
            EXPECT_EQ(f.luma, std::vector<unsigned>(64, 1));
        }
    }
}

TEST(Save, PictureOutlivesDeleteObject) {
    TempDir dir;
    const Image src = gradient_image(7, 5);
    write_file(dir.path("a.bmp"), bmp_of(src));
    HBITMAP bm = NViewLibLoad(dir.path("a.bmp").c_str(), 0);
    ASSERT_NE(bm, nullptr);
    ASSERT_TRUE(DeleteObject(bm));
    ASSERT_EQ(NViewLibSaveAsJPG(100, dir.path("out.jpg").c_str()), 1);
    const Loaded got = load(dir.path("out.jpg"));
    ASSERT_TRUE(got.ok);
    EXPECT_EQ(got.img.w, 7);
    EXPECT_EQ(got.img.h, 5);
    EXPECT_GT(psnr(got.img, src), 30.0);
}

TEST(Save, NothingToSave) {
    TempDir dir;
    const Bytes target = {1, 2, 3, 4};
    // These bytes stand in for an existing target and must still be there after the refused saves.
    write_file(dir.path("t.jpg"), target);
    // A thread that never loaded has no picture.
    int fresh = -1;
    std::thread([&] { fresh = NViewLibSaveAsJPG(100, dir.path("t.jpg").c_str()); }).join();
    EXPECT_EQ(fresh, 0);
    // A failed load clears the picture of the one before.
    write_file(dir.path("a.bmp"), bmp_of(distinct_image(5, 3)));
    ASSERT_TRUE(load(dir.path("a.bmp")).ok);
    EXPECT_EQ(NViewLibLoad(dir.path("missing.bmp").c_str(), 0), nullptr);
    EXPECT_EQ(NViewLibSaveAsJPG(100, dir.path("t.jpg").c_str()), 0);
    EXPECT_EQ(read_file(dir.path("t.jpg")), target);
    // A fresh picture is loaded so that the next two refusals can only come from the null and the
    // empty path.
    ASSERT_TRUE(load(dir.path("a.bmp")).ok);
    EXPECT_EQ(NViewLibSaveAsJPG(100, nullptr), 0);
    EXPECT_EQ(NViewLibSaveAsJPG(100, ""), 0);
}

TEST(Save, FailedSavesChangeNothing) {
    TempDir dir;
    write_file(dir.path("a.bmp"), bmp_of(distinct_image(5, 3)));
    write_file(dir.path("file"), Bytes{9});
    std::filesystem::create_directory(dir.path("folder"));
    // With a picture at hand, each failure below is due to its target: a missing parent, a parent
    // that is a regular file, or a directory, with and without a trailing slash.
    ASSERT_TRUE(load(dir.path("a.bmp")).ok);
    const auto before = entries(dir);
    for (const std::string& target : {dir.path("missing/x.jpg"), dir.path("file/x.jpg"), dir.path("folder"),
                                      dir.path("folder") + "/"}) {
        EXPECT_EQ(NViewLibSaveAsJPG(85, target.c_str()), 0) << target;
        EXPECT_EQ(entries(dir), before) << target;
        // The listing above sees only the top level, so a temporary file left inside the folder
        // needs its own check.
        EXPECT_TRUE(std::filesystem::is_empty(dir.path("folder"))) << target;
    }
    EXPECT_EQ(read_file(dir.path("file")), Bytes{9});
}

TEST(Save, PermissionBits) {
    TempDir dir;
    write_file(dir.path("a.bmp"), bmp_of(distinct_image(5, 3)));
    ASSERT_TRUE(load(dir.path("a.bmp")).ok);
    write_file(dir.path("old.jpg"), Bytes{1});
    // Set explicitly, because the mode given at creation depends on the umask of whoever runs the
    // tests.
    ASSERT_EQ(::chmod(dir.path("old.jpg").c_str(), 0640), 0);
    const mode_t old_mask = ::umask(027);
    const int replaced = NViewLibSaveAsJPG(85, dir.path("old.jpg").c_str());
    ::umask(022);
    // A new file gets 0666 less the umask: with 022 that is 0644.
    const int created = NViewLibSaveAsJPG(85, dir.path("new.jpg").c_str());
    ::umask(old_mask);
    // Checked only after the umask is restored. It belongs to the whole process, and a failing
    // ASSERT returns at once.
    ASSERT_EQ(replaced, 1);
    ASSERT_EQ(created, 1);
    struct stat st {};
    ASSERT_EQ(::stat(dir.path("old.jpg").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    ASSERT_EQ(::stat(dir.path("new.jpg").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

// The other thread loads its 7x5 picture last, so a current picture shared by the process would
// come out here as 7x5 instead of 5x3.
TEST(Save, CurrentPictureIsPerThread) {
    TempDir dir;
    write_file(dir.path("a.bmp"), bmp_of(distinct_image(5, 3)));
    write_file(dir.path("b.bmp"), bmp_of(distinct_image(7, 5)));
    ASSERT_TRUE(load(dir.path("a.bmp")).ok);
    bool other = false;
    std::thread([&] { other = load(dir.path("b.bmp")).ok; }).join();
    ASSERT_TRUE(other);
    ASSERT_EQ(NViewLibSaveAsJPG(100, dir.path("out.jpg").c_str()), 1);
    const Loaded got = load(dir.path("out.jpg"));
    ASSERT_TRUE(got.ok);
    EXPECT_EQ(got.img.w, 5);
    EXPECT_EQ(got.img.h, 3);
}

}  // namespace
}  // namespace nvtest
