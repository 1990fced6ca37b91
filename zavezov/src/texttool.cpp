/*
 * Lays out the lines of an edit window along a turned baseline and stamps them with pixels from a
 * paint picture. begin checks the state and opens a DC on the window, press prepares the fonts,
 * and preview redraws the text at each move. release then keeps the previewed pixels in the shown
 * dib, and commit repeats the stamp on the full picture. Preview and commit both use text_layout,
 * so lines are placed by the same rule at either size. The state is borrowed from the window,
 * while Font and WindowDC belong to the tool.
 */
#include "dialoge/texttool.h"

#include <cmath>
#include <numbers>

#include "dialoge/maltool.h"
#include "owl/dc.h"
#include "owl/dib.h"
#include "owl/edit.h"
#include "owl/gdiobjec.h"
#include "owl/wcursor.h"
#include "owl/window.h"
#include "owl/windc.h"

// Returns one call per non-empty line, starting at start and stepping by h at right angles to the
// writing direction. With h 20, angle 0 steps by (0, 20) and angle 90 by (20, 0).
std::vector<STextCall> text_layout(TPoint start, int h, int angle, bool trueType, int W, int H,
                                   const std::vector<std::string>& lines) {
    std::vector<STextCall> out;
    // A height of 0 would divide by zero below.
    if (h == 0 || lines.empty()) return out;
    while (angle < -360) angle += 360;
    while (angle > 360) angle -= 360;
    const double diagonal = std::floor(std::sqrt(static_cast<double>(W) * W + static_cast<double>(H) * H));
    // No more lines than fit along the diagonal: at 300 by 400 the diagonal is 500, so h 20 allows
    // 25 lines.
    const int fit = static_cast<int>(diagonal) / h;
    const int n = std::min<int>(fit, static_cast<int>(lines.size()));
    const double radians = angle * std::numbers::pi / 180;
    // floor rounds towards minus infinity: h 20 gives 14 at 45 degrees but -15 at -45.
    const int dx = static_cast<int>(std::floor(h * std::sin(radians)));
    const int dy = static_cast<int>(std::floor(h * std::cos(radians)));
    int x = start.x, y = start.y;
    for (int i = 0; i < n; ++i) {
        // An empty line gives no call, yet the position still moves on, so blank lines stay
        // visible as gaps.
        if (!lines[i].empty()) out.push_back({x, y, lines[i]});
        if (trueType) {
            x += dx;
            y += dy;
        } else {
            // Other fonts are not turned, so their lines go straight down whatever the angle.
            y += h;
        }
    }
    return out;
}

// Reads the text afresh on each call. A missing or closed edit window gives an empty list, and so
// no text is drawn.
std::vector<std::string> text_lines(TEdit* edit) {
    std::vector<std::string> lines;
    if (!edit || !TWindow::IsAlive(edit) || !edit->GetHandle()) return lines;
    const int count = edit->GetNumLines();
    for (int i = 0; i < count; ++i) {
        const int length = edit->GetLineLength(i);
        // One byte more than the line for the closing zero; a negative length is taken as 0.
        std::vector<char> buffer(static_cast<std::size_t>(std::max(length, 0)) + 1, 0);
        edit->GetLine(buffer.data(), static_cast<int>(buffer.size()), i);
        lines.emplace_back(buffer.data());
    }
    return lines;
}

// Metrics are available just for a font selected into a DC, so a memory DC is borrowed. The font
// is taken out again before the DC goes.
bool is_true_type(const TFont& font) {
    TMemoryDC dc;
    dc.SelectObject(font);
    TEXTMETRIC tm{};
    const bool ok = dc.GetTextMetrics(tm);
    dc.RestoreFont();
    return ok && (tm.tmPitchAndFamily & TMPF_TRUETYPE);
}

// ---- TTextTool ----------------------------------------------------------------------

TTextTool::~TTextTool() { delete Font; }

bool TTextTool::pen_only() { return false; }

TPoint TTextTool::to_shown(const TPoint& p) const {
    if (!Text) return p;
    return window_to_shown(p, Text->Stretched(), Text->Zoom(), Text->ClientW, Text->ClientH, Text->DibW,
                           Text->DibH);
}

