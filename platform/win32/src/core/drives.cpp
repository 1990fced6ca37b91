// The mount table: volumes with their types and labels, drive types and
// volume information from it.
#include <dirent.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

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

// Answers drive questions from the kernel's mount table. The table's text is parsed into Volume
// entries, the entry holding a path is picked by its mount point, and only then are drive type and
// label looked up in sysfs and /dev/disk/by-label. Two replaceable services stand in between: one
// supplies the mount text, labels and removable flags, the other answers for whole drives. Each is
// an atomic pointer, and null selects the built-in object. The Windows calls at the end resolve
// links in the path first, since matching compares plain path text.
std::atomic<DriveService*> g_drive{nullptr};

// Mount points escape blanks, tabs, newlines and '\' as octal (\040).
std::string unescape(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // The first digit stops at 3 so that the value fits a byte. "\040" gives 0*64 + 4*8 + 0 =
        // 32, a blank; a backslash without three such digits after it is copied as it stands.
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
    // The root needs its own case: in "/home" the character after the one-byte mount is 'h', not
    // '/'.
    if (mount == "/") return true;
    // The match must end at a whole path part: "/media/a" holds "/media/a" and "/media/a/x" but
    // not "/media/ab".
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
        // The first of the two files that yields a number decides; when neither does, the device
        // counts as not removable.
        if (f >> v) return v == 1;
    }
    return false;
}

// udev's names in /dev/disk/by-label escape bytes as \xNN.
std::string unescape_hex(std::string_view s) {
    std::string out;
    auto hex = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (std::size_t i = 0; i < s.size(); ++i) {
        // The -1 from hex() marks a non-digit, so a malformed escape stays literal. "\x20" gives
        // 2*16 + 0 = 32, a blank.
        if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] == 'x' && hex(s[i + 2]) >= 0 && hex(s[i + 3]) >= 0) {
            out += static_cast<char>(hex(s[i + 2]) * 16 + hex(s[i + 3]));
            i += 3;
        } else {
            out += s[i];
        }
    }
    return out;
}

class SystemMounts final : public MountService {
public:
    std::string mountinfo() override {
        std::ifstream f("/proc/self/mountinfo");
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }
    std::string label(const std::string& source) override {
        // Sources that are not device paths, such as a network share or "tmpfs", have no entry to
        // look for.
        if (source.rfind("/dev/", 0) != 0) return {};
        char want[PATH_MAX];
        if (!::realpath(source.c_str(), want)) return {};
        const std::string folder = "/dev/disk/by-label/";
        std::string found;
        if (DIR* dir = ::opendir(folder.c_str())) {
            while (dirent* e = ::readdir(dir)) {
                char got[PATH_MAX];
                // Entries here are links to device nodes, so both sides are compared after
                // realpath; a source that is itself a link, as under /dev/mapper, still matches.
                if (e->d_name[0] != '.' && ::realpath((folder + e->d_name).c_str(), got) && std::strcmp(got, want) == 0) {
                    found = unescape_hex(e->d_name);
                    break;
                }
            }
            ::closedir(dir);
        }
        return found;
    }
    bool removable(const std::string& device) override {
        // Major number 0 belongs to mounts without a block device, so sysfs is not asked about
        // them.
        return device.rfind("0:", 0) != 0 && removable_device(device);
    }
};
SystemMounts g_system_mounts;
std::atomic<MountService*> g_mounts{nullptr};

// Null means no replacement is set. The pointer is not owned here, so a service must outlive the
// calls that use it.
MountService& mounts() {
    MountService* m = g_mounts.load();
    return m ? *m : g_system_mounts;
}

