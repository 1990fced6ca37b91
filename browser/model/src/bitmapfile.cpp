// BitmapFile: a BMP file image in one movable block; reading, writing,
// blanks, shrinking, cutting, mirroring and pasting.
#include "bitmapfile.h"

#include <cstring>
#include <vector>

#include "dibinternal.h"
#include "file.h"
#include "modellimits.h"

namespace {

// Padded row length and pixel data size for bits per pixel 1, 4, 8, 24;
// 0 for other depths or sides below 8.
std::uint64_t pixelDataSize(std::int64_t w, std::int64_t h, int bits, DWORD* rowLength) {
    // Nothing is written to rowLength when the result is 0. At 24 bits a width of 10 needs 30
    // bytes, padded to 32, and with 8 rows the result is 256.
    if (w < 8 || h < 8) return 0;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24) return 0;
    std::uint64_t row = dib_stride(w, bits);
    if (rowLength) *rowLength = static_cast<DWORD>(row);
    return row * static_cast<std::uint64_t>(h);
}

using dibint::copyPixel;
using dibint::getIndex;
using dibint::putIndex;

// Run-length coding is tied to its own depth, and colour masks make sense only at 16 and 32 bits;
// everything else is refused.
bool validDepthAndCompression(const BITMAPINFOHEADER& h) {
    switch (h.biBitCount) {
        case 1: case 4: case 8: case 16: case 24: case 32: break;
        default: return false;
    }
    switch (h.biCompression) {
        case BI_RGB: return true;
        case BI_RLE8: return h.biBitCount == 8;
        case BI_RLE4: return h.biBitCount == 4;
        case BI_BITFIELDS: return h.biBitCount == 16 || h.biBitCount == 32;
        default: return false;
    }
}

}  // namespace

BitmapFile::BitmapFile() {
    clear();
    defTyp();
}

BitmapFile::BitmapFile(HWND wnd, HINSTANCE inst, const char* name, DWORD r) {
    clear();
    defTyp();
    setOwner(wnd, inst, r);
    // The name has to be set before getData, which opens the file by it; setOwner follows clear()
    // because that resets rop.
    setFileName(name);
    picturePresent = getData();
}

BitmapFile::BitmapFile(HWND wnd, HINSTANCE inst, int w, int h, BitmapTyp typ, DWORD r) {
    clear();
    defTyp();
    setOwner(wnd, inst, r);
    picturePresent = CreateDataBlank(w, h, typ, 1);
}

// Reads the file again by its name instead of copying the block, so changes made in memory and not
// stored are not in the copy.
BitmapFile::BitmapFile(const BitmapFile& other) : Bitmap() {
    clear();
    defTyp();
    setOwner(other.hWnd, other.hInst, other.rop);
    fileName = other.fileName;
    picturePresent = getData();
}

BitmapFile::~BitmapFile() { freePicture(); }

void BitmapFile::defTyp() { setTyp("BitmapFile"); }

MObject* BitmapFile::retMemCopyOfMyself() const { return new BitmapFile(*this); }

// The picture is freed first, as Bitmap::clear only forgets the handles. The owner window and
// instance are carried across, because the base resets them.
void BitmapFile::clear() {
    freePicture();
    HWND w = hWnd;
    HINSTANCE i = hInst;
    Bitmap::clear();
    hWnd = w;
    hInst = i;
    cutX = cutY = cutW = cutH = 0;
}

// The block stays locked for as long as it is held, so it is unlocked here before it is freed.
// Every pointer into it is cleared with it; picturePresent is left to the caller.
void BitmapFile::freePicture() {
    freeDeviceObjects();
    if (memHandle) {
        GlobalUnlock(memHandle);
        GlobalFree(memHandle);
    }
    memHandle = nullptr;
    fileHeader = nullptr;
    infoHeader = nullptr;
    pixels = nullptr;
    blockBase = nullptr;
    blockSize = 0;
}

// The size of the memory block, which can be a little more than was asked for, not the bfSize of
// the header.
DWORD BitmapFile::retBlockSize() const { return memHandle ? static_cast<DWORD>(GlobalSize(memHandle)) : 0; }

DWORD BitmapFile::GetPixelDataOffset() const { return fileHeader ? fileHeader->bfOffBits : 0; }

int BitmapFile::isUncompressed() const { return infoHeader && infoHeader->biCompression == BI_RGB; }

