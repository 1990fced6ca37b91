// A tile of a source picture: its own BMP block holding the source's
// rectangle (x, y counted from the top) at the source's pixel format.
#pragma once

#include "bitmapfile.h"

class BitmapMosaic : public BitmapFile {
public:
    BitmapMosaic(HWND window, BitmapFile* source, int x, int y, int cx, int cy, HPEN first, HPEN second, DWORD rop);
    BitmapMosaic(const BitmapMosaic& other);
    BitmapMosaic& operator=(const BitmapMosaic& other);
    ~BitmapMosaic() override;

    MObject* retMemCopyOfMyself() const override;
    void showAt(HDC dc, int x, int y) override;
    // createMosaic while the picture is valid; the validity flag.
    int getData() override;
    void createMosaic();
    // The tile's rows from the source, `rowBytes` apart (bottom row first).
    void cutPixels(char* rows, unsigned long rowBytes);

    int retX() const { return tileX; }
    int retY() const { return tileY; }
    BitmapFile* retSource() const { return source; }

private:
    int tileX = 0, tileY = 0, tileCx = 0, tileCy = 0;
    HPEN firstPen = nullptr, secondPen = nullptr;  // not owned
    BitmapFile* source = nullptr;                  // not owned
};
