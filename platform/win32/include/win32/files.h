// Files, folder search, paths, the current folder and drives.
// Paths accept '\' and '/' and are used with '/'; there are no drive letters.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "win32/types.h"

// ---- last error (per thread) ---------------------------------------------
constexpr DWORD ERROR_SUCCESS = 0, ERROR_FILE_NOT_FOUND = 2, ERROR_PATH_NOT_FOUND = 3, ERROR_ACCESS_DENIED = 5,
                ERROR_INVALID_HANDLE = 6, ERROR_NOT_ENOUGH_MEMORY = 8, ERROR_NO_MORE_FILES = 18,
                ERROR_WRITE_FAULT = 29, ERROR_READ_FAULT = 30, ERROR_HANDLE_EOF = 38, ERROR_FILE_EXISTS = 80,
                ERROR_INVALID_PARAMETER = 87, ERROR_DISK_FULL = 112, ERROR_NEGATIVE_SEEK = 131,
                ERROR_ALREADY_EXISTS = 183;
DWORD GetLastError();
void SetLastError(DWORD error);

// ---- 16-bit file calls ---------------------------------------------------------
// HFILE values are the layer's own, never reused; HFILE_ERROR (-1) on failure.
constexpr UINT OF_READ = 0x0000, OF_WRITE = 0x0001, OF_READWRITE = 0x0002, OF_SHARE_COMPAT = 0x0000,
               OF_SHARE_EXCLUSIVE = 0x0010, OF_SHARE_DENY_WRITE = 0x0020, OF_SHARE_DENY_READ = 0x0030,
               OF_SHARE_DENY_NONE = 0x0040, OF_PARSE = 0x0100, OF_DELETE = 0x0200, OF_VERIFY = 0x0400,
               OF_CANCEL = 0x0800, OF_CREATE = 0x1000, OF_PROMPT = 0x2000, OF_EXIST = 0x4000, OF_REOPEN = 0x8000;
// Sharing flags are ignored. Only regular files open (folders and "system"
// entries such as FIFOs and devices fail).
HFILE _lopen(LPCSTR path, int mode);  // OF_READ, OF_WRITE or OF_READWRITE
HFILE _lcreat(LPCSTR path, int attributes);  // create or truncate, read-write; attributes ignored
// OF_CREATE: create or truncate; OF_EXIST: test and close (returns a non-error
// value); OF_DELETE: delete; OF_PARSE: fill `of` only. `of` (may be null)
// gets the full path (cut to its buffer) and the error code.
HFILE OpenFile(LPCSTR path, OFSTRUCT* of, UINT style);
// Bytes read (0 at the end) or HFILE_ERROR as UINT. Reads only what the file
// has: the rest of `buffer` is left as it was.
UINT _lread(HFILE file, LPVOID buffer, UINT bytes);
UINT _hread(HFILE file, LPVOID buffer, LONG bytes);
// Bytes written or HFILE_ERROR as UINT. Writing 0 bytes does nothing (it
// does not truncate).
UINT _lwrite(HFILE file, LPCSTR buffer, UINT bytes);
LONG _hwrite(HFILE file, LPCSTR buffer, LONG bytes);
// origin 0 = start, 1 = current, 2 = end; the new position or HFILE_ERROR.
// Seeking past the end is allowed.
LONG _llseek(HFILE file, LONG offset, int origin);
HFILE _lclose(HFILE file);  // 0, or HFILE_ERROR for an unknown handle

// ---- Win32 file calls ------------------------------------------------------------
constexpr DWORD GENERIC_READ = 0x80000000, GENERIC_WRITE = 0x40000000, FILE_SHARE_READ = 1, FILE_SHARE_WRITE = 2,
                FILE_SHARE_DELETE = 4;
constexpr DWORD CREATE_NEW = 1, CREATE_ALWAYS = 2, OPEN_EXISTING = 3, OPEN_ALWAYS = 4, TRUNCATE_EXISTING = 5;
constexpr DWORD FILE_BEGIN = 0, FILE_CURRENT = 1, FILE_END = 2;
constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFF, INVALID_SET_FILE_POINTER = 0xFFFFFFFF,
                INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;