// Takes the depth from the present picture and gives 0 without one or when the size does not fit
// in 32 bits.
DWORD BitmapFile::getNewPixelDataSize(int w, int h, DWORD* rowLength) const {
    if (!picturePresent || !memHandle) return 0;
    std::uint64_t s = pixelDataSize(w, h, bitmapTyp, rowLength);
    return s > 0xFFFFFFFFu ? 0 : static_cast<DWORD>(s);
}

// Takes ownership of the block and frees the old picture, so a caller must have finished reading
// the old pixels. The block must hold both headers and a valid bfOffBits. With makeDeviceBitmap
// set, init checks the data and may set picturePresent to 0; otherwise only the pointers, format
// and pixel size are set, for a caller that still has to fill in the pixels.
void BitmapFile::adoptBlock(HGLOBAL block, int makeDeviceBitmap) {
    BYTE* base = static_cast<BYTE*>(GlobalLock(block));
    freePicture();
    memHandle = block;
    fileHeader = reinterpret_cast<BITMAPFILEHEADER*>(base);
    infoHeader = reinterpret_cast<BITMAPINFOHEADER*>(base + sizeof(BITMAPFILEHEADER));
    // The base class expects a block that begins at the info header, so the file header is left
    // out of both address and size.
    setBlock(base + sizeof(BITMAPFILEHEADER), GlobalSize(block) - sizeof(BITMAPFILEHEADER));
    picturePresent = 1;
    if (makeDeviceBitmap) {
        init(fileHeader->bfOffBits);
    } else {
        pixels = base + fileHeader->bfOffBits;
        BitmapTyp t = BT_NONE;
        switch (infoHeader->biBitCount) {
            case 1: t = BT_1; break;
            case 4: t = BT_4; break;
            case 8: t = BT_8; break;
            case 24: t = BT_24; break;
            default: break;
        }
        bitmapTyp = t;
        width = infoHeader->biWidth;
        height = infoHeader->biHeight;
    }
}

// Takes over the block in any case: it is adopted, or freed when a check fails, so the caller must
// not touch it afterwards. The headers are checked before the present picture is given up.
int BitmapFile::takeFileBlock(HGLOBAL block) {
    if (!block) return 0;
    std::uint64_t size = GlobalSize(block);
    const BYTE* base = static_cast<const BYTE*>(GlobalLock(block));
    // 54 bytes are the file header of 14 and the smallest accepted info header of 40; the size
    // test must come before the copies.
    bool ok = base && size >= 54 && base[0] == 'B' && base[1] == 'M';
    BITMAPFILEHEADER fh{};
    BITMAPINFOHEADER ih{};
    if (ok) {
        std::memcpy(&fh, base, sizeof fh);
        std::memcpy(&ih, base + 14, sizeof ih);
        // A height below 1 is refused, so pictures stored from the top down are not accepted, and
        // the row arithmetic of this class can count on bottom-up rows.
        ok = ih.biSize >= 40 && 14 + static_cast<std::uint64_t>(ih.biSize) <= size && ih.biWidth >= 1 &&
             ih.biHeight >= 1 && ih.biPlanes == 1 && validDepthAndCompression(ih) && ih.biClrUsed <= 256 &&
             modelPictureSizeOk(ih.biWidth, ih.biHeight);
    }
    if (ok) {
        std::uint64_t off = fh.bfOffBits;
        // The pixels must start behind the info header and inside the file. The row total is
        // compared only for formats with a fixed row length, which run-length data do not have.
        ok = off >= 14 + static_cast<std::uint64_t>(ih.biSize) && off < size;
        if (ok && ih.biCompression != BI_RLE8 && ih.biCompression != BI_RLE4)
            ok = dib_stride(ih.biWidth, ih.biBitCount) * static_cast<std::uint64_t>(ih.biHeight) <= size - off;
    }
    // adoptBlock locks the block itself, so this lock is given back to match the single unlock in
    // freePicture.
    if (base) GlobalUnlock(block);
    if (!ok) {
        GlobalFree(block);
        return 0;
    }
    adoptBlock(block, 1);
    // init makes further checks and may still have refused the picture.
    if (!picturePresent) {
        freePicture();
        return 0;
    }
    // Uncompressed pictures of the four pixel formats get their true size.
    if (ih.biCompression == BI_RGB && bitmapTyp != BT_NONE) {
        DWORD row = 0;
        // Replaces whatever the file stated. With a side below 8 the result is 0, which the format
        // allows for uncompressed pictures.
        infoHeader->biSizeImage = getNewPixelDataSize(ih.biWidth, ih.biHeight, &row);
    }
    // Makes storeToDisk write the whole block.
    fileHeader->bfSize = static_cast<DWORD>(GlobalSize(memHandle));
    return 1;
}

