// Windows metafiles with a placeable header, drawn scaled onto a background.
#pragma once

#include "bitmap.h"
#include "mstring.h"
#include "win32/metafile.h"

class BitmapFile;

class MetaFile : public DisplayObject {
public:
    MetaFile();
    // Background colour from the three values (each taken as a byte).
    MetaFile(HWND wnd, HINSTANCE inst, const char* fileName, int red, int green, int blue);
    // Owns its own brush, metafile, bits block and header.
    MetaFile(const MetaFile& other);
    MetaFile& operator=(const MetaFile&) = delete;
    ~MetaFile() override;

    void defTyp() override;
    MObject* retMemCopyOfMyself() const override;
    void clear() override;
    void showAt(HDC dc, int x, int y) override;
    void showAndStretchAt(HDC dc, int x, int y, int w, int h, int stretchMode, ShowModus modus, int srcX,
                          int srcY, int srcW, int srcH) override;
    void hide(HDC dc) override;
    void moveTo(HDC dc, int x, int y) override;
    void reSizeSmaller(int w, int h, int exact) override;
    void reSizeSmaller(float factor) override;
    FileStatus storeToDisk(const char* path) override;

    // A new picture of that size and format with the metafile drawn into it;
    // null when it could not be made. The caller owns it.
    BitmapFile* ConvertToBMP(int w, int h, BitmapTyp typ);

    const METAFILEHEADER_PLACEABLE* retPlaceableHeader() const { return header; }
    HMETAFILE retMetaFile() const { return metaFile; }
    double retScale() const { return scale; }
    COLORREF retBackground() const { return background; }
    const MString& retFileName() const { return fileName; }

protected:
    virtual int getData();
    void PlayIt(HDC dc);

private:
    void makeBrush();

    double windowExtX = 0, windowExtY = 0;
    double refExtX = 800.0, refExtY = 600.0;
    double stretchExtX = 0, stretchExtY = 0;
    double scale = 1.0;
    COLORREF background = 0xFFFFFF;
    HBRUSH brush = nullptr;                        // owned
    HMETAFILE metaFile = nullptr;                  // owned
    HGLOBAL bitsHandle = nullptr;                  // owned
    MString fileName;
    METAFILEHEADER_PLACEABLE* header = nullptr;    // owned
    BYTE* bits = nullptr;                          // in the bits block
    DWORD bitsSize = 0;
};

// EnumMetaFile callback: plays every record but those that set or change the
// mapping; always goes on.
int CALLBACK MetafileEnumFunction(HDC dc, HANDLETABLE* table, METARECORD* record, int objects, LPARAM data);
