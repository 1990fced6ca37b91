// Display objects, palettes from colour tables, DIB-based bitmaps and
// bitmap resources.
#include "bitmap.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "bitmapfile.h"
#include "metafile.h"
#include "modellimits.h"

// ---- DisplayObject -------------------------------------------------------------------

void DisplayObject::clear() {
    hWnd = nullptr;
    hInst = nullptr;
    drawnX = drawnY = drawnW = drawnH = 0;
    originX = originY = 0;
    width = height = 0;
    // Starts as present; BitmapRc::load and the BitmapFile constructors that read or make a
    // picture replace this with their own result.
    picturePresent = 1;
}

// The result points to a static rectangle that the next call overwrites, for whichever object it
// is made. Copy it to keep it, and never free it.
RECT* DisplayObject::retBoundingRect(int x, int y) const {
    static RECT rc;
    rc = RECT{x, y, x + width, y + height};
    return &rc;
}

// The rectangle of the last drawing, which hide() paints over. It has a static of its own, so it
// does not disturb a result of retBoundingRect, but the next call here replaces it.
RECT* DisplayObject::retCurrBoundingRect() const {
    static RECT rc;
    rc = RECT{drawnX, drawnY, drawnX + drawnW, drawnY + drawnH};
    return &rc;
}

// The class is chosen by a case-sensitive search for the extension anywhere in the path, so
// "a.bmp" and "a.BMP" match and "a.Bmp" gives null. Only the bitmap uses rop; a metafile gets a
// grey background. An object that could not load its picture is deleted, so the caller owns either
// a usable object or nothing.
DisplayObject* DisplayObject::LoadDisplayObjectFromDisk(HWND wnd, HINSTANCE inst, const char* path, DWORD rop) {
    if (!path) return nullptr;
    DisplayObject* obj = nullptr;
    if (std::strstr(path, ".bmp") || std::strstr(path, ".BMP")) obj = new BitmapFile(wnd, inst, path, rop);
    else if (std::strstr(path, ".wmf") || std::strstr(path, ".WMF")) obj = new MetaFile(wnd, inst, path, 192, 192, 192);
    if (obj && !obj->hasPicture()) {
        delete obj;
        obj = nullptr;
    }
    return obj;
}

// ---- LogPalette ----------------------------------------------------------------------

LogPalette::LogPalette(const BITMAPINFO* info, BitmapTyp* format, int* made) {
    int r = make(info, format);
    if (made) *made = r;
}

// Each lookup step runs only when the one before succeeded, and made receives 0 otherwise. The
// resource size bounds the table reads in make, and the resource can be released afterwards
// because the palette holds its own copy of the colours.
LogPalette::LogPalette(HINSTANCE inst, const char* name, BitmapTyp* format, int* made) {
    int r = 0;
    HRSRC res = FindResource(inst, name, RT_BITMAP);
    HGLOBAL data = res ? LoadResource(inst, res) : nullptr;
    const void* p = data ? LockResource(data) : nullptr;
    if (p) r = make(static_cast<const BITMAPINFO*>(p), format, SizeofResource(inst, res));
    if (data) FreeResource(data);
    if (made) *made = r;
}

// Reads the colours back from the other palette and makes a second handle, since each destructor
// deletes its own. If that fails, entries stays 0 to match the missing handle.
LogPalette::LogPalette(const LogPalette& other) {
    if (!other.palette || other.entries == 0) return;
    // A LOGPALETTE is 4 bytes of version and count followed by 4 bytes per entry, so 256 entries
    // take 1028 bytes.
    std::vector<BYTE> buf(4 + 4 * static_cast<std::size_t>(other.entries));
    auto* lp = reinterpret_cast<LOGPALETTE*>(buf.data());
    lp->palVersion = 0x300;
    lp->palNumEntries = other.entries;
    GetPaletteEntries(other.palette, 0, other.entries, lp->palPalEntry);
    palette = CreatePalette(lp);
    entries = palette ? other.entries : 0;
}

