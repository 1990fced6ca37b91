// The tool pictures are drawn with the layer's GDI into 20 x 20 bitmaps; the
// cursors are cross-hairs with a small sign of the tool beside them.
#include "toolres.h"

#include <mutex>
#include <string>
#include <vector>

#include "owl/dc.h"
#include "owl/defs.h"
#include "owl/dib.h"
#include "owl/gdiobjec.h"
#include "resources.h"
#include "win32/window_resources.h"

namespace {

using Painter = void (*)(TDC&);

void pen_picture(TDC& dc) {
    TPoint p[] = {TPoint(3, 16), TPoint(7, 9), TPoint(11, 12), TPoint(16, 4)};
    dc.Polyline(p, 4);
}
void dot_picture(TDC& dc) {
    // Five two-pixel squares climb to the right, three columns and two rows apart: the first
    // starts at (3, 15), the last at (15, 7).
    for (int i = 0; i < 5; ++i) dc.Rectangle(3 + 3 * i, 15 - 2 * i, 5 + 3 * i, 17 - 2 * i);
}
void square_picture(TDC& dc) {
    for (int i = 0; i < 3; ++i) dc.Rectangle(3 + 5 * i, 12 - 4 * i, 7 + 5 * i, 16 - 4 * i);
}
void line_picture(TDC& dc) {
    dc.MoveTo(3, 16);
    dc.LineTo(17, 3);
}
// Draws the same shape as rect_picture; the two pictures differ only by the brush that
// draw_picture selects from the filled flag.
void open_rect_picture(TDC& dc) { dc.Rectangle(3, 5, 17, 15); }
void rect_picture(TDC& dc) { dc.Rectangle(3, 5, 17, 15); }
void open_oval_picture(TDC& dc) { dc.Ellipse(2, 4, 18, 16); }
void oval_picture(TDC& dc) { dc.Ellipse(2, 4, 18, 16); }
void polyline_picture(TDC& dc) {
    TPoint p[] = {TPoint(2, 15), TPoint(6, 4), TPoint(11, 13), TPoint(17, 5)};
    dc.Polyline(p, 4);
}
void polygon_picture(TDC& dc) {
    TPoint p[] = {TPoint(3, 15), TPoint(7, 3), TPoint(16, 6), TPoint(14, 16)};
    dc.Polygon(p, 4);
}
void bezier_picture(TDC& dc) {
    // The inner control points lie above and below the 20 rows (y -2 and 22). They only pull the
    // curve, which itself stays inside the picture.
    TPoint p[] = {TPoint(2, 15), TPoint(5, -2), TPoint(14, 22), TPoint(17, 4)};
    dc.PolyBezier(p, 4);
}
void fill_picture(TDC& dc) {
    TPoint can[] = {TPoint(4, 8), TPoint(10, 3), TPoint(16, 9), TPoint(10, 15)};
    dc.Polygon(can, 4);
    dc.Ellipse(14, 12, 18, 18);
}

// The transfer tools: 117 rotate, 118 shear, 119 flip, 120 flip-flop.
void rotate_picture(TDC& dc) {
    dc.Ellipse(4, 4, 16, 16);
    dc.MoveTo(2, 6);
    dc.LineTo(5, 2);
    dc.LineTo(8, 4);
    dc.MoveTo(18, 14);
    dc.LineTo(15, 18);
    dc.LineTo(12, 16);
}
void shear_picture(TDC& dc) {
    TPoint p[] = {TPoint(7, 5), TPoint(16, 5), TPoint(13, 15), TPoint(4, 15)};
    dc.Polygon(p, 4);
    dc.MoveTo(1, 2);
    dc.LineTo(8, 2);
    dc.MoveTo(12, 18);
    dc.LineTo(19, 18);
}
void flip_picture(TDC& dc) {
    dc.Rectangle(3, 4, 17, 16);
    dc.MoveTo(3, 4);
    dc.LineTo(17, 16);
    dc.MoveTo(17, 4);
    dc.LineTo(3, 16);
}
void flipflop_picture(TDC& dc) {
    dc.Rectangle(2, 5, 12, 15);
    dc.MoveTo(2, 5);
    dc.LineTo(12, 15);
    dc.MoveTo(12, 5);
    dc.LineTo(2, 15);
    // The table marks this picture as not filled, so the hollow brush is selected; the solid block
    // therefore needs a brush of its own.
    dc.FillRect(TRect(13, 7, 18, 13), TBrush(TColor(0, 0, 160)));
}

// 23 "Txt" and 24 "Art": the words of the text windows' buttons.
void txt_picture(TDC& dc) { dc.TextOut(1, 15, "Txt"); }
// y 15 is the baseline of the word, not its top, because draw_picture sets TA_BASELINE before it
// calls the painter.
void art_picture(TDC& dc) { dc.TextOut(1, 15, "Art"); }

// A painter only draws shapes. The flag decides whether closed shapes are filled with the blue ink
// brush or left hollow over the grey face.
struct ToolPicture {
    Painter paint;
    bool filled;
};
// In the order of the tool table.
const ToolPicture kPictures[12] = {
    {pen_picture, false},      {dot_picture, true},      {square_picture, true}, {line_picture, false},
    {open_rect_picture, false}, {rect_picture, true},     {open_oval_picture, false}, {oval_picture, true},
    {polygon_picture, true},   {polyline_picture, false}, {bezier_picture, false}, {fill_picture, true},
};

// Returns the picture as one packed block, the bitmap header followed by its pixels, which is the
// form register_bitmap is given elsewhere too.
std::vector<BYTE> draw_picture(const ToolPicture& tool) {
    TScreenDC screen;
    TBitmap bitmap(screen, 20, 20);
    TPen pen(TColor(0, 0, 0), 2);
    TBrush face(TColor(192, 192, 192));
    TBrush ink(TColor(0, 0, 160));
    {
        // The inner block ends the memory DC before TDib reads the bitmap. Pen and brushes are
        // declared outside it, so they outlive the DC they are selected into.
        TMemoryDC dc;
        dc.SelectObject(bitmap);
        dc.FillRect(TRect(0, 0, 20, 20), face);
        dc.SelectObject(pen);
        if (tool.filled) dc.SelectObject(ink);
        else dc.SelectStockObject(HOLLOW_BRUSH);
        TFont small("Small Font", 13, 0, 0, 0, FW_BOLD);
        dc.SelectObject(small);
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextColor(TColor(0, 0, 0));
        dc.SetTextAlign(TA_BASELINE | TA_LEFT);
        tool.paint(dc);
        // The font is declared after the DC and so is destroyed first; it has to be deselected
        // before that happens.
        dc.RestoreObjects();
    }
    TDib dib(bitmap);
    const BYTE* block = reinterpret_cast<const BYTE*>(dib.GetInfo());
    return std::vector<BYTE>(block, block + dib.PackedSize());
}

// A 32 x 32 cross-hair with hot spot (15, 15) and `marks` small squares
// below right of it, telling the cursors apart.
void register_cursor(HMODULE m, int id, int marks) {
    // Both lists are static so that the text and the pointer table given to the registration stay
    // alive after the return. When the outer list grows, the inner vectors move but their strings
    // stay in place, so earlier pointers remain valid.
    static std::vector<std::vector<std::string>> texts;
    static std::vector<std::vector<const char*>> lines;
    std::vector<std::string> xpm{"32 32 3 1", "  c None", ". c #000000", "o c #FFFFFF"};
    std::vector<std::string> rows(32, std::string(32, ' '));
    for (int i = 4; i < 27; ++i) {
        // Leaves a gap of five pixels around the hot spot, so the arms run from 4 to 12 and from
        // 18 to 26 and the target pixel stays visible.
        if (i >= 13 && i <= 17) continue;
        rows[15][i] = '.';
        rows[i][15] = '.';
        // White lines on both sides of the black arms keep the cross visible on dark pictures.
        rows[14][i] = rows[16][i] = 'o';
        rows[i][14] = rows[i][16] = 'o';
    }
    for (int k = 0; k < marks; ++k) {
        // Marks stand five to a row: mark 0 at (19, 21), mark 5 at (19, 24), mark 9 at (27, 24).
        // More than 20 marks would run past the last row.
        const int x = 19 + (k % 5) * 2, y = 21 + (k / 5) * 3;
        rows[y][x] = rows[y + 1][x] = '.';
    }
    for (auto& r : rows) xpm.push_back(r);
    texts.push_back(std::move(xpm));
    std::vector<const char*> ptrs;
    for (const std::string& s : texts.back()) ptrs.push_back(s.c_str());
    lines.push_back(std::move(ptrs));
    win32::register_cursor_xpm(m, id, lines.back().data(), 15, 15);
}

}  // namespace

