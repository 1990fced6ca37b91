// Wrappers of the standard controls, tooltips, button bitmaps and the tree window.
#include <algorithm>
#include <cstring>
#include <vector>

#include "owl/btnbitma.h"
#include "owl/checkbox.h"
#include "owl/combobox.h"
#include "owl/edit.h"
#include "owl/slider.h"
#include "owl/tooltip.h"
#include "owl/treewind.h"
#include "owl/updown.h"
#include "window/internal.h"

// ---- TControl -----------------------------------------------------------------------------------
TControl::TControl(TWindow* parent, int id, const char* title, int x, int y, int w, int h, TModule* module)
    : TWindow(parent, title, module) {
    // Defaults for a control made in code. Derived constructors run later and either adjust this
    // style or replace it outright.
    Attr.Style = WS_CHILD | WS_VISIBLE | WS_GROUP | WS_TABSTOP;
    Attr.Id = id;
    Attr.X = x;
    Attr.Y = y;
    Attr.W = w;
    Attr.H = h;
}

// For a control that a dialog template creates: the flag makes PerformCreate look the window up by
// its id and not make a new one.
TControl::TControl(TWindow* parent, int resourceId, TModule* module) : TWindow(parent, nullptr, module) {
    SetFlag(wfFromResource);
    Attr.Id = resourceId;
}

// Binds the object to a control that already exists in the parent. It fails if the parent has no
// window yet or holds no control with this id.
bool TControl::PerformCreate() {
    if (!IsFlagSet(wfFromResource)) return TWindow::PerformCreate();
    if (!Parent || !Parent->GetHandle()) return false;
    HWND h = ::GetDlgItem(Parent->GetHandle(), Attr.Id);
    if (!h) return false;
    AttachHandle(h);
    // The control's own procedure is saved in DefaultProc and in the window property before the
    // new one is installed, as messages can arrive as soon as the procedure is replaced.
    DefaultProc = reinterpret_cast<WNDPROC>(GetWindowLong(h, GWL_WNDPROC));
    SetProp(h, "OwlOldProc", reinterpret_cast<HANDLE>(DefaultProc));
    SetWindowLong(h, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&OwlSubclassProc));
    SetFlag(wfSubclassed);
    return true;
}

// ---- statics, buttons -------------------------------------------------------------------------------
TStatic::TStatic(TWindow* parent, int id, const char* title, int x, int y, int w, int h, uint textLimit, TModule* module)
    : TControl(parent, id, title, x, y, w, h, module), TextLimit(textLimit) {
    // A label cannot take the focus, so it leaves the tab order.
    Attr.Style = (Attr.Style | SS_LEFT) & ~WS_TABSTOP;
}
TStatic::TStatic(TWindow* parent, int resourceId, uint textLimit, TModule* module)
    : TControl(parent, resourceId, module), TextLimit(textLimit) {}

// TextLimit counts the terminator: a limit of 10 keeps at most 9 bytes. A limit of 0 means no
// limit. Before the window exists the text is kept as the caption.
void TStatic::SetText(const char* text) {
    std::string t = text ? text : "";
    if (TextLimit > 0 && t.size() >= TextLimit) t.resize(TextLimit - 1);
    if (HWindow) ::SetWindowText(HWindow, t.c_str());
    else SetCaption(t.c_str());
}

TButton::TButton(TWindow* parent, int id, const char* text, int x, int y, int w, int h, bool isDefault, TModule* module)
    : TControl(parent, id, text, x, y, w, h, module), IsDefPB(isDefault) {
    Attr.Style |= isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
}
TButton::TButton(TWindow* parent, int resourceId, TModule* module) : TControl(parent, resourceId, module), IsDefPB(false) {}

TGroupBox::TGroupBox(TWindow* parent, int id, const char* text, int x, int y, int w, int h, TModule* module)
    : TControl(parent, id, text, x, y, w, h, module) {
    Attr.Style = (Attr.Style | BS_GROUPBOX) & ~WS_TABSTOP;
}
TGroupBox::TGroupBox(TWindow* parent, int resourceId, TModule* module) : TControl(parent, resourceId, module) {}

TCheckBox::TCheckBox(TWindow* parent, int id, const char* title, int x, int y, int w, int h, TGroupBox* group,
                     TModule* module)
    : TButton(parent, id, title, x, y, w, h, false, module), Group(group) {
    // The button types are numbers in the low bits and not separate flags, so the type set by
    // TButton must be cleared before the new one goes in.
    Attr.Style = (Attr.Style & ~BS_TYPEMASK) | BS_AUTOCHECKBOX;
}
TCheckBox::TCheckBox(TWindow* parent, int resourceId, TGroupBox* group, TModule* module)
    : TButton(parent, resourceId, module), Group(group) {}

TRadioButton::TRadioButton(TWindow* parent, int id, const char* title, int x, int y, int w, int h, TGroupBox* group,
                           TModule* module)
    : TCheckBox(parent, id, title, x, y, w, h, group, module) {
    // Without the mask, the check box type 3 combined with the radio type 9 would give 11, which
    // is the owner-draw type.
    Attr.Style = (Attr.Style & ~BS_TYPEMASK) | BS_AUTORADIOBUTTON;
}
TRadioButton::TRadioButton(TWindow* parent, int resourceId, TGroupBox* group, TModule* module)
    : TCheckBox(parent, resourceId, group, module) {}

// ---- edits ---------------------------------------------------------------------------------------------
TEdit::TEdit(TWindow* parent, int id, const char* text, int x, int y, int w, int h, uint textLimit, bool multiline,
             TModule* module)
    : TStatic(parent, id, text, x, y, w, h, textLimit, module) {
    // Assigned and not added to, which drops the static and group styles set by the base
    // constructors.
    Attr.Style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_LEFT | ES_AUTOHSCROLL;
    if (multiline) Attr.Style |= ES_MULTILINE | ES_AUTOVSCROLL | WS_VSCROLL | WS_HSCROLL;
}
TEdit::TEdit(TWindow* parent, int resourceId, uint textLimit, TModule* module)
    : TStatic(parent, resourceId, textLimit, module) {}

