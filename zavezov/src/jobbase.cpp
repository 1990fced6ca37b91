/*
 * Carries out job lines on a working copy of the current view and holds the surfaces and the state
 * its tools draw with. job_laden reads the text; do_zeile cuts one line into key letters and
 * values and passes it to run_command. WorkDib is the working picture, and the shown picture is a
 * version fitted to the view; SetDib brings a result into both. A tool needs a State first, then
 * SetupDC before SetupBaseState and SetupOriDC before SetupOriState. EndDC takes the tool, its
 * state and the drawing surfaces down again.
 */
#include "dialoge/jobbase.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dialoge/cmids.h"
#include "dialoge/jobtext.h"
#include "jobline.h"
#include "surface.h"
#include "dialoge/maltool.h"
#include "dialoge/texttool.h"
#include "dialoge/trafotool.h"
#include "farben/farben.h"
#include "ostrel/ostrel.h"
#include "owl/dc.h"
#include "owl/dib.h"
#include "owl/edit.h"
#include "owl/gadget.h"
#include "owl/gdiobjec.h"
#include "win32/services.h"

namespace {

enum EOutcome { Done, Failed, Stopped };

// Returns a new picture that the caller must delete. When a step fails, the last size reached is
// returned, so lay_in checks the size before it uses the picture.
TDib* halved(TDib* picture, int times) {
    TDib* copy = copy_dib(picture);
    for (int i = 0; copy && i < times; ++i) {
        TDib* half = small_dib_mix(copy);
        if (!half) break;
        delete copy;
        copy = half;
    }
    return copy;
}

// A null on either side counts as a different size, so both pointers may be used once this is
// true.
bool same_size(const TDib* a, const TDib* b) {
    return a && b && a->Width() == b->Width() && a->Height() == b->Height();
}

// The value of a key slot as a letter, NUL past the key's end.
char key_at(const std::string& key, std::size_t i) { return i < key.size() ? key[i] : '\0'; }

}  // namespace

// ---- tools ----------------------------------------------------------------------------

SJobTool job_make_tool(TJobBase& window, char k1, char k2, int n, const int* values) {
    // Turns the key letters of a job line into a new tool with a matching state, and the caller
    // takes both over. An unknown second letter falls back to Flip after F, Pen after P and Rotate
    // after R, but gives no tool after O. An unknown first letter clears Known.
    SJobTool made;
    TMalTool* paint = nullptr;
    TTrafoTool* trafo = nullptr;
    int points = 0;
    switch (k1) {
        case 'D': paint = new TPastePenDot("DotPen"); break;
        case 'F':
            if (k2 == 'R') paint = new TPasteRect("Rect");
            else if (k2 == 'C') paint = new TPasteEllipse("Circle");
            else if (k2 == 'P') { paint = new TPastePolygon("Polygon"); points = 3; }
            else if (k2 == 'F') trafo = new TFlipFlopTool("FlipFlop");
            else trafo = new TFlipTool("Flip");
            break;
        case 'I': trafo = new TCopyTool("Copy"); break;
        case 'L': paint = new TPasteLine("Line"); break;
        case 'O':
            if (k2 == 'R') paint = new TPasteOpenRect("OpenRect");
            else if (k2 == 'C') paint = new TPasteOpenKreis("OpenCircle");
            else if (k2 == 'P') { paint = new TPastePolyLine("PolyLine"); points = 3; }
            else return made;  // nothing to build, the line is done
            break;
        case 'P':
            if (k2 == 'B') { paint = new TPastePolyBezier("PolyBezier"); points = 4; }
            else paint = new TPastePen("Pen");
            break;
        case 'R':
            if (k2 == 'P') paint = new TPastePenRect("RectPen");
            else trafo = new TRotateTool("Rotate");
            break;
        case 'S': trafo = new TShearTool("Shear"); break;
        case 'T': {
            auto* text = new TPasteText("Text");
            auto* s = new TTextState;
            // Text has its own state type and so returns before the shared part below. The edit
            // control and the Params fields are borrowed from the window, which must outlive the
            // state.
            s->Tool = text;
            s->Edit = window.TextEdit;
            s->FontPtr = window.Params ? &window.Params->Font : nullptr;
            s->AnglePtr = window.Params ? &window.Params->TextAngle : nullptr;
            made.Tool = text;
            made.State = s;
            return made;
        }
        default: made.Known = false; return made;
    }
    if (paint) {
        auto* s = new TMalState;
        s->PenWidth = n >= 1 ? std::abs(values[0]) : 10;
        // The line sets the number of points only when it has exactly two values: FP with 5 and 6
        // gives pen width 5 and six points, FP with 5 alone gives three points.
        if (points) s->PointCount = n == 2 ? std::abs(values[1]) : points;
        s->Tool = paint;
        made.Tool = paint;
        made.State = s;
    } else {
        auto* s = new TTrafoState;
        s->Tool = trafo;
        // Addresses are stored instead of values, so a later change of the mask or the logic mode
        // reaches the tool.
        s->SystemPtr = window.SystemPtr;
        s->MaskPtr = window.Params ? &window.Params->ComponentMask : nullptr;
        s->LogicPtr = window.Params ? &window.Params->LogicMode : nullptr;
        made.Tool = trafo;
        made.State = s;
        made.Transfer = true;
    }
    return made;
}

