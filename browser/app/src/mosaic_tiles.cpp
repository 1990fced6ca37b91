// Tile mosaics: the source picture cut into tiles, and the puzzle's shuffle.
#include <cstdlib>
#include <cstring>
#include <string>

#include "bitmapmosaic.h"
#include "codecs/CBrennFmt2Bmp.h"
#include "codecs/CGif2Bmp.h"
#include "codecs/CJpegGroup2Bmp.h"
#include "codecs/CParlandoBitmap.h"
#include "mints.h"
#include "mosaicfile.h"
#include "mosaicwnd.h"
#include "win32/files.h"
#include "win32/services.h"

#include <unistd.h>
#include <cstdio>

// Cuts a source picture into tiles, shuffles them as a sliding puzzle and plays the moves back. A
// loader or the desktop capture puts the picture in srcBm, and insertThumbnailMosaics then makes
// one SlideMosaic per whole cell. In the puzzle dropIdx is the hole: the shuffle and the clicks
// append the hole's place to moveRecord before it moves on, and animatePermutation reads that
// record backwards. Animated moves take one path, a drag started by slideIntoHole and finished by
// dropAtNeighbour. Apart from the puzzle, shrinkThumbnail builds a pattern of flipped copies of a
// thumbnail and stores it as a BMP.
SlideMosaic::SlideMosaic(HWND window, int i, BitmapFile* source, int x, int y, int cx, int cy, int visible, HPEN first,
                         HPEN second)
    : Slide(nullptr, visible), index(i), tile(new BitmapMosaic(window, source, x, y, cx, cy, first, second, SRCCOPY)) {
    // A tile is drawn at its own size.
    displayCx = cx;
    displayCy = cy;
}

// The copy gets a BitmapMosaic of its own: the destructor deletes tile, so a shared pointer would
// be deleted twice.
SlideMosaic::SlideMosaic(const SlideMosaic& other) : Slide(other), index(other.index), tile(new BitmapMosaic(*other.tile)) {
    displayCx = other.displayCx;
    displayCy = other.displayCy;
}

SlideMosaic::~SlideMosaic() { delete tile; }

MObject* SlideMosaic::retMemCopyOfMyself() const { return new SlideMosaic(*this); }

// The cast is unchecked, so o must be a SlideMosaic too. Comparing by index gives the tiles' order
// in the source, row by row.
int SlideMosaic::isEqualTo(Sortable& o) const { return index == static_cast<SlideMosaic&>(o).index; }
int SlideMosaic::isLessThan(Sortable& o) const { return index < static_cast<SlideMosaic&>(o).index; }

void SlideMosaic::showAt(HDC dc, int x, int y) {
    if (tile) tile->showAt(dc, x, y);
}

namespace {
// The result keeps its dot: "photo.jpg" gives ".JPG". A path with no dot, such as "DESKTOP", gives
// an empty string.
std::string upperExtension(const char* path) {
    const char* dot = std::strrchr(path, '.');
    std::string e = dot ? dot : "";
    for (char& c : e)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return e;
}
}  // namespace

// The screen into a 24-bit source through the screen DC; false when the
// display gives no picture.
bool MosaicWndBase::captureDesktop(HWND window, HINSTANCE instance) {
    int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
    auto picture = std::make_unique<BitmapFile>(window, instance, w, h, BT_24, SRCCOPY);
    if (!picture->hasPicture() || !picture->GetMemHandle()) return false;
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP grab = CreateCompatibleBitmap(screen, w, h);
    HGDIOBJ old = SelectObject(mem, grab);
    bool ok = BitBlt(mem, 0, 0, w, h, screen, 0, 0, SRCCOPY) != 0;
    // GetDIBits needs a bitmap that is not selected into a DC, so grab is taken out of mem first.
    SelectObject(mem, old);
    if (ok) {
        auto* base = static_cast<BYTE*>(GlobalLock(picture->GetMemHandle()));
        auto* fh = reinterpret_cast<BITMAPFILEHEADER*>(base);
        // The memory is laid out like a BMP file: the 14 bytes of the file header, then the info
        // header, with the pixels at bfOffBits.
        auto* info = reinterpret_cast<BITMAPINFO*>(base + 14);
        // GetDIBits may write to the header it is given, so it gets a copy and the picture's own
        // stays as it was.
        BITMAPINFO request = *info;
        ok = GetDIBits(mem, grab, 0, static_cast<UINT>(h), base + fh->bfOffBits, &request, DIB_RGB_COLORS) == h;
        GlobalUnlock(picture->GetMemHandle());
    }
    DeleteObject(grab);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    if (!ok) return false;
    // The pixels were written straight into the memory block, so the device bitmap has to be made
    // again from them. srcBm is replaced only after this, and a failed capture leaves the earlier
    // source in place.
    picture->rebuildDeviceBitmap();
    srcName = "DESKTOP";
    srcBm = std::move(picture);
    return true;
}

