/*
 * Lets a window do repeated steps at a pace the user sets. The thread in Run only keeps time: it
 * pauses, waits for the application mutex and passes ClockTick to RunOnUi. The up-down control
 * starts the thread and changes Level, from 1 to 5, which fixes both pause and priority. StopEvent
 * ends the waiting, and the destructor waits for the thread's end before it removes the window's
 * parts.
 */
#include "dialoge/worker.h"

#include <algorithm>

#include "owl/applicat.h"
#include "owl/gdiobjec.h"
#include "owl/static.h"
#include "owl/updown.h"
#include "win32/services.h"
#include "win32/window.h"

TWorkerThread::TWorkerThread() = default;

TWorkerThread::~TWorkerThread() {
    StopEvent.Set();
    WaitForExit(INFINITE);
}

void TWorkerThread::Terminate() {
    TThread::Terminate();
    // Without the event a thread waiting in Run for the mutex would not wake up to end.
    StopEvent.Set();
}

DEFINE_RESPONSE_TABLE1(TThreadBase, TJobBase)
    EV_WM_MOUSEMOVE,
    EV_UDN_DELTAPOS(1005, PriorSize),
END_RESPONSE_TABLE;

TThreadBase::TThreadBase(TWindow* parent, const char* title, TModule* module) : TJobBase(parent, title, module) {
    TApplication* app = GetApplication();
    if (!app) app = TApplication::Current();
    // The order counts: Run takes index 1 for StopEvent.
    Semaphores.Add(app ? app->GetMutex() : nullptr);
    Semaphores.Add(StopEvent);
    MutexFlag = 1;
    RunFlag = true;
    WorkerMark = 1;
    ShownHandle = 0;
    Level = 1;
}

TThreadBase::~TThreadBase() {
    // The worker must be gone before the window parts it steps on.
    Ready = false;
    Terminate();
    WaitForExit(INFINITE);
    Destroy();
    delete LevelDisplay;
    delete LevelControl;
    // The font goes last because LevelDisplay uses it.
    delete SmallFont;
}

void TThreadBase::SetupWindow() {
    TJobBase::SetupWindow();
    SmallFont = new TFont("Small Font", 16, 0, 0, 0, 400, DEFAULT_PITCH | FF_DONTCARE, false, false, false, 1);
    LevelDisplay = new TStatic(this, -1, "", 40, 0, 20, 19, 8);
    LevelDisplay->Attr.Style |= SS_CENTER | SS_SUNKEN;
    LevelControl = new TUpDown(this, 1005, 60, 0, 8, 20, LevelDisplay);
    LevelControl->Attr.Style |= UDS_SETBUDDYINT;
    LevelDisplay->Create();
    LevelControl->Create();
    LevelDisplay->SetWindowFont(*SmallFont, true);
    LevelControl->SetRange(1, 5);
    LevelControl->SetPos(1);
    Level = 1;
    LevelControl->ShowWindow(SW_HIDE);
    Tips.Add(GetHandle(), TRect(40, 2, 60, 22), "mit Pfeiltasten Priorität setzen");
    Tips.Add(LevelControl->GetHandle(), TRect(0, 0, 20, 20), "Priorität setzen");
    // Set last, since Run skips ClockTick until the controls exist.
    Ready = true;
}

HANDLE TThreadBase::Start() {
    HANDLE h = TThread::Start();
    SetPriority(Lowest);
    return h;
}

// The pause falls with the square of the distance from 5: level 1 gives 3200 ms, level 3 gives 800
// and level 5 none.
DWORD TThreadBase::pause_ms(int level) {
    const int d = 5 - level;
    return static_cast<DWORD>(d * d * 200);
}

int TThreadBase::level_priority(int level) {
    switch (level) {
        case 2: return BelowNormal;
        case 3: return Normal;
        case 4: return AboveNormal;
        case 5: return Highest;
        default: return Lowest;
    }
}

int TThreadBase::Run() {
    for (;;) {
        // exchange takes the extra wait and clears it in one step, so it applies once. This wait
        // ends early on StopEvent; the Sleep below does not.
        if (const unsigned extra = ExtraWait.exchange(0)) {
            if (StopEvent.Acquire(extra)) return 0;
        }
        ::Sleep(pause_ms(Level));
        TSemaphoreSet::TLock lock(Semaphores, TSemaphoreSet::WaitAny, INFINITE);
        if (!lock.WasAcquired()) return -1;
        if (lock.WhichLocked() == 1) return 0;
        // Stays true while the window is not Ready, so the thread goes on looping until it is.
        bool go_on = true;
        const bool ran = RunOnUi(
            [this, &go_on] {
                if (Ready) go_on = ClockTick();
            },
            &StopEvent);
        if (!ran) return 0;
        if (!go_on) {
            Terminate();
            return 0;
        }
    }
}

// False ends the thread. A new level takes effect on the priority here, at the next tick after
// PriorSize set it.
bool TThreadBase::ClockTick() {
    if (!RunFlag) return false;
    if (LevelChanged) {
        int level = Level;
        if (level < 1 || level > 5) {
            level = 1;
            Level = 1;
        }
        SetPriority(level_priority(level));
        LevelChanged = false;
    }
    return true;
}

bool TThreadBase::PriorSize(TNmUpDown& n) {
    // The first click starts the thread, so it does not run before the user asks for it here.
    if (GetStatus() == Created) Start();
    else if (GetStatus() == Suspended) Resume();
    if (GetStatus() != Finished) {
        // The level keeps to the control's range: a step past either end stays there.
        Level = std::clamp(n.iPos + n.iDelta, 1, 5);
        LevelChanged = true;
    }
    // False lets the control carry out the step.
    return false;
}

bool TThreadBase::CanClose() {
    if (!TJobBase::CanClose()) return false;
    const TStatus status = GetStatus();
    if (status == Finished || status == Created) return true;
    Terminate();
    // Longer than the longest pause of 3200 ms, which a stop cannot shorten. If the thread still
    // runs, the window stays open and RunFlag makes the next tick end it.
    if (WaitForExit(4000)) return true;
    if (GetStatus() == Finished) return true;
    RunFlag = false;
    return false;
}

void TThreadBase::VScroll(uint, uint, HWND) { ShownHandle = 0; }
void TThreadBase::HScroll(uint, uint, HWND) { ShownHandle = 0; }
void TThreadBase::ReSize(uint, TSize&) { ShownHandle = 0; }

void TThreadBase::EvMouseMove(uint modifiers, TPoint& point) {
    TJobBase::EvMouseMove(modifiers, point);
    // Mouse messages can arrive before SetupWindow has made the control.
    if (!LevelControl) return;
    const bool over = point.x > 40 && point.x <= 65 && point.y >= 3 && point.y <= 21;
    LevelControl->ShowWindow(over ? SW_SHOW : SW_HIDE);
}
