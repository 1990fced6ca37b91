// The spin edit.
#include "vcl/spin.h"

#include <functional>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <QValidator>

#include "qtutil.h"
#include "widgets.h"

namespace vcl {

using namespace detail;

namespace {

// A line edit with two small buttons on its right.
class SpinWidget : public QWidget {
public:
    SpinWidget() {
        edit = new QLineEdit(this);
        up = new QToolButton(this);
        down = new QToolButton(this);
        up->setArrowType(Qt::UpArrow);
        down->setArrowType(Qt::DownArrow);
        // The buttons take no focus, so a click on an arrow does not count as leaving the edit.
        up->setFocusPolicy(Qt::NoFocus);
        down->setFocusPolicy(Qt::NoFocus);
        up->setAutoRepeat(true);
        down->setAutoRepeat(true);
        edit->installEventFilter(this);
    }
    QLineEdit* edit;
    QToolButton *up, *down;
    std::function<void(int)> page;  // Page Up (+1) and Page Down (-1)
    std::function<void()> finish;   // the text as leaving the field makes it

    // The Up and Down keys in the edit, as the arrow buttons; Page Up and
    // Page Down as ten presses of them.
    bool eventFilter(QObject* o, QEvent* e) override {
        if (o != edit || e->type() != QEvent::KeyPress) return QWidget::eventFilter(o, e);
        auto* k = static_cast<QKeyEvent*>(e);
        // Combinations with Ctrl, Alt or Meta stay with the line edit; Shift and the keypad flag
        // do not change the meaning of the four keys.
        if (k->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier)) return false;
        switch (k->key()) {
        case Qt::Key_Up: up->click(); return true;
        case Qt::Key_Down: down->click(); return true;
        case Qt::Key_PageUp:
            if (page) page(1);
            return true;
        case Qt::Key_PageDown:
            if (page) page(-1);
            return true;
        default: return false;
        }
    }

protected:
    void resizeEvent(QResizeEvent*) override {
        int bw = 16, h = height();
        edit->setGeometry(0, 0, std::max(0, width() - bw), h);
        up->setGeometry(width() - bw, 0, bw, h / 2);
        // The lower button takes the odd pixel: a height of 21 gives 10 and 11.
        down->setGeometry(width() - bw, h / 2, bw, h - h / 2);
    }
};

// Unchecked cast: valid only for the widget that the TSpinEdit constructor made.
SpinWidget* spin(QWidget* w) { return static_cast<SpinWidget*>(w); }

// Refuses every edit (a key, a paste, a drop) whose result the field does
// not take, so the field never shows it.
class NumberValidator : public QValidator {
public:
    NumberValidator(QObject* parent, std::function<bool(const QString&)> takes)
        : QValidator(parent), takes_(std::move(takes)) {}
    // Never Intermediate, so an unfinished text such as an empty field still counts as acceptable
    // and QLineEdit emits editingFinished for it; FinishEdit then repairs it.
    State validate(QString& input, int&) const override { return takes_(input) ? Acceptable : Invalid; }

private:
    std::function<bool(const QString&)> takes_;
};

}  // namespace

// Applies the correction of leaving the field while the focus stays where it is. Does nothing
// unless the focused widget is the line edit of a SpinWidget.
void detail::finish_focused_edit() {
    QWidget* focus = QApplication::focusWidget();
    if (!focus) return;
    if (auto* s = dynamic_cast<SpinWidget*>(focus->parentWidget()); s && s->edit == focus && s->finish) s->finish();
}

