// Scripted seams of the window system.
#include "testkit/window_scripts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "testkit/window_input.h"
#include "win32/window_testing.h"

namespace testkit {
namespace {

// Reads a window's text whole. The buffer has one byte more than the reported length for the
// terminator, and the cut to strlen() drops it along with whatever was not filled.
std::string text_of(HWND h) {
    int n = GetWindowTextLength(h);
    std::string s(static_cast<std::size_t>(n) + 1, '\0');
    GetWindowText(h, s.data(), n + 1);
    s.resize(std::strlen(s.c_str()));
    return s;
}

std::string class_of(HWND h) {
    char buf[64];
    GetClassName(h, buf, sizeof buf);
    return buf;
}

bool same(const std::string& a, const char* b) { return QString::fromStdString(a).compare(b, Qt::CaseInsensitive) == 0; }

// Fails the test when the control is missing but still returns, so callers must check for null.
HWND item(HWND dlg, int id) {
    HWND h = GetDlgItem(dlg, id);
    if (!h) ADD_FAILURE() << "dialog has no control " << id;
    return h;
}

}  // namespace

// ---- modal dialogs -----------------------------------------------------------------------------
ScriptedDialogs::ScriptedDialogs() { previous_ = win32::set_modal_dialog_hook(this); }
ScriptedDialogs::~ScriptedDialogs() {
    win32::set_modal_dialog_hook(previous_);
    if (!allow_unused_ && !queue_.empty()) ADD_FAILURE() << queue_.size() << " scripted dialog step(s) were never used";
}

// Queues one action for one modal dialog. The order of the calls must be the order in which the
// dialogs open.
ScriptedDialogs& ScriptedDialogs::then(DialogAction action) {
    queue_.push_back(std::move(action));
    return *this;
}

ScriptedDialogs& ScriptedDialogs::press(int id) {
    return then([id](HWND dlg) { press_button(dlg, id); });
}

// Takes the place of the user for one modal dialog: runs the next queued action on it and returns
// the result it ended with. An unscripted dialog, or one the action leaves open, fails the test
// and returns IDCANCEL, so the caller goes on and does not wait for input.
INT_PTR ScriptedDialogs::run(HWND dlg) {
    pump();
    // The caption is read before the action, since the window may be gone after it.
    DialogRecord rec{dlg, text_of(dlg), IDCANCEL, false};
    if (queue_.empty()) {
        ADD_FAILURE() << "unscripted modal dialog \"" << rec.caption << "\"";
        rec.left_open = true;
        record_.push_back(rec);
        return IDCANCEL;
    }
    DialogAction a = std::move(queue_.front());
    // Removed before it runs, so that a dialog opened by the action takes the next entry. That
    // inner dialog is also recorded first, as this record is added only at the end.
    queue_.pop_front();
    a(dlg);
    pump();
    INT_PTR result = IDCANCEL;
    // A dialog destroyed without having ended is not reported as left open; its result stays
    // IDCANCEL.
    if (win32::dialog_ended(dlg, &result)) {
        rec.result = result;
    } else if (IsWindow(dlg)) {
        ADD_FAILURE() << "modal dialog \"" << rec.caption << "\" was left open";
        rec.left_open = true;
    }
    record_.push_back(rec);
    return rec.result;
}

void press_button(HWND dlg, int id) {
    HWND b = item(dlg, id);
    if (!b) return;
    // The click is sent straight to a widget, so a button that a user could not press has to be
    // ruled out here.
    if (!IsWindowVisible(b) || !IsWindowEnabled(b)) {
        ADD_FAILURE() << "button " << id << " cannot be pressed (hidden or disabled)";
        return;
    }
    click(b);
}

void set_item_text(HWND dlg, int id, const std::string& text) {
    HWND h = item(dlg, id);
    if (!h) return;
    std::string cls = class_of(h);
    if (same(cls, "EDIT")) {
        SetFocus(h);
        // Selects the whole text, so that what is typed replaces it. Typing an empty string would
        // send no key and leave the old text, hence the Delete key in that case.
        SendMessage(h, EM_SETSEL, 0, -1);
        if (text.empty()) key(h, VK_DELETE);
        else type_text(h, text);
    } else {
        // Controls other than edit fields are given their text directly, without any keystrokes.
        SetWindowText(h, text.c_str());
    }
    pump();
}

std::string item_text(HWND dlg, int id) {
    // Uses GetDlgItem() and not item(): a missing control gives an empty string here without
    // failing the test.
    HWND h = GetDlgItem(dlg, id);
    return h ? text_of(h) : std::string();
}

void choose_item(HWND dlg, int id, int index) {
    HWND h = item(dlg, id);
    if (!h) return;
    SendMessage(h, win32::testing::kLayerUserSelect, static_cast<WPARAM>(index), 0);
    pump();
}

void step_updown(HWND dlg, int id, int direction) {
    HWND h = item(dlg, id);
    if (!h) return;
    RECT rc;
    GetClientRect(h, &rc);
    bool horz = (GetWindowLong(h, GWL_STYLE) & UDS_HORZ) != 0;
    // Clicks the middle of one of the two arrow halves. In a vertical control 20 wide and 40 high,
    // a positive direction clicks (10, 10) and any other (10, 30); in a horizontal one, positive
    // is the right half.
    if (horz) click(h, direction > 0 ? rc.right * 3 / 4 : rc.right / 4, rc.bottom / 2);
    else click(h, rc.right / 2, direction > 0 ? rc.bottom / 4 : rc.bottom * 3 / 4);
}

// Acts out a scroll in two parts: a trackbar is first moved to where the code takes it, then the
// dialog gets the scroll message that the control would have sent to it.
void scroll_item(HWND dlg, int id, int code, int pos) {
    HWND h = item(dlg, id);
    if (!h) return;
    std::string cls = class_of(h);
    DWORD style = static_cast<DWORD>(GetWindowLong(h, GWL_STYLE));
    bool vert;
    if (same(cls, TRACKBAR_CLASS)) {
        vert = (style & TBS_VERT) != 0;
        int p = static_cast<int>(SendMessage(h, TBM_GETPOS, 0, 0));
        int lo = static_cast<int>(SendMessage(h, TBM_GETRANGEMIN, 0, 0));
        int hi = static_cast<int>(SendMessage(h, TBM_GETRANGEMAX, 0, 0));
        int line = static_cast<int>(SendMessage(h, TBM_GETLINESIZE, 0, 0));
        int page = static_cast<int>(SendMessage(h, TBM_GETPAGESIZE, 0, 0));
        switch (code) {
        case TB_LINEUP: p -= line; break;
        case TB_LINEDOWN: p += line; break;
        case TB_PAGEUP: p -= page; break;
        case TB_PAGEDOWN: p += page; break;
        case TB_TOP: p = lo; break;
        case TB_BOTTOM: p = hi; break;
        case TB_THUMBTRACK:
        case TB_THUMBPOSITION: p = pos; break;
        default: break;
        }
        // Keeps the position in the control's range: with a range of 0 to 100 and a page of 10, a
        // page down from 95 gives 105 and ends at 100.
        p = std::clamp(p, lo, hi);
        SendMessage(h, TBM_SETPOS, TRUE, p);
        // The thumb codes carry the position in the message, so the dialog must be told the
        // clamped one that the control now has.
        if (code == TB_THUMBTRACK || code == TB_THUMBPOSITION) pos = p;
    } else {
        // A control that is not a trackbar is not moved here; the dialog's own handler has to set
        // the new position.
        vert = (style & SBS_VERT) != 0;
    }
    // The code and the position share one WPARAM, so only the low 16 bits of pos get through.
    SendMessage(dlg, vert ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(static_cast<WORD>(code), static_cast<WORD>(pos)),
                reinterpret_cast<LPARAM>(h));
    pump();
}

// ---- the driver ---------------------------------------------------------------------------------
DriverStep click_step(int id) { return DriverStep{DriverStep::Click, id, {}, 0, 0}; }
// In these steps the `value` slot depends on the kind: a scroll code, a check state, an index or a
// direction. Only scroll steps use `pos`.
DriverStep text_step(int id, std::string text) { return DriverStep{DriverStep::Text, id, std::move(text), 0, 0}; }
DriverStep scroll_step(int id, int code, int pos) { return DriverStep{DriverStep::Scroll, id, {}, code, pos}; }
DriverStep check_step(int id, int state) { return DriverStep{DriverStep::Check, id, {}, state, 0}; }
DriverStep select_step(int id, int index) { return DriverStep{DriverStep::Select, id, {}, index, 0}; }
DriverStep updown_step(int id, int direction) { return DriverStep{DriverStep::UpDown, id, {}, direction, 0}; }

namespace {
// Plays a list of steps on a dialog and then reads its controls into the result. It is installed
// for its own lifetime and holds only a reference to the steps and a pointer to the result, so
// both must outlive it.
class DriverHook final : public win32::ModalDialogHook {
public:
    DriverHook(const std::vector<DriverStep>& steps, DriverResult* out) : steps_(steps), out_(out) {
        previous_ = win32::set_modal_dialog_hook(this);
    }
    ~DriverHook() override { win32::set_modal_dialog_hook(previous_); }
    INT_PTR run(HWND dlg) override {
        // Nested dialogs opened by a step go to the hook that was there before.
        win32::set_modal_dialog_hook(previous_);
        pump();
        for (const DriverStep& s : steps_) {
            // A step may end the dialog, for instance by pressing OK; the steps after it are then
            // skipped without a failure.
            if (win32::dialog_ended(dlg, nullptr) || !IsWindow(dlg)) break;
            switch (s.kind) {
            case DriverStep::Click: press_button(dlg, s.id); break;
            case DriverStep::Text: set_item_text(dlg, s.id, s.text); break;
            case DriverStep::Scroll: scroll_item(dlg, s.id, s.value, s.pos); break;
            case DriverStep::Check: {
                // A click on a check box or radio button that toggles it into the wanted state.
                HWND b = GetDlgItem(dlg, s.id);
                // At most one click is made, and none if the state is already right, because a
                // click would then toggle a check box away from it.
                if (b && static_cast<int>(SendMessage(b, BM_GETCHECK, 0, 0)) != s.value) press_button(dlg, s.id);
                break;
            }
            case DriverStep::Select: choose_item(dlg, s.id, s.value); break;
            case DriverStep::UpDown: step_updown(dlg, s.id, s.value); break;
            }
            pump();
        }
        if (IsWindow(dlg)) {
            // An ended dialog can still have its window, so its final contents are read here,
            // before it goes. Only direct children are visited, and the maps are keyed by id: of
            // several controls that share an id, the last one visited is kept.
            for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
                int id = GetDlgCtrlID(c);
                std::string cls = class_of(c);
                out_->texts[id] = text_of(c);
                if (same(cls, "BUTTON")) out_->checks[id] = static_cast<int>(SendMessage(c, BM_GETCHECK, 0, 0));
                else if (same(cls, TRACKBAR_CLASS)) out_->positions[id] = static_cast<int>(SendMessage(c, TBM_GETPOS, 0, 0));
                else if (same(cls, "SCROLLBAR")) out_->positions[id] = static_cast<int>(SendMessage(c, SBM_GETPOS, 0, 0));
                else if (same(cls, UPDOWN_CLASS)) out_->positions[id] = static_cast<int>(SendMessage(c, UDM_GETPOS32, 0, 0));
            }
        }
        INT_PTR r = -1;
        out_->ended = win32::dialog_ended(dlg, &r);
        // Installed again once the steps are over, undoing the switch made for nested dialogs.
        win32::set_modal_dialog_hook(this);
        return out_->ended ? r : -1;
    }

private:
    const std::vector<DriverStep>& steps_;
    DriverResult* out_;
    win32::ModalDialogHook* previous_ = nullptr;
};
}  // namespace

