// Reading, writing, shrinking, colour reduction and metafile playback of the
// browser's picture model on photograph-like pictures, each beside its
// yardstick: libjpeg's own decode, NViewLibLoad, the netpbm converters.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "bitmapfile.h"
#include "codecs/CJpegGroup2Bmp.h"
#include "codecs/gif_codec.h"
#include "codecs/pcx_codec.h"
#include "codecs/tiff_codec.h"
#include "colred.h"
#include "metafile.h"
#include "modellimits.h"
#include "nviewlib.h"
#include "testkit/picture_files.h"
#include "testkit/pictures.h"
#include "win32/gdi.h"
#include "win32/memory.h"
#include "win32/services.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Every message box is answered at once with its first button.
class Quiet : public win32::PromptService {
public:
    int message_box(HWND, const char*, const char*, UINT flags) override { return win32::message_box_buttons(flags).ids[0]; }
};

// Empty until folder() has made the directory; from then on it ends in "/", so a bare file name
// can be appended to it.
std::string g_folder;

// Runs at exit. The error_code overload is used because an exception leaving an atexit handler
// would end the process through std::terminate.
void remove_folder() {
    std::error_code ec;
    std::filesystem::remove_all(g_folder, ec);
}

// The first call makes the directory and installs the prompt service, so each helper that writes a
// file here also has message boxes answered. The service is handed over by address, which is why
// quiet is static.
const std::string& folder() {
    if (g_folder.empty()) {
        static Quiet quiet;
        win32::set_prompt_service(&quiet);
        std::string t = (std::filesystem::temp_directory_path() / "model-bench-XXXXXX").string();
        // mkdtemp replaces the six X in t itself, so t holds the real name afterwards.
        if (!::mkdtemp(t.data())) std::abort();
        g_folder = t + "/";
        // Registered after g_folder was constructed, so the handler runs before that string is
        // destroyed.
        std::atexit(remove_folder);
    }
    return g_folder;
}

// The temporary stream is closed at the end of the statement, so the file is flushed before a
// reader opens it.
void write(const std::string& path, const Bytes& b) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// A 24-bit packed DIB of the photograph-like picture (rows bottom-up, B, G, R).
HGLOBAL photo_dib(int w, int h) {
    const auto px = testkit::photo_argb(w, h, 6);
    // Rows are padded to a multiple of four bytes: a width of 2000 gives 6000 as it is, a width of
    // 1001 gives 3003 and is rounded up to 3004.
    const std::size_t stride = (std::size_t(w) * 3 + 3) & ~std::size_t(3);
    // GHND zeroes the block, so the header fields not set below and the row padding are 0.
    HGLOBAL dib = GlobalAlloc(GHND, 40 + stride * std::size_t(h));
    auto* bi = static_cast<BITMAPINFOHEADER*>(GlobalLock(dib));
    bi->biSize = 40;
    bi->biWidth = w;
    bi->biHeight = h;
    bi->biPlanes = 1;
    bi->biBitCount = 24;
    bi->biSizeImage = DWORD(stride * std::size_t(h));
    bi->biXPelsPerMeter = bi->biYPelsPerMeter = 2953;
    BYTE* rows = reinterpret_cast<BYTE*>(bi) + 40;
    for (int y = 0; y < h; ++y) {
        // A positive biHeight means bottom-up rows, so the top source row goes last: with h =
        // 1500, y = 0 lands in row 1499.
        BYTE* d = rows + stride * std::size_t(h - 1 - y);
        for (int x = 0; x < w; ++x) {
            const std::uint32_t c = px[std::size_t(y) * std::size_t(w) + std::size_t(x)];
            // Low byte first: 0xFF102030 is stored as 0x30, 0x20, 0x10, and the top byte is
            // dropped.
            d[3 * x] = BYTE(c);
            d[3 * x + 1] = BYTE(c >> 8);
            d[3 * x + 2] = BYTE(c >> 16);
        }
    }
    GlobalUnlock(dib);
    return dib;
}

// The 2000 x 1500 photograph, 24-bit and reduced to 8 bits.
HGLOBAL photo24() {
    // Made once and kept for the life of the process. Several benchmarks and file helpers share
    // the handle, so callers must not free it.
    static HGLOBAL dib = photo_dib(2000, 1500);
    return dib;
}
HGLOBAL photo8() {
    static HGLOBAL dib = ReduceDib24To8(photo24(), 0);
    return dib;
}

const std::string& jpeg_file() {
    // The lambda initialises a static, so the picture is encoded once, on first use. Callers fetch
    // the path before their loop, which keeps this cost out of the timing.
    static const std::string path = [] {
        const std::string bytes = testkit::jpeg_bytes(4000, 3000, 90, testkit::photo_argb(4000, 3000, 6));
        const std::string p = folder() + "photo.jpg";
        write(p, Bytes(bytes.begin(), bytes.end()));
        return p;
    }();
    return path;
}

