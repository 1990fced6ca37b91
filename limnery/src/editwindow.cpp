/*
 * Keeps a picture open for editing. The window holds the picture pointer and the settings record,
 * while the panel made in SetupWindow works through pointers to both, so Dib has to be set before
 * the window is created and the panel has to go before the picture does. Changes reported by the
 * panel are marked with the MDI client and passed on to other windows of the same picture, and the
 * destructor hands picture and registry entry back to the client.
 */
#include "editwindow.h"

#include <vector>

#include "app.h"
#include "dialoge/cmids.h"
#include "mdiclient.h"
#include "owl/gadget.h"
#include "panel.h"


DEFINE_RESPONSE_TABLE1(TBildMdiChild, TMDIChild)
    EV_WM_MOVE,
    EV_COMMAND_ENABLE(24337, CeFilePrint),
END_RESPONSE_TABLE;

TBildMdiChild::TBildMdiChild(TMDIClient& parent, const char* title, TWindow* clientWnd, bool shrinkToClient,
                             TModule* module)
    : TMDIChild(parent, title, clientWnd ? clientWnd : new TWindow(nullptr, ""), shrinkToClient, module) {}

TBildMdiChild::~TBildMdiChild() {
    // The panel goes first because it points into Dib and Params, and ReleasePictureWindow below
    // may delete the picture.
    delete Panel;
    Panel = nullptr;
    auto* client = dynamic_cast<TLimneryMDIClient*>(Parent);
    if (client && TWindow::IsAlive(client)) {
        if (client->PrintPagePreview) client->PrintPagePreview->Invalidate(true);
        // Only a window that was set up with a picture counts as open.
        if (Dib || Params.OwnEntry) client->ReleasePictureWindow(*this, Params, Dib, true);
    }
}

void TBildMdiChild::SetupWindow() {
    TMDIChild::SetupWindow();
    if (!Dib) return;
    auto* panel = new TBildDialog(this, nullptr, nullptr);
    panel->PicturePtr = &Dib;
    panel->Params = &Params;
    panel->Create();
    // SetClientWindow hands back the former client, here the empty window from the constructor,
    // which no longer has an owner and is deleted by hand.
    TWindow* placeholder = SetClientWindow(panel);
    if (placeholder && placeholder != panel) delete placeholder;
    Panel = panel;
    if (Params.StatusText) Params.StatusText->SetText(" ");
}

bool TBildMdiChild::CanClose() {
    // The picture first: a window kept open keeps its range window too.
    auto* client = dynamic_cast<TLimneryMDIClient*>(Parent);
    if (client && !client->MayClosePicture(*this, Dib)) return false;
    return TWindow::CanClose();
}

LRESULT TBildMdiChild::EvCommand(uint id, HWND hWndCtl, uint notifyCode) {
    if (id == CM_PICTURE_REPLACED && !hWndCtl) {
        if (auto* client = dynamic_cast<TLimneryMDIClient*>(Parent)) client->MarkChanged(Dib);
        RefreshOtherWindows();
        return 1;
    }
    if (id == CM_PANEL_REFRESH_OWN && !hWndCtl) {
        if (Panel) Panel->EvCommand(CM_PANEL_REFRESH, nullptr, 0);
        return 1;
    }
    return TMDIChild::EvCommand(id, hWndCtl, notifyCode);
}

void TBildMdiChild::RefreshOtherWindows() {
    if (!Params.WindowList) return;
    // The entries are copied because a refresh runs other windows' code, which may change the list
    // during the walk. Each window is then checked for being alive before it is used.
    std::vector<SWindowEntry> snapshot;
    for (SWindowEntry* e = *Params.WindowList; e; e = e->Next)
        if (e != Params.OwnEntry && Dib && e->Dib == Dib) snapshot.push_back(*e);
    for (const SWindowEntry& e : snapshot) {
        if (!TWindow::IsAlive(e.Window)) continue;
        if (TWindow* client = e.Window->GetClientWindow())
            if (TWindow::IsAlive(client)) client->EvCommand(CM_PANEL_REFRESH, nullptr, 0);
    }
}

void TBildMdiChild::EvMove(TPoint& clientOrigin) {
    TMDIChild::EvMove(clientOrigin);
    if (auto* client = dynamic_cast<TLimneryMDIClient*>(Parent))
        if (client->PrintPagePreview) client->PrintPagePreview->Invalidate(true);
}

void TBildMdiChild::EvMDIActivate(HWND hWndActivated, HWND hWndDeactivated) {
    TMDIChild::EvMDIActivate(hWndActivated, hWndDeactivated);
    if (TLimneryApp* app = LimneryApp())
        if (auto* frame = dynamic_cast<TLimneryFrame*>(app->GetMainWindow()))
            frame->UpdateEditMenu(hWndActivated == GetHandle());
}

void TBildMdiChild::CeFilePrint(TCommandEnabler& ce) { ce.Enable(false); }
