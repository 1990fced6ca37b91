// Mouse, keys, selection, dragging and dropping, and removal of thumbnails.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "mints.h"
#include "mosaicfile.h"
#include "mosaicwnd.h"

namespace {
LPARAM pairParam(int a, int b) {
    // Going through DWORD keeps the sign out of the upper half of a 64-bit LPARAM. The pair (-1,
    // -1) becomes 0xFFFFFFFF, and GET_X_LPARAM and GET_Y_LPARAM read both halves back as -1.
    return static_cast<LPARAM>(static_cast<DWORD>(MAKELONG(static_cast<WORD>(a), static_cast<WORD>(b))));
}
const char kTooManyFiles[] = "At most 100 Files can be dropped.\nYou've selected more than 100 Files.";

// A dropped-file block: the 16-byte header, then the paths, each NUL-ended,
// and one more NUL.
HGLOBAL newDropBlock(POINT pt) {
    // 17 bytes are the header and the single NUL of an empty list. Words 1 and 2 hold the point,
    // which postDropBlock later overwrites.
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE | GMEM_ZEROINIT, 17);
    if (!h) return nullptr;
    auto* p = static_cast<BYTE*>(GlobalLock(h));
    DWORD words[4] = {16, static_cast<DWORD>(pt.x), static_cast<DWORD>(pt.y), 0};
    std::memcpy(p, words, sizeof words);
    GlobalUnlock(h);
    return h;
}

bool appendDropPath(HGLOBAL& h, const char* path) {
    SIZE_T size = GlobalSize(h);
    auto* p = static_cast<const char*>(GlobalLock(h));
    // Steps from path to path until it meets the empty string that closes the list; the new path
    // starts on that NUL. With "ab" stored at 16 to 18, end is 19, and adding "c" needs 22 bytes:
    // the letter, its NUL and the closing NUL. That last byte is not written here but comes from
    // GMEM_ZEROINIT.
    SIZE_T end = 16;
    while (end < size && p[end] != '\0') end += std::strlen(p + end) + 1;
    GlobalUnlock(h);
    SIZE_T len = std::strlen(path);
    HGLOBAL grown = GlobalReAlloc(h, end + 1 + len + 1, GMEM_MOVEABLE | GMEM_ZEROINIT);
    if (!grown) {
        // A failed GlobalReAlloc leaves the old block allocated, so it is freed here and the
        // caller's handle cleared. The caller must not free it again.
        GlobalFree(h);
        h = nullptr;
        return false;
    }
    h = grown;
    auto* q = static_cast<char*>(GlobalLock(h));
    std::memcpy(q + end, path, len + 1);
    GlobalUnlock(h);
    return true;
}
}  // namespace

// ---- selection ---------------------------------------------------------------------------

void MosaicWndBase::selectSingle(int i) {
    Slide* s = slideAt(i);
    if (!s) return;
    s->setSelected(1);
    ++nSelected;
    updateFrame(i);
}

void MosaicWndBase::deselectSingle(int i) {
    Slide* s = slideAt(i);
    if (!s) return;
    s->setSelected(0);
    // The count drops without a look at the old state, so the slide must be selected when this is
    // called; lButtonDown checks that first.
    --nSelected;
    updateFrame(i);
}

void MosaicWndBase::selectMultiple(int a, int b) {
    // The selection becomes exactly the range, in whichever order its ends are given, and slides
    // outside it are cleared. The count moves only where a flag changes: with 2 to 5 selected, a
    // range of 4 to 7 takes off two and adds two, leaving four.
    int lo = std::min(a, b), hi = std::max(a, b);
    for (int i = 0; order && i <= order->retLastOccupiedSlot(); ++i) {
        Slide* s = slideAt(i);
        if (!s) continue;
        int want = i >= lo && i <= hi;
        if (s->isSelected() != want) nSelected += want ? 1 : -1;
        s->setSelected(want);
    }
    update();
}

void MosaicWndBase::deselectAll() {
    int changed = 0;
    for (int i = 0; order && i <= order->retLastOccupiedSlot(); ++i) {
        Slide* s = slideAt(i);
        if (s && s->isSelected() && i != focusIdx) {
            s->setSelected(0);
            changed = 1;
        }
    }
    nSelected = 0;
    // One repaint serves all the cleared slides, and none happens if no flag was cleared.
    if (changed) update();
}

// ---- mouse ------------------------------------------------------------------------------------

void MosaicWndBase::lButtonDown(WPARAM keys, int x, int y, LPARAM lp) {
    movedWhileSelected = 0;
    SetFocus(hwndMosaic);
    int i = getThumbXYIdx(x, y, nullptr);
    if (i == -1) {
        deselectAll();
    } else {
        if (focusVisible) {
            int old = focusIdx;
            // The key state is compared as a whole, so Shift and Ctrl together, or the 0 that
            // keyDown sends, end in the plain click that moves the focus.
            if (keys == (MK_LBUTTON | MK_SHIFT)) {
                selectMultiple(old, i);
            } else if (keys == (MK_LBUTTON | MK_CONTROL)) {
                Slide* s = slideAt(i);
                if (s && s->isSelected()) {
                    deselectSingle(i);
                } else {
                    // The focused slide joins the selection first, so with the focus on 2 a
                    // Ctrl+click on 5 selects both.
                    Slide* f = slideAt(focusIdx);
                    if (f && !f->isSelected()) selectSingle(focusIdx);
                    selectSingle(i);
                }
            } else {
                setFocusIdx(i);
            }
            if (focusIdx != old) {
                updateFocusFrame(old);
                sendNotify(UM_FOCUSCHANGE, 0, pairParam(old, focusIdx));
            }
        }
        sendNotify(UM_LBUTTONTHUMB, static_cast<WPARAM>(i), lp);
    }
    // The last argument becomes keepHome, which is 0 for a Shift+click. A click on empty space
    // also gets here; dragThumbnail then clears its indexes and starts nothing.
    dragThumbnail(x, y, keys != (MK_LBUTTON | MK_SHIFT));
}

