// Display objects: pictures that draw themselves into a device context, the
// DIB-based Bitmap with its palette and device bitmap, and bitmap resources.
#pragma once

#include "mobject.h"

// Pixel format of the picture operations: bits per pixel. Other depths have
// no value (BT_NONE) and every size computed for them is 0.
enum BitmapTyp : int {
    BT_NONE = 0,
    BT_1 = 1,
    BT_4 = 4,
    BT_8 = 8,
    BT_24 = 24,
};

// How showAndStretchAt fits the picture into its box.
enum ShowModus : int {
    SM_STRETCH = 0,     // box width and height (any value but 3, 4, 5)
    SM_BOXWIDTH = 3,    // box width, height by the aspect ratio
    SM_BOXHEIGHT = 4,   // box height, width by the aspect ratio
    SM_FIT = 5,         // largest size with the aspect ratio inside the box
};

class DisplayObject : public MObject {
public:
    DisplayObject() = default;
    DisplayObject(const DisplayObject&) = default;
    DisplayObject& operator=(const DisplayObject&) = default;

    void clear() override;
    virtual void showAt(HDC dc, int x, int y) = 0;
    virtual void showAndStretchAt(HDC dc, int x, int y, int w, int h, int stretchMode, ShowModus modus,
                                  int srcX, int srcY, int srcW, int srcH) = 0;
    virtual void hide(HDC dc) = 0;
    virtual void moveTo(HDC dc, int x, int y) = 0;
    virtual void reSizeSmaller(int w, int h, int exact) = 0;
    virtual void reSizeSmaller(float factor) = 0;
    virtual FileStatus storeToDisk(const char* path) = 0;

    // (x, y, x + width, y + height) in one static rectangle, overwritten by
    // the next call.
    RECT* retBoundingRect(int x, int y) const;
    // The drawn rectangle, likewise in a static rectangle of its own.
    RECT* retCurrBoundingRect() const;

    // A BitmapFile for ".bmp"/".BMP", a MetaFile (light grey background) for
    // ".wmf"/".WMF", else null; null too when the picture could not be had.
    static DisplayObject* LoadDisplayObjectFromDisk(HWND wnd, HINSTANCE inst, const char* path, DWORD rop);

    int hasPicture() const { return picturePresent; }
    int retWidth() const { return width; }
    int retHeight() const { return height; }
    HWND retWindow() const { return hWnd; }
    HINSTANCE retInstance() const { return hInst; }

protected:
    HWND hWnd = nullptr;
    HINSTANCE hInst = nullptr;
    int drawnX = 0, drawnY = 0, drawnW = 0, drawnH = 0;
    int originX = 0, originY = 0;
    int width = 0, height = 0;
    int picturePresent = 1;
};

// A GDI palette made from a DIB's colour table.
class LogPalette {
public:
    LogPalette() = default;
    LogPalette(const BITMAPINFO* info, BitmapTyp* format, int* made);
    // From the bitmap resource of that name (RT_BITMAP).
    LogPalette(HINSTANCE inst, const char* name, BitmapTyp* format, int* made);
    // A palette of its own with the same entries.
    LogPalette(const LogPalette& other);
    LogPalette& operator=(const LogPalette&) = delete;
    ~LogPalette();

    // Builds the palette from the header (at most 256 entries, table biSize
    // bytes after the header's start); 1 when made. Without byte count the
    // table is trusted to be there; with it, entries beyond are black.
    int make(const BITMAPINFO* info, BitmapTyp* format);
    int make(const BITMAPINFO* info, BitmapTyp* format, std::uint64_t bytesAvailable);

    HPALETTE retPalette() const { return palette; }
    WORD retEntries() const { return entries; }

private:
    HPALETTE palette = nullptr;  // owned
    WORD entries = 0;
};

class Bitmap : public DisplayObject {
public:
    Bitmap() = default;
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;
    ~Bitmap() override;

    void clear() override;
    void showAt(HDC dc, int x, int y) override;
    void showAndStretchAt(HDC dc, int x, int y, int w, int h, int stretchMode, ShowModus modus, int srcX,
                          int srcY, int srcW, int srcH) override;
    void hide(HDC dc) override;
    void moveTo(HDC dc, int x, int y) override;

    DWORD changeRop(DWORD rop);
    LRESULT OnQueryNewPalette(HWND wnd);
    LRESULT OnPaletteChanged(HWND wnd, HWND changer);

    static DWORD GetColorTableSize(BitmapTyp typ);
    static DWORD GetColorTableSize(WORD bits);

    // Gives the device bitmap to a new owner and forgets it.
    HBITMAP releaseDeviceBitmap();

    // Made from the pixels on the first call after init.
    HBITMAP retDeviceBitmap() const { return makeDeviceBitmap(); }
    LogPalette* retLogPalette() const { return paletteFlag ? palette : nullptr; }
    BitmapTyp retBitmapTyp() const { return bitmapTyp; }
    const BITMAPINFOHEADER* retInfoHeader() const { return infoHeader; }
    const BYTE* retPixels() const { return pixels; }
    DWORD retRop() const { return rop; }

    // Size drawn by showAndStretchAt for a W x H picture in a w x h box.
    static void sizeDrawn(int W, int H, int w, int h, ShowModus modus, int* outW, int* outH);

protected:
    // Palette and device bitmap from the header (offset: pixel data offset
    // from a 14-byte file header, or 0). The header must lie in a block of
    // blockBytes bytes starting at blockStart; otherwise no picture.
    void init(unsigned offset);
    void setBlock(const BYTE* blockStart, std::uint64_t blockBytes) {
        blockBase = blockStart;
        blockSize = blockBytes;
    }
    void freeDeviceObjects();  // palette and device bitmap
    HBITMAP makeDeviceBitmap() const;
    // Window, instance and raster operation the picture is drawn for.
    void setOwner(HWND wnd, HINSTANCE inst, DWORD r) {
        hWnd = wnd;
        hInst = inst;
        rop = r;
    }

    DWORD rop = 0;
    BITMAPINFOHEADER* infoHeader = nullptr;
    BYTE* pixels = nullptr;
    mutable HBITMAP deviceBitmap = nullptr;  // owned
    mutable bool devicePending = false;       // init ran, device bitmap not made yet
    std::size_t pixelBytes = 0;               // block bytes from the pixels on
    LogPalette* palette = nullptr;   // owned
    int paletteFlag = 0;
    BitmapTyp bitmapTyp = BT_NONE;

    // The block that holds header and pixels (set by the holder).
    const BYTE* blockBase = nullptr;
    std::uint64_t blockSize = 0;
};

// A picture from a bitmap resource of the program.
class BitmapRc : public Bitmap {
public:
    BitmapRc();
    BitmapRc(HWND wnd, HINSTANCE inst, const char* resName, DWORD rop);
    BitmapRc(const BitmapRc& other);
    ~BitmapRc() override;

    void defTyp() override;
    MObject* retMemCopyOfMyself() const override;
    void clear() override;
    void replace(HWND wnd, HINSTANCE inst, const char* resName, DWORD rop);
    void reSizeSmaller(int, int, int) override {}
    void reSizeSmaller(float) override {}
    FileStatus storeToDisk(const char*) override { return FS_WRITEFAILED; }

private:
    void load();

    const char* resName = nullptr;  // not owned
    HRSRC resInfo = nullptr;
    HGLOBAL resData = nullptr;
};

// Three bytes given in order, copied byte for byte.
struct RGBColor3 {
    RGBColor3(BYTE a, BYTE b, BYTE c) : v{a, b, c} {}
    BYTE v[3];
};
