// Gadgets, gadget windows, control and status bars, docking.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "owl/decframe.h"
#include "owl/docking.h"
#include "owl/mdichild.h"
#include "owl/gadgetwi.h"
#include "win32/program_texts.h"
#include "window/internal.h"

namespace {
// Implements bars of gadgets: drawn items without a window of their own, which a gadget window
// measures, places, paints and feeds with mouse events. LayoutSession asks each gadget for its
// desired size and then sets its bounds, so painting and hit testing depend on a layout having
// run. A clicked button posts its command to the window found by GetCommandTarget, and idle passes
// ask that same window whether the button should be enabled or checked. THarbor moves dockable
// bars between the edges of a TDecoratedFrame and floating slips, while the frame's Layout shares
// its client area among the docked bars and the client window.
COLORREF face() { return ::GetSysColor(COLOR_BTNFACE); }

// Draws a one-pixel edge just inside r. LineTo leaves out its end point, so for a 10 by 10
// rectangle at the origin the first pen covers the left and top sides but not (9,0); the second
// pen starts there, runs down and back, and stops short of (0,9), which keeps the first colour.
void draw_border(TDC& dc, const TRect& r, TGadget::TBorderStyle style) {
    if (style == TGadget::None || r.IsEmpty()) return;
    COLORREF hi = ::GetSysColor(COLOR_BTNHIGHLIGHT), lo = ::GetSysColor(COLOR_BTNSHADOW);
    // A recessed edge is a raised one with the light coming from the other side, so swapping the
    // two colours is enough.
    if (style == TGadget::Recessed) std::swap(hi, lo);
    if (style == TGadget::Plain) hi = lo = RGB(0, 0, 0);
    TPen top(hi), bottom(lo);
    dc.SelectObject(top);
    dc.MoveTo(r.left, r.bottom - 1);
    dc.LineTo(r.left, r.top);
    dc.LineTo(r.right - 1, r.top);
    dc.SelectObject(bottom);
    dc.LineTo(r.right - 1, r.bottom - 1);
    dc.LineTo(r.left, r.bottom - 1);
    // The pens are locals, and GDI must not delete a pen that is still selected, so the old pen
    // goes back before they are destroyed.
    dc.RestorePen();
}
}  // namespace

// ---- TGadget -----------------------------------------------------------------------------------
TGadget::TGadget(int id, TBorderStyle borderStyle) : BorderStyle(borderStyle), Id(id) {}
TGadget::~TGadget() = default;
// The base size is room for the border alone: 4 by 4 pixels with one, nothing without.
void TGadget::GetDesiredSize(TSize& size) { size = TSize(BorderStyle == None ? 0 : 4, BorderStyle == None ? 0 : 4); }
void TGadget::Paint(TDC& dc) { PaintBorder(dc); }
void TGadget::PaintBorder(TDC& dc) { draw_border(dc, Bounds, BorderStyle); }
void TGadget::SetEnabled(bool enabled) {
    // CommandEnable reaches this on every idle pass of the bar, so an unchanged value must return
    // early or the gadget would be repainted without end.
    if (Enabled == enabled) return;
    Enabled = enabled;
    Invalidate();
}
void TGadget::LButtonDown(uint, const TPoint&) {}
void TGadget::LButtonUp(uint, const TPoint&) {}
void TGadget::MouseEnter(uint, const TPoint&) {}
void TGadget::MouseLeave(uint, const TPoint&) {}
void TGadget::Invalidate(bool erase) {
    // Before the gadget is in a window that has been created there is nothing to repaint; the
    // state is simply kept for the first Paint.
    if (Window && Window->GetHandle()) Window->InvalidateRect(Bounds, erase);
}
void TGadget::Update() {
    if (Window && Window->GetHandle()) Window->UpdateWindow();
}

// Disabled from the start, and equally large on both axes, so the same gap results in a horizontal
// and a vertical bar.
TSeparatorGadget::TSeparatorGadget(int size) : TGadget(0, None), Size(size) { Enabled = false; }
void TSeparatorGadget::GetDesiredSize(TSize& size) { size = TSize(Size, Size); }

// ---- TTextGadget ------------------------------------------------------------------------------------
TTextGadget::TTextGadget(int id, TBorderStyle borderStyle, TAlign align, uint numChars, const char* text, TFont* font)
    : TGadget(id, borderStyle), Align(align), NumChars(numChars), Text(text ? text : ""), Font(font) {}
// The gadget owns the font passed to its constructor; null means it draws in the window's font,
// which belongs to the window.
TTextGadget::~TTextGadget() { delete Font; }

void TTextGadget::SetText(const char* text) {
    std::string t = text ? text : "";
    // Equal text returns before any drawing, so callers may set the same text repeatedly without
    // flicker. A null text counts as empty.
    if (t == Text) return;
    Text = t;
    if (Window && Window->GetHandle()) {
        Window->InvalidateRect(Bounds, true);
        // Paints at once instead of waiting for the queue to run dry, so the text shows even if
        // the caller goes on working.
        Window->UpdateWindow();
    }
}