void MosaicWndBase::mouseMove(WPARAM keys, int x, int y, LPARAM lp) {
    if (retSelectedCount() < 2) {
        moveThumbnail(x, y);
    } else {
        // With two or more slides selected no tile follows the mouse. The flag tells WM_LBUTTONUP
        // to leave the selection alone after such a move.
        movedWhileSelected = 1;
        if (keys == MK_LBUTTON || keys == (MK_LBUTTON | MK_SHIFT)) SetCursor(cursorMultipleSel);
    }
    // Sending to this window itself would bring the message straight back here without end.
    if (hwndSendTo && hwndSendTo != hwndMosaic) SendMessage(hwndSendTo, WM_MOUSEMOVE, keys, lp);
}

int MosaicWndBase::dragThumbnail(int x, int y, int keepHome) {
    // Cleared before any early return, so that the indexes of a former drag cannot be taken for
    // this one's.
    homeIdx = targetIdx = srcIdx = -1;
    if (dragDropMode == 0) return 0;
    POINT corner{};
    int src = getThumbXYIdx(x, y, &corner);
    if (src == -1) return 0;
    srcIdx = src;
    sendNotify(UM_DRAGBEGIN, static_cast<WPARAM>(src), pairParam(x, y));
    SetCursor(cursorDrag);
    // The values -2 and -3 with a hole set hand the click to puzzleClick. A click on the hole
    // itself, or one with no hole set, falls to the next test, where a negative dragIdx matches no
    // slide and ends it. Any other value but -1 lets just that slide be dragged.
    if ((dragIdx == -2 || dragIdx == -3) && dropIdx != -1 && src != dropIdx) return puzzleClick(src, x, y);
    if (dragIdx != -1 && dragIdx != src) return 0;
    doDrag(src, x, y, &corner, keepHome);
    return 1;
}

void MosaicWndBase::doDrag(int i, int x, int y, POINT* corner, int keepHome) {
    homeIdx = keepHome ? -1 : i;
    dragKeepHome = keepHome;
    // The capture keeps mouse messages coming when the pointer leaves the window; dropThumbnail or
    // dragOutToDesktop gives it back.
    SetCapture(hwndMosaic);
    dragCorner = *corner;
    lastMouse = POINT{x, y};
    // Holds where in the tile it was grabbed. A click at (130, 90) on a tile at (100, 80) gives
    // (30, 10), so a move to (200, 150) puts the tile's corner at (170, 140).
    grabOffset = POINT{x - corner->x, y - corner->y};
    dragSlide = slideAt(i);
    dragOutside = 0;
    ++dragCount;
    if (homeIdx != -1) updateThumb(i);
}

int MosaicWndBase::moveThumbnail(int x, int y) {
    if (!dragSlide || dragDropMode == 0 || srcIdx == -1) return 0;
    RECT r{x - grabOffset.x, y - grabOffset.y, x - grabOffset.x + dragSlide->displayCx,
           y - grabOffset.y + dragSlide->displayCy};
    // The tile's rectangle decides, not the pointer: in a client area 400 wide, a right edge at
    // 400 already counts as outside. Without dropExtern the tile is handled as inside wherever it
    // is.
    if (dropExtern && (r.right >= clientCx || r.bottom >= clientCy || r.left < 0 || r.top < 0))
        moveThumbnailExtern(x, y);
    else
        moveThumbnailIntern(x, y);
    return 1;
}

void MosaicWndBase::moveThumbnailExtern(int x, int y) {
    // On the first step outside, the tile's last image is wiped from the client area. The empty
    // new rectangle makes updateRegion restore the full old one, and the flag keeps this from
    // being repeated.
    if (!dragOutside) {
        RECT old{lastMouse.x - grabOffset.x, lastMouse.y - grabOffset.y,
                 lastMouse.x - grabOffset.x + dragSlide->displayCx, lastMouse.y - grabOffset.y + dragSlide->displayCy};
        RECT none{0, 0, 0, 0};
        updateRegion(&old, &none);
        dragOutside = 1;
    }
    // From here on the separate drag window shows the tile, and it is placed in screen
    // coordinates.
    POINT at{x - grabOffset.x, y - grabOffset.y};
    ClientToScreen(hwndMosaic, &at);
    if (hwndDrag) {
        MoveWindow(hwndDrag, at.x, at.y, dragSlide->displayCx, dragSlide->displayCy, TRUE);
        ShowWindow(hwndDrag, SW_SHOWNA);
        InvalidateRect(hwndDrag, nullptr, FALSE);
        UpdateWindow(hwndDrag);
    }
    if (hwndOwner) UpdateWindow(hwndOwner);
    lastMouse = POINT{x, y};
    // Over no window of ours: the drag goes on as the desktop's file drag.
    if (typ == 0) {
        POINT pt{x, y};
        ClientToScreen(hwndMosaic, &pt);
        HWND under = WindowFromPoint(pt);
        // The drag window lies under the pointer and would hide what is beneath it, so it is taken
        // away for the second query and shown again.
        if (under == hwndDrag && hwndDrag) {
            ShowWindow(hwndDrag, SW_HIDE);
            under = WindowFromPoint(pt);
            ShowWindow(hwndDrag, SW_SHOWNA);
        }
        // The call clears dragSlide before it returns, so nothing after it may use the slide.
        if (!under) dragOutToDesktop(x, y);
    }
}

