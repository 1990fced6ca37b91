/*
 * Holds a picture as one packed DIB block: header, then colour masks or table, then the rows from
 * the bottom up. Constructors start from a size, memory, a file, a bitmap, the clipboard or
 * another picture; Allocate or CopyFrom gets the block and sets the members that describe it. A
 * failed construction reports nothing and leaves the object without a block, which methods such as
 * GetRow and WriteTo test for. Callers can edit the header in the block, so files and the
 * clipboard get one rebuilt from the members.
 */
#include "owl/dib.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <string>

#include "owl/clipboar.h"
#include "owl/gdiobjec.h"
#include "win32/dib.h"
#include "win32/gdi.h"
#include "win32/memory.h"
#include "win32/files.h"

namespace {

// Large pictures live in the layer's big blocks: a freed one serves the next
// picture of about its size without new page faults.
BYTE* alloc_block(std::size_t bytes, bool zero) { return static_cast<BYTE*>(win32::big_block_alloc(bytes, zero)); }
void free_block(BYTE* block, std::size_t bytes) { win32::big_block_free(block, bytes); }

// Clears the bytes after each row's pixels up to the next row.
void clear_row_padding(BYTE* rows, std::size_t stride, int width, int bitsPixel, int height) {
    // Width 3 at 24 bits uses 9 bytes of a 12-byte row, so 3 are cleared. Spare bits inside the
    // last used byte are left alone, as at width 5 and 1 bit.
    const std::size_t used = (static_cast<std::size_t>(width) * static_cast<std::size_t>(bitsPixel) + 7) / 8;
    if (stride <= used) return;
    for (int y = 0; y < height; ++y) std::memset(rows + static_cast<std::size_t>(y) * stride + used, 0, stride - used);
}

// Picture handles carry a tag in their high bits so that they never equal a
// GDI handle value; the low bits count up from 1 and are never reused.
constexpr std::uint64_t kHandleTag = 0x7D1B000000000000ull;
std::atomic<std::uint64_t> next_picture_id{1};

HANDLE new_picture_handle() {
    // Relaxed order is enough, as only the uniqueness of the number matters. The first picture
    // gets 0x7D1B000000000001; the tag stays readable as long as the count fits in the 48 bits
    // below it.
    std::uint64_t n = next_picture_id.fetch_add(1, std::memory_order_relaxed);
    return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(kHandleTag | n));
}

bool depth_ok(int bpp) {
    return bpp == 1 || bpp == 2 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32;
}

constexpr std::size_t kHeaderBytes = sizeof(BITMAPINFOHEADER);
constexpr std::size_t kMaskBytes = 3 * sizeof(DWORD);

}  // namespace

// ---- construction ------------------------------------------------------------