LogPalette::~LogPalette() {
    if (palette) DeleteObject(palette);
}

int LogPalette::make(const BITMAPINFO* info, BitmapTyp* format) {
    // The table is trusted to be present.
    return make(info, format, info ? std::uint64_t{40} + info->bmiHeader.biSize + 1024 : 0);
}

// Returns 1 when a new palette was made. The format is reported even when the result is 0: a
// 24-bit header without colours gives BT_24 and no palette, and 16 or 32 bits give BT_NONE. With
// no info or too few bytes the format is left untouched.
int LogPalette::make(const BITMAPINFO* info, BitmapTyp* format, std::uint64_t bytesAvailable) {
    if (!info || bytesAvailable < sizeof(BITMAPINFOHEADER)) return 0;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    int n = 0;
    BitmapTyp typ = BT_NONE;
    switch (h.biBitCount) {
        case 1: n = 2; typ = BT_1; break;
        case 4: n = 16; typ = BT_4; break;
        case 8: n = 256; typ = BT_8; break;
        // A colour table is optional at 24 bits, so its length comes from biClrUsed, cut to 256;
        // the lower depths take the full table of their depth.
        case 24: typ = BT_24; n = h.biClrUsed > 256 ? 256 : static_cast<int>(h.biClrUsed); break;
        default: break;
    }
    if (format) *format = typ;
    if (n == 0) return 0;
    std::vector<BYTE> buf(4 + 4 * static_cast<std::size_t>(n));
    auto* lp = reinterpret_cast<LOGPALETTE*>(buf.data());
    lp->palVersion = 0x300;
    lp->palNumEntries = static_cast<WORD>(n);
    const BYTE* table = reinterpret_cast<const BYTE*>(info) + h.biSize;
    for (int i = 0; i < n; ++i) {
        // The offset is computed in 64 bits so that a huge biSize cannot wrap it past the check
        // below.
        std::uint64_t at = static_cast<std::uint64_t>(h.biSize) + 4u * static_cast<unsigned>(i);
        PALETTEENTRY& e = lp->palPalEntry[i];
        e = PALETTEENTRY{0, 0, 0, 0};
        // Entries beyond the available bytes stay black. With biSize 40 and 60 bytes available,
        // entries 0 to 4 are read, as the last ends at 40 + 20, and the rest are black. The table
        // stores blue, green, red.
        if (at + 4 <= bytesAvailable) {
            e.peRed = table[4 * i + 2];
            e.peGreen = table[4 * i + 1];
            e.peBlue = table[4 * i];
        }
    }
    // The old palette is deleted only once the new one exists, so a failure leaves the object as
    // it was.
    HPALETTE pal = CreatePalette(lp);
    if (!pal) return 0;
    if (palette) DeleteObject(palette);
    palette = pal;
    entries = static_cast<WORD>(n);
    return 1;
}

// ---- Bitmap ----------------------------------------------------------------------------

Bitmap::~Bitmap() { freeDeviceObjects(); }

// Only forgets the pointers and handles and frees nothing. Whoever calls it on a loaded object has
// to release them first, as BitmapRc::replace and BitmapFile::clear do.
void Bitmap::clear() {
    DisplayObject::clear();
    rop = 0;
    infoHeader = nullptr;
    pixels = nullptr;
    deviceBitmap = nullptr;
    devicePending = false;
    pixelBytes = 0;
    palette = nullptr;
    paletteFlag = 0;
    blockBase = nullptr;
    blockSize = 0;
}

// Drops what was derived from the picture data; the data block and the header and pixel pointers
// stay, so init can build everything again.
void Bitmap::freeDeviceObjects() {
    delete palette;
    palette = nullptr;
    paletteFlag = 0;
    if (deviceBitmap) DeleteObject(deviceBitmap);
    deviceBitmap = nullptr;
    devicePending = false;
}

