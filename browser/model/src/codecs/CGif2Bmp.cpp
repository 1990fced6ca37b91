/*
 * Reads the first image of a GIF file into the bitmap-file picture of the base class. getData
 * loads the whole file into one locked memory block, and GifConvert walks it with readPos, each
 * Get method checking the bytes left before dataEnd and moving readPos past what it took. The LZW
 * data then goes to CGifDecode, which writes straight into the pixel memory. RetStatus is a
 * separate scan that reports size and depth without decoding pixels.
 */
#include "codecs/CGif2Bmp.h"

#include <cstring>
#include <vector>

#include "codec_util.h"
#include "codecs/CGifDecode.h"

CGif2Bmp::CGif2Bmp() {
    clear();
    defTyp();
}

CGif2Bmp::CGif2Bmp(HWND window, HINSTANCE instance, const char* path, int keep, DWORD rasterOperation) {
    clear();
    defTyp();
    setOwner(window, instance, rasterOperation);
    keepCodedData = keep;
    setFileName(path);
    if (picturePresent) picturePresent = getData();
}

CGif2Bmp::CGif2Bmp(const CGif2Bmp&) : BitmapFile() {
    clear();
    defTyp();
}

CGif2Bmp::~CGif2Bmp() {
    delete[] globalMap;
    delete[] localMap;
    freeFileData();
}

void CGif2Bmp::defTyp() { setTyp("CGif2Bmp"); }

MObject* CGif2Bmp::retMemCopyOfMyself() const { return new CGif2Bmp(*this); }

// Nulls the pointers without freeing anything, so it suits a new object, not one that already
// holds maps or file data.
void CGif2Bmp::clear() {
    fileData = nullptr;
    keepCodedData = 0;
    dataStart = readPos = dataEnd = codedData = colorMap = nullptr;
    globalMap = localMap = nullptr;
    codedDataLen = 0;
    mapBits = mapEntries = 0;
    std::memset(headerBuf, 0, sizeof headerBuf);
    interlaced = 0;
    globalFlag = globalBits = globalEntries = 0;
    localFlag = localBits = localEntries = 0;
    imageWidth = imageHeight = 0;
    rowSize = 0;
    imageDecoded = 0;
    BitmapFile::clear();
}

void CGif2Bmp::freeFileData() {
    if (fileData) {
        GlobalUnlock(fileData);
        GlobalFree(fileData);
    }
    fileData = nullptr;
    dataStart = readPos = dataEnd = codedData = nullptr;
}

// The block stays locked until freeFileData, because readPos, dataEnd and codedData are raw
// pointers into it. dataEnd is one past the last byte.
bool CGif2Bmp::loadFileData() {
    freeFileData();
    std::vector<BYTE> bytes;
    if (!codecs::read_whole_file(fileName.getS(), &bytes) || bytes.empty()) return false;
    fileData = GlobalAlloc(GHND, bytes.size());
    if (!fileData) return false;
    dataStart = static_cast<BYTE*>(GlobalLock(fileData));
    std::memcpy(dataStart, bytes.data(), bytes.size());
    readPos = dataStart;
    dataEnd = dataStart + bytes.size();
    return true;
}

int CGif2Bmp::getData() {
    freePicture();
    imageDecoded = 0;
    colorMap = nullptr;
    if (!loadFileData()) {
        freeFileData();
        return 0;
    }
    // Both tests are needed: GifConvert also returns 1 for a file that reaches its trailer without
    // an image.
    int ok = GifConvert() && imageDecoded;
    if (!keepCodedData || !ok) {
        // The coded data stays only with the picture it belongs to.
        freeFileData();
        codedDataLen = 0;
    }
    return completePicture(ok);
}

int CGif2Bmp::GetGifSignature() {
    if (dataEnd - readPos < 6) return -1;
    std::memcpy(headerBuf, readPos, 6);
    readPos += 6;
    return 0;
}

int CGif2Bmp::GetScreenDescriptor() {
    if (dataEnd - readPos < 7) return -1;
    std::memcpy(headerBuf, readPos, 7);
    readPos += 7;
    // The low three bits hold the map depth less one and the top bit tells whether a map follows:
    // 0xF7 gives 8 bits, 256 entries and a global map.
    BYTE packed = headerBuf[4];
    globalBits = (packed & 7) + 1;
    globalEntries = 1 << globalBits;
    globalFlag = (packed & 0x80) != 0;
    return 0;
}

int CGif2Bmp::GetGlobalColorMap() {
    std::size_t n = std::size_t(globalEntries) * 3;
    if (std::size_t(dataEnd - readPos) < n) return -1;
    // 768 bytes hold the largest map, 256 entries of 3 bytes, so the buffer can be reused by later
    // loads.
    if (!globalMap) globalMap = new BYTE[768]();
    std::memcpy(globalMap, readPos, n);
    readPos += n;
    return 0;
}

// Skips an extension whose '!' is already consumed. After the label come sub-blocks, each a length
// byte and that many data bytes, ended by length 0: for F9 04, four data bytes and 00, it passes
// the label, skips four bytes and stops at the zero.
int CGif2Bmp::GetExtensionBlock() {
    if (readPos >= dataEnd) return -1;
    ++readPos;  // label
    for (;;) {
        if (readPos >= dataEnd) return -1;
        int len = *readPos++;
        if (len == 0) return 0;
        if (dataEnd - readPos < len) return -1;
        readPos += len;
    }
}

