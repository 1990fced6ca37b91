// Labels, edits, memos, list boxes, check boxes, radio buttons, group boxes.
#include "vcl/stdctrls.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <algorithm>

#include "qtutil.h"
#include "widgets.h"
#include "window/compact_indicator.h"

namespace vcl {

using namespace detail;

// ---- TGroupBox ----------------------------------------------------------------------------
TGroupBox::TGroupBox(TComponent* owner) : TWinControl(owner, make<QGroupBox>()) {}

void TGroupBox::SetCaption(const String& caption) {
    caption_ = caption;
    static_cast<QGroupBox*>(widget_)->setTitle(qs(caption));
}

// ---- TLabel --------------------------------------------------------------------------------
TLabel::TLabel(TComponent* owner) : TGraphicControl(owner, make<QLabel>()) {
    auto* l = static_cast<QLabel*>(widget_);
    // Without this QLabel guesses the format, and a caption such as <b>x</b> would be rendered as
    // markup.
    l->setTextFormat(Qt::PlainText);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    l->setMouseTracking(true);
    fit();
}

void TLabel::SetCaption(const String& caption) {
    caption_ = caption;
    static_cast<QLabel*>(widget_)->setText(plain_caption(caption));
    fit();
}

void TLabel::SetAutoSize(bool on) {
    auto_size_ = on;
    // Switching off leaves the last fitted size, because fit returns at once.
    fit();
}

void TLabel::SetTransparent(bool on) {
    transparent_ = on;
    widget_->setAutoFillBackground(!on);
}

void TLabel::SetAlignment(TAlignment a) {
    alignment_ = a;
    // Only the horizontal part varies; the text stays at the top edge in each case.
    Qt::Alignment h = a == taCenter ? Qt::AlignHCenter : a == taRightJustify ? Qt::AlignRight : Qt::AlignLeft;
    static_cast<QLabel*>(widget_)->setAlignment(h | Qt::AlignTop);
}

void TLabel::SetWordWrap(bool on) {
    word_wrap_ = on;
    static_cast<QLabel*>(widget_)->setWordWrap(on);
    // Turning wrapping off measures the label again; turning it on keeps the present bounds, since
    // fit skips wrapped labels.
    fit();
}

void TLabel::font_changed() {
    TControl::font_changed();
    fit();
}

// Sizes the label to its text while left and top stay put. The width is that of the longest line
// and the height is the line count times the font height: "ab\nc" gives two lines and the wider of
// "ab" and "c". An empty caption gives width 0 and one line of height. A wrapped label is left
// alone, as its width is an input there and not a result.
void TLabel::fit() {
    if (!auto_size_ || word_wrap_) return;
    QFontMetrics m(qfont_of(font_));
    QString t = plain_caption(caption_);
    int w = 0;
    for (const QString& line : t.split('\n')) w = std::max(w, m.horizontalAdvance(line));
    int h = m.height() * static_cast<int>(std::max<qsizetype>(1, t.count('\n') + 1));
    SetBounds(left_, top_, w, h);
}

// ---- TEdit -----------------------------------------------------------------------------------
TEdit::TEdit(TComponent* owner) : TWinControl(owner, make<QLineEdit>()) {
    auto* e = static_cast<QLineEdit*>(widget_);
    width_ = 121;
    height_ = 21;
    e->setGeometry(0, 0, width_, height_);
    // textEdited reports only edits by the user, not setText, so a change made by SetCaption does
    // not come back through here.
    QObject::connect(e, &QLineEdit::textEdited, e, [this](const QString& t) {
        TControl::guarded_call([this, t] { text_from_widget(ss(t)); });
    });
}

void TEdit::SetCaption(const String& text) {
    // Setting the same text again is no change and fires no OnChange.
    if (text == caption_) return;
    // caption_ is stored before OnChange runs, so a handler that reads it sees the new text.
    caption_ = text;
    auto* e = static_cast<QLineEdit*>(widget_);
    syncing_ = true;
    e->setText(qs(text));
    syncing_ = false;
    if (OnChange) OnChange(this);
}

void TEdit::text_from_widget(const String& text) {
    // The comparison keeps OnChange to real changes; syncing_ marks the time in which SetCaption
    // itself writes to the widget.
    if (syncing_ || text == caption_) return;
    caption_ = text;
    if (OnChange) OnChange(this);
}

void TEdit::SetMaxLength(int n) {
    max_length_ = n;
    // Zero or less means no limit of its own; 32767 is QLineEdit's default maximum.
    static_cast<QLineEdit*>(widget_)->setMaxLength(n > 0 ? n : 32767);
}

void TEdit::SetReadOnly(bool on) {
    read_only_ = on;
    static_cast<QLineEdit*>(widget_)->setReadOnly(on);
}

// ---- TMemo -------------------------------------------------------------------------------------
// The lines are the memo's contents; the widget shows them joined.
class TMemo::MemoLines : public TStrings {
public:
    // The memo owns this list through lines_, so the back pointer stays valid as long as the list
    // lives.
    explicit MemoLines(TMemo* memo) : memo_(memo) {}
    int Count() const override { return static_cast<int>(lines.size()); }
    String Get(int i) const override {
        check(i, Count());
        return lines[static_cast<std::size_t>(i)];
    }
    void Put(int i, const String& s) override {
        check(i, Count());
        lines[static_cast<std::size_t>(i)] = s;
        changed();
    }
    void Insert(int i, const String& s) override {
        // An index equal to Count is valid here and appends. check would refuse it, so it is
        // called only for the indexes outside 0..Count, where it throws.
        if (i < 0 || i > Count()) check(i, Count());
        lines.insert(lines.begin() + i, s);
        changed();
    }
    void Delete(int i) override {
        check(i, Count());
        lines.erase(lines.begin() + i);
        changed();
    }
    void Clear() override {
        // Clearing an empty list changes nothing and must not fire OnChange.
        if (lines.empty()) return;
        lines.clear();
        changed();
    }
    // Calls may nest; each BeginUpdate needs its own EndUpdate, or the widget stops following the
    // list.
    void BeginUpdate() override { ++updating_; }
    void EndUpdate() override {
        // Only the outermost EndUpdate reports, and only if something changed in between. Ten
        // inserts inside one pair thus give one redraw and one OnChange.
        if (--updating_ == 0 && pending_) changed();
    }
    // Open to the memo, since text_from_widget replaces the lines without going through changed().
    std::vector<String> lines;

private:
    static void check(int i, int n) {
        if (i < 0 || i >= n) throw Exception("Listenindex überschreitet das Maximum (" + IntToStr(i) + ")");
    }
    // The common end of each edit made through the list: refresh the widget and caption_ first,
    // then notify, so that listeners find both up to date. During an update the change is only
    // noted.
    void changed() {
        if (updating_) {
            pending_ = true;
            return;
        }
        // Cleared before the notifications, so that a handler which opens and closes an update
        // without editing does not set off another round.
        pending_ = false;
        memo_->show_lines();
        Changed();
        if (memo_->OnChange) memo_->OnChange(memo_);
    }
    TMemo* memo_;
    int updating_ = 0;
    bool pending_ = false;
};

TMemo::TMemo(TComponent* owner) : TWinControl(owner, make<QPlainTextEdit>()), lines_(new MemoLines(this)) {
    auto* e = static_cast<QPlainTextEdit*>(widget_);
    e->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Unlike textEdited of QLineEdit, textChanged also fires for setPlainText. The syncing_ test
    // keeps show_lines from being read back as typing.
    QObject::connect(e, &QPlainTextEdit::textChanged, e, [this, e] {
        if (syncing_) return;
        String t = ss(e->toPlainText());
        TControl::guarded_call([this, t] { text_from_widget(t); });
    });
}

// The destructor stands here because MemoLines is a complete type only in this file, and deleting
// it needs that.
TMemo::~TMemo() = default;

TStrings* TMemo::Lines() { return lines_.get(); }

// Pushes the list into the widget. The lines are joined with LF between them and none at the end,
// so "a" and "b" show as two lines without an empty third. caption_ takes the list's own Text()
// form, which is why it is not set from t.
void TMemo::show_lines() {
    String t;
    for (std::size_t i = 0; i < lines_->lines.size(); ++i) {
        if (i) t += '\n';
        t += lines_->lines[i];
    }
    caption_ = lines_->Text();
    syncing_ = true;
    static_cast<QPlainTextEdit*>(widget_)->setPlainText(qs(t));
    syncing_ = false;
}

// caption_ is not written here; show_lines derives it from the list when the change is reported.
void TMemo::SetCaption(const String& text) { lines_->SetText(text); }

void TMemo::SetWordWrap(bool on) {
    word_wrap_ = on;
    static_cast<QPlainTextEdit*>(widget_)->setLineWrapMode(on ? QPlainTextEdit::WidgetWidth
                                                              : QPlainTextEdit::NoWrap);
}

// The way back from the widget to the list. "a\n\nb" gives "a", "" and "b"; "a\r\nb\n" gives "a"
// and "b".
void TMemo::text_from_widget(const String& text) {
    // Typed text: lines at LF; the empty line after a final break is no line.
    std::vector<String> v;
    String cur;
    for (char c : text) {
        if (c == '\n') {
            // An empty cur is stored too, which keeps blank lines in the middle of the text.
            v.push_back(cur);
            cur.clear();
        } else if (c != '\r') {
            cur += c;
        }
    }
    if (!cur.empty()) v.push_back(cur);
    // Assigned directly and not through Put or Insert: changed() would call setPlainText while the
    // user types, and that resets the cursor and the undo history.
    lines_->lines = v;
    caption_ = lines_->Text();
    if (OnChange) OnChange(this);
}

// ---- TListBox ------------------------------------------------------------------------------------
class TListBox::ListItems : public TStrings {
public:
    explicit ListItems(TListBox* box) : box_(box) {}
    // The widget itself stores the entries; this class keeps no second copy that could drift from
    // it.
    QListWidget* w() const { return static_cast<QListWidget*>(box_->widget_); }
    int Count() const override { return w()->count(); }
    String Get(int i) const override {
        check(i, Count());
        return ss(w()->item(i)->text());
    }
    void Put(int i, const String& s) override {
        check(i, Count());
        w()->item(i)->setText(qs(s));
    }
    void Insert(int i, const String& s) override {
        if (i < 0 || i > Count()) check(i, Count());
        // Inserting can move the current row and the selection. The flag keeps such side effects
        // from reaching OnClick as if the user had clicked.
        box_->syncing_ = true;
        w()->insertItem(i, qs(s));
        box_->syncing_ = false;
    }
    // Returns the index the entry really got, which in a sorted list is seldom the last. The
    // binary search finds the first entry greater than s: adding "b" to a, b, b, c looks at index
    // 2, then at 3, and inserts at 3. It relies on the list already being in AnsiCompareText
    // order.
    int Add(const String& s) override {
        int i = Count();
        if (box_->sorted_) {
            // After equal entries, as a stable sorted insert.
            int lo = 0, hi = Count();
            while (lo < hi) {
                int mid = (lo + hi) / 2;
                if (AnsiCompareText(Get(mid), s) <= 0) lo = mid + 1;
                else hi = mid;
            }
            i = lo;
        }
        Insert(i, s);
        return i;
    }
    void Delete(int i) override {
        check(i, Count());
        box_->syncing_ = true;
        // takeItem passes ownership of the item to the caller, so it has to be deleted here.
        delete w()->takeItem(i);
        box_->syncing_ = false;
    }
    void Clear() override {
        box_->syncing_ = true;
        w()->clear();
        box_->syncing_ = false;
    }

private:
    static void check(int i, int n) {
        if (i < 0 || i >= n) throw Exception("Listenindex überschreitet das Maximum (" + IntToStr(i) + ")");
    }
    TListBox* box_;
};

TListBox::TListBox(TComponent* owner) : TWinControl(owner, make<QListWidget>()), items_(new ListItems(this)) {
    auto* w = static_cast<QListWidget*>(widget_);
    w->setSelectionMode(QAbstractItemView::SingleSelection);
    // Qt must not sort on its own: the order comes from AnsiCompareText in Add and SetSorted, and
    // the index Add returns has to hold.
    w->setSortingEnabled(false);
    QObject::connect(w, &QListWidget::itemSelectionChanged, w, [this] {
        if (syncing_) return;
        TControl::guarded_call([this] { sync_from_widget(); });
    });
}

TListBox::~TListBox() = default;

TStrings* TListBox::Items() { return items_.get(); }

void TListBox::SetSorted(bool on) {
    // Switching off keeps the present order; it only affects later calls of Add.
    sorted_ = on;
    if (!on) return;
    // This is a copy, so the texts survive the Clear below. The entries are created anew, and the
    // former selection goes with the old ones.
    auto lines = items_->Lines();
    std::stable_sort(lines.begin(), lines.end(), [](const String& a, const String& b) { return AnsiCompareText(a, b) < 0; });
    items_->Clear();
    // The lines are in order already, so they are appended with Insert and spare the search in
    // Add.
    for (auto& l : lines) items_->Insert(items_->Count(), l);
}

// ExtendedSelect is read at this call, so the widget's mode reflects the value it has now.
void TListBox::SetMultiSelect(bool on) {
    multi_select_ = on;
    static_cast<QListWidget*>(widget_)->setSelectionMode(
        on ? (ExtendedSelect ? QAbstractItemView::ExtendedSelection : QAbstractItemView::MultiSelection)
           : QAbstractItemView::SingleSelection);
}

bool TListBox::Selected(int index) const {
    auto* w = static_cast<QListWidget*>(widget_);
    if (index < 0 || index >= w->count()) throw Exception("Listenindex überschreitet das Maximum (" + IntToStr(index) + ")");
    return w->item(index)->isSelected();
}

void TListBox::SetSelected(int index, bool selected) {
    auto* w = static_cast<QListWidget*>(widget_);
    if (index < 0 || index >= w->count()) throw Exception("Listenindex überschreitet das Maximum (" + IntToStr(index) + ")");
    syncing_ = true;
    // In single mode the previous entry has to give way first.
    if (!multi_select_ && selected) w->clearSelection();
    w->item(index)->setSelected(selected);
    // NoUpdate moves the current row without touching the selection. In single mode ItemIndex thus
    // follows the selected entry; in multi mode the current row stays where it was.
    if (selected && !multi_select_) w->setCurrentRow(index, QItemSelectionModel::NoUpdate);
    syncing_ = false;
}

int TListBox::SelCount() const {
    // Without multiple selection there is no count to give, and -1 says so.
    if (!multi_select_) return -1;
    return static_cast<int>(static_cast<QListWidget*>(widget_)->selectedItems().size());
}

int TListBox::ItemIndex() const { return static_cast<QListWidget*>(widget_)->currentRow(); }

// An index outside the list means no current row and does not throw, unlike Selected. In multi
// mode just the current row moves and the selection stays; in single mode the two go together.
void TListBox::SetItemIndex(int index) {
    auto* w = static_cast<QListWidget*>(widget_);
    syncing_ = true;
    if (index < 0 || index >= w->count()) {
        w->setCurrentRow(-1, QItemSelectionModel::NoUpdate);
        if (!multi_select_) w->clearSelection();
    } else if (multi_select_) {
        w->setCurrentRow(index, QItemSelectionModel::NoUpdate);
    } else {
        w->setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
    }
    syncing_ = false;
}

void TListBox::Clear() { items_->Clear(); }

// Does what a mouse click on the entry would do, with the modifier keys in shift. An index outside
// the list is ignored.
void TListBox::ClickItem(int index, TShiftState shift) {
    auto* w = static_cast<QListWidget*>(widget_);
    if (index < 0 || index >= w->count()) return;
    syncing_ = true;
    if (!multi_select_) {
        w->setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
    } else if (!ExtendedSelect || (shift & ssCtrl)) {
        w->setCurrentRow(index, QItemSelectionModel::Toggle);
    } else if (shift & ssShift) {
        // The range starts at the current row, or at 0 if there is none. With row 4 current, a
        // shift click on 2 selects 2, 3 and 4 and makes 2 current.
        int anchor = std::max(0, w->currentRow());
        w->clearSelection();
        for (int i = std::min(anchor, index); i <= std::max(anchor, index); ++i) w->item(i)->setSelected(true);
        w->setCurrentRow(index, QItemSelectionModel::NoUpdate);
    } else {
        w->setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
    }
    syncing_ = false;
    // Called after the selection is complete and the flag is down, so a handler sees the final
    // state.
    Click();
}

// Nothing needs copying, as the selection lives in the widget; the change is only reported.
void TListBox::sync_from_widget() {
    if (OnClick) OnClick(this);
}

// ---- TCheckBox ----------------------------------------------------------------------------------------
TCheckBox::TCheckBox(TComponent* owner) : TWinControl(owner, make<win32::wm::CompactCheckBox>()) {
    auto* c = static_cast<QCheckBox*>(widget_);
    // clicked comes from a click and not from setChecked. The new state is captured by value,
    // because the posted call may run after this lambda has returned.
    QObject::connect(c, &QCheckBox::clicked, c, [this, c](bool checked) {
        if (syncing_) return;
        post_to_loop(c, [this, checked] { TControl::guarded_call([this, checked] { state_from_widget(checked); }); });
    });
}

void TCheckBox::SetCaption(const String& caption) {
    caption_ = caption;
    static_cast<QCheckBox*>(widget_)->setText(mnemonic(caption));
    place_widget();
}

void TCheckBox::SetChecked(bool checked) {
    // Compared with checked_ and not with the widget: after a user's click the widget has already
    // switched while checked_ still holds the old state, so the change gets through and OnClick
    // fires.
    if (checked == checked_) return;
    checked_ = checked;
    syncing_ = true;
    static_cast<QCheckBox*>(widget_)->setChecked(checked);
    syncing_ = false;
    if (OnClick) OnClick(this);
}

void TCheckBox::Click() {
    TControl::guarded_call([this] { SetChecked(!checked_); });
}

void TCheckBox::state_from_widget(bool checked) { SetChecked(checked); }

// ---- TRadioButton ----------------------------------------------------------------------------------------
TRadioButton::TRadioButton(TComponent* owner) : TWinControl(owner, make<win32::wm::CompactRadioButton>()) {
    auto* r = static_cast<QRadioButton*>(widget_);
    // Qt's own exclusion would switch the neighbours off without updating their checked_;
    // SetChecked does both.
    r->setAutoExclusive(false);
    // With exclusion off, a click on a button that is already on switches the widget off. The
    // reported state is therefore ignored and true is passed on.
    QObject::connect(r, &QRadioButton::clicked, r, [this, r](bool) {
        if (syncing_) return;
        post_to_loop(r, [this] { TControl::guarded_call([this] { state_from_widget(true); }); });
    });
}

void TRadioButton::SetCaption(const String& caption) {
    caption_ = caption;
    static_cast<QRadioButton*>(widget_)->setText(mnemonic(caption));
    place_widget();
}

void TRadioButton::SetChecked(bool checked) {
    auto* r = static_cast<QRadioButton*>(widget_);
    if (checked == checked_) {
        // No change for the program, but the widget may differ after a click on a checked button;
        // writing the state again brings the mark back.
        syncing_ = true;
        r->setChecked(checked);
        syncing_ = false;
        return;
    }
    checked_ = checked;
    syncing_ = true;
    r->setChecked(checked);
    syncing_ = false;
    // Going off is silent and leaves the neighbours alone; only going on fires OnClick.
    if (!checked) return;
    // The other buttons of the same parent go off, silently.
    if (parent_)
        for (int i = 0; i < parent_->ControlCount(); ++i)
            if (auto* o = dynamic_cast<TRadioButton*>(parent_->Controls(i)); o && o != this && o->checked_) {
                // Field and widget have to change together. With checked_ left true, the next
                // SetChecked(true) on that button would take the early return and fire no OnClick.
                o->checked_ = false;
                o->syncing_ = true;
                static_cast<QRadioButton*>(o->widget_)->setChecked(false);
                o->syncing_ = false;
            }
    // Fired last, when the group already has this button as its only checked one.
    if (OnClick) OnClick(this);
}

void TRadioButton::Click() {
    TControl::guarded_call([this] { SetChecked(true); });
}

void TRadioButton::state_from_widget(bool checked) { SetChecked(checked); }

}  // namespace vcl
