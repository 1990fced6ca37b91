// Shared helpers of the model and codec tests: recorded message boxes,
// temporary folders, packed DIBs made from pixel functions, reference tools
// and PNM.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <windows.h>

namespace ct {

// Records every message box and answers from a script (default: first button).
class Prompts : public win32::PromptService {
public:
    Prompts();
    ~Prompts() override;
    int message_box(HWND owner, const char* text, const char* caption, UINT flags) override;
    struct Box {
        std::string text, caption;
        UINT flags;
    };
    std::vector<Box> boxes;
    std::vector<int> answers;  // consumed front to back
    bool saw(const std::string& text) const;
    std::string texts() const;

private:
    win32::PromptService* previous_;
};

class TempDir {
public:
    TempDir();
    ~TempDir();
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    const std::string& dir() const { return dir_; }

private:
    std::string dir_;
};

std::vector<std::uint8_t> read_file(const std::string& path);
void write_file(const std::string& path, const std::vector<std::uint8_t>& bytes);
bool file_exists(const std::string& path);
// Files in the folder (names only).
std::vector<std::string> list_dir(const std::string& dir);

// A packed DIB; `pixel(x, y)` gives the index (or 0xRRGGBB for 24 bits) of
// the pixel at column x, row y counted from the top.
HGLOBAL make_dib(int w, int h, int bpp, const std::vector<RGBQUAD>& colors,
                 const std::function<std::uint32_t(int, int)>& pixel);
// Index (or 0xRRGGBB for 24 bits) at x, y from the top.
std::uint32_t dib_pixel(HGLOBAL dib, int x, int y);
// Colour 0xRRGGBB at x, y from the top, through the table for indexed DIBs.
std::uint32_t dib_rgb(HGLOBAL dib, int x, int y);
int dib_width(HGLOBAL dib);
int dib_height(HGLOBAL dib);
int dib_bpp(HGLOBAL dib);

// A picture as RGB triples, rows from the top.
struct Rgb {
    int w = 0, h = 0;
    std::vector<std::uint32_t> px;  // 0xRRGGBB
    std::uint32_t at(int x, int y) const { return px[std::size_t(y) * std::size_t(w) + std::size_t(x)]; }
};
Rgb dib_to_rgb(HGLOBAL dib);
// A w x h picture whose pixel at column x, row y from the top is colour(x, y).
Rgb make_rgb(int w, int h, const std::function<std::uint32_t(int, int)>& colour);
// Parses P1..P6 PNM (maxval scaled to 8 bits).
bool parse_pnm(const std::vector<std::uint8_t>& bytes, Rgb* out);
std::vector<std::uint8_t> make_ppm(const Rgb& pic);

// LZW codes packed least significant bit first, code i at widths[i] bits.
std::vector<std::uint8_t> pack_codes(const std::vector<int>& codes, const std::vector<int>& widths);

bool have_tool(const char* name);
// Runs a shell command; 0 when it exited with 0.
int run(const std::string& cmd);
std::string quote(const std::string& s);
// Runs `tool file > pnm` and parses what the tool wrote; false when either fails.
bool decode_with(const std::string& tool, const std::string& file, const std::string& pnm, Rgb* out);
// Converts `file` with ImageMagick into a PPM at `pnm` and parses it.
bool convert_to_pnm(const std::string& file, const std::string& pnm, Rgb* out);
// Writes `pic` as <name>.ppm in `dir` and converts it with pamtogif; the GIF's
// path, or "" when the tool failed.
std::string pamtogif(const TempDir& dir, const Rgb& pic, bool interlace, const std::string& name);

}  // namespace ct
