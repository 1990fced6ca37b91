/*
 * Makes test pictures, turns them into files, and brings library results back into a form that can
 * be compared. The generators fill an Image from formulas, so a test can recompute any expected
 * pixel. make_jpeg encodes one in memory, write_file puts it on disk, and load passes the path to
 * the library and converts the bitmap back to an Image for near or an exact comparison. Several
 * helpers report problems through googletest themselves, so they belong inside a running test.
 */
#include "support.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <fstream>
#include <iterator>

#include <jpeglib.h>

#include "nviewlib.h"
#include "win32/gdi.h"

namespace nvtest {

// Each channel takes 2^bits levels spaced so that the unused low bits stay zero: 5 bits give 0, 8,
// up to 248. The multipliers 7, 13 and 5 are odd and so share no factor with the level count,
// which makes each channel visit every level before it repeats. Pixel 0 is (3, 11, 255) at 8 bits
// and (24, 88, 248) at 5.
Image distinct_image(int w, int h, int bits) {
    Image img(w, h);
    const int step = 1 << (8 - bits);
    const int levels = 1 << bits;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int i = y * w + x;
            img.set(x, y, ((i * 7 + 3) % levels) * step, ((i * 13 + 11) % levels) * step,
                    ((levels - 1 - i * 5 % levels)) * step);
        }
    return img;
}

Image grey_image(int w, int h) {
    Image img(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // 37 is odd, so any 256 consecutive pixels cover all grey values: pixel 7 gives 259 %
            // 256 = 3.
            const int v = (y * w + x) * 37 % 256;
            img.set(x, y, v, v, v);
        }
    return img;
}

// Blue alone tells the entries 0 to 255 apart, so palette_index can invert the formula without
// ambiguity. Entry 1 is (107, 3, 254).
void palette_colour(int i, std::uint8_t rgb[3]) {
    rgb[0] = static_cast<std::uint8_t>((i * 97 + 10) % 256);
    rgb[1] = static_cast<std::uint8_t>((i * 59 + 200) % 256);
    rgb[2] = static_cast<std::uint8_t>(255 - i);
}

// Returns -1 for a colour that is not among the first n entries.
int palette_index(const std::uint8_t* rgb, int n) {
    for (int i = 0; i < n; ++i) {
        std::uint8_t c[3];
        palette_colour(i, c);
        if (c[0] == rgb[0] && c[1] == rgb[1] && c[2] == rgb[2]) return i;
    }
    return -1;
}

// Runs through the entries in pixel order and starts over after n, which must be positive. A
// picture of at least n pixels uses all of them.
Image palette_image(int w, int h, int n) {
    Image img(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t c[3];
            palette_colour((y * w + x) % n, c);
            img.set(x, y, c[0], c[1], c[2]);
        }
    return img;
}

