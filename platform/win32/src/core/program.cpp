// The program's start: its name on the desktop, its folders, its arguments.
#include <dlfcn.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>
#include <vector>

#include "win32/files.h"
#include "win32/program_texts.h"
#include "win32/services.h"

namespace fs = std::filesystem;

namespace win32 {
namespace {

std::mutex g_name_mutex;
std::string g_name;
std::string g_language;  // of the program's own texts; empty: English

// Qt's own texts (its file, print and message dialogs) in the program's
// language, from the Qt translations installed with the system.
void load_qt_translation() {
    std::string language;
    {
        // The language is copied out and the lock dropped at once, because the failure message
        // below calls program_name(), which takes the same non-recursive mutex and would block.
        std::lock_guard lock(g_name_mutex);
        language = g_language;
    }
    auto* app = QCoreApplication::instance();
    // When start_program runs before the application object exists, nothing is loaded here;
    // make_qt_application calls again once it has made one.
    if (language.empty() || !app) return;
    static QTranslator* translator = nullptr;
    // The first translation that loads stays for the whole process, so a later call with another
    // language ends here. A failed load leaves the pointer null and may be tried again.
    if (translator) return;
    auto* t = new QTranslator(app);
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!t->load(QStringLiteral("qtbase_") + QString::fromStdString(language), folder)) {
        std::fprintf(stderr, "%s: no Qt translation for \"%s\" in %s\n", program_name().c_str(), language.c_str(),
                     folder.toLocal8Bit().constData());
        delete t;
        return;
    }
    QCoreApplication::installTranslator(t);
    translator = t;
}

// An empty string stays empty, so that "no folder" does not turn into the root folder "/".
std::string with_slash(std::string s) {
    if (!s.empty() && s.back() != '/') s += '/';
    return s;
}

std::string real_path(const std::string& p) {
    char buf[PATH_MAX];
    return ::realpath(p.c_str(), buf) ? std::string(buf) : std::string();
}

std::string folder_of(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole string comes back.
std::string file_of(const std::string& path) { return path.substr(path.rfind('/') + 1); }

std::string executable() {
    std::vector<char> buf(256);
    for (;;) {
        ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0) return {};
        // readlink cuts a long target without an error and writes no final NUL. A result that
        // fills the buffer may be cut, so only a shorter one is taken; otherwise the buffer
        // doubles, from 256 to 512 and on.
        if (static_cast<std::size_t>(n) < buf.size()) return std::string(buf.data(), static_cast<std::size_t>(n));
        buf.resize(buf.size() * 2);
    }
}

// Installed, the programs live one folder below the suite's libraries.
bool runs_installed(const std::string& exe) {
    Dl_info info{};
    // dladdr on one of this library's functions names the file it was loaded from. With the
    // library in /opt/suite/ and the program in /opt/suite/bin/, the second path is
    // /opt/suite/bin/.., which resolves to the library's folder and gives true.
    if (!::dladdr(reinterpret_cast<void*>(&program_name), &info) || !info.dli_fname) return false;
    const std::string libs = real_path(folder_of(info.dli_fname));
    return !libs.empty() && libs == real_path(folder_of(exe) + "..");
}

std::string home_folder() {
    const char* home = std::getenv("HOME");
    if (home && *home) return home;
    const passwd* pw = ::getpwuid(::geteuid());
    return pw && pw->pw_dir ? pw->pw_dir : "";
}

// Makes the missing folders of `folder` with mode 0700; an existing last
// one must be a folder of this user's.
bool make_private_folder(const std::string& folder, std::string* why) {
    std::string path;
    std::size_t pos = 0;
    while (pos < folder.size()) {
        std::size_t next = folder.find('/', pos + 1);
        if (next == std::string::npos) next = folder.size();
        // Each round takes the path up to the next slash: "/a/b/" gives "/a", then "/a/b", then
        // "/a/b/" itself, which is skipped for its final slash.
        path = folder.substr(0, next);
        pos = next;
        if (path.empty() || path.back() == '/') continue;
        if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
            *why = path + ": " + std::strerror(errno);
            return false;
        }
    }
    struct stat st{};
    if (::stat(folder.c_str(), &st) != 0) {
        *why = folder + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        *why = folder + ": not a folder";
        return false;
    }
    if (st.st_uid != ::geteuid()) {
        *why = folder + ": belongs to another user";
        return false;
    }
    return true;
}

