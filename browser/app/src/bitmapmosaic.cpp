/*
 * Cuts a rectangle out of the bitmap another BitmapFile holds and keeps it as a complete bitmap
 * block of its own. The constructor and the assignment store the parameters, set picturePresent
 * and call getData, which runs createMosaic; that checks the source, lays out headers and rows in
 * global memory and lets cutPixels fill the rows. picturePresent goes in as a request and comes
 * out as the result, so showAt draws nothing after a failed cut. The source is kept as a bare
 * pointer and read again at each cut, so it must still exist then.
 */
#include "bitmapmosaic.h"

#include <cstring>

namespace {

// Bitmap rows are padded to whole 4-byte units: 10 pixels at 4 bits are 40 bits, which round up to
// 2 units, or 8 bytes. The product is taken in 64 bits so that a wide image cannot overflow it.
DWORD stride(int w, int bits) { return static_cast<DWORD>(((static_cast<long long>(w) * bits + 31) / 32) * 4); }

// The leftmost pixel sits in the highest bits, so at 4 bits pixel 3 is the low half of byte 1.
unsigned pixelAt(const BYTE* row, int i, int bits) {
    switch (bits) {
    case 1: return (row[i / 8] >> (7 - i % 8)) & 1u;
    case 4: return (row[i / 2] >> (i % 2 ? 0 : 4)) & 0xFu;
    default: return row[i];
    }
}

// Changes one pixel and keeps its neighbours in the same byte. Any depth other than 1 is treated
// as 4 bits, so wider pixels must not come here.
void setPixel(BYTE* row, int i, int bits, unsigned v) {
    if (bits == 1) {
        BYTE mask = static_cast<BYTE>(0x80u >> (i % 8));
        row[i / 8] = static_cast<BYTE>(v ? row[i / 8] | mask : row[i / 8] & ~mask);
    } else {
        int shift = i % 2 ? 0 : 4;
        row[i / 2] = static_cast<BYTE>((row[i / 2] & ~(0xF << shift)) | ((v & 0xF) << shift));
    }
}

}  // namespace

BitmapMosaic::BitmapMosaic(HWND window, BitmapFile* src, int x, int y, int cx, int cy, HPEN first, HPEN second,
                           DWORD rop)
    : tileX(x), tileY(y), tileCx(cx), tileCy(cy), firstPen(first), secondPen(second), source(src) {
    hWnd = window;
    hInst = src ? src->retInstance() : nullptr;
    this->rop = rop;
    if (src) setFileName(src->retFileName().getS());
    picturePresent = 1;
    getData();
}

BitmapMosaic::BitmapMosaic(const BitmapMosaic& other) : BitmapFile() { *this = other; }

BitmapMosaic& BitmapMosaic::operator=(const BitmapMosaic& other) {
    if (this == &other) return *this;
    // The old picture goes first and the tile is then cut afresh from the source, not copied from
    // the other object. Without the self-check above, assigning an object to itself would drop its
    // own picture.
    freePicture();
    tileX = other.tileX;
    tileY = other.tileY;
    tileCx = other.tileCx;
    tileCy = other.tileCy;
    firstPen = other.firstPen;
    secondPen = other.secondPen;
    source = other.source;
    hWnd = other.hWnd;
    hInst = other.hInst;
    rop = other.rop;
    setFileName(other.retFileName().getS());
    picturePresent = 1;
    getData();
    return *this;
}

BitmapMosaic::~BitmapMosaic() = default;

MObject* BitmapMosaic::retMemCopyOfMyself() const { return new BitmapMosaic(*this); }

int BitmapMosaic::getData() {
    if (picturePresent) createMosaic();
    return picturePresent;
}