std::vector<std::string> MosaicWndBase::draggedPaths() {
    std::vector<std::string> paths;
    // Below two selected slides the dragged one counts, whether selected or not. From two on, the
    // selected ones are taken in display order. Slides that are not files are left out in both
    // cases.
    if (retSelectedCount() < 2) {
        if (auto* f = dynamic_cast<SlideFile*>(dragSlide)) paths.emplace_back(f->retPath());
    } else {
        for (int i = 0; order && i <= order->retLastOccupiedSlot(); ++i) {
            auto* f = dynamic_cast<SlideFile*>(slideAt(i));
            if (f && f->isSelected()) paths.emplace_back(f->retPath());
        }
    }
    return paths;
}

bool MosaicWndBase::dragOutToDesktop(int, int) {
    std::vector<std::string> paths = draggedPaths();
    auto* f = dynamic_cast<SlideFile*>(dragSlide);
    HBITMAP image = f && f->retThumbnail() ? f->retThumbnail()->retDeviceBitmap() : nullptr;
    ReleaseCapture();
    doHideDragWindow();
    bool dropped = win32::drag_files_out(hwndMosaic, paths, image);
    // Shift is read after the drag has ended, so its state at that moment decides whether the
    // thumbnails are removed.
    bool shift = GetKeyState(VK_SHIFT) < 0;
    // This needs dragSlide, and the removal below may need srcIdx, so both are cleared at the end.
    fitInThumbnail(dragCorner.x, dragCorner.y);
    if (dropped && shift && removeByDropExtern) eatByHwndDesktop();
    SetCursor(cursorDrop);
    dragSlide = nullptr;
    srcIdx = -1;
    return dropped;
}

void MosaicWndBase::moveThumbnailIntern(int x, int y) {
    // Coming back from outside there is no old image in the client area to restore, so hiding the
    // drag window is enough. Otherwise the part of the old place that the new one does not cover
    // is restored.
    if (dragOutside) {
        doHideDragWindow();
        dragOutside = 0;
    } else {
        RECT old{lastMouse.x - grabOffset.x, lastMouse.y - grabOffset.y,
                 lastMouse.x - grabOffset.x + dragSlide->displayCx, lastMouse.y - grabOffset.y + dragSlide->displayCy};
        RECT now{x - grabOffset.x, y - grabOffset.y, x - grabOffset.x + dragSlide->displayCx,
                 y - grabOffset.y + dragSlide->displayCy};
        updateRegion(&old, &now);
    }
    placeThumbnailAtMousePosition(x, y);
}

int MosaicWndBase::doHideDragWindow() {
    if (!hwndDrag) return 0;
    MoveWindow(hwndDrag, 0, 0, 0, 0, FALSE);
    ShowWindow(hwndDrag, SW_HIDE);
    return 1;
}

void MosaicWndBase::placeThumbnailAtMousePosition(int x, int y) {
    RECT img{x - grabOffset.x, y - grabOffset.y, x - grabOffset.x + dragSlide->displayCx,
             y - grabOffset.y + dragSlide->displayCy};
    // Within five pixels of the top or bottom the mosaic scrolls by a line: with clientCy 300, y =
    // 296 scrolls and 295 does not. The tile's area is repainted before that, so its image is not
    // there to be scrolled along.
    if (y < 5 || y > clientCy - 5) {
        InvalidateRect(hwndMosaic, &img, eraseBackground);
        UpdateWindow(hwndMosaic);
        SendMessage(hwndMosaic, WM_VSCROLL, y < 5 ? SB_LINEUP : SB_LINEDOWN, 0);
        autoScroll = 1;
    } else {
        autoScroll = 0;
    }
    HDC dc = GetDC(hwndMosaic);
    dragSlide->showAt(dc, img.left, img.top);
    ReleaseDC(hwndMosaic, dc);
    // The next move works out the old rectangle from this point, so it must match where the tile
    // was just drawn.
    lastMouse = POINT{x, y};
}