// The link to the executable: made when missing, turned to this executable
// when it points elsewhere; a file of that name that is no link stays.
void keep_program_link(const std::string& folder, const std::string& exe) {
    const std::string link = folder + file_of(exe);
    struct stat st{};
    if (::lstat(link.c_str(), &st) == 0) {
        if (!S_ISLNK(st.st_mode)) return;
        std::vector<char> buf(PATH_MAX);
        ssize_t n = ::readlink(link.c_str(), buf.data(), buf.size() - 1);
        if (n >= 0 && std::string(buf.data(), static_cast<std::size_t>(n)) == exe) return;
    }
    // The new link is made under a second name and renamed over the old one, so there is no moment
    // without a link. A leftover ".new" goes first, since symlink fails on an existing name.
    const std::string tmp = link + ".new";
    ::unlink(tmp.c_str());
    if (::symlink(exe.c_str(), tmp.c_str()) == 0 && ::rename(tmp.c_str(), link.c_str()) != 0) ::unlink(tmp.c_str());
}

// The program's help pages: kept up to date in the user's folder.
bool is_help_page(const fs::path& name) {
    std::string ext = name.extension().string();
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".htm" || ext == ".html";
}

// What the folder's record (kHelpRecord) says of a copy: its size and time
// as it was made, in one line "name<TAB>size<TAB>nanoseconds".
constexpr const char* kHelpRecord = ".help-copies";

// A size of 1200 and a time of 5 s and 7 ns give 1200, a tab and 5000000007. Counting nanoseconds
// also shows a change made within the same second.
std::string copy_stamp(const struct stat& st) {
    const long long ns = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    return std::to_string(static_cast<long long>(st.st_size)) + "\t" + std::to_string(ns);
}

// A help page copied into the user's folder follows the installed one: the
// copy is replaced when the installed page differs from it and the copy is
// still as it was made (its record matches) or was made before copies were
// recorded (no record); a copy the user changed since, or anything that is
// no regular file, stays. The record is brought up to date.
void keep_help_pages(const std::string& folder, const std::vector<fs::path>& pages) {
    std::map<std::string, std::string> record;
    std::string text;
    if (read_regular_file(folder + kHelpRecord, text)) {
        std::size_t pos = 0;
        while (pos < text.size()) {
            std::size_t end = text.find('\n', pos);
            if (end == std::string::npos) end = text.size();
            const std::string line = text.substr(pos, end - pos);
            pos = end + 1;
            const std::size_t tab = line.find('\t');
            // The line splits at its first tab, as the stamp after the name holds a tab of its
            // own. Lines without a tab are dropped.
            if (tab != std::string::npos) record[line.substr(0, tab)] = line.substr(tab + 1);
        }
    }
    const std::map<std::string, std::string> before = record;
    for (const fs::path& page : pages) {
        const std::string name = page.filename().string();
        const std::string copy = folder + name;
        std::string installed, present;
        if (!read_regular_file(page.string(), installed)) continue;
        struct stat st{};
        const bool exists = ::lstat(copy.c_str(), &st) == 0;
        if (exists && !S_ISREG(st.st_mode)) continue;
        if (exists) {
            const auto it = record.find(name);
            if (it != record.end() && it->second != copy_stamp(st)) continue;  // the user's own now
            if (!read_regular_file(copy, present)) continue;
        }
        if (!exists || present != installed) {
            // The second lstat is needed because the stamp recorded below must be that of the file
            // just written, not of the one it replaced.
            if (!replace_file(copy, installed) || ::lstat(copy.c_str(), &st) != 0) continue;
        }
        // This is also reached when the copy already equals the installed page, so a copy without
        // a record gets one here.
        record[name] = copy_stamp(st);
    }
    if (record == before) return;
    std::string out;
    for (const auto& [name, stamp] : record) out += name + "\t" + stamp + "\n";
    replace_file(folder + kHelpRecord, out);
}

