// Common dialogs through their seam; the built-in ones are Qt's (non-native).
#include <QColorDialog>
#include <QDir>
#include <QFileDialog>
#include <QShortcut>
#include <QFileInfo>
#include <QFontDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QPageSetupDialog>
#include <QPointer>
#include <QPrintDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QDialogButtonBox>
#include <QPrinter>
#include <QPrinterInfo>

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <optional>

#include "gdi/dc_internal.h"
#include "gdi/gdi_internal.h"
#include "win32/files.h"
#include "win32/memory.h"
#include "win32/print_paper.h"
#include "win32/program_texts.h"
#include "win32/window_testing.h"
#include "window/wm_internal.h"

namespace win32 {
namespace {
// Answers the Windows common dialogs for files, colours, fonts, printing and page set-up. The
// entry points clear the error code, then ask an installed service if there is one; without one
// they give up when headless and otherwise run a Qt dialog. File dialogs with a hook or a template
// take another path: a dialog built from window controls, whose state is shared by its procedure
// and helpers, and which an installed service operates as a user would. Print dialogs first gather
// the caller's structure and memory blocks into one choice, let the dialog change it, and write it
// back into structure and blocks.
CommonDialogService* g_service = nullptr;
// The code of the last failure, handed out by CommDlgExtendedError. It stays 0 when the user
// cancels, which is how a program tells a cancelled dialog from a failed one; a refusal because of
// a headless run leaves it 0 as well.
DWORD g_error = 0;

// One row of the type list. The patterns stay in one string, separated by ';', as in "*.c;*.h",
// and are split only when a folder is listed or a Qt filter is built.
struct Filter {
    std::string label, patterns;
};

// "label\0patterns\0...\0\0"; a single string with '|' separators is read too.
std::vector<Filter> parse_filters(const char* f) {
    std::vector<Filter> out;
    if (!f) return out;
    std::vector<std::string> parts;
    // Zero bytes win over '|': when another string follows the first terminator, the text is a
    // list of strings and a '|' in it is just part of a label.
    if (!std::strchr(f, '|') || f[std::strlen(f) + 1] != 0) {
        for (const char* p = f; *p; p += std::strlen(p) + 1) parts.emplace_back(p);
    } else {
        QStringList l = QString::fromUtf8(f).split('|');
        for (const QString& s : l) parts.push_back(s.toStdString());
        // A closing '|' leaves an empty last part: "Text|*.txt|" splits into three, and the empty
        // one is dropped.
        if (!parts.empty() && parts.back().empty()) parts.pop_back();
    }
    // Labels and patterns are taken in pairs, so a last label without a pattern is left out.
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) out.push_back({parts[i], parts[i + 1]});
    return out;
}

// What the dialogs ask of the file system, for paths of any length (Qt's
// own queries take none longer than one system call): whether `path` names
// anything / a folder, links followed; the last part of a path.
bool path_exists(const std::string& path) {
    struct stat st {};
    return win32::stat_path(path, st) == 0;
}
bool is_folder(const std::string& path) {
    struct stat st {};
    return win32::stat_path(path, st) == 0 && S_ISDIR(st.st_mode);
}
std::string last_part(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Climbs from the owner to its outermost parent, because that is the window whose host widget can
// be the parent of a Qt dialog. An owner that is no longer live gives null, and the dialog then
// has no parent.
QWidget* owner_widget(HWND owner) {
    wm::Window* w = wm::live(owner);
    while (w && w->parent) w = w->parent;
    return w ? w->host : nullptr;
}

bool has_extension(const std::string& path) {
    QString name = QFileInfo(QString::fromStdString(path)).fileName();
    int dot = name.lastIndexOf('.');
    // The dot must have something on both sides: "a.txt" has an extension, ".profile" and "x."
    // have none. A name with '*' counts as having none.
    return dot > 0 && dot < name.size() - 1 && !name.contains('*');
}

// A name without an extension gets the default one; a name ending in "." gets none and loses the dot
// ("x." is "x"). An open dialog keeps a bare name that exists when `keep_existing` is set.
std::string with_default_ext(const OPENFILENAME& ofn, std::string path, bool keep_existing = false) {
    // Without a default extension from the caller the path is returned untouched, so the closing
    // dot of "x." is then kept too.
    if (!ofn.lpstrDefExt || !*ofn.lpstrDefExt || has_extension(path)) return path;
    if (!path.empty() && path.back() == '.') {
        path.pop_back();
        return path;
    }
    if (keep_existing && path_exists(path)) return path;
    return path + "." + ofn.lpstrDefExt;
}

std::string overwrite_question(const std::string& name) {
    if (german_program()) return "„" + name + "“ existiert bereits.\nSoll die Datei ersetzt werden?";
    return name + " already exists.\nDo you want to replace it?";
}

const char* save_as_caption() { return own_text("Save As", "Speichern unter"); }
const char* open_caption() { return own_text("Open", "Öffnen"); }

// The overwrite question of a save dialog with OFN_OVERWRITEPROMPT; true when the name may be used.
bool may_overwrite(const OPENFILENAME& ofn, bool save, const std::string& path) {
    // An open dialog, a missing flag or a name not yet taken needs no question. Callers pass the
    // path after the default extension was added, so the file asked about is the one that would be
    // replaced.
    if (!save || !(ofn.Flags & OFN_OVERWRITEPROMPT) || !path_exists(path)) return true;
    const char* caption = ofn.lpstrTitle && *ofn.lpstrTitle ? ofn.lpstrTitle : save_as_caption();
    return MessageBox(ofn.hwndOwner, overwrite_question(last_part(path)).c_str(), caption,
                      MB_YESNO | MB_ICONEXCLAMATION) == IDYES;
}

// lpstrCustomFilter: "label\0pattern\0" within nMaxCustFilter characters; used when it has a pattern.
std::optional<Filter> custom_filter(const OPENFILENAME& ofn) {
    if (!ofn.lpstrCustomFilter || ofn.nMaxCustFilter < 2) return std::nullopt;
    const std::size_t max = ofn.nMaxCustFilter;
    const std::size_t label = strnlen(ofn.lpstrCustomFilter, max);
    // At least one character must be left behind the label's terminator. This also catches a label
    // that fills the whole buffer without any terminator.
    if (label + 1 >= max) return std::nullopt;
    const char* pat = ofn.lpstrCustomFilter + label + 1;
    const std::size_t pat_len = strnlen(pat, max - label - 1);
    // The pattern's own terminator must lie inside the buffer as well. "Text" and "*.txt" need 4 +
    // 1 + 5 = 10 characters before it, so a size of 12 is accepted and a size of 10 is refused.
    if (pat_len == 0 || label + 1 + pat_len >= max) return std::nullopt;
    return Filter{std::string(ofn.lpstrCustomFilter, label), std::string(pat, pat_len)};
}

// Writes the pattern in use back as the custom filter's pattern, when it fits.
void write_custom_pattern(OPENFILENAME& ofn, const std::string& pattern) {
    if (!ofn.lpstrCustomFilter || ofn.nMaxCustFilter < 2) return;
    const std::size_t label = strnlen(ofn.lpstrCustomFilter, ofn.nMaxCustFilter);
    // Room is needed for the label, its terminator, the pattern and two closing zero bytes: a
    // label of 4 and a pattern of 5 take 12 characters. If that does not fit, the old pattern
    // stays whole instead of being cut.
    if (label + 1 + pattern.size() + 2 > ofn.nMaxCustFilter) return;
    char* at = ofn.lpstrCustomFilter + label + 1;
    std::memcpy(at, pattern.c_str(), pattern.size() + 1);
    at[pattern.size() + 1] = '\0';
}

// The type list holds the custom filter first when there is one. The structure's index counts the
// caller's filters from 1 and names the custom filter 0; the list's index counts from 1 as shown.
DWORD list_index(bool custom, DWORD index) {
    // With a custom filter the caller's 0 becomes row 1 and the caller's 1 becomes row 2. Without
    // one, 0 means that nothing was chosen and selects the first row.
    if (custom) return index + 1;
    return index ? index : 1;
}
// The way back from list_index: with a custom filter, row 1 becomes 0 again. The index must be at
// least 1 in that case, since the type is unsigned and 0 would wrap round.
DWORD caller_index(bool custom, DWORD index) { return custom ? index - 1 : index; }

// Writes the chosen path and what is derived from it into the caller's structure; the file
// dialog's paths to success all end here. FALSE means that the caller's buffer is missing or too
// short, and in both cases the offsets, title and filter index are left alone.
BOOL finish_file(OPENFILENAME* ofn, const std::string& path, DWORD index) {
    if (!ofn->lpstrFile || ofn->nMaxFile == 0) return FALSE;
    if (path.size() + 1 > ofn->nMaxFile) {
        g_error = FNERR_BUFFERTOOSMALL;
        if (ofn->nMaxFile >= 2) {
            // The caller learns the size needed, terminator included, from the first two bytes of
            // its buffer. Sizes beyond 16 bits are reported as 0xFFFF.
            WORD need = static_cast<WORD>(std::min<std::size_t>(path.size() + 1, 0xFFFF));
            std::memcpy(ofn->lpstrFile, &need, 2);
        }
        return FALSE;
    }
    std::memcpy(ofn->lpstrFile, path.c_str(), path.size() + 1);
    std::size_t slash = path.find_last_of('/');
    std::size_t name = slash == std::string::npos ? 0 : slash + 1;
    ofn->nFileOffset = static_cast<WORD>(name);
    std::size_t dot = path.find_last_of('.');
    // For "/a/b.txt" the name starts at 3 and the extension at 5. Without an extension the offset
    // points at the terminator; a dot that begins the name, as in "/a/.x", does not count as one.
    ofn->nFileExtension = static_cast<WORD>(dot != std::string::npos && dot > name ? dot + 1 : path.size());
    if (ofn->lpstrFileTitle && ofn->nMaxFileTitle) wm::copy_out(path.substr(name), ofn->lpstrFileTitle, static_cast<int>(ofn->nMaxFileTitle));
    ofn->nFilterIndex = index;
    // By default the dialog leaves the program's current folder at the chosen file's folder.
    // Relative paths the program uses later therefore depend on this flag.
    if (!(ofn->Flags & OFN_NOCHANGEDIR) && name > 0) {
        std::string folder = path.substr(0, name);
        if (!win32::change_folder(folder)) {
            // The folder may have gone meanwhile, or lie behind another
            // user's link; the choice stands, the current folder stays.
        }
    }
    return TRUE;
}

// ---- the layer's own file dialog, for hooks and templates -------------------------------------
// The dialog's state lives on the caller's stack for the dialog's lifetime.
struct FileDlg {
    OPENFILENAME* ofn = nullptr;
    bool save = false;
    // Chooses how the hook is told about events: WM_NOTIFY messages when true, the two registered
    // messages below when false. A hook hears one kind or the other.
    bool explorer = false;
    std::vector<Filter> filters;
    bool custom = false;       // the first filter is the caller's custom filter
    DWORD type = 1;            // 1-based filter in use, as the type list shows it
    // It can differ from the patterns of the type in use, because a pattern typed as the name
    // replaces it. The end of own_file_dialog compares the two to find that out.
    std::string pattern;       // what the file list shows, patterns split at ';'
    std::string folder;        // absolute
    std::vector<std::string> folder_entries;  // ancestors (the root first), then sub-folders
    int depth = 0;             // the entry of the current folder
    std::string name;          // the name typed or chosen
    std::string path;          // the answer
    // Message numbers obtained from RegisterWindowMessage before the dialog opens; the hook is
    // expected to register the same two strings.
    UINT lbselch = 0, fileok = 0;
    HWND dlg = nullptr;
};
// Leads from a window to its state, which the map does not own. An entry is added at WM_INITDIALOG
// and removed at WM_NCDESTROY, and once more after the modal loop, so that no pointer outlives the
// stack frame it points into.
std::map<HWND, FileDlg*> g_file_dialogs;

bool hooked(const FileDlg& d) { return (d.ofn->Flags & OFN_ENABLEHOOK) && d.ofn->lpfnHook; }

UINT_PTR call_hook(FileDlg& d, UINT msg, WPARAM wp, LPARAM lp) {
    return hooked(d) ? d.ofn->lpfnHook(d.dlg, msg, wp, lp) : 0;
}

// Explorer style: WM_NOTIFY with OFNOTIFY; returns the hook's DWLP_MSGRESULT answer.
LONG_PTR notify(FileDlg& d, UINT code) {
    if (!hooked(d) || !d.explorer) return 0;
    OFNOTIFY n{};
    n.hdr.hwndFrom = d.dlg;
    n.hdr.code = code;
    n.lpOFN = d.ofn;
    // Before OK has settled a path the hook gets the name as it stands in the dialog, afterwards
    // the full path. The text is copied because the structure wants a writable buffer, which lives
    // only for this call.
    std::string file = d.path.empty() ? d.name : d.path;
    std::vector<char> buf(file.begin(), file.end());
    buf.push_back(0);
    n.pszFile = buf.data();
    // Cleared first, so that an answer left from an earlier message is not taken for the answer to
    // this one.
    SetWindowLongPtr(d.dlg, DWLP_MSGRESULT, 0);
    UINT_PTR r = call_hook(d, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n));
    // The hook may have closed the dialog; its window data can then no longer be asked for.
    if (!wm::live(d.dlg)) return 0;
    return r ? GetWindowLongPtr(d.dlg, DWLP_MSGRESULT) : 0;
}

// Old style: the registered selection-change message.
void selection_changed(FileDlg& d, int id, int index) {
    // The hook gets the control's id as the first parameter and the chosen index as the low half
    // of the second.
    if (d.explorer || !hooked(d)) return;
    call_hook(d, d.lbselch, static_cast<WPARAM>(id), MAKELPARAM(static_cast<WORD>(index), CD_LBSELCHANGE));
}

bool has_wildcard(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

// Gives an absolute path with "..", "." and double slashes resolved. A relative folder is taken
// from the program's current folder.
std::string clean_folder(const std::string& f) {
    const std::string absolute = !f.empty() && f[0] == '/' ? f : win32::current_folder() + "/" + f;
    return QDir::cleanPath(QString::fromStdString(absolute)).toStdString();
}

// An absolute name replaces the folder altogether; otherwise "/home/a" and "../b" give "/home/b".
// The result is tidied as text only, without asking the file system.
std::string join(const std::string& folder, const std::string& name) {
    if (!name.empty() && name.front() == '/') return QDir::cleanPath(QString::fromStdString(name)).toStdString();
    return QDir::cleanPath(QString::fromStdString(folder + "/" + name)).toStdString();
}

QStringList name_filters(const std::string& pattern) {
    QStringList out;
    for (const QString& p : QString::fromStdString(pattern).split(';')) {
        QString t = p.trimmed();
        if (!t.isEmpty()) out << t;
    }
    // An empty pattern would match nothing, so it is read as "*" and shows all files.
    if (out.isEmpty()) out << "*";
    return out;
}

// The folders and the files matching `filters` in `folder`, each sorted by
// name with case ignored, as Qt's listing gives them (hidden names and what
// is neither file nor folder left out, links followed), read through the
// folder as a walk reaches it, so that a folder of any depth is listed.
void list_folder(const std::string& folder, const QStringList& filters, QStringList& folders, QStringList& files) {
    const HeldFolder held = HeldFolder::folder(folder);
    // The folder is opened a second time through ".", because closedir closes the descriptor it
    // was given while the held folder keeps its own.
    const int fd = held.ok() ? ::openat(held.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!dir) {
        // Only a successful fdopendir takes over the descriptor, so it has to be closed by hand
        // here. The lists then stay as they were passed in.
        if (fd >= 0) ::close(fd);
        return;
    }
    while (const dirent* e = ::readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        struct stat st {};
        // Without flags the call follows links, so a link to a folder is listed as a folder, and a
        // link that leads nowhere is skipped.
        if (::fstatat(fd, e->d_name, &st, 0) != 0) continue;
        const QString name = QString::fromStdString(e->d_name);
        if (S_ISDIR(st.st_mode)) folders << name;
        else if (S_ISREG(st.st_mode) && QDir::match(filters, name)) files << name;
    }
    ::closedir(dir);
    const auto by_name = [](const QString& a, const QString& b) {
        const int c = a.compare(b, Qt::CaseInsensitive);
        // Names that differ only in case are ordered by their exact text, which makes the order
        // the same on every run.
        return c != 0 ? c < 0 : a < b;
    };
    std::sort(folders.begin(), folders.end(), by_name);
    std::sort(files.begin(), files.end(), by_name);
}

// Rebuilds everything that depends on the folder and the pattern: the path shown, the folder list
// and the file list. Call it after changing either of them. A template may lack some of these
// controls, so the lists are filled only when present.
void refill(FileDlg& d) {
    HWND dlg = d.dlg;
    SetDlgItemText(dlg, stc1, d.folder.c_str());
    d.folder_entries.clear();
    d.folder_entries.push_back("/");
    for (const QString& part : QString::fromStdString(d.folder).split('/', Qt::SkipEmptyParts))
        d.folder_entries.push_back(part.toStdString());
    // For "/home/a" the entries are "/", "home" and "a", and depth is 2. Sub-folders are appended
    // afterwards, so an index up to depth is an ancestor or the folder itself, and a greater one
    // lies below it.
    d.depth = static_cast<int>(d.folder_entries.size()) - 1;
    QStringList sub_folders, names;
    list_folder(d.folder, name_filters(d.pattern), sub_folders, names);
    for (const QString& sub : sub_folders) d.folder_entries.push_back(sub.toStdString());
    if (HWND folders = GetDlgItem(dlg, lst2)) {
        SendMessage(folders, LB_RESETCONTENT, 0, 0);
        // The rows are added in the order of folder_entries, and folder_opened uses the row number
        // as an index into it. A list box that sorted its rows would open the wrong folder.
        for (const auto& e : d.folder_entries) SendMessage(folders, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(e.c_str()));
        SendMessage(folders, LB_SETCURSEL, static_cast<WPARAM>(d.depth), 0);
    }
    if (HWND files = GetDlgItem(dlg, lst1)) {
        SendMessage(files, LB_RESETCONTENT, 0, 0);
        for (const QString& f : names) {
            std::string n = f.toStdString();
            SendMessage(files, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(n.c_str()));
        }
    }
}

// Keeps the stored name and the edit field alike. The stored one is what typed_name falls back on
// when a template has no edit field.
void set_name(FileDlg& d, const std::string& name) {
    d.name = name;
    SetDlgItemText(d.dlg, edt1, name.c_str());
}

std::string typed_name(FileDlg& d) {
    HWND e = GetDlgItem(d.dlg, edt1);
    if (!e) return d.name;
    int n = GetWindowTextLength(e);
    // One more byte is reserved because GetWindowText writes a terminator; the text is then cut at
    // the first zero byte and freed of outer blanks.
    std::string t(static_cast<std::size_t>(std::max(0, n)) + 1, '\0');
    GetWindowText(e, t.data(), n + 1);
    t.resize(std::strlen(t.c_str()));
    return QString::fromStdString(t).trimmed().toStdString();
}

// Changes the folder, fills the lists and only then tells the hook, which can therefore read the
// new state. The hook may close the dialog while it is told, so callers that go on to use the
// window check that it is still live.
void navigate(FileDlg& d, const std::string& folder) {
    d.folder = clean_folder(folder);
    refill(d);
    selection_changed(d, lst2, d.depth);
    notify(d, CDN_FOLDERCHANGE);
}

void change_type(FileDlg& d, DWORD type) {
    // Numbers outside the list are ignored, among them the 0 that results when the combo box
    // reports no selection.
    if (type < 1 || type > d.filters.size()) return;
    d.type = type;
    d.pattern = d.filters[type - 1].patterns;
    std::string typed = typed_name(d);
    // A file name the user has typed survives a change of type. An empty field or an old pattern
    // is replaced by the new pattern.
    if (typed.empty() || has_wildcard(typed)) set_name(d, d.pattern);
    refill(d);
    selection_changed(d, cmb1, static_cast<int>(type - 1));
    notify(d, CDN_TYPECHANGE);
}

// An entry of a list box (or, with the CB_ messages, of a combo box).
std::string list_text(HWND list, int index, UINT len_msg = LB_GETTEXTLEN, UINT text_msg = LB_GETTEXT) {
    // A negative length is the list's error answer, for instance for a bad index, and gives an
    // empty string. The extra byte holds the terminator the control writes.
    LRESULT n = SendMessage(list, len_msg, static_cast<WPARAM>(index), 0);
    if (n < 0) return {};
    std::string t(static_cast<std::size_t>(n) + 1, '\0');
    SendMessage(list, text_msg, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(t.data()));
    t.resize(std::strlen(t.c_str()));
    return t;
}

// Takes a click in the file list: the name field is filled before the hook is told, so the hook
// already finds the new name. An index of -1 means that nothing is selected.
void file_selected(FileDlg& d, int index) {
    HWND files = GetDlgItem(d.dlg, lst1);
    if (!files || index < 0) return;
    set_name(d, list_text(files, index));
    selection_changed(d, lst1, index);
    notify(d, CDN_SELCHANGE);
}

void folder_opened(FileDlg& d, int index) {
    if (index < 0 || index >= static_cast<int>(d.folder_entries.size())) return;
    std::string target;
    if (index <= d.depth) {
        // An ancestor's path is put together from the entries above it: in "/home/a", index 1
        // gives "/home/". The root is not appended, since it is the starting value.
        target = "/";
        for (int i = 1; i <= index; ++i) target += d.folder_entries[static_cast<std::size_t>(i)] + "/";
    } else {
        target = join(d.folder, d.folder_entries[static_cast<std::size_t>(index)]);
    }
    navigate(d, target);
}

const char* dialog_title(FileDlg& d) { return d.save ? save_as_caption() : open_caption(); }

// Shows a message above the dialog under the dialog's own title, or under the standard one when it
// has none. The result means "Yes", so a plain message with only an OK button returns false and
// its callers ignore that.
bool ask(FileDlg& d, const std::string& text, UINT flags) {
    char caption[256];
    GetWindowText(d.dlg, caption, sizeof caption);
    return MessageBox(d.dlg, text.c_str(), caption[0] ? caption : dialog_title(d), flags) == IDYES;
}

// OK: a pattern filters the list, a folder is opened, a file is checked
// against the flags and, when the hook agrees, ends the dialog.
void on_ok(FileDlg& d) {
    std::string typed = typed_name(d);
    if (typed.empty()) return;
    if (has_wildcard(typed)) {
        std::size_t slash = typed.find_last_of('/');
        if (slash != std::string::npos) {
            std::string folder = join(d.folder, typed.substr(0, slash + 1));
            if (is_folder(folder)) navigate(d, folder);
            typed = typed.substr(slash + 1);
        }
        // Only the pattern changes; the type chosen in the list stays as it is. If the typed
        // folder does not exist, the pattern is applied to the current one.
        d.pattern = typed;
        set_name(d, typed);
        refill(d);
        return;
    }
    std::string full = join(d.folder, typed);
    // A name that is a folder is opened and does not end the dialog. The name field then shows the
    // pattern again in place of the folder's name.
    if (is_folder(full)) {
        navigate(d, full);
        set_name(d, d.pattern);
        return;
    }
    const DWORD f = d.ofn->Flags;
    // When opening, a name that exists without an extension is taken as typed. When saving, the
    // default extension is added even then.
    full = with_default_ext(*d.ofn, full, !d.save);
    const std::string shown = last_part(full);
    const bool exists = path_exists(full);
    // The parent folder is tested with its slash, so that a file directly below the root is tested
    // against "/". This comes before the other checks, whose questions make no sense without a
    // folder.
    if (!is_folder(full.substr(0, full.find_last_of('/') + 1))) {
        ask(d, shown + own_text("\nPath does not exist.\nPlease verify the correct path was given.",
                                "\nDer Pfad existiert nicht.\nBitte prüfen Sie, ob der Pfad richtig angegeben ist."),
            MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    if (!d.save && (f & OFN_FILEMUSTEXIST) && !exists) {
        ask(d, shown + own_text("\nFile not found.\nPlease verify the correct file name was given.",
                                "\nDie Datei wurde nicht gefunden.\nBitte prüfen Sie, ob der Dateiname richtig angegeben ist."),
            MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    if ((f & OFN_CREATEPROMPT) && !exists &&
        !ask(d, shown + own_text("\nThis file does not exist.\nDo you want to create it?",
                                 "\nDiese Datei existiert nicht.\nSoll sie erstellt werden?"),
             MB_YESNO | MB_ICONQUESTION))
        return;
    // Answering "No" leaves the dialog open with the name still in the field, so that the user can
    // change it.
    if (d.save && (f & OFN_OVERWRITEPROMPT) && exists &&
        !ask(d, overwrite_question(shown), MB_YESNO | MB_ICONEXCLAMATION))
        return;
    d.path = full;
    // The hook sees the answer in the structure before it agrees.
    if (d.ofn->lpstrFile && full.size() < d.ofn->nMaxFile) {
        std::memcpy(d.ofn->lpstrFile, full.c_str(), full.size() + 1);
        std::size_t slash = full.find_last_of('/');
        d.ofn->nFileOffset = static_cast<WORD>(slash == std::string::npos ? 0 : slash + 1);
    }
    if (d.explorer) {
        // A nonzero answer from the hook refuses the file and keeps the dialog open. Hooks of the
        // old style do the same through the registered message in the other branch.
        if (notify(d, CDN_FILEOK)) return;
    } else if (hooked(d) && call_hook(d, d.fileok, 0, reinterpret_cast<LPARAM>(d.ofn))) {
        return;
    }
    // The hook may have closed the dialog itself while it was asked.
    if (wm::live(d.dlg)) EndDialog(d.dlg, IDOK);
}

// The drive list: "/", the home folder and the mounted volumes, the one
// holding `folder` selected.
void fill_drives(HWND combo, const std::string& folder) {
    std::vector<std::string> entries{"/"};
    std::string home = QDir::homePath().toStdString();
    if (home != "/" && !home.empty()) entries.push_back(home);
    for (const Volume& v : drive_volumes())
        if (std::find(entries.begin(), entries.end(), v.mount_point) == entries.end()) entries.push_back(v.mount_point);
    SendMessage(combo, CB_RESETCONTENT, 0, 0);
    std::size_t current = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entries[i].c_str()));
        const std::string& e = entries[i];
        // The slash added to the entry stops "/home/a" from holding "/home/ab".
        bool holds = e == "/" || folder == e || folder.rfind(e + "/", 0) == 0;
        // The longest entry that holds the folder wins: with "/", "/home" and "/home/a", the
        // folder "/home/a/x" selects "/home/a".
        if (holds && e.size() >= entries[current].size()) current = i;
    }
    SendMessage(combo, CB_SETCURSEL, current, 0);
}

// Fills the controls from the caller's structure. It runs before the hook sees WM_INITDIALOG, so
// the hook finds a complete dialog and can change what it likes.
void init_controls(FileDlg& d) {
    OPENFILENAME* ofn = d.ofn;
    HWND dlg = d.dlg;
    std::string start;
    std::string file = ofn->lpstrFile ? ofn->lpstrFile : "";
    // The starting folder is looked for in order: the caller's initial folder, the folder of the
    // proposed file, the current folder. One that does not exist falls back to the current folder
    // as well.
    if (ofn->lpstrInitialDir && *ofn->lpstrInitialDir) start = ofn->lpstrInitialDir;
    else if (file.find('/') != std::string::npos && !has_wildcard(file)) start = file.substr(0, file.find_last_of('/') + 1);
    if (start.empty() || !is_folder(start)) start = win32::current_folder();
    d.folder = clean_folder(start);
    d.pattern = d.type <= d.filters.size() ? d.filters[d.type - 1].patterns : std::string("*.*");
    if (ofn->lpstrTitle) SetWindowText(dlg, ofn->lpstrTitle);
    if (HWND types = GetDlgItem(dlg, cmb1)) {
        SendMessage(types, CB_RESETCONTENT, 0, 0);
        for (const auto& f : d.filters) SendMessage(types, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(f.label.c_str()));
        SendMessage(types, CB_SETCURSEL, d.type - 1, 0);
    }
    if (HWND drives = GetDlgItem(dlg, cmb2)) fill_drives(drives, d.folder);
    if (HWND ro = GetDlgItem(dlg, chx1)) {
        if (ofn->Flags & OFN_HIDEREADONLY) ShowWindow(ro, SW_HIDE);
        CheckDlgButton(dlg, chx1, (ofn->Flags & OFN_READONLY) ? BST_CHECKED : BST_UNCHECKED);
    }
    if (HWND help = GetDlgItem(dlg, pshHelp))
        if (!(ofn->Flags & OFN_SHOWHELP)) ShowWindow(help, SW_HIDE);
    std::string name = file.substr(file.find_last_of('/') == std::string::npos ? 0 : file.find_last_of('/') + 1);
    // Without a proposed name the field shows the pattern, and pressing OK then filters the list
    // and does not end the dialog.
    set_name(d, name.empty() ? d.pattern : name);
    refill(d);
}

INT_PTR CALLBACK file_dialog_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_INITDIALOG) {
        auto* d = reinterpret_cast<FileDlg*>(lp);
        d->dlg = h;
        // Entered before the controls are filled, because filling them can send messages to this
        // procedure, which finds its state through the map.
        g_file_dialogs[h] = d;
        init_controls(*d);
        UINT_PTR r = TRUE;
        // The hook's answer becomes the dialog's own. Without a hook the result is TRUE.
        if (hooked(*d)) r = call_hook(*d, WM_INITDIALOG, wp, reinterpret_cast<LPARAM>(d->ofn));
        if (wm::live(h)) notify(*d, CDN_INITDONE);
        return r ? TRUE : FALSE;
    }
    auto it = g_file_dialogs.find(h);
    if (it == g_file_dialogs.end()) return FALSE;
    FileDlg& d = *it->second;
    // The hook hears this last message too; after that the entry goes, and any later message for
    // the window finds no state and is refused.
    if (msg == WM_NCDESTROY) {
        call_hook(d, msg, wp, lp);
        g_file_dialogs.erase(h);
        return FALSE;
    }
    // A nonzero answer means that the hook has dealt with the message, and the dialog's own
    // handling is skipped.
    if (call_hook(d, msg, wp, lp)) return TRUE;
    if (!wm::live(h)) return TRUE;
    if (msg == CDM_GETSPEC || msg == CDM_GETFILEPATH || msg == CDM_GETFOLDERPATH) {
        std::string t = msg == CDM_GETFOLDERPATH ? d.folder : msg == CDM_GETSPEC ? typed_name(d) : join(d.folder, typed_name(d));
        auto size = static_cast<std::size_t>(wp);
        LRESULT need = static_cast<LRESULT>(t.size() + 1);
        if (lp && size >= t.size() + 1) std::memcpy(reinterpret_cast<char*>(lp), t.c_str(), t.size() + 1);
        // The answer is the size needed with its terminator, made negative when the buffer given
        // is too small. "a.txt" needs 6: a buffer of 4 yields -6 and stays untouched, while a null
        // buffer simply yields 6.
        SetWindowLongPtr(h, DWLP_MSGRESULT, lp && size < t.size() + 1 ? -need : need);
        return TRUE;
    }
    if (msg != WM_COMMAND) return FALSE;
    const int id = LOWORD(wp), code = HIWORD(wp);
    auto sel = [h](int ctl, UINT get) { return static_cast<int>(SendDlgItemMessage(h, ctl, get, 0, 0)); };
    switch (id) {
    case IDOK: on_ok(d); return TRUE;
    case IDCANCEL: EndDialog(h, IDCANCEL); return TRUE;
    case lst1:
        // A double click selects the file first, so that OK works on that name even if no
        // selection message came before.
        if (code == LBN_SELCHANGE || code == LBN_DBLCLK) file_selected(d, sel(lst1, LB_GETCURSEL));
        // Telling the hook about the selection may have closed the dialog, hence the check.
        if (code == LBN_DBLCLK && wm::live(h)) on_ok(d);
        return TRUE;
    case lst2:
        if (code == LBN_DBLCLK) folder_opened(d, sel(lst2, LB_GETCURSEL));
        return TRUE;
    case cmb1:
        // The combo box counts from 0 and the filter number from 1. An error answer of -1 becomes
        // 0, which change_type ignores.
        if (code == CBN_SELCHANGE) change_type(d, static_cast<DWORD>(sel(cmb1, CB_GETCURSEL) + 1));
        return TRUE;
    case cmb2:
        if (code == CBN_SELCHANGE) {
            int index = sel(cmb2, CB_GETCURSEL);
            std::string drive = index >= 0 ? list_text(GetDlgItem(h, cmb2), index, CB_GETLBTEXTLEN, CB_GETLBTEXT) : std::string();
            // A volume may have been unmounted since the list was filled; the dialog then stays in
            // its folder.
            if (drive.empty() || !is_folder(drive)) return TRUE;
            navigate(d, drive);
            selection_changed(d, cmb2, index);
        }
        return TRUE;
    default: return FALSE;
    }
}

// The standard controls, for a hook without a template.
DialogTemplate standard_file_template(bool save) {
    DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    t.cx = 280;
    t.cy = 134;
    t.caption = save ? save_as_caption() : open_caption();
    auto add = [&t](const char* cls, const char* text, int id, int x, int y, int cx, int cy, DWORD style) {
        DialogItem i;
        i.cls = cls;
        i.text = text;
        i.id = id;
        i.x = x;
        i.y = y;
        i.cx = cx;
        i.cy = cy;
        i.style = style;
        t.items.push_back(i);
    };
    add(WC_STATIC, own_text("File &name:", "Datei&name:"), -1, 6, 6, 76, 9, SS_LEFT);
    add(WC_EDIT, "", edt1, 6, 16, 90, 12, WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL);
    add(WC_LISTBOX, "", lst1, 6, 32, 90, 68, WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY | LBS_HASSTRINGS);
    add(WC_STATIC, own_text("&Folders:", "&Ordner:"), -1, 110, 6, 96, 9, SS_LEFT);
    add(WC_STATIC, "", stc1, 110, 18, 96, 9, SS_LEFT);
    // Deliberately without a sorting style: the rows must stay in the order in which refill adds
    // them.
    add(WC_LISTBOX, "", lst2, 110, 32, 92, 68, WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY | LBS_HASSTRINGS);
    add(WC_STATIC, own_text("List files of &type:", "Datei&typ:"), -1, 6, 104, 90, 9, SS_LEFT);
    add(WC_COMBOBOX, "", cmb1, 6, 114, 90, 60, WS_BORDER | WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWNLIST);
    add(WC_STATIC, own_text("Dri&ves:", "&Laufwerke:"), -1, 110, 104, 92, 9, SS_LEFT);
    add(WC_COMBOBOX, "", cmb2, 110, 114, 92, 60, WS_BORDER | WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWNLIST);
    add(WC_BUTTON, "OK", IDOK, 208, 6, 50, 14, WS_TABSTOP | BS_DEFPUSHBUTTON);
    add(WC_BUTTON, own_text("Cancel", "Abbrechen"), IDCANCEL, 208, 24, 50, 14, WS_TABSTOP | BS_PUSHBUTTON);
    add(WC_BUTTON, own_text("&Help", "&Hilfe"), pshHelp, 208, 46, 50, 14, WS_TABSTOP | BS_PUSHBUTTON);
    add(WC_BUTTON, own_text("&Read only", "&Schreibgeschützt"), chx1, 208, 68, 50, 12, WS_TABSTOP | BS_AUTOCHECKBOX);
    return t;
}

// Answers the dialog from the common dialog service: the script's choice is
// made as the user would make it (type, folder, file, OK), so the hook hears
// every step. A dialog that refuses the answer is cancelled.
class ServiceDriver final : public ModalDialogHook {
public:
    // From here on the next modal dialog is given to this object. The hook in place before is
    // remembered and put back later.
    explicit ServiceDriver(FileDlg& d) : d_(d) { previous_ = set_modal_dialog_hook(this); }
    ~ServiceDriver() override { restore(); }
    INT_PTR run(HWND dlg) override {
        // The earlier hook is put back before anything else, so that message boxes and other
        // dialogs opened while answering do not come to this object.
        restore();
        // A dialog other than the expected one is passed to the earlier hook, or declined with -1
        // when there is none.
        if (dlg != d_.dlg) return previous_ ? previous_->run(dlg) : -1;
        std::string path;
        // The service counts types as the caller's structure does, so the number is converted
        // before the call and back afterwards.
        DWORD index = caller_index(d_.custom, d_.type);
        bool ok = g_service->file_dialog(*d_.ofn, d_.save, &path, &index);
        if (!wm::live(dlg)) return IDCANCEL;
        if (!ok) SendMessage(dlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dlg, IDCANCEL)));
        else answer(dlg, path, list_index(d_.custom, index));
        // Still open after OK, the dialog has refused the answer, and no user is there to correct
        // it. It is cancelled so that the program does not wait for ever.
        if (wm::live(dlg) && !dialog_ended(dlg, nullptr)) EndDialog(dlg, IDCANCEL);
        return IDCANCEL;
    }