bool TDib::Allocate(int width, int height, int bitsPixel, DWORD compression, int numColors, bool zero, BYTE* given,
                    std::size_t givenBytes) {
    // A given block is this picture's from here on, whatever happens.
    struct GivenGuard {
        // A reference to the given parameter, so setting given to null further down disarms the
        // guard once the block has been taken.
        BYTE*& block;
        std::size_t bytes;
        ~GivenGuard() {
            if (block) free_block(block, bytes);
        }
    } guard{given, givenBytes};
    if (!picture_size_ok(width, height) || !depth_ok(bitsPixel)) return false;
    if (compression != BI_RGB && compression != BI_BITFIELDS) return false;
    if (compression == BI_BITFIELDS && bitsPixel != 16 && bitsPixel != 32) return false;

    // Table: at 1 to 8 bits numColors entries (0 = the full 2^bits), at 24 bits
    // numColors entries, none at 16 and 32 bits.
    int entries = 0;
    DWORD clrUsed = 0;
    if (bitsPixel <= 8) {
        // At 8 bits, 0 colours makes 256 entries and leaves biClrUsed 0, while 16 colours sets
        // both to 16.
        int full = 1 << bitsPixel;
        if (numColors < 0 || numColors > full) return false;
        entries = numColors == 0 ? full : numColors;
        clrUsed = static_cast<DWORD>(numColors);
    } else if (bitsPixel == 24) {
        if (numColors < 0 || numColors > 256) return false;
        entries = numColors;
        clrUsed = static_cast<DWORD>(numColors);
    }

    // The sizes are worked out in 64 bits, so the test below sees the true values before they are
    // narrowed. biSizeImage has only 32 bits, hence the limit on image.
    const std::uint64_t stride = dib_stride(width, bitsPixel);
    const std::uint64_t image = stride * static_cast<std::uint64_t>(height);
    const std::uint64_t table = compression == BI_BITFIELDS ? kMaskBytes : static_cast<std::uint64_t>(entries) * 4;
    const std::uint64_t total = kHeaderBytes + table + image;
    if (image > UINT32_MAX || total > SIZE_MAX) return false;

    const std::size_t bytes = static_cast<std::size_t>(total);
    BYTE* block = nullptr;
    if (given) {
        // A given block must have exactly the computed size: 10x2 at 24 bits has rows of 32 bytes,
        // so 40 + 64 = 104. A mismatch returns with the guard still armed, which frees the block.
        if (givenBytes != bytes) return false;
        block = given;
        given = nullptr;
        zero = false;
    } else {
        // One attempt: callers that want more attempts retry the construction.
        block = win32::try_alloc([bytes, zero]() { return alloc_block(bytes, zero); }, 1, bytes);
    }
    if (!block) return false;
    // A block that was not cleared may hold old data. Header, table and row padding are zeroed
    // here, but the pixels stay as they are: the caller fills them next or, with a given block,
    // has done so already.
    if (!zero) {
        const std::size_t head = kHeaderBytes + static_cast<std::size_t>(table);
        std::memset(block, 0, head);
        clear_row_padding(block + head, static_cast<std::size_t>(stride), width, bitsPixel, height);
    }

    // Nothing can fail from here on, so a refused call leaves the members alone. A block already
    // held is not freed, which makes Allocate a step for pictures that have none.
    Block = block;
    BlockSize = bytes;
    Bits = block + kHeaderBytes + table;
    W = width;
    H = height;
    Bpp = bitsPixel;
    Stride = static_cast<std::size_t>(stride);
    TableEntries = entries;
    BitFields = compression == BI_BITFIELDS;

    BITMAPINFOHEADER* h = GetInfoHeader();
    h->biSize = kHeaderBytes;
    h->biWidth = width;
    h->biHeight = height;
    h->biPlanes = 1;
    h->biBitCount = static_cast<WORD>(bitsPixel);
    h->biCompression = compression;
    h->biSizeImage = static_cast<DWORD>(image);
    h->biClrUsed = clrUsed;
    h->biClrImportant = 0;
    return true;
}

void TDib::Free() {
    free_block(Block, BlockSize);
    Block = nullptr;
    BlockSize = 0;
    Bits = nullptr;
    W = H = Bpp = 0;
    Stride = 0;
    TableEntries = 0;
    BitFields = false;
}

TDib::TDib(int width, int height, int bitsPixel) : Id(new_picture_handle()) {
    Allocate(width, height, bitsPixel, BI_RGB, 0);
}

TDib::TDib(int width, int height, int bitsPixel, TUnsetPixels) : Id(new_picture_handle()) {
    Allocate(width, height, bitsPixel, BI_RGB, 0, false);
}

// Takes over a 24-bit picture that was laid out with room for the header in front. The block must
// come from the big-block allocator, since Free hands it back there, and the caller loses it even
// when the size is refused.
TDib::TDib(BYTE* block, std::size_t bytes, int width, int height, TTakeBlock) : Id(new_picture_handle()) {
    Allocate(width, height, 24, BI_RGB, 0, false, block, bytes);
}

TDib::TDib(int width, int height, int bitsPixel, const RGBQUAD* colors, int numColors)
    : Id(new_picture_handle()) {
    // These depths have no table, so GetColors() would be null in the copy below.
    if (bitsPixel == 16 || bitsPixel == 32) numColors = 0;
    if (!Allocate(width, height, bitsPixel, BI_RGB, numColors)) return;
    if (colors && numColors > 0) std::memcpy(GetColors(), colors, static_cast<std::size_t>(numColors) * 4);
}

