/*
 * Draws the program's icons and start picture in code and registers them, with the version
 * details, under the program's module, so no resource file has to be read. Icons are built as XPM
 * text and handed on as an array of line pointers. The start picture is built as the bytes of a
 * device-independent bitmap: header, palette, then pixels. Registration does its work on the first
 * call and later calls return at once.
 */
#include "quillet_resources.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "logic.h"
#include "win32/services.h"
#include <windows.h>
#include "win32/window_resources.h"

namespace quillet {

namespace {

// A 32 x 32 icon as XPM: a picture frame with a diagonal two-headed arrow,
// the sign of scaling. `accent` colours the arrow; '.' is transparent.
std::vector<std::string> icon_xpm(const char* frame, const char* fill, const char* accent) {
    std::vector<std::string> lines;
    // Width, height, number of colours and characters a pixel. The four colour lines must match
    // that count; with the 32 rows they make 37 lines.
    lines.push_back("32 32 4 1");
    lines.push_back(". c None");
    lines.push_back(std::string("f c ") + frame);
    lines.push_back(std::string("b c ") + fill);
    lines.push_back(std::string("a c ") + accent);
    for (int y = 0; y < 32; ++y) {
        std::string row(32, '.');
        for (int x = 0; x < 32; ++x) {
            const bool border = x >= 2 && x <= 29 && y >= 4 && y <= 27 && (x <= 3 || x >= 28 || y <= 5 || y >= 26);
            const bool inside = x > 3 && x < 28 && y > 5 && y < 26;
            // The arrow from (7,21) to (24,10) with heads at both ends.
            const int d = (x - 7) * 11 + (y - 21) * 17;  // distance along the normal, scaled
            // d is 0 at both ends of the arrow: 17 * 11 - 11 * 17. The normal (11, 17) is about 20
            // long, so 14 allows some 0.7 pixels on each side.
            const bool shaft = x >= 7 && x <= 24 && d >= -14 && d <= 14;
            const bool head1 = x >= 6 && x <= 11 && y >= 17 && y <= 22 && (x <= 7 || y >= 21);
            const bool head2 = x >= 20 && x <= 25 && y >= 9 && y <= 14 && (x >= 24 || y <= 10);
            // The arrow is tested before the fill because its pixels lie inside the frame too.
            if (border) row[static_cast<std::size_t>(x)] = 'f';
            else if (shaft || head1 || head2) row[static_cast<std::size_t>(x)] = 'a';
            else if (inside) row[static_cast<std::size_t>(x)] = 'b';
        }
        lines.push_back(row);
    }
    return lines;
}

void register_icon(HMODULE module, int id, const std::vector<std::string>& lines) {
    // The pointers borrow from `lines` and hold only as long as it does.
    std::vector<const char*> ptrs;
    for (const auto& l : lines) ptrs.push_back(l.c_str());
    win32::register_icon_xpm(module, id, ptrs.data());
}

// Writes the low byte first whatever the machine's own order, as bitmap headers require. The
// vector must already reach past the last byte.
void put16(std::vector<BYTE>& v, std::size_t at, std::uint16_t x) {
    v[at] = static_cast<BYTE>(x & 0xFF);
    v[at + 1] = static_cast<BYTE>(x >> 8);
}
void put32(std::vector<BYTE>& v, std::size_t at, std::uint32_t x) {
    for (int i = 0; i < 4; ++i) v[at + static_cast<std::size_t>(i)] = static_cast<BYTE>(x >> (8 * i));
}

// The start picture: 220 x 220 with 256 colours. A sky-to-sand gradient in
// the palette's first 200 entries, a framed picture and the scaling arrow.
std::vector<BYTE> info_picture() {
    constexpr int kSide = 220, kColours = 256;
    // 40 header bytes, 1024 of palette and 48400 pixels: 49464 in all. Fields not written below
    // stay 0, which for the compression means none. Rows must fill multiples of 4 bytes; 220 does,
    // another side might need padding.
    std::vector<BYTE> dib(40 + kColours * 4 + kSide * kSide, 0);
    put32(dib, 0, 40);
    put32(dib, 4, kSide);
    put32(dib, 8, kSide);
    put16(dib, 12, 1);
    put16(dib, 14, 8);
    put32(dib, 20, kSide * kSide);
    put32(dib, 24, 2953);
    put32(dib, 28, 2953);
    put32(dib, 32, kColours);
    for (int i = 0; i < kColours; ++i) {
        int r = 0, g = 0, b = 0;
        if (i < 200) {  // gradient
            // Runs from (90, 140, 230) at entry 0 to (239, 219, 111) at entry 199.
            r = 90 + i * 150 / 200;
            g = 140 + i * 80 / 200;
            b = 230 - i * 120 / 200;
        } else if (i == 200) {
            r = g = b = 255;  // frame
        } else if (i == 201) {
            r = 40, g = 40, b = 60;  // frame shadow
        } else if (i == 202) {
            r = 200, g = 40, b = 30;  // arrow
        } else if (i == 203) {
            r = 60, g = 130, b = 60;  // hills
        }
        const std::size_t at = 40 + static_cast<std::size_t>(i) * 4;
        dib[at] = static_cast<BYTE>(b);
        dib[at + 1] = static_cast<BYTE>(g);
        dib[at + 2] = static_cast<BYTE>(r);
    }
    BYTE* pixels = dib.data() + 40 + kColours * 4;
    for (int y = 0; y < kSide; ++y) {      // y from the top
        BYTE* row = pixels + static_cast<std::size_t>(kSide - 1 - y) * kSide;  // bottom-up rows
        for (int x = 0; x < kSide; ++x) {
            // x + y reaches 438 at most, which maps to 199, so the gradient never runs into the
            // drawing colours from 200 on.
            BYTE c = static_cast<BYTE>((x + y) * 199 / (2 * (kSide - 1)));
            const bool in_frame = x >= 30 && x < 190 && y >= 40 && y < 170;
            const bool frame = in_frame && (x < 38 || x >= 182 || y < 48 || y >= 162);
            // Later assignments win: frame or hills, then the shadow, then the arrow over
            // everything.
            if (frame) c = 200;
            else if (in_frame && x >= 38 && y >= 150 - (x - 38) / 4 + ((x / 16) % 2) * 4) c = 203;
            if (x >= 33 && x < 193 && y >= 170 && y < 173) c = 201;
            if (y >= 33 && y < 173 && x >= 190 && x < 193) c = 201;
            // Arrow from (55, 145) to (165, 65).
            const int d = (x - 55) * 80 + (y - 145) * 110;
            // Same method as in the icons: the normal is about 136 long, so 300 gives some 2.2
            // pixels on each side.
            if (x >= 55 && x <= 165 && d >= -300 && d <= 300) c = 202;
            if (x >= 52 && x < 72 && y >= 128 && y < 148 && (x < 58 || y >= 142)) c = 202;
            if (x >= 148 && x < 168 && y >= 62 && y < 82 && (x >= 162 || y < 68)) c = 202;
            row[x] = c;
        }
    }
    return dib;
}

}  // namespace

void RegisterQuilletResources() {
    static bool done = false;
    if (done) return;
    done = true;
    HMODULE module = win32::program_module();
    register_icon(module, 0, icon_xpm("#000080", "#C0C0C0", "#FF0000"));
    register_icon(module, 1, icon_xpm("#1F3A93", "#DDE6F0", "#D9381E"));
    register_icon(module, 2, icon_xpm("#008080", "#FFFFFF", "#800000"));
    win32::register_bitmap(module, "INFOPIC", info_picture());
    win32::VersionInfo info;
    info.translation = 0x040704E4;  // German, Windows-1252
    info.strings = {{"ProductName", kProductName},
                    {"FileVersion", kFileVersion},
                    {"FileDescription", kFileDescription}};
    // Each value packs two parts, the higher in the upper 16 bits; together they read 1.3.1.2.
    info.file_version_ms = (1u << 16) | 3u;
    info.file_version_ls = (1u << 16) | 2u;
    info.product_version_ms = info.file_version_ms;
    info.product_version_ls = info.file_version_ls;
    const std::string program = win32::program_path();
    // Without a slash rfind gives npos, and adding 1 wraps to 0, so the whole string is kept.
    info.file = program.substr(program.rfind('/') + 1);
    win32::register_version(module, info);
}

}  // namespace quillet
