// The GIF converter class with its LZW decoder, and the ZQB format built on it.
#include <gtest/gtest.h>

#include <cstring>

#include "codecs/CGif2Bmp.h"
#include "codecs/CGifDecode.h"
#include "codecs/CParlandoBitmap.h"
#include "codecs/gif_codec.h"
#include "dib_rows.h"
#include "test_support.h"

using namespace ct;

namespace {

// Colours of a BitmapFile picture, rows from the top.
Rgb picture_rgb(const BitmapFile& bf) {
    const BITMAPINFOHEADER* h = bf.retInfoHeader();
    Rgb r;
    r.w = h->biWidth;
    r.h = h->biHeight;
    // The colour table follows the 40-byte header directly, 4 bytes per entry in the order blue,
    // green, red, unused.
    const BYTE* table = reinterpret_cast<const BYTE*>(h) + 40;
    std::size_t stride = std::size_t(dib_stride(h->biWidth, h->biBitCount));
    for (int y = 0; y < r.h; ++y)
        for (int x = 0; x < r.w; ++x) {
            // DIB rows are stored from the bottom up, so the top row is the last one in memory:
            // with 19 rows, y = 0 reads stored row 18.
            const BYTE* row = bf.retPixels() + std::size_t(r.h - 1 - y) * stride;
            std::uint32_t v = dibrows::read(row, x, h->biBitCount);
            // Up to 8 bits the value is an index into the table. Deeper pixels are taken as
            // colours already packed, red on top, which is the form the table lookup is brought
            // into.
            if (h->biBitCount <= 8) {
                const BYTE* c = table + 4 * v;
                v = std::uint32_t(c[2] << 16 | c[1] << 8 | c[0]);
            }
            r.px.push_back(v);
        }
    return r;
}

Rgb test_picture(int w, int h, int colours) {
    return make_rgb(w, h, [colours](int x, int y) {
        // The index runs from 0 to colours - 1. The factor 71 is odd, so the red bytes of up to
        // 256 indices differ and a wrong index shows up as a wrong colour.
        int i = (x * 5 + y * 3 + (x * y) % 7) % colours;
        return std::uint32_t((i * 71 % 256) << 16 | (i * 29 % 256) << 8 | (i * 13 % 256));
    });
}

TEST(CGif2Bmp, MatchesGiftopnmAtTheMapsDepth) {
    if (!have_tool("pamtogif") || !have_tool("giftopnm")) GTEST_SKIP() << "netpbm missing";
    struct Case {
        int colours, bits;
        bool interlace;
    } cases[] = {{2, 1, false}, {2, 1, true}, {16, 4, false}, {16, 4, true}, {32, 8, false}, {256, 8, true}};
    // The expected depth follows the size of the colour map, raised to a depth a DIB can have: 32
    // colours need 5 bits and so become 8.
    for (auto& c : cases) {
        TempDir dir;
        Rgb pic = test_picture(31, 19, c.colours);
        std::string gif = pamtogif(dir, pic, c.interlace, "a");
        ASSERT_FALSE(gif.empty());
        CGif2Bmp bmp(nullptr, nullptr, gif.c_str(), 0, SRCCOPY);
        ASSERT_TRUE(bmp.hasPicture()) << c.colours;
        // The unary plus passes a temporary value, since EXPECT_EQ takes its arguments by
        // reference and would otherwise bind directly to a field of the header.
        EXPECT_EQ(+bmp.retInfoHeader()->biBitCount, c.bits) << c.colours;
        // 0x40 is the interlace bit as it stands in the packed byte of the image descriptor, not a
        // plain 0 or 1.
        EXPECT_EQ(bmp.retInterlaced(), c.interlace ? 0x40 : 0);
        Rgb ref;
        ASSERT_TRUE(decode_with("giftopnm", gif, dir.path("r.ppm"), &ref));
        EXPECT_EQ(picture_rgb(bmp).px, ref.px) << c.colours << " " << c.interlace;
    }
}

TEST(CGif2Bmp, GifbuildFilesWithExtensionsLocalMapsAndTwoImages) {
    if (!have_tool("gifbuild") || !have_tool("giftopnm")) GTEST_SKIP() << "giflib tools missing";
    TempDir dir;
    // Two images on a larger screen, a graphic control and a comment
    // extension and a local map on the first image.
    std::string desc =
        "screen width 20\n"
        "screen height 16\n"
        "screen colors 4\n"
        "screen background 0\n"
        "screen map\n"
        "\trgb 0 0 0 is a\n"
        "\trgb 255 0 0 is b\n"
        "\trgb 0 255 0 is c\n"
        "\trgb 0 0 255 is d\n"
        "end\n"
        "comment\n"
        "\"first\"\n"
        "end\n"
        "graphics control\n"
        "\tdelay 1\n"
        "end\n"
        "image\n"
        "image left 2\n"
        "image top 3\n"
        "image map\n"
        "\trgb 10 20 30 is a\n"
        "\trgb 40 50 60 is b\n"
        "\trgb 70 80 90 is c\n"
        "\trgb 100 110 120 is d\n"
        "end\n"
        "image bits 10 by 9\n"
        "abcdabcdab\n"
        "bcdabcdabc\n"
        "cdabcdabcd\n"
        "dabcdabcda\n"
        "abcdabcdab\n"
        "bcdabcdabc\n"
        "cdabcdabcd\n"
        "dabcdabcda\n"
        "aaaaaaaaaa\n"
        "comment\n"
        "\"made for a test\"\n"
        "end\n"
        "graphics control\n"
        "\tdisposal mode 0\n"
        "\tdelay 5\n"
        "end\n"
        "image\n"
        "image left 0\n"
        "image top 0\n"
        "image bits 8 by 8\n"
        "abababab\n"
        "babababa\n"
        "abababab\n"
        "babababa\n"
        "abababab\n"
        "babababa\n"
        "abababab\n"
        "babababa\n";
    // The first image is 10 x 9 at (2, 3) with a map of its own, on a screen of 20 x 16. Its size
    // and colours therefore differ from those of the screen and of the second image, and a mix-up
    // of them cannot pass.
    std::vector<std::uint8_t> text(desc.begin(), desc.end());
    write_file(dir.path("d.txt"), text);
    if (run("gifbuild " + quote(dir.path("d.txt")) + " > " + quote(dir.path("d.gif"))) != 0)
        GTEST_SKIP() << "gifbuild did not take the description";
    std::string gif = dir.path("d.gif");
    CGif2Bmp bmp(nullptr, nullptr, gif.c_str(), 0, SRCCOPY);
    ASSERT_TRUE(bmp.hasPicture());
    EXPECT_EQ(+bmp.retInfoHeader()->biWidth, 10);  // the first image's own size
    EXPECT_EQ(+bmp.retInfoHeader()->biHeight, 9);
    Rgb ref;
    ASSERT_TRUE(decode_with("giftopnm", gif, dir.path("r.ppm"), &ref));
    Rgb got = picture_rgb(bmp);
    // giftopnm gives the first image alone, as this reader does.
    EXPECT_EQ(ref.w, 10);
    EXPECT_EQ(got.px, ref.px);
    BITMAPINFOHEADER info{};
    ASSERT_EQ(CGif2Bmp::RetStatus(gif.c_str(), &info), 1);
    EXPECT_EQ(info.biWidth, 10);
    EXPECT_EQ(info.biHeight, 9);
    // Four map entries are 2 bits. RetStatus reports the bits of the map as they are, without
    // raising them to a DIB depth such as 4.
    EXPECT_EQ(info.biBitCount, 2);
}

// ---- hand-made streams ------------------------------------------------------------

std::vector<std::uint8_t> gif_file(const char* sig, int w, int h, int codeSize, const std::vector<std::uint8_t>& data,
                                   bool terminate = true, int mapBits = 1) {
    std::vector<std::uint8_t> b(sig, sig + 6);
    // The packed byte holds the map size as bits less one: mapBits 1 gives 0x80 and two entries,
    // the number the loop below writes.
    std::uint8_t sd[7] = {BYTE(w), BYTE(w >> 8), BYTE(h), BYTE(h >> 8), BYTE(0x80 | (mapBits - 1)), 0, 0};
    b.insert(b.end(), sd, sd + 7);
    for (int i = 0; i < (1 << mapBits); ++i) b.push_back(BYTE(i * 100)), b.push_back(BYTE(i * 50)), b.push_back(0);
    // The image covers the whole screen from (0, 0), with neither a local map nor the interlace
    // bit.
    std::uint8_t id[10] = {',', 0, 0, 0, 0, BYTE(w), BYTE(w >> 8), BYTE(h), BYTE(h >> 8), 0};
    b.insert(b.end(), id, id + 10);
    b.push_back(BYTE(codeSize));
    if (!data.empty()) {
        // The data goes into a single sub-block, so it must not exceed 255 bytes, or the length
        // byte would wrap.
        b.push_back(BYTE(data.size()));
        b.insert(b.end(), data.begin(), data.end());
    }
    // Without this both the zero block and the trailer are left out, so the file simply stops
    // after the data.
    if (terminate) {
        b.push_back(0);
        b.push_back(';');
    }
    return b;
}

int read_cgif(const std::vector<std::uint8_t>& bytes, TempDir& dir, int keep = 0) {
    write_file(dir.path("h.gif"), bytes);
    CGif2Bmp b(nullptr, nullptr, dir.path("h.gif").c_str(), keep, SRCCOPY);
    // The answer is taken before the object goes, so callers learn whether a picture was loaded
    // but cannot look at it.
    return b.hasPicture();
}

TEST(CGif2Bmp, HeaderAndStreamTable) {
    // 8 x 8, code size 1 (clear 2, end 3): each pixel a root after a clear.
    std::vector<int> codes, widths;
    for (int i = 0; i < 64; ++i) codes.push_back(2), widths.push_back(2), codes.push_back(i & 1), widths.push_back(2);
    codes.push_back(3), widths.push_back(2);
    // 129 codes of 2 bits are 258 bits, so 33 bytes. The two cases that cut off 3 bytes keep 240
    // bits, which is 60 of the 64 pixels and no end code. The picture is then refused, whether the
    // file stops there or a zero block closes the data.
    auto ok = pack_codes(codes, widths);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        int picture;
    } cases[] = {
        {"code size 1", gif_file("GIF89a", 8, 8, 1, ok), 1},
        {"GIF88a", gif_file("GIF88a", 8, 8, 1, ok), 0},
        {"code size 0", gif_file("GIF89a", 8, 8, 0, ok), 0},
        {"code size 9", gif_file("GIF89a", 8, 8, 9, ok), 0},
        {"ends before the end code", gif_file("GIF89a", 8, 8, 1, std::vector<std::uint8_t>(ok.begin(), ok.end() - 3), false), 0},
        {"zero block before the end code", gif_file("GIF89a", 8, 8, 1, std::vector<std::uint8_t>(ok.begin(), ok.end() - 3)), 0},
        {"seven rows high", gif_file("GIF89a", 8, 7, 1, ok), 0},
        {"no image before the trailer", {'G', 'I', 'F', '8', '7', 'a', 8, 0, 8, 0, 0, 0, 0, ';'}, 0},
    };
    // The 8 x 8 and 8 x 7 cases use the same data, so the difference in their results comes from
    // the height in the headers alone.
    for (auto& c : cases) {
        TempDir dir;
        EXPECT_EQ(read_cgif(c.bytes, dir), c.picture) << c.name;
    }
}