// The drive type and label, which ask the system (only for the mounts wanted).
Volume completed(Volume v) {
    // The file system type is tested before the device, so a disc stays DRIVE_CDROM even when its
    // drive reports itself removable.
    if (v.fs_type == "iso9660" || v.fs_type == "udf") v.drive_type = DRIVE_CDROM;
    else if (is_network(v.fs_type)) v.drive_type = DRIVE_REMOTE;
    else if (mounts().removable(v.device)) v.drive_type = DRIVE_REMOVABLE;
    else v.drive_type = DRIVE_FIXED;
    v.label = mounts().label(v.source);
    return v;
}

// Folders of the system's own mounts, never offered as drives.
bool system_folder(const std::string& mount) {
    for (const char* f : {"/proc", "/sys", "/dev", "/run", "/snap", "/boot"})
        if (under(mount, f)) return !under(mount, "/run/media");
    return false;
}

// The longest mount point holding the path wins: for "/media/usb/a", "/media/usb" beats "/". The
// result points into `volumes` and is null when nothing matches.
const Volume* holding(const std::vector<Volume>& volumes, std::string_view path) {
    const Volume* best = nullptr;
    // Later mounts over the same point hide earlier ones, so >= wins.
    for (const Volume& v : volumes)
        if (under(path, v.mount_point) && (!best || v.mount_point.size() >= best->mount_point.size())) best = &v;
    return best;
}

// `root` made absolute, with the links on its way resolved as the layer's
// walk follows them, in one walk part by part (what does not exist kept as
// spelt); as spelt where another user's link stands on the way.
std::string resolved(const char* root) {
    const std::string p = detail::absolute_path(root && *root ? root : ".");
    std::string out;
    return resolve_trusted_path(p, out) ? out : p;
}

// The type of the file system holding `path`, for a path below no mount of
// the process's table: a changed root (a build root entered with chroot)
// lists only what was mounted inside it, not the file system it stands on.
UINT unlisted_drive_type(const std::string& path) {
    const HeldFolder held = HeldFolder::nearest(path);
    struct statfs s {};
    if (!held.ok() || ::fstatfs(held.fd(), &s) != 0) return DRIVE_NO_ROOT_DIR;
    // The cast keeps values with the top bit set comparable where f_type is a signed 32-bit word.
    switch (static_cast<unsigned long>(s.f_type)) {
    case 0x9660:      // ISO 9660
    case 0x15013346:  // UDF
        return DRIVE_CDROM;
    case 0x6969:      // NFS
    case 0x517B:      // SMB
    case 0xFF534D42:  // CIFS
    case 0xFE534D42:  // SMB2
        return DRIVE_REMOTE;
    default:
        return DRIVE_FIXED;
    }
}

class RealDrives final : public DriveService {
public:
    UINT drive_type(const std::string& path) override {
        const Volume v = volume_of(path);
        // The fallback asks the real file system, so it is used only with the built-in mount
        // service; a replacement's table is taken as complete.
        return v.mount_point.empty() && !mount_service() ? unlisted_drive_type(path) : v.drive_type;
    }
    std::string volume_name(const std::string& path) override { return volume_of(path).label; }
};
RealDrives g_real_drives;

DriveService& drives() {
    DriveService* d = g_drive.load();
    return d ? *d : g_real_drives;
}

}  // namespace

// Returns the service set before, so that a caller can put it back.
DriveService* set_drive_service(DriveService* s) { return g_drive.exchange(s); }
DriveService* drive_service() { return g_drive.load(); }
MountService* set_mount_service(MountService* s) { return g_mounts.exchange(s); }
MountService* mount_service() { return g_mounts.load(); }

namespace {
// The table's entries without drive types and labels.
std::vector<Volume> parse_mountinfo(std::string_view mountinfo) {
    std::vector<Volume> out;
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
        // The number of optional fields varies, so the "-" is searched for from index 6. In "36 35
        // 8:1 / /mnt/usb rw - vfat /dev/sdb1 rw" it is field 6, the type field 7 and the source
        // field 8.
        std::size_t dash = 6;
        while (dash < fields.size() && fields[dash] != "-") ++dash;
        if (dash + 1 >= fields.size()) continue;
        Volume v;
        v.device = std::string(fields[2]);
        // Unescaped only after the split, or a blank in a name would break one field into two.
        v.root = unescape(fields[3]);
        v.mount_point = unescape(fields[4]);
        v.fs_type = std::string(fields[dash + 1]);
        v.source = dash + 2 < fields.size() ? unescape(fields[dash + 2]) : std::string();
        out.push_back(std::move(v));
    }
    return out;
}