private:
    void restore() {
        // Putting the old hook back is done once, and only if this object is still the one
        // installed; a hook set by somebody else in the meantime is left in place.
        if (!restored_ && modal_dialog_hook() == this) set_modal_dialog_hook(previous_);
        restored_ = true;
    }
    void answer(HWND dlg, const std::string& path, DWORD index) {
        // The type comes first, because changing it refills the file list and may replace the
        // name. The combo box is set by hand, since change_type does not touch it.
        if (index != d_.type && index >= 1 && index <= d_.filters.size()) {
            SendDlgItemMessage(dlg, cmb1, CB_SETCURSEL, index - 1, 0);
            change_type(d_, index);
            if (!wm::live(dlg)) return;
        }
        std::string full = join(d_.folder, path);
        const std::size_t slash = full.find_last_of('/');
        std::string folder = clean_folder(slash == 0 || slash == std::string::npos ? "/" : full.substr(0, slash));
        std::string name = last_part(full);
        if (is_folder(folder)) {
            if (folder != d_.folder) navigate(d_, folder);
        } else {
            // With its folder missing, the whole path is given as the name, so that on_ok shows
            // the same message a user would get.
            name = full;
        }
        if (!wm::live(dlg)) return;
        HWND files = GetDlgItem(dlg, lst1);
        LRESULT at = files ? SendMessage(files, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(name.c_str())) : LB_ERR;
        // The list's search takes no notice of case, so the text found is compared again exactly.
        // A name that is not listed goes into the name field directly.
        if (at >= 0 && list_text(files, static_cast<int>(at)) == name) {
            SendMessage(files, LB_SETCURSEL, static_cast<WPARAM>(at), 0);
            file_selected(d_, static_cast<int>(at));
        } else {
            set_name(d_, name);
        }
        if (!wm::live(dlg)) return;
        SendMessage(dlg, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dlg, IDOK)));
    }
    FileDlg& d_;
    ModalDialogHook* previous_ = nullptr;
    bool restored_ = false;
};