constexpr DWORD FILE_FLAG_SEQUENTIAL_SCAN = 0x08000000, FILE_FLAG_RANDOM_ACCESS = 0x10000000;
// Share mode, security, flags and template are ignored. INVALID_HANDLE_VALUE
// on failure (CREATE_NEW fails when the file exists: ERROR_FILE_EXISTS).
HANDLE CreateFile(LPCSTR path, DWORD access, DWORD share, SECURITY_ATTRIBUTES* security, DWORD disposition,
                  DWORD flags, HANDLE template_file);
// At the end: TRUE with *got = 0. Short writes are reported through *got.
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytes, LPDWORD got, OVERLAPPED* overlapped);
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD bytes, LPDWORD got, OVERLAPPED* overlapped);
// The low 32 bits of the new position (high half through *high when given),
// or INVALID_SET_FILE_POINTER. Seeking past the end is allowed.
DWORD SetFilePointer(HANDLE file, LONG distance, LONG* high, DWORD method);
DWORD GetFileSize(HANDLE file, LPDWORD high);
BOOL CloseHandle(HANDLE handle);
BOOL DeleteFile(LPCSTR path);  // regular files (and symbolic links) only
DWORD GetFileAttributes(LPCSTR path);  // INVALID_FILE_ATTRIBUTES when absent

