// Saves killed at any moment keep the old file or the new one whole and
// leave nothing behind once a later save has run; the later save removes
// only what is certainly a killed save's.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "testkit/environment.h"
#include "testkit/hostile_files.h"
#include "testkit/killed_saves.h"
#include "win32/dib.h"
#include "win32/files.h"
#include "win32/profile.h"
#include "win32/registry.h"

namespace {

// One of the two versions a road saves by turns, of `bytes` bytes.
std::string version(int i, std::size_t bytes) {
    std::string text(bytes, static_cast<char>('a' + i % 2));
    text.replace(0, 8, "Fassung" + std::to_string(i % 2));
    return text;
}

win32::DibImage picture(int i) {
    win32::DibImage dib;
    win32::make_dib(&dib, 1600, 1000, 24, 0);
    std::fill(dib.bits.begin(), dib.bits.end(), static_cast<BYTE>(i % 2 ? 0x40 : 0xC0));
    return dib;
}

// The layer's replacing roads, each saving into a folder of its own below
// `base`.
std::vector<testkit::KillRoad> layer_roads(const std::string& base) {
    constexpr std::size_t kBig = 4 << 20, kSetting = 256 << 10;
    const std::string whole = base + "ganz/", ini = base + "ini/", reg = base + "reg/", stream = base + "strom/",
                      bmp = base + "bmp/";
    for (const std::string& f : {whole, ini, reg, stream, bmp}) ::mkdir(f.c_str(), 0700);
    return {
        {"whole-file replacement", whole + "bild.bmp", {{whole, {"bild.bmp"}}},
         [whole](int i) { return win32::replace_file(whole + "bild.bmp", version(i, kBig)); }, kBig},
        {"settings file", ini + "TESKARD.INI", {{ini, {"TESKARD.INI"}}},
         [ini](int i) {
             return WritePrivateProfileString("Liste", "Datei1", version(i, kSetting).c_str(),
                                              (ini + "TESKARD.INI").c_str()) != FALSE;
         },
         kSetting},
        {"registry store", reg + "Dovrel/Quillet.reg", {{reg, {"Dovrel"}}, {reg + "Dovrel/", {"Quillet.reg"}}},
         [reg](int i) {
             testkit::ConfigFolderScope config{reg};
             return win32::registry::write_string("\\Software\\Dovrel\\Quillet", "Text", version(i, kSetting));
         },
         kSetting},
        {"stream on a descriptor of its own", stream + "foto.jpg", {{stream, {"foto.jpg"}}},
         [stream](int i) {
             win32::ReplacementFile f(stream + "foto.jpg", ".jpg");
             std::FILE* out = f.ok() ? ::fdopen(f.dup_fd(), "wb") : nullptr;
             if (!out) return false;
             const std::string text = version(i, kBig);
             bool put = std::fwrite(text.data(), 1, text.size(), out) == text.size();
             put = std::fclose(out) == 0 && put;
             return put && f.commit(true);
         },
         kBig},
        {"BMP writer", bmp + "bild24.bmp", {{bmp, {"bild24.bmp"}}},
         [bmp](int i) { return win32::write_bmp_path(bmp + "bild24.bmp", picture(i)); }, 1600 * 3 * 1000},
    };
}

}  // namespace

TEST(KilledSaves, LeaveTheOldOrTheNewFileAndNothingElse) {
    testkit::TempFolder tmp;
    testkit::expect_roads_leave_nothing(layer_roads(tmp.path()), 8, true, true);
}

TEST(KilledSaves, LeaveTheOldOrTheNewFileAndNothingElseWithoutUnnamedFiles) {
    testkit::NoUnnamedFilesFolder folder;
    if (!folder.available()) GTEST_SKIP() << folder.why();
    testkit::expect_roads_leave_nothing(layer_roads(folder.path()), 8, false, true);
}

