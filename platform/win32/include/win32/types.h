// Basic types, handles, macros and the structures that appear in files.
// Fixed widths throughout: LONG and DWORD are 32-bit, WPARAM/LPARAM pointer-sized.
#pragma once

#include <cstddef>
#include <cstdint>

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using SHORT = std::int16_t;
using USHORT = std::uint16_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using UINT = std::uint32_t;
using INT = std::int32_t;
using BOOL = std::int32_t;
using CHAR = char;
using UCHAR = unsigned char;
using FLOAT = float;
using COLORREF = std::uint32_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using ATOM = std::uint16_t;
using LPSTR = char*;
using LPCSTR = const char*;
using LPVOID = void*;
using LPCVOID = const void*;
using LPBYTE = BYTE*;
using LPWORD = WORD*;
using LPDWORD = DWORD*;
using LPLONG = LONG*;
using LPINT = INT*;
using PBYTE = BYTE*;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
#ifndef CALLBACK
#define CALLBACK
#endif
#ifndef WINAPI
#define WINAPI
#endif
#ifndef APIENTRY
#define APIENTRY
#endif

// Handles are opaque: distinct pointer types for the kinds the programs keep
// apart, void* for the generic ones. The layer maps them to its own objects and
// never reuses a value while the process runs.
#define DECLARE_HANDLE(name) \
    struct name##__ {        \
        int unused;          \
    };                       \
    using name = name##__*

using HANDLE = void*;
using HGDIOBJ = void*;
// The struct tags make handle kinds incompatible, so passing an HDC where an HWND is expected does
// not compile. Each kind still converts implicitly to the void* handles, but coming back from
// void* needs a cast.
DECLARE_HANDLE(HWND);
DECLARE_HANDLE(HDC);
DECLARE_HANDLE(HBITMAP);
DECLARE_HANDLE(HPEN);
DECLARE_HANDLE(HBRUSH);
DECLARE_HANDLE(HFONT);
DECLARE_HANDLE(HPALETTE);
DECLARE_HANDLE(HRGN);
DECLARE_HANDLE(HMETAFILE);
DECLARE_HANDLE(HENHMETAFILE);
DECLARE_HANDLE(HICON);
DECLARE_HANDLE(HMENU);
DECLARE_HANDLE(HACCEL);
DECLARE_HANDLE(HINSTANCE);
DECLARE_HANDLE(HRSRC);
DECLARE_HANDLE(HDROP);
DECLARE_HANDLE(HKEY);
using HCURSOR = HICON;
using HMODULE = HINSTANCE;
using HGLOBAL = HANDLE;
using HLOCAL = HANDLE;
using HFILE = std::int32_t;
// HFILE is an integer, not a pointer, so a failure is found by comparing with -1 and not with
// null.
constexpr HFILE HFILE_ERROR = -1;
// This value is not null, so a plain null test does not catch it. It is a macro because a
// reinterpret_cast to a pointer cannot initialise a constexpr.
#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1)))

// ---- macros ---------------------------------------------------------------
constexpr WORD LOWORD(std::uintptr_t l) { return static_cast<WORD>(l & 0xFFFF); }
// Takes bits 16 to 31 only; on a 64-bit platform the upper half of a WPARAM or LPARAM is ignored.
constexpr WORD HIWORD(std::uintptr_t l) { return static_cast<WORD>((l >> 16) & 0xFFFF); }
constexpr BYTE LOBYTE(std::uintptr_t w) { return static_cast<BYTE>(w & 0xFF); }
constexpr BYTE HIBYTE(std::uintptr_t w) { return static_cast<BYTE>((w >> 8) & 0xFF); }
// The halves widen to DWORD before the shift, because a WORD promotes to signed int and a high
// half of 0x8000 or more would not fit there. MAKELONG(1, 0x8000) has the bits 0x80000001 and is
// therefore negative.
constexpr LONG MAKELONG(WORD lo, WORD hi) {
    return static_cast<LONG>(static_cast<DWORD>(lo) | (static_cast<DWORD>(hi) << 16));
}
constexpr WORD MAKEWORD(BYTE lo, BYTE hi) { return static_cast<WORD>(lo | (hi << 8)); }
// The step through DWORD zero-extends the value. Converting the signed LONG directly would fill
// the upper 32 bits with ones on a 64-bit platform whenever hi is 0x8000 or more. The two helpers
// below do the same.
constexpr LPARAM MAKELPARAM(WORD lo, WORD hi) { return static_cast<LPARAM>(static_cast<DWORD>(MAKELONG(lo, hi))); }
constexpr WPARAM MAKEWPARAM(WORD lo, WORD hi) { return static_cast<WPARAM>(static_cast<DWORD>(MAKELONG(lo, hi))); }
constexpr LRESULT MAKELRESULT(WORD lo, WORD hi) { return static_cast<LRESULT>(static_cast<DWORD>(MAKELONG(lo, hi))); }
// Mouse coordinates travel as signed 16-bit halves of lParam.
constexpr int GET_X_LPARAM(LPARAM l) { return static_cast<SHORT>(LOWORD(static_cast<std::uintptr_t>(l))); }
// The SHORT cast restores the sign: a high half of 0xFFF6 gives -10, where HIWORD alone would give
// 65526.
constexpr int GET_Y_LPARAM(LPARAM l) { return static_cast<SHORT>(HIWORD(static_cast<std::uintptr_t>(l))); }

