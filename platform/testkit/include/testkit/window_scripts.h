// Scripted seams of the window system: modal dialogs, the headless dialog
// driver, popup menus, common dialogs, clipboard, shell and WinHelp. Each
// installs itself for its lifetime, records what was asked, answers from a
// script, and fails the test (never blocks) when something unscripted comes.
#pragma once

#include <array>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <windows.h>

namespace testkit {

// ---- modal dialogs -----------------------------------------------------------------------
struct DialogRecord {
    HWND dlg;
    std::string caption;
    INT_PTR result;
    bool left_open;  // the script did not end it (a test failure)
};

// A step acts on the open dialog (read and set controls, press buttons).
using DialogAction = std::function<void(HWND dlg)>;

class ScriptedDialogs final : public win32::ModalDialogHook {
public:
    ScriptedDialogs();
    ~ScriptedDialogs() override;
    ScriptedDialogs(const ScriptedDialogs&) = delete;
    ScriptedDialogs& operator=(const ScriptedDialogs&) = delete;

    // Queues the action for the next modal dialog to open.
    ScriptedDialogs& then(DialogAction action);
    // Queues "press this button" for the next dialog.
    ScriptedDialogs& press(int id);
    std::vector<DialogRecord> record() const { return record_; }
    void allow_unused(bool allow = true) { allow_unused_ = allow; }

    INT_PTR run(HWND dlg) override;

private:
    std::deque<DialogAction> queue_;
    std::vector<DialogRecord> record_;
    bool allow_unused_ = false;
    win32::ModalDialogHook* previous_ = nullptr;
};

// Acting on a dialog as the user would: each acts through the control's own
// road (a click is a queued mouse press and release) and pumps afterwards.
void press_button(HWND dlg, int id);
void set_item_text(HWND dlg, int id, const std::string& text);  // typed: replaces the text as the user would
std::string item_text(HWND dlg, int id);
void choose_item(HWND dlg, int id, int index);  // a list or combo entry, as a click
void step_updown(HWND dlg, int id, int direction);  // +1 up arrow, -1 down arrow
// A scroll code from a scroll bar or trackbar control to the dialog.
void scroll_item(HWND dlg, int id, int code, int pos = 0);

// ---- the headless dialog driver ----------------------------------------------------------
struct DriverStep {
    enum Kind { Click, Text, Scroll, Check, Select, UpDown } kind;
    int id;
    std::string text;
    int value = 0;  // scroll code, check state, index, direction
    int pos = 0;    // scroll position
};
struct DriverResult {
    INT_PTR value = -1;  // the EndDialog value; -1 when the dialog never ended
    bool ended = false;
    std::map<int, std::string> texts;  // every child's text at the end
    std::map<int, int> checks;          // BUTTON children: BM_GETCHECK
    std::map<int, int> positions;       // trackbars, scroll bars, up-downs
};
DriverStep click_step(int id);
DriverStep text_step(int id, std::string text);
DriverStep scroll_step(int id, int code, int pos = 0);
DriverStep check_step(int id, int state);
DriverStep select_step(int id, int index);
DriverStep updown_step(int id, int direction);

// Runs WM_INITDIALOG and the steps against the dialog procedure, in a real
// dialog built from the template, and returns its EndDialog value and the
// final control states.
DriverResult drive_dialog(HINSTANCE inst, LPCSTR name, HWND owner, DLGPROC proc, LPARAM param,
                          const std::vector<DriverStep>& steps);

// ---- popup menus -----------------------------------------------------------------------------
struct PopupRecord {
    HMENU menu;
    int x, y;
    HWND owner;
    std::vector<std::string> items;  // the item texts when the menu opened
    std::vector<UINT> ids;           // their ids (0 for separators and popups)
    UINT chosen;
};
class ScriptedPopupMenus final : public win32::PopupMenuHook {
public:
    ScriptedPopupMenus();
    ~ScriptedPopupMenus() override;
    ScriptedPopupMenus(const ScriptedPopupMenus&) = delete;
    ScriptedPopupMenus& operator=(const ScriptedPopupMenus&) = delete;
    ScriptedPopupMenus& choose(UINT id);  // 0 cancels
    // Chooses by looking at the live menu.
    ScriptedPopupMenus& choose_with(std::function<UINT(HMENU)> chooser);
    std::vector<PopupRecord> record() const { return record_; }
    UINT choose(HMENU menu, UINT flags, int x, int y, HWND owner) override;

private:
    std::deque<std::function<UINT(HMENU)>> queue_;
    std::vector<PopupRecord> record_;
    win32::PopupMenuHook* previous_ = nullptr;
};

// ---- common dialogs ------------------------------------------------------------------------------
struct FileDialogRecord {
    bool save;
    std::vector<std::pair<std::string, std::string>> filters;  // label, patterns
    DWORD filter_index;
    DWORD flags;
    std::string title, initial_dir, default_ext, file;
    std::pair<std::string, std::string> custom_filter;  // lpstrCustomFilter's label and pattern
};
// The whole request of a colour or font dialog.
struct ColorDialogRecord {
    DWORD flags;
    COLORREF initial;
    bool has_custom;  // lpCustColors given
    std::array<COLORREF, 16> custom;
};
struct FontDialogRecord {
    DWORD flags;
    LOGFONT log_font;
    INT point_size;
    COLORREF color;
    WORD font_type;
    std::string title;
};
class ScriptedCommonDialogs final : public win32::CommonDialogService {
public:
    ScriptedCommonDialogs();
    ~ScriptedCommonDialogs() override;
    ScriptedCommonDialogs(const ScriptedCommonDialogs&) = delete;
    ScriptedCommonDialogs& operator=(const ScriptedCommonDialogs&) = delete;