// EM_LINELENGTH wants the index of a character in the line and not the line number, so the line is
// first turned into the index of its start. A line that does not exist gives -1.
int TEdit::GetLineLength(int lineNumber) const {
    int index = GetLineIndex(lineNumber);
    if (index < 0) return -1;
    return static_cast<int>(SendMessage(EM_LINELENGTH, static_cast<WPARAM>(index)));
}

// Copies a line only if all of it fits with its terminator: a line of 10 characters needs strSize
// 11. When the line is missing or too long, the result is false and str is empty.
bool TEdit::GetLine(char* str, int strSize, int lineNumber) const {
    if (!str || strSize <= 0) return false;
    str[0] = 0;
    int len = GetLineLength(lineNumber);
    if (len < 0 || lineNumber >= GetNumLines()) return false;
    if (len >= strSize) return false;
    if (len == 0) return true;
    // EM_GETLINE reads the buffer's capacity from its first WORD and adds no terminator. The extra
    // bytes make room for that WORD even when the line has a single character.
    std::vector<char> buf(static_cast<std::size_t>(len) + sizeof(WORD) + 1, 0);
    *reinterpret_cast<WORD*>(buf.data()) = static_cast<WORD>(len + 1);
    int n = static_cast<int>(SendMessage(EM_GETLINE, static_cast<WPARAM>(lineNumber), reinterpret_cast<LPARAM>(buf.data())));
    n = std::clamp(n, 0, len);
    std::memcpy(str, buf.data(), static_cast<std::size_t>(n));
    str[n] = 0;
    return true;
}

void TEdit::GetSelection(int& startPos, int& endPos) const {
    DWORD s = 0, e = 0;
    SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
    startPos = static_cast<int>(s);
    endPos = static_cast<int>(e);
}

// The TRUE lets the user undo the deletion. An empty selection is left alone and reported as
// false.
bool TEdit::DeleteSelection() {
    int s, e;
    GetSelection(s, e);
    if (s == e) return false;
    SendMessage(EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(""));
    return true;
}

// The range goes through the selection, so the user's own selection is lost.
void TEdit::DeleteSubText(int startPos, int endPos) {
    SetSelection(startPos, endPos);
    DeleteSelection();
}

std::string TEdit::GetTextString() const {
    int n = GetWindowTextLength();
    std::string s(static_cast<std::size_t>(n) + 1, '\0');
    // The string has one more byte for the terminator and is then cut to the length really read,
    // so a failed read gives an empty string.
    int got = GetWindowText(s.data(), n + 1);
    s.resize(static_cast<std::size_t>(std::max(0, got)));
    return s;
}

namespace {
// UTF-8 to UTF-16 units, line breaks (CR LF or LF) as one '\n'.
std::u16string control_text(const std::string& s) {
    // Positions in the edit count UTF-16 units, so a character above U+FFFF takes two. U+1F600
    // less 0x10000 is 0xF600, which splits into 0xD83D and 0xDE00.
    std::u16string out;
    for (std::size_t i = 0; i < s.size();) {
        if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') {
            // Only the CR is skipped here; the LF after it is added on the next round.
            ++i;
            continue;
        }
        char32_t u = owl_internal::next_utf8(s, i);
        if (u >= 0x10000) {
            u -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (u >> 10));
            out += static_cast<char16_t>(0xDC00 + (u & 0x3FF));
        } else {
            out += static_cast<char16_t>(u);
        }
    }
    return out;
}
// Lowers the capitals of ASCII and Latin-1, where the small letter lies 32 higher: 0xC9 becomes
// 0xE9. 0xD7 is the multiplication sign and has no small form. Other scripts are compared as they
// are.
char16_t fold(char16_t c) {
    if (c >= 'A' && c <= 'Z') return static_cast<char16_t>(c + 32);
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<char16_t>(c + 32);
    return c;
}
bool word_char(char16_t c) { return (c < 128 && (std::isalnum(c) || c == '_')) || c >= 0xC0; }
}  // namespace

// Measures a text in the same units as Search, so a found position plus this length is the end of
// the match.
int TEdit::TextLength(const char* utf8) { return utf8 ? static_cast<int>(control_text(utf8).size()) : 0; }

// Returns the position of the match in UTF-16 units with a line break counted as one, or -1. Both
// texts are converted and folded the same way before they are compared.
int TEdit::Search(int startPos, const char* text, bool caseSensitive, bool wholeWord, bool up) {
    if (!text || !*text) return -1;
    std::u16string hay = control_text(GetTextString()), needle = control_text(text);
    if (!caseSensitive) {
        for (char16_t& c : hay) c = fold(c);
        for (char16_t& c : needle) c = fold(c);
    }
    // For whole words, the characters just before and just after the match must not belong to a
    // word. The ends of the text count as boundaries.
    auto ok = [&](std::size_t p) {
        if (!wholeWord) return true;
        if (p > 0 && word_char(hay[p - 1])) return false;
        std::size_t e = p + needle.size();
        return e >= hay.size() || !word_char(hay[e]);
    };
    if (startPos < 0) startPos = 0;
    if (!up) {
        for (std::size_t p = hay.find(needle, static_cast<std::size_t>(startPos)); p != std::u16string::npos;
             p = hay.find(needle, p + 1))
            if (ok(p)) return static_cast<int>(p);
    } else {
        if (static_cast<std::size_t>(startPos) < needle.size()) return -1;
        // An upward match must end at or before startPos. With startPos 10 and a text of 3 units
        // the search starts at 7, so the match covers 7 to 9 at the latest. This keeps a selected
        // match from being found again from its own start.
        std::size_t from = static_cast<std::size_t>(startPos) - needle.size();
        // After a rejected match at position 0 the search stops, because p - 1 would wrap round to
        // the largest value and start again from the end.
        for (std::size_t p = hay.rfind(needle, from); p != std::u16string::npos; p = p ? hay.rfind(needle, p - 1) : std::u16string::npos)
            if (ok(p)) return static_cast<int>(p);
    }
    return -1;
}

