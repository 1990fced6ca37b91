// LZW decoder for GIF-coded pixel data held in memory (the code-size byte
// followed by data sub-blocks), writing the rows of a bottom-up picture.
#pragma once

#include <cstdint>

#include <windows.h>

class CGifDecode {
public:
    // `bits` points at the picture's rows (bottom-up, `rowBytes` apart);
    // `typ` is the pixel format, 1, 4 or 8 bits.
    CGifDecode(unsigned char* data, unsigned char* dataEnd, char* bits, unsigned width, unsigned height,
               unsigned long rowBytes, int interlaced, int typ);
    virtual ~CGifDecode();
    CGifDecode(const CGifDecode&) = delete;
    CGifDecode& operator=(const CGifDecode&) = delete;

    // 0 end code reached, -1 data ended before it, -2 bad code size or code chain.
    int Decode();
    unsigned long GetCodedPixelDataBufLen() const { return consumed; }
    unsigned long RowsWritten() const { return rowsWritten; }

protected:
    void DecoderInit(short codeSize);
    int GetCode();
    int ReadRasterDataBlock();
    void FillBmpPixelBuf(unsigned char* src, char* dst, unsigned long len);
    void UnRavel();

private:
    static constexpr int kMaxCodes = 4096;

    unsigned char* in;
    unsigned char* inEnd;
    unsigned long consumed = 0;

    char* bits;
    unsigned width, height;
    unsigned long rowBytes;
    int interlaced;
    int typ;
    unsigned long rowsWritten = 0;

    unsigned char stack[kMaxCodes];
    unsigned char suffix[kMaxCodes];
    unsigned short prefix[kMaxCodes];
    unsigned char* rowBuf = nullptr;  // one image row of pixels
    unsigned long rowFill = 0;
    unsigned char block[256];
    static const unsigned short masks[13];

    short codeSize = 0, currSize = 0;
    int clearCode = 0, endCode = 0, firstFree = 0, slot = 0, topSlot = 0;
    int bitsLeft = 0, bytesLeft = 0;
    unsigned char* blockPtr = nullptr;
    unsigned char currByte = 0;

    HGLOBAL arrival = nullptr;  // interlaced rows in their arrival order
    char* arrivalBits = nullptr;
    bool ok = true;
};
