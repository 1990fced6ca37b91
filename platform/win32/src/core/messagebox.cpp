// MessageBox through the prompt service; the built-in one is a QMessageBox.
#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>
#include <QThread>
#include <algorithm>
#include <cstdio>

#include "win32/services.h"
#include "win32/window.h"
#include "win32/window_testing.h"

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

// The width a title bar needs to show the whole caption: the caption in a
// bold face of the application's font (title bars are set bold or larger
// than the text), and the icon and the three frame buttons, each a square of
// the bar's height.
int caption_width(const QString& caption) {
    QFont bold = QApplication::font();
    bold.setBold(true);
    const QFontMetrics fm(bold);
    const int bar = std::max(GetSystemMetrics(SM_CYCAPTION), fm.height() + 8);
    return fm.horizontalAdvance(caption) + 4 * bar + 16;
}

// The box with its buttons, at least as wide as its caption needs: the
// caption is often the one fact a box carries ("Fehler in Zeile 3").
void fill_box(QMessageBox& box, UINT flags, const win32::MessageBoxButtons& buttons) {
    for (int i = 0; i < buttons.count; ++i) box.addButton(standard_button(buttons.ids[i]));
    box.setDefaultButton(standard_button(buttons.default_id));
    // Escape: Cancel when there is one, else the only button.
    for (int i = 0; i < buttons.count; ++i)
        if (buttons.ids[i] == IDCANCEL || buttons.count == 1) box.setEscapeButton(standard_button(buttons.ids[i]));
    if (flags & MB_TOPMOST) box.setWindowFlag(Qt::WindowStaysOnTopHint);
    // A row of its own under the grid, as wide as the caption: the box
    // takes its width from its layout.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(caption_width(box.windowTitle()), 0, QSizePolicy::Fixed, QSizePolicy::Minimum),
                      grid->rowCount(), 0, 1, std::max(1, grid->columnCount()));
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
    fill_box(box, flags, buttons);
    if (flags & (MB_TASKMODAL | MB_SYSTEMMODAL) || !parent) box.setWindowModality(Qt::ApplicationModal);
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    if (!clicked) return buttons.count == 1 ? buttons.ids[0] : (flags & MB_TYPEMASK) == MB_YESNO ? IDNO : IDCANCEL;
    for (int i = 0; i < buttons.count; ++i)
        if (box.button(standard_button(buttons.ids[i])) == clicked) return buttons.ids[i];
    return buttons.default_id;
}

}  // namespace

namespace win32::testing {
QSize message_box_size(const char* text, const char* caption, UINT flags, int* caption_needs) {
    QMessageBox box(box_icon(flags), QString::fromUtf8(caption), QString::fromUtf8(text), QMessageBox::NoButton);
    fill_box(box, flags, win32::message_box_buttons(flags));
    box.show();
    const QSize size = box.size();
    box.hide();
    if (caption_needs) *caption_needs = caption_width(box.windowTitle());
    return size;
}
}  // namespace win32::testing

int MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT flags) {
    const char* t = text ? text : "";
    const char* c = caption ? caption : "";
    const win32::ModalLoop loop;
    if (win32::PromptService* s = win32::prompt_service()) return s->message_box(owner, t, c, flags);
    return real_box(owner, t, c, flags);
}