// Runs the dialog made of window controls from the checks on the caller's flags to the written
// answer. Wrong combinations set an error and return FALSE before a window exists.
BOOL own_file_dialog(OPENFILENAME* ofn, bool save, std::vector<Filter> filters, bool custom, DWORD index) {
    DialogTemplate tpl;
    if (ofn->Flags & OFN_ENABLETEMPLATEHANDLE) {
        g_error = CDERR_NOTEMPLATE;
        return FALSE;
    }
    if (ofn->Flags & OFN_ENABLETEMPLATE) {
        // The template is copied, so the dialog works on its own description and not on the stored
        // resource.
        const DialogTemplate* t = ofn->lpTemplateName ? find_dialog_template(ofn->hInstance, ResName(ofn->lpTemplateName)) : nullptr;
        if (!t) {
            g_error = CDERR_FINDRESFAILURE;
            return FALSE;
        }
        tpl = *t;
    } else {
        tpl = standard_file_template(save);
    }
    if ((ofn->Flags & OFN_ENABLEHOOK) && !ofn->lpfnHook) {
        g_error = CDERR_NOHOOK;
        return FALSE;
    }
    ensure_application();
    // Without a display someone else must be able to answer: the service, or a modal hook already
    // installed. Otherwise the dialog would wait for input that cannot come.
    if (!g_service && !modal_dialog_hook() && wm::headless()) return FALSE;
    FileDlg d;
    d.ofn = ofn;
    d.save = save;
    d.explorer = (ofn->Flags & OFN_EXPLORER) != 0;
    d.filters = std::move(filters);
    d.custom = custom;
    d.type = index >= 1 && index <= d.filters.size() ? index : 1;
    d.lbselch = RegisterWindowMessage(LBSELCHSTRING);
    d.fileok = RegisterWindowMessage(FILEOKSTRING);
    std::optional<ServiceDriver> driver;
    // Installed after the state is complete and directly before the dialog runs, so that no other
    // dialog meets the driver first.
    if (g_service) driver.emplace(d);
    INT_PTR r = dialog_box_indirect(ofn->hInstance, tpl, ofn->hwndOwner, file_dialog_proc, reinterpret_cast<LPARAM>(&d));
    driver.reset();
    // Usually the entry has gone with the window. Removing it again covers a dialog that ended
    // without that message, because the state is about to leave the stack.
    g_file_dialogs.erase(d.dlg);
    if (r == -1) g_error = CDERR_DIALOGFAILURE;
    if (r != IDOK || d.path.empty()) return FALSE;
    // A custom filter keeps the pattern in use: the custom one, or one typed as the name.
    if (d.custom && (d.type == 1 || d.pattern != d.filters[d.type - 1].patterns)) write_custom_pattern(*ofn, d.pattern);
    return finish_file(ofn, d.path, caller_index(d.custom, d.type));
}