    ScriptedCommonDialogs& file(std::string path, DWORD filter_index = 0);  // 0: keep the caller's index
    ScriptedCommonDialogs& cancel_file();
    // Runs the action while the next file dialog is open, before its answer
    // (as F1 pressed in it, which the file dialogs pass to win32::help_key).
    ScriptedCommonDialogs& in_file_dialog(std::function<void()> action);
    // `custom`: custom colours the user changed, by index (0-15).
    ScriptedCommonDialogs& color(COLORREF c, std::map<int, COLORREF> custom = {});
    ScriptedCommonDialogs& cancel_color();
    ScriptedCommonDialogs& font(const LOGFONT& lf, COLORREF color = 0);
    ScriptedCommonDialogs& cancel_font();
    ScriptedCommonDialogs& print(bool ok);
    std::vector<FileDialogRecord> files() const { return files_; }
    std::vector<COLORREF> colors_asked() const { return colors_; }  // the initial colour of each
    int fonts_asked() const { return static_cast<int>(font_records_.size()); }
    std::vector<ColorDialogRecord> color_requests() const { return color_records_; }
    std::vector<FontDialogRecord> font_requests() const { return font_records_; }

    bool file_dialog(const OPENFILENAME& ofn, bool save, std::string* path, DWORD* filter_index) override;
    bool choose_color(CHOOSECOLOR& cc) override;
    bool choose_font(CHOOSEFONT& cf, const std::string& title) override;
    bool print_dialog(PRINTDLG& pd) override;
    bool page_setup(PAGESETUPDLG& psd) override;

private:
    struct FileAnswer {
        bool ok;
        std::string path;
        DWORD index;
    };
    std::deque<FileAnswer> file_answers_;
    std::deque<std::function<void()>> file_actions_;
    struct ColorAnswer {
        bool ok;
        COLORREF color;
        std::map<int, COLORREF> custom;
    };
    std::deque<ColorAnswer> color_answers_;
    struct FontAnswer {
        bool ok;
        LOGFONT lf;
        COLORREF color;
    };
    std::deque<FontAnswer> font_answers_;
    std::deque<bool> print_answers_;
    std::vector<FileDialogRecord> files_;
    std::vector<COLORREF> colors_;
    std::vector<ColorDialogRecord> color_records_;
    std::vector<FontDialogRecord> font_records_;
    win32::CommonDialogService* previous_ = nullptr;
};

// ---- clipboard, shell, help --------------------------------------------------------------------------
class TestClipboard final : public win32::ClipboardService {
public:
    TestClipboard();
    ~TestClipboard() override;
    TestClipboard(const TestClipboard&) = delete;
    TestClipboard& operator=(const TestClipboard&) = delete;
    void clear() override;
    void set_text(const std::string& t) override;
    void set_dib(const std::vector<BYTE>& d) override;
    bool has_text() override { return has_text_; }
    bool has_picture() override { return !dib_.empty(); }
    std::string text() override { return text_; }
    std::vector<BYTE> dib() override { return dib_; }

private:
    bool has_text_ = false;
    std::string text_;
    std::vector<BYTE> dib_;
    win32::ClipboardService* previous_ = nullptr;
};

class ShellRecorder final : public win32::ShellService {
public:
    ShellRecorder();
    ~ShellRecorder() override;
    ShellRecorder(const ShellRecorder&) = delete;
    ShellRecorder& operator=(const ShellRecorder&) = delete;
    void set_result(bool opened) { result_ = opened; }
    std::vector<std::string> opened() const { return opened_; }
    bool open(const std::string& target) override;
    std::string find_opener(const std::string& file) override;

private:
    bool result_ = true;
    std::vector<std::string> opened_;
    win32::ShellService* previous_ = nullptr;
};

struct HelpRecord {
    HWND owner;
    std::string file;
    UINT cmd;
    ULONG_PTR data;
};
class HelpRecorder final : public win32::HelpService {
public:
    HelpRecorder();
    ~HelpRecorder() override;
    HelpRecorder(const HelpRecorder&) = delete;
    HelpRecorder& operator=(const HelpRecorder&) = delete;
    void set_result(bool opened) { result_ = opened; }
    std::vector<HelpRecord> record() const { return record_; }
    bool help(HWND owner, const std::string& file, UINT cmd, ULONG_PTR data) override;

private:
    bool result_ = true;
    std::vector<HelpRecord> record_;
    win32::HelpService* previous_ = nullptr;
};

}  // namespace testkit
