// MessageBox through the prompt service; the built-in one is a QMessageBox.
#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>
#include <QKeyEvent>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <mutex>

#include "core/message_box_run.h"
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
win32::BoxButtons fill_box(QMessageBox& box, UINT flags, const win32::MessageBoxButtons& buttons) {
    win32::BoxButtons added;
    for (int i = 0; i < buttons.count; ++i) added.emplace_back(box.addButton(standard_button(buttons.ids[i])), buttons.ids[i]);
    box.setDefaultButton(standard_button(buttons.default_id));
    if (flags & MB_TOPMOST) box.setWindowFlag(Qt::WindowStaysOnTopHint);
    // A row of its own under the grid, as wide as the caption: the box
    // takes its width from its layout.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(caption_width(box.windowTitle()), 0, QSizePolicy::Fixed, QSizePolicy::Minimum),
                      grid->rowCount(), 0, 1, std::max(1, grid->columnCount()));
    return added;
}

std::mutex g_hook_mutex;
win32::testing::MessageBoxHook g_hook;

win32::testing::MessageBoxHook current_hook() {
    std::lock_guard lock(g_hook_mutex);
    return g_hook;
}

// Escape and the close button of a box none of whose buttons they stand for:
// the box ends with no button clicked.
class Dismissal final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* box = static_cast<QMessageBox*>(watched);
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->matches(QKeySequence::Cancel)) {
            box->close();
            return true;
        }
        // A click ends the box through a close of its own: that one passes.
        if (event->type() == QEvent::Close && !box->clickedButton()) {
            event->accept();
            return true;
        }
        return false;
    }
};

// Without a widget application, off the GUI thread, or on the offscreen
// platform (where nobody could ever answer) the box is not shown: the text
// goes to stderr and the default button is the answer.
int real_box(HWND owner, const char* text, const char* caption, UINT flags) {
    win32::MessageBoxButtons buttons = win32::message_box_buttons(flags);
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app || QThread::currentThread() != app->thread() ||
        (QGuiApplication::platformName() == QLatin1String("offscreen") && !win32::message_box_hooked())) {
        std::fprintf(stderr, "%s: %s\n", caption, text);
        return buttons.default_id;
    }
    QWidget* parent = nullptr;
    if (owner)
        if (auto resolve = win32::owner_widget_resolver()) parent = static_cast<QWidget*>(resolve(owner));
    QMessageBox box(box_icon(flags), QString::fromUtf8(caption), QString::fromUtf8(text), QMessageBox::NoButton,
                    parent);
    const win32::BoxButtons added = fill_box(box, flags, buttons);
    if (flags & (MB_TASKMODAL | MB_SYSTEMMODAL) || !parent) box.setWindowModality(Qt::ApplicationModal);
    return win32::run_message_box(box, added, buttons.escape_id);
}

}  // namespace

namespace win32 {

bool message_box_hooked() { return static_cast<bool>(current_hook()); }

int run_message_box(QMessageBox& box, const BoxButtons& buttons, int escape_id) {
    QAbstractButton* escape = nullptr;
    for (const auto& [button, id] : buttons)
        if (id == escape_id) escape = button;
    Dismissal dismissal;
    if (escape)
        box.setEscapeButton(escape);
    else
        box.installEventFilter(&dismissal);
    if (testing::MessageBoxHook hook = current_hook()) QTimer::singleShot(0, &box, [hook, &box] { hook(&box); });
    box.exec();
    box.removeEventFilter(&dismissal);
    for (const auto& [button, id] : buttons)
        if (button == box.clickedButton()) return id;
    return escape_id;
}

namespace testing {
MessageBoxHook set_message_box_hook(MessageBoxHook hook) {
    std::lock_guard lock(g_hook_mutex);
    std::swap(g_hook, hook);
    return hook;
}
}  // namespace testing

}  // namespace win32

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
