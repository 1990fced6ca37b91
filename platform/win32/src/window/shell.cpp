// Clipboard, dropped files, the shell's opener and WinHelp, each behind its seam.
#include <QClipboard>
#include <QDesktopServices>
#include <QDrag>
#include <QFileInfo>
#include <QGuiApplication>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QMimeDatabase>
#include <QPixmap>
#include <QUrl>

#include <cstring>
#include <map>

#include "gdi/dc_internal.h"
#include "win32/core.h"
#include "win32/dib.h"
#include "window/wm_internal.h"

namespace win32 {
namespace {

// ---- the built-in services -----------------------------------------------------------------
class QtClipboard final : public ClipboardService {
public:
    QClipboard* cb() {
        ensure_application();
        return QGuiApplication::clipboard();
    }
    void clear() override { cb()->clear(); }
    void set_text(const std::string& t) override { cb()->setText(QString::fromStdString(t)); }
    void set_dib(const std::vector<BYTE>& dib) override {
        HBITMAP bm = wm::bitmap_from_packed(dib);
        if (!bm) return;
        cb()->setImage(gdi::bitmap_to_qimage(bm));
        DeleteObject(bm);
    }
    bool has_text() override { return cb()->mimeData() && cb()->mimeData()->hasText(); }
    bool has_picture() override { return cb()->mimeData() && cb()->mimeData()->hasImage(); }
    std::string text() override { return cb()->text().toStdString(); }
    std::vector<BYTE> dib() override {
        QImage img = cb()->image();
        if (img.isNull()) return {};
        return wm::packed_dib_from_image(img);
    }
};

// Whether opening this local file could start a program: executables,
// scripts (by their "#!" or their type), desktop entries and Windows programs.
bool starts_program(const QString& path) {
    QFileInfo fi(path);
    if (!fi.isFile()) return false;
    if (fi.isExecutable() || fi.fileName().endsWith(".desktop", Qt::CaseInsensitive)) return true;
    QFile f(path);
    if (f.open(QIODevice::ReadOnly) && f.peek(2) == "#!") return true;
    QMimeType type = QMimeDatabase().mimeTypeForFile(fi);
    for (const char* kind : {"application/x-executable", "application/x-desktop", "application/x-ms-dos-executable",
                             "application/x-msdownload", "application/x-msi", "application/x-bat"})
        if (type.inherits(kind)) return true;
    return false;
}

class DesktopShell final : public ShellService {
public:
    bool open(const std::string& target) override {
        QUrl u = QUrl::fromUserInput(QString::fromStdString(target), QString(), QUrl::AssumeLocalFile);
        if (u.isLocalFile() && starts_program(u.toLocalFile())) return false;
        return QDesktopServices::openUrl(u);
    }
    std::string find_opener(const std::string& file) override {
        return QFileInfo::exists(QString::fromStdString(file)) ? "xdg-open" : std::string();
    }
};

ClipboardService* g_clip = nullptr;
ShellService* g_shell = nullptr;

ClipboardService& clip() {
    static QtClipboard qt;
    return g_clip ? *g_clip : qt;
}
ShellService& shell() {
    static DesktopShell d;
    return g_shell ? *g_shell : d;
}

// The clipboard as the programs see it: what they put is kept (and owned)
// here; the service holds the portable copy.
struct ClipState {
    bool open = false;
    HWND owner = nullptr;
    std::map<UINT, HANDLE> data;  // owned handles, returned by GetClipboardData
};
ClipState& cs() {
    static ClipState s;
    return s;
}

void free_handle(UINT format, HANDLE h) {
    if (!h) return;
    if (format == CF_BITMAP) DeleteObject(static_cast<HBITMAP>(h));
    else GlobalFree(h);
}

void drop_owned() {
    for (auto& [f, h] : cs().data) free_handle(f, h);
    cs().data.clear();
}

HGLOBAL global_copy(const void* p, std::size_t n) {
    HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, n);
    if (!g) return nullptr;
    if (void* d = GlobalLock(g)) {
        std::memcpy(d, p, n);
        GlobalUnlock(g);
    }
    return g;
}

std::vector<BYTE> dib_of_bitmap(HBITMAP bm) {
    BITMAP b{};
    if (!GetObject(bm, sizeof b, &b) || b.bmWidth <= 0 || b.bmHeight <= 0) return {};
    std::size_t stride = dib_stride(b.bmWidth, 24);
    std::vector<BYTE> out(sizeof(BITMAPINFOHEADER) + stride * static_cast<std::size_t>(b.bmHeight));
    auto* bi = reinterpret_cast<BITMAPINFO*>(out.data());
    bi->bmiHeader = BITMAPINFOHEADER{};
    bi->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi->bmiHeader.biWidth = b.bmWidth;
    bi->bmiHeader.biHeight = b.bmHeight;
    bi->bmiHeader.biPlanes = 1;
    bi->bmiHeader.biBitCount = 24;
    HDC dc = gdi::create_screen_dc();
    GetDIBits(dc, bm, 0, static_cast<UINT>(b.bmHeight), out.data() + sizeof(BITMAPINFOHEADER), bi, DIB_RGB_COLORS);
    DeleteDC(dc);
    bi->bmiHeader.biSizeImage = static_cast<DWORD>(stride * static_cast<std::size_t>(b.bmHeight));
    return out;
}

// ---- drops ------------------------------------------------------------------------------
DragService* g_drag = nullptr;

// The paths of a drop block, bounded by the block's size; false for a
// handle that is no drop block.
bool read_drop(HDROP drop, std::vector<std::string>* paths, DROPFILES* head) {
    HGLOBAL h = reinterpret_cast<HGLOBAL>(drop);
    std::size_t size = h ? GlobalSize(h) : 0;
    constexpr std::size_t kOldHeader = 16;  // the header without fWide
    if (size < kOldHeader) return false;
    auto* p = static_cast<const char*>(GlobalLock(h));
    if (!p) return false;
    DROPFILES d{};
    std::memcpy(&d, p, std::min(size, sizeof d));
    if (d.pFiles < sizeof d) d.fWide = FALSE;
    bool ok = d.pFiles >= kOldHeader && d.pFiles <= size;
    if (ok && paths && !d.fWide) {
        for (std::size_t at = d.pFiles; at < size && p[at];) {
            std::size_t n = strnlen(p + at, size - at);
            if (at + n >= size) break;  // not terminated inside the block
            paths->emplace_back(p + at, n);
            at += n + 1;
        }
    }
    GlobalUnlock(h);
    if (head) *head = d;
    return ok;
}

class QtDrag final : public DragService {
public:
    bool drag(HWND source, const DragData& data) override {
        wm::Window* w = wm::live(source);
        if (!w || !w->host) return false;
        auto* mime = new QMimeData;
        mime->setData("text/uri-list", QByteArray::fromStdString(data.uri_list));
        auto* drag = new QDrag(w->host);
        drag->setMimeData(mime);
        if (data.image) {
            QImage img = gdi::bitmap_to_qimage(data.image);
            if (!img.isNull()) drag->setPixmap(QPixmap::fromImage(img));
        }
        return drag->exec(Qt::CopyAction) == Qt::CopyAction;
    }
};

DragService& drag_service() {
    static QtDrag qt;
    return g_drag ? *g_drag : qt;
}

}  // namespace

