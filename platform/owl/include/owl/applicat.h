// TApplication: the program's module, main window, message loop (with the
// pre-processing of queued input), idle processing, modal loops and the
// application mutex.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "owl/eventhan.h"
#include "owl/thread.h"
#include "owl/window.h"

class TFrameWindow;

class TApplication : public TModule, virtual public TEventHandler {
public:
    explicit TApplication(const char* name = nullptr);
    TApplication(const char* name, TModule*& module);
    ~TApplication() override;

    // The application of this process (the last one made), or null.
    static TApplication* Current();

    // InitMainWindow once (through InitApplication/InitInstance), the
    // message loop, then the end; returns the quit code.
    virtual int Run();
    virtual void InitApplication() {}
    virtual void InitInstance();
    virtual void InitMainWindow();
    virtual int TermInstance(int status);

    TFrameWindow* GetMainWindow() const { return MainWindow; }
    TFrameWindow* SetMainWindow(TFrameWindow* window);
    TFrameWindow* MainWindow = nullptr;
    int nCmdShow = SW_SHOWNORMAL;

    // Asks the main window (and so every child) whether the program may end;
    // when it may, the help files still open are closed.
    virtual bool CanClose();
    // Help files opened through TWindow::WinHelp and not quit since.
    static const std::vector<std::string>& GetOpenHelpFiles();
    // HELP_QUIT for each of them, with the main window as owner.
    void CloseHelp();
    // Offered every queued message before it is dispatched; true swallows
    // it. The base offers mouse and key messages to the target window and
    // then each ancestor (PreProcessMsg), which is where accelerators act.
    virtual bool ProcessAppMsg(MSG& msg);
    // Idle processing: the main window's (tool bars run their enablers).
    virtual bool IdleAction(long idleCount);
    // Runs the idle pass now.
    void IdleTick();

    int MessageBox(HWND wnd, const char* text, const char* caption = nullptr, uint type = MB_OK);
    void EnableCtl3d(bool = true) {}
    void EnableCtl3dAutosubclass(bool = true) {}

    // A nested message loop until EndModal; returns its value.
    int BeginModal(TWindow* window, int flags = 0);
    void EndModal(int result);

    // The recursive mutex worker threads hold while they work on shared pictures.
    TMutex* GetMutex() { return &Mutex; }
    void EnableMultiThreading(bool) {}
    bool IsMultiThreaded() const { return true; }

    // One message through pre-processing, translation and dispatch.
    void ProcessMsg(MSG& msg);
    // Queues an idle pass after the current work (a zero timer).
    void ArmIdle();

    // Called by the main window's destructor.
    void ForgetMainWindow() { MainWindow = nullptr; }

private:
    bool FilterMsg(MSG& msg);
    TMutex Mutex;
    bool IdleArmed = false;
    int ModalDepth = 0;
    std::vector<std::pair<int, int>> ModalStack;  // (active, result)
    bool Initialised = false;

    DECLARE_RESPONSE_TABLE(TApplication);
};

// The application a window belongs to.
inline TApplication* GetApplicationObject() { return TApplication::Current(); }
