// The application, the screen and forms.
//
// Application and Screen are process-wide objects. Forms work headless
// (QT_QPA_PLATFORM=offscreen); ShowModal goes through the modal hook while
// one is installed, so tests script modal windows (vcl/testing.h).
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "vcl/controls.h"
#include "vcl/graphics.h"

class QScrollBar;

namespace vcl {

class TMenuItem;

enum TPosition {
    poDesigned,
    poDefault,
    poDefaultPosOnly,
    poDefaultSizeOnly,
    poScreenCenter,
    poDesktopCenter,
    poMainFormCenter,
    poOwnerFormCenter
};
enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
using TBorderIcons = unsigned;
constexpr TBorderIcons biSystemMenu = 1, biMinimize = 2, biMaximize = 4, biHelp = 8;
enum TCloseAction { caNone, caHide, caFree, caMinimize };
enum TWindowState { wsNormal, wsMinimized, wsMaximized };
using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;
using TCloseQueryEvent = std::function<void(TObject* Sender, bool& CanClose)>;

// WM_DROPFILES as the form's handler gets it; Drop works with
// DragQueryFileA and DragFinish (win32/window_shell.h).
struct TWMDropFiles {
    UINT Msg = 0x0233;
    HDROP Drop = nullptr;
    LRESULT Result = 0;
};

// A form's scroll bar. While it is visible and enabled it appears whenever
// the children reach beyond the client area, and scrolls the client area.
class TControlScrollBar {
public:
    bool Visible() const { return visible_; }
    void SetVisible(bool v);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool v);
    int Range() const { return range_; }
    void SetRange(int v) { range_ = v; }
    // How far the client area is scrolled, 0..MaxPosition().
    int Position() const { return position_; }
    void SetPosition(int v);
    int MaxPosition() const { return max_position_; }
    bool IsScrollBarVisible() const { return shown_; }
    std::function<void()> OnChange;

private:
    friend class TForm;
    bool visible_ = true, enabled_ = true;
    int range_ = 0;
    int position_ = 0, max_position_ = 0;
    bool shown_ = false;
};

class TSizeConstraints {
public:
    int MaxWidth() const { return max_width_; }
    int MaxHeight() const { return max_height_; }
    int MinWidth() const { return min_width_; }
    int MinHeight() const { return min_height_; }
    void SetMaxWidth(int v);
    void SetMaxHeight(int v);
    void SetMinWidth(int v);
    void SetMinHeight(int v);
    std::function<void()> OnChange;

private:
    int max_width_ = 0, max_height_ = 0, min_width_ = 0, min_height_ = 0;  // 0: no limit
};

// A top-level window. Width/Height include the frame: a border of 4 pixels
// on every side and a caption of 19 (bsToolWindow: 3 and 15; bsNone: none),
// so Width = ClientWidth + 8 and Height = ClientHeight + 27 by default.
class TForm : public TWinControl {
public:
    explicit TForm(TComponent* owner);
    ~TForm() override;

    void SetCaption(const String& caption) override;
    TPosition Position() const { return position_; }
    void SetPosition(TPosition position) { position_ = position; }
    TFormBorderStyle BorderStyle() const { return border_style_; }
    void SetBorderStyle(TFormBorderStyle style);
    TBorderIcons BorderIcons() const { return border_icons_; }
    void SetBorderIcons(TBorderIcons icons);
    // Client area follows the children's bounding box (right and bottom edges).
    bool AutoSize() const { return auto_size_; }
    void SetAutoSize(bool on);

    void SetBounds(int left, int top, int width, int height) override;
    void SetPopupMenu(TPopupMenu* menu) override;
    int ClientWidth() const override;
    int ClientHeight() const override;
    void SetClientWidth(int v) override;
    void SetClientHeight(int v) override;
    int FrameWidth() const;   // Width - ClientWidth
    int FrameHeight() const;  // Height - ClientHeight

    TControlScrollBar* HorzScrollBar() { return &hbar_; }
    TControlScrollBar* VertScrollBar() { return &vbar_; }
    TSizeConstraints* Constraints() { return &constraints_; }
    TWindowState WindowState() const;
    void SetWindowState(TWindowState state);

    void SetVisible(bool visible) override;  // Show/Hide; shows place the form by Position
    // Runs until ModalResult is set (or the form closes); returns it and hides the form.
    int ShowModal();
    bool Modal() const { return modal_; }
    TModalResult ModalResult() const { return modal_result_; }
    void SetModalResult(TModalResult result) { modal_result_ = result; }
    // OnCloseQuery, then OnClose; caHide hides, caFree deletes the form later;
    // closing the main form ends the application.
    void Close();
    bool Active() const;
    void BringToFront();
    HWND Handle() const;  // an identity for the layer's calls (not a win32 window)