// ---- window ---------------------------------------------------------------------------

TJobBase::TJobBase(TWindow* parent, const char* title, TModule* module) : TWorkBase(parent, title, module) {}

TJobBase::~TJobBase() {
    Destroy();
    EndDC();
    // EndDC leaves the OriDC surface and WorkDib alone, so they are freed here.
    free_surface(OriDC, OriBitmap);
    delete WorkDib;
}

void TJobBase::SetupWindow() {
    TWorkBase::SetupWindow();
    State = nullptr;
    WorkDib = nullptr;
    JobText = NextLine = nullptr;
    ZielDib = OriZielDib = nullptr;
    ScreenDC = OriDC = ZielDC = nullptr;
    ScreenBitmap = OriBitmap = ZielBitmap = nullptr;
    StartDrawing = ButtonDown = Transfer = RawSet = 0;
    Tool = nullptr;
    Depth = 0;
    Stop = 0;
    Palette = nullptr;  // the layer's screen is never a palette device
    TextEdit = new TEdit(this, 99, " ", 1, 1, 10, 10, 0, true);
    if (!TextEdit->Create()) {
        box("kein Text möglich", "Setup");
        return;
    }
    TextEdit->ShowWindow(SW_HIDE);
}

int TJobBase::box(const char* text, const char* caption, uint flags) {
    return MessageBox(text, caption, flags);
}

bool TJobBase::CanClose() {
    view_arrow();
    const bool agreed = TWorkBase::CanClose();
    // A refused close keeps the tool and its surfaces, so drawing can go on.
    if (agreed) EndDC();
    return agreed;
}

void TJobBase::view_arrow() {
    // A drawing tool may have left its own cursor on the view.
    if (TWindow* view = View(); view && TWindow::IsAlive(view) && view->GetHandle())
        view->SetCursor(nullptr, IDC_ARROW);
}

LRESULT TJobBase::EvCommand(uint id, HWND control, uint notification) {
    return TWorkBase::EvCommand(id, control, notification);
}

void TJobBase::LButtonDown(uint, TPoint&) {}

void TJobBase::VScroll(uint, uint, HWND) {
    // The working picture can depend on the scroll position, so it is built anew. It may be null
    // afterwards, which later users of WorkDib have to test for.
    delete WorkDib;
    WorkDib = GetWorkDib();
}

void TJobBase::HScroll(uint, uint, HWND) {
    delete WorkDib;
    WorkDib = GetWorkDib();
}

void TJobBase::ReSize(uint, TSize&) {
    if (!View() || !Shown()) return;
    delete WorkDib;
    WorkDib = GetWorkDib();
}

// Changes the point itself and returns it: with shift 2 an x of 37 becomes 9. A zero or negative
// shift leaves it alone.
TPoint& TJobBase::korrekt_point(TPoint& point, int shift) {
    if (shift > 0) {
        point.x >>= shift;
        point.y >>= shift;
    }
    return point;
}