DriverResult drive_dialog(HINSTANCE inst, LPCSTR name, HWND owner, DLGPROC proc, LPARAM param,
                          const std::vector<DriverStep>& steps) {
    DriverResult out;
    // The hook has to be in place before DialogBoxParam(), which runs the dialog through it and
    // fills `out` on the way.
    DriverHook hook(steps, &out);
    out.value = DialogBoxParam(inst, name, owner, proc, param);
    // Without an end seen by the hook, the returned value is no dialog result, so -1 replaces it.
    if (!out.ended) out.value = -1;
    return out;
}

// ---- popup menus ---------------------------------------------------------------------------------
namespace {
// Whether item `id` of `menu` (or of a submenu, which then opens) is enabled.
bool choosable(HMENU menu, UINT id, HWND owner) {
    const int n = GetMenuItemCount(menu);
    for (int i = 0; i < n; ++i) {
        const UINT state = GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
        if (HMENU sub = GetSubMenu(menu, i)) {
            // A greyed submenu cannot be opened, so an item inside it does not count even if it is
            // enabled itself.
            if (state & (MF_GRAYED | MF_DISABLED)) continue;
            // Sent before looking inside, since the owner may enable or grey the items in answer
            // to it. The search then reads the states as they are afterwards.
            SendMessage(owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(sub), i);
            if (choosable(sub, id, owner)) return true;
            continue;
        }
        if (GetMenuItemID(menu, i) == id && !(state & (MF_GRAYED | MF_DISABLED))) return true;
    }
    return false;
}
}  // namespace