int MosaicWndBase::updateRegion(RECT* old, RECT* now) {
    RECT cut{};
    // Only the part of the old rectangle outside the new one is restored, which avoids flicker. A
    // tile moved 5 pixels to the right leaves a strip 5 wide; if the two do not meet, the overlap
    // is empty and the full old rectangle is restored.
    IntersectRect(&cut, old, now);
    HRGN a = CreateRectRgnIndirect(old);
    HRGN b = CreateRectRgnIndirect(&cut);
    HRGN r = CreateRectRgn(0, 0, 0, 0);
    int kind = (a && b && r) ? CombineRgn(r, a, b, RGN_DIFF) : ERROR;
    Slide* hole = slideAt(dropIdx);
    if (kind == ERROR) {
        MessageBox(hwndMosaic, "CombineRgn(...) Error !!", nullptr, MB_OK | MB_ICONERROR);
    } else if (hole && !hole->isVisible()) {
        // Inside the cell the tile leaves, the strip is the hole; between the
        // cells it shows what the mosaic draws there.
        HRGN cell = CreateRectRgn(dragCorner.x, dragCorner.y, dragCorner.x + thumbCx, dragCorner.y + thumbCy);
        HRGN inside = CreateRectRgn(0, 0, 0, 0), outside = CreateRectRgn(0, 0, 0, 0);
        if (kind != NULLREGION && cell && inside && outside) {
            // CombineRgn returns ERROR as 0 and NULLREGION as 1, so a greater value means that
            // there is an area to paint.
            if (CombineRgn(inside, r, cell, RGN_AND) > NULLREGION) paintUncoveredStrip(inside);
            if (CombineRgn(outside, r, cell, RGN_DIFF) > NULLREGION) {
                InvalidateRgn(hwndMosaic, outside, eraseBackground);
                UpdateWindow(hwndMosaic);
            }
        }
        for (HRGN h : {cell, inside, outside})
            if (h) DeleteObject(h);
    } else {
        InvalidateRgn(hwndMosaic, r, eraseBackground);
        // UpdateWindow paints at once, so the background is back before the caller draws the tile
        // in its new place.
        UpdateWindow(hwndMosaic);
    }
    for (HRGN h : {a, b, r})
        if (h) DeleteObject(h);
    return kind != ERROR;
}

// A puzzle's tile leaves a strip of the hole behind it: the cover, with the
// hole's grid lines where the strip holds the cell's left or top edge.
void MosaicWndBase::paintUncoveredStrip(HRGN strip) {
    RECT box{};
    GetRgnBox(strip, &box);
    HDC dc = GetDC(hwndMosaic);
    if (!dc) return;
    // A diagonal move leaves an L-shaped strip, whose bounding box also covers pixels the tile
    // still holds. Clipping to the strip keeps the drawing below off them.
    SelectClipRgn(dc, strip);
    auto line = [&](HPEN pen, int x0, int y0, int x1, int y1) {
        if (!pen) return;
        HGDIOBJ old = SelectObject(dc, pen);
        MoveToEx(dc, x0, y0, nullptr);
        LineTo(dc, x1, y1);
        SelectObject(dc, old);
    };
    RECT rest = box;
    if (gridVisible) {
        // True for a strip taller than wide, which is what a sideways move leaves.
        bool horizontal = box.bottom - box.top > box.right - box.left;
        // A strip that starts on the cell's left edge holds both grid lines, so the cover begins
        // two pixels further in. One that starts a pixel later holds just the shadow line. The
        // same goes for the top edge with flat strips.
        if (horizontal && box.left == dragCorner.x) {
            line(gridPen, box.left, box.top, box.left, box.bottom);
            line(gridShadowPen, box.left + 1, box.top, box.left + 1, box.bottom);
            rest.left += 2;
        } else if (horizontal && box.left == dragCorner.x + 1) {
            line(gridShadowPen, box.left, box.top, box.left, box.bottom);
            rest.left += 1;
        } else if (!horizontal && box.top == dragCorner.y) {
            line(gridPen, box.left, box.top, box.right, box.top);
            line(gridShadowPen, box.left, box.top + 1, box.right, box.top + 1);
            rest.top += 2;
        } else if (!horizontal && box.top == dragCorner.y + 1) {
            line(gridShadowPen, box.left, box.top, box.right, box.top);
            // A strip further inside the cell no longer holds the edge it runs along. It still
            // crosses the lines at its short end, so they are drawn across its top, or its left
            // side for a flat strip.
            rest.top += 1;
        } else if (horizontal) {
            line(gridPen, box.left, box.top, box.right, box.top);
            line(gridShadowPen, box.left, box.top + 1, box.right, box.top + 1);
            rest.top += 2;
        } else {
            line(gridPen, box.left, box.top, box.left, box.bottom);
            line(gridShadowPen, box.left + 1, box.top, box.left + 1, box.bottom);
            rest.left += 2;
        }
    }
    // Nothing is left to fill when the grid lines have used up a strip one or two pixels wide.
    if (rest.right > rest.left && rest.bottom > rest.top) FillRect(dc, &rest, coverBrush);
    SelectClipRgn(dc, nullptr);
    ReleaseDC(hwndMosaic, dc);
}

int MosaicWndBase::dropThumbnail(int x, int y, int keep) {
    // After dragOutToDesktop the slide is already null, so the button release that may follow does
    // not drop it a second time.
    if (!dragSlide) return 0;
    POINT corner{};
    int target = getThumbXYIdx(x, y, &corner);
    targetIdx = target;
    if (target == -1) {
        // The tile goes back to its cell first, while dragSlide is still set; fitInThumbnail draws
        // nothing without it.
        fitInThumbnail(dragCorner.x, dragCorner.y);
        if (typ == 0) {
            POINT pt{x, y};
            ClientToScreen(hwndMosaic, &pt);
            if (retSelectedCount() < 2) {
                auto* f = dynamic_cast<SlideFile*>(dragSlide);
                if (f) wmDropFile(f->retPath(), &pt);
            } else {
                MArray paths(5, AT_OWN);
                for (const std::string& p : draggedPaths()) paths.addObj(new MString(p.c_str()));
                wmDropFiles(&paths, &pt);
            }
        }
        // The message handler passes keep as 0 when the button is released with Shift held, which
        // turns the copy into a move.
        if (!keep && removeByDropExtern) eatByHwndDesktop();
    } else {
        doDropThumbnailIntern(x, y, &corner);
    }
    SetCursor(cursorDrop);
    ReleaseCapture();
    dragSlide = nullptr;
    return 1;
}

