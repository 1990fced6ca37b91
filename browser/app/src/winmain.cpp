// tskrd32: for now one main window holding the browser mosaic of the folder
// named on the command line.
#include <cstring>
#include <string>

#include <windows.h>

#include "browser_config.h"
#include "mosaicfile.h"
#include "mosaicwnd.h"

namespace {

constexpr const char* kTitle = "Tessary32 1.4";
MosaicWnd* g_mosaic = nullptr;
HFONT g_nameFont = nullptr;

void FillStartMosaic(HWND main, const char* argument) {
    if (!g_mosaic || !argument || !*argument) return;
    HCURSOR previous = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    std::string pattern = win32::native_path(argument);
    if (pattern.front() != '/') pattern = win32::start_folder() + pattern;
    std::size_t n = pattern.size();
    if (n < 4 || pattern[n - 4] != '.') {
        if (pattern.back() != '/') pattern += "/";
        pattern += "*.*  ";
    }
    std::string title = std::string(kTitle) + " - [" + pattern + "]";
    SetWindowText(main, title.c_str());
    g_mosaic->insertThumbnailFile(pattern.c_str(), pattern.c_str(), 1, g_mosaic->retNSlides(), 1, 1);
    g_mosaic->update();
    g_mosaic->setLoadBlockSize(g_mosaic->retNCols() * g_mosaic->retNVisRows() * 8);
    g_mosaic->loadBitmapBlock(g_mosaic->retFirstVisIdx());
    SetCursor(previous);
}

LRESULT CALLBACK MainProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_CREATE: {
        std::string cache = win32::start_folder() + "TEMP";
        if (!browser::make_folders(cache)) return -1;
        g_nameFont = CreateFont(-(8 * 96 / 72), 0, 0, 0, 400, 1, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                                CLIP_DEFAULT_PRECIS, PROOF_QUALITY, VARIABLE_PITCH, "arial");
        g_mosaic = new MosaicWnd;
        if (!g_mosaic->Create(hwnd, WS_CHILD | WS_CLIPSIBLINGS | WS_GROUP, 0, 0, 0, 0)) {
            delete g_mosaic;
            g_mosaic = nullptr;
            return -1;
        }
        browser::BrowserMosaicSettings s;
        s.cacheFolder = cache;
        s.nameFont = g_nameFont;
        browser::configureBrowserMosaic(*g_mosaic, s);
        g_mosaic->show();
        return 0;
    }
    case WM_SIZE:
        if (g_mosaic) g_mosaic->move(0, 0, LOWORD(static_cast<std::uintptr_t>(lp)), HIWORD(static_cast<std::uintptr_t>(lp)));
        return 0;
    case WM_SETFOCUS:
        if (g_mosaic) SetFocus(g_mosaic->retHwnd());
        return 0;
    case WM_DESTROY:
        delete g_mosaic;
        g_mosaic = nullptr;
        if (g_nameFont) DeleteObject(g_nameFont);
        g_nameFont = nullptr;
        PostQuitMessage(0);
        return 0;
    default: return DefWindowProc(hwnd, msg, wp, lp);
    }
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, char* commandLine, int) {
    browser::register_browser_resources(instance);
    WNDCLASS wc{};
    wc.style = CS_GLOBALCLASS | CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = MainProc;
    wc.hInstance = instance;
    wc.hIcon = LoadIcon(nullptr, IDI_APPLICATION);
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH));
    wc.lpszClassName = "TESKARD";
    if (!RegisterClass(&wc)) return 0;
    HWND main = CreateWindow("TESKARD", kTitle, WS_OVERLAPPEDWINDOW, 40, 40, 820, 600, nullptr, nullptr, instance,
                             nullptr);
    if (!main) return 0;
    ShowWindow(main, SW_SHOWNORMAL);
    UpdateWindow(main);
    FillStartMosaic(main, commandLine);
    MSG m;
    while (GetMessage(&m, nullptr, 0, 0) > 0) {
        TranslateMessage(&m);
        DispatchMessage(&m);
    }
    return static_cast<int>(m.wParam);
}

int main(int argc, char** argv) {
    win32::ensure_application();
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) line += ' ';
        line += argv[i];
    }
    return WinMain(GetModuleHandle(nullptr), nullptr, line.data(), SW_SHOWNORMAL);
}
