// The DIB toolkit: packed DIBs in movable memory.
#include "dibtool.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "dibinternal.h"
#include "modellimits.h"
#include "win32/files.h"

using dibint::DibView;

namespace dibint {

// Creates, loads, stores, draws and converts packed DIBs, each one movable block of a 40-byte
// header, colour table and rows. newDib lays out a zeroed block and returns it still locked, so
// its callers fill it through the base pointer and then unlock it. Conversions open their source
// through a DibView and test it before touching rows, and hand the caller a new block to free.
// Loading runs in two stages: ReadDibInfo builds header and table and leaves the file at the
// pixels, then LoadDibFile enlarges the block and reads them. Failure is reported as null or 0.
HGLOBAL newDib(int w, int h, int bits, int colours, BYTE** out, std::uint64_t spare) {
    if (!modelPictureSizeOk(w, h)) return nullptr;
    std::uint64_t stride = dib_stride(w, bits);
    // Computed in 64 bits so that the product of stride and height cannot wrap before the
    // comparison with the 32-bit limit.
    std::uint64_t total =
        40 + 4 * static_cast<std::uint64_t>(colours) + stride * static_cast<std::uint64_t>(h) + spare;
    if (total > 0xFFFFFFFFu) return nullptr;
    HGLOBAL m = GlobalAlloc(GHND, static_cast<SIZE_T>(total));
    if (!m) return nullptr;
    auto* base = static_cast<BYTE*>(GlobalLock(m));
    BITMAPINFOHEADER hdr{};
    hdr.biSize = 40;
    hdr.biWidth = w;
    hdr.biHeight = h;
    hdr.biPlanes = 1;
    hdr.biBitCount = static_cast<WORD>(bits);
    hdr.biCompression = BI_RGB;
    // Covers the rows alone; spare bytes at the end are not counted.
    hdr.biSizeImage = static_cast<DWORD>(stride * static_cast<std::uint64_t>(h));
    hdr.biXPelsPerMeter = kDibResolution;
    hdr.biYPelsPerMeter = kDibResolution;
    hdr.biClrUsed = static_cast<DWORD>(colours);
    std::memcpy(base, &hdr, sizeof hdr);
    *out = base;
    return m;
}

}  // namespace dibint

namespace {

BITMAPINFOHEADER* hdrOf(BYTE* base) { return reinterpret_cast<BITMAPINFOHEADER*>(base); }

// Gives back the lock that newDib left on the block; without it the returned DIB would stay
// locked.
void finish(HGLOBAL m) { GlobalUnlock(m); }

}  // namespace

// Needs just 40 readable bytes, not a header that DibView approves, so it also answers for DIBs
// that the conversions refuse. Null or a shorter block gives 0.
int DibWidth(HGLOBAL dib) {
    DibView v(dib);
    return v.base && v.size >= 40 ? v.hdr.biWidth : 0;
}

// A negative height is returned with its sign.
int DibHeight(HGLOBAL dib) {
    DibView v(dib);
    return v.base && v.size >= 40 ? v.hdr.biHeight : 0;
}

int DibBitCount(HGLOBAL dib) {
    DibView v(dib);
    return v.base && v.size >= 40 ? v.hdr.biBitCount : 0;
}

// A nonzero biClrUsed wins over the depth. Otherwise 1, 4 and 8 bits mean 2, 16 and 256 entries,
// and deeper pixels have no table. The copy lets the header lie at an unaligned address.
int DibNumColors(const void* header) {
    if (!header) return 0;
    BITMAPINFOHEADER h;
    std::memcpy(&h, header, sizeof h);
    if (h.biClrUsed) return static_cast<int>(h.biClrUsed);
    if (h.biBitCount == 1 || h.biBitCount == 4 || h.biBitCount == 8) return 1 << h.biBitCount;
    return 0;
}

// Steps over the header by its own biSize, then over the table. An 8-bit DIB with biClrUsed 0 has
// its pixels at 40 + 1024 = 1064. The pointer shares the header's memory, so it is valid only as
// long as that memory stays locked.
BYTE* DibBits(const void* header) {
    if (!header) return nullptr;
    BITMAPINFOHEADER h;
    std::memcpy(&h, header, sizeof h);
    return const_cast<BYTE*>(static_cast<const BYTE*>(header)) + h.biSize +
           4 * static_cast<std::size_t>(DibNumColors(header));
}

