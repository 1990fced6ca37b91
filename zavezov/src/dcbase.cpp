/*
 * Keeps up to three memory DCs with bitmaps, for the shown picture, the original and the target,
 * and translates window points into picture points. The three Setup functions differ only in
 * source picture and message texts; MakeSurface() does the work for them. Palette is set on
 * palette displays only and decides how the bitmaps are made, so it has to exist before the first
 * surface. Scrolling and resizing rebuild the screen surface.
 */
#include "dialoge/dcbase.h"

#include <cstdio>

#include "owl/dc.h"
#include "owl/dib.h"
#include "owl/gadget.h"
#include "owl/gdiobjec.h"
#include "owl/scroller.h"
#include "surface.h"

struct TDcBase::SurfaceTexts {
    const char* NoDc;
    const char* NoDcCaption;
    const char* NoBitmap;
    const char* NoBitmapCaption;
    bool KeepEmpty;  // a surface without picture stays (without bitmap)
};

TDcBase::TDcBase(TWindow* parent, const char* title, TModule* module) : TWorkBase(parent, title, module) {}

TDcBase::~TDcBase() {
    Destroy();
    // The surfaces go before Palette, because their DCs may still have it selected.
    FreeSurface(ScreenDC, ScreenBitmap);
    FreeSurface(OriDC, OriBitmap);
    FreeSurface(ZielDC, ZielBitmap);
    delete Palette;
    delete ZielDib;
    delete ZweitDib;
}

void TDcBase::SetupWindow() {
    TWorkBase::SetupWindow();
    ZielDib = ZweitDib = nullptr;
    ScreenDC = OriDC = ZielDC = nullptr;
    ScreenBitmap = OriBitmap = ZielBitmap = nullptr;
    Palette = nullptr;
    {
        TScreenDC screen;
        if (screen.GetDeviceCaps(RASTERCAPS) & RC_PALETTE)
            Palette = new TPalette(::CreateHalftonePalette(screen), AutoDelete);
    }
    // Comes last, since MakeSurface() chooses its route by Palette.
    SetupDC();
}

void TDcBase::FreeSurface(TMemoryDC*& dc, TBitmap*& bitmap) { dialoge_detail::free_surface(dc, bitmap); }

// Replaces dc at once, but bitmap only after the new one has been made; an early return leaves the
// bitmap pointer as it was. Without a picture, KeepEmpty decides whether the bare DC stays or dc
// becomes null.
void TDcBase::MakeSurface(TMemoryDC*& dc, TBitmap*& bitmap, TDib* picture, const SurfaceTexts& texts) {
    if (dc) {
        // Takes the old bitmap out of the DC, as GDI does not delete a bitmap that is still
        // selected.
        dc->RestoreObjects();
        delete dc;
        dc = nullptr;
    }
    dc = new TMemoryDC;
    if (!dc->GetHDC()) {
        MessageBox(texts.NoDc, texts.NoDcCaption, MB_OK);
        return;
    }
    if (!picture) {
        if (!texts.KeepEmpty) {
            delete dc;
            dc = nullptr;
        }
        return;
    }
    TBitmap* made;
    // With a palette, it must be selected and realized before colours are matched to it; otherwise
    // the bitmap takes the screen's format.
    if (Palette) {
        dc->SelectObject(*Palette);
        dc->RealizePalette();
        made = new TBitmap(*picture, Palette);
    } else {
        TScreenDC screen;
        made = new TBitmap(screen, *picture, CBM_INIT);
    }
    if (!made->GetHandle()) {
        delete made;
        MessageBox(texts.NoBitmap, texts.NoBitmapCaption, MB_OK);
        return;
    }
    dc->SelectObject(*made);
    dc->SetDIBits(*made, *picture);
    delete bitmap;
    bitmap = made;
}

void TDcBase::SetupDC() {
    static const SurfaceTexts texts{"Kein DC zu organisieren", "TDcDialog", "keine Bitmap", "TDcDialog", true};
    MakeSurface(ScreenDC, ScreenBitmap, Shown(), texts);
}

