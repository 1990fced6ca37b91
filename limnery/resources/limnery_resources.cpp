/*
 * Draws the program's small pictures in code and registers them, with the menu, its hints and the
 * accelerators, under the program's module. A picture starts as a Canvas of palette letters,
 * becomes XPM lines, and goes to the win32 layer through Register; the help cursor follows the
 * same path but makes its own call. Numeric ids tie the parts together: a command id in the menu
 * is also the id of its hint string and the command of a tool-bar slot. RegisterLimneryResources
 * is the entry point and must run before a window loads the menu, icons or bitmaps.
 */
#include "limnery_resources.h"

#include "about.h"

#include <string>
#include <vector>

#include <windows.h>

#include "owl/defs.h"
#include "win32/window_resources.h"

namespace limnery {

// Bitmap and command are separate because they can differ: the disk picture 24333 sends 24334
// (save under a new name), picture 1 sends 4, and picture 24502 sends 93. Two 0 / 0 slots in a row
// give two separators, hence a wider gap. A bitmap used here must also be registered in
// RegisterBitmaps.
const ToolBarSlot kToolBar[kToolBarSlots] = {
    {24331, 24331}, {24332, 24332}, {24333, 24334}, {0, 0},       {24323, 24323}, {24324, 24324},
    {1, 4},         {0, 0},         {24321, 24321}, {0, 0},       {0, 0},         {24502, 93},
    {24337, 24337}, {24340, 24340}, {0, 0},         {2001, 2001},
};

namespace {

// ---- pictures drawn by code ----------------------------------------------------------------
// A square canvas of palette letters, written out as XPM lines.
class Canvas {
public:
    // Makes H strings of W letters, all set to the background, so areas never painted keep that
    // colour.
    Canvas(int w, int h, char background) : W(w), H(h), Rows(static_cast<std::size_t>(h), std::string(w, background)) {}
    void Put(int x, int y, char c) {
        // Points outside the canvas are dropped. The other drawing methods all end here, so they
        // need no clipping of their own, and the help cursor relies on it for a line that runs to
        // x = -1.
        if (x >= 0 && y >= 0 && x < W && y < H) Rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = c;
    }
    void Fill(int x0, int y0, int x1, int y1, char c) {  // inclusive
        // Both corners are painted, so 2 to 11 covers ten pixels. If an end lies before its start,
        // nothing is drawn.
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) Put(x, y, c);
    }
    void Frame(int x0, int y0, int x1, int y1, char c) {
        // Only the one-pixel border is written and the inside stays as it was, which is why
        // callers fill first and frame afterwards. The corners are painted twice with the same
        // letter.
        for (int x = x0; x <= x1; ++x) Put(x, y0, c), Put(x, y1, c);
        for (int y = y0; y <= y1; ++y) Put(x0, y, c), Put(x1, y, c);
    }
    void Line(int x0, int y0, int x1, int y1, char c) {
        // Takes one step per pixel along the longer axis and scales the other by integer division,
        // so the line has no gaps and both end points are hit. From (12, 2) to (15, 5), n is 3 and
        // the points are (12, 2), (13, 3), (14, 4), (15, 5). When both ends are the same, n is 0
        // and the test on n avoids a division by zero.
        const int dx = x1 > x0 ? x1 - x0 : x0 - x1, dy = y1 > y0 ? y1 - y0 : y0 - y1;
        const int n = dx > dy ? dx : dy;
        for (int i = 0; i <= n; ++i)
            Put(x0 + (n ? (x1 - x0) * i / n : 0), y0 + (n ? (y1 - y0) * i / n : 0), c);
    }
    // Rows of a 5 x 7 figure ('#' set), scaled by `s`, at (x, y).
    void Figure(int x, int y, const char* const rows[7], int s, char c) {
        // A set cell becomes a block of s by s pixels, so a figure covers 5s by 7s. At (5, 3) with
        // s = 2 that is x 5 to 14 and y 3 to 16. Unset cells are left alone and show the
        // background.
        for (int r = 0; r < 7; ++r)
            for (int k = 0; k < 5; ++k)
                if (rows[r][k] == '#') Fill(x + k * s, y + r * s, x + k * s + s - 1, y + r * s + s - 1, c);
    }
    std::vector<std::string> Xpm(const std::vector<std::string>& colours) const {
        std::vector<std::string> lines;
        // The XPM header: width, height, number of colours and letters per pixel. A tool-bar
        // picture with the 14 colours of kColours gives "20 20 14 1". The colour lines and then
        // the pixel rows must follow in this order, and a letter used in drawing must have its
        // line in `colours`.
        lines.push_back(std::to_string(W) + " " + std::to_string(H) + " " + std::to_string(colours.size()) + " 1");
        for (const auto& c : colours) lines.push_back(c);
        for (const auto& r : Rows) lines.push_back(r);
        return lines;
    }

private:
    int W, H;
    // Holds H strings of exactly W letters. Put replaces letters in place, so the lengths keep
    // matching the XPM header.
    std::vector<std::string> Rows;
};

// The palette of every small picture; 'g' is the button face.
const std::vector<std::string> kColours = {
    "g c #C0C0C0", "k c #000000", "w c #FFFFFF", "d c #808080", "b c #000080", "B c #0000FF", "c c #00FFFF",
    "y c #FFFF00", "o c #808000", "r c #FF0000", "R c #800000", "G c #008000", "l c #00FF00", ". c None",
};

// Shared by the help button and the help cursor. Figure reads seven rows of five letters, so a
// shorter row would be read past its end.
const char* const kQuestion[7] = {".###.", "#...#", "....#", "...#.", "..#..", ".....", "..#.."};

// Bitmaps and icons are registered by separate calls, so id 1 can stand for both the fit bitmap
// and the program icon.
void Register(HMODULE m, int id, const Canvas& c, bool icon = false) {
    const auto lines = c.Xpm(kColours);
    // These pointers refer to the strings in `lines`, so `lines` must stay unchanged and alive
    // until the registering call returns.
    std::vector<const char*> ptrs;
    for (const auto& l : lines) ptrs.push_back(l.c_str());
    if (icon) win32::register_icon_xpm(m, id, ptrs.data());
    else win32::register_bitmap_xpm(m, id, ptrs.data());
}

// The corners are inclusive, and the area outside the page keeps the button face so that it blends
// with the button.
Canvas Page(int x0, int y0, int x1, int y1) {
    Canvas c(20, 20, 'g');
    c.Fill(x0, y0, x1, y1, 'w');
    c.Frame(x0, y0, x1, y1, 'k');
    return c;
}

// Each block paints from back to front, since a later call covers an earlier one, and registers
// its canvas last. Changing the order of the fills and frames changes the picture.
void RegisterBitmaps(HMODULE m) {
    {  // 24331 new: a page with a folded corner
        Canvas c = Page(4, 2, 15, 17);
        // The fold is drawn over the finished page, then the frame's corner beyond it is painted
        // back to the button face, so the page seems to be cut off there.
        c.Line(12, 2, 15, 5, 'k');
        c.Fill(13, 2, 15, 3, 'g');
        c.Put(15, 4, 'g');
        Register(m, 24331, c);
    }
    {  // 24332 open: a folder
        Canvas c(20, 20, 'g');
        c.Fill(2, 6, 17, 16, 'y');
        c.Frame(2, 6, 17, 16, 'k');
        // The tab fills rows 4 and 5, directly above the folder's top edge in row 6.
        c.Fill(3, 4, 8, 5, 'y');
        c.Line(3, 4, 8, 4, 'k');
        c.Line(5, 10, 19, 10, 'k');
        Register(m, 24332, c);
    }
    // Drawn through a lambda because two ids show the same disk: 24333 on the tool bar and
    // IDB_PANELSAVE. Each call returns a fresh canvas.
    auto disk = [] {
        Canvas c(20, 20, 'g');
        c.Fill(3, 3, 16, 16, 'b');
        c.Frame(3, 3, 16, 16, 'k');
        c.Fill(6, 4, 13, 8, 'w');
        c.Fill(6, 12, 13, 16, 'd');
        c.Fill(10, 13, 11, 15, 'k');
        return c;
    };
    Register(m, 24333, disk());  // save
    Register(m, IDB_PANELSAVE, disk());
    {  // 24323 copy: two pages
        Canvas c(20, 20, 'g');
        c.Fill(2, 2, 11, 13, 'w'), c.Frame(2, 2, 11, 13, 'k');
        // The front page is painted second, so its white area hides the part of the back page that
        // it overlaps.
        c.Fill(8, 6, 17, 17, 'w'), c.Frame(8, 6, 17, 17, 'k');
        // Gives four text lines, in rows 9, 11, 13 and 15, inside the front page only.
        for (int y = 9; y <= 15; y += 2) c.Line(10, y, 15, y, 'd');
        Register(m, 24323, c);
    }
    {  // 24324 paste: a board with a page on it
        Canvas c(20, 20, 'g');
        c.Fill(3, 3, 14, 17, 'o'), c.Frame(3, 3, 14, 17, 'k');
        c.Fill(6, 2, 11, 4, 'd'), c.Frame(6, 2, 11, 4, 'k');
        c.Fill(9, 8, 17, 18, 'w'), c.Frame(9, 8, 17, 18, 'k');
        Register(m, 24324, c);
    }
    {  // 1 fit: a picture frame with arrows pointing in
        Canvas c(20, 20, 'g');
        c.Fill(5, 5, 14, 14, 'c'), c.Frame(5, 5, 14, 14, 'k');
        // The arrows stop one pixel short of the frame's corners: the first ends at (4, 4) and the
        // frame starts at (5, 5).
        c.Line(1, 1, 4, 4, 'r'), c.Line(18, 1, 15, 4, 'r'), c.Line(1, 18, 4, 15, 'r'), c.Line(18, 18, 15, 15, 'r');
        Register(m, IDB_FIT, c);
    }
    {  // 24321 undo: a hooked arrow to the left
        Canvas c(20, 20, 'g');
        // Neighbouring rows are drawn together to make the shaft two pixels thick; the two barbs
        // then start from its left end, one upwards and one downwards.
        c.Line(4, 8, 14, 8, 'b'), c.Line(4, 9, 14, 9, 'b');
        c.Line(14, 8, 16, 10, 'b'), c.Line(16, 10, 16, 14, 'b'), c.Line(15, 10, 15, 14, 'b');
        c.Line(4, 8, 7, 5, 'b'), c.Line(4, 9, 7, 12, 'b');
        Register(m, IDB_UNDO, c);
    }
    {  // 24322 range: two brackets
        Canvas c(20, 20, 'g');
        c.Line(5, 3, 5, 16, 'R'), c.Line(5, 3, 8, 3, 'R'), c.Line(5, 16, 8, 16, 'R');
        c.Line(14, 3, 14, 16, 'R'), c.Line(11, 3, 14, 3, 'R'), c.Line(11, 16, 14, 16, 'R');
        c.Fill(8, 9, 11, 10, 'k');
        Register(m, IDB_RANGE, c);
    }
    {  // 24502 print page: a page with four coloured pictures
        Canvas c = Page(3, 1, 16, 18);
        // Four blocks of 5 by 5 pixels. The left and right ones touch at x 9 and 10, while row 8
        // stays white between the upper and lower pair.
        c.Fill(5, 3, 9, 7, 'r'), c.Fill(10, 3, 14, 7, 'l'), c.Fill(5, 9, 9, 13, 'B'), c.Fill(10, 9, 14, 13, 'y');
        Register(m, 24502, c);
    }
    {  // 24337 print: a printer
        Canvas c(20, 20, 'g');
        c.Fill(5, 2, 14, 8, 'w'), c.Frame(5, 2, 14, 8, 'k');
        // The body covers the lower edge of the sheet going in, and the sheet coming out is
        // painted over the body, so the paper seems to pass through.
        c.Fill(2, 8, 17, 14, 'd'), c.Frame(2, 8, 17, 14, 'k');
        c.Fill(5, 13, 14, 18, 'w'), c.Frame(5, 13, 14, 18, 'k');
        c.Put(15, 10, 'l');
        Register(m, 24337, c);
    }
    {  // 24340 preview: a page under a magnifier
        Canvas c = Page(2, 1, 13, 16);
        c.Frame(9, 8, 15, 14, 'b');
        c.Fill(10, 9, 14, 13, 'c');
        c.Line(15, 14, 18, 17, 'k'), c.Line(14, 15, 17, 18, 'k');
        Register(m, 24340, c);
    }
    {  // 2001 help: a cyan question mark on grey
        Canvas c(20, 20, 'g');
        c.Figure(5, 3, kQuestion, 2, 'c');
        Register(m, IDB_HELP, c);
    }
    {  // 8 view: a monitor
        Canvas c(20, 20, 'g');
        c.Fill(2, 3, 17, 14, 'k'), c.Fill(4, 5, 15, 12, 'c');
        c.Fill(8, 15, 11, 16, 'd'), c.Fill(5, 17, 14, 17, 'k');
        Register(m, IDB_VIEW, c);
    }
    {  // 9 mode: a brush
        Canvas c(20, 20, 'g');
        c.Line(15, 2, 8, 11, 'o'), c.Line(16, 3, 9, 12, 'o');
        c.Fill(4, 11, 9, 15, 'r'), c.Line(3, 16, 6, 16, 'r');
        Register(m, IDB_MODE, c);
    }
    // 21 to 24 logic modes: two overlapping squares, the part that counts filled.
    for (int mode = 0; mode < 4; ++mode) {
        Canvas c(20, 20, 'g');
        // Both squares are 10 by 10 and share x and y 8 to 11, that is 16 pixels. So mode 0 fills
        // 100 pixels, mode 1 fills 16, mode 2 fills 184 and mode 3 fills 168, before the frames
        // are drawn.
        auto inA = [](int x, int y) { return x >= 2 && x <= 11 && y >= 2 && y <= 11; };
        auto inB = [](int x, int y) { return x >= 8 && x <= 17 && y >= 8 && y <= 17; };
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x) {
                const bool a = inA(x, y), b = inB(x, y);
                bool on = false;
                switch (mode) {
                    case 0: on = b; break;       // copy: the new picture alone
                    case 1: on = a && b; break;  // and
                    case 2: on = a || b; break;  // or
                    default: on = a != b; break; // exclusive or
                }
                if (on) c.Put(x, y, 'B');
            }
        // The frames come last so that both outlines stay visible whichever part is filled. The
        // ids run from IDB_LOGIC0 upwards in the order of the switch, so the two must be changed
        // together.
        c.Frame(2, 2, 11, 11, 'k'), c.Frame(8, 8, 17, 17, 'k');
        Register(m, IDB_LOGIC0 + mode, c);
    }
}

