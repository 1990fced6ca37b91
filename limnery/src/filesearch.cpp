/*
 * Decides what a path names by looking at the file system. LookUpPath first asks PatternFolder
 * whether the path is a name pattern and lists its matches; otherwise it checks the path itself
 * and, for a folder, lists the entries. Kind stays Missing unless a step proves something else, so
 * each early return means nothing was found.
 */
#include "filesearch.h"

#include <sys/stat.h>

#include <cctype>

#include "win32/files.h"

namespace limnery {

namespace {

std::string BaseName(const std::string& path) {
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    const auto slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

bool Hidden(const std::string& name) { return !name.empty() && name[0] == '.' && name != "." && name != ".."; }

bool Listable(const win32::FindEntry& e) {
    return e.name != "." && e.name != ".." && !(e.attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
}

}  // namespace

std::string ExtensionOf(const std::string& path) {
    const auto dot = path.rfind('.');
    if (dot == std::string::npos || dot + 1 >= path.size()) return {};
    std::string ext = path.substr(dot + 1);
    for (std::size_t i = 0; i < ext.size() && i < 3; ++i)
        ext[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(ext[i])));
    return ext;
}

std::string PatternFolder(const std::string& path) {
    const auto dot = path.rfind('.');
    const auto slash = path.rfind('/');
    if (dot == std::string::npos || dot == 0 || path[dot - 1] != '*' || (slash != std::string::npos && dot < slash))
        return {};
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

FoundPath LookUpPath(const std::string& path) {
    FoundPath found;
    if (const std::string searched = PatternFolder(path); !searched.empty()) {
        // A bare pattern's matches are bare names.
        const std::string folder = path.find('/') == std::string::npos ? std::string() : searched;
        const std::string pattern = path.substr(folder.size());
        for (const win32::FindEntry& e : win32::find_files(searched + "*"))
            if (Listable(e) && win32::wildcard_match(pattern, e.name)) found.Matches.push_back(folder + e.name);
        if (!found.Matches.empty()) found.Kind = FoundPath::Pattern;
        return found;
    }
    if (Hidden(BaseName(path))) return found;
    struct stat st {};
    if (win32::stat_path(path, st, false) != 0) return found;
    const bool link = S_ISLNK(st.st_mode);
    // The first look does not follow links. A link is looked up again through its target, so a
    // link to a file counts as a file and a dangling one as missing.
    if (link && win32::stat_path(path, st) != 0) return found;
    if (S_ISREG(st.st_mode)) {
        found.Kind = FoundPath::File;
        return found;
    }
    if (!S_ISDIR(st.st_mode) || link) return found;  // system entries, links to folders
    found.Kind = FoundPath::Folder;
    const std::string folder = path.back() == '/' ? path : path + "/";
    for (const win32::FindEntry& e : win32::find_files(folder + "*"))
        if (Listable(e)) found.Matches.push_back(folder + e.name);
    return found;
}

}  // namespace limnery
