// Load times of 12-megapixel pictures: NViewLibLoad against libjpeg's own
// decode of the same file, and 24-bit BMP, TGA and PCX files.
#include <benchmark/benchmark.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "nviewlib.h"
#include "win32/gdi.h"

namespace {

// Computes one gradient picture, encodes it as JPEG, BMP, TGA and PCX, and times loading each
// file. A benchmark asks for its file's path before its timed loop starts; the first request
// builds the file inside a function-local static and writes it to a shared temporary folder, and
// later requests, repeated runs of a benchmark included, get the stored path. Encoding thus stays
// out of the timings. The folder is made on first use and removed at normal exit.
constexpr int kW = 4000, kH = 3000;

using Bytes = std::vector<unsigned char>;

std::string g_folder;

void remove_folder() {
    std::error_code ec;
    // The error_code overload reports failure without a filesystem exception, which would end the
    // process if it left an exit handler.
    std::filesystem::remove_all(g_folder, ec);
}

std::string folder() {
    if (g_folder.empty()) {
        std::string t = (std::filesystem::temp_directory_path() / "nviewlib-bench-XXXXXX").string();
        // mkdtemp replaces the X's in place, so t holds the real name afterwards.
        if (!::mkdtemp(t.data())) std::abort();
        g_folder = t + "/";
        // Registered after g_folder was constructed, so it runs before that string is destroyed.
        std::atexit(remove_folder);
    }
    return g_folder;
}

void write(const std::string& path, const Bytes& b) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// The sum is cut to its low byte, so the gradients wrap: px(100, 40, 0) is 220 >> 3 = 27, while a
// sum of 2048 gives 256 and wraps to 0.
unsigned char px(int x, int y, int c) { return static_cast<unsigned char>((x * (c + 1) + y * (3 - c)) >> 3); }

// Low byte first whatever the host's byte order: 4000 (0x0FA0) becomes A0 0F.
void put16(Bytes& b, unsigned v) {
    b.push_back(static_cast<unsigned char>(v));
    b.push_back(static_cast<unsigned char>(v >> 8));
}
void put32(Bytes& b, unsigned v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

const std::string& jpeg_file() {
    static const std::string path = [] {
        jpeg_compress_struct c{};
        jpeg_error_mgr e{};
        c.err = jpeg_std_error(&e);
        jpeg_create_compress(&c);
        unsigned char* out = nullptr;
        unsigned long size = 0;
        // libjpeg allocates and may replace this buffer as it grows; out and size are final only
        // after jpeg_finish_compress, and the caller frees out.
        jpeg_mem_dest(&c, &out, &size);
        c.image_width = kW;
        c.image_height = kH;
        c.input_components = 3;
        c.in_color_space = JCS_RGB;
        jpeg_set_defaults(&c);
        jpeg_set_quality(&c, 85, TRUE);
        jpeg_start_compress(&c, TRUE);
        std::vector<unsigned char> row(kW * 3);
        while (c.next_scanline < c.image_height) {
            for (int x = 0; x < kW; ++x)
                for (int k = 0; k < 3; ++k) row[x * 3 + k] = px(x, int(c.next_scanline), k);
            JSAMPROW r = row.data();
            jpeg_write_scanlines(&c, &r, 1);
        }
        jpeg_finish_compress(&c);
        jpeg_destroy_compress(&c);
        const std::string p = folder() + "big.jpg";
        write(p, Bytes(out, out + size));
        std::free(out);
        return p;
    }();
    return path;
}

Bytes rows24() {
    // BMP rows are padded to multiples of 4 bytes; at 4000 pixels the stride is 12000, with no
    // padding.
    const std::size_t stride = (kW * 3 + 3) & ~3u;
    Bytes rows(stride * kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            for (int k = 0; k < 3; ++k) rows[y * stride + x * 3 + k] = px(x, y, 2 - k);
    return rows;
}

const std::string& bmp_file() {
    static const std::string path = [] {
        const Bytes rows = rows24();
        Bytes f = {'B', 'M'};
        // 14 bytes of file header and 40 of info header precede the pixels, hence 54 here and as
        // the pixel offset.
        put32(f, unsigned(54 + rows.size()));
        put32(f, 0);
        put32(f, 54);
        put32(f, 40);
        put32(f, kW);
        put32(f, kH);
        put16(f, 1);
        put16(f, 24);
        for (int i = 0; i < 6; ++i) put32(f, 0);
        f.insert(f.end(), rows.begin(), rows.end());
        const std::string p = folder() + "big.bmp";
        write(p, f);
        return p;
    }();
    return path;
}

const std::string& tga_file() {
    static const std::string path = [] {
        Bytes f = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        put16(f, kW);
        put16(f, kH);
        f.push_back(24);
        f.push_back(0);
        // Descriptor byte 0 puts the origin at the bottom left, so the last row is written first.
        for (int y = kH - 1; y >= 0; --y)
            for (int x = 0; x < kW; ++x)
                for (int k = 2; k >= 0; --k) f.push_back(px(x, y, k));
        const std::string p = folder() + "big.tga";
        write(p, f);
        return p;
    }();
    return path;
}

const std::string& pcx_file() {
    static const std::string path = [] {
        Bytes f = {0x0A, 5, 1, 8, 0, 0, 0, 0};
        put16(f, kW - 1);
        put16(f, kH - 1);
        // Zeros up to offset 65, where the plane count belongs; the second resize completes the
        // 128-byte header.
        f.resize(65, 0);
        f.push_back(3);
        put16(f, kW);
        f.resize(128, 0);
        for (int y = 0; y < kH; ++y)
            for (int k = 0; k < 3; ++k)
                for (int x = 0; x < kW; ++x) {
                    const unsigned char v = px(x, y, k);
                    // A byte with both top bits set reads as a run count, so such a value needs a
                    // run of one before it: C8 is stored as C1 C8, 40 as itself.
                    if (v >= 0xC0) f.push_back(0xC1);
                    f.push_back(v);
                }
        const std::string p = folder() + "big.pcx";
        write(p, f);
        return p;
    }();
    return path;
}

void load(benchmark::State& state, const std::string& path) {
    for (auto _ : state) {
        HBITMAP bm = NViewLibLoad(path.c_str(), 0);
        if (!bm) state.SkipWithError("load failed");
        // Inside the timed loop, so releasing the bitmap counts towards the result.
        DeleteObject(bm);
    }
}

void BM_NViewLibLoadJpeg(benchmark::State& s) { load(s, jpeg_file()); }
void BM_NViewLibLoadBmp(benchmark::State& s) { load(s, bmp_file()); }
void BM_NViewLibLoadTga(benchmark::State& s) { load(s, tga_file()); }
void BM_NViewLibLoadPcx(benchmark::State& s) { load(s, pcx_file()); }

// libjpeg alone: the file read and decoded to B, G, R rows of one buffer,
// a new one each time (`reuse` false) or the same one throughout.
void libjpeg_decode(benchmark::State& state, bool reuse) {
    const std::string& path = jpeg_file();
    std::unique_ptr<unsigned char[]> kept;
    for (auto _ : state) {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        jpeg_decompress_struct d{};
        jpeg_error_mgr e{};
        d.err = jpeg_std_error(&e);
        jpeg_create_decompress(&d);
        jpeg_stdio_src(&d, f);
        jpeg_read_header(&d, TRUE);
        // Must follow jpeg_read_header, which sets the default output format, and precede
        // jpeg_start_decompress, which fixes it.
        d.out_color_space = JCS_EXT_BGR;
        jpeg_start_decompress(&d);
        const std::size_t stride = (d.output_width * 3 + 3) & ~3u;
        std::unique_ptr<unsigned char[]> fresh;
        // Plain new[] leaves the bytes uninitialised, so no clearing is timed; `kept` is allocated
        // in the first iteration only, `fresh` in each one and freed at its end.
        if (!reuse || !kept) (reuse ? kept : fresh).reset(new unsigned char[stride * d.output_height]);
        unsigned char* buf = reuse ? kept.get() : fresh.get();
        while (d.output_scanline < d.output_height) {
            // Fills the buffer bottom-up: of 3000 rows, scanline 0 goes to row 2999.
            JSAMPROW r = buf + stride * (d.output_height - 1 - d.output_scanline);
            jpeg_read_scanlines(&d, &r, 1);
        }
        jpeg_finish_decompress(&d);
        jpeg_destroy_decompress(&d);
        std::fclose(f);
        benchmark::DoNotOptimize(buf);
    }
}
void BM_LibjpegDecode(benchmark::State& s) { libjpeg_decode(s, false); }
void BM_LibjpegDecodeReusedBuffer(benchmark::State& s) { libjpeg_decode(s, true); }

BENCHMARK(BM_LibjpegDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibjpegDecodeReusedBuffer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NViewLibLoadJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NViewLibLoadBmp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NViewLibLoadTga)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NViewLibLoadPcx)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