// ---- up-down, sliders ----------------------------------------------------------------------------------
TUpDown::TUpDown(TWindow* parent, int id, int x, int y, int w, int h, TWindow* buddy, TModule* module)
    : TControl(parent, id, nullptr, x, y, w, h, module), Buddy(buddy) {
    Attr.Style = WS_CHILD | WS_VISIBLE | UDS_ARROWKEYS;
}
TUpDown::TUpDown(TWindow* parent, int resourceId, TWindow* buddy, TModule* module)
    : TControl(parent, resourceId, module), Buddy(buddy) {}

// The buddy is connected only if its window exists by now. The stored range and position are sent
// only to a control made in code; one from a template is left as it is.
void TUpDown::SetupWindow() {
    TControl::SetupWindow();
    if (Buddy && Buddy->GetHandle()) SetBuddy(Buddy->GetHandle());
    if (!IsFlagSet(wfFromResource)) {
        SendMessage(UDM_SETRANGE32, static_cast<WPARAM>(Lower), Upper);
        SendMessage(UDM_SETPOS32, 0, Pos);
    }
}

// The values are also kept in the object, so a range set before the window exists reaches it in
// SetupWindow.
void TUpDown::SetRange(int lower, int upper) {
    Lower = lower;
    Upper = upper;
    if (HWindow) SendMessage(UDM_SETRANGE32, static_cast<WPARAM>(lower), upper);
}

void TUpDown::GetRange(int& lower, int& upper) const {
    if (!HWindow) {
        lower = Lower;
        upper = Upper;
        return;
    }
    int lo = 0, hi = 0;
    SendMessage(UDM_GETRANGE32, reinterpret_cast<WPARAM>(&lo), reinterpret_cast<LPARAM>(&hi));
    lower = lo;
    upper = hi;
}

// The old position is read from the live control, since the user may have moved it after Pos was
// last stored.
int TUpDown::SetPos(int pos) {
    int old = GetPos();
    Pos = pos;
    if (HWindow) SendMessage(UDM_SETPOS32, 0, pos);
    return old;
}

int TUpDown::GetPos() const { return HWindow ? static_cast<int>(SendMessage(UDM_GETPOS32)) : Pos; }

TSlider::TSlider(TWindow* parent, int id, int x, int y, int w, int h, TResId, TModule* module)
    : TControl(parent, id, nullptr, x, y, w, h, module) {
    Attr.Style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | TBS_AUTOTICKS;
}
TSlider::TSlider(TWindow* parent, int resourceId, TResId, TModule* module) : TControl(parent, resourceId, module) {}

void TSlider::SetupWindow() {
    TControl::SetupWindow();
    if (!IsFlagSet(wfFromResource)) {
        // TBM_SETRANGE packs both ends into 16 bits each, so a maximum of 100000 would arrive as
        // 34464. The two messages after it send the full values.
        SendMessage(TBM_SETRANGE, FALSE, MAKELPARAM(static_cast<WORD>(Min), static_cast<WORD>(Max)));
        SendMessage(TBM_SETRANGEMIN, FALSE, Min);
        SendMessage(TBM_SETRANGEMAX, FALSE, Max);
        // The position follows the range, because the control keeps a position inside the range it
        // has at that moment.
        SendMessage(TBM_SETPOS, TRUE, Pos);
        if (TicGap) SendMessage(TBM_SETTICFREQ, static_cast<WPARAM>(TicGap));
    }
}

void TSlider::SetRange(int min, int max, bool redraw) {
    Min = min;
    Max = max;
    if (HWindow) {
        // Only the second message may redraw, so the slider does not paint itself with one new end
        // and one old end.
        SendMessage(TBM_SETRANGEMIN, FALSE, min);
        SendMessage(TBM_SETRANGEMAX, redraw, max);
    }
}

void TSlider::GetRange(int& min, int& max) const {
    if (!HWindow) {
        min = Min;
        max = Max;
        return;
    }
    min = static_cast<int>(SendMessage(TBM_GETRANGEMIN));
    max = static_cast<int>(SendMessage(TBM_GETRANGEMAX));
}

void TSlider::SetPosition(int pos, bool redraw) {
    // Pos records what was last set here. Movements made by the user do not reach it.
    Pos = pos;
    if (HWindow) SendMessage(TBM_SETPOS, redraw, pos);
}

void TSlider::SetRuler(int ticGap, bool) {
    TicGap = ticGap;
    if (HWindow) SendMessage(TBM_SETTICFREQ, static_cast<WPARAM>(ticGap));
}

THSlider::THSlider(TWindow* parent, int id, int x, int y, int w, int h, TResId thumb, TModule* module)
    : TSlider(parent, id, x, y, w, h, thumb, module) {
    Attr.Style |= TBS_HORZ;
}
THSlider::THSlider(TWindow* parent, int resourceId, TResId thumb, TModule* module)
    : TSlider(parent, resourceId, thumb, module) {}

// ---- list and combo boxes --------------------------------------------------------------------------------
TListBox::TListBox(TWindow* parent, int id, int x, int y, int w, int h, TModule* module)
    : TControl(parent, id, nullptr, x, y, w, h, module) {
    Attr.Style |= LBS_NOTIFY | WS_VSCROLL | WS_BORDER;
}
TListBox::TListBox(TWindow* parent, int resourceId, TModule* module) : TControl(parent, resourceId, module) {}

// List and combo boxes share the methods below but use different message numbers, so each call
// asks the object's real type which set to send.
bool TListBox::IsCombo() const { return dynamic_cast<const TComboBox*>(this) != nullptr; }

