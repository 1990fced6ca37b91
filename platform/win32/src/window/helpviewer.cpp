// The help viewer: a help file (an HTML page) in a window of the layer, one
// window per file, with back, forward and the index.
#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QKeySequence>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <functional>
#include <map>
#include <vector>

#include "win32/program_texts.h"
#include "win32/services.h"
#include "win32/window.h"
#include "win32/window_shell.h"
#include "win32/window_testing.h"
#include "window/wm_internal.h"

namespace win32 {
namespace {

// The page on using the viewer, which the layer itself holds.
const QUrl kOnHelpPage(QStringLiteral("help-viewer:on-help"));

QString on_help_html(const QUrl& index) {
    const QString link = index.isEmpty() ? QString() : index.toString();
    if (german_program())
        return QStringLiteral(
                   "<html><head><meta charset=\"utf-8\"><title>Hilfe verwenden</title></head><body>"
                   "<h1>Hilfe verwenden</h1>"
                   "<p>Dieses Fenster zeigt die Hilfe des Programms. Die Hilfe-Befehle und Hilfe-Knöpfe der Fenster "
                   "öffnen es gleich beim Thema, das zu ihrem Fenster oder Befehl gehört.</p>"
                   "<h2>Blättern</h2><ul>"
                   "<li>Ein unterstrichener Verweis führt zu dem Thema, das er nennt.</li>"
                   "<li><b>Zurück</b> (Alt+Links) kehrt zum vorher gezeigten Thema zurück, <b>Vorwärts</b> "
                   "(Alt+Rechts) geht den Weg wieder vor.</li>"
                   "<li><b>Inhalt</b> (Alt+Pos1) zeigt das Inhaltsverzeichnis der Hilfe.</li>"
                   "<li>Bild auf, Bild ab, die Pfeiltasten und das Mausrad rollen den Text.</li></ul>"
                   "<h2>Schließen</h2>"
                   "<p>Das Fenster bleibt offen, während man im Programm weiterarbeitet, und schließt sich, wenn das "
                   "Programm endet. Man kann es jederzeit selbst schließen: mit <b>Schließen</b>, Esc oder Strg+W; "
                   "der nächste Hilfe-Befehl öffnet es wieder.</p>%1</body></html>")
            .arg(link.isEmpty() ? QString() : QStringLiteral("<p><a href=\"%1\">Zum Inhalt der Hilfe</a></p>").arg(link));
    return QStringLiteral(
               "<html><head><meta charset=\"utf-8\"><title>Using Help</title></head><body>"
               "<h1>Using Help</h1>"
               "<p>This window shows the program's help. The program's help commands and the help buttons of its "
               "windows open it at the topic of their window or command.</p>"
               "<h2>Moving about</h2><ul>"
               "<li>An underlined link leads to the topic it names.</li>"
               "<li><b>Back</b> (Alt+Left) returns to the topic shown before, <b>Forward</b> (Alt+Right) goes "
               "the same way again.</li>"
               "<li><b>Index</b> (Alt+Home) shows the table of contents of the help.</li>"
               "<li>Page Up, Page Down, the arrow keys and the mouse wheel scroll the text.</li></ul>"
               "<h2>Closing</h2>"
               "<p>The window stays open while you go on working in the program and closes when the program ends. "
               "You may close it yourself at any time: with <b>Close</b>, Esc or Ctrl+W; the next help command "
               "opens it again.</p>%1</body></html>")
        .arg(link.isEmpty() ? QString() : QStringLiteral("<p><a href=\"%1\">To the help index</a></p>").arg(link));
}

// Reads local files only; the viewer's own page comes from the layer. Back
// and forward (its keys and buttons) walk the viewer's own way.
class HelpBrowser final : public QTextBrowser {
public:
    QUrl index;  // the help file, empty when it was missing
    std::function<void(int)> walk;
    QVariant loadResource(int type, const QUrl& name) override {
        if (name.scheme() == kOnHelpPage.scheme()) return on_help_html(index);
        if (!name.isLocalFile()) return {};
        return QTextBrowser::loadResource(type, name);
    }
    void backward() override {
        if (walk) walk(-1);
    }
    void forward() override {
        if (walk) walk(+1);
    }
};

class HelpWindow final : public QWidget {
public:
    explicit HelpWindow(const QUrl& file) {
        setAttribute(Qt::WA_DeleteOnClose);
        setAttribute(Qt::WA_QuitOnClose, false);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        auto* bar = new QToolBar(this);
        bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
        browser = new HelpBrowser;
        browser->index = file;
        browser->setOpenLinks(false);
        browser->walk = [this](int step) { walk(step); };
        back = bar->addAction(QString::fromUtf8(own_text("Back", "Zurück")), this, [this] { walk(-1); });
        back->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Left));
        forward = bar->addAction(QString::fromUtf8(own_text("Forward", "Vorwärts")), this, [this] { walk(+1); });
        forward->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Right));
        index = bar->addAction(QString::fromUtf8(own_text("Index", "Inhalt")), this, [this] { go(browser->index, {}); });
        index->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Home));
        index->setEnabled(!file.isEmpty());
        // Escape, Ctrl+W and Alt+F4 close it also where no window manager gives it a close box.
        close_action = bar->addAction(QString::fromUtf8(own_text("Close", "Schließen")), this, [this] { close(); });
        close_action->setShortcuts({QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W),
                                    QKeySequence(Qt::ALT | Qt::Key_F4)});
        back->setEnabled(false);
        forward->setEnabled(false);
        connect(browser, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) { follow(url); });
        layout->addWidget(bar);
        layout->addWidget(browser, 1);
        title = QString::fromUtf8(own_text("Help", "Hilfe"));
        if (!file.isEmpty()) {
            QTextDocument doc;
            const QByteArray page = browser->loadResource(QTextDocument::HtmlResource, file).toByteArray();
            // Read in the page's own code (its mark or its charset), as the browser reads it.
            QStringDecoder decode = QStringDecoder::decoderForHtml(page);
            if (!decode.isValid()) decode = QStringDecoder(QStringDecoder::Utf8);
            doc.setHtml(decode(page));
            const QString t = doc.metaInformation(QTextDocument::DocumentTitle).trimmed();
            if (!t.isEmpty()) title = t;
        }
        setWindowTitle(title);
        resize(kWidth, kHeight);
    }

    // Shows the page `url` at `topic` (its top when empty) and makes it the
    // next step of the way, dropping the steps ahead.
    void go(const QUrl& url, const QString& topic) {
        const Place place{url.adjusted(QUrl::RemoveFragment), topic};
        if (way.empty() || !(way[at] == place)) {
            if (!way.empty()) way.resize(at + 1);
            way.push_back(place);
            at = way.size() - 1;
        }
        show_place(way[at]);
    }

    // One step back (-1) or forward (+1) on the way.
    void walk(int step) {
        const std::ptrdiff_t to = static_cast<std::ptrdiff_t>(at) + step;
        if (to < 0 || to >= static_cast<std::ptrdiff_t>(way.size())) return;
        at = static_cast<std::size_t>(to);
        show_place(way[at]);
    }

    // The first showing opens wholly on the screen of the program's window,
    // over its middle; later ones keep the place the user gave it.
    void place_at_first_show(HWND owner) {
        if (isVisible() || placed) return;
        placed = true;
        QWidget* program = wm::program_window(owner, this);
        QScreen* screen = program ? program->screen() : QGuiApplication::primaryScreen();
        if (!screen) return;
        const QRect avail = screen->availableGeometry();
        // The frame a window manager gives the viewer is the one it gave the
        // program's window.
        QMargins frame;
        if (program && program->isVisible()) {
            const QRect f = program->frameGeometry(), g = program->geometry();
            frame = QMargins(g.left() - f.left(), g.top() - f.top(), f.right() - g.right(), f.bottom() - g.bottom());
        }
        const int w = std::min(kWidth, avail.width() - frame.left() - frame.right());
        const int h = std::min(kHeight, avail.height() - frame.top() - frame.bottom());
        resize(w, h);
        const int fw = w + frame.left() + frame.right(), fh = h + frame.top() + frame.bottom();
        QPoint centre = program ? program->frameGeometry().center() : avail.center();
        if (!avail.contains(centre)) centre = avail.center();
        const int x = std::clamp(centre.x() - fw / 2, avail.left(), avail.left() + avail.width() - fw);
        const int y = std::clamp(centre.y() - fh / 2, avail.top(), avail.top() + avail.height() - fh);
        move(x, y);  // the frame's corner
    }

    struct Place {
        QUrl page;
        QString topic;
        bool operator==(const Place& o) const { return page == o.page && topic == o.topic; }
    };

    // Asked for from a dialog, the viewer becomes the dialog's transient
    // window: a window manager keeps it above the dialog, and a modal dialog
    // lets it take input. A window manager reads that relation as the window
    // is mapped, so a viewer already shown is shown again.
    void stand_over(QWidget* dialog) {
        QWindow* over = dialog ? dialog->windowHandle() : nullptr;
        if (!over) return;
        winId();  // makes its window
        QWindow* own = windowHandle();
        if (!own || own->transientParent() == over) return;
        const bool shown = isVisible();
        if (shown) hide();
        own->setTransientParent(over);
        if (shown) show();
    }

    // Shows a page at its topic, scrolled to the top of the window.
    void show_place(const Place& p) {
        QUrl target = p.page;
        if (!p.topic.isEmpty()) target.setFragment(p.topic);
        stand_over(wm::front_dialog(this));
        if (!isVisible()) show();
        raise();
        activateWindow();
        // A link that had the keys (or was clicked) is no place to scroll back to.
        browser->setTextCursor(QTextCursor(browser->document()));
        browser->setSource(target, QTextDocument::HtmlResource);
        // The layout of a fresh page may come after setSource scrolled.
        browser->document()->documentLayout()->documentSize();
        if (!p.topic.isEmpty()) browser->scrollToAnchor(p.topic);
        else browser->verticalScrollBar()->setValue(0);
        back->setEnabled(at > 0);
        forward->setEnabled(at + 1 < way.size());
        setWindowTitle(title);
    }

    // A link: a topic of this file or another page beside it; anything else
    // (a web address, mail) goes to the desktop's opener.
    void follow(const QUrl& link) {
        const QUrl resolved = browser->source().resolved(link);
        if (resolved.scheme() == kOnHelpPage.scheme() || resolved.isLocalFile()) {
            go(resolved.adjusted(QUrl::RemoveFragment), resolved.fragment());
            return;
        }
        ShellExecute(nullptr, "open", resolved.toString().toUtf8().constData(), nullptr, nullptr, SW_SHOWNORMAL);
    }

    static constexpr int kWidth = 720, kHeight = 640;
    HelpBrowser* browser = nullptr;
    QAction *back = nullptr, *forward = nullptr, *index = nullptr, *close_action = nullptr;
    QString title;
    std::vector<Place> way;  // every place shown, in order
    std::size_t at = 0;      // the one shown now
    bool placed = false;
};

