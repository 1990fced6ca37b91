// Pixel helpers: conversions, the one stretch rule, file access.
#include "raster.h"

#include <QApplication>
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "win32/files.h"
#include "win32/services.h"

namespace vcl::detail {

void ensure_app() { win32::make_qt_application(); }

QImage to_qimage(const TPixels& p) {
    if (p.Empty()) return QImage();
    QImage img(p.Width, p.Height, QImage::Format_ARGB32);
    for (int y = 0; y < p.Height; ++y)
        std::copy_n(p.Argb.data() + static_cast<std::size_t>(y) * p.Width, p.Width,
                    reinterpret_cast<std::uint32_t*>(img.scanLine(y)));
    return img;
}

TPixels from_qimage(const QImage& in) {
    TPixels p;
    if (in.isNull()) return p;
    QImage img = in.format() == QImage::Format_ARGB32 ? in : in.convertToFormat(QImage::Format_ARGB32);
    p.Width = img.width();
    p.Height = img.height();
    p.Argb.resize(static_cast<std::size_t>(p.Width) * p.Height);
    for (int y = 0; y < p.Height; ++y)
        std::copy_n(reinterpret_cast<const std::uint32_t*>(img.constScanLine(y)), p.Width,
                    p.Argb.data() + static_cast<std::size_t>(y) * p.Width);
    return p;
}

namespace {

// Weights are fixed point: those of one output position sum to exactly 1 << kWeightBits.
constexpr int kWeightBits = 14;
constexpr std::int32_t kWeightOne = 1 << kWeightBits;

// Source taps of every output position along an axis, flattened: output i
// reads `count[i]` inputs from `first[i]` with the weights from `offset[i]`.
struct Taps {
    std::vector<int> first, count, offset;
    std::vector<std::int32_t> w;
};

// Area coverage when shrinking; linear interpolation between pixel centres
// when enlarging.
Taps make_taps(int src, int dst) {
    Taps t;
    t.first.resize(static_cast<std::size_t>(dst));
    t.count.resize(static_cast<std::size_t>(dst));
    t.offset.resize(static_cast<std::size_t>(dst));
    double scale = static_cast<double>(src) / dst;
    std::vector<double> exact;
    for (int i = 0; i < dst; ++i) {
        auto ui = static_cast<std::size_t>(i);
        exact.clear();
        if (dst <= src) {
            double a = i * scale, b = (i + 1) * scale;
            int first = static_cast<int>(std::floor(a));
            int last = std::min(src - 1, static_cast<int>(std::ceil(b)) - 1);
            t.first[ui] = first;
            for (int k = first; k <= last; ++k) {
                double cover = std::min<double>(b, k + 1) - std::max<double>(a, k);
                exact.push_back(cover / scale);
            }
        } else {
            double c = (i + 0.5) * scale - 0.5;
            c = std::clamp(c, 0.0, static_cast<double>(src - 1));
            int k = static_cast<int>(std::floor(c));
            double f = c - k;
            t.first[ui] = k;
            exact.push_back(1 - f);
            if (k + 1 < src && f > 0) exact.push_back(f);
            else exact.back() = 1;
        }
        // Rounded weights; the largest takes up the rounding so that the sum is exact.
        t.offset[ui] = static_cast<int>(t.w.size());
        t.count[ui] = static_cast<int>(exact.size());
        std::int32_t sum = 0;
        std::size_t largest = t.w.size();
        for (double e : exact) {
            auto v = static_cast<std::int32_t>(std::lround(e * kWeightOne));
            if (t.w.size() == largest || v > t.w[largest]) largest = t.w.size();
            t.w.push_back(v);
            sum += v;
        }
        t.w[largest] += kWeightOne - sum;
    }
    return t;
}

}  // namespace

namespace {

// Colour over the target colour `d` by alpha `a`: (c * a + d * (255 - a)) / 255, rounded.
inline std::uint32_t over(std::uint32_t p, std::uint32_t d) {
    std::uint32_t a = p >> 24;
    if (a == 255) return p;
    if (a == 0) return d | 0xFF000000u;
    auto mix = [&](int shift) {
        std::uint32_t n = ((p >> shift) & 0xFF) * a + ((d >> shift) & 0xFF) * (255 - a);
        return ((n + 127) / 255) << shift;
    };
    return 0xFF000000u | mix(16) | mix(8) | mix(0);
}

}  // namespace

// Fixed point throughout. The vertical pass sums, for each needed source
// column, alpha and the alpha-weighted channels (channel * alpha * weight
// fits 32 bits since the weights of one output sum to 2^14); the sums are
// then cut to 16 bits, weighted by the horizontal taps, and the
// premultiplied colour is laid over the target colour by the uncovered part.
//
// A column's sums are four lanes in the byte order of its pixels (blue,
// green, red, alpha). Rows of opaque pixels take a shorter way to the same
// sums: the plain channels are weighted, and the colour sums take their
// alpha factor of 255 once per column afterwards.
#if defined(__x86_64__) && defined(__GNUC__)
// A second build of the loops for processors with 256-bit integer vectors.
#define VCL_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define VCL_VECTOR_CLONES
#endif

namespace {

#if defined(__x86_64__) && defined(__GNUC__)
// acc[i] = b0[i] * w0 + b1[i] * w1 (+ b2[i] * w2 with `third`) for i < n,
// with 16-bit multiply-adds of byte pairs: weights of at most 2^14 and bytes
// are positive 16-bit numbers, and the sums fit 31 bits.
__attribute__((target("avx2"))) void weigh_rows_avx2(std::uint32_t* acc, std::size_t n, const std::uint8_t* b0,
                                                     const std::uint8_t* b1, const std::uint8_t* b2, std::uint32_t w0,
                                                     std::uint32_t w1, std::uint32_t w2, bool third) {
    const __m256i w01 = _mm256_set1_epi32(static_cast<int>(w0 | (w1 << 16)));
    const __m256i w2x = _mm256_set1_epi32(static_cast<int>(w2));
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m128i x0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b0 + i));
        const __m128i x1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b1 + i));
        // Words b0[i], b1[i], b0[i + 1], b1[i + 1], ...: each pair with (w0, w1).
        __m256i lo = _mm256_madd_epi16(_mm256_cvtepu8_epi16(_mm_unpacklo_epi8(x0, x1)), w01);
        __m256i hi = _mm256_madd_epi16(_mm256_cvtepu8_epi16(_mm_unpackhi_epi8(x0, x1)), w01);
        if (third) {
            // Words b2[i], 0, b2[i + 1], 0, ...: each pair with (w2, 0).
            const __m128i x2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b2 + i));
            lo = _mm256_add_epi32(lo, _mm256_madd_epi16(_mm256_cvtepu8_epi32(x2), w2x));
            hi = _mm256_add_epi32(hi, _mm256_madd_epi16(_mm256_cvtepu8_epi32(_mm_srli_si128(x2, 8)), w2x));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(acc + i), lo);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(acc + i + 8), hi);
    }
    for (; i < n; ++i) acc[i] = b0[i] * w0 + b1[i] * w1 + (third ? b2[i] * w2 : 0u);
}

