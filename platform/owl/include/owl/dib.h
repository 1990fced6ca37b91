// TDib: a device-independent bitmap held in memory as one block laid out like
// a packed DIB: a 40-byte BITMAPINFOHEADER, the three masks (BI_BITFIELDS)
// or the colour table, then the rows, bottom-up, uncompressed, each padded to
// 4 bytes. 1, 2, 4, 8, 16, 24 and 32 bits per pixel.
//
// Construction never throws: a picture that cannot be made (bad size or depth,
// the pixel cap, memory short, an unreadable file) is not OK and holds no
// memory. Every picture has a handle that no other picture has had or will
// have while the process runs.
#pragma once

#include <cstddef>
#include <cstdint>

#include "owl/color.h"
#include "owl/geometry.h"
#include "win32/gdi.h"
#include "win32/types.h"

class TBitmap;
class TClipboard;
class TPalette;

class TDib {
public:
    // A black picture. At 1 to 8 bits the table has 2^bits black entries;
    // 16 bits are 5-5-5 and 32 bits B, G, R, x (BI_RGB).
    TDib(int width, int height, int bitsPixel);
    // With a colour table of numColors entries (at most 2^bits at 1 to 8 bits,
    // at most 256 at 24 bits; ignored at 16 and 32 bits). colors may be null
    // for a black table of that length.
    TDib(int width, int height, int bitsPixel, const RGBQUAD* colors, int numColors);
    // For a caller that writes the pixels of every row before the picture is
    // read: the pixel bytes are not cleared and hold whatever the memory held
    // (an earlier picture's pixels, say). Header and row padding are as for
    // the black picture; at 1 to 8 bits the table has 2^bits black entries.
    struct TUnsetPixels {};
    static constexpr TUnsetPixels UnsetPixels{};
    TDib(int width, int height, int bitsPixel, TUnsetPixels);
    // Takes over `block`, a block of the layer's big blocks
    // (win32::big_block_alloc) of `bytes` bytes laid out as a packed 24-bit
    // DIB of width x height without a colour table: 40 bytes of room for the
    // header, then the rows, bottom-up, each padded to 4 bytes. The rows are
    // kept as they are (padding is cleared); the picture frees the block. A
    // block of any other size is freed at once and the picture is not OK.
    struct TTakeBlock {};
    static constexpr TTakeBlock TakeBlock{};
    TDib(BYTE* block, std::size_t bytes, int width, int height, TTakeBlock);
    // 16 or 32 bits with BI_BITFIELDS masks.
    TDib(int width, int height, int bitsPixel, DWORD redMask, DWORD greenMask, DWORD blueMask);
    // A packed DIB of `size` bytes (info header of any accepted size, table or
    // masks, rows); compressed and top-down data are decoded.
    TDib(const void* packedDib, std::size_t size);
    // A copy of the packed DIB in a global memory block (the clipboard's form).
    explicit TDib(HGLOBAL packedDib);
    // A BMP file.
    explicit TDib(const char* fileName);
    // A copy of the clipboard's picture: its CF_DIB at the depth it was put,
    // else its CF_BITMAP. Not OK when the clipboard is not open or holds no
    // picture (text counts as none).
    explicit TDib(const TClipboard& clipboard);
    // The pixels of a bitmap at its own depth; at 8 bits and less the table
    // comes from the palette when one is given.
    explicit TDib(const TBitmap& bitmap, const TPalette* palette = nullptr);
    // A deep copy (rows are copied as stride x height bytes); the copy has a
    // handle of its own.
    TDib(const TDib& other);
    // Of `other`'s form, header and table, with the pixels unset as above and
    // the row padding cleared: for a caller that writes every row's pixels.
    TDib(const TDib& other, TUnsetPixels);
    TDib& operator=(const TDib&) = delete;
    virtual ~TDib();

    bool IsOK() const { return Block != nullptr; }
    // Non-zero and unique for the life of the process, also for pictures that
    // are not OK.
    HANDLE Handle() const { return Id; }

    int Width() const;
    int Height() const;
    TSize Size() const { return TSize(Width(), Height()); }
    int BitsPixel() const;
    DWORD Compression() const;  // BI_RGB or BI_BITFIELDS
    DWORD SizeImage() const;    // Pitch() x Height()
    int Pitch() const;          // bytes per row
    int NumScans() const { return Height(); }
    int StartScan() const { return 0; }
    UINT Usage() const;  // DIB_RGB_COLORS
    // biClrUsed, or 2^bits when that is 0 at 1 to 8 bits; at 24 bits only
    // biClrUsed; always 0 at 16 and 32 bits.
    int NumColors() const;

    BITMAPINFO* GetInfo() { return reinterpret_cast<BITMAPINFO*>(Block); }
    const BITMAPINFO* GetInfo() const { return reinterpret_cast<const BITMAPINFO*>(Block); }
    BITMAPINFOHEADER* GetInfoHeader() { return reinterpret_cast<BITMAPINFOHEADER*>(Block); }
    const BITMAPINFOHEADER* GetInfoHeader() const { return reinterpret_cast<const BITMAPINFOHEADER*>(Block); }
    // The colour table (NumColors() entries), or null when there is none.
    RGBQUAD* GetColors();
    const RGBQUAD* GetColors() const;
    // Red, green and blue masks of a BI_BITFIELDS picture; null otherwise.
    const DWORD* Masks() const;
    void* GetBits() { return Bits; }
    const void* GetBits() const { return Bits; }
    // Start of memory row `row` (0 is the bottom row), or null outside.
    BYTE* GetRow(int row);
    const BYTE* GetRow(int row) const;

    // Table entry `index`; black outside the table.
    TColor GetColor(int index) const;
    // Sets table entry `index`; ignored outside the table.
    void SetColor(int index, const TColor& color);

    // Bytes of the whole block at GetInfo(): header, masks or table, rows.
    std::size_t PackedSize() const { return BlockSize; }

    // A BMP file: 14 + 40 bytes, masks or table, rows; biSizeImage set. The
    // file is written beside its target and renamed over it when complete.
    bool WriteFile(const char* fileName) const;
    // The same BMP bytes written to the open file `fd` at its position.
    bool WriteTo(int fd) const;

    // Puts the picture on the open clipboard as CF_DIB. The clipboard takes
    // the memory over: on success this picture is left empty (not OK); on
    // failure it is unchanged.
    bool ToClipboard(TClipboard& clipboard);

private:
    // `zero`: the pixels are cleared too, not only header, table and padding.
    // `given`: a big block of `givenBytes` to use instead of a new one (taken
    // over, freed when it does not fit); its pixels are left as they are.
    bool Allocate(int width, int height, int bitsPixel, DWORD compression, int numColors, bool zero = true,
                  BYTE* given = nullptr, std::size_t givenBytes = 0);
    bool InitFromImage(const void* image);  // a decoded win32::DibImage
    bool InitFromGlobal(HGLOBAL packedDib);
    bool InitFromBitmap(HBITMAP bitmap, const TPalette* palette);
    BITMAPINFOHEADER HeaderAsMade() const;
    void Free();
    // Takes other's form, header and table, and its pixels when `pixels`.
    void CopyFrom(const TDib& other, bool pixels);

    BYTE* Block = nullptr;  // header, masks or table, rows
    std::size_t BlockSize = 0;
    BYTE* Bits = nullptr;
    // The geometry as made; the header in the block is for callers to read.
    int W = 0, H = 0, Bpp = 0;
    std::size_t Stride = 0;
    int TableEntries = 0;  // entries stored after the header
    bool BitFields = false;
    HANDLE Id;
};
