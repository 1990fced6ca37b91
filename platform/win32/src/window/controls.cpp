// The standard controls over Qt widgets. Input reaches a control through the
// queue like any message; its default procedure replays it into the Qt
// widget, whose signals become the Windows notifications. Values set from
// code are set with Qt's signals blocked; the notifications Windows sends
// for them (EN_CHANGE) are sent explicitly.
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPaintEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QSlider>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

#include "gdi/dc_internal.h"
#include "win32/window_testing.h"
#include "window/compact_indicator.h"
#include "window/wm_internal.h"

namespace win32::wm {
namespace {

// Holds the windows whose messages to the parent are held back; scroll_to_parent asks for it
// through silenced(). The pointers serve as keys and are not followed here. Entries come and go
// through Silence, so add one by creating a Silence object, not by touching the set.
std::set<Window*>& silent_set() {
    static std::set<Window*> s;
    return s;
}

// The button's state as Windows sees it. check holds 0, 1 or 2 (unchecked, checked, indeterminate)
// and is the value that counts: button_sync copies it to the Qt widget, not the other way round.
// image is the caller's handle as given; this code stores it and hands it back but does not delete
// it.
struct ButtonData : ControlData {
    int check = 0;
    bool down = false;
    HANDLE image = nullptr;
    UINT image_type = IMAGE_BITMAP;
};
// modified follows the Windows rule: a user's edit and EM_REPLACESEL set it, WM_SETTEXT clears it,
// EM_SETMODIFY writes it. limit counts Qt characters, with a line break as one.
struct EditData : ControlData {
    int limit = 0;  // 0: no limit
    bool modified = false;
};
// Empty on purpose: the items, their data and the selection live in the QListWidget. The object
// itself is still needed, because control_colors skips a window without ctl and keeps the colours
// it set in there.
struct ListData : ControlData {};
// The selection range is kept here because QSlider has no such notion. Position, range and step
// sizes are read from and written to the slider itself.
struct TrackData : ControlData {
    int line = 1, page = 0, sel_start = 0, sel_end = 0;
};
// lo may be greater than hi. The up arrow moves towards hi, so a reversed range makes it count
// down; updown_clamp sorts the two before it compares. buddy is a handle and not a pointer, so
// look it up with live() before using its Window.
struct UpDownData : ControlData {
    int lo = 0, hi = 100, pos = 0;
    HWND buddy = nullptr;
};
// The tools stand in the order they were added, and tooltip_event takes the first one that
// matches, so order decides between overlapping rectangles.
struct TipData : ControlData {
    std::vector<testing::ToolTipTool> tools;
    // Tools whose text is asked for with TTN_NEEDTEXT each time it is needed.
    struct Callback {
        LPARAM lp;
        HINSTANCE inst;
    };
    // Keyed by the same pair, window and id, that tooltip_proc uses to find a tool. An entry here
    // means that the tool's stored text is not to be used; remove the entry together with the
    // tool, or when it gets a fixed text.
    std::map<std::pair<HWND, UINT_PTR>, Callback> callbacks;
    bool active = true;
};
// The handle is kept so that STM_SETIMAGE can return the previous one and STM_GETIMAGE the current
// one. What is painted is the pixmap made from it.
struct StaticData : ControlData {
    HANDLE image = nullptr;
};

// Gives null when the window has no control data or data of another kind, so a message that
// reaches the wrong sort of window is noticed by a test for null rather than by reading a foreign
// struct.
template <class T>
T* data(Window* w) {
    return dynamic_cast<T*>(w->ctl.get());
}

// Button types are numbers in the low four bits, not flags. Compare the result with ==:
// BS_AUTOCHECKBOX is 3 and so contains the bits of BS_DEFPUSHBUTTON (1) and BS_CHECKBOX (2).
DWORD type_of(Window* w) { return w->style & BS_TYPEMASK; }

QString ctl_text(const Window* w) {
    QString t = qs(w->text);
    return t;
}

bool is_multiline(Window* w) { return (w->style & ES_MULTILINE) != 0; }

// The document's text as typed: toPlainText would turn no-break spaces into spaces.
QString plain_text(const QPlainTextEdit* pe) {
    // Raw text marks the end of a paragraph with U+2029 and a soft break with U+2028. Each is
    // replaced by one '\n', so the length stays the same and an index into the result is also a
    // QTextCursor position. The selection and line messages depend on that.
    QString t = pe->document()->toRawText();
    for (QChar& c : t)
        if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator) c = u'\n';
    return t;
}

// The Qt widget is the source of an edit's text, and w->text is a copy refreshed after changes.
// The copy is the answer only while there is no edit widget. Text from the widgets has a single
// '\n' per line break.
QString edit_qtext(Window* w) {
    QWidget* in = w->host ? w->host->inner : nullptr;
    if (auto* le = qobject_cast<QLineEdit*>(in)) return le->text();
    if (auto* pe = qobject_cast<QPlainTextEdit*>(in)) return plain_text(pe);
    return qs(w->text);
}

// Turns Qt's line breaks into Windows ones for multi-line edits: "a\nb" (3 bytes) becomes "a\r\nb"
// (4 bytes). The input must not hold '\r' before its '\n', or the result would hold it twice;
// from_windows_text removes them on the way in.
std::string to_windows_text(Window* w, const QString& t) {
    std::string s = ss(t);
    if (!is_multiline(w)) return s;
    std::string out;
    for (char c : s) {
        if (c == '\n') out += "\r\n";
        else out += c;
    }
    return out;
}

// Removes '\r' wherever it stands, so "a\r\nb" becomes "a\nb". to_windows_text puts it back for
// multi-line edits when the text is read.
QString from_windows_text(const char* t) {
    QString s = qs(t);
    s.remove(QChar('\r'));
    return s;
}

// Calls the parent's procedure directly, so its handler has run by the time this returns and may
// have destroyed the control. Callers look the window up again with live() before they go on. The
// position travels in 16 bits: 70000 arrives as 4464, and the full value has to be asked for with
// the control's own messages.
void scroll_to_parent(Window* w, bool vertical, int code, int pos) {
    if (!w->parent || silenced(w)) return;
    call_proc(w->parent, vertical ? WM_VSCROLL : WM_HSCROLL,
              MAKEWPARAM(static_cast<WORD>(code), static_cast<WORD>(pos)), reinterpret_cast<LPARAM>(w->hwnd));
}

// The shared default of every control for input: focus on click, replay into Qt.
LRESULT control_default(Window* w, UINT msg, WPARAM wp, LPARAM lp, bool focusable) {
    HWND h = w->hwnd;
    // The range runs from WM_MOUSEMOVE to WM_MBUTTONDBLCLK. The wheel messages have higher numbers
    // and are handled further down, because a control that cannot scroll must let them go on to
    // DefWindowProc.
    if (msg >= WM_MOUSEFIRST && msg <= WM_MBUTTONDBLCLK) {
        // The focus moves before the click is replayed, so the parent hears of the focus change
        // first. SetFocus runs message handlers that may destroy this control, which is why h was
        // saved and w is fetched anew on the next line.
        if (focusable && (msg == WM_LBUTTONDOWN || msg == WM_LBUTTONDBLCLK) && GetFocus() != h) SetFocus(h);
        if (!(w = live(h))) return 0;
        replay_to_inner(w, msg, wp, lp);
        return 0;
    }
    if (msg == WM_KEYDOWN || msg == WM_KEYUP || msg == WM_CHAR) {
        replay_to_inner(w, msg, wp, lp);
        return 0;
    }
    // A control that scrolls its view takes the wheel; the others pass it on.
    if ((msg == WM_MOUSEWHEEL || msg == WM_MOUSEHWHEEL) && wheel_scroll_inner(w, msg, wp)) return 0;
    return DefWindowProc(h, msg, wp, lp);
}

QPixmap pixmap_of(HANDLE image, UINT type) {
    if (!image) return {};
    if (type == IMAGE_BITMAP) return QPixmap::fromImage(gdi::bitmap_to_qimage(static_cast<HBITMAP>(image)));
    win32::IconImage ic;
    if (!win32::icon_image(static_cast<HICON>(image), &ic) || ic.width <= 0) return {};
    // This QImage only refers to the bytes in ic and does not own them. copy() below makes an
    // image with its own pixels, which may be changed and outlive ic.
    QImage img(ic.bgra.data(), ic.width, ic.height, ic.width * 4, QImage::Format_ARGB32);
    QImage copy = img.copy();
    // An icon without an alpha channel is cut out by its mask: a set mask entry makes the pixel
    // fully transparent, any other pixel becomes opaque. 0x00123456 with a clear mask entry turns
    // into 0xFF123456.
    if (!ic.alpha)
        for (int y = 0; y < ic.height; ++y)
            for (int x = 0; x < ic.width; ++x) {
                QRgb c = copy.pixel(x, y);
                copy.setPixel(x, y, ic.mask[static_cast<std::size_t>(y * ic.width + x)] ? qRgba(0, 0, 0, 0) : (c | 0xFF000000u));
            }
    return QPixmap::fromImage(copy);
}

// ---- buttons -------------------------------------------------------------------------------------
void button_group_uncheck(Window* w) {
    // The group runs from the previous WS_GROUP sibling to the next one.
    if (!w->parent) return;
    auto& sib = w->parent->children;
    auto it = std::find(sib.begin(), sib.end(), w);
    if (it == sib.end()) return;
    // Example with siblings A (WS_GROUP), B, C, D (WS_GROUP) and w = C: first walks back to A, the
    // loop visits A, B and C and stops at D. Without a WS_GROUP before w the group starts at the
    // first child; without one after it, it runs to the last.
    auto first = it;
    while (first != sib.begin() && !((*first)->style & WS_GROUP)) --first;
    for (auto j = first; j != sib.end(); ++j) {
        if (j != first && ((*j)->style & WS_GROUP)) break;
        Window* o = *j;
        // Only automatic radio buttons are cleared; a plain BS_RADIOBUTTON is left for the program
        // to manage. The change goes out as BM_SETCHECK, so the other button updates its own
        // record, widget and picture. That message does not produce BN_CLICKED, so the group is
        // not set off in turn.
        if (o != w && o->kind == Kind::button && (type_of(o) == BS_AUTORADIOBUTTON || type_of(o) == BS_RADIOBUTTON))
            if (type_of(o) == BS_AUTORADIOBUTTON) SendMessage(o->hwnd, BM_SETCHECK, BST_UNCHECKED, 0);
    }
}

// Writes the recorded check state into the widget. It runs after a click too, since Qt may have
// toggled the widget by itself while the button's type asks for something else. The signals are
// blocked so that this is not taken for a user's action.
void button_sync(Window* w) {
    auto* d = data<ButtonData>(w);
    auto* b = qobject_cast<QAbstractButton*>(w->host ? w->host->inner : nullptr);
    if (!d || !b) return;
    QSignalBlocker block(b);
    if (auto* cb = qobject_cast<QCheckBox*>(b)) {
        cb->setCheckState(d->check == 2 ? Qt::PartiallyChecked : d->check ? Qt::Checked : Qt::Unchecked);
    } else if (b->isCheckable()) {
        b->setChecked(d->check != 0);
    }
}

// A bitmap or icon face (BS_BITMAP, BS_ICON) shows the image set by BM_SETIMAGE, a text face the
// text; the image is kept for a later switch back.
void button_face(Window* w) {
    auto* d = data<ButtonData>(w);
    auto* b = w->host ? qobject_cast<QAbstractButton*>(w->host->inner) : nullptr;
    if (!d || !b) return;
    QPixmap pm;
    if ((w->style & (BS_BITMAP | BS_ICON)) && d->image) pm = pixmap_of(d->image, d->image_type);
    b->setIcon(pm.isNull() ? QIcon() : QIcon(pm));
    // Without this Qt would fit the picture into the style's default icon size, and a larger
    // bitmap would appear shrunk.
    if (!pm.isNull()) b->setIconSize(pm.size());
    b->setText(w->style & (BS_BITMAP | BS_ICON) ? QString() : ctl_text(w));
}

// The one road of a click: Qt's clicked signal, a mouse release handled by button_proc, the space
// bar and BM_CLICK all end here. The new state is stored and shown before BN_CLICKED goes out, so
// a handler that sends BM_GETCHECK reads the new value.
void button_clicked(HWND h) {
    Window* w = live(h);
    if (!w) return;
    auto* d = data<ButtonData>(w);
    switch (type_of(w)) {
    case BS_AUTOCHECKBOX: d->check = d->check ? 0 : 1; break;
    // Cycles 0, 1, 2 and back to 0. The types without AUTO fall to the default branch and keep
    // their state; the program changes it with BM_SETCHECK when it gets BN_CLICKED.
    case BS_AUTO3STATE: d->check = (d->check + 1) % 3; break;
    case BS_AUTORADIOBUTTON:
        d->check = 1;
        button_group_uncheck(w);
        break;
    default: break;
    }
    // Clearing the group sent messages to other buttons, and a handler may have destroyed this
    // one.
    if (!(w = live(h))) return;
    button_sync(w);
    notify_parent(w, BN_CLICKED);
}

// Check boxes and radio buttons take clicks anywhere in their window, as on
// Windows; owner-drawn buttons have no Qt widget. Both click by themselves.
bool self_clicked(Window* w) {
    DWORD t = type_of(w);
    // Push buttons are not in the list: their press and release are replayed into the QPushButton,
    // which emits clicked by itself. Listing them here as well would take the mouse away from Qt's
    // own handling.
    return t == BS_OWNERDRAW || t == BS_CHECKBOX || t == BS_AUTOCHECKBOX || t == BS_3STATE || t == BS_AUTO3STATE ||
           t == BS_RADIOBUTTON || t == BS_AUTORADIOBUTTON;
}

void make_button(Window* w) {
    w->ctl = std::make_unique<ButtonData>();
    DWORD t = type_of(w);
    HWND h = w->hwnd;
    QAbstractButton* b = nullptr;
    if (t == BS_CHECKBOX || t == BS_AUTOCHECKBOX || t == BS_3STATE || t == BS_AUTO3STATE) {
        auto* cb = new CompactCheckBox(ctl_text(w));
        cb->setTristate(t == BS_3STATE || t == BS_AUTO3STATE);
        b = cb;
    } else if (t == BS_RADIOBUTTON || t == BS_AUTORADIOBUTTON) {
        auto* rb = new CompactRadioButton(ctl_text(w));
        // Qt's own exclusion goes by the parent widget, while a Windows group is bounded by
        // WS_GROUP. button_group_uncheck does the work, and with Qt's rule left on the two could
        // disagree.
        rb->setAutoExclusive(false);
        b = rb;
    } else if (t == BS_GROUPBOX) {
        auto* g = new QGroupBox(ctl_text(w));
        // A group box lies over the controls it frames, so the mouse must pass through it. The
        // frame and its host are separate widgets, and each one left without the attribute would
        // catch the events.
        g->setAttribute(Qt::WA_TransparentForMouseEvents);
        w->host->setAttribute(Qt::WA_TransparentForMouseEvents);
        install_inner(w, g);
        return;
    } else if (t == BS_OWNERDRAW) {
        return;  // drawn by the parent (WM_DRAWITEM) into the backing image
    } else {
        auto* pb = new QPushButton(ctl_text(w));
        pb->setDefault(t == BS_DEFPUSHBUTTON);
        // In a QDialog, Qt would otherwise let a push button become the default just by getting
        // the focus. Here the default mark follows BS_DEFPUSHBUTTON, at creation and on
        // BM_SETSTYLE.
        pb->setAutoDefault(false);
        b = pb;
    }
    if (b->isCheckable() || qobject_cast<QCheckBox*>(b) || qobject_cast<QRadioButton*>(b)) b->setCheckable(true);
    // The connection keeps the handle and not w: button_clicked looks it up and does nothing when
    // the window is gone. The other controls connect their signals in the same way.
    QObject::connect(b, &QAbstractButton::clicked, b, [h] { button_clicked(h); });
    install_inner(w, b);
}

}  // namespace