void copy_defaults(const std::string& folder, const std::string& exe) {
    std::error_code ec;
    std::vector<fs::path> pages;
    for (const fs::directory_entry& e : fs::directory_iterator(folder_of(exe), ec)) {
        const fs::path name = e.path().filename();
        if (name == file_of(exe)) continue;
        std::error_code kind;
        // Help pages are set aside because they follow the installed ones, while other entries are
        // copied once. Pages inside sub-folders are not seen here and go with the plain copy.
        if (is_help_page(name) && e.is_regular_file(kind)) {
            pages.push_back(e.path());
            continue;
        }
        std::error_code each;
        // With both options an existing folder is entered and given what it lacks, while existing
        // files stay as they are. Errors land in `each` and are dropped, so an entry that fails to
        // copy does not stop the others.
        fs::copy(e.path(), fs::path(folder) / name, fs::copy_options::recursive | fs::copy_options::skip_existing,
                 each);
    }
    keep_help_pages(folder, pages);
}

}  // namespace

std::string program_name() {
    {
        std::lock_guard lock(g_name_mutex);
        if (!g_name.empty()) return g_name;
    }
    const std::string exe = executable();
    return exe.empty() ? std::string("win32") : file_of(exe);
}

std::string user_program_folder(const std::string& name) {
    const char* data = std::getenv("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored. With HOME set to /home/u and the name "prog", the
    // fallback gives /home/u/.local/share/prog/.
    std::string base = data && data[0] == '/' ? std::string(data) : std::string();
    if (base.empty()) {
        const std::string home = home_folder();
        if (home.empty()) return {};
        base = with_slash(home) + ".local/share";
    }
    return with_slash(base) + name + "/";
}

// `why` may be null and is set on failure. Trouble with the default files or the link is not
// reported: the call succeeds once the folder itself is in order.
bool prepare_user_folder(const std::string& folder, const std::string& exe, bool defaults, std::string* why) {
    std::string ignored;
    if (!why) why = &ignored;
    if (folder.empty() || folder[0] != '/') {
        *why = "no home folder";
        return false;
    }
    const std::string f = with_slash(folder);
    if (!make_private_folder(f, why)) return false;
    if (defaults) copy_defaults(f, exe);
    keep_program_link(f, exe);
    return true;
}

namespace {
std::atomic<bool> g_desktop{false};
}

bool started_from_desktop() { return g_desktop; }

void start_program(const char* name, int& argc, char**& argv, const char* language) {
    // The strings and the pointer array are static because the caller's argv points into them
    // after this function returns.
    static std::vector<std::string> args;
    static std::vector<char*> pointers;
    {
        std::lock_guard lock(g_name_mutex);
        g_name = name && *name ? name : "";
        g_language = language ? language : "";
    }
    load_qt_translation();
    args.assign(argv, argv + argc);
    const bool desktop = args.size() > 1 && args[1] == kDesktopStart;
    if (desktop) args.erase(args.begin() + 1);
    g_desktop = desktop;
    // The end of the options: the arguments after it are paths.
    if (auto end = std::find(args.begin() + (args.empty() ? 0 : 1), args.end(), "--"); end != args.end())
        args.erase(end);

    const std::string exe = executable();
    const bool installed = runs_installed(exe);
    if (desktop || installed) {
        const std::string folder = user_program_folder(program_name());
        std::string why;
        if (prepare_user_folder(folder, exe, installed, &why)) {
            set_program_folder(folder);
            if (desktop) {
                for (std::size_t i = 1; i < args.size(); ++i) {
                    // This has to happen before the chdir below, while relative names still mean
                    // the folder the user started in: "a.txt" given in /home/u/docs becomes
                    // /home/u/docs/a.txt.
                    if (args[i].empty() || args[i][0] == '/') continue;
                    std::error_code ec;
                    const fs::path full = fs::absolute(args[i], ec);
                    if (!ec) args[i] = full.string();
                }
                // start_folder() answers with the folder read when the library was loaded, so
                // chdir alone would not change it. It is told only when chdir worked, which keeps
                // the two in step.
                if (::chdir(folder.c_str()) == 0) set_start_folder(folder);
            }
        } else {
            std::fprintf(stderr, "%s: no folder of its own (%s)\n", program_name().c_str(), why.c_str());
        }
    }

    pointers.clear();
    // The pointers are taken last, since erasing or assigning strings can move their characters.
    // The closing null is not counted in argc.
    for (std::string& a : args) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    argc = static_cast<int>(args.size());
    argv = pointers.data();
}

std::string program_language() {
    std::lock_guard lock(g_name_mutex);
    return g_language;
}

// own_text follows at once. Qt's own texts do not: load_qt_translation is not called here, and it
// keeps a translation it has already loaded.
void set_program_language(const std::string& language) {
    std::lock_guard lock(g_name_mutex);
    g_language = language;
}

bool german_program() {
    std::lock_guard lock(g_name_mutex);
    return g_language == "de";
}

const char* own_text(const char* english, const char* german) { return german_program() ? german : english; }

namespace {

// Writes `text` to standard output: 0 when all of it was written, else 1
// with a line on standard error.
int write_answer(const std::string& option, const char* text) {
    errno = 0;
    // fputs may only fill the buffer, so a full disk can show up as late as the flush; that is why
    // both results count.
    const bool written = std::fputs(text, stdout) >= 0 && std::fflush(stdout) == 0 && !std::ferror(stdout);
    if (!written)
        std::fprintf(stderr, "%s: %s: %s\n", program_name().c_str(), option.c_str(),
                     errno ? std::strerror(errno) : "the text could not be written");
    return written ? 0 : 1;
}

}  // namespace

// Expects argv as it is before start_program, which takes out the desktop mark and the "--" looked
// for here. The first option decides: "--help -x" prints the usage, while "-x --help" ends with
// status 2. `status` is written only when the result is true.
bool answer_command_line(int argc, char** argv, const char* usage, const char* version, int* status) {
    if (!argv) return false;
    for (int i = 1; i < argc && argv[i]; ++i) {
        const std::string arg = argv[i];
        if (arg == "--") return false;
        if (arg.size() < 2 || arg[0] != '-') continue;
        if (i == 1 && arg == kDesktopStart) continue;
        if (arg == "--help" || arg == "--version") {
            *status = write_answer(arg, arg == "--help" ? usage : version);
            return true;
        }
        std::fprintf(stderr, "%s: unknown option %s\n", program_name().c_str(), arg.c_str());
        std::fputs(usage, stderr);
        *status = 2;
        return true;
    }
    return false;
}

bool check_named_path(const std::string& named, const std::string& must_exist) {
    if (named.empty()) return true;
    struct stat st{};
    if (::stat((must_exist.empty() ? named : must_exist).c_str(), &st) == 0) return true;
    // The error is kept first, because program_name() makes calls of its own that may change
    // errno.
    const int error = errno;
    std::fprintf(stderr, "%s: %s: %s\n", program_name().c_str(), named.c_str(), std::strerror(error));
    return false;
}

namespace wm {
void install_dialog_frames();  // window/dialog_frames.cpp
void install_key_watch();      // window/input.cpp
void install_keyboard_owner(); // window/keyboard_owner.cpp
}

void make_qt_application() {
    if (QCoreApplication::instance()) return;
    // QApplication holds on to argc and argv for its whole life, so they and the name behind them
    // are static. The name is fixed here, so start_program must have run before for its name to
    // count.
    static std::string name = program_name();
    static int argc = 1;
    static char* argv[] = {name.data(), nullptr};
    new QApplication(argc, argv);  // lives for the whole process
    QGuiApplication::setDesktopFileName(QString::fromStdString(name));
    load_qt_translation();
    wm::install_dialog_frames();
    wm::install_key_watch();
    wm::install_keyboard_owner();
}

}  // namespace win32