// The field holds its character count of text in the gadget font: a
// character is as wide as the mean of the letters (rounded up), which covers
// mixed text where the font's average character width (an 'x') does not.
void TTextGadget::GetDesiredSize(TSize& size) {
    TEXTMETRIC tm{};
    SIZE letters{};
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    constexpr int kLetterCount = sizeof kLetters - 1;
    // Without a window handle nothing can be measured; tm and letters stay zero and the fixed
    // fallbacks below apply.
    if (Window && Window->GetHandle()) {
        TClientDC dc(Window->GetHandle());
        dc.SelectObject(Font ? *Font : Window->GetFont());
        dc.GetTextMetrics(tm);
        ::GetTextExtentPoint32(dc, kLetters, kLetterCount, &letters);
        dc.RestoreFont();
    }
    // Rounds the mean up: letters 330 pixels wide in total give (330 + 51) / 52 = 7, where plain
    // division would give 6. If that measurement failed, the font's average width is used, then 7.
    int cw = letters.cx > 0 ? (letters.cx + kLetterCount - 1) / kLetterCount : tm.tmAveCharWidth > 0 ? tm.tmAveCharWidth : 7;
    int ch = tm.tmHeight > 0 ? tm.tmHeight : 16;
    // The 6 extra pixels leave room for the border and the inset used in Paint. With both
    // fallbacks in force, a field of 10 characters is 10 * 7 + 6 = 76 wide and 16 + 6 = 22 high.
    size = TSize(cw * static_cast<int>(NumChars) + 6, ch + 6);
}

void TTextGadget::Paint(TDC& dc) {
    PaintBorder(dc);
    TRect inner = Bounds.InflatedBy(-2, -2);
    if (Window) dc.SelectObject(Font ? *Font : Window->GetFont());
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(TColor(::GetSysColor(COLOR_BTNTEXT)));
    // DT_VCENTER takes effect only together with DT_SINGLELINE, so the two flags must stay paired.
    UINT fmt = DT_SINGLELINE | DT_VCENTER | (Align == Left ? DT_LEFT : Align == Center ? DT_CENTER : DT_RIGHT);
    dc.DrawText(Text.c_str(), -1, inner, fmt);
    dc.RestoreFont();
}

// ---- TButtonGadget -------------------------------------------------------------------------------------
namespace {
// Travels the command route on behalf of one button. A check state is passed to the button as soon
// as a handler sets it, while the enabled state waits for Finish, because it also depends on
// whether the route produced a decision at all.
class TButtonGadgetEnabler : public TCommandEnabler {
public:
    TButtonGadgetEnabler(TButtonGadget& g, HWND receiver) : TCommandEnabler(static_cast<uint>(g.GetId()), receiver), G(g) {}
    void SetCheck(int state) override {
        TCommandEnabler::SetCheck(state);
        G.SetButtonState(state == Checked ? TButtonGadget::Down
                                          : state == Indeterminate ? TButtonGadget::Indeterminate : TButtonGadget::Up);
    }
    // Must run after the routing. An explicit decision wins; without one, the button takes the
    // value of Seen.
    void Finish() { G.SetEnabled(Decided ? Enabled : Seen); }

private:
    TButtonGadget& G;
};
}  // namespace

// The bitmap is not loaded here: the module holding it is known only through the window, so
// GetDesiredSize loads it once the gadget has been inserted.
TButtonGadget::TButtonGadget(TResId glyph, int id, TType type, bool enabled, TState state, bool)
    : TGadget(id, None), GlyphId(glyph), Type(type), State(state) {
    Enabled = enabled;
}

TButtonGadget::~TButtonGadget() {
    if (Glyph) ::DeleteObject(Glyph);
}

// Changes the look and the group, but sends no command; Activate does that. This lets command
// enabling call it without setting off the command again.
void TButtonGadget::SetButtonState(TState state) {
    if (State == state) return;
    State = state;
    // A group is the unbroken run of exclusive buttons around this one, and another kind of gadget
    // ends it. With buttons A and B, a separator, then C, pressing B pops up A and leaves C alone.
    if (state == Down && Type == Exclusive && Window) {
        // The neighbours of an exclusive group pop up.
        auto& gs = Window->GetGadgets();
        auto it = std::find(gs.begin(), gs.end(), this);
        // Walks left from this button. The decrement comes before the access, and the loop stops
        // at begin(), so the first gadget is still visited but nothing before it.
        for (auto j = it; j != gs.begin();) {
            auto* b = dynamic_cast<TButtonGadget*>(*--j);
            if (!b || b->Type != Exclusive) break;
            b->State = Up;
            b->Invalidate();
        }
        for (auto j = it + 1; j != gs.end(); ++j) {
            auto* b = dynamic_cast<TButtonGadget*>(*j);
            if (!b || b->Type != Exclusive) break;
            b->State = Up;
            b->Invalidate();
        }
    }
    Invalidate();
}

void TButtonGadget::GetDesiredSize(TSize& size) {
    int w = 16, h = 15;
    // Loads on first use and keeps the handle, which the destructor deletes. Layout measures
    // gadgets before they are painted, so Paint can rely on the load having been tried.
    if (!Glyph && !GlyphId.IsNull() && Window) {
        TModule* m = Window->GetModule();
        Glyph = ::LoadBitmap(m ? m->GetInstance() : nullptr, GlyphId);
    }
    if (Glyph) {
        BITMAP bm{};
        if (::GetObject(Glyph, sizeof bm, &bm)) {
            w = bm.bmWidth;
            h = bm.bmHeight;
        }
    }
    // Adds the margin for border and pressed offset. Without a readable bitmap the default 16 by
    // 15 gives a button of 23 by 21.
    size = TSize(w + 7, h + 6);
}

