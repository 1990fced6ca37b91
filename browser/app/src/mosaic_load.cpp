// Thumbnail loading on the mosaic's timer, and the progress bar it draws.
#include <algorithm>
#include <cstdlib>
#include <optional>

#include "mosaicfile.h"
#include "mosaicwnd.h"

namespace {
HWND g_progressWindow = nullptr;

void releaseThumbnail(Slide* s) {
    auto* f = dynamic_cast<SlideFile*>(s);
    if (!f) return;
    f->setThumbnail(nullptr);
    f->displayCx = f->displayCy = 0;
}
}  // namespace

int MosaicWndBase::enableTmbLoadTimer(UINT elapse, int start, int end) {
    nextIdx = start;
    endIdx = std::min(nSlides, end);
    loadEnabled = 1;
    if (!timerRunning) {
        UINT_PTR id = hwndMosaic ? SetTimer(hwndMosaic, kLoadTimerId, elapse, nullptr) : 0;
        timerRunning = id != 0;
    }
    return 1;
}

void MosaicWndBase::disableTmbLoadTimer() {
    loadEnabled = 0;
    loadFolders.clear();
    if (hwndMosaic && IsWindow(hwndMosaic)) {
        KillTimer(hwndMosaic, kLoadTimerId);
        timerRunning = 0;
    }
}

void MosaicWndBase::releaseAllThumbnails() {
    int last = order ? order->retLastOccupiedSlot() : -1;
    for (int i = 0; i <= last; ++i) releaseThumbnail(slideAt(i));
}

int MosaicWndBase::loadBitmapBlock(int first) {
    if (typ != 0) return 0;
    int half = loadBlockSize / 2;
    if (first < 0) first = 0;
    // A fill, from its start: its folders are walked to afresh, and no
    // thumbnail read through one that its path no longer names stays.
    if (loadFolders.let_go_moved() > 0) releaseAllThumbnails();
    loadFolders.clear();
    for (int i = 0; i < first - half; ++i) releaseThumbnail(slideAt(i));
    enableTmbLoadTimer(0, first, first + 2 * half);
    sendNotify(UM_LOADSTATE, 1, 0);
    int last = order ? order->retLastOccupiedSlot() : -1;
    for (int i = first + 2 * half + 1; i <= last; ++i) releaseThumbnail(slideAt(i));
    return 0;
}

void MosaicWndBase::loadTick() {
    // A tick that comes while one runs (through the loop of a message box a
    // reader shows) does nothing.
    if (stopBrowsing || inLoadTick) return;
    struct Running {
        int& flag;
        explicit Running(int& f) : flag(f) { flag = 1; }
        ~Running() { flag = 0; }
    } running(inLoadTick);
    // The end, and a tick with no thumbnail to make, need no look at the
    // folders (a look at a deep one costs a walk down its whole path).
    if (nextIdx > endIdx) {
        disableTmbLoadTimer();
        sendNotify(UM_LOADSTATE, 0, 0);
        return;
    }
    const auto* due = dynamic_cast<SlideFile*>(slideAt(nextIdx));
    std::optional<win32::WalkScope> held;
    if (due && !due->retThumbnail()) held.emplace(loadFolders);
    if (held && held->moved()) {
        // A folder of the fill is no longer the one at its path (moved away,
        // another put in its place): what was read through it is not what
        // the slides name. The fill starts again on what is there now.
        releaseAllThumbnails();
        loadBitmapBlock(firstVisIdx);
        update();
        return;
    }
    int fullRepaint = 0, singleRepaint = 0, fromCache = 1, loaded = 0;
    double step = nSlides > 0 ? 100.0 / nSlides : 0.0;
    Slide* s = slideAt(nextIdx);
    while (s) {
        auto* sf = dynamic_cast<SlideFile*>(s);
        if (!sf || sf->retThumbnail() || nextIdx > endIdx) break;
        int removed = 0;
        auto* mf = new MosaicFile(hwndMosaic, sf->retPath(), tmbPath ? tmbPath->getS() : nullptr, thumbOnDiskCx,
                                  thumbOnDiskCy, thumbCx, thumbCy, SRCCOPY, storeTmb, hiColor, reduceDIB24To8,
                                  fitToCxCy, &fromCache);
        sf->setThumbnail(mf);
        DrawProgress(ProgressWindow(), kProgressItem, static_cast<int>(nextIdx * step));
        if (mf->hasPicture()) {
            const BITMAPINFOHEADER* h = mf->retInfoHeader();
            int W = h ? h->biWidth : 0, H = h ? std::abs(h->biHeight) : 0;
            fitDisplaySize(sf, W, H);
            if (!hiColor && (!h || h->biBitCount == 24)) sf->setVisible(0);
            if (!updateThumbWhileLoading || fromCache) fullRepaint = 1;
            else singleRepaint = 1;
        } else if (removeThumbnail(nextIdx)) {
            // The following slides move up one place: the one now here is
            // taken next, and the cells are drawn anew.
            removed = 1;
            fullRepaint = 1;
        }
        if (!removed) ++nextIdx;
        s = slideAt(nextIdx);
        loaded = 1;
        if (!fromCache) break;
    }
    if (loaded) {
        if (fullRepaint) update();
        else if (singleRepaint) updateThumb(nextIdx - 1);
    }
    DrawProgress(ProgressWindow(), kProgressItem, static_cast<int>(nextIdx * step));
    if (!loaded) ++nextIdx;
}

