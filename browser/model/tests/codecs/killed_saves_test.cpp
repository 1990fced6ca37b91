// tskrd32's writers killed at any moment: thumbnails in the cache, DIB
// files and every export format keep the old file or the new one whole and
// leave nothing else once a later save has ended.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "bitmapfile.h"
#include "codecs/CBrennFmt2Bmp.h"
#include "codecs/CJpegGroup2Bmp.h"
#include "codecs/gif_codec.h"
#include "codecs/pcx_codec.h"
#include "codecs/tiff_codec.h"
#include "dibtool.h"
#include "test_support.h"
#include "testkit/environment.h"
#include "testkit/killed_saves.h"

namespace {

constexpr int kW = 1200, kH = 900;

// Version i % 2 of a true-colour picture, as a packed DIB freed at scope end.
struct Picture {
    HGLOBAL dib;
    explicit Picture(int i)
        : dib(ct::make_dib(kW, kH, 24, {}, [i](int x, int y) {
              return std::uint32_t((((x * 7 + y * 3) & 0xFF) << (i % 2 ? 16 : 8)) | ((x ^ y) & 0xFF));
          })) {}
    ~Picture() { GlobalFree(dib); }
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;
};

// `name` saved by `write` into a folder of its own below `base`.
testkit::KillRoad Road(const std::string& what, const std::string& base, const std::string& name,
                       std::function<bool(const std::string& target, int i)> write, long long bytes,
                       std::function<std::string(const std::string&)> read = {}) {
    const std::string folder = base + name.substr(0, name.find('.')) + "/";
    ::mkdir(folder.c_str(), 0700);
    const std::string target = folder + name;
    return {what, target, {{folder, {name}}}, [write, target](int i) { return write(target, i); }, bytes, read};
}

std::vector<testkit::KillRoad> Roads(const std::string& base) {
    const long long rows = 3LL * kW * kH;
    // The JPEG export's source: a BMP of each version, beside nothing.
    const std::string sources = base + "quellen/";
    ::mkdir(sources.c_str(), 0700);
    for (int v = 0; v < 2; ++v) {
        Picture p(v);
        StoreDibFile((sources + "v" + std::to_string(v) + ".bmp").c_str(), p.dib);
    }
    return {
        Road("thumbnail in the cache", base, "a.TMB",
             [](const std::string& t, int i) {
                 BitmapFile b(nullptr, nullptr, kW, kH, BT_24, SRCCOPY);
                 if (!b.hasPicture()) return false;
                 BYTE* bits = static_cast<BYTE*>(GlobalLock(b.GetMemHandle()));
                 bits[b.GetPixelDataOffset()] = static_cast<BYTE>(i % 2);
                 GlobalUnlock(b.GetMemHandle());
                 return b.storeToDisk(t.c_str()) == FS_OK;
             },
             rows),
        Road("DIB file", base, "b.bmp",
             [](const std::string& t, int i) { return StoreDibFile(t.c_str(), Picture(i).dib) != 0; }, rows),
        Road("GIF export", base, "c.gif",
             [](const std::string& t, int i) { return ExportGifFile(t.c_str(), Picture(i).dib) != 0; }, 0),
        Road("PCX export", base, "d.pcx",
             [](const std::string& t, int i) { return ExportPcxFile(t.c_str(), Picture(i).dib) != 0; }, 0),
        // A TIFF file carries the time it was written: its picture tells the versions.
        Road("TIFF export", base, "e.tif",
             [](const std::string& t, int i) { return ExportTiffFile(t.c_str(), Picture(i).dib) != 0; }, 0,
             [](const std::string& path) {
                 HGLOBAL dib = ReadTiffFile(path.c_str());
                 if (!dib) return std::string("<unreadable>");
                 const std::string bytes(static_cast<const char*>(GlobalLock(dib)), GlobalSize(dib));
                 GlobalUnlock(dib);
                 GlobalFree(dib);
                 return bytes;
             }),
        Road("JPEG export", base, "f.jpg",
             [sources](const std::string& t, int i) {
                 CBrennFmt2Bmp source(nullptr, nullptr, (sources + "v" + std::to_string(i % 2) + ".bmp").c_str(),
                                      SRCCOPY, 0, 1);
                 return source.storeToDisk(t.c_str()) == FS_OK;
             },
             0),
    };
}

}  // namespace

TEST(KilledTessarySaves, LeaveTheOldOrTheNewPictureAndNothingElse) {
    ct::Prompts prompts;
    jpegCodec().reset();
    jpegCodec().quality = 90;
    testkit::expect_roads_leave_nothing_everywhere(Roads, 8, true);
    EXPECT_EQ(prompts.texts(), "");
}
