/*
 * Checks the Win32 calls for paths, the current folder and drives against a file system with
 * slashes and a mount table. Splitting and joining work on strings alone, while the current folder
 * test moves the whole process into a temporary folder and has to move it back. Drive types and
 * labels are tested on mount tables given as text, on fakes that stand in for the system's answers
 * while they are in scope, and on the table of the running process. That last table differs
 * between machines, so little is demanded of it.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "testkit/environment.h"
#include "win32/files.h"

// The extension starts at the last dot of the last path component, so "archiv.tar.bz2" splits into
// "archiv.tar" and ".bz2", and ".profile" is all extension with an empty name. The drive keeps its
// colon and the folder its closing separator, with backslashes turned into slashes.
TEST(SplitPath, Table) {
    struct Case {
        const char* path;
        const char* drive;
        const char* dir;
        const char* fname;
        const char* ext;
    } cases[] = {
        {"/home/anna/Bilder/foto.jpg", "", "/home/anna/Bilder/", "foto", ".jpg"},
        {"foto.jpg", "", "", "foto", ".jpg"},
        {"/tmp/archiv.tar.bz2", "", "/tmp/", "archiv.tar", ".bz2"},
        {"/tmp/ohne", "", "/tmp/", "ohne", ""},
        {"/tmp/ordner.d/ohne", "", "/tmp/ordner.d/", "ohne", ""},  // a dot in the folder is no extension
        {"/tmp/", "", "/tmp/", "", ""},
        {"C:\\Bilder\\A.BMP", "C:", "/Bilder/", "A", ".BMP"},
        {"D:TESKARD.INI", "D:", "", "TESKARD", ".INI"},
        {"rel\\mixed/name.ext", "", "rel/mixed/", "name", ".ext"},
        {".profile", "", "", "", ".profile"},
        {"name.", "", "", "name", "."},
        {"", "", "", "", ""},
    };
    for (const Case& c : cases) {
        // _splitpath is told no sizes, so each buffer must have the full _MAX length for its part.
        char drive[_MAX_DRIVE], dir[_MAX_DIR], fname[_MAX_FNAME], ext[_MAX_EXT];
        _splitpath(c.path, drive, dir, fname, ext);
        EXPECT_STREQ(drive, c.drive) << c.path;
        EXPECT_STREQ(dir, c.dir) << c.path;
        EXPECT_STREQ(fname, c.fname) << c.path;
        EXPECT_STREQ(ext, c.ext) << c.path;
    }
}

TEST(SplitPath, NullOutputsAndTooSmallBuffers) {
    char fname[_MAX_FNAME];
    // Each output may be null when the caller does not want that part.
    _splitpath("/a/b/c.txt", nullptr, nullptr, fname, nullptr);
    EXPECT_STREQ(fname, "c");
    // Both buffers start with text in them, so that emptying them can be seen. "langer" needs 7
    // bytes with its NUL and small has 4; dir would have held "/a/b/" but is emptied as well.
    char small[4] = "xyz", dir[_MAX_DIR] = "keep";
    EXPECT_EQ(_splitpath_s("/a/b/langer.txt", nullptr, 0, dir, sizeof dir, small, sizeof small, nullptr, 0), ERANGE);
    EXPECT_STREQ(small, "");  // no silent cut: everything empty
    EXPECT_STREQ(dir, "");
    // The folder part is 5002 characters long, more than the _MAX_DIR buffer takes.
    std::string long_dir = "/" + std::string(5000, 'd') + "/";
    EXPECT_EQ(_splitpath_s((long_dir + "x.y").c_str(), nullptr, 0, dir, sizeof dir, nullptr, 0, nullptr, 0), ERANGE);
    win32::SplitPath s = win32::split_path(long_dir + "x.y");  // the string form has no limit
    EXPECT_EQ(s.dir, long_dir);
}

// A missing separator, a missing dot and the colon of a drive are added, and a null part counts as
// an empty one. "C:" with no folder stays "C:a", since a slash put in there would turn a name
// relative to the drive into an absolute one.
TEST(MakePath, TableAndRoundTrip) {
    struct Case {
        const char *drive, *dir, *fname, *ext, *want;
    } cases[] = {
        {"", "/home/anna/", "foto", ".jpg", "/home/anna/foto.jpg"},
        {nullptr, "/home/anna", "foto", "jpg", "/home/anna/foto.jpg"},  // separator and dot added
        {"", "", "foto", "", "foto"},
        {"C", "\\Bilder\\", "a", "bmp", "C:/Bilder/a.bmp"},
        {"C:", nullptr, "a", nullptr, "C:a"},
        {nullptr, nullptr, nullptr, nullptr, ""},
    };
    for (const Case& c : cases) {
        char out[_MAX_PATH];
        _makepath(out, c.drive, c.dir, c.fname, c.ext);
        EXPECT_STREQ(out, c.want);
    }
    // These paths use forward slashes throughout, so splitting and joining gives back the same
    // string; a backslash would return as a slash. "/x/.hidden" travels as an empty name with an
    // extension, and "/" as a folder alone.
    for (const char* p : {"/a/b/c.d", "/x/.hidden", "rel/name", "/tmp/a.b.c", "/"}) {
        char drive[_MAX_DRIVE], dir[_MAX_DIR], fname[_MAX_FNAME], ext[_MAX_EXT], out[_MAX_PATH];
        _splitpath(p, drive, dir, fname, ext);
        _makepath(out, drive, dir, fname, ext);
        EXPECT_STREQ(out, p);
    }
    // "/abc/d" needs 7 bytes with its NUL. As with splitting, a result that does not fit leaves an
    // empty string, not a shortened one.
    char tiny[5];
    EXPECT_EQ(_makepath_s(tiny, sizeof tiny, nullptr, "/abc/", "d", nullptr), ERANGE);
    EXPECT_STREQ(tiny, "");
}

TEST(CurrentFolder, GetSetAndDrive) {
    // The current folder belongs to the whole process, so the old one is kept here and restored in
    // the last line for the tests that follow.
    char old[PATH_MAX];
    ASSERT_TRUE(getcwd(old, sizeof old));
    testkit::TempFolder tmp;
    // The temporary folder's path ends in a slash, which is dropped here.
    std::string target = tmp.path().substr(0, tmp.path().size() - 1);
    EXPECT_TRUE(SetCurrentDirectory(tmp.path().c_str()));
    char buf[PATH_MAX];
    char real[PATH_MAX];
    // The temporary folder may be reached through a symbolic link, while the current folder is
    // reported with links resolved. Comparing with tmp.path() itself could then fail.
    ASSERT_TRUE(realpath(target.c_str(), real));
    // On success the result is the length without the NUL; when the buffer is too small it is the
    // size needed, NUL included. For a path of 20 characters that is 20 here and 21 two checks
    // below.
    EXPECT_EQ(GetCurrentDirectory(sizeof buf, buf), std::strlen(real));
    EXPECT_STREQ(buf, real);
    EXPECT_EQ(GetCurrentDirectory(3, buf), std::strlen(real) + 1);  // size needed
    EXPECT_STREQ(_getcwd(buf, sizeof buf), real);
    EXPECT_EQ(_getcwd(buf, 3), nullptr);
    // With a null buffer the call allocates one itself, and the caller has to free it.
    char* owned = _getcwd(nullptr, 0);
    EXPECT_STREQ(owned, real);
    std::free(owned);
    // The names from here on are relative, so they only work because the process now stands in the
    // temporary folder.
    EXPECT_EQ(_mkdir("neu"), 0);
    EXPECT_EQ(_mkdir("neu"), -1);
    EXPECT_EQ(_chdir("neu"), 0);
    EXPECT_EQ(_chdir(".."), 0);
    EXPECT_EQ(_chdir("fehlt"), -1);
    EXPECT_FALSE(SetCurrentDirectory("fehlt"));
    // Drives count from 1 for A, so 3 is C. It is the current one, and changing to 4 is refused.
    EXPECT_EQ(_getdrive(), 3);
    EXPECT_EQ(_chdrive(3), 0);
    EXPECT_EQ(_chdrive(4), -1);
    // This has to happen before tmp goes out of scope, or the process would be left standing in a
    // folder that is being cleared away.
    ASSERT_EQ(chdir(old), 0);
}

TEST(Drives, TypeFromMountTable) {
    // The number of fields before the lone dash varies: the /proc line has none after the options,
    // the root line has one and the /tmp line two. The file system type must therefore be found
    // from the dash, not by a fixed position. "\040" stands for a space in the mount point, and
    // the last line has to be passed over without spoiling the others.
    const char* mounts =
        "21 1 0:30 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
        "30 21 0:40 / /proc rw - proc proc rw\n"
        "40 21 11:0 / /media/cdrom ro,relatime - iso9660 /dev/sr0 ro\n"
        "41 21 8:33 / /media/dvd\\040disk ro - udf /dev/sdc1 ro\n"
        "42 21 0:50 / /net/share rw - nfs4 server:/export rw\n"
        "43 21 0:51 / /mnt/smb rw - cifs //srv/x rw\n"
        "44 21 0:52 / /mnt/ssh rw - fuse.sshfs u@h: rw\n"
        "45 21 0:53 / /tmp rw shared:5 master:2 - tmpfs tmpfs rw\n"
        "46 21 0:54 / /media/cdrom rw - ext4 /dev/sdd1 rw\n"  // mounted over the CD
        "garbage line\n";
    struct Case {
        const char* path;
        UINT want;
    } cases[] = {
        {"/", DRIVE_FIXED},
        {"/home/anna", DRIVE_FIXED},
        {"/media/cdrom/bilder", DRIVE_FIXED},  // the later mount hides the CD
        {"/media/dvd disk/x", DRIVE_CDROM},
        {"/media/dvd", DRIVE_FIXED},  // a prefix of a mount point is not under it
        {"/net/share/a", DRIVE_REMOTE},
        {"/mnt/smb", DRIVE_REMOTE},
        {"/mnt/ssh/x", DRIVE_REMOTE},
        {"/tmp/x", DRIVE_FIXED},
    };
    for (const Case& c : cases) EXPECT_EQ(win32::drive_type_from_mountinfo(mounts, c.path), c.want) << c.path;
    // With no entry to match, the answer is unknown rather than a guess at a fixed disk.
    EXPECT_EQ(win32::drive_type_from_mountinfo("", "/"), DRIVE_UNKNOWN);
    // A last line without a line feed still counts, and a table without a root entry still answers
    // for what it lists.
    EXPECT_EQ(win32::drive_type_from_mountinfo("40 21 11:0 / /cd ro - iso9660 /dev/sr0 ro", "/cd/x"), DRIVE_CDROM);
}

namespace {
// A mount point of this process's own table, read here without the layer:
// the root where it is one, else the first listed (a chroot's root is a
// folder of some mount outside it, which the table leaves out). Empty when
// the table cannot be read.
std::string listed_mount_point() {
    std::ifstream in("/proc/self/mountinfo");
    std::string line, first;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string id, parent, dev, root, point;
        // The mount point is the fifth field; a line with fewer is skipped.
        if (!(fields >> id >> parent >> dev >> root >> point)) continue;
        std::string plain;
        for (std::size_t i = 0; i < point.size(); ++i) {
            // A backslash is followed by three octal digits: "\040" is 32, a space. The check on
            // the length makes sure all three are there, and i moves on by 3 here and by 1 in the
            // loop, past all four characters.
            if (point[i] == '\\' && i + 3 < point.size()) {
                plain += static_cast<char>(std::stoi(point.substr(i + 1, 3), nullptr, 8));
                i += 3;
            } else {
                plain += point[i];
            }
        }
        if (plain == "/") return plain;
        // The first mount point that can be reached is only remembered, since a later line may
        // still be the root, which is preferred.
        if (first.empty() && access(plain.c_str(), F_OK) == 0) first = plain;
    }
    return first;
}
}  // namespace

TEST(Drives, RealMountTableKnowsItsMounts) {
    std::string point = listed_mount_point();
    if (point.empty()) GTEST_SKIP() << "no readable mount table";
    UINT t = GetDriveType(point.c_str());
    // The type depends on the machine, so the test asks only that a listed mount point is
    // recognised at all.
    EXPECT_NE(t, DRIVE_UNKNOWN) << point;
    EXPECT_NE(t, DRIVE_NO_ROOT_DIR) << point;
}

TEST(Drives, ServiceDecidesTypeAndLabel) {
    testkit::TempFolder tmp;
    testkit::FakeDrives drives;
    char real[PATH_MAX];
    // The fake is given the resolved path, while the calls below use the path as the temporary
    // folder names it. The lookup must therefore resolve links before it compares.
    ASSERT_TRUE(realpath(tmp.path().c_str(), real));
    std::string root = std::string(real) + "/";
    drives.set(root + "cd", DRIVE_CDROM, "FOTOS");
    tmp.write("cd/a.jpg", "");
    EXPECT_EQ(GetDriveType((tmp.path() + "cd/a.jpg").c_str()), DRIVE_CDROM);
    // A path that does not exist is judged by its nearest existing folder.
    EXPECT_EQ(GetDriveType((tmp.path() + "cd/gibt/es/nicht").c_str()), DRIVE_CDROM);
    // The parent of the marked folder has no entry of its own and is not affected by the one below
    // it.
    EXPECT_EQ(GetDriveType(tmp.path().c_str()), DRIVE_FIXED);
    char name[16] = "?";
    DWORD serial = 0;
    EXPECT_TRUE(GetVolumeInformation((tmp.path() + "cd").c_str(), name, sizeof name, &serial, nullptr, nullptr,
                                     nullptr, 0));
    EXPECT_STREQ(name, "FOTOS");
    // Three bytes hold "FO" and the NUL. A label that is too long is cut and the call still
    // succeeds, unlike the path calls, which fail and empty their buffers.
    char cut[3];
    EXPECT_TRUE(GetVolumeInformation((tmp.path() + "cd").c_str(), cut, sizeof cut, nullptr, nullptr, nullptr,
                                     nullptr, 0));
    EXPECT_STREQ(cut, "FO");
    // A volume without a label is no failure: the call succeeds and writes an empty name over the
    // old one.
    EXPECT_TRUE(GetVolumeInformation(tmp.path().c_str(), name, sizeof name, nullptr, nullptr, nullptr, nullptr, 0));
    EXPECT_STREQ(name, "");
    // A missing path fails here, although GetDriveType answers for one by its nearest existing
    // folder.
    EXPECT_FALSE(GetVolumeInformation((tmp.path() + "fehlt").c_str(), name, sizeof name, nullptr, nullptr, nullptr,
                                      nullptr, 0));
}

// ---- mounted volumes ----

namespace {
// The last two lines have a root other than "/", which marks them as folders of a file system
// mounted a second time. The stick appears twice with the same device number, 8:17.
const char* const kSampleMounts =
    "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
    "23 22 0:21 / /proc rw,nosuid - proc proc rw\n"
    "24 22 0:22 / /run rw,nosuid - tmpfs tmpfs rw\n"
    "30 22 8:17 / /media/anna/FOTOS\\040USB rw,nosuid shared:7 - vfat /dev/sdb1 rw,fmask=0022\n"
    "31 22 11:0 / /media/anna/CD ro,nosuid - iso9660 /dev/sr0 ro\n"
    "32 22 0:50 / /net/archiv rw - nfs4 server:/export rw,vers=4.2\n"
    "33 30 8:17 /Bilder /media/anna/FOTOS\\040USB/spiegel rw - vfat /dev/sdb1 rw\n"
    "34 22 8:1 /srv/daten /home/anna/daten rw - ext4 /dev/sda1 rw\n";
}  // namespace

TEST(Mounts, SampleTableGivesVolumesMountPointsAndDriveTypes) {
    testkit::FakeMounts mounts(kSampleMounts);
    mounts.set_label("/dev/sda1", "System");
    mounts.set_label("/dev/sdb1", "FOTOS USB");
    mounts.set_label("/dev/sr0", "URLAUB_2026");
    // The flag goes by device number, so both mounts of 8:17 become removable, while the disk 8:1
    // stays fixed.
    mounts.set_removable("8:17");

    std::vector<win32::Volume> all = win32::mounted_volumes();
    // Volumes come in the order of the table, so all[3] is its fourth line. The size is asserted
    // because the checks below index into the list.
    ASSERT_EQ(all.size(), 8u);
    EXPECT_EQ(all[3].mount_point, "/media/anna/FOTOS USB");
    EXPECT_EQ(all[3].fs_type, "vfat");
    EXPECT_EQ(all[3].source, "/dev/sdb1");
    EXPECT_EQ(all[3].label, "FOTOS USB");
    EXPECT_EQ(all[3].drive_type, DRIVE_REMOVABLE);
    EXPECT_EQ(all[6].root, "/Bilder");
    EXPECT_EQ(all[5].source, "server:/export");

    // What a drive list offers: no root, no system mounts, no bind mounts.
    std::vector<std::string> offered;
    // Of the eight entries the root, /proc and /run drop out, and so do the two whose root is not
    // "/", which leaves three.
    for (const auto& v : win32::drive_volumes()) offered.push_back(v.mount_point);
    EXPECT_EQ(offered, (std::vector<std::string>{"/media/anna/FOTOS USB", "/media/anna/CD", "/net/archiv"}));

    struct Case {
        const char* path;
        const char* mount;
        UINT type;
        const char* label;
    } cases[] = {
        {"/", "/", DRIVE_FIXED, "System"},
        {"/home/anna/bild.bmp", "/", DRIVE_FIXED, "System"},
        {"/media/anna/FOTOS USB/a.jpg", "/media/anna/FOTOS USB", DRIVE_REMOVABLE, "FOTOS USB"},
        {"/media/anna/FOTOS USB/spiegel/b.jpg", "/media/anna/FOTOS USB/spiegel", DRIVE_REMOVABLE, "FOTOS USB"},
        {"/media/anna/FOTOS", "/", DRIVE_FIXED, "System"},  // a prefix of a mount point is not under it
        {"/media/anna/CD/x.jpg", "/media/anna/CD", DRIVE_CDROM, "URLAUB_2026"},
        {"/net/archiv/2026/y.jpg", "/net/archiv", DRIVE_REMOTE, ""},
        {"/home/anna/daten/z.tif", "/home/anna/daten", DRIVE_FIXED, "System"},
        {"/proc/self", "/proc", DRIVE_FIXED, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        win32::Volume v = win32::volume_of(c.path);
        EXPECT_EQ(v.mount_point, c.mount);
        EXPECT_EQ(v.drive_type, c.type);
        EXPECT_EQ(v.label, c.label);
        // The lookup on bare text has to agree with volume_of, including the removable type, which
        // is not written in the table but comes from the fake.
        EXPECT_EQ(win32::drive_type_from_mountinfo(kSampleMounts, c.path), c.type);
    }

    // The Win32 calls read the same table.
    EXPECT_EQ(GetDriveType("/"), DRIVE_FIXED);
    char label[32] = "?", fs[16] = "?";
    EXPECT_TRUE(GetVolumeInformation("/", label, sizeof label, nullptr, nullptr, nullptr, fs, sizeof fs));
    EXPECT_STREQ(label, "System");
    EXPECT_STREQ(fs, "ext4");
    // The table is replaced while the fake is in use, and the next call must already see it, so an
    // answer kept from before would fail. Labels belong to the device and outlast the change:
    // /dev/sr0 still has its own.
    mounts.set_mountinfo("31 1 11:0 / / ro - iso9660 /dev/sr0 ro\n");
    EXPECT_EQ(GetDriveType("/"), DRIVE_CDROM);
    EXPECT_TRUE(GetVolumeInformation("/", label, sizeof label, nullptr, nullptr, nullptr, fs, sizeof fs));
    EXPECT_STREQ(label, "URLAUB_2026");
    EXPECT_STREQ(fs, "iso9660");
    mounts.set_mountinfo("");
    EXPECT_EQ(GetDriveType("/"), DRIVE_UNKNOWN);
    EXPECT_TRUE(win32::volume_of("/x").mount_point.empty());
}

TEST(Mounts, RealTableHoldsItsMounts) {
    std::string point = listed_mount_point();
    if (point.empty()) GTEST_SKIP() << "no readable mount table";
    std::vector<win32::Volume> all = win32::mounted_volumes();
    ASSERT_FALSE(all.empty());
    // Asked about a mount point itself, the lookup must return that mount and not the one above
    // it.
    EXPECT_EQ(win32::volume_of(point).mount_point, point);
}