TDib::TDib(int width, int height, int bitsPixel, DWORD redMask, DWORD greenMask, DWORD blueMask)
    : Id(new_picture_handle()) {
    if (!Allocate(width, height, bitsPixel, BI_BITFIELDS, 0)) return;
    DWORD masks[3] = {redMask, greenMask, blueMask};
    std::memcpy(Block + kHeaderBytes, masks, kMaskBytes);
}

bool TDib::InitFromImage(const void* p) {
    const auto& img = *static_cast<const win32::DibImage*>(p);
    const int bpp = img.bpp();
    const DWORD compression = img.header.biCompression == BI_BITFIELDS ? BI_BITFIELDS : BI_RGB;
    // The table is cut to what the depth can address, so 20 colours at 4 bits become 16; Allocate
    // would refuse the larger count. An image of 8 bits or less that brings no colours gets a full
    // table of zeros.
    int n = 0;
    if (bpp <= 8)
        n = static_cast<int>(std::min<std::size_t>(img.colors.size(), std::size_t{1} << bpp));
    else if (bpp == 24)
        n = static_cast<int>(std::min<std::size_t>(img.colors.size(), 256));
    if (!Allocate(img.width(), img.height(), bpp, compression, n, false)) return false;

    BITMAPINFOHEADER* h = GetInfoHeader();
    h->biXPelsPerMeter = img.header.biXPelsPerMeter;
    h->biYPelsPerMeter = img.header.biYPelsPerMeter;
    h->biClrImportant = std::min<DWORD>(img.header.biClrImportant, h->biClrUsed);
    if (BitFields)
        std::memcpy(Block + kHeaderBytes, img.masks, kMaskBytes);
    else if (n > 0)
        std::memcpy(GetColors(), img.colors.data(), static_cast<std::size_t>(n) * 4);
    // Allocate did not clear the pixels, so when the image brings fewer bytes than needed the rest
    // is zeroed here. Surplus bytes are dropped.
    const std::size_t have = std::min<std::size_t>(img.bits.size(), SizeImage());
    std::memcpy(Bits, img.bits.data(), have);
    std::memset(Bits + have, 0, SizeImage() - have);
    return true;
}

TDib::TDib(const void* packedDib, std::size_t size) : Id(new_picture_handle()) {
    if (!packedDib) return;
    win32::DibImage img;
    if (win32::read_packed_dib(packedDib, size, &img) == win32::DibStatus::ok) InitFromImage(&img);
}

bool TDib::InitFromGlobal(HGLOBAL packedDib) {
    const void* data = packedDib ? GlobalLock(packedDib) : nullptr;
    if (!data) return false;
    win32::DibImage img;
    // Reading and copying both end before the unlock, and the result is kept in ok so that the
    // unlock happens on failure too. The handle is not freed here.
    bool ok = win32::read_packed_dib(data, GlobalSize(packedDib), &img) == win32::DibStatus::ok && InitFromImage(&img);
    GlobalUnlock(packedDib);
    return ok;
}

TDib::TDib(HGLOBAL packedDib) : Id(new_picture_handle()) { InitFromGlobal(packedDib); }

TDib::TDib(const char* fileName) : Id(new_picture_handle()) {
    if (!fileName) return;
    win32::DibImage img;
    if (win32::read_bmp_path(fileName, &img) == win32::DibStatus::ok) InitFromImage(&img);
}

TDib::TDib(const TBitmap& bitmap, const TPalette* palette) : Id(new_picture_handle()) {
    InitFromBitmap(bitmap.GetHandle(), palette);
}

