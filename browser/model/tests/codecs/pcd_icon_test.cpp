// Photo-CD packs and icon files.
#include <gtest/gtest.h>

#include <cstring>

#include "codecs/pcd_icon.h"
#include "test_support.h"
#include "win32/icon.h"

using namespace ct;

namespace {

// A pack whose picture at every resolution has luma y and chroma c1, c2.
std::vector<std::uint8_t> pcd_pack(int y, int c1, int c2, int attribute, std::size_t size = 196608 + 768 * 3 * 256) {
    // The default size is 196608 + 256 row pairs * 2304 bytes = 786432, which ends exactly where
    // the largest picture ends.
    std::vector<std::uint8_t> b(size, 0);
    std::memcpy(&b[2048], "PCD_IPI", 7);
    struct R {
        std::size_t off;
        int rows, len;
    } rs[] = {{8192, 128, 192}, {47104, 256, 384}, {196608, 512, 768}};
    // The pictures do not overlap: the first ends at 8192 + 64 * 576 = 45056, the second at 47104
    // + 128 * 1152 = 194560. The attribute byte at 194635 lies in the gap before the third, so no
    // fill overwrites it.
    for (auto& r : rs)
        for (int p = 0; p < r.rows / 2; ++p) {
            // Two picture rows share 3 * len bytes: two full luma rows, then one half-width row of
            // c1 and one of c2.
            std::size_t at = r.off + std::size_t(p) * 3 * std::size_t(r.len);
            // A caller may ask for a shorter pack; row pairs that do not fit whole are left out
            // instead of written past the vector.
            if (at + 3 * std::size_t(r.len) > b.size()) break;
            std::memset(&b[at], y, 2 * std::size_t(r.len));
            std::memset(&b[at + 2 * std::size_t(r.len)], c1, std::size_t(r.len / 2));
            std::memset(&b[at + 2 * std::size_t(r.len) + std::size_t(r.len / 2)], c2, std::size_t(r.len / 2));
        }
    if (b.size() > 194635) b[194635] = BYTE(attribute);
    return b;
}

TEST(Pcd, ResolutionsTurningAndColours) {
    struct Case {
        int resolution, attribute, w, h;
    } cases[] = {{0, 0, 192, 128}, {1, 0, 384, 256}, {1, 1, 256, 384}, {2, 0, 768, 512}};
    for (auto& c : cases) {
        TempDir dir;
        write_file(dir.path("a.pcd"), pcd_pack(100, 156, 137, c.attribute));
        // The codec keeps its settings between calls, so each case resets it first and then sets
        // its resolution; the other order could lose the setting.
        pcdCodec().reset();
        SetPcdResolution(c.resolution);
        HGLOBAL dib = ReadPcdFile(dir.path("a.pcd").c_str(), 0);
        ASSERT_NE(dib, nullptr) << c.resolution;
        EXPECT_EQ(dib_width(dib), c.w);
        EXPECT_EQ(dib_height(dib), c.h);
        EXPECT_EQ(dib_bpp(dib), 24);
        EXPECT_EQ(dib_rgb(dib, 0, 0), 0x878787u);  // 135, 135, 135
        EXPECT_EQ(dib_rgb(dib, c.w - 1, c.h - 1), 0x878787u);
        GlobalFree(dib);
    }
    BYTE r, g, b;
    // Chroma 156, 137 is neutral, giving equal channels. Luma 100 gave 135, so luma 200 would land
    // near 270 and is held at 255.
    PcdPixel(200, 156, 137, &r, &g, &b);
    EXPECT_EQ(r, 255);
    EXPECT_EQ(g, 255);
    EXPECT_EQ(b, 255);
    // Zero chroma lies 156 and 137 below neutral: red and blue would go negative and are held at
    // 0, while green subtracts its chroma terms and so rises.
    PcdPixel(0, 0, 0, &r, &g, &b);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(g, 194);  // 0.4302726 * 156 + 0.9271435 * 137 = 194.1, truncated
}

TEST(Pcd, RefusedFiles) {
    TempDir dir;
    auto pack = pcd_pack(100, 156, 137, 0);
    pack[2048] = 'X';
    write_file(dir.path("n.pcd"), pack);
    EXPECT_EQ(ReadPcdFile(dir.path("n.pcd").c_str(), 0), nullptr);
    // Only the largest picture needs bytes beyond 200000; the two smaller ones end by 194560 and
    // would still fit.
    SetPcdResolution(2);
    write_file(dir.path("s.pcd"), pcd_pack(100, 156, 137, 0, 200000));  // too short for Base
    EXPECT_EQ(ReadPcdFile(dir.path("s.pcd").c_str(), 0), nullptr);
    // The pack is whole here, so the resolution outside 0 to 2 is the only reason for the refusal.
    SetPcdResolution(7);
    write_file(dir.path("r.pcd"), pcd_pack(100, 156, 137, 0));
    EXPECT_EQ(ReadPcdFile(dir.path("r.pcd").c_str(), 0), nullptr);
    EXPECT_EQ(ExportPcdFile(dir.path("x.pcd").c_str(), nullptr), 0);
    EXPECT_FALSE(file_exists(dir.path("x.pcd")));
    pcdCodec().reset();
}

// An icon file whose first image is w x h at `bpp` bits.
std::vector<std::uint8_t> ico_file(int w, int h, int bpp, int type = 1, int count = 1, int headerSize = 40) {
    int colors = bpp <= 8 ? 1 << bpp : 0;
    // Rows of both bitmaps are padded to four bytes: 32 pixels at 4 bits take 16 bytes, their mask
    // 4. The 32x32 image block is then 40 + 64 + 20 * 32 = 744 bytes.
    std::size_t xs = std::size_t(dib_stride(w, bpp)), as = std::size_t(dib_stride(w, 1));
    std::size_t size = 40 + 4 * std::size_t(colors) + (xs + as) * std::size_t(h);
    std::vector<std::uint8_t> b;
    b.reserve(22 + size);
    for (BYTE v : {BYTE(0), BYTE(0), BYTE(type), BYTE(0), BYTE(count), BYTE(0)}) b.push_back(v);
    // Width, height and colour count are single bytes here, so 300 is stored as 44 and 256 as 0;
    // the bitmap header below carries the full width.
    std::uint8_t e[16] = {BYTE(w), BYTE(h), BYTE(colors), 0, 1, 0, BYTE(bpp), 0};
    e[8] = BYTE(size), e[9] = BYTE(size >> 8), e[10] = BYTE(size >> 16);
    e[12] = 22;
    b.insert(b.end(), e, e + 16);
    BITMAPINFOHEADER bi{};
    // Only the stated size changes with headerSize; 40 header bytes are written in any case.
    bi.biSize = DWORD(headerSize);
    bi.biWidth = w;
    // An icon's bitmap header counts the XOR and AND rows together, hence twice the height.
    bi.biHeight = 2 * h;
    bi.biPlanes = 1;
    bi.biBitCount = WORD(bpp);
    const BYTE* p = reinterpret_cast<const BYTE*>(&bi);
    b.insert(b.end(), p, p + 40);
    // Palette bytes go blue, green, red, zero, so index 1 is blue 16 and red 239.
    for (int i = 0; i < colors; ++i) b.push_back(BYTE(i * 16)), b.push_back(0), b.push_back(BYTE(255 - i * 16)), b.push_back(0);
    for (int y = 0; y < h; ++y)  // bottom-up XOR rows: index = (column / 2) % colours
        for (std::size_t x = 0; x < xs; ++x) b.push_back(bpp == 4 ? BYTE(((x % 8) << 4) | (x % 8)) : BYTE(x));
    for (int y = 0; y < h; ++y)  // AND: the bottom row transparent
        for (std::size_t x = 0; x < as; ++x) b.push_back(y == 0 ? 0xFF : 0x00);
    return b;
}

TEST(Icons, ReadIconImageChecks) {
    TempDir dir;
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        bool image;
    } cases[] = {
        {"16 colours 32x32", ico_file(32, 32, 4), true},
        {"cursor", ico_file(32, 32, 4, 2), false},
        {"no images", ico_file(32, 32, 4, 1, 0), false},
        {"short", {0, 0, 1, 0, 1}, false},
    };
    for (auto& c : cases) {
        write_file(dir.path("i.ico"), c.bytes);
        HGLOBAL img = ReadIconImage(dir.path("i.ico").c_str());
        EXPECT_EQ(img != nullptr, c.image) << c.name;
        if (img) {
            EXPECT_EQ(GlobalSize(img), c.bytes.size() - 22);
            GlobalFree(img);
        }
    }
    auto big = ico_file(32, 32, 4);
    // Byte 10 of the file's entry is the third size byte: 744 becomes 66280, while the file has
    // only 766 bytes.
    big[6 + 10] = 1;  // size 65536 and more
    write_file(dir.path("b.ico"), big);
    EXPECT_EQ(ReadIconImage(dir.path("b.ico").c_str()), nullptr);
    auto past = ico_file(32, 32, 4);
    // The offset becomes 240, and 240 + 744 = 984 runs past the file's 766 bytes.
    past[6 + 12] = 0xF0;  // offset beyond the file
    write_file(dir.path("p.ico"), past);
    EXPECT_EQ(ReadIconImage(dir.path("p.ico").c_str()), nullptr);
}