void MosaicWndBase::showSrcBmMosaic(int gridCx, int gridCy) {
    if (!srcBm) return;
    srcGridCx = gridCx;
    srcGridCy = gridCy;
    srcView = 1;
    if (hwndMosaic) {
        InvalidateRect(hwndMosaic, nullptr, FALSE);
        UpdateWindow(hwndMosaic);
    }
}

void MosaicWndBase::hideSrcBmMosaic() {
    if (!srcView) return;
    srcView = 0;
    if (hwndMosaic) {
        InvalidateRect(hwndMosaic, nullptr, TRUE);
        UpdateWindow(hwndMosaic);
    }
}

void MosaicWndBase::drawSrcBm(HDC dc) {
    if (!srcBm) return;
    srcBm->showAt(dc, 0, 0);
    if (!gridVisible || srcGridCx <= 0 || srcGridCy <= 0) return;
    // Only whole cells get a frame: a width of 640 with cells of 100 gives 6 columns.
    int cols = srcBm->retWidth() / srcGridCx, rows = srcBm->retHeight() / srcGridCy;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            int x = picX + c * srcGridCx, y = picY + r * srcGridCy;
            if (gridShadowPen) drawFrame(dc, gridShadowPen, x + 1, y + 1, srcGridCx + 1, srcGridCy + 1);
            if (gridPen) drawFrame(dc, gridPen, x, y, srcGridCx + 1, srcGridCy + 1);
        }
}

// Returns 5 when the source is loaded, 2 when it was shrunk to fit, 4 when it can't be read, 6
// when it is compressed, 0 for too many colours, 1 when it is too small and 3 when it is too large
// and shrink is off.
int MosaicWndBase::loadMosaicSource(const char* path, HWND window, HINSTANCE instance, long maxColours, int minCx,
                                    int minCy, int cx, int cy, int shrink, int halve) {
    if (!path) return 4;
    BITMAPINFOHEADER h{};
    int read = 0;
    std::string ext = upperExtension(path);
    if (ext == ".JPG") {
        read = CJpegGroup2Bmp::RetStatus(path, &h);
    } else if (ext == ".PCX" || ext == ".PCD" || ext == ".TIF") {
        // These formats are decoded to get at their header, so srcBm is already replaced when the
        // checks below run. JPG, BMP and GIF leave it alone until readWhole.
        srcBm = std::make_unique<CBrennFmt2Bmp>(window, instance, path, SRCCOPY, 1, 0);
        if (srcBm->hasPicture() && srcBm->retInfoHeader()) {
            h = *srcBm->retInfoHeader();
            read = 1;
        }
    } else if (ext == ".BMP") {
        read = BitmapFile::RetStatus(path, &h);
    } else if (ext == ".GIF") {
        read = CGif2Bmp::RetStatus(path, &h);
    } else if (std::strcmp(path, "DESKTOP") == 0) {
        return captureDesktop(window, instance) ? 5 : 4;
    }
    if (!read) return 4;
    if (h.biCompression != 0) return 6;
    unsigned bits = h.biBitCount;
    double colours = bits >= 32 ? 4294967296.0 : static_cast<double>(1ull << bits);
    // A limit of 256 refuses a 24-bit picture, which counts as 16777216 colours; a limit of 32768
    // or more switches the check off.
    if (maxColours < 32768 && static_cast<double>(maxColours) < colours) return 0;
    int w = h.biWidth, hh = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    if (w < minCx || hh < minCy) return 1;
    auto readWhole = [&] {
        srcName = path;
        int fromCache = 0;
        srcBm = std::make_unique<MosaicFile>(window, path, nullptr, -1, -1, -1, -1, SRCCOPY, 0, 1, 0, 0, &fromCache);
    };
    // A portrait picture must fit half the width, any other half the height. With cx 800 and cy
    // 600 the box is 400 by 600 or 800 by 300. Here shrink is not asked, and a reduced picture
    // returns 5 as well.
    if (halve) {
        readWhole();
        if (w < hh) {
            if (w > cx / 2 || hh > cy) srcBm->reSizeSmaller(cx / 2, cy, 0);
        } else if (w > cx || hh > cy / 2) {
            srcBm->reSizeSmaller(cx, cy / 2, 0);
        }
        return 5;
    }
    if (w > cx || hh > cy) {
        if (!shrink) return 3;
        readWhole();
        srcBm->reSizeSmaller(cx, cy, 0);
        return 2;
    }
    readWhole();
    return 5;
}