    // The form's popup menu also gives its shortcuts (Ctrl+W, F1 ...) while
    // the form is active. Returns whether an item took the shortcut.
    bool IsShortCut(unsigned short shortcut);
    // A key that no control of the form took (VK_RETURN, VK_ESCAPE, VK_F1):
    // Enter presses the focused button, else the default one; Escape the
    // cancel button, and a modal form without one ends as cancelled; F1
    // opens the application's help at HelpKeyword (the contents when it is
    // empty). Returns whether the key was taken.
    bool DialogKey(int key);
    String HelpKeyword() const { return help_keyword_; }
    void SetHelpKeyword(const String& topic) { help_keyword_ = topic; }
    // Accepting dropped local files (DragAcceptFiles stands for this).
    void SetAcceptFiles(bool accept);
    bool AcceptFiles() const { return accept_files_; }
    // Delivers a drop of local files as WM_DROPFILES (synchronously).
    void DropFiles(const std::vector<String>& paths);
    // The WM_DROPFILES handler; the default releases the drop.
    virtual void WMDropFiles(TWMDropFiles& Message);

    TNotifyEvent OnCreate;
    TNotifyEvent OnDestroy;
    TNotifyEvent OnShow;
    TNotifyEvent OnHide;
    TNotifyEvent OnResize;
    TNotifyEvent OnActivate;
    TCloseEvent OnClose;
    TCloseQueryEvent OnCloseQuery;

    // Runs OnCreate (guarded); TApplication::CreateForm calls it after construction.
    void DoCreate();
    void child_bounds_changed(TControl* child) override;
    QWidget* ClientWidget() const override;
    void AdjustSize();  // AutoSize: fit the client to the children now

    // The layer's window events.
    void handle_resize(int client_width, int client_height);
    void handle_move(int left, int top);
    bool handle_close_request();  // true when the window may close
    // A turn of the mouse wheel by `steps` notches (up positive): scrolls
    // the client area when the vertical bar is shown; false when not.
    bool scroll_wheel(int steps);

private:
    void place();
    void update_frame();
    void update_scroll();
    void install_shortcuts();
    TPosition position_ = poDesigned;
    TFormBorderStyle border_style_ = bsSizeable;
    TBorderIcons border_icons_ = biSystemMenu | biMinimize | biMaximize;
    bool auto_size_ = false;
    bool accept_files_ = false;
    bool modal_ = false;
    bool closing_ = false;
    bool adjusting_ = false;
    TModalResult modal_result_ = mrNone;
    String help_keyword_;
    TControlScrollBar hbar_, vbar_;
    QScrollBar* hbar_widget_ = nullptr;
    QScrollBar* vbar_widget_ = nullptr;
    bool updating_scroll_ = false;
    TSizeConstraints constraints_;
    QWidget* client_ = nullptr;
    friend class TApplication;
};

class TApplication : public TComponent {
public:
    TApplication();
    ~TApplication() override;

    // Makes the Qt application when there is none, records the command line
    // and, with VCL_TEST_PROMPTS=<file> in the environment, answers every box
    // with its default button (appending it to <file>) and cancels every dialog.
    void Initialize(int argc, char** argv);
    void Initialize();

    String Title() const { return title_; }
    void SetTitle(const String& title) { title_ = title; }
    // The caption of boxes whose caller gives none: the title trimmed, else
    // the program's file name.
    String BoxCaption() const;
    int HintHidePause() const { return hint_hide_pause_; }
    void SetHintHidePause(int ms) { hint_hide_pause_ = ms; }
    String HelpFile() const { return help_file_; }
    void SetHelpFile(const String& file) { help_file_ = file; }
    // Through the help hook (vcl/testing.h); the built-in one shows the HTML
    // HelpFile at its anchor `topic` in the layer's help viewer
    // (win32/window_shell.h), or says that the file is missing.
    bool HelpJump(const String& topic);
    TIcon* Icon() { return &icon_; }

    // Creates the form (owned by the application), sets `ref` and runs its
    // OnCreate. The first form created is the main form.
    template <class T>
    void CreateForm(T*& ref) {
        T* form = new T(this);
        ref = form;
        form_created(form);
    }
    TForm* MainForm() const { return main_form_; }
    bool ShowMainForm = true;
    // Shows the main form (unless ShowMainForm is false or it has ended) and
    // runs the event loop until the main form closes or Terminate is called.
    void Run();
    void Terminate();
    bool Terminated() const { return terminated_; }
    void ProcessMessages();
    void BringToFront();
    void Minimize();
    void Restore();
    bool Minimized() const;

    // A box through the prompt hook; "\r" breaks lines. Returns IDOK, IDYES, ...
    int MessageBox(const String& text, const String& caption, int flags);
    // The error box for an exception escaping a handler.
    void HandleException(const std::exception& e);
    void ShowException(const std::exception& e) { HandleException(e); }

    // Tests: deletes the forms and resets title, state and hooks' leftovers.
    void Reset();

private:
    void form_created(TForm* form);
    String title_;
    int hint_hide_pause_ = 2500;
    String help_file_;
    TIcon icon_;
    TForm* main_form_ = nullptr;
    bool terminated_ = false;
    bool running_ = false;
    friend class TForm;
};

class TScreen : public TComponent {
public:
    TScreen();
    int Width() const;   // the whole screen (win32's screen service)
    int Height() const;
    TCursor Cursor() const { return cursor_; }
    void SetCursor(TCursor cursor);  // crDefault restores the normal pointer
    TForm* ActiveForm() const;
    int FormCount() const;
    TForm* Forms(int index) const;

private:
    TCursor cursor_ = crDefault;
};

extern TApplication* Application;
extern TScreen* Screen;

}  // namespace vcl
