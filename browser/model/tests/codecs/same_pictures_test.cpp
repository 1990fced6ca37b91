// The readers, the shrinking, the colour reduction and metafile rendering
// give the same pictures as the digests recorded in
// data/differential/digests.txt, over files made by netpbm, ImageMagick and
// libtiff and over damaged files the fuzzers found (fz-*).
// MODEL_DIGEST_RECORD=<file> writes the digests instead.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "bitmapfile.h"
#include "codecs/CGif2Bmp.h"
#include "codecs/CJpegGroup2Bmp.h"
#include "codecs/gif_codec.h"
#include "codecs/pcx_codec.h"
#include "codecs/tiff_codec.h"
#include "colred.h"
#include "metafile.h"
#include "test_support.h"
#include "testkit/pictures.h"

using namespace ct;

namespace {

// The folders below kData name the readers, and most digest keys repeat folder and file name, so
// renaming a picture changes its key.
const std::string kData = std::string(MODEL_TEST_DATA) + "/differential";

// Each byte is xored in before the multiplication, so the order of bytes counts; the unsigned
// product wraps modulo 2^64. The length follows a colon, as in "<16 hex digits>:1186", and empty
// input still gives a digest, ending in ":0".
std::string digest(const void* data, std::size_t n) {
    std::uint64_t h = 1469598103934665603ull;
    const auto* p = static_cast<const std::uint8_t*>(data);
    for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    char buf[40];
    std::snprintf(buf, sizeof buf, "%016llx:%zu", static_cast<unsigned long long>(h), n);
    return buf;
}

// Header, colour table and rows of a packed DIB.
std::string dib_digest(HGLOBAL dib) {
    // A refused file gives "none", so refusing it is a recorded result like any other.
    if (!dib) return "none";
    const auto* bi = static_cast<const BITMAPINFOHEADER*>(GlobalLock(dib));
    // Rows are padded to 4 bytes: 403 pixels at 24 bits are 1209 bytes, and (9672 + 31) / 32 * 4
    // gives 1212.
    std::size_t stride = ((std::size_t(bi->biWidth) * bi->biBitCount + 31) / 32) * 4;
    // A colour count in the header goes before the full table of 2^bits entries; above 8 bits
    // there is no table unless the header claims one. Top-down pictures have a negative height,
    // hence the abs.
    std::size_t n = 40 + 4 * std::size_t(bi->biClrUsed ? bi->biClrUsed : bi->biBitCount <= 8 ? 1u << bi->biBitCount : 0u) + stride * std::size_t(std::abs(bi->biHeight));
    // Header fields may claim more than was allocated, so the hash stops at the end of the block.
    n = std::min<std::size_t>(n, GlobalSize(dib));
    std::string d = digest(bi, n);
    GlobalUnlock(dib);
    return d;
}

// Hashes the whole block, file header included, unlike dib_digest, which starts at the info
// header.
std::string file_digest(const BitmapFile& b) {
    if (!b.hasPicture()) return "none";
    const void* p = GlobalLock(b.GetMemHandle());
    std::string d = digest(p, b.retBlockSize());
    GlobalUnlock(b.GetMemHandle());
    return d;
}

HGLOBAL photo_dib(int w, int h) {
    auto px = testkit::photo_argb(w, h, 6);
    // The mask drops the top byte of each ARGB value, since a 24-bit pixel takes only 0xRRGGBB.
    return make_dib(w, h, 24, {}, [&](int x, int y) { return px[std::size_t(y) * std::size_t(w) + std::size_t(x)] & 0xFFFFFF; });
}

std::map<std::string, std::string> current() {
    std::map<std::string, std::string> out;
    auto files = [](const std::string& sub) {
        auto names = list_dir(kData + "/" + sub);
        std::sort(names.begin(), names.end());
        return names;
    };
    // Takes over the DIB: it is digested and then freed, so a caller must not use the handle
    // afterwards.
    auto keep = [&](const std::string& key, HGLOBAL dib) {
        out[key] = dib_digest(dib);
        if (dib) GlobalFree(dib);
    };
    for (const auto& f : files("pcx")) keep("pcx/" + f, ReadPcxFile((kData + "/pcx/" + f).c_str()));
    for (const auto& f : files("tiff")) keep("tiff/" + f, ReadTiffFile((kData + "/tiff/" + f).c_str()));
    for (const auto& f : files("gif")) {
        std::string p = kData + "/gif/" + f;
        keep("gif/" + f, ReadGifFile(p.c_str()));
        // The same GIF goes through the display class too, under its own key, so a difference
        // shows which of the two paths changed.
        CGif2Bmp g(nullptr, nullptr, p.c_str(), 0, SRCCOPY);
        out["gifclass/" + f] = file_digest(g);
    }
    for (const auto& f : files("jpeg")) {
        CJpegGroup2Bmp j(nullptr, nullptr, (kData + "/jpeg/" + f).c_str(), SRCCOPY);
        out["jpeg/" + f] = file_digest(j);
    }
    for (const auto& f : files("bmp")) {
        std::string p = kData + "/bmp/" + f;
        const int boxes[][2] = {{40, 40}, {9, 30}, {16, 9}, {160, 160}};
        for (const auto& box : boxes) {
            // Loaded anew for each box, because reSizeSmaller changes the picture in place and a
            // second shrink would start from the smaller one.
            BitmapFile b(nullptr, nullptr, p.c_str(), SRCCOPY);
            b.reSizeSmaller(box[0], box[1], 0);
            out["shrink/" + f + "/" + std::to_string(box[0]) + "x" + std::to_string(box[1])] = file_digest(b);
        }
        BitmapFile b(nullptr, nullptr, p.c_str(), SRCCOPY);
        b.reSizeSmaller(0.37f);
        out["shrink/" + f + "/0.37"] = file_digest(b);
    }
    {
        // 24-bit pictures reduced to 8 bits.
        HGLOBAL photo = photo_dib(403, 301);
        // The order must match names below. These sources are freed at the end of the loop, after
        // four reductions each; keep frees only the results.
        HGLOBAL src24[] = {photo, ReadPcxFile((kData + "/pcx/np-photo24.pcx").c_str()),
                           ReadTiffFile((kData + "/tiff/np-photo-lzw.tif").c_str())};
        const char* names[] = {"photo", "np-photo24.pcx", "np-photo-lzw.tif"};
        for (int i = 0; i < 3; ++i) {
            std::string n = names[i];
            keep("reduce/" + n + "/colour", ReduceDib24To8(src24[i], 0));
            keep("reduce/" + n + "/grey", ReduceDib24To8(src24[i], 1));
            keep("reduce/" + n + "/median", QuantizeDib24(src24[i], 8, kQuantizeMedianCut));
            keep("reduce/" + n + "/popular-diffused", QuantizeDib24(src24[i], 8, kQuantizeDiffuse));
            GlobalFree(src24[i]);
        }
    }
    for (const auto& f : files("wmf")) {
        MetaFile m(nullptr, nullptr, (kData + "/wmf/" + f).c_str(), 192, 192, 192);
        for (BitmapTyp t : {BT_24, BT_8}) {
            // The converted picture belongs to the caller, hence the delete below, which does
            // nothing for null.
            BitmapFile* b = m.hasPicture() ? m.ConvertToBMP(301, 203, t) : nullptr;
            out["wmf/" + f + "/" + std::to_string(int(t))] = b ? file_digest(*b) : "none";
            delete b;
        }
    }
    return out;
}

TEST(SamePictures, OverTheDifferentialCorpus) {
    Prompts prompts;
    const auto now = current();
    if (const char* record = std::getenv("MODEL_DIGEST_RECORD")) {
        std::ofstream o(record);
        for (const auto& [k, v] : now) o << k << ' ' << v << '\n';
        // The skip also leaves the test, so a recording run compares nothing.
        GTEST_SKIP() << "recorded " << now.size() << " digests to " << record;
    }
    std::ifstream in(kData + "/digests.txt");
    ASSERT_TRUE(in) << "no digests";
    std::map<std::string, std::string> want;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::string k, v;
        // Key and digest are split at white space, so file names in the corpus must not contain
        // any.
        if (s >> k >> v) want[k] = v;
    }
    // The loop below walks only the recorded keys; a new picture without a digest shows up only in
    // this count.
    EXPECT_EQ(want.size(), now.size());
    for (const auto& [k, v] : want) {
        auto it = now.find(k);
        // Must stop the test here, because the next line would read through the end iterator.
        ASSERT_NE(it, now.end()) << k;
        EXPECT_EQ(it->second, v) << k;
    }
}

}  // namespace