// These canvases are 32 by 32 and start with '.', the palette's "None", so what is not painted
// stays transparent.
void RegisterIcons(HMODULE m) {
    {  // 1: a framed landscape with a brush
        Canvas c(32, 32, '.');
        c.Fill(2, 4, 29, 27, 'c'), c.Frame(2, 4, 29, 27, 'k'), c.Frame(3, 5, 28, 26, 'o');
        c.Fill(4, 18, 27, 25, 'G');
        // A fan of lines from x 8 to 20 in row 18 up to the peak at (14, 10) fills the mountain.
        // It is drawn after the meadow and so covers part of the meadow's top row.
        for (int x = 8; x <= 20; ++x) c.Line(x, 18, 14, 10, 'd');
        c.Fill(21, 8, 24, 11, 'y');
        c.Line(28, 2, 18, 20, 'R'), c.Line(29, 3, 19, 21, 'R');
        Register(m, IDI_LIMNERY, c, true);
    }
    {  // 1002: a written page
        Canvas c(32, 32, '.');
        c.Fill(6, 2, 25, 29, 'w'), c.Frame(6, 2, 25, 29, 'k');
        for (int y = 6; y <= 25; y += 3) c.Line(9, y, 22, y, 'b');
        Register(m, IDI_TEXT, c, true);
    }
    {  // 24000: the arrow with a question mark of context help
        Canvas c(32, 32, '.');
        // Row y is black from 0 to y * 2 / 3, so row 15 reaches x = 10. The white pass then
        // repaints the inside from 1 to one pixel before that edge and leaves a black outline. In
        // row 1 the white line runs left to x = -1, which Put drops.
        for (int y = 0; y < 16; ++y) c.Line(0, y, y * 2 / 3, y, 'k');
        for (int y = 1; y < 14; ++y) c.Line(1, y, y * 2 / 3 - 1, y, 'w');
        c.Line(4, 12, 8, 19, 'k'), c.Line(5, 12, 9, 19, 'k');
        c.Figure(14, 2, kQuestion, 2, 'k');
        const auto lines = c.Xpm(kColours);
        std::vector<const char*> ptrs;
        for (const auto& l : lines) ptrs.push_back(l.c_str());
        // The arrow's tip is pixel (0, 0), which matches the two zeros given here. Moving the
        // drawing means changing them too.
        win32::register_cursor_xpm(m, IDC_HELPCURSOR, ptrs.data(), 0, 0);
    }
}

