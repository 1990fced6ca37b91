// Drive types, program icons and the running-copy channel.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

#include <QCoreApplication>

#include "testkit/environment.h"
#include "testkit/hostile_files.h"
#include "vcl/forms.h"
#include "vcl/instance.h"
#include "win32/files.h"
#include "win32/icon.h"
#include "win32/vclcalls.h"

using namespace vcl;

// Checks how a path maps to a drive type, what icon a program file yields, and how copies of one
// program find and question each other. The drive test passes its mount table as text, so it needs
// no real mounts. The instance tests work with real lock and socket files and put the process id
// in the name, which keeps parallel runs apart. There one object acquires the name, and another
// with the same name is refused and asks it questions, which its callbacks answer.
TEST(VclDriveOracle, MountTables) {
    // The fifth field of a row is the mount point, and the word after the lone dash is the file
    // system type. The last row reaches the parser with \040, the kernel's octal escape for a
    // space.
    const char* table =
        "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
        "30 22 11:0 / /media/cdrom ro - iso9660 /dev/sr0 ro\n"
        "31 22 11:1 / /media/dvd ro - udf /dev/sr1 ro\n"
        "32 22 0:50 / /net/share rw - nfs4 server:/export rw\n"
        "33 22 8:17 / /data rw - ext4 /dev/sdb1 rw\n"
        "34 33 11:0 / /data/disc ro - iso9660 /dev/sr0 ro\n"
        "35 22 0:51 / /media/my\\040cd ro - iso9660 /dev/sr2 ro\n";
    // The deepest mount above a path decides: /data/disc/a.jpg lies under /, /data and /data/disc,
    // so iso9660 makes it a CD. Whole path parts must match: /media/cdromX/a falls through to /
    // and is fixed.
    struct Case {
        const char* path;
        UINT type;
    } cases[] = {{"/home/u/Bilder/a.jpg", DRIVE_FIXED}, {"/media/cdrom/x.jpg", DRIVE_CDROM},
                 {"/media/dvd/y", DRIVE_CDROM},        {"/net/share/z.jpg", DRIVE_REMOTE},
                 {"/data/pics/a.jpg", DRIVE_FIXED},    {"/data/disc/a.jpg", DRIVE_CDROM},
                 {"/media/cdromX/a", DRIVE_FIXED},     {"/media/my cd/a.jpg", DRIVE_CDROM}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(win32::drive_type_from_mountinfo(table, c.path), c.type);
    }
}

TEST(VclProgramIcons, AnyOtherProgramGivesTheLayerIcon) {
    HICON i = ExtractIconA(nullptr, "/usr/bin/env", 0);
    ASSERT_TRUE(i);
    win32::IconImage img;
    ASSERT_TRUE(win32::icon_image(i, &img));
    EXPECT_EQ(img.width, 32);
    EXPECT_EQ(img.height, 32);
    DestroyIcon(i);
}

TEST(VclSingleInstance, SecondCopyAsksTheFirst) {
    Application->Initialize();
    testkit::TempFolder tmp;
    String name = "vcltest-" + IntToStr(static_cast<long long>(::getpid()));
    TSingleInstance first(name);
    ASSERT_TRUE(first.Acquire());
    bool minimized = true;
    int restores = 0, forwards = 0;
    first.IsMinimized = [&] { return minimized; };
    first.OnRestore = [&] { ++restores; };
    first.OnBringForward = [&] { ++forwards; };
    TSingleInstance second(name);
    // Both objects live in one process, so the refusal cannot rest on comparing process ids.
    EXPECT_FALSE(second.Acquire());
    // The second copy waits for answers that the first gives from its event loop.
    bool done = false, asked = false, answer = false, restored = false;
    // Asking from the test's own thread would block the very loop that has to answer.
    std::thread t([&] {
        asked = second.AskMinimized(answer);
        restored = second.AskRestore();
        minimized = false;
        // Starts as true, so a call that leaves it untouched fails the test; only a fresh "no"
        // gives true && !false.
        bool m2 = true;
        second.AskMinimized(m2);
        answer = answer && !m2;
        second.AskBringForward();
        done = true;
    });
    while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    t.join();
    EXPECT_TRUE(asked);
    EXPECT_TRUE(answer);
    EXPECT_TRUE(restored);
    EXPECT_EQ(restores, 1);
    EXPECT_EQ(forwards, 1);
}