int MosaicWndBase::loadMosaicZqbRc(const char* name, HWND window, HINSTANCE instance) {
    srcBm = std::make_unique<CParlandoBitmap>(name, window, instance, SRCCOPY);
    srcName = name ? name : "";
    // srcBm is set even when no picture came out, which is why insertThumbnailMosaics tests
    // hasPicture again.
    return srcBm->hasPicture();
}

// Returns the columns in the low word and the rows in the high word, or 0 when nothing was cut or
// the mouse stopped it. A source of 640 by 480 with tiles of 100 by 100 gives 6 and 4; the strips
// left over at the right and bottom get no tile.
unsigned long MosaicWndBase::insertThumbnailMosaics(int stopOnMouseMove) {
    if (!srcBm || !srcBm->hasPicture() || thumbCx <= 0 || thumbCy <= 0) return 0;
    int tw = thumbCx, th = thumbCy;
    removeAllThumbnail();
    int across = srcBm->retWidth() / tw, down = srcBm->retHeight() / th;
    MArray userOrder(5, AT_REFER);
    POINT last{};
    GetCursorPos(&last);
    for (int j = 0; j < down; ++j) {
        for (int i = 0; i < across; ++i) {
            auto* s = new SlideMosaic(hwndMosaic, j * across + i, srcBm.get(), i * tw, j * th, tw, th, 1, gridPen,
                                      gridShadowPen);
            if (slides->addObj(s) < 0) {
                delete s;
                continue;
            }
            userOrder.addObj(s);
            POINT now{};
            GetCursorPos(&now);
            if (stopOnMouseMove && (now.x != last.x || now.y != last.y)) {
                // No tile stays without a place in the display order.
                removeAllThumbnail();
                return 0;
            }
            last = now;
        }
    }
    // Called directly and not through updatePermutation, so the tiles keep their cut order
    // whatever sortMode says.
    updatePermutationFromDragDropSort(&userOrder);
    updatePar();
    return static_cast<unsigned long>(static_cast<DWORD>(MAKELONG(across, down)));
}

