// A sliding puzzle to play by hand: the picture of the command line (a BMP,
// GIF, JPEG, PCX or TIFF of at least 400 x 300) cut into 5 x 5 tiles of
// 80 x 60 in a mosaic with the browser's settings, the middle tile the hole
// (drawn as the cover);
// a click beside the hole slides that tile into it. "s" shuffles, "l"
// solves by the record of the moves, "r" repaints. It prints the picture-area corner of
// each cell ("cell I X Y") when it is ready.
//   browser_puzzle_demo PICTURE
#include <cstdio>
#include <string>

#include <windows.h>

#include "browser_config.h"
#include "mosaicwnd.h"

namespace {

MosaicWnd* g_mosaic = nullptr;
constexpr int kCx = 640, kCy = 520;

// The demo's keys, whichever of its windows has the focus; true when taken.
bool demo_key(WPARAM ch) {
    if (!g_mosaic) return false;
    switch (ch) {
    case 's': case 'S': g_mosaic->permutateRND(30, 0); return true;
    case 'l': case 'L': g_mosaic->animatePermutation(0); return true;
    case 'r': case 'R':
        InvalidateRect(g_mosaic->retHwnd(), nullptr, TRUE);
        UpdateWindow(g_mosaic->retHwnd());
        return true;
    default: return false;
    }
}

LRESULT CALLBACK frame_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProc(h, msg, wp, lp);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s PICTURE\n", argv[0]);
        return 2;
    }
    WNDCLASS wc{};
    wc.lpfnWndProc = frame_proc;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_APPWORKSPACE + 1);
    wc.lpszClassName = "PuzzleFrame";
    RegisterClass(&wc);
    HWND frame = CreateWindow("PuzzleFrame", "Puzzle", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, kCx + 16, kCy + 40,
                              nullptr, nullptr, nullptr, nullptr);
    MosaicWnd mosaic;
    g_mosaic = &mosaic;
    if (!mosaic.Create(frame, WS_CHILD | WS_VISIBLE, 0, 0, kCx, kCy)) return 1;
    browser::BrowserMosaicSettings settings;
    settings.namesVisible = 0;
    browser::configureBrowserMosaic(mosaic, settings);
    mosaic.setHwndSendTo(frame);
    mosaic.setThumbCxCy(80, 60);
    if (mosaic.loadMosaicSource(argv[1], frame, nullptr, 1L << 24, 400, 300, 400, 300, 1, 0) == 4) {
        std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[1]);
        return 1;
    }
    if (!mosaic.insertThumbnailMosaics(0)) return 1;
    // Five cells to a row, as the picture is cut.
    int cx = kCx;
    while (mosaic.retNCols() > 5 && cx > 100) mosaic.move(0, 0, cx -= 4, kCy);
    SetWindowPos(frame, nullptr, 0, 0, cx + 16, kCy + 40, SWP_NOMOVE | SWP_NOZORDER);
    mosaic.setEraseBackground(0);  // the hole shows the cover
    mosaic.setFocusVisible(0);
    mosaic.setDragDropMode(2);
    mosaic.setDropIdx(12);
    mosaic.setDragIdx(-2);
    if (Slide* hole = mosaic.slideAt(12)) hole->setVisible(0);
    mosaic.update();
    // The picture areas of the cells, in the window's client coordinates.
    for (int i = 0; i < mosaic.retNSlides(); ++i) {
        POINT at{};
        if (mosaic.getXY(i, &at, mosaic.retPicX(), mosaic.retPicY())) std::printf("cell %d %d %d\n", i, static_cast<int>(at.x), static_cast<int>(at.y));
    }
    std::fflush(stdout);
    MSG msg;
    while (GetMessage(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        if (msg.message == WM_CHAR && demo_key(msg.wParam)) continue;
        DispatchMessage(&msg);
    }
    g_mosaic = nullptr;
    return 0;
}
