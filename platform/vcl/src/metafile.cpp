// Windows and enhanced metafiles: size from the header, playback through
// the layer's metafile player.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "raster.h"
#include "vcl/graphics.h"
#include "win32/gdi.h"
#include "win32/metafile.h"
#include "win32/vclcalls.h"

namespace vcl {

namespace {

// Loads a metafile, works out its size in pixels and plays its records whenever the picture is
// drawn. LoadFromFile tells apart an enhanced metafile, a Windows one with a placeable header and
// a bare one, whose bounds it gathers from the records. DrawInto plays the kept bytes into a
// temporary bitmap and copies that to the target; Pixels does the same over a white ground. The
// small readers assemble little-endian values byte by byte and check no bounds, so the size must
// be tested before each use.
std::uint16_t u16(const std::vector<std::uint8_t>& d, std::size_t at) {
    return static_cast<std::uint16_t>(d[at] | (d[at + 1] << 8));
}
// The cast restores the sign: the bytes FF FF read as 65535 and become -1.
std::int16_t s16(const std::vector<std::uint8_t>& d, std::size_t at) { return static_cast<std::int16_t>(u16(d, at)); }
std::uint32_t u32(const std::vector<std::uint8_t>& d, std::size_t at) {
    return static_cast<std::uint32_t>(u16(d, at)) | (static_cast<std::uint32_t>(u16(d, at + 2)) << 16);
}
std::int32_t s32(const std::vector<std::uint8_t>& d, std::size_t at) { return static_cast<std::int32_t>(u32(d, at)); }

constexpr std::uint32_t kPlaceableKey = 0x9AC6CDD7u;
constexpr std::uint32_t kEmfSignature = 0x464D4520u;  // " EMF"

}  // namespace

TMetafile::TMetafile() = default;
TMetafile::~TMetafile() = default;

void TMetafile::LoadFromFile(const String& path) {
    std::vector<std::uint8_t> d;
    if (!detail::read_file(path, d)) throw EInvalidGraphic("Datei kann nicht gelesen werden: " + path);
    auto invalid = [&]() { return EInvalidGraphic("Ungültige Metadatei: " + path); };
    bool enhanced = false;
    int l = 0, t = 0, r = 0, b = 0, w = 0, h = 0;
    std::vector<std::uint8_t> records;
    // The length is tested first, as the readers would otherwise run past the end of a short file.
    if (d.size() >= 88 && u32(d, 0) == 1 && u32(d, 40) == kEmfSignature) {
        // EMR_HEADER: the frame in 0.01 mm gives the size at 96 dpi.
        enhanced = true;
        l = s32(d, 24);
        t = s32(d, 28);
        r = s32(d, 32);
        b = s32(d, 36);
        // Computed in long double because the difference of two 32-bit edges may not fit an int. A
        // frame 2540 units wide, one inch, gives 96 pixels.
        long double fw = (static_cast<long double>(r) - l) * 96.0L / 2540.0L;
        long double fh = (static_cast<long double>(b) - t) * 96.0L / 2540.0L;
        // Refuses empty and reversed frames, and sizes too large, before the value is narrowed to
        // int.
        if (!(fw > 0) || !(fh > 0) || fw > kMaxSide || fh > kMaxSide) throw invalid();
        w = static_cast<int>(Round(fw));
        h = static_cast<int>(Round(fh));
        // The enhanced form is kept whole, header included, while the Windows form below loses its
        // placeable header.
        records = d;
    } else {
        std::size_t off = 0;
        bool placeable = d.size() >= 22 && u32(d, 0) == kPlaceableKey;
        int inch = 0;
        if (placeable) {
            l = s16(d, 6);
            t = s16(d, 8);
            r = s16(d, 10);
            b = s16(d, 12);
            inch = u16(d, 14);
            off = 22;
        }
        records.assign(d.begin() + static_cast<std::ptrdiff_t>(off), d.end());
        // Only a test that the records are accepted: the handle is dropped again, and DrawInto
        // makes its own from the stored bytes.
        HMETAFILE mf = SetMetaFileBitsEx(static_cast<UINT>(records.size()), records.data());
        if (!mf) throw invalid();
        DeleteMetaFile(mf);
        if (placeable) {
            // Also keeps a zero inch out of the division below. With 1440 units to the inch, a box
            // 2880 wide becomes 192 pixels.
            if (inch <= 0 || r <= l || b <= t) throw invalid();
            w = static_cast<int>(Round((static_cast<long double>(r) - l) * 96.0L / inch));
            h = static_cast<int>(Round((static_cast<long double>(b) - t) * 96.0L / inch));
        } else {
            // No bounds in the file: the window the records set up, in pixels.
            std::size_t pos = 18;
            bool have_ext = false;
            // Each record starts with its length in 16-bit words, then its function number, six
            // bytes together. The walk ends at META_EOF or at the first record that does not fit.
            while (pos + 6 <= records.size()) {
                std::uint32_t words = u32(records, pos);
                std::uint16_t fn = u16(records, pos + 4);
                // A record is never shorter than its own three words; a length of 0 would keep the
                // loop on the same spot for ever.
                if (words < 3 || pos + std::size_t(words) * 2 > records.size()) break;
                if (fn == META_SETWINDOWORG && words >= 5) {
                    // The parameters lie in reverse order, y before x. A later origin replaces an
                    // earlier one, whereas only the first extent counts.
                    t = s16(records, pos + 6);
                    l = s16(records, pos + 8);
                } else if (fn == META_SETWINDOWEXT && words >= 5 && !have_ext) {
                    h = s16(records, pos + 6);
                    w = s16(records, pos + 8);
                    have_ext = true;
                } else if (fn == META_EOF) {
                    break;
                }
                pos += std::size_t(words) * 2;
            }
            // An extent may be negative where an axis is flipped; the size takes its magnitude, so
            // -400 counts as 400.
            w = std::abs(w);
            h = std::abs(h);
            r = l + w;
            b = t + h;
        }
    }
    detail::check_size(w, h, "Metadatei");
    // The object is changed only from here on, so an exception thrown earlier leaves the previous
    // picture as it was.
    data_ = std::move(records);
    enhanced_ = enhanced;
    width_ = w;
    height_ = h;
    left_ = l;
    top_ = t;
    right_ = r;
    bottom_ = b;
    Changed();
}

void TMetafile::DrawInto(TPixels& target, const TRect& rc) const {
    int w = rc.Width(), h = rc.Height();
    if (w <= 0 || h <= 0 || width_ <= 0 || height_ <= 0) return;
    // Multiplied in 64 bits, as the product of two large sides could overflow an int.
    if (static_cast<std::int64_t>(w) * h > kMaxPixels) return;
    // Takes the size of the destination, not of the picture, so that the records are drawn at
    // their final scale and not enlarged as pixels.
    TBitmap bmp(w, h);
    if (!enhanced_) {
        HMETAFILE mf = SetMetaFileBitsEx(static_cast<UINT>(data_.size()), data_.data());
        if (mf) {
            HDC dc = bmp.Canvas()->Handle();
            // The records can change any state of the device context, so it is saved here and
            // restored after playing.
            int saved = SaveDC(dc);
            // The mode comes first, because the extents below take effect only in a mode that lets
            // them be set. Bounds from 0 to 2880 on a bitmap 192 wide then put x = 1440 at pixel
            // 96.
            SetMapMode(dc, MM_ANISOTROPIC);
            SetWindowOrgEx(dc, left_, top_, nullptr);
            // At least 1, since an extent of zero gives no usable scale.
            SetWindowExtEx(dc, std::max(1, right_ - left_), std::max(1, bottom_ - top_), nullptr);
            SetViewportOrgEx(dc, 0, 0, nullptr);
            SetViewportExtEx(dc, w, h, nullptr);
            PlayMetaFile(dc, mf);
            RestoreDC(dc, saved);
            DeleteMetaFile(mf);
        }
    }
    if (enhanced_) {
        // Hides the parameter of the same name within this block only; the final copy goes to the
        // caller's picture again.
        RECT target{0, 0, w, h};
        PlayEnhMetaFileBits(bmp.Canvas()->Handle(), data_.data(), data_.size(), &target);
    }
    TPixels p = bmp.Pixels();
    detail::stretch_into(target, rc, p);
}

TPixels TMetafile::Pixels() const {
    TPixels p;
    if (width_ <= 0 || height_ <= 0) return p;
    p.Width = width_;
    p.Height = height_;
    // Opaque white is the ground, and it remains if DrawInto returns without drawing. A metafile
    // without a size gives an empty picture instead.
    p.Argb.assign(static_cast<std::size_t>(width_) * height_, 0xFFFFFFFFu);
    DrawInto(p, Rect(0, 0, width_, height_));
    return p;
}

void TMetafile::Assign(const TPersistent* source) {
    if (source == this) return;
    auto* m = dynamic_cast<const TMetafile*>(source);
    // Another kind of source is left to the base class, before any field has been touched.
    if (!m) return TPersistent::Assign(source);
    data_ = m->data_;
    enhanced_ = m->enhanced_;
    width_ = m->width_;
    height_ = m->height_;
    left_ = m->left_;
    top_ = m->top_;
    right_ = m->right_;
    bottom_ = m->bottom_;
    Changed();
}

// The new object passes to the caller, who has to delete it.
TGraphic* TMetafile::Clone() const {
    auto* m = new TMetafile();
    m->Assign(this);
    return m;
}

}  // namespace vcl
