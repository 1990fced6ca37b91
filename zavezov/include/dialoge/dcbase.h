// TDcBase: the tool window of the drawing windows, with memory surfaces over
// the shown picture, a target picture and the picture itself.
#pragma once

#include "dialoge/workbase.h"

class TBitmap;
class TMemoryDC;
class TPalette;

class TDcBase : public TWorkBase {
public:
    TDcBase(TWindow* parent, const char* title = nullptr, TModule* module = nullptr);
    ~TDcBase() override;

    TDib* ZielDib = nullptr;   // the target picture; owned
    TDib* ZweitDib = nullptr;  // the second picture; owned
    TMemoryDC* ScreenDC = nullptr;  // over the shown picture
    TMemoryDC* OriDC = nullptr;     // over the picture of the record
    TMemoryDC* ZielDC = nullptr;    // over the target picture
    TBitmap* ScreenBitmap = nullptr;
    TBitmap* OriBitmap = nullptr;
    TBitmap* ZielBitmap = nullptr;
    TPalette* Palette = nullptr;  // halftone palette on a palette display

    bool CanClose() override;

    void SetupDC();
    void SetupZielDC();
    void SetupOriDC();
    TPoint& korrekt_point(TPoint& point, int shift);
    // The point over the view in picture coordinates, y from the top.
    TPoint& BildKoord(TPoint& point);

    void MouseMove(uint modifiers, TPoint& point) override;
    void VScroll(uint code, uint position, HWND control) override;
    void HScroll(uint code, uint position, HWND control) override;
    void ReSize(uint sizeType, TSize& size) override;

protected:
    void SetupWindow() override;
    // Deletes the picture surface and its bitmap (made for one commit).
    void FreeOriSurface() { FreeSurface(OriDC, OriBitmap); }

private:
public:
    struct SurfaceTexts;

private:
    void MakeSurface(TMemoryDC*& dc, TBitmap*& bitmap, TDib* picture, const SurfaceTexts& texts);
    void FreeSurface(TMemoryDC*& dc, TBitmap*& bitmap);
};
