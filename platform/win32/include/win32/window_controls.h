// The standard controls: "BUTTON", "EDIT", "STATIC", "LISTBOX", "COMBOBOX",
// "SCROLLBAR", "msctls_trackbar32", "msctls_updown32", "tooltips_class32".
// Values set from code notify as on Windows: trackbar and scroll positions
// do not, the up-down sends UDN_DELTAPOS before every change (also at its
// range ends), and edit text set from code sends EN_CHANGE.
#pragma once

#include "win32/window.h"

// Defines the vocabulary by which a program creates the built-in controls and talks to them. Style
// bits go in when a control is created, messages then set or query it, and user actions come back
// to the parent window: as WM_COMMAND with a 16-bit code, as WM_NOTIFY with a structure that
// starts with NMHDR, or as WM_HSCROLL and WM_VSCROLL. Numbers are reused between controls, so a
// message or code means something only together with the control it belongs to. Button and static
// styles hold a type number in their low bits, to be compared after masking with BS_TYPEMASK or
// SS_TYPEMASK, not tested bit by bit.
#define WC_BUTTON "BUTTON"
#define WC_EDIT "EDIT"
#define WC_STATIC "STATIC"
#define WC_LISTBOX "LISTBOX"
#define WC_COMBOBOX "COMBOBOX"
#define WC_SCROLLBAR "SCROLLBAR"
#define TRACKBAR_CLASS "msctls_trackbar32"
#define UPDOWN_CLASS "msctls_updown32"
#define TOOLTIPS_CLASS "tooltips_class32"

// ---- buttons -------------------------------------------------------------------------------
constexpr DWORD BS_PUSHBUTTON = 0x00, BS_DEFPUSHBUTTON = 0x01, BS_CHECKBOX = 0x02, BS_AUTOCHECKBOX = 0x03,
                BS_RADIOBUTTON = 0x04, BS_3STATE = 0x05, BS_AUTO3STATE = 0x06, BS_GROUPBOX = 0x07,
                BS_USERBUTTON = 0x08, BS_AUTORADIOBUTTON = 0x09, BS_OWNERDRAW = 0x0B, BS_TYPEMASK = 0x0F,
                BS_LEFTTEXT = 0x20, BS_TEXT = 0x00, BS_ICON = 0x40, BS_BITMAP = 0x80, BS_LEFT = 0x100,
                BS_RIGHT = 0x200, BS_CENTER = 0x300, BS_TOP = 0x400, BS_BOTTOM = 0x800, BS_VCENTER = 0xC00,
                BS_PUSHLIKE = 0x1000, BS_MULTILINE = 0x2000, BS_NOTIFY = 0x4000, BS_FLAT = 0x8000;
constexpr UINT BM_GETCHECK = 0x00F0, BM_SETCHECK = 0x00F1, BM_GETSTATE = 0x00F2, BM_SETSTATE = 0x00F3,
               BM_SETSTYLE = 0x00F4, BM_CLICK = 0x00F5, BM_GETIMAGE = 0x00F6, BM_SETIMAGE = 0x00F7;
// The check state is a number in the two low bits, while BST_PUSHED and BST_FOCUS are flags that
// BM_GETSTATE adds to it. A checked button with the focus gives 1 + 8 = 9, so mask with 3 before
// comparing with BST_CHECKED.
constexpr WPARAM BST_UNCHECKED = 0, BST_CHECKED = 1, BST_INDETERMINATE = 2, BST_PUSHED = 4, BST_FOCUS = 8;
// The codes are WORDs because they travel in the high word of WM_COMMAND's wParam. BN_CLICKED is
// 0, as is the high word of a menu command; a nonzero lParam, the control's handle, tells the two
// apart.
constexpr WORD BN_CLICKED = 0, BN_PAINT = 1, BN_HILITE = 2, BN_UNHILITE = 3, BN_DISABLE = 4,
               BN_DOUBLECLICKED = 5, BN_SETFOCUS = 6, BN_KILLFOCUS = 7;