// Runs the decoder on a bare stream, without a GIF file around it: one byte for the code size,
// then sub-blocks. In the table, code 7 lies beyond the free slot 6 and gives -2. Code 6 itself is
// legal right after 1: it stands for the previous string plus its own first pixel, here 1 1.
// Without a leading clear the decoder must start as if it had seen one, so 6 after 1 and 2 means 1
// 2.
TEST(CGifDecode, HostileCodesStayInBounds) {
    struct Case {
        const char* name;
        std::vector<int> codes, widths;
        int result;
    } cases[] = {
        // code size 2: clear 4, end 5, first free 6, width 3.
        {"above the next slot", {4, 1, 7, 5}, {3, 3, 3, 3}, -2},
        {"equal to the next slot", {4, 1, 6, 5}, {3, 3, 3, 3}, 0},
        {"no leading clear", {1, 2, 6, 5}, {3, 3, 3, 3}, 0},
        {"index 3 under 2 entries", {4, 3, 3, 3, 5}, {3, 3, 3, 3, 3}, 0},
    };
    for (auto& c : cases) {
        auto data = pack_codes(c.codes, c.widths);
        std::vector<std::uint8_t> stream = {2, BYTE(data.size())};
        stream.insert(stream.end(), data.begin(), data.end());
        // The picture is 3 x 2 with rows padded to 4 bytes, so the buffer has exactly the 8 bytes
        // needed and nothing to spare.
        std::vector<char> rows(4 * 2, 0x77);
        CGifDecode d(stream.data(), stream.data() + stream.size(), rows.data(), 3, 2, 4, 0, 1);
        EXPECT_EQ(d.Decode(), c.result) << c.name;
        if (c.result == 0) {
            // The length counts from the code size byte through the last sub-block. Here that is
            // the entire stream, as no zero block was added.
            EXPECT_EQ(d.GetCodedPixelDataBufLen(), stream.size()) << c.name;
        }
    }
    // More pixels than the picture holds: the rows past its height are dropped.
    std::vector<int> codes, widths;
    // 40 pixels are sent for a picture of 3 x 2, which holds 6. The decoder must keep reading
    // codes to reach the end code, but may store just the first two rows.
    for (int i = 0; i < 40; ++i) codes.push_back(4), widths.push_back(3), codes.push_back(1), widths.push_back(3);
    codes.push_back(5), widths.push_back(3);
    auto data = pack_codes(codes, widths);
    std::vector<std::uint8_t> stream = {2, BYTE(data.size())};
    stream.insert(stream.end(), data.begin(), data.end());
    std::vector<char> rows(4 * 2, 0);
    CGifDecode d(stream.data(), stream.data() + stream.size(), rows.data(), 3, 2, 4, 0, 8);
    EXPECT_EQ(d.Decode(), 0);
    // Rows beyond the height are neither stored nor counted, and they are not an error either, as
    // the 0 above shows.
    EXPECT_EQ(d.RowsWritten(), 2u);
    // A long run of KwKwK codes grows strings to the stack's bound.
    codes = {256};
    widths = {9};
    int next = 258, width = 9;
    codes.push_back(0), widths.push_back(9);
    for (int i = 0; i < 3000; ++i) {
        // Sending the code that is about to be defined makes each string one pixel longer than the
        // last: 258 is two pixels, 259 three, and the 3000th would be 3001. The codes end at 3257,
        // below 4096, so the table never fills and the chain is not reset.
        codes.push_back(next), widths.push_back(width);
        ++next;
        // Raised after the increment, so 511 is the last code sent in 9 bits and 512 goes out in
        // 10. From 12 bits on the width stays.
        if (next == (1 << width) && width < 12) ++width;
    }
    data = pack_codes(codes, widths);
    stream = {8};
    for (std::size_t i = 0; i < data.size(); i += 255) {
        std::size_t n = std::min<std::size_t>(255, data.size() - i);
        stream.push_back(BYTE(n));
        stream.insert(stream.end(), data.begin() + long(i), data.begin() + long(i + n));
    }
    // The strings together come to far more than the 4096 pixels of this buffer, so the limit on
    // rows is put to the test along with the length of the strings.
    std::vector<char> big(64 * 64, 0);
    CGifDecode k(stream.data(), stream.data() + stream.size(), big.data(), 64, 64, 64, 0, 8);
    EXPECT_NE(k.Decode(), 0);  // data ends (or the chain is cut) without an end code
}