HPALETTE MakeDibPalette(HGLOBAL dib) {
    DibView v(dib);
    if (!v.headerOk) return nullptr;
    std::uint64_t n = v.ncolors > 256 ? 256 : v.ncolors;
    // Without a table, 24-bit pictures get the general palette below; 16- and 32-bit ones get
    // none.
    if (n == 0 && v.hdr.biBitCount != 24) return nullptr;
    // Four bytes hold the version and entry count, followed by four per entry.
    std::vector<BYTE> buf(4 + 4 * (n ? n : 256));
    auto* lp = reinterpret_cast<LOGPALETTE*>(buf.data());
    lp->palVersion = 0x300;
    if (n > 0) {
        lp->palNumEntries = static_cast<WORD>(n);
        for (std::uint64_t i = 0; i < n; ++i)
            lp->palPalEntry[i] = PALETTEENTRY{v.table[i].rgbRed, v.table[i].rgbGreen, v.table[i].rgbBlue, 0};
    } else {
        lp->palNumEntries = 256;
        // Spreads the entries over 8 reds, 8 greens and 4 blues. For k = 77 red is 32 * 5 = 160,
        // green 32 * 1 = 32 and blue 64 * 1 = 64; the last entry is (224, 224, 192).
        for (int k = 0; k < 256; ++k)
            lp->palPalEntry[k] = PALETTEENTRY{static_cast<BYTE>(32 * (k % 8)), static_cast<BYTE>(32 * ((k / 8) % 8)),
                                              static_cast<BYTE>(64 * (k / 64)), 0};
    }
    return CreatePalette(lp);
}