int BitmapFile::getData() {
    File f(fileName.getS(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f.retStatus() != FS_OK) return 0;
    DWORD size = f.retOpenSize();
    if (size == 0) return 0;
    // Zeroed memory leaves defined contents when the read stops early; FS_EOF is accepted below,
    // and takeFileBlock then judges the data.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    if (!block) return 0;
    void* p = GlobalLock(block);
    FileStatus st = f.read(p, size, nullptr, 1);
    GlobalUnlock(block);
    f.close();
    if (st != FS_OK && st != FS_EOF) {
        GlobalFree(block);
        return 0;
    }
    // The block belongs to takeFileBlock from here on, also when it returns 0.
    return takeFileBlock(block);
}

// A quick test that reads only the first 54 bytes: 1 means the size and the letters BM fit, not
// that the picture can be loaded. The header goes out unchecked, and the pointer may be null.
int BitmapFile::RetStatus(const char* path, BITMAPINFOHEADER* header) {
    File f(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f.retStatus() != FS_OK || f.retOpenSize() < 54) return 0;
    BYTE buf[54];
    FileStatus st = f.read(buf, sizeof buf, nullptr, 1);
    if ((st != FS_OK && st != FS_EOF) || buf[0] != 'B' || buf[1] != 'M') return 0;
    if (header) std::memcpy(header, buf + 14, sizeof(BITMAPINFOHEADER));
    return 1;
}

FileStatus BitmapFile::storeToDisk(const char* path) {
    if (!picturePresent || !memHandle || !fileHeader) return FS_NOPICTURE;
    // The new name is kept for later calls, even if writing fails; with a null path the present
    // name is used.
    if (path) fileName.replace(path);
    File f(fileName.getS(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    BYTE* base = reinterpret_cast<BYTE*>(fileHeader);
    base[0] = 'B';
    base[1] = 'M';
    DWORD n = fileHeader->bfSize;
    DWORD block = retBlockSize();
    // Never writes beyond the block, whatever bfSize says.
    if (n > block) n = block;
    f.store(base, n);
    // The status is taken before closing, so a write error takes precedence and a close error is
    // reported only after a clean write.
    FileStatus st = f.retStatus();
    FileStatus c = f.close();
    if (st == FS_OK && c != FS_OK) return c;
    return st;
}

// Builds headers, a zeroed colour table and zeroed pixels in one block. For 100 x 50 at 8 bits the
// rows take 5000 bytes and the table 1024, so bfOffBits is 1078 and the total 6078. With the flag
// at 0 the caller fills in table and pixels and then calls completePicture. A refusal before
// adoptBlock leaves the present picture alone.
int BitmapFile::CreateDataBlank(int w, int h, BitmapTyp typ, int deviceBitmapFlag) {
    if (w < 8 || h < 8 || !modelPictureSizeOk(w, h)) return 0;
    DWORD row = 0;
    std::uint64_t p = pixelDataSize(w, h, typ, &row);
    if (p == 0) return 0;
    DWORD c = GetColorTableSize(typ);
    std::uint64_t total = 54 + c + p;
    // The file header keeps its size in 32 bits.
    if (total > 0xFFFFFFFFu) return 0;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_SHARE, static_cast<SIZE_T>(total));
    if (!block) return 0;
    BYTE* base = static_cast<BYTE*>(GlobalLock(block));
    BITMAPFILEHEADER fh{};
    fh.bfType = BFT_BITMAP;
    fh.bfSize = static_cast<DWORD>(total);
    fh.bfOffBits = 54 + c;
    BITMAPINFOHEADER ih{};
    ih.biSize = 40;
    ih.biWidth = w;
    ih.biHeight = h;
    ih.biPlanes = 1;
    ih.biBitCount = static_cast<WORD>(typ);
    ih.biCompression = BI_RGB;
    ih.biSizeImage = static_cast<DWORD>(p);
    ih.biXPelsPerMeter = 1;
    ih.biYPelsPerMeter = 1;
    std::memcpy(base, &fh, sizeof fh);
    std::memcpy(base + 14, &ih, sizeof ih);
    GlobalUnlock(block);
    adoptBlock(block, deviceBitmapFlag);
    if (!picturePresent) {
        freePicture();
        return 0;
    }
    // Replaces the size that init converted to logical units with the size in pixels.
    width = drawnW = w;
    height = drawnH = h;
    return 1;
}

// Second half of making a picture after CreateDataBlank without a device bitmap. On success init
// builds the palette from the table that is filled by now; after a failed decoding the half-filled
// block is freed.
int BitmapFile::completePicture(int decoded) {
    if (!decoded) {
        freePicture();
        return 0;
    }
    picturePresent = 1;
    init(GetPixelDataOffset());
    return picturePresent ? 1 : 0;
}

// For use after pixels or colours were changed in place. picturePresent is set first because init
// does nothing without it.
void BitmapFile::rebuildDeviceBitmap() {
    if (!memHandle || !fileHeader) return;
    picturePresent = 1;
    init(GetPixelDataOffset());
}

// ---- shrinking ----------------------------------------------------------------------------

void BitmapFile::reSizeSmaller(int w, int h, int exact) {
    if (!picturePresent || !memHandle || !isUncompressed()) return;
    if (exact) {
        reSizeSmaller(w, h, 0);
        return;
    }
    // The smaller of the two factors is used for both sides, so the result fits the box and keeps
    // its ratio. A 400 x 200 picture for 100 x 100 has the factors 0.25 and 0.5 and becomes 100 x
    // 50.
    int W = infoHeader->biWidth, H = infoHeader->biHeight;
    float rw = static_cast<float>(w) / static_cast<float>(W);
    float rh = static_cast<float>(h) / static_cast<float>(H);
    if (rh < rw) doReSizeSmaller(static_cast<int>(static_cast<float>(W) * rh), h);
    else doReSizeSmaller(w, static_cast<int>(static_cast<float>(H) * rw));
}

// Factors of 1 and above do nothing. Fractions are cut off: 101 x 60 at 0.5 becomes 50 x 30.
void BitmapFile::reSizeSmaller(float f) {
    if (!picturePresent || !memHandle || !isUncompressed() || f >= 1.0f) return;
    int W = infoHeader->biWidth, H = infoHeader->biHeight;
    doReSizeSmaller(static_cast<int>(static_cast<float>(W) * f), static_cast<int>(static_cast<float>(H) * f));
}

// Fills a new block from the old pixels and only then adopts it, which frees the old one. If the
// block cannot be made, for instance because a target side is below 8, the picture stays as it is.
void BitmapFile::doReSizeSmaller(int w, int h) {
    if (w <= 0 || h <= 0 || !picturePresent || !memHandle || !isUncompressed() || bitmapTyp == BT_NONE) return;
    if (infoHeader->biWidth < 8 || infoHeader->biHeight < 8) return;
    DWORD row = 0;
    BYTE* target = nullptr;
    HGLOBAL block = newPictureBlock(w, h, &row, &target);
    if (!block) return;
    convertPixels(reinterpret_cast<char*>(target), row, w, h);
    GlobalUnlock(block);
    adoptBlock(block, 1);
}

// Copies everything before the pixels, colour table included, and corrects the size fields. The
// block comes back locked with zeroed pixels; the caller fills it, unlocks it and passes it to
// adoptBlock. Null leaves the present picture untouched.
HGLOBAL BitmapFile::newPictureBlock(int w, int h, DWORD* rowLength, BYTE** pixelData) const {
    DWORD p = getNewPixelDataSize(w, h, rowLength);
    if (p == 0) return nullptr;
    DWORD off = GetPixelDataOffset();
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<SIZE_T>(off) + p);
    if (!block) return nullptr;
    BYTE* base = static_cast<BYTE*>(GlobalLock(block));
    std::memcpy(base, fileHeader, off);
    auto* ih = reinterpret_cast<BITMAPINFOHEADER*>(base + 14);
    reinterpret_cast<BITMAPFILEHEADER*>(base)->bfSize = off + p;
    ih->biWidth = w;
    ih->biHeight = h;
    ih->biSizeImage = p;
    *pixelData = base + off;
    return block;
}

// Takes the nearest lower source pixel without averaging, so the indices of palette pictures stay
// valid.
void BitmapFile::convertPixels(char* target, DWORD targetRow, int w, int h) {
    const int bits = bitmapTyp;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24) return;
    const std::int64_t W = infoHeader->biWidth, H = infoHeader->biHeight;
    const std::uint64_t stride = dib_stride(W, bits);
    std::vector<std::int64_t> cols(static_cast<std::size_t>(w)), rows(static_cast<std::size_t>(h));
    // Going from 10 columns to 4 the step is 2.5 and the source columns are 0, 2, 5 and 7. The
    // limit to W - 1 catches rounding errors that add up in s.
    double s = 0, step = static_cast<double>(W) / w;
    for (int i = 0; i < w; ++i, s += step) cols[i] = static_cast<std::int64_t>(s) < W ? static_cast<std::int64_t>(s) : W - 1;
    s = 0;
    step = static_cast<double>(H) / h;
    for (int j = 0; j < h; ++j, s += step) rows[j] = static_cast<std::int64_t>(s) < H ? static_cast<std::int64_t>(s) : H - 1;
    for (int j = 0; j < h; ++j) {
        // Source and target both store the bottom row first, so the rows need no reversal.
        const BYTE* src = pixels + stride * static_cast<std::uint64_t>(rows[j]);
        BYTE* dst = reinterpret_cast<BYTE*>(target) + static_cast<std::uint64_t>(targetRow) * j;
        for (int i = 0; i < w; ++i) copyPixel(src, cols[i], dst, i, bits);
    }
}

