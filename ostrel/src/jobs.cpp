// The jobs menu: job files of a folder tree as menu entries and popups.
#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <windows.h>

#include "ostrel/ostrel.h"

#if __has_include("win32/menu.h")
#include "win32/menu.h"

#if __has_include("owl/menu.h")
#include "owl/menu.h"
#define OSTREL_HAVE_TMENU 1
#endif


namespace fs = std::filesystem;

namespace {

char fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Case-insensitive (ASCII letters folded), ties broken by byte order.
bool name_less(const std::string& a, const std::string& b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char x = static_cast<unsigned char>(fold(a[i])), y = static_cast<unsigned char>(fold(b[i]));
        if (x != y) return x < y;
    }
    if (a.size() != b.size()) return a.size() < b.size();
    return a < b;
}

// The name without its last extension when that extension reads "job" in
// any case; empty otherwise.
std::string job_name(const std::string& file) {
    const std::size_t dot = file.rfind('.');
    if (dot == std::string::npos || file.size() - dot - 1 != 3) return {};
    const std::string ext = file.substr(dot + 1);
    if (fold(ext[0]) != 'j' || fold(ext[1]) != 'o' || fold(ext[2]) != 'b') return {};
    return file.substr(0, dot);
}

struct Entry {
    std::string name;
    bool folder;
};

std::vector<Entry> list_folder(const std::string& folder) {
    std::vector<Entry> entries;
    std::error_code ec;
    fs::directory_iterator it(folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.') continue;  // hidden, and "." and ".."
        std::error_code sec;
        const fs::file_status link = it->symlink_status(sec);
        if (sec) continue;
        if (fs::is_directory(link)) {
            entries.push_back({name, true});
            continue;
        }
        if (fs::is_symlink(link)) {  // a link to a file counts; a link to a folder is not followed
            const fs::file_status target = it->status(sec);
            if (!sec && fs::is_regular_file(target)) entries.push_back({name, false});
            continue;
        }
        if (fs::is_regular_file(link)) entries.push_back({name, false});
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return name_less(a.name, b.name); });
    return entries;
}

// Appends the job files of `folder` to `menu` and its sub-folders as popups;
// returns the number of job files added.
int walk(const std::string& folder, HMENU menu, int first_id, std::vector<TJobMenu*>& records) {
    int added = 0;
    for (const Entry& e : list_folder(folder)) {
        if (e.folder) {
            HMENU popup = CreatePopupMenu();
            if (!popup) continue;
            const int n = walk(folder + "/" + e.name, popup, first_id, records);
            if (n > 0 && AppendMenu(menu, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(popup), e.name.c_str())) {
                added += n;
            } else {
                if (n > 0) {  // the popup could not be appended: take its records back out
                    for (int i = 0; i < n; ++i) {
                        delete records.back();
                        records.pop_back();
                    }
                }
                DestroyMenu(popup);
            }
            continue;
        }
        const std::string name = job_name(e.name);
        if (name.empty()) continue;
        TJobMenu* r = new TJobMenu(name.c_str(), first_id + static_cast<int>(records.size()));
        r->folder = folder;
        records.push_back(r);
        AppendMenu(menu, MF_STRING, static_cast<UINT_PTR>(static_cast<UINT>(r->id)), r->name.c_str());
        ++added;
    }
    return added;
}

std::string joined_folder(const char* base, const char* sub) {
    std::string path = std::string(base ? base : "") + (sub ? sub : "");
    std::string out;
    for (char c : path)
        if (!(c == '/' && !out.empty() && out.back() == '/')) out.push_back(c);
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}

}  // namespace

TJobMenu::TJobMenu(const char* n, int i) : name(n ? n : ""), id(i) {}

TJobMenu** jobs_laden(TJobMenu** old, char* base, char* sub, HMENU menu, int first_id, int* count) {
    if (count && *count != 0) kill_jobs(old, menu, *count);
    std::vector<TJobMenu*> records;
    const std::string top = joined_folder(base, sub);
    if (menu && !top.empty()) walk(top, menu, first_id, records);
    TJobMenu** array = new TJobMenu*[records.size()];
    std::copy(records.begin(), records.end(), array);
    if (count) *count = static_cast<int>(records.size());
    return array;
}

void kill_jobs(TJobMenu** records, HMENU menu, int count) {
    if (!records) return;
    if (menu) {
        for (int i = count - 1; i >= 0; --i)
            if (records[i]) DeleteMenu(menu, static_cast<UINT>(records[i]->id), MF_BYCOMMAND);
        // The owner's three items stay; every popup after them goes, with its nested popups.
        while (GetMenuItemCount(menu) > 3 && GetSubMenu(menu, 3)) DeleteMenu(menu, 3, MF_BYPOSITION);
    }
    for (int i = count - 1; i >= 0; --i) {
        delete records[i];
        records[i] = nullptr;
    }
}

#ifdef OSTREL_HAVE_TMENU
TJobMenu** jobs_laden(TJobMenu** old, char* base, char* sub, TMenu* menu, int first_id, int* count) {
    return jobs_laden(old, base, sub, menu ? menu->GetHandle() : HMENU(nullptr), first_id, count);
}
void kill_jobs(TJobMenu** records, TMenu* menu, int count) {
    kill_jobs(records, menu ? menu->GetHandle() : HMENU(nullptr), count);
}
#endif

#endif  // win32/menu.h