namespace {

// Shared by DrawDib and StretchDrawDib. A result of 0 means that the device context or the DIB was
// refused before anything was drawn.
int drawDibImpl(HDC dc, HGLOBAL dib, HPALETTE pal, int x, int y, int w, int h, bool stretch) {
    DibView v(dib);
    if (!dc || !v.gdiInfoFits()) return 0;
    HPALETTE old = nullptr;
    if (pal) {
        // The palette must be selected and realized before the drawing call for its colours to
        // apply. The previous one is put back afterwards, because the caller still owns pal and
        // may delete it.
        old = SelectPalette(dc, pal, FALSE);
        RealizePalette(dc);
    }
    // COLORONCOLOR drops surplus rows and columns when shrinking instead of combining them, which
    // would distort the colours.
    if (stretch) SetStretchBltMode(dc, COLORONCOLOR);
    else {
        // The passed w and h are ignored here; using the DIB's own size makes the copy one to one.
        w = v.W();
        h = v.H();
    }
    // gdiInfoFits checks the header and table but not the rows, so the number of bytes present is
    // passed along with the pixels.
    StretchDIBitsN(dc, x, y, w, h, 0, 0, v.W(), v.H(), v.bits, static_cast<std::size_t>(v.bitsAvail),
                   reinterpret_cast<const BITMAPINFO*>(v.base), DIB_RGB_COLORS, SRCCOPY);
    if (pal) SelectPalette(dc, old, FALSE);
    return 1;
}

int drawDdbImpl(HDC dc, HBITMAP bmp, HPALETTE pal, int x, int y, int w, int h, bool stretch) {
    if (!dc || !bmp) return 0;
    BITMAP bm{};
    if (!GetObject(bmp, sizeof bm, &bm)) return 0;
    // A device bitmap can be a blit source only while selected into a memory context, so one is
    // made for this call.
    HDC mem = CreateCompatibleDC(dc);
    if (!mem) return 0;
    HPALETTE old = nullptr, oldMem = nullptr;
    if (pal) {
        old = SelectPalette(dc, pal, FALSE);
        RealizePalette(dc);
        // The same palette goes into both contexts, so that source and target agree on what the
        // indexes mean.
        oldMem = SelectPalette(mem, pal, FALSE);
        RealizePalette(mem);
    }
    HGDIOBJ oldBm = SelectObject(mem, bmp);
    if (stretch) {
        SetStretchBltMode(dc, COLORONCOLOR);
        StretchBlt(dc, x, y, w, h, mem, 0, 0, bm.bmWidth, bm.bmHeight, SRCCOPY);
    } else {
        BitBlt(dc, x, y, bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
    }
    // The bitmap must leave the memory context before that is deleted: it belongs to the caller,
    // and a bitmap can be selected into just one context at a time.
    SelectObject(mem, oldBm);
    if (pal) {
        SelectPalette(mem, oldMem, FALSE);
        SelectPalette(dc, old, FALSE);
    }
    DeleteDC(mem);
    return 1;
}

}  // namespace

int DrawDib(HDC dc, HGLOBAL dib, HPALETTE pal, int x, int y) { return drawDibImpl(dc, dib, pal, x, y, 0, 0, false); }

int StretchDrawDib(HDC dc, HGLOBAL dib, HPALETTE pal, int x, int y, int w, int h) {
    return drawDibImpl(dc, dib, pal, x, y, w, h, true);
}

int DrawDdb(HDC dc, HBITMAP bmp, HPALETTE pal, int x, int y) { return drawDdbImpl(dc, bmp, pal, x, y, 0, 0, false); }

int StretchDrawDdb(HDC dc, HBITMAP bmp, HPALETTE pal, int x, int y, int w, int h) {
    return drawDdbImpl(dc, bmp, pal, x, y, w, h, true);
}

// ---- files ----------------------------------------------------------------------------------

int IsDibFile(const char* path) {
    HFILE f = _lopen(path, OF_READ);
    if (f == HFILE_ERROR) return 0;
    // 18 bytes are the 14-byte file header plus the size field that opens the information header.
    // A shorter file is rejected by the length test.
    BYTE buf[18] = {};
    UINT got = _lread(f, buf, sizeof buf);
    _lclose(f);
    if (got != sizeof buf || buf[0] != 'B' || buf[1] != 'M') return 0;
    // Puts the little-endian size together byte by byte, so bytes 40, 0, 0, 0 give 40 regardless
    // of alignment.
    DWORD size = buf[14] | (buf[15] << 8) | (buf[16] << 16) | (static_cast<DWORD>(buf[17]) << 24);
    return size == 40 || size == 12 ? 1 : 0;
}

namespace {

// A short read counts as failure, and a length of zero succeeds without touching the file.
bool readAll(HFILE f, void* buf, UINT n) { return n == 0 || _lread(f, buf, n) == n; }

// The information header and its later versions (with colour masks, with an
// alpha mask, V4, V5), which all begin with the 40-byte header.
bool isInfoHeaderSize(DWORD size) { return size == 40 || size == 52 || size == 56 || size == 108 || size == 124; }

// Red, green and blue masks that give the pixels of an uncompressed DIB.
bool plainMasks(WORD bits, const DWORD* masks) {
    // BI_RGB implies five bits per channel at 16 bits and eight at 32. Masks for 5-6-5 pixels
    // therefore fail, since dropping them would change how the pixels are read.
    if (bits == 16) return masks[0] == 0x7C00 && masks[1] == 0x03E0 && masks[2] == 0x001F;
    if (bits == 32) return masks[0] == 0xFF0000 && masks[1] == 0xFF00 && masks[2] == 0xFF;
    return false;
}

}  // namespace

// Starts at the current file position and returns an unlocked block with a 40-byte header and
// four-byte table entries, whichever header the file had. No pixels are in it yet; biSizeImage
// tells the caller how many bytes to add.
HGLOBAL ReadDibInfo(HFILE f) {
    if (f == HFILE_ERROR) return nullptr;
    // Notes the position, measures the file by seeking to its end, then returns to the start of
    // the headers.
    LONG start = _llseek(f, 0, 1);
    LONG fileSize = _llseek(f, 0, 2);
    if (start == HFILE_ERROR || fileSize == HFILE_ERROR || _llseek(f, start, 0) == HFILE_ERROR) return nullptr;
    BITMAPFILEHEADER fh{};
    if (!readAll(f, &fh, sizeof fh) || fh.bfType != BFT_BITMAP) return nullptr;
    DWORD hsize = 0;
    if (!readAll(f, &hsize, 4)) return nullptr;
    BITMAPINFOHEADER h{};
    bool core = false;
    if (hsize == 12) {
        BYTE rest[8];
        if (!readAll(f, rest, sizeof rest)) return nullptr;
        BITMAPCOREHEADER ch;
        ch.bcSize = 12;
        // The four size bytes were consumed already, so just the remaining eight of the 12-byte
        // header are copied in behind them.
        std::memcpy(reinterpret_cast<BYTE*>(&ch) + 4, rest, 8);
        h.biSize = 40;
        h.biWidth = ch.bcWidth;
        h.biHeight = ch.bcHeight;
        h.biPlanes = ch.bcPlanes;
        h.biBitCount = ch.bcBitCount;
        h.biCompression = BI_RGB;
        h.biXPelsPerMeter = h.biYPelsPerMeter = kDibResolution;
        // Remembered for the colour table, whose entries in this format have three bytes instead
        // of four.
        core = true;
    } else if (isInfoHeaderSize(hsize)) {
        // The later headers begin with the 40-byte one; what follows it is
        // passed over, and the colour table starts behind the whole header.
        h.biSize = 40;
        if (!readAll(f, reinterpret_cast<BYTE*>(&h) + 4, 36)) return nullptr;
        if (hsize > 40) {
            // Sized for the longest accepted header, 124 bytes. The shortest one beyond 40 is 52,
            // which leaves 12 bytes, exactly the three masks copied below.
            BYTE rest[124 - 40];
            if (!readAll(f, rest, hsize - 40)) return nullptr;
            if (h.biCompression == BI_BITFIELDS) {
                // These headers hold the colour masks. The packed DIB keeps
                // none: the masks of the plain layout mean BI_RGB, others
                // are refused.
                DWORD masks[3];
                std::memcpy(masks, rest, sizeof masks);
                if (!plainMasks(h.biBitCount, masks)) return nullptr;
                h.biCompression = BI_RGB;
            }
        }
    } else {
        return nullptr;
    }
    switch (h.biBitCount) {
        case 1: case 4: case 8: case 16: case 24: case 32: break;
        default: return nullptr;
    }
    // Requiring a positive height turns away top-down pictures, so later code can assume rows
    // stored from the bottom up.
    if (h.biClrUsed > 256 || h.biWidth <= 0 || h.biHeight <= 0 || h.biCompression > BI_BITFIELDS ||
        !modelPictureSizeOk(h.biWidth, h.biHeight))
        return nullptr;
    std::uint64_t s = dib_stride(h.biWidth, h.biBitCount) * static_cast<std::uint64_t>(h.biHeight);
    if (s > 0xFFFFFFFFu) return nullptr;
    bool compressed = h.biCompression == BI_RLE8 || h.biCompression == BI_RLE4;
    // For uncompressed pixels the file's own figure is replaced unless it equals stride times
    // height. A 24-bit picture of 3 x 2 has rows of 12 bytes, hence 24.
    if (h.biSizeImage == 0 || (!compressed && h.biSizeImage != s)) h.biSizeImage = static_cast<DWORD>(s);
    if (compressed) {
        // A compressed size cannot be derived from the dimensions, so it is capped by what follows
        // the pixel offset. In a file of 1000 bytes with offset 118, a claimed 5000 becomes 882.
        // This keeps LoadDibFile from allocating far more than the file can fill.
        std::int64_t after = static_cast<std::int64_t>(fileSize) - (fh.bfOffBits ? fh.bfOffBits : 0);
        if (after < 0) after = 0;
        if (h.biSizeImage > after) h.biSizeImage = static_cast<DWORD>(after);
    }
    int n = DibNumColors(&h);
    // Writes the implied count into the header, so the field matches the table that follows it.
    if (h.biClrUsed == 0) h.biClrUsed = static_cast<DWORD>(n);
    HGLOBAL m = GlobalAlloc(GHND, 40 + 4 * static_cast<SIZE_T>(n));
    if (!m) return nullptr;
    auto* base = static_cast<BYTE*>(GlobalLock(m));
    std::memcpy(base, &h, sizeof h);
    bool ok = true;
    for (int i = 0; i < n && ok; ++i) {
        BYTE e[4] = {0, 0, 0, 0};
        // Three-byte entries are widened to four, and the fourth byte is cleared for both kinds.
        ok = readAll(f, e, core ? 3 : 4);
        e[3] = 0;
        std::memcpy(base + 40 + 4 * i, e, 4);
    }
    GlobalUnlock(m);
    // An offset of 0 leaves the file right behind the table; otherwise the seek passes over a gap
    // between table and pixels. The block is already unlocked here, so it can be freed on failure.
    if (!ok || (fh.bfOffBits != 0 && _llseek(f, static_cast<LONG>(fh.bfOffBits), 0) == HFILE_ERROR)) {
        GlobalFree(m);
        return nullptr;
    }
    return m;
}

HGLOBAL LoadDibFile(const char* path) {
    HFILE f = _lopen(path, OF_READ);
    if (f == HFILE_ERROR) return nullptr;
    HGLOBAL m = ReadDibInfo(f);
    if (!m) {
        _lclose(f);
        return nullptr;
    }
    BITMAPINFOHEADER h;
    // Read back from the block because ReadDibInfo has corrected the size and colour count.
    std::memcpy(&h, GlobalLock(m), sizeof h);
    GlobalUnlock(m);
    std::uint64_t head = 40 + 4 * static_cast<std::uint64_t>(DibNumColors(&h));
    // The added bytes are zeroed, so a file that ends early still loads with its remaining pixels
    // at index or value 0. When growing fails the old block is still valid and has to be freed.
    HGLOBAL grown = GlobalReAlloc(m, static_cast<SIZE_T>(head + h.biSizeImage), GMEM_MOVEABLE | GMEM_ZEROINIT);
    if (!grown) {
        GlobalFree(m);
        _lclose(f);
        return nullptr;
    }
    // Growing may move the block or change its handle, so the base is fetched again from the new
    // one.
    m = grown;
    auto* base = static_cast<BYTE*>(GlobalLock(m));
    std::uint64_t left = h.biSizeImage;
    BYTE* p = base + head;
    while (left > 0) {
        // Limits a request to 1 GiB, which keeps the count clear of the error value and within a
        // signed 32-bit number.
        UINT chunk = left > 0x40000000u ? 0x40000000u : static_cast<UINT>(left);
        UINT got = _lread(f, p, chunk);
        if (got == 0 || got == static_cast<UINT>(HFILE_ERROR)) break;  // the rest stays 0
        p += got;
        left -= got;
    }
    GlobalUnlock(m);
    _lclose(f);
    return m;
}

int StoreDibFile(const char* path, HGLOBAL dib) {
    if (!path || !dib) return 0;
    // The block is stored as it is, header and table included, so its allocated size decides the
    // file length.
    std::uint64_t size = GlobalSize(dib);
    const BYTE* base = static_cast<const BYTE*>(GlobalLock(dib));
    if (!base || size < 40) {
        if (base) GlobalUnlock(dib);
        return 0;
    }
    BITMAPFILEHEADER fh{};
    fh.bfType = BFT_BITMAP;
    fh.bfSize = static_cast<DWORD>(size + 14);
    // 54 is the 14-byte file header plus the 40-byte DIB header. With 256 colours the pixels start
    // at 54 + 1024 = 1078.
    fh.bfOffBits = static_cast<DWORD>(54 + 4 * static_cast<std::uint64_t>(DibNumColors(base)));
    // Written beside the target and renamed over it when complete.
    win32::ReplacementFile file(path);
    bool ok = file.ok();
    if (ok) {
        HFILE f = win32::hfile_from_fd(file.dup_fd());
        ok = f != HFILE_ERROR;
        if (ok) {
            ok = _lwrite(f, reinterpret_cast<const char*>(&fh), sizeof fh) == sizeof fh;
            std::uint64_t done = 0;
            while (ok && done < size) {
                UINT chunk = size - done > 0x40000000u ? 0x40000000u : static_cast<UINT>(size - done);
                ok = _lwrite(f, reinterpret_cast<const char*>(base + done), chunk) == chunk;
                done += chunk;
            }
            // Closing comes before the commit and its failure counts too, because a write error
            // may surface only then.
            if (_lclose(f) == HFILE_ERROR) ok = false;
        }
        ok = ok && file.commit();
    }
    GlobalUnlock(dib);
    return ok ? 1 : 0;
}

// ---- device bitmaps ---------------------------------------------------------------------------

HBITMAP DdbFromDib(HGLOBAL dib, HPALETTE pal) {
    DibView v(dib);
    if (!v.gdiInfoFits()) return nullptr;
    HDC screen = GetDC(nullptr);
    HPALETTE old = nullptr;
    if (pal && screen) {
        // Realized before the bitmap is filled, so that the conversion of the DIB's colours can
        // use this palette.
        old = SelectPalette(screen, pal, FALSE);
        RealizePalette(screen);
    }
    HBITMAP bm = CreateCompatibleBitmap(screen, v.W(), v.H());
    // Zero scan lines means the transfer failed; the bitmap is then deleted so that no unfilled
    // one is returned.
    if (bm && !SetDIBitsN(screen, bm, 0, static_cast<UINT>(v.H()), v.bits, static_cast<std::size_t>(v.bitsAvail),
                          reinterpret_cast<const BITMAPINFO*>(v.base), DIB_RGB_COLORS)) {
        DeleteObject(bm);
        bm = nullptr;
    }
    // The old palette goes back before the screen context is released, since that context is
    // shared.
    if (pal && screen) SelectPalette(screen, old, FALSE);
    if (screen) ReleaseDC(nullptr, screen);
    return bm;
}

// Works in two passes: GetDIBits without a pixel buffer completes the header, then the block is
// enlarged and a second call fetches table and pixels. The result stays null until that second
// call has delivered rows. A bits value of 0 takes the bitmap's own depth.
HGLOBAL DibFromDdb(HBITMAP bmp, HPALETTE pal, int bits, DWORD compression) {
    if (!bmp) return nullptr;
    BITMAP bm{};
    if (!GetObject(bmp, sizeof bm, &bm)) return nullptr;
    if (bits == 0) bits = bm.bmPlanes * bm.bmBitsPixel;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return nullptr;
    if (!modelPictureSizeOk(bm.bmWidth, bm.bmHeight)) return nullptr;
    int n = bits <= 8 ? 1 << bits : 0;
    HGLOBAL m = GlobalAlloc(GHND, 40 + 4 * static_cast<SIZE_T>(n));
    if (!m) return nullptr;
    auto* base = static_cast<BYTE*>(GlobalLock(m));
    BITMAPINFOHEADER h{};
    h.biSize = 40;
    h.biWidth = bm.bmWidth;
    h.biHeight = bm.bmHeight;
    h.biPlanes = 1;
    h.biBitCount = static_cast<WORD>(bits);
    h.biCompression = compression;
    h.biXPelsPerMeter = h.biYPelsPerMeter = kDibResolution;
    h.biClrUsed = static_cast<DWORD>(n);
    std::memcpy(base, &h, sizeof h);
    HDC screen = GetDC(nullptr);
    HPALETTE usePal = pal ? pal : static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE));
    // Without a caller's palette the stock default is selected, so there is a previous palette to
    // restore in both cases.
    HPALETTE old = screen ? SelectPalette(screen, usePal, FALSE) : nullptr;
    if (screen) RealizePalette(screen);
    GetDIBits(screen, bmp, 0, static_cast<UINT>(bm.bmHeight), nullptr, reinterpret_cast<BITMAPINFO*>(base),
              DIB_RGB_COLORS);
    std::memcpy(&h, base, sizeof h);
    HGLOBAL result = nullptr;
    if (h.biSizeImage == 0) h.biSizeImage = static_cast<DWORD>(dib_stride(h.biWidth, bits) * h.biHeight);
    if (compression == BI_RGB) {
        h.biSizeImage = static_cast<DWORD>(dib_stride(h.biWidth, bits) * h.biHeight);
        std::memcpy(base, &h, sizeof h);
        GlobalUnlock(m);
        // If this fails, m still names the small block, which the common exit frees. After success
        // the base pointer is stale and must be locked anew.
        HGLOBAL grown = GlobalReAlloc(m, 40 + 4 * static_cast<SIZE_T>(n) + h.biSizeImage, GMEM_MOVEABLE);
        if (grown) {
            m = grown;
            base = static_cast<BYTE*>(GlobalLock(m));
            int rows = GetDIBits(screen, bmp, 0, static_cast<UINT>(bm.bmHeight), base + 40 + 4 * n,
                                 reinterpret_cast<BITMAPINFO*>(base), DIB_RGB_COLORS);
            GlobalUnlock(m);
            if (rows > 0) result = m;
        }
    } else {
        GlobalUnlock(m);  // compressed formats are refused
    }
    if (screen) {
        SelectPalette(screen, old, FALSE);
        ReleaseDC(nullptr, screen);
    }
    // Single exit for failures: the palette is restored and the screen released by now, and m is
    // unlocked on the paths that lead here.
    if (!result) GlobalFree(m);
    return result;
}