TEST(Icons, IconHandlesFromImages) {
    TempDir dir;
    // The count is taken before the first load and compared at the end, so an icon left behind by
    // a refused load shows up too.
    int alive = win32::icons_alive();
    write_file(dir.path("i.ico"), ico_file(32, 32, 4));
    HICON icon = LoadIconFile(dir.path("i.ico").c_str(), nullptr);
    ASSERT_NE(icon, nullptr);
    win32::IconImage img;
    ASSERT_TRUE(win32::icon_image(icon, &img));
    EXPECT_EQ(img.width, 32);
    EXPECT_EQ(img.height, 32);
    // Top row: not masked; pixel 2 has index 1 -> (red 239, green 0, blue 16).
    EXPECT_EQ(img.mask[0], 0);
    EXPECT_EQ(img.bgra[4 * 2 + 2], 239);
    EXPECT_EQ(img.bgra[4 * 2 + 0], 16);
    // The file's bottom AND row is the icon's last row.
    EXPECT_EQ(img.mask[31 * 32], 1);
    EXPECT_EQ(img.mask[30 * 32], 0);
    EXPECT_TRUE(DestroyIcon(icon));
    // Larger than 32: the mask is taken at its own width.
    write_file(dir.path("w.ico"), ico_file(48, 40, 8));
    icon = LoadIconFile(dir.path("w.ico").c_str(), nullptr);
    ASSERT_NE(icon, nullptr);
    ASSERT_TRUE(win32::icon_image(icon, &img));
    EXPECT_EQ(img.width, 48);
    EXPECT_EQ(img.height, 40);
    EXPECT_EQ(img.mask[39 * 48 + 47], 1);
    DestroyIcon(icon);
    // Refused images.
    for (auto bytes : {ico_file(32, 32, 4, 1, 1, 108), ico_file(32, 32, 16), ico_file(300, 32, 8)}) {
        write_file(dir.path("x.ico"), bytes);
        EXPECT_EQ(LoadIconFile(dir.path("x.ico").c_str(), nullptr), nullptr);
    }
    auto cut = ico_file(32, 32, 4);
    // 744 is 0x2E8, so taking 100 from the low byte gives 644 without a borrow. The file shrinks
    // equally, so entry and file still agree and only the missing rows can cause the refusal.
    cut[6 + 8] = BYTE(cut[6 + 8] - 100);  // the image block shorter than its rows
    cut.resize(cut.size() - 100);
    write_file(dir.path("c.ico"), cut);
    EXPECT_EQ(LoadIconFile(dir.path("c.ico").c_str(), nullptr), nullptr);
    EXPECT_EQ(win32::icons_alive(), alive);
    BITMAPINFOHEADER h{};
    h.biSize = 40;
    h.biBitCount = 4;
    EXPECT_EQ(IconColorCount(&h), 16);
    // A nonzero biClrUsed takes precedence over the count that the depth implies.
    h.biClrUsed = 5;
    EXPECT_EQ(IconColorCount(&h), 5);
    h.biClrUsed = 0;
    h.biBitCount = 24;
    EXPECT_EQ(IconColorCount(&h), 0);
}

}  // namespace
