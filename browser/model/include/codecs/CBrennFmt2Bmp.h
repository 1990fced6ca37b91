// The converter the browser uses: reads every known kind by the exact
// extension spellings and writes the kind the target's extension asks for.
#pragma once

#include "codecs/CMeta2Bmp.h"

class CBrennFmt2Bmp : public CMeta2Bmp {
public:
    CBrennFmt2Bmp();
    CBrennFmt2Bmp(HWND window, HINSTANCE instance, const char* path, DWORD rasterOperation, int dropCodecDib,
                  int askPcdSize);
    CBrennFmt2Bmp(const CBrennFmt2Bmp& other);
    ~CBrennFmt2Bmp() override;

    void defTyp() override;
    MObject* retMemCopyOfMyself() const override;
    void clear() override;
    FileStatus storeToDisk(const char* target) override;
    int getData() override;

    // Replaces codecDib by its 8-bit reduction and builds the picture from it.
    int reduceDIB24To8();

    HGLOBAL retCodecDib() const { return codecDib; }
    void setDropCodecDib(int drop) { dropCodecDib = drop; }
    void setAskPcdSize(int ask) { askPcdSize = ask; }

protected:
    int convertBitmapFileToDIB();
    int convertDIBToBitmapFile(HGLOBAL dib);
    void releaseCodecDib();

    int dropCodecDib = 0;
    int askPcdSize = 0;
    HGLOBAL codecDib = nullptr;  // owned
};