// Silences nest. old records whether the window was silent already, and only the Silence that
// added it takes it out again: an inner one sees old = true and its destructor leaves the outer
// one in force. They must end in the reverse order of their creation, as local objects do.
Silence::Silence(Window* x) : w(x), old(silent_set().count(x) != 0) { silent_set().insert(x); }
Silence::~Silence() {
    if (!old) silent_set().erase(w);
}
bool silenced(Window* w) { return silent_set().count(w) != 0; }

LRESULT CALLBACK button_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    Window* w = live(h);
    if (!w) return 0;
    auto* d = data<ButtonData>(w);
    switch (msg) {
    case BM_GETCHECK: return d ? d->check : 0;
    case BM_SETCHECK:
        if (d) {
            DWORD t = type_of(w);
            // A three-state button takes 0 to 2 and turns anything larger into 2. A two-state one
            // is checked by BST_CHECKED alone, so BST_INDETERMINATE leaves it unchecked.
            d->check = (t == BS_3STATE || t == BS_AUTO3STATE) ? static_cast<int>(std::min<WPARAM>(wp, 2))
                                                              : (wp == BST_CHECKED ? 1 : 0);
            button_sync(w);
            InvalidateRect(h, nullptr, FALSE);
        }
        return 0;
    // The check state fills the two low bits, with the pushed and focus flags above it: a checked
    // button that is pressed and has the focus answers 1 | 4 | 8 = 13.
    case BM_GETSTATE: return d ? (d->check | (d->down ? BST_PUSHED : 0) | (GetFocus() == h ? BST_FOCUS : 0)) : 0;
    case BM_SETSTATE:
        if (d) d->down = wp != 0;
        if (auto* b = qobject_cast<QAbstractButton*>(w->host->inner)) b->setDown(wp != 0);
        return 0;
    case BM_CLICK: button_clicked(h); return 0;
    case BM_SETSTYLE: {
        // The low word is the button's style: its type and its face (text, BS_BITMAP, BS_ICON).
        w->style = (w->style & 0xFFFF0000u) | LOWORD(static_cast<DWORD>(wp));
        // The Qt widget made by make_button stays; what can change on it is the default mark of a
        // push button and the face. The style word is stored first because type_of and button_face
        // read it.
        if (auto* pb = qobject_cast<QPushButton*>(w->host->inner)) pb->setDefault(type_of(w) == BS_DEFPUSHBUTTON);
        button_face(w);
        if (LOWORD(static_cast<std::uintptr_t>(lp))) InvalidateRect(h, nullptr, TRUE);
        return 0;
    }
    case BM_SETIMAGE: {
        if (!d) return 0;
        // The previous handle goes back to the caller, whose business it is to free it. The new
        // one is stored as given, also when the button has a text face and shows no image for now.
        HANDLE old = d->image;
        d->image = reinterpret_cast<HANDLE>(lp);
        d->image_type = static_cast<UINT>(wp);
        button_face(w);
        return reinterpret_cast<LRESULT>(old);
    }
    case BM_GETIMAGE: return d ? reinterpret_cast<LRESULT>(d->image) : 0;
    // The answer steers the dialog's keyboard handling: which button can carry the default mark,
    // and which ones the arrow keys treat as radio buttons.
    case WM_GETDLGCODE:
        if (type_of(w) == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
        if (type_of(w) == BS_PUSHBUTTON) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
        if (type_of(w) == BS_RADIOBUTTON || type_of(w) == BS_AUTORADIOBUTTON) return DLGC_BUTTON | DLGC_RADIOBUTTON;
        if (type_of(w) == BS_GROUPBOX) return DLGC_STATIC;
        return DLGC_BUTTON;
    case WM_KEYDOWN:
        // Space clicks as soon as it is pressed. Key presses and characters are not replayed into
        // Qt, whose buttons have their own press and release handling of Space and would click a
        // second time.
        if (wp == VK_SPACE) {
            button_clicked(h);
            return 0;
        }
        return 0;
    case WM_CHAR: return 0;
    case WM_PAINT:
        // An owner-drawn button has no Qt widget, so the parent must paint it. It gets a DC from
        // BeginPaint over the whole area, and the states it has to show in itemState. EndPaint
        // must follow the call on every road, since it closes the paint that BeginPaint opened.
        if (type_of(w) == BS_OWNERDRAW && w->parent) {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(h, &ps);
            DRAWITEMSTRUCT di{};
            di.CtlType = ODT_BUTTON;
            di.CtlID = static_cast<UINT>(w->id);
            di.itemAction = ODA_DRAWENTIRE;
            di.itemState = (d && d->down ? ODS_SELECTED : 0) | (GetFocus() == h ? ODS_FOCUS : 0) |
                           ((w->style & WS_DISABLED) ? ODS_DISABLED : 0);
            di.hwndItem = h;
            di.hDC = dc;
            di.rcItem = {0, 0, w->image.width(), w->image.height()};
            call_proc(w->parent, WM_DRAWITEM, w->id, reinterpret_cast<LPARAM>(&di));
            EndPaint(h, &ps);
            return 0;
        }
        break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        if (self_clicked(w)) {
            // As in control_default, taking the focus may destroy the button, so it is looked up
            // again before its state changes.
            SetFocus(h);
            if (!(w = live(h))) return 0;
            if (d) d->down = true;
            if (auto* b = qobject_cast<QAbstractButton*>(w->host->inner)) b->setDown(true);
            // With the capture the release comes to this button even when the mouse has left it.
            // Without it down would stay true after such a release.
            SetCapture(h);
            InvalidateRect(h, nullptr, FALSE);
            return 0;
        }
        break;
    case WM_LBUTTONUP:
        if (self_clicked(w)) {
            // The old state has to be read before it is cleared: a release without a press on this
            // button is not a click.
            bool was = d && d->down;
            if (d) d->down = false;
            if (auto* b = qobject_cast<QAbstractButton*>(w->host->inner)) b->setDown(false);
            if (GetCapture() == h) ReleaseCapture();
            InvalidateRect(h, nullptr, FALSE);
            POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
            // A release outside the button cancels the click. The far edges do not belong to it:
            // on a button 20 pixels wide x = 19 clicks and x = 20 does not. This comes last
            // because the handlers it runs may destroy the button.
            if (was && p.x >= 0 && p.y >= 0 && p.x < w->image.width() && p.y < w->image.height()) button_clicked(h);
            return 0;
        }
        break;
    default: break;
    }
    return control_default(w, msg, wp, lp, type_of(w) != BS_GROUPBOX);
}

// ---- edits ------------------------------------------------------------------------------------------
namespace {
// Runs on the Qt signals of an edit made by the user, and also for cut, paste and undo, which
// change the widget through the same signals. It stores the text and marks it modified before it
// tells the parent, so a handler that reads the text or the flag sees the new state.
void edit_changed_by_user(HWND h) {
    Window* w = live(h);
    if (!w) return;
    auto* d = data<EditData>(w);
    // A single-line edit enforces its limit through QLineEdit's maximum length. QPlainTextEdit has
    // no such setting, so the text is cut after the fact: with limit 5, "abcdef" becomes "abcde"
    // and the caret goes to the end. The signals are blocked because setPlainText would call this
    // function again.
    if (auto* pe = qobject_cast<QPlainTextEdit*>(w->host->inner); pe && d && d->limit > 0) {
        QString t = plain_text(pe);
        if (t.size() > d->limit) {
            QSignalBlocker block(pe);
            pe->setPlainText(t.left(d->limit));
            pe->moveCursor(QTextCursor::End);
        }
    }
    w->text = to_windows_text(w, edit_qtext(w));
    if (d) d->modified = true;
    notify_parent(w, EN_UPDATE);
    // Windows sends EN_UPDATE first and EN_CHANGE second. The handler of the first may have
    // destroyed the edit.
    if ((w = live(h))) notify_parent(w, EN_CHANGE);
}

void make_edit(Window* w) {
    w->ctl = std::make_unique<EditData>();
    HWND h = w->hwnd;
    if (is_multiline(w)) {
        auto* pe = new QPlainTextEdit;
        pe->setPlainText(from_windows_text(w->text.c_str()));
        pe->setReadOnly(w->style & ES_READONLY);
        // Lines wrap at the control's width unless the style allows sideways scrolling. Wrapped
        // lines are a matter of display: the line messages of edit_proc count line breaks in the
        // text.
        pe->setLineWrapMode((w->style & (WS_HSCROLL | ES_AUTOHSCROLL)) ? QPlainTextEdit::NoWrap
                                                                       : QPlainTextEdit::WidgetWidth);
        pe->setFrameShape(QFrame::NoFrame);
        // Connected after the first text was set, so creating the edit does not report a change.
        QObject::connect(pe, &QPlainTextEdit::textChanged, pe, [h] { edit_changed_by_user(h); });
        install_inner(w, pe);
    } else {
        auto* le = new QLineEdit(qs(w->text));
        le->setReadOnly(w->style & ES_READONLY);
        le->setFrame(false);
        if (w->style & ES_PASSWORD) le->setEchoMode(QLineEdit::Password);
        // The pattern also accepts no digits at all, so the field can be emptied. It governs what
        // the user types; text set by the program through setText is not checked.
        if (w->style & ES_NUMBER)
            le->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), le));
        if (w->style & ES_CENTER) le->setAlignment(Qt::AlignCenter);
        else if (w->style & ES_RIGHT) le->setAlignment(Qt::AlignRight);
        // textEdited is emitted for the user's edits and not for setText, which is the difference
        // the Windows notifications need.
        QObject::connect(le, &QLineEdit::textEdited, le, [h] { edit_changed_by_user(h); });
        install_inner(w, le);
    }
}

