#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "owl/dib.h"
#include "owl/gdiobjec.h"
#include "win32/memory.h"

namespace {

// A folder of its own in the temporary folder, removed with the fixture.
class TempDir {
public:
    TempDir() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/owlpic-XXXXXX";
        if (char* p = ::mkdtemp(pattern.data())) Path = p;
    }
    ~TempDir() {
        std::error_code ec;
        if (!Path.empty()) std::filesystem::remove_all(Path, ec);
    }
    std::string File(const char* name) const { return Path + "/" + name; }
    std::string Path;
};

std::vector<BYTE> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<BYTE>(std::istreambuf_iterator<char>(in), {});
}

DWORD Le32(const BYTE* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<DWORD>(p[3]) << 24); }

// Fills every row with a pattern that differs per row and column, so a lost,
// swapped or shifted row shows; padding bytes stay zero.
void FillPattern(TDib& dib) {
    const std::size_t used = (static_cast<std::size_t>(dib.Width()) * dib.BitsPixel() + 7) / 8;
    for (int y = 0; y < dib.Height(); ++y) {
        BYTE* row = dib.GetRow(y);
        for (std::size_t i = 0; i < used; ++i) row[i] = static_cast<BYTE>(y * 37 + i * 11 + 1);
        // Bits of the last byte that lie beyond the width stay clear.
        const int extra = static_cast<int>(used * 8 - static_cast<std::size_t>(dib.Width()) * dib.BitsPixel());
        if (extra > 0) row[used - 1] &= static_cast<BYTE>(0xFF << extra);
    }
}

bool SameRows(const TDib& a, const TDib& b) {
    if (a.Height() != b.Height() || a.Pitch() != b.Pitch()) return false;
    return std::memcmp(a.GetBits(), b.GetBits(), a.SizeImage()) == 0;
}

}  // namespace

TEST(TDibTest, BlankPictureAtEveryDepth) {
    struct Case {
        int bpp, colors, pitch;
    } cases[] = {
        {1, 2, 4}, {2, 4, 4}, {4, 16, 8}, {8, 256, 16}, {16, 0, 28}, {24, 0, 40}, {32, 0, 52},
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.bpp);
        TDib dib(13, 5, c.bpp);
        ASSERT_TRUE(dib.IsOK());
        EXPECT_EQ(dib.Width(), 13);
        EXPECT_EQ(dib.Height(), 5);
        EXPECT_EQ(dib.BitsPixel(), c.bpp);
        EXPECT_EQ(dib.Compression(), BI_RGB);
        EXPECT_EQ(dib.Pitch(), c.pitch);
        EXPECT_EQ(dib.SizeImage(), static_cast<DWORD>(c.pitch * 5));
        EXPECT_EQ(dib.NumColors(), c.colors);
        EXPECT_EQ(dib.GetColors() != nullptr, c.colors > 0);
        EXPECT_EQ(dib.Masks(), nullptr);
        EXPECT_EQ(dib.Usage(), DIB_RGB_COLORS);
        EXPECT_EQ(dib.PackedSize(), 40u + 4u * c.colors + dib.SizeImage());

        const BITMAPINFOHEADER* h = dib.GetInfoHeader();
        EXPECT_EQ(h->biSize, 40u);
        EXPECT_EQ(h->biWidth, 13);
        EXPECT_EQ(h->biHeight, 5);  // bottom-up
        EXPECT_EQ(h->biPlanes, 1);
        EXPECT_EQ(h->biBitCount, c.bpp);
        EXPECT_EQ(h->biSizeImage, dib.SizeImage());

        // Rows follow the table; the block is laid out as a packed DIB.
        EXPECT_EQ(static_cast<const BYTE*>(dib.GetBits()),
                  reinterpret_cast<const BYTE*>(dib.GetInfo()) + 40 + 4 * c.colors);
        EXPECT_EQ(dib.GetRow(0), dib.GetBits());
        EXPECT_EQ(dib.GetRow(4), static_cast<BYTE*>(dib.GetBits()) + 4 * c.pitch);
        EXPECT_EQ(dib.GetRow(5), nullptr);
        EXPECT_EQ(dib.GetRow(-1), nullptr);

        const BYTE* bits = static_cast<const BYTE*>(dib.GetBits());
        EXPECT_TRUE(std::all_of(bits, bits + dib.SizeImage(), [](BYTE b) { return b == 0; }));
        for (int i = 0; i < c.colors; ++i) ASSERT_EQ(dib.GetColor(i).GetValue(), 0u);
    }
}

