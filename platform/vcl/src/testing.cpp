// Seams of the layer: modal forms, popup menus, help, the prompt-file mode.
#include "vcl/testing.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QShortcut>
#include <QTreeWidget>
#include <cstdio>
#include <memory>
#include <mutex>

#include "vcl/forms.h"
#include "qtutil.h"
#include "raster.h"
#include "vcl/controls.h"
#include "vcl/menus.h"
#include "vcl/rzdirtree.h"
#include "vcl/sysutils.h"
#include "widgets.h"
#include "win32/commdlg.h"
#include "win32/services.h"

namespace vcl {

using detail::qs;
using detail::ss;

namespace {
// Returns a reference so the constructor and destructor can relink the top of the stack. The
// static starts as null, which means no script is active.
ModalScript*& modal_top() {
    static ModalScript* top = nullptr;
    return top;
}
PopupScript*& popup_top() {
    static PopupScript* top = nullptr;
    return top;
}
}  // namespace

// Scripts nest through previous_: with A and then B alive, B serves the forms, and B's end puts A
// back on top.
ModalScript::ModalScript(std::function<void(TForm*)> run) : run_(std::move(run)), previous_(modal_top()) {
    modal_top() = this;
}
// Writes back what was on top at construction, so nested scripts have to end in reverse order, as
// locals in a scope do.
ModalScript::~ModalScript() { modal_top() = previous_; }

// *handled tells the caller whether a script took the form; when it is false, the returned mrNone
// is no answer.
int run_modal_hook(TForm* form, bool* handled) {
    ModalScript* s = modal_top();
    *handled = s != nullptr;
    if (!s) return mrNone;
    s->shown_.push_back(form);
    form->Show();
    // Runs inside this call and enters no event loop. A script that waits for queued work has to
    // process messages itself.
    if (s->run_) s->run_(form);
    // A script that ends without setting a result counts as cancelling: mrNone turns into
    // mrCancel, while mrOk passes through unchanged.
    return form->ModalResult() == mrNone ? mrCancel : form->ModalResult();
}

PopupScript::PopupScript(std::function<void(TPopupMenu*, int, int)> choose)
    : previous_(popup_top()), choose_(std::move(choose)) {
    popup_top() = this;
}
PopupScript::~PopupScript() { popup_top() = previous_; }

// True means that a script took the menu, even one with an empty function; false leaves the menu
// to the caller.
bool run_popup_hook(TPopupMenu* menu, int x, int y) {
    PopupScript* s = popup_top();
    if (!s) return false;
    if (s->choose_) s->choose_(menu, x, y);
    return true;
}

namespace detail {
// The explicit vcl:: picks the function above; the bare name would also find this one.
int run_modal_hook(TForm* form, bool* handled) { return vcl::run_modal_hook(form, handled); }
bool run_popup_hook(TPopupMenu* menu, int x, int y) { return vcl::run_popup_hook(menu, x, y); }
}  // namespace detail

namespace {
// `at` is in the coordinates of `w`. sendEvent delivers directly, so the widget has handled both
// events on return. The release carries NoButton as its held buttons, since Qt gives the state
// after the event.
void send_click(QWidget* w, QPoint at, Qt::MouseButton button) {
    const QPointF local(at), global(w->mapToGlobal(at));
    QMouseEvent press(QEvent::MouseButtonPress, local, global, button, button, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, button, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}
}  // namespace

// Another kind of popup, or none at all, makes the cast yield null and so counts as no menu.
bool MenuOpen() { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; }

// Takes the caption without its mnemonic mark: "Hilfe" finds "&Hilfe". Separators and disabled
// items are passed over, and the first match decides.
bool ChooseOpenMenuItem(const String& caption) {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) return false;
    QPointer<QMenu> guard(menu);
    for (QAction* a : menu->actions()) {
        if (a->isSeparator() || !a->isEnabled() || ss(a->text().remove('&')) != caption) continue;
        QRect r = menu->actionGeometry(a);
        // An item without an area has no point to click, so this reports failure.
        if (r.isEmpty()) return false;
        menu->setActiveAction(a);
        send_click(menu, r.center(), Qt::LeftButton);
        return true;
    }
    return false;
}

// The event goes straight to the control's own widget, even where a child widget covers the point.
void ClickControl(TControl* control, int x, int y, bool right) {
    send_click(control->Widget(), QPoint(x, y), right ? Qt::RightButton : Qt::LeftButton);
}

// Emits the signal of the first shortcut with this key instead of sending a key event, so focus
// plays no part. Handlers queued with post_to_loop run after this returns, once the event loop
// turns.
bool SendShortcut(TForm* form, const String& keys) {
    const QKeySequence want(qs(keys));
    for (QShortcut* s : form->Widget()->findChildren<QShortcut*>())
        if (s->key() == want) {
            Q_EMIT s->activated();
            return true;
        }
    return false;
}

bool ClickTreeFolder(TRzDirectoryTree* tree, const String& folder) {
    auto* t = static_cast<QTreeWidget*>(tree->Widget());
    // The separator is dropped before comparing, so "/a/b/" finds the item that holds "/a/b".
    const QString want = qs(ExcludeTrailingPathDelimiter(folder));
    for (QTreeWidgetItem* item : t->findItems("*", Qt::MatchWildcard | Qt::MatchRecursive)) {
        if (item->data(0, detail::kFolderPathRole).toString() != want) continue;
        // Scroll first: visualItemRect gives the place after scrolling, in viewport coordinates,
        // which is why the viewport gets the click.
        t->scrollToItem(item);
        const QRect r = t->visualItemRect(item);
        if (r.isEmpty()) return false;
        send_click(t->viewport(), r.center(), Qt::LeftButton);
        return true;
    }
    return false;
}

namespace {
QTreeWidgetItem* tree_entry(TRzDirectoryTree* tree, const String& folder) {
    auto* t = static_cast<QTreeWidget*>(tree->Widget());
    const QString want = qs(ExcludeTrailingPathDelimiter(folder));
    for (QTreeWidgetItem* item : t->findItems("*", Qt::MatchWildcard | Qt::MatchRecursive))
        if (item->data(0, detail::kFolderPathRole).toString() == want) return item;
    return nullptr;
}
}  // namespace

// The result says whether the folder has an item in the tree, not whether its state changed.
bool OpenTreeFolder(TRzDirectoryTree* tree, const String& folder, bool open) {
    QTreeWidgetItem* item = tree_entry(tree, folder);
    if (item) item->setExpanded(open);
    return item != nullptr;
}

// False covers both a closed folder and one the tree does not hold.
bool TreeFolderOpen(TRzDirectoryTree* tree, const String& folder) {
    QTreeWidgetItem* item = tree_entry(tree, folder);
    return item && item->isExpanded();
}

TPixels GrabControl(TControl* control) {
    // Through the window, so that whatever lies over the control shows too.
    QWidget* w = control->Widget();
    QWidget* top = w->window();
    // The control's area in window coordinates, since grab() of the window expects them.
    const QRect r(w->mapTo(top, QPoint(0, 0)), w->size());
    return detail::from_qimage(top->grab(r).toImage());
}

// Keeps the service that SetHelpService hands back, so the destructor can reinstall it.
HelpRecorder::HelpRecorder(bool result) : result_(result), previous_(SetHelpService(this)) {}
HelpRecorder::~HelpRecorder() { SetHelpService(previous_); }
bool HelpRecorder::help_jump(const String& file, const String& topic) {
    requests.push_back(HelpRequest{file, topic});
    return result_;
}

// ---- the prompt file ------------------------------------------------------------------------------
namespace {

// Leaves no raw tab or line break in a field, so a record stays on one line with one separating
// tab. Backslashes are doubled to keep a literal backslash followed by n apart from a line feed.
String escape(const String& s) {
    String out;
    for (char c : s) {
        if (c == '\\') out += "\\\\";
        else if (c == '\r') out += "\\r";
        else if (c == '\n') out += "\\n";
        else if (c == '\t') out += "\\t";
        else out += c;
    }
    return out;
}

String unescape(const String& s) {
    String out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // A backslash at the very end has no partner and is kept as it is.
        if (s[i] != '\\' || i + 1 >= s.size()) {
            out += s[i];
            continue;
        }
        char c = s[++i];
        // Other characters after a backslash stand for themselves, which also turns a doubled
        // backslash back into one.
        out += c == 'r' ? '\r' : c == 'n' ? '\n' : c == 't' ? '\t' : c;
    }
    return out;
}

class FilePrompts final : public win32::PromptService, public win32::CommonDialogService {
public:
    explicit FilePrompts(const String& path) : path_(path) {}
    int message_box(HWND, const char* text, const char* caption, UINT flags) override {
        // Keeps records written from several threads from interleaving.
        std::lock_guard<std::mutex> lock(mutex_);
        // Opened and closed for each box, so the record has left the buffer before the answer
        // returns. If opening fails, the box is still answered.
        if (FILE* f = std::fopen(path_.c_str(), "ab")) {
            String line = escape(caption) + "\t" + escape(text) + "\n";
            std::fwrite(line.data(), 1, line.size(), f);
            std::fclose(f);
        }
        return win32::message_box_buttons(flags).default_id;
    }
    bool file_dialog(const OPENFILENAME&, bool, std::string*, DWORD*) override { return false; }
    bool choose_color(CHOOSECOLOR&) override { return false; }
    bool choose_font(CHOOSEFONT&, const std::string&) override { return false; }
    bool print_dialog(PRINTDLG&) override { return false; }
    bool page_setup(PAGESETUPDLG&) override { return false; }

private:
    String path_;
    std::mutex mutex_;
};

std::unique_ptr<FilePrompts>& file_prompts() {
    static std::unique_ptr<FilePrompts> p;
    return p;
}

}  // namespace