// Changes the widget without its signals. The caller is then responsible for w->text, the modified
// flag and the notifications, as WM_SETTEXT does.
void edit_set_text(Window* w, const QString& t) {
    QWidget* in = w->host->inner;
    if (auto* le = qobject_cast<QLineEdit*>(in)) {
        QSignalBlocker block(le);
        le->setText(t);
    } else if (auto* pe = qobject_cast<QPlainTextEdit*>(in)) {
        QSignalBlocker block(pe);
        pe->setPlainText(t);
    }
}

int edit_line_start(const QString& t, int line) {
    int pos = 0;
    for (int i = 0; i < line; ++i) {
        int n = t.indexOf('\n', pos);
        if (n < 0) return -1;
        pos = n + 1;
    }
    return pos;
}
}  // namespace

LRESULT CALLBACK edit_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    Window* w = live(h);
    if (!w) return 0;
    auto* d = data<EditData>(w);
    QWidget* in = w->host ? w->host->inner : nullptr;
    auto* le = qobject_cast<QLineEdit*>(in);
    auto* pe = qobject_cast<QPlainTextEdit*>(in);
    switch (msg) {
    case WM_SETTEXT: {
        const char* t = reinterpret_cast<const char*>(lp);
        QString q = from_windows_text(t ? t : "");
        // Only the multi-line edit needs the cut here; QLineEdit shortens the text itself when it
        // is set.
        if (d && d->limit > 0 && q.size() > d->limit && pe) q = q.left(d->limit);
        w->text = to_windows_text(w, q);
        edit_set_text(w, q);
        if (d) d->modified = false;
        // These go out for a change made by the program as well, since Windows sends them for
        // WM_SETTEXT too. The widget's signals were blocked in edit_set_text, so the parent hears
        // of it once.
        notify_parent(w, EN_UPDATE);
        if ((w = live(h))) notify_parent(w, EN_CHANGE);
        return TRUE;
    }
    case WM_GETTEXT: return copy_out(to_windows_text(w, edit_qtext(w)), reinterpret_cast<char*>(lp), static_cast<int>(wp));
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(to_windows_text(w, edit_qtext(w)).size());
    case EM_LIMITTEXT:
        if (d) d->limit = static_cast<int>(wp);
        // 0 lifts the limit; 32767 is QLineEdit's own default maximum. QLineEdit shortens a text
        // that is already too long, while a multi-line edit is cut at the next change.
        if (le) le->setMaxLength(wp ? static_cast<int>(wp) : 32767);
        return 0;
    case EM_GETLIMITTEXT: return d && d->limit ? d->limit : 30000;
    case EM_SETSEL: {
        int start = static_cast<int>(static_cast<std::intptr_t>(wp));
        int end = static_cast<int>(lp);
        int len = edit_qtext(w).size();
        if (start < 0) {
            if (le) le->deselect();
            if (pe) {
                QTextCursor c = pe->textCursor();
                c.clearSelection();
                pe->setTextCursor(c);
            }
            return 0;
        }
        // An end of -1 or beyond the text means the end of the text, so (0, -1) selects
        // everything. In a text of 5 characters, (2, 99) selects 2 to 5.
        if (end < 0 || end > len) end = len;
        start = std::min(start, len);
        if (le) le->setSelection(start, end - start);
        if (pe) {
            QTextCursor c = pe->textCursor();
            // The first call moves anchor and caret together, the second moves the caret alone and
            // leaves the anchor at start. An end before start therefore gives a selection with the
            // caret at its front.
            c.setPosition(start);
            c.setPosition(end, QTextCursor::KeepAnchor);
            pe->setTextCursor(c);
        }
        return 0;
    }
    case EM_GETSEL: {
        int s = 0, e = 0;
        if (le) {
            // Without a selection both ends are the caret's position. QLineEdit needs the test
            // because it reports -1 as the start of a selection that does not exist.
            s = le->hasSelectedText() ? le->selectionStart() : le->cursorPosition();
            e = le->hasSelectedText() ? le->selectionEnd() : s;
        } else if (pe) {
            QTextCursor c = pe->textCursor();
            s = c.selectionStart();
            e = c.selectionEnd();
        }
        if (wp) *reinterpret_cast<DWORD*>(wp) = static_cast<DWORD>(s);
        if (lp) *reinterpret_cast<DWORD*>(lp) = static_cast<DWORD>(e);
        // The return value has 16 bits for each end. A longer text needs the two pointers, which
        // receive the full numbers and may be null.
        return MAKELONG(static_cast<WORD>(s), static_cast<WORD>(e));
    }
    case EM_REPLACESEL: {
        QString t = from_windows_text(reinterpret_cast<const char*>(lp));
        if (le) {
            // Blocked because inserting emits the signals that lead to edit_changed_by_user. This
            // case stores the text, sets the flag and sends EN_CHANGE itself, and the parent would
            // otherwise be told twice.
            QSignalBlocker block(le);
            le->insert(t);
        } else if (pe) {
            QSignalBlocker block(pe);
            pe->insertPlainText(t);
        }
        w->text = to_windows_text(w, edit_qtext(w));
        if (d) d->modified = true;
        notify_parent(w, EN_CHANGE);
        return 0;
    }
    // One more than the number of line breaks, so an empty text has 1 line and "a\nb\n" has 3, the
    // last one empty.
    case EM_GETLINECOUNT: return pe ? std::max(1, static_cast<int>(edit_qtext(w).count('\n')) + 1) : 1;
    case EM_LINEINDEX: {
        int line = static_cast<int>(static_cast<std::intptr_t>(wp));
        QString t = edit_qtext(w);
        if (line < 0) line = static_cast<int>(t.left(pe ? pe->textCursor().position() : 0).count('\n'));
        return edit_line_start(t, line);
    }
    case EM_LINEFROMCHAR: {
        QString t = edit_qtext(w);
        int pos = static_cast<int>(static_cast<std::intptr_t>(wp));
        if (pos < 0) pos = pe ? pe->textCursor().position() : 0;
        return static_cast<LRESULT>(t.left(pos).count('\n'));
    }
    case EM_LINELENGTH: {
        QString t = edit_qtext(w);
        int pos = static_cast<int>(static_cast<std::intptr_t>(wp));
        if (pos < 0) return 0;
        // Looks for the line break before pos, starting one character back so that a break at pos
        // itself ends the line and does not begin it. In "ab\ncde" pos 4 finds the break at 2, so
        // the line runs from 3 to 6 and has length 3. The test for pos 0 below is needed because
        // the search cannot start before index 0 and would find a break standing there.
        int start = t.lastIndexOf('\n', std::max(0, std::min(pos, static_cast<int>(t.size())) - 1));
        start = (pos == 0 || start < 0) ? 0 : start + 1;
        int end = t.indexOf('\n', start);
        if (end < 0) end = t.size();
        return ss(t.mid(start, end - start)).size();
    }
    case EM_GETLINE: {
        QString t = edit_qtext(w);
        int start = edit_line_start(t, static_cast<int>(wp));
        if (start < 0 || !lp) return 0;
        int end = t.indexOf('\n', start);
        if (end < 0) end = t.size();
        std::string line = ss(t.mid(start, end - start));
        // The first word of the caller's buffer holds its size and must be read before the text is
        // copied over it. The result is not terminated: with a size of 4, "hello" gives "hell" and
        // returns 4, and the caller has to go by the returned length.
        WORD cap = *reinterpret_cast<WORD*>(lp);
        std::size_t n = std::min<std::size_t>(cap, line.size());
        std::memcpy(reinterpret_cast<char*>(lp), line.data(), n);
        return static_cast<LRESULT>(n);
    }
    case EM_GETMODIFY: return d && d->modified ? TRUE : FALSE;
    case EM_SETMODIFY:
        if (d) d->modified = wp != 0;
        return 0;
    case EM_SETREADONLY:
        if (wp) w->style |= ES_READONLY;
        else w->style &= ~ES_READONLY;
        if (le) le->setReadOnly(wp != 0);
        if (pe) pe->setReadOnly(wp != 0);
        return TRUE;
    case EM_CANUNDO: return le ? le->isUndoAvailable() : pe ? pe->document()->isUndoAvailable() : 0;
    case EM_UNDO:
    case WM_UNDO:
        if (le) le->undo();
        if (pe) pe->undo();
        return TRUE;
    case EM_EMPTYUNDOBUFFER:
        if (pe) pe->document()->clearUndoRedoStacks();
        return 0;
    case EM_SCROLLCARET:
        if (pe) pe->ensureCursorVisible();
        return TRUE;
    // Cut and paste send no notifications here: the widget's change signal leads to
    // edit_changed_by_user, which sends them.
    case WM_CUT:
        if (le) le->cut();
        if (pe) pe->cut();
        return 0;
    case WM_COPY:
        if (le) le->copy();
        if (pe) pe->copy();
        return 0;
    case WM_PASTE:
        if (le) le->paste();
        if (pe) pe->paste();
        return 0;
    case WM_CLEAR:
        // As the user's Delete, never in a read-only control.
        if (w->style & ES_READONLY) return 0;
        if (le) le->del();
        if (pe) pe->textCursor().removeSelectedText();
        return 0;
    case WM_SETFOCUS: notify_parent(w, EN_SETFOCUS); return 0;
    case WM_KILLFOCUS: notify_parent(w, EN_KILLFOCUS); return 0;
    case WM_GETDLGCODE:
        // With ES_WANTRETURN a multi-line edit claims every key, so Enter starts a new line
        // instead of pressing the dialog's default button.
        return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS |
               (is_multiline(w) && (w->style & ES_WANTRETURN) ? DLGC_WANTALLKEYS : 0);
    default: break;
    }
    return control_default(w, msg, wp, lp, true);
}