// The file `name` in the folder, written once by `write`.
template <class Write>
std::string written(const char* name, Write write) {
    const std::string p = folder() + name;
    // Here `write` is the parameter, which hides the function of that name; it must return nonzero
    // on success. Stopping at a failure keeps the read benchmarks from running on a file that was
    // not written.
    if (!write(p.c_str())) std::abort();
    return p;
}

const std::string& pcx_file() {
    static const std::string p =
        written("photo24.pcx", [](const char* f) { return WritePcxFile(f, photo24(), PcxExportOptions{}); });
    return p;
}

// Starts from the 8-bit picture because a GIF image holds at most 256 colours.
const std::string& gif_file() {
    static const std::string p =
        written("photo8.gif", [](const char* f) { return WriteGifFile(f, photo8(), GifExportOptions{}); });
    return p;
}

const std::string& tiff_file() {
    static const std::string p = written("photo24.tif", [](const char* f) {
        TiffExportOptions opt;
        opt.compression = 5;
        return WriteTiffFile(f, photo24(), opt);
    });
    return p;
}

const std::string& bmp_file() {
    static const std::string path = [] {
        // A larger picture than photo24() and used only for this file, so it is freed as soon as
        // its bytes are copied.
        HGLOBAL dib = photo_dib(4000, 3000);
        const std::size_t n = GlobalSize(dib);
        Bytes f(14);
        f[0] = 'B';
        f[1] = 'M';
        // The pixels start at 14 + 40 = 54, since a 24-bit picture has no colour table between
        // header and rows.
        const std::uint32_t total = std::uint32_t(14 + n), offset = 54;
        // Copied with memcpy because offset 2 is not aligned for a 32-bit store; the reserved
        // bytes 6 to 9 keep the vector's zeros.
        std::memcpy(&f[2], &total, 4);
        std::memcpy(&f[10], &offset, 4);
        const auto* p = static_cast<const unsigned char*>(GlobalLock(dib));
        f.insert(f.end(), p, p + n);
        GlobalUnlock(dib);
        GlobalFree(dib);
        const std::string path = folder() + "photo.bmp";
        write(path, f);
        return path;
    }();
    return path;
}

// A placeable metafile of 10,000 drawing records over a 1000 x 1000 box:
// brushes and pens made, selected and deleted, rectangles, ellipses,
// polygons and lines.
const std::string& wmf_file() {
    static const std::string path = [] {
        std::vector<WORD> words;
        auto rec = [&](WORD fn, std::initializer_list<int> params) {
            // Record sizes count 16-bit words, including two for the size and one for the
            // function: META_SELECTOBJECT with one parameter has size 4.
            const DWORD size = DWORD(3 + params.size());
            words.push_back(WORD(size));
            words.push_back(WORD(size >> 16));
            words.push_back(fn);
            for (int p : params) words.push_back(WORD(p));
        };
        // The fixed seed gives the same drawing in each run, so timings can be compared.
        std::uint32_t state = 7;
        auto next = [&](int n) {
            state = state * 1664525u + 1013904223u;
            // The low eight bits are dropped because those of a generator modulo 2^32 repeat after
            // short periods.
            return int((state >> 8) % std::uint32_t(n));
        };
        int records = 0;
        while (records < 10000) {
            const COLORREF c = RGB(next(256), next(256), next(256));
            // The colour is split into low and high word: RGB(0x11, 0x22, 0x33) is 0x00332211 and
            // goes out as 0x2211, 0x0033.
            rec(META_CREATEBRUSHINDIRECT, {BS_SOLID, int(c & 0xFFFF), int(c >> 16), 0});
            // The XOR flips bits of red and green and blue is 0, so the outline differs from the
            // fill; the width is 1 to 3.
            rec(META_CREATEPENINDIRECT, {PS_SOLID, 1 + next(3), 0, int(c & 0xFFFF) ^ 0x5555, 0});
            // A created object takes the lowest free slot, so the brush is 0 and the pen 1.
            // Deleting both at the end of the round frees the slots for the next one, and two
            // objects in the header are enough.
            rec(META_SELECTOBJECT, {0});
            rec(META_SELECTOBJECT, {1});
            // The largest corner is 899 + 99 = 998, so each shape stays inside the 1000 x 1000
            // box.
            const int x = next(900), y = next(900), s = 10 + next(90);
            switch (next(4)) {
            // Metafile parameters stand in reverse order of the GDI call: bottom, right, top,
            // left. The polygon's points are the exception, with x before y.
            case 0: rec(META_RECTANGLE, {y + s, x + s, y, x}); break;
            case 1: rec(META_ELLIPSE, {y + s, x + s, y, x}); break;
            case 2: rec(META_POLYGON, {4, x, y, x + s, y + s / 3, x + s / 2, y + s, x, y + s / 2}); break;
            default:
                rec(META_MOVETO, {y, x});
                rec(META_LINETO, {y + s, x + s});
                // A line takes two records where the other shapes take one, so it adds one to the
                // seven counted below.
                ++records;
            }
            rec(META_DELETEOBJECT, {0});
            rec(META_DELETEOBJECT, {1});
            // Two creations, two selections, one shape and two deletions. The loop may run a
            // little past 10,000: 1429 rounds without a line give 10,003.
            records += 7;
        }
        rec(META_EOF, {});
        Bytes f;
        auto put16 = [&](unsigned v) {
            f.push_back(BYTE(v));
            f.push_back(BYTE(v >> 8));
        };
        auto put32 = [&](std::uint32_t v) {
            put16(v & 0xFFFF);
            put16(v >> 16);
        };
        // Placeable header: key, handle, box, units per inch, reserved, checksum.
        const WORD head[10] = {0xCDD7, 0x9AC6, 0, 0, 0, 1000, 1000, 1000, 0, 0};
        // The checksum is the XOR of the ten words before it: 0xCDD7 ^ 0x9AC6 is 0x5711, and the
        // three 1000s leave one 0x03E8, which gives 0x54F9.
        WORD sum = 0;
        for (WORD w : head) sum ^= w;
        for (WORD w : head) put16(w);
        put16(sum);
        // Metafile header: type 1, 9 words, version 0x300, size, 2 objects.
        put16(1);
        put16(9);
        put16(0x300);
        // Size in words of this header and all records with META_EOF; the placeable header is not
        // counted.
        put32(std::uint32_t(9 + words.size()));
        put16(2);
        put32(11);
        put16(0);
        for (WORD w : words) put16(w);
        const std::string p = folder() + "many.wmf";
        write(p, f);
        return p;
    }();
    return path;
}