// Tries the path first: on failure the prompt file installed before stays in force. Append mode
// creates the file but keeps existing content.
bool InstallPromptFile(const String& path) {
    FILE* f = std::fopen(path.c_str(), "ab");
    if (!f) return false;
    std::fclose(f);
    // Must come before the assignment below, which would otherwise destroy the old object while
    // the services still point to it.
    RemovePromptFile();
    file_prompts() = std::make_unique<FilePrompts>(path);
    win32::set_prompt_service(file_prompts().get());
    win32::set_common_dialog_service(file_prompts().get());
    return true;
}

// Detaches both services before the object dies. With nothing installed it returns early and
// leaves services set by others alone.
void RemovePromptFile() {
    if (!file_prompts()) return;
    win32::set_prompt_service(nullptr);
    win32::set_common_dialog_service(nullptr);
    file_prompts().reset();
}

// Accepts a line with or without its line feed and splits at the first tab. Without a tab it
// returns false and leaves both outputs untouched.
bool ParsePromptLine(const String& line, String& caption, String& text) {
    String l = line;
    if (!l.empty() && l.back() == '\n') l.pop_back();
    auto tab = l.find('\t');
    if (tab == String::npos) return false;
    caption = unescape(l.substr(0, tab));
    text = unescape(l.substr(tab + 1));
    return true;
}

}  // namespace vcl