namespace win32 {
// CloseHandle hands handles it does not know to these closers in turn (other
// parts of the layer register one for their handle kinds); a closer returns
// true when the handle was its own. File and search handles are small values
// equal to 4 modulo 16; other handle kinds must use other values (pointers).
using HandleCloser = bool (*)(HANDLE);
void add_handle_closer(HandleCloser closer);

// '\' becomes '/'.
std::string native_path(std::string_view path);

// The current folder's absolute path, of any length; empty when the system
// cannot give it.
std::string current_folder();

// A path of any length for the system's *at calls (fstatat, openat,
// unlinkat, mkdirat, renameat, faccessat). One that fits the system's limit
// on one path (PATH_MAX) stays as it is, from AT_FDCWD; a longer one is
// looked up in pieces that fit, each from the folder the one before reached,
// so that the links on its way are followed just as one lookup of the whole
// path would follow them: dir() is the folder so reached, name() the rest.
// Within a WalkScope (below) dir() is the folder of the path as the walks
// reach it there, name() its last part, where that walk is not refused. Not ok() (errno set) when a
// piece could not be looked up.
class AtPath {
public:
    explicit AtPath(std::string_view path);
    ~AtPath();
    AtPath(const AtPath&) = delete;
    AtPath& operator=(const AtPath&) = delete;
    bool ok() const { return ok_; }
    int dir() const { return dir_; }
    const char* name() const { return name_.c_str(); }

private:
    int dir_;
    bool ok_ = true;
    std::string name_;
};
// stat (lstat with `follow` false) of a path of any length; 0, or -1 with
// errno set.
int stat_path(std::string_view path, struct stat& st, bool follow = true);
// Removes the regular file at `path` (of any length), never a link or
// anything else standing there; whether it did.
bool delete_regular_file(std::string_view path);

// Files open through HFILE or HANDLE (for leak checks in tests).
std::size_t open_file_count();

// The open descriptor `fd` as an HFILE or a file HANDLE, for writers that
// write through these calls into a file opened elsewhere; the handle takes
// `fd` (closed with _lclose / CloseHandle). HFILE_ERROR or
// INVALID_HANDLE_VALUE for -1.
HFILE hfile_from_fd(int fd);
HANDLE handle_from_fd(int fd);

// A new, empty file with a unique name (mode 0600) in `folder` (default:
// the temporary folder): make_temp_file("zwischen", ".bmp") gives e.g.
// "/tmp/zwischen-a8Kx2Q.bmp". Empty on failure, and for a folder reached
// through another user's link (HeldFolder). The caller removes it.
std::string make_temp_file(std::string_view stem, std::string_view suffix, std::string_view folder = {});

// A file for a save's intermediate data in `folder` (default: the temporary
// folder), open for reading and writing at the descriptor returned, which
// the caller closes; it has no name (or loses the one it was made with at
// once, on a file system without unnamed files), so it is gone when closed,
// however the process ends. -1 on failure, and for a folder reached through
// another user's link.
int scratch_file(std::string_view stem, std::string_view folder = {});

// The rule for following symbolic links on a file's way, the one the kernel
// applies in sticky folders: a link is followed only when it belongs to the
// user or to root. `out` gets the absolute path with every link on the way
// resolved (the missing part, if any, as spelt); false when a link of another
// user, or a loop, stands on the way.
bool resolve_trusted_path(std::string_view path, std::string& out);
// Whether a link with the status `st` (lstat) may be followed by that rule.
bool link_trusted(const struct stat& st);

// Makes the folder `path` and every missing folder above it with `mode`
// (less the umask). True when it exists as a folder afterwards; false when
// one cannot be made, something else stands in the way, or the way passes a
// link of another user (nothing is made through one).
bool make_folders(std::string_view path, mode_t mode = 0777);

// A folder of the user's own: `path` reached through trusted links only,
// a folder, owned by the user; with `private_only` also closed to everyone
// else (no group or other bits). A missing one is made with mode 0700 when
// `create` is set.
bool own_folder(std::string_view path, bool create, bool private_only);

// Makes the folder `path` current, reached by a HeldFolder walk, so that one
// behind another user's link never becomes current; false (errno set) with
// the current folder unchanged otherwise. The layer's every change of the
// current folder goes this way.
bool change_folder(std::string_view path);

// A folder reached from a path by a walk of descriptors and held open, so
// that what is done in it stays in it whatever happens to the path
// meanwhile. Every part is opened relative to the one before without
// following links; a link on the way is followed only when it belongs to the
// user or to root (resolve_trusted_path's rule). A path given by path_of
// goes on from the folder's descriptor.
class HeldFolder {
public:
    HeldFolder() = default;
    HeldFolder(int fd, std::string name, std::string resolved);  // takes `fd`
    HeldFolder(HeldFolder&& other) noexcept;
    HeldFolder& operator=(HeldFolder&& other) noexcept;
    HeldFolder(const HeldFolder&) = delete;
    HeldFolder& operator=(const HeldFolder&) = delete;
    ~HeldFolder();

    // The folder `path`; with `create` every missing folder on the way is
    // made (mkdirat, `mode` less the umask) and must then be a folder of the
    // user's, not a link. Not ok(), errno set, when refused.
    static HeldFolder folder(std::string_view path, bool create = false, mode_t mode = 0777);
    // The folder holding the file `path`, whose name there is name() (a
    // trusted link at the file followed to the file it names); the file
    // itself may be missing.
    static HeldFolder parent_of(std::string_view path, bool create = false, mode_t mode = 0777);
    // The folder `path`, or where a part of it is missing or no folder, the
    // last folder the walk reached before that part; resolved() is the
    // whole path with the links on the way resolved and what was not reached
    // as spelt. Not ok() when a link of another user (or a loop) stands on
    // the way.
    static HeldFolder nearest(std::string_view path);

