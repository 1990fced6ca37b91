// Folder search with Windows-style wildcards, and file attributes.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "file_table.h"
#include "win32/files.h"
#include "win32/filetime.h"

namespace win32 {
namespace {

// Lists the folder entries that match a wildcard mask and works out their Windows attributes.
// find_files splits the pattern at the last slash, reads the folder, keeps the names
// wildcard_match accepts and sorts them. FindFirstFile stores the finished list under a fresh id,
// FindNextFile steps through it and FindClose drops it, so later changes in the folder do not show
// in a running search. One mutex guards the map of searches and the position in each.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string_view strip_trailing(std::string_view s, bool dots) {
    while (!s.empty() && (s.back() == ' ' || (dots && s.back() == '.'))) s.remove_suffix(1);
    return s;
}

// Length of the UTF-8 sequence starting at s[i] (1 for stray bytes).
std::size_t char_len(std::string_view s, std::size_t i) {
    // Continuation bytes have the form 10xxxxxx and belong to the character before them. A
    // two-byte letter gives 2, so a single '?' takes it whole.
    std::size_t n = 1;
    while (i + n < s.size() && (static_cast<unsigned char>(s[i + n]) & 0xC0) == 0x80) ++n;
    return (static_cast<unsigned char>(s[i]) & 0x80) ? n : 1;
}

// '*' and '?' glob with backtracking to the last star; ASCII case ignored.
bool glob(std::string_view p, std::string_view n) {
    std::size_t pi = 0, ni = 0, star = std::string_view::npos, star_n = 0;
    while (ni < n.size()) {
        if (pi < p.size() && p[pi] == '*') {
            star = pi++;
            star_n = ni;
        } else if (pi < p.size() && p[pi] == '?') {
            ++pi;
            ni += char_len(n, ni);
        } else if (pi < p.size() && lower(p[pi]) == lower(n[ni])) {
            ++pi;
            ++ni;
        } else if (star != std::string_view::npos) {
            // On a mismatch the last star takes one more character and the pattern restarts just
            // behind it. For "*.txt" and "a.b.txt" the first dot matches but 'b' is not 't', so
            // the star grows to "a.b" and the rest fits.
            pi = star + 1;
            star_n += char_len(n, star_n);
            ni = star_n;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == '*') ++pi;
    return pi == p.size();
}

DWORD attributes_of(const std::string& name, const struct stat& st, bool via_link) {
    DWORD a = 0;
    // A link to a folder does not count as a folder, so a caller that descends into folders does
    // not follow links in a circle.
    if (S_ISDIR(st.st_mode) && !via_link)
        a |= FILE_ATTRIBUTE_DIRECTORY;
    else if (S_ISREG(st.st_mode))
        a |= FILE_ATTRIBUTE_ARCHIVE;
    else
        a |= FILE_ATTRIBUTE_SYSTEM;  // FIFO, socket, device, or a link to a folder
    if (!name.empty() && name[0] == '.') a |= FILE_ATTRIBUTE_HIDDEN;
    // Only the owner's write bit is looked at: mode 0444 is read-only, whoever runs the program.
    if (!(st.st_mode & S_IWUSR)) a |= FILE_ATTRIBUTE_READONLY;
    return a;
}

}  // namespace

int compare_no_case(std::string_view a, std::string_view b) {
    std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        // Compared as unsigned, so bytes of 0x80 and above sort after ASCII. When one name begins
        // with the other, the shorter comes first.
        auto x = static_cast<unsigned char>(lower(a[i])), y = static_cast<unsigned char>(lower(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool wildcard_match(std::string_view pattern, std::string_view name) {
    name = strip_trailing(name, true);
    pattern = strip_trailing(pattern, false);
    // A final dot in the pattern asks for no further extension: "*." becomes "*" with no dots, so
    // "readme" matches while "a.txt", with one dot, does not.
    if (!pattern.empty() && pattern.back() == '.') {
        pattern = strip_trailing(pattern, true);
        auto dots = [](std::string_view s) { return std::count(s.begin(), s.end(), '.'); };
        if (dots(name) > dots(pattern)) return false;
        return glob(pattern, name);
    }
    if (glob(pattern, name)) return true;
    // A final ".*" also fits names without an extension: "*.*" finds "Makefile" and "read.*" finds
    // "read".
    if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*")
        return glob(pattern.substr(0, pattern.size() - 2), name);
    return false;
}

std::vector<FindEntry> find_files(std::string_view pattern_in) {
    std::vector<FindEntry> out;
    std::string pattern = native_path(pattern_in);
    // "pics\*.bmp" gives the folder "pics/" and the mask "*.bmp". A pattern without a slash
    // searches the current folder, and one that ends in a slash has no mask and finds nothing.
    auto slash = pattern.rfind('/');
    std::string folder = slash == std::string::npos ? std::string(".") : pattern.substr(0, slash + 1);
    std::string mask = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
    if (mask.empty()) return out;
    // The folder is listed through the descriptor a walk reached it by: one
    // behind another user's link lists as missing.
    const HeldFolder held = HeldFolder::folder(folder);
    // closedir also closes the descriptor it was given, so the listing opens its own and leaves
    // the one in `held` alone.
    const int dfd = held.ok() ? ::openat(held.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    DIR* dir = dfd >= 0 ? ::fdopendir(dfd) : nullptr;
    if (!dir) {
        // When fdopendir fails it has not taken the descriptor over, so it is closed here.
        if (dfd >= 0) ::close(dfd);
        return out;
    }
    while (dirent* e = ::readdir(dir)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        if (!wildcard_match(mask, name)) continue;
        struct stat st {};
        // An entry can vanish between being listed and being looked at; it is left out.
        if (::fstatat(dfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        bool via_link = false, own = true;
        if (S_ISLNK(st.st_mode)) {
            // Another user's link is not looked through: like a dangling one
            // it keeps its own (link) mode, a system entry.
            own = link_trusted(st);
            struct stat target {};
            if (own && ::fstatat(dfd, name.c_str(), &target, 0) == 0) {
                st = target;
                via_link = S_ISDIR(target.st_mode);
            }
        }
        FindEntry f;
        f.name = name;
        f.attributes = attributes_of(name, st, via_link);
        f.is_dir = (f.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        f.size = S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0;
        // Fallback times from stat, which has no birth time, so the write time serves for creation
        // as well. They stay in place when the lookup below is skipped or fails.
        FileTimes times{st.st_mtime, st.st_atime, st.st_mtime};
        if (own) detail::file_times_at(dfd, name, detail::absolute_path(folder + name), &times);
        f.mtime = times.write;
        f.created = times.creation;
        f.accessed = times.access;
        out.push_back(std::move(f));
    }
    ::closedir(dir);
    std::sort(out.begin(), out.end(), [](const FindEntry& a, const FindEntry& b) {
        int c = compare_no_case(a.name, b.name);
        // Names that differ only in case compare equal above, so the exact bytes decide: "A.txt"
        // comes before "a.txt", whatever order the folder listed them in.
        return c != 0 ? c < 0 : a.name < b.name;
    });
    return out;
}

}  // namespace win32

namespace {

struct Search {
    std::vector<win32::FindEntry> entries;
    // Index of the entry FindNextFile returns next; FindFirstFile hands out entry 0 itself and
    // sets this to 1.
    std::size_t next = 0;
};
std::mutex g_search_mutex;
std::unordered_map<std::int32_t, std::unique_ptr<Search>> g_searches;

void fill(WIN32_FIND_DATA* d, const win32::FindEntry& e) {
    std::memset(d, 0, sizeof *d);
    d->dwFileAttributes = e.attributes;
    d->ftCreationTime = UnixSecondsToFileTime(e.created);
    d->ftLastAccessTime = UnixSecondsToFileTime(e.accessed);
    d->ftLastWriteTime = UnixSecondsToFileTime(e.mtime);
    d->nFileSizeHigh = static_cast<DWORD>(e.size >> 32);
    d->nFileSizeLow = static_cast<DWORD>(e.size & 0xFFFFFFFF);
    // A longer name is cut; the zeros from the memset end it.
    std::size_t n = std::min(e.name.size(), sizeof d->cFileName - 1);
    e.name.copy(d->cFileName, n);
}

}  // namespace

HANDLE FindFirstFile(LPCSTR pattern, WIN32_FIND_DATA* data) {
    if (!pattern || !data) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    auto s = std::make_unique<Search>();
    s->entries = win32::find_files(pattern);
    if (s->entries.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    fill(data, s->entries[0]);
    s->next = 1;
    // Drawn before the search lock is taken, so the table's mutex and this one are not held
    // together.
    std::int32_t id = win32::detail::unused_id();
    std::lock_guard lock(g_search_mutex);
    g_searches[id] = std::move(s);
    SetLastError(ERROR_SUCCESS);
    return win32::detail::handle_of(id);
}

BOOL FindNextFile(HANDLE find, WIN32_FIND_DATA* data) {
    // Held until the data is filled, as `s` points into the map and a FindClose on another thread
    // would free it.
    std::lock_guard lock(g_search_mutex);
    auto it = g_searches.find(win32::detail::id_of(find));
    if (it == g_searches.end() || !data) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    Search& s = *it->second;
    if (s.next >= s.entries.size()) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    fill(data, s.entries[s.next++]);
    return TRUE;
}

BOOL FindClose(HANDLE find) {
    std::lock_guard lock(g_search_mutex);
    // A foreign handle gives id 0, which is not in the map because ids start at 16, so the result
    // is FALSE.
    return g_searches.erase(win32::detail::id_of(find)) ? TRUE : FALSE;
}

DWORD GetFileAttributes(LPCSTR path) {
    if (!path) return INVALID_FILE_ATTRIBUTES;
    std::string p = win32::native_path(path);
    // A path given directly is followed through links.
    struct stat st {};
    if (win32::stat_path(p, st) != 0) {
        win32::detail::set_error_from_errno(errno);
        return INVALID_FILE_ATTRIBUTES;
    }
    // The last part of the path is needed only for the hidden flag: "/a/.git/" gives ".git", which
    // is hidden. "." and ".." are cleared so that their dot does not count.
    std::string trimmed = p;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    auto slash = trimmed.rfind('/');
    std::string name = slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
    if (name == "." || name == "..") name.clear();
    // Unlike in a folder listing, a link to a folder is reported as a folder here.
    return win32::attributes_of(name, st, false);
}