namespace {
// The glyph's pixels as 0x00RRGGBB, top row first; empty if it cannot be read.
std::vector<DWORD> glyph_pixels(HBITMAP glyph, int w, int h, BITMAPINFO& bmi) {
    bmi = BITMAPINFO{};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = w;
    // A negative height asks for the rows from the top down; a positive one would deliver the
    // picture upside down for the indexing in map_glyph.
    bmi.bmiHeader.biHeight = -h;
    bmi.bmiHeader.biPlanes = 1;
    // At 32 bits a row needs no padding, so the pixels fill exactly w * h elements and pixel (x,
    // y) is at y * w + x.
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    std::vector<DWORD> px(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    HDC screen = ::GetDC(nullptr);
    const int rows = ::GetDIBits(screen, glyph, 0, static_cast<UINT>(h), px.data(), &bmi, DIB_RGB_COLORS);
    ::ReleaseDC(nullptr, screen);
    // An empty result is how Paint learns that it must leave the glyph out.
    if (rows <= 0) px.clear();
    return px;
}

// A COLORREF keeps red in its lowest byte and a DIB pixel keeps blue there, so the two are
// exchanged: RGB(1, 2, 3) is 0x030201 and becomes 0x010203.
DWORD dib_colour(COLORREF c) { return (DWORD(GetRValue(c)) << 16) | (DWORD(GetGValue(c)) << 8) | GetBValue(c); }

// A glyph is drawn on light grey: that grey becomes the button face. A
// disabled glyph shows only its shape, etched: the ink (what is neither the
// grey nor white) in the shadow colour over the same shape in the highlight
// colour one pixel down and right, so its picture is a pixel wider and higher.
std::vector<DWORD> map_glyph(const std::vector<DWORD>& px, int& w, int& h, bool enabled) {
    // Colours are compared after masking with 0xFFFFFF, because the top byte of a 32-bit BI_RGB
    // pixel carries no colour. In the disabled case w and h are changed to the size of the
    // returned picture, and the caller must draw with those values.
    constexpr DWORD kGlyphGrey = 0xC0C0C0, kWhite = 0xFFFFFF;
    const DWORD faceColour = dib_colour(face());
    if (enabled) {
        std::vector<DWORD> out(px);
        for (DWORD& p : out)
            if ((p & 0xFFFFFF) == kGlyphGrey) p = faceColour;
        return out;
    }
    const DWORD hi = dib_colour(::GetSysColor(COLOR_BTNHIGHLIGHT)), lo = dib_colour(::GetSysColor(COLOR_BTNSHADOW));
    const auto ink = [&](int x, int y) {
        // Points outside the glyph count as no ink, which lets the loop below run one column and
        // row past it and also ask for x - 1 and y - 1 at the border.
        if (x < 0 || y < 0 || x >= w || y >= h) return false;
        const DWORD p = px[static_cast<std::size_t>(y) * w + x] & 0xFFFFFF;
        return p != kGlyphGrey && p != kWhite;
    };
    // Starts as plain button face, one pixel larger each way: a 16 by 15 glyph yields 17 by 16.
    std::vector<DWORD> out(static_cast<std::size_t>(w + 1) * (h + 1), faceColour);
    for (int y = 0; y <= h; ++y)
        for (int x = 0; x <= w; ++x) {
            DWORD& o = out[static_cast<std::size_t>(y) * (w + 1) + x];
            // The shadow is tested first, so it covers the highlight where both fall. A single ink
            // pixel at (3,4) gives shadow at (3,4) and highlight at (4,5); if (4,5) is ink as
            // well, it is shadow too.
            if (ink(x, y)) o = lo;
            else if (ink(x - 1, y - 1)) o = hi;
        }
    ++w;
    ++h;
    return out;
}
}  // namespace

void TButtonGadget::Paint(TDC& dc) {
    TBrush faceBrush{TColor(face())};
    dc.FillRect(Bounds, faceBrush);
    if (Glyph) {
        BITMAP bm{};
        ::GetObject(Glyph, sizeof bm, &bm);
        // A button that is down or held moves its glyph one pixel right and down, matching the
        // recessed border drawn at the end.
        int off = (State == Down || Pressed) ? 1 : 0;
        // Centres by the bitmap's own size, so the extra pixel of a disabled glyph falls to the
        // right and below and the shape does not jump when the state changes. A 16 pixel glyph in
        // a 23 pixel button starts 3 pixels in.
        int x = Bounds.left + (Bounds.Width() - bm.bmWidth) / 2 + off;
        int y = Bounds.top + (Bounds.Height() - bm.bmHeight) / 2 + off;
        BITMAPINFO bmi{};
        const std::vector<DWORD> px = glyph_pixels(Glyph, bm.bmWidth, bm.bmHeight, bmi);
        if (!px.empty()) {
            int w = bm.bmWidth, h = bm.bmHeight;
            const std::vector<DWORD> shown = map_glyph(px, w, h, Enabled);
            // glyph_pixels filled the header for the original bitmap; it must now describe the
            // possibly larger picture, or the rows would be read with the wrong length.
            bmi.bmiHeader.biWidth = w;
            bmi.bmiHeader.biHeight = -h;
            ::SetDIBitsToDevice(dc, x, y, static_cast<DWORD>(w), static_cast<DWORD>(h), 0, 0, 0,
                                static_cast<UINT>(h), shown.data(), &bmi, DIB_RGB_COLORS);
        }
    }
    draw_border(dc, Bounds, (State == Down || Pressed) ? Recessed : Raised);
}

// Asks the command target about this button's id. A frame gets RouteCommandEnable so that it can
// pass the question on, another window answers directly, and Finish then applies the result even
// if nobody answered.
void TButtonGadget::CommandEnable() {
    if (!Window) return;
    HWND target = Window->GetCommandTarget();
    TButtonGadgetEnabler ce(*this, target);
    if (auto* f = dynamic_cast<TFrameWindow*>(TWindow::GetWindowPtr(target))) f->RouteCommandEnable(ce);
    else if (TWindow* w = TWindow::GetWindowPtr(target)) w->EvCommandEnable(ce);
    ce.Finish();
}

void TButtonGadget::LButtonDown(uint, const TPoint&) {
    if (!Enabled) return;
    // Pressed is the temporary look while the mouse button is held; State, the lasting one,
    // changes only in Activate or SetButtonState.
    Pressed = true;
    Invalidate();
    if (Window && Window->GetHintMode() == TGadgetWindow::PressHints) Window->SetHintCommand(Id);
}

// The window sends this to the gadget that took the press, wherever the pointer is now. Releasing
// outside Bounds therefore cancels the click, as does a button disabled in the meantime.
void TButtonGadget::LButtonUp(uint, const TPoint& p) {
    bool was = Pressed;
    Pressed = false;
    Invalidate();
    if (was && Enabled && Bounds.Contains(p)) Activate(p);
}

void TButtonGadget::MouseEnter(uint, const TPoint&) {
    if (Window && Window->GetHintMode() == TGadgetWindow::EnterHints) Window->SetHintCommand(Id);
}

void TButtonGadget::Activate(const TPoint&) {
    // An exclusive button stays down when clicked again; a non-exclusive one toggles, with
    // Indeterminate going to Down. The state changes before the command is posted, so the handler
    // finds the new one.
    if (Type == Exclusive) SetButtonState(Down);
    else if (Type == NonExclusive) SetButtonState(State == Down ? Up : Down);
    if (!Window) return;
    if (HWND target = Window->GetCommandTarget())
        ::PostMessage(target, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(Id), 0), 0);
}

