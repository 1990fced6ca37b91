// The test host: stand-ins for the painting program's editing window, editing
// panel, view and range-limit window, doing what the painting program does
// for dialoge's windows and recording what reaches them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "dialoge/cmids.h"
#include "dialoge/records.h"
#include "owl/framewin.h"
#include "owl/window.h"

class TFarbSystem;
class TJobBase;
class TMDIFrame;
class TSystemDialog;
class TWorkBase;

namespace dhost {

// Every command any stand-in received, as "<who> <id>" in order.
std::vector<std::string>& trace();

// The ids of the commands a stand-in received, in order.
struct TCommandLog {
    explicit TCommandLog(const char* who = "") : Who(who) {}
    void Add(uint id);
    const char* Who;
    std::vector<uint> Ids;
    int Count(uint id) const;
    bool Has(uint id) const { return Count(id) > 0; }
    void Clear() { Ids.clear(); }
};

class TPanelStub;

// The editing window: the tool window's parent's parent. Owns the settings record.
class TEditWindowStub : public TWindow {
public:
    // Top-level, or the client of a frame when a parent is given.
    explicit TEditWindowStub(TWindow* parent = nullptr);
    ~TEditWindowStub() override;
    LRESULT EvCommand(uint id, HWND control, uint notification) override;
    ParamInits Params;
    TCommandLog Log{"edit"};
    TPanelStub* Panel = nullptr;
};

// The view: a scrolling window with settable positions, ranges and size; it
// paints the shown picture at its top left.
class TViewStub : public TWindow {
public:
    explicit TViewStub(TPanelStub* panel);
    ~TViewStub() override;
    LRESULT EvCommand(uint id, HWND control, uint notification) override;
    // Positions and ranges as the view's scroller holds them.
    void SetScroll(long xPos, long yPos, long xRange, long yRange);
    void SetClientSize(int w, int h);
    // The cursor the window shows over its client area.
    HCURSOR ClassCursor() const { return Cursor; }
    bool EvEraseBkgnd(HDC dc) override;
    void Paint(TDC& dc, bool erase, TRect& rect) override;
    void EvLButtonDown(uint modifiers, TPoint& point) override;
    void EvLButtonUp(uint modifiers, TPoint& point) override;
    void EvMouseMove(uint modifiers, TPoint& point) override;
    void EvRButtonDown(uint modifiers, TPoint& point) override;
    void EvHScroll(uint code, uint pos, HWND control) override;
    void EvVScroll(uint code, uint pos, HWND control) override;

    TPanelStub* Panel;
    TCommandLog Log{"view"};
    TDib* UndoCopy = nullptr;  // owned: the single undo level kept on CM_BEFORE_CHANGE
    int Erases = 0, Paints = 0;
    DECLARE_RESPONSE_TABLE(TViewStub);
};

// The editing panel: owns the fields the picture record points at, binds tool
// windows and reacts to their commands as the painting program's panel does.
class TPanelStub : public TWindow {
public:
    explicit TPanelStub(TEditWindowStub* edit);
    ~TPanelStub() override;
    LRESULT EvCommand(uint id, HWND control, uint notification) override;
    void EvSize(uint sizeType, TSize& size) override;

    // Binding: the host fields, Create, the place (122, 2) of the given
    // width, shown; the window becomes the current tool window.
    void InstallTool(TWorkBase* tool, bool withPanelSlot = false, int width = 138);
    // Asks the current tool window CanClose until it agrees (at most
    // `attempts` times), closes and deletes it, and installs the new one;
    // false when the old one never agreed (the new one is then deleted).
    bool ReplaceTool(TWorkBase* tool, bool closeFirst = false, bool withPanelSlot = false, int attempts = 100);
    // Makes the colour-system dialog for the settings record's system and
    // takes its object, deleting the previous dialog.
    void NewSystemDialog();

    // Forwarded as the view forwards them.
    void Reset();
    void Hilfe();