int CGif2Bmp::GetImageDescriptor() {
    if (dataEnd - readPos < 9) return -1;
    std::memcpy(headerBuf, readPos, 9);
    readPos += 9;
    imageWidth = int(codecs::get16le(headerBuf + 4));
    imageHeight = int(codecs::get16le(headerBuf + 6));
    BYTE packed = headerBuf[8];
    interlaced = packed & 0x40;
    localFlag = (packed & 0x80) != 0;
    if (localFlag) {
        localBits = (packed & 7) + 1;
        localEntries = 1 << localBits;
        std::size_t n = std::size_t(localEntries) * 3;
        if (std::size_t(dataEnd - readPos) < n) return -1;
        if (!localMap) localMap = new BYTE[768];
        std::memset(localMap, 0, 768);
        std::memcpy(localMap, readPos, n);
        readPos += n;
        colorMap = localMap;
        mapBits = localBits;
        mapEntries = localEntries;
    } else {
        // Without either map colorMap is null and no colours are copied, but the depth from the
        // screen descriptor still decides the bitmap type.
        colorMap = globalFlag ? globalMap : nullptr;
        mapBits = globalBits;
        mapEntries = globalEntries;
    }
    return 0;
}

// Turns the RGB byte triples of the GIF into RGBQUAD entries, which store blue first. Entries
// beyond the bitmap's own table are dropped.
void CGif2Bmp::copyColorMap(const BYTE* map, int entries) {
    auto* table = reinterpret_cast<RGBQUAD*>(reinterpret_cast<BYTE*>(infoHeader) + infoHeader->biSize);
    int cap = int(GetColorTableSize(bitmapTyp) / 4);
    for (int i = 0; i < entries && i < cap; ++i) table[i] = RGBQUAD{map[3 * i + 2], map[3 * i + 1], map[3 * i], 0};
}

int CGif2Bmp::GifConvert() {
    if (GetGifSignature() < 0) return 0;
    if (std::memcmp(headerBuf, "GIF87a", 6) != 0 && std::memcmp(headerBuf, "GIF89a", 6) != 0) return 0;
    if (GetScreenDescriptor() < 0) return 0;
    if (globalFlag && GetGlobalColorMap() < 0) return 0;
    for (;;) {
        if (readPos >= dataEnd) return 0;
        BYTE c = *readPos++;
        if (c == '!') {
            if (GetExtensionBlock() < 0) return 0;
        } else if (c == ',') {
            if (GetImageDescriptor() < 0) return 0;
            // Depths are rounded up to 1, 4 or 8 bits per pixel: a 3-bit map with 8 colours
            // becomes a 4-bit bitmap.
            BitmapTyp typ = mapBits == 1 ? BT_1 : mapBits <= 4 ? BT_4 : BT_8;
            // The blank bitmap must exist first, since the colour copy writes behind its
            // infoHeader and the decoder writes into its pixels.
            if (!CreateDataBlank(imageWidth, imageHeight, typ, 0)) return 0;
            getNewPixelDataSize(imageWidth, imageHeight, &rowSize);
            if (colorMap) copyColorMap(colorMap, mapEntries);
            codedData = readPos;
            CGifDecode decoder(codedData, dataEnd, reinterpret_cast<char*>(pixels), unsigned(imageWidth),
                               unsigned(imageHeight), rowSize, interlaced, typ);
            int r = decoder.Decode();
            codedDataLen = DWORD(decoder.GetCodedPixelDataBufLen());
            if (r != 0) return 0;
            imageDecoded = 1;
            // Stops after the first image, so further frames of an animation are not read.
            return 1;
        } else if (c == ';') {
            return 1;  // no image before the trailer: getData gives 0
        } else {
            return 0;
        }
    }
}

// Returns 1 once signature, screen descriptor and any global map are read. If another byte than
// '!' or ',' comes before an image, width and height stay 0. A null info only checks the file.
int CGif2Bmp::RetStatus(const char* path, BITMAPINFOHEADER* info) {
    std::vector<BYTE> bytes;
    if (!path || !codecs::read_whole_file(path, &bytes) || bytes.empty()) return 0;
    codecs::ByteReader rd(bytes.data(), bytes.size());
    BYTE sig[6], sd[7];
    if (!rd.read(sig, 6) || (std::memcmp(sig, "GIF87a", 6) != 0 && std::memcmp(sig, "GIF89a", 6) != 0)) return 0;
    if (!rd.read(sd, 7)) return 0;
    BITMAPINFOHEADER h{};
    h.biSize = 40;
    h.biPlanes = 1;
    // This is the depth of the colour map itself, so it can be 3 or 5, unlike the rounded depth
    // GifConvert uses.
    h.biBitCount = WORD((sd[4] & 7) + 1);
    if ((sd[4] & 0x80) && !rd.skip(std::size_t(3) << h.biBitCount)) return 0;
    for (;;) {
        BYTE c;
        if (!rd.byte(&c)) return 0;
        if (c == '!') {
            BYTE len;
            if (!rd.skip(1)) return 0;
            for (;;) {
                if (!rd.byte(&len)) return 0;
                if (len == 0) break;
                if (!rd.skip(len)) return 0;
            }
        } else if (c == ',') {
            BYTE d[9];
            if (!rd.read(d, 9)) return 0;
            h.biWidth = LONG(codecs::get16le(d + 4));
            h.biHeight = LONG(codecs::get16le(d + 6));
            if (d[8] & 0x80) h.biBitCount = WORD((d[8] & 7) + 1);
            break;  // a local map after the descriptor is never parsed as blocks
        } else {
            break;
        }
    }
    if (info) *info = h;
    return 1;
}
