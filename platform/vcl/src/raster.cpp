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

// Source taps of one output position along an axis.
struct Taps {
    int first = 0;
    std::vector<float> w;
};

// Output positions 0..dst-1 over src input positions: area coverage when
// shrinking, linear interpolation between pixel centres when enlarging.
std::vector<Taps> make_taps(int src, int dst) {
    std::vector<Taps> taps(static_cast<std::size_t>(dst));
    double scale = static_cast<double>(src) / dst;
    for (int i = 0; i < dst; ++i) {
        Taps& t = taps[static_cast<std::size_t>(i)];
        if (dst <= src) {
            double a = i * scale, b = (i + 1) * scale;
            int first = static_cast<int>(std::floor(a));
            int last = std::min(src - 1, static_cast<int>(std::ceil(b)) - 1);
            t.first = first;
            for (int k = first; k <= last; ++k) {
                double cover = std::min<double>(b, k + 1) - std::max<double>(a, k);
                t.w.push_back(static_cast<float>(cover / scale));
            }
        } else {
            double c = (i + 0.5) * scale - 0.5;
            if (c < 0) c = 0;
            if (c > src - 1) c = src - 1;
            int k = static_cast<int>(std::floor(c));
            double f = c - k;
            t.first = k;
            if (k + 1 < src && f > 0) {
                t.w = {static_cast<float>(1 - f), static_cast<float>(f)};
            } else {
                t.w = {1.0f};
            }
        }
    }
    return taps;
}

}  // namespace

void stretch_into(TPixels& target, const TRect& r, const TPixels& src) {
    int dw = r.Width(), dh = r.Height();
    if (dw <= 0 || dh <= 0 || src.Empty() || target.Empty()) return;
    int x0 = std::max(0, r.Left), x1 = std::min(target.Width, r.Right);
    int y0 = std::max(0, r.Top), y1 = std::min(target.Height, r.Bottom);
    if (x0 >= x1 || y0 >= y1) return;
    auto tx = make_taps(src.Width, dw);
    auto ty = make_taps(src.Height, dh);
    // Rows of the source that the visible output rows need.
    int sy0 = ty[static_cast<std::size_t>(y0 - r.Top)].first;
    const Taps& lastTy = ty[static_cast<std::size_t>(y1 - 1 - r.Top)];
    int sy1 = lastTy.first + static_cast<int>(lastTy.w.size());
    int cols = x1 - x0;
    // Horizontal pass into premultiplied float rows.
    std::vector<float> mid(static_cast<std::size_t>(sy1 - sy0) * cols * 4);
    for (int sy = sy0; sy < sy1; ++sy) {
        const std::uint32_t* row = src.Argb.data() + static_cast<std::size_t>(sy) * src.Width;
        float* out = mid.data() + static_cast<std::size_t>(sy - sy0) * cols * 4;
        for (int x = x0; x < x1; ++x) {
            const Taps& t = tx[static_cast<std::size_t>(x - r.Left)];
            float a = 0, rr = 0, g = 0, b = 0;
            for (std::size_t k = 0; k < t.w.size(); ++k) {
                std::uint32_t p = row[t.first + static_cast<int>(k)];
                float pa = static_cast<float>(p >> 24) / 255.0f * t.w[k];
                a += pa;
                rr += static_cast<float>((p >> 16) & 0xFF) * pa;
                g += static_cast<float>((p >> 8) & 0xFF) * pa;
                b += static_cast<float>(p & 0xFF) * pa;
            }
            float* o = out + static_cast<std::size_t>(x - x0) * 4;
            o[0] = a;
            o[1] = rr;
            o[2] = g;
            o[3] = b;
        }
    }
    // Vertical pass and compositing over the target.
    for (int y = y0; y < y1; ++y) {
        const Taps& t = ty[static_cast<std::size_t>(y - r.Top)];
        std::uint32_t* trow = target.Argb.data() + static_cast<std::size_t>(y) * target.Width;
        for (int x = x0; x < x1; ++x) {
            float a = 0, rr = 0, g = 0, b = 0;
            for (std::size_t k = 0; k < t.w.size(); ++k) {
                const float* m = mid.data() +
                                 (static_cast<std::size_t>(t.first + static_cast<int>(k) - sy0) * cols + (x - x0)) * 4;
                a += m[0] * t.w[k];
                rr += m[1] * t.w[k];
                g += m[2] * t.w[k];
                b += m[3] * t.w[k];
            }
            std::uint32_t d = trow[x];
            float inv = 1.0f - std::min(1.0f, a);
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
