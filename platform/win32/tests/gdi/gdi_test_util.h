// Small helpers for the GDI tests: a memory DC over a bitmap, pixel dumps.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "win32/gdi.h"

namespace gditest {

// A memory DC with a w x h device bitmap (or a 24-bit DIB section) selected,
// filled with `fill`.
struct Canvas {
    HDC dc = nullptr;
    HBITMAP bm = nullptr;
    HGDIOBJ old = nullptr;
    int w, h;
    Canvas(int width, int height, COLORREF fill = RGB(255, 255, 255), bool dib_section = false);
    ~Canvas() {
        SelectObject(dc, old);
        DeleteObject(bm);
        DeleteDC(dc);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;
    COLORREF at(int x, int y) const { return GetPixel(dc, x, y); }
    // One character per pixel: '#' where the pixel equals `ink`, '.' otherwise.
    std::string row(int y, COLORREF ink) const {
        std::string s;
        for (int x = 0; x < w; ++x) s += at(x, y) == ink ? '#' : '.';
        return s;
    }
    std::vector<std::string> rows(COLORREF ink) const {
        std::vector<std::string> v;
        for (int y = 0; y < h; ++y) v.push_back(row(y, ink));
        return v;
    }
    // Bounding box of pixels equal to `ink` (half-open), or empty.
    RECT box(COLORREF ink) const {
        RECT r{w, h, 0, 0};
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (at(x, y) == ink) {
                    r.left = std::min<LONG>(r.left, x);
                    r.top = std::min<LONG>(r.top, y);
                    r.right = std::max<LONG>(r.right, x + 1);
                    r.bottom = std::max<LONG>(r.bottom, y + 1);
                }
        if (r.right == 0) r = RECT{0, 0, 0, 0};
        return r;
    }
};

inline BITMAPINFOHEADER header(int w, int h, int bpp, int clr_used = 0) {
    BITMAPINFOHEADER bih{};
    bih.biSize = 40;
    bih.biWidth = w;
    bih.biHeight = h;
    bih.biPlanes = 1;
    bih.biBitCount = WORD(bpp);
    bih.biCompression = BI_RGB;
    bih.biClrUsed = DWORD(clr_used);
    return bih;
}

inline Canvas::Canvas(int width, int height, COLORREF fill, bool dib_section) : w(width), h(height) {
    dc = CreateCompatibleDC(nullptr);
    if (dib_section) {
        BITMAPINFOHEADER bih = header(w, h, 24);
        void* bits = nullptr;
        bm = CreateDIBSection(dc, reinterpret_cast<BITMAPINFO*>(&bih), DIB_RGB_COLORS, &bits, nullptr, 0);
    } else {
        bm = CreateCompatibleBitmap(dc, w, h);
    }
    old = SelectObject(dc, bm);
    HBRUSH b = CreateSolidBrush(fill);
    RECT r{0, 0, w, h};
    FillRect(dc, &r, b);
    DeleteObject(b);
}

// A BITMAPINFO with room for 256 colours (and masks).
struct Info {
    BITMAPINFOHEADER h{};
    RGBQUAD colors[256]{};
    BITMAPINFO* get() { return reinterpret_cast<BITMAPINFO*>(this); }
};

}  // namespace gditest
