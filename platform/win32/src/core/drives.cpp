// Drive types from the mount table, volume labels from the file system.
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <QStorageInfo>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <algorithm>
#include <fstream>
#include <sstream>

#include "file_table.h"
#include "win32/files.h"

namespace win32 {
namespace {

std::atomic<DriveService*> g_drive{nullptr};

// Mount points escape blanks, tabs, newlines and '\' as octal (\040).
std::string unescape(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '3' && s[i + 2] >= '0' && s[i + 2] <= '7' && s[i + 3] >= '0' &&
            s[i + 3] <= '7') {
            out += static_cast<char>((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0'));
            i += 3;
        } else {
            out += s[i];
        }
    }
    return out;
}

bool under(std::string_view path, std::string_view mount) {
    if (mount == "/") return true;
    return path.substr(0, mount.size()) == mount && (path.size() == mount.size() || path[mount.size()] == '/');
}

bool is_network(const std::string& fs) {
    static const char* const kinds[] = {"nfs", "nfs4", "cifs", "smb3", "smbfs", "ncpfs", "afs", "9p",
                                        "ceph", "glusterfs", "fuse.sshfs", "sshfs", "fuse.davfs", "davfs",
                                        "fuse.rclone", "fuse.glusterfs"};
    for (const char* k : kinds)
        if (fs == k) return true;
    return false;
}

bool removable_device(const std::string& majmin) {
    // A partition's own folder has no "removable"; its disk's folder does.
    for (const char* rel : {"/removable", "/../removable"}) {
        std::ifstream f("/sys/dev/block/" + majmin + rel);
        int v = 0;
        if (f >> v) return v == 1;
    }
    return false;
}

std::string resolved_existing(const char* root) {
    std::string p = detail::absolute_path(root && *root ? root : ".");
    for (;;) {
        char buf[PATH_MAX];
        if (::realpath(p.c_str(), buf)) return buf;
        while (p.size() > 1 && p.back() == '/') p.pop_back();
        auto slash = p.rfind('/');
        if (slash == std::string::npos) return "/";
        p = slash == 0 ? "/" : p.substr(0, slash);
    }
}

class RealDrives final : public DriveService {
public:
    UINT drive_type(const std::string& path) override {
        std::ifstream f("/proc/self/mountinfo");
        std::stringstream ss;
        ss << f.rdbuf();
        return drive_type_from_mountinfo(ss.str(), path);
    }
    std::string volume_name(const std::string& path) override {
        QStorageInfo info(QString::fromStdString(path));
        return info.isValid() ? info.name().toStdString() : std::string();
    }
};
RealDrives g_real_drives;

DriveService& drives() {
    DriveService* d = g_drive.load();
    return d ? *d : g_real_drives;
}

}  // namespace

DriveService* set_drive_service(DriveService* s) { return g_drive.exchange(s); }
DriveService* drive_service() { return g_drive.load(); }

UINT drive_type_from_mountinfo(std::string_view mountinfo, std::string_view path) {
    std::string best_mount, best_fs, best_dev;
    bool found = false;
    std::size_t pos = 0;
    while (pos < mountinfo.size()) {
        auto eol = mountinfo.find('\n', pos);
        std::string_view line = mountinfo.substr(pos, eol == std::string_view::npos ? eol : eol - pos);
        pos = eol == std::string_view::npos ? mountinfo.size() : eol + 1;
        // id parent major:minor root mount-point options [optional...] - fstype source super-options
        std::vector<std::string_view> fields;
        std::size_t i = 0;
        while (i < line.size()) {
            while (i < line.size() && line[i] == ' ') ++i;
            std::size_t j = line.find(' ', i);
            if (j == std::string_view::npos) j = line.size();
            if (j > i) fields.push_back(line.substr(i, j - i));
            i = j;
        }
        if (fields.size() < 7) continue;
        std::size_t dash = 6;
        while (dash < fields.size() && fields[dash] != "-") ++dash;
        if (dash + 1 >= fields.size()) continue;
        std::string mount = unescape(fields[4]);
        // Later mounts over the same point hide earlier ones, so >= wins.
        if (under(path, mount) && (!found || mount.size() >= best_mount.size())) {
            found = true;
            best_mount = mount;
            best_fs = std::string(fields[dash + 1]);
            best_dev = std::string(fields[2]);
        }
    }
    if (!found) return DRIVE_UNKNOWN;
    if (best_fs == "iso9660" || best_fs == "udf") return DRIVE_CDROM;
    if (is_network(best_fs)) return DRIVE_REMOTE;
    if (best_dev.rfind("0:", 0) != 0 && removable_device(best_dev)) return DRIVE_REMOVABLE;
    return DRIVE_FIXED;
}

}  // namespace win32

UINT GetDriveType(LPCSTR root) { return win32::drives().drive_type(win32::resolved_existing(root)); }

BOOL GetVolumeInformation(LPCSTR root, LPSTR name, DWORD name_size, LPDWORD serial, LPDWORD max_component,
                          LPDWORD flags, LPSTR fs_name, DWORD fs_name_size) {
    std::string p = win32::detail::absolute_path(root && *root ? root : ".");
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) {
        win32::detail::set_error_from_errno(errno);
        return FALSE;
    }
    std::string label = win32::drives().volume_name(p);
    if (name && name_size) {
        std::size_t n = std::min<std::size_t>(label.size(), name_size - 1);
        label.copy(name, n);
        name[n] = '\0';
    }
    if (serial) *serial = static_cast<DWORD>(st.st_dev);
    if (max_component) *max_component = 255;
    if (flags) *flags = 0x3;  // case-sensitive, case-preserving names
    if (fs_name && fs_name_size) {
        QStorageInfo info(QString::fromStdString(p));
        std::string fs = info.isValid() ? info.fileSystemType().toStdString() : std::string();
        std::size_t n = std::min<std::size_t>(fs.size(), fs_name_size - 1);
        fs.copy(fs_name, n);
        fs_name[n] = '\0';
    }
    return TRUE;
}