// The steps per pixel are fixed, so the range grows with the size: 16x16 ends at (160, 180, 220),
// while red would reach 256 at x = 27.
Image gradient_image(int w, int h) {
    Image img(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.set(x, y, 40 + x * 8, 60 + y * 8, 100 + (x + y) * 4);
    return img;
}

// The ramps are scaled to the size, so the values stay below 190, 210 and 200 however large the
// picture is.
Image smooth_image(int w, int h) {
    Image img(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.set(x, y, 40 + 150 * x / w, 60 + 150 * y / h, 100 + 100 * (x + y) / (w + h));
    return img;
}

// The reference for reduced loads: each output pixel is the mean of a d by d block, and leftover
// columns on the right are dropped.
Image block_means(const Image& src, int d) {
    Image out(src.w / d, src.h / d);
    // When more than half a block of rows is left over, the first block is skipped and the last
    // one reaches past the bottom, repeating the last row. Height 61 by 8 leaves 5, so the 7
    // output rows start at source row 8 and the last covers 56 to 63, clamped to 60.
    const int top = 2 * (src.h % d) > d ? d : 0;
    for (int y = 0; y < out.h; ++y)
        for (int x = 0; x < out.w; ++x)
            for (int c = 0; c < 3; ++c) {
                int sum = 0;
                for (int j = 0; j < d; ++j)
                    for (int i = 0; i < d; ++i) sum += src.at(x * d + i, std::min(top + y * d + j, src.h - 1))[c];
                // Adding half the divisor rounds to nearest: a sum of 10 over 4 pixels gives 12 /
                // 4 = 3.
                out.at(x, y)[c] = static_cast<std::uint8_t>((sum + d * d / 2) / (d * d));
            }
    return out;
}

// Replaces the old contents completely. The stream closes on return, so the file can be loaded
// right after.
void write_file(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened reads as empty.
Bytes read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Binary PPM stores RGB rows from the top down, the layout of img.rgb, so the samples go out
// unchanged.
void write_ppm(const std::string& path, const Image& img) {
    const std::string head = "P6\n" + std::to_string(img.w) + " " + std::to_string(img.h) + "\n255\n";
    Bytes b(head.begin(), head.end());
    b.insert(b.end(), img.rgb.begin(), img.rgb.end());
    write_file(path, b);
}

void put8(Bytes& b, unsigned v) { b.push_back(static_cast<std::uint8_t>(v)); }
// Low byte first whatever the host's byte order: 0x1234 becomes 34 12.
void put16(Bytes& b, unsigned v) {
    put8(b, v & 0xFF);
    put8(b, (v >> 8) & 0xFF);
}
// Builds on put16, low half first: 0x12345678 becomes 78 56 34 12.
void put32(Bytes& b, std::uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

// Loads through the reduced entry point if `reduce` is given, otherwise in full. A null handle
// returns the default result. The bitmap is deleted here, so callers own nothing but the copied
// pixels.
Loaded load(const std::string& path, int (*reduce)(int, int)) {
    Loaded r;
    HBITMAP bm = reduce ? NViewLibLoadReduced(path.c_str(), reduce) : NViewLibLoad(path.c_str(), 0);
    if (!bm) return r;
    BITMAP info{};
    EXPECT_EQ(GetObject(bm, sizeof info, &info), static_cast<int>(sizeof info));
    EXPECT_EQ(info.bmType, 0);
    EXPECT_EQ(info.bmPlanes, 1);
    EXPECT_EQ(info.bmBitsPixel, 24);
    EXPECT_GT(info.bmHeight, 0);
    const int w = info.bmWidth, h = info.bmHeight;
    // DIB rows are padded to a multiple of four bytes: width 5 needs 15 and takes 16, width 4
    // takes exactly 12.
    const std::size_t stride = (static_cast<std::size_t>(w) * 3 + 3) & ~std::size_t{3};
    EXPECT_EQ(info.bmWidthBytes, static_cast<LONG>(stride));
    std::vector<std::uint8_t> rows(stride * static_cast<std::size_t>(h > 0 ? h : 0));
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bm);
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = w;
    // A positive height asks for bottom-up rows, the same order as the bitmap's own bytes, so the
    // two can be compared directly, padding included.
    bmi.bmiHeader.biHeight = h;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 24;
    bmi.bmiHeader.biCompression = BI_RGB;
    const int lines = GetDIBits(dc, bm, 0, static_cast<UINT>(h), rows.data(), &bmi, DIB_RGB_COLORS);
    EXPECT_EQ(lines, h);
    if (info.bmBits && !rows.empty()) {
        EXPECT_EQ(std::memcmp(info.bmBits, rows.data(), rows.size()), 0) << "GetDIBits differs from the DIB's bytes";
    }
    // The bitmap has to leave the DC first, since GDI does not delete one that is still selected.
    SelectObject(dc, old);
    DeleteDC(dc);
    EXPECT_TRUE(DeleteObject(bm));
    r.ok = true;
    r.img = Image(w, h);
    for (int y = 0; y < h; ++y) {
        // The top row of the picture is the last one stored, and its bytes run B, G, R.
        const std::uint8_t* s = rows.data() + static_cast<std::size_t>(h - 1 - y) * stride;
        for (int x = 0; x < w; ++x, s += 3) r.img.set(x, y, s[2], s[1], s[0]);
    }
    return r;
}

::testing::AssertionResult near(const Image& got, const Image& want, int tol) {
    // Checked first because the loop below indexes `got` with coordinates taken from `want`. A
    // difference of exactly `tol` still passes, and only the first bad sample is reported.
    if (got.w != want.w || got.h != want.h)
        return ::testing::AssertionFailure() << "size " << got.w << "x" << got.h << ", expected " << want.w << "x"
                                             << want.h;
    for (int y = 0; y < want.h; ++y)
        for (int x = 0; x < want.w; ++x)
            for (int c = 0; c < 3; ++c) {
                const int g = got.at(x, y)[c], e = want.at(x, y)[c];
                if (std::abs(g - e) > tol)
                    return ::testing::AssertionFailure()
                           << "pixel (" << x << "," << y << ") channel " << "RGB"[c] << ": " << g << ", expected " << e;
            }
    return ::testing::AssertionSuccess();
}

bool run_tool(const std::string& tool, const std::string& args) {
    // Probing first separates a missing tool from one that ran and failed. The arguments go
    // through the shell, so the caller has to quote them.
    const std::string probe = "command -v " + tool + " >/dev/null 2>&1";
    if (std::system(probe.c_str()) != 0) {
        ADD_FAILURE() << tool << " is not installed (./test installs it)";
        return false;
    }
    const std::string cmd = tool + " " + args;
    const int rc = std::system(cmd.c_str());
    if (rc != 0) ADD_FAILURE() << "failed: " << cmd;
    return rc == 0;
}

namespace {

// The libjpeg part comes first, so the err pointer that libjpeg hands back can be cast to the
// whole struct.
struct JpegFailure {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

void fixture_error(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<JpegFailure*>(cinfo->err)->jump, 1); }

// Plain state for the function that calls setjmp.
struct Encoder {
    jpeg_compress_struct cinfo;
    JpegFailure err;
    // Starts null, so libjpeg allocates the buffer with malloc. It belongs to the caller, and
    // make_jpeg frees it.
    unsigned char* out;
    unsigned long size;
};

// Returns false on any libjpeg error and leaves the cleanup to make_jpeg. For a grey picture
// `grey` must hold one byte per pixel.
bool encode(Encoder& e, const Image& img, const JpegOptions& opt, const Bytes& grey) {
    e.cinfo.err = jpeg_std_error(&e.err.pub);
    e.err.pub.error_exit = fixture_error;
    if (setjmp(e.err.jump)) return false;
    jpeg_create_compress(&e.cinfo);
    jpeg_mem_dest(&e.cinfo, &e.out, &e.size);
    e.cinfo.image_width = static_cast<JDIMENSION>(img.w);
    e.cinfo.image_height = static_cast<JDIMENSION>(img.h);
    e.cinfo.input_components = opt.grey ? 1 : 3;
    e.cinfo.in_color_space = opt.grey ? JCS_GRAYSCALE : JCS_RGB;
    // Needs the input colour space set above, and overwrites the remaining parameters, so each
    // option has to come after it.
    jpeg_set_defaults(&e.cinfo);
    jpeg_set_quality(&e.cinfo, opt.quality, TRUE);
    if (opt.full_chroma) e.cinfo.comp_info[0].h_samp_factor = e.cinfo.comp_info[0].v_samp_factor = 1;
    // Resets the sampling factors along with the colour space, so the explicit luma factors must
    // follow.
    if (opt.rgb) jpeg_set_colorspace(&e.cinfo, JCS_RGB);
    if (opt.luma_h) e.cinfo.comp_info[0].h_samp_factor = opt.luma_h;
    if (opt.luma_v) e.cinfo.comp_info[0].v_samp_factor = opt.luma_v;
    e.cinfo.restart_interval = opt.restart;
    e.cinfo.arith_code = opt.arithmetic ? TRUE : FALSE;
    e.cinfo.optimize_coding = opt.optimize ? TRUE : FALSE;
    if (opt.progressive) jpeg_simple_progression(&e.cinfo);
    if (opt.progressive && opt.dc_apart) {
        // Three components need 3 DC scans and 2 AC scans each, which makes 9; grey uses only 3
        // entries. The compressor keeps a pointer to this array and not a copy.
        static jpeg_scan_info script[9];
        const int n = e.cinfo.num_components;
        int k = 0;
        for (int c = 0; c < n; ++c) script[k++] = {1, {c}, 0, 0, 0, 0};
        for (int c = 0; c < n; ++c) {
            // A progressive AC scan may hold only one component and no DC coefficient, hence
            // separate scans for coefficients 1 to 5 and 6 to 63.
            script[k++] = {1, {c}, 1, 5, 0, 0};
            script[k++] = {1, {c}, 6, 63, 0, 0};
        }
        e.cinfo.scan_info = script;
        e.cinfo.num_scans = k;
    }
    // Set after the colour space, which chooses its own value for this flag.
    e.cinfo.write_JFIF_header = opt.jfif ? TRUE : FALSE;
    jpeg_start_compress(&e.cinfo, TRUE);
    // Extra markers may be written only between the start call and the first scanline.
    if (opt.exif) {
        static const unsigned char exif[] = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        jpeg_write_marker(&e.cinfo, JPEG_APP0 + 1, exif, sizeof exif);
    }
    // libjpeg advances next_scanline itself with each row it takes.
    while (e.cinfo.next_scanline < e.cinfo.image_height) {
        const std::size_t y = e.cinfo.next_scanline;
        JSAMPROW row = opt.grey ? const_cast<JSAMPROW>(grey.data() + y * img.w)
                                : const_cast<JSAMPROW>(img.rgb.data() + y * img.w * 3);
        jpeg_write_scanlines(&e.cinfo, &row, 1);
    }
    // Completes the stream and stores the final buffer and length in the Encoder.
    jpeg_finish_compress(&e.cinfo);
    return true;
}

}  // namespace

Bytes make_jpeg(const Image& img, const JpegOptions& opt) {
    Bytes grey;
    if (opt.grey)
        for (std::size_t i = 0; i < img.rgb.size(); i += 3) grey.push_back(img.rgb[i]);
    Encoder e{};
    const bool ok = encode(e, img, opt, grey);
    jpeg_destroy_compress(&e.cinfo);
    Bytes r;
    if (ok) r.assign(e.out, e.out + e.size);
    std::free(e.out);
    // A failed encode fails the running test and returns an empty file.
    EXPECT_TRUE(ok);
    return r;
}

}  // namespace nvtest

namespace nvtest {
// Returns the offset of the FF byte, or npos if there is none. The search starts behind the
// two-byte start marker and matches raw bytes without following segment lengths.
std::size_t find_marker(const Bytes& j, std::uint8_t code) {
    for (std::size_t i = 2; i + 1 < j.size(); ++i)
        if (j[i] == 0xFF && j[i + 1] == code) return i;
    return std::string::npos;
}
}  // namespace nvtest

namespace nvtest {
// Writes one byte per pixel, taken from the red channel, so it suits pictures whose channels are
// equal.
void write_pgm(const std::string& path, const Image& img) {
    const std::string head = "P5\n" + std::to_string(img.w) + " " + std::to_string(img.h) + "\n255\n";
    Bytes b(head.begin(), head.end());
    for (std::size_t i = 0; i < img.rgb.size(); i += 3) b.push_back(img.rgb[i]);
    write_file(path, b);
}
}  // namespace nvtest
