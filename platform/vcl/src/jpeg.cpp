// JPEG reading and writing through libjpeg.
//
// The functions that call setjmp hold only plain data: libjpeg's errors
// longjmp back into them, past no C++ object.
#include "vcl/jpeg.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

extern "C" {
#include <jerror.h>
#include <jpeglib.h>
}

#include "raster.h"
#include "win32/files.h"
#include "win32/memory.h"

namespace vcl {

namespace {

struct ErrorManager {
    jpeg_error_mgr pub;
    jmp_buf jump;
};

void on_error(j_common_ptr c) { std::longjmp(reinterpret_cast<ErrorManager*>(c->err)->jump, 1); }

// Warnings are silent, except the end of the data before the picture is
// complete: a truncated file is a failure, not a grey picture.
void on_message(j_common_ptr c, int level) {
    if (level < 0 && c->err->msg_code == JWRN_JPEG_EOF) std::longjmp(reinterpret_cast<ErrorManager*>(c->err)->jump, 1);
}

// Clears the codec structure and routes its errors and warnings to `err`;
// the caller sets the jump point itself.
template <class Codec>
void use_error_manager(Codec& cinfo, ErrorManager& err) {
    std::memset(&cinfo, 0, sizeof cinfo);
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = on_error;
    err.pub.emit_message = on_message;
}

// The pixels of a decoded picture of many megabytes lie above the C
// library's threshold for mapping fresh memory: each picture of a batch would
// map and fault in its pages anew. The storage of the last such picture
// freed is kept for the next decode instead (one block, at most 256 MB).
// Sanitizer builds keep none, as the layer's big blocks, so that a use after
// free is still caught.
constexpr bool kKeepPixels = !win32::kBigBlocksHeapOnly;
constexpr std::size_t kKeepFrom = (std::size_t{8} << 20) / 4, kKeepUpTo = (std::size_t{256} << 20) / 4;  // pixels

struct SparePixels {
    std::mutex mutex;
    std::vector<std::uint32_t> storage;  // empty, its capacity kept
};
SparePixels& spare() {
    static auto* s = new SparePixels;  // outlives every static that frees a picture
    return *s;
}

// The deleter of decoded pictures: their storage may become the spare.
struct KeepPixels {
    void operator()(TPixels* p) const {
        const std::size_t n = p->Argb.capacity();
        if (kKeepPixels && n >= kKeepFrom && n <= kKeepUpTo) {
            SparePixels& s = spare();
            std::lock_guard lock(s.mutex);
            if (s.storage.capacity() < n) {
                p->Argb.clear();
                s.storage.swap(p->Argb);
            }
        }
        delete p;
    }
};

std::shared_ptr<TPixels> decoded_pixels() { return std::shared_ptr<TPixels>(new TPixels, KeepPixels{}); }

// Gives `out` (empty) the spare storage when that holds `n` pixels, for a
// picture of the size whose storage is kept.
void take_spare(std::vector<std::uint32_t>& out, std::size_t n) {
    if (out.capacity() >= n || n < kKeepFrom) return;
    SparePixels& s = spare();
    std::lock_guard lock(s.mutex);
    if (s.storage.capacity() >= n) out.swap(s.storage);
}

enum class DecodeResult { ok, bad, too_big };

struct DecodeInfo {
    int width = 0, height = 0;           // decoded size
    int full_width = 0, full_height = 0;  // the file's size
    bool grayscale = false;
};

// Decodes into `out` (resized here). `denom` 1, 2, 4 or 8.
DecodeResult decode(const std::uint8_t* data, std::size_t size, int denom, std::vector<std::uint32_t>* out,
                    DecodeInfo* info) {
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    use_error_manager(cinfo, err);
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return DecodeResult::bad;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, const_cast<unsigned char*>(data), static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    info->full_width = static_cast<int>(cinfo.image_width);
    info->full_height = static_cast<int>(cinfo.image_height);
    std::int64_t w = cinfo.image_width, h = cinfo.image_height;
    if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide || w * h > kMaxPixels) {
        jpeg_destroy_decompress(&cinfo);
        return DecodeResult::too_big;
    }
    bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    bool grey = cinfo.jpeg_color_space == JCS_GRAYSCALE;
    info->grayscale = grey;
#ifdef JCS_EXTENSIONS
    // Straight into 0xAARRGGBB words (B, G, R, A in memory).
    cinfo.out_color_space = cmyk ? JCS_CMYK : grey ? JCS_GRAYSCALE : JCS_EXT_BGRA;
#else
    cinfo.out_color_space = cmyk ? JCS_CMYK : grey ? JCS_GRAYSCALE : JCS_RGB;
#endif
    cinfo.scale_num = 1;
    cinfo.scale_denom = static_cast<unsigned>(denom);
    cinfo.dct_method = JDCT_ISLOW;
    // A reduced decode is shrunk further afterwards, which hides the chroma
    // interpolation: the plain (merged) upsampling is cheaper.
    if (denom > 1) cinfo.do_fancy_upsampling = FALSE;
    jpeg_start_decompress(&cinfo);
    int ow = static_cast<int>(cinfo.output_width), oh = static_cast<int>(cinfo.output_height);
    int comps = cinfo.output_components;
    bool sized = false;
    try {
        // Grown as the rows come: each stretch is cleared while it is still
        // in the cache, not the whole picture beforehand.
        out->clear();
        take_spare(*out, static_cast<std::size_t>(ow) * oh);
        out->reserve(static_cast<std::size_t>(ow) * oh);
        sized = true;
    } catch (const std::bad_alloc&) {
    }
    if (!sized) {
        jpeg_destroy_decompress(&cinfo);
        return DecodeResult::too_big;
    }
    JSAMPARRAY row = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                               static_cast<JDIMENSION>(ow * comps), 1);
    while (cinfo.output_scanline < cinfo.output_height) {
        int y = static_cast<int>(cinfo.output_scanline);
        if (comps == 4 && cinfo.out_color_space != JCS_CMYK) {
            // Several rows a call, straight into the picture.
            constexpr int kRows = 16;
            JSAMPROW direct[kRows];
            int n = std::min(kRows, oh - y);
            out->resize(static_cast<std::size_t>(y + n) * ow);
            for (int i = 0; i < n; ++i)
                direct[i] = reinterpret_cast<JSAMPROW>(out->data() + static_cast<std::size_t>(y + i) * ow);
            if (jpeg_read_scanlines(&cinfo, direct, static_cast<JDIMENSION>(n)) == 0) break;
            continue;
        }
        out->resize(static_cast<std::size_t>(y + 1) * ow);
        if (jpeg_read_scanlines(&cinfo, row, 1) != 1) break;
        std::uint32_t* o = out->data() + static_cast<std::size_t>(y) * ow;
        const JSAMPLE* s = row[0];
        if (comps == 1) {
            for (int x = 0; x < ow; ++x) o[x] = 0xFF000000u | (s[x] * 0x010101u);
        } else if (comps == 3) {
            for (int x = 0; x < ow; ++x, s += 3)
                o[x] = 0xFF000000u | (std::uint32_t(s[0]) << 16) | (std::uint32_t(s[1]) << 8) | s[2];
        } else {
            // Adobe writes CMYK inverted: each stored value is 255 - ink.
            bool inverted = cinfo.saw_Adobe_marker;
            for (int x = 0; x < ow; ++x, s += 4) {
                int c = s[0], m = s[1], yy = s[2], k = s[3];
                if (!inverted) {
                    c = 255 - c;
                    m = 255 - m;
                    yy = 255 - yy;
                    k = 255 - k;
                }
                std::uint32_t r = static_cast<std::uint32_t>((c * k + 127) / 255);
                std::uint32_t g = static_cast<std::uint32_t>((m * k + 127) / 255);
                std::uint32_t b = static_cast<std::uint32_t>((yy * k + 127) / 255);
                o[x] = 0xFF000000u | (r << 16) | (g << 8) | b;
            }
        }
    }
    out->resize(static_cast<std::size_t>(ow) * oh);  // rows never delivered stay clear
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    info->width = ow;
    info->height = oh;
    return DecodeResult::ok;
}

