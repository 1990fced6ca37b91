// The ZQB converter: the family's own bitmap format (header, RGB table and
// GIF-coded pixels), read from files and "ZQB_BITMAP" resources, and written
// from a picture still holding the GIF data it was read from.
#pragma once

#include "codecs/CGif2Bmp.h"

class File;

class CParlandoBitmap : public CGif2Bmp {
public:
    CParlandoBitmap();
    // Reads by the extension taken in upper case: ".ZQB", ".GIF" or ".BMP".
    CParlandoBitmap(HWND window, HINSTANCE instance, const char* path, DWORD rasterOperation);
    // Decodes the resource `resourceName` of the type "ZQB_BITMAP".
    CParlandoBitmap(const char* resourceName, HWND window, HINSTANCE instance, DWORD rasterOperation);
    CParlandoBitmap(const CParlandoBitmap& other);
    ~CParlandoBitmap() override;

    void defTyp() override;
    MObject* retMemCopyOfMyself() const override;
    void clear() override;
    FileStatus storeToDisk(const char* target) override;
    int getData() override;

    int retHoldsGifData() const { return holdsGifData; }

protected:
    // Decodes ZQB bytes between readPos and dataEnd; 1 or 0.
    int Zqb2Bmp();
    int StoreZQB();
    int SaveFromGIFData(File& file);
    int SaveFromBMPData(File& file);
    int StoreGIF();

    int holdsGifData = 0;
};

// A GIF-style LZW encoder's state; its Encode is not finished and refuses.
class CGifEncode {
public:
    CGifEncode(unsigned bits, unsigned char* pixels, unsigned long size, unsigned char* out, unsigned long& outLen);
    virtual ~CGifEncode() = default;
    int Encode();

protected:
    unsigned bits;
    unsigned char* pixels;
    unsigned long size;
    unsigned char* out;
    unsigned long& outLen;
    static constexpr int kMaxBits = 12, kMaxCodes = 4096, kHashSize = 5003;
    long hashTable[kHashSize] = {};
    unsigned short codeTable[kHashSize] = {};
    unsigned char block[256] = {};
};