// Passed as wParam of BM_SETIMAGE and STM_SETIMAGE to tell which kind of handle lParam carries.
constexpr WPARAM IMAGE_BITMAP = 0, IMAGE_ICON = 1, IMAGE_CURSOR = 2;

// ---- edits ---------------------------------------------------------------------------------
constexpr DWORD ES_LEFT = 0x0000, ES_CENTER = 0x0001, ES_RIGHT = 0x0002, ES_MULTILINE = 0x0004,
                ES_UPPERCASE = 0x0008, ES_LOWERCASE = 0x0010, ES_PASSWORD = 0x0020, ES_AUTOVSCROLL = 0x0040,
                ES_AUTOHSCROLL = 0x0080, ES_NOHIDESEL = 0x0100, ES_OEMCONVERT = 0x0400, ES_READONLY = 0x0800,
                ES_WANTRETURN = 0x1000, ES_NUMBER = 0x2000;
// EM_LIMITTEXT and EM_SETLIMITTEXT are the same number, so one switch cannot have a case for both.
// EM_LINELENGTH takes a character index, not a line number; EM_LINEINDEX converts. EM_GETLINE
// reads the buffer size from the buffer's first WORD and adds no terminating null.
constexpr UINT EM_GETSEL = 0x00B0, EM_SETSEL = 0x00B1, EM_GETRECT = 0x00B2, EM_SCROLL = 0x00B5,
               EM_LINESCROLL = 0x00B6, EM_SCROLLCARET = 0x00B7, EM_GETMODIFY = 0x00B8, EM_SETMODIFY = 0x00B9,
               EM_GETLINECOUNT = 0x00BA, EM_LINEINDEX = 0x00BB, EM_LINELENGTH = 0x00C1,
               EM_REPLACESEL = 0x00C2, EM_GETLINE = 0x00C4, EM_LIMITTEXT = 0x00C5, EM_SETLIMITTEXT = 0x00C5,
               EM_CANUNDO = 0x00C6, EM_UNDO = 0x00C7, EM_LINEFROMCHAR = 0x00C9, EM_GETFIRSTVISIBLELINE = 0x00CE,
               EM_SETREADONLY = 0x00CF, EM_GETLIMITTEXT = 0x00D5, EM_EMPTYUNDOBUFFER = 0x00CD;
// Because text set from code notifies too, an EN_CHANGE handler that writes to its own edit is
// entered again, and needs a guard or a test that the text really differs.
constexpr WORD EN_SETFOCUS = 0x0100, EN_KILLFOCUS = 0x0200, EN_CHANGE = 0x0300, EN_UPDATE = 0x0400,
               EN_ERRSPACE = 0x0500, EN_MAXTEXT = 0x0501, EN_HSCROLL = 0x0601, EN_VSCROLL = 0x0602;

// ---- statics -------------------------------------------------------------------------------
constexpr DWORD SS_LEFT = 0x00, SS_CENTER = 0x01, SS_RIGHT = 0x02, SS_ICON = 0x03, SS_BLACKRECT = 0x04,
                SS_GRAYRECT = 0x05, SS_WHITERECT = 0x06, SS_BLACKFRAME = 0x07, SS_GRAYFRAME = 0x08,
                SS_WHITEFRAME = 0x09, SS_SIMPLE = 0x0B, SS_LEFTNOWORDWRAP = 0x0C, SS_OWNERDRAW = 0x0D,
                SS_BITMAP = 0x0E, SS_ETCHEDHORZ = 0x10, SS_ETCHEDVERT = 0x11, SS_ETCHEDFRAME = 0x12,
                SS_TYPEMASK = 0x1F, SS_NOPREFIX = 0x80, SS_NOTIFY = 0x100, SS_CENTERIMAGE = 0x200,
                SS_SUNKEN = 0x1000;
constexpr UINT STM_SETICON = 0x0170, STM_GETICON = 0x0171, STM_SETIMAGE = 0x0172, STM_GETIMAGE = 0x0173;
// STN_CLICKED is 0 like BN_CLICKED, so the control id must separate them. Statics send these codes
// only when created with SS_NOTIFY.
constexpr WORD STN_CLICKED = 0, STN_DBLCLK = 1;