// Chooses between the three ways of asking: the dialog with window controls when a hook or
// template is wanted, then the service, then Qt. The caller's filters are read once for all of
// them, with the custom filter in front.
BOOL file_dialog(OPENFILENAME* ofn, bool save) {
    g_error = 0;
    const win32::ModalLoop loop;
    if (!ofn) return FALSE;
    auto filters = parse_filters(ofn->lpstrFilter);
    const std::optional<Filter> custom = custom_filter(*ofn);
    if (custom) filters.insert(filters.begin(), *custom);
    if (ofn->Flags & (OFN_ENABLEHOOK | OFN_ENABLETEMPLATE | OFN_ENABLETEMPLATEHANDLE))
        return own_file_dialog(ofn, save, filters, custom.has_value(), list_index(custom.has_value(), ofn->nFilterIndex));
    if (g_service) {
        // Scripted answers: a refused overwrite asks the script again, as the dialog would stay open.
        for (;;) {
            std::string path;
            // The service works with the caller's numbers, where 0 names the custom filter;
            // without such a filter 0 is raised to 1.
            DWORD index = custom ? ofn->nFilterIndex : (ofn->nFilterIndex ? ofn->nFilterIndex : 1);
            if (!g_service->file_dialog(*ofn, save, &path, &index)) return FALSE;
            path = with_default_ext(*ofn, path);
            if (may_overwrite(*ofn, save, path)) return finish_file(ofn, path, index);
        }
    }
    ensure_application();
    if (wm::headless()) return FALSE;
    QFileDialog dlg(owner_widget(ofn->hwndOwner));
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    dlg.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Only an open dialog with the must-exist flag limits the choice to existing files. A save
    // dialog has to accept new names.
    dlg.setFileMode(save || !(ofn->Flags & OFN_FILEMUSTEXIST) ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // The overwrite question comes after the default extension is added, below.
    dlg.setOption(QFileDialog::DontConfirmOverwrite);
    if (ofn->lpstrTitle) dlg.setWindowTitle(QString::fromUtf8(ofn->lpstrTitle));
    if (ofn->lpstrInitialDir && *ofn->lpstrInitialDir) dlg.setDirectory(QString::fromUtf8(ofn->lpstrInitialDir));
    QStringList names;
    for (auto& f : filters) names << QString::fromStdString(qt_filter_from_windows(f.label, f.patterns));
    DWORD index = list_index(custom.has_value(), ofn->nFilterIndex);
    if (!names.isEmpty()) {
        dlg.setNameFilters(names);
        if (index >= 1 && index <= static_cast<DWORD>(names.size())) dlg.selectNameFilter(names[static_cast<int>(index - 1)]);
    }
    if (ofn->lpstrFile && *ofn->lpstrFile) dlg.selectFile(QString::fromUtf8(ofn->lpstrFile));
    // F1: the program's help, as in its own dialogs.
    auto* help = new QShortcut(QKeySequence(Qt::Key_F1), &dlg);
    QObject::connect(help, &QShortcut::activated, &dlg, [] { help_key(nullptr); });
    // Refusing to overwrite opens the same dialog again, with its folder and type as the user left
    // them. Cancelling leaves the caller's structure without an answer.
    for (;;) {
        if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return FALSE;
        std::string path = with_default_ext(*ofn, dlg.selectedFiles().front().toStdString());
        if (!may_overwrite(*ofn, save, path)) continue;
        // Map by the index of the chosen entry, never by its pattern.
        int chosen = names.indexOf(dlg.selectedNameFilter());
        if (chosen >= 0) index = static_cast<DWORD>(chosen + 1);
        // Writing back happens only when the custom filter itself was in use. It then gets the
        // pattern it came with, because this dialog offers no way to type another one.
        if (custom && index == 1) write_custom_pattern(*ofn, custom->patterns);
        return finish_file(ofn, path, caller_index(custom.has_value(), index));
    }
}
}  // namespace

// Installs a service, or removes it when given null, and returns the one before so that the caller
// can put it back. The pointer is not owned, so the service must outlive its time here.
CommonDialogService* set_common_dialog_service(CommonDialogService* s) {
    CommonDialogService* old = g_service;
    g_service = s;
    return old;
}