TEST(TDibTest, RefusesBadSizesAndDepths) {
    struct Case {
        int w, h, bpp;
    } cases[] = {
        {0, 10, 24}, {10, 0, 24}, {-4, 10, 24}, {10, -4, 24}, {65536, 1, 8}, {65535, 65535, 1},
        {10, 10, 0}, {10, 10, 3}, {10, 10, 12}, {10, 10, 64},
    };
    for (auto c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << "x" << c.bpp);
        TDib dib(c.w, c.h, c.bpp);
        EXPECT_FALSE(dib.IsOK());
        EXPECT_NE(dib.Handle(), nullptr);
        EXPECT_EQ(dib.GetBits(), nullptr);
        EXPECT_EQ(dib.GetInfo(), nullptr);
        EXPECT_EQ(dib.Width(), 0);
        EXPECT_EQ(dib.NumColors(), 0);
        EXPECT_EQ(dib.GetRow(0), nullptr);
        EXPECT_EQ(dib.GetColor(0).GetValue(), 0u);
        EXPECT_FALSE(dib.WriteFile("/dev/null"));
    }
    // The largest accepted picture side.
    EXPECT_TRUE(TDib(65535, 1, 1).IsOK());
}

TEST(TDibTest, ColourTables) {
    RGBQUAD table[3] = {{10, 20, 30, 0}, {40, 50, 60, 0}, {70, 80, 90, 0}};
    TDib dib(4, 4, 8, table, 3);
    ASSERT_TRUE(dib.IsOK());
    EXPECT_EQ(dib.NumColors(), 3);
    EXPECT_EQ(dib.GetInfoHeader()->biClrUsed, 3u);
    EXPECT_EQ(dib.GetColor(1).GetValue(), RGB(60, 50, 40));
    // Outside the table: black, and setting is ignored.
    EXPECT_EQ(dib.GetColor(3).GetValue(), 0u);
    EXPECT_EQ(dib.GetColor(-1).GetValue(), 0u);
    dib.SetColor(3, TColor::White);
    dib.SetColor(-1, TColor::White);
    dib.SetColor(0, TColor(1, 2, 3));
    EXPECT_EQ(dib.GetColors()[0].rgbRed, 1);
    EXPECT_EQ(dib.GetColors()[0].rgbBlue, 3);
    EXPECT_EQ(dib.PackedSize(), 40u + 12u + dib.SizeImage());

    // A 24-bit picture may carry a table; 16 and 32 bits never count one.
    TDib tc(2, 2, 24, table, 2);
    ASSERT_TRUE(tc.IsOK());
    EXPECT_EQ(tc.NumColors(), 2);
    EXPECT_EQ(tc.GetColor(1).GetValue(), RGB(60, 50, 40));
    TDib hc(2, 2, 16, table, 3);
    ASSERT_TRUE(hc.IsOK());
    EXPECT_EQ(hc.NumColors(), 0);
    EXPECT_EQ(hc.GetColors(), nullptr);

    // More entries than the depth allows.
    RGBQUAD big[5] = {};
    EXPECT_FALSE(TDib(2, 2, 2, big, 5).IsOK());
    EXPECT_TRUE(TDib(2, 2, 2, big, 4).IsOK());
    // A null table gives black entries of the given count.
    TDib nt(2, 2, 4, nullptr, 5);
    ASSERT_TRUE(nt.IsOK());
    EXPECT_EQ(nt.NumColors(), 5);
}