// ---- TGadgetWindow ----------------------------------------------------------------------------------------
TGadgetWindowFont::TGadgetWindowFont(int pointSize, bool bold, bool italic)
    : TFont("MS Sans Serif", -(pointSize * 96 + 36) / 72, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL,
            DEFAULT_PITCH | FF_SWISS, italic) {}

// Takes ownership of the font, creating a default one for null. The destructor deletes it along
// with the gadgets still in the list, so both must come from new.
TGadgetWindow::TGadgetWindow(TWindow* parent, TTileDirection direction, TFont* font, TModule* module)
    : TWindow(parent, nullptr, module), Direction(direction), Font(font ? font : new TGadgetWindowFont) {
    Attr.Style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
}

TGadgetWindow::~TGadgetWindow() {
    for (TGadget* g : Gadgets) delete g;
    delete Font;
}

// Placement 0 puts the gadget before the sibling, another value after it; without a sibling, or
// with one not in this window, it goes to the end. The window owns the gadget from here on.
void TGadgetWindow::Insert(TGadget& gadget, int placement, TGadget* sibling) {
    gadget.Window = this;
    auto pos = Gadgets.end();
    if (sibling) {
        auto it = std::find(Gadgets.begin(), Gadgets.end(), sibling);
        if (it != Gadgets.end()) pos = placement == 0 ? it : it + 1;
    }
    Gadgets.insert(pos, &gadget);
    // Before the window exists the layout is skipped, as SetupWindow runs it for all gadgets
    // inserted until then.
    if (HWindow) LayoutSession();
}

// Hands ownership back to the caller, who must delete the gadget or insert it elsewhere. Null
// means it was not in this window and nothing changed.
TGadget* TGadgetWindow::Remove(TGadget& gadget) {
    auto it = std::find(Gadgets.begin(), Gadgets.end(), &gadget);
    if (it == Gadgets.end()) return nullptr;
    Gadgets.erase(it);
    gadget.Window = nullptr;
    // The caller may delete the gadget next, so the mouse state must not keep pointing at it.
    if (Capture == &gadget) Capture = nullptr;
    if (Hover == &gadget) Hover = nullptr;
    if (HWindow) LayoutSession();
    return &gadget;
}

TGadget* TGadgetWindow::NextGadget(TGadget& g) const {
    auto it = std::find(Gadgets.begin(), Gadgets.end(), &g);
    return it == Gadgets.end() || it + 1 == Gadgets.end() ? nullptr : *(it + 1);
}

TGadget* TGadgetWindow::GadgetWithId(int id) const {
    for (TGadget* g : Gadgets)
        if (g->GetId() == id) return g;
    return nullptr;
}

TGadget* TGadgetWindow::GadgetFromPoint(const TPoint& p) const {
    for (TGadget* g : Gadgets)
        if (g->PtIn(p)) return g;
    return nullptr;
}

// Sums the sizes along the bar and takes the largest across it. Gadgets of 23 by 21, 6 by 6 and 23
// by 21 in a horizontal bar give 2 + 23 + 6 + 23 = 54 by 21 + 4 = 25, the 4 being the margins that
// LayoutSession leaves on both sides.
void TGadgetWindow::GetDesiredSize(TSize& size) {
    int along = 2, across = 0;
    for (TGadget* g : Gadgets) {
        TSize s;
        g->GetDesiredSize(s);
        along += Direction == Vertical ? s.cy : s.cx;
        across = std::max(across, Direction == Vertical ? static_cast<int>(s.cx) : static_cast<int>(s.cy));
    }
    across += 4;
    size = Direction == Vertical ? TSize(across, along) : TSize(along, across);
}

// Works in two passes: the first measures all gadgets, because the spare room can be divided only
// once the total is known; the second places them one after another from pixel 2.
void TGadgetWindow::LayoutSession() {
    if (!HWindow) return;
    TRect client = GetClientRect();
    int pos = 2;
    std::vector<TSize> sizes;
    int fixed = 0, wide = 0;
    for (TGadget* g : Gadgets) {
        TSize s;
        g->GetDesiredSize(s);
        sizes.push_back(s);
        fixed += Direction == Vertical ? s.cy : s.cx;
        if (g->WideAsPossible) ++wide;
    }
    // Shares the spare length equally among the gadgets marked WideAsPossible. A client width of
    // 300 with 100 taken and two such gadgets gives (300 - 4 - 100) / 2 = 98 each; too little room
    // gives 0, and the test of wide avoids dividing by zero.
    int extra = wide ? std::max(0, (Direction == Vertical ? client.Height() : client.Width()) - 4 - fixed) / wide : 0;
    for (std::size_t i = 0; i < Gadgets.size(); ++i) {
        TSize s = sizes[i];
        if (Gadgets[i]->WideAsPossible) (Direction == Vertical ? s.cy : s.cx) += extra;
        if (Direction == Vertical) {
            Gadgets[i]->SetBounds(TRect(2, pos, client.Width() - 2, pos + s.cy));
            pos += s.cy;
        } else {
            // Across the bar a gadget is stretched to the client height less the margins, but
            // never below its desired height.
            Gadgets[i]->SetBounds(TRect(pos, 2, pos + s.cx, std::max(2 + static_cast<int>(s.cy), client.Height() - 2)));
            pos += s.cx;
        }
    }
    Invalidate();
}