std::string qt_filter_from_windows(const std::string& label, const std::string& patterns) {
    QStringList pats;
    for (const QString& p : QString::fromStdString(patterns).split(';')) {
        QString t = p.trimmed();
        if (!t.isEmpty()) pats << t;
    }
    QString l = QString::fromStdString(label).trimmed();
    // A label that already shows its patterns keeps them once.
    int paren = l.indexOf('(');
    // The label "Text (*.txt)" with "*.txt;*.doc" becomes "Text (*.txt *.doc)". A label that
    // begins with a bracket is kept, as nothing would be left of it.
    if (paren > 0) l = l.left(paren).trimmed();
    return (l + " (" + pats.join(' ') + ")").toStdString();
}

}  // namespace win32

using namespace win32;

BOOL GetOpenFileName(LPOPENFILENAME ofn) { return file_dialog(ofn, false); }
BOOL GetSaveFileName(LPOPENFILENAME ofn) { return file_dialog(ofn, true); }
// Reading does not clear the code; it lasts until the next dialog call.
DWORD CommDlgExtendedError() { return g_error; }

BOOL ChooseColor(LPCHOOSECOLOR cc) {
    g_error = 0;
    const win32::ModalLoop loop;
    if (!cc) return FALSE;
    if (g_service) return g_service->choose_color(*cc) ? TRUE : FALSE;
    ensure_application();
    if (wm::headless()) return FALSE;
    // The sixteen custom colours belong to the caller. They are copied into Qt's dialog before it
    // opens and copied back only after a colour was chosen, so cancelling leaves the caller's
    // array as it was.
    if (cc->lpCustColors)
        for (int i = 0; i < 16; ++i) QColorDialog::setCustomColor(i, wm::qcolor(cc->lpCustColors[i]));
    QColor initial = (cc->Flags & CC_RGBINIT) ? wm::qcolor(cc->rgbResult) : QColor(Qt::black);
    QColor c = QColorDialog::getColor(initial, owner_widget(cc->hwndOwner), QString(), QColorDialog::DontUseNativeDialog);
    if (!c.isValid()) return FALSE;
    cc->rgbResult = wm::colorref(c);
    if (cc->lpCustColors)
        for (int i = 0; i < 16; ++i) cc->lpCustColors[i] = wm::colorref(QColorDialog::customColor(i));
    return TRUE;
}

BOOL ChooseFont(LPCHOOSEFONT cf) { return win32::choose_font(cf, nullptr); }

namespace {
// The chosen font as the dialog gives it back: a new description, so no
// width, angle or other setting of the one it started from stays.
LOGFONT logfont_of(const QFont& f, DWORD flags) {
    LOGFONT lf{};
    const std::string face = f.family().toStdString();
    // A long family name is cut to leave room for the terminator, which the zeroed structure
    // already holds.
    std::memcpy(lf.lfFaceName, face.c_str(), std::min<std::size_t>(face.size(), sizeof lf.lfFaceName - 1));
    // A font sized in points has no pixel size and is converted at 96 dots per inch: 12 points
    // give 12 * 96 / 72 = 16 pixels.
    const int px = f.pixelSize() > 0 ? f.pixelSize() : static_cast<int>(f.pointSizeF() * 96 / 72 + 0.5);
    // A negative height is the Windows way of giving the character height, while a positive one
    // would mean the height of the whole line cell.
    lf.lfHeight = -px;
    lf.lfWeight = f.bold() ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = f.italic();
    lf.lfUnderline = (flags & CF_EFFECTS) && f.underline();
    lf.lfStrikeOut = (flags & CF_EFFECTS) && f.strikeOut();
    return lf;
}
}  // namespace

LOGFONT win32::testing::chosen_logfont(const QFont& f, DWORD flags) { return logfont_of(f, flags); }

BOOL win32::choose_font(LPCHOOSEFONT cf, const char* title) {
    g_error = 0;
    const win32::ModalLoop loop;
    if (!cf || !cf->lpLogFont) return FALSE;
    if (g_service) return g_service->choose_font(*cf, title ? title : "") ? TRUE : FALSE;
    ensure_application();
    if (wm::headless()) return FALSE;
    QFont initial;
    // Without this flag the dialog opens on the application's default font, and the caller's
    // structure serves only for the result.
    if (cf->Flags & CF_INITTOLOGFONTSTRUCT) initial = win32::gdi::make_qfont(*cf->lpLogFont, 1.0, false);
    bool ok = false;
    QFont f = QFontDialog::getFont(&ok, initial, owner_widget(cf->hwndOwner), title ? QString::fromUtf8(title) : QString(),
                                   QFontDialog::DontUseNativeDialog);
    if (!ok) return FALSE;
    *cf->lpLogFont = logfont_of(f, cf->Flags);
    const int px = static_cast<int>(-cf->lpLogFont->lfHeight);
    // The size is returned in tenths of a point: 16 pixels give 16 * 720 / 96 = 120, which is 12
    // points.
    cf->iPointSize = static_cast<INT>(px * 72 * 10 / 96);
    cf->nFontType = SCREEN_FONTTYPE | (f.bold() ? BOLD_FONTTYPE : REGULAR_FONTTYPE) | (f.italic() ? ITALIC_FONTTYPE : 0);
    return TRUE;
}

// ---- printers and print dialogs ------------------------------------------------------------
namespace win32 {
namespace {

// When set, this service answers the print dialogs ahead of the general service. When null, the
// general one is asked, and Qt's dialogs come last.
PrintDialogService* g_print = nullptr;

// The print service's own default queue, asked of the server itself (the
// client library's default would be the user's setting again); empty when
// it has none or cannot be asked.
std::string service_default_queue() {
    using Request = void* (*)(int);
    using Send = void* (*)(void*, void*, const char*);
    using Find = void* (*)(void*, const char*, int);
    using Text = const char* (*)(void*, int, const char**);
    using Free = void (*)(void*);
    // The library is loaded while running, so the program also starts where it is not installed.
    // The handle is static: one attempt is made, and a failed one is not repeated.
    static void* cups = ::dlopen("libcups.so.2", RTLD_LAZY | RTLD_LOCAL);
    if (!cups) return {};
    auto request = reinterpret_cast<Request>(::dlsym(cups, "ippNewRequest"));
    auto send = reinterpret_cast<Send>(::dlsym(cups, "cupsDoRequest"));
    auto find = reinterpret_cast<Find>(::dlsym(cups, "ippFindAttribute"));
    auto text = reinterpret_cast<Text>(::dlsym(cups, "ippGetString"));
    auto release = reinterpret_cast<Free>(::dlsym(cups, "ippDelete"));
    if (!request || !send || !find || !text || !release) return {};
    constexpr int kGetDefault = 0x4001, kName = 0x42;
    void* query = request(kGetDefault);
    if (!query) return {};
    void* answer = send(nullptr, query, "/");  // takes the query
    if (!answer) return {};
    std::string name;
    if (void* attribute = find(answer, "printer-name", kName))
        if (const char* s = text(attribute, 0, nullptr)) name = s;
    // The name has been copied by now; the text it came from belongs to the answer and goes with
    // it.
    release(answer);
    return name;
}

}  // namespace

// Looks for a default in order: the user's own, the server's if it is among the available queues,
// then the first queue. An empty result means that there are no printers at all.
std::string default_printer_name() {
    const QPrinterInfo user = QPrinterInfo::defaultPrinter();
    if (!user.isNull()) return user.printerName().toStdString();
    const QList<QPrinterInfo> all = QPrinterInfo::availablePrinters();
    if (all.isEmpty()) return {};
    const std::string own = service_default_queue();
    for (const QPrinterInfo& i : all)
        if (i.printerName().toStdString() == own) return own;
    return all.front().printerName().toStdString();
}

namespace {

QPrinterInfo printer_info_of(const std::string& name) { return QPrinterInfo::printerInfo(QString::fromStdString(name)); }

// The page size a dialog opens on: the choice's paper, as its queue names it.
QPageSize dialog_page_size(const PrintChoice& c) {
    return queue_page_size(printer_info_of(c.printer).supportedPageSizes(), qt_page_size(c.paper, c.paper_size));
}

// The paper a dialog leaves, by its standard or its size.
void take_paper(PrintChoice& c, const QPageSize& size) {
    const PaperForm p = paper_of(size);
    c.paper = p.paper;
    c.paper_size = p.size;
}

// Anything other than landscape, including 0, counts as portrait.
QPageLayout::Orientation qt_orientation(short orientation) {
    return orientation == DMORIENT_LANDSCAPE ? QPageLayout::Landscape : QPageLayout::Portrait;
}

// Qt's page set-up part (the page set-up dialog itself, and the printer
// properties of the print dialog) opens on the queue's own paper whatever
// paper its printer was given, and a print dialog confirmed without the
// properties confirmed hands that paper back. So the part is set to the
// choice's paper and orientation each time it shows while the user has
// not confirmed it; a print dialog keeps the choice's paper unless its
// printer properties were confirmed, or another printer was chosen.
class PaperShown final : public QObject {
public:
    PaperShown(QDialog& dialog, const QPageSize& size, short orientation)
        : dialog_(dialog), size_(size), orientation_(qt_orientation(orientation)),
          printers_(dialog.findChild<QComboBox*>(QStringLiteral("printers"))),
          queue_(printers_ ? printers_->currentText() : QString()) {
        // The filter is set on the whole application because the print dialog creates its
        // properties window later, when there is no object yet to watch. It must therefore be
        // removed again when this object goes.
        qApp->installEventFilter(this);
    }
    ~PaperShown() override { qApp->removeEventFilter(this); }
    // The printer properties were confirmed, for the printer still chosen
    // (the print dialog makes them anew for another printer).
    bool confirmed() const { return !confirmed_.isNull(); }

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        // Events are only observed: each way out returns false, so Qt handles them as usual.
        if (event->type() != QEvent::Show) return false;
        auto* part = qobject_cast<QDialog*>(object);
        // A part the user has confirmed keeps what was set there; filling it in again would undo
        // that choice.
        if (!part || !within(part) || part == confirmed_) return false;
        // Another printer chosen shows its own paper.
        if (!printers_ || printers_->currentText() == queue_) show_choice(*part);
        // The properties window can be shown many times but is connected only once. The main
        // dialog is left out, since confirming it says nothing about the properties.
        if (part != &dialog_ && !watched_.contains(part)) {
            watched_.append(part);
            QPointer<QDialog> properties(part);
            QObject::connect(part, &QDialog::finished, this, [this, properties](int result) {
                if (result == QDialog::Accepted && properties) confirmed_ = properties;
            });
        }
        return false;
    }

private:
    bool within(const QWidget* w) const {
        for (; w; w = w->parentWidget())
            if (w == &dialog_) return true;
        return false;
    }
    // The part's paper (by its entry, or as a size of the user's own) and
    // orientation, as the user would set them.
    void show_choice(QWidget& part) const {
        auto* sizes = part.findChild<QComboBox*>(QStringLiteral("pageSizeCombo"));
        if (!sizes) return;
        // Two candidates are sought: the entry with the same paper, and the entry without a paper
        // of its own, which stands for a size typed by hand. The first one is preferred.
        int entry = -1, own = -1;
        for (int i = 0; i < sizes->count(); ++i) {
            const QVariant data = sizes->itemData(i);
            if (!data.canConvert<QPageSize>()) own = i;
            else if (qvariant_cast<QPageSize>(data).isEquivalentTo(size_)) entry = i;
        }
        if (entry >= 0) {
            sizes->setCurrentIndex(entry);
        } else if (own >= 0) {
            sizes->setCurrentIndex(own);
            auto* units = part.findChild<QComboBox*>(QStringLiteral("unitCombo"));
            auto* width = part.findChild<QDoubleSpinBox*>(QStringLiteral("pageWidth"));
            auto* height = part.findChild<QDoubleSpinBox*>(QStringLiteral("pageHeight"));
            if (units && width && height) {
                // The fields hold numbers in the unit the dialog currently shows, so the size is
                // converted to that unit first. The cast relies on Qt giving both unit types the
                // same values.
                const auto unit = static_cast<QPageSize::Unit>(qvariant_cast<QPageLayout::Unit>(units->currentData()));
                const QSizeF upright = size_.size(unit);
                width->setValue(upright.width());
                height->setValue(upright.height());
            }
        }
        const char* turn = orientation_ == QPageLayout::Landscape ? "landscape" : "portrait";
        // A click, and not merely a set state, lets the dialog react as it would to the user. It
        // follows the paper, which is entered upright.
        if (auto* button = part.findChild<QRadioButton*>(QString::fromLatin1(turn))) button->click();
    }
    QDialog& dialog_;
    QPageSize size_;
    QPageLayout::Orientation orientation_;
    QPointer<QComboBox> printers_;  // the print dialog's, with the printer it opened on
    QString queue_;
    QList<QPointer<QDialog>> watched_;
    QPointer<QDialog> confirmed_;
};

// The system's printers through Qt, and Qt's print dialogs.
class QtPrintDialogs final : public PrintDialogService {
public:
    // Lists the default printer first and the others after it without repeating it. The order
    // matters, because the callers below treat the first entry as the default. With no printer at
    // all the PDF device is the only entry.
    std::vector<PrinterInfo> printers() override {
        std::vector<PrinterInfo> out;
        const QPrinterInfo def = QPrinterInfo::printerInfo(QString::fromStdString(default_printer_name()));
        auto add = [&out](const QPrinterInfo& i) {
            PrinterInfo p;
            p.name = i.printerName().toStdString();
            p.port = i.location().toStdString();
            const QList<int> res = i.supportedResolutions();
            // The same resolution is used both ways, as Qt reports one number for each.
            p.dpi_x = p.dpi_y = print_resolution(std::vector<int>(res.begin(), res.end()));
            // Margins below the printer's least are raised to them.
            QPrinter printer(i);
            // On the printer's own paper (a printer starts on the locale's).
            printer.setPageSize(i.defaultPageSize());
            printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
            const QMarginsF m = printer.pageLayout().margins(QPageLayout::Millimeter);
            // Millimetres become hundredths with rounding: a least margin of 4.23 mm is stored as
            // 423.
            p.margins = RECT{static_cast<LONG>(m.left() * 100 + 0.5), static_cast<LONG>(m.top() * 100 + 0.5),
                             static_cast<LONG>(m.right() * 100 + 0.5), static_cast<LONG>(m.bottom() * 100 + 0.5)};
            const PaperForm own = paper_of(i.defaultPageSize());
            p.paper = own.paper;
            p.paper_size = own.size;
            out.push_back(p);
        };
        if (!def.isNull()) add(def);
        for (const QPrinterInfo& i : QPrinterInfo::availablePrinters())
            if (def.isNull() || i.printerName() != def.printerName()) add(i);
        if (out.empty()) out.push_back(pdf_printer());
        return out;
    }