// ---- row repacking ------------------------------------------------------------------------

void BitmapFile::repairWidthTo32BitBoundary() {
    if (!picturePresent || !memHandle || !isUncompressed() || bitmapTyp == BT_NONE) return;
    int W = infoHeader->biWidth, H = infoHeader->biHeight;
    if (W < 8 || H < 8) return;
    // The rows as stored: pixel data size / height bytes each.
    std::uint64_t oldStride = infoHeader->biSizeImage / static_cast<DWORD>(H);
    std::uint64_t minRow = (static_cast<std::uint64_t>(W) * bitmapTyp + 7) / 8;
    std::uint64_t avail = GlobalSize(memHandle) - GetPixelDataOffset();
    // Stored rows shorter than the pixels need, or more of them than the block holds, cannot be
    // read; a biSizeImage of 0 also ends here.
    if (oldStride < minRow || oldStride * H > avail) return;
    DWORD row = 0;
    BYTE* target = nullptr;
    HGLOBAL block = newPictureBlock(W, H, &row, &target);
    if (!block) return;
    copyPixelsToCorrect32BitBoundary(reinterpret_cast<char*>(target), row);
    GlobalUnlock(block);
    adoptBlock(block, 1);
}

// Reads with the stored row length and writes with the padded one: at 24 bits and a width of 10,
// rows of 30 bytes move to rows of 32. biSizeImage must therefore still describe the old rows.
void BitmapFile::copyPixelsToCorrect32BitBoundary(char* target, DWORD targetRow) {
    const int bits = bitmapTyp;
    const std::int64_t W = infoHeader->biWidth, H = infoHeader->biHeight;
    const std::uint64_t oldStride = infoHeader->biSizeImage / static_cast<DWORD>(H);
    for (std::int64_t y = 0; y < H; ++y) {
        const BYTE* src = pixels + oldStride * y;
        BYTE* dst = reinterpret_cast<BYTE*>(target) + static_cast<std::uint64_t>(targetRow) * y;
        for (std::int64_t x = 0; x < W; ++x) copyPixel(src, x, dst, x, bits);
    }
}

