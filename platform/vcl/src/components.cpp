// The fitter's components: folder tree, multi-line hints, turned label.
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QFontMetrics>
#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QTreeWidget>
#include <sys/stat.h>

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

QTreeWidget* tree(QWidget* w) { return static_cast<QTreeWidget*>(w); }

// The folder path of a child named `name` of `parent`.
QString child_path(const QTreeWidgetItem* parent, const QString& name) {
    const QString base = parent->data(0, kFolderPathRole).toString();
    return base.endsWith('/') ? base + name : base + "/" + name;
}

// A new entry for the sub-folder `name`, at `at` among the children (-1: last).
QTreeWidgetItem* add_folder(QTreeWidgetItem* parent, const QString& name, int at = -1) {
    auto* c = new QTreeWidgetItem(QStringList(name));
    c->setData(0, kFolderPathRole, child_path(parent, name));
    c->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    if (at < 0) parent->addChild(c);
    else parent->insertChild(at, c);
    return c;
}

constexpr int kReadRole = Qt::UserRole + 2;  // the item's sub-folders have been read

// Reads the sub-folders of `item` again (hidden ones left out), in name
// order: folders gone or renamed leave, new ones come; the entries of those
// still there stay as they are, open or closed, and so does one the listing
// leaves out (a hidden one added on the way to the current folder) while it
// exists.
void read_children(QTreeWidgetItem* item) {
    item->setData(0, kReadRole, true);
    QDir dir(item->data(0, kFolderPathRole).toString());
    const QStringList names = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    // In place: an entry taken out of the tree would forget that it was open.
    for (int i = item->childCount() - 1; i >= 0; --i) {
        QTreeWidgetItem* c = item->child(i);
        if (!names.contains(c->text(0)) && !QDir(c->data(0, kFolderPathRole).toString()).exists())
            delete item->takeChild(i);
    }
    int pos = 0;
    for (const QString& n : names) {
        int at = -1;
        for (int i = 0; i < item->childCount() && at < 0; ++i)
            if (item->child(i)->text(0) == n) at = i;
        if (at >= 0) {
            pos = std::max(pos, at + 1);
            continue;
        }
        add_folder(item, n, pos++);
    }
}

// Reads the sub-folders of `item` unless they have been read.
void load_children(QTreeWidgetItem* item) {
    if (!item->data(0, kReadRole).toBool()) read_children(item);
}

// The entries of the folder `path`.
std::vector<QTreeWidgetItem*> items_of(QTreeWidget* t, const QString& path) {
    std::vector<QTreeWidgetItem*> out;
    for (QTreeWidgetItem* item : t->findItems("*", Qt::MatchWildcard | Qt::MatchRecursive))
        if (item->data(0, kFolderPathRole).toString() == path) out.push_back(item);
    return out;
}

// Reads of changed folders are gathered: at most one round in this time.
constexpr int kRereadMs = 300;

// Tells the tree when its widget is shown or hidden, however its form was
// shown (modally, by a script, or as part of its parent).
class TreeShowFilter : public QObject {
public:
    TreeShowFilter(QObject* parent, std::function<void(bool)> on_show) : QObject(parent), on_show_(std::move(on_show)) {}
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Show) on_show_(true);
        if (e->type() == QEvent::Hide) on_show_(false);
        return false;
    }

private:
    std::function<void(bool)> on_show_;
};

// The folder `path` without a trailing '/' ("/" for the root).
QString plain_folder(const String& path) {
    const QString p = qs(ExcludeTrailingPathDelimiter(path));
    return p.isEmpty() && !path.empty() ? QString("/") : p;
}

