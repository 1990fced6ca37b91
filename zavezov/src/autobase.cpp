/*
 * Cycles the colours of the shown picture step by step and, on a button click, fixes the reached
 * state in the stored picture. The first tick for a picture copies it to Base and converts its
 * pixels to colour-system values in Colours; later ticks advance these values in place, render
 * them into a new picture and swap that into the view's slot. ShownHandle tells whether the slot
 * still holds the picture last captured or made here; a different one starts the capture again.
 * Steps counts the advances, so that the click can repeat them on the full-size picture.
 */
#include "dialoge/autobase.h"

#include <cstring>
#include <new>

#include "dialoge/cmids.h"
#include "dialoge/testjob.h"
#include "farben/farben.h"
#include "hover.h"
#include "ostrel/ostrel.h"
#include "owl/btnbitma.h"
#include "owl/button.h"
#include "owl/dib.h"
#include "owl/gadget.h"
#include "owl/static.h"
#include "resources.h"

namespace {
// Must equal the number written out in the response table below, or the click does not reach
// CopyBNClicked.
constexpr int kFixButton = 1004;
constexpr int kFixPicture = 116;
}  // namespace

// Gives the value after `count` single steps, where a step past the upper bound lands on the lower
// one, but jumps from wrap to wrap. With 250, step 1, bounds 0 to 255 and count 10, six steps
// reach 0 and the remaining four give 4.
int cycle_value(int value, int step, int lower, int upper, int count) {
    // A zero step would otherwise divide by zero below.
    if (step <= 0) return value;
    while (count > 0) {
        // Steps until the value passes the upper bound.
        const long long until = value > upper ? 1 : (static_cast<long long>(upper) - value) / step + 1;
        if (count < until) return value + count * step;
        count -= static_cast<int>(until);
        value = lower;
    }
    return value;
}

DEFINE_RESPONSE_TABLE1(TAutoBase, TThreadBase)
    EV_WM_MOUSEMOVE,
    EV_BN_CLICKED(1004, CopyBNClicked),
END_RESPONSE_TABLE;

TAutoBase::TAutoBase(TWindow* parent, const char* title, TModule* module) : TThreadBase(parent, title, module) {}

// The worker must have ended before the window and the buffers its steps use are released, so the
// stop signal and the wait come first. This has to happen here, since the members of this class
// are gone by the time the base destructor runs.
TAutoBase::~TAutoBase() {
    Ready = false;
    Terminate();
    WaitForExit(INFINITE);
    Destroy();
    delete[] Colours;
    delete Base;
    delete ButtonPicture;
    delete FixButton;
    delete ButtonBitmap;
}

void TAutoBase::SetupWindow() {
    TThreadBase::SetupWindow();
    // Holds the steps back until the copy is cleared and the buttons exist; the flag is set again
    // as the last act.
    Ready = false;
    delete Base;
    Base = nullptr;
    ButtonBitmap = new TBtnBitmap(dialoge_module(), kFixPicture);
    make_hover_pair(this, kFixButton, *ButtonBitmap, ButtonPicture, FixButton);
    // Picture and button share one place at x 20 to 39, the span that EvMouseMove tests.
    ButtonPicture->MoveWindow(20, 0, 20, 20);
    FixButton->MoveWindow(20, 0, 20, 20);
    Tips.Add(FixButton->GetHandle(), TRect(0, 0, 20, 20), "Bild fixieren");
    Ready = true;
}

bool TAutoBase::still_shown() const { return Shown() && job_dib_handle(Shown()) == ShownHandle; }

// Does nothing unless a range window is open and its colour system, mask and both limits are
// available.
void TAutoBase::limit(TDib* picture, TDib* reference) {
    if (!Record || !Record->RangeWindowPtr || !*Record->RangeWindowPtr || !Record->RangeSystemPtr ||
        !*Record->RangeSystemPtr || !Record->RangeMaskPtr || !Record->RangeLowPtr || !Record->RangeHighPtr)
        return;
    (*Record->RangeSystemPtr)
        ->LimitCut(picture, reference, *Record->RangeMaskPtr, *Record->RangeLowPtr, *Record->RangeHighPtr);
}

// A tick either captures a new picture or makes one step, not both. Only the base class can end
// the thread; a step that yields no picture still returns true, so the next tick tries again.
bool TAutoBase::ClockTick() {
    if (!TThreadBase::ClockTick()) return false;
    if (!Shown() || ShownHandle == 0 || job_dib_handle(Shown()) != ShownHandle) {
        Steps = 0;
        ShownHandle = job_dib_handle(Shown());
        delete Base;
        Base = copy_dib(Shown());
        if (Base && still_shown()) Colours = gib_struct(Colours);
        return true;
    }
    if (!Colours || !still_shown()) return true;
    TDib* made = increase();
    if (!made) return true;
    // The slot is tested once more after the long pass; a result for a picture that has since been
    // replaced is thrown away.
    if (!still_shown() || !ShownPtr) {
        delete made;
        return true;
    }
    TDib* old = *ShownPtr;
    *ShownPtr = made;
    // Remembers the new picture as our own; otherwise the next tick would take it for a foreign
    // one and restart the cycle at step 0.
    ShownHandle = job_dib_handle(made);
    delete old;
    if (TWindow* view = View(); view && TWindow::IsAlive(view)) view->Invalidate(false);
    return true;
}