bool has_avx2() {
    static const bool yes = __builtin_cpu_supports("avx2");
    return yes;
}
#endif

static_assert(std::endian::native == std::endian::little, "a pixel's lanes follow its bytes");
typedef std::uint32_t u32x4 __attribute__((vector_size(16)));
typedef std::uint32_t u32x8 __attribute__((vector_size(32)));

}  // namespace

VCL_VECTOR_CLONES void stretch_into(const PixelView& target, const TRect& r, const TPixels& src) {
    int dw = r.Width(), dh = r.Height();
    if (dw <= 0 || dh <= 0 || src.Empty() || target.width <= 0 || target.height <= 0) return;
    int x0 = std::max(0, r.Left), x1 = std::min(target.width, r.Right);
    int y0 = std::max(0, r.Top), y1 = std::min(target.height, r.Bottom);
    if (x0 >= x1 || y0 >= y1) return;
    if (dw == src.Width && dh == src.Height) {
        // The same size: each pixel over its target pixel.
        for (int y = y0; y < y1; ++y) {
            const std::uint32_t* s = src.Argb.data() + static_cast<std::size_t>(y - r.Top) * src.Width - r.Left;
            std::uint32_t* t = target.data + static_cast<std::size_t>(y) * target.stride;
            std::uint32_t alpha = 0xFF000000u;
            for (int x = x0; x < x1; ++x) alpha &= s[x];
            if (alpha == 0xFF000000u)
                std::copy(s + x0, s + x1, t + x0);  // an opaque row
            else
                for (int x = x0; x < x1; ++x) t[x] = over(s[x], t[x]);
        }
        return;
    }
    Taps tx = make_taps(src.Width, dw);
    Taps ty = make_taps(src.Height, dh);
    // The source columns the visible outputs need.
    int sx0 = tx.first[static_cast<std::size_t>(x0 - r.Left)];
    auto lx = static_cast<std::size_t>(x1 - 1 - r.Left);
    int sx1 = tx.first[lx] + tx.count[lx];
    auto cols = static_cast<std::size_t>(sx1 - sx0);
    const std::size_t lanes = 4 * cols;
    std::vector<std::uint32_t> sums(lanes);
    // The horizontal taps of the visible outputs, each padded with weights of
    // 0 to the largest count (a loop of one length for every output), for
    // two outputs at a time: tap k of output 2p + h reads the column at
    // acc + hcol[2 (p n + k) + h], its weight in lanes 4h to 4h + 3 of the
    // eight at hw + 8 (p n + k). An odd last output gets a partner of
    // weights 0.
    const int n = *std::max_element(tx.count.begin() + (x0 - r.Left), tx.count.begin() + (x1 - r.Left));
    const auto visible = static_cast<std::size_t>(x1 - x0);
    const std::size_t out_pairs = (visible + 1) / 2;
    std::vector<std::uint32_t> hcol(out_pairs * n * 2);
    std::vector<std::uint32_t> hw(out_pairs * n * 8);
    for (std::size_t i = 0; i < 2 * out_pairs; ++i) {
        const std::size_t ux = std::min(i, visible - 1) + static_cast<std::size_t>(x0 - r.Left);
        const std::size_t p = i / 2, h = i % 2;
        for (int k = 0; k < n; ++k) {
            const bool real = i < visible && k < tx.count[ux];
            hcol[2 * (p * n + k) + h] = static_cast<std::uint32_t>(4 * (tx.first[ux] - sx0 + (real ? k : 0)));
            const auto w = real ? static_cast<std::uint32_t>(tx.w[static_cast<std::size_t>(tx.offset[ux] + k)]) : 0u;
            for (std::size_t l = 0; l < 4; ++l) hw[8 * (p * n + k) + 4 * h + l] = w;
        }
    }
    std::uint32_t* acc = sums.data();
    // Units after both passes: alpha * 2^22, colour * alpha * 2^14.
    constexpr std::uint64_t kFull = std::uint64_t(255) << 22;
    for (int y = y0; y < y1; ++y) {
        auto uy = static_cast<std::size_t>(y - r.Top);
        const int taps = ty.count[uy];
        const std::int32_t* wy = ty.w.data() + ty.offset[uy];
        auto source_row = [&](int k) {
            return src.Argb.data() + static_cast<std::size_t>(ty.first[uy] + k) * src.Width + sx0;
        };
        // As if every pixel were opaque: channel * weight, alpha * weight;
        // up to three rows in one sweep.
        auto bytes = [&](int k) { return reinterpret_cast<const std::uint8_t*>(source_row(k)); };
        auto weight = [&](int k) { return static_cast<std::uint32_t>(wy[k]); };
#if defined(__x86_64__) && defined(__GNUC__)
        if ((taps == 2 || taps == 3) && has_avx2()) {
            weigh_rows_avx2(acc, lanes, bytes(0), bytes(1), bytes(taps - 1), weight(0), weight(1), weight(taps - 1),
                            taps == 3);
        } else
#endif
        if (taps == 2) {
            const std::uint8_t *b0 = bytes(0), *b1 = bytes(1);
            const std::uint32_t w0 = weight(0), w1 = weight(1);
            for (std::size_t i = 0; i < lanes; ++i) acc[i] = b0[i] * w0 + b1[i] * w1;
        } else if (taps == 3) {
            const std::uint8_t *b0 = bytes(0), *b1 = bytes(1), *b2 = bytes(2);
            const std::uint32_t w0 = weight(0), w1 = weight(1), w2 = weight(2);
            for (std::size_t i = 0; i < lanes; ++i) acc[i] = b0[i] * w0 + b1[i] * w1 + b2[i] * w2;
        } else {
            for (int k = 0; k < taps; ++k) {
                const std::uint8_t* b = bytes(k);
                const std::uint32_t wk = weight(k);
                if (k == 0) {
                    for (std::size_t i = 0; i < lanes; ++i) acc[i] = b[i] * wk;
                } else if (wk != 0) {
                    for (std::size_t i = 0; i < lanes; ++i) acc[i] += b[i] * wk;
                }
            }
        }
        // To 16 bits: colour * 255 (the alpha), alpha * 2^8. An alpha sum is
        // 255 * 2^14 only when all its weighted pixels are opaque, and no
        // smaller sum has all of its bits.
        constexpr std::uint32_t kOpaque = 255u << 14;
        u32x8 seen = {~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u};
        {
            const u32x8 scale = {255, 255, 255, 256, 255, 255, 255, 256};
            for (std::size_t i = 0; i + 8 <= lanes; i += 8) {
                u32x8 v;
                std::memcpy(&v, acc + i, sizeof v);
                seen &= v;
                v = (v * scale + (1u << 13)) >> 14;
                std::memcpy(acc + i, &v, sizeof v);
            }
            if (cols % 2) {
                u32x4 v;
                std::memcpy(&v, acc + lanes - 4, sizeof v);
                seen[3] &= v[3];
                seen[7] &= v[3];
                v = (v * u32x4{255, 255, 255, 256} + (1u << 13)) >> 14;
                std::memcpy(acc + lanes - 4, &v, sizeof v);
            }
        }
        if (seen[3] != kOpaque || seen[7] != kOpaque) {
            // Some pixel is not opaque: every channel weighted by its pixel's alpha.
            for (int k = 0; k < taps; ++k) {
                auto wk = static_cast<std::uint32_t>(wy[k]);
                const std::uint32_t* row = source_row(k);
                for (std::size_t x = 0; x < cols; ++x) {
                    std::uint32_t p = row[x];
                    std::uint32_t aw = (p >> 24) * wk;
                    u32x4 v = {p & 0xFF, (p >> 8) & 0xFF, (p >> 16) & 0xFF, 1};
                    u32x4 a = {0, 0, 0, 0};
                    if (k > 0) std::memcpy(&a, acc + 4 * x, sizeof a);
                    a += v * aw;
                    std::memcpy(acc + 4 * x, &a, sizeof a);
                }
            }
            for (std::size_t i = 0; i < lanes; i += 4) {
                u32x4 v;
                std::memcpy(&v, acc + i, sizeof v);
                v = (v * u32x4{1, 1, 1, 256} + (1u << 13)) >> 14;
                std::memcpy(acc + i, &v, sizeof v);
            }
        }

        std::uint32_t* trow = target.data + static_cast<std::size_t>(y) * target.stride;
        // One output from its sums.
        auto finish = [&](int x, std::uint32_t b, std::uint32_t g, std::uint32_t rr, std::uint32_t al) {
            if (al == kFull) {
                // Fully covered by opaque pixels: the colour alone.
                constexpr std::uint32_t kOne = 255u << 14;
                auto plain = [](std::uint32_t premul) { return std::min<std::uint32_t>((premul + kOne / 2) / kOne, 255); };
                trow[x] = 0xFF000000u | (plain(rr) << 16) | (plain(g) << 8) | plain(b);
                return;
            }
            std::uint32_t d = trow[x];
            std::uint64_t uncovered = kFull - std::min<std::uint64_t>(al, kFull);
            auto mix = [&](std::uint32_t premul, int shift) {
                std::uint64_t n = (std::uint64_t(premul) << 8) + ((d >> shift) & 0xFF) * uncovered;
                return static_cast<std::uint32_t>(std::min<std::uint64_t>((n + kFull / 2) / kFull, 255));
            };
            trow[x] = 0xFF000000u | (mix(rr, 16) << 16) | (mix(g, 8) << 8) | mix(b, 0);
        };
        for (std::size_t p = 0; p < out_pairs; ++p) {
            u32x8 s = {0, 0, 0, 0, 0, 0, 0, 0};
            for (int k = 0; k < n; ++k) {
                const std::uint32_t* at = hcol.data() + 2 * (p * n + k);
                u32x4 c0, c1;
                std::memcpy(&c0, acc + at[0], sizeof c0);
                std::memcpy(&c1, acc + at[1], sizeof c1);
                u32x8 w;
                std::memcpy(&w, hw.data() + 8 * (p * n + k), sizeof w);
                s += __builtin_shufflevector(c0, c1, 0, 1, 2, 3, 4, 5, 6, 7) * w;
            }
            const int x = x0 + static_cast<int>(2 * p);
            const bool second = x + 1 < x1;
            if (s[3] == kFull && s[7] == kFull) {
                // Both fully covered by opaque pixels: (premul + kOne / 2) /
                // kOne with kOne = 255 * 2^14 is v / 255 with v = (premul +
                // kOne / 2) >> 14 below 65535, where v / 255 is (v + 1 +
                // (v >> 8)) >> 8. Each lane then moved to its byte and the
                // four of a pixel joined.
                u32x8 v = (s + (255u << 13)) >> 14;
                u32x8 q = (v + 1 + (v >> 8)) >> 8;
                q = q > 255u ? 255u : q;
                q *= u32x8{1, 1u << 8, 1u << 16, 1u << 24, 1, 1u << 8, 1u << 16, 1u << 24};
                q |= __builtin_shufflevector(q, q, 1, 0, 3, 2, 5, 4, 7, 6);
                q |= __builtin_shufflevector(q, q, 2, 3, 0, 1, 6, 7, 4, 5);
                trow[x] = 0xFF000000u | q[0];
                if (second) trow[x + 1] = 0xFF000000u | q[4];
                continue;
            }
            finish(x, s[0], s[1], s[2], s[3]);
            if (second) finish(x + 1, s[4], s[5], s[6], s[7]);
        }
    }
}

