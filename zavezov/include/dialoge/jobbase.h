// TJobBase: the tool-window base of the windows that run jobs. It keeps what
// the job interpreter carries from line to line and the pictures and memory
// surfaces the job commands work on.
#pragma once

#include <atomic>
#include <functional>

#include "dialoge/workbase.h"

class TBaseState;
class TBitmap;
class TDrawTool;
class TEdit;
class TMemoryDC;
class TPalette;

// What a job's D command builds, from key letters 2 and 3 and the line's values.
struct SJobTool {
    TDrawTool* Tool = nullptr;   // handed over; null: nothing to build
    TBaseState* State = nullptr; // handed over with the tool
    bool Transfer = false;       // a transfer tool: takes a source picture
    bool Known = true;           // false: no such tool, the line fails
};

class TJobBase;
using TJobToolFactory = std::function<SJobTool(TJobBase& window, char k1, char k2, int n, const int* values)>;
// The tools of the job language.
SJobTool job_make_tool(TJobBase& window, char k1, char k2, int n, const int* values);

class TJobBase : public TWorkBase {
public:
    TJobBase(TWindow* parent, const char* title = nullptr, TModule* module = nullptr);
    ~TJobBase() override;

    TDib* ZielDib = nullptr;        // target picture; owned
    TDib* OriZielDib = nullptr;     // full target picture; owned
    TMemoryDC* ScreenDC = nullptr;
    TMemoryDC* OriDC = nullptr;
    TMemoryDC* ZielDC = nullptr;
    TBitmap* ScreenBitmap = nullptr;
    TBitmap* OriBitmap = nullptr;
    TBitmap* ZielBitmap = nullptr;
    TPalette* Palette = nullptr;
    unsigned char StartDrawing = 0;
    unsigned char ButtonDown = 0;
    unsigned char Transfer = 0;
    unsigned char RawSet = 0;
    TDrawTool* Tool = nullptr;      // owned
    TBaseState* State = nullptr;    // owned
    TDib* WorkDib = nullptr;        // owned
    char* JobText = nullptr;
    char* NextLine = nullptr;
    int LineCount = 0;
    int TextLength = 0;
    std::atomic<int> ShownHandle{0};  // read by the worker thread of the step windows
    unsigned char WorkerMark = 0;
    int Depth = 0;
    unsigned char Stop = 0;
    TEdit* TextEdit = nullptr;
    // On a worker-mark window a W line leaves its wait here (ms) for the
    // runner instead of waiting.
    unsigned PendingWait = 0;

    // The D command's tool maker; tests put a recording one here.
    TJobToolFactory ToolFactory = job_make_tool;

    bool CanClose() override;
    LRESULT EvCommand(uint id, HWND control, uint notification) override;
    void LButtonDown(uint modifiers, TPoint& point) override;
    void VScroll(uint code, uint position, HWND control) override;
    void HScroll(uint code, uint position, HWND control) override;
    void ReSize(uint sizeType, TSize& size) override;

    TDib* GetWorkDib();
    void SetDib(TDib* result);
    void SetZielDib(TDib* result);
    bool SetTrafoDib(int number);
    void SetSmallDib();
    void SetupDC();
    void SetupZielDC();
    void SetupOriDC();
    void SetupBaseState();
    void SetupOriState();
    void EndDC();
    TPoint& korrekt_point(TPoint& point, int shift);

    bool do_zeile(char* line, int number);
    char* job_laden(const char* path);
    void job_fehler(const char* line, int number);

protected:
    void SetupWindow() override;
    // The job's result into the picture at the view's origin, then 780 to the editing window.
    void take_over();

private:
    struct SLine;
    bool run_command(SLine& l);
    bool use_result(TDib* result, bool filterMessage);
    bool range_window_ready();
    bool draw_command(SLine& l);
    bool move_command(SLine& l);
    bool text_command(SLine& l);
    bool font_command(SLine& l);
    bool nested_job(SLine& l);
    void lay_in(TDib* target, TDib* result);
    void make_surface(TMemoryDC*& dc, TBitmap*& bitmap, TDib* picture, const char* noDc, const char* noDcCaption);
    static void free_surface(TMemoryDC*& dc, TBitmap*& bitmap);
    // The standard arrow on the view window.
    void view_arrow();
    int box(const char* text, const char* caption = "", uint flags = MB_OK);
};
