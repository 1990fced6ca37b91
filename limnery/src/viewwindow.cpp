/*
 * Shows one picture in an MDI child window that has no editing panel of its own. SetupWindow
 * creates a stretched or a zoomed view, links it to this window's fields and makes it the client
 * window. The view reads the picture through these links and frees copies through them, so it has
 * to go before the fields do. SetDib publishes the slot of the shown picture in the registry
 * entry, after setup and after each size change. Refresh commands reach the view as a rebuild, and
 * further windows on the same picture are opened through the application's client.
 */
#include "viewwindow.h"

#include "app.h"
#include "dialoge/cmids.h"
#include "mdiclient.h"
#include "ostrel/ostrel.h"
#include "panel.h"
#include "views.h"

DEFINE_RESPONSE_TABLE1(TPicMdiChild, TMDIChild)
    EV_WM_SIZE,
    EV_WM_MOVE,
    EV_COMMAND_ENABLE(24337, CeFilePrint),
    EV_COMMAND(673, CmZusatzansicht),
    EV_COMMAND(659, CmZusatzbearbeitung),
END_RESPONSE_TABLE;

TPicMdiChild::TPicMdiChild(TMDIClient& parent, const char* title, TWindow* clientWnd, bool shrinkToClient,
                           TModule* module)
    : TMDIChild(parent, title, clientWnd ? clientWnd : new TWindow(nullptr, ""), shrinkToClient, module) {}

TPicMdiChild::~TPicMdiChild() {
    // The view fills the zoom record and deletes its pictures: it goes first.
    if (View && TWindow::IsAlive(View)) {
        // The view is detached first, so that the frame keeps no pointer to a deleted client.
        if (GetClientWindow() == View) SetClientWindow(nullptr);
        delete View;
    }
    View = nullptr;
    delete Zoom;
    Zoom = nullptr;
    auto* client = dynamic_cast<TLimneryMDIClient*>(Parent);
    if (client && TWindow::IsAlive(client)) {
        if (client->PrintPagePreview) client->PrintPagePreview->Invalidate(true);
        // This comes before WorkCopy is deleted, because the registry entry may still point at
        // that slot. The picture itself is handed to the client and not deleted here.
        if (Dib || Params.OwnEntry) client->ReleasePictureWindow(*this, Params, Dib, false);
    }
    delete WorkCopy;
    WorkCopy = nullptr;
}

bool TPicMdiChild::CanClose() {
    // The picture first: a window kept open keeps its range window too.
    auto* client = dynamic_cast<TLimneryMDIClient*>(Parent);
    if (client && !client->MayClosePicture(*this, Dib)) return false;
    return TWindow::CanClose();
}

void TPicMdiChild::SetupWindow() {
    TMDIChild::SetupWindow();
    View = nullptr;
    WorkCopy = nullptr;
    if (!Dib) {
        MessageBox("Kein Bild", "Child", MB_OK);
        return;
    }
    TBildBase* view;
    if (Params.ViewFlag) {
        view = new TStretchBild(this);
    } else {
        auto* zoomed = new TScrollerBild(this);
        Zoom = new SZoomRecord;
        zoomed->Zoom = Zoom;
        view = zoomed;
    }
    // The view gets addresses, not values, so a later change of the picture or the zoom shift
    // needs no new linking.
    view->PicturePtr = &Dib;
    view->WorkCopyPtr = &WorkCopy;
    view->WorkLevelPtr = &WorkLevel;
    view->ZoomShift = &Params.ZoomShift;
    view->ChangedFlag = &Params.Changed;
    view->Panel = nullptr;
    View = view;
    auto* stretched = dynamic_cast<TStretchBild*>(View);
    int refreshes = 0;
    if (stretched) {
        View->Create();
        // The shown copy of the zoom shift is made below, unless the view's
        // client sizing made its own in between: this one would go at once.
        refreshes = stretched->SizeRefreshes();
    } else {
        if (Params.ZoomShift < 0) MakeSmallDib();
        View->Create();
    }
    // SetClientWindow returns the previous client, which nobody else deletes.
    TWindow* placeholder = SetClientWindow(View);
    if (placeholder && placeholder != View) delete placeholder;
    // An equal count means no sizing took place in between, so the copy is made for the zoom
    // shift; a higher count means the copy already suits the client area and stays.
    if (stretched && stretched->SizeRefreshes() == refreshes) MakeSmallDib();
    View->ShowWindow(SW_SHOWNORMAL);
    SetDib();
}

void TPicMdiChild::MakeSmallDib() {
    delete WorkCopy;
    // A zoom shift of -2 asks for two halvings, a shift of 0 for none.
    WorkCopy = limnery::HalvedCopy(Dib, -Params.ZoomShift, &WorkLevel);
}

void TPicMdiChild::SetDib() {
    if (!View) return;
    TDib** shown;
    if (!Params.ViewFlag) {
        if (!Zoom) return;
        // A working copy exists when the view is reduced, and then the halved cut-out is what it
        // shows. The entry gets the slot's address, so it follows later rebuilds.
        shown = WorkCopy ? &Zoom->Shown : &Zoom->CutOut;
    } else {
        if (!WorkCopy) View->EvCommand(CM_VIEW_REBUILD, nullptr, 0);
        if (!WorkCopy) MessageBox("kein SmallDib?", "TPicMdiChild SetDib", MB_OK);
        shown = &WorkCopy;
    }
    if (Params.OwnEntry) Params.OwnEntry->ShownPtr = shown;
}

void TPicMdiChild::EvSize(uint sizeType, TSize& size) {
    TMDIChild::EvSize(sizeType, size);
    SetDib();
}

void TPicMdiChild::EvMove(TPoint& clientOrigin) {
    TWindow::EvMove(clientOrigin);
    TLimneryApp* app = LimneryApp();
    if (app && app->Client && app->Client->PrintPagePreview) app->Client->PrintPagePreview->Invalidate(true);
}

LRESULT TPicMdiChild::EvCommand(uint id, HWND hWndCtl, uint notifyCode) {
    if (!hWndCtl && (id == CM_PICTURE_REPLACED || id == CM_PANEL_REFRESH_OWN || id == CM_PANEL_REFRESH)) {
        if (View && TWindow::IsAlive(View)) View->EvCommand(CM_VIEW_REBUILD, nullptr, 0);
        return 1;
    }
    return TMDIChild::EvCommand(id, hWndCtl, notifyCode);
}

void TPicMdiChild::CmZusatzansicht() {
    TLimneryApp* app = LimneryApp();
    char caption[256] = {};
    GetWindowText(caption, sizeof caption);
    if (app && app->Client && Dib) app->Client->OpenViewWindow(Dib, &Params, limnery::NameFromCaption(caption).c_str());
}

void TPicMdiChild::CmZusatzbearbeitung() {
    TLimneryApp* app = LimneryApp();
    char caption[256] = {};
    GetWindowText(caption, sizeof caption);
    if (!app || !app->Client || !Dib) return;
    // The edit window receives Params by pointer, so the bit is set for the length of the call
    // only and the old flags are then restored.
    const int kept = Params.PanelFlags;
    Params.PanelFlags |= 1;
    app->Client->OpenEditWindow(Dib, &Params, limnery::NameFromCaption(caption).c_str());
    Params.PanelFlags = kept;
}
