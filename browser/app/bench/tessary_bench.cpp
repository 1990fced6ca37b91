// The browser program on 20 JPEGs of 4000 x 3000: the main window started
// headless on a start folder with the folder as its argument, the load tick
// called until loading ends - with a cold cache, a warm one, and after
// Refresh All (every thumbnail made again at 79 x 59). Milliseconds per
// thumbnail.
#include <chrono>
#include <cstdio>
#include <string>

#include <windows.h>

#include "tessary.h"
#include "testkit/environment.h"
#include "testkit/picture_files.h"
#include "testkit/pictures.h"

namespace {

void writeJpeg(const std::string& path, int w, int h, std::uint32_t seed) {
    std::string bytes = testkit::jpeg_bytes(w, h, 85, testkit::photo_argb(w, h, 6, seed));
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// Ticks the browser mosaic's loading to its end; ms per thumbnail.
double load(int n) {
    MosaicWnd* b = tessary::app().browser;
    auto t0 = std::chrono::steady_clock::now();
    for (int guard = 0; guard < 100000 && b->retLoadEnabled() && b->retNextIdx() <= b->retEndIdx(); ++guard)
        SendMessage(b->retHwnd(), WM_TIMER, kLoadTimerId, 0);
    auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::milli>(t1 - t0).count() / n;
}

}  // namespace

int main() {
    win32::ensure_application();
    testkit::TempFolder pics, start;
    testkit::FolderScope startScope(testkit::FolderScope::Start, start.path());
    const int n = 20;
    std::printf("writing %d JPEGs of 4000 x 3000...\n", n);
    for (int i = 0; i < n; ++i) writeJpeg(pics.file("p" + std::to_string(100 + i) + ".jpg"), 4000, 3000, 7u + i);
    std::string folder = pics.path().substr(0, pics.path().size() - 1);
    start.write("TESKARD.INI", "[Settings]\r\nPathDlgAfterStart=0\r\nImportantMsg=0\r\nWndRight=1000\r\n"
                               "WndBottom=800\r\nCurrPath=" + folder + "\r\nWildcardSpec=*.jpg\r\n");
    HWND main = tessary::CreateMainWindow(GetModuleHandle(nullptr));
    if (!main) return 1;
    tessary::StartMainWindow(main, folder.c_str());
    std::printf("cold cache: %.1f ms per thumbnail\n", load(n));
    tessary::ReloadFolder();
    std::printf("warm cache: %.1f ms per thumbnail\n", load(n));
    SendMessage(main, WM_COMMAND, tessary::CM_REFRESHALL, 0);
    std::printf("Refresh All (79 x 59): %.1f ms per thumbnail\n", load(n));
    tessary::EndMainWindow();
    return 0;
}