int TListBox::AddString(const char* str) {
    return static_cast<int>(SendMessage(IsCombo() ? CB_ADDSTRING : LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(str)));
}
int TListBox::InsertString(const char* str, int index) {
    return static_cast<int>(SendMessage(IsCombo() ? CB_INSERTSTRING : LB_INSERTSTRING, static_cast<WPARAM>(index),
                                        reinterpret_cast<LPARAM>(str)));
}
int TListBox::DeleteString(int index) {
    return static_cast<int>(SendMessage(IsCombo() ? CB_DELETESTRING : LB_DELETESTRING, static_cast<WPARAM>(index)));
}
void TListBox::ClearList() { SendMessage(IsCombo() ? CB_RESETCONTENT : LB_RESETCONTENT); }
int TListBox::GetCount() const { return static_cast<int>(SendMessage(IsCombo() ? CB_GETCOUNT : LB_GETCOUNT)); }
int TListBox::GetSelIndex() const { return static_cast<int>(SendMessage(IsCombo() ? CB_GETCURSEL : LB_GETCURSEL)); }
int TListBox::SetSelIndex(int index) {
    return static_cast<int>(SendMessage(IsCombo() ? CB_SETCURSEL : LB_SETCURSEL, static_cast<WPARAM>(index)));
}
int TListBox::GetStringLen(int index) const {
    return static_cast<int>(SendMessage(IsCombo() ? CB_GETLBTEXTLEN : LB_GETTEXTLEN, static_cast<WPARAM>(index)));
}
// The caller's buffer must hold GetStringLen(index) + 1 characters, as the message carries no
// size.
int TListBox::GetString(char* str, int index) const {
    return static_cast<int>(SendMessage(IsCombo() ? CB_GETLBTEXT : LB_GETTEXT, static_cast<WPARAM>(index),
                                        reinterpret_cast<LPARAM>(str)));
}
// The text is first read whole into a buffer of its own, because the control cannot be told a
// limit, and is then cut to fit. An item of 12 characters with maxChars 8 gives 7 characters and a
// terminator, and the result is 7. No selection gives -1.
int TListBox::GetSelString(char* str, int maxChars) const {
    if (!str || maxChars <= 0) return -1;
    int i = GetSelIndex();
    if (i < 0) return -1;
    int len = GetStringLen(i);
    if (len < 0) return -1;
    std::string buf(static_cast<std::size_t>(len) + 1, '\0');
    GetString(buf.data(), i);
    int n = std::min(len, maxChars - 1);
    std::memcpy(str, buf.data(), static_cast<std::size_t>(n));
    str[n] = 0;
    return n;
}
int TListBox::FindString(const char* find, int indexStart) const {
    return static_cast<int>(SendMessage(IsCombo() ? CB_FINDSTRING : LB_FINDSTRING, static_cast<WPARAM>(indexStart),
                                        reinterpret_cast<LPARAM>(find)));
}

TComboBox::TComboBox(TWindow* parent, int id, int x, int y, int w, int h, uint style, uint textLimit, TModule* module)
    : TListBox(parent, id, x, y, w, h, module), TextLimit(textLimit) {
    // The list box styles from the base must not remain, since the same bits mean other things
    // here: LBS_NOTIFY has the value of CBS_SIMPLE and would turn a drop-down combo into a
    // drop-down list.
    Attr.Style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | style;
}
TComboBox::TComboBox(TWindow* parent, int resourceId, uint textLimit, TModule* module)
    : TListBox(parent, resourceId, module), TextLimit(textLimit) {}

// ---- tooltips ---------------------------------------------------------------------------------------------
TToolInfo::TToolInfo() : TOOLINFO{} { cbSize = sizeof(TOOLINFO); }

// A tool that is a rectangle inside a window. TTF_SUBCLASS lets the tooltip watch the window's
// mouse messages itself, so nobody has to relay them.
TToolInfo::TToolInfo(HWND window, const TRect& rect, uint toolId, const char* text) : TOOLINFO{} {
    cbSize = sizeof(TOOLINFO);
    hwnd = window;
    uId = toolId;
    this->rect = rect;
    uFlags = TTF_SUBCLASS;
    // LPSTR_TEXTCALLBACK is a marker and not an address, so it must be recognised before the text
    // is read. Any other text is copied into Text, and lpszText stays valid only while that string
    // lives unchanged.
    if (text == LPSTR_TEXTCALLBACK) lpszText = LPSTR_TEXTCALLBACK;
    else {
        Text = text ? text : "";
        lpszText = Text.data();
    }
}

TToolInfo::TToolInfo(HWND window, HWND control, const char* text) : TOOLINFO{} {
    cbSize = sizeof(TOOLINFO);
    hwnd = window;
    // With TTF_IDISHWND the id is a window handle and the tool is the whole control, so no
    // rectangle is set.
    uId = reinterpret_cast<UINT_PTR>(control);
    uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    if (text == LPSTR_TEXTCALLBACK) lpszText = LPSTR_TEXTCALLBACK;
    else {
        Text = text ? text : "";
        lpszText = Text.data();
    }
}

TTooltip::TTooltip(TWindow* parent, bool alwaysTip, TModule* module) : TWindow(parent, nullptr, module) {
    Attr.Style = WS_POPUP | (alwaysTip ? TTS_ALWAYSTIP : 0);
    Attr.X = Attr.Y = Attr.W = Attr.H = 0;
}

// Creates the system tooltip class directly. Its procedure is recorded but not replaced, unlike
// that of a control taken from a template.
bool TTooltip::PerformCreate() {
    HWND owner = Parent ? Parent->GetHandle() : nullptr;
    HWND h = ::CreateWindowEx(0, TOOLTIPS_CLASS, nullptr, Attr.Style, 0, 0, 0, 0, owner, nullptr,
                              GetModule() ? GetModule()->GetInstance() : nullptr, nullptr);
    if (!h) return false;
    AttachHandle(h);
    DefaultProc = reinterpret_cast<WNDPROC>(GetWindowLong(h, GWL_WNDPROC));
    return true;
}

bool TTooltip::AddTool(const TToolInfo& ti) {
    if (!HWindow) return false;
    // The text is copied by the control; a tool info may be a temporary.
    return SendMessage(TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(static_cast<const TOOLINFO*>(&ti))) != 0;
}

