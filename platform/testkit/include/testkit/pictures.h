// Photograph-like test pictures and a PSNR measure, as 0xAARRGGBB pixels.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace testkit {

// Smooth colour gradients, fine texture, sharp-edged shapes and pixel noise
// of +-`noise`: the mix that tells resamplers apart on photographs. The waves
// are sums of products of row and column tables, to keep it quick.
inline std::vector<std::uint32_t> photo_argb(int w, int h, int noise, std::uint32_t seed = 12345) {
    std::vector<std::uint32_t> out(static_cast<std::size_t>(w) * h);
    struct Wave {
        std::vector<double> s, c;
    };
    auto wave = [](int n, double k) {
        Wave t;
        for (int i = 0; i < n; ++i) {
            t.s.push_back(std::sin(i * k));
            t.c.push_back(std::cos(i * k));
        }
        return t;
    };
    const Wave rx = wave(w, 3.1 / w), ry = wave(h, 1.7 / h), gx = wave(w, 2.3 / w), gy = wave(h, 2.9 / h),
               tx = wave(w, 0.21), ty = wave(h, 0.17);
    std::uint32_t state = seed;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double u = double(x) / w, v = double(y) / h;
            const double texture = 12 * tx.s[x] * ty.c[y];
            double r = 120 + 90 * (rx.s[x] * ry.c[y] + rx.c[x] * ry.s[y]) + texture;
            double g = 110 + 80 * (gx.c[x] * gy.c[y] + gx.s[x] * gy.s[y]) + texture;
            double b = 100 + 70 * (u + v) / 2 + texture;
            const double dx = u - 0.4, dy = v - 0.55;
            if (dx * dx + dy * dy < 0.04) {
                r = r * 0.3 + 170;
                g *= 0.4;
                b *= 0.5;
            }
            if (u > 0.65 && u < 0.85 && v > 0.15 && v < 0.45) {
                r = 30;
                g = 60;
                b = 200;
            }
            if ((x + y) / 40 % 7 == 0 && u > 0.7) r += 40;
            state = state * 1664525u + 1013904223u;
            const int n = static_cast<int>((state >> 24) % static_cast<std::uint32_t>(2 * noise + 1)) - noise;
            auto c = [n](double z) { return static_cast<std::uint32_t>(std::clamp(static_cast<int>(z) + n, 0, 255)); };
            out[static_cast<std::size_t>(y) * w + x] = 0xFF000000u | (c(r) << 16) | (c(g) << 8) | c(b);
        }
    return out;
}

// Peak signal-to-noise ratio over the colour channels in dB; 99 for equal
// pictures, 0 when the sizes differ.
inline double psnr_argb(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
    if (a.size() != b.size() || a.empty()) return 0;
    double se = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        for (int s = 0; s < 24; s += 8) {
            const double d = double((a[i] >> s) & 0xFF) - double((b[i] >> s) & 0xFF);
            se += d * d;
        }
    se /= a.size() * 3.0;
    return se == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / se);
}

// The same over two pictures of three bytes a pixel that give Width(),
// Height() and GetRow(y) (device-independent bitmaps).
template <class PictureA, class PictureB>
double psnr_rgb(const PictureA& a, const PictureB& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height() || a.Width() <= 0 || a.Height() <= 0) return 0;
    double se = 0;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < 3 * a.Width(); ++x) {
            const double d = double(a.GetRow(y)[x]) - double(b.GetRow(y)[x]);
            se += d * d;
        }
    se /= 3.0 * a.Width() * a.Height();
    return se == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / se);
}

// Rows of three bytes a pixel, as psnr_rgb reads them.
struct RgbRows {
    int w = 0, h = 0;
    std::vector<std::uint8_t> bytes;
    int Width() const { return w; }
    int Height() const { return h; }
    const std::uint8_t* GetRow(int y) const { return bytes.data() + static_cast<std::size_t>(y) * 3 * w; }
};

// The source pixels a reduction of `from` pixels to `to` lays under each
// target pixel, each weighted by the part of it that the target covers.
struct BoxTap {
    int i;
    double weight;
};
inline std::vector<std::vector<BoxTap>> box_taps(int from, int to) {
    std::vector<std::vector<BoxTap>> out(static_cast<std::size_t>(to));
    const double step = double(from) / to;
    for (int t = 0; t < to; ++t) {
        const double a = t * step, b = (t + 1) * step;
        for (int i = static_cast<int>(a); i < from && i < b; ++i) {
            const double cover = std::min<double>(i + 1, b) - std::max<double>(i, a);
            if (cover > 0) out[static_cast<std::size_t>(t)].push_back({i, cover / step});
        }
    }
    return out;
}

// The reference of a reduction to w x h: every pixel the mean of the area of
// `src` it covers, pixels on the area's edges weighted by the part inside.
template <class Picture>
RgbRows box_filtered(const Picture& src, int w, int h) {
    RgbRows out;
    if (w <= 0 || h <= 0 || src.Width() <= 0 || src.Height() <= 0) return out;
    out.w = w;
    out.h = h;
    out.bytes.resize(static_cast<std::size_t>(w) * h * 3);
    const auto tx = box_taps(src.Width(), w), ty = box_taps(src.Height(), h);
    std::vector<double> across(static_cast<std::size_t>(w) * 3);
    for (int y = 0; y < h; ++y) {
        std::fill(across.begin(), across.end(), 0.0);
        for (const BoxTap& r : ty[static_cast<std::size_t>(y)]) {
            const std::uint8_t* row = src.GetRow(r.i);
            for (int x = 0; x < w; ++x)
                for (const BoxTap& c : tx[static_cast<std::size_t>(x)])
                    for (int k = 0; k < 3; ++k) across[3 * x + k] += r.weight * c.weight * row[3 * c.i + k];
        }
        for (std::size_t i = 0; i < across.size(); ++i)
            out.bytes[static_cast<std::size_t>(y) * 3 * w + i] =
                static_cast<std::uint8_t>(std::clamp(static_cast<int>(across[i] + 0.5), 0, 255));
    }
    return out;
}

}  // namespace testkit
