// The browser's picture: the whole image of a BMP file in one movable block,
// with the device bitmap and palette made from it.
#pragma once

#include "bitmap.h"
#include "mstring.h"

class BitmapFile : public Bitmap {
public:
    BitmapFile();
    // Reads the file with getData; hasPicture() tells whether it worked.
    BitmapFile(HWND wnd, HINSTANCE inst, const char* fileName, DWORD rop);
    // A blank (black) picture made by CreateDataBlank.
    BitmapFile(HWND wnd, HINSTANCE inst, int w, int h, BitmapTyp typ, DWORD rop);
    // Same window, instance, rop and name; the picture read again from the file.
    BitmapFile(const BitmapFile& other);
    ~BitmapFile() override;

    void defTyp() override;
    MObject* retMemCopyOfMyself() const override;
    void clear() override;
    void reSizeSmaller(int w, int h, int exact) override;
    void reSizeSmaller(float factor) override;
    FileStatus storeToDisk(const char* path) override;
    // Reads the BMP file named by the object; 1 when read, 0 when not.
    virtual int getData();

    // First 54 bytes of a "BM" file: copies its information header; 1 when so.
    static int RetStatus(const char* path, BITMAPINFOHEADER* header);

    HGLOBAL GetMemHandle() const { return memHandle; }
    DWORD GetPixelDataOffset() const;
    // Pixel data size for the object's format at w x h; stores the padded
    // row length. 0 (row length untouched) without picture or below 8 pixels.
    DWORD getNewPixelDataSize(int w, int h, DWORD* rowLength) const;

    void doReSizeSmaller(int w, int h);
    void repairWidthTo32BitBoundary();
    void cut(int x, int y, int w, int h);
    void flip(int vertical);
    void paste(Bitmap* source, int x, int y);

    const MString& retFileName() const { return fileName; }
    void setFileName(const char* name) { fileName.replace(name ? name : ""); }
    const BITMAPFILEHEADER* retFileHeader() const { return fileHeader; }
    DWORD retBlockSize() const;
    RECT retCutRect() const { return RECT{cutX, cutY, cutX + cutW, cutY + cutH}; }
    // Palette and device bitmap made again from the block (after its pixels
    // or colour table were written directly).
    void rebuildDeviceBitmap();

protected:
    // w >= 8, h >= 8; 1 when made. flag != 0 also makes palette and device bitmap.
    int CreateDataBlank(int w, int h, BitmapTyp typ, int deviceBitmapFlag);
    // Takes over a locked-or-not block holding a whole BMP file image (the
    // converters fill one); checks it as getData does. 1 when taken; on 0 the
    // block is freed.
    int takeFileBlock(HGLOBAL block);
    void convertPixels(char* target, DWORD targetRowLength, int w, int h);
    void copyPixelsToCorrect32BitBoundary(char* target, DWORD targetRowLength);
    void cutPixels(char* target, DWORD targetRowLength);
    void flipPixelsHorizontal(char* target);
    void flipPixelsVertical(char* target);
    // Frees the picture (block, device bitmap, palette).
    void freePicture();
    // Ends a decoder's getData: without a decoded picture frees what there is
    // and gives 0; else palette and device bitmap from the block, 1 when made.
    int completePicture(int decoded);

    int cutX = 0, cutY = 0, cutW = 0, cutH = 0;
    HGLOBAL memHandle = nullptr;               // owned
    BITMAPFILEHEADER* fileHeader = nullptr;    // start of the block
    MString fileName;

private:
    // Makes the object hold this block (header pointers, pixels, sizes) and
    // rebuilds the device bitmap; the old block is freed.
    void adoptBlock(HGLOBAL block, int makeDeviceBitmap);
    // A new zeroed block for a w x h picture of this one's format: headers and
    // colour table copied, sizes set; locked, with the padded row length and
    // the start of its pixel data. Null when the size is 0 or memory is short.
    HGLOBAL newPictureBlock(int w, int h, DWORD* rowLength, BYTE** pixelData) const;
    int isUncompressed() const;
};
