/*
 * Decodes the LZW pixel data of one GIF image into the rows of a bottom-up DIB. Decode takes codes
 * from GetCode, which refills its bits through ReadRasterDataBlock, expands each code over the
 * prefix and suffix tables onto a stack, and collects the pixels in rowBuf. FillBmpPixelBuf packs
 * each full row; interlaced rows go first to a side buffer in arrival order, and UnRavel sorts
 * them at the end code.
 */
#include "codecs/CGifDecode.h"

#include <cstring>

const unsigned short CGifDecode::masks[13] = {0, 1, 3, 7, 15, 31, 63, 127, 255, 511, 1023, 2047, 4095};

CGifDecode::CGifDecode(unsigned char* data, unsigned char* dataEnd, char* bits_, unsigned width_, unsigned height_,
                       unsigned long rowBytes_, int interlaced_, int typ_)
    : in(data), inEnd(dataEnd), bits(bits_), width(width_), height(height_), rowBytes(rowBytes_),
      interlaced(interlaced_), typ(typ_) {
    // At least one byte is needed even for width 0, because Decode stores a pixel before it
    // compares rowFill with width.
    rowBuf = win32::try_new_array<unsigned char>(width ? width : 1, 1);
    if (!rowBuf) ok = false;
    if (interlaced && ok) {
        arrival = GlobalAlloc(GHND, std::size_t(height) * rowBytes);
        if (!arrival) {
            MessageBox(nullptr, "Allocation error: CGifDecode::CGifDecode ()", "BITMAP.DLL", MB_OK);
            ok = false;
        } else {
            arrivalBits = static_cast<char*>(GlobalLock(arrival));
        }
    }
}

CGifDecode::~CGifDecode() {
    delete[] rowBuf;
    if (arrival) {
        GlobalUnlock(arrival);
        GlobalFree(arrival);
    }
}

// For size 8 the clear code is 256, the end code 257, the first free slot 258, and codes start 9
// bits wide with topSlot 512.
void CGifDecode::DecoderInit(short size) {
    codeSize = size;
    currSize = short(size + 1);
    topSlot = 1 << currSize;
    clearCode = 1 << size;
    endCode = clearCode + 1;
    firstFree = slot = clearCode + 2;
    bitsLeft = 0;
    bytesLeft = 0;
}

// Reads the next data sub-block into the block buffer; -1 when the data ends
// or a zero-length block comes before the end code.
int CGifDecode::ReadRasterDataBlock() {
    if (in >= inEnd) return -1;
    int len = *in++;
    ++consumed;
    if (len == 0) return -1;
    if (inEnd - in < len) return -1;
    std::memcpy(block, in, std::size_t(len));
    in += len;
    consumed += unsigned(len);
    bytesLeft = len;
    blockPtr = block;
    return 0;
}

// Codes are packed low bit first and may cross bytes and sub-blocks. At 9 bits, the bytes 00 01
// give 256: the first supplies the low 8 bits, the second its lowest bit, and its other 7 bits
// wait in currByte for the next call.
int CGifDecode::GetCode() {
    if (bitsLeft == 0) {
        if (bytesLeft <= 0 && ReadRasterDataBlock() < 0) return -1;
        currByte = *blockPtr++;
        bitsLeft = 8;
        --bytesLeft;
    }
    unsigned long ret = currByte >> (8 - bitsLeft);
    while (currSize > bitsLeft) {
        if (bytesLeft <= 0 && ReadRasterDataBlock() < 0) return -1;
        currByte = *blockPtr++;
        ret |= static_cast<unsigned long>(currByte) << bitsLeft;
        bitsLeft += 8;
        --bytesLeft;
    }
    bitsLeft -= currSize;
    return int(ret & masks[currSize]);
}