// Checks the block, then derives palette, pixel pointer and size from it. The owner must have set
// infoHeader, the block and picturePresent before; on a bad picture picturePresent becomes 0,
// which callers have to test. The offset counts from the start of a BMP file, and 0 means that the
// pixels follow the colour table. It may be called again after the data changed.
void Bitmap::init(unsigned offset) {
    if (!picturePresent) return;
    freeDeviceObjects();
    const BYTE* info = reinterpret_cast<const BYTE*>(infoHeader);
    // The fixed header must lie wholly inside the block before any of its fields is read.
    if (!info || !blockBase || info < blockBase ||
        static_cast<std::uint64_t>(info - blockBase) + sizeof(BITMAPINFOHEADER) > blockSize) {
        picturePresent = 0;
        return;
    }
    std::uint64_t avail = blockSize - static_cast<std::uint64_t>(info - blockBase);  // bytes from the header on
    const BITMAPINFOHEADER& h = *infoHeader;
    // The size check has to precede the products of width, height and depth below.
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biSize > avail || !modelPictureSizeOk(h.biWidth, h.biHeight)) {
        picturePresent = 0;
        return;
    }

    palette = new LogPalette();
    paletteFlag = palette->make(reinterpret_cast<const BITMAPINFO*>(info), &bitmapTyp, avail);
    // Having no palette is normal for true-colour pictures; paletteFlag then keeps the drawing
    // code from selecting one.
    if (!paletteFlag) {
        delete palette;
        palette = nullptr;
    }

    std::uint64_t pixOff;  // from the header's start
    if (offset != 0) {
        if (offset < 14) {
            picturePresent = 0;
            return;
        }
        // The block starts at the info header, so the 14 bytes of the file header are taken off: a
        // file offset of 1078 becomes 1064, which is 40 + 4 * 256.
        pixOff = static_cast<std::uint64_t>(offset) - 14;
    } else {
        pixOff = h.biSize + (paletteFlag ? 4u * palette->retEntries() : 0u);
        // With a 40-byte header the three colour masks stand behind it as 12 extra bytes; longer
        // headers contain them.
        if (h.biCompression == BI_BITFIELDS && h.biSize == 40) pixOff += 12;
    }
    // Uncompressed pictures need all their padded rows. The length of run-length data cannot be
    // told from the header, so one byte is the minimum asked for.
    std::uint64_t need = (h.biCompression == BI_RGB || h.biCompression == BI_BITFIELDS)
                             ? dib_stride(h.biWidth, h.biBitCount) * static_cast<std::uint64_t>(h.biHeight)
                             : 1;
    // The comparison with avail comes before the subtraction, which would otherwise wrap. The
    // palette made above is dropped again with the picture.
    if (pixOff < h.biSize || pixOff > avail || avail - pixOff < need) {
        freeDeviceObjects();
        picturePresent = 0;
        return;
    }
    pixels = const_cast<BYTE*>(info + pixOff);
    pixelBytes = static_cast<std::size_t>(avail - pixOff);
    // The device bitmap is made when first drawn or asked for.
    devicePending = true;

    // Turns the pixel size into logical units of the window's mapping mode. Subtracting the
    // converted origin leaves a pure extent, and the sign is removed because the y axis points
    // upwards in some modes.
    HDC dc = GetDC(hWnd);
    POINT ext{h.biWidth, h.biHeight};
    POINT org{0, 0};
    if (dc) {
        DPtoLP(dc, &ext, 1);
        DPtoLP(dc, &org, 1);
    }
    width = ext.x - org.x;
    height = ext.y - org.y;
    if (width < 0) width = -width;
    if (height < 0) height = -height;
    originX = org.x;
    originY = org.y;
    if (dc) ReleaseDC(hWnd, dc);
}