void MosaicWndBase::doDropThumbnailIntern(int x, int y, POINT* corner) {
    int target = targetIdx, source = srcIdx;
    // The tile returns to its old cell if the mosaic is sorted, if it was dropped where it came
    // from, or if there is a hole and the target is another cell.
    if (sortMode != SORT_NONE || target == source || (dropIdx != -1 && target != dropIdx)) {
        fitInThumbnail(dragCorner.x, dragCorner.y);
    } else if (dragDropMode == 1) {
        // A move towards the end passes target + 1, one towards the start the target itself: 1 to
        // 3 passes 4, and 3 to 1 passes 1. order and posMap get the same move and so stay in step.
        int to = target >= source ? target + 1 : target;
        order->moveAndResetObj(to, source);
        posMap->moveAndResetObj(to, source);
        // With a hole set, the target is the hole, which gives way by one towards the source. A
        // tile from 5 dropped on a hole at 2 leaves the hole at 3.
        if (dropIdx != -1) dropIdx += target < source ? 1 : -1;
        proofFocusIdx();
        fitInThumbnail(corner->x, corner->y);
        updateThumbnails(std::min(source, target), std::max(source, target));
    } else if (dragDropMode == 2) {
        exchangeThumbnails(source, target);
        proofFocusIdx();
        fitInThumbnail(corner->x, corner->y);
        // The target cell was already drawn by fitInThumbnail, so the source cell is the one left
        // to repaint.
        updateThumbnails(source, source);
    }
    // Both notifications go out even when the tile only went back to its place.
    sendNotify(UM_DROPMOVE, 0, pairParam(source, target));
    sendNotify(UM_DROPAT, static_cast<WPARAM>(target), pairParam(x, y));
}

void MosaicWndBase::exchangeThumbnails(int a, int b) {
    if (!order || a < 0 || b < 0) return;
    MObject* sa = order->retObjAt(a);
    MObject* sb = order->retObjAt(b);
    order->addObjAt(sb, a);
    order->addObjAt(sa, b);
    auto* ma = dynamic_cast<MInts*>(posMap->retObjAt(a));
    auto* mb = dynamic_cast<MInts*>(posMap->retObjAt(b));
    if (ma && mb) std::swap(ma->value, mb->value);
    // The hole can only have been at b, since doDropThumbnailIntern lets no other target through,
    // so it is now where the tile came from.
    if (dropIdx != -1) dropIdx = a;
}

void MosaicWndBase::proofFocusIdx() {
    int source = srcIdx, target = targetIdx;
    int lo = std::min(source, target), hi = std::max(source, target);
    // Slides outside the span between source and target keep their index, and so does a focus
    // there.
    if (focusIdx < lo || focusIdx > hi) return;
    int old = focusIdx;
    if (dragDropMode == 2) {
        // An exchange: the focus follows its slide.
        if (focusIdx == source) focusIdx = target;
        else if (focusIdx == target) focusIdx = source;
        else return;
    } else if (focusIdx == source) {
        focusIdx = target;
    } else {
        // The slides between shift by one to close the gap. After a move from 2 to 6 a focus on 4
        // becomes 3; after one from 6 to 2 it becomes 5.
        focusIdx += target < source ? 1 : -1;
    }
    updateFrame(old);
}

void MosaicWndBase::fitInThumbnail(int x, int y) {
    // Reset before the test for a slide, so the home cell is released and the drag window hidden
    // even when there is nothing to draw.
    homeIdx = -1;
    doHideDragWindow();
    if (!dragSlide || !hwndMosaic) return;
    RECT old{lastMouse.x - grabOffset.x, lastMouse.y - grabOffset.y,
             lastMouse.x - grabOffset.x + dragSlide->displayCx, lastMouse.y - grabOffset.y + dragSlide->displayCy};
    RECT now{x, y, x + dragSlide->displayCx, y + dragSlide->displayCy};
    updateRegion(&old, &now);
    HDC dc = GetDC(hwndMosaic);
    dragSlide->showAt(dc, x, y);
    ReleaseDC(hwndMosaic, dc);
}

void MosaicWndBase::updateThumbnails(int a, int b) {
    if (!hwndMosaic) return;
    int first = firstVisIdx, last = lastVisIdx;
    // The visible range is narrowed for a moment, so that the WM_PAINT which UpdateWindow runs at
    // once sees only cells a to b. With 0 to 19 visible, 3 and 7 leave 3 to 7. The old range may
    // come back only after that call.
    firstVisIdx = std::max(a, first);
    lastVisIdx = std::min(b, last);
    InvalidateRect(hwndMosaic, nullptr, FALSE);
    UpdateWindow(hwndMosaic);
    firstVisIdx = first;
    lastVisIdx = last;
}

// ---- handing files to other windows -----------------------------------------------------------