// Takes over the old array and deletes it even when it then returns null, so the caller must
// replace its pointer with the result.
farb_struct* TAutoBase::gib_struct(farb_struct* old) {
    delete[] old;
    TFarbSystem* system = SystemPtr ? *SystemPtr : nullptr;
    if (!Base || !system) return nullptr;
    const int w = Base->Width(), h = Base->Height();
    auto* out = new (std::nothrow) farb_struct[static_cast<std::size_t>(w) * h];
    if (!out) return nullptr;
    for (int y = 0; y < h; ++y) {
        // The row holds blue, green, red, while the conversion is given red first, hence the
        // offsets 2, 1, 0.
        const BYTE* row = Base->GetRow(y);
        for (int x = 0; x < w; ++x)
            system->ConvertToStruct(&out[static_cast<std::size_t>(y) * w + x], row[3 * x + 2], row[3 * x + 1],
                                    row[3 * x]);
    }
    return out;
}

TDib* TAutoBase::increase() {
    TFarbSystem* system = SystemPtr ? *SystemPtr : nullptr;
    if (!still_shown() || !Base || !Colours || !system) return nullptr;
    int count = Steps + 1;
    // The count runs from 0 to 255 and restarts. A component with bounds 0 and 255 moves by 1 and
    // is back at its start after the same 256 steps.
    if (count > 255) count = 0;
    Steps = count;
    return colours_to_dib(true);
}

// Renders the colour values as they stand, without advancing them.
TDib* TAutoBase::gib_dib() { return colours_to_dib(false); }

// One pass over the colour array (it is large: a step is bound by memory):
// each entry moves on first when `step` is set, then becomes its pixel of a
// new copy of the base copy. Null when the shown picture changes meanwhile.
TDib* TAutoBase::colours_to_dib(bool step) {
    TFarbSystem* system = SystemPtr ? *SystemPtr : nullptr;
    if (!Base || !Colours || !system) return nullptr;
    TDib* copy = copy_dib(Base);
    if (!copy) return nullptr;
    const int mask = step && Params ? Params->ComponentMask : 0;
    const bool move[3] = {(mask & 1) != 0, (mask & 2) != 0, (mask & 4) != 0};
    int add[3], lower[3], upper[3];
    for (int c = 0; c < 3; ++c) {
        lower[c] = system->lower[c];
        upper[c] = system->upper[c];
        // Whole-number division: bounds 0 to 255 give a step of 1, 0 to 765 a step of 3, and a
        // range below 255 gives 0, so that component stands still.
        add[c] = (upper[c] - lower[c]) / 255;
    }
    TDib* const* slot = ShownPtr;
    const int remembered = ShownHandle;
    auto still = [&] { return slot && *slot && job_dib_handle(*slot) == remembered; };
    const int w = copy->Width(), h = copy->Height();
    for (int y = 0; y < h; ++y) {
        BYTE* row = copy->GetRow(y);
        farb_struct* f = Colours + static_cast<std::size_t>(y) * w;
        for (int x = 0; x < w; ++x, ++f) {
            __builtin_prefetch(f + 64, 1);  // the hardware alone falls behind here
            // Tested at each pixel so that a change of picture stops the pass at once. Colours is
            // then only partly advanced; ClockTick rebuilds it when it meets the changed handle.
            if (!still()) {
                delete copy;
                return nullptr;
            }
            // KEIN_FARBTON is a marker, not a position in the range; adding to it would turn it
            // into an ordinary value.
            if (move[0] && f->k[0] != KEIN_FARBTON) {
                f->k[0] += add[0];
                if (f->k[0] > upper[0]) f->k[0] = lower[0];
            }
            for (int c = 1; c < 3; ++c)
                if (move[c]) {
                    f->k[c] += add[c];
                    if (f->k[c] > upper[c]) f->k[c] = lower[c];
                }
            // The conversion gets the stored entry itself, so any value it normalises is carried
            // into the next step.
            system->StructToRGB(row + 3 * x, f);
        }
    }
    limit(copy, Base);
    return copy;
}