void stretch_into(TPixels& target, const TRect& r, const TPixels& src) {
    stretch_into(PixelView{target.Argb.data(), target.Width, target.Height, static_cast<std::size_t>(target.Width)}, r,
                 src);
}

bool read_file(const std::string& path, std::vector<std::uint8_t>& out) {
    out.clear();
    const int fd = win32::open_for_reading(path);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return false;
    }
    out.reserve(static_cast<std::size_t>(st.st_size));
    std::uint8_t buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        out.insert(out.end(), buf, buf + n);
    }
    ::close(fd);
    return true;
}

void check_size(std::int64_t width, std::int64_t height, const char* what) {
    if (width <= 0 || height <= 0) throw EInvalidGraphic(String(what) + ": Bild ohne Inhalt");
    if (width > kMaxSide || height > kMaxSide || width * height > kMaxPixels)
        throw EInvalidGraphic(String(what) + ": Bild zu groß");
}

std::string upper_ext(const std::string& path) { return UpperCase(ExtractFileExt(path)); }

void write_file(const std::string& path, const std::vector<std::uint8_t>& data) {
    std::string_view view(reinterpret_cast<const char*>(data.data()), data.size());
    if (!win32::replace_file(win32::native_path(path), view))
        throw EInOutError("Datei kann nicht geschrieben werden: " + path, 101);
}

std::uint32_t argb_of(TColor c) {
    auto v = static_cast<std::uint32_t>(ColorToRGB(c));
    return 0xFF000000u | ((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF);
}

}  // namespace vcl::detail