// ---- button bitmaps -----------------------------------------------------------------------------------------
namespace {
// Loads a bitmap and repaints the pixels of colour from in the current button face colour. If the
// colours agree already, or the pixels cannot be read, the bitmap comes back as loaded. Null means
// that the resource was not found.
HBITMAP face_bitmap(HINSTANCE inst, LPCSTR id, COLORREF from) {
    HBITMAP src = ::LoadBitmap(inst, id);
    if (!src) return nullptr;
    COLORREF to = ::GetSysColor(COLOR_BTNFACE);
    if (to == from) return src;
    BITMAP bm{};
    ::GetObject(src, sizeof bm, &bm);
    if (bm.bmWidth <= 0 || bm.bmHeight <= 0) return src;
    // All pixels in one pass, top row first, 32 bits each.
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = bm.bmWidth;
    // A negative height asks for the rows from top to bottom. At 32 bits a pixel the rows need no
    // padding, so width times height elements hold the whole picture.
    info.bmiHeader.biHeight = -bm.bmHeight;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    std::vector<RGBQUAD> pixels(static_cast<std::size_t>(bm.bmWidth) * static_cast<std::size_t>(bm.bmHeight));
    const UINT rows = static_cast<UINT>(bm.bmHeight);
    HDC screen = ::GetDC(nullptr);
    if (::GetDIBits(screen, src, 0, rows, pixels.data(), &info, DIB_RGB_COLORS) == bm.bmHeight) {
        bool changed = false;
        for (RGBQUAD& q : pixels)
            if (RGB(q.rgbRed, q.rgbGreen, q.rgbBlue) == from) {
                // RGBQUAD stores blue first, hence the reversed order.
                q = RGBQUAD{GetBValue(to), GetGValue(to), GetRValue(to), 0};
                changed = true;
            }
        // An image without the colour is not written back, which saves a second conversion.
        if (changed) ::SetDIBits(screen, src, 0, rows, pixels.data(), &info, DIB_RGB_COLORS);
    }
    ::ReleaseDC(nullptr, screen);
    return src;
}
}  // namespace

TColor TBtnBitmap::DefaultFaceColor = TColor::LtGray;

// Without a module the instance is null, and LoadBitmap then looks among the system's own bitmaps.
TBtnBitmap::TBtnBitmap(TModule* module, TResId resId, const TColor& faceColor)
    : TBitmap(face_bitmap(module ? module->GetInstance() : nullptr, resId, faceColor.GetValue()), AutoDelete) {}
TBtnBitmap::TBtnBitmap(HINSTANCE instance, TResId resId, const TColor& faceColor)
    : TBitmap(face_bitmap(instance, resId, faceColor.GetValue()), AutoDelete) {}

// ---- tree window ----------------------------------------------------------------------------------------------
namespace {
// The in-place edit of a label: Return takes the text, Escape drops it,
// leaving the edit takes it too.
class TTreeLabelEdit : public TEdit {
public:
    explicit TTreeLabelEdit(TTreeWindow* tree) : TEdit(tree, 0, "", 0, 0, 0, 0), Tree(tree) {
        Attr.Style = WS_CHILD | WS_BORDER | ES_LEFT | ES_AUTOHSCROLL;  // hidden until an edit opens
        // The tree does not create this edit along with its other children. BeginEdit creates it
        // when a label is first edited.
        ClearFlag(wfAutoCreate);
    }
    // Set to null by the tree's destructor, so every handler has to test it before calling back.
    TTreeWindow* Tree;
    void EvKeyDown(uint key, uint repeatCount, uint flags) override {
        if (Tree && (key == VK_RETURN || key == VK_ESCAPE)) {
            Tree->EndEditLabelNow(key == VK_ESCAPE);  // may delete the tree and this edit
            return;
        }
        TEdit::EvKeyDown(key, repeatCount, flags);
    }
    void EvKillFocus(HWND next) override {
        TEdit::EvKillFocus(next);
        // The base handler may have destroyed this edit, so IsAlive must be tested before the
        // member Tree is read. When the focus is lost because DropEdit hides the edit, Editing is
        // already -1 and the call does nothing.
        if (IsAlive(this) && Tree) Tree->EndEditLabelNow(false);
    }
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override {
        // Return and Escape belong to the edit, not to a dialog around the tree.
        if (msg == WM_GETDLGCODE) return DefaultProcessing() | DLGC_WANTALLKEYS;
        return TEdit::WindowProc(msg, wp, lp);
    }
};
}  // namespace

TTreeWindow::~TTreeWindow() {
    // The edit goes with the tree's children; it must not call back.
    if (Editor && IsAlive(Editor)) static_cast<TTreeLabelEdit*>(Editor)->Tree = nullptr;
    Editing = PendingEdit = -1;
}

TTreeWindow::TTreeWindow(TWindow* parent, int id, int x, int y, int w, int h, uint style, TModule* module)
    : TWindow(parent, nullptr, module) {
    Attr.Style = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | style;
    Attr.Id = id;
    Attr.X = x;
    Attr.Y = y;
    Attr.W = w;
    Attr.H = h;
    // Item 0 is an invisible root that is always there. It is expanded so that the top-level items
    // show, and the real items start at index 1.
    Items.push_back(Item{});
    Items[0].Expanded = true;
    SetBkgndColor(TColor::White);
}

TTreeWindow::TTreeWindow(TWindow* parent, int resourceId, TModule* module) : TTreeWindow(parent, resourceId, 0, 0, 0, 0, 0, module) {
    // The window class must exist before the dialog template is created, so it is registered here,
    // in the constructor, and not when the window is bound.
    SetFlag(wfFromResource);
    RegisterClass();
}

namespace {
// A template's tree reaches its object once the object has bound the window.
LRESULT CALLBACK TreeClassProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    TWindow* w = TWindow::GetWindowPtr(h);
    if (!w) return ::DefWindowProc(h, msg, wp, lp);
    return owl_internal::dispatch_to(w, h, msg, wp, lp, false, nullptr);
}
}  // namespace

void TTreeWindow::RegisterClass() {
    static bool done = false;
    if (done) return;
    win32::ensure_application();
    WNDCLASS wc{};
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = &TreeClassProc;
    wc.hCursor = ::LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = WC_TREEVIEW;
    // Only a success is remembered, so a failed registration is tried again by the next tree.
    done = ::RegisterClass(&wc) != 0;
}