TSpinEdit::TSpinEdit(TComponent* owner) : TWinControl(owner, make<SpinWidget>()) {
    auto* s = spin(widget_);
    width_ = 121;
    height_ = 22;
    s->setGeometry(0, 0, width_, height_);
    caption_ = IntToStr(0);
    s->edit->setText("0");
    // textEdited reports only the user's edits, not setText, so values set by the program do not
    // come back through here.
    QObject::connect(s->edit, &QLineEdit::textEdited, s, [this](const QString& t) {
        TControl::guarded_call([this, t] { text_from_widget(ss(t)); });
    });
    QObject::connect(s->edit, &QLineEdit::editingFinished, s, [this] { TControl::guarded_call([this] { DoExit(); }); });
    QObject::connect(s->up, &QToolButton::clicked, s,
                     [this, s] { post_to_loop(s, [this] { TControl::guarded_call([this] { Up(); }); }); });
    QObject::connect(s->down, &QToolButton::clicked, s,
                     [this, s] { post_to_loop(s, [this] { TControl::guarded_call([this] { Down(); }); }); });
    s->page = [this, s](int direction) {
        post_to_loop(s, [this, direction] { TControl::guarded_call([this, direction] { Page(direction); }); });
    };
    s->finish = [this] { TControl::guarded_call([this] { FinishEdit(); }); };
    // setValidator takes no ownership; the edit as parent deletes the validator.
    s->edit->setValidator(new NumberValidator(s->edit, [this](const QString& t) { return Takes(ss(t)); }));
}

// Checks characters, not the range: with a minimum of 10, "1" must pass on the way to "15". An
// empty text passes too, and a lone "-" when the minimum is negative.
bool TSpinEdit::Takes(const String& text) const {
    std::size_t i = 0;
    if (min_ < 0 && !text.empty() && text[0] == '-') i = 1;
    for (; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    return true;
}

void TSpinEdit::Type(const String& text) {
    if (Takes(text)) SetCaption(text);
}

int TSpinEdit::clamp(int v) const {
    // Both limits 0 means no limits at all.
    if (min_ == 0 && max_ == 0) return v;
    if (v < min_) return min_;
    if (v > max_) return max_;
    return v;
}

// The number within the limits, even while the field shows something else: with limits 1 to 100,
// "250" reads as 100. Text that is no number reads as the minimum.
int TSpinEdit::Value() const {
    int v = 0;
    if (!TryStrToInt(Trim(caption_), v)) return min_;
    return clamp(v);
}

// Keeps the last usable number for FinishEdit; text that is no number leaves it alone, so clearing
// "42" still remembers 42.
void TSpinEdit::note_number() {
    int v = 0;
    if (TryStrToInt(Trim(caption_), v)) last_number_ = clamp(v);
}

// Unlike SetCaption, has no test for an unchanged text, so OnChange is raised even when the
// clamped value equals the old one.
void TSpinEdit::SetValue(int v) {
    String t = IntToStr(clamp(v));
    caption_ = t;
    note_number();
    syncing_ = true;
    spin(widget_)->edit->setText(qs(t));
    syncing_ = false;
    change();
}

// Takes the text as it is, neither clamped nor checked by Takes; Value and FinishEdit deal with
// the limits later.
void TSpinEdit::SetCaption(const String& text) {
    if (text == caption_) return;
    caption_ = text;
    note_number();
    syncing_ = true;
    spin(widget_)->edit->setText(qs(text));
    syncing_ = false;
    change();
}

void TSpinEdit::text_from_widget(const String& text) {
    if (syncing_ || text == caption_) return;
    caption_ = text;
    note_number();
    change();
}

void TSpinEdit::change() {
    // A handler may set the value itself: the new text is stored and shown, but OnChange is not
    // raised again from within.
    if (in_change_ || !OnChange) return;
    in_change_ = true;
    try {
        OnChange(this);
    } catch (...) {
        // Without this reset, one throwing handler would silence OnChange for good.
        in_change_ = false;
        throw;
    }
    in_change_ = false;
}

void TSpinEdit::Up() { SetValue(Value() + increment_); }
void TSpinEdit::Down() { SetValue(Value() - increment_); }
void TSpinEdit::Page(int direction) { SetValue(Value() + direction * 10 * increment_); }

// With limits 1 to 100, "250" becomes 100 and an empty field returns to the last number.
// Acceptable text is left untouched, so no OnChange is raised.
void TSpinEdit::FinishEdit() {
    int v = 0;
    bool numeric = TryStrToInt(Trim(caption_), v);
    if (!numeric || clamp(v) != v) SetValue(numeric ? v : last_number_);
}

void TSpinEdit::DoExit() {
    // Runs before the inherited exit, which therefore finds the corrected value.
    FinishEdit();
    TWinControl::DoExit();
}

}  // namespace vcl