// Makes moves + 1 exchanges between the hole and a neighbour. Directions 0, 1, 2, 3 take the tile
// above, left, below and right: with 4 columns and the hole at 5, these are 1, 4, 9 and 6. Returns
// 1 when the mouse stops it; the moves made so far stay in the record.
int MosaicWndBase::permutateRND(int moves, int stopOnMouseMove) {
    if (dropIdx < 0 || (dragIdx != -2 && dragIdx != -3) || nCols <= 0) return 0;
    moveRecord->flush();
    int lastDir = -1, made = 0;
    POINT start{};
    GetCursorPos(&start);
    while (made < moves + 1) {
        int dir = win32_rand() % 4;
        if (stopOnMouseMove) {
            POINT now{};
            GetCursorPos(&now);
            if (now.x != start.x || now.y != start.y) return 1;
        }
        int hole = dropIdx, tile = -1;
        // The direction opposite to the last one is refused, since it would just undo that move.
        // The remainder tests keep a sideways move from wrapping into another row.
        if (dir == 0 && lastDir != 2) tile = hole - nCols;
        else if (dir == 2 && lastDir != 0) tile = hole + nCols;
        else if (dir == 1 && lastDir != 3 && hole % nCols != 0) tile = hole - 1;
        else if (dir == 3 && lastDir != 1 && (hole + 1) % nCols != 0) tile = hole + 1;
        // A refused direction leaves tile at -1 and one over the edge lands outside the range;
        // both draw again without counting as a move.
        if (tile < 0 || tile >= nSlides) continue;
        exchangeThumbnails(tile, hole);
        moveRecord->addObj(new MInts(hole));
        update(tile);
        update(hole);
        ++made;
        lastDir = dir;
    }
    return 0;
}

// Returns 0 when the slot numbers in posMap never fall, as in 0, 1, 2, and 1 when one does, as in
// 0, 2, 1. An empty map also gives 1.
int MosaicWndBase::isPermutation() {
    if (!posMap || posMap->retLastOccupiedSlot() < 0) return 1;
    int previous = -1;
    for (int i = 0; i <= posMap->retLastOccupiedSlot(); ++i) {
        auto* m = dynamic_cast<MInts*>(posMap->retObjAt(i));
        if (!m) continue;
        if (m->value < previous) return 1;
        previous = m->value;
    }
    return 0;
}

namespace {
int sign(int v) { return v > 0 ? 1 : v < 0 ? -1 : 0; }
}  // namespace

// Slides tile i one cell into the hole: drag, animated steps, drop.
static void slideIntoHole(MosaicWndBase& m, int i, int stopOnClick) {
    POINT corner{};
    if (!m.getXY(i, &corner, m.retPicX(), m.retPicY())) return;
    m.doDrag(i, corner.x, corner.y, &corner, 0);
    m.dropAtNeighbour(i, stopOnClick);
}

void MosaicWndBase::dropAtNeighbour(int i, int stopOnClick) {
    if (!dragSlide || dropIdx < 0) return;
    POINT target{};
    if (!getXY(dropIdx, &target, picX, picY)) return;
    int dx = sign(target.x - dragCorner.x), dy = sign(target.y - dragCorner.y);
    int distance = std::abs(target.x - dragCorner.x) + std::abs(target.y - dragCorner.y);
    // A step of 0 or less would keep the loop below from ending.
    float step = animationStep > 0 ? animationStep : 1.0f;
    if (distance > 1) {
        for (float s = 1; s < static_cast<float>(distance); s += step) {
            // A negative value means the button is down now. The click just cuts the animation
            // short; the drop below still puts the tile in the hole.
            if (stopOnClick && GetAsyncKeyState(VK_LBUTTON) < 0) break;
            int at = static_cast<int>(s);
            moveThumbnailIntern(dragCorner.x + at * dx + grabOffset.x, dragCorner.y + at * dy + grabOffset.y);
        }
    }
    int saved = srcIdx;
    srcIdx = i;
    dropThumbnail(target.x + grabOffset.x, target.y + grabOffset.y, 1);
    srcIdx = saved;
}

int MosaicWndBase::puzzleClick(int e, int, int) {
    int hole = dropIdx;
    if (hole < 0 || nCols <= 0 || e == hole) return 0;
    if (dragIdx == -2) {
        // The row test matters at the edges: with 4 columns, places 3 and 4 differ by 1 but lie in
        // different rows.
        bool beside = std::abs(e - hole) == 1 && e / nCols == hole / nCols;
        if (!beside && std::abs(e - hole) != nCols) return 0;
        moveRecord->addObj(new MInts(hole));
        slideIntoHole(*this, e, 0);
        return 1;
    }
    int stride = 0;
    if (getRow(e) == getRow(hole)) stride = e > hole ? 1 : -1;
    else if (getCol(e) == getCol(hole)) stride = e > hole ? nCols : -nCols;
    if (!stride) return 0;
    UINT saved = durationPerStep;
    int moving = std::abs(e - hole) / std::abs(stride);
    // The tiles of one click share the time of a single move: three tiles at 30 take 10 each.
    if (moving > 0) durationPerStep /= static_cast<UINT>(moving);
    // Starts with the tile next to the hole and works outwards to e. With the hole at 5 and a
    // click on 7, tile 6 slides into 5, then 7 into 6, and the loop ends with the hole at 7.
    for (int tile = hole + stride; dropIdx != e;) {
        moveRecord->addObj(new MInts(dropIdx));
        slideIntoHole(*this, tile, 0);
        tile = dropIdx + stride;
        if (tile < 0 || tile >= nSlides) break;
    }
    durationPerStep = saved;
    return 1;
}