ScriptedPopupMenus::ScriptedPopupMenus() { previous_ = win32::set_popup_menu_hook(this); }
ScriptedPopupMenus::~ScriptedPopupMenus() {
    win32::set_popup_menu_hook(previous_);
    if (!queue_.empty()) ADD_FAILURE() << queue_.size() << " scripted popup choice(s) were never used";
}
ScriptedPopupMenus& ScriptedPopupMenus::choose(UINT id) {
    queue_.push_back([id](HMENU) { return id; });
    return *this;
}
ScriptedPopupMenus& ScriptedPopupMenus::choose_with(std::function<UINT(HMENU)> chooser) {
    queue_.push_back(std::move(chooser));
    return *this;
}
// Records the menu's top-level entries, then lets the next queued chooser pick an id. A result of
// 0 means that nothing was chosen, whether by the script, for lack of one, or because the item
// could not be reached.
UINT ScriptedPopupMenus::choose(HMENU menu, UINT, int x, int y, HWND owner) {
    PopupRecord rec{menu, x, y, owner, {}, {}, 0};
    int n = GetMenuItemCount(menu);
    for (int i = 0; i < n; ++i) {
        char buf[256];
        GetMenuString(menu, static_cast<UINT>(i), buf, sizeof buf, MF_BYPOSITION);
        rec.items.push_back(buf);
        UINT id = GetMenuItemID(menu, i);
        // GetMenuItemID() gives -1 for an entry that opens a submenu; it is recorded as 0, so ids
        // and items stay in step.
        rec.ids.push_back(id == static_cast<UINT>(-1) ? 0 : id);
    }
    if (queue_.empty()) {
        ADD_FAILURE() << "unscripted popup menu";
    } else {
        auto f = std::move(queue_.front());
        queue_.pop_front();
        rec.chosen = f(menu);
        // As a user would: the submenus on the way open (their enablers
        // run), and a greyed item cannot be chosen.
        if (rec.chosen && !choosable(menu, rec.chosen, owner)) rec.chosen = 0;
    }
    record_.push_back(rec);
    return rec.chosen;
}