TDib::TDib(const TClipboard& clipboard) : Id(new_picture_handle()) {
    // A clipboard that is not open gives an empty picture. The data handles fetched below still
    // belong to the clipboard, so they are read and not freed.
    if (!clipboard.IsOpen()) return;
    // A DIB that does not read is refused: the device bitmap made from the
    // same data would be no better.
    if (clipboard.IsClipboardFormatAvailable(CF_DIB)) InitFromGlobal(clipboard.GetClipboardData(CF_DIB));
    else if (clipboard.IsClipboardFormatAvailable(CF_BITMAP))
        InitFromBitmap(static_cast<HBITMAP>(clipboard.GetClipboardData(CF_BITMAP)), nullptr);
}

bool TDib::InitFromBitmap(HBITMAP hbm, const TPalette* palette) {
    BITMAP bm{};
    if (!hbm || !::GetObject(hbm, sizeof bm, &bm)) return false;
    // The bitmap's own depth is kept where it can be; 2 bits, and depths a DIB cannot have, such
    // as 15, become 32.
    const int bpp = depth_ok(bm.bmBitsPixel) && bm.bmBitsPixel != 2 ? bm.bmBitsPixel : 32;
    // GetDIBits writes every row it is asked for.
    if (!Allocate(bm.bmWidth, bm.bmHeight, bpp, BI_RGB, 0, false)) return false;

    HDC dc = ::CreateCompatibleDC(nullptr);
    if (!dc) {
        Free();
        return false;
    }
    HPALETTE oldPal = nullptr;
    if (palette && palette->GetHandle()) oldPal = ::SelectPalette(dc, palette->GetHandle(), FALSE);

    // GetDIBits may rewrite the header and table it is given: hand it a scratch
    // copy and take back only the table.
    struct {
        BITMAPINFOHEADER h;
        RGBQUAD colors[256];
    } info{};
    info.h = *GetInfoHeader();
    const int lines = ::GetDIBits(dc, hbm, 0, static_cast<UINT>(H), Bits, reinterpret_cast<BITMAPINFO*>(&info),
                                  DIB_RGB_COLORS);
    // The palette leaves the DC before the DC is deleted, so its owner can delete it later.
    if (oldPal) ::SelectPalette(dc, oldPal, FALSE);
    ::DeleteDC(dc);
    if (lines <= 0) {
        Free();
        return false;
    }
    // GDI may deliver fewer rows than asked. With 90 of 100, rows 90 to 99 would still hold old
    // memory and are zeroed.
    if (lines < H) std::memset(GetRow(lines), 0, static_cast<std::size_t>(H - lines) * Stride);
    if (TableEntries > 0) std::memcpy(GetColors(), info.colors, static_cast<std::size_t>(TableEntries) * 4);
    return true;
}

bool TDib::ToClipboard(TClipboard& clipboard) {
    if (!Block || !clipboard.IsOpen()) return false;
    HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, BlockSize);
    if (!g) return false;
    void* p = GlobalLock(g);
    if (!p) {
        GlobalFree(g);
        return false;
    }
    std::memcpy(p, Block, BlockSize);
    // The copied header is replaced by a rebuilt one, so a caller's changes to its size or depth
    // fields do not reach the program that pastes.
    const BITMAPINFOHEADER h = HeaderAsMade();
    std::memcpy(p, &h, sizeof h);
    GlobalUnlock(g);
    // Once this succeeds the system owns g and it must not be freed here; after a failure it is
    // still ours to free.
    if (!clipboard.SetClipboardData(CF_DIB, g)) {
        GlobalFree(g);
        return false;
    }
    // The picture moves rather than being copied: after success this object is empty, while each
    // failure above leaves it unchanged.
    Free();
    return true;
}

TDib::TDib(const TDib& other) : Id(new_picture_handle()) { CopyFrom(other, true); }

TDib::TDib(const TDib& other, TUnsetPixels) : Id(new_picture_handle()) { CopyFrom(other, false); }

