/*
 * Takes a start of the program from the running-copy check to the message loop. The first copy on
 * a channel answers later ones through its callbacks, builds the three windows and returns the
 * batch status. A later copy only asks the running one to restore itself or come forward, then
 * returns 0 without building a window.
 */
#include "app.h"

#include <cstdlib>

#include "common.h"
#include "fresize.h"
#include "jpgq.h"
#include "logic.h"
#include "quillet_resources.h"
#include "webbuilder.h"
#include "win32/services.h"
#include <windows.h>
#include "win32/window_resources.h"

namespace quillet {

using namespace vcl;

std::string InstanceChannel() {
    const char* name = std::getenv("QUILLET_INSTANCE");
    return name && *name ? std::string(name) : std::string("quillet");
}

int RunQuillet(const std::string& channel) {
    RegisterQuilletResources();
    TSingleInstance instance(channel);
    if (!instance.Acquire()) {
        bool minimized = false;
        if (instance.AskMinimized(minimized) && minimized) {
            instance.AskRestore();
            return 0;
        }
        const String program = win32::program_path();
        if (HICON icon = ExtractIconA(GetModuleHandle(nullptr), program.c_str(), 2))
            Application->Icon()->SetHandle(icon);
        std::vector<String> params;
        for (int i = 1; i <= ParamCount(); ++i) params.push_back(ParamStr(i));
        const String name = JoinUntilExisting(params, [](const String& s) { return FileExists(s); });
        if (!name.empty() && FileExists(name)) InfoBox(SecondCopyText(name));
        instance.AskBringForward();
        return 0;
    }
    instance.IsMinimized = [] { return Application->Minimized(); };
    instance.OnRestore = [] { Application->Restore(); };
    instance.OnBringForward = [] {
        Application->BringToFront();
        if (FResize) FResize->BringToFront();
    };

    Application->SetHintHidePause(3000);
    // TFResize::FormCreate calls Show itself, or leaves the window hidden when a batch saves its
    // files and terminates.
    Application->ShowMainForm = false;
    Application->SetTitle("Quillet ");
    Application->SetHelpFile(win32::program_folder() + "Quillet.htm");
    // In the VCL the first form created becomes the main form, so FResize must stay ahead of the
    // other two.
    Application->CreateForm(FResize);
    Application->CreateForm(Webbuilder);
    Application->CreateForm(JPGQ);
    Application->Run();
    return BatchExitStatus();
}

}  // namespace quillet