// Makes the bitmap on first use and afterwards returns the stored handle, which the object keeps.
HBITMAP Bitmap::makeDeviceBitmap() const {
    if (!devicePending) return deviceBitmap;
    // Cleared before the attempt, so a failure is not repeated at every drawing; only a new init
    // allows another try.
    devicePending = false;
    if (!picturePresent || !infoHeader || !pixels) return nullptr;
    const BITMAPINFOHEADER& h = *infoHeader;
    // The layer reads header, masks and colour table as the header says; it
    // gets a copy in which entries beyond the block are black.
    const BYTE* info = reinterpret_cast<const BYTE*>(infoHeader);
    std::uint64_t avail = blockSize - static_cast<std::uint64_t>(info - blockBase);
    std::uint64_t entries = h.biClrUsed ? h.biClrUsed : (h.biBitCount <= 8 ? 1u << h.biBitCount : 0u);
    if (entries > 256) entries = 256;
    std::uint64_t masks = (h.biCompression == BI_BITFIELDS && h.biSize == 40) ? 12 : 0;
    // Zero-filled at full table length, so the conversion can read every entry the header
    // promises. An 8-bit picture with a 40-byte header takes 40 + 1024 bytes even if the block
    // holds fewer.
    std::vector<BYTE> infoCopy(static_cast<std::size_t>(h.biSize + masks + 4 * entries), 0);
    std::memcpy(infoCopy.data(), info, static_cast<std::size_t>(std::min<std::uint64_t>(infoCopy.size(), avail)));
    // Keeps the copied header in step with the shortened table, or the conversion would read past
    // the copy.
    if (h.biClrUsed > 256) reinterpret_cast<BITMAPINFOHEADER*>(infoCopy.data())->biClrUsed = 256;

    HDC dc = GetDC(hWnd);
    HPALETTE oldPal = nullptr;
    // The palette must be realised before the conversion, as the pixels are matched to the colours
    // this context has then.
    if (paletteFlag) {
        oldPal = SelectPalette(dc, palette->retPalette(), FALSE);
        RealizePalette(dc);
    }
    HBITMAP bm = CreateCompatibleBitmap(dc, h.biWidth, h.biHeight);
    // A result of 0 means that no row was converted; the empty bitmap is deleted and null is
    // stored.
    if (bm && !SetDIBitsN(dc, bm, 0, static_cast<UINT>(h.biHeight), pixels, pixelBytes,
                          reinterpret_cast<const BITMAPINFO*>(infoCopy.data()), DIB_RGB_COLORS)) {
        DeleteObject(bm);
        bm = nullptr;
    }
    deviceBitmap = bm;
    if (paletteFlag && dc) SelectPalette(dc, oldPal, FALSE);
    if (dc) ReleaseDC(hWnd, dc);
    return deviceBitmap;
}

// For a 200 x 100 picture in a 100 x 100 box, SM_FIT gives 100 x 50, SM_BOXWIDTH keeps the width
// and also gives 100 x 50, and SM_BOXHEIGHT keeps the height and gives 200 x 100, wider than the
// box. Other modes fill the box without keeping the ratio. Fractions are cut off, so a very flat
// picture can end with a side of 0.
void Bitmap::sizeDrawn(int W, int H, int w, int h, ShowModus modus, int* outW, int* outH) {
    int dw = w, dh = h;
    if (W <= 0 || H <= 0 || w <= 0 || h <= 0) {
        dw = dh = 0;
    } else if (modus == SM_FIT) {
        float fW = static_cast<float>(W), fH = static_cast<float>(H);
        if (fW / fH > static_cast<float>(w) / static_cast<float>(h)) {
            dh = static_cast<int>(fH / fW * static_cast<float>(w));
            dw = w;
        } else {
            dw = static_cast<int>(fW / fH * static_cast<float>(h));
            dh = h;
        }
    } else if (modus == SM_BOXWIDTH) {
        dh = static_cast<int>(static_cast<float>(H) / static_cast<float>(W) * static_cast<float>(w));
    } else if (modus == SM_BOXHEIGHT) {
        dw = static_cast<int>(static_cast<float>(W) / static_cast<float>(H) * static_cast<float>(h));
    }
    *outW = dw;
    *outH = dh;
}