// ---- statics --------------------------------------------------------------------------------------
namespace {
// Shows the static's text. Without SS_NOPREFIX "&x" underlines x and "&&"
// is one "&"; the label then holds rich text, keeping white space as it is.
void show_static_text(QLabel* l, const Window* w) {
    const QString t = qs(w->text);
    if ((w->style & SS_NOPREFIX) || !t.contains(u'&')) {
        // The format is set explicitly: the label may hold rich text from an earlier caption, and
        // QLabel's automatic choice would take a caption that looks like HTML for markup.
        l->setTextFormat(Qt::PlainText);
        l->setText(t);
        return;
    }
    QString html;
    for (qsizetype i = 0; i < t.size(); ++i) {
        bool underline = false;
        // "S&ave && go" shows as "Save & go" with the a underlined. An ampersand at the very end
        // has nothing to mark and is shown as it is.
        if (t[i] == u'&' && i + 1 < t.size()) {
            ++i;
            underline = t[i] != u'&';
        }
        // A character outside the basic plane takes two QChars. They are kept together, because a
        // tag or a cut between them would break the character.
        const qsizetype n = t[i].isHighSurrogate() && i + 1 < t.size() ? 2 : 1;
        // Escaping each piece keeps a caption such as "<b>" visible as typed, now that the label
        // reads HTML.
        const QString c = t.mid(i, n).toHtmlEscaped();
        i += n - 1;
        html += underline ? QStringLiteral("<u>") + c + QStringLiteral("</u>") : c;
    }
    l->setTextFormat(Qt::RichText);
    l->setText(QStringLiteral("<span style=\"white-space:pre-wrap\">") + html + QStringLiteral("</span>"));
}

void make_static(Window* w) {
    w->ctl = std::make_unique<StaticData>();
    auto* l = new QLabel;
    DWORD t = w->style & SS_TYPEMASK;
    show_static_text(l, w);
    // Only these three types break lines at words. SS_SIMPLE and SS_LEFTNOWORDWRAP keep their text
    // on the lines it came with.
    l->setWordWrap(t == SS_LEFT || t == SS_CENTER || t == SS_RIGHT);
    Qt::Alignment a = Qt::AlignTop;
    if (t == SS_CENTER) a |= Qt::AlignHCenter;
    else if (t == SS_RIGHT) a |= Qt::AlignRight;
    else a |= Qt::AlignLeft;
    if (w->style & SS_CENTERIMAGE) a = Qt::AlignCenter;
    l->setAlignment(a);
    if (t == SS_BLACKFRAME || t == SS_GRAYFRAME || t == SS_WHITEFRAME || t == SS_ETCHEDFRAME) {
        l->setFrameStyle(QFrame::Box | QFrame::Plain);
        l->setText(QString());
    } else if (t == SS_BLACKRECT || t == SS_GRAYRECT || t == SS_WHITERECT) {
        int c = t == SS_BLACKRECT ? COLOR_WINDOWFRAME : t == SS_GRAYRECT ? COLOR_BTNSHADOW : COLOR_WINDOW;
        // A label does not fill its background by default. Without this the palette colour set
        // below would not show.
        l->setAutoFillBackground(true);
        QPalette p = l->palette();
        p.setColor(QPalette::Window, qcolor(GetSysColor(c)));
        l->setPalette(p);
        l->setText(QString());
    } else if (t == SS_ETCHEDHORZ || t == SS_ETCHEDVERT) {
        l->setFrameStyle(QFrame::HLine | QFrame::Sunken);
        l->setText(QString());
    } else if (t == SS_BITMAP || t == SS_ICON) {
        l->setText(QString());
    }
    if (w->style & SS_SUNKEN) l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    if (!(w->style & SS_NOTIFY)) {
        // Moves and clicks pass through to the parent.
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
        w->host->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    install_inner(w, l);
}
}  // namespace

LRESULT CALLBACK static_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    Window* w = live(h);
    if (!w) return 0;
    auto* d = data<StaticData>(w);
    auto* l = qobject_cast<QLabel*>(w->host ? w->host->inner : nullptr);
    switch (msg) {
    case WM_NCHITTEST: return (w->style & SS_NOTIFY) ? HTCLIENT : HTTRANSPARENT;
    case WM_PAINT:
    case WM_SETTEXT:
        // The static's own look again, over what a program drew into it.
        if (l) l->show();
        break;
    case STM_SETIMAGE:
    case STM_SETICON: {
        if (!d) return 0;
        if (l) l->show();
        HANDLE old = d->image;
        // The two messages carry the handle in different places: STM_SETICON in wParam,
        // STM_SETIMAGE in lParam with the image type in wParam. A null handle gives an empty
        // pixmap, which clears the label.
        d->image = msg == STM_SETICON ? reinterpret_cast<HANDLE>(wp) : reinterpret_cast<HANDLE>(lp);
        UINT type = msg == STM_SETICON ? IMAGE_ICON : static_cast<UINT>(wp);
        if (l) l->setPixmap(pixmap_of(d->image, type));
        return reinterpret_cast<LRESULT>(old);
    }
    case STM_GETIMAGE:
    case STM_GETICON: return d ? reinterpret_cast<LRESULT>(d->image) : 0;
    case WM_GETDLGCODE: return DLGC_STATIC;
    case WM_LBUTTONDOWN:
        if (w->style & SS_NOTIFY) notify_parent(w, STN_CLICKED);
        return 0;
    case WM_LBUTTONDBLCLK:
        if (w->style & SS_NOTIFY) notify_parent(w, STN_DBLCLK);
        return 0;
    default: break;
    }
    return control_default(w, msg, wp, lp, false);
}

// ---- list boxes ------------------------------------------------------------------------------------
namespace {
// Expects the items to be in order already. An equal text goes after the ones that are there: in
// "apple", "Pear" the text "PEAR" gets index 2. Upper and lower case count as the same.
int sorted_index(const QStringList& items, const QString& t) {
    int i = 0;
    while (i < items.size() && QString::compare(items[i], t, Qt::CaseInsensitive) <= 0) ++i;
    return i;
}

// Where LB_ADDSTRING/CB_ADDSTRING put an item: sorted, or at the end.
int add_position(bool sorted, const QStringList& items, const QString& t) {
    return sorted ? sorted_index(items, t) : static_cast<int>(items.size());
}

// Where LB_INSERTSTRING/CB_INSERTSTRING put an item: -1 or past the end append.
int insert_position(WPARAM wp, int n) {
    return static_cast<std::intptr_t>(wp) < 0 || static_cast<int>(wp) > n ? n : static_cast<int>(wp);
}

// A WPARAM has no sign, so an index of -1 arrives as a huge number. The signed cast turns it back
// and rejects it.
bool valid_index(WPARAM i, int n) { return static_cast<std::intptr_t>(i) >= 0 && static_cast<int>(i) < n; }

// The search begins after start, wraps at the end and looks at start itself last: with 3 items and
// start 1 the order is 2, 0, 1. A start of -1 or out of range begins at item 0. The -1 for no
// match is also the value of LB_ERR and CB_ERR, so callers pass it on.
int find_item(const QStringList& items, int start, const QString& t, bool exact) {
    int n = items.size();
    if (n == 0) return -1;
    int from = (start < 0 || start >= n) ? 0 : start + 1;
    for (int k = 0; k < n; ++k) {
        int i = (from + k) % n;
        bool hit = exact ? items[i].compare(t, Qt::CaseInsensitive) == 0 : items[i].startsWith(t, Qt::CaseInsensitive);
        if (hit) return i;
    }
    return -1;
}

QStringList list_items(QListWidget* lw) {
    QStringList out;
    for (int i = 0; i < lw->count(); ++i) out << lw->item(i)->text();
    return out;
}

void list_user_selchange(HWND h) {
    Window* w = live(h);
    if (w && (w->style & LBS_NOTIFY)) notify_parent(w, LBN_SELCHANGE);
}

void make_listbox(Window* w) {
    w->ctl = std::make_unique<ListData>();
    auto* lw = new QListWidget;
    // The order of the tests decides when several bits are set: LBS_NOSEL wins, then
    // LBS_EXTENDEDSEL, then LBS_MULTIPLESEL. listbox_proc later goes by the Qt mode and not by the
    // style.
    if (w->style & LBS_NOSEL) lw->setSelectionMode(QAbstractItemView::NoSelection);
    else if (w->style & LBS_EXTENDEDSEL) lw->setSelectionMode(QAbstractItemView::ExtendedSelection);
    else if (w->style & LBS_MULTIPLESEL) lw->setSelectionMode(QAbstractItemView::MultiSelection);
    else lw->setSelectionMode(QAbstractItemView::SingleSelection);
    lw->setFrameShape(QFrame::NoFrame);
    HWND h = w->hwnd;
    QObject::connect(lw, &QListWidget::itemSelectionChanged, lw, [h] { list_user_selchange(h); });
    QObject::connect(lw, &QListWidget::itemDoubleClicked, lw, [h] {
        Window* x = live(h);
        if (x && (x->style & LBS_NOTIFY)) notify_parent(x, LBN_DBLCLK);
    });
    install_inner(w, lw);
}
}  // namespace

