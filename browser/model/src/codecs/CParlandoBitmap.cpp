/*
 * Loads ZQB, GIF and BMP files, or a ZQB resource, into a DIB, and stores pictures as ZQB or BMP.
 * The file extension, compared in upper case, chooses the reader in the constructor and the writer
 * in storeToDisk. A ZQB file is a short header and a colour table in front of pixel data coded as
 * in a GIF, so reading uses the GIF decoder and writing copies the coded bytes of a loaded GIF
 * unchanged. readPos and dataEnd delimit the bytes Zqb2Bmp parses; they are set just before the
 * call and cleared before the buffer is given up.
 */
#include "codecs/CParlandoBitmap.h"

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "codec_util.h"
#include "codecs/CGifDecode.h"
#include "file.h"
#if __has_include("win32/window_resources.h")
#include "win32/window_resources.h"
#define CODECS_HAVE_RESOURCES 1
#endif

namespace {

std::string upper_extension(const char* path) {
    std::string ext = codecs::path_extension(path ? path : "");
    // The cast matters: toupper is undefined for negative values, which letters such as umlauts
    // have where char is signed.
    for (char& c : ext) c = char(std::toupper(static_cast<unsigned char>(c)));
    return ext;
}

}  // namespace

CParlandoBitmap::CParlandoBitmap() {
    clear();
    defTyp();
}

CParlandoBitmap::CParlandoBitmap(HWND window, HINSTANCE instance, const char* path, DWORD rasterOperation) {
    clear();
    defTyp();
    // Set before the GIF reader runs, because StoreZQB later needs codedData and fileData to be
    // still there.
    keepCodedData = 1;
    setOwner(window, instance, rasterOperation);
    setFileName(path);
    std::string ext = upper_extension(path);
    if (ext == ".ZQB") {
        holdsGifData = 0;
        // picturePresent as it stands after setFileName decides whether reading is tried at all; a
        // 0 is kept.
        if (picturePresent) picturePresent = getData();
    } else if (ext == ".GIF") {
        if (picturePresent) picturePresent = CGif2Bmp::getData();
        // Only a GIF that was read successfully opens the way to StoreZQB.
        holdsGifData = picturePresent ? 1 : 0;
    } else if (ext == ".BMP") {
        holdsGifData = 0;
        if (picturePresent) picturePresent = BitmapFile::getData();
    } else {
        picturePresent = 0;
    }
}

CParlandoBitmap::CParlandoBitmap(const char* resourceName, HWND window, HINSTANCE instance, DWORD rasterOperation) {
    clear();
    defTyp();
    setOwner(window, instance, rasterOperation);
    picturePresent = 0;
#ifdef CODECS_HAVE_RESOURCES
    // A resource that is not found leaves bytes null, and the object stays without a picture.
    HRSRC res = FindResource(instance, resourceName, "ZQB_BITMAP");
    HGLOBAL data = res ? LoadResource(instance, res) : nullptr;
    BYTE* bytes = data ? static_cast<BYTE*>(LockResource(data)) : nullptr;
    if (bytes) {
        DWORD size = SizeofResource(instance, res);
        readPos = bytes;
        dataEnd = bytes + size;  // bounded by the resource's size
        picturePresent = 1;
        picturePresent = completePicture(Zqb2Bmp());
        if (!picturePresent) freePicture();
        // These pointers lead into the resource, so they are cleared before it is released.
        readPos = dataEnd = codedData = nullptr;
        FreeResource(data);
    }
#else
    (void)resourceName;
#endif
}

// As with the default constructor, the new object is empty; nothing is copied from the source.
CParlandoBitmap::CParlandoBitmap(const CParlandoBitmap&) : CGif2Bmp() {
    clear();
    defTyp();
}

CParlandoBitmap::~CParlandoBitmap() = default;

void CParlandoBitmap::defTyp() { setTyp("CParlandoBitmap"); }

MObject* CParlandoBitmap::retMemCopyOfMyself() const { return new CParlandoBitmap(*this); }

void CParlandoBitmap::clear() {
    holdsGifData = 0;
    CGif2Bmp::clear();
}