namespace {

// What stands in a folder before a save into it, and whether the save's
// sweep may remove it.
struct Entry {
    const char* what;
    const char* name;
    bool goes;
    std::function<void(const std::string& folder, const std::string& name)> make;
};

void own_file(const std::string& folder, const std::string& name) {
    const int fd = ::open((folder + name).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0) << name;
    ASSERT_EQ(::write(fd, "übrig", 6), 6);
    ::close(fd);
}

const Entry kEntries[] = {
    {"a killed save's file", ".bild.bmp.aB3dE9.~tmp", true, own_file},
    {"a killed save's file with a suffix", ".foto.jpg.Zz9Yy8.~tmp.jpg", true, own_file},
    {"a killed save's file of another name", ".limnery-save.Qw12Er.~tmp", true, own_file},
    {"another user's file of that form", ".fremd.bmp.aB3dE9.~tmp", false,
     [](const std::string& f, const std::string& n) {
         own_file(f, n);
         ASSERT_EQ(::chown((f + n).c_str(), testkit::kOtherUser, testkit::kOtherUser), 0);
     }},
    {"a link of that form to a private file", ".link.bmp.aB3dE9.~tmp", false,
     [](const std::string& f, const std::string& n) { ASSERT_EQ(::symlink((f + "privat/geheim").c_str(), (f + n).c_str()), 0); }},
    {"a folder of that form", ".ordner.aB3dE9.~tmp", false,
     [](const std::string& f, const std::string& n) { ASSERT_EQ(::mkdir((f + n).c_str(), 0700), 0); }},
    {"a FIFO of that form", ".fifo.aB3dE9.~tmp", false,
     [](const std::string& f, const std::string& n) { ASSERT_EQ(::mkfifo((f + n).c_str(), 0600), 0); }},
    {"a file of that form with a second name", ".zwei.bmp.aB3dE9.~tmp", false,
     [](const std::string& f, const std::string& n) {
         own_file(f, n);
         ASSERT_EQ(::link((f + n).c_str(), (f + "privat/zweiter").c_str()), 0);
     }},
    {"the former temporary form", ".bild.bmp.aB3dE9", false, own_file},
    {"a user's hidden backup", ".bashrc.backup", false, own_file},
    {"not hidden", "bild.bmp.aB3dE9.~tmp", false, own_file},
    {"five letters", ".bild.bmp.aB3dE.~tmp", false, own_file},
    {"no name before the letters", ".aB3dE9.~tmp", false, own_file},
    {"a sign among the letters", ".bild.bmp.aB3-E9.~tmp", false, own_file},
};

void expect_only_leftovers_go(const std::string& folder) {
    ASSERT_EQ(::mkdir((folder + "privat").c_str(), 0700), 0);
    std::vector<std::string> stays = {"bild.bmp", "privat"};
    for (const Entry& e : kEntries) {
        SCOPED_TRACE(e.what);
        e.make(folder, e.name);
        if (!e.goes) stays.push_back(e.name);
    }
    own_file(folder, "privat/geheim");
    ASSERT_TRUE(win32::replace_file(folder + "bild.bmp", "neu"));
    std::sort(stays.begin(), stays.end());
    EXPECT_EQ(testkit::names_in(folder), stays);
    struct stat st {};
    EXPECT_EQ(::stat((folder + "privat/geheim").c_str(), &st), 0);
    EXPECT_EQ(testkit::names_in(folder + "privat"), (std::vector<std::string>{"geheim", "zweiter"}));
}

}  // namespace

// What a save removes beside it: only the user's own regular files of the
// temporary form with one name, never what a link names, another user's
// file, anything else or a file of another form.
TEST(Leftovers, OnlyTheUsersOwnTemporaryFilesGo) {
    if (!testkit::can_act_as_other_user()) GTEST_SKIP() << "needs root to plant another user's file";
    testkit::TempFolder tmp;
    expect_only_leftovers_go(tmp.path());
}

TEST(Leftovers, OnlyTheUsersOwnTemporaryFilesGoWithoutUnnamedFiles) {
    testkit::NoUnnamedFilesFolder folder;
    if (!folder.available()) GTEST_SKIP() << folder.why();
    expect_only_leftovers_go(folder.path());
}

