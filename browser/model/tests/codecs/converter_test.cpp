// The converters by extension: dispatch, the two picture forms, exports and
// the metafile export with dialog 1539; end to end over every format.
#include <gtest/gtest.h>

#include <cstring>

#include "codecs/CBrennFmt2Bmp.h"
#include "codecs/gif_codec.h"
#include "codecs/jpeg_export.h"
#include "codecs/pcd_icon.h"
#include "codecs/pcx_codec.h"
#include "codecs/tiff_codec.h"
#include "dialog_support.h"
#include "dibtool.h"
#include "test_support.h"

using namespace ct;

namespace {

// Opens the protected conversions.
class Probe : public CBrennFmt2Bmp {
public:
    using CBrennFmt2Bmp::CBrennFmt2Bmp;
    int toBitmapFile(HGLOBAL dib) { return convertDIBToBitmapFile(dib); }
    int toDib() { return convertBitmapFileToDIB(); }
    // As the browser's thumbnail class does for metafiles.
    int readMeta(int w, int h, BitmapTyp typ) {
        // Size and type are set ahead of getData(), and its result is put into picturePresent by
        // hand because the call bypasses the constructor's own reading.
        setBmpSizeAndTyp(w, h, typ, 0xC0C0C0);
        picturePresent = CMeta2Bmp::getData();
        return picturePresent;
    }
};

// The casts wrap at 256. As 17 is odd, the green part differs for all 256 indices, so no two
// entries are the same colour and a mixed-up index shows in the comparison.
std::vector<RGBQUAD> colours(int n) {
    std::vector<RGBQUAD> p(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) p[std::size_t(i)] = RGBQUAD{BYTE(i * 41 + 3), BYTE(i * 17), BYTE(255 - i * 9), 0};
    return p;
}

// Makes a test picture; the caller frees the block. The default width of 19 is not a multiple of
// 4, so the rows need padding at each depth: 19 bytes become 20 at 8 bits, 57 become 60 at 24
// bits.
HGLOBAL picture(int bpp, int w = 19, int h = 11) {
    if (bpp == 24)
        return make_dib(w, h, 24, {}, [](int x, int y) { return std::uint32_t((x * 13) << 16 | (y * 21) << 8 | (x ^ y)); });
    int n = 1 << bpp;
    // The index grows by 1 per column and 2 per row, so shifted or flipped rows do not go
    // unnoticed.
    return make_dib(w, h, bpp, colours(n), [n](int x, int y) { return std::uint32_t((x + 2 * y) % n); });
}

class Converters : public ::testing::Test {
protected:
    void SetUp() override {
        // Codec and metafile export settings outlive a test, so each one starts by resetting them.
        reset_codec_settings();
        wmfExport().reset();
    }
    Prompts prompts;
    TempDir dir;
    // Writes `dib` in the format of the name's extension.
    std::string write_as(HGLOBAL dib, const std::string& name) {
        // The name must contain a dot. An extension without a branch below writes no file, though
        // the path is still returned.
        std::string path = dir.path(name);
        std::string ext = name.substr(name.rfind('.'));
        for (auto& c : ext) c = char(std::tolower(c));
        if (ext == ".bmp" || ext == ".tmb") StoreDibFile(path.c_str(), dib);
        else if (ext == ".gif") WriteGifFile(path.c_str(), dib, GifExportOptions{});
        else if (ext == ".pcx") WritePcxFile(path.c_str(), dib, PcxExportOptions{});
        else if (ext == ".tif") {
            TiffExportOptions o;
            WriteTiffFile(path.c_str(), dib, o);
        } else if (ext == ".jpg") {
            // RunCjpeg reads a file, so the picture goes through a BMP in the same directory
            // first.
            std::string bmp = dir.path("src_for_jpg.bmp");
            StoreDibFile(bmp.c_str(), dib);
            // argv needs writable strings that live through the call, hence the array of
            // std::string, and a closing null pointer.
            std::string a[] = {"cjpeg", bmp, path};
            char* argv[] = {a[0].data(), a[1].data(), a[2].data(), nullptr};
            RunCjpeg(3, argv);
        }
        return path;
    }
};

// The picture of a converter as RGB.
Rgb held(CBrennFmt2Bmp& c) {
    // Drops the 14 bytes of the BITMAPFILEHEADER. What remains is a packed DIB: info header,
    // colour table and pixels. The converter must hold a picture.
    HGLOBAL dib = GlobalAlloc(GHND, c.retBlockSize() - 14);
    std::memcpy(GlobalLock(dib), reinterpret_cast<const BYTE*>(c.retFileHeader()) + 14, c.retBlockSize() - 14);
    GlobalUnlock(dib);
    Rgb r = dib_to_rgb(dib);
    GlobalFree(dib);
    return r;
}

// The extension is matched by its spelling: all capitals or all small letters are read, while
// mixed case, longer forms and a missing extension are not.
TEST_F(Converters, DispatchBySpelling) {
    HGLOBAL dib = picture(8);
    // write_as has no branch for this format, so the file is built by hand: the mark at offset
    // 2048, zeros up to 196608 and 128 in the remaining 3392 bytes.
    std::vector<std::uint8_t> pcd(196608, 0);
    std::memcpy(&pcd[2048], "PCD_IPI", 7);
    pcd.resize(200000, 128);
    struct Case {
        const char* name;
        int read;
    } cases[] = {{"a.BMP", 1}, {"a.bmp", 1}, {"a.TMB", 1}, {"a.tmb", 1}, {"a.GIF", 1}, {"a.gif", 1},  {"a.PCX", 1},
                 {"a.pcx", 1}, {"a.TIF", 1}, {"a.tif", 1}, {"a.JPG", 1}, {"a.jpg", 1}, {"a.PCD", 1},  {"a.pcd", 1},
                 {"b.Bmp", 0}, {"b.Gif", 0}, {"b.tiff", 0}, {"b.jpeg", 0}, {"b", 0}};
    for (auto& c : cases) {
        std::string name = c.name;
        std::string path;
        std::string lower = name;
        for (auto& ch : lower) ch = char(std::tolower(ch));
        if (lower.find(".pcd") != std::string::npos) {
            path = dir.path(name);
            write_file(path, pcd);
        } else if (c.read) {
            path = write_as(dib, name);
        } else {
            path = dir.path(name);
            std::string real = write_as(dib, "real.bmp");
            // The refused names get the bytes of a valid BMP, so nothing but the name can cause
            // the refusal.
            write_file(path, read_file(real));
        }
        CBrennFmt2Bmp conv(nullptr, nullptr, path.c_str(), SRCCOPY, 0, 0);
        EXPECT_EQ(conv.hasPicture(), c.read) << c.name << prompts.texts();
        if (c.read) {
            EXPECT_NE(conv.retCodecDib(), nullptr) << c.name;
        } else {
            EXPECT_EQ(conv.storeToDisk(dir.path("t.bmp").c_str()), FS_NOPICTURE) << c.name;
        }
    }
    // Targets of other spellings write nothing.
    std::string src = write_as(dib, "s.bmp");
    // The source is good here, so each failure comes from the target. The pcd format is among
    // them: it can be read but not written.
    CBrennFmt2Bmp conv(nullptr, nullptr, src.c_str(), SRCCOPY, 0, 0);
    for (const char* t : {"x.Bmp", "x.Gif", "x.tiff", "x.jpeg", "x.zqb", "x.pcd"})
        EXPECT_EQ(conv.storeToDisk(dir.path(t).c_str()), FS_WRITEFAILED) << t;
    EXPECT_EQ(conv.storeToDisk(dir.path("missing/x.bmp").c_str()), FS_WRITEFAILED);
    GlobalFree(dib);
}

TEST_F(Converters, IconsReadWithoutPictureAndNeverWrite) {
    // The 6-byte icon header and the start of the one directory entry: 8 x 8, one plane, 24 bits.
    std::vector<std::uint8_t> ico = {0, 0, 1, 0, 1, 0, 8, 8, 0, 0, 1, 0, 24, 0};
    // 264 bytes: the info header, 8 colour rows of 24 bytes and 8 mask rows padded to 4 bytes.
    std::uint32_t size = 40 + 8 * 24 + 8 * 4;
    for (int s = 0; s < 4; ++s) ico.push_back(BYTE(size >> (8 * s)));
    // The image data starts at 22, behind the 6-byte header and the 16-byte entry, written low
    // byte first.
    for (int s = 0; s < 4; ++s) ico.push_back(BYTE(22 >> (8 * s)));
    // The height is 16 for an 8-row icon because colour rows and mask rows are counted together.
    BITMAPINFOHEADER bi{40, 8, 16, 1, 24, 0, 0, 0, 0, 0, 0};
    ico.insert(ico.end(), reinterpret_cast<BYTE*>(&bi), reinterpret_cast<BYTE*>(&bi) + 40);
    ico.resize(22 + size, 0x40);
    write_file(dir.path("i.ico"), ico);
    CBrennFmt2Bmp conv(nullptr, nullptr, dir.path("i.ico").c_str(), SRCCOPY, 0, 0);
    EXPECT_EQ(conv.hasPicture(), 1);
    // An icon counts as a picture and has a codec DIB, but no bitmap file block. The refused
    // stores below follow from that.
    EXPECT_EQ(conv.GetMemHandle(), nullptr);
    EXPECT_NE(conv.retCodecDib(), nullptr);
    for (const char* t : {"x.bmp", "x.gif", "x.pcx", "x.tif", "x.jpg", "x.pcd"})
        EXPECT_EQ(conv.storeToDisk(dir.path(t).c_str()), FS_WRITEFAILED) << t;
    // Only the icon itself is left, so no failed store has created a target.
    EXPECT_EQ(list_dir(dir.dir()).size(), 1u);
    HDC dc = CreateCompatibleDC(nullptr);
    conv.showAt(dc, 0, 0);  // harmless without picture
    DeleteDC(dc);
}

// The fifth constructor argument decides whether the codec DIB is dropped after reading. GIF, PCX
// and TIFF exports need it, while BMP and JPEG work without it.
TEST_F(Converters, DroppedCodecDibLimitsTheExports) {
    HGLOBAL dib = picture(8);
    std::string src = write_as(dib, "s.bmp");
    CBrennFmt2Bmp conv(nullptr, nullptr, src.c_str(), SRCCOPY, 1, 0);
    ASSERT_TRUE(conv.hasPicture());
    EXPECT_EQ(conv.retCodecDib(), nullptr);
    for (const char* t : {"x.gif", "x.pcx", "x.tif"}) EXPECT_EQ(conv.storeToDisk(dir.path(t).c_str()), FS_WRITEFAILED) << t;
    EXPECT_TRUE(prompts.boxes.empty()) << prompts.texts();  // the exports are not called
    EXPECT_EQ(conv.storeToDisk(dir.path("x.bmp").c_str()), FS_OK);
    jpegCodec().quality = 80;
    EXPECT_EQ(conv.storeToDisk(dir.path("y.jpg").c_str()), FS_OK);
    EXPECT_TRUE(file_exists(dir.path("y.jpg")));
    // Kept, the exports work.
    CBrennFmt2Bmp keep(nullptr, nullptr, src.c_str(), SRCCOPY, 0, 0);
    for (const char* t : {"k.gif", "k.pcx", "k.tif"}) EXPECT_EQ(keep.storeToDisk(dir.path(t).c_str()), FS_OK) << t;
    GlobalFree(dib);
}

TEST_F(Converters, PictureFormsRoundTripAndRefusals) {
    // Each depth goes from DIB to file form and back; the pixels must match after both steps.
    for (int bpp : {1, 4, 8, 24}) {
        HGLOBAL dib = picture(bpp);
        Probe p;
        ASSERT_EQ(p.toBitmapFile(dib), 1) << bpp;
        EXPECT_EQ(held(p).px, dib_to_rgb(dib).px) << bpp;
        ASSERT_EQ(p.toDib(), 1);
        EXPECT_EQ(dib_to_rgb(p.retCodecDib()).px, dib_to_rgb(dib).px) << bpp;
        GlobalFree(dib);
    }
    Probe p;
    HGLOBAL sixteen = make_dib(8, 8, 16, {}, [](int, int) { return 0u; });
    HGLOBAL thirty2 = make_dib(8, 8, 32, {}, [](int, int) { return 0u; });
    EXPECT_EQ(p.toBitmapFile(sixteen), 0);
    EXPECT_EQ(p.toBitmapFile(thirty2), 0);
    HGLOBAL v4 = picture(8);
    // A header size other than 40 must be refused even though the rest of the block is valid.
    static_cast<BITMAPINFOHEADER*>(GlobalLock(v4))->biSize = 108;
    GlobalUnlock(v4);
    EXPECT_EQ(p.toBitmapFile(v4), 0);
    // Header and 256-entry table are complete, but 10 pixel bytes follow where 16 x 16 at 8 bits
    // needs 256.
    HGLOBAL shortBlock = GlobalAlloc(GHND, 40 + 1024 + 10);
    auto* h = static_cast<BITMAPINFOHEADER*>(GlobalLock(shortBlock));
    *h = BITMAPINFOHEADER{40, 16, 16, 1, 8, 0, 0, 0, 0, 0, 0};
    GlobalUnlock(shortBlock);
    EXPECT_EQ(p.toBitmapFile(shortBlock), 0);
    for (HGLOBAL g : {sixteen, thirty2, v4, shortBlock}) GlobalFree(g);
    // An RLE8 BMP becomes the expanded picture.
    std::vector<std::uint8_t> rle = {4, 5, 4, 6, 0, 0};  // 8 x 8: the bottom row 5 5 5 5 6 6 6 6
    for (int row = 1; row < 8; ++row) rle.insert(rle.end(), {4, 7, 4, 7, 0, 0});
    rle.push_back(0);
    rle.push_back(1);
    // The pixel offset is 54 + 4 * 256 = 1078, which is 14 + 40 + 1024 bytes of headers and table.
    std::vector<std::uint8_t> bmp = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 4, 0, 0};
    BITMAPINFOHEADER bi{40, 8, 8, 1, 8, BI_RLE8, DWORD(rle.size()), 2953, 2953, 0, 0};
    bmp.insert(bmp.end(), reinterpret_cast<BYTE*>(&bi), reinterpret_cast<BYTE*>(&bi) + 40);
    // A grey table in which entry i has the colour i, i, i, so index 5 is read back as 0x050505.
    for (int i = 0; i < 256; ++i) bmp.push_back(BYTE(i)), bmp.push_back(BYTE(i)), bmp.push_back(BYTE(i)), bmp.push_back(0);
    bmp.insert(bmp.end(), rle.begin(), rle.end());
    write_file(dir.path("r.bmp"), bmp);
    HGLOBAL loaded = LoadDibFile(dir.path("r.bmp").c_str());
    ASSERT_NE(loaded, nullptr);
    Probe q;
    ASSERT_EQ(q.toBitmapFile(loaded), 1);
    // The unary plus makes a copy of the field, so the macro binds no reference into the header.
    EXPECT_EQ(+q.retInfoHeader()->biCompression, BI_RGB);
    Rgb r = held(q);
    EXPECT_EQ(r.at(0, 7), 0x050505u);  // bottom row first in the file
    // Column 5 lies in the second run of the bottom row, columns 4 to 7.
    EXPECT_EQ(r.at(5, 7), 0x060606u);
    EXPECT_EQ(r.at(7, 0), 0x070707u);
    GlobalFree(loaded);
}