// An empty source or a failed allocation leaves this object without a block. The Id comes from the
// constructor and is never the source's.
void TDib::CopyFrom(const TDib& other, bool pixels) {
    if (!other.Block) return;
    const std::size_t bytes = other.BlockSize;
    BYTE* block = win32::try_alloc([bytes]() { return alloc_block(bytes, false); }, 1, bytes);
    if (!block) return;
    // Everything before the pixels, masks or table included: 40 + 1024 = 1064 bytes for a full
    // 8-bit table.
    const std::size_t head = static_cast<std::size_t>(other.Bits - other.Block);
    if (pixels) {
        std::memcpy(block, other.Block, bytes);
    } else {
        std::memcpy(block, other.Block, head);
        clear_row_padding(block + head, other.Stride, other.W, other.Bpp, other.H);
    }
    Block = block;
    BlockSize = bytes;
    Bits = block + head;
    W = other.W;
    H = other.H;
    Bpp = other.Bpp;
    Stride = other.Stride;
    TableEntries = other.TableEntries;
    BitFields = other.BitFields;
}

TDib::~TDib() { Free(); }

// ---- properties ----------------------------------------------------------------

int TDib::Width() const { return W; }
int TDib::Height() const { return H; }
int TDib::BitsPixel() const { return Bpp; }
DWORD TDib::Compression() const { return BitFields ? BI_BITFIELDS : BI_RGB; }
DWORD TDib::SizeImage() const { return static_cast<DWORD>(Stride * static_cast<std::size_t>(H)); }
int TDib::Pitch() const { return static_cast<int>(Stride); }
UINT TDib::Usage() const { return DIB_RGB_COLORS; }

int TDib::NumColors() const {
    if (!Block || Bpp == 16 || Bpp == 32) return 0;
    DWORD used = GetInfoHeader()->biClrUsed;
    if (Bpp <= 8 && used == 0) return 1 << Bpp;
    // Callers may set biClrUsed in the header, so it is capped by the entries the block has room
    // for: 300 with 16 entries gives 16.
    return static_cast<int>(std::min<DWORD>(used, static_cast<DWORD>(TableEntries)));
}

RGBQUAD* TDib::GetColors() {
    return TableEntries > 0 ? reinterpret_cast<RGBQUAD*>(Block + kHeaderBytes) : nullptr;
}
const RGBQUAD* TDib::GetColors() const {
    return TableEntries > 0 ? reinterpret_cast<const RGBQUAD*>(Block + kHeaderBytes) : nullptr;
}

const DWORD* TDib::Masks() const {
    return BitFields ? reinterpret_cast<const DWORD*>(Block + kHeaderBytes) : nullptr;
}

BYTE* TDib::GetRow(int row) {
    // Row 0 is the bottom one. Anything outside 0 to H - 1 gives null, so the result must be
    // tested unless the row is known to exist.
    if (!Block || row < 0 || row >= H) return nullptr;
    return Bits + static_cast<std::size_t>(row) * Stride;
}
const BYTE* TDib::GetRow(int row) const { return const_cast<TDib*>(this)->GetRow(row); }

TColor TDib::GetColor(int index) const {
    if (index < 0 || index >= NumColors()) return TColor::Black;
    return TColor(GetColors()[index]);
}

void TDib::SetColor(int index, const TColor& color) {
    if (index < 0 || index >= NumColors()) return;
    GetColors()[index] = color.ToRGBQUAD();
}

// ---- writing -------------------------------------------------------------------

namespace {

// Writes the pieces in order, in one writev where the file takes it all, and
// goes on after a partial write or an interrupt.
bool write_all(int fd, iovec* pieces, int count) {
    while (count > 0) {
        // A piece can be empty, as the table is for a 32-bit picture without masks. It is passed
        // over so that writev starts at real data.
        if (pieces->iov_len == 0) {
            ++pieces, --count;
            continue;
        }
        ssize_t w = ::writev(fd, pieces, count);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        auto done = static_cast<std::size_t>(w);
        // Drops the pieces written in full, then moves into the next. With pieces of 54, 0 and 100
        // bytes and 60 written, the first two go and the last is left at offset 6 with 94 bytes.
        // The caller's array is changed by this.
        for (; count > 0 && done >= pieces->iov_len; ++pieces, --count) done -= pieces->iov_len;
        if (count > 0) {
            pieces->iov_base = static_cast<BYTE*>(pieces->iov_base) + done;
            pieces->iov_len -= done;
        }
    }
    return true;
}

void put16(BYTE* p, WORD v) {
    p[0] = static_cast<BYTE>(v);
    p[1] = static_cast<BYTE>(v >> 8);
}
// Lowest byte first whatever the machine's byte order, as BMP files need: 0x01020304 is stored as
// 04 03 02 01.
void put32(BYTE* p, DWORD v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<BYTE>(v >> (8 * i));
}

}  // namespace

