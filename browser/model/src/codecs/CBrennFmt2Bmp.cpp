/*
 * Loads a picture with a codec chosen by file extension and keeps it in two forms: a DIB in
 * codecDib and the bitmap-file picture of the base class. The codec functions return a DIB that is
 * converted into the base picture; JPEG goes the other way, decoded by the base class and then
 * copied into codecDib. Storing as GIF, PCX, PCD or TIFF reads codecDib, while BMP and JPEG go
 * through the base classes. This object owns codecDib and frees it.
 */
#include "codecs/CBrennFmt2Bmp.h"

#include <cstring>
#include <string>

#include "codec_util.h"
#include "codecs/gif_codec.h"
#include "codecs/pcd_icon.h"
#include "codecs/pcx_codec.h"
#include "codecs/tiff_codec.h"
#include "colred.h"
#include "dibtool.h"

CBrennFmt2Bmp::CBrennFmt2Bmp() {
    clear();
    defTyp();
}

// The two options are set after clear, which zeroes them, and before getData, which reads them.
CBrennFmt2Bmp::CBrennFmt2Bmp(HWND window, HINSTANCE instance, const char* path, DWORD rasterOperation, int drop,
                             int ask) {
    clear();
    defTyp();
    setOwner(window, instance, rasterOperation);
    setFileName(path);
    dropCodecDib = drop;
    askPcdSize = ask;
    picturePresent = getData();
}

// The source is not read: the new object starts empty, so two objects never share a codecDib that
// both destructors would free.
CBrennFmt2Bmp::CBrennFmt2Bmp(const CBrennFmt2Bmp&) : CMeta2Bmp() {
    clear();
    defTyp();
}

CBrennFmt2Bmp::~CBrennFmt2Bmp() { releaseCodecDib(); }

void CBrennFmt2Bmp::defTyp() { setTyp("CBrennFmt2Bmp"); }

MObject* CBrennFmt2Bmp::retMemCopyOfMyself() const { return new CBrennFmt2Bmp(*this); }

// Nulls codecDib without freeing it, so a DIB already held must go through releaseCodecDib first.
void CBrennFmt2Bmp::clear() {
    BitmapFile::clear();
    dropCodecDib = 0;
    askPcdSize = 0;
    codecDib = nullptr;
}

void CBrennFmt2Bmp::releaseCodecDib() {
    if (codecDib) GlobalFree(codecDib);
    codecDib = nullptr;
}

// Extensions are matched in all-upper and all-lower spelling; any other leaves with 0 before the
// held DIB or picture is touched.
int CBrennFmt2Bmp::getData() {
    const std::string path = fileName.getS();
    const std::string ext = codecs::path_extension(path);
    enum { kNone, kDib, kIcon, kJpeg } row = kNone;
    HGLOBAL dib = nullptr;
    if (ext == ".BMP" || ext == ".bmp" || ext == ".TMB" || ext == ".tmb") {
        dib = LoadDibFile(path.c_str());
        row = kDib;
    } else if (ext == ".GIF" || ext == ".gif") {
        dib = ReadGifFile(path.c_str());
        row = kDib;
    } else if (ext == ".PCX" || ext == ".pcx") {
        dib = ReadPcxFile(path.c_str());
        row = kDib;
    } else if (ext == ".PCD" || ext == ".pcd") {
        dib = ReadPcdFile(path.c_str(), askPcdSize);
        row = kDib;
    } else if (ext == ".TIF" || ext == ".tif") {
        dib = ReadTiffFile(path.c_str());
        row = kDib;
    } else if (ext == ".ICO" || ext == ".ico") {
        dib = ReadIconImage(path.c_str());
        row = kIcon;
    } else if (ext == ".JPG" || ext == ".jpg") {
        row = kJpeg;
    } else {
        return 0;
    }
    int result = 0;
    if (row == kJpeg) {
        result = CJpegGroup2Bmp::getData();
        if (result) result = convertBitmapFileToDIB();
    } else if (dib) {
        releaseCodecDib();
        codecDib = dib;
        if (row == kIcon) {
            freePicture();  // an icon holds no picture of its own
            result = 1;
        } else {
            result = convertDIBToBitmapFile(codecDib);
        }
    }
    // Must follow the conversions, which read or fill codecDib. With the option set, later GIF,
    // PCX, PCD and TIFF exports find no DIB and fail.
    if (dropCodecDib) releaseCodecDib();
    return result;
}