// ---- list boxes ---------------------------------------------------------------------------
constexpr DWORD LBS_NOTIFY = 0x0001, LBS_SORT = 0x0002, LBS_NOREDRAW = 0x0004, LBS_MULTIPLESEL = 0x0008,
                LBS_OWNERDRAWFIXED = 0x0010, LBS_OWNERDRAWVARIABLE = 0x0020, LBS_HASSTRINGS = 0x0040,
                LBS_USETABSTOPS = 0x0080, LBS_NOINTEGRALHEIGHT = 0x0100, LBS_MULTICOLUMN = 0x0200,
                LBS_WANTKEYBOARDINPUT = 0x0400, LBS_EXTENDEDSEL = 0x0800, LBS_DISABLENOSCROLL = 0x1000,
                LBS_NOSEL = 0x4000, LBS_STANDARD = LBS_NOTIFY | LBS_SORT | 0x00200000 | 0x00800000;
// LB_SETCURSEL and LB_GETCURSEL serve single-selection lists, LB_SETSEL and LB_GETSELITEMS those
// with multiple selection. With LBS_SORT, LB_ADDSTRING picks the place, so use the index it
// returns; LB_INSERTSTRING does not sort. A buffer for LB_GETTEXT needs LB_GETTEXTLEN plus one for
// the null.
constexpr UINT LB_ADDSTRING = 0x0180, LB_INSERTSTRING = 0x0181, LB_DELETESTRING = 0x0182,
               LB_SELITEMRANGEEX = 0x0183, LB_RESETCONTENT = 0x0184, LB_SETSEL = 0x0185, LB_SETCURSEL = 0x0186,
               LB_GETSEL = 0x0187, LB_GETCURSEL = 0x0188, LB_GETTEXT = 0x0189, LB_GETTEXTLEN = 0x018A,
               LB_GETCOUNT = 0x018B, LB_SELECTSTRING = 0x018C, LB_DIR = 0x018D, LB_GETTOPINDEX = 0x018E,
               LB_FINDSTRING = 0x018F, LB_GETSELCOUNT = 0x0190, LB_GETSELITEMS = 0x0191,
               LB_SETTABSTOPS = 0x0192, LB_SETTOPINDEX = 0x0197, LB_GETITEMRECT = 0x0198,
               LB_GETITEMDATA = 0x0199, LB_SETITEMDATA = 0x019A, LB_SELITEMRANGE = 0x019B,
               LB_SETCARETINDEX = 0x019E, LB_GETCARETINDEX = 0x019F, LB_SETITEMHEIGHT = 0x01A0,
               LB_GETITEMHEIGHT = 0x01A1, LB_FINDSTRINGEXACT = 0x01A2;
// LB_ERR is also what LB_GETCURSEL returns when nothing is selected, so check it before using the
// result as an index. Item data of -1 cannot be told from an error.
constexpr LRESULT LB_OKAY = 0, LB_ERR = -1, LB_ERRSPACE = -2;
// The cast makes LBN_ERRSPACE 0xFFFE, which equals the unsigned high word of wParam; a comparison
// with plain -2 would never match.
constexpr WORD LBN_ERRSPACE = static_cast<WORD>(-2), LBN_SELCHANGE = 1, LBN_DBLCLK = 2, LBN_SELCANCEL = 3,
               LBN_SETFOCUS = 4, LBN_KILLFOCUS = 5;

// ---- combo boxes ----------------------------------------------------------------------------
constexpr DWORD CBS_SIMPLE = 0x0001, CBS_DROPDOWN = 0x0002, CBS_DROPDOWNLIST = 0x0003,
                CBS_OWNERDRAWFIXED = 0x0010, CBS_OWNERDRAWVARIABLE = 0x0020, CBS_AUTOHSCROLL = 0x0040,
                CBS_OEMCONVERT = 0x0080, CBS_SORT = 0x0100, CBS_HASSTRINGS = 0x0200,
                CBS_NOINTEGRALHEIGHT = 0x0400, CBS_DISABLENOSCROLL = 0x0800;