// ---- menu 100 ---------------------------------------------------------------------------------
using Item = win32::MenuTemplateItem;
// In the text, '&' marks the access key and a tab sets off the shortcut. That shortcut is only
// shown; the keys themselves work through the accelerator table in RegisterLimneryResources.
Item Cmd(const char* text, UINT id, UINT flags = 0) { return Item{text, id, flags, {}}; }
Item Sep() { return Item{"", 0, MF_SEPARATOR, {}}; }
// A popup has id 0, so it can be reached by position but not by command. The items are moved into
// it, and popups may be nested.
Item Pop(const char* text, std::vector<Item> items, UINT flags = 0) { return Item{text, 0, MF_POPUP | flags, std::move(items)}; }

// The edit popup starts grey, and TLimneryFrame::UpdateEditMenu switches it later. That method
// finds the popup by command 24321 inside it, so undo must stay within this popup, while the
// popup's place in the bar may change.
win32::MenuTemplate Menu100() {
    return {
        Pop("&Datei",
            {Cmd("&neu", 24331), Cmd("ö&ffnen...", 24332), Cmd("&Vorschau", 5), Cmd("&Klemmbrett", 672),
             Cmd("Bi&ldschirm", 909), Sep(), Cmd("s&chließen", 24339), Sep(), Cmd("&speichern", 24333, MF_GRAYED),
             Cmd("speichern &unter...", 24334, MF_GRAYED), Sep(), Cmd("Drucksei&te", 93, MF_GRAYED),
             Cmd("D&ruckvorschau...", 24340, MF_GRAYED), Cmd("&drucken...", 24337, MF_GRAYED),
             Cmd("Drucker&installation...", 24338, MF_GRAYED), Sep(), Cmd("&Beenden\tAlt+F4", 24310)}),
        Sep(),
        Pop("&bearbeiten",
            {Cmd("&rückgängig\tAlt+Rück", 24321, MF_GRAYED), Sep(), Cmd("&kopieren\tStrg+Einfg", 24323, MF_GRAYED),
             Cmd("&einfügen\tUmsch+Einfg", 24324, MF_GRAYED), Cmd("ein&passen", 4), Sep(),
             Pop("&Bearbeitungsart",
                 {Cmd("&Funktionen", 901), Cmd("&malen", 902), Cmd("&Aktionen", 903), Cmd("&beschriften", 904),
                  Cmd("&Schriftaktionen", 908), Cmd("m&ischen", 905), Cmd("&Werte rotieren", 906),
                  Cmd("&Jobs", 907)}),
             Sep(), Cmd("&vergrößern", 6, MF_GRAYED), Cmd("verk&leinern", 7, MF_GRAYED)},
            MF_GRAYED),
        Sep(),
        Sep(),
        Sep(),
        Pop("&Fenster",
            {Cmd("ü&berlappend", 24361), Cmd("&nebeneinander", 24362), Sep(), Cmd("Zusatzans&icht", 673, MF_GRAYED),
             Cmd("&Zusatzbearbeitung", 659), Sep(),
             Pop("&ordnen",
                 {Pop("nach &Bildnr.", {Cmd("au&fsteigend", 15), Cmd("a&bsteigend", 14)}),
                  Pop("nach &Fensternr.", {Cmd("au&fsteigend", 17), Cmd("a&bsteigend", 16)})}),
             Sep(), Cmd("alle zu &Symbolen", 13), Cmd("alle &wiederherstellen", 12), Cmd("Symbole &anordnen", 24364),
             Sep(), Cmd("alle sch&ließen", 24365)}),
        Sep(),
        Pop("&Hilfe", {Cmd("&Inhalt", 2001), Cmd("&Hilfe verwenden", 2002), Sep(), Cmd("Inf&o über...", 2009)}),
    };
}