void TGadgetWindow::SetupWindow() {
    TWindow::SetupWindow();
    LayoutSession();
}

bool TGadgetWindow::IdleAction(long idleCount) {
    // Command enabling runs program handlers that may remove gadgets or destroy this window. The
    // loop therefore walks a copy, checks that the window is alive before touching a member, and
    // looks each gadget up in the real list before using it.
    auto gs = Gadgets;
    for (TGadget* g : gs) {
        if (!IsAlive(this)) return false;
        if (std::find(Gadgets.begin(), Gadgets.end(), g) != Gadgets.end()) g->CommandEnable();
    }
    return IsAlive(this) && TWindow::IdleAction(idleCount);
}

bool TGadgetWindow::EvEraseBkgnd(HDC dc) {
    RECT rc;
    ::GetClientRect(HWindow, &rc);
    ::FillRect(dc, &rc, ::GetSysColorBrush(COLOR_BTNFACE));
    return true;
}

void TGadgetWindow::Paint(TDC& dc, bool, TRect&) {
    for (TGadget* g : Gadgets) g->Paint(dc);
}

void TGadgetWindow::EvSize(uint sizeType, TSize& size) {
    TWindow::EvSize(sizeType, size);
    // The base handler may have led to the window's destruction, so the members are used only
    // after this check.
    if (IsAlive(this)) LayoutSession();
}

void TGadgetWindow::EvLButtonDown(uint modKeys, TPoint& point) {
    TGadget* g = GadgetFromPoint(point);
    Capture = g;
    if (g) {
        // With the mouse captured, the button release arrives here even when the pointer has left
        // the bar.
        SetCapture();
        g->LButtonDown(modKeys, point);
    }
}

void TGadgetWindow::EvLButtonUp(uint modKeys, TPoint& point) {
    TGadget* g = Capture;
    // Cleared before the gadget is called, so the press is over whatever the handler does. The
    // lookup below skips a gadget that left the list while the capture was being released.
    Capture = nullptr;
    ReleaseCapture();
    if (g && std::find(Gadgets.begin(), Gadgets.end(), g) != Gadgets.end()) g->LButtonUp(modKeys, point);
}

void TGadgetWindow::EvMouseMove(uint modKeys, TPoint& point) {
    // Windows reports leaving once per request, so tracking is armed again on the first move after
    // each WM_MOUSELEAVE. A failed request leaves the flag false and is retried on the next move.
    if (!TrackingLeave && HWindow) {
        TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, HWindow, 0};
        TrackingLeave = ::TrackMouseEvent(&track) != FALSE;
    }
    TGadget* g = GadgetFromPoint(point);
    if (g == Hover) return;
    // The old gadget is left before the new one is entered: leaving restores the status text, and
    // the other order would wipe out the hint the new gadget has just set.
    LeaveHover(modKeys, point);
    Hover = g;
    if (g) g->MouseEnter(modKeys, point);
}

void TGadgetWindow::LeaveHover(uint modKeys, const TPoint& point) {
    if (!Hover) return;
    TGadget* left = Hover;
    Hover = nullptr;
    left->MouseLeave(modKeys, point);
    if (HintMode == EnterHints) SetHintCommand(-1);
}

LRESULT TGadgetWindow::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_MOUSELEAVE) {
        TrackingLeave = false;
        // The message carries no position, so a point outside the client area stands in for it.
        LeaveHover(0, TPoint(-1, -1));
        return 0;
    }
    return TWindow::WindowProc(msg, wp, lp);
}

// Gives the top-level window above a docked bar, or null before the bar has been created. Clicks,
// command enabling and hints all use it, so they agree on one target.
HWND TGadgetWindow::GetCommandTarget() const {
    if (!HWindow) return nullptr;
    HWND root = ::GetAncestor(HWindow, GA_ROOT);
    // A floating bar serves the frame that owns its tool window.
    if (dynamic_cast<TFloatingSlip*>(GetWindowPtr(root)))
        if (HWND owner = ::GetWindow(root, GW_OWNER)) return owner;
    return root;
}

void TGadgetWindow::SetDirection(TTileDirection direction) {
    if (direction == Direction) return;
    Direction = direction;
    if (HWindow) LayoutSession();
}

// Shows the string resource with the command's id in the frame's status bar. An id of zero or less
// ends the hint and brings back the former text; a status bar gives no hints about its own
// gadgets.
void TGadgetWindow::SetHintCommand(int id) {
    auto* frame = dynamic_cast<TDecoratedFrame*>(GetWindowPtr(GetCommandTarget()));
    TStatusBar* bar = frame ? frame->GetStatusBar() : nullptr;
    if (!bar || bar == this) return;
    if (id <= 0) {
        bar->SetHintText(nullptr);
        return;
    }
    TModule* m = frame->GetModule();
    // Starts empty, so an id without a string blanks the hint instead of leaving the previous
    // command's text.
    char buf[256] = "";
    ::LoadString(m ? m->GetInstance() : nullptr, static_cast<UINT>(id), buf, sizeof buf);
    bar->SetHintText(buf);
}