    bool print_dialog(HWND owner, PrintChoice& c) override {
        ensure_application();
        if (wm::headless()) return false;
        const bool pdf = is_pdf_printer(c.printer);
        QPrinter printer(printer_info_of(c.printer));
        if (pdf) {
            // The dialog shows the file the pages go to and lets the user name it.
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(QString::fromStdString(c.output));
        }
        const QPageSize paper = dialog_page_size(c);
        printer.setPageSize(paper);
        printer.setPageOrientation(qt_orientation(c.orientation));
        printer.setCopyCount(c.copies);
        printer.setCollateCopies(c.collate);
        // Remembered to find out after the dialog whether the user chose another printer.
        const QString queue = printer.printerName();
        QPrintDialog dlg(&printer, owner_widget(owner));
        QAbstractPrintDialog::PrintDialogOptions opts = QAbstractPrintDialog::PrintShowPageSize;
        if (!c.setup) {
            // The flags are negative, so each option is offered unless its flag forbids it. None
            // of these apply when only setting up, where there are no pages to choose.
            if (!(c.flags & PD_NOSELECTION)) opts |= QAbstractPrintDialog::PrintSelection;
            if (!(c.flags & PD_NOPAGENUMS)) opts |= QAbstractPrintDialog::PrintPageRange;
            if (!(c.flags & (PD_DISABLEPRINTTOFILE | PD_HIDEPRINTTOFILE))) opts |= QAbstractPrintDialog::PrintToFile;
            opts |= QAbstractPrintDialog::PrintCollateCopies;
            // A page range is set only if it makes sense; a program that gives no limits leaves
            // both at 0.
            if (c.max_page >= c.min_page && c.max_page > 0) dlg.setMinMax(c.min_page, c.max_page);
            if (c.range == PD_PAGENUMS) {
                printer.setPrintRange(QPrinter::PageRange);
                printer.setFromTo(c.from_page, c.to_page);
            } else if (c.range == PD_SELECTION) {
                printer.setPrintRange(QPrinter::Selection);
            }
        }
        if (c.setup && pdf) opts |= QAbstractPrintDialog::PrintToFile;  // the PDF device is listed as that
        dlg.setOptions(opts);
        if (c.setup) {
            // Setting up prints nothing: the dialog says so.
            dlg.setWindowTitle(QString::fromUtf8(own_text("Print Setup", "Druckeinrichtung")));
            for (QDialogButtonBox* box : dlg.findChildren<QDialogButtonBox*>())
                if (QPushButton* ok = box->button(QDialogButtonBox::Ok)) ok->setText(QStringLiteral("OK"));
        }
        // Made after the options are set and kept alive while the dialog runs, since it both fills
        // in the paper and records whether the properties were confirmed.
        PaperShown shown(dlg, paper, c.orientation);
        if (dlg.exec() != QDialog::Accepted) return false;
        // A file chosen in place of a printer takes the pages, laid out for
        // the device the dialog opened on.
        const bool to_file = printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty();
        // Printing to a file does not count as another printer, and neither does anything chosen
        // when the PDF device was the starting point.
        const bool other = !to_file && !pdf && printer.printerName() != queue;
        if (to_file) c.output = printer.outputFileName().toStdString();
        else if (!pdf) c.printer = printer.printerName().toStdString();
        // The paper set in the printer's properties, or the one another printer brings.
        if (shown.confirmed() || other) {
            // Otherwise the paper and orientation the caller came with stay, because the printer
            // object may by now hold the queue's own paper.
            c.orientation = printer.pageLayout().orientation() == QPageLayout::Landscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
            take_paper(c, printer.pageLayout().pageSize());
        }
        if (!c.setup) {
            // The structure holds 16-bit numbers, so the counts are limited to that range before
            // the cast; copies are at least 1.
            c.copies = static_cast<WORD>(std::clamp(printer.copyCount(), 1, 0xFFFF));
            c.collate = printer.collateCopies();
            c.print_to_file = to_file;
            switch (printer.printRange()) {
            case QPrinter::PageRange:
                c.range = PD_PAGENUMS;
                c.from_page = static_cast<WORD>(std::clamp(printer.fromPage(), 0, 0xFFFF));
                c.to_page = static_cast<WORD>(std::clamp(printer.toPage(), 0, 0xFFFF));
                break;
            case QPrinter::Selection: c.range = PD_SELECTION; break;
            default: c.range = PD_ALLPAGES; break;
            }
        }
        return true;
    }