// Copies bytes without looking at the format, so compressed DIBs are duplicated as they are. The
// copy is independent and comes back unlocked; the source is locked just for the duration.
HGLOBAL DuplicateDib(HGLOBAL mem) {
    if (!mem) return nullptr;
    SIZE_T size = GlobalSize(mem);
    const void* src = GlobalLock(mem);
    if (!src) return nullptr;
    HGLOBAL m = GlobalAlloc(GMEM_MOVEABLE, size);
    if (m) {
        std::memcpy(GlobalLock(m), src, size);
        GlobalUnlock(m);
    }
    GlobalUnlock(mem);
    return m;
}

// ---- pixel operations ---------------------------------------------------------------------------

HGLOBAL CutDib(HGLOBAL dib, int x, int y, int w, int h) {
    DibView v(dib);
    if (!v.uncompressed() || !v.depthIs(1, 4, 8, 24)) return nullptr;
    // The sums are made in 64 bits, since x + w near the int limit would overflow and could pass
    // the test.
    if (x < 0 || y < 0 || w < 1 || h < 1 || static_cast<std::int64_t>(x) + w > v.W() ||
        static_cast<std::int64_t>(y) + h > v.H())
        return nullptr;
    const int bits = v.hdr.biBitCount;
    BYTE* base = nullptr;
    HGLOBAL m = dibint::newDib(w, h, bits, static_cast<int>(v.ncolors), &base);
    if (!m) return nullptr;
    auto* nh = hdrOf(base);
    nh->biXPelsPerMeter = v.hdr.biXPelsPerMeter;
    nh->biYPelsPerMeter = v.hdr.biYPelsPerMeter;
    std::memcpy(base + 40, v.table, 4 * v.ncolors);
    std::uint64_t stride = dib_stride(w, bits);
    BYTE* dst = base + 40 + 4 * v.ncolors;
    for (int j = 0; j < h; ++j) {
        // Row 0 is the first in memory, which is the bottom of the picture, so y counts upward
        // from the bottom edge.
        const BYTE* src = v.row(y + j);
        // Goes pixel by pixel because x may begin inside a byte: with 1-bit pixels and x = 3,
        // source bit 4 has to move to bit 7 of the first target byte.
        for (int i = 0; i < w; ++i) dibint::copyPixel(src, x + i, dst + stride * j, i, bits);
    }
    finish(m);
    return m;
}