TControlBar::TControlBar(TWindow* parent, TTileDirection direction, TFont* font, TModule* module)
    : TGadgetWindow(parent, direction, font, module) {}

TStatusBar::TStatusBar(TWindow* parent, TGadget::TBorderStyle borderStyle, uint, TFont* font, TModule* module)
    : TGadgetWindow(parent, Horizontal, font, module), BarBorder(borderStyle) {}

void TStatusBar::GetDesiredSize(TSize& size) {
    TGadgetWindow::GetDesiredSize(size);
    if (size.cy < 20) size.cy = 20;
}

// Uses the first text gadget of the bar as the hint field and does nothing if there is none. Null
// ends the hint, while an empty string is itself a hint that shows a blank field.
void TStatusBar::SetHintText(const char* text) {
    TTextGadget* first = nullptr;
    for (TGadget* g : Gadgets)
        if ((first = dynamic_cast<TTextGadget*>(g))) break;
    if (!first) return;
    if (text) {
        // Saves the text only when no hint is showing yet. From "Ready", the hints "Open" and then
        // "Save" keep "Ready" as the saved text, and null restores it; saving each time would
        // bring back "Open".
        if (!ShowingHint) SavedText = first->GetText();
        ShowingHint = true;
        first->SetText(text);
    } else if (ShowingHint) {
        ShowingHint = false;
        first->SetText(SavedText.c_str());
    }
}

// ---- docking ------------------------------------------------------------------------------------------------
TFloatingSlip::TFloatingSlip(TWindow* parent, const char* title) : TWindow(parent, title) {
    Attr.Style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    Attr.ExStyle = WS_EX_TOOLWINDOW;
}

// Closing only hides the slip, so the bar inside it and its window survive and can be shown again.
void TFloatingSlip::EvClose() { ShowWindow(SW_HIDE); }

void TFloatingSlip::EvSize(uint sizeType, TSize& size) {
    TWindow::EvSize(sizeType, size);
    // Keeps the children filling the client area as the slip is resized.
    ForEach([&](TWindow* c) {
        if (c->GetHandle()) c->MoveWindow(0, 0, size.cx, size.cy, true);
    });
}

TDockableControlBar::TDockableControlBar(TWindow* parent, TTileDirection direction, TFont* font, TModule* module)
    : TControlBar(parent, direction, font, module) {
    SetCaption(win32::own_text("Toolbar", "Werkzeugleiste"));
}

void TDockableControlBar::EvLButtonDown(uint modKeys, TPoint& point) {
    // A drag starts only on a part of the bar free of gadgets, and only once a harbor has taken
    // charge of the bar; other presses go to the gadgets as usual.
    if (Harbor && !GadgetFromPoint(point)) {
        Dragging = true;
        DragStart = point;
        ::ClientToScreen(HWindow, &DragStart);
        SetCapture();
        ::SetCursor(::LoadCursor(nullptr, IDC_SIZEALL));
        return;
    }
    TControlBar::EvLButtonDown(modKeys, point);
}

void TDockableControlBar::EvMouseMove(uint modKeys, TPoint& point) {
    // While dragging, the base handler is bypassed, so no gadget is entered and no hint appears.
    if (Dragging) {
        ::SetCursor(::LoadCursor(nullptr, IDC_SIZEALL));
        return;
    }
    TControlBar::EvMouseMove(modKeys, point);
}

void TDockableControlBar::EvLButtonUp(uint modKeys, TPoint& point) {
    if (!Dragging) {
        TControlBar::EvLButtonUp(modKeys, point);
        return;
    }
    // Dragging ends before the capture is released and the bar is dropped, so mouse messages
    // caused by moving the bar are treated normally.
    Dragging = false;
    ReleaseCapture();
    TPoint screen = point;
    ::ClientToScreen(HWindow, &screen);
    // A click without a move is no drag.
    if (std::abs(screen.x - DragStart.x) <= 3 && std::abs(screen.y - DragStart.y) <= 3) return;
    if (Harbor) Harbor->Drop(*this, screen);
}

THarbor::THarbor(TDecoratedFrame& frame) : Frame(frame) {}

// Docks a window at an edge of the frame or, for alNone, floats it at the given screen point.
// False means the object is not a window, or is to float without being a dockable control bar; a
// location that is not bottom, left or right docks at the top.
bool THarbor::Insert(TDockable& dockable, TAbsLocation location, const TPoint* where, TRelPosition, TDockable*) {
    auto* w = dynamic_cast<TWindow*>(&dockable);
    if (!w) return false;
    auto* bar = dynamic_cast<TDockableControlBar*>(w);
    if (bar) bar->Harbor = this;
    if (location == alNone) {
        if (!bar) return false;
        TPoint at = where ? *where : TPoint(0, 0);
        Float(*bar, at);
        return true;
    }
    TDecoratedFrame::TLocation l = location == alBottom ? TDecoratedFrame::Bottom
                                   : location == alLeft ? TDecoratedFrame::Left
                                   : location == alRight ? TDecoratedFrame::Right
                                                         : TDecoratedFrame::Top;
    if (auto* g = dynamic_cast<TGadgetWindow*>(w)) {
        // Side docks hold vertical bars.
        const bool side = l == TDecoratedFrame::Left || l == TDecoratedFrame::Right;
        // Set before Frame.Insert, whose layout asks the bar for its size and needs the new
        // direction for it. Rectangular bars keep their direction.
        if (g->GetDirection() != TGadgetWindow::Rectangular)
            g->SetDirection(side ? TGadgetWindow::Vertical : TGadgetWindow::Horizontal);
    }
    // Read now, because Location is overwritten below.
    const bool was_floating = bar && bar->Location == alNone && bar->Slip;
    Frame.Insert(*w, l);
    if (bar) {
        bar->Location = location;
        // Hidden only after Frame.Insert has moved the bar back to the frame. The slip is kept for
        // the next time the bar floats.
        if (was_floating && bar->Slip->GetHandle()) bar->Slip->ShowWindow(SW_HIDE);
    }
    return true;
}

