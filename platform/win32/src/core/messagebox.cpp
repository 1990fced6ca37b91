// MessageBox through the prompt service; the built-in one is a QMessageBox.
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <cstdio>

#include "win32/services.h"

namespace win32 {
OwnerWidgetResolver owner_widget_resolver();  // services.cpp
}

namespace {

QMessageBox::StandardButton standard_button(int id) {
    switch (id) {
    case IDOK: return QMessageBox::Ok;
    case IDCANCEL: return QMessageBox::Cancel;
    case IDABORT: return QMessageBox::Abort;
    case IDRETRY: return QMessageBox::Retry;
    case IDIGNORE: return QMessageBox::Ignore;
    case IDYES: return QMessageBox::Yes;
    case IDNO: return QMessageBox::No;
    default: return QMessageBox::NoButton;
    }
}

QMessageBox::Icon box_icon(UINT flags) {
    switch (flags & MB_ICONMASK) {
    case MB_ICONSTOP: return QMessageBox::Critical;
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONEXCLAMATION: return QMessageBox::Warning;
    case MB_ICONINFORMATION: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

// Without a widget application, off the GUI thread, or on the offscreen
// platform (where nobody could ever answer) the box is not shown: the text
// goes to stderr and the default button is the answer.
int real_box(HWND owner, const char* text, const char* caption, UINT flags) {
    win32::MessageBoxButtons buttons = win32::message_box_buttons(flags);
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app || QThread::currentThread() != app->thread() ||
        QGuiApplication::platformName() == QLatin1String("offscreen")) {
        std::fprintf(stderr, "%s: %s\n", caption, text);
        return buttons.default_id;
    }
    QWidget* parent = nullptr;
    if (owner)
        if (auto resolve = win32::owner_widget_resolver()) parent = static_cast<QWidget*>(resolve(owner));
    QMessageBox box(box_icon(flags), QString::fromUtf8(caption), QString::fromUtf8(text), QMessageBox::NoButton,
                    parent);
    for (int i = 0; i < buttons.count; ++i) box.addButton(standard_button(buttons.ids[i]));
    box.setDefaultButton(standard_button(buttons.default_id));
    // Escape: Cancel when there is one, else the only button.
    for (int i = 0; i < buttons.count; ++i)
        if (buttons.ids[i] == IDCANCEL || buttons.count == 1) box.setEscapeButton(standard_button(buttons.ids[i]));
    if (flags & (MB_TASKMODAL | MB_SYSTEMMODAL) || !parent) box.setWindowModality(Qt::ApplicationModal);
    if (flags & MB_TOPMOST) box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    if (!clicked) return buttons.count == 1 ? buttons.ids[0] : (flags & MB_TYPEMASK) == MB_YESNO ? IDNO : IDCANCEL;
    for (int i = 0; i < buttons.count; ++i)
        if (box.button(standard_button(buttons.ids[i])) == clicked) return buttons.ids[i];
    return buttons.default_id;
}

}  // namespace

int MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT flags) {
    const char* t = text ? text : "";
    const char* c = caption ? caption : "";
    if (win32::PromptService* s = win32::prompt_service()) return s->message_box(owner, t, c, flags);
    return real_box(owner, t, c, flags);
}