// These do not share numbers with the LB_ messages, so list-box code cannot be pointed at a combo
// box unchanged. CB_SETCURSEL with -1 clears the selection and returns CB_ERR even though it
// worked.
constexpr UINT CB_GETEDITSEL = 0x0140, CB_LIMITTEXT = 0x0141, CB_SETEDITSEL = 0x0142, CB_ADDSTRING = 0x0143,
               CB_DELETESTRING = 0x0144, CB_DIR = 0x0145, CB_GETCOUNT = 0x0146, CB_GETCURSEL = 0x0147,
               CB_GETLBTEXT = 0x0148, CB_GETLBTEXTLEN = 0x0149, CB_INSERTSTRING = 0x014A,
               CB_RESETCONTENT = 0x014B, CB_FINDSTRING = 0x014C, CB_SELECTSTRING = 0x014D,
               CB_SETCURSEL = 0x014E, CB_SHOWDROPDOWN = 0x014F, CB_GETITEMDATA = 0x0150,
               CB_SETITEMDATA = 0x0151, CB_GETDROPPEDCONTROLRECT = 0x0152, CB_SETITEMHEIGHT = 0x0153,
               CB_GETITEMHEIGHT = 0x0154, CB_FINDSTRINGEXACT = 0x0158, CB_GETDROPPEDSTATE = 0x0157;
constexpr LRESULT CB_OKAY = 0, CB_ERR = -1, CB_ERRSPACE = -2;
// The numbering departs from the list box: 3 is CBN_SETFOCUS here but LBN_SELCANCEL there, and
// CBN_ERRSPACE is 0xFFFF, not 0xFFFE.
constexpr WORD CBN_ERRSPACE = static_cast<WORD>(-1), CBN_SELCHANGE = 1, CBN_DBLCLK = 2, CBN_SETFOCUS = 3,
               CBN_KILLFOCUS = 4, CBN_EDITCHANGE = 5, CBN_EDITUPDATE = 6, CBN_DROPDOWN = 7, CBN_CLOSEUP = 8,
               CBN_SELENDOK = 9, CBN_SELENDCANCEL = 10;

// ---- scroll-bar controls --------------------------------------------------------------------
constexpr DWORD SBS_HORZ = 0x0000, SBS_VERT = 0x0001;
constexpr UINT SBM_SETPOS = 0x00E0, SBM_GETPOS = 0x00E1, SBM_SETRANGE = 0x00E2, SBM_GETRANGE = 0x00E3,
               SBM_SETRANGEREDRAW = 0x00E6, SBM_SETSCROLLINFO = 0x00E9, SBM_GETSCROLLINFO = 0x00EA;

// ---- common-control notifications ---------------------------------------------------------
constexpr UINT NM_FIRST = 0, NM_CLICK = static_cast<UINT>(-2), NM_DBLCLK = static_cast<UINT>(-3),
               NM_RETURN = static_cast<UINT>(-4), NM_RCLICK = static_cast<UINT>(-5),
               NM_SETFOCUS = static_cast<UINT>(-7), NM_KILLFOCUS = static_cast<UINT>(-8);
// CCS_BOTTOM is CCS_TOP and CCS_NOMOVEY together (1 + 2 = 3), so mask with 3 and compare; testing
// the CCS_TOP bit alone also matches CCS_BOTTOM.
constexpr DWORD CCS_TOP = 0x01, CCS_NOMOVEY = 0x02, CCS_BOTTOM = 0x03, CCS_NORESIZE = 0x04,
                CCS_NOPARENTALIGN = 0x08;

// ---- trackbar ---------------------------------------------------------------------------------
constexpr DWORD TBS_AUTOTICKS = 0x0001, TBS_VERT = 0x0002, TBS_HORZ = 0x0000, TBS_TOP = 0x0004,
                TBS_BOTTOM = 0x0000, TBS_LEFT = 0x0004, TBS_RIGHT = 0x0000, TBS_BOTH = 0x0008,
                TBS_NOTICKS = 0x0010, TBS_ENABLESELRANGE = 0x0020, TBS_FIXEDLENGTH = 0x0040,
                TBS_NOTHUMB = 0x0080, TBS_TOOLTIPS = 0x0100;