// ---- common dialogs ------------------------------------------------------------------------------
ScriptedCommonDialogs::ScriptedCommonDialogs() { previous_ = win32::set_common_dialog_service(this); }
ScriptedCommonDialogs::~ScriptedCommonDialogs() {
    win32::set_common_dialog_service(previous_);
    // The four kinds of answer have queues of their own, so their order matters only within one
    // kind.
    std::size_t left = file_answers_.size() + color_answers_.size() + font_answers_.size() + print_answers_.size();
    if (left) ADD_FAILURE() << left << " scripted common dialog answer(s) were never used";
}
ScriptedCommonDialogs& ScriptedCommonDialogs::file(std::string path, DWORD index) {
    file_answers_.push_back({true, std::move(path), index});
    return *this;
}
ScriptedCommonDialogs& ScriptedCommonDialogs::cancel_file() {
    file_answers_.push_back({false, {}, 0});
    return *this;
}
ScriptedCommonDialogs& ScriptedCommonDialogs::in_file_dialog(std::function<void()> action) {
    // Actions are queued apart from the answers: each file dialog takes the next action, if there
    // is one, whichever answer it then gets.
    file_actions_.push_back(std::move(action));
    return *this;
}
ScriptedCommonDialogs& ScriptedCommonDialogs::color(COLORREF c, std::map<int, COLORREF> custom) {
    color_answers_.push_back({true, c, std::move(custom)});
    return *this;
}
ScriptedCommonDialogs& ScriptedCommonDialogs::cancel_color() {
    color_answers_.push_back({false, 0, {}});
    return *this;
}
ScriptedCommonDialogs& ScriptedCommonDialogs::font(const LOGFONT& lf, COLORREF color) {
    font_answers_.push_back({true, lf, color});
    return *this;
}
ScriptedCommonDialogs& ScriptedCommonDialogs::cancel_font() {
    font_answers_.push_back({false, LOGFONT{}, 0});
    return *this;
}
ScriptedCommonDialogs& ScriptedCommonDialogs::print(bool ok) {
    print_answers_.push_back(ok);
    return *this;
}