// ---- pictures -------------------------------------------------------------------------

TDib* TJobBase::GetWorkDib() {
    TWindow* view = View();
    TDib* shown = Shown();
    TDib* picture = Picture();
    if (!view || !TWindow::IsAlive(view) || !shown || !picture || !Params) return nullptr;
    const TRect client = view->GetClientRect();
    if (client.Width() == 0 || client.Height() == 0) return nullptr;
    if (Params->ViewFlag) return copy_dib(picture);
    if (Params->ZoomShift < 0) {
        TDib* made = nullptr;
        TDib* from = view_dib(&made);
        // The picture in from may be the very object held by made, so the copy has to be taken
        // before made is deleted.
        TDib* copy = copy_dib(from);
        delete made;
        return copy;
    }
    // From ZoomShift 0 upwards the part of the picture that starts at OriView's corner is copied
    // into the shown picture first, so this call also overwrites what is shown. The working
    // picture is then a copy of that part.
    TRect r;
    OriView(r);
    ausschnitt_copy(shown, picture, 0, 0, r.left, r.top, shown->Width(), shown->Height());
    return copy_dib(shown);
}

// Fits a result to the target and copies it only when the sizes then match exactly; otherwise the
// target stays unchanged. The result remains the caller's.
void TJobBase::lay_in(TDib* target, TDib* result) {
    if (!target || !result || !Params) return;
    if (Params->ViewFlag || Params->ZoomShift < 0) {
        TDib* copy = copy_dib(result);
        if (Params->ViewFlag) {
            // With steps that halve, a width of 800 reaches a target of 200 in two steps and fits.
            // For a target of 300 it also ends at 200, so nothing is copied.
            while (copy && target->Width() < copy->Width()) {
                TDib* half = small_dib_mix(copy);
                if (!half) break;
                delete copy;
                copy = half;
            }
        } else {
            delete copy;
            copy = halved(result, -Params->ZoomShift);
        }
        if (same_size(target, copy)) dib_to_dib_copy(target, copy);
        delete copy;
        return;
    }
    if (same_size(target, result)) dib_to_dib_copy(target, result);
}

// Takes the result over: it either becomes WorkDib or is deleted, so the caller must not use it
// afterwards.
void TJobBase::SetDib(TDib* result) {
    if (!result) return;
    // RawSet lets one result through without the logic and range steps. It is cleared at the end,
    // so it has to be set anew for the next one.
    if (!RawSet && Params) {
        TFarbSystem* system = SystemPtr ? *SystemPtr : nullptr;
        // Both steps need the old working picture beside the result, so they have to run before
        // WorkDib is replaced below.
        if (Params->LogicMode != 0 && system && WorkDib)
            system->LogicCat(Params->ComponentMask, Params->LogicMode, result, WorkDib);
        if (Record && Record->RangeWindowPtr && *Record->RangeWindowPtr && Record->RangeSystemPtr &&
            *Record->RangeSystemPtr && Record->RangeMaskPtr && Record->RangeLowPtr && Record->RangeHighPtr && WorkDib)
            (*Record->RangeSystemPtr)
                ->LimitCut(result, WorkDib, *Record->RangeMaskPtr, *Record->RangeLowPtr, *Record->RangeHighPtr);
    }
    lay_in(Shown(), result);
    // A result of the working picture's form becomes the working picture
    // itself: the copy would cost as much again on a large picture.
    if (same_size(WorkDib, result) && WorkDib->BitsPixel() == result->BitsPixel()) {
        delete WorkDib;
        WorkDib = result;
    } else {
        // Here the size matches but the colour depth differs, so the pixels are copied and WorkDib
        // keeps its own form. With another size WorkDib stays as it was.
        if (same_size(WorkDib, result)) dib_to_dib_copy(WorkDib, result);
        delete result;
    }
    if (TWindow* view = View(); view && TWindow::IsAlive(view)) view->Invalidate(true);
    RawSet = 0;
}