TEST(CGif2Bmp, RetStatusStopsAtTheFirstImage) {
    TempDir dir;
    // A local map whose first byte is 0x21 ('!') right after the descriptor.
    std::vector<std::uint8_t> b = {'G', 'I', 'F', '8', '9', 'a', 40, 0, 30, 0, 0, 0, 0, '!', 0xF9, 4, 0, 0, 0, 0, 0,
                                   ',', 0, 0, 0, 0, 12, 0, 10, 0, 0x80 | 2};
    // The packed byte 0x82 calls for 8 map entries, filled with the byte that introduces an
    // extension. A scan that went on past the descriptor without skipping the map would take them
    // for extensions.
    for (int i = 0; i < 8; ++i) b.push_back(0x21), b.push_back(0x21), b.push_back(0x21);
    // The file ends after the code size, so the query must get by without pixel data.
    b.push_back(3);
    write_file(dir.path("s.gif"), b);
    BITMAPINFOHEADER info{};
    ASSERT_EQ(CGif2Bmp::RetStatus(dir.path("s.gif").c_str(), &info), 1);
    // 12 x 10 comes from the image descriptor, not from the screen, which is 40 x 30. The depth
    // below is the 3 bits of the local map.
    EXPECT_EQ(info.biWidth, 12);
    EXPECT_EQ(info.biHeight, 10);
    EXPECT_EQ(info.biBitCount, 3);
}

