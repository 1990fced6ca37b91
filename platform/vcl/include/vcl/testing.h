// Seams of the layer that tests replace: modal forms, popup menus, help,
// and the environment answer mode. Prompts, dialogs, screen, clock and
// drives are win32's seams (testkit).
#pragma once

#include <functional>
#include <vector>

#include "vcl/classes.h"

namespace vcl {

class TForm;
class TPopupMenu;

// While installed, TForm::ShowModal calls `run(form)` instead of an event
// loop; the form is shown meanwhile. When `run` returns with ModalResult
// still mrNone, the result is mrCancel.
class ModalScript {
public:
    explicit ModalScript(std::function<void(TForm*)> run);
    ~ModalScript();
    ModalScript(const ModalScript&) = delete;
    ModalScript& operator=(const ModalScript&) = delete;
    std::vector<TForm*> shown() const { return shown_; }

private:
    std::function<void(TForm*)> run_;
    std::vector<TForm*> shown_;
    ModalScript* previous_;
    friend int run_modal_hook(TForm*, bool*);
};

// While installed, TPopupMenu::Popup calls `choose(menu, x, y)`.
class PopupScript {
public:
    explicit PopupScript(std::function<void(TPopupMenu*, int, int)> choose);
    ~PopupScript();
    PopupScript(const PopupScript&) = delete;
    PopupScript& operator=(const PopupScript&) = delete;

private:
    PopupScript* previous_;
    std::function<void(TPopupMenu*, int, int)> choose_;
    friend bool run_popup_hook(TPopupMenu*, int, int);
};

// Real input through Qt's own event handling, for tests of what the widgets
// do with it. ChooseOpenMenuItem clicks (press and release) the entry of the
// open popup menu whose caption, without "&", is `caption`; false when no
// menu is open or it has no such enabled entry. MenuOpen tells whether a
// popup menu is showing. ClickControl presses and releases a mouse button
// at x, y in the control's client area.
bool ChooseOpenMenuItem(const String& caption);
bool MenuOpen();
// SendShortcut fires the form's shortcut for `keys` ("Ctrl+W") as its key
// press would; false when the form has none.
class TControl;
void ClickControl(TControl* control, int x, int y, bool right = false);
bool SendShortcut(TForm* form, const String& keys);
// Clicks the entry of `folder` in a folder tree, as the user would; false
// when the tree does not show that folder.
class TRzDirectoryTree;
bool ClickTreeFolder(TRzDirectoryTree* tree, const String& folder);
// Opens (or closes) the folder's entry as its arrow does; false when the
// tree has no entry for it.
bool OpenTreeFolder(TRzDirectoryTree* tree, const String& folder, bool open = true);
// Whether the folder's entry is open (its sub-folders shown).
bool TreeFolderOpen(TRzDirectoryTree* tree, const String& folder);
// What the window shows now at the control's place (ARGB, the control's
// size), siblings above it included.
struct TPixels;
TPixels GrabControl(TControl* control);

// Help requests (Application->HelpJump): recorded, answered with `result`.
struct HelpRequest {
    String file, topic;
};
class HelpService {
public:
    virtual ~HelpService() = default;
    virtual bool help_jump(const String& file, const String& topic) = 0;
};
HelpService* SetHelpService(HelpService* service);  // returns the previous one
class HelpRecorder final : public HelpService {
public:
    explicit HelpRecorder(bool result = true);
    ~HelpRecorder() override;
    bool help_jump(const String& file, const String& topic) override;
    std::vector<HelpRequest> requests;

private:
    bool result_;
    HelpService* previous_;
};

// The answer mode of VCL_TEST_PROMPTS=<file>: every box is answered with its
// default button and appended to <file> as one line: the caption, a TAB and
// the text, with "\" written "\\", CR "\r" and LF "\n". Dialogs are
// cancelled. Application->Initialize installs it from the environment;
// tests may install it directly. Returns false when the file cannot be opened.
bool InstallPromptFile(const String& path);
void RemovePromptFile();
// One line of such a file back as (caption, text).
bool ParsePromptLine(const String& line, String& caption, String& text);

}  // namespace vcl