void BitmapMosaic::createMosaic() {
    picturePresent = 0;
    if (!source || !source->hasPicture() || !source->retFileHeader()) return;
    const BITMAPINFOHEADER* sh = source->retInfoHeader();
    if (!sh) return;
    int bits = sh->biBitCount, W = sh->biWidth, H = sh->biHeight;
    // A negative height would mean rows stored from the top down, while cutPixels counts on the
    // bottom row coming first.
    if ((bits != 1 && bits != 4 && bits != 8 && bits != 24) || sh->biCompression != BI_RGB || H <= 0) return;
    // A tile outside the source gets no picture.
    if (tileX < 0 || tileY < 0 || tileCx <= 0 || tileCy <= 0 || tileX + tileCx > W || tileY + tileCy > H) return;
    DWORD offset = source->GetPixelDataOffset();
    DWORD srcStride = stride(W, bits);
    // 54 bytes are the 14-byte file header plus the 40-byte info header, the least that must
    // precede the pixels. The sum is formed in 64 bits, so a huge height cannot wrap round and
    // pass.
    if (offset < 54 || static_cast<unsigned long long>(offset) + static_cast<unsigned long long>(srcStride) * H >
                           source->retBlockSize())
        return;
    DWORD rowBytes = stride(tileCx, bits), image = rowBytes * static_cast<DWORD>(tileCy);
    HGLOBAL block = GlobalAlloc(GHND, offset + image);
    if (!block) return;
    auto* base = static_cast<BYTE*>(GlobalLock(block));
    // Copying all bytes up to the pixels brings the colour table along; the size fields are then
    // set for the tile.
    std::memcpy(base, source->retFileHeader(), offset);
    auto* fh = reinterpret_cast<BITMAPFILEHEADER*>(base);
    auto* ih = reinterpret_cast<BITMAPINFOHEADER*>(base + 14);
    fh->bfSize = offset + image;
    fh->bfOffBits = offset;
    ih->biWidth = tileCx;
    ih->biHeight = tileCy;
    ih->biSizeImage = image;
    cutPixels(reinterpret_cast<char*>(base + offset), rowBytes);
    GlobalUnlock(block);
    if (!takeFileBlock(block)) return;
    picturePresent = 1;
}

void BitmapMosaic::cutPixels(char* rows, unsigned long rowBytes) {
    const BITMAPINFOHEADER* sh = source ? source->retInfoHeader() : nullptr;
    const BYTE* pixels = source ? source->retPixels() : nullptr;
    if (!sh || !pixels) return;
    int bits = sh->biBitCount, H = sh->biHeight;
    DWORD srcStride = stride(sh->biWidth, bits);
    for (int r = 0; r < tileCy; ++r) {
        // Rows are stored bottom up. With H 100, tileY 20 and tileCy 30, r = 0 reads stored row
        // 50, which is row 49 from the top and the tile's lowest.
        const BYTE* from = pixels + static_cast<std::size_t>(H - tileY - tileCy + r) * srcStride;
        auto* to = reinterpret_cast<BYTE*>(rows) + static_cast<std::size_t>(r) * rowBytes;
        if (bits >= 8) {
            int bytes = bits / 8;
            std::memcpy(to, from + static_cast<std::size_t>(tileX) * bytes, static_cast<std::size_t>(tileCx) * bytes);
        } else {
            // Pixels smaller than a byte go one at a time, because tileX may fall in the middle of
            // a byte.
            for (int i = 0; i < tileCx; ++i) setPixel(to, i, bits, pixelAt(from, tileX + i, bits));
        }
    }
}

void BitmapMosaic::showAt(HDC dc, int x, int y) {
    if (!picturePresent || !retDeviceBitmap()) return;
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, retDeviceBitmap());
    SetMapMode(mem, GetMapMode(dc));
    drawnX = x;
    drawnY = y;
    drawnW = retWidth();
    drawnH = retHeight();
    // The lines are drawn into the device bitmap itself, so they stay in the tile after this call.
    if (firstPen) {
        HGDIOBJ p = SelectObject(mem, firstPen);
        MoveToEx(mem, 0, drawnH - 1, nullptr);
        LineTo(mem, 0, 0);
        LineTo(mem, drawnW, 0);
        SelectObject(mem, p);
    }
    if (secondPen) {
        HGDIOBJ p = SelectObject(mem, secondPen);
        MoveToEx(mem, 1, drawnH - 1, nullptr);
        LineTo(mem, 1, 1);
        LineTo(mem, drawnW, 1);
        SelectObject(mem, p);
    }
    BitBlt(dc, x, y, drawnW, drawnH, mem, 0, 0, retRop());
    SelectObject(mem, old);
    DeleteDC(mem);
}