TEST(VclSingleInstance, AStaleSocketDoesNotBlockANewStart) {
    Application->Initialize();
    String name = "vclstale-" + IntToStr(static_cast<long long>(::getpid()));
    {
        TSingleInstance probe(name);
        // A socket file left behind without a lock holder.
        std::FILE* f = std::fopen(probe.SocketPath().c_str(), "w");
        ASSERT_TRUE(f);
        std::fclose(f);
        bool m = false;
        // Only a plain file lies at the socket path and nobody listens, so the question must fail.
        EXPECT_FALSE(probe.AskMinimized(m, 100));
    }
    TSingleInstance fresh(name);
    EXPECT_TRUE(fresh.Acquire());
}

// In a shared temporary folder without XDG_RUNTIME_DIR, a lock that another
// user made and holds is never taken for a running copy.
TEST(VclSingleInstance, AnotherUsersLockIsNoRunningCopy) {
    if (!testkit::can_act_as_other_user()) GTEST_SKIP() << "needs root to plant another user's files";
    Application->Initialize();
    testkit::TempFolder tmp;
    ASSERT_EQ(::chmod(tmp.path().c_str(), 01777), 0);
    testkit::FolderScope temp(testkit::FolderScope::Temp, tmp.path());
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    // Copied because the pointer from getenv may not survive changes to the environment.
    const std::string kept = old ? old : "";
    ::unsetenv("XDG_RUNTIME_DIR");
    const String name = "vclfremd-" + IntToStr(static_cast<long long>(::getpid()));
    struct Plant {
        const char* what;
        bool folder_theirs;  // the runtime folder itself is another user's
    };
    for (const Plant p : {Plant{"their lock in the user's folder", false}, Plant{"their folder", true}}) {
        SCOPED_TRACE(p.what);
        // Must be the folder the instance falls back to without XDG_RUNTIME_DIR, or the planted
        // lock would go unnoticed.
        const std::string folder = tmp.file("runtime-" + std::to_string(::geteuid()));
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        const std::string lock = folder + "/" + name + ".lock";
        const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::fchown(fd, testkit::kOtherUser, testkit::kOtherUser), 0);
        // This process holds the lock, so only the file's or folder's owner marks it as foreign.
        ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
        if (p.folder_theirs) {
            ASSERT_EQ(::chown(folder.c_str(), testkit::kOtherUser, testkit::kOtherUser), 0);
        }
        {
            TSingleInstance copy(name);
            EXPECT_TRUE(copy.Acquire());
            bool minimized = false;
            EXPECT_FALSE(copy.AskMinimized(minimized, 100));
        }
        ::close(fd);
        ::unlink(lock.c_str());
        // Succeeds only on an empty folder, so the copy must have left nothing in it; the next
        // round's mkdir needs it gone too.
        ASSERT_EQ(::rmdir(folder.c_str()), 0);
    }
    // The user's own folder, made private, serves the next copies as before.
    {
        TSingleInstance first(name), second(name);
        ASSERT_TRUE(first.Acquire());
        EXPECT_FALSE(second.Acquire());
        // The loop removed the folder, so this mode comes from the one Acquire made.
        EXPECT_EQ(testkit::file_mode(tmp.file("runtime-" + std::to_string(::geteuid()))), 0700u);
    }
    if (old) ::setenv("XDG_RUNTIME_DIR", kept.c_str(), 1);
}