// TBM_SETRANGE packs the minimum in the low word and the maximum in the high word of lParam, so
// wider values need TBM_SETRANGEMIN and TBM_SETRANGEMAX. In the setters of range and position
// wParam is the redraw flag and the value goes in lParam.
constexpr UINT TBM_GETPOS = 0x0400, TBM_GETRANGEMIN = 0x0401, TBM_GETRANGEMAX = 0x0402,
               TBM_GETTIC = 0x0403, TBM_SETTIC = 0x0404, TBM_SETPOS = 0x0405, TBM_SETRANGE = 0x0406,
               TBM_SETRANGEMIN = 0x0407, TBM_SETRANGEMAX = 0x0408, TBM_CLEARTICS = 0x0409,
               TBM_SETSEL = 0x040A, TBM_SETSELSTART = 0x040B, TBM_SETSELEND = 0x040C,
               TBM_GETSELSTART = 0x0411, TBM_GETSELEND = 0x0412, TBM_CLEARSEL = 0x0413,
               TBM_SETTICFREQ = 0x0414, TBM_SETPAGESIZE = 0x0415, TBM_GETPAGESIZE = 0x0416,
               TBM_SETLINESIZE = 0x0417, TBM_GETLINESIZE = 0x0418, TBM_GETNUMTICS = 0x0410;
// Scroll codes of the trackbar's WM_HSCROLL/WM_VSCROLL.
constexpr WORD TB_LINEUP = 0, TB_LINEDOWN = 1, TB_PAGEUP = 2, TB_PAGEDOWN = 3, TB_THUMBPOSITION = 4,
               TB_THUMBTRACK = 5, TB_TOP = 6, TB_BOTTOM = 7, TB_ENDTRACK = 8;

// ---- up-down ---------------------------------------------------------------------------------
constexpr DWORD UDS_WRAP = 0x0001, UDS_SETBUDDYINT = 0x0002, UDS_ALIGNRIGHT = 0x0004, UDS_ALIGNLEFT = 0x0008,
                UDS_AUTOBUDDY = 0x0010, UDS_ARROWKEYS = 0x0020, UDS_HORZ = 0x0040, UDS_NOTHOUSANDS = 0x0080;
// UDM_SETRANGE takes the upper limit in the low word and the lower in the high word, the reverse
// of the trackbar. Values beyond 16 bits need the messages ending in 32, where wParam is the lower
// limit and lParam the upper.
constexpr UINT UDM_SETRANGE = 0x0465, UDM_GETRANGE = 0x0466, UDM_SETPOS = 0x0467, UDM_GETPOS = 0x0468,
               UDM_SETBUDDY = 0x0469, UDM_GETBUDDY = 0x046A, UDM_SETACCEL = 0x046B, UDM_GETACCEL = 0x046C,
               UDM_SETBASE = 0x046D, UDM_GETBASE = 0x046E, UDM_SETRANGE32 = 0x046F, UDM_GETRANGE32 = 0x0470,
               UDM_SETPOS32 = 0x0471, UDM_GETPOS32 = 0x0472;
// Cast to UINT to match the code field of NMHDR: -722 becomes 4294966574.
constexpr UINT UDN_FIRST = static_cast<UINT>(-721), UDN_DELTAPOS = static_cast<UINT>(-722);
struct NMUPDOWN {
    // Must stay first: the handler gets an NMHDR pointer in lParam and casts it to this type once
    // the code is known.
    NMHDR hdr;
    // The position before the change.
    int iPos;
    // The proposed step, which the handler may alter; returning nonzero cancels the change. At
    // position 10 a step of 1 proposes 11, which may lie outside the range.
    int iDelta;
};
using NM_UPDOWN = NMUPDOWN;
using LPNMUPDOWN = NMUPDOWN*;
// Creates an up-down control with its buddy, range and position set.
HWND CreateUpDownControl(DWORD style, int x, int y, int cx, int cy, HWND parent, int id, HINSTANCE inst,
                         HWND buddy, int upper, int lower, int pos);