int MosaicWndBase::animatePermutation(int stopOnMouseMove) {
    POINT start{};
    GetCursorPos(&start);
    for (int k = moveRecord ? moveRecord->retLastOccupiedSlot() : -1; k >= 0; --k) {
        auto* p = dynamic_cast<MInts*>(moveRecord->retObjAt(k));
        if (!p) continue;
        if (stopOnMouseMove) {
            POINT now{};
            GetCursorPos(&now);
            if (now.x != start.x || now.y != start.y) return 1;
        }
        // The recorded place is where the moved tile came to rest, so sliding the tile found there
        // into the present hole undoes the move. This holds only from the newest entry back to the
        // oldest.
        slideIntoHole(*this, static_cast<int>(p->value), 0);
    }
    return 0;
}

void MosaicWndBase::setAnimationStep(float step, int run) {
    animationStep = step;
    animationRun = run;
    if (!run || dropIdx < 0 || nCols <= 0) return;
    int hole = dropIdx;
    int neighbour = hole % nCols == 0 ? hole + 1 : hole - 1;
    if (neighbour < 0 || neighbour >= nSlides) return;
    slideIntoHole(*this, neighbour, 1);
    --dragCount;
    // After the first slide the tile sits at the hole's old place, so sliding from there takes it
    // back.
    slideIntoHole(*this, hole, 1);
}

int MosaicWndBase::shrinkThumbnail(int i, float) {
    auto* f = dynamic_cast<SlideFile*>(slideAt(i));
    MosaicFile* t = f ? f->retThumbnail() : nullptr;
    if (!t || !t->hasPicture()) return 0;
    int w = t->retWidth(), h = t->retHeight();
    if (w <= 0 || h <= 0) return 0;
    BitmapFile canvas(hwndMosaic, hInst, 800, 600, t->retBitmapTyp(), SRCCOPY);
    BitmapFile tile(*t);
    if (!canvas.hasPicture() || !tile.hasPicture()) return 0;
    int cols = 0, rows = 0;
    for (int x = 0; x + w <= 799; x += w) {
        tile.flip(0);
        int n = 0;
        for (int y = 0; y + h <= 599; y += h) {
            tile.flip(1);
            canvas.paste(&tile, x, y);
            ++n;
        }
        // After an odd number of rows one more flip puts the tile back, so that each column starts
        // alike. A height of 100 gives 5 rows and needs it.
        if (n % 2) tile.flip(1);
        rows = n;
        ++cols;
    }
    // With a single column or row the size cut out below would be 0.
    if (cols < 2 || rows < 2) return 0;
    canvas.cut(0, 0, cols * w - w, rows * h - h);
    std::string folder = tmbPath && *tmbPath->getS() ? std::string(tmbPath->getS()) : win32::temp_folder();
    if (folder.back() != '/') folder += "/";
    std::string target = folder + f->retBaseName() + ".BMP";
    // The BMP writer itself replaces the target only once it is complete.
    return canvas.storeToDisk(target.c_str()) == FS_OK ? 1 : 0;
}

// Returns the result for the last selected slide, or 1 when none is selected.
int MosaicWndBase::shrinkSelectedTmbs(float f) {
    int r = 1;
    for (int i = 0; i < nSlides; ++i)
        if (Slide* s = slideAt(i); s && s->isSelected()) r = shrinkThumbnail(i, f);
    return r;
}