    bool ok() const { return fd_ >= 0; }
    int fd() const { return fd_; }  // O_PATH; for the *at calls
    const std::string& name() const { return name_; }
    const std::string& resolved() const;  // the path as walked, for messages
    // "/proc/self/fd/N/name": a path to `name` in this folder through its
    // descriptor, for writers that open files by path; valid while held.
    std::string path_of(std::string_view name) const;
    // "/proc/self/fd/N": the folder itself by that road; empty when not ok().
    std::string path() const;
    // The regular file `name` in this folder opened as open_for_reading
    // does, a link there not followed; -1 when refused. `flags` other than
    // O_RDONLY (0) open it for writing: O_CREAT makes a missing one (0666
    // less the umask), O_TRUNC empties it once it is known to be a regular
    // file.
    int open_file(std::string_view name, int flags = 0) const;
    // Hands the descriptor over; the caller closes it.
    int release();

private:
    int fd_ = -1;
    std::string name_;
    // Of a walk through a held folder's descriptor, asked of the system
    // only when wanted.
    mutable std::string resolved_;
    mutable bool pending_ = false;
};

// The folders that walks reached while a WalkScope over them was alive, each
// held open under the path it was reached by (as spelt, made absolute), for
// a run of opens in a few folders: a fill, a batch, a catalogue. The owner
// may keep them from one scope to the next (a fill done tick by tick);
// clear() lets them go.
class HeldFolders {
public:
    HeldFolders() = default;
    HeldFolders(const HeldFolders&) = delete;
    HeldFolders& operator=(const HeldFolders&) = delete;
    ~HeldFolders();
    void clear();
    std::size_t size() const { return entries_.size(); }
    // Lets go every folder that its path no longer reaches by the system's
    // own lookup (moved away, removed, another folder or a link elsewhere
    // put in its place); how many. A scope over kept folders does this first.
    std::size_t let_go_moved();

private:
    friend struct WalkScopeAccess;
    struct Entry {
        std::string key;       // "/a/b": the folder's path as spelt
        int fd = -1;           // O_PATH
        std::string resolved;  // the path as walked
    };
    std::vector<Entry> entries_;  // the oldest first
};

// While alive on its thread, every walk (the reads, writes and folders of
// this layer that go through HeldFolder) of a path inside a folder of its
// HeldFolders goes on from that folder's descriptor instead of walking its
// way from the root again, and a folder a walk reaches is kept there. So the
// way to a folder is walked once, by the rule of HeldFolder; a folder on
// that way swapped afterwards, for a link of another user's say, leads no
// open elsewhere: the opens stay in the folder that was reached, and in one
// removed meanwhile nothing opens. Folders kept from one scope to the next
// serve the next only while their paths still reach them
// (HeldFolders::let_go_moved): a scope is one piece of work (a tick of a
// fill, one file of a batch) done in the folders its paths name as it
// begins. Scopes nest; the innermost keeps what is reached. Not to be moved
// to another thread.
class WalkScope {
public:
    WalkScope();                                  // with folders of its own
    explicit WalkScope(HeldFolders& folders);     // kept by the caller
    ~WalkScope();
    WalkScope(const WalkScope&) = delete;
    WalkScope& operator=(const WalkScope&) = delete;
    // Whether a kept folder was let go as its path no longer reached it:
    // what was read through it before is not what that path names now.
    bool moved() const { return moved_; }

private:
    friend struct WalkScopeAccess;
    HeldFolders own_;
    HeldFolders* folders_;
    WalkScope* outer_;
    bool moved_ = false;
};

// A regular file as its descriptor showed it when it was opened: which file
// (device and inode), its size and its modification time.
struct FileIdentity {
    std::uint64_t device = 0, inode = 0;
    std::int64_t size = 0, mtime_sec = 0, mtime_nsec = 0;
    bool operator==(const FileIdentity&) const = default;
};
FileIdentity identity_of(const struct stat& st);

// While alive on its thread, notes every regular file the layer opens there
// for reading, as its descriptor showed it then: the files a reader really
// read, whatever their paths name by now. Records nest; the innermost notes.
class ReadRecord {
public:
    ReadRecord();
    ~ReadRecord();
    ReadRecord(const ReadRecord&) = delete;
    ReadRecord& operator=(const ReadRecord&) = delete;
    const std::vector<FileIdentity>& files() const { return files_; }

private:
    friend struct ReadNotes;
    std::vector<FileIdentity> files_;
    ReadRecord* outer_;
};

// The user's own folder for locks and sockets (ends with '/'):
// $XDG_RUNTIME_DIR when it is a private folder of the user, else
// "runtime-<uid>" in the temporary folder, made with mode 0700 and used only
// while it is a private folder of the user. Empty when neither can be had.
std::string runtime_folder();

// The regular file at `path` opened for reading, reached by a HeldFolder
// walk: a link on the way, the file's own included, is followed only when it
// belongs to the user or to root, and one swapped in at the file's name
// after the walk is not followed (-1, errno EACCES or ELOOP). Never waits on
// the file: a FIFO, device, socket, folder or dangling link is refused as a
// missing file (-1, errno ENOENT or EISDIR). The descriptor blocks again for
// reads. Every reader of the layer opens its files this way.
int open_for_reading(const std::string& path);

// The same as a stdio stream ("rb"); null when refused.
std::FILE* fopen_for_reading(const std::string& path);

// At most `max` bytes from the start of the regular file at `path` (opened as
// open_for_reading does); `size`, when given, gets the file's whole size.
// False when it is no regular file or a read fails.
bool read_regular_file(const std::string& path, std::string& out, std::uint64_t max = UINT64_MAX,
                       std::uint64_t* size = nullptr);
// The same from the descriptor `fd` (closed afterwards; -1 fails).
bool read_whole(int fd, std::string& out, std::uint64_t max = UINT64_MAX, std::uint64_t* size = nullptr);

// A file that replaces `target` once it is complete: a fresh temporary file
// in the target's folder, through a symbolic link in the folder of the file
// it names, as far as resolve_trusted_path follows it. It has no name until
// commit where the file system allows unnamed files (so a save killed at
// any moment leaves nothing); elsewhere it is named (mode 0600, hidden:
// "." + name + ".XXXXXX.~tmp" + suffix) from the start. While it is open it
// is locked as a live save's; the first one in a folder in each process
// removes what saves killed before commit left there (the user's own
// regular files of such names that no live save holds). Everything is written through the
// descriptor it opened, never by the file's name. `commit` gives it the
// target's permission bits when the target is the user's own (less
// set-user-id, set-group-id and sticky), else those of any new file (0666
// less the umask), through that descriptor, names it, and renames it over
// the target within the folder it was made in, provided the temporary name
// still is that file; a file never committed, or one whose commit fails, is
// removed, so the old file stays as it was. Refused (ok() false, nothing
// made) when something other than a regular file stands at the target, a
// link of another user stands on its way, or the target is a file the user
// may not write (may_replace, errno EACCES).
class ReplacementFile {
public:
    explicit ReplacementFile(const std::string& target, std::string_view suffix = {});
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;
    ~ReplacementFile();