// Compresses into a buffer that libjpeg allocates (freed by the caller).
bool encode(const std::uint32_t* pixels, int w, int h, int quality, unsigned char** buffer, unsigned long* size) {
    jpeg_compress_struct cinfo;
    ErrorManager err;
    use_error_manager(cinfo, err);
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, buffer, size);
    cinfo.image_width = static_cast<JDIMENSION>(w);
    cinfo.image_height = static_cast<JDIMENSION>(h);
#ifdef JCS_EXTENSIONS
    // The 0xAARRGGBB words as they lie in memory (B, G, R, unused).
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_EXT_BGRX;
#else
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
#endif
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
#ifdef JCS_EXTENSIONS
    while (cinfo.next_scanline < cinfo.image_height) {
        constexpr int kRows = 16;
        JSAMPROW rows[kRows];
        int y = static_cast<int>(cinfo.next_scanline);
        int n = std::min(kRows, h - y);
        for (int i = 0; i < n; ++i)
            rows[i] = reinterpret_cast<JSAMPROW>(
                const_cast<std::uint32_t*>(pixels + static_cast<std::size_t>(y + i) * w));
        jpeg_write_scanlines(&cinfo, rows, static_cast<JDIMENSION>(n));
    }
#else
    JSAMPARRAY row = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                               static_cast<JDIMENSION>(w * 3), 1);
    while (cinfo.next_scanline < cinfo.image_height) {
        const std::uint32_t* s = pixels + static_cast<std::size_t>(cinfo.next_scanline) * w;
        JSAMPLE* d = row[0];
        for (int x = 0; x < w; ++x, d += 3) {
            d[0] = static_cast<JSAMPLE>(s[x] >> 16);
            d[1] = static_cast<JSAMPLE>(s[x] >> 8);
            d[2] = static_cast<JSAMPLE>(s[x]);
        }
        jpeg_write_scanlines(&cinfo, row, 1);
    }