Volume holding_volume(std::string_view mountinfo, std::string_view path) {
    std::vector<Volume> all = parse_mountinfo(mountinfo);
    const Volume* v = holding(all, path);
    // Only the matching entry is completed, which spares the sysfs and label lookups for the rest;
    // no match gives a default Volume.
    return v ? completed(*v) : Volume{};
}
}  // namespace

std::vector<Volume> volumes_from_mountinfo(std::string_view mountinfo) {
    std::vector<Volume> out = parse_mountinfo(mountinfo);
    for (Volume& v : out) v = completed(std::move(v));
    return out;
}

std::vector<Volume> mounted_volumes() { return volumes_from_mountinfo(mounts().mountinfo()); }

Volume volume_of(std::string_view path) { return holding_volume(mounts().mountinfo(), path); }

std::vector<Volume> drive_volumes() {
    std::vector<Volume> all = mounted_volumes(), out;
    for (std::size_t i = 0; i < all.size(); ++i) {
        const Volume& v = all[i];
        bool hidden = false;
        // A later entry on the same mount point covers this one, even when that later entry is
        // itself not offered as a drive.
        for (std::size_t j = i + 1; j < all.size() && !hidden; ++j) hidden = all[j].mount_point == v.mount_point;
        bool real = v.source.rfind("/dev/", 0) == 0 || v.drive_type == DRIVE_REMOTE;
        // A root other than "/" means that only a subfolder of the file system is mounted, as with
        // a bind mount.
        if (hidden || !real || v.root != "/" || v.mount_point == "/" || system_folder(v.mount_point)) continue;
        out.push_back(v);
    }
    return out;
}

UINT drive_type_from_mountinfo(std::string_view mountinfo, std::string_view path) {
    return holding_volume(mountinfo, path).drive_type;
}

}  // namespace win32

UINT GetDriveType(LPCSTR root) { return win32::drives().drive_type(win32::resolved(root)); }

BOOL GetVolumeInformation(LPCSTR root, LPSTR name, DWORD name_size, LPDWORD serial, LPDWORD max_component,
                          LPDWORD flags, LPSTR fs_name, DWORD fs_name_size) {
    std::string p = win32::detail::absolute_path(root && *root ? root : ".");
    struct stat st {};
    // Checked first, so that a missing path fails with its own error before any output is written.
    if (win32::stat_path(p, st) != 0) {
        win32::detail::set_error_from_errno(errno);
        return FALSE;
    }
    const std::string path = win32::resolved(p.c_str());
    std::string label = win32::drives().volume_name(path);
    if (name && name_size) {
        // One byte is kept for the NUL: with name_size 8, "BACKUPDISK" is cut to the 7 characters
        // "BACKUPD".
        std::size_t n = std::min<std::size_t>(label.size(), name_size - 1);
        label.copy(name, n);
        name[n] = '\0';
    }
    if (serial) *serial = static_cast<DWORD>(st.st_dev);
    if (max_component) *max_component = 255;
    if (flags) *flags = 0x3;  // case-sensitive, case-preserving names
    if (fs_name && fs_name_size) {
        // Read from the mount table even when a drive service is set, as that service supplies
        // only the label here; empty when no mount holds the path.
        std::string fs = win32::volume_of(path).fs_type;
        std::size_t n = std::min<std::size_t>(fs.size(), fs_name_size - 1);
        fs.copy(fs_name, n);
        fs_name[n] = '\0';
    }
    return TRUE;
}
