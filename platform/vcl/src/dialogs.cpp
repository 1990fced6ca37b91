// File and colour dialogs, message boxes.
#include "vcl/dialogs.h"

#include <QMessageBox>
#include <QPushButton>
#include <cstring>
#include <vector>

#include "core/message_box_run.h"
#include "qtutil.h"
#include "raster.h"
#include "vcl/forms.h"
#include "win32/commdlg.h"
#include "win32/dialog.h"
#include "win32/services.h"

namespace vcl {

using namespace detail;

// ---- boxes ---------------------------------------------------------------------------------------
namespace {

// The built-in box: German buttons, "\r" as a line break.
int qt_box(const String& text, const String& caption, unsigned flags) {
    ensure_app();
    // Pairs go first, so "a\r\nb" ends up with one break; if single "\r" were replaced first, the
    // pair would turn into two.
    QString t = qs(text);
    t.replace("\r\n", "\n");
    t.replace('\r', '\n');
    QMessageBox box;
    box.setWindowTitle(qs(caption));
    box.setText(t);
    // The icon codes share one field of the flags, so the whole masked value is compared instead
    // of single bits. With no icon code the box stays without an icon.
    switch (flags & MB_ICONMASK) {
    case MB_ICONSTOP: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONEXCLAMATION: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
    default: break;
    }
    win32::MessageBoxButtons b = win32::message_box_buttons(flags);
    win32::BoxButtons buttons;
    // The flags decide which ids appear and in which order; only the German labels are chosen
    // here. An id without a label of its own is shown as "OK" but still returns its own id.
    for (int i = 0; i < b.count; ++i) {
        int id = b.ids[i];
        const char* label = id == IDOK ? "OK" : id == IDCANCEL ? "Abbrechen" : id == IDYES ? "&Ja" : id == IDNO ? "&Nein"
                          : id == IDABORT ? "&Abbrechen" : id == IDRETRY ? "&Wiederholen" : id == IDIGNORE ? "&Ignorieren"
                          : "OK";
        // All buttons get the same role, so the role says nothing about the answer. The pairs in
        // buttons tie each one to the id that the caller receives.
        QPushButton* pb = box.addButton(QString::fromUtf8(label), QMessageBox::ActionRole);
        buttons.emplace_back(pb, id);
        if (id == b.default_id) box.setDefaultButton(pb);
    }
    return win32::run_message_box(box, buttons, b.escape_id);
}

}  // namespace

// An installed prompt service is reached through MessageBox with text and caption unchanged.
// Otherwise the Qt box is built, and only there are the line breaks converted.
int ShowBox(const String& text, const String& caption, unsigned flags) {
    if (win32::prompt_service()) return MessageBox(nullptr, text.c_str(), caption.c_str(), flags);
    return qt_box(text, caption, flags);
}

// Translates type and button set into MB_ flags for ShowBox. The last parameter is not used.
int MessageDlg(const String& message, TMsgDlgType type, TMsgDlgButtons buttons, int) {
    unsigned flags = 0;
    switch (type) {
    case mtWarning: flags |= MB_ICONEXCLAMATION; break;
    case mtError: flags |= MB_ICONSTOP; break;
    case mtInformation: flags |= MB_ICONINFORMATION; break;
    case mtConfirmation: flags |= MB_ICONQUESTION; break;
    case mtCustom: break;
    }
    // The fullest combination is tested first: yes, no and cancel together would also satisfy the
    // plain yes/no test and lose the cancel button. A set that matches no branch gets a single OK.
    bool yes = buttons & mbYes, no = buttons & mbNo, cancel = buttons & mbCancel, ok = buttons & mbOK;
    if (yes && no && cancel) flags |= MB_YESNOCANCEL;
    else if (yes && no) flags |= MB_YESNO;
    else if (ok && cancel) flags |= MB_OKCANCEL;
    else if (buttons & mbAbort) flags |= MB_ABORTRETRYIGNORE;
    else if ((buttons & mbRetry) && cancel) flags |= MB_RETRYCANCEL;
    else flags |= MB_OK;
    int r = ShowBox(message, Application->BoxCaption(), flags);
    // The box's answers and the modal results share their numbers.
    return r;
}

void ShowMessage(const String& message) { ShowBox(message, Application->BoxCaption(), MB_OK); }

// ---- file dialogs ------------------------------------------------------------------------------------
TOpenDialog::TOpenDialog(TComponent* owner) : TComponent(owner) {}

bool TOpenDialog::Execute() { return run(false); }

bool TOpenDialog::run(bool save) {
    // The filter in the NUL-separated form of the common dialogs.
    std::string filter;
    // "Text|*.txt" becomes "Text\0*.txt\0\0": the first NUL added after the loop ends the last
    // string, the second ends the list.
    for (char c : filter_) filter += c == '|' ? '\0' : c;
    filter += '\0';
    filter += '\0';
    // The buffer starts zeroed and at most size - 1 bytes are copied, so the name stays
    // NUL-terminated even when it is cut. It lives outside the loop, so a refused choice is the
    // starting name when the dialog opens again.
    std::vector<char> file(65536, '\0');
    String initial = file_name_;
    std::memcpy(file.data(), initial.data(), std::min(initial.size(), file.size() - 1));
    if (OnShow) OnShow(this);
    // F1 in the dialog: the help at its topic, while it runs.
    struct HelpKey {
        win32::HelpKeyHandler previous;
        explicit HelpKey(const String& topic) {
            // With an empty topic the handler stays empty and is installed all the same, so an
            // outer dialog's F1 topic does not apply in this one.
            win32::HelpKeyHandler own;
            if (!topic.empty())
                own = [topic](HWND) {
                    if (!Application->HelpFile().empty()) Application->HelpJump(topic);
                };
            previous = win32::set_help_key_handler(std::move(own));
        }
        // Puts the earlier handler back on every way out of run, including an exception from one
        // of the event handlers.
        ~HelpKey() { win32::set_help_key_handler(std::move(previous)); }
    } help(help_keyword_);
    bool chosen = false;
    // Shows the dialog again until the user cancels or OnCanClose agrees. The structure is filled
    // anew each time, so the filter chosen last is selected again.
    for (;;) {
        OPENFILENAME ofn;
        std::memset(&ofn, 0, sizeof ofn);
        ofn.lStructSize = sizeof ofn;
        ofn.lpstrFilter = filter.c_str();
        ofn.nFilterIndex = static_cast<DWORD>(filter_index_);
        ofn.lpstrFile = file.data();
        ofn.nMaxFile = static_cast<DWORD>(file.size());
        ofn.lpstrInitialDir = initial_dir_.empty() ? nullptr : initial_dir_.c_str();
        ofn.lpstrTitle = title_.empty() ? nullptr : title_.c_str();
        ofn.lpstrDefExt = default_ext_.empty() ? nullptr : default_ext_.c_str();
        // Opening insists on an existing file; saving may name a new one.
        ofn.Flags = OFN_HIDEREADONLY | (save ? 0 : OFN_FILEMUSTEXIST);
        BOOL ok = save ? GetSaveFileName(&ofn) : GetOpenFileName(&ofn);
        if (!ok) break;
        // Name and filter index are stored before OnCanClose runs, so the handler can read from
        // the dialog object the choice it has to judge.
        file_name_ = String(file.data());
        filter_index_ = static_cast<int>(ofn.nFilterIndex);
        bool can = true;
        if (OnCanClose) OnCanClose(this, can);
        if (can) {
            chosen = true;
            break;
        }
    }
    // Runs after a cancelled dialog too, as the partner of OnShow.
    if (OnClose) OnClose(this);
    return chosen;
}

TOpenPictureDialog::TOpenPictureDialog(TComponent* owner) : TOpenDialog(owner) {}

TSaveDialog::TSaveDialog(TComponent* owner) : TOpenDialog(owner) {}

bool TSaveDialog::Execute() { return run(true); }

// ---- colour dialog --------------------------------------------------------------------------------------
TColorDialog::TColorDialog(TComponent* owner) : TComponent(owner) {}

bool TColorDialog::Execute() {
    // Static, so the custom colours a user mixes last until the program ends and are shared by all
    // colour dialogs.
    static COLORREF custom[16] = {};
    CHOOSECOLOR cc;
    std::memset(&cc, 0, sizeof cc);
    cc.lStructSize = sizeof cc;
    // color_ may be a symbolic system colour, while the dialog needs a real RGB value to start
    // from.
    cc.rgbResult = static_cast<COLORREF>(ColorToRGB(color_));
    cc.lpCustColors = custom;
    cc.Flags = CC_RGBINIT | ((Options & cdFullOpen) ? CC_FULLOPEN : 0);
    if (OnShow) OnShow(this);
    bool ok = ChooseColor(&cc) != FALSE;
    // Keeps the three colour bytes and clears the top one, so the result is a plain RGB colour.
    // After a cancel color_ stays as it was.
    if (ok) color_ = static_cast<TColor>(cc.rgbResult & 0x00FFFFFF);
    if (OnClose) OnClose(this);
    return ok;
}

}  // namespace vcl
