// The commands of the job language.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "dialoge/cmids.h"
#include "dialoge/jobbase.h"
#include "dialoge/jobtext.h"
#include "dialoge/maltool.h"
#include "farben/farben.h"
#include "jobline.h"
#include "ostrel/ostrel.h"
#include "owl/dc.h"
#include "owl/dib.h"
#include "owl/edit.h"
#include "owl/gdiobjec.h"

namespace {

bool is_true_type(const TFont& font) {
    TEXTMETRIC tm{};
    return font.GetTextMetrics(tm) && (tm.tmPitchAndFamily & TMPF_TRUETYPE);
}

// A copy of the font turned by the angle (degrees); null when it cannot be made.
TFont* turned(const TFont& font, int angle) {
    // The LOGFONT read back from the font keeps its face, size and weight, so just the two angles
    // change. GDI counts them in tenths of a degree: 45 becomes 450.
    LOGFONT lf{};
    if (!font.GetObject(lf)) return nullptr;
    lf.lfEscapement = lf.lfOrientation = 10 * angle;
    auto* made = new TFont(&lf);
    // The TFont object exists even when GDI gave it no handle, so it has to be freed here before
    // null is returned.
    if (!made->GetHandle()) {
        delete made;
        return nullptr;
    }
    return made;
}

// The quoted text right after the line's first bracket: 0 found (closing
// quote overwritten with NUL), 1 no bracket, 2 no opening quote, 3 no closing quote.
int quoted(char* line, char** text) {
    // find_klammer is expected to stop on the terminating NUL when the line has no bracket. The
    // search for the closing quote starts behind the opening one, so ("") is found as an empty
    // text. On codes 1 to 3 neither the line nor *text is changed.
    char* p = find_klammer(line);
    if (!*p) return 1;
    if (p[1] != '"') return 2;
    char* q = std::strchr(p + 2, '"');
    if (!q) return 3;
    *q = '\0';
    *text = p + 2;
    return 0;
}

// The file at path; when there is none, one in the same folder whose name
// matches it case-insensitively.
std::string find_file(const std::string& path) {
    namespace fs = std::filesystem;
    // The error_code overloads report a missing or unreadable folder through ec. The directory
    // iterator then starts at its end, the loop finds nothing and the path comes back as it was
    // given.
    std::error_code ec;
    if (fs::exists(path, ec)) return path;
    const fs::path p(path);
    const std::string name = p.filename().string();
    auto lower = [](std::string s) {
        // tolower is undefined for negative values, so bytes above 127 must pass through unsigned
        // char first.
        for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    fs::path folder = p.parent_path();
    // Each folder on the way may differ in case too.
    if (!fs::is_directory(folder, ec)) {
        const std::string found = find_file(folder.string());
        // An unchanged name means that no folder matched in any case. The caller then gets its own
        // path back, not null or an empty string, and notices the failure when it opens the file.
        if (found == folder.string() || !fs::is_directory(found, ec)) return path;
        folder = found;
    }
    for (const auto& e : fs::directory_iterator(folder, ec))
        if (lower(e.path().filename().string()) == lower(name)) return e.path().string();
    return path;
}

}  // namespace


// Runs one line by its first key letter; most picture commands check their values, let the colour
// system make a new TDib and hand it to use_result. False comes back in two ways: fail closes the
// drawing DC and reports the line, while stop shows its own message and leaves the drawing state
// alone. SystemPtr is dereferenced for each line, even for those that need no colour system, so it
// must be set.
bool TJobBase::run_command(SLine& l) {
    // A held button blocks the picture commands, except in a transfer, where they work on
    // OriZielDib instead of WorkDib.
    const bool busy = ButtonDown && !Transfer;
    TFarbSystem* system = *SystemPtr;
    const int mask = Params ? Params->ComponentMask : 0;
    TDib* source = Transfer ? OriZielDib : WorkDib;
    const int n = l.Count;
    const char* k = l.Key;
    auto fail = [&]() {
        EndDC();
        view_arrow();
        SetCursor(nullptr, IDC_ARROW);
        job_fehler(l.Text, l.Number);
        return false;
    };
    auto stop = [&](const char* text) {
        box(text);
        return false;
    };
    auto result = [&](TDib* made, bool filter) { return use_result(made, filter) ? true : fail(); };
    auto needs_source = [&]() { return source != nullptr; };

    switch (k[0]) {
        case 'A':
            if (n != 1 || l.V(0) < -255 || l.V(0) > 255 || busy || !needs_source()) return fail();
            return result(system->alter(source, mask, l.V(0)), false);
        case 'C':
            if (ButtonDown) return fail();
            if (k[1] == 'S') {
                if (n == 0 || l.V(0) == 0) return stop("Kein Wert");
                // Only the low three bits count, so 9 stores 1. The mask stays in Params and is
                // what later picture commands read as their component mask.
                if (Params) Params->ComponentMask = l.V(0) & 7;
                // With WorkerMark set, just the mask changes and no command reaches the parent
                // window.
                if (!WorkerMark && Parent) {
                    Parent->EvCommand(job_system_command(k[2], k[3]), nullptr, 0);
                    Parent->UpdateWindow();
                }
            } else if (k[1] == 'L') {
                if (Parent) {
                    Parent->EvCommand(job_logic_command(k[2]), nullptr, 0);
                    Parent->UpdateWindow();
                }
            }
            // Any other second letter after C is accepted without effect.
            return true;
        case 'D':
            return draw_command(l) ? true : fail();
        case 'E':
            if (k[1] != 'D') return fail();
            EndDC();
            return true;
        case 'F': {
            if (busy) return fail();
            if (mask == 0) {
                box("keine Farbsystemparameter gesetzt");
                return fail();
            }
            // check_filter turns the number of values into the edge length of the filter. A single
            // value is enough here, whereas the rank filter under R asks for at least 3.
            const int size = check_filter(l.Values, n);
            if (size < 1) {
                box("Falsche Filtergröße");
                return fail();
            }
            if (!needs_source()) return fail();
            return result(system->filter(size, l.Values, source, mask), true);
        }
        case 'G':
            if (n != 1 || l.V(0) < -80 || l.V(0) > 80 || busy || !needs_source()) return fail();
            return result(system->gamma(mask, l.V(0), source), false);
        case 'J':
            return nested_job(l) ? true : fail();
        case 'L': {
            // This runs before the second letter is looked at, so even LC first has the window
            // opened when there is none.
            if (!range_window_ready()) return fail();
            TWindow* range = *Record->RangeWindowPtr;
            if (k[1] == 'C') {
                if (busy) return fail();
                range->CloseWindow(0);
                *Record->RangeWindowPtr = nullptr;
                return true;
            }
            if (k[1] == 'V') {
                if (busy) return fail();
                if (n == 0 || l.V(0) == 0) return stop("Kein Wert");
                // Exactly one component may be chosen here, so combinations such as 3, which CS
                // accepts, are refused.
                const int m = l.V(0);
                if (m != 1 && m != 2 && m != 4) return stop("Falscher Wert: nur 1,2 und 4 erlaubt");
                *Record->RangeMaskPtr = m;
                range->EvCommand(job_system_command(k[2], k[3]), nullptr, 0);
                range->UpdateWindow();
                return true;
            }
            if (k[1] == 'R') {
                if (n != 2 || busy) return fail();
                *Record->RangeLowPtr = l.V(0);
                *Record->RangeHighPtr = l.V(1);
                // The command carries no values of its own, so both slots must be filled before it
                // is sent.
                range->EvCommand(CM_RANGE_SET, nullptr, 0);
                return true;
            }
            return fail();
        }
        case 'M':
            return move_command(l) ? true : fail();
        case 'R': {
            // Without values R is a command of its own: it takes the picture from GetWorkDib,
            // marks it in RawSet and skips both the busy test and use_result.
            if (n == 0) {
                TDib* fresh = GetWorkDib();
                RawSet = 1;
                SetDib(fresh);
                return true;
            }
            if (busy) return fail();
            if (mask == 0) {
                box("keine Farbsystemparameter gesetzt");
                return fail();
            }
            const int size = check_filter(l.Values, n);
            if (size < 3) {
                box("Falsche Filtergröße");
                return fail();
            }
            // The weights stand first and the last three values are the flags, the rank and the
            // key component. If 12 values give size 3, the weights are 0 to 8, the flags 9, the
            // rank 10 and the key 11.
            const int rank = l.V(n - 2);
            const int nonzero = static_cast<int>(
                std::count_if(l.Values, l.Values + size * size, [](int v) { return v != 0; }));
            // The rank counts from 0 among the cells with a nonzero weight: five such cells allow
            // 0 to 4. A filter of zeros alone therefore allows no rank.
            if (rank < 0 || rank >= nonzero) {
                box("Falscher Rang");
                return fail();
            }
            const int key = l.V(n - 1);
            if (key != 1 && key != 2 && key != 4) return stop("Falscher Wert: nur 1,2 und 4 erlaubt");
            if (!needs_source()) return fail();
            return result(system->order_filter(l.V(n - 3) & 15, rank, size, l.Values, source, mask, key), true);
        }
        case 'S':
            if (k[1] == 'D') {
                if (busy) return fail();
                SetupDC();
                // busy is false during a transfer, so ButtonDown is tested again here. A second SD
                // while StartDrawing is still set is refused as well. EndDC then runs here and
                // once more in fail, so it must bear being called twice.
                if (!ScreenBitmap || !ScreenDC || ButtonDown || StartDrawing) {
                    box("Kein StartDrawing möglich", "Fehler");
                    EndDC();
                    return fail();
                }
                StartDrawing = 1;
                return true;
            }
            if (k[1] == 'V') {
                if (n != 1 || l.V(0) < 0 || l.V(0) > 255 || busy || !needs_source()) return fail();
                return result(system->set(source, mask, l.V(0)), false);
            }
            if (k[1] == 'T') return text_command(l) ? true : fail();
            if (k[1] == 'F') return font_command(l) ? true : fail();
            return fail();
        case 'T':
            if (ButtonDown) return fail();
            take_over();
            return true;
        case 'V': {
            if (n != 1 || l.V(0) <= 0 || l.V(0) >= 128 || busy || !needs_source()) return fail();
            if (k[1] == 'D') return result(system->digit(source, mask, l.V(0)), false);
            if (k[1] == 'N') return result(system->rausch(source, mask, l.V(0)), false);
            if (k[1] == 'P') return result(system->abstufen(source, mask, l.V(0)), false);
            return fail();
        }
        case 'W':
            if (n == 1) {
                // With WorkerMark set the wait is only noted in PendingWait and this call returns
                // at once. The value is cut to seven bits: 130 becomes 2 and is stored as 2000.
                if (WorkerMark) PendingWait = static_cast<unsigned>(l.V(0) & 127) * 1000u;
                else warte(l.V(0) & 127);
            }
            return true;
        default:
            return fail();
    }
}

// Takes over the new picture, which the caller must not touch afterwards. Null means the operation
// failed; only filters add a message of their own before the line is reported.
bool TJobBase::use_result(TDib* made, bool filter) {
    if (!made) {
        if (filter) box("kein neues Bild");
        return false;
    }
    if (Transfer) {
        // State is pointed at the new picture before the old one is deleted, so its ZielDib does
        // not keep a freed address. The old OriZielDib was the source of the operation and can go
        // only now that the result exists.
        if (State) State->ZielDib = made;
        delete OriZielDib;
        OriZielDib = made;
        return true;
    }
    // Between SD and the end of drawing the result becomes the target that the drawing tools need;
    // MD refuses to start without ZielDib.
    if (StartDrawing) SetZielDib(made);
    else SetDib(made);
    return true;
}

// Record holds the addresses of the owner's variables, so two levels are checked: the slot itself
// and the window in it.
bool TJobBase::range_window_ready() {
    if (!Record || !Record->RangeWindowPtr) return false;
    if (!*Record->RangeWindowPtr) {
        if (Parent) Parent->EvCommand(CM_OPEN_RANGE_LIMITS, nullptr, 0);
        if (Parent && Parent->Parent) Parent->Parent->BringWindowToTop();
        // The parent's command handler is what fills the slot, so it is read again; it stays null
        // when there is no parent or the window was not opened.
        if (!*Record->RangeWindowPtr) return false;
    }
    return Record->RangeSystemPtr && Record->RangeMaskPtr && Record->RangeLowPtr && Record->RangeHighPtr;
}

bool TJobBase::draw_command(SLine& l) {
    // Any D line ends a running transfer, even one that is refused below.
    Transfer = 0;
    if (!StartDrawing || ButtonDown || !ScreenDC || !ScreenBitmap) {
        box("Malen mit StartDrawing starten", "Fehler");
        return false;
    }
    SJobTool made = ToolFactory(*this, l.Key[1], l.Key[2], l.Count, l.Values);
    if (!made.Known) return false;
    // Known letters without a tool are accepted and leave the current tool and state in place.
    if (!made.Tool) return true;
    // The old pair is deleted only after the factory has delivered, so a refused line does not
    // cost the job its tool.
    delete State;
    delete Tool;
    Tool = made.Tool;
    State = made.State;
    SetupBaseState();
    if (made.Transfer) {
        Transfer = 1;
        if (!SetTrafoDib(l.V(0))) return false;
    }
    return true;
}

// Plays a mouse stroke from a job: MD presses at a point, MM moves along points and MU releases
// and commits. ButtonDown carries the stroke from one line to the next, so MM and MU fail unless
// an MD was accepted by the tool before them.
bool TJobBase::move_command(SLine& l) {
    if (!Tool) {
        box("Kein Zeichenwerkzeug gesetzt", "JobFehler");
        return false;
    }
    if (!Transfer && !(State && State->ZielDib)) {
        box("Keine Bearbeitungsfunktion aufgerufen", "JobFehler");
        return false;
    }
    TWindow* view = View();
    // The view may have been closed while the job runs. The tools then get null instead of a dead
    // window.
    if (view && !TWindow::IsAlive(view)) view = nullptr;
    switch (l.Key[1]) {
        case 'D': {
            if (l.Count != 2 || !StartDrawing || ButtonDown || !ZielDib || !State || State->ErsterPunkt) return false;
            ButtonDown = 1;
            State->ErsterPunkt = 1;
            Tool->Record = Record;
            TPoint p(l.V(0), l.V(1));
            // When the tool turns the point down the line still counts as done, but ButtonDown is
            // cleared and a following MM or MU fails.
            if (!Tool->begin(view, p, State)) ButtonDown = 0;
            return true;
        }
        case 'M': {
            if (!StartDrawing || !ButtonDown) return false;
            std::vector<TPoint> points;
            if (!job_stroke(l.Values, l.Count, points)) return false;
            for (TPoint& p : points) Tool->move_step(p);
            return true;
        }
        case 'U': {
            if (l.Count != 0 || !StartDrawing || !ButtonDown) return false;
            if (!State || !State->ErsterPunkt) return true;
            ButtonDown = 0;
            Tool->finish_step();
            auto* mal = dynamic_cast<TMalTool*>(Tool);
            // Without ViewFlag and at zoom 0 or more no separate pass over the original is needed:
            // WorkDib and the shown picture are matched and the stroke is finished.
            if (!Params->ViewFlag && Params->ZoomShift >= 0) {
                if (mal) mal->end_shape();
                if (WorkDib && Shown()) dib_to_dib_copy(WorkDib, Shown());
                return true;
            }
            // Otherwise the stroke is repeated on the original. SetupOriDC and SetupOriState must
            // come before commit, and OriZielDib is lent to State just for that call.
            SetupOriDC();
            SetupOriState();
            State->OriZielDib = OriZielDib;
            Tool->commit();
            if (mal) mal->end_shape();
            State->OriZielDib = nullptr;
            if (Params->ViewFlag) {
                SetSmallDib();
                if (State) State->Dib = Shown();
                if (view) view->Invalidate(true);
            }
            // State gives up its copies before free_surface releases the DC and bitmap.
            State->OriDC = nullptr;
            State->OriBitmap = nullptr;
            free_surface(OriDC, OriBitmap);
            return true;
        }
        default:
            return true;
    }
}

bool TJobBase::text_command(SLine& l) {
    if (ButtonDown && !Transfer) return false;
    char* text = nullptr;
    switch (quoted(l.Text, &text)) {
        case 0:
            if (TextEdit) TextEdit->SetText(text);
            return true;
        case 1: box("Klammer fehlt"); return false;
        // A bracket without a quote is no error here, unlike in SF and J; the edit text just stays
        // as it is.
        case 2: return true;
        default: box("abschliessendes Anführungszeichen fehlt"); return false;
    }
}

bool TJobBase::font_command(SLine& l) {
    if (ButtonDown && !Transfer) return false;
    if (!Params) return false;
    if (l.Key[2] == 'A') {
        const int angle = l.V(0);
        if (l.Count != 1 || angle < -360 || angle > 360) return true;
        // The angle is kept even when the current font cannot be turned, because a font named
        // later is made with it.
        Params->TextAngle = angle;
        if (Params->Font && is_true_type(*Params->Font))
            if (TFont* copy = turned(*Params->Font, angle)) {
                // The old font is deleted only once the turned copy exists, so a failure leaves
                // the text with a usable font.
                delete Params->Font;
                Params->Font = copy;
            }
        return true;
    }
    char* name = nullptr;
    switch (quoted(l.Text, &name)) {
        case 1: box("Klammer fehlt"); return false;
        case 2: box("Anführungszeichen fehlt"); return false;
        case 3: box("abschliessendes Anführungszeichen fehlt"); return false;
        default: break;
    }
    LOGFONT lf{};
    // Height and width come from the second and third value; one that is missing reads as 0, for
    // which GDI picks a default.
    lf.lfHeight = l.V(1);
    lf.lfWidth = l.V(2);
    lf.lfWeight = 400;
    lf.lfCharSet = 1;
    lf.lfPitchAndFamily = DEFAULT_PITCH;
    // At most one byte less than the field is copied, and lf started zeroed, so a long name is cut
    // but still terminated.
    std::strncpy(lf.lfFaceName, name, sizeof lf.lfFaceName - 1);
    TFont font(&lf);
    // A font that cannot be made or is not TrueType is passed over in silence and the previous one
    // stays.
    if (!font.GetHandle() || !is_true_type(font)) return true;
    if (TFont* copy = turned(font, Params->TextAngle)) {
        delete Params->Font;
        Params->Font = copy;
    }
    return true;
}

bool TJobBase::nested_job(SLine& l) {
    char* name = nullptr;
    switch (quoted(l.Text, &name)) {
        case 1: box("Klammer fehlt"); return false;
        case 2: box("Anführungszeichen fehlt"); return false;
        case 3: box("abschliessendes Anführungszeichen fehlt"); return false;
        default: break;
    }
    // Guards against jobs that call themselves. Stop is set and true returned, so the message is
    // not followed by a line error as well.
    if (Depth > 200) {
        char text[80];
        std::snprintf(text, sizeof text, "Maximale Schachteltiefe erreicht: %d\nJob wird beendet", Depth);
        box(text, "Rekursion");
        Stop = 1;
        return true;
    }
    std::string path = Params && Params->ProgramPath ? Params->ProgramPath : "";
    const std::size_t cut = path.find_last_of("/\\");
    // The separator is kept: /opt/z/prog becomes /opt/z/, and the name a\b then gives
    // /opt/z/Jobs/a/b.job.
    path = cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
    std::string file = name;
    std::replace(file.begin(), file.end(), '\\', '/');
    path += "Jobs/" + file + ".job";
    path = find_file(path);
    // Loading the inner job replaces JobText and TextLength, so the outer job's pair is kept and
    // put back after CM_JOB_LOADED has been handled.
    char* keptText = JobText;
    const int keptLength = TextLength;
    if (!job_laden(path.c_str())) return false;
    EvCommand(CM_JOB_LOADED, nullptr, 0);
    JobText = keptText;
    TextLength = keptLength;
    return true;
}

void TJobBase::take_over() {
    TDib* picture = Picture();
    if (picture && Params) {
        TRect r;
        OriView(r);
        // With ViewFlag or a negative zoom WorkDib is used in the size of the OriView section;
        // otherwise the shown picture is used in its own size. Both lie at the section's upper
        // left corner in the picture.
        if (Params->ViewFlag || Params->ZoomShift < 0) {
            if (WorkDib) {
                ausschnitt_copy(picture, WorkDib, r.left, r.top, 0, 0, r.Width(), r.Height());
                if (Params->ZoomShift < 0) makeSmallDib();
            }
        } else if (TDib* shown = Shown()) {
            ausschnitt_copy(picture, shown, r.left, r.top, 0, 0, shown->Width(), shown->Height());
        }
    }
    if (Parent && Parent->Parent) Parent->Parent->EvCommand(CM_PICTURE_REPLACED, nullptr, 0);
}
