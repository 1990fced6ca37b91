// Drive types, program icons and the running-copy channel.
#include <gtest/gtest.h>

#include <thread>

#include <QCoreApplication>

#include "testkit/environment.h"
#include "vcl/forms.h"
#include "vcl/instance.h"
#include "win32/files.h"
#include "win32/icon.h"
#include "win32/vclcalls.h"

using namespace vcl;

TEST(VclDriveOracle, MountTables) {
    const char* table =
        "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
        "30 22 11:0 / /media/cdrom ro - iso9660 /dev/sr0 ro\n"
        "31 22 11:1 / /media/dvd ro - udf /dev/sr1 ro\n"
        "32 22 0:50 / /net/share rw - nfs4 server:/export rw\n"
        "33 22 8:17 / /data rw - ext4 /dev/sdb1 rw\n"
        "34 33 11:0 / /data/disc ro - iso9660 /dev/sr0 ro\n"
        "35 22 0:51 / /media/my\\040cd ro - iso9660 /dev/sr2 ro\n";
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
    EXPECT_FALSE(second.Acquire());
    // The second copy waits for answers that the first gives from its event loop.
    bool done = false, asked = false, answer = false, restored = false;
    std::thread t([&] {
        asked = second.AskMinimized(answer);
        restored = second.AskRestore();
        minimized = false;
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
        EXPECT_FALSE(probe.AskMinimized(m, 100));
    }
    TSingleInstance fresh(name);
    EXPECT_TRUE(fresh.Acquire());
}