    bool ok() const { return dir_fd_ >= 0; }
    const std::string& target() const { return target_; }  // links resolved
    int fd() const { return fd_; }                         // open for writing until commit, or -1
    // Writes all of `data` through the descriptor; false once anything failed.
    bool write(const void* data, std::size_t size);
    // A descriptor of its own on the temporary file, for a writer that closes
    // what it is given (fdopen, say, or an HFILE/HANDLE); -1 on failure.
    // The caller closes it; commit goes on through fd().
    int dup_fd();
    // `durable`: written out to the disk before the rename.
    bool commit(bool durable = false);
    void discard();

private:
    std::string target_, name_, suffix_, temp_name_;  // temp_name_ empty while unnamed
    int fd_ = -1, dir_fd_ = -1;
    bool failed_ = false;
};

// Whether a save may replace the existing file `st`: the user may write the
// file itself, by its permission bits for the user's class (owner, group,
// others). Root, whom the kernel lets write anything, is held by the owner's
// bit of its own files and by a file without any write bit, as a read-only
// file is respected by every save.
bool may_replace(const struct stat& st);

// Whether a ReplacementFile for `target` would be made now (nothing is
// made): for writers that check before they begin.
bool can_replace(const std::string& target);

// Writes `data` to a unique temporary file beside `path` and renames it over
// `path` once complete and on the disk, so a failed write never destroys the
// old file. Keeps an existing file's permissions; refuses as ReplacementFile
// does.
bool replace_file(const std::string& path, std::string_view data);
}  // namespace win32

