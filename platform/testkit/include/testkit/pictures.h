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
template <class Picture>
double psnr_rgb(const Picture& a, const Picture& b) {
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

}  // namespace testkit