FileStatus CBrennFmt2Bmp::storeToDisk(const char* target) {
    if (!picturePresent) return FS_NOPICTURE;
    const std::string sext = codecs::path_extension(fileName.getS());
    // Loading an icon fills only codecDib and frees the base picture, so an icon source is refused
    // whatever the target format.
    if (sext == ".ICO" || sext == ".ico") return FS_WRITEFAILED;
    const std::string text = codecs::path_extension(target ? target : "");
    int ok = 0;
    if (text == ".BMP" || text == ".bmp") {
        if (sext == ".WMF" || sext == ".wmf") ok = storeAsBmp(target) == FS_OK;
        else ok = BitmapFile::storeToDisk(target) == FS_OK;
    } else if (text == ".GIF" || text == ".gif") {
        ok = codecDib && ExportGifFile(target, codecDib);
    } else if (text == ".PCX" || text == ".pcx") {
        ok = codecDib && ExportPcxFile(target, codecDib);
    } else if (text == ".PCD" || text == ".pcd") {
        ok = codecDib && ExportPcdFile(target, codecDib);
    } else if (text == ".TIF" || text == ".tif") {
        ok = codecDib && ExportTiffFile(target, codecDib);
    } else if (text == ".JPG" || text == ".jpg") {
        ok = CJpegGroup2Bmp::storeToDisk(target) == FS_OK;
    }
    if (codecDib && dropCodecDib) releaseCodecDib();
    return ok ? FS_OK : FS_WRITEFAILED;
}

// A packed DIB is a BMP file without its 14-byte file header, so a block of 1078 bytes gives a DIB
// of 1064.
int CBrennFmt2Bmp::convertBitmapFileToDIB() {
    releaseCodecDib();
    DWORD size = retBlockSize();
    if (!memHandle || !fileHeader || size <= 14) return 0;
    HGLOBAL dib = GlobalAlloc(GHND, size - 14);
    if (!dib) return 0;
    std::memcpy(GlobalLock(dib), reinterpret_cast<BYTE*>(fileHeader) + 14, size - 14);
    GlobalUnlock(dib);
    codecDib = dib;
    return 1;
}

// The caller keeps ownership of the DIB passed in. The old picture is freed at once, so a failure
// leaves no picture.
int CBrennFmt2Bmp::convertDIBToBitmapFile(HGLOBAL dib) {
    freePicture();
    if (!dib || GlobalSize(dib) < 40) return 0;
    HGLOBAL expanded = nullptr;
    {
        auto* h = static_cast<BITMAPINFOHEADER*>(GlobalLock(dib));
        DWORD comp = h->biCompression, size = h->biSize;
        GlobalUnlock(dib);
        if (size != 40) return 0;
        // The pixel copy below takes only BI_RGB data, so RLE input is unpacked into a temporary
        // DIB that is freed before returning.
        if (comp == BI_RLE8 || comp == BI_RLE4) {
            expanded = UnpackRleDib(dib);
            if (!expanded) return 0;
            dib = expanded;
        }
    }
    codecs::DibView v;
    int ok = codecs::lock_dib(dib, &v) && v.header->biCompression == BI_RGB &&
             (v.bpp == 1 || v.bpp == 4 || v.bpp == 8 || v.bpp == 24);
    if (ok) {
        BitmapTyp typ = BitmapTyp(v.bpp);
        ok = CreateDataBlank(v.width, v.height, typ, 0);
        if (ok) {
            auto* table = reinterpret_cast<RGBQUAD*>(reinterpret_cast<BYTE*>(infoHeader) + 40);
            int cap = int(GetColorTableSize(typ) / 4);
            int n = DibNumColors(v.header);
            // The smallest of three counts wins, so neither the source colours nor the new table
            // is overrun.
            for (int i = 0; i < n && i < cap && i < v.ncolors; ++i)
                table[i] = RGBQUAD{v.colors[i].rgbBlue, v.colors[i].rgbGreen, v.colors[i].rgbRed, 0};
            DWORD rowLen = 0;
            DWORD bytes = getNewPixelDataSize(v.width, v.height, &rowLen);
            std::memcpy(pixels, v.bits, bytes < v.bits_size ? bytes : v.bits_size);
            ok = completePicture(1);
        }
    }
    if (v.handle) codecs::unlock_dib(&v);
    if (expanded) GlobalFree(expanded);
    if (!ok) freePicture();
    return ok;
}

int CBrennFmt2Bmp::reduceDIB24To8() {
    if (!codecDib) return 0;
    HGLOBAL reduced = ReduceDib24To8(codecDib, 0);
    if (!reduced) return 0;
    // The old DIB goes only once the reduced one exists; if the reduction fails, DIB and picture
    // stay as they were.
    releaseCodecDib();
    codecDib = reduced;
    return convertDIBToBitmapFile(codecDib);
}
