// Pixel helpers: conversions, the one stretch rule, file access.
#include "raster.h"

#include <QApplication>
#include <algorithm>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "win32/files.h"

namespace vcl::detail {

void ensure_app() {
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "vcl";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);  // lives for the whole process
}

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

// Source taps of every output position along an axis, flattened: output i
// reads `count[i]` inputs from `first[i]` with the weights from `offset[i]`.
struct Taps {
    std::vector<int> first, count, offset;
    std::vector<float> w;
};

// Area coverage when shrinking; linear interpolation between pixel centres
// when enlarging.
Taps make_taps(int src, int dst) {
    Taps t;
    t.first.resize(static_cast<std::size_t>(dst));
    t.count.resize(static_cast<std::size_t>(dst));
    t.offset.resize(static_cast<std::size_t>(dst));
    double scale = static_cast<double>(src) / dst;
    for (int i = 0; i < dst; ++i) {
        auto ui = static_cast<std::size_t>(i);
        t.offset[ui] = static_cast<int>(t.w.size());
        if (dst <= src) {
            double a = i * scale, b = (i + 1) * scale;
            int first = static_cast<int>(std::floor(a));
            int last = std::min(src - 1, static_cast<int>(std::ceil(b)) - 1);
            t.first[ui] = first;
            for (int k = first; k <= last; ++k) {
                double cover = std::min<double>(b, k + 1) - std::max<double>(a, k);
                t.w.push_back(static_cast<float>(cover / scale));
            }
            t.count[ui] = last - first + 1;
        } else {
            double c = (i + 0.5) * scale - 0.5;
            c = std::clamp(c, 0.0, static_cast<double>(src - 1));
            int k = static_cast<int>(std::floor(c));
            double f = c - k;
            t.first[ui] = k;
            if (k + 1 < src && f > 0) {
                t.w.push_back(static_cast<float>(1 - f));
                t.w.push_back(static_cast<float>(f));
                t.count[ui] = 2;
            } else {
                t.w.push_back(1.0f);
                t.count[ui] = 1;
            }
        }
    }
    return t;
}

}  // namespace

void stretch_into(TPixels& target, const TRect& r, const TPixels& src) {
    int dw = r.Width(), dh = r.Height();
    if (dw <= 0 || dh <= 0 || src.Empty() || target.Empty()) return;
    int x0 = std::max(0, r.Left), x1 = std::min(target.Width, r.Right);
    int y0 = std::max(0, r.Top), y1 = std::min(target.Height, r.Bottom);
    if (x0 >= x1 || y0 >= y1) return;
    Taps tx = make_taps(src.Width, dw);
    Taps ty = make_taps(src.Height, dh);
    // The source columns the visible outputs need.
    int sx0 = tx.first[static_cast<std::size_t>(x0 - r.Left)];
    auto lx = static_cast<std::size_t>(x1 - 1 - r.Left);
    int sx1 = tx.first[lx] + tx.count[lx];
    int cols = sx1 - sx0;
    std::vector<float> acc(static_cast<std::size_t>(cols) * 4);
    for (int y = y0; y < y1; ++y) {
        // Vertical pass: premultiplied source rows weighted into one row.
        auto uy = static_cast<std::size_t>(y - r.Top);
        std::fill(acc.begin(), acc.end(), 0.0f);
        for (int k = 0; k < ty.count[uy]; ++k) {
            float wk = ty.w[static_cast<std::size_t>(ty.offset[uy] + k)];
            const std::uint32_t* row =
                src.Argb.data() + static_cast<std::size_t>(ty.first[uy] + k) * src.Width + sx0;
            float* a = acc.data();
            for (int x = 0; x < cols; ++x, a += 4) {
                std::uint32_t p = row[x];
                std::uint32_t al = p >> 24;
                if (al == 0) continue;
                float f = al == 255 ? wk : wk * static_cast<float>(al) * (1.0f / 255.0f);
                a[0] += f;
                a[1] += static_cast<float>((p >> 16) & 0xFF) * f;
                a[2] += static_cast<float>((p >> 8) & 0xFF) * f;
                a[3] += static_cast<float>(p & 0xFF) * f;
            }
        }
        // Horizontal pass and compositing over the target.
        std::uint32_t* trow = target.Argb.data() + static_cast<std::size_t>(y) * target.Width;
        for (int x = x0; x < x1; ++x) {
            auto ux = static_cast<std::size_t>(x - r.Left);
            float al = 0, rr = 0, g = 0, b = 0;
            const float* wts = tx.w.data() + tx.offset[ux];
            const float* a = acc.data() + static_cast<std::size_t>(tx.first[ux] - sx0) * 4;
            for (int k = 0; k < tx.count[ux]; ++k, a += 4) {
                al += a[0] * wts[k];
                rr += a[1] * wts[k];
                g += a[2] * wts[k];
                b += a[3] * wts[k];
            }
            std::uint32_t d = trow[x];
            float inv = 1.0f - std::min(1.0f, al);
            auto mix = [&](float premul, int shift) {
                float v = premul + static_cast<float>((d >> shift) & 0xFF) * inv;
                int iv = static_cast<int>(v + 0.5f);
                return static_cast<std::uint32_t>(std::clamp(iv, 0, 255));
            };
            trow[x] = 0xFF000000u | (mix(rr, 16) << 16) | (mix(g, 8) << 8) | mix(b, 0);
        }
    }
}

bool read_file(const std::string& path, std::vector<std::uint8_t>& out) {
    out.clear();
    int fd = ::open(win32::native_path(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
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
