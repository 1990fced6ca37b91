// MetaFile: placeable Windows metafiles drawn scaled onto a background.
#include "metafile.h"

#include <cstring>
#include <string>

#include "bitmapfile.h"
#include "file.h"

namespace {

// XORs the first ten 16-bit words of the header. The eleventh word is the checksum itself and
// stays out, so its old content does not affect the result.
WORD placeableChecksum(const METAFILEHEADER_PLACEABLE& h) {
    WORD words[11];
    std::memcpy(words, &h, sizeof words);
    WORD sum = 0;
    for (int i = 0; i < 10; ++i) sum ^= words[i];
    return sum;
}

// Picks out the records that would change the mapping mode, an origin or an extent. PlayIt sets
// these itself, and a metafile that played its own would undo the scaling.
bool isMappingRecord(WORD f) {
    switch (f) {
        case META_SETMAPMODE:
        case META_SETWINDOWORG:
        case META_SETWINDOWEXT:
        case META_SETVIEWPORTORG:
        case META_SETVIEWPORTEXT:
        case META_OFFSETWINDOWORG:
        case META_OFFSETVIEWPORTORG:
        case META_SCALEWINDOWEXT:
        case META_SCALEVIEWPORTEXT:
            return true;
        default:
            return false;
    }
}

}  // namespace

// Callback for EnumMetaFile in PlayIt: plays each record except the mapping ones. It returns 1
// even for a skipped record, because 0 would end the enumeration. A negative object count is
// passed on as 0.
int CALLBACK MetafileEnumFunction(HDC dc, HANDLETABLE* table, METARECORD* record, int objects, LPARAM) {
    if (record && !isMappingRecord(record->rdFunction))
        PlayMetaFileRecord(dc, table, record, static_cast<UINT>(objects < 0 ? 0 : objects));
    return 1;
}

MetaFile::MetaFile() {
    clear();
    defTyp();
    background = 0xFFFFFF;
    // The brush is made after clear(), which deletes it, and after background is set, whose colour
    // it takes.
    makeBrush();
}

MetaFile::MetaFile(HWND wnd, HINSTANCE inst, const char* name, int red, int green, int blue) {
    clear();
    defTyp();
    background = RGB(red & 0xFF, green & 0xFF, blue & 0xFF);
    // Each colour part is masked to 0..255 before RGB packs it.
    makeBrush();
    hWnd = wnd;
    hInst = inst;
    fileName.replace(name ? name : "");
    // Has to come last: getData() opens fileName and uses hWnd as the owner of its message box.
    picturePresent = getData();
}

// Deep copy: the record bytes go into a block of their own and a new metafile handle is made from
// them, so that each object can free what it holds in clear().
MetaFile::MetaFile(const MetaFile& other) : DisplayObject(other) {
    windowExtX = other.windowExtX;
    windowExtY = other.windowExtY;
    refExtX = other.refExtX;
    refExtY = other.refExtY;
    stretchExtX = other.stretchExtX;
    stretchExtY = other.stretchExtY;
    scale = other.scale;
    background = other.background;
    fileName = other.fileName;
    makeBrush();
    if (other.header) header = new METAFILEHEADER_PLACEABLE(*other.header);
    if (other.bitsHandle && other.bits) {
        bitsHandle = GlobalAlloc(GMEM_MOVEABLE, other.bitsSize);
        if (bitsHandle) {
            bits = static_cast<BYTE*>(GlobalLock(bitsHandle));
            std::memcpy(bits, other.bits, other.bitsSize);
            bitsSize = other.bitsSize;
            GlobalUnlock(bitsHandle);
            metaFile = SetMetaFileBitsEx(bitsSize, bits);
        }
    }
    // The copy counts as holding a picture only if both its metafile and its header came about; a
    // failed allocation leaves it without one.
    picturePresent = other.picturePresent && metaFile && header ? 1 : 0;
}

MetaFile::~MetaFile() { clear(); }

void MetaFile::defTyp() { setTyp("MetaFile"); }

MObject* MetaFile::retMemCopyOfMyself() const { return new MetaFile(*this); }