bool folder_id(const QString& path, std::uint64_t& dev, std::uint64_t& ino) {
    struct stat st{};
    if (::stat(path.toLocal8Bit().constData(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    dev = st.st_dev;
    ino = st.st_ino;
    return true;
}

}  // namespace

TRzDirectoryTree::TRzDirectoryTree(TComponent* owner) : TWinControl(owner, make<QTreeWidget>()) {
    auto* t = tree(widget_);
    t->setHeaderHidden(true);
    t->setIndentation(indent_);
    watcher_ = new QFileSystemWatcher(t);
    reread_timer_ = new QTimer(t);
    reread_timer_->setSingleShot(true);
    reread_timer_->setInterval(kRereadMs);
    QObject::connect(t, &QTreeWidget::itemExpanded, t, [this](QTreeWidgetItem* item) {
        reread(item);
        watch();
    });
    QObject::connect(t, &QTreeWidget::itemCollapsed, t, [this](QTreeWidgetItem*) { watch(); });
    QObject::connect(watcher_, &QFileSystemWatcher::directoryChanged, t,
                     [this](const QString& path) { changed(ss(path)); });
    QObject::connect(reread_timer_, &QTimer::timeout, t,
                     [this] { TControl::guarded_call([this] { apply_changes(); }); });
    QObject::connect(t, &QTreeWidget::currentItemChanged, t, [this](QTreeWidgetItem* cur, QTreeWidgetItem*) {
        if (syncing_ || !cur) return;
        String folder = ss(cur->data(0, kFolderPathRole).toString());
        TControl::guarded_call([this, folder] { choose_from_widget(folder); });
    });
    t->installEventFilter(new TreeShowFilter(t, [this](bool on) { shown(on); }));
    width_ = 145;
    height_ = 97;
    t->setGeometry(0, 0, width_, height_);
}

TRzDirectoryTree::~TRzDirectoryTree() = default;

// Reading a folder again is no choice of the user's: the mark stays on the
// current folder while it exists, and goes when it went.
void TRzDirectoryTree::reread(QTreeWidgetItem* item) {
    auto* t = tree(widget_);
    const bool was = syncing_;
    syncing_ = true;
    read_children(item);
    const QString current = qs(ExcludeTrailingPathDelimiter(directory_));
    QTreeWidgetItem* mark = nullptr;
    for (QTreeWidgetItem* i : items_of(t, current.isEmpty() ? QString("/") : current)) mark = i;
    if (t->currentItem() != mark) t->setCurrentItem(mark);
    syncing_ = was;
}

void TRzDirectoryTree::SetDirectory(const String& folder) {
    if (folder == directory_) return;
    directory_ = folder;
    note_current();
    if (filled_) select_directory();
    watch();
    if (OnChange) OnChange(this);
}

// The user's choice: the tree already shows it.
void TRzDirectoryTree::choose_from_widget(const String& folder) {
    if (folder == directory_) return;
    directory_ = folder;
    note_current();
    watch();
    if (OnChange) OnChange(this);
}

void TRzDirectoryTree::note_current() {
    current_gone_ = false;
    current_known_ = folder_id(plain_folder(directory_), current_dev_, current_ino_);
}

void TRzDirectoryTree::shown(bool on) {
    watching_ = on;
    if (!on) {
        reread_timer_->stop();
        pending_.clear();
        watch();
        return;
    }
    if (!filled_) {
        fill();
    } else {
        // What changed while nothing was watched.
        auto* t = tree(widget_);
        for (QTreeWidgetItem* item : t->findItems("*", Qt::MatchWildcard | Qt::MatchRecursive))
            if (item->isExpanded() && item->data(0, kReadRole).toBool())
                pending_.insert(ss(item->data(0, kFolderPathRole).toString()));
        pending_.insert(ss(plain_folder(directory_)));
        TControl::guarded_call([this] { apply_changes(); });
    }
    watch();
}

// The open folders that have been read and the current one, while shown.
void TRzDirectoryTree::watch() {
    QStringList want;
    if (watching_) {
        auto* t = tree(widget_);
        for (QTreeWidgetItem* item : t->findItems("*", Qt::MatchWildcard | Qt::MatchRecursive))
            if (item->isExpanded() && item->data(0, kReadRole).toBool())
                want << item->data(0, kFolderPathRole).toString();
        const QString current = plain_folder(directory_);
        if (!current.isEmpty() && !want.contains(current)) want << current;
    }
    const QStringList have = watcher_->directories();
    QStringList gone, added;
    for (const QString& p : have)
        if (!want.contains(p)) gone << p;
    for (const QString& p : want)
        if (!have.contains(p) && QDir(p).exists()) added << p;
    if (!gone.isEmpty()) watcher_->removePaths(gone);
    if (!added.isEmpty()) watcher_->addPaths(added);
}

void TRzDirectoryTree::changed(const String& path) {
    if (!watching_) return;
    pending_.insert(path);
    if (!reread_timer_->isActive()) reread_timer_->start();
}

void TRzDirectoryTree::apply_changes() {
    std::set<String> paths;
    paths.swap(pending_);
    if (!watching_ || !filled_ || paths.empty()) return;
    auto* t = tree(widget_);
    // The view's place: the entry at its top, and where that entry lies.
    QTreeWidgetItem* top = t->itemAt(0, 0);
    const QString top_path = top ? top->data(0, kFolderPathRole).toString() : QString();
    const int top_y = top ? t->visualItemRect(top).top() : 0;
    const String current = ss(plain_folder(directory_));
    bool contents = false;
    for (const String& path : paths) {
        if (path == current) contents = true;
        for (QTreeWidgetItem* item : items_of(t, qs(path)))
            if (item->data(0, kReadRole).toBool()) reread(item);
    }
    if (!top_path.isEmpty()) {
        const std::vector<QTreeWidgetItem*> again = items_of(t, top_path);
        if (!again.empty()) {
            QScrollBar* bar = t->verticalScrollBar();
            if (t->verticalScrollMode() == QAbstractItemView::ScrollPerItem) {
                t->scrollToItem(again.front(), QAbstractItemView::PositionAtTop);
            } else {
                bar->setValue(bar->value() + t->visualItemRect(again.front()).top() - top_y);
            }
        }
    }
    follow_current(contents);
    watch();
}

// The current folder after a change: renamed in its folder it stays current
// under its new name; gone, it stays the tree's folder without a mark until
// it comes back.
void TRzDirectoryTree::follow_current(bool contents) {
    const QString current = plain_folder(directory_);
    if (current.isEmpty()) return;
    std::uint64_t dev = 0, ino = 0;
    if (folder_id(current, dev, ino)) {
        if (current_gone_ || !current_known_ || dev != current_dev_ || ino != current_ino_) {
            contents = true;
            current_gone_ = false;
            current_known_ = true;
            current_dev_ = dev;
            current_ino_ = ino;
            select_directory();
        }
    } else if (!current_gone_) {
        contents = true;
        QString moved;
        const QString parent = QFileInfo(current).path();
        if (current_known_) {
            const QStringList names = QDir(parent).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
            for (const QString& n : names) {
                const QString p = parent.endsWith('/') ? parent + n : parent + "/" + n;
                if (folder_id(p, dev, ino) && dev == current_dev_ && ino == current_ino_) moved = p;
            }
        }
        if (!moved.isEmpty()) {
            const bool slash = !directory_.empty() && directory_.back() == '/';
            directory_ = ss(moved) + (slash ? "/" : "");
            select_directory();
        } else {
            current_gone_ = true;
        }
    }
    if (contents && OnContentsChange) OnContentsChange(this);
}

void TRzDirectoryTree::SetHideSelection(bool on) {
    hide_selection_ = on;
}

void TRzDirectoryTree::SetIndent(int px) {
    indent_ = px;
    tree(widget_)->setIndentation(px);
}

void TRzDirectoryTree::SetVisible(bool visible) {
    TWinControl::SetVisible(visible);
    if (visible && !filled_) fill();
}

int TRzDirectoryTree::ItemCount() const {
    int n = 0;
    std::function<void(const QTreeWidgetItem*)> count = [&](const QTreeWidgetItem* item) {
        ++n;
        for (int i = 0; i < item->childCount(); ++i) count(item->child(i));
    };
    auto* t = tree(widget_);
    for (int i = 0; i < t->topLevelItemCount(); ++i) count(t->topLevelItem(i));
    return n;
}

std::vector<String> TRzDirectoryTree::SubFolders(const String& folder) const {
    std::vector<String> out;
    auto* t = tree(widget_);
    QString want = qs(ExcludeTrailingPathDelimiter(folder));
    if (want.isEmpty()) want = "/";
    for (QTreeWidgetItem* item : t->findItems("*", Qt::MatchWildcard | Qt::MatchRecursive))
        if (item->data(0, kFolderPathRole).toString() == want)
            for (int i = 0; i < item->childCount(); ++i) out.push_back(ss(item->child(i)->text(0)));
    return out;
}

String TRzDirectoryTree::MarkedFolder() const {
    const QTreeWidgetItem* cur = tree(widget_)->currentItem();
    return cur ? ss(cur->data(0, kFolderPathRole).toString()) : String();
}

void TRzDirectoryTree::fill() {
    filled_ = true;
    auto* t = tree(widget_);
    syncing_ = true;
    t->clear();
    auto* root = new QTreeWidgetItem(t, QStringList("/"));
    root->setData(0, kFolderPathRole, QString("/"));
    load_children(root);
    root->setExpanded(true);
    syncing_ = false;
    select_directory();
}

void TRzDirectoryTree::Rescan() {
    if (filled_) fill();
}

// Opens the path down to the current folder, selects it and scrolls it into
// view. A folder the listing leaves out (a hidden one) is added on the way.
void TRzDirectoryTree::select_directory() {
    auto* t = tree(widget_);
    if (t->topLevelItemCount() == 0) return;
    syncing_ = true;
    QTreeWidgetItem* cur = t->topLevelItem(0);
    String d = ExcludeTrailingPathDelimiter(directory_);
    if (!d.empty() && d[0] == '/') {
        QStringList parts = qs(d).split('/', Qt::SkipEmptyParts);
        for (const QString& part : parts) {
            load_children(cur);
            QTreeWidgetItem* next = nullptr;
            for (int i = 0; i < cur->childCount(); ++i)
                if (cur->child(i)->text(0) == part) next = cur->child(i);
            if (!next) {
                if (!QDir(child_path(cur, part)).exists()) break;
                next = add_folder(cur, part);
            }
            cur->setExpanded(true);
            cur = next;
        }
    }
    // The chosen folder shows its sub-folders too.
    load_children(cur);
    cur->setExpanded(true);
    t->setCurrentItem(cur);
    t->scrollToItem(cur);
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