// ---- ZQB ----------------------------------------------------------------------------

TEST(Zqb, ThirtyTwoColourGifToZqbAndBack) {
    if (!have_tool("pamtogif")) GTEST_SKIP() << "pamtogif missing";
    Prompts prompts;
    TempDir dir;
    Rgb pic = test_picture(20, 12, 32);
    std::string gif = pamtogif(dir, pic, false, "z");
    CParlandoBitmap from(nullptr, nullptr, gif.c_str(), SRCCOPY);
    ASSERT_TRUE(from.hasPicture());
    // The object keeps the coded GIF data next to the decoded picture. storeToDisk needs it, as a
    // ZQB file takes that data over instead of coding the pixels anew.
    EXPECT_EQ(from.retHoldsGifData(), 1);
    std::string zqb = dir.path("z.zqb");
    ASSERT_EQ(from.storeToDisk(zqb.c_str()), FS_OK) << prompts.texts();
    auto b = read_file(zqb);
    // The fixed part has 13 bytes: signature 3, width 4, height 4, bit count and a zero byte. At 8
    // bits a table of 256 x 3 bytes follows, then two 4-byte fields, so the coded data starts at
    // 13 + 768 + 8 = 789.
    ASSERT_GT(b.size(), 13u + 768 + 8);
    EXPECT_EQ(std::memcmp(b.data(), "ZQB", 3), 0);
    EXPECT_EQ(b[3], 20);
    EXPECT_EQ(b[7], 12);
    EXPECT_EQ(b[11], 8);
    // The GIF has 32 colours but the file declares 8 bits, so the table is written in full, with
    // zeros after the first 96 bytes.
    for (std::size_t i = 13 + 3 * 32; i < 13 + 768; ++i) ASSERT_EQ(b[i], 0) << i;
    std::uint32_t flag = b[781] | b[782] << 8, len = b[785] | b[786] << 8 | b[787] << 16;
    EXPECT_EQ(flag, 0u);
    EXPECT_EQ(len, from.retCodedDataLen());
    EXPECT_EQ(b[789], 5);  // the GIF's code size
    // Nothing follows the coded data, so the length field accounts for the rest of the file
    // exactly.
    EXPECT_EQ(b.size(), 789u + len);

    CParlandoBitmap back(nullptr, nullptr, zqb.c_str(), SRCCOPY);
    ASSERT_TRUE(back.hasPicture()) << prompts.texts();
    // Going through GIF, ZQB and back loses nothing, even though the bit count in the header (8)
    // differs from the code size of the data (5).
    EXPECT_EQ(picture_rgb(back).px, pic.px);
    // Written from a ZQB (no GIF data held): 0 and nothing written.
    EXPECT_EQ(back.storeToDisk(dir.path("again.zqb").c_str()), FS_WRITEFAILED);
    EXPECT_FALSE(file_exists(dir.path("again.zqb")));
}