// COLORREF is 0x00BBGGRR: red in the low byte.
constexpr COLORREF RGB(int r, int g, int b) {
    // Each component is masked, not clamped, so 256 becomes 0 and -1 becomes 255. RGB(255, 128, 0)
    // gives 0x000080FF, with the top byte zero.
    return static_cast<COLORREF>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr BYTE GetRValue(COLORREF c) { return static_cast<BYTE>(c & 0xFF); }
constexpr BYTE GetGValue(COLORREF c) { return static_cast<BYTE>((c >> 8) & 0xFF); }
constexpr BYTE GetBValue(COLORREF c) { return static_cast<BYTE>((c >> 16) & 0xFF); }
constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;
// The tag goes into the top byte, which RGB leaves zero, so GetRValue, GetGValue and GetBValue
// still read the colour.
constexpr COLORREF PALETTERGB(int r, int g, int b) { return 0x02000000u | RGB(r, g, b); }
// The low 16 bits hold a palette index here, so the Get?Value helpers return pieces of the index
// and no colour.
constexpr COLORREF PALETTEINDEX(WORD i) { return 0x01000000u | i; }

// a * b / c rounded half away from zero, with a 64-bit intermediate; -1 when
// c is 0 or the result does not fit.
inline int MulDiv(int a, int b, int c) {
    if (c == 0) return -1;
    std::int64_t p = static_cast<std::int64_t>(a) * b;
    std::int64_t d = c;
    // The sign is kept apart so that the division below works on magnitudes and rounds both signs
    // alike. The product is at most 2^62 in magnitude, so negating it cannot overflow.
    bool neg = (p < 0) != (d < 0);
    std::uint64_t ap = static_cast<std::uint64_t>(p < 0 ? -p : p);
    std::uint64_t ad = static_cast<std::uint64_t>(d < 0 ? -d : d);
    // Adding half the divisor first rounds to nearest: 7 * 1 / 2 gives (7 + 1) / 2 = 4, and -7 * 1
    // / 2 gives -4. With c = 3, 10 gives 11 / 3 = 3 and 11 gives 12 / 3 = 4.
    std::uint64_t q = (ap + ad / 2) / ad;
    // The limit applies to the magnitude, so a result of exactly INT32_MIN is refused too. A
    // returned -1 can also be a genuine result, as for MulDiv(-1, 1, 1).
    if (q > static_cast<std::uint64_t>(INT32_MAX)) return -1;
    return neg ? -static_cast<int>(q) : static_cast<int>(q);
}

// ---- geometry (memory only) -------------------------------------------------
// Rectangles are half-open: [left, right) x [top, bottom).
struct RECT {
    // The width is right - left and the height bottom - top, with no 1 added; a point at x ==
    // right lies outside.
    LONG left, top, right, bottom;
};
struct POINT {
    LONG x, y;
};
struct SIZE {
    LONG cx, cy;
};
struct POINTS {
    SHORT x, y;
};
using LPRECT = RECT*;
using LPCRECT = const RECT*;
using LPPOINT = POINT*;
using LPSIZE = SIZE*;
static_assert(sizeof(RECT) == 16 && sizeof(POINT) == 8 && sizeof(SIZE) == 8);

// ---- structures stored in files: exact packed little-endian layouts ---------
#pragma pack(push, 1)
struct BITMAPFILEHEADER {
    WORD bfType;  // "BM"
    // Sits at offset 2, which only the packing allows; with natural alignment the struct would
    // grow to 16 bytes and no longer match the file.
    DWORD bfSize;
    WORD bfReserved1;
    WORD bfReserved2;
    DWORD bfOffBits;
};
struct BITMAPINFOHEADER {
    // Tells the header kinds apart when reading: 12 for a BITMAPCOREHEADER, 40 for this struct. It
    // has to be read before the fields behind it are interpreted.
    DWORD biSize;
    LONG biWidth;
    LONG biHeight;  // > 0: bottom-up
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};
struct BITMAPCOREHEADER {
    DWORD bcSize;
    WORD bcWidth;
    WORD bcHeight;
    WORD bcPlanes;
    WORD bcBitCount;
};
// Blue comes first, the reverse of COLORREF and PALETTEENTRY, so copying the raw bytes between
// them swaps red and blue.
struct RGBQUAD {
    BYTE rgbBlue, rgbGreen, rgbRed, rgbReserved;
};
struct RGBTRIPLE {
    BYTE rgbtBlue, rgbtGreen, rgbtRed;
};
struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    // Stands for a table of variable length whose first entry is already in sizeof(BITMAPINFO). A
    // table of n entries needs 40 + 4 * n bytes, so 256 colours take 1064.
    RGBQUAD bmiColors[1];
};
struct BITMAPCOREINFO {
    BITMAPCOREHEADER bmciHeader;
    RGBTRIPLE bmciColors[1];
};
struct METAHEADER {
    WORD mtType;
    WORD mtHeaderSize;  // in words: 9
    WORD mtVersion;
    DWORD mtSize;  // in words
    WORD mtNoObjects;
    DWORD mtMaxRecord;
    WORD mtNoParameters;
};
struct METARECORD {
    DWORD rdSize;  // in words
    WORD rdFunction;
    // The size and function fields fill three words, so a record has rdSize - 3 parameter words. A
    // record without parameters is 6 bytes long, shorter than sizeof(METARECORD), which is 8.
    WORD rdParm[1];
};
struct RECT16 {
    SHORT left, top, right, bottom;
};
// Header of a placeable metafile, in front of the METAHEADER.
struct METAFILEHEADER_PLACEABLE {
    DWORD key;  // 0x9AC6CDD7
    WORD hmf;
    RECT16 bbox;
    WORD inch;
    DWORD reserved;
    WORD checksum;  // XOR of the ten preceding words
};
struct LOGFONT16 {
    SHORT lfHeight, lfWidth, lfEscapement, lfOrientation, lfWeight;
    BYTE lfItalic, lfUnderline, lfStrikeOut, lfCharSet;
    BYTE lfOutPrecision, lfClipPrecision, lfQuality, lfPitchAndFamily;
    char lfFaceName[32];
};
struct LOGPEN16 {
    WORD lopnStyle;
    SHORT lopnWidthX, lopnWidthY;
    COLORREF lopnColor;
};
struct LOGBRUSH16 {
    WORD lbStyle;
    COLORREF lbColor;
    SHORT lbHatch;
};
struct PALETTEENTRY {
    BYTE peRed, peGreen, peBlue, peFlags;
};
struct LOGPALETTE {
    WORD palVersion;  // 0x300
    WORD palNumEntries;
    // The first of palNumEntries entries; the whole palette takes 4 + 4 * palNumEntries bytes,
    // 1028 for 256 entries.
    PALETTEENTRY palPalEntry[1];
};
#pragma pack(pop)