    bool page_setup(HWND owner, PrintChoice& c) override {
        ensure_application();
        if (wm::headless()) return false;
        QPrinter printer(printer_info_of(c.printer));
        // The choice keeps hundredths of a millimetre, and 2500 becomes 25.0 mm for Qt.
        QMarginsF mm(c.margins.left / 100.0, c.margins.top / 100.0, c.margins.right / 100.0, c.margins.bottom / 100.0);
        const QPageSize paper = dialog_page_size(c);
        // Paper, orientation and margins are set in one step, so that margins are not checked
        // against a paper still to be replaced.
        printer.setPageLayout(QPageLayout(paper, qt_orientation(c.orientation), mm, QPageLayout::Millimeter));
        QPageSetupDialog dlg(&printer, owner_widget(owner));
        PaperShown shown(dlg, paper, c.orientation);
        if (dlg.exec() != QDialog::Accepted) return false;
        QPageLayout layout = printer.pageLayout();
        c.orientation = layout.orientation() == QPageLayout::Landscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
        take_paper(c, layout.pageSize());
        QMarginsF m = layout.margins(QPageLayout::Millimeter);
        c.margins = RECT{static_cast<LONG>(m.left() * 100 + 0.5), static_cast<LONG>(m.top() * 100 + 0.5),
                         static_cast<LONG>(m.right() * 100 + 0.5), static_cast<LONG>(m.bottom() * 100 + 0.5)};
        return true;
    }
};

PrintDialogService& print_service() {
    // Created at the first call and kept until the program ends, so the reference returned stays
    // valid. An installed service takes its place as long as it is set.
    static QtPrintDialogs qt;
    return g_print ? *g_print : qt;
}

void copy_name(BYTE (&out)[32], const std::string& name) {
    std::memset(out, 0, sizeof out);
    // At most 31 bytes are copied, so the cleared array always ends in a zero byte. Longer printer
    // names are cut.
    std::memcpy(out, name.data(), std::min<std::size_t>(name.size(), sizeof out - 1));
}

// A caller's array may be full without a terminator, so reading stops after its 32 bytes.
std::string name_of(const BYTE (&in)[32]) {
    const char* p = reinterpret_cast<const char*>(in);
    return std::string(p, strnlen(p, sizeof in));
}

// A movable block of `bytes`, reusing `reuse` when it is a live block.
HGLOBAL block_for(HGLOBAL reuse, std::size_t bytes) {
    // The block may come back under another handle, so callers must use the result and forget the
    // handle they passed in.
    if (reuse && GlobalSize(reuse) > 0) return GlobalReAlloc(reuse, bytes, GMEM_MOVEABLE | GMEM_ZEROINIT);
    return GlobalAlloc(GHND, bytes);
}

// Reads what a caller's DEVMODE says into the choice; the device name or "".
std::string read_devmode(HGLOBAL h, PrintChoice& c) {
    // The size is tested before the block is read, so a missing, freed or shorter block counts as
    // "no settings" and leaves the choice unchanged.
    if (!h || GlobalSize(h) < sizeof(DEVMODE)) return {};
    auto* dm = static_cast<const DEVMODE*>(GlobalLock(h));
    if (!dm) return {};
    // Each value counts only if its flag says that it was filled in; the others keep what the
    // choice already holds.
    if (dm->dmFields & DM_ORIENTATION)
        c.orientation = dm->dmOrientation == DMORIENT_LANDSCAPE ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
    if (dm->dmFields & DM_PAPERSIZE) c.paper = dm->dmPaperSize;
    // Width and length are taken together or not at all, as one of them alone does not describe a
    // paper.
    if ((dm->dmFields & DM_PAPERWIDTH) && (dm->dmFields & DM_PAPERLENGTH))
        c.paper_size = SIZE{dm->dmPaperWidth, dm->dmPaperLength};
    if ((dm->dmFields & DM_COPIES) && dm->dmCopies > 0) c.copies = static_cast<WORD>(dm->dmCopies);
    if (dm->dmFields & DM_COLLATE) c.collate = dm->dmCollate == DMCOLLATE_TRUE;
    std::string name = name_of(dm->dmDeviceName);
    GlobalUnlock(h);
    return name;
}

// The device name of a caller's DEVNAMES (or its output name), "" when absent.
std::string read_devnames(HGLOBAL h, bool output = false) {
    std::size_t size = h ? GlobalSize(h) : 0;
    if (size < sizeof(DEVNAMES)) return {};
    auto* p = static_cast<const char*>(GlobalLock(h));
    if (!p) return {};
    DEVNAMES dn;
    std::memcpy(&dn, p, sizeof dn);
    const WORD at = output ? dn.wOutputOffset : dn.wDeviceOffset;
    std::string name;
    // An offset must lie behind the header and inside the block, and the text ends at the block's
    // end at the latest. Otherwise the name is empty, which callers treat as absent.
    if (at >= sizeof(DEVNAMES) && at < size) name.assign(p + at, strnlen(p + at, size - at));
    GlobalUnlock(h);
    return name;
}

HGLOBAL write_devmode(HGLOBAL reuse, const PrinterInfo& p, const PrintChoice& c, bool devmode_copies) {
    HGLOBAL h = block_for(reuse, sizeof(DEVMODE));
    auto* dm = h ? static_cast<DEVMODE*>(GlobalLock(h)) : nullptr;
    if (!dm) return h;
    *dm = DEVMODE{};
    copy_name(dm->dmDeviceName, p.name);
    dm->dmSpecVersion = DM_SPECVERSION;
    dm->dmSize = sizeof(DEVMODE);
    dm->dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_PAPERWIDTH | DM_PAPERLENGTH | DM_COPIES | DM_COLLATE |
                   DM_PRINTQUALITY | DM_YRESOLUTION | DM_COLOR;
    dm->dmOrientation = c.orientation;
    dm->dmPaperSize = c.paper;
    const SIZE paper = paper_size_tenth_mm(c.paper, c.paper_size);
    // The fields are signed 16-bit numbers in tenths of a millimetre, so sizes are limited to 1 to
    // 32767.
    dm->dmPaperWidth = static_cast<short>(std::clamp<LONG>(paper.cx, 1, 0x7FFF));
    dm->dmPaperLength = static_cast<short>(std::clamp<LONG>(paper.cy, 1, 0x7FFF));
    dm->dmScale = 100;
    // If the program makes the copies itself, the DEVMODE says 1; with the full number in both
    // places the copies would be multiplied.
    dm->dmCopies = static_cast<short>(devmode_copies ? std::min<int>(c.copies, 0x7FFF) : 1);
    dm->dmCollate = devmode_copies && c.collate ? DMCOLLATE_TRUE : DMCOLLATE_FALSE;
    dm->dmPrintQuality = static_cast<short>(p.dpi_x);
    dm->dmYResolution = static_cast<short>(p.dpi_y);
    dm->dmColor = DMCOLOR_COLOR;
    GlobalUnlock(h);
    return h;
}

HGLOBAL write_devnames(HGLOBAL reuse, const PrinterInfo& p, bool is_default) {
    // Header, driver, device and output follow one another, each text with its terminator. With an
    // 8-byte header and the driver "pdf", the device starts at 8 + 3 + 1 = 12.
    std::size_t driver = sizeof(DEVNAMES), device = driver + p.driver.size() + 1, output = device + p.name.size() + 1;
    std::size_t size = output + p.port.size() + 1;
    // Offsets are stored in 16 bits. The output has the greatest one, so testing it covers the
    // other two.
    if (output > 0xFFFF) return nullptr;
    HGLOBAL h = block_for(reuse, size);
    auto* b = h ? static_cast<char*>(GlobalLock(h)) : nullptr;
    if (!b) return h;
    DEVNAMES dn{static_cast<WORD>(driver), static_cast<WORD>(device), static_cast<WORD>(output),
                static_cast<WORD>(is_default ? DN_DEFAULTPRN : 0)};
    std::memcpy(b, &dn, sizeof dn);
    std::memcpy(b + driver, p.driver.c_str(), p.driver.size() + 1);
    std::memcpy(b + device, p.name.c_str(), p.name.size() + 1);
    std::memcpy(b + output, p.port.c_str(), p.port.size() + 1);
    GlobalUnlock(h);
    return h;
}

// A printer DC on a page image of the chosen paper's printable area at the
// printer's resolution, with the sheet and the area's place on it as its
// physical size and offset; the DC keeps its image alive until DeleteDC.
// An information context (ic) reports the same page but draws into a
// single pixel.
HDC make_printer_dc(const PrinterInfo& p, const PrintChoice& c, bool ic) {
    SIZE paper = paper_size_tenth_mm(c.paper, c.paper_size);
    // The size is kept upright and turned here, before anything is derived from it. The margins
    // below are turned to match.
    if (c.orientation == DMORIENT_LANDSCAPE) std::swap(paper.cx, paper.cy);
    // Tenths of a millimetre become dots: 2100 at 600 dots per inch give 2100 * 600 / 254 = 4960.
    // The wider type holds the product, and the result is at least 1.
    const int sheet_w = std::max(1, static_cast<int>(static_cast<long long>(paper.cx) * p.dpi_x / 254));
    const int sheet_h = std::max(1, static_cast<int>(static_cast<long long>(paper.cy) * p.dpi_y / 254));
    auto px = [](LONG mm100, int dpi) { return static_cast<int>(static_cast<long long>(mm100) * dpi / 2540); };
    const RECT m = c.orientation == DMORIENT_LANDSCAPE ? landscape_margins(p.margins) : p.margins;
    const int left = px(m.left, p.dpi_x), top = px(m.top, p.dpi_y);
    // What remains between the margins is the drawing area. Margins wider than the sheet still
    // leave one pixel.
    int w = std::max(1, sheet_w - left - px(m.right, p.dpi_x));
    int h = std::max(1, sheet_h - top - px(m.bottom, p.dpi_y));
    // The limit matters only for a real drawing surface; an information context needs a single
    // pixel however large its page is.
    if (!ic && !picture_size_ok(w, h)) return nullptr;
    auto image = std::make_shared<QImage>(ic ? 1 : w, ic ? 1 : h, QImage::Format_RGB32);
    if (image->isNull()) return nullptr;
    image->fill(Qt::white);
    gdi::ImageDcOptions o;
    o.kind = gdi::DcKind::printer;
    o.logpixels_x = p.dpi_x;
    o.logpixels_y = p.dpi_y;
    o.horzres = w;
    o.vertres = h;
    o.horzsize_mm = static_cast<int>(static_cast<long long>(w) * 254 / (p.dpi_x * 10));
    o.vertsize_mm = static_cast<int>(static_cast<long long>(h) * 254 / (p.dpi_y * 10));
    o.physical_width = sheet_w;
    o.physical_height = sheet_h;
    o.physical_offset_x = left;
    o.physical_offset_y = top;
    // The function does nothing when called. It is there because it captures the image, which
    // therefore lives as long as the DC holds the function.
    o.changed = [image](const RECT&) {};
    return gdi::create_image_dc(image.get(), o);
}

// The result points into the list, so the list must stay unchanged for as long as the pointer is
// used. An unknown or empty name gives null.
const PrinterInfo* find_printer(const std::vector<PrinterInfo>& list, const std::string& name) {
    for (const auto& p : list)
        if (p.name == name) return &p;
    return nullptr;
}

// The printer the blocks passed in name (DEVNAMES first, then the DEVMODE's
// device), or the default one; the DEVMODE's settings go into `c`.
const PrinterInfo* starting_printer(const std::vector<PrinterInfo>& list, HGLOBAL devnames, HGLOBAL devmode,
                                    PrintChoice& c) {
    std::string wanted = read_devnames(devnames);
    // Read even when the other block already names a printer, because this call also takes over
    // the paper, orientation and copies.
    std::string in_devmode = read_devmode(devmode, c);
    if (wanted.empty()) wanted = in_devmode;
    const PrinterInfo* chosen = find_printer(list, wanted);
    // A printer that is no longer there is replaced by the first in the list, which is the
    // default.
    if (!chosen && !list.empty()) chosen = &list.front();
    if (chosen) c.printer = chosen->name;
    // For the PDF device the output name is the file, so the next dialog proposes the file used
    // before.
    if (chosen && is_pdf_printer(chosen->name)) c.output = read_devnames(devnames, true);
    return chosen;
}

// Stores the devices' blocks; false (with the error set) when memory is short.
bool store_blocks(HGLOBAL* devmode, HGLOBAL* devnames, const PrinterInfo& p, bool is_default, const PrintChoice& c,
                  bool devmode_copies) {
    HGLOBAL dm = write_devmode(*devmode, p, c, devmode_copies);
    if (!dm) {
        g_error = CDERR_MEMALLOCFAILURE;
        return false;
    }
    *devmode = dm;
    // The caller already has the new DEVMODE handle at this point, as the old one may no longer be
    // valid. If this second block fails, that first one is still the caller's to free.
    HGLOBAL dn = write_devnames(*devnames, p, is_default);
    if (!dn) {
        g_error = CDERR_MEMALLOCFAILURE;
        return false;
    }
    *devnames = dn;
    return true;
}

}  // namespace

// Takes a choice through the same two steps the dialogs use, opening on its paper and reading the
// paper back, without showing anything. The optional key receives Qt's name for the paper.
PrintChoice testing::paper_through_dialogs(const PrintChoice& choice, std::string* key) {
    ensure_application();
    QPrinter printer(printer_info_of(choice.printer));
    printer.setPageSize(dialog_page_size(choice));
    if (key) *key = printer.pageLayout().pageSize().key().toStdString();
    PrintChoice c = choice;
    take_paper(c, printer.pageLayout().pageSize());
    return c;
}

// The stand-by device that writes a PDF file. Its port stays empty here and is filled with the
// file name after a dialog.
PrinterInfo pdf_printer() {
    PrinterInfo p;
    p.name = kPdfDevice;
    p.driver = "pdf";
    return p;
}

PrintDialogService* set_print_dialog_service(PrintDialogService* s) {
    PrintDialogService* old = g_print;
    g_print = s;
    return old;
}

// Picks the highest resolution up to 600, which keeps page images at a manageable size. {300, 600,
// 1200} gives 600; if all lie above, the lowest is taken, so {720, 1440} gives 720. With none
// reported the answer is 300.
int print_resolution(const std::vector<int>& supported) {
    int best = 0, lowest = 0;
    for (int dpi : supported) {
        if (dpi <= 0) continue;
        if (dpi <= 600) best = std::max(best, dpi);
        lowest = lowest ? std::min(lowest, dpi) : dpi;
    }
    return best ? best : lowest ? lowest : 300;
}

namespace {
bool has_size(SIZE s) { return s.cx > 0 && s.cy > 0; }
SIZE tenth_mm(const QSizeF& mm) {
    // Rounds to the nearest tenth: a width of 215.9 mm becomes 2159.
    return SIZE{static_cast<LONG>(mm.width() * 10 + 0.5), static_cast<LONG>(mm.height() * 10 + 0.5)};
}
}  // namespace

QPageSize qt_page_size(short paper, SIZE size) {
    if (paper > 0 && paper != DMPAPER_USER) {
        // A number Qt does not know comes back as a custom size; the measured size is tried next,
        // and A4 is the last resort.
        const QPageSize::PageSizeId id = QPageSize::id(paper);
        if (id != QPageSize::Custom) return QPageSize(id);
    }
    if (has_size(size)) return QPageSize(QSizeF(size.cx / 10.0, size.cy / 10.0), QPageSize::Millimeter);
    return QPageSize(QPageSize::A4);
}