bool ScriptedCommonDialogs::file_dialog(const OPENFILENAME& ofn, bool save, std::string* path, DWORD* index) {
    FileDialogRecord rec{save, {}, ofn.nFilterIndex, ofn.Flags, {}, {}, {}, {}, {}};
    // The filter is a run of label and pattern pairs, each string ended by a zero and the whole by
    // an empty string. For "Text\0*.txt\0\0" the pointer moves 5 to the pattern, then 6 to the
    // closing zero. A label without a pattern is dropped.
    if (ofn.lpstrFilter)
        for (const char* p = ofn.lpstrFilter; *p;) {
            std::string label = p;
            p += label.size() + 1;
            if (!*p) break;
            std::string pats = p;
            p += pats.size() + 1;
            rec.filters.emplace_back(label, pats);
        }
    if (ofn.lpstrTitle) rec.title = ofn.lpstrTitle;
    if (ofn.lpstrInitialDir) rec.initial_dir = ofn.lpstrInitialDir;
    if (ofn.lpstrDefExt) rec.default_ext = ofn.lpstrDefExt;
    if (ofn.lpstrFile) rec.file = ofn.lpstrFile;
    if (ofn.lpstrCustomFilter && ofn.nMaxCustFilter) {
        // This buffer is limited by nMaxCustFilter and might hold no terminator, so both strings
        // are measured within that limit. The second is read only if there is room after the first
        // one's zero.
        const std::size_t label = strnlen(ofn.lpstrCustomFilter, ofn.nMaxCustFilter);
        rec.custom_filter.first.assign(ofn.lpstrCustomFilter, label);
        if (label + 1 < ofn.nMaxCustFilter)
            rec.custom_filter.second.assign(ofn.lpstrCustomFilter + label + 1,
                                            strnlen(ofn.lpstrCustomFilter + label + 1, ofn.nMaxCustFilter - label - 1));
    }
    // Recorded before anything is answered, so cancelled and unscripted dialogs show up too.
    files_.push_back(rec);
    if (!file_actions_.empty()) {
        // Taken out of the queue before it runs, so a file dialog opened by the action does not
        // start the same action again. As the answers are looked at only afterwards, the action
        // may still queue one.
        const std::function<void()> action = std::move(file_actions_.front());
        file_actions_.pop_front();
        action();
    }
    if (file_answers_.empty()) {
        ADD_FAILURE() << "unscripted file dialog";
        return false;
    }
    FileAnswer a = file_answers_.front();
    file_answers_.pop_front();
    if (!a.ok) return false;
    *path = a.path;
    // An index of 0 leaves the caller's filter choice as it was.
    if (a.index) *index = a.index;
    return true;
}