void TJobBase::SetZielDib(TDib* result) {
    // The method owns the result: failures delete it, success keeps it as OriZielDib.
    if (!State) {
        box("Kein Bild", "Fehler");
        delete result;
        return;
    }
    if (Params) {
        TFarbSystem* system = SystemPtr ? *SystemPtr : nullptr;
        if (Params->LogicMode != 0 && system && WorkDib)
            system->LogicCat(Params->ComponentMask, Params->LogicMode, result, WorkDib);
        if (Record && Record->RangeWindowPtr && *Record->RangeWindowPtr && Record->RangeSystemPtr &&
            *Record->RangeSystemPtr && Record->RangeMaskPtr && Record->RangeLowPtr && Record->RangeHighPtr && WorkDib)
            (*Record->RangeSystemPtr)
                ->LimitCut(result, WorkDib, *Record->RangeMaskPtr, *Record->RangeLowPtr, *Record->RangeHighPtr);
    }
    // State only borrows these pictures, so its pointers are cleared before the objects behind
    // them are deleted.
    State->ZielDib = nullptr;
    delete ZielDib;
    ZielDib = copy_dib(Shown());
    if (!ZielDib) {
        box("Kein Bild", "Fehler");
        delete result;
        return;
    }
    lay_in(ZielDib, result);
    State->ZielDib = ZielDib;
    State->OriZielDib = nullptr;
    delete OriZielDib;
    OriZielDib = result;
    SetupZielDC();
    State->ZielDC = ZielDC;
    State->ZielBitmap = ZielBitmap;
    if (!ZielDC) box("kein ZielDc", "Draw");
}

// Fetches a copy of the picture in the window with this number, brought to the size in which that
// window shows it. If no window has the number, the first in the list is used. True tells that a
// source was found, not that ZielDC could be made.
bool TJobBase::SetTrafoDib(int number) {
    if (!State) return false;
    SWindowEntry* first = WindowList ? *WindowList : nullptr;
    SWindowEntry* entry = first;
    for (SWindowEntry* e = first; e; e = e->Next)
        if (e->Number == number) {
            entry = e;
            break;
        }
    State->ZielDib = nullptr;
    delete OriZielDib;
    OriZielDib = nullptr;
    TDib* source = entry && entry->Dib ? copy_dib(entry->Dib) : nullptr;
    if (!source) {
        box("Kein Bild gefunden", "Fehler");
        return false;
    }
    const ParamInits* p = entry->Params;
    if (p && !p->ViewFlag && p->ZoomShift > 0) {
        for (int i = 0; i < p->ZoomShift; ++i) {
            TDib* big = enlarge(source, 0);
            if (!big) break;
            delete source;
            source = big;
        }
    } else if (p && p->ViewFlag) {
        TWindow* client = entry->Window ? reinterpret_cast<TWindow*>(entry->Window) : nullptr;
        TRect r = client && TWindow::IsAlive(client) ? client->GetClientRect() : TRect();
        int w = r.Width();
        int h = r.Height();
        // A client area of 400 x 300 with bit 0 of PanelFlags set and EditMode 4 leaves 400 x 174.
        if (p->PanelFlags & 1) h -= 26;
        if (p->EditMode == 4 || p->EditMode == 8) h -= 100;
        if (h < 1 || w < 1) {
            delete source;
            return false;
        }
        TDib* stretched = true_color_dib(w, h);
        if (!stretched) {
            box("Kein Bild gefunden", "Fehler");
            delete source;
            return false;
        }
        {
            TScreenDC screen;
            TBitmap bitmap(screen, w, h);
            if (!bitmap.GetHandle()) {
                box("Kein Bild gefunden", "Fehler");
                delete stretched;
                delete source;
                return false;
            }
            TMemoryDC dc;
            dc.SelectObject(bitmap);
            dc.SetStretchBltMode(COLORONCOLOR);
            dc.StretchDIBits(TRect(0, 0, w, h), TRect(0, 0, source->Width(), source->Height()), *source, SRCCOPY);
            dc.GetDIBits(bitmap, *stretched);
            dc.RestoreObjects();
        }
        delete source;
        source = stretched;
    }
    delete ZielDib;
    ZielDib = copy_dib(Shown());
    OriZielDib = source;
    // Unlike in SetZielDib, State points at the picture held in OriZielDib here, while ZielDib
    // keeps a copy of the shown picture for the surface.
    State->ZielDib = source;
    SetupZielDC();
    State->ZielDC = ZielDC;
    State->ZielBitmap = ZielBitmap;
    return true;
}