ClipboardService* set_clipboard_service(ClipboardService* s) {
    ClipboardService* old = g_clip;
    g_clip = s;
    return old;
}
ShellService* set_shell_service(ShellService* s) {
    ShellService* old = g_shell;
    g_shell = s;
    return old;
}

HDROP create_drop(const std::vector<std::string>& paths, POINT pt, HWND receiver) {
    std::size_t size = sizeof(DROPFILES) + 1;
    for (const auto& p : paths) size += p.size() + 1;
    HGLOBAL h = GlobalAlloc(GHND | GMEM_SHARE, size);
    auto* b = h ? static_cast<char*>(GlobalLock(h)) : nullptr;
    if (!b) {
        if (h) GlobalFree(h);
        return nullptr;
    }
    DROPFILES d{};
    d.pFiles = sizeof d;
    d.pt = pt;
    RECT rc{};
    d.fNC = receiver && GetClientRect(receiver, &rc) && !PtInRect(&rc, pt);
    std::memcpy(b, &d, sizeof d);
    std::size_t at = sizeof d;
    for (const auto& p : paths) {
        std::memcpy(b + at, p.c_str(), p.size() + 1);
        at += p.size() + 1;
    }
    GlobalUnlock(h);
    return reinterpret_cast<HDROP>(h);
}