LRESULT CALLBACK listbox_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    Window* w = live(h);
    if (!w) return 0;
    auto* lw = qobject_cast<QListWidget*>(w->host ? w->host->inner : nullptr);
    if (!lw) return DefWindowProc(h, msg, wp, lp);
    // n is the count before the message takes effect. LB_DELETESTRING has to ask the widget again
    // for the count it returns.
    int n = lw->count();
    auto valid = [n](WPARAM i) { return valid_index(i, n); };
    bool single = lw->selectionMode() == QAbstractItemView::SingleSelection;
    switch (msg) {
    case LB_ADDSTRING:
    case LB_INSERTSTRING: {
        QString t = qs(reinterpret_cast<const char*>(lp));
        int idx = msg == LB_ADDSTRING ? add_position((w->style & LBS_SORT) != 0, list_items(lw), t)
                                      : insert_position(wp, n);
        // The messages that change items or the selection block the signals, since LBN_SELCHANGE
        // is for the user's choices and not for the program's.
        QSignalBlocker block(lw);
        lw->insertItem(idx, t);
        return idx;
    }
    case LB_DELETESTRING: {
        if (!valid(wp)) return LB_ERR;
        QSignalBlocker block(lw);
        // takeItem removes the item from the widget and hands its ownership to the caller, so it
        // must be deleted here.
        delete lw->takeItem(static_cast<int>(wp));
        return lw->count();
    }
    case LB_RESETCONTENT: {
        QSignalBlocker block(lw);
        lw->clear();
        return 0;
    }
    case LB_GETCOUNT: return n;
    // An invalid index, -1 included, removes the selection and answers LB_ERR. For -1 that is the
    // normal outcome and not a failure.
    case LB_SETCURSEL: {
        QSignalBlocker block(lw);
        if (!valid(wp)) {
            lw->clearSelection();
            lw->setCurrentRow(-1);
            return static_cast<std::intptr_t>(wp) == -1 ? LB_ERR : LB_ERR;
        }
        lw->setCurrentRow(static_cast<int>(wp), QItemSelectionModel::ClearAndSelect);
        return static_cast<LRESULT>(wp);
    }
    case LB_GETCURSEL: {
        // The current row is not enough in a single-selection list: LB_SETCARETINDEX moves it
        // without selecting anything. In the other modes the message asks for the caret, which is
        // the current row.
        if (single) {
            auto sel = lw->selectedItems();
            return sel.isEmpty() ? LB_ERR : lw->row(sel.front());
        }
        return lw->currentRow() >= 0 ? lw->currentRow() : LB_ERR;
    }
    case LB_SETSEL: {
        if (single) return LB_ERR;
        QSignalBlocker block(lw);
        // Here lParam is the item and wParam switches it on or off. An index of -1 applies to the
        // whole list.
        int i = static_cast<int>(static_cast<std::intptr_t>(lp));
        if (i == -1) {
            for (int k = 0; k < n; ++k) lw->item(k)->setSelected(wp != 0);
            return 0;
        }
        if (i < 0 || i >= n) return LB_ERR;
        lw->item(i)->setSelected(wp != 0);
        return 0;
    }
    case LB_GETSEL: return valid(wp) ? (lw->item(static_cast<int>(wp))->isSelected() ? 1 : 0) : LB_ERR;
    case LB_GETSELCOUNT: return single ? LB_ERR : static_cast<LRESULT>(lw->selectedItems().size());
    case LB_GETSELITEMS: {
        if (single) return LB_ERR;
        int cap = static_cast<int>(wp), k = 0;
        auto* out = reinterpret_cast<int*>(lp);
        for (int i = 0; i < n && k < cap; ++i)
            if (lw->item(i)->isSelected()) out[k++] = i;
        return k;
    }
    case LB_SELITEMRANGE: {
        QSignalBlocker block(lw);
        // The two ends come in the low and the high word and may be in either order. The part past
        // the last item is skipped: with 5 items, 3 to 9 changes items 3 and 4.
        int a = LOWORD(static_cast<std::uintptr_t>(lp)), b = HIWORD(static_cast<std::uintptr_t>(lp));
        for (int i = std::min(a, b); i <= std::max(a, b) && i < n; ++i) lw->item(i)->setSelected(wp != 0);
        return 0;
    }
    case LB_GETTEXT: {
        if (!valid(wp)) return LB_ERR;
        std::string t = ss(lw->item(static_cast<int>(wp))->text());
        if (lp) {
            // Copies the terminating null too. The message carries no buffer size, so the caller
            // must provide LB_GETTEXTLEN + 1 bytes. Both lengths count bytes of the converted text
            // and not characters.
            std::memcpy(reinterpret_cast<char*>(lp), t.c_str(), t.size() + 1);
        }
        return static_cast<LRESULT>(t.size());
    }
    case LB_GETTEXTLEN: return valid(wp) ? static_cast<LRESULT>(ss(lw->item(static_cast<int>(wp))->text()).size()) : LB_ERR;
    case LB_FINDSTRING:
    case LB_FINDSTRINGEXACT:
        return find_item(list_items(lw), static_cast<int>(static_cast<std::intptr_t>(wp)),
                         qs(reinterpret_cast<const char*>(lp)), msg == LB_FINDSTRINGEXACT);
    case LB_SELECTSTRING: {
        int i = find_item(list_items(lw), static_cast<int>(static_cast<std::intptr_t>(wp)),
                          qs(reinterpret_cast<const char*>(lp)), false);
        // Goes through LB_SETCURSEL rather than the widget, so the selection is made by the same
        // code and without a notification.
        if (i >= 0) SendMessage(h, LB_SETCURSEL, static_cast<WPARAM>(i), 0);
        return i >= 0 ? i : LB_ERR;
    }
    case LB_GETITEMDATA:
        // The program's value for an item is kept in the item's user data. An item without one
        // answers 0, which is what an empty QVariant converts to.
        return valid(wp) ? lw->item(static_cast<int>(wp))->data(Qt::UserRole).toLongLong() : LB_ERR;
    case LB_SETITEMDATA:
        if (!valid(wp)) return LB_ERR;
        lw->item(static_cast<int>(wp))->setData(Qt::UserRole, static_cast<qlonglong>(lp));
        return 0;
    case LB_GETTOPINDEX: {
        // The item found just inside the top left corner is the first visible one. An empty list
        // has none there and answers 0.
        QListWidgetItem* it = lw->itemAt(2, 2);
        return it ? lw->row(it) : 0;
    }
    case LB_SETTOPINDEX:
        if (!valid(wp)) return LB_ERR;
        lw->scrollToItem(lw->item(static_cast<int>(wp)), QAbstractItemView::PositionAtTop);
        return 0;
    case LB_SETCARETINDEX:
        if (!valid(wp)) return LB_ERR;
        {
            QSignalBlocker block(lw);
            // NoUpdate moves the caret and leaves the selection as it is, which sets this apart
            // from LB_SETCURSEL.
            lw->setCurrentRow(static_cast<int>(wp), QItemSelectionModel::NoUpdate);
        }
        return 0;
    case LB_GETCARETINDEX: return std::max(0, lw->currentRow());
    // Takes the first row for all of them. An empty list has no row to measure, so it answers 16.
    case LB_GETITEMHEIGHT: return lw->sizeHintForRow(0) > 0 ? lw->sizeHintForRow(0) : 16;
    case LB_SETITEMHEIGHT: return 0;
    case LB_GETITEMRECT: {
        if (!valid(wp) || !lp) return LB_ERR;
        // A RECT's right and bottom lie just outside the item, while QRect::right() is the last
        // column inside it. The edges are therefore computed from width and height.
        QRect r = lw->visualItemRect(lw->item(static_cast<int>(wp)));
        *reinterpret_cast<RECT*>(lp) = {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
        return 0;
    }
    case testing::kLayerUserSelect: {
        // As if the user clicked item wp.
        if (!valid(wp)) return LB_ERR;
        // The signals are not blocked here: itemSelectionChanged must lead to LBN_SELCHANGE as a
        // real click would. In a multiple-selection list the item is toggled.
        if (single) lw->setCurrentRow(static_cast<int>(wp), QItemSelectionModel::ClearAndSelect);
        else lw->item(static_cast<int>(wp))->setSelected(!lw->item(static_cast<int>(wp))->isSelected());
        return 0;
    }
    case WM_SETFOCUS:
        if (w->style & LBS_NOTIFY) notify_parent(w, LBN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        if (w->style & LBS_NOTIFY) notify_parent(w, LBN_KILLFOCUS);
        return 0;
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    default: break;
    }
    return control_default(w, msg, wp, lp, true);
}

// ---- combo boxes -------------------------------------------------------------------------------------
namespace {
void make_combobox(Window* w) {
    auto* cb = new QComboBox;
    // The low two bits hold the type as a number: CBS_SIMPLE is 1, CBS_DROPDOWN 2 and
    // CBS_DROPDOWNLIST 3. The first two have an edit field.
    DWORD t = w->style & 0x3;
    cb->setEditable(t == CBS_DROPDOWN || t == CBS_SIMPLE);
    // Otherwise Enter in the edit field would add the typed text to the list, which a Windows
    // combo box does not do.
    cb->setInsertPolicy(QComboBox::NoInsert);
    HWND h = w->hwnd;
    // activated is emitted when the user chooses an item, not when code sets the index. The window
    // text is stored before the parent is told, and the box is looked up again between the two
    // notifications.
    QObject::connect(cb, qOverload<int>(&QComboBox::activated), cb, [h](int) {
        if (Window* x = live(h)) {
            auto* c = qobject_cast<QComboBox*>(x->host->inner);
            if (c) x->text = ss(c->currentText());
            notify_parent(x, CBN_SELCHANGE);
            if ((x = live(h))) notify_parent(x, CBN_SELENDOK);
        }
    });
    if (cb->isEditable())
        QObject::connect(cb->lineEdit(), &QLineEdit::textEdited, cb, [h] {
            if (Window* x = live(h)) {
                notify_parent(x, CBN_EDITUPDATE);
                if ((x = live(h))) notify_parent(x, CBN_EDITCHANGE);
            }
        });
    install_inner(w, cb);
}

QStringList combo_items(QComboBox* cb) {
    QStringList out;
    for (int i = 0; i < cb->count(); ++i) out << cb->itemText(i);
    return out;
}
}  // namespace

LRESULT CALLBACK combobox_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    Window* w = live(h);
    if (!w) return 0;
    auto* cb = qobject_cast<QComboBox*>(w->host ? w->host->inner : nullptr);
    if (!cb) return DefWindowProc(h, msg, wp, lp);
    int n = cb->count();
    auto valid = [n](WPARAM i) { return valid_index(i, n); };
    // Blocks the widget's signals for the whole procedure, so nothing a message changes here looks
    // like the user's doing. A case that should notify the parent has to send the notification
    // itself.
    QSignalBlocker block(cb);
    switch (msg) {
    case CB_ADDSTRING:
    case CB_INSERTSTRING: {
        QString t = qs(reinterpret_cast<const char*>(lp));
        int idx = msg == CB_ADDSTRING ? add_position((w->style & CBS_SORT) != 0, combo_items(cb), t)
                                      : insert_position(wp, n);
        // QComboBox selects an item by itself when it is put into an empty box. If nothing was
        // selected before, that is undone. Clearing the selection also clears an edit field, so
        // its text is then set again from the stored window text.
        int cur = cb->currentIndex();
        cb->insertItem(idx, t);
        if (cur < 0) cb->setCurrentIndex(-1);
        if (cb->isEditable() && cur < 0) cb->setEditText(qs(w->text));
        return idx;
    }
    case CB_DELETESTRING:
        if (!valid(wp)) return CB_ERR;
        cb->removeItem(static_cast<int>(wp));
        return cb->count();
    case CB_RESETCONTENT:
        cb->clear();
        return CB_OKAY;
    case CB_GETCOUNT: return n;
    case CB_SETCURSEL:
        if (!valid(wp)) {
            cb->setCurrentIndex(-1);
            if (cb->isEditable()) cb->setEditText(QString());
            return CB_ERR;
        }
        cb->setCurrentIndex(static_cast<int>(wp));
        w->text = ss(cb->currentText());
        return static_cast<LRESULT>(wp);
    case CB_GETCURSEL: return cb->currentIndex() >= 0 ? cb->currentIndex() : CB_ERR;
    case CB_GETLBTEXT: {
        if (!valid(wp)) return CB_ERR;
        std::string t = ss(cb->itemText(static_cast<int>(wp)));
        // The same contract as LB_GETTEXT: the terminating null is copied and the buffer must hold
        // CB_GETLBTEXTLEN + 1 bytes.
        if (lp) std::memcpy(reinterpret_cast<char*>(lp), t.c_str(), t.size() + 1);
        return static_cast<LRESULT>(t.size());
    }
    case CB_GETLBTEXTLEN: return valid(wp) ? static_cast<LRESULT>(ss(cb->itemText(static_cast<int>(wp))).size()) : CB_ERR;
    case CB_FINDSTRING:
    case CB_FINDSTRINGEXACT:
        return find_item(combo_items(cb), static_cast<int>(static_cast<std::intptr_t>(wp)),
                         qs(reinterpret_cast<const char*>(lp)), msg == CB_FINDSTRINGEXACT);
    case CB_SELECTSTRING: {
        int i = find_item(combo_items(cb), static_cast<int>(static_cast<std::intptr_t>(wp)),
                          qs(reinterpret_cast<const char*>(lp)), false);
        if (i >= 0) cb->setCurrentIndex(i);
        return i >= 0 ? i : CB_ERR;
    }
    case CB_GETITEMDATA: return valid(wp) ? cb->itemData(static_cast<int>(wp)).toLongLong() : CB_ERR;
    case CB_SETITEMDATA:
        if (!valid(wp)) return CB_ERR;
        cb->setItemData(static_cast<int>(wp), static_cast<qlonglong>(lp));
        return CB_OKAY;
    case CB_LIMITTEXT:
        if (cb->lineEdit()) cb->lineEdit()->setMaxLength(wp ? static_cast<int>(wp) : 32767);
        return TRUE;
    case CB_SHOWDROPDOWN: return TRUE;  // the list is chosen from through the layer's calls
    case CB_GETDROPPEDSTATE: return FALSE;
    case CB_SETEDITSEL:
    case CB_GETEDITSEL: return 0;
    case WM_SETTEXT:
        w->text = reinterpret_cast<const char*>(lp) ? reinterpret_cast<const char*>(lp) : "";
        if (cb->isEditable()) cb->setEditText(qs(w->text));
        else {
            // A box without an edit field can only show one of its items, so the text has to match
            // a whole item. MatchFixedString ignores case.
            int i = cb->findText(qs(w->text), Qt::MatchFixedString);
            if (i < 0) return CB_ERR;
            cb->setCurrentIndex(i);
        }
        return TRUE;
    case WM_GETTEXT: return copy_out(ss(cb->currentText()), reinterpret_cast<char*>(lp), static_cast<int>(wp));
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(ss(cb->currentText()).size());
    case testing::kLayerUserSelect: {
        if (!valid(wp)) return CB_ERR;
        cb->setCurrentIndex(static_cast<int>(wp));
        w->text = ss(cb->currentText());
        // Sent by hand because the signals are blocked, and because setCurrentIndex would not emit
        // activated anyway. The order is that of a real choice.
        notify_parent(w, CBN_SELCHANGE);
        if ((w = live(h))) notify_parent(w, CBN_SELENDOK);
        return 0;
    }
    case WM_SETFOCUS: notify_parent(w, CBN_SETFOCUS); return 0;
    case WM_KILLFOCUS: notify_parent(w, CBN_KILLFOCUS); return 0;
    case WM_GETDLGCODE: return DLGC_WANTCHARS | DLGC_WANTARROWS;
    default: break;
    }
    // Clicks open Qt's own list: let its signals through.
    block.unblock();
    return control_default(w, msg, wp, lp, true);
}

// ---- scroll bars -------------------------------------------------------------------------------------
namespace {
// Carries the ScrollState, which holds the valid numbers, over to the Qt bar. Call it after every
// change of s.
void scrollbar_sync(Window* w) {
    auto* sb = qobject_cast<QScrollBar*>(w->host ? w->host->inner : nullptr);
    if (!sb) return;
    QSignalBlocker block(sb);
    ScrollState& s = w->hs;
    // A Windows range covers the last page as well, while Qt's maximum is the highest position.
    // With min 0, max 99 and page 10 the thumb can go to 99 - 9 = 90. A page of 0 leaves 99, and a
    // page larger than the range leaves just min.
    sb->setRange(s.min, std::max(s.min, s.max - std::max(0, s.page - 1)));
    sb->setPageStep(std::max(1, s.page));
    sb->setSliderPosition(s.pos);
    sb->setValue(s.pos);
}

void make_scrollbar(Window* w) {
    bool vert = (w->style & SBS_VERT) != 0;
    auto* sb = new QScrollBar(vert ? Qt::Vertical : Qt::Horizontal);
    w->hs.min = 0;
    w->hs.max = 0;
    HWND h = w->hwnd;
    QObject::connect(sb, &QAbstractSlider::actionTriggered, sb, [h, sb, vert](int a) {
        Window* x = live(h);
        if (!x) return;
        int code = slider_scroll_code(a);
        if (code < 0) return;
        // When Qt emits actionTriggered the slider position has moved already but the value has
        // not. The moved position is kept as the track position for SIF_TRACKPOS.
        x->hs.track = sb->sliderPosition();
        scroll_to_parent(x, vert, code, code == SB_THUMBTRACK ? sb->sliderPosition() : 0);
        // A Windows scroll bar moves only when the program sets a position. After the parent has
        // answered, the slider goes to hs.pos: if the handler set 20 it shows 20, if it did
        // nothing it returns to where it was. During a drag it is left alone, so the thumb follows
        // the mouse.
        if ((x = live(h)) && code != SB_THUMBTRACK) sb->setSliderPosition(x->hs.pos);
    });
    QObject::connect(sb, &QAbstractSlider::sliderReleased, sb, [h, sb, vert] {
        Window* x = live(h);
        if (!x) return;
        // The end of a drag: the final position, then SB_ENDSCROLL, then the slider settles on the
        // position the program chose. Each message may destroy the bar, so live(h) comes before
        // each further use of it and of sb.
        scroll_to_parent(x, vert, SB_THUMBPOSITION, sb->sliderPosition());
        if ((x = live(h))) scroll_to_parent(x, vert, SB_ENDSCROLL, 0);
        if ((x = live(h))) sb->setSliderPosition(x->hs.pos);
    });
    install_inner(w, sb);
    scrollbar_sync(w);
}

// The upper end is computed as in scrollbar_sync, and the two must stay alike, or the stored
// position and the shown one would part. It is at least min, as std::clamp requires.
int clamp_bar(const ScrollState& s, int pos) {
    int hi = std::max(s.min, s.max - std::max(0, s.page - 1));
    return std::clamp(pos, s.min, hi);
}
}  // namespace