HGLOBAL UnpackRleDib(HGLOBAL dib) {
    DibView v(dib);
    if (!v.headerOk) return nullptr;
    const bool rle8 = v.hdr.biCompression == BI_RLE8 && v.hdr.biBitCount == 8;
    const bool rle4 = v.hdr.biCompression == BI_RLE4 && v.hdr.biBitCount == 4;
    if (!rle8 && !rle4) return nullptr;
    const int bits = v.hdr.biBitCount;
    const int W = v.W(), H = v.H();
    BYTE* base = nullptr;
    HGLOBAL m = dibint::newDib(W, H, bits, static_cast<int>(v.ncolors), &base);
    if (!m) return nullptr;
    std::memcpy(base + 40, v.table, 4 * v.ncolors);
    auto* nh = hdrOf(base);
    nh->biXPelsPerMeter = v.hdr.biXPelsPerMeter;
    nh->biYPelsPerMeter = v.hdr.biYPelsPerMeter;
    BYTE* out = base + 40 + 4 * v.ncolors;
    const std::uint64_t stride = dib_stride(W, bits);
    const BYTE* p = v.bits;
    const BYTE* end = v.bits + v.bitsAvail;
    std::int64_t x = 0, y = 0;
    auto put = [&](unsigned value) {
        // Pixels outside the picture are dropped, but x still advances, so an overlong run is cut
        // at the edge instead of continuing in the next row.
        if (x >= 0 && x < W && y >= 0 && y < H) dibint::putIndex(out + stride * y, x, bits, value);
        ++x;
    };
    bool bad = false;
    while (y < H) {
        if (p == end) break;  // ends between codes: the rest stays 0
        if (end - p < 2) {
            bad = true;
            break;
        }
        unsigned count = p[0], value = p[1];
        p += 2;
        if (count > 0) {
            for (unsigned i = 0; i < count; ++i)
                put(rle8 ? value : ((i & 1) ? (value & 0x0F) : (value >> 4)));
            continue;
        }
        // A zero count makes the second byte a command: 0 ends the row, 1 ends the picture, 2
        // moves the position, and larger values announce that many literal pixels.
        if (value == 0) {
            x = 0;
            ++y;
        } else if (value == 1) {
            break;
        } else if (value == 2) {
            if (end - p < 2) {
                bad = true;
                break;
            }
            // The move skips pixels without writing them, so they keep the 0 of the new block.
            x += p[0];
            y += p[1];
            p += 2;
        } else {
            // Literal data is padded to an even length. Five 4-bit pixels take 3 bytes and occupy
            // 4.
            std::size_t bytes = rle8 ? value : (value + 1) / 2;
            std::size_t padded = (bytes + 1) & ~std::size_t{1};
            if (static_cast<std::size_t>(end - p) < bytes) {
                bad = true;
                break;
            }
            for (unsigned i = 0; i < value; ++i) put(rle8 ? p[i] : ((i & 1) ? (p[i / 2] & 0x0F) : (p[i / 2] >> 4)));
            // The final run may lack its padding byte; stepping by the unpadded length then keeps
            // p from passing end, on which the remaining-length tests depend.
            p += static_cast<std::size_t>(end - p) < padded ? bytes : padded;
        }
    }
    finish(m);
    if (bad) {
        GlobalFree(m);
        return nullptr;
    }
    return m;
}