DragService* set_drag_service(DragService* s) {
    DragService* old = g_drag;
    g_drag = s;
    return old;
}

bool drop_files(HWND hwnd, const std::vector<std::string>& paths, POINT pt) {
    wm::Window* w = wm::live(hwnd);
    while (w && !w->accept_files) {
        if (w->parent) {
            // The point moves into the parent's client coordinates.
            POINT s = pt;
            ClientToScreen(w->hwnd, &s);
            ScreenToClient(w->parent->hwnd, &s);
            pt = s;
        }
        w = w->parent;
    }
    if (!w || paths.empty()) return false;
    HDROP d = create_drop(paths, pt, w->hwnd);
    if (!d) return false;
    if (PostMessage(w->hwnd, WM_DROPFILES, reinterpret_cast<WPARAM>(d), 0)) return true;
    DragFinish(d);
    return false;
}

bool drag_files_out(HWND source, const std::vector<std::string>& paths, HBITMAP image) {
    if (!wm::live(source)) return false;
    DragData data;
    data.image = image;
    QList<QUrl> urls;
    for (const auto& p : paths) {
        if (p.empty()) continue;
        QString abs = QFileInfo(QString::fromStdString(p)).absoluteFilePath();
        data.paths.push_back(abs.toStdString());
        urls << QUrl::fromLocalFile(abs);
    }
    if (urls.isEmpty()) return false;
    // The payload exactly as Qt's mime data encodes the list.
    QMimeData mime;
    mime.setUrls(urls);
    data.uri_list = mime.data("text/uri-list").toStdString();
    return drag_service().drag(source, data);
}

}  // namespace win32

using namespace win32;

// ---- clipboard -----------------------------------------------------------------------------
BOOL OpenClipboard(HWND owner) {
    if (cs().open) return FALSE;
    cs().open = true;
    cs().owner = owner;
    return TRUE;
}

BOOL CloseClipboard() {
    if (!cs().open) return FALSE;
    cs().open = false;
    return TRUE;
}

BOOL EmptyClipboard() {
    if (!cs().open) return FALSE;
    drop_owned();
    clip().clear();
    return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE data) {
    if (!cs().open || !data) return nullptr;
    switch (format) {
    case CF_TEXT: {
        auto* p = static_cast<const char*>(GlobalLock(data));
        if (!p) return nullptr;
        std::size_t n = strnlen(p, GlobalSize(data));
        clip().set_text(std::string(p, n));
        GlobalUnlock(data);
        break;
    }
    case CF_DIB: {
        auto* p = static_cast<const BYTE*>(GlobalLock(data));
        if (!p) return nullptr;
        clip().set_dib(std::vector<BYTE>(p, p + GlobalSize(data)));
        GlobalUnlock(data);
        break;
    }
    case CF_BITMAP: clip().set_dib(dib_of_bitmap(static_cast<HBITMAP>(data))); break;
    default: return nullptr;
    }
    free_handle(format, cs().data[format]);
    cs().data[format] = data;
    return data;
}