    ParamInits* Params;
    TEditWindowStub* Edit;
    TDib* Shown = nullptr;     // owned
    TDib* Picture = nullptr;   // owned (the editing window's in the program)
    TDib* WorkCopy = nullptr;  // owned
    SZoomRecord* Zoom = nullptr;
    TWindow* PopupSlot = nullptr;
    TViewStub* ViewWindow = nullptr;
    TWindow* View = nullptr;  // what the record's view slot points at
    TWindow* RangeWindow = nullptr;
    TFarbSystem* System = nullptr;  // the system dialog's
    TWindow* ColourPanel = nullptr;
    TSystemDialog* SystemDialog = nullptr;
    TWorkBase* Tool = nullptr;
    SBildRecord Record;
    TCommandLog Log{"panel"};
    int PopupMenus = 0;  // right clicks the tool window did not take
    bool OpensRangeWindow = true;  // false: CM_OPEN_RANGE_LIMITS is refused

protected:
    void SetupWindow() override;
    DECLARE_RESPONSE_TABLE(TPanelStub);
};

// The range-limit window's client: owns a colour-system object, a component
// selection and bounds, and writes their addresses into the record.
class TRangeClientStub : public TWindow {
public:
    TRangeClientStub(SBildRecord* record, TPanelStub* panel);
    ~TRangeClientStub() override;
    LRESULT EvCommand(uint id, HWND control, uint notification) override;
    TFarbSystem* System;
    int Mask = 1, Low = 0, High = 255;
    SBildRecord* Record;
    TPanelStub* Panel;
    TCommandLog Log{"range"};
protected:
    void SetupWindow() override;
};

class TRangeFrameStub : public TFrameWindow {
public:
    TRangeFrameStub(SBildRecord* record, TPanelStub* panel);
    LRESULT EvCommand(uint id, HWND control, uint notification) override;
    TRangeClientStub* Client;
    TPanelStub* Owner;
};

// The application object the painting program has (its message loop offers
// input to the windows' PreProcessMsg); made when there is none yet.
class TAppGuard {
public:
    TAppGuard();
    ~TAppGuard();
    TAppGuard(const TAppGuard&) = delete;
    TAppGuard& operator=(const TAppGuard&) = delete;

private:
    TApplication* Own = nullptr;
};

// An editing window with its panel and view, created and shown.
struct THost {
    THost();
    ~THost();
    THost(const THost&) = delete;
    THost& operator=(const THost&) = delete;
    // Gives the panel a picture and a shown copy of it.
    void SetPicture(TDib* picture);
    TAppGuard App;
    TEditWindowStub* Edit;
    TPanelStub* Panel;
    TViewStub* View;
    ParamInits& Params;
};

// A list of registry entries with their pictures and settings records.
class TEntryList {
public:
    // One entry per number, each with a w x h picture of its own.
    explicit TEntryList(const std::vector<int>& numbers, int w = 4, int h = 4);
    ~TEntryList();
    TEntryList(const TEntryList&) = delete;
    TEntryList& operator=(const TEntryList&) = delete;
    SWindowEntry* Head = nullptr;  // the list; settings records point at this field
    std::vector<SWindowEntry*> Entries;
    std::vector<std::unique_ptr<ParamInits>> Settings;
    // Binds a settings record to the list with `own` as its entry.
    void Bind(ParamInits& params, int own) const;
    // Gives the entries picture windows (MDI children of a frame of their own)
    // whose client windows have these sizes, in list order.
    void AddWindows(const std::vector<TSize>& clientSizes);
    TMDIFrame* Frame = nullptr;
};

// A program folder made for a test and removed with it; the settings record's
// program path names a program inside it.
class TTempProgram {
public:
    TTempProgram();
    ~TTempProgram();
    TTempProgram(const TTempProgram&) = delete;
    TTempProgram& operator=(const TTempProgram&) = delete;
    std::string Folder;
    std::string Path;  // Folder + "/limnery"
    void Bind(ParamInits& params) { params.ProgramPath = Path.data(); }
};

// Puts a copy of the text into the job window's text slot as the job-file
// panel does and sends it CM_JOB_LOADED (a whole-job window runs and frees it).
void run_job(TJobBase& window, const std::string& text);

// Pictures: true colour, every pixel (r, g, b), or a pattern that differs per pixel.
TDib* solid_dib(int w, int h, int r, int g, int b);
TDib* pattern_dib(int w, int h);
// A photograph-like picture (testkit's gradients, texture, shapes and noise).
TDib* photo_dib(int w, int h);
// Pixel (x, memory row y) of a 24- or 32-bit picture as (r, g, b) in a COLORREF.
COLORREF dib_pixel(const TDib* dib, int x, int row);
bool same_pixels(const TDib* a, const TDib* b);

}  // namespace dhost