TEST(TDibTest, BitFieldMasksStayWithThePicture) {
    TDib p565(5, 3, 16, 0xF800, 0x07E0, 0x001F);
    ASSERT_TRUE(p565.IsOK());
    EXPECT_EQ(p565.Compression(), BI_BITFIELDS);
    EXPECT_EQ(p565.GetInfoHeader()->biCompression, BI_BITFIELDS);
    ASSERT_NE(p565.Masks(), nullptr);
    EXPECT_EQ(p565.Masks()[0], 0xF800u);
    EXPECT_EQ(p565.Masks()[1], 0x07E0u);
    EXPECT_EQ(p565.Masks()[2], 0x001Fu);
    EXPECT_EQ(p565.NumColors(), 0);
    EXPECT_EQ(p565.PackedSize(), 40u + 12u + p565.SizeImage());

    TDib copy(p565);
    ASSERT_NE(copy.Masks(), nullptr);
    EXPECT_EQ(copy.Masks()[1], 0x07E0u);

    TDib p32(2, 2, 32, 0x00FF0000, 0x0000FF00, 0x000000FF);
    ASSERT_TRUE(p32.IsOK());
    EXPECT_EQ(p32.Masks()[0], 0x00FF0000u);
    // Masks only at 16 and 32 bits.
    EXPECT_FALSE(TDib(2, 2, 24, 0xFF0000, 0xFF00, 0xFF).IsOK());
    EXPECT_FALSE(TDib(2, 2, 8, 0xE0, 0x1C, 0x03).IsOK());
}

TEST(TDibTest, CopyIsDeepWithItsOwnHandle) {
    RGBQUAD table[16] = {};
    for (int i = 0; i < 16; ++i) table[i] = {static_cast<BYTE>(i), static_cast<BYTE>(i * 2), static_cast<BYTE>(i * 3), 0};
    TDib a(7, 6, 4, table, 16);
    ASSERT_TRUE(a.IsOK());
    FillPattern(a);
    // A wrong image size in the header must not shorten the copy.
    a.GetInfoHeader()->biSizeImage = 1;

    TDib b(a);
    ASSERT_TRUE(b.IsOK());
    EXPECT_NE(b.Handle(), a.Handle());
    EXPECT_NE(b.GetBits(), a.GetBits());
    EXPECT_EQ(b.Width(), 7);
    EXPECT_EQ(b.BitsPixel(), 4);
    EXPECT_EQ(b.NumColors(), 16);
    EXPECT_TRUE(SameRows(a, b));
    EXPECT_EQ(b.GetColor(5).GetValue(), a.GetColor(5).GetValue());

    b.GetRow(2)[0] ^= 0xFF;
    b.SetColor(5, TColor::White);
    EXPECT_FALSE(SameRows(a, b));
    EXPECT_NE(a.GetColor(5).GetValue(), TColor::White.GetValue());

    TDib bad(0, 0, 24);
    TDib badCopy(bad);
    EXPECT_FALSE(badCopy.IsOK());
    EXPECT_NE(badCopy.Handle(), bad.Handle());
}

// Pictures of many megabytes take another allocation road than small ones:
// blank ones are still black, copies still whole, and every row is writable.
TEST(TDibTest, LargePicturesAreBlankCopiedAndWritableToTheLastRow) {
    for (int w : {1023, 2000, 4001}) {
        TDib a(w, 1500, 24);
        ASSERT_TRUE(a.IsOK()) << w;
        bool black = true;
        for (int y = 0; y < a.Height() && black; y += 97)
            for (int x = 0; x < w * 3; ++x) black = black && a.GetRow(y)[x] == 0;
        EXPECT_TRUE(black) << w;
        a.GetRow(a.Height() - 1)[w * 3 - 1] = 0x5A;
        a.GetRow(0)[0] = 0xA5;
        TDib b(a);
        ASSERT_TRUE(b.IsOK());
        EXPECT_EQ(b.PackedSize(), a.PackedSize());
        EXPECT_EQ(std::memcmp(b.GetInfo(), a.GetInfo(), a.PackedSize()), 0) << w;
    }
}