PaperForm paper_of(const QPageSize& size) {
    if (!size.isValid()) return PaperForm{DMPAPER_A4, paper_size_tenth_mm(DMPAPER_A4)};
    const int id = size.windowsId();
    // The number is used only if it leads back to the very same Qt size. Otherwise the paper is
    // stored as a user size, and its measurements are what identifies it.
    const bool standard = id > 0 && id != DMPAPER_USER && size.id() != QPageSize::Custom && QPageSize::id(id) == size.id();
    return PaperForm{static_cast<short>(standard ? id : DMPAPER_USER), tenth_mm(size.size(QPageSize::Millimeter))};
}

QPageSize queue_page_size(const QList<QPageSize>& own, const QPageSize& wanted) {
    if (wanted.id() != QPageSize::Custom)
        for (const QPageSize& p : own)
            if (p.id() == wanted.id()) return p;
    // No queue entry has the same standard, so sizes are compared. A difference of one point, 1/72
    // inch, is allowed for rounding; if nothing fits, the wanted size is returned as it is.
    const QSizeF points = wanted.size(QPageSize::Point);
    for (const QPageSize& p : own) {
        const QSizeF q = p.size(QPageSize::Point);
        if (std::abs(q.width() - points.width()) <= 1 && std::abs(q.height() - points.height()) <= 1) return p;
    }
    return wanted;
}

SIZE paper_size_tenth_mm(short paper, SIZE user) {
    // A user size is returned without a detour through Qt, so it comes back exactly as it was
    // given.
    if (paper == DMPAPER_USER && has_size(user)) return user;
    const QPageSize size = qt_page_size(paper, user);
    return tenth_mm(size.size(QPageSize::Millimeter));
}

SIZE paper_size_tenth_mm(const DEVMODE& dm) {
    SIZE user{};
    if ((dm.dmFields & DM_PAPERWIDTH) && (dm.dmFields & DM_PAPERLENGTH)) user = SIZE{dm.dmPaperWidth, dm.dmPaperLength};
    // A DEVMODE that names no paper is treated as having a size of its own; if that is missing
    // too, the result is A4.
    return paper_size_tenth_mm((dm.dmFields & DM_PAPERSIZE) ? dm.dmPaperSize : DMPAPER_USER, user);
}

}  // namespace win32

// Takes the caller's settings into a choice, lets a default, a service or a dialog complete it,
// and writes flags, blocks and, if asked for, a printer DC. Cancelling returns FALSE with the
// error still 0 and the structure's flags and handles unchanged by this code.
BOOL PrintDlg(LPPRINTDLG pd) {
    g_error = 0;
    const win32::ModalLoop loop;
    if (!pd) return FALSE;
    if (pd->lStructSize != sizeof(PRINTDLG)) {
        g_error = CDERR_STRUCTSIZE;
        return FALSE;
    }
    const bool devmode_copies = (pd->Flags & PD_USEDEVMODECOPIESANDCOLLATE) != 0;
    PrintChoice c;
    c.flags = pd->Flags;
    c.setup = (pd->Flags & PD_PRINTSETUP) != 0;
    c.copies = pd->nCopies ? pd->nCopies : 1;
    c.collate = (pd->Flags & PD_COLLATE) != 0;
    // If a caller sets both flags, the page range wins over the selection.
    c.range = pd->Flags & PD_PAGENUMS ? PD_PAGENUMS : pd->Flags & PD_SELECTION ? PD_SELECTION : PD_ALLPAGES;
    c.from_page = pd->nFromPage;
    c.to_page = pd->nToPage;
    c.min_page = pd->nMinPage;
    c.max_page = pd->nMaxPage;
    c.print_to_file = (pd->Flags & PD_PRINTTOFILE) != 0;
    std::vector<PrinterInfo> list = print_service().printers();
    const PrinterInfo* chosen = starting_printer(list, pd->hDevNames, pd->hDevMode, c);

    if (pd->Flags & PD_RETURNDEFAULT) {
        // Asking for the defaults is allowed only with both handles empty, since the answer is
        // meant to arrive in new blocks.
        if (pd->hDevMode || pd->hDevNames) {
            g_error = PDERR_RETDEFFAILURE;
            return FALSE;
        }
        if (list.empty()) {
            g_error = PDERR_NODEFAULTPRN;
            return FALSE;
        }
        chosen = &list.front();
        // A fresh choice drops whatever was taken from the caller, so the answer describes the
        // default printer alone, with the printer's own paper if it reports one.
        c = PrintChoice{};
        c.printer = chosen->name;
        if (chosen->paper > 0) c.paper = chosen->paper, c.paper_size = chosen->paper_size;
    } else if (!g_print && g_service) {
        // A service of the older kind answers on the structure itself.
        if (!g_service->print_dialog(*pd)) return FALSE;
        // The service has changed the structure, so the values gathered before the call are out of
        // date and are read again.
        c.copies = pd->nCopies ? pd->nCopies : 1;
        c.collate = (pd->Flags & PD_COLLATE) != 0;
        c.range = pd->Flags & PD_PAGENUMS ? PD_PAGENUMS : pd->Flags & PD_SELECTION ? PD_SELECTION : PD_ALLPAGES;
        c.from_page = pd->nFromPage;
        c.to_page = pd->nToPage;
        c.print_to_file = (pd->Flags & PD_PRINTTOFILE) != 0;
    } else {
        if (list.empty()) {
            g_error = PDERR_NODEFAULTPRN;
            return FALSE;
        }
        if (!print_service().print_dialog(pd->hwndOwner, c)) return FALSE;
        // The user may have chosen another printer, so the entry is looked up again by name in the
        // list gathered before the dialog.
        chosen = find_printer(list, c.printer);
        if (!chosen) {
            g_error = PDERR_PRINTERNOTFOUND;
            return FALSE;
        }
    }

    // A copy, because its port is changed below while the list, and the pointer into it, must stay
    // as they are.
    PrinterInfo printer = chosen ? *chosen : PrinterInfo{};
    // The PDF device's file, or the file a print to file goes to.
    if (is_pdf_printer(printer.name) || (c.print_to_file && !c.setup)) printer.port = c.output;
    bool is_default = chosen && chosen == &list.front();
    // A set-up dialog decides nothing about pages or copies, so the caller's flags and counts are
    // left alone.
    if (!(pd->Flags & PD_PRINTSETUP)) {
        // The old answers are cleared first; without that, a selection asked for by the caller
        // would remain beside a page range chosen by the user.
        pd->Flags &= ~(PD_SELECTION | PD_PAGENUMS | PD_COLLATE | PD_PRINTTOFILE);
        pd->Flags |= c.range;
        if (c.print_to_file) pd->Flags |= PD_PRINTTOFILE;
        if (c.range == PD_PAGENUMS) {
            pd->nFromPage = c.from_page;
            pd->nToPage = c.to_page;
        }
        // Copies and collation go to the driver (DEVMODE) or to the program.
        if (devmode_copies) {
            // The DEVMODE carries the real number here, and the program must not repeat the job on
            // top of it.
            pd->nCopies = 1;
        } else {
            pd->nCopies = c.copies;
            if (c.collate) pd->Flags |= PD_COLLATE;
        }
    }
    if (!store_blocks(&pd->hDevMode, &pd->hDevNames, printer, is_default, c, devmode_copies)) return FALSE;
    pd->hDC = nullptr;
    if (pd->Flags & (PD_RETURNDC | PD_RETURNIC)) {
        // When both kinds are asked for, the caller gets a full DC and not just the information
        // context.
        pd->hDC = make_printer_dc(printer, c, !(pd->Flags & PD_RETURNDC));
        if (!pd->hDC) {
            // The blocks have been stored by now, so the caller owns them even though the call
            // fails.
            g_error = PDERR_CREATEICFAILURE;
            return FALSE;
        }
    }
    return TRUE;
}

BOOL PageSetupDlg(LPPAGESETUPDLG psd) {
    g_error = 0;
    const win32::ModalLoop loop;
    if (!psd) return FALSE;
    if (psd->lStructSize != sizeof(PAGESETUPDLG)) {
        g_error = CDERR_STRUCTSIZE;
        return FALSE;
    }
    // Thousandths of an inch or hundredths of a millimetre; the choice works in the latter.
    const bool inches = (psd->Flags & PSD_INTHOUSANDTHSOFINCHES) != 0;
    // One inch is 2540 hundredths of a millimetre: 1000 becomes (1000 * 254 + 5) / 100 = 2540, and
    // the way back gives (2540 * 100 + 127) / 254 = 1000. Metric callers get their values
    // unchanged.
    auto to_mm = [inches](LONG v) { return inches ? static_cast<LONG>((static_cast<long long>(v) * 254 + 5) / 100) : v; };
    auto from_mm = [inches](LONG v) { return inches ? static_cast<LONG>((static_cast<long long>(v) * 100 + 127) / 254) : v; };
    PrintChoice c;
    c.flags = psd->Flags;
    c.setup = true;
    // Used as 25 mm on each side when the caller brings no margins.
    c.margins = RECT{2500, 2500, 2500, 2500};
    if (psd->Flags & PSD_MARGINS)
        c.margins = RECT{to_mm(psd->rtMargin.left), to_mm(psd->rtMargin.top), to_mm(psd->rtMargin.right),
                         to_mm(psd->rtMargin.bottom)};
    std::vector<PrinterInfo> list = print_service().printers();
    const PrinterInfo* chosen = starting_printer(list, psd->hDevNames, psd->hDevMode, c);

    if (psd->Flags & PSD_RETURNDEFAULT) {
        if (psd->hDevMode || psd->hDevNames) {
            g_error = PDERR_RETDEFFAILURE;
            return FALSE;
        }
        if (list.empty()) {
            g_error = PDERR_NODEFAULTPRN;
            return FALSE;
        }
    } else if (!g_print && g_service) {
        if (!g_service->page_setup(*psd)) return FALSE;
    } else {
        if (list.empty()) {
            g_error = PDERR_NODEFAULTPRN;
            return FALSE;
        }
        if (!print_service().page_setup(psd->hwndOwner, c)) return FALSE;
        chosen = find_printer(list, c.printer);
        if (!chosen) {
            g_error = PDERR_PRINTERNOTFOUND;
            return FALSE;
        }
    }
    PrinterInfo printer = chosen ? *chosen : PrinterInfo{};
    if (is_pdf_printer(printer.name)) printer.port = c.output;
    bool is_default = chosen && chosen == &list.front();
    SIZE paper = paper_size_tenth_mm(c.paper, c.paper_size);
    if (c.orientation == DMORIENT_LANDSCAPE) std::swap(paper.cx, paper.cy);
    // The paper is in tenths of a millimetre, so it is multiplied by 10 before the conversion. It
    // was turned above, so a landscape page is reported wider than high.
    psd->ptPaperSize = POINT{from_mm(paper.cx * 10), from_mm(paper.cy * 10)};
    psd->rtMargin = RECT{from_mm(c.margins.left), from_mm(c.margins.top), from_mm(c.margins.right), from_mm(c.margins.bottom)};
    // Least margins are the caller's own when the flag is set; otherwise the field is cleared so
    // that no old values remain in it.
    if (!(psd->Flags & PSD_MINMARGINS)) psd->rtMinMargin = RECT{0, 0, 0, 0};
    if (!inches) psd->Flags |= PSD_INHUNDREDTHSOFMILLIMETERS;
    // There are no fields for copies in this structure, so copies and collation always travel in
    // the DEVMODE.
    return store_blocks(&psd->hDevMode, &psd->hDevNames, printer, is_default, c, true) ? TRUE : FALSE;
}