#endif
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

// The header's size, from a file opened for reading or from memory.
bool read_header_size(std::FILE* file, const std::uint8_t* data, std::size_t size, int* width, int* height) {
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    use_error_manager(cinfo, err);
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    if (file)
        jpeg_stdio_src(&cinfo, file);
    else
        jpeg_mem_src(&cinfo, const_cast<unsigned char*>(data), static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    *width = static_cast<int>(cinfo.image_width);
    *height = static_cast<int>(cinfo.image_height);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

bool full_decode_forced() {
    const char* v = std::getenv("VCL_JPEG_FULL_DECODE");
    return v && *v;
}

}  // namespace

std::vector<std::uint8_t> EncodeJpeg(const TPixels& pixels, int quality) {
    if (pixels.Empty()) throw EInvalidGraphic("Leeres Bild kann nicht gespeichert werden");
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    bool ok = encode(pixels.Argb.data(), pixels.Width, pixels.Height, std::clamp(quality, 1, 100), &buffer, &size);
    std::vector<std::uint8_t> out;
    if (ok && buffer) out.assign(buffer, buffer + size);
    std::free(buffer);
    if (!ok) throw EInvalidGraphic("JPEG-Kompression fehlgeschlagen");
    return out;
}

bool ReadJpegSize(const String& path, int& width, int& height) {
    std::FILE* file = win32::fopen_for_reading(path);
    if (!file) return false;
    int w = 0, h = 0;
    bool ok = read_header_size(file, nullptr, 0, &w, &h);
    std::fclose(file);
    if (!ok) return false;
    width = w;
    height = h;
    return true;
}

int ReducedScaleFor(int width, int height, int targetWidth, int targetHeight) {
    if (targetWidth <= 0 || targetHeight <= 0) return 1;
    // What the reduced pixels still shrink by stays at least 1.5 in both directions.
    for (std::int64_t d : {8, 4, 2})
        if (3 * d * targetWidth <= 2 * static_cast<std::int64_t>(width) &&
            3 * d * targetHeight <= 2 * static_cast<std::int64_t>(height))
            return static_cast<int>(d);
    return 1;
}

TJPEGImage::TJPEGImage() : pixels_(std::make_shared<TPixels>()), full_(pixels_) {}
TJPEGImage::~TJPEGImage() = default;

const std::vector<std::uint8_t>& TJPEGImage::Data() const {
    static const std::vector<std::uint8_t> none;
    return data_ ? *data_ : none;
}

void TJPEGImage::SetTargetSize(int width, int height) {
    target_width_ = std::max(width, 0);
    target_height_ = std::max(height, 0);
}

void TJPEGImage::LoadFromFile(const String& path) {
    auto file = std::make_shared<std::vector<std::uint8_t>>();
    if (!detail::read_file(path, *file)) throw EInvalidGraphic("Datei kann nicht gelesen werden: " + path);
    auto px = decoded_pixels();
    DecodeInfo info;
    int denom = scale_ == jsHalf ? 2 : scale_ == jsQuarter ? 4 : scale_ == jsEighth ? 8 : 1;
    bool reduce = scale_ == jsFullSize && target_width_ > 0 && target_height_ > 0 && !full_decode_forced();
    if (reduce) {
        // The header's size decides the scale before decoding.
        int fw = 0, fh = 0;
        if (read_header_size(nullptr, file->data(), file->size(), &fw, &fh))
            denom = ReducedScaleFor(fw, fh, target_width_, target_height_);
    }
    DecodeResult r = decode(file->data(), file->size(), denom, &px->Argb, &info);
    if (r == DecodeResult::too_big) detail::check_size(info.full_width, info.full_height, "JPEG");
    if (r != DecodeResult::ok) throw EInvalidGraphic("Ungültiges JPEG-Bild: " + path);
    px->Width = info.width;
    px->Height = info.height;
    pixels_ = std::move(px);
    full_width_ = info.full_width;
    full_height_ = info.full_height;
    decoded_denom_ = denom;
    if (reduce) {
        width_ = full_width_;
        height_ = full_height_;
        full_ = denom == 1 ? pixels_ : nullptr;
    } else {
        width_ = pixels_->Width;
        height_ = pixels_->Height;
        full_ = pixels_;
    }
    grayscale_ = info.grayscale;
    data_ = std::move(file);
    Changed();
}

const TPixels* TJPEGImage::Natural() const {
    if (full_) return full_.get();
    // Reduced pixels: the file again, at full scale.
    auto px = decoded_pixels();
    DecodeInfo info;
    const std::vector<std::uint8_t>& file = Data();
    if (decode(file.data(), file.size(), 1, &px->Argb, &info) != DecodeResult::ok)
        throw EInvalidGraphic("Ungültiges JPEG-Bild");
    px->Width = info.width;
    px->Height = info.height;
    full_ = std::move(px);
    return full_.get();
}

const TPixels* TJPEGImage::DrawSource(const TRect& r) const {
    bool reduced_enough = r.Width() <= pixels_->Width && r.Height() <= pixels_->Height;
    return reduced_enough ? pixels_.get() : Natural();
}

void TJPEGImage::SaveToFile(const String& path) const {
    if (Empty()) throw EInvalidGraphic("Leeres Bild kann nicht gespeichert werden");
    if (Data().empty()) const_cast<TJPEGImage*>(this)->Compress();
    detail::write_file(path, *data_);
}

void TJPEGImage::SetCompressionQuality(int quality) { quality_ = std::clamp(quality, 1, 100); }

void TJPEGImage::Compress() {
    data_ = std::make_shared<const std::vector<std::uint8_t>>(EncodeJpeg(*Natural(), quality_));
}

void TJPEGImage::Assign(const TPersistent* source) {
    if (source == this) return;
    if (auto* j = dynamic_cast<const TJPEGImage*>(source)) {
        pixels_ = j->pixels_;
        full_ = j->full_;
        data_ = j->data_;
        width_ = j->width_;
        height_ = j->height_;
        quality_ = j->quality_;
        decoded_denom_ = j->decoded_denom_;
        full_width_ = j->full_width_;
        full_height_ = j->full_height_;
        grayscale_ = j->grayscale_;
        Changed();
        return;
    }
    auto* g = dynamic_cast<const TGraphic*>(source);
    if (!g) return TPersistent::Assign(source);
    auto t = std::make_shared<TPixels>();
    if (auto* b = dynamic_cast<const TBitmap*>(g)) {
        *t = b->Pixels();  // opaque already
    } else {
        t->Width = g->Width();
        t->Height = g->Height();
        t->Argb.assign(static_cast<std::size_t>(std::max(t->Width, 0)) * std::max(t->Height, 0), 0xFFFFFFFFu);
        if (!t->Empty()) g->DrawInto(*t, Rect(0, 0, t->Width, t->Height));
    }
    pixels_ = std::move(t);
    full_ = pixels_;
    width_ = pixels_->Width;
    height_ = pixels_->Height;
    decoded_denom_ = 1;
    full_width_ = width_;
    full_height_ = height_;
    data_.reset();  // compressed on Compress or SaveToFile
    Changed();
}

TGraphic* TJPEGImage::Clone() const {
    auto* j = new TJPEGImage();
    j->Assign(this);
    return j;
}

}  // namespace vcl