TEST(TDibTest, HandlesAreNeverReused) {
    std::set<HANDLE> seen;
    for (int i = 0; i < 2000; ++i) {
        // Deleted right away, so the allocator hands the same memory back.
        auto dib = std::make_unique<TDib>(4, 4, 24);
        HANDLE h = dib->Handle();
        ASSERT_NE(h, nullptr);
        ASSERT_TRUE(seen.insert(h).second) << "handle reused after " << i;
        dib.reset();
        TDib copy(TDib(1, 1, 8));
        ASSERT_TRUE(seen.insert(copy.Handle()).second);
    }
}

TEST(TDibTest, AllocationFailureGivesAPictureThatIsNotOK) {
    win32::set_alloc_fault_plan({.nth = 1, .count = 1});
    TDib failed(10, 10, 24);
    win32::clear_alloc_faults();
    EXPECT_FALSE(failed.IsOK());
    EXPECT_EQ(failed.GetBits(), nullptr);

    TDib source(10, 10, 24);
    ASSERT_TRUE(source.IsOK());
    win32::set_alloc_fault_plan({.nth = 1, .count = 1});
    TDib copy(source);
    win32::clear_alloc_faults();
    EXPECT_FALSE(copy.IsOK());

    // Pictures over the layer's block cap are refused the same way.
    win32::set_alloc_fault_plan({.nth = 0, .count = 0, .above = 1000});
    EXPECT_FALSE(TDib(100, 100, 24).IsOK());
    EXPECT_TRUE(TDib(10, 10, 24).IsOK());
    win32::clear_alloc_faults();
}

// ---- files and packed DIBs ------------------------------------------------------

namespace {

std::unique_ptr<TDib> MakeSample(int bpp) {
    std::unique_ptr<TDib> dib;
    if (bpp == 16) {
        dib = std::make_unique<TDib>(13, 7, 16, 0xF800, 0x07E0, 0x001F);
    } else if (bpp <= 8) {
        std::vector<RGBQUAD> table(std::size_t{1} << bpp);
        for (std::size_t i = 0; i < table.size(); ++i)
            table[i] = {static_cast<BYTE>(i * 7), static_cast<BYTE>(255 - i), static_cast<BYTE>(i * 3), 0};
        dib = std::make_unique<TDib>(13, 7, bpp, table.data(), static_cast<int>(table.size()));
    } else {
        dib = std::make_unique<TDib>(13, 7, bpp);
    }
    if (dib->IsOK()) {
        FillPattern(*dib);
        dib->GetInfoHeader()->biXPelsPerMeter = 100;
        dib->GetInfoHeader()->biYPelsPerMeter = 200;
    }
    return dib;
}

void ExpectSamePicture(const TDib& a, const TDib& b) {
    ASSERT_TRUE(b.IsOK());
    EXPECT_EQ(b.Width(), a.Width());
    EXPECT_EQ(b.Height(), a.Height());
    EXPECT_EQ(b.BitsPixel(), a.BitsPixel());
    EXPECT_EQ(b.Compression(), a.Compression());
    EXPECT_EQ(b.NumColors(), a.NumColors());
    for (int i = 0; i < a.NumColors(); ++i) ASSERT_EQ(b.GetColor(i).GetValue(), a.GetColor(i).GetValue()) << i;
    if (a.Masks()) {
        ASSERT_NE(b.Masks(), nullptr);
        EXPECT_EQ(std::memcmp(a.Masks(), b.Masks(), 12), 0);
    }
    EXPECT_TRUE(SameRows(a, b));
}

}  // namespace