// These checks stop the build when an edit changes a stored size. They do not notice two fields of
// equal size being swapped.
static_assert(sizeof(BITMAPFILEHEADER) == 14);
static_assert(sizeof(BITMAPINFOHEADER) == 40);
static_assert(sizeof(BITMAPCOREHEADER) == 12);
static_assert(sizeof(RGBQUAD) == 4 && sizeof(RGBTRIPLE) == 3);
static_assert(sizeof(BITMAPINFO) == 44);
static_assert(sizeof(METAHEADER) == 18);
static_assert(sizeof(METAFILEHEADER_PLACEABLE) == 22);
static_assert(sizeof(LOGFONT16) == 50);
static_assert(sizeof(LOGPEN16) == 10 && sizeof(LOGBRUSH16) == 8);
static_assert(sizeof(PALETTEENTRY) == 4 && sizeof(LOGPALETTE) == 8);

using LPBITMAPINFO = BITMAPINFO*;
using LPBITMAPINFOHEADER = BITMAPINFOHEADER*;
using PBITMAPINFO = BITMAPINFO*;
using LPRGBQUAD = RGBQUAD*;
using LPLOGPALETTE = LOGPALETTE*;

constexpr DWORD BI_RGB = 0, BI_RLE8 = 1, BI_RLE4 = 2, BI_BITFIELDS = 3, BI_JPEG = 4, BI_PNG = 5;
constexpr WORD BFT_BITMAP = 0x4D42;  // "BM"
constexpr DWORD PLACEABLE_KEY = 0x9AC6CDD7;

// Bytes in one row of a DIB: padded to 32 bits, computed in 64 bits.
constexpr std::uint64_t dib_stride(std::int64_t width, int bits) {
    // Rounds the bits up to whole 32-bit units, then counts 4 bytes for each. Ten pixels at 24
    // bits are 240 bits: (240 + 31) / 32 = 8 units, or 32 bytes. A negative width counts by its
    // magnitude, but bits must not be negative, since the cast would turn it into a huge number.
    return ((static_cast<std::uint64_t>(width < 0 ? -width : width) * static_cast<std::uint64_t>(bits) + 31) / 32) * 4;
}