bool TTreeWindow::PerformCreate() {
    if (!IsFlagSet(wfFromResource)) return TWindow::PerformCreate();
    HWND h = Parent && Parent->GetHandle() ? ::GetDlgItem(Parent->GetHandle(), Attr.Id) : nullptr;
    // A window that already belongs to another object is refused, since two objects would then
    // answer for one handle.
    if (!h || TWindow::GetWindowPtr(h)) return false;
    AttachHandle(h);
    // The template decides the real style, so it is copied back over the constructor's guess.
    Attr.Style = GetStyle();
    return true;
}

// A node is only a tree pointer and an index, and it may outlive its item, so the other node
// methods test this first. DeleteAllItems makes the indices start again at 1, so nodes from before
// it must not be kept.
bool TTreeNode::IsValid() const {
    return Tree && Item >= 0 && Item < static_cast<int>(Tree->Items.size()) && Tree->Items[static_cast<std::size_t>(Item)].Alive;
}

TTreeNode TTreeNode::AddChild(const char* text) const {
    if (!IsValid()) return {};
    TTreeWindow::Item it;
    it.Text = text ? text : "";
    it.Parent = Item;
    // Items are only appended, so existing indices stay good. The parent is looked up again by
    // index afterwards, as the push may have moved the whole array.
    Tree->Items.push_back(it);
    int id = static_cast<int>(Tree->Items.size()) - 1;
    Tree->Items[static_cast<std::size_t>(Item)].Kids.push_back(id);
    Tree->Invalidate();
    return TTreeNode(*Tree, id);
}

TTreeNode TTreeNode::GetParent() const {
    if (!IsValid() || Item == 0) return {};
    return TTreeNode(*Tree, Tree->Items[static_cast<std::size_t>(Item)].Parent);
}

// Deleted items stay in their parent's list with Alive cleared, so the first living one is
// searched for.
TTreeNode TTreeNode::GetFirstChild() const {
    if (!IsValid()) return {};
    for (int k : Tree->Items[static_cast<std::size_t>(Item)].Kids)
        if (Tree->Items[static_cast<std::size_t>(k)].Alive) return TTreeNode(*Tree, k);
    return {};
}

// The root has no parent and therefore no sibling. AddChild puts each item into its parent's list,
// so the find always succeeds and the step past it is valid.
TTreeNode TTreeNode::GetNextSibling() const {
    TTreeNode p = GetParent();
    if (!p.IsValid()) return {};
    auto& kids = Tree->Items[static_cast<std::size_t>(p.Item)].Kids;
    auto it = std::find(kids.begin(), kids.end(), Item);
    for (++it; it != kids.end(); ++it)
        if (Tree->Items[static_cast<std::size_t>(*it)].Alive) return TTreeNode(*Tree, *it);
    return {};
}

bool TTreeNode::ExpandItem(bool expand) const {
    if (!IsValid()) return false;
    Tree->Items[static_cast<std::size_t>(Item)].Expanded = expand;
    Tree->Invalidate();
    return true;
}

bool TTreeNode::IsExpanded() const { return IsValid() && Tree->Items[static_cast<std::size_t>(Item)].Expanded; }