TEST(TDibFileTest, BmpRoundTripAtEveryDepth) {
    TempDir dir;
    ASSERT_FALSE(dir.Path.empty());
    for (int bpp : {1, 4, 8, 16, 24, 32}) {
        SCOPED_TRACE(bpp);
        auto dib = MakeSample(bpp);
        ASSERT_TRUE(dib->IsOK());
        std::string path = dir.File(("p" + std::to_string(bpp) + ".bmp").c_str());
        ASSERT_TRUE(dib->WriteFile(path.c_str()));

        // 14 + 40 bytes, masks or table, rows; biSizeImage set.
        std::vector<BYTE> file = ReadAll(path);
        const std::size_t table = bpp == 16 ? 12 : (bpp <= 8 ? 4u << bpp : 0);
        ASSERT_EQ(file.size(), 14 + 40 + table + dib->SizeImage());
        EXPECT_EQ(file[0], 'B');
        EXPECT_EQ(file[1], 'M');
        EXPECT_EQ(Le32(&file[2]), file.size());
        EXPECT_EQ(Le32(&file[10]), 14 + 40 + table);
        EXPECT_EQ(Le32(&file[14]), 40u);
        EXPECT_EQ(Le32(&file[14 + 16]), bpp == 16 ? BI_BITFIELDS : BI_RGB);
        EXPECT_EQ(Le32(&file[14 + 20]), dib->SizeImage());
        EXPECT_EQ(Le32(&file[14 + 24]), 100u);
        EXPECT_EQ(Le32(&file[14 + 28]), 200u);

        TDib back(path.c_str());
        ExpectSamePicture(*dib, back);
        EXPECT_NE(back.Handle(), dib->Handle());

        // Into an open file: the same bytes.
        const std::string into = dir.File(("fd" + std::to_string(bpp) + ".bmp").c_str());
        const int fd = ::open(into.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(fd, 0);
        EXPECT_TRUE(dib->WriteTo(fd));
        ::close(fd);
        EXPECT_EQ(ReadAll(into), file);
    }
    EXPECT_FALSE(TDib(2, 2, 24).WriteTo(-1));
}

TEST(TDibFileTest, FailedWriteKeepsTheOldFile) {
    TempDir dir;
    TDib dib(3, 3, 24);
    std::string path = dir.File("keep.bmp");
    { std::ofstream(path) << "old"; }
    EXPECT_FALSE(dib.WriteFile(dir.File("missing/x.bmp").c_str()));
    // A folder in the way is not replaced.
    std::filesystem::create_directory(dir.File("folder.bmp"));
    EXPECT_FALSE(dib.WriteFile(dir.File("folder.bmp").c_str()));
    EXPECT_TRUE(std::filesystem::is_directory(dir.File("folder.bmp")));
    // A successful write replaces the file and leaves no temporary beside it.
    EXPECT_TRUE(dib.WriteFile(path.c_str()));
    EXPECT_EQ(ReadAll(path).size(), 14u + 40u + 36u);
    int entries = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.Path)) entries += e.is_regular_file();
    EXPECT_EQ(entries, 1);
}

TEST(TDibFileTest, UnreadableFilesGivePicturesThatAreNotOK) {
    TempDir dir;
    std::string path = dir.File("bad.bmp");
    { std::ofstream(path) << "BM this is not a picture"; }
    EXPECT_FALSE(TDib(path.c_str()).IsOK());
    EXPECT_FALSE(TDib(dir.File("none.bmp").c_str()).IsOK());
    EXPECT_FALSE(TDib(static_cast<const char*>(nullptr)).IsOK());

    // A file cut inside its rows.
    auto dib = MakeSample(24);
    std::string cut = dir.File("cut.bmp");
    ASSERT_TRUE(dib->WriteFile(cut.c_str()));
    std::filesystem::resize_file(cut, std::filesystem::file_size(cut) - 5);
    EXPECT_FALSE(TDib(cut.c_str()).IsOK());
}

TEST(TDibFileTest, PackedDibsAreCheckedAgainstTheirLength) {
    for (int bpp : {1, 4, 8, 16, 24, 32}) {
        SCOPED_TRACE(bpp);
        auto dib = MakeSample(bpp);
        TDib back(static_cast<const void*>(dib->GetInfo()), dib->PackedSize());
        ExpectSamePicture(*dib, back);
        // One byte short: refused rather than read past the end.
        std::vector<BYTE> shortCopy(reinterpret_cast<const BYTE*>(dib->GetInfo()),
                                    reinterpret_cast<const BYTE*>(dib->GetInfo()) + dib->PackedSize() - 1);
        EXPECT_FALSE(TDib(static_cast<const void*>(shortCopy.data()), shortCopy.size()).IsOK());
    }
    EXPECT_FALSE(TDib(static_cast<const void*>(nullptr), 100).IsOK());

    // The clipboard's form: a global memory block.
    auto dib = MakeSample(8);
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, dib->PackedSize());
    ASSERT_NE(mem, nullptr);
    std::memcpy(GlobalLock(mem), dib->GetInfo(), dib->PackedSize());
    GlobalUnlock(mem);
    TDib fromGlobal(mem);
    ExpectSamePicture(*dib, fromGlobal);
    GlobalFree(mem);
}