TEST(Zqb, InterlacedGifIsNotStored) {
    if (!have_tool("pamtogif")) GTEST_SKIP() << "pamtogif missing";
    TempDir dir;
    std::string gif = pamtogif(dir, test_picture(16, 16, 4), true, "i");
    CParlandoBitmap from(nullptr, nullptr, gif.c_str(), SRCCOPY);
    ASSERT_TRUE(from.hasPicture());
    // The GIF loads well, but its coded rows are in interlaced order, and the ZQB reader turns
    // down files whose flag is set. The store is therefore refused before a file appears.
    EXPECT_EQ(from.storeToDisk(dir.path("i.zqb").c_str()), FS_WRITEFAILED);
    EXPECT_FALSE(file_exists(dir.path("i.zqb")));
}

std::vector<std::uint8_t> zqb_bytes(int w, int h, int b, std::uint32_t flag, const std::vector<std::uint8_t>& coded,
                                    long lenDelta = 0) {
    std::vector<std::uint8_t> z = {'Z', 'Q', 'B'};
    // Width and height are 32 bits each, low byte first, unlike the 16-bit sizes of a GIF.
    for (int v : {w, h}) z.push_back(BYTE(v)), z.push_back(BYTE(v >> 8)), z.push_back(BYTE(v >> 16)), z.push_back(BYTE(v >> 24));
    z.push_back(BYTE(b));
    z.push_back(0);
    // The table has 3 << b bytes, which is three for each of 2 to the power of b colours: 12 for b
    // = 2. For b above 8 it is left out, so such a file must be refused on its header.
    for (int i = 0; i < (3 << b) && b <= 8; ++i) z.push_back(BYTE(i));
    for (int s = 0; s < 4; ++s) z.push_back(BYTE(flag >> (8 * s)));
    // lenDelta makes the length field differ from the data that really follows, so that a length
    // reaching past the end of the file can be tried.
    std::uint32_t L = std::uint32_t(long(coded.size()) + lenDelta);
    for (int s = 0; s < 4; ++s) z.push_back(BYTE(L >> (8 * s)));
    z.insert(z.end(), coded.begin(), coded.end());
    return z;
}