// Frees the metafile, its bytes, the header and the brush, then resets the extents and the scale.
// Each pointer is set to null after release, so a second call, such as the one from the
// destructor, frees nothing twice. Code that goes on using the object needs makeBrush() again.
void MetaFile::clear() {
    if (metaFile) DeleteMetaFile(metaFile);
    metaFile = nullptr;
    if (bitsHandle) GlobalFree(bitsHandle);
    bitsHandle = nullptr;
    bits = nullptr;
    bitsSize = 0;
    delete header;
    header = nullptr;
    if (brush) DeleteObject(brush);
    brush = nullptr;
    DisplayObject::clear();
    windowExtX = windowExtY = 0;
    // The viewport extents at scale 1; PlayIt multiplies them by scale.
    refExtX = 800.0;
    refExtY = 600.0;
    stretchExtX = stretchExtY = 0;
    scale = 1.0;
}

void MetaFile::makeBrush() {
    if (brush) DeleteObject(brush);
    brush = CreateSolidBrush(background);
}

// Reads fileName as a placeable metafile and returns 1 on success, 0 otherwise. The new block and
// handle are held in locals until everything has worked, so a failed read leaves the previous
// picture's handles in place.
int MetaFile::getData() {
    File f(fileName.getS(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f.retStatus() != FS_OK) return 0;
    DWORD size = f.retOpenSize();
    if (size == 0) return 0;
    METAFILEHEADER_PLACEABLE h{};
    FileStatus st = f.read(&h, sizeof h, nullptr, 1);
    if (st != FS_OK && st != FS_EOF) return 0;
    if (h.key != PLACEABLE_KEY) {
        std::string text = std::string("File <") + fileName.getS() + "> is not a Windows Metafile(WMF)";
        MessageBox(hWnd, text.c_str(), "BITMAP.DLL", MB_OK);
        return 0;
    }
    DWORD rest = size - static_cast<DWORD>(sizeof h);
    // The header alone is no picture: records must follow it, and the header read must have ended
    // with plain FS_OK.
    if (rest == 0 || st != FS_OK) return 0;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, rest);
    if (!block) return 0;
    BYTE* p = static_cast<BYTE*>(GlobalLock(block));
    st = f.read(p, rest, nullptr, 1);
    f.close();
    HMETAFILE mf = nullptr;
    // FS_EOF is accepted here because this read runs up to the end of the file. The box must be at
    // least 1 x 1, since showAndStretchAt divides by its sides, and inch at least 1, since the
    // window extents are multiples of it.
    bool ok = (st == FS_OK || st == FS_EOF) && h.bbox.right - h.bbox.left >= 1 && h.bbox.bottom - h.bbox.top >= 1 &&
              h.inch >= 1;
    // Windows builds the metafile from the bytes after the placeable header. The block is kept as
    // well, for storeToDisk and the copy constructor.
    if (ok) mf = SetMetaFileBitsEx(rest, p);
    GlobalUnlock(block);
    if (!mf) {
        GlobalFree(block);
        return 0;
    }
    // From here on nothing returns 0 any more, so the old picture can go.
    if (metaFile) DeleteMetaFile(metaFile);
    if (bitsHandle) GlobalFree(bitsHandle);
    delete header;
    metaFile = mf;
    bitsHandle = block;
    bits = p;
    bitsSize = rest;
    header = new METAFILEHEADER_PLACEABLE(h);
    drawnX = drawnY = drawnW = drawnH = 0;
    originX = originY = 0;
    width = h.bbox.right - h.bbox.left;
    height = h.bbox.bottom - h.bbox.top;
    // 13.6 to 10.2 is the same 4:3 as 800 to 600, so both axes scale alike. With 96 units per inch
    // the extents are 1305.6 x 979.2, and at scale 1 a box 200 units wide covers about 122 pixels.
    windowExtX = h.inch * 13.6;
    windowExtY = h.inch * 10.2;
    return 1;
}