void MosaicWndBase::postDropBlock(HGLOBAL block, POINT* pt) {
    HWND target = WindowFromPoint(*pt);
    if (!block) return;
    // This method takes over the block: it is freed here when there is no other window to receive
    // it or the post fails.
    if (!target || target == hwndMosaic) {
        GlobalFree(block);
        return;
    }
    // The block carries the point in the receiver's client coordinates.
    POINT client = *pt;
    ScreenToClient(target, &client);
    auto* words = static_cast<DWORD*>(GlobalLock(block));
    words[1] = static_cast<DWORD>(client.x);
    words[2] = static_cast<DWORD>(client.y);
    GlobalUnlock(block);
    if (!PostMessage(target, WM_DROPFILES, reinterpret_cast<WPARAM>(block), 0)) {
        GlobalFree(block);
        return;
    }
    // A receiver that does not take the block leaves it to us.
    PostMessage(hwndMosaic, umDropSweep, reinterpret_cast<WPARAM>(block), 0);
}

void MosaicWndBase::wmDropFile(const char* path, POINT* pt) {
    HGLOBAL block = newDropBlock(*pt);
    // On failure the block has already been freed, and postDropBlock returns on a null one without
    // posting.
    if (block && !appendDropPath(block, path)) block = nullptr;
    postDropBlock(block, pt);
}

void MosaicWndBase::wmDropFiles(MArray* paths, POINT* pt) {
    HGLOBAL block = newDropBlock(*pt);
    // The test of block ends the loop at the first failure, so a list cut short is never posted.
    for (int i = 0; block && paths && i <= paths->retLastOccupiedSlot(); ++i) {
        auto* s = dynamic_cast<MString*>(paths->retObjAt(i));
        if (s && !appendDropPath(block, s->getS())) block = nullptr;
    }
    postDropBlock(block, pt);
}

int MosaicWndBase::doDropThumbnailExtern(int x, int y, int keep) {
    if (!dropExtern || retSelectedCount() >= 2 || !dragSlide) return 0;
    POINT pt{x, y};
    MapWindowPoints(hwndMosaic, hwndOwner, &pt, 1);
    HWND child = ChildWindowFromPoint(hwndOwner, pt);
    if (child == hwndMosaic) {
        fitInThumbnail(dragCorner.x, dragCorner.y);
        return 1;
    }
    if (!child || child == hwndOwner) return 0;
    POINT cp{x, y};
    MapWindowPoints(hwndMosaic, child, &cp, 1);
    // Asks the child whether it takes a thumbnail at this point. Registered messages have the same
    // number in every window that registers the same string, so another mosaic understands it and
    // remembers the cell under the point for the message that follows.
    if (!SendMessage(child, umWindowFromPoint, 0, pairParam(cp.x, cp.y))) return 0;
    sendNotify(UM_DROPOTHER, static_cast<WPARAM>(dropIdxExtern), pairParam(x, y));
    // A bare slide pointer is sent, which has meaning only within this process. SendMessage waits
    // for the answer, so the slide still exists while the receiver copies it.
    if (!SendMessage(child, umDropThumbnail, 0, reinterpret_cast<LPARAM>(dragSlide))) return 0;
    doHideDragWindow();
    homeIdx = -1;
    if (!keep) removeInternTmb();
    return 1;
}

void MosaicWndBase::eatByHwndDesktop() {
    if (retSelectedCount() < 2) {
        doHideDragWindow();
        homeIdx = -1;
        removeInternTmb();
    } else if (removeSelectedTmbs()) {
        update();
    }
}

// ---- receiving --------------------------------------------------------------------------------

LRESULT MosaicWndBase::dropThumbnailMessage(LPARAM lp) {
    auto* from = reinterpret_cast<SlideFile*>(lp);
    if (!from || dragDropMode == 0) return 0;
    auto* copy = static_cast<SlideFile*>(from->retMemCopyOfMyself());
    // With no cell under the drop point the slide is appended.
    int position = dropIdxExtern == -1 ? nSlides : dropIdxExtern;
    int before = nSlides;
    insertThumbnailFile(copy->retPath(), copy->retName(), 1, position, 1, 1);
    delete copy;
    // An unchanged count is the sign that nothing was inserted.
    if (nSlides == before) return 0;
    if (dropIdxExtern == -1) {
        update(nSlides - 1);
        return 1;
    }
    loadBitmapBlock(position);
    return 0;
}

void MosaicWndBase::dropFilesMessage(HDROP drop, LPARAM lp) {
    if (typ == 1) {
        // The drop handle goes on to the other window, so it is not finished here; the remaining
        // paths in this method end in DragFinish.
        SendMessage(hwndSendTo, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), lp);
        return;
    }
    if (typ != 0) {
        DragFinish(drop);
        return;
    }
    UINT n = DragQueryFile(drop, 0xFFFFFFFF, nullptr, 0);
    if (n > 100) {
        MessageBox(hwndMosaic, kTooManyFiles, "Tessary", MB_OK);
    } else if (n > 0) {
        POINT pt{};
        DragQueryPoint(drop, &pt);
        int position = getThumbXYIdx(pt.x, pt.y, nullptr);
        if (position == -1) position = nSlides;
        for (UINT j = 0; j < n; ++j) {
            // The length comes without the NUL. Passing len + 1 lets the call write it into the
            // place std::string keeps behind its last character.
            UINT len = DragQueryFile(drop, j, nullptr, 0);
            std::string path(len, '\0');
            DragQueryFile(drop, j, path.data(), len + 1);
            win32::SplitPath parts = win32::split_path(path);
            std::string name = parts.fname + parts.ext;
            // Counting up from the drop position keeps the files in the order they arrived. The
            // last two arguments mark the first and the last file of the batch.
            insertThumbnailFile(path.c_str(), name.c_str(), 1, position + static_cast<int>(j), j == 0, j == n - 1);
        }
        update();
        setFocusIdx(position);
        loadBitmapBlock(firstVisIdx);
    }
    DragFinish(drop);
}