int CParlandoBitmap::getData() {
    // Share mode 0: while the file is open here, no other open of it succeeds.
    File f(fileName.getS(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f.retStatus() != FS_OK) return 0;
    DWORD size = f.retOpenSize();
    if (size == 0) {
        MessageBox(hWnd, "File size zero in class CParlandoBitmap", "BITMAP.DLL", MB_OK);
        return 0;
    }
    // GHND fills the block with zeros, so when a short read is accepted as FS_EOF below, the tail
    // holds zeros and not stray memory.
    HGLOBAL block = GlobalAlloc(GHND, size);
    if (!block) {
        MessageBox(hWnd, "Allocation error in class CParlandoBitmap", "BITMAP.DLL", MB_OK);
        return 0;
    }
    BYTE* p = static_cast<BYTE*>(GlobalLock(block));
    FileStatus st = f.read(p, size, nullptr, 1);
    f.close();
    if (st != FS_OK && st != FS_EOF) {
        GlobalUnlock(block);
        GlobalFree(block);
        MessageBox(hWnd, "Read error in class CParlandoBitmap", "BITMAP.DLL", MB_OK);
        return 0;
    }
    // The previous picture is given up only after the whole file is in memory; the failures above
    // leave it alone.
    freePicture();
    readPos = p;
    dataEnd = p + size;
    int ok = Zqb2Bmp();
    readPos = dataEnd = codedData = nullptr;
    GlobalUnlock(block);
    GlobalFree(block);
    return completePicture(ok);
}

int CParlandoBitmap::Zqb2Bmp() {
    if (!readPos || dataEnd < readPos) return 0;
    std::size_t left = std::size_t(dataEnd - readPos);
    // The fixed part takes 13 bytes, all little-endian: "ZQB", width at 3, height at 7, bits per
    // pixel at 11. Then come the colour table, 4 bytes of interlace flag, 4 bytes of data length
    // and the coded data.
    if (left < 13 || std::memcmp(readPos, "ZQB", 3) != 0) return 0;
    std::int32_t w = std::int32_t(codecs::get32le(readPos + 3));
    std::int32_t h = std::int32_t(codecs::get32le(readPos + 7));
    unsigned b = codecs::get16le(readPos + 11);
    if (b < 1 || b > 8 || w < 1 || h < 1) return 0;
    // Three bytes for each of 2^b colours: 48 for 4 bits, 768 for 8. The 21 below is the 13-byte
    // header plus the 8 bytes of flag and length behind the table.
    std::size_t table = std::size_t(3) << b;
    if (left < 21 + table) return 0;
    const BYTE* map = readPos + 13;
    // DIBs know only 1, 4 and 8 bits here, so 2 and 3 bits are widened to 4, and 5 to 7 bits to 8.
    // The colour map still holds just 2^b entries.
    BitmapTyp typ = b == 1 ? BT_1 : b <= 4 ? BT_4 : BT_8;
    if (!CreateDataBlank(w, h, typ, 0)) return 0;
    getNewPixelDataSize(w, h, &rowSize);
    copyColorMap(map, 1 << b);
    const BYTE* p = map + table;
    if (codecs::get32le(p) != 0) {
        MessageBox(nullptr, "Interlaced momentan nicht unterstützt", "BITMAP.DLL", MB_OK);
        return 0;
    }
    std::uint32_t L = codecs::get32le(p + 4);
    codedData = const_cast<BYTE*>(p + 8);
    std::size_t rest = std::size_t(dataEnd - codedData);
    // Compared as a length against what is left, so a huge L cannot push a pointer past the
    // buffer.
    if (L > rest) return 0;
    // The decoder gets one byte beyond the coded data where there is one. With L = 100 and 120
    // bytes left it ends at codedData + 101; with exactly 100 left it ends at dataEnd.
    BYTE* end = rest > std::size_t(L) ? codedData + L + 1 : dataEnd;
    codedDataLen = L;
    CGifDecode decoder(codedData, end, reinterpret_cast<char*>(pixels), unsigned(w), unsigned(h), rowSize, 0, typ);
    // Decode answers 0 for success. The length it reports then replaces the one from the file.
    if (decoder.Decode() == 0) {
        codedDataLen = DWORD(decoder.GetCodedPixelDataBufLen());
        return 1;
    }
    MessageBox(hWnd, "Error on decoding ZQB - file", "BITMAP.DLL", MB_OK);
    return 0;
}

FileStatus CParlandoBitmap::storeToDisk(const char* target) {
    if (!picturePresent) return FS_NOPICTURE;
    // The new name stays in the object even if storing fails, and the writers below take their
    // path from it.
    if (target) fileName.replace(target);
    std::string ext = upper_extension(fileName.getS());
    if (ext == ".ZQB") return StoreZQB() ? FS_OK : FS_WRITEFAILED;
    if (ext == ".GIF") {
        StoreGIF();
        return FS_WRITEFAILED;
    }
    if (ext == ".BMP") return BitmapFile::storeToDisk(nullptr);  // the name is already the target
    return FS_NOPICTURE;
}

int CParlandoBitmap::StoreZQB() {
    if (!holdsGifData) return 0;
    if (!picturePresent || !infoHeader) return 0;
    if (interlaced) return 0;  // this reader refuses such files: nothing is written
    // All checks come before the File is opened, because CREATE_ALWAYS would already have emptied
    // an existing target.
    if (!codedData || !fileData || codedData + codedDataLen > dataEnd) return 0;
    File f(fileName.getS(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    BYTE head[13] = {'Z', 'Q', 'B'};
    codecs::put32le(head + 3, std::uint32_t(infoHeader->biWidth));
    codecs::put32le(head + 7, std::uint32_t(infoHeader->biHeight));
    // A reader derives the size of the colour table from this number, so SaveFromGIFData must size
    // its table by the same biBitCount.
    codecs::put16le(head + 11, infoHeader->biBitCount);
    f.store(head, 13);
    int ok = SaveFromGIFData(f);
    // A failed write also marks the picture as absent.
    picturePresent = ok;
    // The close is checked too, so an error that shows up only there still counts as failure.
    FileStatus c = f.close();
    return ok && c == FS_OK ? 1 : 0;
}

int CParlandoBitmap::SaveFromGIFData(File& file) {
    std::size_t table = std::size_t(3) << infoHeader->biBitCount;
    std::vector<BYTE> map(table, 0);  // a GIF without colour map gets zeros
    // At most 768 bytes, 256 colours, are copied from colorMap, whatever the table size.
    if (colorMap) std::memcpy(map.data(), colorMap, table < 768 ? table : 768);
    file.store(map.data(), DWORD(table));
    BYTE v[8];
    codecs::put32le(v, std::uint32_t(interlaced));
    codecs::put32le(v + 4, codedDataLen);
    file.store(v, 8);
    file.store(codedData, codedDataLen);
    return file.retStatus() == FS_OK ? 1 : 0;
}

int CParlandoBitmap::SaveFromBMPData(File& file) {
    if (!picturePresent || !infoHeader) return 0;
    if (infoHeader->biBitCount != 24) {
        int n = int(GetColorTableSize(bitmapTyp) / 4);
        auto* table = reinterpret_cast<const RGBQUAD*>(reinterpret_cast<BYTE*>(infoHeader) + infoHeader->biSize);
        for (int i = 0; i < n; ++i) {
            BYTE rgb[3] = {table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue};
            file.store(rgb, 3);
        }
    }
    DWORD size = infoHeader->biSizeImage;
    HGLOBAL block = GlobalAlloc(GHND, size);
    if (!block) {
        MessageBox(hWnd, "Allocation error, insufficent memory", "BITMAP.DLL", MB_OK);
        picturePresent = 0;
        return 0;
    }
    unsigned long outLen = 0;
    auto* encoder = new CGifEncode(infoHeader->biBitCount, pixels, size, static_cast<unsigned char*>(GlobalLock(block)),
                                   outLen);
    encoder->Encode();
    picturePresent = 0;
    delete encoder;
    GlobalUnlock(block);
    GlobalFree(block);
    return 0;
}

int CParlandoBitmap::StoreGIF() {
    if (picturePresent) MessageBox(hWnd, "Not supported", "BITMAP.DLL", MB_OK);
    return 0;
}

CGifEncode::CGifEncode(unsigned bits_, unsigned char* pixels_, unsigned long size_, unsigned char* out_,
                       unsigned long& outLen_)
    : bits(bits_), pixels(pixels_), size(size_), out(out_), outLen(outLen_) {}

int CGifEncode::Encode() {
    MessageBox(nullptr, "Der Algorithmus zum enkodieren der PixelDaten is noch buggy", "BITMAP.DLL", MB_OK);
    return 0;
}