namespace {
// The weights add up to 256, so white stays 255 and equal channels keep their value. Pure red
// gives 77 * 255 / 256 = 76.
inline BYTE grey(unsigned r, unsigned g, unsigned b) { return static_cast<BYTE>((77 * r + 151 * g + 28 * b) / 256); }
}  // namespace

HGLOBAL DibToGray(HGLOBAL dib) {
    DibView v(dib);
    if (!v.uncompressed()) return nullptr;
    // For palette pictures it is enough to grey the table of a copy; the pixel indexes and the
    // depth stay the same.
    if (v.depthIs(1, 4, 8)) {
        HGLOBAL m = DuplicateDib(dib);
        if (!m) return nullptr;
        DibView c(m);
        for (std::uint64_t i = 0; i < c.ncolors; ++i) {
            BYTE g = grey(c.table[i].rgbRed, c.table[i].rgbGreen, c.table[i].rgbBlue);
            c.table[i].rgbRed = c.table[i].rgbGreen = c.table[i].rgbBlue = g;
        }
        return m;
    }
    if (!v.depthIs(24)) return nullptr;
    BYTE* base = nullptr;
    HGLOBAL m = dibint::newDib(v.W(), v.H(), 8, 256, &base);
    if (!m) return nullptr;
    for (int i = 0; i < 256; ++i) {
        // Entry i is grey level i, so the brightness computed for a pixel serves directly as its
        // index.
        RGBQUAD q{static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i), 0};
        std::memcpy(base + 40 + 4 * i, &q, 4);
    }
    const std::uint64_t stride = dib_stride(v.W(), 8);
    BYTE* out = base + 40 + 1024;
    for (int y = 0; y < v.H(); ++y) {
        const BYTE* s = v.row(y);
        for (int x = 0; x < v.W(); ++x) out[stride * y + x] = grey(s[3 * x + 2], s[3 * x + 1], s[3 * x]);
    }
    finish(m);
    return m;
}

