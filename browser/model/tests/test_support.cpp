/*
 * Builds the pictures that tests compare and brings other forms back to them. The common ground is
 * Rgb, 0xRRGGBB values in rows from the top: packed DIBs and PNM bytes are both turned into it, so
 * a comparison needs no knowledge of row order or colour tables. Shell tools take part through
 * files, with PNM as the form in which their results come back. Message boxes are caught by an
 * object that stands in as the prompt service while it lives.
 */
#include "test_support.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "dib_rows.h"

namespace ct {

// The former service comes back in the destructor, so nested objects must end in reverse order of
// creation.
Prompts::Prompts() { previous_ = win32::set_prompt_service(this); }
Prompts::~Prompts() { win32::set_prompt_service(previous_); }

int Prompts::message_box(HWND, const char* text, const char* caption, UINT flags) {
    boxes.push_back({text, caption, flags});
    if (!answers.empty()) {
        int a = answers.front();
        answers.erase(answers.begin());
        return a;
    }
    return win32::message_box_buttons(flags).ids[0];
}

bool Prompts::saw(const std::string& text) const {
    for (auto& b : boxes)
        if (b.text == text) return true;
    return false;
}

std::string Prompts::texts() const {
    std::string s;
    for (auto& b : boxes) s += "[" + b.text + "]";
    return s;
}

TempDir::TempDir() {
    std::string base = (std::filesystem::temp_directory_path() / "codecs_XXXXXX").string();
    // mkdtemp writes over the six X's in place, so it needs a writable copy ending in a null. If
    // it fails, dir_ stays empty and the destructor removes nothing.
    std::vector<char> name(base.begin(), base.end());
    name.push_back('\0');
    if (::mkdtemp(name.data())) dir_ = name.data();
}

TempDir::~TempDir() {
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
}

std::vector<std::uint8_t> read_file(const std::string& path) {
    // A file that cannot be opened reads as an empty vector, which parse_pnm then refuses.
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

bool file_exists(const std::string& path) { return std::filesystem::exists(path); }

std::vector<std::string> list_dir(const std::string& dir) {
    std::vector<std::string> names;
    for (auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    return names;
}

HGLOBAL make_dib(int w, int h, int bpp, const std::vector<RGBQUAD>& colors,
                 const std::function<std::uint32_t(int, int)>& pixel) {
    std::size_t stride = std::size_t(dib_stride(w, bpp));
    std::size_t size = 40 + colors.size() * 4 + stride * std::size_t(h);
    // GHND zeroes the block, so the compression field stays 0 (BI_RGB) and row padding is 0. The
    // caller frees the handle.
    HGLOBAL g = GlobalAlloc(GHND, size);
    auto* p = static_cast<BYTE*>(GlobalLock(g));
    auto* bi = reinterpret_cast<BITMAPINFOHEADER*>(p);
    bi->biSize = 40;
    bi->biWidth = w;
    bi->biHeight = h;
    bi->biPlanes = 1;
    bi->biBitCount = WORD(bpp);
    bi->biSizeImage = DWORD(stride * std::size_t(h));
    bi->biXPelsPerMeter = bi->biYPelsPerMeter = 2953;
    bi->biClrUsed = DWORD(colors.size());
    if (!colors.empty()) std::memcpy(p + 40, colors.data(), colors.size() * 4);
    BYTE* bits = p + 40 + colors.size() * 4;
    for (int y = 0; y < h; ++y) {
        // DIB rows are stored bottom up: with h = 3, row 0 from the top is the third in memory.
        BYTE* row = bits + std::size_t(h - 1 - y) * stride;
        for (int x = 0; x < w; ++x) dibrows::write(row, x, bpp, pixel(x, y));
    }
    GlobalUnlock(g);
    return g;
}

static const BYTE* dib_bits(const BYTE* p) {
    auto* bi = reinterpret_cast<const BITMAPINFOHEADER*>(p);
    // Up to 8 bits, a zero biClrUsed means a full table: 16 entries at 4 bits, so with a 40-byte
    // header the pixels start at 40 + 64 = 104.
    int n = bi->biClrUsed ? int(bi->biClrUsed) : (bi->biBitCount <= 8 ? 1 << bi->biBitCount : 0);
    return p + bi->biSize + 4 * std::size_t(n);
}

std::uint32_t dib_pixel(HGLOBAL dib, int x, int y) {
    auto* p = static_cast<const BYTE*>(GlobalLock(dib));
    auto* bi = reinterpret_cast<const BITMAPINFOHEADER*>(p);
    std::size_t stride = std::size_t(dib_stride(bi->biWidth, bi->biBitCount));
    const BYTE* row = dib_bits(p) + std::size_t(bi->biHeight - 1 - y) * stride;
    std::uint32_t v = dibrows::read(row, x, bi->biBitCount);
    GlobalUnlock(dib);
    return v;
}

std::uint32_t dib_rgb(HGLOBAL dib, int x, int y) {
    std::uint32_t v = dib_pixel(dib, x, y);
    auto* p = static_cast<const BYTE*>(GlobalLock(dib));
    auto* bi = reinterpret_cast<const BITMAPINFOHEADER*>(p);
    if (bi->biBitCount <= 8) {
        const RGBQUAD* c = reinterpret_cast<const RGBQUAD*>(p + bi->biSize) + v;
        v = (std::uint32_t(c->rgbRed) << 16) | (std::uint32_t(c->rgbGreen) << 8) | c->rgbBlue;
    }
    GlobalUnlock(dib);
    return v;
}

// Leaves the block locked; each caller reads its value first and then unlocks.
static const BITMAPINFOHEADER* hdr(HGLOBAL dib) { return static_cast<const BITMAPINFOHEADER*>(GlobalLock(dib)); }
int dib_width(HGLOBAL dib) { int v = hdr(dib)->biWidth; GlobalUnlock(dib); return v; }
int dib_height(HGLOBAL dib) { int v = hdr(dib)->biHeight; GlobalUnlock(dib); return v; }
int dib_bpp(HGLOBAL dib) { int v = hdr(dib)->biBitCount; GlobalUnlock(dib); return v; }

Rgb dib_to_rgb(HGLOBAL dib) {
    Rgb r;
    r.w = dib_width(dib);
    r.h = dib_height(dib);
    r.px.resize(std::size_t(r.w) * std::size_t(r.h));
    for (int y = 0; y < r.h; ++y)
        for (int x = 0; x < r.w; ++x) r.px[std::size_t(y) * std::size_t(r.w) + std::size_t(x)] = dib_rgb(dib, x, y);
    return r;
}

Rgb make_rgb(int w, int h, const std::function<std::uint32_t(int, int)>& colour) {
    Rgb r;
    r.w = w;
    r.h = h;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) r.px.push_back(colour(x, y));
    return r;
}

bool parse_pnm(const std::vector<std::uint8_t>& b, Rgb* out) {
    std::size_t i = 0;
    auto skip = [&] {
        for (;;) {
            while (i < b.size() && std::isspace(b[i])) ++i;
            if (i < b.size() && b[i] == '#') {
                while (i < b.size() && b[i] != '\n') ++i;
            } else {
                break;
            }
        }
    };
    auto num = [&](long* v) {
        skip();
        if (i >= b.size() || !std::isdigit(b[i])) return false;
        *v = 0;
        while (i < b.size() && std::isdigit(b[i])) *v = *v * 10 + (b[i++] - '0');
        return true;
    };
    if (b.size() < 2 || b[0] != 'P') return false;
    int fmt = b[1] - '0';
    i = 2;
    long w, h, maxv = 1;
    if (!num(&w) || !num(&h)) return false;
    // Bitmaps, P1 and P4, have no maximum in the header, so maxv stays 1.
    if (fmt != 1 && fmt != 4 && !num(&maxv)) return false;
    out->w = int(w);
    out->h = int(h);
    out->px.assign(std::size_t(w * h), 0);
    // Exactly one white-space byte ends a binary header; skipping more could swallow a pixel byte
    // of value 10 or 32.
    if (fmt >= 4) ++i;
    // Rounds to the nearest value: 7 of 15 gives (1785 + 7) / 15 = 119. With a maximum of 255
    // values stay as they are.
    auto scale = [&](long v) { return std::uint32_t((v * 255 + maxv / 2) / maxv); };
    int bytes = maxv > 255 ? 2 : 1;
    for (long y = 0; y < h; ++y) {
        for (long x = 0; x < w; ++x) {
            std::uint32_t c = 0;
            long s[3] = {0, 0, 0};
            if (fmt == 4) {
                // P4 rows start on a byte: 13 columns take 2 bytes, and column 9 is bit 6 of the
                // second. A set bit is black. Here i stays at the start of the pixel data.
                std::size_t rowBytes = std::size_t((w + 7) / 8);
                if (i + std::size_t(y) * rowBytes + std::size_t(x / 8) >= b.size()) return false;
                int bit = (b[i + std::size_t(y) * rowBytes + std::size_t(x / 8)] >> (7 - x % 8)) & 1;
                c = bit ? 0 : 0xFFFFFF;
            } else if (fmt == 1) {
                long v;
                skip();
                if (i >= b.size()) return false;
                // P1 digits may stand without spaces, so one character is one pixel; num would
                // read 0110 as a single number.
                v = b[i++] - '0';
                c = v ? 0 : 0xFFFFFF;
            } else {
                int n = (fmt == 3 || fmt == 6) ? 3 : 1;
                for (int k = 0; k < n; ++k) {
                    if (fmt <= 3) {
                        if (!num(&s[k])) return false;
                    } else {
                        if (i + std::size_t(bytes) > b.size()) return false;
                        s[k] = bytes == 2 ? (b[i] << 8 | b[i + 1]) : b[i];
                        i += std::size_t(bytes);
                    }
                }
                if (n == 1) s[1] = s[2] = s[0];
                c = (scale(s[0]) << 16) | (scale(s[1]) << 8) | scale(s[2]);
            }
            out->px[std::size_t(y * w + x)] = c;
        }
    }
    return true;
}

std::vector<std::uint8_t> make_ppm(const Rgb& pic) {
    std::string head = "P6\n" + std::to_string(pic.w) + " " + std::to_string(pic.h) + "\n255\n";
    std::vector<std::uint8_t> out(head.begin(), head.end());
    for (auto c : pic.px) {
        out.push_back(std::uint8_t(c >> 16));
        out.push_back(std::uint8_t(c >> 8));
        out.push_back(std::uint8_t(c));
    }
    return out;
}

std::vector<std::uint8_t> pack_codes(const std::vector<int>& codes, const std::vector<int>& widths) {
    std::vector<std::uint8_t> data;
    std::uint32_t acc = 0;
    int n = 0;
    for (std::size_t i = 0; i < codes.size(); ++i) {
        // Codes are not masked, so each must fit its width. At most 7 bits wait here, so widths up
        // to 25 fit the 32-bit store. Codes 4, 1, 5 at 3 bits each make 0x14C, written as 0x4C,
        // 0x01.
        acc |= std::uint32_t(codes[i]) << n;
        n += widths[i];
        while (n >= 8) {
            data.push_back(BYTE(acc));
            acc >>= 8;
            n -= 8;
        }
    }
    if (n) data.push_back(BYTE(acc));
    return data;
}

bool have_tool(const char* name) {
    std::string cmd = std::string("command -v ") + name + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

int run(const std::string& cmd) {
    // The redirection covers only the last command of a pipe. The result is the raw status from
    // system, so compare it with 0 and nothing else.
    std::string c = cmd + " 2>/dev/null";
    return std::system(c.c_str());
}

std::string quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        // A quote cannot be escaped inside single quotes, so this closes them, adds an escaped
        // quote and opens them again.
        if (c == '\'') q += "'\\''";
        else q += c;
    }
    return q + "'";
}

bool decode_with(const std::string& tool, const std::string& file, const std::string& pnm, Rgb* out) {
    // The tool goes in unquoted, so it may carry options. The result is parsed only if the tool
    // succeeded, so a file left from an earlier run cannot pass for it.
    return run(tool + " " + quote(file) + " > " + quote(pnm)) == 0 && parse_pnm(read_file(pnm), out);
}

bool convert_to_pnm(const std::string& file, const std::string& pnm, Rgb* out) {
    // The ppm: prefix sets the output format whatever the file name ends in.
    return run("convert-im6.q16 " + quote(file) + " ppm:" + quote(pnm)) == 0 && parse_pnm(read_file(pnm), out);
}

std::string pamtogif(const TempDir& dir, const Rgb& pic, bool interlace, const std::string& name) {
    write_file(dir.path(name + ".ppm"), make_ppm(pic));
    std::string gif = dir.path(name + ".gif");
    if (run(std::string("pamtogif ") + (interlace ? "-interlace " : "") + quote(dir.path(name + ".ppm")) + " > " +
            quote(gif)) != 0)
        return "";
    return gif;
}

}  // namespace ct