namespace {

// Runs blit(mem) with a memory DC that holds `bm` in the mapping mode of
// `dc`; a palette, when given, is realised in `dc` and selected in both
// contexts for the time.
template <class Blit>
void blitFromMemory(HDC dc, HBITMAP bm, HPALETTE pal, Blit blit) {
    HPALETTE oldPal = nullptr;
    if (pal) {
        oldPal = SelectPalette(dc, pal, FALSE);
        RealizePalette(dc);
    }
    HDC mem = CreateCompatibleDC(dc);
    if (mem) {
        if (pal) SelectPalette(mem, pal, FALSE);
        HGDIOBJ old = SelectObject(mem, bm);
        SetMapMode(mem, GetMapMode(dc));
        blit(mem);
        // The bitmap has to leave the context before that is deleted, since it belongs to the
        // Bitmap and is selected again at the next drawing.
        SelectObject(mem, old);
        DeleteDC(mem);
    }
    if (pal) SelectPalette(dc, oldPal, FALSE);
}

}  // namespace

void Bitmap::showAt(HDC dc, int x, int y) {
    if (!picturePresent || !makeDeviceBitmap()) return;
    blitFromMemory(dc, deviceBitmap, paletteFlag ? palette->retPalette() : nullptr, [&](HDC mem) {
        // The area is noted only when a memory context existed, so that hide() covers what was
        // really drawn.
        drawnX = x;
        drawnY = y;
        drawnW = width;
        drawnH = height;
        BitBlt(dc, x, y, width, height, mem, originX, originY, rop);
    });
}

void Bitmap::showAndStretchAt(HDC dc, int x, int y, int w, int h, int stretchMode, ShowModus modus, int srcX,
                              int srcY, int srcW, int srcH) {
    if (!picturePresent || !makeDeviceBitmap()) return;
    int dw = 0, dh = 0;
    sizeDrawn(width, height, w, h, modus, &dw, &dh);
    if (dw == 0 || dh == 0) return;
    // This mode stays set in the caller's context after the call.
    SetStretchBltMode(dc, stretchMode);
    drawnX = x;
    drawnY = y;
    drawnW = dw;
    drawnH = dh;
    // A source width or height of 0 stands for the whole picture.
    if (srcW == 0 || srcH == 0) {
        srcX = originX;
        srcY = originY;
        srcW = width;
        srcH = height;
    }
    blitFromMemory(dc, deviceBitmap, paletteFlag ? palette->retPalette() : nullptr, [&](HDC mem) {
        StretchBlt(dc, x, y, dw, dh, mem, srcX, srcY, srcW, srcH, rop);
    });
}

// Fills the last drawn area with the brush selected in the context; what was under the picture is
// not brought back.
void Bitmap::hide(HDC dc) {
    if (!picturePresent || !makeDeviceBitmap()) return;
    PatBlt(dc, drawnX, drawnY, drawnW, drawnH, PATCOPY);
}

// The old area must be hidden first, because showAt overwrites its coordinates.
void Bitmap::moveTo(HDC dc, int x, int y) {
    hide(dc);
    showAt(dc, x, y);
}

DWORD Bitmap::changeRop(DWORD r) {
    DWORD old = rop;
    rop = r;
    return old;
}

// Realises the palette as the window gets the focus. A repaint is requested only if colours were
// remapped, and the result tells whether that happened.
LRESULT Bitmap::OnQueryNewPalette(HWND wnd) {
    if (!paletteFlag || !palette) return 0;
    HDC dc = GetDC(wnd);
    if (!dc) return 0;
    HPALETTE old = SelectPalette(dc, palette->retPalette(), FALSE);
    UINT changed = RealizePalette(dc);
    SelectPalette(dc, old, FALSE);
    ReleaseDC(wnd, dc);
    if (changed) InvalidateRect(wnd, nullptr, TRUE);
    return changed ? 1 : 0;
}

