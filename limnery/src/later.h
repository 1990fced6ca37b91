// The program's classes whose work belongs to the views and saving, the
// printing and the catalogue windows: constructors, fields and virtual slots
// in place, bodies still to be filled.
#pragma once

#include "dialoge/records.h"
#include "owl/decframe.h"
#include "owl/dialog.h"
#include "owl/dib.h"
#include "owl/editfile.h"
#include "owl/layoutwi.h"
#include "owl/mdichild.h"
#include "owl/preview.h"
#include "owl/printer.h"

class TBildDialog;

// ---- views --------------------------------------------------------------------------------------
// The zoomed view's cut-out.
struct SZoomRecord {
    TDib* CutOut = nullptr;
    TDib* Shown = nullptr;
    int X = 0;
    int Y = 0;
};

// The base of the two picture views; it never owns the picture.
class TBildBase : public TWindow {
public:
    TBildBase(TWindow* parent, const char* title = nullptr, TModule* module = nullptr);
    ~TBildBase() override;
    bool CanClose() override;
    // Rebuild and refresh requests redraw the view.
    LRESULT EvCommand(uint id, HWND hWndCtl, uint notifyCode) override;

    TBildDialog* Panel = nullptr;
    TDib** PicturePtr = nullptr;
    TDib** WorkCopyPtr = nullptr;
    int* WorkLevelPtr = nullptr;
    unsigned char* ChangedFlag = nullptr;
    TDib* UndoDib = nullptr;
    int UndoX = 0;
    int UndoY = 0;
    int* ZoomShift = nullptr;

    virtual void AdjustView() = 0;
    virtual bool SaveUndo() { return true; }
    virtual void Undo() {}
    virtual void FitClipboard() {}
};

// The stretched view: the whole picture over the client area.
class TStretchBild : public TBildBase {
public:
    TStretchBild(TWindow* parent, const char* title = nullptr, TModule* module = nullptr);
    void AdjustView() override {}
};

// The zoomed view: a cut-out at a power-of-two zoom.
class TScrollerBild : public TBildBase {
public:
    TScrollerBild(TWindow* parent, const char* title = nullptr, TModule* module = nullptr);
    void AdjustView() override {}
    SZoomRecord* Zoom = nullptr;
};

// The text box of the two text modes.
class TBildEdit : public TEditFile {
public:
    TBildEdit(TWindow* parent, int id = 0, const char* text = nullptr, int x = 0, int y = 0, int w = 0, int h = 0,
              const char* fileName = nullptr, TModule* module = nullptr);
};

// The range-limit dialog and its frame.
class TRelate : public TDialog {
public:
    TRelate(TWindow* parent, TResId resId, TModule* module = nullptr);
    int ComponentMask = 7;
    int PictureNumber = 0;
    TBildDialog* Panel = nullptr;
    char* ProgramPath = nullptr;
    SBildRecord* Record = nullptr;
    unsigned char* ChangedPtr = nullptr;
};

class TRelateKind : public TMDIChild {
public:
    TRelateKind(TMDIClient& parent, const char* title, TWindow* client, bool shrinkToClient = false,
                TModule* module = nullptr);
    TWindow* Panel = nullptr;
};

// ---- printing ------------------------------------------------------------------------------------
class TApxPrintout : public TPrintout {
public:
    TApxPrintout(TPrinter* printer, const char* title, TWindow* window, bool scale = true);
    TPrinter* Printer;
    TWindow* Window;
    bool Scale;
};

class TApxPreviewWin : public TDecoratedFrame {
public:
    TApxPreviewWin(TWindow* parent, TPrinter& printer, TWindow* window, const char* title, TLayoutWindow* layout);
    TPrinter& Printer;
    TWindow* PrintWindow;
};

class TDruckChild : public TMDIChild {
public:
    TDruckChild(TMDIClient& parent, const char* title = nullptr, TWindow* client = nullptr,
                bool shrinkToClient = false, TModule* module = nullptr);
};

// ---- catalogue, editors, About box -----------------------------------------------------------------
class TInhaltDialog : public TWindow {
public:
    TInhaltDialog(TWindow* parent, const char* title, TModule* module = nullptr);
};

class TInhaltsKind : public TMDIChild {
public:
    TInhaltsKind(TMDIClient& parent, const char* title, TWindow* client = nullptr, bool shrinkToClient = false,
                 TModule* module = nullptr);
};

class TEditMdiChild : public TMDIChild {
public:
    TEditMdiChild(TMDIClient& parent, const char* title, TWindow* client = nullptr, bool shrinkToClient = false,
                  TModule* module = nullptr);
};

class TLimneryEditFile : public TEditFile {
public:
    TLimneryEditFile(TWindow* parent = nullptr, int id = 0, const char* text = nullptr, int x = 0, int y = 0,
                     int w = 0, int h = 0, const char* fileName = nullptr, TModule* module = nullptr);
};

class TLimneryMDIChild : public TMDIChild {
public:
    TLimneryMDIChild(TMDIClient& parent, const char* title, TWindow* client, bool shrinkToClient = false,
                     TModule* module = nullptr);
};

#include "about.h"

// ---- files -----------------------------------------------------------------------------------------
// Unpacks the bzip2 file `packed` (its name ending exactly in ".bz2") into
// `output`, keeping the packed file; false on any failure, with no message.
bool bz_uncompress_file(const char* packed, const char* output);
// Packs `path` into path + ".bz2", keeping the input.
void bz_compress_file(const char* path);
// Writes the picture to `path` as JPEG of `quality`; 0 on failure.
int jpg_speichern(TWindow* owner, TDib* picture, const char* path, int quality);
