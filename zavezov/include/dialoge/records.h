// The records that dialoge and the painting program share by address: the
// settings record of a picture window, the print settings, the picture record
// of an editing panel and one entry of the registry of picture windows.
#pragma once

#include "win32/types.h"

class TDib;
class TEditFile;
class TFarbSystem;
class TFont;
class TMDIChild;
class TTextGadget;
class TWindow;
struct SWindowEntry;
struct SZoomRecord;

// The settings record of one picture window. It owns its font.
class ParamInits {
public:
    ParamInits();
    virtual ~ParamInits();
    ParamInits(const ParamInits&) = delete;
    ParamInits& operator=(const ParamInits&) = delete;

    int EditMode;            // 0..9: the kind of tool window the panel shows
    unsigned char ViewFlag;  // non-zero: stretched overview; 0: zoomed cut-out
    int ColourSystem;        // 0 RGB, 1 HSV, 2 HEG, 3 IBR, 4 YCC, 5 GBG
    int ComponentMask;       // bits 1, 2, 4: components 0, 1, 2
    int PanelFlags;          // bit 0 tool strip shown, bit 1 no title bar
    int ToolIndex;           // painting tool 1..12
    int PenWidth;
    int PointCount;
    int ZoomShift;           // z > 0 enlarged 2^z times, z < 0 reduced 2^-z times
    COLORREF Colour;         // the painting colour
    TFont* Font;             // owned
    int TextAngle;
    int LogicMode;           // 0 copy, 1 AND, 2 OR, 3 XOR
    unsigned char Changed;   // set whenever what a tool window works with changed
    int FunctionStrength;    // 1..40
    int FunctionNumber;      // 0..89 a function, 90 + i the picture at index i of the list
    int TransferTool;        // 1..5
    SWindowEntry** WindowList;  // address of the head of the registry of picture windows
    SWindowEntry* OwnEntry;     // this window's entry in it
    char* ProgramPath;
    TTextGadget* StatusText;
    TWindow* MainWindow;
};

// The print settings record.
class SDruckSet {
public:
    unsigned char ColourManaged = 0;  // the print page draws gamma-corrected
    int Value[3] = {0, 0, 0};         // per-component gamma values 0..99
    TFarbSystem* System = nullptr;    // belongs to the colour manager's colour-system dialog
    ParamInits Settings;              // its colour system and component mask are the print page's
};

// The picture record of an editing panel: addresses of the panel's fields.
struct SBildRecord {
    TDib** ShownPtr = nullptr;         // the picture the tool windows work on
    TDib** PicturePtr = nullptr;       // the editing window's picture
    TDib** WorkCopyPtr = nullptr;      // the panel's working copy
    SZoomRecord** ZoomPtr = nullptr;   // the panel's zoom record
    TWindow** PopupSlotPtr = nullptr;  // the hover control shown at the moment
    TWindow** ViewPtr = nullptr;       // the view
    TWindow** RangeWindowPtr = nullptr;  // the range-limit window, or none
    TFarbSystem** SystemPtr = nullptr;   // the current colour-system object
    // Written by the range-limit window when it opens; read only while
    // *RangeWindowPtr holds a window.
    TFarbSystem** RangeSystemPtr = nullptr;
    int* RangeMaskPtr = nullptr;
    int* RangeLowPtr = nullptr;
    int* RangeHighPtr = nullptr;
    TEditFile* TextEdit = nullptr;     // the text box of the two text modes, or none
};

// One entry of the registry of numbered picture windows.
struct SWindowEntry {
    SWindowEntry* Prev = nullptr;
    SWindowEntry* Next = nullptr;
    TDib* Dib = nullptr;         // the picture the window shows; not owned
    TDib** ShownPtr = nullptr;   // the picture the tool windows work on (editing windows)
    TMDIChild* Window = nullptr;
    ParamInits* Params = nullptr;
    int Number = 0;
};