// Makes the shown picture anew from WorkDib, shrinking a copy until it is no wider than the
// present one. The object behind ShownPtr is replaced at the end, so pointers to the old one must
// not be used after this call.
void TJobBase::SetSmallDib() {
    TDib* shown = Shown();
    TWindow* view = View();
    if (!shown || !view || !TWindow::IsAlive(view) || !WorkDib || !ShownPtr) return;
    const TRect client = view->GetClientRect();
    if (client.Width() == 0 || client.Height() == 0 || shown->Width() == 0) return;
    const int width = shown->Width();
    TDib* copy = copy_dib(WorkDib);
    while (copy && copy->Width() > width) {
        TDib* half = small_dib_mix(copy);
        if (!half) break;
        delete copy;
        copy = half;
    }
    if (!copy) return;
    delete *ShownPtr;
    *ShownPtr = copy;
}

// ---- surfaces -------------------------------------------------------------------------

void TJobBase::free_surface(TMemoryDC*& dc, TBitmap*& bitmap) { dialoge_detail::free_surface(dc, bitmap); }

// Frees the old surface first, so it can be called again for a new picture. The DC stays without a
// bitmap when the picture is null or the bitmap cannot be made, so a DC alone does not prove that
// there is something to draw on.
void TJobBase::make_surface(TMemoryDC*& dc, TBitmap*& bitmap, TDib* picture, const char* noDc,
                            const char* noDcCaption) {
    free_surface(dc, bitmap);
    dc = new TMemoryDC;
    if (!dc->GetHDC()) {
        box(noDc, noDcCaption);
        delete dc;
        dc = nullptr;
        return;
    }
    if (!picture) return;
    TScreenDC screen;
    auto* made = new TBitmap(screen, *picture, CBM_INIT);
    if (!made->GetHandle()) {
        delete made;
        box("keine Bitmap", "TDcDialog");
        return;
    }
    dc->SelectObject(*made);
    dc->SetDIBits(*made, *picture);
    bitmap = made;
}

void TJobBase::SetupDC() { make_surface(ScreenDC, ScreenBitmap, Shown(), "Kein DC zu organisieren", ""); }

void TJobBase::SetupZielDC() {
    if (!ZielDib) {
        free_surface(ZielDC, ZielBitmap);
        box("Keine Ziel_Dib", "SetupZielDC");
        return;
    }
    make_surface(ZielDC, ZielBitmap, ZielDib, "Kein ZielDC zu organisieren", "TJobBase");
}

void TJobBase::SetupOriDC() { make_surface(OriDC, OriBitmap, WorkDib, "Kein OriDC zu organisieren", "TDcBase"); }

// Connects State to the surface made by SetupDC, which must have run before. The surfaces and
// pictures are only lent to State and remain the window's.
void TJobBase::SetupBaseState() {
    if (!ScreenDC || !State) {
        box("Kein BaseDc oder State", "SetupState");
        return;
    }
    State->DC = ScreenDC;
    TDib* shown = Shown();
    if (!shown) {
        box("Kein Bild", "SetupState");
        return;
    }
    State->Dib = shown;
    State->BildRect = TRect(0, 0, shown->Width(), shown->Height());
    State->Bitmap = ScreenBitmap;
    State->ZielDib = nullptr;
    State->Fertig = State->ErsterPunkt = 0;
    State->ZoomShift = Params ? &Params->ZoomShift : nullptr;
    State->StretchFlag = Params ? &Params->ViewFlag : nullptr;
    // The address of the member is handed over, not the picture, so State sees the new WorkDib
    // after a scroll or SetDib has replaced it.
    State->OriDib = &WorkDib;
    State->Absolut = 1;
}