// Checks what the drag needs, takes hold of the window and passes the point to first_press. The
// early returns come before start_drag and so have nothing to undo.
bool TTextTool::begin(TWindow* window, TPoint& point, TBaseState* state) {
    Window = window;
    auto* s = dynamic_cast<TTextState*>(state);
    if (!s) {
        message("kein State", "TTextTool");
        return false;
    }
    State = Text = s;
    if (!window || !TWindow::IsAlive(window) || !s->Dib || !s->DC || !s->ZielDC) return false;
    const TRect client = window->GetClientRect();
    // A stretched view is scaled by the client size, which therefore must not be 0.
    if (s->Stretched() && (client.Width() == 0 || client.Height() == 0)) return false;
    start_drag(window, client);
    drop_window_dc();
    WindowDC = new TClientDC(window->GetHandle());
    if (!WindowDC->IsOK()) {
        // start_drag has already run, so the mouse must be given back on failure.
        window->ReleaseCapture();
        drop_window_dc();
        return false;
    }
    Area = drawing_area(client, s->Stretched(), s->Zoom(), s->DibW, s->DibH);
    return first_press(point);
}

void TTextTool::commit() {}

// GDI does not delete a font while it is selected, so the DCs let go of it first.
void TTextTool::drop_font() {
    if (Text) {
        for (TDC* dc : {Text->DC, Text->ZielDC})
            if (dc) dc->RestoreFont();
    }
    if (WindowDC) WindowDC->RestoreFont();
    delete Font;
    Font = nullptr;
}

void TTextTool::cancel() {
    TDrawTool::cancel();
    drop_font();
    // Copies the untouched dib back over the bitmap, which wipes out the previewed text.
    if (Text && Text->DC && Text->Bitmap && Text->Dib) Text->DC->SetDIBits(*Text->Bitmap, *Text->Dib);
}

void TTextTool::press(TPoint& point) {
    TTextState* s = Text;
    for (TDC* dc : {s->DC, s->ZielDC}) {
        dc->SetTextColor(TColor::Black);
        dc->SetBkMode(TRANSPARENT);
    }
    drop_font();
    TFont* settings = s->FontPtr ? *s->FontPtr : nullptr;
    if (settings) {
        LOGFONT lf{};
        settings->GetObject(lf);
        if (s->Stretched()) {
            // Scales the height from window to dib pixels: DibW 400, ClientW 800 and height 20
            // give 10. The product is formed in 64 bits against overflow.
            if (s->ClientW) lf.lfHeight = static_cast<LONG>(static_cast<long long>(s->DibW) * lf.lfHeight / s->ClientW);
        } else if (s->Zoom() > 0) {
            // The view enlarges the dib by powers of two, so zoom 1 turns height 20 into 10.
            lf.lfHeight >>= s->Zoom();
        }
        // Smoothed edges would put grey values into the mask, which needs pure black for the
        // raster operations in preview.
        lf.lfQuality = NONANTIALIASED_QUALITY;
        Font = new TFont(&lf);
        s->DC->SelectObject(*Font);
        s->ZielDC->SelectObject(*Font);
        WindowDC->SelectObject(*settings);
    }
    for (TDC* dc : {WindowDC, s->DC, s->ZielDC}) {
        // With the baseline as reference, the point under the pointer is where the first line's
        // writing begins, also when turned.
        dc->SetTextAlign(TA_BASELINE);
        dc->SetStretchBltMode(COLORONCOLOR);
    }
    Current = to_shown(point);
    preview(WindowDC);
}

void TTextTool::move(TPoint& point) {
    Current = to_shown(point);
    if (WindowDC) preview(WindowDC);
}

void TTextTool::release() {}

std::vector<STextCall> TTextTool::layout(TDC& dc, TPoint start, int W, int H) const {
    TFont* settings = Text && Text->FontPtr ? *Text->FontPtr : nullptr;
    if (!Font || !settings) return {};
    const bool trueType = is_true_type(*settings);
    // Measured on a fixed word, so the line spacing does not depend on the text.
    const int h = dc.GetTextExtent("Test").cy;
    return text_layout(start, h, Text->AnglePtr ? *Text->AnglePtr : 0, trueType, W, H, text_lines(Text->Edit));
}