// ---- progress bar -----------------------------------------------------------------------

HWND ProgressWindow() { return g_progressWindow && IsWindow(g_progressWindow) ? g_progressWindow : nullptr; }

void Draw3dFrame(HDC dc, HPEN first, HPEN second, int x, int y, int w, int h) {
    HGDIOBJ old = SelectObject(dc, first);
    MoveToEx(dc, x, y + h - 2, nullptr);
    LineTo(dc, x, y);
    LineTo(dc, x + w - 1, y);
    SelectObject(dc, second);
    MoveToEx(dc, x + w - 1, y + 1, nullptr);
    LineTo(dc, x + w - 1, y + h - 1);
    LineTo(dc, x - 1, y + h - 1);
    SelectObject(dc, old);
}

void PaintDlgItem(HWND window, HDC dc, int item, HBRUSH brush, int frame, const char* face, int points, int weight,
                  COLORREF colour, const char* text, int* tabs) {
    HWND target = item ? GetDlgItem(window, item) : window;
    if (!target) return;
    HDC d = dc ? dc : GetDC(target);
    RECT rc{};
    GetClientRect(target, &rc);
    if (brush) FillRect(d, &rc, brush);
    HPEN black = static_cast<HPEN>(GetStockObject(BLACK_PEN)), white = static_cast<HPEN>(GetStockObject(WHITE_PEN));
    if (frame == 0) Draw3dFrame(d, black, white, 0, 0, rc.right, rc.bottom);
    else if (frame == 1) Draw3dFrame(d, white, black, 0, 0, rc.right, rc.bottom);
    if (text) {
        int height = -(points * GetDeviceCaps(d, LOGPIXELSY) / 72);
        HFONT font = CreateFont(height, 0, 0, 0, weight, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                                PROOF_QUALITY, VARIABLE_PITCH, face ? face : "arial");
        HGDIOBJ oldFont = SelectObject(d, font);
        COLORREF oldColour = SetTextColor(d, colour);
        int oldMode = SetBkMode(d, TRANSPARENT);
        if (tabs) {
            int n = 0;
            while (tabs[n] > 0) ++n;
            TabbedTextOut(d, 0, 0, text, -1, n, tabs, 0);
        } else {
            DrawText(d, text, -1, &rc, DT_WORDBREAK);
        }
        SetBkMode(d, oldMode);
        SetTextColor(d, oldColour);
        SelectObject(d, oldFont);
        DeleteObject(font);
    }
    if (!dc) ReleaseDC(target, d);
}

void DrawProgress(HWND window, int item, int percent) {
    if (!window || !IsWindowVisible(window)) return;
    g_progressWindow = window;
    HWND target = GetDlgItem(window, item);
    if (!target) return;
    HDC dc = GetDC(target);
    PaintDlgItem(window, dc, item, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)), 0, nullptr, 0, 0, 0, nullptr,
                 nullptr);
    if (percent >= 0 && percent <= 100) {
        RECT rc{};
        GetClientRect(target, &rc);
        int bar = static_cast<int>(percent * 0.01 * (rc.right - 5));
        RECT blue{2, 2, bar + 2, rc.bottom - 2};
        HBRUSH b = CreateSolidBrush(0xFF0000);
        if (blue.right > blue.left && blue.bottom > blue.top) FillRect(dc, &blue, b);
        DeleteObject(b);
        RECT rest{bar + 3, 2, rc.right - 3, rc.bottom - 2};
        if (rest.right > rest.left && rest.bottom > rest.top)
            FillRect(dc, &rest, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    }
    ReleaseDC(target, dc);
}