// libjpeg alone: the file read and decoded to B, G, R rows of one buffer.
void BM_LibjpegDecode(benchmark::State& state) {
    const std::string& path = jpeg_file();
    for (auto _ : state) {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        jpeg_decompress_struct d{};
        jpeg_error_mgr e{};
        // The standard handler exits the process on a fatal error, so no setjmp is needed around
        // the decode.
        d.err = jpeg_std_error(&e);
        jpeg_create_decompress(&d);
        jpeg_stdio_src(&d, f);
        jpeg_read_header(&d, TRUE);
        // Must stand between jpeg_read_header, which sets the default, and jpeg_start_decompress,
        // which uses it.
        d.out_color_space = JCS_EXT_BGR;
        jpeg_start_decompress(&d);
        const std::size_t stride = (d.output_width * 3 + 3) & ~3u;
        std::unique_ptr<unsigned char[]> buf(new unsigned char[stride * d.output_height]);
        while (d.output_scanline < d.output_height) {
            JSAMPROW r = buf.get() + stride * (d.output_height - 1 - d.output_scanline);
            jpeg_read_scanlines(&d, &r, 1);
        }
        jpeg_finish_decompress(&d);
        jpeg_destroy_decompress(&d);
        std::fclose(f);
        benchmark::DoNotOptimize(buf.get());
    }
}

void BM_CJpegGroup2BmpGetData(benchmark::State& state) {
    const std::string& path = jpeg_file();
    // Built once outside the loop, so only the repeated getData is timed.
    CJpegGroup2Bmp jpg(nullptr, nullptr, path.c_str(), SRCCOPY);
    if (!jpg.hasPicture()) state.SkipWithError("read failed");
    for (auto _ : state)
        if (!jpg.getData()) state.SkipWithError("read failed");
}

void nviewlib_load(benchmark::State& state, const std::string& path) {
    for (auto _ : state) {
        HBITMAP bm = NViewLibLoad(path.c_str(), 0);
        if (!bm) state.SkipWithError("load failed");
        // Freed in each pass so that bitmaps do not pile up; the release is part of the measured
        // time.
        DeleteObject(bm);
    }
}

void BM_NViewLibLoadPcx(benchmark::State& s) { nviewlib_load(s, pcx_file()); }

template <HGLOBAL (*Read)(const char*)>
void read_dib(benchmark::State& state, const std::string& path) {
    for (auto _ : state) {
        HGLOBAL dib = Read(path.c_str());
        if (!dib) state.SkipWithError("read failed");
        GlobalFree(dib);
    }
}

