// Filling a browser mosaic from 20 JPEGs of 4000 x 3000: the load tick is
// called until loading ends, first with an empty cache, then with a warm one.
// Prints milliseconds per thumbnail.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <windows.h>

#include "browser_config.h"
#include "mosaicfile.h"
#include "mosaicwnd.h"
#include "testkit/environment.h"
#include "testkit/picture_files.h"
#include "testkit/pictures.h"

namespace {

bool g_done = false;
LRESULT CALLBACK OwnerProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    if (m == UM_LOADSTATE && wp == 0) g_done = true;
    return DefWindowProc(h, m, wp, lp);
}

std::string writeJpeg(const std::string& path, int w, int h, std::uint32_t seed) {
    std::string bytes = testkit::jpeg_bytes(w, h, 85, testkit::photo_argb(w, h, 6, seed));
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return path;
}

double fill(MosaicWnd& m, const std::string& folder, int n) {
    m.removeAllThumbnail();
    m.insertThumbnailFile((folder + "*.jpg").c_str(), "", 1, 0, 1, 1);
    g_done = false;
    auto t0 = std::chrono::steady_clock::now();
    m.loadBitmapBlock(0);
    while (!g_done) SendMessage(m.retHwnd(), WM_TIMER, kLoadTimerId, 0);
    auto t1 = std::chrono::steady_clock::now();
    int shown = 0;
    for (int i = 0; i < m.retNSlides(); ++i) {
        auto* f = dynamic_cast<SlideFile*>(m.slideAt(i));
        if (f && f->retThumbnail() && f->retThumbnail()->hasPicture()) ++shown;
    }
    if (shown != n) std::printf("only %d of %d thumbnails loaded\n", shown, n);
    return std::chrono::duration<double, std::milli>(t1 - t0).count() / n;
}

}  // namespace

int main() {
    win32::ensure_application();
    testkit::TempFolder dir;
    const int n = 20;
    std::printf("writing %d JPEGs of 4000 x 3000...\n", n);
    for (int i = 0; i < n; ++i) writeJpeg(dir.file("p" + std::to_string(100 + i) + ".jpg"), 4000, 3000, 7u + i);
    WNDCLASS wc{};
    wc.lpfnWndProc = OwnerProc;
    wc.lpszClassName = "FillBenchOwner";
    RegisterClass(&wc);
    HWND owner = CreateWindow("FillBenchOwner", "", WS_OVERLAPPED, 0, 0, 900, 700, nullptr, nullptr, nullptr, nullptr);
    MosaicWnd m;
    m.Create(owner, WS_CHILD | WS_VISIBLE, 0, 0, 800, 600);
    browser::BrowserMosaicSettings s;
    s.cacheFolder = dir.path() + "TEMP";
    browser::configureBrowserMosaic(m, s);
    m.setHwndSendTo(owner);
    m.setStopBrowsing(0);
    double cold = fill(m, dir.path(), n);
    double warm = fill(m, dir.path(), n);
    std::printf("cold cache: %.1f ms a thumbnail (limit 40)\n", cold);
    std::printf("warm cache: %.2f ms a thumbnail (limit 2)\n", warm);
    DestroyWindow(owner);
    return 0;
}