// Reads, stores and reads again for each pair of formats. All four keep pixels exactly, so the
// result is compared with the source DIB without tolerance.
TEST_F(Converters, EveryReadableToEveryWritable) {
    const char* readable[] = {"bmp", "gif", "pcx", "tif"};
    const char* writable[] = {"bmp", "gif", "pcx", "tif"};
    for (int bpp : {1, 4, 8, 24})
        for (const char* from : readable)
            for (const char* to : writable) {
                // GIF holds at most 256 colours, so a 24-bit picture would not come back
                // unchanged.
                if (bpp == 24 && (std::string(from) == "gif" || std::string(to) == "gif")) continue;  // reduced
                HGLOBAL dib = picture(bpp, 21, 9);
                Rgb want = dib_to_rgb(dib);
                std::string src = write_as(dib, std::string("s") + std::to_string(bpp) + "." + from);
                CBrennFmt2Bmp a(nullptr, nullptr, src.c_str(), SRCCOPY, 0, 0);
                ASSERT_TRUE(a.hasPicture()) << from << bpp << prompts.texts();
                // The name carries depth, source and target format, so each round writes a file of
                // its own.
                std::string target = dir.path(std::string("t") + std::to_string(bpp) + from + "." + to);
                ASSERT_EQ(a.storeToDisk(target.c_str()), FS_OK) << from << "->" << to << bpp << prompts.texts();
                CBrennFmt2Bmp b(nullptr, nullptr, target.c_str(), SRCCOPY, 0, 0);
                ASSERT_TRUE(b.hasPicture()) << to;
                EXPECT_EQ(held(b).px, want.px) << from << "->" << to << " at " << bpp;
                GlobalFree(dib);
            }
    // A grey JPEG source written as BMP keeps its grey table.
    HGLOBAL dib = picture(24, 16, 16);
    std::string jpg = write_as(dib, "j.jpg");
    CBrennFmt2Bmp j(nullptr, nullptr, jpg.c_str(), SRCCOPY, 0, 0);
    ASSERT_TRUE(j.hasPicture());
    // Only success is checked: JPEG is lossy, so the pixels cannot be compared with the source.
    EXPECT_EQ(j.storeToDisk(dir.path("j.pcx").c_str()), FS_OK);
    EXPECT_EQ(j.storeToDisk(dir.path("j.bmp").c_str()), FS_OK);
    GlobalFree(dib);
}