// Fills the background, maps the metafile's box to the viewport origin at the current scale, plays
// the records and puts the mapping back. The callers set scale first.
void MetaFile::PlayIt(HDC dc) {
    if (!picturePresent || !metaFile || !header || !dc) return;
    // The background: the window's client area, and on a memory context the
    // whole selected bitmap as well.
    if (hWnd) {
        RECT rc{};
        if (GetClientRect(hWnd, &rc)) FillRect(dc, &rc, brush);
    }
    if (GetObjectType(dc) == OBJ_MEMDC) {
        BITMAP bm{};
        HGDIOBJ sel = GetCurrentObject(dc, OBJ_BITMAP);
        if (sel && GetObject(sel, sizeof bm, &bm)) {
            RECT rc{0, 0, bm.bmWidth, bm.bmHeight};
            FillRect(dc, &rc, brush);
        }
    }
    // Written as a negated "less than" so that a NaN is refused too. A double outside the range of
    // int must not reach the casts below.
    if (!(refExtX * scale < 1e9 && refExtY * scale < 1e9)) return;  // beyond the layer's coordinates
    const int viewX = static_cast<int>(refExtX * scale), viewY = static_cast<int>(refExtY * scale);
    if (viewX == 0 || viewY == 0) return;  // too small to show anything
    // The mode has to be set first, because Windows ignores extent calls under fixed modes such as
    // MM_TEXT.
    int oldMode = SetMapMode(dc, MM_ANISOTROPIC);
    POINT oldOrg{};
    SIZE oldWin{}, oldView{};
    SetWindowExtEx(dc, static_cast<int>(windowExtX), static_cast<int>(windowExtY), &oldWin);
    SetViewportExtEx(dc, viewX, viewY, &oldView);
    SetWindowOrgEx(dc, header->bbox.left, header->bbox.top, &oldOrg);
    EnumMetaFile(dc, metaFile, MetafileEnumFunction, 0);
    // Origin and extents are restored while the mode is still anisotropic; after SetMapMode a
    // fixed mode could ignore the extents.
    SetWindowOrgEx(dc, oldOrg.x, oldOrg.y, nullptr);
    SetWindowExtEx(dc, oldWin.cx, oldWin.cy, nullptr);
    SetViewportExtEx(dc, oldView.cx, oldView.cy, nullptr);
    SetMapMode(dc, oldMode);
}

// The position is not used: the picture starts at the viewport origin of dc.
void MetaFile::showAt(HDC dc, int, int) {
    scale = 1.0;
    PlayIt(dc);
}

// Fits the picture into w x h with its proportions kept; the position, the modes and the source
// rectangle are not used. The chosen scale stays in the object until the next show.
void MetaFile::showAndStretchAt(HDC dc, int, int, int w, int h, int, ShowModus, int, int, int, int) {
    if (!picturePresent || w <= 0 || h <= 0 || width <= 0 || height <= 0) return;
    stretchExtX = windowExtX / refExtX * w;
    stretchExtY = windowExtY / refExtY * h;
    // A box of 4:3 or wider is limited by the width, a narrower one by the height. Example: 200 x
    // 100 units at 96 per inch into 640 x 480 gives stretchExtX 1044.48 and scale 5.2224; PlayIt
    // then draws about 640 x 320 pixels.
    if (static_cast<double>(width) / height >= 4.0 / 3.0) scale = stretchExtX / width;
    else scale = stretchExtY / height;
    PlayIt(dc);
}

void MetaFile::hide(HDC) {
    if (!picturePresent || !header || !hWnd) return;
    RECT rc{header->bbox.left, header->bbox.top, header->bbox.right, header->bbox.bottom};
    InvalidateRect(hWnd, &rc, TRUE);
    UpdateWindow(hWnd);
}

void MetaFile::moveTo(HDC dc, int, int) {
    hide(dc);
    if (picturePresent && metaFile) PlayMetaFile(dc, metaFile);
}

// Sets the picture's size to w x h, or without exact to the largest size of the same proportions
// inside it. The records stay untouched; only the sizes and the header's box change, and
// storeToDisk writes that box.
void MetaFile::reSizeSmaller(int w, int h, int exact) {
    if (!picturePresent || !header || width <= 0 || height <= 0) return;
    int nw = w, nh = h;
    if (!exact) {
        float rw = static_cast<float>(w) / static_cast<float>(width);
        float rh = static_cast<float>(h) / static_cast<float>(height);
        // The smaller ratio wins. Example: 200 x 100 into 50 x 50 has rw 0.25 and rh 0.5, so the
        // height becomes 25 and the result 50 x 25.
        if (rh >= rw) nh = static_cast<int>(static_cast<float>(height) * rw);
        else nw = static_cast<int>(static_cast<float>(width) * rh);
    }
    // The box fields are SHORT, hence the upper bound. A size that was cut to 0 leaves the picture
    // as it was.
    if (nw < 1 || nh < 1 || nw > 32767 || nh > 32767) return;
    width = drawnW = nw;
    height = drawnH = nh;
    header->bbox.right = static_cast<SHORT>(header->bbox.left + nw);
    header->bbox.bottom = static_cast<SHORT>(header->bbox.top + nh);
}