bool ScriptedCommonDialogs::choose_color(CHOOSECOLOR& cc) {
    colors_.push_back(cc.rgbResult);
    ColorDialogRecord rec{cc.Flags, cc.rgbResult, cc.lpCustColors != nullptr, {}};
    // The custom colours of a CHOOSECOLOR are always an array of 16, with no count passed along.
    if (cc.lpCustColors) std::copy(cc.lpCustColors, cc.lpCustColors + 16, rec.custom.begin());
    color_records_.push_back(rec);
    if (color_answers_.empty()) {
        ADD_FAILURE() << "unscripted colour dialog";
        return false;
    }
    ColorAnswer a = color_answers_.front();
    color_answers_.pop_front();
    if (!a.ok) return false;
    cc.rgbResult = a.color;
    for (const auto& [i, c] : a.custom) {
        // Valid places are 0 to 15. A bad one fails the test, but the other colours are still set
        // and the dialog still counts as accepted.
        if (i < 0 || i >= 16 || !cc.lpCustColors) ADD_FAILURE() << "scripted custom colour " << i << " has no place";
        else cc.lpCustColors[i] = c;
    }
    return true;
}

bool ScriptedCommonDialogs::choose_font(CHOOSEFONT& cf, const std::string& title) {
    font_records_.push_back({cf.Flags, cf.lpLogFont ? *cf.lpLogFont : LOGFONT{}, cf.iPointSize, cf.rgbColors,
                             cf.nFontType, title});
    if (font_answers_.empty()) {
        ADD_FAILURE() << "unscripted font dialog";
        return false;
    }
    FontAnswer a = font_answers_.front();
    font_answers_.pop_front();
    if (!a.ok) return false;
    if (cf.lpLogFont) *cf.lpLogFont = a.lf;
    cf.rgbColors = a.color;
    // The size is in tenths of a point. A negative height is in pixels at 96 to the inch: -16
    // gives 16 * 72 * 10 / 96 = 120, or 12 points. Multiplying first keeps the tenths in integer
    // arithmetic. A positive height is taken as points, so 12 also gives 120.
    cf.iPointSize = a.lf.lfHeight < 0 ? -a.lf.lfHeight * 72 * 10 / 96 : a.lf.lfHeight * 10;
    cf.nFontType = SCREEN_FONTTYPE;
    return true;
}

namespace {
// The next scripted yes/no answer; an unscripted dialog fails the test.
bool take_answer(std::deque<bool>& answers, const char* dialog) {
    if (answers.empty()) {
        ADD_FAILURE() << "unscripted " << dialog;
        return false;
    }
    bool ok = answers.front();
    answers.pop_front();
    return ok;
}
}  // namespace

// Shares its queue with page_setup(), so the answers must be scripted in the order in which the
// two kinds of dialog come up. The structure passed in is left untouched.
bool ScriptedCommonDialogs::print_dialog(PRINTDLG&) { return take_answer(print_answers_, "print dialog"); }

bool ScriptedCommonDialogs::page_setup(PAGESETUPDLG&) { return take_answer(print_answers_, "page set-up dialog"); }

// ---- clipboard, shell, help ----------------------------------------------------------------------
TestClipboard::TestClipboard() { previous_ = win32::set_clipboard_service(this); }
TestClipboard::~TestClipboard() { win32::set_clipboard_service(previous_); }
void TestClipboard::clear() {
    // The flag is kept apart from the text, so that an empty text set on purpose differs from
    // having none.
    has_text_ = false;
    text_.clear();
    dib_.clear();
}
void TestClipboard::set_text(const std::string& t) {
    // The bitmap stays as it is, so text and bitmap can be present together until clear().
    has_text_ = true;
    text_ = t;
}
void TestClipboard::set_dib(const std::vector<BYTE>& d) { dib_ = d; }

ShellRecorder::ShellRecorder() { previous_ = win32::set_shell_service(this); }
ShellRecorder::~ShellRecorder() { win32::set_shell_service(previous_); }
// Only notes the target and starts nothing. The caller sees success or failure according to
// result_, which also decides whether find_opener() finds a program.
bool ShellRecorder::open(const std::string& target) {
    opened_.push_back(target);
    return result_;
}
std::string ShellRecorder::find_opener(const std::string&) { return result_ ? "xdg-open" : std::string(); }

HelpRecorder::HelpRecorder() { previous_ = win32::set_help_service(this); }
HelpRecorder::~HelpRecorder() { win32::set_help_service(previous_); }
bool HelpRecorder::help(HWND owner, const std::string& file, UINT cmd, ULONG_PTR data) {
    // The request is noted whatever result_ says, so a test can also check calls that are reported
    // as failed.
    record_.push_back({owner, file, cmd, data});
    return result_;
}

}  // namespace testkit