// Composes the text on the bitmap behind State.DC and copies the result to the window. Expects
// ZielBitmap to hold ZielDib on entry and restores that at the end.
void TTextTool::preview(TDC* dc) {
    TTextState* s = Text;
    if (!s || !s->DC || !s->ZielDC || !s->Bitmap || !s->ZielBitmap || !s->Dib || !s->ZielDib) return;
    // Starts from the clean dib, so the text of the previous move vanishes.
    s->DC->SetDIBits(*s->Bitmap, *s->Dib);
    for (const STextCall& call : layout(*s->DC, Current, s->BildRect.Width(), s->BildRect.Height())) {
        s->DC->TextOut(call.x, call.y, call.text.c_str());
        s->ZielDC->TextOut(call.x, call.y, call.text.c_str());
    }
    const TRect all(0, 0, s->ZielDib->Width(), s->ZielDib->Height());
    // SRCERASE yields source AND NOT target. Outside the letters both are equal and give 0; on the
    // black letters the paint pixel comes through.
    s->ZielDC->StretchDIBits(s->BildRect, all, *s->ZielDib, SRCERASE);
    // OR leaves the picture unchanged where the source is 0 and puts the paint pixels into the
    // black letters.
    s->DC->BitBlt(s->BildRect, *s->ZielDC, TPoint(0, 0), SRCPAINT);
    if (dc && dc != s->DC) {
        dc->SetStretchBltMode(COLORONCOLOR);
        if (s->Stretched()) dc->StretchBlt(TRect(0, 0, s->ClientW, s->ClientH), *s->DC, s->BildRect);
        else if (s->Zoom() <= 0) dc->BitBlt(s->BildRect, *s->DC, TPoint(0, 0));
        else dc->StretchBlt(Area, *s->DC, s->BildRect);
    }
    // ZielBitmap now holds the cut-out letters; the next preview needs the full paint picture
    // there again.
    s->ZielDC->SetDIBits(*s->ZielBitmap, *s->ZielDib);
}

void TPasteText::release() {
    TTextState* s = Text;
    // Reads the bitmap with the previewed text back into the shown dib, which makes the text
    // permanent there.
    if (s && s->DC && s->Bitmap && s->Dib) s->DC->GetDIBits(*s->Bitmap, *s->Dib);
    if (Window && TWindow::IsAlive(Window) && ::GetCapture() == Window->GetHandle()) Window->ReleaseCapture();
    drop_font();
    drop_window_dc();
}

// Repeats the stamp on the full picture. The position goes through List and update_list, the font
// is scaled up, and the letters are pasted as a mask. Without font, picture, paint dib or DC
// nothing happens.
void TPasteText::commit() {
    TTextState* s = Text;
    TFont* settings = s && s->FontPtr ? *s->FontPtr : nullptr;
    TDib* full = s ? s->Picture() : nullptr;
    if (!settings || !full || !s->OriZielDib || !s->OriDC) return;
    TWaitCursor wait;
    const TPoint before = Current;
    List = free_list(List);
    List = append_point(List, Current);
    update_list();
    const TPoint at(List->x, List->y);
    LOGFONT lf{};
    settings->GetObject(lf);
    const int z = s->Zoom();
    auto scale = [&](LONG v) -> LONG {
        // Zoom -2 multiplies by 4, so height 20 becomes 80. Multiplying also keeps the sign of
        // negative heights.
        long long value = z < 0 ? static_cast<long long>(v) * (1LL << -z) : v;
        // Stretched, a picture 1600 wide in a client area of 800 turns 20 into 40.
        if (s->Stretched() && s->ClientW) value = full->Width() * value / s->ClientW;
        return static_cast<LONG>(value);
    };
    lf.lfHeight = scale(lf.lfHeight);
    lf.lfWidth = scale(lf.lfWidth);
    lf.lfQuality = NONANTIALIASED_QUALITY;
    TFont font(&lf);
    TRect V;
    visible_rect(V);
    // The lines' glyphs as a mask over V, each glyph pixel taken from the full paint picture.
    const int angle = s->AnglePtr ? *s->AnglePtr : 0;
    const bool trueType = is_true_type(*settings);
    const std::vector<std::string> lines = text_lines(s->Edit);
    // Draws in coordinates of V: a stamp at (130, 70) with V starting at (100, 50) lands at (30,
    // 20).
    auto draw = [&](TDC& dc, const TPoint*, int) {
        dc.SelectObject(font);
        dc.SetTextAlign(TA_BASELINE);
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextColor(TColor::Black);
        const int h = dc.GetTextExtent("Test").cy;
        for (const STextCall& call :
             text_layout(TPoint(at.x - V.left, at.y - V.top), h, angle, trueType, full->Width(), full->Height(), lines))
            dc.TextOut(call.x, call.y, call.text.c_str());
        // The local font must be out of the DC before it is destroyed at the end of commit.
        dc.RestoreFont();
    };
    // Right and bottom of a rectangle lie outside it, so the last pixel is one less on both axes.
    mask_paste(*full, *s->OriZielDib, {V.TopLeft(), TPoint(V.right - 1, V.bottom - 1)}, 1, V, draw, false, nullptr);
    TRegion whole(TRect(0, 0, full->Width(), full->Height()));
    s->OriDC->SelectClipRgn(whole);
    List = free_list(List);
    Current = before;
}