TEST(Zqb, HeaderTable) {
    std::vector<int> codes, widths;
    // One sub-block is enough: 129 codes of 3 bits are 49 bytes. Its length byte and the code size
    // byte go in front, as the coded part of a ZQB starts with the code size.
    for (int i = 0; i < 64; ++i) codes.push_back(4), widths.push_back(3), codes.push_back(i & 3), widths.push_back(3);
    codes.push_back(5), widths.push_back(3);
    auto data = pack_codes(codes, widths);
    std::vector<std::uint8_t> coded = {2, BYTE(data.size())};
    coded.insert(coded.end(), data.begin(), data.end());
    // A message of nullptr means that no text is checked, as with the faulty headers. The set flag
    // and undecodable data must each bring up their own message.
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        int picture;
        const char* message;
    } cases[] = {
        {"good", zqb_bytes(8, 8, 2, 0, coded), 1, nullptr},
        {"short file", {'Z', 'Q', 'B', 8, 0, 0, 0, 8}, 0, nullptr},
        {"b = 0", zqb_bytes(8, 8, 0, 0, coded), 0, nullptr},
        {"b = 9", zqb_bytes(8, 8, 9, 0, coded), 0, nullptr},
        {"width 0", zqb_bytes(0, 8, 2, 0, coded), 0, nullptr},
        {"L beyond the file", zqb_bytes(8, 8, 2, 0, coded, 100), 0, nullptr},
        {"flag 1", zqb_bytes(8, 8, 2, 1, coded), 0, "Interlaced momentan nicht unterstützt"},
        {"bad data", zqb_bytes(8, 8, 2, 0, {2, 1, 0xFF}), 0, "Error on decoding ZQB - file"},
    };
    for (auto& c : cases) {
        Prompts prompts;
        TempDir dir;
        write_file(dir.path("t.zqb"), c.bytes);
        CParlandoBitmap z(nullptr, nullptr, dir.path("t.zqb").c_str(), SRCCOPY);
        EXPECT_EQ(z.hasPicture(), c.picture) << c.name << prompts.texts();
        if (c.message) {
            EXPECT_TRUE(prompts.saw(c.message)) << c.name << prompts.texts();
            // Every box that appeared must carry this caption, not just the one with the expected
            // text.
            for (auto& box : prompts.boxes) EXPECT_EQ(box.caption, "BITMAP.DLL");
        }
    }
}