void THarbor::Float(TDockableControlBar& bar, const TPoint& screen) {
    bar.Harbor = this;
    // Takes the bar out of the frame's list first, so that the layout closes the gap and no longer
    // positions a bar that is moving to the slip.
    Frame.RemoveDecoration(bar);
    if (bar.GetDirection() == TGadgetWindow::Vertical) bar.SetDirection(TGadgetWindow::Horizontal);
    if (!bar.Slip) bar.Slip = new TFloatingSlip(&Frame, bar.Title ? bar.Title : "");
    TFloatingSlip& slip = *bar.Slip;
    if (!slip.GetHandle() && Frame.GetHandle()) slip.Create();
    bar.SetParent(&slip);
    bar.Location = alNone;
    TSize size;
    bar.GetDesiredSize(size);
    size.cx += FloatingGrip;  // a free strip after the gadgets to drag the bar by
    // The size so far is the client area. AdjustWindowRectEx grows it by caption and borders,
    // usually making left and top negative, hence the differences when the slip is moved.
    RECT outer{0, 0, size.cx, size.cy};
    ::AdjustWindowRectEx(&outer, slip.GetStyle(), FALSE, slip.GetExStyle());
    if (!slip.GetHandle()) return;
    if (!bar.GetHandle()) bar.Create();
    slip.MoveWindow(screen.x, screen.y, outer.right - outer.left, outer.bottom - outer.top, true);
    bar.MoveWindow(0, 0, size.cx, size.cy, true);
    // SW_SHOWNA shows the windows without activating them, so the frame keeps the activation.
    bar.ShowWindow(SW_SHOWNA);
    slip.ShowWindow(SW_SHOWNA);
}

// Decides from the release point whether the bar docks or floats. Edges are judged against the
// area left for the client window, so dropping on top of docked bars also counts as docking.
void THarbor::Drop(TDockableControlBar& bar, const TPoint& screen) {
    HWND frame = Frame.GetHandle();
    if (!frame) return;
    TPoint p = screen;
    ::ScreenToClient(frame, &p);
    // The frame's client area, and within it the part left for the client window (inside the bars).
    const TRect outer = Frame.GetClientRect();
    // Without a created client window, the whole client area serves as the inner part too.
    TRect inner = outer;
    if (TWindow* c = Frame.GetClientWindow(); c && c->GetHandle()) {
        TRect r = c->GetWindowRect();
        TPoint o(r.left, r.top);
        ::ScreenToClient(frame, &o);
        // Only the corner needs converting to frame coordinates; width and height are the same in
        // both systems.
        inner = TRect(o.x, o.y, o.x + r.Width(), o.y + r.Height());
    }
    // Near an edge: within the zone inside the client window's edge, over the bars beyond it, or just
    // outside the frame's client area. The nearest such edge wins.
    const int zone = DockZone;
    // True when the pointer lies within the frame's width, give or take the zone; along is the
    // same test for the height. They keep the top edge, for instance, from attracting a drop far
    // to the side of the frame.
    const bool across = p.x > outer.left - zone && p.x < outer.right + zone;
    const bool along = p.y > outer.top - zone && p.y < outer.bottom + zone;
    struct Edge {
        TAbsLocation location;
        int depth;  // how far inside the client window's edge; negative over the bars
        bool reachable;
    } edges[] = {
        {alTop, p.y - inner.top, across && p.y > outer.top - zone},
        {alBottom, inner.bottom - p.y, across && p.y < outer.bottom + zone},
        {alLeft, p.x - inner.left, along && p.x > outer.left - zone},
        {alRight, inner.right - p.x, along && p.x < outer.right + zone},
    };
    const Edge* best = nullptr;
    // The smallest depth wins. With the inner area starting at (0,30), a drop at (5,10) has depth
    // 10 - 30 = -20 for the top and 5 for the left, so the top is chosen. On a tie the earlier
    // entry stays.
    for (const Edge& e : edges)
        if (e.reachable && e.depth < zone && (!best || e.depth < best->depth)) best = &e;
    if (best) Insert(bar, best->location);
    else Float(bar, screen);
}

// ---- TDecoratedFrame ------------------------------------------------------------------------------------------
TDecoratedFrame::TDecoratedFrame(TWindow* parent, const char* title, TWindow* clientWnd, bool trackMenuSelection,
                                 TModule* module)
    : TFrameWindow(parent, title, clientWnd, false, module), TrackMenuSelection(trackMenuSelection) {}

// A window already in the list only changes its edge and keeps its place in the order, which
// decides how the corners are shared in Layout.
void TDecoratedFrame::Insert(TWindow& decoration, TLocation location) {
    for (auto& d : Decorations)
        if (d.Window == &decoration) {
            d.Location = location;
            Layout();
            return;
        }
    // Rewritten before Create, because the window must come into being as a visible child and not
    // as a popup.
    decoration.Attr.Style = (decoration.Attr.Style & ~WS_POPUP) | WS_CHILD | WS_VISIBLE;
    if (decoration.Parent != this) decoration.SetParent(this);
    Decorations.push_back({&decoration, location});
    // Before the frame has a window only the entry is recorded; SetupWindow then creates the
    // decorations and lays them out.
    if (HWindow) {
        if (!decoration.GetHandle()) decoration.Create();
        Layout();
    }
}