LRESULT CALLBACK scrollbar_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    Window* w = live(h);
    if (!w) return 0;
    ScrollState& s = w->hs;
    switch (msg) {
    case SBM_SETPOS: {
        int old = s.pos;
        s.pos = clamp_bar(s, static_cast<int>(static_cast<std::intptr_t>(wp)));
        scrollbar_sync(w);
        return old;
    }
    case SBM_GETPOS: return s.pos;
    case SBM_SETRANGE:
    case SBM_SETRANGEREDRAW:
        s.min = static_cast<int>(static_cast<std::intptr_t>(wp));
        s.max = static_cast<int>(lp);
        // A new range may leave the old position outside, so it is pulled in before the bar is
        // updated.
        s.pos = clamp_bar(s, s.pos);
        scrollbar_sync(w);
        return 0;
    case SBM_GETRANGE:
        if (wp) *reinterpret_cast<int*>(wp) = s.min;
        if (lp) *reinterpret_cast<int*>(lp) = s.max;
        return 0;
    case SBM_SETSCROLLINFO: {
        auto* si = reinterpret_cast<const SCROLLINFO*>(lp);
        if (!si) return s.pos;
        if (si->fMask & SIF_RANGE) {
            s.min = si->nMin;
            s.max = si->nMax;
        }
        if (si->fMask & SIF_PAGE) s.page = static_cast<int>(si->nPage);
        if (si->fMask & SIF_POS) s.pos = si->nPos;
        // Clamped after range, page and position are all in place, so a position sent together
        // with a new range is measured by the new one. With 0 to 99 and page 10, position 95
        // becomes 90, and that is the value returned.
        s.pos = clamp_bar(s, s.pos);
        scrollbar_sync(w);
        return s.pos;
    }
    case SBM_GETSCROLLINFO: {
        auto* si = reinterpret_cast<SCROLLINFO*>(lp);
        if (!si) return FALSE;
        // Only the fields named in fMask are written; the others keep what the caller put there.
        if (si->fMask & SIF_RANGE) {
            si->nMin = s.min;
            si->nMax = s.max;
        }
        if (si->fMask & SIF_PAGE) si->nPage = static_cast<UINT>(s.page);
        if (si->fMask & SIF_POS) si->nPos = s.pos;
        if (si->fMask & SIF_TRACKPOS) si->nTrackPos = s.track;
        return TRUE;
    }
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    default: break;
    }
    return control_default(w, msg, wp, lp, false);
}

// ---- trackbar -------------------------------------------------------------------------------------------
namespace {
void make_trackbar(Window* w) {
    w->ctl = std::make_unique<TrackData>();
    bool vert = (w->style & TBS_VERT) != 0;
    auto* sl = new QSlider(vert ? Qt::Vertical : Qt::Horizontal);
    // A new trackbar runs from 0 to 100 with a page of 20, a fifth of the range, until the program
    // sets its own values.
    sl->setRange(0, 100);
    sl->setSingleStep(1);
    sl->setPageStep(20);
    if (vert) sl->setInvertedAppearance(true);  // the minimum is at the top
    if (!(w->style & TBS_NOTICKS)) {
        if (w->style & TBS_BOTH) sl->setTickPosition(QSlider::TicksBothSides);
        else if (w->style & TBS_TOP) sl->setTickPosition(vert ? QSlider::TicksLeft : QSlider::TicksAbove);
        else sl->setTickPosition(vert ? QSlider::TicksRight : QSlider::TicksBelow);
        sl->setTickInterval(1);
    }
    HWND h = w->hwnd;
    QObject::connect(sl, &QAbstractSlider::actionTriggered, sl, [h, sl, vert](int a) {
        Window* x = live(h);
        if (!x) return;
        int code = slider_scroll_code(a);  // the trackbar's codes are the scroll codes
        if (code < 0) return;
        // The position changes first, then the parent hears of it.
        {
            QSignalBlocker block(sl);
            // Qt has moved the slider position but not yet the value. Taking it over now lets a
            // handler that sends TBM_GETPOS read the new position.
            sl->setValue(sl->sliderPosition());
        }
        scroll_to_parent(x, vert, code, code == TB_THUMBTRACK ? sl->sliderPosition() : 0);
        // A key or a click beside the thumb is finished at once, so TB_ENDTRACK follows directly.
        // A drag ends in the sliderReleased handler below.
        if (code != TB_THUMBTRACK && (x = live(h))) scroll_to_parent(x, vert, TB_ENDTRACK, 0);
    });
    QObject::connect(sl, &QAbstractSlider::sliderReleased, sl, [h, sl, vert] {
        Window* x = live(h);
        if (!x) return;
        scroll_to_parent(x, vert, TB_THUMBPOSITION, sl->value());
        if ((x = live(h))) scroll_to_parent(x, vert, TB_ENDTRACK, 0);
    });
    install_inner(w, sl);
}
}  // namespace

LRESULT CALLBACK trackbar_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    Window* w = live(h);
    if (!w) return 0;
    auto* sl = qobject_cast<QSlider*>(w->host ? w->host->inner : nullptr);
    auto* d = data<TrackData>(w);
    if (!sl || !d) return DefWindowProc(h, msg, wp, lp);
    QSignalBlocker block(sl);
    switch (msg) {
    case TBM_GETPOS: return sl->value();
    case TBM_SETPOS: sl->setValue(static_cast<int>(lp)); return 0;
    case TBM_GETRANGEMIN: return sl->minimum();
    case TBM_GETRANGEMAX: return sl->maximum();
    case TBM_SETRANGE:
        // The words are signed. Without the SHORT cast a minimum of -10 would arrive as 65526.
        sl->setRange(static_cast<SHORT>(LOWORD(static_cast<std::uintptr_t>(lp))),
                     static_cast<SHORT>(HIWORD(static_cast<std::uintptr_t>(lp))));
        return 0;
    case TBM_SETRANGEMIN: sl->setMinimum(static_cast<int>(lp)); return 0;
    case TBM_SETRANGEMAX: sl->setMaximum(static_cast<int>(lp)); return 0;
    case TBM_SETTICFREQ: sl->setTickInterval(std::max(1, static_cast<int>(wp))); return 0;
    case TBM_SETPAGESIZE: {
        int old = sl->pageStep();
        sl->setPageStep(static_cast<int>(lp));
        return old;
    }
    case TBM_GETPAGESIZE: return sl->pageStep();
    case TBM_SETLINESIZE: {
        int old = sl->singleStep();
        sl->setSingleStep(static_cast<int>(lp));
        return old;
    }
    case TBM_GETLINESIZE: return sl->singleStep();
    case TBM_SETSEL:
        d->sel_start = static_cast<SHORT>(LOWORD(static_cast<std::uintptr_t>(lp)));
        d->sel_end = static_cast<SHORT>(HIWORD(static_cast<std::uintptr_t>(lp)));
        return 0;
    case TBM_SETSELSTART: d->sel_start = static_cast<int>(lp); return 0;
    case TBM_SETSELEND: d->sel_end = static_cast<int>(lp); return 0;
    case TBM_GETSELSTART: return d->sel_start;
    case TBM_GETSELEND: return d->sel_end;
    case TBM_CLEARSEL: d->sel_start = d->sel_end = 0; return 0;
    case TBM_SETTIC:
    case TBM_CLEARTICS: return TRUE;
    // Counts the ticks at both ends: 0 to 100 with an interval of 20 gives 100 / 20 + 1 = 6.
    case TBM_GETNUMTICS: return sl->tickInterval() > 0 ? (sl->maximum() - sl->minimum()) / sl->tickInterval() + 1 : 2;
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    default: break;
    }
    // The default procedure replays input into the slider, whose signals must get out to become
    // scroll messages.
    block.unblock();
    return control_default(w, msg, wp, lp, true);
}

// ---- up-down --------------------------------------------------------------------------------------------
namespace {
// Writes the position into the buddy, if UDS_SETBUDDYINT asks for it. Setting the text makes an
// edit notify its parent, so handlers run and may destroy the up-down; look it up again
// afterwards.
void updown_set_buddy_text(Window* w) {
    auto* d = data<UpDownData>(w);
    if (d && d->buddy && (w->style & UDS_SETBUDDYINT)) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%d", d->pos);
        SetWindowText(d->buddy, buf);
    }
}

// Takes over what the user typed into the buddy, so the next step starts from there. The whole
// text must be a number: "12" is used, "12a" and an empty text leave pos as it was. The value is
// not limited here; updown_clamp does that after the step.
void updown_read_buddy(Window* w) {
    auto* d = data<UpDownData>(w);
    if (!d || !d->buddy || !(w->style & UDS_SETBUDDYINT)) return;
    char buf[64];
    GetWindowText(d->buddy, buf, sizeof buf);
    char* end = nullptr;
    long v = std::strtol(buf, &end, 10);
    if (end != buf && *end == 0) d->pos = static_cast<int>(v);
}

// With wrap, a value beyond one end comes out at the other: in 0 to 10, 11 gives 0 and -1 gives
// 10. Without it, 11 gives 10.
int updown_clamp(UpDownData* d, int v, bool wrap) {
    int lo = std::min(d->lo, d->hi), hi = std::max(d->lo, d->hi);
    if (wrap) {
        if (v > hi) return lo;
        if (v < lo) return hi;
        return v;
    }
    return std::clamp(v, lo, hi);
}

void make_updown(Window* w) {
    w->ctl = std::make_unique<UpDownData>();
    auto* box = new QWidget;
    bool horz = (w->style & UDS_HORZ) != 0;
    QBoxLayout* lay = horz ? static_cast<QBoxLayout*>(new QHBoxLayout(box)) : new QVBoxLayout(box);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    auto* up = new QToolButton;
    auto* down = new QToolButton;
    up->setArrowType(horz ? Qt::RightArrow : Qt::UpArrow);
    down->setArrowType(horz ? Qt::LeftArrow : Qt::DownArrow);
    // Tool buttons have a fixed size by default. With this the two share the control's area.
    for (QToolButton* b : {up, down}) b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    if (horz) {
        lay->addWidget(down);
        lay->addWidget(up);
    } else {
        lay->addWidget(up);
        lay->addWidget(down);
    }
    HWND h = w->hwnd;
    // The arrows send the control a message instead of changing it directly. Arrow keys use the
    // same message, so limits, wrapping and the parent's veto are handled in one place, in
    // updown_proc.
    QObject::connect(up, &QToolButton::clicked, up, [h] { SendMessage(h, testing::kLayerStep, 1, 0); });
    QObject::connect(down, &QToolButton::clicked, down, [h] { SendMessage(h, testing::kLayerStep, static_cast<WPARAM>(-1), 0); });
    install_inner(w, box);
}

// Records the buddy and, with an alignment style, makes room for the up-down inside the buddy's
// old rectangle. A null or dead handle is stored too, but nothing is moved. The window must have
// its UpDownData by now.
void updown_attach(Window* w, HWND buddy) {
    auto* d = data<UpDownData>(w);
    d->buddy = buddy;
    Window* b = live(buddy);
    if (!b || !(w->style & (UDS_ALIGNRIGHT | UDS_ALIGNLEFT))) return;
    int uw = w->rect.right - w->rect.left;
    // A copy, because the first SetWindowPos changes the buddy's rectangle and the second still
    // needs the old edges. With UDS_ALIGNRIGHT, a buddy from 10 to 110 and an up-down 20 wide, the
    // buddy becomes 10 to 90 and the up-down takes 90 to 110.
    RECT br = b->rect;
    int bh = br.bottom - br.top;
    if (w->style & UDS_ALIGNRIGHT) {
        SetWindowPos(buddy, nullptr, br.left, br.top, (br.right - br.left) - uw, bh, SWP_NOZORDER | SWP_NOACTIVATE);
        SetWindowPos(w->hwnd, nullptr, br.right - uw, br.top, uw, bh, SWP_NOZORDER | SWP_NOACTIVATE);
    } else {
        SetWindowPos(buddy, nullptr, br.left + uw, br.top, (br.right - br.left) - uw, bh, SWP_NOZORDER | SWP_NOACTIVATE);
        SetWindowPos(w->hwnd, nullptr, br.left, br.top, uw, bh, SWP_NOZORDER | SWP_NOACTIVATE);
    }
}
}  // namespace