// ---- keys ---------------------------------------------------------------------------------------

void MosaicWndBase::keyDown(WPARAM vk, LPARAM) {
    sendNotify(UM_KEYTHUMB, vk, focusIdx);
    if (vk == static_cast<WPARAM>(VK_CONTROL)) {
        // Ctrl stands in for the right mouse button; the WM_KEYUP case sends the matching release.
        SendMessage(hwndMosaic, WM_RBUTTONDOWN, vk, pairParam(-1, -1));
        return;
    }
    if (vk != VK_LEFT && vk != VK_UP && vk != VK_RIGHT && vk != VK_DOWN) return;
    int hx = 0, hy = 0;
    POINT pt{};
    if (dropIdx != -1 && getXY(dropIdx, &pt, marginCx, marginCy)) {
        updateXY(pt.x, pt.y);
        hx = picX;
        hy = picY;
        updateXY(-1, -1);
    }
    int x = hx, y = hy;
    // An arrow names the way a tile moves into the hole, so the click goes to the neighbour on the
    // opposite side. For Left with the hole at x 200 and thumbCx 80 it lands at 282, two pixels
    // past the hole.
    switch (vk) {
    case VK_LEFT: x = hx + thumbCx + 2; break;
    case VK_UP:
        x = hx + 2;
        y = hy + thumbCy + 2;
        break;
    case VK_RIGHT: x = hx - 2; break;
    default:
        x = hx + 2;
        y = hy - 2;
        break;
    }
    SendMessage(hwndMosaic, WM_LBUTTONDOWN, 0, pairParam(x, y));
}

// ---- removal ------------------------------------------------------------------------------------

int MosaicWndBase::removeThumbnail(int i, int deleteFiles) {
    if (i < 0 || i >= nSlides || !order || order->isEmpty()) return 0;
    auto* s = dynamic_cast<Slide*>(order->retObjAt(i));
    if (!s) return 0;
    if (deleteFiles) {
        auto* f = dynamic_cast<SlideFile*>(s);
        if (!f) return 0;
        // The file goes first; if it cannot be deleted, the thumbnail stays. The cache file's
        // deletion is not checked, as it does not decide the result.
        if (!win32::delete_regular_file(f->retPath())) return 0;
        std::string cache = f->retThumbnail() ? std::string(f->retThumbnail()->retCacheFile())
                                               : MosaicFile::cachePath(f->retPath(), tmbPath ? tmbPath->getS() : nullptr);
        win32::delete_regular_file(cache);
    }
    // All pointers to the slide, here and in the two order arrays, must be gone before deleteObj
    // below.
    if (s == dragSlide) dragSlide = nullptr;
    order->removeObjAndGapAt(i);
    // Runs backwards because each removal closes the gap and shifts the later entries down.
    for (int k = dragDropOrder ? dragDropOrder->retLastOccupiedSlot() : -1; k >= 0; --k)
        if (dragDropOrder->retObjAt(k) == s) dragDropOrder->removeObjAndGapAt(k);
    MArray remaining(5, AT_REFER);
    getCurrThumbPermutation(&remaining);
    slides->deleteObj(static_cast<Sortable*>(s));
    int r = updatePermutation(&remaining);
    updateCxCy();
    return r;
}

int MosaicWndBase::removeSelectedTmbs(int deleteFiles) {
    int removed = 0;
    for (int i = 0; order && i <= order->retLastOccupiedSlot();) {
        Slide* s = slideAt(i);
        if (s && s->isSelected() && removeThumbnail(i, deleteFiles)) {
            // The index stays put, since the next slide has moved into this place: with 2 and 3
            // selected, the former 3 is at 2 after the first removal. A slide that cannot be
            // removed is stepped over, so the loop ends.
            removed = 1;
            continue;
        }
        ++i;
    }
    return removed;
}

void MosaicWndBase::removeInternTmb() {
    // Both values describe the state before the removal and must be taken now.
    int lastVisible = nSlides - 1 >= firstVisIdx && nSlides - 1 <= lastVisIdx;
    int lastCell = nSlides - 1;
    int old = focusIdx;
    // The focus stays on its slide, or moves to the one before if the last had it: of ten slides,
    // removing 3 turns a focus on 7 into 6. Removing the single slide left gives -1.
    if (srcIdx < focusIdx || focusIdx == nSlides - 1) --focusIdx;
    if (focusIdx < 0 && nSlides > 1) focusIdx = 0;
    updateFrame(old);
    removeThumbnail(srcIdx);
    if (lastVisible && lastCell >= 0) {
        POINT pt{};
        int n = nSlides;
        // The old count is put back while getXY works out the cell the last slide has just left,
        // so that it can be cleared.
        nSlides = lastCell + 1;
        if (getXY(lastCell, &pt, marginCx, marginCy)) invalidateRect(pt.x, pt.y, pt.x + cellCx, pt.y + cellCy, TRUE);
        nSlides = n;
    }
    updateScrollbar();
    update();
}

