/*
 * Converts stored icons into Qt images at a set of standard sizes, either gathered into one QIcon
 * for a window or saved as PNG files in a theme folder tree. Both routes go through icon_picture,
 * which fetches the pixels, settles transparency and scales; a null image from it marks failure.
 */
#include "icon/icon_pictures.h"

#include <QDir>

namespace win32 {

const std::vector<int>& theme_icon_sizes() {
    static const std::vector<int> sizes = {16, 22, 24, 32, 48, 64, 128, 256};
    return sizes;
}

namespace detail {

// Returns a size x size image, or a null one for an unknown handle or a size below 1. Proportions
// are not kept for icons that are not square.
QImage icon_picture(HICON icon, int size) {
    IconImage img;
    if (size <= 0 || !icon_image(icon, &img) || img.width <= 0 || img.height <= 0) return {};
    QImage pic(img.width, img.height, QImage::Format_ARGB32);
    for (int y = 0; y < img.height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(pic.scanLine(y));
        for (int x = 0; x < img.width; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * img.width + x;
            const std::uint8_t* p = &img.bgra[4 * i];
            // Where the mask leaves the background the picture is clear; the
            // inverting pixels of a drawn icon have no place on a desktop.
            const int alpha = img.alpha ? p[3] : img.mask[i] ? 0 : 255;
            row[x] = qRgba(p[2], p[1], p[0], alpha);
        }
    }
    if (pic.width() == size && pic.height() == size) return pic;
    // Whole-pixel enlargement keeps the small pictures sharp; the rest of the
    // way is smoothed.
    const int whole = std::max(1, (size + pic.width() - 1) / pic.width());
    if (whole > 1) pic = pic.scaled(pic.width() * whole, pic.height() * whole, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    if (pic.width() == size && pic.height() == size) return pic;
    return pic.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// The small icon serves only the 16 size, and big fills in when small is null. Sizes without a
// picture are left out, so the result can be empty.
QIcon window_icon(HICON big, HICON small) {
    QIcon out;
    for (int size : theme_icon_sizes()) {
        const QImage pic = icon_picture(size <= 16 && small ? small : big, size);
        if (!pic.isNull()) out.addPixmap(QPixmap::fromImage(pic));
    }
    return out;
}

}  // namespace detail

// Stops at the first failure; files already written for smaller sizes stay on disk.
bool write_theme_icons(HICON icon, const std::string& folder, const std::string& name) {
    for (int size : theme_icon_sizes()) {
        const QImage pic = detail::icon_picture(icon, size);
        if (pic.isNull()) return false;
        // Both %1 marks take the same number, so 48 gives "/48x48/apps".
        const QString dir = QString::fromStdString(folder) + QStringLiteral("/%1x%1/apps").arg(size);
        if (!QDir().mkpath(dir)) return false;
        if (!pic.save(dir + "/" + QString::fromStdString(name) + ".png", "PNG")) return false;
    }
    return true;
}

}  // namespace win32
