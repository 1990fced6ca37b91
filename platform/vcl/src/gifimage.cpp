// GIF reading through giflib: the first frame on its logical screen.
#include "vcl/gifimage.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>

#include "raster.h"

namespace vcl {

namespace {

// Decodes the first picture of a GIF held in memory into ARGB pixels the size of the logical
// screen. LoadFromFile reads the whole file into a buffer, and giflib pulls its bytes through
// read_mem, which keeps its place in a Source on the caller's stack. Records are walked in order,
// since the transparent index from a graphic control extension has to be known before the picture
// is painted. The object's pixels are replaced only at the end, so a failed load keeps the old
// ones.
struct Source {
    const std::uint8_t* data;
    std::size_t size, pos;
};

// With 2 bytes left and n = 5 it copies 2 and returns 2; giflib takes the short count as a read
// error.
int read_mem(GifFileType* gif, GifByteType* out, int n) {
    auto* s = static_cast<Source*>(gif->UserData);
    std::size_t left = s->size - s->pos;
    std::size_t k = std::min<std::size_t>(left, n > 0 ? static_cast<std::size_t>(n) : 0);
    std::memcpy(out, s->data + s->pos, k);
    s->pos += k;
    return static_cast<int>(k);
}

// Closes the decoder on every way out, including the exceptions from bad().
struct GifCloser {
    GifFileType* gif;
    ~GifCloser() {
        int err = 0;
        if (gif) DGifCloseFile(gif, &err);
    }
};

[[noreturn]] void bad(const String& path) { throw EInvalidGraphic("Ungültiges GIF-Bild: " + path); }

}  // namespace

TGIFImage::TGIFImage() = default;
TGIFImage::~TGIFImage() = default;

void TGIFImage::LoadFromFile(const String& path) {
    std::vector<std::uint8_t> file;
    if (!detail::read_file(path, file)) throw EInvalidGraphic("Datei kann nicht gelesen werden: " + path);
    Source src{file.data(), file.size(), 0};
    int err = 0;
    // Declared after src, so it is destroyed first and src outlives the decoder that points to it.
    GifCloser closer{DGifOpen(&src, read_mem, &err)};
    GifFileType* gif = closer.gif;
    if (!gif) bad(path);
    detail::check_size(gif->SWidth, gif->SHeight, "GIF");
    int sw = gif->SWidth, sh = gif->SHeight;
    int transparent_index = -1;
    for (;;) {
        GifRecordType type;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR) bad(path);
        if (type == TERMINATE_RECORD_TYPE) bad(path);  // no picture at all
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* ext = nullptr;
            if (DGifGetExtension(gif, &code, &ext) == GIF_ERROR) bad(path);
            // ext[0] is the block length, bit 0 of ext[1] says whether a transparent index is
            // given, and ext[4] is that index. A later control block overrides an earlier one.
            if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4)
                transparent_index = (ext[1] & 1) ? ext[4] : -1;
            // The remaining sub-blocks must be consumed, or the next record type would be read
            // from the middle of the extension.
            while (ext) {
                if (DGifGetExtensionNext(gif, &ext) == GIF_ERROR) bad(path);
            }
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE) continue;
        if (DGifGetImageDesc(gif) == GIF_ERROR) bad(path);
        const GifImageDesc& d = gif->Image;
        if (d.Width <= 0 || d.Height <= 0 || d.Width > kMaxSide || d.Height > kMaxSide) bad(path);
        // A local colour table takes precedence over the global one; with neither, map is null and
        // the index is used as a grey level.
        const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
        TPixels p;
        p.Width = sw;
        p.Height = sh;
        p.Argb.assign(static_cast<std::size_t>(sw) * sh, 0x00000000u);  // the screen is transparent
        std::vector<GifPixelType> line(static_cast<std::size_t>(d.Width));
        std::vector<int> rows;
        if (d.Interlace) {
            // For a height of 10 the passes give rows 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9:
            // file order mapped to picture order.
            static const int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
            for (int pass = 0; pass < 4; ++pass)
                for (int y = start[pass]; y < d.Height; y += step[pass]) rows.push_back(y);
        } else {
            for (int y = 0; y < d.Height; ++y) rows.push_back(y);
        }
        bool any_transparent = false;
        for (int y : rows) {
            // Clipped rows must be decoded too, because the compressed data can only be read in
            // sequence.
            if (DGifGetLine(gif, line.data(), d.Width) == GIF_ERROR) bad(path);
            int ty = d.Top + y;
            if (ty < 0 || ty >= sh) continue;  // outside the logical screen: clipped
            std::uint32_t* out = p.Argb.data() + static_cast<std::size_t>(ty) * sw;
            for (int x = 0; x < d.Width; ++x) {
                int tx = d.Left + x;
                if (tx < 0 || tx >= sw) continue;
                int idx = line[static_cast<std::size_t>(x)];
                // Compared before the table range check, so a transparent index beyond the table
                // still leaves the pixel clear.
                if (idx == transparent_index) {
                    any_transparent = true;
                    continue;
                }
                std::uint32_t c = 0xFF000000u;
                if (map && map->ColorCount > 0) {
                    if (idx >= map->ColorCount) idx = 0;  // beyond the table: entry 0
                    const GifColorType& e = map->Colors[idx];
                    c |= (std::uint32_t(e.Red) << 16) | (std::uint32_t(e.Green) << 8) | e.Blue;
                } else {
                    c |= static_cast<std::uint32_t>(idx) * 0x010101u;
                }
                out[tx] = c;
            }
        }
        // A frame 60 wide at Left 0 on a screen 100 wide leaves columns 60 to 99 clear, so the
        // image counts as transparent even without a transparent index.
        bool covers = d.Left <= 0 && d.Top <= 0 && d.Left + d.Width >= sw && d.Top + d.Height >= sh;
        transparent_ = any_transparent || !covers;
        pixels_ = std::move(p);
        Changed();
        return;
    }
}

void TGIFImage::Assign(const TPersistent* source) {
    if (source == this) return;
    auto* g = dynamic_cast<const TGIFImage*>(source);
    if (!g) return TPersistent::Assign(source);
    pixels_ = g->pixels_;
    transparent_ = g->transparent_;
    Changed();
}

TGraphic* TGIFImage::Clone() const {
    auto* g = new TGIFImage();
    g->Assign(this);
    return g;
}

}  // namespace vcl