void TDcBase::SetupZielDC() {
    static const SurfaceTexts texts{"Kein ZielDC zu organisieren", "TDcBase", "keine Bitmap", "TDc", false};
    MakeSurface(ZielDC, ZielBitmap, ZielDib, texts);
}

void TDcBase::SetupOriDC() {
    static const SurfaceTexts texts{"Kein OriDC zu organisieren", "TDcBase", "keine Bitmap", "TDcDialog", true};
    MakeSurface(OriDC, OriBitmap, Picture(), texts);
}

// Changes the point in place and returns the same object; a shift of 0 or less leaves it alone.
// With shift 2, x = 13 becomes 3.
TPoint& TDcBase::korrekt_point(TPoint& point, int shift) {
    if (shift > 0) {
        point.x >>= shift;
        point.y >>= shift;
    }
    return point;
}

// Converts in place. With ViewFlag the point is scaled by picture size over client size: x = 50 in
// a client 200 wide on a picture 400 wide gives 100. Otherwise the scroll position is added first
// and the zoom applied to the sum: x = 5 with XPos 3 and ZoomShift -1 gives 16.
TPoint& TDcBase::BildKoord(TPoint& point) {
    if (!Params) return point;
    TWindow* view = View();
    // A dead view counts as none: the stretched case then returns the point unchanged, the other
    // one merely skips scrolling.
    if (view && !TWindow::IsAlive(view)) view = nullptr;
    if (Params->ViewFlag) {
        TDib* picture = Picture();
        if (!picture || !view) return point;
        const TRect client = view->GetClientRect();
        // A view without client area maps nothing.
        if (client.Width() == 0 || client.Height() == 0) return point;
        point.x = point.x * picture->Width() / client.Width();
        point.y = point.y * picture->Height() / client.Height();
        return point;
    }
    if (view && view->Scroller) {
        if (view->Scroller->XRange) point.x += static_cast<int>(view->Scroller->XPos);
        if (view->Scroller->YRange) point.y += static_cast<int>(view->Scroller->YPos);
    }
    const int z = Params->ZoomShift;
    if (z < 0) {
        // Shifted as unsigned, so that a negative coordinate is not shifted left as a signed
        // value.
        point.x = static_cast<int>(static_cast<unsigned>(point.x) << -z);
        point.y = static_cast<int>(static_cast<unsigned>(point.y) << -z);
    } else {
        point.x >>= z;
        point.y >>= z;
    }
    return point;
}

void TDcBase::MouseMove(uint, TPoint& point) {
    if (!Params || !Params->StatusText) return;
    // A copy, because the status line shows the window coordinates as well.
    TPoint p = point;
    BildKoord(p);
    char text[96];
    std::snprintf(text, sizeof text, "Bild: x:%d y:%d Fenster: x:%d y:%d", p.x, p.y, point.x, point.y);
    Params->StatusText->SetText(text);
    if (Params->MainWindow && TWindow::IsAlive(Params->MainWindow)) {
        Params->MainWindow->Invalidate(true);
        Params->MainWindow->UpdateWindow();
    }
}

void TDcBase::VScroll(uint, uint, HWND) {
    if (Shown()) SetupDC();
}

void TDcBase::HScroll(uint, uint, HWND) {
    if (Shown()) SetupDC();
}

void TDcBase::ReSize(uint, TSize&) {
    if (Shown()) SetupDC();
}

bool TDcBase::CanClose() {
    if (TWindow* view = View(); view && TWindow::IsAlive(view) && view->GetHandle())
        view->SetCursor(nullptr, IDC_ARROW);
    const bool agreed = TWorkBase::CanClose();
    // The pointers are nulled here because the destructor frees the same members again. The
    // original surface stays until then.
    if (agreed) {
        FreeSurface(ScreenDC, ScreenBitmap);
        FreeSurface(ZielDC, ZielBitmap);
        delete ZielDib;
        ZielDib = nullptr;
        delete Palette;
        Palette = nullptr;
        delete ZweitDib;
        ZweitDib = nullptr;
    }
    return agreed;
}