// ---- cutting --------------------------------------------------------------------------

void BitmapFile::cut(int x, int y, int w, int h) {
    if (!picturePresent || !memHandle || !isUncompressed() || bitmapTyp == BT_NONE) return;
    const std::int64_t W = infoHeader->biWidth, H = infoHeader->biHeight;
    // The area is given from the top left and must lie wholly inside the picture; it is not
    // clipped. The sums are formed in 64 bits so that large arguments cannot overflow.
    if (x < 0 || y < 0 || w < 8 || h < 8 || static_cast<std::int64_t>(x) + w > W ||
        static_cast<std::int64_t>(y) + h > H)
        return;
    DWORD row = 0;
    BYTE* target = nullptr;
    HGLOBAL block = newPictureBlock(w, h, &row, &target);
    if (!block) return;
    // cutPixels takes the area from these members, so they are set before the call, and only once
    // the block exists.
    cutX = x;
    cutY = y;
    cutW = w;
    cutH = h;
    cutPixels(reinterpret_cast<char*>(target), row);
    GlobalUnlock(block);
    adoptBlock(block, 1);
}

void BitmapFile::cutPixels(char* target, DWORD targetRow) {
    const int bits = bitmapTyp;
    const std::int64_t H = infoHeader->biHeight;
    const std::uint64_t stride = dib_stride(infoHeader->biWidth, bits);
    // Turns the distance from the top into a stored row, as the bottom row comes first. With H
    // 100, cutY 10 and cutH 20 copying starts at stored row 70 and ends at 89, which is row 10
    // from the top.
    const std::int64_t firstRow = H - cutY - cutH;
    for (int j = 0; j < cutH; ++j) {
        const BYTE* src = pixels + stride * static_cast<std::uint64_t>(firstRow + j);
        BYTE* dst = reinterpret_cast<BYTE*>(target) + static_cast<std::uint64_t>(targetRow) * j;
        for (int i = 0; i < cutW; ++i) copyPixel(src, cutX + i, dst, i, bits);
    }
}