TEST(TDibFileTest, TopDownFilesArriveBottomUp) {
    // A 2 x 2 top-down 24-bit file: the first stored row is the top one.
    TDib ref(2, 2, 24);
    BYTE* bottom = ref.GetRow(0);
    BYTE* top = ref.GetRow(1);
    bottom[0] = 1;
    top[0] = 2;
    std::vector<BYTE> packed(reinterpret_cast<const BYTE*>(ref.GetInfo()),
                             reinterpret_cast<const BYTE*>(ref.GetInfo()) + ref.PackedSize());
    auto* h = reinterpret_cast<BITMAPINFOHEADER*>(packed.data());
    h->biHeight = -2;
    std::memcpy(packed.data() + 40, top, 8);
    std::memcpy(packed.data() + 48, bottom, 8);
    TDib dib(static_cast<const void*>(packed.data()), packed.size());
    ASSERT_TRUE(dib.IsOK());
    EXPECT_EQ(dib.Height(), 2);
    EXPECT_EQ(dib.GetInfoHeader()->biHeight, 2);
    EXPECT_EQ(dib.GetRow(0)[0], 1);
    EXPECT_EQ(dib.GetRow(1)[0], 2);
}

TEST(TDibFileTest, NetpbmReadsWhatWeWrite) {
    if (std::system("command -v bmptopnm >/dev/null 2>&1") != 0) GTEST_SKIP() << "bmptopnm not installed";
    TempDir dir;
    // 8 bits with a table, and 24 bits: the reference decodes both to RGB.
    for (int bpp : {8, 24}) {
        SCOPED_TRACE(bpp);
        auto dib = MakeSample(bpp);
        std::string bmp = dir.File("n.bmp"), ppm = dir.File("n.ppm");
        ASSERT_TRUE(dib->WriteFile(bmp.c_str()));
        std::string cmd = "bmptopnm '" + bmp + "' > '" + ppm + "' 2>/dev/null";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        std::vector<BYTE> out = ReadAll(ppm);
        // "P6\n13 7\n255\n" then top-down R, G, B.
        const std::string head = "P6\n13 7\n255\n";
        ASSERT_GE(out.size(), head.size() + 13 * 7 * 3);
        ASSERT_EQ(std::string(out.begin(), out.begin() + head.size()), head);
        const BYTE* px = out.data() + head.size();
        for (int y = 0; y < 7; ++y) {
            const BYTE* row = dib->GetRow(6 - y);
            for (int x = 0; x < 13; ++x, px += 3) {
                BYTE r, g, b;
                if (bpp == 8) {
                    TColor c = dib->GetColor(row[x]);
                    r = c.Red(), g = c.Green(), b = c.Blue();
                } else {
                    b = row[3 * x], g = row[3 * x + 1], r = row[3 * x + 2];
                }
                ASSERT_EQ(px[0], r) << x << "," << y;
                ASSERT_EQ(px[1], g);
                ASSERT_EQ(px[2], b);
            }
        }
    }
}

// ---- pictures whose pixels the caller writes ------------------------------------

namespace {

// Frees a picture of the given size with every byte of its block set, so that
// the next picture of that size may get the dirty memory back.
void FreeDirtyPicture(int w, int h, int bpp) {
    TDib dirty(w, h, bpp);
    ASSERT_TRUE(dirty.IsOK());
    std::memset(dirty.GetInfo(), 0xFF, dirty.PackedSize());
}

bool AllZero(const void* p, std::size_t n) {
    const BYTE* b = static_cast<const BYTE*>(p);
    return std::all_of(b, b + n, [](BYTE v) { return v == 0; });
}

}  // namespace