// The header as made (callers may have changed the one in the block), with
// the resolutions and important-colour count they set.
BITMAPINFOHEADER TDib::HeaderAsMade() const {
    const BITMAPINFOHEADER& cur = *GetInfoHeader();
    BITMAPINFOHEADER h{};
    h.biSize = kHeaderBytes;
    h.biWidth = W;
    h.biHeight = H;
    h.biPlanes = 1;
    h.biBitCount = static_cast<WORD>(Bpp);
    h.biCompression = Compression();
    h.biSizeImage = SizeImage();
    h.biXPelsPerMeter = cur.biXPelsPerMeter;
    h.biYPelsPerMeter = cur.biYPelsPerMeter;
    // 0 stands for a full table, so 256 entries at 8 bits become 0 while 16 are written as 16. At
    // 24 bits the count goes out as it is.
    h.biClrUsed = (Bpp <= 8 && TableEntries == (1 << Bpp)) ? 0 : static_cast<DWORD>(TableEntries);
    if (BitFields) h.biClrUsed = 0;
    h.biClrImportant = std::min<DWORD>(cur.biClrImportant, static_cast<DWORD>(TableEntries));
    return h;
}

bool TDib::WriteTo(int fd) const {
    if (!Block || fd < 0) return false;
    const std::size_t table = BitFields ? kMaskBytes : static_cast<std::size_t>(TableEntries) * 4;
    const BITMAPINFOHEADER h = HeaderAsMade();

    // With a full 8-bit table the pixels start at 14 + 40 + 1024 = 1078, without table or masks at
    // 54.
    const std::uint64_t offBits = sizeof(BITMAPFILEHEADER) + kHeaderBytes + table;
    const std::uint64_t fileSize = offBits + SizeImage();
    if (fileSize > UINT32_MAX) return false;

    BYTE head[sizeof(BITMAPFILEHEADER) + kHeaderBytes];
    put16(head, BFT_BITMAP);
    put32(head + 2, static_cast<DWORD>(fileSize));
    put16(head + 6, 0);
    put16(head + 8, 0);
    put32(head + 10, static_cast<DWORD>(offBits));
    BYTE* ih = head + sizeof(BITMAPFILEHEADER);
    put32(ih + 0, h.biSize);
    put32(ih + 4, static_cast<DWORD>(h.biWidth));
    put32(ih + 8, static_cast<DWORD>(h.biHeight));
    put16(ih + 12, h.biPlanes);
    put16(ih + 14, h.biBitCount);
    put32(ih + 16, h.biCompression);
    put32(ih + 20, h.biSizeImage);
    put32(ih + 24, static_cast<DWORD>(h.biXPelsPerMeter));
    put32(ih + 28, static_cast<DWORD>(h.biYPelsPerMeter));
    put32(ih + 32, h.biClrUsed);
    put32(ih + 36, h.biClrImportant);
    iovec pieces[] = {{head, sizeof head},
                      {Block + kHeaderBytes, table},
                      {Bits, SizeImage()}};
    return write_all(fd, pieces, 3);
}

bool TDib::WriteFile(const char* fileName) const {
    if (!Block || !fileName || !*fileName) return false;
    // Renamed over the target when complete, so a failed write leaves the
    // old file as it was.
    win32::ReplacementFile file(fileName);
    if (!file.ok()) return false;
    // commit is reached only when WriteTo has written every byte; after a short write the target
    // is not replaced.
    return WriteTo(file.fd()) && file.commit();
}