// ---- mirroring ----------------------------------------------------------------------------

void BitmapFile::flip(int vertical) {
    if (!picturePresent || !memHandle || !isUncompressed() || bitmapTyp == BT_NONE) return;
    if (infoHeader->biWidth < 8 || infoHeader->biHeight < 8) return;
    SIZE_T size = GlobalSize(memHandle);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    if (!block) return;
    BYTE* base = static_cast<BYTE*>(GlobalLock(block));
    DWORD off = GetPixelDataOffset();
    std::memcpy(base, fileHeader, off);
    if (vertical) flipPixelsVertical(reinterpret_cast<char*>(base + off));
    else flipPixelsHorizontal(reinterpret_cast<char*>(base + off));
    GlobalUnlock(block);
    adoptBlock(block, 1);
}

// Goes pixel by pixel, because at 1 and 4 bits several pixels share a byte and reversing bytes
// would not mirror them.
void BitmapFile::flipPixelsHorizontal(char* target) {
    const int bits = bitmapTyp;
    const std::int64_t W = infoHeader->biWidth, H = infoHeader->biHeight;
    const std::uint64_t stride = dib_stride(W, bits);
    for (std::int64_t y = 0; y < H; ++y) {
        const BYTE* src = pixels + stride * y;
        BYTE* dst = reinterpret_cast<BYTE*>(target) + stride * y;
        for (std::int64_t x = 0; x < W; ++x) copyPixel(src, W - 1 - x, dst, x, bits);
    }
}

// Whole rows can be copied with their padding, since the order inside a row stays the same.
void BitmapFile::flipPixelsVertical(char* target) {
    const std::int64_t H = infoHeader->biHeight;
    const std::uint64_t stride = dib_stride(infoHeader->biWidth, bitmapTyp);
    for (std::int64_t y = 0; y < H; ++y)
        std::memcpy(reinterpret_cast<BYTE*>(target) + stride * y, pixels + stride * (H - 1 - y), stride);
}

// ---- pasting --------------------------------------------------------------------------------

void BitmapFile::paste(Bitmap* source, int x, int y) {
    if (!picturePresent || !memHandle || !isUncompressed() || !source || !source->hasPicture()) return;
    const BITMAPINFOHEADER* sh = source->retInfoHeader();
    const BYTE* sp = source->retPixels();
    if (!sh || !sp || sh->biCompression != BI_RGB) return;
    const int bits = bitmapTyp;
    if ((bits != 8 && bits != 24) || sh->biBitCount != bits) return;
    const std::int64_t W = infoHeader->biWidth, H = infoHeader->biHeight;
    const std::int64_t sw = sh->biWidth, shh = sh->biHeight;
    if (W < 8 || H < 8 || sw < 8 || shh < 8) return;
    if (x < 0 || y < 0 || x + sw > W || y + shh > H) return;
    const std::uint64_t stride = dib_stride(W, bits), sstride = dib_stride(sw, bits);
    const std::uint64_t bpp = bits / 8;
    for (std::int64_t j = 0; j < shh; ++j) {
        // Source row j from the top goes to row y + j from the top.
        const BYTE* src = sp + sstride * static_cast<std::uint64_t>(shh - 1 - j);
        // With H 100 and y 10 the top source row goes to stored row 89.
        BYTE* dst = pixels + stride * static_cast<std::uint64_t>(H - 1 - (y + j)) + bpp * x;
        // Copies the pixels only; the source row's padding would overwrite target pixels to the
        // right.
        std::memcpy(dst, src, static_cast<std::size_t>(bpp * sw));
    }
    // Discards the device bitmap made from the old pixels, so the next drawing shows the change.
    init(GetPixelDataOffset());
}