// The status-bar hint of each item (the string with the item's id).
struct Hint {
    // The command id of the menu item, which also serves as the id of the string resource.
    UINT Id;
    const char* Text;
};
// The order does not matter, as entries are registered one by one under their ids. A command whose
// id changes in Menu100 needs the same change here.
const Hint kHints[] = {
    {24331, "Eine neue Textdatei erzeugen"},
    {24332, "Ein existierendes Datei öffnen"},
    {5, "Bilder im aktuellen Pfad anzeigen"},
    {672, "Inhalt des Klemmbretts in ein neues Bildfenster übernehmen"},
    {909, "ganzen Bildschirm als Bild übernehmen"},
    {24339, "Aktive Datei schließen"},
    {24333, "Aktive Datei speichern"},
    {24334, "Aktive Datei mit neuem Namen speichern"},
    {93, "Druckseite öffnen"},
    {24340, "Ganze Seiten im Nur-Lesen-Modus anzeigen"},
    {24337, "Aktive Datei drucken"},
    {24338, "Druckeigenschaften  festlegen"},
    {24310, "Limnery beenden "},
    {24321, "Vorherige Aktion rückgängig machen"},
    {24323, "in die Zwischenablage kopieren"},
    {24324, "Inhalt der Zwischenablage einfügen"},
    {4, "Bild vom Klemmbrett einpassen"},
    {901, "Funktionen ausführen"},
    {902, "im Bild malen"},
    {903, "Aktionen ausführen"},
    {904, "Bild beschriften"},
    {908, "Funktionen im Schriftzug ausführen"},
    {905, "mit einem anderen Bild mischen"},
    {906, "Werte rotieren"},
    {907, "Jobs ausführen"},
    {6, "Bild vergrößern"},
    {7, "Bild verkleinern"},
    {24361, "Fenster überlappend anordnen"},
    {24362, "Offene Fenster nebeneinander anordnen"},
    {673, "Bildansicht ohne Bearbeitungsfunktionen"},
    {659, "neues Fenster mit gleichem Bild öffnen"},
    {15, "Bilder nach aufsteigenden Nummern anordnen"},
    {14, "Bilder nach absteigenden Nummern anordnen"},
    {17, "Fenster nach aufsteigenden Nummern anordnen"},
    {16, "Fenster nach absteigenden Nummern anordnen"},
    {13, "Fenster in Symbole umwandeln"},
    {24364, "Symbole am unteren Rand anordnen"},
    {24365, "Alle offenen Fenster schließen"},
    {2001, "Index der Hilfestellung aufrufen"},
    {2002, "Bedienungsanleitung für das Hilfesystem aufrufen"},
    {2009, "Info über die Anwendung Limnery"},
};

}  // namespace