// The open viewers by their file's path; the viewer's own page alone has none.
std::map<QString, QPointer<HelpWindow>>& viewers() {
    static std::map<QString, QPointer<HelpWindow>> v;
    return v;
}
QPointer<HelpWindow>& last_viewer() {
    static QPointer<HelpWindow> w;
    return w;
}

HelpWindow* viewer_for(const QString& path) {
    ensure_application();
    QPointer<HelpWindow>& w = viewers()[path];
    if (!w) w = new HelpWindow(path.isEmpty() ? QUrl() : QUrl::fromLocalFile(path));
    last_viewer() = w;
    return w;
}

bool readable(const QString& path) {
    QFileInfo fi(path);
    return fi.isFile() && fi.isReadable();
}

}  // namespace

bool show_help_page(HWND owner, const std::string& html, const std::string& topic) {
    const QString path = QFileInfo(QString::fromStdString(html)).absoluteFilePath();
    if (!readable(path)) {
        const QString text = QString::fromUtf8(own_text("The help file \"%1\" was not found.",
                                                        "Die Hilfedatei \"%1\" wurde nicht gefunden."))
                                 .arg(path);
        MessageBox(owner, text.toUtf8().constData(), own_text("Error", "Fehler"), MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    HelpWindow* w = viewer_for(path);
    w->place_at_first_show(owner);
    w->go(QUrl::fromLocalFile(path), QString::fromStdString(topic));
    return true;
}

bool show_help_on_help(const std::string& html) {
    const QString path = html.empty() ? QString() : QFileInfo(QString::fromStdString(html)).absoluteFilePath();
    HelpWindow* w = viewer_for(readable(path) ? path : QString());
    w->place_at_first_show(nullptr);
    w->go(kOnHelpPage, {});
    return true;
}

void close_help(const std::string& file) {
    const QString name = QFileInfo(QString::fromStdString(file)).completeBaseName();
    for (auto it = viewers().begin(); it != viewers().end();) {
        // The viewer's own page without a file belongs to whichever file quits.
        const bool named = it->first.isEmpty() ||
                           QFileInfo(it->first).completeBaseName().compare(name, Qt::CaseInsensitive) == 0;
        if (it->second && named) {
            it->second->close();  // deletes itself
            it = viewers().erase(it);
        } else if (!it->second) {
            it = viewers().erase(it);
        } else {
            ++it;
        }
    }
}

namespace testing {

void close_help_viewers() {
    for (auto& [path, w] : viewers()) delete w.data();
    viewers().clear();
}

HelpViewer help_viewer() {
    HelpViewer v;
    if (!last_viewer()) return v;
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // closed viewers go
    HelpWindow* w = last_viewer();
    if (!w) return v;
    v.shown = w->isVisible();
    const QRect f = w->frameGeometry();
    v.frame = RECT{f.left(), f.top(), f.left() + f.width(), f.top() + f.height()};
    if (QScreen* sc = w->screen()) {
        const QRect a = sc->availableGeometry();
        v.screen = RECT{a.left(), a.top(), a.left() + a.width(), a.top() + a.height()};
    }
    v.title = w->windowTitle().toStdString();
    const QUrl source = w->browser->source();
    v.file = source.isLocalFile() ? source.toLocalFile().toStdString() : source.toString(QUrl::RemoveFragment).toStdString();
    v.topic = source.fragment().toStdString();
    for (QAction* a : {w->back, w->forward, w->index, w->close_action}) v.buttons.push_back(a->text().toStdString());
    if (QWindow* over = w->windowHandle() ? w->windowHandle()->transientParent() : nullptr)
        v.over = over->title().toStdString();
    v.back = w->back->isEnabled();
    v.forward = w->forward->isEnabled();
    QTextBrowser* b = w->browser;
    const QRect view = b->viewport()->rect();
    const int top = b->verticalScrollBar()->value();
    QAbstractTextDocumentLayout* layout = b->document()->documentLayout();
    for (QTextBlock block = b->document()->begin(); block.isValid(); block = block.next()) {
        const QRectF r = layout->blockBoundingRect(block);
        if (r.bottom() <= top || r.top() >= top + view.height()) continue;
        if (v.top_text.empty() && r.bottom() > top + 1) v.top_text = block.text().toStdString();
        if (!v.visible_text.empty()) v.visible_text += "\n";
        v.visible_text += block.text().toStdString();
    }
    for (QTextBlock block = b->document()->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            for (const QString& name : f.anchorNames()) v.anchors.push_back(name.toStdString());
            if (f.isAnchor() && !f.anchorHref().isEmpty()) {
                const std::string href = f.anchorHref().toStdString();
                if (v.links.empty() || v.links.back() != href) v.links.push_back(href);
            }
        }
    return v;
}

bool press_help_button(const std::string& text) {
    HelpWindow* w = last_viewer();
    if (!w) return false;
    for (QAction* a : {w->back, w->forward, w->index, w->close_action})
        if (a->text().toStdString() == text) {
            if (!a->isEnabled()) return false;
            a->trigger();
            return true;
        }
    return false;
}

bool follow_help_link(const std::string& href) {
    HelpWindow* w = last_viewer();
    if (!w) return false;
    w->follow(QUrl(QString::fromStdString(href)));
    return true;
}

}  // namespace testing
}  // namespace win32