// Drops the entry and lays out the rest; the window itself is neither destroyed nor given another
// parent.
void TDecoratedFrame::RemoveDecoration(TWindow& decoration) {
    auto it = std::find_if(Decorations.begin(), Decorations.end(),
                           [&](const TDecoration& d) { return d.Window == &decoration; });
    if (it == Decorations.end()) return;
    Decorations.erase(it);
    Layout();
}

TStatusBar* TDecoratedFrame::GetStatusBar() const {
    for (auto& d : Decorations)
        if (IsAlive(d.Window))
            if (auto* s = dynamic_cast<TStatusBar*>(d.Window)) return s;
    return nullptr;
}

void TDecoratedFrame::SetupWindow() {
    TFrameWindow::SetupWindow();
    if (!IsAlive(this)) return;
    for (auto& d : Decorations)
        if (IsAlive(d.Window) && !d.Window->GetHandle()) d.Window->Create();
    Layout();
}

// Cuts the bars off the client area in list order and gives the client window the rest. In 800 by
// 600, a top bar 26 high followed by a left bar 30 wide puts the left bar at (0,26) with height
// 574 and the client at (30,26) with 770 by 574; in reverse order the left bar would get the full
// height.
void TDecoratedFrame::Layout() {
    if (!HWindow) return;
    TRect r = GetClientRect();
    // Dead entries go first, since the loop below uses each pointer unchecked. IsAlive must stay
    // the first test, because Parent can be read only from a living window.
    Decorations.erase(std::remove_if(Decorations.begin(), Decorations.end(),
                                     [](const TDecoration& d) { return !IsAlive(d.Window) || d.Window->Parent == nullptr; }),
                      Decorations.end());
    // Thickness of a bar across its edge: gadget windows are measured afresh, other windows use
    // the size in Attr.
    auto extent = [](TWindow* w, bool vertical) {
        TSize s(w->Attr.W, w->Attr.H);
        if (auto* g = dynamic_cast<TGadgetWindow*>(w)) g->GetDesiredSize(s);
        return vertical ? static_cast<int>(s.cx) : static_cast<int>(s.cy);
    };
    for (auto& d : Decorations) {
        TWindow* w = d.Window;
        // A hidden bar takes no room. The style bit is the bar's own, so bars are also placed
        // while the frame itself is not yet visible.
        if (!w->GetHandle() || !(w->GetStyle() & WS_VISIBLE)) continue;
        switch (d.Location) {
        case Top: {
            int h = extent(w, false);
            w->MoveWindow(r.left, r.top, r.Width(), h, true);
            r.top += h;
            break;
        }
        case Bottom: {
            int h = extent(w, false);
            w->MoveWindow(r.left, r.bottom - h, r.Width(), h, true);
            r.bottom -= h;
            break;
        }
        case Left: {
            int wd = extent(w, true);
            w->MoveWindow(r.left, r.top, wd, r.Height(), true);
            r.left += wd;
            break;
        }
        case Right: {
            int wd = extent(w, true);
            w->MoveWindow(r.right - wd, r.top, wd, r.Height(), true);
            r.right -= wd;
            break;
        }
        default: break;
        }
    }
    if (ClientWnd && ClientWnd->GetHandle())
        ClientWnd->MoveWindow(r.left, r.top, std::max(0, r.Width()), std::max(0, r.Height()), true);
}

void TDecoratedFrame::EvMenuSelect(uint id, uint flags, HMENU hMenu) {
    TStatusBar* bar = TrackMenuSelection ? GetStatusBar() : nullptr;
    if (!bar) {
        TFrameWindow::EvMenuSelect(id, flags, hMenu);
        return;
    }
    // Flags of 0xFFFF with a null menu mean that the menu has closed, so the text from before the
    // first hint returns.
    if (flags == 0xFFFF && !hMenu) {
        bar->SetHintText(nullptr);
        return;
    }
    if ((flags & (MF_POPUP | MF_SEPARATOR)) || id == 0) {
        // A blank hint, not null: the menu is still open, and null would bring the normal text
        // back between two items.
        bar->SetHintText("");
        return;
    }
    char buf[256] = "";
    ::LoadString(GetModule() ? GetModule()->GetInstance() : nullptr, id, buf, sizeof buf);
    bar->SetHintText(buf);
}

void TDecoratedFrame::EvEnterIdle(uint source, HWND dlg) { TFrameWindow::EvEnterIdle(source, dlg); }

TDecoratedMDIFrame::TDecoratedMDIFrame(const char* title, TResId menuResId, TMDIClient& clientWnd,
                                       bool trackMenuSelection, TModule* module)
    : TDecoratedFrame(nullptr, title, &clientWnd, trackMenuSelection, module) {
    Attr.Menu = menuResId;
}

LRESULT TDecoratedMDIFrame::DefWindowProc(UINT msg, WPARAM wp, LPARAM lp) {
    // DefFrameProc answers WM_SIZE by stretching the MDI client over the whole frame, which would
    // put it over the docked bars.
    if (msg == WM_SIZE) return ::DefWindowProc(HWindow, msg, wp, lp);  // the layout places the client
    return ::DefFrameProc(HWindow, ClientWnd ? ClientWnd->GetHandle() : nullptr, msg, wp, lp);
}

TWindow* TDecoratedMDIFrame::GetCommandTarget() { return OwlMdiCommandTarget(GetClientWindow()); }

// The frame's accelerators first, then the MDI keys of the client.
bool TDecoratedMDIFrame::PreProcessMsg(MSG& msg) {
    return TDecoratedFrame::PreProcessMsg(msg) || OwlTranslateMdiKeys(ClientWnd, msg);
}
