// Check boxes and radio buttons whose box is too small for the style's
// indicator and spacing beside the caption: the indicator shrinks so that the
// caption keeps its room. Shared by the Windows controls and the form controls.
#pragma once

#include <QCheckBox>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>
#include <QStylePainter>

#include <algorithm>
#include <type_traits>

namespace win32::wm {

template <class Button>
class CompactIndicator : public Button {
public:
    using Button::Button;

    static constexpr int kSmallestIndicator = 6;
    static constexpr int kTightSpacing = 2;

    // Whether the caption needs the narrow layout: it does not fit beside
    // the style's indicator and spacing.
    bool compact() const {
        const int caption = caption_room();
        return caption > 0 && full_side() + style_spacing() + caption > this->width();
    }
    // The indicator's side as painted: the style's own, or in the narrow
    // layout what the caption leaves (never below the smallest side).
    int indicator_side() const {
        if (!compact()) return full_side();
        return std::clamp(this->width() - caption_room() - kTightSpacing, kSmallestIndicator,
                          std::max(kSmallestIndicator, std::min(full_side(), this->height())));
    }

protected:
    void paintEvent(QPaintEvent* e) override {
        if (!compact()) {
            Button::paintEvent(e);
            return;
        }
        QStyle* st = this->style();
        const int side = indicator_side();
        QStylePainter p(this);
        QStyleOptionButton opt;
        this->initStyleOption(&opt);
        QStyleOptionButton box = opt;
        box.rect = QRect(0, (this->height() - side) / 2, side, side);
        p.drawPrimitive(kRadio ? QStyle::PE_IndicatorRadioButton : QStyle::PE_IndicatorCheckBox, box);
        const QRect label(side + kTightSpacing, 0, this->width() - side - kTightSpacing, this->height());
        int flags = Qt::AlignLeft | Qt::AlignVCenter;
        flags |= st->styleHint(QStyle::SH_UnderlineShortcut, &opt, this) ? Qt::TextShowMnemonic : Qt::TextHideMnemonic;
        st->drawItemText(&p, label, flags, opt.palette, this->isEnabled(), this->text(), QPalette::WindowText);
        if (this->hasFocus()) {
            QStyleOptionFocusRect focus;
            focus.QStyleOption::operator=(opt);
            focus.rect = st->itemTextRect(this->fontMetrics(), label, flags, this->isEnabled(), this->text());
            p.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
        }
    }

private:
    static constexpr bool kRadio = std::is_base_of_v<QRadioButton, Button>;

    int full_side() const {
        return this->style()->pixelMetric(kRadio ? QStyle::PM_ExclusiveIndicatorWidth : QStyle::PM_IndicatorWidth,
                                          nullptr, this);
    }
    int style_spacing() const {
        return this->style()->pixelMetric(
            kRadio ? QStyle::PM_RadioButtonLabelSpacing : QStyle::PM_CheckBoxLabelSpacing, nullptr, this);
    }
    int caption_width() const {
        const QString t = this->text();
        return t.isEmpty() ? 0 : this->fontMetrics().size(Qt::TextShowMnemonic, t).width();
    }
    // The room kept for the caption: never less than a wide letter's, so
    // that boxes side by side with one-letter captions ("S" beside "H" and
    // "V") show the same indicator.
    int caption_room() const {
        const int caption = caption_width();
        return caption > 0 ? std::max(caption, this->fontMetrics().horizontalAdvance(QLatin1Char('W'))) : 0;
    }
};

using CompactCheckBox = CompactIndicator<QCheckBox>;
using CompactRadioButton = CompactIndicator<QRadioButton>;

}  // namespace win32::wm
