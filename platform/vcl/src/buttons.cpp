// Buttons with the layer's two glyphs.
#include "vcl/buttons.h"

#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>

#include "qtutil.h"
#include "vcl/forms.h"
#include "widgets.h"

namespace vcl {

using namespace detail;

namespace {

// The glyphs are drawn here: a tick for OK-like kinds, a cross for
// cancelling ones; the disabled glyph is the same shape in grey.
QIcon glyph(TBitBtnKind kind) {
    if (kind == bkCustom) return QIcon();
    QIcon icon;
    for (int disabled = 0; disabled < 2; ++disabled) {
        QPixmap pm(16, 16);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing, false);
        bool ok = kind == bkOK || kind == bkYes || kind == bkAll || kind == bkRetry;
        QColor c = disabled ? QColor(128, 128, 128) : ok ? QColor(0, 128, 0) : QColor(192, 0, 0);
        p.setPen(QPen(c, 2));
        if (ok) {
            p.drawLine(2, 8, 6, 12);
            p.drawLine(6, 12, 13, 3);
        } else if (kind == bkHelp) {
            p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, "?");
        } else {
            p.drawLine(3, 3, 12, 12);
            p.drawLine(12, 3, 3, 12);
        }
        p.end();
        icon.addPixmap(pm, disabled ? QIcon::Disabled : QIcon::Normal);
    }
    return icon;
}

}  // namespace

TBitBtn::TBitBtn(TComponent* owner) : TWinControl(owner, make<QPushButton>()) {
    auto* b = static_cast<QPushButton*>(widget_);
    b->setAutoDefault(false);
    width_ = 75;
    height_ = 25;
    b->setGeometry(0, 0, width_, height_);
    // Queued, as every click that may open a modal window or free the form.
    QObject::connect(b, &QPushButton::clicked, b, [this, b] {
        finish_focused_edit();
        post_to_loop(b, [this] { Click(); });
    });
}

void TBitBtn::SetCaption(const String& caption) {
    caption_ = caption;
    static_cast<QPushButton*>(widget_)->setText(mnemonic(caption));
}

void TBitBtn::SetKind(TBitBtnKind kind) {
    kind_ = kind;
    switch (kind) {
    case bkOK: modal_result_ = mrOk; Default = true; break;
    case bkCancel: modal_result_ = mrCancel; Cancel = true; break;
    case bkYes: modal_result_ = mrYes; break;
    case bkNo: modal_result_ = mrNo; break;
    case bkAbort: modal_result_ = mrAbort; break;
    case bkRetry: modal_result_ = mrRetry; break;
    case bkIgnore: modal_result_ = mrIgnore; break;
    case bkAll: modal_result_ = mrAll; break;
    default: break;
    }
    static_cast<QPushButton*>(widget_)->setIcon(glyph(kind));
    // A kind names the button while it has no caption of its own.
    if (caption_.empty()) {
        static const char* const kCaptions[] = {"",        "OK",        "Abbrechen", "&Hilfe",       "&Ja",   "&Nein",
                                                "&Schließen", "Abbrechen", "&Wiederholen", "&Ignorieren", "&Alle"};
        if (const char* text = kCaptions[static_cast<int>(kind)]; *text) SetCaption(text);
    }
}

void TBitBtn::update_glyph() { static_cast<QPushButton*>(widget_)->setIcon(glyph(kind_)); }

void TBitBtn::Click() {
    if (!enabled_) return;
    TControl::guarded_call([this] {
        if (TForm* f = ParentForm(); f && modal_result_ != mrNone) f->SetModalResult(modal_result_);
        if (OnClick) OnClick(this);
        else if (kind_ == bkClose) {
            if (TForm* f = ParentForm()) f->Close();
        }
    });
}

}  // namespace vcl