// An unset picture has the header, table and row padding of a black one; its
// pixels are whatever was written. A black picture made after a dirty block
// was freed is black all the same.
TEST(TDibUnsetTest, HeaderTableAndPaddingAreThoseOfABlackPicture) {
    struct Case {
        int w, h, bpp;
    } cases[] = {
        {13, 5, 1}, {13, 5, 4}, {13, 5, 8}, {13, 5, 16}, {13, 5, 24}, {13, 5, 32}, {1001, 3000, 24}, {3, 900, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << " x " << c.bpp);
        FreeDirtyPicture(c.w, c.h, c.bpp);
        const bool kept = win32::big_blocks_kept().blocks > 0;
        TDib unset(c.w, c.h, c.bpp, TDib::UnsetPixels);
        ASSERT_TRUE(unset.IsOK());
        TDib black(c.w, c.h, c.bpp);
        ASSERT_TRUE(black.IsOK());
        ASSERT_EQ(unset.PackedSize(), black.PackedSize());
        ASSERT_EQ(unset.Pitch(), black.Pitch());
        const std::size_t head = static_cast<const BYTE*>(black.GetBits()) - reinterpret_cast<const BYTE*>(black.GetInfo());
        EXPECT_EQ(static_cast<const BYTE*>(unset.GetBits()) - reinterpret_cast<const BYTE*>(unset.GetInfo()),
                  static_cast<std::ptrdiff_t>(head));
        EXPECT_EQ(std::memcmp(unset.GetInfo(), black.GetInfo(), head), 0);
        if (kept && c.bpp == 24 && c.w == 1001) {
            EXPECT_EQ(unset.GetRow(0)[0], 0xFF) << "pixels were cleared";
        }

        FillPattern(unset);
        FillPattern(black);
        EXPECT_TRUE(SameRows(unset, black));  // padding included
        std::memset(unset.GetInfo(), 0xFF, unset.PackedSize());
    }
    // A zeroed request after dirty blocks were freed.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "black " << c.w << " x " << c.h << " x " << c.bpp);
        FreeDirtyPicture(c.w, c.h, c.bpp);
        TDib black(c.w, c.h, c.bpp);
        ASSERT_TRUE(black.IsOK());
        EXPECT_TRUE(AllZero(black.GetBits(), black.SizeImage()));
        for (int i = 0; i < black.NumColors(); ++i) ASSERT_EQ(black.GetColor(i).GetValue(), 0u);
        EXPECT_EQ(black.GetInfoHeader()->biXPelsPerMeter, 0);
    }
    win32::drop_kept_big_blocks();
}

// An unset copy has the original's header and table; once its rows are
// written it equals the copy, padding included, also in dirty memory.
TEST(TDibUnsetTest, AnUnsetCopyHasTheHeaderAndTableOfTheOriginal) {
    struct Case {
        int w, h, bpp, colors;
    } cases[] = {{13, 5, 8, 3}, {13, 5, 24, 0}, {13, 5, 24, 7}, {1001, 3000, 24, 0}, {9, 4, 32, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << " x " << c.bpp << ", " << c.colors << " colours");
        RGBQUAD table[7];
        for (int i = 0; i < 7; ++i) table[i] = {static_cast<BYTE>(i), static_cast<BYTE>(2 * i), 9, 0};
        TDib original(c.w, c.h, c.bpp, c.colors ? table : nullptr, c.colors);
        ASSERT_TRUE(original.IsOK());
        original.GetInfoHeader()->biXPelsPerMeter = 3780;
        FillPattern(original);
        FreeDirtyPicture(c.w, c.h, c.bpp);
        TDib unset(original, TDib::UnsetPixels);
        ASSERT_TRUE(unset.IsOK());
        ASSERT_EQ(unset.PackedSize(), original.PackedSize());
        const std::size_t head =
            static_cast<const BYTE*>(original.GetBits()) - reinterpret_cast<const BYTE*>(original.GetInfo());
        EXPECT_EQ(std::memcmp(unset.GetInfo(), original.GetInfo(), head), 0);
        EXPECT_EQ(unset.NumColors(), original.NumColors());
        FillPattern(unset);
        EXPECT_TRUE(SameRows(unset, original));
    }
    win32::drop_kept_big_blocks();
}