// The temporary folder (ending with '/'); its length, or the size needed.
DWORD GetTempPath(DWORD size, LPSTR buffer);

// ---- search -----------------------------------------------------------------------
// The folder part of the pattern is literal; '*' and '?' work in the last
// component, case-insensitively (see wildcard_match). Entries come in
// case-insensitive name order, without "." and "..".
// Attributes: DIRECTORY for folders; HIDDEN when the name starts with '.';
// READONLY when the owner cannot write; ARCHIVE for regular files; SYSTEM for
// everything else (FIFOs, sockets, devices, dangling links, and links to
// folders, which are not followed) - such entries must never be opened.
HANDLE FindFirstFile(LPCSTR pattern, WIN32_FIND_DATA* data);
BOOL FindNextFile(HANDLE find, WIN32_FIND_DATA* data);  // FALSE + ERROR_NO_MORE_FILES at the end
BOOL FindClose(HANDLE find);
inline HANDLE FindFirstFileA(LPCSTR pattern, WIN32_FIND_DATA* data) { return FindFirstFile(pattern, data); }
inline BOOL FindNextFileA(HANDLE find, WIN32_FIND_DATA* data) { return FindNextFile(find, data); }

namespace win32 {
struct FindEntry {
    std::string name;  // as spelt on disk
    bool is_dir = false;
    std::uint64_t size = 0;
    DWORD attributes = 0;
    std::int64_t mtime = 0;  // seconds since 1970
    std::int64_t created = 0, accessed = 0;  // from the file-time service (win32/filetime.h)
};
// The one search helper behind FindFirstFile and the class libraries' searches.
std::vector<FindEntry> find_files(std::string_view pattern);

// Windows-style match of one name: '*' any run, '?' one character, ASCII
// case ignored; trailing blanks and dots of pattern and name are ignored;
// a pattern ending in ".*" also matches the name without it ("*.*" matches
// every name, "abc.*" matches "abc"); a pattern ending in '.' matches only
// names with no more dots than the pattern spells ("*." = names without a dot).
bool wildcard_match(std::string_view pattern, std::string_view name);

// ASCII-only case-insensitive comparison (<0, 0, >0).
int compare_no_case(std::string_view a, std::string_view b);
}  // namespace win32

// ---- paths -------------------------------------------------------------------------
constexpr int _MAX_PATH = 4096, _MAX_DRIVE = 3, _MAX_DIR = 4096, _MAX_FNAME = 256, _MAX_EXT = 256;
// drive: "X:" only when the second character is ':' (else empty); dir: up to
// and including the last '/' or '\' (written with '/'); fname; ext: from the
// last '.' of the name, dot kept. Any output may be null. The plain forms
// assume buffers of _MAX_DRIVE, _MAX_DIR, _MAX_FNAME and _MAX_EXT bytes; the
// _s forms take sizes and return ERANGE (all outputs empty) instead of cutting.
void _splitpath(const char* path, char* drive, char* dir, char* fname, char* ext);
int _splitpath_s(const char* path, char* drive, std::size_t drive_size, char* dir, std::size_t dir_size, char* fname,
                 std::size_t fname_size, char* ext, std::size_t ext_size);
// Joins the parts: ':' after a drive letter, '/' after the folder when it has
// no separator at its end, '.' before an extension that lacks one. Any part
// may be null or empty. _makepath assumes `out` holds _MAX_PATH bytes.
void _makepath(char* out, const char* drive, const char* dir, const char* fname, const char* ext);
int _makepath_s(char* out, std::size_t size, const char* drive, const char* dir, const char* fname, const char* ext);

namespace win32 {
struct SplitPath {
    std::string drive, dir, fname, ext;
};
SplitPath split_path(std::string_view path);
std::string make_path(std::string_view drive, std::string_view dir, std::string_view fname, std::string_view ext);
}  // namespace win32