void MosaicWndBase::removeAllThumbnail() {
    // The dragged slide is one of those in the arrays, so the pointer may not outlive them.
    dragSlide = nullptr;
    freeArrays();
    makeArrays();
    updatePar();
    nextIdx = endIdx = 0;
    loadEnabled = 1;
}

// ---- the message handler --------------------------------------------------------------------------

void MosaicWndBase::paletteMessage(HWND hwnd, UINT msg, WPARAM wp) {
    auto* f = dynamic_cast<SlideFile*>(slideAt(focusIdx));
    MosaicFile* t = f ? f->retThumbnail() : nullptr;
    if (t) {
        if (msg == WM_QUERYNEWPALETTE) t->OnQueryNewPalette(hwnd);
        else t->OnPaletteChanged(hwnd, reinterpret_cast<HWND>(wp));
    }
    // The window that changed the palette gets this message too and must not react to its own
    // change.
    if (msg == WM_PALETTECHANGED && reinterpret_cast<HWND>(wp) == hwnd) return;
    if (nSlides > 0 && IsWindowVisible(hwnd)) update();
}

LRESULT MosaicWndBase::MosaicWndBaseProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    // The coordinates are read as signed, because a captured mouse left of or above the window
    // gives negative ones.
    int x = GET_X_LPARAM(lp), y = GET_Y_LPARAM(lp);
    // Registered messages start at 0xC000. Their numbers are known only at run time, so they
    // cannot be case labels below.
    if (msg >= 0xC000) {
        if (msg == umWindowFromPoint) {
            if (dragDropMode == 0) return 0;
            dropIdxExtern = getThumbXYIdx(x, y, nullptr);
            return 1;
        }
        if (msg == umDropThumbnail) return dropThumbnailMessage(lp);
        if (msg == umDropSweep) {
            auto block = reinterpret_cast<HGLOBAL>(wp);
            if (GlobalSize(block) != 0) GlobalFree(block);
            return 0;
        }
        return -1;
    }
    switch (msg) {
    case WM_CREATE:
        umWindowFromPoint = RegisterWindowMessage("UM_WINDOWFROMPOINT");
        umDropThumbnail = RegisterWindowMessage("UM_DROPTHUMBNAIL");
        umDropSweep = RegisterWindowMessage("MosaicDropSweep");
        DragAcceptFiles(hwnd, TRUE);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        paint(dc);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_ERASEBKGND:
        eraseClient(reinterpret_cast<HDC>(wp));
        // A nonzero answer tells Windows that the background is done.
        return 1;
    case WM_SIZE:
        clientCx = LOWORD(static_cast<std::uintptr_t>(lp));
        clientCy = HIWORD(static_cast<std::uintptr_t>(lp));
        updateCxCy();
        updateScrollbar();
        // The load block covers eight screens of cells: 4 visible rows of 6 columns give 192.
        setLoadBlockSize(nVisRows * nCols * 8);
        loadBitmapBlock(firstVisIdx);
        return -1;
    case WM_VSCROLL:
        vscroll(LOWORD(wp), static_cast<SHORT>(HIWORD(wp)));
        return 0;
    case WM_TIMER:
        if (wp == kLoadTimerId) loadTick();
        return 0;
    case WM_SETFOCUS:
        sendNotify(UM_MOSAICFOCUS, 0, reinterpret_cast<LPARAM>(this));
        return 0;
    case UM_PASSON205:
        sendNotify(UM_PASSON205, wp, lp);
        return 0;
    case WM_CLOSE:
    case WM_DESTROY:
        hide();
        return 0;
    case WM_LBUTTONDOWN:
        lButtonDown(wp, x, y, lp);
        return 0;
    case WM_LBUTTONUP:
        // The drop runs before the selection is cleared, because draggedPaths reads it. On release
        // the left button is no longer in wp, so Shift alone equals MK_SHIFT.
        dropThumbnail(x, y, wp != MK_SHIFT);
        if (!(wp == MK_CONTROL || wp == MK_SHIFT || movedWhileSelected)) deselectAll();
        return 0;
    case WM_MOUSEMOVE:
        mouseMove(wp, x, y, lp);
        return 0;
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK: {
        if (msg == WM_RBUTTONDOWN) showSrcBmMosaic(-1, -1);
        int i = getThumbXYIdx(x, y, nullptr);
        UINT note = msg == WM_LBUTTONDBLCLK ? UM_LDBLCLKTHUMB : msg == WM_RBUTTONDOWN ? UM_RBUTTONTHUMB : UM_RDBLCLKTHUMB;
        if (i != -1) sendNotify(note, static_cast<WPARAM>(i), lp);
        return 0;
    }
    case WM_RBUTTONUP:
        hideSrcBmMosaic();
        return 0;
    case WM_KEYDOWN:
        keyDown(wp, lp);
        return 0;
    case WM_KEYUP:
        if (wp == static_cast<WPARAM>(VK_CONTROL)) SendMessage(hwnd, WM_RBUTTONUP, wp, pairParam(-1, -1));
        return 0;
    case WM_DROPFILES:
        dropFilesMessage(reinterpret_cast<HDROP>(wp), lp);
        return 0;
    case WM_QUERYNEWPALETTE:
    case WM_PALETTECHANGED:
        paletteMessage(hwnd, msg, wp);
        return 0;
    default: return -1;
    }
}