LRESULT Bitmap::OnPaletteChanged(HWND wnd, HWND changer) {
    if (!paletteFlag || !palette) return 1;
    // The window that caused the change must not realise again, or the message would go round
    // endlessly.
    if (changer && changer == wnd) return 1;
    HDC dc = GetDC(wnd);
    if (!dc) return 0;
    HPALETTE old = SelectPalette(dc, palette->retPalette(), FALSE);
    // Adjusts the pixels on screen to the new system palette, which avoids a full repaint.
    if (RealizePalette(dc)) UpdateColors(dc);
    SelectPalette(dc, old, FALSE);
    ReleaseDC(wnd, dc);
    return 0;
}

DWORD Bitmap::GetColorTableSize(BitmapTyp typ) { return GetColorTableSize(static_cast<WORD>(typ)); }

// Sizes in bytes at 4 per colour: 4 bits give 16 * 4 = 64. Depths above 8 have no table.
DWORD Bitmap::GetColorTableSize(WORD bits) {
    switch (bits) {
        case 1: return 8;
        case 4: return 64;
        case 8: return 1024;
        default: return 0;
    }
}

// Hands the bitmap over: the member is cleared so that freeDeviceObjects will not delete it, and
// the caller must. Later calls give null until init runs again.
HBITMAP Bitmap::releaseDeviceBitmap() {
    HBITMAP bm = makeDeviceBitmap();
    deviceBitmap = nullptr;
    return bm;
}

// ---- BitmapRc ---------------------------------------------------------------------------

BitmapRc::BitmapRc() {
    clear();
    defTyp();
}

// Only the pointer to the name is kept, and copying the object uses it again, so it has to stay
// valid.
BitmapRc::BitmapRc(HWND wnd, HINSTANCE inst, const char* name, DWORD r) {
    clear();
    defTyp();
    setOwner(wnd, inst, r);
    resName = name;
    load();
}

// Starts from an empty base and loads the resource anew, so that no handle is shared with the
// other object.
BitmapRc::BitmapRc(const BitmapRc& other) : Bitmap() {
    clear();
    defTyp();
    setOwner(other.hWnd, other.hInst, other.rop);
    resName = other.resName;
    load();
}

BitmapRc::~BitmapRc() {
    if (resData) FreeResource(resData);
}

void BitmapRc::defTyp() { setTyp("BitmapRc"); }

MObject* BitmapRc::retMemCopyOfMyself() const { return new BitmapRc(*this); }

void BitmapRc::clear() {
    Bitmap::clear();
    resName = nullptr;
    resInfo = nullptr;
    resData = nullptr;
}

// The header and pixels point straight into the locked resource, which therefore stays loaded
// until replace() or the destructor. picturePresent is set to 1 before init because init returns
// at once when it is 0; init takes it back if the data do not fit.
void BitmapRc::load() {
    picturePresent = 0;
    resInfo = FindResource(hInst, resName, RT_BITMAP);
    resData = resInfo ? LoadResource(hInst, resInfo) : nullptr;
    const BYTE* data = resData ? static_cast<const BYTE*>(LockResource(resData)) : nullptr;
    if (!data) return;
    infoHeader = reinterpret_cast<BITMAPINFOHEADER*>(const_cast<BYTE*>(data));
    setBlock(data, SizeofResource(hInst, resInfo));
    picturePresent = 1;
    init(0);
}

void BitmapRc::replace(HWND wnd, HINSTANCE inst, const char* name, DWORD r) {
    // Both releases must come before clear(), which would lose the handles.
    freeDeviceObjects();
    if (resData) FreeResource(resData);
    clear();
    setOwner(wnd, inst, r);
    resName = name;
    load();
}