// Copies, BMP files and device bitmaps overwrite the memory they are given
// whole: after a dirty block of the same size was freed they are exact.
TEST(TDibUnsetTest, PicturesMadeFromDataAreExactInDirtyMemory) {
    TempDir dir;
    ASSERT_FALSE(dir.Path.empty());
    constexpr int kW = 1001, kH = 3000;
    TDib source(kW, kH, 24);
    ASSERT_TRUE(source.IsOK());
    FillPattern(source);
    source.GetInfoHeader()->biXPelsPerMeter = 100;

    FreeDirtyPicture(kW, kH, 24);
    TDib copy(source);
    ExpectSamePicture(source, copy);
    EXPECT_EQ(std::memcmp(copy.GetInfo(), source.GetInfo(), source.PackedSize()), 0);

    const std::string path = dir.File("big.bmp");
    ASSERT_TRUE(source.WriteFile(path.c_str()));
    FreeDirtyPicture(kW, kH, 24);
    TDib read(path.c_str());
    ExpectSamePicture(source, read);
    EXPECT_EQ(read.GetInfoHeader()->biXPelsPerMeter, 100);

    // A device bitmap comes back at 32 bits: B, G, R and a clear fourth byte.
    TBitmap bitmap(source);
    ASSERT_NE(bitmap.GetHandle(), nullptr);
    FreeDirtyPicture(kW, kH, 32);
    TDib back(bitmap);
    ASSERT_TRUE(back.IsOK());
    ASSERT_EQ(back.BitsPixel(), 32);
    bool same = true;
    for (int y = 0; y < kH && same; ++y)
        for (int x = 0; x < kW && same; ++x)
            same = std::memcmp(back.GetRow(y) + 4 * x, source.GetRow(y) + 3 * x, 3) == 0 && back.GetRow(y)[4 * x + 3] == 0;
    EXPECT_TRUE(same);
    win32::drop_kept_big_blocks();
}

// A block taken over keeps its rows; the header is written and the padding
// cleared. A block of the wrong size is given back and the picture is empty.
TEST(TDibTakeBlockTest, KeepsTheRowsAndWritesTheHeader) {
    for (const auto& [w, h] : {std::pair{7, 3}, std::pair{1001, 3000}}) {
        SCOPED_TRACE(testing::Message() << w << " x " << h);
        TDib black(w, h, 24);
        ASSERT_TRUE(black.IsOK());
        FillPattern(black);
        const std::size_t bytes = black.PackedSize();
        auto* block = static_cast<BYTE*>(win32::big_block_alloc(bytes, false));
        ASSERT_NE(block, nullptr);
        std::memset(block, 0xEE, bytes);  // header room and padding dirty
        for (int y = 0; y < h; ++y) std::memcpy(block + 40 + y * black.Pitch(), black.GetRow(y), 3 * w);
        TDib taken(block, bytes, w, h, TDib::TakeBlock);
        ASSERT_TRUE(taken.IsOK());
        EXPECT_EQ(reinterpret_cast<BYTE*>(taken.GetInfo()), block);
        EXPECT_EQ(std::memcmp(taken.GetInfo(), black.GetInfo(), bytes), 0);  // header, rows and padding
    }
    for (std::ptrdiff_t off : {-4, 4}) {
        const std::size_t bytes = 40 + 24 * 3 + off;
        auto* block = static_cast<BYTE*>(win32::big_block_alloc(bytes, false));
        ASSERT_NE(block, nullptr);
        TDib wrong(block, bytes, 7, 3, TDib::TakeBlock);  // the leak check sees the block freed
        EXPECT_FALSE(wrong.IsOK());
    }
}