HGLOBAL HalveDib(HGLOBAL dib) {
    DibView v(dib);
    // Below 2 pixels in either direction, halving would give a side of zero.
    if (!v.uncompressed() || !v.depthIs(1, 4, 8, 24) || v.W() < 2 || v.H() < 2) return nullptr;
    const int bits = v.hdr.biBitCount, w = v.W() / 2, h = v.H() / 2;
    BYTE* base = nullptr;
    HGLOBAL m = dibint::newDib(w, h, bits, static_cast<int>(v.ncolors), &base);
    if (!m) return nullptr;
    auto* nh = hdrOf(base);
    nh->biClrImportant = static_cast<DWORD>(v.ncolors);
    nh->biXPelsPerMeter = v.hdr.biXPelsPerMeter;
    nh->biYPelsPerMeter = v.hdr.biYPelsPerMeter;
    std::memcpy(base + 40, v.table, 4 * v.ncolors);
    const std::uint64_t stride = dib_stride(w, bits);
    BYTE* out = base + 40 + 4 * v.ncolors;
    // Keeps the even columns of even rows and does no averaging, so the indexes remain valid for
    // the copied table. A 5 x 5 picture becomes 2 x 2 from rows and columns 0 and 2.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) dibint::copyPixel(v.row(2 * y), 2 * x, out + stride * y, x, bits);
    finish(m);
    return m;
}