TEST(Zqb, ResourcesAndStoreTargets) {
    Prompts prompts;
    TempDir dir;
    std::vector<int> codes, widths;
    for (int i = 0; i < 64; ++i) codes.push_back(4), widths.push_back(3), codes.push_back(1), widths.push_back(3);
    codes.push_back(5), widths.push_back(3);
    auto data = pack_codes(codes, widths);
    std::vector<std::uint8_t> coded = {2, BYTE(data.size())};
    coded.insert(coded.end(), data.begin(), data.end());
    HMODULE mod = win32::register_module("zqb-test");
    win32::register_raw(mod, "ZQB_BITMAP", "TILES", zqb_bytes(8, 8, 2, 0, coded));
    // Five bytes stop in the middle of the width, short of the 13-byte fixed part, so the length
    // of the resource has to be checked before its header is read.
    win32::register_raw(mod, "ZQB_BITMAP", "SHORT", {'Z', 'Q', 'B', 8, 0});
    // Here the first argument names the resource and the third is the module. The file constructor
    // used elsewhere has a null name and the path in third place.
    CParlandoBitmap good("TILES", nullptr, mod, SRCCOPY);
    EXPECT_TRUE(good.hasPicture());
    CParlandoBitmap missing("NOPE", nullptr, mod, SRCCOPY);
    EXPECT_FALSE(missing.hasPicture());
    CParlandoBitmap cut("SHORT", nullptr, mod, SRCCOPY);
    EXPECT_FALSE(cut.hasPicture());

    // The extension picks the format. One that is not known gives FS_NOPICTURE even though a
    // picture is loaded, while .gif is recognised but refused with a message.
    EXPECT_EQ(good.storeToDisk(dir.path("x.txt").c_str()), FS_NOPICTURE);
    EXPECT_EQ(good.storeToDisk(dir.path("x.gif").c_str()), FS_WRITEFAILED);
    EXPECT_TRUE(prompts.saw("Not supported"));
    EXPECT_EQ(good.storeToDisk(dir.path("x.zqb").c_str()), FS_WRITEFAILED);  // holds no GIF data
    EXPECT_FALSE(file_exists(dir.path("x.zqb")));
    // BMP is written from the decoded pixels, so it works without the coded GIF data that the ZQB
    // store asks for.
    EXPECT_EQ(good.storeToDisk(dir.path("x.bmp").c_str()), FS_OK);
    CParlandoBitmap bmp(nullptr, nullptr, dir.path("x.bmp").c_str(), SRCCOPY);
    EXPECT_TRUE(bmp.hasPicture());
    // A picture loaded from a BMP has no coded data either, so it cannot become a ZQB, and the
    // failed attempt must not leave a file.
    EXPECT_EQ(bmp.storeToDisk(dir.path("y.zqb").c_str()), FS_WRITEFAILED);
    EXPECT_FALSE(file_exists(dir.path("y.zqb")));
}

}  // namespace