// Applies the counted steps to a picture of any size, without using Colours. The caller owns the
// result, which is a plain copy while no step has been made.
TDib* TAutoBase::incremental(TDib* picture) {
    TDib* copy = copy_dib(picture);
    TFarbSystem* system = SystemPtr ? *SystemPtr : nullptr;
    if (!copy || Steps == 0 || !system) return copy;
    const int count = Steps;
    const int mask = Params ? Params->ComponentMask : 0;
    int step[3];
    for (int c = 0; c < 3; ++c) step[c] = (system->upper[c] - system->lower[c]) / 255;
    // A system whose conversion back normalises the values (a hue at the
    // upper bound becomes the lower one) takes the steps one by one, as the
    // cycling does; the others jump.
    farb_struct probe{};
    // The probe sets the first component to its upper bound and the others one step below theirs;
    // if converting it back alters the struct, the single-step way is chosen.
    for (int c = 0; c < 3; ++c) probe.k[c] = system->upper[c] - (c ? step[c] : 0);
    farb_struct probed = probe;
    unsigned char scratch[3];
    system->StructToRGB(scratch, &probed);
    const bool stepwise = std::memcmp(&probe, &probed, sizeof probe) != 0;
    auto move = [&](farb_struct& f) {
        for (int c = 0; c < 3; ++c) {
            if (!(mask & (1 << c))) continue;
            if (c == 0 && f.k[0] == KEIN_FARBTON) continue;
            f.k[c] = cycle_value(f.k[c], step[c], system->lower[c], system->upper[c], stepwise ? 1 : count);
        }
    };
    const int w = copy->Width(), h = copy->Height();
    for (int y = 0; y < h; ++y) {
        BYTE* row = copy->GetRow(y);
        for (int x = 0; x < w; ++x) {
            farb_struct f;
            system->ConvertToStruct(&f, row[3 * x + 2], row[3 * x + 1], row[3 * x]);
            if (stepwise) {
                // Converting back in each round matters for its effect on f; only the last round's
                // pixel remains in the row.
                for (int i = 0; i < count; ++i) {
                    move(f);
                    system->StructToRGB(row + 3 * x, &f);
                }
            } else {
                move(f);
                system->StructToRGB(row + 3 * x, &f);
            }
        }
    }
    limit(copy, picture);
    return copy;
}

// Zero is the handle ClockTick reads as nothing captured, so the next tick copies the picture
// afresh and restarts the count.
void TAutoBase::Reset() { ShownHandle = 0; }

void TAutoBase::Hilfe() { limnery_help(this, Params ? Params->ProgramPath : nullptr, 906); }

// Fixes the cycled colours in one of three ways: over the whole picture with ViewFlag set, over
// the visible part recalculated from view_dib for a reduced view, or else by copying the shown
// pixels, which are already cycled.
void TAutoBase::CopyBNClicked() {
    TWindow* view = View();
    if (view && TWindow::IsAlive(view)) view->EvCommand(CM_BEFORE_CHANGE, nullptr, 0);
    TDib* picture = Picture();
    if (picture && Params) {
        if (Params->ViewFlag) {
            // Works from a copy, so that the limit can compare with the pixels as they were before
            // the change.
            TDib* copy = copy_dib(picture);
            TDib* result = copy ? incremental(copy) : nullptr;
            if (result) {
                limit(result, copy);
                dib_to_dib_copy(picture, result);
            }
            delete result;
            delete copy;
        } else if (Params->ZoomShift < 0) {
            TDib* made = nullptr;
            TDib* from = view_dib(&made);
            TDib* result = from ? incremental(from) : nullptr;
            if (result) {
                limit(result, from);
                TRect r;
                OriView(r);
                ausschnitt_copy(picture, result, r.left, r.top, 0, 0, r.Width(), r.Height());
            }
            delete result;
            // Only a picture that view_dib had to make is ours to delete; `from` may be one that
            // belongs to others.
            delete made;
        } else if (TDib* shown = Shown()) {
            TRect r;
            OriView(r);
            ausschnitt_copy(picture, shown, r.left, r.top, 0, 0, r.Width(), r.Height());
        }
    }
    // The steps are now part of the stored picture; a count left standing would apply them again
    // at the next click.
    Steps = 0;
    if (Parent && Parent->Parent) Parent->Parent->EvCommand(CM_PICTURE_REPLACED, nullptr, 0);
}

bool TAutoBase::CanClose() {
    if (Params && Params->StatusText) {
        Params->StatusText->SetText("Bitte warten");
        if (Params->MainWindow && TWindow::IsAlive(Params->MainWindow)) {
            Params->MainWindow->Invalidate(true);
            // Paints the waiting message at once, before the base class is asked to close.
            Params->MainWindow->UpdateWindow();
        }
    }
    if (!TThreadBase::CanClose()) return false;
    // Refuses to close while the worker thread is still running.
    return GetStatus() != Running;
}

void TAutoBase::EvMouseMove(uint modifiers, TPoint& point) {
    TThreadBase::EvMouseMove(modifiers, point);
    if (point.x >= 20 && point.x <= 39 && FixButton) show_hovered(PopupSlotPtr, FixButton);
}