namespace {

// One step up in depth: from `from` bits to `to` bits with `colours` entries.
HGLOBAL raiseDepth(HGLOBAL dib, int from, int to, int colours) {
    DibView v(dib);
    if (!v.uncompressed() || !v.depthIs(from)) return nullptr;
    BYTE* base = nullptr;
    HGLOBAL m = dibint::newDib(v.W(), v.H(), to, colours, &base);
    if (!m) return nullptr;
    auto* nh = hdrOf(base);
    nh->biXPelsPerMeter = v.hdr.biXPelsPerMeter;
    nh->biYPelsPerMeter = v.hdr.biYPelsPerMeter;
    // A source may list more colours than its depth can address, so the copy is limited to the new
    // table. Where it lists fewer, the remaining entries stay black.
    std::uint64_t keep = v.ncolors < static_cast<std::uint64_t>(colours) ? v.ncolors : static_cast<std::uint64_t>(colours);
    if (colours > 0) {
        nh->biClrImportant = static_cast<DWORD>(v.ncolors);
        std::memcpy(base + 40, v.table, 4 * keep);
    }
    const std::uint64_t stride = dib_stride(v.W(), to);
    BYTE* out = base + 40 + 4 * static_cast<std::uint64_t>(colours);
    for (int y = 0; y < v.H(); ++y) {
        const BYTE* s = v.row(y);
        BYTE* d = out + stride * y;
        for (int x = 0; x < v.W(); ++x) {
            unsigned idx = dibint::getIndex(s, x, from);
            if (to == 24) {
                // A pixel may hold an index beyond a short table; it becomes black instead of
                // reading past the table into the pixels.
                RGBQUAD q = idx < v.ncolors ? v.table[idx] : RGBQUAD{0, 0, 0, 0};
                d[3 * x] = q.rgbBlue;
                d[3 * x + 1] = q.rgbGreen;
                d[3 * x + 2] = q.rgbRed;
            } else {
                dibint::putIndex(d, x, to, idx);
            }
        }
    }
    finish(m);
    return m;
}

}  // namespace

// The second step is not run if the first fails, and the intermediate is freed whether or not the
// second succeeds. The second step must therefore return a new block, not the one it was given.
HGLOBAL dibint::chain(HGLOBAL dib, HGLOBAL (*first)(HGLOBAL), HGLOBAL (*second)(HGLOBAL)) {
    HGLOBAL mid = first(dib);
    if (!mid) return nullptr;
    HGLOBAL r = second(mid);
    GlobalFree(mid);
    return r;
}

// Index values are kept and the table is extended, so a pixel with index 1 still shows entry 1.
HGLOBAL Dib1To4(HGLOBAL dib) { return raiseDepth(dib, 1, 4, 16); }
HGLOBAL Dib4To8(HGLOBAL dib) { return raiseDepth(dib, 4, 8, 256); }
HGLOBAL Dib8To24(HGLOBAL dib) { return raiseDepth(dib, 8, 24, 0); }
HGLOBAL Dib1To8(HGLOBAL dib) { return dibint::chain(dib, Dib1To4, Dib4To8); }
// Climbs through 4 and 8 bits, and the colours are looked up just in the final step. The nested
// chains free both intermediate DIBs.
HGLOBAL Dib1To24(HGLOBAL dib) { return dibint::chain(dib, Dib1To8, Dib8To24); }
HGLOBAL Dib4To24(HGLOBAL dib) { return dibint::chain(dib, Dib4To8, Dib8To24); }

WORD ToolkitConstant() { return 4096; }