void TJobBase::SetupOriState() {
    if (!State) return;
    if (!OriDC) box("Kein OriDc", "SetupState");
    State->OriDC = OriDC;
    State->OriBitmap = OriBitmap;
    State->OriDib = &WorkDib;
}

// May run when nothing is set up, as the pointers are null after their objects are deleted;
// CanClose, job_fehler and the destructor rely on that. OriDC and WorkDib are kept.
void TJobBase::EndDC() {
    Transfer = 0;
    if (ButtonDown && Tool) {
        // The tool is cancelled first, while its state and surfaces still exist.
        Tool->cancel();
        if (TWindow* view = View(); view && TWindow::IsAlive(view)) view->Invalidate(true);
    }
    free_surface(ScreenDC, ScreenBitmap);
    free_surface(ZielDC, ZielBitmap);
    delete ZielDib;
    ZielDib = nullptr;
    delete Palette;
    Palette = nullptr;
    delete State;
    State = nullptr;
    delete Tool;
    Tool = nullptr;
    delete OriZielDib;
    OriZielDib = nullptr;
    ButtonDown = 0;
    StartDrawing = 0;
}

// ---- job files ------------------------------------------------------------------------

char* TJobBase::job_laden(const char* path) {
    JobFile read{};
    int length = 0;
    char* text = job_read_file(path, &length, &read);
    if (read == JobFile::NotOpened) {
        box("Datei kann nicht gefunden.", path ? path : "", MB_ICONSTOP);
        return nullptr;
    }
    if (read == JobFile::NoText) {
        box(kJobNoText, path, MB_ICONSTOP);
        return nullptr;
    }
    if (!text) {
        box("Kein Speicher zu bekommen!", "Fehler");
        return nullptr;
    }
    // JobText and the returned pointer are the same buffer. After a failure JobText and TextLength
    // keep their old values.
    JobText = text;
    TextLength = length;
    return text;
}

void TJobBase::job_fehler(const char* line, int number) {
    EndDC();
    if (WorkerMark) return;
    char caption[48];
    std::snprintf(caption, sizeof caption, "Job-Fehler in Zeile %d", number);
    box(line, caption, MB_ICONSTOP);
}

// ---- the interpreter ------------------------------------------------------------------

bool TJobBase::do_zeile(char* line, int number) {
    // A stop is not reported as a failure: the remaining lines simply pass without effect.
    if (Stop) return true;
    // Lines shorter than two characters are skipped, but for the take-over,
    // which needs no more than its letter.
    if (!line || (std::strlen(line) < 2 && line[0] != 'T')) return true;
    if (Params && Params->StatusText) {
        Params->StatusText->SetText(line);
        if (Params->MainWindow && TWindow::IsAlive(Params->MainWindow)) {
            Params->MainWindow->Invalidate(true);
            // Invalidate only marks the area, while UpdateWindow paints at once, so the status
            // text appears before the work on the line begins.
            if (!WorkerMark) Params->MainWindow->UpdateWindow();
        }
    }
    SLine l;
    l.Text = line;
    l.Number = number;
    l.Count = count_values(line);
    // The spare element keeps data() pointing at real storage when a line has no values.
    std::vector<int> values(static_cast<std::size_t>(l.Count) + 1, 0);
    klammer_auswerten(line, l.Count, values.data());
    // This points into the local vector, so l must not be kept beyond the call of run_command.
    l.Values = values.data();
    // The buffer holds the length of the line plus a NUL, so anal_text must not write more than
    // that.
    std::string key(std::strlen(line) + 1, '\0');
    anal_text(key.data(), line);
    key.resize(std::strlen(key.c_str()));
    // A short key is filled up with NUL: FR gives F, R, NUL, NUL.
    for (std::size_t i = 0; i < 4; ++i) l.Key[i] = key_at(key, i);

    if (!WorkDib || !WorkDib->IsOK()) {
        box("Kein Ausgangsbild");
        return false;
    }
    if (!Shown() || !Shown()->IsOK()) {
        box("Kein Zielbild");
        return false;
    }
    if (!SystemPtr || !*SystemPtr) {
        box("Kein Farbsystem aktiv");
        return false;
    }
    return run_command(l);
}