void RegisterLimneryResources() {
    static bool done = false;
    if (done) return;
    // Set before the work starts, so a call that comes in while resources are being registered
    // returns at once. The flag has no lock.
    done = true;
    HMODULE m = GetModuleHandle(nullptr);
    win32::register_menu(m, IDM_LIMNERY, Menu100());
    for (const Hint& h : kHints) win32::register_string(m, h.Id, h.Text);
    // The menu and the accelerator table both use id 100, which works because they are different
    // resource types. Commands 24322, 24326 and 24353 have a key here but no item in Menu100.
    win32::register_accelerators(m, IDA_LIMNERY,
                                 {
                                     {FVIRTKEY | FSHIFT, VK_DELETE, 24322},
                                     {FVIRTKEY | FCONTROL, VK_INSERT, 24323},
                                     {FVIRTKEY | FSHIFT, VK_INSERT, 24324},
                                     {FVIRTKEY | FCONTROL, VK_DELETE, 24326},
                                     {FVIRTKEY | FALT, VK_BACK, 24321},
                                     {FVIRTKEY, VK_F3, 24353},
                                 });
    RegisterBitmaps(m);
    RegisterIcons(m);
    // Keeps its own flag, as the About dialog's constructor calls it too.
    RegisterAboutResources();
}

}  // namespace limnery