// Copies as much as fits: a text of 10 bytes with size 6 gives 5 and a terminator, and still
// returns true.
bool TTreeNode::GetText(char* text, int size) const {
    if (!IsValid() || !text || size <= 0) return false;
    const std::string& t = Tree->Items[static_cast<std::size_t>(Item)].Text;
    std::size_t n = std::min(t.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(text, t.data(), n);
    text[n] = 0;
    return true;
}

std::string TTreeNode::GetText() const { return IsValid() ? Tree->Items[static_cast<std::size_t>(Item)].Text : std::string(); }

bool TTreeNode::SetText(const char* text) const {
    if (!IsValid()) return false;
    Tree->Items[static_cast<std::size_t>(Item)].Text = text ? text : "";
    Tree->Invalidate();
    return true;
}

// The root is never shown and so cannot be selected. Action 0 tells the parent that the change
// came from neither mouse nor keyboard.
bool TTreeNode::SelectItem() const {
    if (!IsValid() || Item == 0) return false;
    Tree->Select(Item, 0);
    return true;
}

// Marks the item and everything below it as dead but leaves the entries in place, so the indices
// held by other nodes still name the same items. The stack replaces recursion, so a deep tree does
// not use up the call stack.
bool TTreeNode::Delete() const {
    if (!IsValid() || Item == 0) return false;
    std::vector<int> stack{Item};
    while (!stack.empty()) {
        int i = stack.back();
        stack.pop_back();
        auto& it = Tree->Items[static_cast<std::size_t>(i)];
        it.Alive = false;
        // The selection is dropped without TVN_SELCHANGED; the parent is not told.
        if (Tree->Selected == i) Tree->Selected = -1;
        if (Tree->PendingEdit == i) Tree->PendingEdit = -1;
        // The edit closes without TVN_ENDLABELEDIT, as there is no item left to take the text.
        if (Tree->Editing == i) Tree->DropEdit();
        for (int k : it.Kids) stack.push_back(k);
    }
    Tree->Invalidate();
    return true;
}

HWND TTreeNode::EditLabel() const { return IsValid() && Item != 0 ? Tree->BeginEdit(Item) : nullptr; }

TTreeNode TTreeWindow::GetSelection() { return Selected > 0 ? TTreeNode(*this, Selected) : TTreeNode(); }

bool TTreeWindow::DeleteAllItems() {
    // The edit is closed first, while the item it belongs to still exists.
    if (Editing >= 0) DropEdit();
    PendingEdit = -1;
    // Keeps only the root, which the rest of the class expects at index 0.
    Items.resize(1);
    Items[0].Kids.clear();
    Selected = -1;
    Invalidate();
    return true;
}

int TTreeWindow::GetCount() const {
    int n = 0;
    // Counts from 1 to leave out the root. Items under a collapsed parent count too.
    for (std::size_t i = 1; i < Items.size(); ++i) n += Items[i].Alive ? 1 : 0;
    return n;
}

// Lists the shown items from top to bottom as pairs of index and depth; painting, mouse hits,
// arrow keys and the placing of the edit all rely on this order. A top-level item has depth 0 and
// its child depth 1. The children of a collapsed item are left out.
void TTreeWindow::Visible(int item, int depth, std::vector<std::pair<int, int>>& out) const {
    const Item& it = Items[static_cast<std::size_t>(item)];
    if (item != 0) out.push_back({item, depth});
    if (!it.Expanded) return;
    for (int k : it.Kids)
        if (Items[static_cast<std::size_t>(k)].Alive) Visible(k, item == 0 ? 0 : depth + 1, out);
}

void TTreeWindow::Paint(TDC& dc, bool, TRect&) {
    std::vector<std::pair<int, int>> rows;
    Visible(0, 0, rows);
    dc.SetBkMode(TRANSPARENT);
    TRect client = GetClientRect();
    for (std::size_t r = 0; r < rows.size(); ++r) {
        int y = static_cast<int>(r) * RowHeight;
        TRect line(0, y, client.Width(), y + RowHeight);
        const bool sel = rows[r].first == Selected;
        if (sel) {
            TBrush b{TColor(::GetSysColor(COLOR_HIGHLIGHT))};
            dc.FillRect(line, b);
        }
        dc.SetTextColor(TColor(::GetSysColor(sel ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT)));
        const Item& it = Items[static_cast<std::size_t>(rows[r].first)];
        // Each level moves the text 16 pixels to the right, so depth 2 starts at x = 36.
        dc.TextOut(4 + rows[r].second * 16, y + 1, it.Text.c_str());
    }
}

// Changes the selection and tells the parent with TVN_SELCHANGED. Selecting the same item again
// sends nothing. The message is handled before this returns, and the parent may delete the tree
// meanwhile, so no member is used after it and callers test IsAlive.
void TTreeWindow::Select(int item, UINT action) {
    if (item == Selected) return;
    int old = Selected;
    Selected = item;
    Invalidate();
    if (!Parent || !Parent->GetHandle()) return;
    TTwNotify n{};
    n.hdr.hwndFrom = HWindow;
    n.hdr.idFrom = static_cast<UINT_PTR>(GetId());
    n.hdr.code = TVN_SELCHANGED;
    n.action = action;
    n.itemOld = reinterpret_cast<void*>(static_cast<std::intptr_t>(old));
    n.itemNew = reinterpret_cast<void*>(static_cast<std::intptr_t>(item));
    ::SendMessage(Parent->GetHandle(), WM_NOTIFY, static_cast<WPARAM>(GetId()), reinterpret_cast<LPARAM>(&n));
}

// Gives the item under a point or -1. A y of 2 * RowHeight + 3 falls in row 2, the third one
// shown.
int TTreeWindow::ItemAt(const TPoint& point) const {
    // Division rounds towards zero, so without this test a point just above the window would hit
    // the first row.
    if (point.y < 0) return -1;
    std::vector<std::pair<int, int>> rows;
    Visible(0, 0, rows);
    const std::size_t r = static_cast<std::size_t>(point.y / RowHeight);
    return r < rows.size() ? rows[r].first : -1;
}

// Labels can be edited only if the window has TVS_EDITLABELS. The root is excluded, and so are
// deleted items.
bool TTreeWindow::Editable(int item) const {
    return HWindow && (GetStyle() & TVS_EDITLABELS) && item > 0 && item < static_cast<int>(Items.size()) &&
           Items[static_cast<std::size_t>(item)].Alive;
}

void TTreeWindow::EvLButtonDown(uint, TPoint& point) {
    const int item = ItemAt(point);
    // Must be worked out before Select, after which every clicked item would look like the one
    // selected before.
    const bool again = item > 0 && item == Selected;
    SetFocus();  // ends an edit in progress
    if (!IsAlive(this)) return;
    if (item > 0) Select(item, 1);
    // The parent may delete the tree while it handles the selection message.
    if (!IsAlive(this)) return;
    // A second click on the selected item opens its edit, unless it turns
    // out to be a double click.
    if (again && Editable(item)) {
        PendingEdit = item;
        // Waiting for the double-click time leaves EvLButtonDblClk the chance to cancel the edit.
        SetTimer(EditTimerId, ::GetDoubleClickTime());
    }
}

// The first click of the pair may have scheduled an edit. It is cancelled here, and the item opens
// or closes instead.
void TTreeWindow::EvLButtonDblClk(uint, TPoint& point) {
    if (PendingEdit >= 0) {
        KillTimer(EditTimerId);
        PendingEdit = -1;
    }
    const int item = ItemAt(point);
    if (item > 0) {
        auto& it = Items[static_cast<std::size_t>(item)];
        it.Expanded = !it.Expanded;
        Invalidate();
    }
}

void TTreeWindow::EvTimer(uint timerId) {
    if (timerId != EditTimerId) {
        TWindow::EvTimer(timerId);
        return;
    }
    // The timer would repeat, so it is stopped on its first tick. The edit opens only if the
    // selection has not moved in the meantime.
    KillTimer(EditTimerId);
    const int item = PendingEdit;
    PendingEdit = -1;
    if (item > 0 && item == Selected) BeginEdit(item);
}

void TTreeWindow::EvKeyDown(uint key, uint, uint) {
    if (key == VK_F2) {
        if (Selected > 0) BeginEdit(Selected);
        return;
    }
    std::vector<std::pair<int, int>> rows;
    Visible(0, 0, rows);
    if (rows.empty()) return;
    // Without a visible selection cur stays -1: Down then picks row 0 and Up does nothing.
    int cur = -1;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].first == Selected) cur = static_cast<int>(i);
    if (key == VK_DOWN && cur + 1 < static_cast<int>(rows.size())) Select(rows[static_cast<std::size_t>(cur + 1)].first, 2);
    else if (key == VK_UP && cur > 0) Select(rows[static_cast<std::size_t>(cur - 1)].first, 2);
}

