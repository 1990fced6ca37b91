// Internal GDI hooks for the rest of the layer (window, printer and preview
// DCs, clipboard, icons). Not for programs: it exposes Qt types.
#pragma once

#include <QImage>
#include <functional>

#include "win32/gdi.h"

namespace win32::gdi {

enum class DcKind { memory, screen, window, printer, preview, image };

struct ImageDcOptions {
    DcKind kind = DcKind::image;
    int logpixels_x = 96, logpixels_y = 96;
    int horzres = 0, vertres = 0;        // 0: the image's size (HORZRES/VERTRES)
    int horzsize_mm = 0, vertsize_mm = 0;  // 0: computed from res and logpixels
    int physical_offset_x = 0, physical_offset_y = 0;
    int physical_width = 0, physical_height = 0;  // 0: horzres/vertres
    // Called after each drawing call with the device rectangle it may have
    // changed (already clipped to the image).
    std::function<void(const RECT&)> changed;
};

// A DC drawing into a caller-owned QImage (Format_RGB32; the fourth byte is
// written 0xFF). The image must outlive the DC or be replaced by
// set_dc_image first. Delete with DeleteDC. The DC counts as OBJ_DC.
HDC create_image_dc(QImage* image, const ImageDcOptions& options = {});
// Points an image DC at another image (a resized backing image); state kept.
bool set_dc_image(HDC hdc, QImage* image);
bool set_dc_options(HDC hdc, const ImageDcOptions& options);
// A clip the program cannot remove (a paint DC's update area), in device
// coordinates; it intersects whatever SelectClipRgn gives. NULL clears it.
bool set_dc_system_clip(HDC hdc, const RECT* rc);
bool set_dc_system_clip_region(HDC hdc, HRGN rgn);  // the region is copied
DcKind dc_kind(HDC hdc);

// The QImage behind a device bitmap (Format_RGB32, top-down), or null for
// DIB sections and bad handles. Valid while the bitmap lives.
QImage* bitmap_image(HBITMAP bm);
// A copy of any bitmap (device bitmap or DIB section) as Format_RGB32.
QImage bitmap_to_qimage(HBITMAP bm);
// A new device bitmap holding `image` converted to Format_RGB32.
HBITMAP create_bitmap_from_qimage(const QImage& image);

// The screen DC (GetDC(NULL)): a new DC of the screen; delete with DeleteDC.
HDC create_screen_dc();

// Fonts and text need a QGuiApplication; when none exists the layer makes
// one (offscreen tests, tools). Create QApplication before any GDI text call.
void ensure_gui_application();

}  // namespace win32::gdi