namespace {

// A save in another process, stopped between its write and its commit
// until told to go on; its result is its exit status.
struct LiveSave {
    pid_t pid = -1;
    int go = -1;
    LiveSave(const std::string& target, const std::string& text) {
        int ready[2], cont[2];
        if (::pipe(ready) != 0 || ::pipe(cont) != 0) return;
        pid = ::fork();
        if (pid == 0) {
            ::close(ready[0]);
            ::close(cont[1]);
            win32::ReplacementFile f(target);
            const bool written = f.ok() && f.write(text.data(), text.size());
            char c = written ? '1' : '0';
            if (::write(ready[1], &c, 1) != 1 || ::read(cont[0], &c, 1) != 1) ::_exit(3);
            ::_exit(written && f.commit(true) ? 0 : 1);
        }
        ::close(ready[1]);
        ::close(cont[0]);
        go = cont[1];
        char c = 0;
        if (::read(ready[0], &c, 1) != 1 || c != '1') pid = -1;
        ::close(ready[0]);
    }
    bool finish() {
        if (pid <= 0) return false;
        const char c = 'g';
        const bool told = ::write(go, &c, 1) == 1;
        ::close(go);
        int status = 0;
        return ::waitpid(pid, &status, 0) == pid && told && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
};

void expect_live_saves_kept(const std::string& folder, bool unnamed) {
    const std::string big(1 << 20, 'x');
    LiveSave other(folder + "anderes.bmp", big);
    ASSERT_GT(other.pid, 0);
    const std::vector<std::string> during = testkit::names_in(folder);
    if (unnamed) {
        EXPECT_EQ(during, std::vector<std::string>{});
    } else {
        ASSERT_EQ(during.size(), 1u);
    }
    // Two saves of this process, into the same folder, while the other waits.
    ASSERT_TRUE(win32::replace_file(folder + "bild.bmp", "neu"));
    ASSERT_TRUE(win32::replace_file(folder + "bild.bmp", "neuer"));
    std::vector<std::string> now = testkit::names_in(folder);
    now.erase(std::remove(now.begin(), now.end(), "bild.bmp"), now.end());
    EXPECT_EQ(now, during) << "the other process's live save lost its file";
    EXPECT_TRUE(other.finish());
    EXPECT_EQ(testkit::names_in(folder), (std::vector<std::string>{"anderes.bmp", "bild.bmp"}));
    std::string bytes;
    EXPECT_TRUE(win32::read_regular_file(folder + "anderes.bmp", bytes));
    EXPECT_EQ(bytes, big);
}

}  // namespace

// Two processes saving into one folder at once: neither's sweep takes the
// other's file while it saves, and the other's commit succeeds.
TEST(Leftovers, ALiveSaveOfAnotherProcessKeepsItsFile) {
    testkit::TempFolder tmp;
    expect_live_saves_kept(tmp.path(), true);
}

TEST(Leftovers, ALiveSaveOfAnotherProcessKeepsItsFileWithoutUnnamedFiles) {
    testkit::NoUnnamedFilesFolder folder;
    if (!folder.available()) GTEST_SKIP() << folder.why();
    expect_live_saves_kept(folder.path(), false);
}

// A name up to the file system's limit saves: the temporary name is cut to fit.
TEST(TempFiles, ATargetWithTheLongestNameSaves) {
    testkit::TempFolder tmp;
    testkit::NoUnnamedFilesFolder fallback;
    std::vector<std::string> folders = {tmp.path()};
    if (fallback.available()) folders.push_back(fallback.path());
    for (const std::string& folder : folders) {
        for (std::size_t length : {240u, 250u, 255u}) {
            SCOPED_TRACE(folder + ", " + std::to_string(length));
            const std::string name = std::string(length - 4, 'n') + ".bmp";
            ASSERT_TRUE(win32::replace_file(folder + name, "lang"));
            EXPECT_EQ(testkit::names_in(folder), std::vector<std::string>{name});
            ::unlink((folder + name).c_str());
        }
    }
}

// Where the file system has no unnamed files, the temporary file is a hidden
// one beside the target from the start, and goes when not committed.
TEST(TempFiles, WithoutUnnamedFilesTheTemporaryFileIsHiddenBesideTheTarget) {
    testkit::NoUnnamedFilesFolder folder;
    if (!folder.available()) GTEST_SKIP() << folder.why();
    const std::string target = folder.path() + "bild.bmp";
    ASSERT_TRUE(win32::replace_file(target, "alt"));
    for (bool commit : {false, true}) {
        SCOPED_TRACE(commit ? "committed" : "dropped");
        win32::ReplacementFile f(target, ".bmp");
        ASSERT_TRUE(f.ok());
        const std::vector<std::string> temps = testkit::names_in(folder.path(), ".bild.bmp.");
        ASSERT_EQ(temps.size(), 1u);
        EXPECT_EQ(temps[0].size(), 25u);
        EXPECT_EQ(temps[0].substr(16), ".~tmp.bmp");
        EXPECT_EQ(testkit::file_mode(folder.path() + temps[0]), 0600u);
        ASSERT_TRUE(f.write("neu", 3));
        if (commit) EXPECT_TRUE(f.commit());
        else f.discard();
        EXPECT_EQ(testkit::names_in(folder.path()), std::vector<std::string>{"bild.bmp"});
    }
    std::string bytes;
    EXPECT_TRUE(win32::read_regular_file(target, bytes));
    EXPECT_EQ(bytes, "neu");
}

// A scratch file has no name from the start, or loses it at once; it is
// gone when closed, and none is made behind another user's link.
TEST(TempFiles, ScratchFilesHaveNoName) {
    testkit::TempFolder tmp;
    testkit::NoUnnamedFilesFolder fallback;
    std::vector<std::string> folders = {tmp.path()};
    if (fallback.available()) folders.push_back(fallback.path());
    for (const std::string& folder : folders) {
        SCOPED_TRACE(folder);
        const int fd = win32::scratch_file("zwischen", folder);
        ASSERT_GE(fd, 0);
        // FUSE keeps a removed file that is open under a hidden name of its own.
        for (const std::string& name : testkit::names_in(folder)) EXPECT_EQ(name.rfind(".fuse_hidden", 0), 0u) << name;
        ASSERT_EQ(::write(fd, "Bild", 4), 4);
        char back[4] = {};
        EXPECT_EQ(::pread(fd, back, 4, 0), 4);
        EXPECT_EQ(std::string(back, 4), "Bild");
        ::close(fd);
        EXPECT_TRUE(testkit::wait_for_fuse_hidden_files(folder));
        EXPECT_EQ(testkit::names_in(folder), std::vector<std::string>{});
    }
    if (testkit::can_act_as_other_user()) {
        ASSERT_EQ(::mkdir(tmp.file("privat").c_str(), 0700), 0);
        testkit::plant_link(tmp.file("privat"), tmp.file("fremd"), testkit::kOtherUser);
        EXPECT_EQ(win32::scratch_file("zwischen", tmp.file("fremd")), -1);
    }
}