LRESULT CALLBACK updown_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    Window* w = live(h);
    if (!w) return 0;
    auto* d = data<UpDownData>(w);
    if (!d) return DefWindowProc(h, msg, wp, lp);
    switch (msg) {
    case WM_CREATE:
        if ((w->style & UDS_AUTOBUDDY) && w->parent) {
            auto& sib = w->parent->children;
            auto it = std::find(sib.begin(), sib.end(), w);
            // The buddy is the sibling just before this one in the parent's list. A first child
            // has none and stays without a buddy.
            if (it != sib.begin() && it != sib.end()) updown_attach(w, (*(it - 1))->hwnd);
        }
        return 0;
    case UDM_SETRANGE:
        // The upper end comes in the low word and the lower end in the high word, both signed.
        // UDM_SETRANGE32 has them the other way round, with the lower end in wParam.
        d->hi = static_cast<SHORT>(LOWORD(static_cast<std::uintptr_t>(lp)));
        d->lo = static_cast<SHORT>(HIWORD(static_cast<std::uintptr_t>(lp)));
        d->pos = updown_clamp(d, d->pos, false);
        return 0;
    case UDM_GETRANGE: return MAKELONG(static_cast<WORD>(d->hi), static_cast<WORD>(d->lo));
    case UDM_SETRANGE32:
        d->lo = static_cast<int>(static_cast<std::intptr_t>(wp));
        d->hi = static_cast<int>(lp);
        d->pos = updown_clamp(d, d->pos, false);
        return 0;
    case UDM_GETRANGE32:
        if (wp) *reinterpret_cast<int*>(wp) = d->lo;
        if (lp) *reinterpret_cast<int*>(lp) = d->hi;
        return 0;
    case UDM_SETPOS:
    case UDM_SETPOS32: {
        int old = d->pos;
        // UDM_SETPOS carries a signed 16-bit position in the low word, UDM_SETPOS32 uses all of
        // lParam.
        int v = msg == UDM_SETPOS ? static_cast<SHORT>(LOWORD(static_cast<std::uintptr_t>(lp))) : static_cast<int>(lp);
        d->pos = updown_clamp(d, v, false);
        updown_set_buddy_text(w);
        return old;
    }
    case UDM_GETPOS:
    case UDM_GETPOS32: {
        bool err = false;
        // With UDS_SETBUDDYINT the buddy's text is asked, since the user may have typed there. A
        // text that is not wholly a number sets the error flag and leaves the position unchanged;
        // a number is brought into the range.
        if (d->buddy && (w->style & UDS_SETBUDDYINT)) {
            int before = d->pos;
            char buf[64];
            GetWindowText(d->buddy, buf, sizeof buf);
            char* end = nullptr;
            long v = std::strtol(buf, &end, 10);
            if (end == buf || *end != 0) {
                err = true;
                d->pos = before;
            } else {
                d->pos = updown_clamp(d, static_cast<int>(v), false);
            }
        }
        if (msg == UDM_GETPOS32) {
            if (lp) *reinterpret_cast<BOOL*>(lp) = err ? TRUE : FALSE;
            return d->pos;
        }
        // The low word is the position and the high word the error flag. UDM_GETPOS32 returns the
        // full position and puts the flag where lParam points.
        return MAKELONG(static_cast<WORD>(d->pos), static_cast<WORD>(err ? 1 : 0));
    }
    case UDM_SETBUDDY: {
        HWND old = d->buddy;
        updown_attach(w, reinterpret_cast<HWND>(wp));
        return reinterpret_cast<LRESULT>(old);
    }
    case UDM_GETBUDDY: return reinterpret_cast<LRESULT>(d->buddy);
    case UDM_SETACCEL:
    case UDM_SETBASE: return TRUE;
    case UDM_GETBASE: return 10;
    case WM_KEYDOWN:
        // For the case that the up-down itself has the focus. Keys pressed in the buddy come in
        // through updown_buddy_key.
        if ((w->style & UDS_ARROWKEYS) && (wp == VK_UP || wp == VK_DOWN)) {
            SendMessage(h, testing::kLayerStep, wp == VK_UP ? 1 : static_cast<WPARAM>(-1), 0);
            return 0;
        }
        break;
    case WM_GETDLGCODE: return (w->style & UDS_ARROWKEYS) ? DLGC_WANTARROWS : 0;
    case testing::kLayerStep: {
        // One click on an arrow: UDN_DELTAPOS first, also at the range ends.
        updown_read_buddy(w);
        NMUPDOWN nm{};
        nm.iPos = d->pos;
        int up = static_cast<int>(static_cast<std::intptr_t>(wp)) > 0 ? 1 : -1;
        // The up arrow goes towards hi. With lo = 100 and hi = 0 it therefore subtracts 1.
        nm.iDelta = d->lo <= d->hi ? up : -up;
        nm.hdr = {h, w->id, UDN_DELTAPOS};
        // The parent is asked before anything changes, and an answer other than 0 refuses the
        // step. It may also rewrite nm: from position 5 with iDelta changed from 1 to 5 the step
        // leads to 10, which is why the sum below is taken from nm.
        LRESULT refuse = w->parent ? call_proc(w->parent, WM_NOTIFY, w->id, reinterpret_cast<LPARAM>(&nm)) : 0;
        if (!(w = live(h))) return 0;
        if (refuse) return 0;
        d->pos = updown_clamp(d, nm.iPos + nm.iDelta, (w->style & UDS_WRAP) != 0);
        updown_set_buddy_text(w);
        if (!(w = live(h))) return 0;
        scroll_to_parent(w, !(w->style & UDS_HORZ), SB_THUMBPOSITION, d->pos);
        if ((w = live(h))) scroll_to_parent(w, !(w->style & UDS_HORZ), SB_ENDSCROLL, d->pos);
        return 0;
    }
    default: break;
    }
    return control_default(w, msg, wp, lp, false);
}

// Turns an up or down key pressed in a buddy into a step of its up-down, and returns true if one
// took it. A disabled up-down and one without UDS_ARROWKEYS are passed over.
bool updown_buddy_key(const MSG& m) {
    if (m.message != WM_KEYDOWN || (m.wParam != VK_UP && m.wParam != VK_DOWN) || !live(m.hwnd)) return false;
    for (Window* u : all_windows()) {
        auto* d = u->kind == Kind::updown && u->alive ? data<UpDownData>(u) : nullptr;
        if (!d || d->buddy != m.hwnd || !(u->style & UDS_ARROWKEYS) || (u->style & WS_DISABLED)) continue;
        // The same road as a click on the arrow.
        SendMessage(u->hwnd, testing::kLayerStep, m.wParam == VK_UP ? 1 : static_cast<WPARAM>(-1), 0);
        // Leaves the loop at once: the step ran handlers that may have created or destroyed
        // windows, so the list must not be walked any further.
        return true;
    }
    return false;
}

// ---- tooltips ----------------------------------------------------------------------------------------------
namespace {
// The id is a small number carried in a pointer. A missing string yields an empty text, and one
// that does not fit the buffer is cut.
std::string string_resource(HINSTANCE inst, LPCSTR id) {
    char buf[1024];
    int n = LoadString(inst, static_cast<UINT>(reinterpret_cast<std::uintptr_t>(id)), buf, sizeof buf);
    return std::string(buf, static_cast<std::size_t>(std::max(0, n)));
}

std::string tool_text(const TOOLINFO* ti) {
    // The callback mark is a special pointer value and not an address, so it must be sorted out
    // before the text is read. A resource id is caught on the next line for the same reason.
    if (!ti || !ti->lpszText || ti->lpszText == LPSTR_TEXTCALLBACK) return {};
    if (IS_INTRESOURCE(ti->lpszText)) return string_resource(ti->hinst, ti->lpszText);
    return ti->lpszText;
}

bool is_callback(const TOOLINFO* ti) { return ti && ti->lpszText == LPSTR_TEXTCALLBACK; }

// Keeps the map in step with the tool's current text: a tool that gets a fixed text is taken out,
// and its window is no longer asked.
void remember_callback(TipData* d, const TOOLINFO* ti) {
    auto key = std::make_pair(ti->hwnd, ti->uId);
    if (is_callback(ti)) d->callbacks[key] = {ti->lParam, ti->hinst};
    else d->callbacks.erase(key);
}

// The text of a tool as it shows now: callback tools ask the tool's window
// with TTN_NEEDTEXT; TTF_DI_SETITEM in the answer keeps the text for good.
std::string shown_text(Window* tip, testing::ToolTipTool& tool) {
    auto* d = data<TipData>(tip);
    if (!d) return tool.text;
    auto cb = d->callbacks.find({tool.hwnd, tool.id});
    if (cb == d->callbacks.end()) return tool.text;
    // If the window that should supply the text is gone, the tool has nothing to show.
    Window* target = live(tool.hwnd);
    if (!target) return {};
    NMTTDISPINFO di{};
    di.hdr = {tip->hwnd, tool.id, TTN_NEEDTEXT};
    // lpszText starts out pointing at the built-in buffer. A handler may fill that buffer, point
    // lpszText at a string of its own, or put a resource id in it; the three tests after the call
    // follow these cases.
    di.lpszText = di.szText;
    di.hinst = cb->second.inst;
    di.uFlags = tool.flags;
    di.lParam = cb->second.lp;
    // Copied before the call, because the handler may destroy the tooltip and the old pointers
    // cannot be trusted afterwards.
    HWND th = tip->hwnd;
    UINT_PTR id = tool.id;
    HWND owner = tool.hwnd;
    call_proc(target, WM_NOTIFY, id, reinterpret_cast<LPARAM>(&di));
    std::string text;
    // The length is bounded by the buffer, since a handler may fill szText to the end without a
    // terminating null.
    if (di.lpszText == di.szText) text.assign(di.szText, strnlen(di.szText, sizeof di.szText));
    else if (di.lpszText && IS_INTRESOURCE(di.lpszText)) text = string_resource(di.hinst, di.lpszText);
    else if (di.lpszText) text = di.lpszText;
    // The handler may have changed or removed the tool, or destroyed the tooltip.
    if ((di.uFlags & TTF_DI_SETITEM) && (tip = live(th)) && (d = data<TipData>(tip))) {
        for (auto& t : d->tools)
            if (t.hwnd == owner && t.id == id) t.text = text;
        // Without the entry, later calls return the text stored in the tool and do not ask again.
        d->callbacks.erase({owner, id});
    }
    return text;
}

void apply_idishwnd_tip(const testing::ToolTipTool& t, bool set) {
    if (!(t.flags & TTF_IDISHWND)) return;
    // With TTF_IDISHWND the tool's id is itself the handle of the window the tip belongs to. The
    // text goes to both the host and the widget inside it, as either one may be under the mouse.
    Window* c = live(reinterpret_cast<HWND>(t.id));
    if (!c || !c->host) return;
    QString s = set ? qs(t.text) : QString();
    c->host->setToolTip(s);
    if (c->host->inner) c->host->inner->setToolTip(s);
}

bool tool_hit(const testing::ToolTipTool& tool, HWND hwnd, QPoint p) {
    // Such a tool covers its whole window. Any other tool is a rectangle in client coordinates
    // without its right and bottom edge: from 0 to 10, x = 9 hits and x = 10 does not.
    if (tool.flags & TTF_IDISHWND) return reinterpret_cast<HWND>(tool.id) == hwnd;
    return tool.hwnd == hwnd && p.x() >= tool.rect.left && p.x() < tool.rect.right && p.y() >= tool.rect.top &&
           p.y() < tool.rect.bottom;
}
}  // namespace

// Shows the tip for a point in a window: the first matching tool of the first active tooltip
// decides, even when its text is empty. If none matches, a tip that is still showing is hidden.
// The result is true in either case.
bool tooltip_event(Window* w, QPoint client, QPoint global) {
    HWND h = w->hwnd;
    for (Window* t : all_windows()) {
        auto* d = t->kind == Kind::tooltip ? data<TipData>(t) : nullptr;
        if (!d || !d->active) continue;
        for (std::size_t i = 0; i < d->tools.size(); ++i) {
            if (!tool_hit(d->tools[i], h, client)) continue;
            // A copy, because shown_text may run a handler that adds or removes tools, and a
            // reference into the vector would then be invalid. For the same reason the function
            // returns after it and does not resume the loops.
            testing::ToolTipTool tool = d->tools[i];
            std::string text = shown_text(t, tool);
            Window* x = live(h);
            if (!x || !x->host) return true;
            if (text.empty()) QToolTip::hideText();
            else QToolTip::showText(global, qs(text), x->host);
            return true;
        }
    }
    QToolTip::hideText();
    return true;
}