TEdit* TTreeWindow::GetEditControl() const { return Editing >= 0 ? Editor : nullptr; }

// Sends a label notification and returns the parent's answer. For TVN_BEGINLABELEDIT nonzero
// refuses the edit, for TVN_ENDLABELEDIT nonzero accepts the text. Without a parent window the
// answer is 0, so an edit opens but its text is not taken.
LRESULT TTreeWindow::NotifyEdit(UINT code, int item, char* text, int textMax) {
    if (!Parent || !Parent->GetHandle()) return 0;
    TTwDispInfoNotify n{};
    n.hdr.hwndFrom = HWindow;
    n.hdr.idFrom = static_cast<UINT_PTR>(GetId());
    n.hdr.code = code;
    n.item.mask = TVIF_TEXT | TVIF_HANDLE;
    n.item.hItem = reinterpret_cast<void*>(static_cast<std::intptr_t>(item));
    n.item.pszText = text;
    n.item.cchTextMax = textMax;
    return ::SendMessage(Parent->GetHandle(), WM_NOTIFY, static_cast<WPARAM>(GetId()), reinterpret_cast<LPARAM>(&n));
}

// Opens the label edit over the item's row and returns its handle, or null if the edit did not
// open. Many steps call out to the parent or to focus handlers, which may delete the tree or the
// item, so the state is tested again after them.
HWND TTreeWindow::BeginEdit(int item) {
    if (!Editable(item)) return nullptr;
    if (Editing >= 0) {
        // An edit still open is ended first and its text offered to the parent, as there is only
        // one editor for the whole tree.
        EndEditLabelNow(false);
        if (!IsAlive(this) || !Editable(item)) return nullptr;
    }
    if (PendingEdit >= 0) {
        KillTimer(EditTimerId);
        PendingEdit = -1;
    }
    // The row must show: its ancestors open.
    for (int p = Items[static_cast<std::size_t>(item)].Parent; p > 0; p = Items[static_cast<std::size_t>(p)].Parent)
        Items[static_cast<std::size_t>(p)].Expanded = true;
    // The editor is made once and then used again. If its window cannot be created, the object is
    // deleted so that the next call starts afresh.
    if (!Editor || !IsAlive(Editor)) {
        Editor = new TTreeLabelEdit(this);
        if (!Editor->Create()) {
            delete Editor;
            Editor = nullptr;
            return nullptr;
        }
    }
    std::vector<std::pair<int, int>> rows;
    Visible(0, 0, rows);
    int row = 0, depth = 0;
    for (std::size_t r = 0; r < rows.size(); ++r)
        if (rows[r].first == item) {
            row = static_cast<int>(r);
            depth = rows[r].second;
        }
    const TRect client = GetClientRect();
    // Two pixels left of where Paint puts the text, to allow for the edit's border: depth 1 gives
    // 18 against 20. The width never falls below 16, even in a narrow tree.
    const int x = 2 + depth * 16;
    Editor->MoveWindow(x, row * RowHeight, std::max(client.Width() - x, 16), RowHeight + 2, false);
    const std::string text = Items[static_cast<std::size_t>(item)].Text;
    Editor->SetText(text.c_str());
    // The parent may refuse, or shape the edit (GetEditControl) while asked.
    Editing = item;
    // The parent gets a writable copy, so whatever it does to the buffer leaves the item's own
    // text alone.
    std::vector<char> buf(text.begin(), text.end());
    buf.push_back(0);
    const LRESULT refused = NotifyEdit(TVN_BEGINLABELEDIT, item, buf.data(), static_cast<int>(buf.size()));
    if (!IsAlive(this)) return nullptr;
    if (refused || Editing != item || !Editable(item) || !IsAlive(Editor)) {
        // Cleared only if it still names this item, because the parent may have started another
        // edit while it was asked.
        if (Editing == item) Editing = -1;
        return nullptr;
    }
    // Selects the whole label, so that typing replaces it.
    Editor->SetSelection(0, -1);
    Editor->ShowWindow(SW_SHOW);
    Editor->SetFocus();
    Invalidate();
    // Taking the focus runs handlers too, which may have closed the edit again.
    return IsAlive(this) && Editing == item ? Editor->GetHandle() : nullptr;
}

void TTreeWindow::DropEdit() {
    // Cleared before the edit is hidden: hiding it takes the focus away, and EvKillFocus would
    // otherwise come back through EndEditLabelNow and end the same edit twice.
    Editing = -1;
    if (Editor && IsAlive(Editor) && Editor->GetHandle()) {
        const bool focused = ::GetFocus() == Editor->GetHandle();
        Editor->ShowWindow(SW_HIDE);
        // The focus returns to the tree only if the edit had it, so a click into another window is
        // not undone.
        if (focused && IsAlive(this)) SetFocus();
    }
}

// Closes the edit and reports the result to the parent; false means that no edit was open. A
// cancelled edit is reported with a null text, as the tree view protocol has it.
bool TTreeWindow::EndEditLabelNow(bool cancel) {
    if (Editing < 0 || !Editor || !IsAlive(Editor)) return false;
    const int item = Editing;
    // Item and text are saved first, because DropEdit resets Editing and may lead to the editor's
    // destruction.
    std::string text = Editor->GetTextString();
    DropEdit();
    if (!IsAlive(this)) return true;
    std::vector<char> buf(text.begin(), text.end());
    buf.push_back(0);
    const LRESULT taken = NotifyEdit(TVN_ENDLABELEDIT, item, cancel ? nullptr : buf.data(),
                                     cancel ? 0 : static_cast<int>(buf.size()));
    if (!IsAlive(this)) return true;
    // The parent may have deleted items while it was asked, so the index is tested again. The text
    // is read from buf, so changes the parent made in the buffer are kept.
    if (!cancel && taken && item < static_cast<int>(Items.size()) && Items[static_cast<std::size_t>(item)].Alive)
        Items[static_cast<std::size_t>(item)].Text = buf.data();
    Invalidate();
    return true;
}
