// Picture files made by tests: a one-colour GIF from its bytes, and a JPEG
// through libjpeg (the test links libjpeg) from rows the caller fills.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <cstdio>
#include <jpeglib.h>

namespace testkit {

// A w x h GIF of colour `index` of its 256-entry table, entry i being
// (i, 255 - i, i / 2): 9-bit literal codes with a clear code every 250 pixels,
// so the code width never grows.
inline std::string one_colour_gif(int w, int h, int index) {
    auto le16 = [](std::string& s, unsigned v) {
        s += static_cast<char>(v & 0xFF);
        s += static_cast<char>((v >> 8) & 0xFF);
    };
    std::string s = "GIF89a";
    le16(s, static_cast<unsigned>(w));
    le16(s, static_cast<unsigned>(h));
    s += static_cast<char>(0xF7);  // global table of 256 entries
    s += '\0';
    s += '\0';
    for (int i = 0; i < 256; ++i) {
        s += static_cast<char>(i);
        s += static_cast<char>(255 - i);
        s += static_cast<char>(i / 2);
    }
    s += ',';
    le16(s, 0);
    le16(s, 0);
    le16(s, static_cast<unsigned>(w));
    le16(s, static_cast<unsigned>(h));
    s += '\0';
    s += static_cast<char>(8);  // minimum code size
    std::vector<unsigned> codes;
    const long total = static_cast<long>(w) * h;
    for (long i = 0; i < total; ++i) {
        if (i % 250 == 0) codes.push_back(256);
        codes.push_back(static_cast<unsigned>(index & 0xFF));
    }
    codes.push_back(257);
    std::string data;
    std::uint32_t acc = 0;
    int bits = 0;
    for (unsigned c : codes) {
        acc |= c << bits;
        bits += 9;
        while (bits >= 8) {
            data += static_cast<char>(acc & 0xFF);
            acc >>= 8;
            bits -= 8;
        }
    }
    if (bits) data += static_cast<char>(acc & 0xFF);
    for (std::size_t i = 0; i < data.size(); i += 255) {
        const std::size_t n = std::min<std::size_t>(255, data.size() - i);
        s += static_cast<char>(n);
        s += data.substr(i, n);
    }
    s += '\0';
    s += ';';
    return s;
}

// A JPEG of w x h at `quality`, baseline or progressive; `row` fills row y
// (top-down) with R, G, B bytes.
inline std::string jpeg_bytes(int w, int h, int quality, const std::function<void(int y, unsigned char* rgb)>& row,
                              bool progressive = false) {
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = static_cast<JDIMENSION>(w);
    c.image_height = static_cast<JDIMENSION>(h);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
    if (progressive) jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    std::vector<unsigned char> line(static_cast<std::size_t>(w) * 3);
    while (c.next_scanline < c.image_height) {
        row(static_cast<int>(c.next_scanline), line.data());
        JSAMPROW r = line.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    std::string s(reinterpret_cast<char*>(out), size);
    jpeg_destroy_compress(&c);
    std::free(out);
    return s;
}

// A JPEG of w x h 0xAARRGGBB pixels (alpha ignored), as photo_argb makes them.
inline std::string jpeg_bytes(int w, int h, int quality, const std::vector<std::uint32_t>& argb,
                              bool progressive = false) {
    return jpeg_bytes(
        w, h, quality,
        [&argb, w](int y, unsigned char* rgb) {
            for (int x = 0; x < w; ++x) {
                std::uint32_t v = argb[static_cast<std::size_t>(y) * w + x];
                rgb[x * 3] = (v >> 16) & 0xFF;
                rgb[x * 3 + 1] = (v >> 8) & 0xFF;
                rgb[x * 3 + 2] = v & 0xFF;
            }
        },
        progressive);
}

}  // namespace testkit