HANDLE GetClipboardData(UINT format) {
    if (!cs().open) return nullptr;
    auto it = cs().data.find(format);
    if (it != cs().data.end() && it->second) return it->second;
    HANDLE h = nullptr;
    if (format == CF_TEXT && clip().has_text()) {
        std::string t = clip().text();
        h = global_copy(t.c_str(), t.size() + 1);
    } else if ((format == CF_DIB || format == CF_BITMAP) && clip().has_picture()) {
        std::vector<BYTE> dib = clip().dib();
        if (dib.empty()) return nullptr;
        if (format == CF_DIB) {
            h = global_copy(dib.data(), dib.size());
        } else {
            // The block may come from another program: read it within its
            // bounds, then build the bitmap from the normalised copy.
            DibImage img;
            if (read_packed_dib(dib.data(), dib.size(), &img) != DibStatus::ok) return nullptr;
            std::vector<BYTE> packed = encode_packed_dib(img);
            const std::size_t rows_at = packed.size() - img.bits.size();
            HDC dc = gdi::create_screen_dc();
            const auto* bi = reinterpret_cast<const BITMAPINFO*>(packed.data());
            h = CreateDIBitmap(dc, &bi->bmiHeader, CBM_INIT, packed.data() + rows_at, bi, DIB_RGB_COLORS);
            DeleteDC(dc);
        }
    }
    if (h) cs().data[format] = h;
    return h;
}

BOOL IsClipboardFormatAvailable(UINT format) {
    if (cs().data.count(format) && cs().data[format]) return TRUE;
    if (format == CF_TEXT) return clip().has_text() ? TRUE : FALSE;
    if (format == CF_DIB || format == CF_BITMAP) return clip().has_picture() ? TRUE : FALSE;
    return FALSE;
}

UINT EnumClipboardFormats(UINT format) {
    std::vector<UINT> all;
    for (UINT f : {CF_TEXT, CF_BITMAP, CF_DIB})
        if (IsClipboardFormatAvailable(f)) all.push_back(f);
    if (format == 0) return all.empty() ? 0 : all.front();
    for (std::size_t i = 0; i + 1 < all.size(); ++i)
        if (all[i] == format) return all[i + 1];
    return 0;
}

int CountClipboardFormats() {
    int n = 0;
    for (UINT f : {CF_TEXT, CF_BITMAP, CF_DIB}) n += IsClipboardFormatAvailable(f) ? 1 : 0;
    return n;
}

HWND GetClipboardOwner() { return cs().owner; }

// ---- dropped files ------------------------------------------------------------------------
void DragAcceptFiles(HWND hwnd, BOOL accept) {
    wm::Window* w = wm::live(hwnd);
    if (!w) return;
    w->accept_files = accept != FALSE;
    if (accept) w->ex_style |= WS_EX_ACCEPTFILES;
    else w->ex_style &= ~WS_EX_ACCEPTFILES;
}

UINT DragQueryFile(HDROP drop, UINT i, LPSTR out, UINT size) {
    std::vector<std::string> paths;
    if (!read_drop(drop, &paths, nullptr)) return 0;
    if (i == 0xFFFFFFFFu) return static_cast<UINT>(paths.size());
    if (i >= paths.size()) return 0;
    if (!out) return static_cast<UINT>(paths[i].size());
    return static_cast<UINT>(wm::copy_out(paths[i], out, static_cast<int>(std::min<UINT>(size, 0x7FFFFFFF))));
}

BOOL DragQueryPoint(HDROP drop, LPPOINT pt) {
    DROPFILES d{};
    if (!pt || !read_drop(drop, nullptr, &d)) return FALSE;
    *pt = d.pt;
    return d.fNC ? FALSE : TRUE;
}

void DragFinish(HDROP drop) {
    if (read_drop(drop, nullptr, nullptr)) GlobalFree(reinterpret_cast<HGLOBAL>(drop));
}

