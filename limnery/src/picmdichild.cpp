/*
 * Runs a window that shows a picture without editing it. Commands that report a changed picture
 * are turned into a rebuild of the view, and on destruction the picture and its parameters go back
 * to the MDI client, while the window deletes its own working copy.
 */
#include "picmdichild.h"

#include "dialoge/cmids.h"
#include "later.h"
#include "mdiclient.h"

// Without a client window a plain TWindow is put in, so the base class gets one in either case.
TPicMdiChild::TPicMdiChild(TMDIClient& parent, const char* title, TWindow* clientWnd, bool shrinkToClient,
                           TModule* module)
    : TMDIChild(parent, title, clientWnd ? clientWnd : new TWindow(nullptr, ""), shrinkToClient, module) {}

TPicMdiChild::~TPicMdiChild() {
    auto* client = dynamic_cast<TLimneryMDIClient*>(Parent);
    // The client is tested because it may already be gone when the program closes; with neither
    // picture nor own entry there is nothing to give back.
    if (client && TWindow::IsAlive(client) && (Dib || Params.OwnEntry))
        client->ReleasePictureWindow(*this, Params, Dib, false);
    delete WorkCopy;
    WorkCopy = nullptr;
}

LRESULT TPicMdiChild::EvCommand(uint id, HWND hWndCtl, uint notifyCode) {
    if (!hWndCtl && (id == CM_PICTURE_REPLACED || id == CM_PANEL_REFRESH_OWN || id == CM_PANEL_REFRESH)) {
        if (View && TWindow::IsAlive(View)) View->EvCommand(CM_VIEW_REBUILD, nullptr, 0);
        return 1;
    }
    return TMDIChild::EvCommand(id, hWndCtl, notifyCode);
}