// ---- memory-only structures --------------------------------------------------
struct LOGFONT {
    // These are 32-bit here and 16-bit in LOGFONT16, so converting between the two goes field by
    // field; a memcpy would misplace everything after lfHeight.
    LONG lfHeight, lfWidth, lfEscapement, lfOrientation, lfWeight;
    BYTE lfItalic, lfUnderline, lfStrikeOut, lfCharSet;
    BYTE lfOutPrecision, lfClipPrecision, lfQuality, lfPitchAndFamily;
    char lfFaceName[32];
};
static_assert(sizeof(LOGFONT) == 60);
using LOGFONTA = LOGFONT;
using LPLOGFONT = LOGFONT*;

struct LOGPEN {
    UINT lopnStyle;
    POINT lopnWidth;
    COLORREF lopnColor;
};
struct LOGBRUSH {
    UINT lbStyle;
    COLORREF lbColor;
    std::uintptr_t lbHatch;
};

struct BITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    LPVOID bmBits;
};

struct TEXTMETRIC {
    LONG tmHeight, tmAscent, tmDescent, tmInternalLeading, tmExternalLeading;
    LONG tmAveCharWidth, tmMaxCharWidth, tmWeight, tmOverhang;
    LONG tmDigitizedAspectX, tmDigitizedAspectY;
    char tmFirstChar, tmLastChar, tmDefaultChar, tmBreakChar;
    BYTE tmItalic, tmUnderlined, tmStruckOut, tmPitchAndFamily, tmCharSet;
};
// In the Win32 convention a set TMPF_FIXED_PITCH bit means a variable-pitch font, the opposite of
// what its name suggests.
constexpr BYTE TMPF_FIXED_PITCH = 0x01, TMPF_VECTOR = 0x02, TMPF_TRUETYPE = 0x04, TMPF_DEVICE = 0x08;

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};
using LPMSG = MSG*;

struct FILETIME {
    // To join the halves, widen the high one to 64 bits before shifting it by 32. The struct is
    // only 4-byte aligned, so it should not be read through a 64-bit pointer.
    DWORD dwLowDateTime, dwHighDateTime;
};

// The count includes the terminating NUL, which leaves 259 characters for the path.
constexpr int MAX_PATH = 260;
constexpr int OFS_MAXPATHNAME = 128;

struct OFSTRUCT {
    BYTE cBytes;
    BYTE fFixedDisk;
    WORD nErrCode;
    WORD Reserved1, Reserved2;
    char szPathName[OFS_MAXPATHNAME];
};

struct WIN32_FIND_DATA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime, ftLastAccessTime, ftLastWriteTime;
    // The high half comes first here, unlike in FILETIME; the size is high * 2^32 + low.
    DWORD nFileSizeHigh, nFileSizeLow;
    DWORD dwReserved0, dwReserved1;
    char cFileName[MAX_PATH];
    char cAlternateFileName[14];
};
using LPWIN32_FIND_DATA = WIN32_FIND_DATA*;

constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x01, FILE_ATTRIBUTE_HIDDEN = 0x02, FILE_ATTRIBUTE_SYSTEM = 0x04,
                FILE_ATTRIBUTE_DIRECTORY = 0x10, FILE_ATTRIBUTE_ARCHIVE = 0x20, FILE_ATTRIBUTE_NORMAL = 0x80;

struct SECURITY_ATTRIBUTES {
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
};
struct OVERLAPPED {
    std::uintptr_t Internal, InternalHigh;
    DWORD Offset, OffsetHigh;
    HANDLE hEvent;
};

struct SYSTEMTIME {
    // wDayOfWeek stands between month and day, so a positional initialiser has to supply it before
    // wDay.
    WORD wYear, wMonth, wDayOfWeek, wDay, wHour, wMinute, wSecond, wMilliseconds;
};

// ---- limits ----------------------------------------------------------------
// One cap for every decoder of the layer and the programs.
constexpr std::uint64_t kMaxPicturePixels = std::uint64_t{1} << 28;
constexpr std::int64_t kMaxPictureSide = 65535;
// The sign and side tests come first, so the casts see positive values and the product stays below
// 2^32. 16384 x 16384 is exactly 2^28 and passes, while 65535 x 65535 passes the side tests but
// fails on area. A top-down bitmap's negative height is refused, so pass its magnitude.
constexpr bool picture_size_ok(std::int64_t w, std::int64_t h) {
    return w > 0 && h > 0 && w <= kMaxPictureSide && h <= kMaxPictureSide &&
           static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h) <= kMaxPicturePixels;
}