// A placeable metafile of 200 x 100 units with one black rectangle.
std::vector<std::uint8_t> wmf(bool placeable = true) {
    std::vector<std::uint8_t> b;
    auto u16 = [&](unsigned v) { b.push_back(BYTE(v)), b.push_back(BYTE(v >> 8)); };
    auto u32 = [&](std::uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
    // The key that marks a placeable metafile, or another value to test the refusal.
    u32(placeable ? 0x9AC6CDD7u : 0x12345678u);
    u16(0);
    // The box as left, top, right, bottom; the next word is the units per inch.
    u16(0), u16(0), u16(200), u16(100);
    u16(96);
    u32(0);
    // The checksum stays 0, and the test still expects the file to be read.
    u16(0);
    // METAHEADER + RECTANGLE + EOF (sizes in words).
    const unsigned words = 9 + 7 + 3;
    u16(1), u16(9), u16(0x300), u32(words), u16(0), u32(7), u16(0);
    // Record parameters are stored in reverse: bottom 80, right 150, top 20, left 50.
    u32(7), u16(0x041B), u16(80), u16(150), u16(20), u16(50);
    u32(3), u16(0);
    return b;
}

TEST_F(Converters, MetafileToBmpWithDialog1539) {
    DialogScript script;
    write_file(dir.path("pic.wmf"), wmf());
    Probe conv(nullptr, nullptr, dir.path("pic.wmf").c_str(), SRCCOPY, 0, 0);
    EXPECT_FALSE(conv.hasPicture());  // no row for ".wmf" in the table
    ASSERT_EQ(conv.readMeta(64, 48, BT_24), 1);
    // Cancel: 1, nothing written.
    script.then([](HWND d) {
        // The dialog opens with 640 x 480 and the 8-bit choice, whatever size readMeta was given.
        EXPECT_EQ(item_int(d, 1033), 640);
        EXPECT_EQ(item_int(d, 123), 480);
        EXPECT_EQ(IsDlgButtonChecked(d, 1036), BST_CHECKED);
        click(d, IDCANCEL);
    });
    // Cancelling counts as success, so the missing file is what shows that nothing was stored.
    EXPECT_EQ(conv.storeToDisk(dir.path("c.bmp").c_str()), FS_OK);
    EXPECT_EQ(script.title, "Convert <pic.wmf> to Size/Colors");
    EXPECT_FALSE(file_exists(dir.path("c.bmp")));
    for (int depth : {24, 8}) {
        // The script is queued before storeToDisk, because the dialog runs inside that call.
        script.then([depth](HWND d) {
            SetDlgItemText(d, 1033, "100");
            SetDlgItemText(d, 123, "50");
            click(d, depth == 24 ? 1037 : 1036);
            click(d, IDOK);
        });
        std::string out = dir.path("o" + std::to_string(depth) + ".bmp");
        ASSERT_EQ(conv.storeToDisk(out.c_str()), FS_OK) << prompts.texts();
        BITMAPINFOHEADER info{};
        ASSERT_EQ(BitmapFile::RetStatus(out.c_str(), &info), 1);
        EXPECT_EQ(info.biWidth, 100);
        EXPECT_EQ(info.biHeight, 50);
        EXPECT_EQ(info.biBitCount, depth);
        // A second opinion from an outside decoder, skipped where the tool is not installed.
        if (have_tool("bmptopnm")) {
            Rgb r;
            ASSERT_TRUE(decode_with("bmptopnm", out, dir.path("o.ppm"), &r));
            EXPECT_EQ(r.w, 100);
            EXPECT_EQ(r.h, 50);
        }
        // The store made the target the object's path: read the metafile anew.
        conv.setFileName(dir.path("pic.wmf").c_str());
        ASSERT_EQ(conv.readMeta(64, 48, BT_24), 1);
    }
    // 0 x 0: 6 and no file.
    script.then([](HWND d) {
        SetDlgItemText(d, 1033, "0");
        SetDlgItemText(d, 123, "0");
        click(d, IDOK);
    });
    EXPECT_EQ(conv.storeToDisk(dir.path("z.bmp").c_str()), FS_WRITEFAILED);
    EXPECT_FALSE(file_exists(dir.path("z.bmp")));
    // Without the placeable key: no picture.
    write_file(dir.path("n.wmf"), wmf(false));
    Probe bad(nullptr, nullptr, dir.path("n.wmf").c_str(), SRCCOPY, 0, 0);
    EXPECT_EQ(bad.readMeta(64, 48, BT_24), 0);
}

TEST_F(Converters, PhotoCdAskedSizeAndReduction) {
    DialogScript script;
    SetCodecInstance(GetModuleHandle(nullptr));
    std::vector<std::uint8_t> pcd(200000, 120);
    std::memcpy(&pcd[2048], "PCD_IPI", 7);
    pcd[194635] = 0;
    write_file(dir.path("p.pcd"), pcd);
    // Queued ahead of the constructor, which already shows the size dialog while reading.
    script.then([](HWND d) {
        click(d, 97);
        click(d, IDOK);
    });
    // The last argument, 1, asks for the size dialog; the other tests pass 0.
    CBrennFmt2Bmp conv(nullptr, nullptr, dir.path("p.pcd").c_str(), SRCCOPY, 0, 1);
    ASSERT_TRUE(conv.hasPicture());
    EXPECT_EQ(script.shown, 1);
    EXPECT_EQ(+conv.retInfoHeader()->biWidth, 192);
    EXPECT_EQ(+conv.retInfoHeader()->biBitCount, 24);
    // The reduction must reach both forms of the picture, so the bitmap header and the codec DIB
    // are each checked for 8 bits.
    ASSERT_EQ(conv.reduceDIB24To8(), 1);
    EXPECT_EQ(+conv.retInfoHeader()->biBitCount, 8);
    EXPECT_EQ(DibBitCount(conv.retCodecDib()), 8);
}

}  // namespace
