// The fitter's components: folder tree, multi-line hints, turned label.
#include <QDir>
#include <QFontMetrics>
#include <QHeaderView>
#include <QPainter>
#include <QTreeWidget>
#include <algorithm>

#include "qtutil.h"
#include "vcl/forms.h"
#include "vcl/mbhint.h"
#include "vcl/rotlabel.h"
#include "vcl/rzdirtree.h"
#include "widgets.h"

namespace vcl {

using namespace detail;

// ---- long file names ------------------------------------------------------------------------------
String LongFileName(const String& path) { return ExpandFileName(path); }

// ---- TRzDirectoryTree ---------------------------------------------------------------------------------
namespace {

constexpr int kPathRole = Qt::UserRole + 1;

QTreeWidget* tree(QWidget* w) { return static_cast<QTreeWidget*>(w); }

// Adds the sub-folders of `item` once (hidden ones left out), in name order.
void load_children(QTreeWidgetItem* item) {
    if (item->data(0, Qt::UserRole + 2).toBool()) return;
    item->setData(0, Qt::UserRole + 2, true);
    while (item->childCount() > 0) delete item->takeChild(0);
    QString path = item->data(0, kPathRole).toString();
    QDir dir(path);
    QStringList names = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QString& n : names) {
        auto* c = new QTreeWidgetItem(item, QStringList(n));
        QString cp = path.endsWith('/') ? path + n : path + "/" + n;
        c->setData(0, kPathRole, cp);
        c->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    }
}

}  // namespace

TRzDirectoryTree::TRzDirectoryTree(TComponent* owner) : TWinControl(owner, make<QTreeWidget>()) {
    auto* t = tree(widget_);
    t->setHeaderHidden(true);
    t->setIndentation(indent_);
    QObject::connect(t, &QTreeWidget::itemExpanded, t, [](QTreeWidgetItem* item) { load_children(item); });
    QObject::connect(t, &QTreeWidget::currentItemChanged, t, [this](QTreeWidgetItem* cur, QTreeWidgetItem*) {
        if (syncing_ || !cur) return;
        String folder = ss(cur->data(0, kPathRole).toString());
        TControl::guarded_call([this, folder] { choose_from_widget(folder); });
    });
    width_ = 145;
    height_ = 97;
    t->setGeometry(0, 0, width_, height_);
}

TRzDirectoryTree::~TRzDirectoryTree() = default;

void TRzDirectoryTree::SetDirectory(const String& folder) {
    if (folder == directory_) return;
    directory_ = folder;
    if (filled_) fill();
    if (OnChange) OnChange(this);
}

void TRzDirectoryTree::choose_from_widget(const String& folder) { SetDirectory(folder); }

void TRzDirectoryTree::SetHideSelection(bool on) {
    hide_selection_ = on;
}

void TRzDirectoryTree::SetIndent(int px) {
    indent_ = px;
    tree(widget_)->setIndentation(px);
}

void TRzDirectoryTree::SetVisible(bool visible) {
    TWinControl::SetVisible(visible);
    if (visible && !filled_) {
        filled_ = true;
        fill();
    }
}

void TRzDirectoryTree::fill() {
    auto* t = tree(widget_);
    syncing_ = true;
    t->clear();
    auto* root = new QTreeWidgetItem(t, QStringList("/"));
    root->setData(0, kPathRole, QString("/"));
    load_children(root);
    root->setExpanded(true);
    // Open the path down to the current folder and select it.
    QTreeWidgetItem* cur = root;
    String d = ExcludeTrailingPathDelimiter(directory_);
    if (!d.empty() && d[0] == '/') {
        QStringList parts = qs(d).split('/', Qt::SkipEmptyParts);
        for (const QString& part : parts) {
            load_children(cur);
            QTreeWidgetItem* next = nullptr;
            for (int i = 0; i < cur->childCount(); ++i)
                if (cur->child(i)->text(0) == part) next = cur->child(i);
            if (!next) break;
            cur->setExpanded(true);
            cur = next;
        }
    }
    t->setCurrentItem(cur);
    syncing_ = false;
}

// ---- Tmbhint ----------------------------------------------------------------------------------------------
String FormatHint(const String& hint, char sep) {
    String out;
    for (char c : hint) out += c == sep ? '\n' : c;
    return out;
}

Tmbhint::Tmbhint(TComponent* owner) : TComponent(owner) { Application->SetHintHidePause(3000); }
Tmbhint::~Tmbhint() = default;
void Tmbhint::SetActive(bool on) { active_ = on; }
void Tmbhint::SetSeparator(char c) { separator_ = c; }
String Tmbhint::Format(const String& hint) const { return active_ ? FormatHint(hint, separator_) : hint; }

// ---- TCDKRotate3DLabel -------------------------------------------------------------------------------------
TCDKRotate3DLabel::TCDKRotate3DLabel(TComponent* owner) : TGraphicControl(owner, make<PaintWidget>()) {
    font_.OnChange = nullptr;
    font_.SetName("Arial");
    font_.SetSize(8);
    font_.SetColor(clBtnShadow);
    font_.OnChange = [this](TObject*) { font_changed(); };
    auto* w = static_cast<PaintWidget*>(widget_);
    w->setMouseTracking(true);
    w->paint = [this](QPainter& p) {
        QFont f = qfont_of(font_);
        f.setStyleStrategy(QFont::NoAntialias);
        p.setFont(f);
        QFontMetrics m(f);
        QString text = plain_caption(caption_);
        if (!transparent_) p.fillRect(0, 0, width_, height_, qcolor_of(color_));
        auto draw = [&](int dx, int dy, TColor c) {
            p.save();
            p.setPen(qcolor_of(c));
            if (rotation_ == 90) {
                // Reading upwards: the baseline runs along the left edge, from the bottom.
                p.translate(m.ascent() + dx, height_ + dy);
                p.rotate(-90);
                p.drawText(0, 0, text);
            } else {
                p.drawText(dx, m.ascent() + dy, text);
            }
            p.restore();
        };
        draw(1, 1, shadow_color_);  // the shadow, one pixel off
        draw(0, 0, font_.Color());
    };
    fit();
}

void TCDKRotate3DLabel::SetCaption(const String& caption) {
    caption_ = caption;
    fit();
    widget_->update();
}

void TCDKRotate3DLabel::SetRotation(int degrees) {
    rotation_ = degrees == 90 ? 90 : 0;
    fit();
}

void TCDKRotate3DLabel::SetShadowColor(TColor c) {
    shadow_color_ = c;
    widget_->update();
}

void TCDKRotate3DLabel::SetTransparent(bool on) {
    transparent_ = on;
    widget_->update();
}

void TCDKRotate3DLabel::SetAutoSize(bool on) {
    auto_size_ = on;
    fit();
}

int TCDKRotate3DLabel::TextExtent() const {
    QFontMetrics m(qfont_of(font_));
    return m.horizontalAdvance(plain_caption(caption_)) + 1;
}

int TCDKRotate3DLabel::TextThickness() const {
    QFontMetrics m(qfont_of(font_));
    return m.height() + 1;
}

void TCDKRotate3DLabel::font_changed() {
    TControl::font_changed();
    fit();
}

void TCDKRotate3DLabel::fit() {
    if (!auto_size_) return;
    if (rotation_ == 90) SetBounds(left_, top_, TextThickness(), TextExtent());
    else SetBounds(left_, top_, TextExtent(), TextThickness());
}

}  // namespace vcl
