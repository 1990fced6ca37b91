// Small drawing and waiting routines beside Draw3dFrame and PaintDlgItem.
#include <cstdlib>

#include "tessary.h"

namespace tessary {

void DrawRectFrame(HDC dc, HPEN pen, int x, int y, int w, int h) { MosaicWndBase::drawFrame(dc, pen, x, y, w, h); }

void DrawBitmapAt(HDC dc, int x, int y, HBITMAP bitmap, DWORD rop) {
    BITMAP bm{};
    // A null handle, or one GetObject knows nothing about, draws nothing. The call also supplies
    // the size that BitBlt needs.
    if (!bitmap || !GetObject(bitmap, sizeof bm, &bm)) return;
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, bitmap);
    BitBlt(dc, static_cast<SHORT>(x), static_cast<SHORT>(y), bm.bmWidth, bm.bmHeight, mem, 0, 0, rop);
    SelectObject(mem, old);
    DeleteDC(mem);
}

// Returns the milliseconds that really passed, which is more than ms because the loop runs on
// while they are equal.
DWORD WaitMs(unsigned ms) {
    DWORD start = GetTickCount();
    while (GetTickCount() - start <= ms) Sleep(ms - (GetTickCount() - start) + 1);
    return GetTickCount() - start;
}

void DlgUnitsToPixels(int* xy) {
    // Converts in place. Multiplying before dividing keeps the fraction until the last step.
    xy[0] = xy[0] * win32::kDialogBaseUnitX / 4;
    xy[1] = xy[1] * win32::kDialogBaseUnitY / 8;
}

// A positive n steps inwards, right and down, and shortens each line by 2; a negative n steps
// outwards and lengthens it. With dx 10, dy 0 and n 2 the lines are 10 and 8 long.
void DrawBevelEdge(HDC dc, HPEN pen, int x, int y, int dx, int dy, int n) {
    HGDIOBJ old = SelectObject(dc, pen);
    int step = n > 0 ? 1 : -1;
    for (int i = 0; i < std::abs(n); ++i) {
        int k = i * step;
        MoveToEx(dc, x + k, y + k, nullptr);
        LineTo(dc, x + k + dx, y + k + dy);
        if (dx) dx -= 2 * step;
        if (dy) dy -= 2 * step;
    }
    SelectObject(dc, old);
}

// Handles at most 20 messages, so a steady flow cannot hold the caller. 0 means the queue ran
// empty, 20 that more may be waiting.
int PumpMessages() {
    MSG m;
    for (int i = 0; i < 20; ++i) {
        if (!PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) return 0;
        TranslateMessage(&m);
        DispatchMessage(&m);
    }
    return 20;
}

}  // namespace tessary