HMODULE dialoge_tool_module() {
    static std::once_flag once;
    // The base module must exist before the tool resources can be added to it; the once-only step
    // below captures its handle.
    HMODULE module = dialoge_module();
    std::call_once(once, [module] {
        // The table is in tool order while the ids are not quite, so each id comes from
        // tool_picture_id: the polygon, index 9, is stored under 19.
        for (int i = 1; i <= 12; ++i) win32::register_bitmap(module, tool_picture_id(i), draw_picture(kPictures[i - 1]));
        const ToolPicture transfers[] = {
            {rotate_picture, false}, {shear_picture, true}, {flip_picture, false}, {flipflop_picture, false}};
        for (int i = 0; i < 4; ++i) win32::register_bitmap(module, 117 + i, draw_picture(transfers[i]));
        win32::register_bitmap(module, 23, draw_picture({txt_picture, false}));
        win32::register_bitmap(module, 24, draw_picture({art_picture, false}));
        // Cursor id n carries n marks, from 1 to 10.
        for (int c = 0; c < 10; ++c) register_cursor(module, kToolCursorFirst + c, c + 1);
    });
    return module;
}

TModule* dialoge_tool_tmodule() {
    static TModule module("dialoge", dialoge_tool_module());
    return &module;
}

int tool_picture_id(int toolIndex) {
    // Indices 9 and 10 are exchanged against the plain rule below, which would give 18 and 19. The
    // rule holds for the others: 1 gives 10, 12 gives 21.
    if (toolIndex == 9) return 19;
    if (toolIndex == 10) return 18;
    return kToolPictureFirst + toolIndex - 1;
}

// Tools 1 to 3 share cursor 1; index 4 gives 2 and index 12 gives 10, the last one registered.
int tool_cursor_id(int toolIndex) { return toolIndex >= 4 ? toolIndex - 2 : 1; }
