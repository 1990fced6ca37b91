// The metafile converter: plays a placeable Windows metafile into a picture
// of a set size and depth.
#pragma once

#include "codecs/CJpegGroup2Bmp.h"

class MetaFile;

class CMeta2Bmp : public CJpegGroup2Bmp {
public:
    CMeta2Bmp();
    CMeta2Bmp(HWND window, HINSTANCE instance, const char* path, DWORD rasterOperation);
    CMeta2Bmp(const CMeta2Bmp& other);
    ~CMeta2Bmp() override;

    void defTyp() override;
    MObject* retMemCopyOfMyself() const override;
    void clear() override;
    int getData() override;

    void setBmpSizeAndTyp(int width, int height, BitmapTyp typ, unsigned long background);
    // The metafile-to-BMP export with dialog 1539.
    FileStatus storeAsBmp(const char* target);

protected:
    MetaFile* metaFile = nullptr;  // alive only inside getData
    int renderWidth = 0, renderHeight = 0;
    BitmapTyp renderTyp = BT_8;
    unsigned long background = 0xFFFFFF;
};