// ---- shell ---------------------------------------------------------------------------------
HINSTANCE ShellExecute(HWND, LPCSTR verb, LPCSTR file, LPCSTR, LPCSTR dir, int) {
    auto code = [](int c) { return reinterpret_cast<HINSTANCE>(static_cast<std::intptr_t>(c)); };
    if (!file || !*file) return code(SE_ERR_FNF);
    if (verb && *verb && QString::fromUtf8(verb).compare("open", Qt::CaseInsensitive) != 0) return code(SE_ERR_NOASSOC);
    QString f = QString::fromUtf8(file);
    if (dir && *dir && QFileInfo(f).isRelative() && !f.contains("://")) f = QString::fromUtf8(dir) + "/" + f;
    bool url = f.contains("://");
    if (!url && !QFileInfo::exists(f)) return code(SE_ERR_FNF);
    // A program is never started: it has no association here.
    QUrl u = url ? QUrl(f) : QUrl::fromLocalFile(QFileInfo(f).absoluteFilePath());
    if (u.isLocalFile() && starts_program(u.toLocalFile())) return code(SE_ERR_NOASSOC);
    return shell().open(f.toStdString()) ? code(33) : code(SE_ERR_NOASSOC);
}

HINSTANCE FindExecutable(LPCSTR file, LPCSTR dir, LPSTR result) {
    auto code = [](int c) { return reinterpret_cast<HINSTANCE>(static_cast<std::intptr_t>(c)); };
    if (result) result[0] = 0;
    if (!file) return code(SE_ERR_FNF);
    QString f = QString::fromUtf8(file);
    if (dir && *dir && QFileInfo(f).isRelative()) f = QString::fromUtf8(dir) + "/" + f;
    if (!QFileInfo::exists(f)) return code(SE_ERR_FNF);
    if (starts_program(f)) return code(SE_ERR_NOASSOC);
    std::string opener = shell().find_opener(f.toStdString());
    if (opener.empty()) return code(SE_ERR_NOASSOC);
    if (result) wm::copy_out(opener, result, MAX_PATH);
    return code(33);
}

// ---- WinHelp -----------------------------------------------------------------------------------
namespace win32 {
HelpService* g_help = nullptr;
HelpService* set_help_service(HelpService* s) {
    HelpService* old = g_help;
    g_help = s;
    return old;
}
std::string help_page_of(const std::string& hlp) {
    const QFileInfo fi(QString::fromStdString(hlp).replace('\\', '/'));
    for (const char* ext : {".html", ".htm"}) {
        const QString page = fi.path() + "/" + fi.completeBaseName() + ext;
        if (QFileInfo::exists(page)) return page.toStdString();
    }
    return {};
}

}  // namespace win32

BOOL WinHelp(HWND owner, LPCSTR file, UINT cmd, ULONG_PTR data) {
    std::string f = file ? file : "";
    if (win32::g_help) return win32::g_help->help(owner, f, cmd, data) ? TRUE : FALSE;
    if (cmd == HELP_QUIT) {
        win32::close_help(f);
        return TRUE;
    }
    if (cmd == HELP_SETINDEX) return TRUE;
    if (cmd == HELP_COMMAND) return FALSE;  // no help macros here
    std::string html = win32::help_page_of(f);
    if (html.empty()) {  // named as it would be, for the message
        const QFileInfo fi(QString::fromStdString(f).replace('\\', '/'));
        html = (fi.path() + "/" + fi.completeBaseName() + ".html").toStdString();
    }
    if (cmd == HELP_HELPONHELP) return win32::show_help_on_help(html) ? TRUE : FALSE;
    std::string topic;
    if (cmd == HELP_CONTEXT || cmd == HELP_CONTEXTPOPUP) topic = std::to_string(data);
    else if ((cmd == HELP_KEY || cmd == HELP_PARTIALKEY) && data) topic = reinterpret_cast<const char*>(data);
    return win32::show_help_page(owner, html, topic) ? TRUE : FALSE;
}
