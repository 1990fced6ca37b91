// The first converter: a BitmapFile read from a GIF file (its first image,
// exactly as large as that image). Keeps the file's bytes while it decodes,
// and afterwards too when asked, so the coded pixel data can be stored again.
#pragma once

#include "bitmapfile.h"

class CGif2Bmp : public BitmapFile {
public:
    CGif2Bmp();
    CGif2Bmp(HWND window, HINSTANCE instance, const char* path, int keepCodedData, DWORD rasterOperation);
    // An empty object of the class; nothing is taken from the source.
    CGif2Bmp(const CGif2Bmp& other);
    ~CGif2Bmp() override;

    void defTyp() override;
    MObject* retMemCopyOfMyself() const override;
    void clear() override;
    int getData() override;

    // Bit count, width and height of the first image; 1 when the header was read.
    static int RetStatus(const char* path, BITMAPINFOHEADER* info);

    const BYTE* retCodedData() const { return codedData; }
    DWORD retCodedDataLen() const { return codedDataLen; }
    int retInterlaced() const { return interlaced; }

protected:
    // 0 on success, -1 when the data ends early.
    int GetGifSignature();
    int GetScreenDescriptor();
    int GetGlobalColorMap();
    int GetExtensionBlock();
    int GetImageDescriptor();
    // 1 when an image was decoded, else 0.
    int GifConvert();
    // Reads the whole file into fileData; false when it cannot be had.
    bool loadFileData();
    void freeFileData();
    // The picture's colour table from `map` (3 bytes an entry).
    void copyColorMap(const BYTE* map, int entries);

    HGLOBAL fileData = nullptr;
    int keepCodedData = 0;
    BYTE* dataStart = nullptr;
    BYTE* readPos = nullptr;
    BYTE* dataEnd = nullptr;
    BYTE* codedData = nullptr;
    BYTE* colorMap = nullptr;
    BYTE* globalMap = nullptr;  // 768 bytes, owned
    BYTE* localMap = nullptr;   // 768 bytes, owned
    DWORD codedDataLen = 0;
    int mapBits = 0, mapEntries = 0;
    BYTE headerBuf[16] = {};
    int interlaced = 0;
    int globalFlag = 0, globalBits = 0, globalEntries = 0;
    int localFlag = 0, localBits = 0, localEntries = 0;
    int imageWidth = 0, imageHeight = 0;
    DWORD rowSize = 0;
    int imageDecoded = 0;
};