// Factors of 1 and more do nothing, and a zero or negative factor ends at the size test below.
void MetaFile::reSizeSmaller(float f) {
    if (!picturePresent || !header || f >= 1.0f) return;
    int nw = static_cast<int>(static_cast<float>(width) * f), nh = static_cast<int>(static_cast<float>(height) * f);
    if (nw < 1 || nh < 1) return;
    width = drawnW = nw;
    height = drawnH = nh;
    header->bbox.right = static_cast<SHORT>(header->bbox.left + nw);
    header->bbox.bottom = static_cast<SHORT>(header->bbox.top + nh);
}

// Writes the placeable header and then the records. A given path becomes the object's fileName and
// stays so afterwards. CREATE_NEW makes the open fail if the file already exists.
FileStatus MetaFile::storeToDisk(const char* path) {
    if (!picturePresent || !header || !bits) return FS_NOPICTURE;
    if (path) fileName.replace(path);
    header->key = PLACEABLE_KEY;
    // Computed after the key is set, because the key is part of the sum.
    header->checksum = placeableChecksum(*header);
    File f(fileName.getS(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    f.store(header, sizeof *header);
    METAHEADER mh{};
    std::memcpy(&mh, bits, bitsSize < sizeof mh ? bitsSize : sizeof mh);
    // mtSize counts 16-bit words: 19 words are 38 bytes. The product is formed in 64 bits so it
    // cannot wrap, and is capped at the bytes held. Bytes after the metafile's own end are not
    // written.
    std::uint64_t n = static_cast<std::uint64_t>(mh.mtSize) * 2;
    if (n > bitsSize) n = bitsSize;
    f.store(bits, static_cast<DWORD>(n));
    // The status is taken before closing, so an earlier error is reported ahead of one from
    // close().
    FileStatus st = f.retStatus();
    FileStatus c = f.close();
    if (st == FS_OK && c != FS_OK) return c;
    return st;
}

// Draws the metafile into a new w x h bitmap of the given type. The caller owns the result;
// nullptr means the bitmap or the memory context could not be made.
BitmapFile* MetaFile::ConvertToBMP(int w, int h, BitmapTyp typ) {
    auto* bmp = new BitmapFile(hWnd, hInst, w, h, typ, SRCCOPY);
    if (!bmp->hasPicture() || !bmp->retDeviceBitmap()) {
        delete bmp;
        return nullptr;
    }
    HDC screen = GetDC(hWnd);
    HDC mem = CreateCompatibleDC(screen);
    if (!mem) {
        if (screen) ReleaseDC(hWnd, screen);
        delete bmp;
        return nullptr;
    }
    HGDIOBJ old = SelectObject(mem, bmp->retDeviceBitmap());
    showAndStretchAt(mem, 0, 0, w, h, COLORONCOLOR, SM_FIT, 0, 0, 0, 0);
    // GetDIBits requires that the bitmap is not selected into a device context.
    SelectObject(mem, old);
    // The default palette is selected: GetDIBits maps each pixel to its
    // nearest entry of black and white, the fixed 16 colours or the halftone
    // palette, and writes that table.
    auto* info = const_cast<BITMAPINFOHEADER*>(bmp->retInfoHeader());
    GetDIBits(mem, bmp->retDeviceBitmap(), 0, static_cast<UINT>(h), const_cast<BYTE*>(bmp->retPixels()),
              reinterpret_cast<BITMAPINFO*>(info), DIB_RGB_COLORS);
    DeleteDC(mem);
    if (screen) ReleaseDC(hWnd, screen);
    bmp->rebuildDeviceBitmap();
    return bmp;
}