// ---- current folder and drives ---------------------------------------------------------
// There is one drive: _getdrive() is 3 ("C") and _chdrive accepts only it.
char* _getcwd(char* buffer, int size);  // null when it does not fit
int _chdir(const char* path);           // 0 or -1
int _mkdir(const char* path);           // 0 or -1 (mode 0777 before umask)
int _getdrive();
int _chdrive(int drive);
DWORD GetCurrentDirectory(DWORD size, LPSTR buffer);  // length, or the size needed when it does not fit
BOOL SetCurrentDirectory(LPCSTR path);

constexpr UINT DRIVE_UNKNOWN = 0, DRIVE_NO_ROOT_DIR = 1, DRIVE_REMOVABLE = 2, DRIVE_FIXED = 3, DRIVE_REMOTE = 4,
               DRIVE_CDROM = 5, DRIVE_RAMDISK = 6;
// Kind of the file system holding `root` (any path; null = current folder),
// through the drive service.
UINT GetDriveType(LPCSTR root);
inline UINT GetDriveTypeA(LPCSTR root) { return GetDriveType(root); }
// The label of the file system holding `root` (empty when it has none) and
// its type (fs_name, e.g. "vfat"); the other outputs may be null. FALSE when
// `root` does not exist.
BOOL GetVolumeInformation(LPCSTR root, LPSTR name, DWORD name_size, LPDWORD serial, LPDWORD max_component,
                          LPDWORD flags, LPSTR fs_name, DWORD fs_name_size);

namespace win32 {
// A mounted file system as the mount table lists it.
struct Volume {
    std::string mount_point;  // "/media/anna/FOTOS"; empty for "no volume"
    std::string root;         // the folder of the file system mounted there ("/" unless a bind mount)
    std::string fs_type;      // "ext4", "vfat", "iso9660", "nfs4" ...
    std::string source;       // "/dev/sdb1", "server:/export"
    std::string device;       // "major:minor"
    std::string label;        // empty when it has none
    UINT drive_type = DRIVE_UNKNOWN;  // iso9660/udf CDROM; network REMOTE; removable medium REMOVABLE; else FIXED
};
// Where the mount table comes from [tests replace it]. The built-in one reads
// /proc/self/mountinfo, labels from /dev/disk/by-label and removability from
// /sys/dev/block.
class MountService {
public:
    virtual ~MountService() = default;
    virtual std::string mountinfo() = 0;                         // text in the form of /proc/self/mountinfo
    virtual std::string label(const std::string& source) = 0;    // the label of a device, empty when none
    virtual bool removable(const std::string& device) = 0;       // "major:minor" holds a removable medium
};
MountService* set_mount_service(MountService* service);
MountService* mount_service();
// Every mount in table order (a later mount on the same point hides an earlier one).
std::vector<Volume> mounted_volumes();
std::vector<Volume> volumes_from_mountinfo(std::string_view mountinfo);
// The mount that holds `path` (absolute, taken as it is spelt); a Volume
// without mount point when none does.
Volume volume_of(std::string_view path);
// The volumes a drive list offers besides "/": devices and network shares
// mounted as a whole (no bind mounts of folders), visible (not mounted over),
// outside the system's own folders (/proc, /sys, /dev, /run except
// /run/media, /snap, /boot).
std::vector<Volume> drive_volumes();

// Replaceable drive oracle [tests]. The built-in one takes the type and the
// label of volume_of(path). A path that does not exist is judged by its
// nearest existing folder.
class DriveService {
public:
    virtual ~DriveService() = default;
    virtual UINT drive_type(const std::string& path) = 0;
    virtual std::string volume_name(const std::string& path) = 0;
};
DriveService* set_drive_service(DriveService* service);
DriveService* drive_service();

// The built-in rule over a mountinfo text: the drive type of `path` (an
// absolute, resolved path) given the mount table `mountinfo` (removability
// and labels still come from the mount service).
UINT drive_type_from_mountinfo(std::string_view mountinfo, std::string_view path);
}  // namespace win32
