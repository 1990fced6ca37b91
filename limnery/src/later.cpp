#include "later.h"

#include <bzlib.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "dialoge/cmids.h"

// ---- views --------------------------------------------------------------------------------------

TBildBase::TBildBase(TWindow* parent, const char* title, TModule* module) : TWindow(parent, title, module) {}

TBildBase::~TBildBase() {
    delete UndoDib;
    UndoDib = nullptr;
}

bool TBildBase::CanClose() {
    const bool may = TWindow::CanClose();
    delete UndoDib;
    UndoDib = nullptr;
    return may;
}

LRESULT TBildBase::EvCommand(uint id, HWND hWndCtl, uint notifyCode) {
    if (!hWndCtl && (id == CM_VIEW_REBUILD || id == CM_PANEL_REFRESH || id == CM_VIEW_REFRESH)) {
        Invalidate(false);
        return 1;
    }
    return TWindow::EvCommand(id, hWndCtl, notifyCode);
}

TStretchBild::TStretchBild(TWindow* parent, const char* title, TModule* module) : TBildBase(parent, title, module) {}

TScrollerBild::TScrollerBild(TWindow* parent, const char* title, TModule* module) : TBildBase(parent, title, module) {}

TBildEdit::TBildEdit(TWindow* parent, int id, const char* text, int x, int y, int w, int h, const char* fileName,
                     TModule* module)
    : TEditFile(parent, id, text, x, y, w, h, fileName, module) {}

TRelate::TRelate(TWindow* parent, TResId resId, TModule* module) : TDialog(parent, resId, module) {}

TRelateKind::TRelateKind(TMDIClient& parent, const char* title, TWindow* client, bool shrinkToClient, TModule* module)
    : TMDIChild(parent, title, client, shrinkToClient, module) {}

// ---- printing ------------------------------------------------------------------------------------

TApxPrintout::TApxPrintout(TPrinter* printer, const char* title, TWindow* window, bool scale)
    : TPrintout(title), Printer(printer), Window(window), Scale(scale) {}

TApxPreviewWin::TApxPreviewWin(TWindow* parent, TPrinter& printer, TWindow* window, const char* title,
                               TLayoutWindow* layout)
    : TDecoratedFrame(parent, title, layout), Printer(printer), PrintWindow(window) {}

TDruckChild::TDruckChild(TMDIClient& parent, const char* title, TWindow* client, bool shrinkToClient, TModule* module)
    : TMDIChild(parent, title, client, shrinkToClient, module) {}

// ---- catalogue, editors, About box -----------------------------------------------------------------

TInhaltDialog::TInhaltDialog(TWindow* parent, const char* title, TModule* module) : TWindow(parent, title, module) {}

TInhaltsKind::TInhaltsKind(TMDIClient& parent, const char* title, TWindow* client, bool shrinkToClient,
                           TModule* module)
    : TMDIChild(parent, title, client, shrinkToClient, module) {}

TEditMdiChild::TEditMdiChild(TMDIClient& parent, const char* title, TWindow* client, bool shrinkToClient,
                             TModule* module)
    : TMDIChild(parent, title, client, shrinkToClient, module) {}

TLimneryEditFile::TLimneryEditFile(TWindow* parent, int id, const char* text, int x, int y, int w, int h,
                                   const char* fileName, TModule* module)
    : TEditFile(parent, id, text, x, y, w, h, fileName, module) {}

TLimneryMDIChild::TLimneryMDIChild(TMDIClient& parent, const char* title, TWindow* client, bool shrinkToClient,
                                   TModule* module)
    : TMDIChild(parent, title, client, shrinkToClient, module) {}

// ---- files -----------------------------------------------------------------------------------------

bool bz_uncompress_file(const char* packed, const char* output) {
    if (!packed || !output) return false;
    const std::size_t n = std::strlen(packed);
    if (n < 4 || std::strcmp(packed + n - 4, ".bz2") != 0) return false;
    struct stat st {};
    if (::stat(packed, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    FILE* in = std::fopen(packed, "rb");
    if (!in) return false;
    FILE* out = std::fopen(output, "wb");
    if (!out) {
        std::fclose(in);
        return false;
    }
    int err = BZ_OK;
    BZFILE* bz = BZ2_bzReadOpen(&err, in, 0, 0, nullptr, 0);
    bool ok = err == BZ_OK;
    char buffer[65536];
    while (ok) {
        const int got = BZ2_bzRead(&err, bz, buffer, sizeof buffer);
        if (err != BZ_OK && err != BZ_STREAM_END) {
            ok = false;
            break;
        }
        if (got > 0 && std::fwrite(buffer, 1, static_cast<std::size_t>(got), out) != static_cast<std::size_t>(got))
            ok = false;
        if (err == BZ_STREAM_END) break;
    }
    int closeErr = BZ_OK;
    if (bz) BZ2_bzReadClose(&closeErr, bz);
    std::fclose(in);
    if (std::fclose(out) != 0) ok = false;
    return ok;
}

void bz_compress_file(const char*) {}

int jpg_speichern(TWindow*, TDib*, const char*, int) { return 0; }