void CGifDecode::FillBmpPixelBuf(unsigned char* src, char* dst, unsigned long len) {
    if (rowsWritten >= height) return;  // rows beyond the image are dropped
    // DIB rows run bottom up, so with height 10 the first row goes to row 9; interlaced rows keep
    // their arrival order until UnRavel.
    unsigned long row = interlaced ? rowsWritten : height - 1 - rowsWritten;
    auto* out = reinterpret_cast<unsigned char*>(dst) + row * rowBytes;
    // The packing below ORs pixels in, so the row must start at zero; at 4 bits, pixels 5 and 12
    // become 0x5C.
    std::memset(out, 0, rowBytes);
    if (typ == 1) {
        for (unsigned long x = 0; x < len && x / 8 < rowBytes; ++x)
            if (src[x] & 1) out[x >> 3] |= BYTE(0x80 >> (x & 7));
    } else if (typ == 4) {
        for (unsigned long x = 0; x < len && x / 2 < rowBytes; ++x)
            out[x >> 1] |= BYTE((x & 1) ? (src[x] & 0x0F) : ((src[x] & 0x0F) << 4));
    } else {
        std::memcpy(out, src, len < rowBytes ? len : rowBytes);
    }
    ++rowsWritten;
}

// With height 10 the rows arrive as 0, 8, 4, 2, 6, 1, 3, 5, 7, 9, so the third stored row is image
// row 4 and lands in DIB row 5.
void CGifDecode::UnRavel() {
    static const unsigned start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
    unsigned long k = 0;
    for (int pass = 0; pass < 4; ++pass)
        for (unsigned r = start[pass]; r < height; r += step[pass], ++k) {
            if (k >= rowsWritten) return;  // rows that never arrived stay black
            std::memcpy(bits + (height - 1 - r) * rowBytes, arrivalBits + k * rowBytes, rowBytes);
        }
}

// Returns 0 at the end code, -1 when the data runs out and -2 for an invalid stream or a failed
// allocation.
int CGifDecode::Decode() {
    if (!ok) return -2;
    if (in >= inEnd) return -1;
    int size = *in++;
    ++consumed;
    if (size < 1 || size > 8) return -2;
    DecoderInit(short(size));
    char* target = interlaced ? arrivalBits : bits;

    int oc = 0, fc = 0;
    bool haveOld = false;  // false at the start and after a clear code
    for (;;) {
        int c = GetCode();
        if (c < 0) return -1;
        if (c == endCode) break;
        int sp = 0;
        if (c == clearCode) {
            currSize = short(codeSize + 1);
            slot = firstFree;
            topSlot = 1 << currSize;
            do {
                c = GetCode();
                if (c < 0) return -1;
            } while (c == clearCode);
            if (c == endCode) break;
            if (c >= slot) c = 0;
            oc = fc = c;
            haveOld = true;
            stack[sp++] = BYTE(c);
        } else if (!haveOld) {
            // A stream without a leading clear code starts as after one.
            if (c >= slot) return -2;
            oc = fc = c;
            haveOld = true;
            stack[sp++] = BYTE(c);
        } else {
            if (c > slot) return -2;
            int code = c;
            // A code equal to slot names the entry about to be made: the previous string plus its
            // own first pixel. That pixel is pushed first because the stack empties in reverse.
            // With size 2, codes 4, 1, 6 yield pixel 1, then 1 1.
            if (code == slot) {
                stack[sp++] = BYTE(fc);
                code = oc;
            }
            while (code >= firstFree) {
                if (sp >= kMaxCodes) return -2;
                stack[sp++] = suffix[code];
                code = prefix[code];
                if (code >= 4095) return -2;
            }
            if (sp >= kMaxCodes) return -2;
            stack[sp++] = BYTE(code);
            fc = code;
            // The new entry is the previous string plus the first pixel of this one. Once the
            // table is full, nothing is added until a clear code.
            if (slot < topSlot) {
                suffix[slot] = BYTE(fc);
                prefix[slot] = static_cast<unsigned short>(oc);
                ++slot;
            }
            // Codes widen as soon as the slots run out: after entry 511, topSlot becomes 1024 and
            // codes take 10 bits, up to the limit of 12.
            if (slot >= topSlot && currSize < 12) {
                topSlot <<= 1;
                ++currSize;
            }
            // Takes c, not code, which the walk above has reduced to the string's first pixel.
            oc = c;
        }
        while (sp > 0) {
            rowBuf[rowFill++] = stack[--sp];
            if (rowFill >= width) {
                FillBmpPixelBuf(rowBuf, target, width);
                rowFill = 0;
            }
        }
    }
    if (interlaced) UnRavel();
    return 0;
}