// ---- tooltips -------------------------------------------------------------------------------
constexpr DWORD TTS_ALWAYSTIP = 0x01, TTS_NOPREFIX = 0x02;
// TTF_IDISHWND makes uId a window handle, with that whole window as the tool. Without TTF_SUBCLASS
// the program has to pass mouse messages on with TTM_RELAYEVENT.
constexpr UINT TTF_IDISHWND = 0x0001, TTF_CENTERTIP = 0x0002, TTF_SUBCLASS = 0x0010, TTF_TRACK = 0x0020,
               TTF_ABSOLUTE = 0x0080, TTF_TRANSPARENT = 0x0100;
constexpr UINT TTM_ACTIVATE = 0x0401, TTM_SETDELAYTIME = 0x0403, TTM_ADDTOOL = 0x0404, TTM_DELTOOL = 0x0405,
               TTM_NEWTOOLRECT = 0x0406, TTM_RELAYEVENT = 0x0407, TTM_GETTOOLINFO = 0x0408,
               TTM_SETTOOLINFO = 0x0409, TTM_HITTEST = 0x040A, TTM_GETTEXT = 0x040B,
               TTM_UPDATETIPTEXT = 0x040C, TTM_GETTOOLCOUNT = 0x040D, TTM_POP = 0x041C;
// A marker, not an address: compare against it before reading the text, as dereferencing it would
// crash.
#define LPSTR_TEXTCALLBACK (reinterpret_cast<LPSTR>(static_cast<std::intptr_t>(-1)))
struct TOOLINFO {
    UINT cbSize;
    UINT uFlags;
    HWND hwnd;
    // Together with hwnd this identifies the tool in later messages such as TTM_DELTOOL.
    UINT_PTR uId;
    // In client coordinates of hwnd; not used when TTF_IDISHWND is set.
    RECT rect;
    HINSTANCE hinst;
    LPSTR lpszText;
    LPARAM lParam;
};
using TTTOOLINFO = TOOLINFO;
using LPTOOLINFO = TOOLINFO*;
using TOOLINFOA = TOOLINFO;
// A tool added with LPSTR_TEXTCALLBACK asks its window for the text with
// WM_NOTIFY(TTN_NEEDTEXT) each time it shows: the answer is szText, a string
// in lpszText, or a string resource id in lpszText with hinst. TTF_DI_SETITEM
// in uFlags keeps the answer as the tool's text.
constexpr UINT TTN_FIRST = static_cast<UINT>(-520), TTN_GETDISPINFO = TTN_FIRST - 0,
               TTN_NEEDTEXT = TTN_GETDISPINFO, TTN_SHOW = TTN_FIRST - 1, TTN_POP = TTN_FIRST - 2;
constexpr UINT TTF_DI_SETITEM = 0x8000;
struct NMTTDISPINFO {
    NMHDR hdr;
    // Text pointed to here must outlive the handler's return, so a local buffer will not do.
    LPSTR lpszText;
    // Holds 79 characters and the null; longer text has to go through lpszText.
    char szText[80];
    HINSTANCE hinst;
    UINT uFlags;
    LPARAM lParam;
};
using TOOLTIPTEXT = NMTTDISPINFO;
using LPTOOLTIPTEXT = NMTTDISPINFO*;
using LPNMTTDISPINFO = NMTTDISPINFO*;

// ---- common controls start-up (nothing to do here) ---------------------------------------------
struct INITCOMMONCONTROLSEX {
    DWORD dwSize, dwICC;
};
// ICC_WIN95_CLASSES already contains the bits of the other two, 0x04 and 0x10.
constexpr DWORD ICC_BAR_CLASSES = 0x04, ICC_UPDOWN_CLASS = 0x10, ICC_WIN95_CLASSES = 0xFF;
void InitCommonControls();
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* icc);