void BM_ReadPcxFile(benchmark::State& s) { read_dib<ReadPcxFile>(s, pcx_file()); }
void BM_ReadGifFile(benchmark::State& s) { read_dib<ReadGifFile>(s, gif_file()); }
void BM_ReadTiffFile(benchmark::State& s) { read_dib<ReadTiffFile>(s, tiff_file()); }

// The whole converter process, output thrown away.
void process(benchmark::State& state, const std::string& tool, const std::string& path) {
    // The quotes keep a folder name with spaces in one argument. The measured time includes
    // starting the shell and the tool.
    const std::string cmd = tool + " '" + path + "' > /dev/null 2>&1";
    // Asked first, so that a tool that is not installed is reported as missing and not as failed.
    if (std::system(("command -v " + tool + " > /dev/null").c_str()) != 0) {
        state.SkipWithError("tool missing");
        return;
    }
    for (auto _ : state)
        if (std::system(cmd.c_str()) != 0) state.SkipWithError("tool failed");
}

void BM_GiftopnmProcess(benchmark::State& s) { process(s, "giftopnm", gif_file()); }
void BM_TifftopnmProcess(benchmark::State& s) { process(s, "tifftopnm", tiff_file()); }

void BM_WriteGifFile(benchmark::State& state) {
    const std::string out = folder() + "out.gif";
    HGLOBAL dib = photo8();
    for (auto _ : state)
        if (!WriteGifFile(out.c_str(), dib, GifExportOptions{})) state.SkipWithError("write failed");
}

void BM_ReSizeSmallerToThumbnail(benchmark::State& state) {
    const std::string& path = bmp_file();
    for (auto _ : state) {
        // Resizing changes the object, so each pass needs a fresh one; loading and destroying it
        // are kept out of the timing.
        state.PauseTiming();
        auto b = std::make_unique<BitmapFile>(nullptr, nullptr, path.c_str(), SRCCOPY);
        if (!b->hasPicture()) state.SkipWithError("read failed");
        state.ResumeTiming();
        b->reSizeSmaller(160, 160, 0);
        benchmark::DoNotOptimize(b->GetMemHandle());
        state.PauseTiming();
        b.reset();
        state.ResumeTiming();
    }
}

void BM_ReduceDib24To8(benchmark::State& state) {
    HGLOBAL src = photo24();
    const int flags = int(state.range(0));
    for (auto _ : state) {
        // Only the result is freed below; src is the shared photo24() block and is needed by the
        // next pass.
        HGLOBAL r = flags == 3 ? ReduceDib24To8(src, 0) : QuantizeDib24(src, 8, flags);
        if (!r) state.SkipWithError("reduction failed");
        GlobalFree(r);
    }
}

void BM_PlayMetaFile(benchmark::State& state) {
    MetaFile m(nullptr, nullptr, wmf_file().c_str(), 192, 192, 192);
    if (!m.hasPicture()) state.SkipWithError("metafile not read");
    {
        // The shapes cover most of the grey background.
        std::unique_ptr<BitmapFile> b(m.ConvertToBMP(1000, 1000, BT_24));
        if (!b) {
            state.SkipWithError("render failed");
            return;
        }
        const BYTE* p = b->retPixels();
        // 1000 x 3 bytes is already a multiple of four, so the rows have no padding.
        const std::size_t stride = 3000;
        std::size_t grey = 0;
        for (int y = 0; y < 1000; ++y)
            for (int x = 0; x < 1000; ++x) {
                const BYTE* q = p + stride * std::size_t(y) + 3 * std::size_t(x);
                if (q[0] == 192 && q[1] == 192 && q[2] == 192) ++grey;
            }
        // Share of the 1,000,000 pixels still in the background colour: 250,000 of them give 0.25.
        // A value near 1 would show that playback drew hardly anything.
        state.counters["grey_share"] = double(grey) / 1e6;
    }
    for (auto _ : state) {
        BitmapFile* b = m.ConvertToBMP(1000, 1000, BT_24);
        if (!b) state.SkipWithError("render failed");
        // ConvertToBMP hands over a new picture in each pass, and the caller has to delete it.
        delete b;
    }
}

}  // namespace

// Each outside yardstick is registered just before the reader it is compared with, so the two
// stand together in the output.
BENCHMARK(BM_LibjpegDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CJpegGroup2BmpGetData)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NViewLibLoadPcx)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadPcxFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GiftopnmProcess)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadGifFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TifftopnmProcess)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadTiffFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteGifFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReSizeSmallerToThumbnail)->Unit(benchmark::kMillisecond);
// 2: median cut; 3: median cut with error diffusion (ReduceDib24To8).
BENCHMARK(BM_ReduceDib24To8)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlayMetaFile)->Unit(benchmark::kMillisecond);

// The pictures and files are made on first use, so a run with --benchmark_filter builds only those
// its benchmarks need.
BENCHMARK_MAIN();