LRESULT CALLBACK tooltip_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    Window* w = live(h);
    if (!w) return 0;
    auto* d = data<TipData>(w);
    if (!d) return DefWindowProc(h, msg, wp, lp);
    auto* ti = reinterpret_cast<TOOLINFO*>(lp);
    // A tool is identified by its window and its id together; the same id may be used for tools of
    // different windows.
    auto find = [&](const TOOLINFO* x) {
        return std::find_if(d->tools.begin(), d->tools.end(),
                            [&](const testing::ToolTipTool& t) { return t.hwnd == x->hwnd && t.id == x->uId; });
    };
    switch (msg) {
    case TTM_ADDTOOL: {
        if (!ti) return FALSE;
        testing::ToolTipTool t{ti->hwnd, ti->uId, ti->rect, tool_text(ti), ti->uFlags};
        auto it = find(ti);
        // Adding a tool that exists replaces it in its old place, so no pair appears twice.
        if (it != d->tools.end()) *it = t;
        else d->tools.push_back(t);
        remember_callback(d, ti);
        apply_idishwnd_tip(t, true);
        return TRUE;
    }
    case TTM_DELTOOL: {
        if (!ti) return 0;
        auto it = find(ti);
        if (it != d->tools.end()) {
            // The Qt tip and the callback entry go first, since both need the tool that the last
            // step erases.
            apply_idishwnd_tip(*it, false);
            d->callbacks.erase({it->hwnd, it->id});
            d->tools.erase(it);
        }
        return 0;
    }
    case TTM_NEWTOOLRECT: {
        if (!ti) return 0;
        auto it = find(ti);
        if (it != d->tools.end()) it->rect = ti->rect;
        return 0;
    }
    case TTM_UPDATETIPTEXT: {
        if (!ti) return 0;
        auto it = find(ti);
        if (it != d->tools.end()) {
            it->text = tool_text(ti);
            remember_callback(d, ti);
            apply_idishwnd_tip(*it, true);
        }
        return 0;
    }
    case TTM_GETTEXT: {
        // wParam, when given, is the size of the buffer.
        if (!ti || !ti->lpszText) return 0;
        auto it = find(ti);
        std::string t;
        if (it != d->tools.end()) {
            // A copy for the same reason as in tooltip_event: the handler may change the list
            // while the text is fetched.
            testing::ToolTipTool tool = *it;
            t = shown_text(w, tool);
        }
        std::size_t n = t.size();
        // The size includes the terminating null: with 5, at most 4 bytes of text are copied. With
        // 0 no size was given, and the caller's buffer must hold the whole text and the null.
        if (wp > 0) n = std::min<std::size_t>(n, static_cast<std::size_t>(wp) - 1);
        std::memcpy(ti->lpszText, t.data(), n);
        ti->lpszText[n] = 0;
        return static_cast<LRESULT>(n);
    }
    case TTM_GETTOOLCOUNT: return static_cast<LRESULT>(d->tools.size());
    case TTM_ACTIVATE: d->active = wp != 0; return 0;
    // No relaying is needed: tooltip_event looks for the tool by itself when a tip is due.
    case TTM_RELAYEVENT:
    case TTM_SETDELAYTIME:
    case TTM_POP: return 0;
    default: break;
    }
    return DefWindowProc(h, msg, wp, lp);
}

// ---- colours from the parent --------------------------------------------------------------------------------
namespace {
// The WM_CTLCOLOR* message a control sends before it paints (0: none), and
// the system colours DefWindowProc answers it with.
UINT ctl_color_message(Window* w) {
    switch (w->kind) {
    case Kind::button: {
        DWORD t = type_of(w);
        if (t == BS_OWNERDRAW) return 0;
        return t == BS_PUSHBUTTON || t == BS_DEFPUSHBUTTON ? WM_CTLCOLORBTN : WM_CTLCOLORSTATIC;
    }
    case Kind::static_text: {
        DWORD t = w->style & SS_TYPEMASK;
        // The types from SS_BLACKRECT to SS_WHITEFRAME are consecutive numbers, 4 to 9. These
        // rectangles and frames have fixed system colours, so the parent is not asked.
        return t >= SS_BLACKRECT && t <= SS_WHITEFRAME ? 0 : WM_CTLCOLORSTATIC;
    }
    case Kind::edit:
        // Read-only and disabled edits colour themselves as statics.
        return (w->style & (ES_READONLY | WS_DISABLED)) ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT;
    case Kind::listbox: return WM_CTLCOLORLISTBOX;
    default: return 0;
    }
}

// The controls whose parent is being asked for colours right now. While a control is listed,
// control_colors does not ask again and control_drawn_into ignores what is drawn, so the question
// cannot set itself off once more.
std::set<Window*>& coloring() {
    static std::set<Window*> s;
    return s;
}
}  // namespace

void ctl_color_defaults(UINT msg, HBRUSH* brush, COLORREF* text, COLORREF* bk) {
    // Fields for typing and choosing have the window colour behind them, everything else the
    // colour of a dialog. control_colors compares the parent's answer with these same values to
    // recognise a parent that chose nothing.
    bool field = msg == WM_CTLCOLOREDIT || msg == WM_CTLCOLORLISTBOX;
    *brush = GetSysColorBrush(field ? COLOR_WINDOW : COLOR_BTNFACE);
    *text = GetSysColor(COLOR_WINDOWTEXT);
    *bk = GetSysColor(field ? COLOR_WINDOW : COLOR_BTNFACE);
}

// Called when a program draws into a static. The label would cover the drawing, so it is hidden;
// static_proc shows it again on WM_PAINT and WM_SETTEXT.
void control_drawn_into(Window* w) {
    // Not what the parent draws while it chooses the control's colours.
    if (w->kind != Kind::static_text || !w->host || !w->host->inner || coloring().count(w)) return;
    w->host->inner->hide();
    // A paint the static waited for comes from before the drawing: it would
    // put back what the drawing covered, as the window shows.
    w->update = QRegion();
    w->erase = false;
}

// Asks the parent for the control's colours as Windows does before painting and turns the answer
// into a Qt palette. The answer has two parts: the returned brush, and the colours the handler set
// on the DC.
void control_colors(Window* w, QObject* painted, QEvent* paint) {
    if (!w || !w->alive || !w->parent || !w->ctl || !w->host || !w->host->inner || coloring().count(w)) return;
    UINT msg = ctl_color_message(w);
    if (!msg) return;
    HWND h = w->hwnd;
    HDC dc = GetDC(h);
    if (!dc) return;
    coloring().insert(w);
    auto brush = reinterpret_cast<HBRUSH>(call_proc(w->parent, msg, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(h)));
    coloring().erase(w);
    // Read before ReleaseDC, while the DC still holds what the parent set on it.
    COLORREF text = GetTextColor(dc), bk = GetBkColor(dc);
    int mode = GetBkMode(dc);
    ReleaseDC(h, dc);
    if (!(w = live(h)) || !w->ctl || !w->host || !w->host->inner) return;
    HBRUSH def_brush;
    COLORREF def_text, def_bk;
    ctl_color_defaults(msg, &def_brush, &def_text, &def_bk);
    QWidget* in = w->host->inner;
    auto& c = w->ctl->colors;
    bool system = !brush || (brush == def_brush && text == def_text && bk == def_bk);
    // Edits, list boxes and push buttons paint their own background; statics,
    // check boxes and radio buttons have theirs painted with the brush.
    bool own_background = msg == WM_CTLCOLOREDIT || msg == WM_CTLCOLORLISTBOX || msg == WM_CTLCOLORBTN ||
                          w->kind == Kind::edit;
    if (system && own_background) {
        // The system's colours: the control keeps Qt's look.
        if (c.set) {
            c.set = false;
            in->setPalette(QPalette());
            in->setAutoFillBackground(c.auto_fill);
        }
        return;
    }
    LOGBRUSH lb{};
    // Chooses the colour for the background. A solid brush gives its own colour and no brush gives
    // the system's. For another sort of brush it is the DC's background colour, or the system's if
    // the parent made the background transparent.
    COLORREF fill = bk;
    if (!brush) fill = def_bk;
    else if (GetObject(brush, sizeof lb, &lb) == sizeof lb && lb.lbStyle == BS_SOLID) fill = lb.lbColor;
    else if (mode == TRANSPARENT) fill = def_bk;
    if (system) text = CLR_INVALID;  // Qt's own text colours, disabled ones included
    // Setting a palette causes a new paint, which brings the control back here. Stopping when
    // nothing has changed keeps that from going on forever.
    if (c.set && c.background == fill && c.text == text) return;
    // Saved the first time only. Later the flag would be the true set below, and the original
    // value needed to restore Qt's look would be lost.
    if (!c.set) c.auto_fill = in->autoFillBackground();
    c.set = true;
    c.background = fill;
    c.text = text;
    // Starts from the host's palette and not from the widget's own, so that colours from an
    // earlier answer do not remain.
    QPalette p = w->host->palette();
    for (QPalette::ColorRole r : {QPalette::Window, QPalette::Base, QPalette::Button})
        p.setColor(r, qcolor(fill));
    if (text != CLR_INVALID)
        for (QPalette::ColorRole r : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            p.setColor(r, qcolor(text));
    in->setPalette(p);
    in->setAutoFillBackground(true);
    if (painted == in) {
        // Qt filled the background before this paint event, with the old colours.
        QPainter pt(in);
        pt.fillRect(static_cast<QPaintEvent*>(paint)->rect(), qcolor(fill));
    }
}

// ---- creation by kind ---------------------------------------------------------------------------------------
void create_control_widget(Window* w) {
    switch (w->kind) {
    case Kind::button: make_button(w); break;
    case Kind::edit: make_edit(w); break;
    case Kind::static_text: make_static(w); break;
    case Kind::listbox: make_listbox(w); break;
    case Kind::combobox: make_combobox(w); break;
    case Kind::scrollbar: make_scrollbar(w); break;
    case Kind::trackbar: make_trackbar(w); break;
    case Kind::updown: make_updown(w); break;
    // A tooltip window has data but no widget inside: its tips are shown by QToolTip. A combo box
    // is the opposite, with a widget and no control data.
    case Kind::tooltip: w->ctl = std::make_unique<TipData>(); break;
    default: break;
    }
}

void control_text_changed(Window* w) {
    QWidget* in = w->host ? w->host->inner : nullptr;
    if (!in) return;
    // Edits and combo boxes do not appear here, because their procedures handle WM_SETTEXT
    // themselves. A button with an image face keeps its caption hidden; w->text holds it until
    // BM_SETSTYLE brings the text face back.
    if (auto* b = qobject_cast<QAbstractButton*>(in)) {
        if (!(w->style & (BS_BITMAP | BS_ICON))) b->setText(qs(w->text));
    } else if (auto* g = qobject_cast<QGroupBox*>(in)) {
        g->setTitle(qs(w->text));
    } else if (auto* l = qobject_cast<QLabel*>(in)) {
        DWORD t = w->style & SS_TYPEMASK;
        if (t != SS_BITMAP && t != SS_ICON) show_static_text(l, w);
    }
}

void control_enabled_changed(Window* w) {
    if (w->host && w->host->inner) w->host->inner->setEnabled(!(w->style & WS_DISABLED));
}

}  // namespace win32::wm

using namespace win32::wm;

HWND CreateUpDownControl(DWORD style, int x, int y, int cx, int cy, HWND parent, int id, HINSTANCE inst, HWND buddy,
                         int upper, int lower, int pos) {
    HWND h = CreateWindowEx(0, UPDOWN_CLASS, nullptr, style | WS_CHILD, x, y, cx, cy, parent,
                            reinterpret_cast<HMENU>(static_cast<std::intptr_t>(id)), inst, nullptr);
    if (!h) return nullptr;
    // The order matters: the position is clamped to the range, so the range comes first, and it is
    // written into the buddy, so the buddy must be attached before it. The upper end goes into the
    // low word, as UDM_SETRANGE expects.
    SendMessage(h, UDM_SETRANGE, 0, MAKELONG(static_cast<WORD>(upper), static_cast<WORD>(lower)));
    if (buddy) SendMessage(h, UDM_SETBUDDY, reinterpret_cast<WPARAM>(buddy), 0);
    SendMessage(h, UDM_SETPOS, 0, MAKELONG(static_cast<WORD>(pos), 0));
    return h;
}

void InitCommonControls() {}
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX*) { return TRUE; }

namespace win32::testing {
// Returns a copy, which later messages to the tooltip do not change. A tool that asks for its text
// by callback has an empty text here until an answer was kept with TTF_DI_SETITEM. A handle that
// is not a live tooltip gives an empty list.
std::vector<ToolTipTool> tooltip_tools(HWND tooltip) {
    Window* w = live(tooltip);
    if (!w || w->kind != Kind::tooltip) return {};
    auto* d = dynamic_cast<TipData*>(w->ctl.get());
    return d ? d->tools : std::vector<ToolTipTool>{};
}
}  // namespace win32::testing
