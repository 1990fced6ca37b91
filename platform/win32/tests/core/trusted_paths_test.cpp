// Links on a file's way, folders of the user's own, and readers that never
// wait on a FIFO or read what is no regular file.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "testkit/deep_paths.h"
#include "testkit/environment.h"
#include "testkit/hostile_files.h"
#include "win32/files.h"
#include "win32/profile.h"
#include "win32/registry.h"
#include "win32/services.h"

namespace {

using testkit::kOtherUser;

#define NEED_OTHER_USER() \
    if (!testkit::can_act_as_other_user()) GTEST_SKIP() << "needs root to plant another user's files"

bool write_handle(HANDLE h, const std::string& text) {
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD got = 0;
    const bool put = WriteFile(h, text.data(), DWORD(text.size()), &got, nullptr) && got == text.size();
    return CloseHandle(h) && put;
}

bool write_hfile(HFILE h, const std::string& text) {
    if (h == HFILE_ERROR) return false;
    const bool put = _lwrite(h, text.data(), UINT(text.size())) == text.size();
    return _lclose(h) == 0 && put;
}

// The layer's calls that open a file for writing by its path, each writing
// `text` into `path`; true when every step reports success.
struct WriteCall {
    const char* what;
    bool creates;    // makes a missing file
    bool only_new;   // refuses an existing one
    std::function<bool(const std::string& path, const std::string& text)> write;
};

HANDLE create_file(const std::string& path, DWORD access, DWORD disposition) {
    return CreateFile(path.c_str(), access, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

const WriteCall kWriteCalls[] = {
    {"CreateFile, CREATE_ALWAYS", true, false,
     [](const std::string& p, const std::string& t) { return write_handle(create_file(p, GENERIC_WRITE, CREATE_ALWAYS), t); }},
    {"CreateFile, CREATE_NEW", true, true,
     [](const std::string& p, const std::string& t) { return write_handle(create_file(p, GENERIC_WRITE, CREATE_NEW), t); }},
    {"CreateFile, OPEN_ALWAYS", true, false,
     [](const std::string& p, const std::string& t) {
         return write_handle(create_file(p, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS), t);
     }},
    {"CreateFile, OPEN_EXISTING", false, false,
     [](const std::string& p, const std::string& t) { return write_handle(create_file(p, GENERIC_WRITE, OPEN_EXISTING), t); }},
    {"CreateFile, TRUNCATE_EXISTING", false, false,
     [](const std::string& p, const std::string& t) {
         return write_handle(create_file(p, GENERIC_WRITE, TRUNCATE_EXISTING), t);
     }},
    {"_lcreat", true, false, [](const std::string& p, const std::string& t) { return write_hfile(_lcreat(p.c_str(), 0), t); }},
    {"_lopen(OF_WRITE)", false, false,
     [](const std::string& p, const std::string& t) { return write_hfile(_lopen(p.c_str(), OF_WRITE), t); }},
    {"_lopen(OF_READWRITE)", false, false,
     [](const std::string& p, const std::string& t) { return write_hfile(_lopen(p.c_str(), OF_READWRITE), t); }},
    {"OpenFile(OF_CREATE)", true, false,
     [](const std::string& p, const std::string& t) {
         OFSTRUCT of{};
         return write_hfile(OpenFile(p.c_str(), &of, OF_CREATE), t);
     }},
    {"OpenFile(OF_CREATE | OF_WRITE)", true, false,
     [](const std::string& p, const std::string& t) {
         OFSTRUCT of{};
         return write_hfile(OpenFile(p.c_str(), &of, OF_CREATE | OF_WRITE), t);
     }},
    {"OpenFile(OF_WRITE)", false, false,
     [](const std::string& p, const std::string& t) {
         OFSTRUCT of{};
         return write_hfile(OpenFile(p.c_str(), &of, OF_WRITE), t);
     }},
};

// Each write call through a link in a sticky folder that everyone may
// write, at the file or at its folder, to a private file that exists and to
// one that does not: another user's link is never followed, the user's own
// is.
TEST(TrustedLinks, WriteCallsFollowOnlyTheUsersOwnLinks) {
    NEED_OTHER_USER();
    struct Case {
        const char* what;
        bool theirs;     // the link belongs to another user
        bool as_folder;  // the link stands for the private folder, not for the file
    };
    const Case cases[] = {
        {"another user's link at the file", true, false},
        {"another user's link to the folder", true, true},
        {"the user's own link at the file", false, false},
        {"the user's own link to the folder", false, true},
    };
    const std::string secret = "unberührt", text = "überschrieben, und länger";
    for (const WriteCall& call : kWriteCalls) {
        for (const Case& c : cases) {
            for (const bool existing : {true, false}) {
                SCOPED_TRACE(std::string(call.what) + ", " + c.what + (existing ? ", existing file" : ", missing file"));
                testkit::TempFolder tmp;
                const std::string victim = tmp.write("privat/geheim.txt", secret);
                ASSERT_EQ(chmod(victim.c_str(), 0600), 0);
                ASSERT_EQ(chmod(tmp.file("privat").c_str(), 0700), 0);
                const std::string shared = tmp.file("gemeinsam");
                ASSERT_EQ(mkdir(shared.c_str(), 01777), 0);
                ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
                const std::string name = existing ? "geheim.txt" : "neu.txt";
                const uid_t owner = c.theirs ? kOtherUser : ::geteuid();
                std::string target;
                if (c.as_folder) {
                    testkit::plant_link(tmp.file("privat"), shared + "/ordner", owner);
                    target = shared + "/ordner/" + name;
                } else {
                    testkit::plant_link(tmp.file("privat/" + name), shared + "/" + name, owner);
                    target = shared + "/" + name;
                }
                const bool written = call.write(target, text);
                const bool expected = !c.theirs && (existing ? !call.only_new : call.creates);
                EXPECT_EQ(written, expected);
                EXPECT_EQ(tmp.read("privat/geheim.txt"), existing && expected ? text : secret);
                EXPECT_EQ(testkit::file_mode(victim), 0600u);
                std::vector<std::string> inside{"geheim.txt"};
                if (!existing && expected) {
                    inside.push_back("neu.txt");
                    EXPECT_EQ(tmp.read("privat/neu.txt"), text);
                    EXPECT_EQ(testkit::file_mode(tmp.file("privat/neu.txt")), testkit::new_file_mode());
                }
                EXPECT_EQ(testkit::names_in(tmp.file("privat")), inside);
                EXPECT_EQ(testkit::names_in(shared).size(), 1u);
                EXPECT_EQ(win32::open_file_count(), 0u);
                if (c.theirs) {
                    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
                }
            }
        }
    }
}

// The hostile cases of the replacement road: who owns the link on the way,
// and whether its folder is open to everyone.
TEST(TrustedLinks, AReplacementFollowsOnlyTheUsersOwnLinks) {
    NEED_OTHER_USER();
    struct Case {
        const char* what;
        bool other_owner;    // the link belongs to another user
        bool shared_folder;  // the link lies in a sticky folder that everyone may write
        bool as_folder;      // the link stands for a folder on the way, not for the file
        bool followed;
    };
    const Case cases[] = {
        {"another user's link", true, false, false, false},
        {"another user's link in a shared folder", true, true, false, false},
        {"another user's link to a folder on the way", true, true, true, false},
        {"the user's own link", false, false, false, true},
        {"the user's own link in a shared folder", false, true, false, true},
        {"the user's own link to a folder on the way", false, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testkit::TempFolder tmp;
        const std::string victim = tmp.write("privat/geheim.txt", "unberührt");
        ASSERT_EQ(chmod(victim.c_str(), 0600), 0);
        const std::string shared = tmp.file("gemeinsam");
        ASSERT_EQ(mkdir(shared.c_str(), 0700), 0);
        if (c.shared_folder) {
            ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
        }
        const uid_t owner = c.other_owner ? kOtherUser : ::geteuid();
        std::string target;
        if (c.as_folder) {
            testkit::plant_link(tmp.file("privat"), shared + "/ordner", owner);
            target = shared + "/ordner/geheim.txt";
        } else {
            testkit::plant_link(victim, shared + "/bild.jpg", owner);
            target = shared + "/bild.jpg";
        }
        for (bool whole : {false, true}) {
            bool written = false;
            if (whole) {
                written = win32::replace_file(target, "neu");
            } else {
                win32::ReplacementFile f(target, ".jpg");
                EXPECT_EQ(f.ok(), c.followed);
                written = f.write("neu", 3) && f.commit();
            }
            EXPECT_EQ(written, c.followed);
            EXPECT_EQ(tmp.read("privat/geheim.txt"), c.followed ? "neu" : "unberührt");
            if (c.followed) {
                ASSERT_TRUE(win32::replace_file(victim, "unberührt"));
            }
        }
        // Nothing was left anywhere: no temporary file beside the link or the victim.
        EXPECT_EQ(testkit::names_in(tmp.file("privat")), std::vector<std::string>{"geheim.txt"});
        EXPECT_EQ(testkit::names_in(shared).size(), 1u);
        EXPECT_EQ(testkit::file_mode(victim), 0600u);
    }
}

TEST(TrustedLinks, ResolvingFollowsChainsAndKeepsTheMissingRest) {
    testkit::TempFolder tmp;
    ASSERT_EQ(mkdir(tmp.file("a").c_str(), 0700), 0);
    ASSERT_EQ(symlink("a", tmp.file("b").c_str()), 0);
    ASSERT_EQ(symlink("b/../a/", tmp.file("c").c_str()), 0);
    std::string out;
    ASSERT_TRUE(win32::resolve_trusted_path(tmp.file("c/neu/x.bmp"), out));
    std::string base;
    ASSERT_TRUE(win32::resolve_trusted_path(tmp.path(), base));
    EXPECT_EQ(out, base + "a/neu/x.bmp");
    ASSERT_EQ(symlink("schleife", tmp.file("schleife").c_str()), 0);
    EXPECT_FALSE(win32::resolve_trusted_path(tmp.file("schleife"), out));
}

// A file's name that is the user's link to the root names no file: nothing
// is made in the root for it.
TEST(TrustedLinks, ALinkToTheRootIsNoFileToReplace) {
    testkit::TempFolder tmp;
    ASSERT_EQ(symlink("/", tmp.file("wurzel").c_str()), 0);
    const std::vector<std::string> before = testkit::names_in("/");
    const win32::HeldFolder held = win32::HeldFolder::parent_of(tmp.file("wurzel"));
    EXPECT_FALSE(held.ok());
    EXPECT_EQ(errno, EISDIR);
    win32::ReplacementFile f(tmp.file("wurzel"), ".jpg");
    EXPECT_FALSE(f.ok());
    EXPECT_FALSE(win32::replace_file(tmp.file("wurzel"), "neu"));
    EXPECT_EQ(testkit::names_in("/"), before);
}

TEST(TrustedLinks, FoldersAreNeverMadeThroughAnotherUsersLink) {
    NEED_OTHER_USER();
    testkit::TempFolder tmp;
    ASSERT_EQ(mkdir(tmp.file("privat").c_str(), 0700), 0);
    testkit::plant_link(tmp.file("privat"), tmp.file("fremd"), kOtherUser);
    EXPECT_FALSE(win32::make_folders(tmp.file("fremd/THUMBS")));
    EXPECT_EQ(win32::make_temp_file("zwischen", ".bmp", tmp.file("fremd")), "");
    EXPECT_TRUE(testkit::names_in(tmp.file("privat")).empty());
    ASSERT_EQ(symlink(tmp.file("privat").c_str(), tmp.file("eigen").c_str()), 0);
    EXPECT_TRUE(win32::make_folders(tmp.file("eigen/a/b"), 0700));
    EXPECT_EQ(testkit::file_mode(tmp.file("privat/a/b")), 0700u);
    // A file in the way is no folder.
    tmp.write("datei", "x");
    EXPECT_FALSE(win32::make_folders(tmp.file("datei/x")));
}

TEST(TrustedLinks, OwnFoldersBelongToTheUser) {
    NEED_OTHER_USER();
    testkit::TempFolder tmp;
    const std::string theirs = tmp.file("fremd"), open = tmp.file("offen"), fresh = tmp.file("neu");
    ASSERT_EQ(mkdir(theirs.c_str(), 0700), 0);
    ASSERT_EQ(chown(theirs.c_str(), kOtherUser, kOtherUser), 0);
    ASSERT_EQ(mkdir(open.c_str(), 0755), 0);
    ASSERT_EQ(chmod(open.c_str(), 0755), 0);
    EXPECT_FALSE(win32::own_folder(theirs, true, false));
    EXPECT_TRUE(win32::own_folder(open, false, false));
    EXPECT_FALSE(win32::own_folder(open, false, true));
    EXPECT_FALSE(win32::own_folder(fresh, false, false));
    EXPECT_TRUE(win32::own_folder(fresh, true, true));
    EXPECT_EQ(testkit::file_mode(fresh), 0700u);
    testkit::plant_link(fresh, tmp.file("fremder-verweis"), kOtherUser);
    EXPECT_FALSE(win32::own_folder(tmp.file("fremder-verweis"), true, true));
}

TEST(TrustedLinks, TheRuntimeFolderIsNeverAnotherUsers) {
    NEED_OTHER_USER();
    testkit::TempFolder tmp;
    testkit::FolderScope temp(testkit::FolderScope::Temp, tmp.path());
    const std::string theirs = tmp.file("xdg");
    ASSERT_EQ(mkdir(theirs.c_str(), 0700), 0);
    ASSERT_EQ(chown(theirs.c_str(), kOtherUser, kOtherUser), 0);
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    const std::string kept = old ? old : "";
    setenv("XDG_RUNTIME_DIR", theirs.c_str(), 1);
    const std::string own = tmp.file("runtime-" + std::to_string(::geteuid()) + "/");
    EXPECT_EQ(win32::runtime_folder(), own);
    EXPECT_EQ(testkit::file_mode(own), 0700u);
    // One that another user made in its place is refused, not taken over.
    ASSERT_EQ(rmdir(own.c_str()), 0);
    ASSERT_EQ(mkdir(own.c_str(), 0700), 0);
    ASSERT_EQ(chown(own.c_str(), kOtherUser, kOtherUser), 0);
    EXPECT_EQ(win32::runtime_folder(), "");
    const std::string mine = tmp.file("meins");
    ASSERT_EQ(mkdir(mine.c_str(), 0700), 0);
    setenv("XDG_RUNTIME_DIR", mine.c_str(), 1);
    EXPECT_EQ(win32::runtime_folder(), mine + "/");
    if (old) setenv("XDG_RUNTIME_DIR", kept.c_str(), 1);
    else unsetenv("XDG_RUNTIME_DIR");
}

// What stands where a file is expected is a missing file, read at once.
TEST(RegularReaders, OddFilesReadAsMissingWithoutWaiting) {
    testkit::read_odd_files({"Limnery.opt"}, [](const std::string& path, const std::string&) {
        std::string bytes;
        std::uint64_t size = 7;
        EXPECT_FALSE(win32::read_regular_file(path, bytes, 36, &size));
        EXPECT_TRUE(bytes.empty());
        EXPECT_LT(win32::open_for_reading(path), 0);
        EXPECT_EQ(win32::fopen_for_reading(path), nullptr);
    });
}

TEST(RegularReaders, ReadsAreBoundedByTheLimitAndTheFile) {
    testkit::TempFolder tmp;
    const std::string path = tmp.write("a.bin", "0123456789");
    std::string bytes;
    std::uint64_t size = 0;
    ASSERT_TRUE(win32::read_regular_file(path, bytes, 4, &size));
    EXPECT_EQ(bytes, "0123");
    EXPECT_EQ(size, 10u);
    ASSERT_TRUE(win32::read_regular_file(path, bytes, 0, &size));
    EXPECT_EQ(bytes, "");
    ASSERT_TRUE(win32::read_regular_file(path, bytes));
    EXPECT_EQ(bytes, "0123456789");
    // A sparse file of 2^33 bytes: a bounded read asks for no more.
    const std::string big = tmp.file("gross.bin");
    ASSERT_EQ(truncate(tmp.write("gross.bin", "").c_str(), std::int64_t{1} << 33), 0);
    ASSERT_TRUE(win32::read_regular_file(big, bytes, 36, &size));
    EXPECT_EQ(bytes.size(), 36u);
    EXPECT_EQ(size, std::uint64_t{1} << 33);
}

// Another user exchanges a folder on the way with a link of theirs to a
// private folder of ours while each save road runs: every save lands in the
// folder on the way or fails, and nothing reaches the private folder.
TEST(SwapRaces, NoSaveRoadFollowsAFolderSwappedAfterItsCheck) {
    struct Road {
        const char* what;
        // Saves file number `i` below `way`; true when it reports success,
        // with `written` the path below `way` that must then exist.
        std::function<bool(const std::string& way, int i, std::string& written)> save;
    };
    const Road roads[] = {
        {"whole-file replacement",
         [](const std::string& way, int i, std::string& written) {
             written = "bild" + std::to_string(i) + ".bmp";
             return win32::replace_file(way + written, "BM neu");
         }},
        {"profile write",
         [](const std::string& way, int i, std::string& written) {
             written = "liste" + std::to_string(i) + ".ini";
             return WritePrivateProfileString("Liste", "Datei1", "a.jpg", (way + written).c_str()) != FALSE;
         }},
        {"replacement written through a stream of its own",
         [](const std::string& way, int i, std::string& written) {
             written = "foto" + std::to_string(i) + ".jpg";
             win32::ReplacementFile f(way + written, ".jpg");
             std::FILE* out = f.ok() ? ::fdopen(f.dup_fd(), "wb") : nullptr;
             if (!out) return false;
             std::fputs("JFIF", out);
             return std::fclose(out) == 0 && f.commit();
         }},
        {"folders made on the way, then a file in them",
         [](const std::string& way, int i, std::string& written) {
             const std::string folder = "baum" + std::to_string(i) + "/tief";
             written = folder + "/x.TMB";
             return win32::make_folders(way + folder, 0700) && win32::replace_file(way + written, "TMB");
         }},
        {"temporary file",
         [](const std::string& way, int, std::string& written) {
             const std::string made = win32::make_temp_file("zwischen", ".bmp", way);
             written = made.empty() ? std::string() : made.substr(made.rfind('/') + 1);
             return !made.empty();
         }},
        {"own folder",
         [](const std::string& way, int i, std::string& written) {
             written = "eigen" + std::to_string(i);
             return win32::own_folder(way + written, true, true);
         }},
        {"read of an own file",
         [](const std::string& way, int, std::string& written) {
             // "geheim" lies only in the private folder: it is never read.
             written.clear();
             std::string bytes;
             EXPECT_FALSE(win32::read_regular_file(way + "geheim", bytes)) << "read the private file through the swap";
             return false;
         }},
    };
    std::vector<Road> all(std::begin(roads), std::end(roads));
    for (const WriteCall& call : kWriteCalls) {
        // A call that makes its file writes a new one; the others are given
        // "geheim", which lies only in the private folder: never written.
        all.push_back({call.what, [&call](const std::string& way, int i, std::string& written) {
                           if (!call.creates) {
                               written.clear();
                               EXPECT_FALSE(call.write(way + "geheim", "neu")) << "wrote the private file through the swap";
                               return false;
                           }
                           written = "datei" + std::to_string(i) + ".bin";
                           return call.write(way + written, "neu");
                       }});
    }
    for (const Road& road : all) {
        SCOPED_TRACE(road.what);
        testkit::TempFolder tmp;
        testkit::FolderSwapRace race(tmp.path());
        std::vector<std::string> landed;
        int failed = 0;
        const testkit::RaceRun run = race.run([&](int i) {
            std::string written;
            if (road.save(race.way(), i, written)) landed.push_back(written);
            else ++failed;
        });
        testkit::expect_raced(road.what, run);
        EXPECT_EQ(race.intruders(), std::vector<std::string>{});
        EXPECT_TRUE(race.secret_whole());
        for (const std::string& name : landed) {
            struct stat st {};
            EXPECT_EQ(::lstat((race.way() + name).c_str(), &st), 0) << name << " reported written but missing";
        }
        RecordProperty(road.what, std::to_string(landed.size()) + " written, " + std::to_string(failed) + " refused");
    }
}

// Another user renames links of theirs to a private file of ours over the
// temporary files in a folder of theirs that we may write: 500 saves through
// each writer of the layer, and the private file keeps its content and mode
// and nothing lands beside it.
TEST(LinkRaces, NoWriterFollowsALinkRenamedOverItsTemporaryFile) {
    if (!testkit::can_act_as_other_user()) GTEST_SKIP() << "needs root for the other user's racer";
    struct Road {
        const char* what;
        const char* shared;  // the folder the racer watches, below the base
        // Saves once, below `base`; true when it reports success.
        std::function<bool(const std::string& base, int i)> save;
    };
    auto through = [](const std::string& target, const std::function<bool(win32::ReplacementFile&)>& write) {
        win32::ReplacementFile f(target, ".jpg");
        return f.ok() && write(f) && f.commit();
    };
    const std::string text = "Inhalt der Sicherung";
    const Road roads[] = {
        {"whole-file replacement", "gemeinsam",
         [&](const std::string& base, int) { return win32::replace_file(base + "gemeinsam/bild.bmp", text); }},
        {"settings file", "gemeinsam",
         [](const std::string& base, int i) {
             return WritePrivateProfileString("Liste", "Datei1", ("a" + std::to_string(i) + ".jpg").c_str(),
                                              (base + "gemeinsam/TESKARD.INI").c_str()) != FALSE;
         }},
        {"registry store", "Dovrel",
         [](const std::string&, int i) { return win32::registry::write_integer("\\Software\\Dovrel\\Quillet", "MaxWidth", i); }},
        {"stream on a descriptor of its own", "gemeinsam",
         [&](const std::string& base, int) {
             return through(base + "gemeinsam/foto.jpg", [&](win32::ReplacementFile& f) {
                 std::FILE* out = ::fdopen(f.dup_fd(), "wb");
                 if (!out) return false;
                 const bool put = std::fputs(text.c_str(), out) >= 0;
                 return std::fclose(out) == 0 && put;
             });
         }},
        {"file handle", "gemeinsam",
         [&](const std::string& base, int) {
             return through(base + "gemeinsam/foto.jpg", [&](win32::ReplacementFile& f) {
                 HANDLE h = win32::handle_from_fd(f.dup_fd());
                 DWORD got = 0;
                 const bool put = WriteFile(h, text.data(), DWORD(text.size()), &got, nullptr) && got == text.size();
                 return CloseHandle(h) && put;
             });
         }},
        {"16-bit file handle", "gemeinsam",
         [&](const std::string& base, int) {
             return through(base + "gemeinsam/foto.jpg", [&](win32::ReplacementFile& f) {
                 HFILE h = win32::hfile_from_fd(f.dup_fd());
                 const bool put = _lwrite(h, text.data(), UINT(text.size())) == text.size();
                 return _lclose(h) == 0 && put;
             });
         }},
    };
    std::vector<Road> all(std::begin(roads), std::end(roads));
    for (const WriteCall& call : kWriteCalls) {
        // A write call opens the file itself, so the racer is given the
        // file: a hidden one, made anew before each save.
        all.push_back({call.what, "gemeinsam", [&call, text](const std::string& base, int) {
                           const std::string path = base + "gemeinsam/.ziel";
                           ::unlink(path.c_str());
                           const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
                           if (fd >= 0) ::close(fd);
                           return call.write(path, text);
                       }});
    }
    for (const Road& road : all) {
        SCOPED_TRACE(road.what);
        testkit::TempFolder base;
        testkit::ConfigFolderScope config{base.path()};
        testkit::LinkSwapRace race(base.path(), road.shared);
        testkit::expect_saves_stay_in_the_folder(race, road.what, [&](int i) { return road.save(base.path(), i); });
    }
}

// What a save leaves at a name where an old file stood: a file of the
// user's, with the old file's permission bits only when that was the
// user's own (never set-user-id, set-group-id or sticky), else those of any
// new file.
TEST(SaveModes, ComeFromTheUsersOwnOldFileOnly) {
    NEED_OTHER_USER();
    struct Old {
        const char* what;
        bool exists;
        bool theirs;
        mode_t mode;
        mode_t after;  // 0: that of a new file
    };
    const Old olds[] = {
        {"no old file", false, false, 0, 0},
        {"own 0600", true, false, 0600, 0600},
        {"own 0644", true, false, 0644, 0644},
        {"own 04755", true, false, 04755, 0755},
        {"own 07777", true, false, 07777, 0777},
        {"another user's 0666", true, true, 0666, 0},
        {"another user's 02775", true, true, 02775, 0},
        {"another user's 06777", true, true, 06777, 0},
    };
    struct Road {
        const char* what;
        const char* name;  // the file saved, below the base
        std::function<bool(const std::string& base)> save;
    };
    const Road roads[] = {
        {"whole-file replacement", "bild.bmp",
         [](const std::string& base) { return win32::replace_file(base + "bild.bmp", "BM neu"); }},
        {"replacement written through a stream of its own", "foto.jpg",
         [](const std::string& base) {
             win32::ReplacementFile f(base + "foto.jpg", ".jpg");
             std::FILE* out = f.ok() ? ::fdopen(f.dup_fd(), "wb") : nullptr;
             if (!out) return false;
             std::fputs("JFIF", out);
             return std::fclose(out) == 0 && f.commit();
         }},
        {"settings file", "TESKARD.INI",
         [](const std::string& base) {
             return WritePrivateProfileString("Liste", "Datei1", "a.jpg", (base + "TESKARD.INI").c_str()) != FALSE;
         }},
        {"registry store", "Dovrel/Quillet.reg",
         [](const std::string&) { return win32::registry::write_integer("\\Software\\Dovrel\\Quillet", "MaxWidth", 7); }},
    };
    for (const Road& road : roads) {
        for (const Old& old : olds) {
            SCOPED_TRACE(std::string(road.what) + ", " + old.what);
            testkit::TempFolder tmp;
            testkit::ConfigFolderScope config{tmp.path()};
            const std::string path = tmp.file(road.name);
            if (old.exists) {
                tmp.write(road.name, "");
                const uid_t owner = old.theirs ? kOtherUser : ::geteuid();
                ASSERT_EQ(::chown(path.c_str(), owner, owner), 0);
                ASSERT_EQ(::chmod(path.c_str(), old.mode), 0);
            }
            ASSERT_TRUE(road.save(tmp.path()));
            struct stat st {};
            ASSERT_EQ(::lstat(path.c_str(), &st), 0);
            EXPECT_TRUE(S_ISREG(st.st_mode));
            EXPECT_EQ(st.st_uid, ::geteuid());
            EXPECT_EQ(st.st_mode & 07777, old.after ? old.after : testkit::new_file_mode());
        }
    }
}

// Runs `work` in a child under kOtherUser; its result, false when it could
// not become that user.
bool as_other_user(const std::function<bool()>& work) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        const gid_t g = kOtherUser;
        if (::setgroups(1, &g) != 0 || ::setresgid(g, g, g) != 0 || ::setresuid(kOtherUser, kOtherUser, kOtherUser) != 0)
            ::_exit(2);
        ::_exit(work() ? 0 : 1);
    }
    int status = 0;
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A file the user may not write is not replaced, by the permission bits of
// the user's class, as root and as another user: the save fails and the
// file stays as it was.
TEST(ReadOnlyFiles, AreNotReplaced) {
    NEED_OTHER_USER();
    const uid_t root = 0;
    struct Case {
        const char* what;
        bool as_other;  // the save runs as kOtherUser, else as root
        uid_t owner;
        mode_t mode;
        bool replaced;
    };
    const Case cases[] = {
        {"root, its own read-only file", false, root, 0444, false},
        {"root, its own file", false, root, 0644, true},
        {"root, another user's read-only file", false, kOtherUser, 0444, false},
        {"root, another user's file", false, kOtherUser, 0644, true},
        {"root, a file only its group may write", false, root, 0464, false},
        {"user, its own read-only file", true, kOtherUser, 0444, false},
        {"user, its own file", true, kOtherUser, 0644, true},
        {"user, its own file only its group may write", true, kOtherUser, 0464, false},
        {"user, root's file", true, root, 0644, false},
        {"user, root's file that everyone may write", true, root, 0666, true},
    };
    struct Road {
        const char* what;
        std::function<bool(const std::string& path)> save;
        std::string after;  // the file's content once saved
    };
    const Road roads[] = {
        {"whole-file replacement", [](const std::string& p) { return win32::replace_file(p, "neu"); }, "neu"},
        {"settings file",
         [](const std::string& p) { return WritePrivateProfileString("Liste", "Datei1", "a.jpg", p.c_str()) != FALSE; },
         "[Liste]\r\nDatei1=a.jpg\r\n"},
    };
    for (const Road& road : roads) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(road.what) + ", " + c.what);
            testkit::TempFolder tmp;
            ASSERT_EQ(::chmod(tmp.path().c_str(), 0777), 0);
            const std::string path = tmp.write("alt.ini", "");
            ASSERT_EQ(::chown(path.c_str(), c.owner, c.owner), 0);
            ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
            const bool saved = c.as_other ? as_other_user([&] { return road.save(path); }) : road.save(path);
            EXPECT_EQ(saved, c.replaced);
            EXPECT_EQ(tmp.read("alt.ini"), c.replaced ? road.after : "");
            // A file that was another's is replaced by one with a new file's bits.
            const uid_t saver = c.as_other ? kOtherUser : root;
            EXPECT_EQ(testkit::file_mode(path), c.replaced && c.owner != saver ? testkit::new_file_mode() : c.mode);
            EXPECT_EQ(testkit::names_in(tmp.path()), std::vector<std::string>{"alt.ini"});
        }
    }
}

// What a walk scope does with a folder it holds when the folder's path is
// changed under it: the reads and saves in the scope stay in the folder
// reached first, in a folder removed nothing opens (not even in a new one in
// its place), and after the scope the path is walked again by the rule of
// links.
TEST(WalkScopes, KeepTheFolderReachedWhateverHappensToItsPath) {
    NEED_OTHER_USER();
    struct Case {
        const char* what;
        // Changes "bilder" (holding "a.txt", "b.txt" and "unter/c.txt") while
        // the scope holds it; "privat" holds the same names.
        std::function<void(const testkit::TempFolder& tmp)> change;
        const char* read;    // below "bilder"
        const char* within;  // what the read gives in the scope ("" refused)
        const char* after;   // and after it
    };
    auto swap_for_link = [](uid_t owner) {
        return [owner](const testkit::TempFolder& tmp) {
            ASSERT_EQ(::rename(tmp.file("bilder").c_str(), tmp.file("beiseite").c_str()), 0);
            testkit::plant_link(tmp.file("privat"), tmp.file("bilder"), owner);
        };
    };
    const Case cases[] = {
        {"swapped for another user's link", swap_for_link(kOtherUser), "b.txt", "bilder b", ""},
        {"swapped for another user's link, a folder inside", swap_for_link(kOtherUser), "unter/c.txt", "bilder c", ""},
        {"swapped for the user's own link", swap_for_link(::geteuid()), "b.txt", "bilder b", "privat b"},
        {"removed and made anew",
         [](const testkit::TempFolder& tmp) {
             std::filesystem::remove_all(tmp.file("bilder"));
             tmp.write("bilder/b.txt", "neu b");
         },
         "b.txt", "", "neu b"},
        {"left as it was", [](const testkit::TempFolder&) {}, "unter/c.txt", "bilder c", "bilder c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testkit::TempFolder tmp;
        for (const char* name : {"a.txt", "b.txt", "unter/c.txt"}) {
            const std::string letter(1, name[std::strlen(name) - 5]);
            tmp.write(std::string("bilder/") + name, "bilder " + letter);
            ASSERT_EQ(::chmod(tmp.write(std::string("privat/") + name, "privat " + letter).c_str(), 0600), 0);
        }
        ASSERT_EQ(::chmod(tmp.file("privat").c_str(), 0700), 0);
        auto read = [&](const std::string& name) {
            std::string bytes;
            return win32::read_regular_file(tmp.file("bilder/" + name), bytes) ? bytes : std::string();
        };
        {
            const win32::WalkScope scope;
            ASSERT_EQ(read("a.txt"), "bilder a");
            c.change(tmp);
            EXPECT_EQ(read(c.read), c.within);
            // A save in the scope lands where the reads come from.
            const bool saved = win32::replace_file(tmp.file("bilder/neu.txt"), "gespeichert");
            EXPECT_EQ(saved, *c.within != '\0');
            EXPECT_FALSE(tmp.exists("privat/neu.txt"));
        }
        EXPECT_EQ(read(c.read), c.after);
        EXPECT_EQ(tmp.read("privat/b.txt"), "privat b");
        EXPECT_EQ(testkit::file_mode(tmp.file("privat/b.txt")), 0600u);
    }
}

// A scope kept by its owner from one use to the next holds its folders until
// cleared, or until their paths no longer reach them; scopes nest, and the
// folders of an inner one go with it.
TEST(WalkScopes, HeldFoldersLastUntilClearedAndNestedScopesEnd) {
    testkit::TempFolder tmp;
    tmp.write("bilder/a.txt", "alt");
    auto read = [&] {
        std::string bytes;
        return win32::read_regular_file(tmp.file("bilder/a.txt"), bytes) ? bytes : std::string();
    };
    int moved = 0;
    auto swap = [&](const char* text) {
        ASSERT_EQ(::rename(tmp.file("bilder").c_str(), tmp.file("beiseite" + std::to_string(++moved)).c_str()), 0);
        tmp.write("bilder/a.txt", text);
    };
    win32::HeldFolders kept;
    { const win32::WalkScope scope(kept); EXPECT_EQ(read(), "alt"); }
    EXPECT_EQ(kept.size(), 1u);
    {
        const win32::WalkScope scope(kept);
        EXPECT_FALSE(scope.moved());
        EXPECT_EQ(read(), "alt");
    }
    EXPECT_EQ(kept.size(), 1u);
    swap("neu");
    {
        // The folder moved away is let go: the scope reads what the path names.
        const win32::WalkScope scope(kept);
        EXPECT_TRUE(scope.moved());
        EXPECT_EQ(read(), "neu");
    }
    EXPECT_EQ(kept.size(), 1u);
    kept.clear();
    EXPECT_EQ(kept.size(), 0u);
    { const win32::WalkScope scope(kept); EXPECT_EQ(read(), "neu"); }
    {
        const win32::WalkScope outer;
        {
            const win32::WalkScope inner;
            EXPECT_EQ(read(), "neu");
            swap("dritte");
            EXPECT_EQ(read(), "neu");
        }
        // The inner scope held the folder; the outer one walks anew.
        EXPECT_EQ(read(), "dritte");
    }
}

// ---- paths longer than one system call takes ----

// The kernel takes paths of at most PATH_MAX (4096) bytes in one call; these
// are 3000 folders deep, over 6000 bytes.
constexpr int kDeep = 3000;

struct DeepFolder {
    testkit::TempFolder tmp;
    std::string path;  // ends with '/'
    DeepFolder() {
        EXPECT_EQ(::mkdir(tmp.file("t").c_str(), 0700), 0);
        path = testkit::make_deep_folders(tmp.file("t"), kDeep);
        EXPECT_GT(path.size(), 6000u);
    }
};

// Every call that reads a file by its path reads one 3000 folders deep;
// every call that writes one writes it there, whole; a replacement leaves
// nothing but the file; a temporary file is made there.
TEST(DeepPaths, EveryReadAndWriteTakesAFileThousandsOfFoldersDown) {
    DeepFolder deep;
    const std::string file = deep.path + "bild.txt", text = "tief unten";
    testkit::write_deep_file(file, text);
    struct Read {
        const char* what;
        std::function<std::string(const std::string&)> read;
    };
    const Read reads[] = {
        {"read_regular_file",
         [](const std::string& p) {
             std::string bytes;
             return win32::read_regular_file(p, bytes) ? bytes : std::string("-");
         }},
        {"fopen_for_reading",
         [](const std::string& p) {
             std::FILE* f = win32::fopen_for_reading(p);
             if (!f) return std::string("-");
             char buf[64];
             const std::size_t n = std::fread(buf, 1, sizeof buf, f);
             std::fclose(f);
             return std::string(buf, n);
         }},
        {"CreateFile, OPEN_EXISTING",
         [](const std::string& p) {
             HANDLE h = create_file(p, GENERIC_READ, OPEN_EXISTING);
             if (h == INVALID_HANDLE_VALUE) return std::string("-");
             char buf[64];
             DWORD got = 0;
             ReadFile(h, buf, sizeof buf, &got, nullptr);
             FILETIME written{};
             const bool timed = GetFileTime(h, nullptr, nullptr, &written) && (written.dwLowDateTime || written.dwHighDateTime);
             CloseHandle(h);
             return timed ? std::string(buf, got) : std::string("no file time");
         }},
        {"_lopen(OF_READ)",
         [](const std::string& p) {
             HFILE h = _lopen(p.c_str(), OF_READ);
             if (h == HFILE_ERROR) return std::string("-");
             char buf[64];
             const UINT n = _lread(h, buf, sizeof buf);
             _lclose(h);
             return std::string(buf, n == UINT(HFILE_ERROR) ? 0 : n);
         }},
    };
    for (const Read& r : reads) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(r.read(file), text);
    }
    for (const WriteCall& call : kWriteCalls) {
        SCOPED_TRACE(call.what);
        const std::string target = deep.path + (call.creates ? "neu.txt" : "bild.txt");
        testkit::write_deep_file(deep.path + "bild.txt", "alt");
        testkit::remove_deep_file(deep.path + "neu.txt");
        EXPECT_TRUE(call.write(target, text));
        EXPECT_EQ(testkit::read_deep_file(target), text);
    }
    testkit::remove_deep_file(deep.path + "neu.txt");
    ASSERT_TRUE(win32::replace_file(file, "ersetzt"));
    EXPECT_EQ(testkit::read_deep_file(file), "ersetzt");
    {
        win32::ReplacementFile f(file, ".txt");
        ASSERT_TRUE(f.ok());
        EXPECT_TRUE(f.write("wieder", 6) && f.commit());
    }
    EXPECT_EQ(testkit::read_deep_file(file), "wieder");
    EXPECT_EQ(testkit::names_in_deep_folder(deep.path), std::vector<std::string>{"bild.txt"});
    const std::string temp = win32::make_temp_file("zwischen", ".bmp", deep.path);
    ASSERT_FALSE(temp.empty());
    EXPECT_EQ(temp.compare(0, deep.path.size(), deep.path), 0) << "made elsewhere";
    EXPECT_TRUE(testkit::deep_file_exists(temp));
}

// The calls on folders and on what stands in them take a folder 3000 deep:
// attributes, the search, making folders, deleting, the current folder and
// paths relative to it, the walk's path with a missing rest, and the path of
// a walk on through a held folder's descriptor.
TEST(DeepPaths, EveryFolderCallTakesAFolderThousandsOfFoldersDown) {
    DeepFolder deep;
    testkit::write_deep_file(deep.path + "b.jpg", "b");
    testkit::write_deep_file(deep.path + "a.jpg", "a");
    testkit::write_deep_file(deep.path + "c.txt", "c");
    EXPECT_EQ(GetFileAttributes((deep.path + "a.jpg").c_str()), DWORD(FILE_ATTRIBUTE_ARCHIVE));
    EXPECT_EQ(GetFileAttributes(deep.path.c_str()), DWORD(FILE_ATTRIBUTE_DIRECTORY));
    EXPECT_EQ(GetFileAttributes((deep.path + "fehlt.jpg").c_str()), INVALID_FILE_ATTRIBUTES);
    struct stat st {};
    EXPECT_EQ(win32::stat_path(deep.path + "a.jpg", st), 0);
    EXPECT_EQ(st.st_size, 1);

    std::vector<std::string> found;
    for (const win32::FindEntry& e : win32::find_files(deep.path + "*.jpg")) found.push_back(e.name);
    EXPECT_EQ(found, (std::vector<std::string>{"a.jpg", "b.jpg"}));
    WIN32_FIND_DATA data{};
    HANDLE search = FindFirstFile((deep.path + "*.txt").c_str(), &data);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    EXPECT_STREQ(data.cFileName, "c.txt");
    FindClose(search);

    EXPECT_TRUE(win32::make_folders(deep.path + "neu/ordner", 0700));
    EXPECT_EQ(testkit::names_in_deep_folder(deep.path + "neu"), std::vector<std::string>{"ordner"});
    EXPECT_EQ(_mkdir((deep.path + "zweiter").c_str()), 0);
    {
        // A walk on through a held folder's descriptor names the path it reached.
        const win32::HeldFolder held = win32::HeldFolder::folder(deep.path + "zweiter");
        ASSERT_TRUE(held.ok());
        const win32::HeldFolder through = win32::HeldFolder::parent_of(held.path_of("bild.jpg"));
        ASSERT_TRUE(through.ok());
        EXPECT_TRUE(through.resolved() == deep.path + "zweiter/bild.jpg") << through.resolved().size();
    }
    EXPECT_TRUE(DeleteFile((deep.path + "c.txt").c_str()));
    EXPECT_TRUE(win32::delete_regular_file(deep.path + "b.jpg"));
    EXPECT_FALSE(win32::delete_regular_file(deep.path + "neu"));
    EXPECT_EQ(testkit::names_in_deep_folder(deep.path), (std::vector<std::string>{"a.jpg", "neu", "zweiter"}));

    std::string out;
    ASSERT_TRUE(win32::resolve_trusted_path(deep.path + "fehlt/x.bmp", out));
    EXPECT_EQ(out, deep.path + "fehlt/x.bmp");

    const std::string was = win32::current_folder();
    ASSERT_EQ(_chdir(deep.path.c_str()), 0);
    const std::string here = deep.path.substr(0, deep.path.size() - 1);
    EXPECT_EQ(win32::current_folder(), here);
    char* got = _getcwd(nullptr, 0);
    EXPECT_EQ(std::string(got ? got : ""), here);
    std::free(got);
    std::vector<char> buffer(GetCurrentDirectory(0, nullptr));
    EXPECT_EQ(GetCurrentDirectory(DWORD(buffer.size()), buffer.data()), here.size());
    EXPECT_EQ(std::string(buffer.data()), here);
    std::string bytes;
    EXPECT_TRUE(win32::read_regular_file("a.jpg", bytes));
    EXPECT_EQ(bytes, "a");
    EXPECT_EQ(GetFileAttributes("zweiter"), DWORD(FILE_ATTRIBUTE_DIRECTORY));
    ASSERT_TRUE(win32::resolve_trusted_path("fehlt", out));
    EXPECT_EQ(out, here + "/fehlt");
    ASSERT_EQ(_chdir(was.c_str()), 0);
}

// The drive type and the volume of a path deep below a mount are the
// mount's, from one walk: a folder 3000 deep below a CD 2500 deep, under
// the CD by a link of the user's, a part of the path that does not exist
// yet, and the folder above the CD on the fixed disk.
TEST(DeepPaths, DriveAndVolumeAreTheMountsHoldingAPathThousandsOfFoldersDown) {
    DeepFolder deep;
    std::string cd = deep.path.substr(0, deep.path.size() - 2 * 500);  // 2500 deep, ends with '/'
    cd.pop_back();
    std::string above = cd.substr(0, cd.size() - 2);
    testkit::FakeMounts mounts("22 1 8:1 / / rw - ext4 /dev/sda1 rw\n31 22 11:0 / " + cd +
                               " ro - iso9660 /dev/sr0 ro\n");
    mounts.set_label("/dev/sda1", "System");
    mounts.set_label("/dev/sr0", "URLAUB");
    // A link 100 folders above the CD to a folder 100 folders down, 3 below the CD.
    const std::string link = cd.substr(0, cd.size() - 2 * 100) + "/zur-cd";
    std::string down;
    for (int i = 0; i < 103; ++i) down += "a/";
    {
        const int folder = testkit::open_deep_folder(link.substr(0, link.size() - 7));
        ASSERT_GE(folder, 0);
        ASSERT_EQ(::symlinkat(down.c_str(), folder, "zur-cd"), 0);
        ::close(folder);
    }
    struct Case {
        std::string path;
        UINT type;
        const char* label;
        const char* fs;
    } cases[] = {
        {deep.path, DRIVE_CDROM, "URLAUB", "iso9660"},
        {deep.path + "fehlt/auch/x.jpg", DRIVE_CDROM, "URLAUB", nullptr},
        {link + "/a/a", DRIVE_CDROM, "URLAUB", "iso9660"},
        {cd, DRIVE_CDROM, "URLAUB", "iso9660"},
        {above, DRIVE_FIXED, "System", "ext4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.path.size()) + " bytes: ..." + c.path.substr(c.path.size() - 20));
        EXPECT_EQ(GetDriveType(c.path.c_str()), c.type);
        char label[32] = "?", fs[16] = "?";
        DWORD serial = 0;
        const BOOL got = GetVolumeInformation(c.path.c_str(), label, sizeof label, &serial, nullptr, nullptr, fs,
                                              sizeof fs);
        EXPECT_EQ(got != 0, c.fs != nullptr);
        if (!c.fs) continue;
        EXPECT_STREQ(label, c.label);
        EXPECT_STREQ(fs, c.fs);
        struct stat st {};
        ASSERT_EQ(win32::stat_path(c.path, st), 0);
        EXPECT_EQ(serial, static_cast<DWORD>(st.st_dev));
    }
}

// Everything below the entry `name` of the folder `dir`, and the entry;
// by the folder's descriptor, so a tree of any depth goes.
void remove_below(int dir, const char* name) {
    const int fd = ::openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        if (DIR* d = ::fdopendir(fd)) {
            while (const dirent* e = ::readdir(d))
                if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                    remove_below(::dirfd(d), e->d_name);
            ::closedir(d);
        } else {
            ::close(fd);
        }
        ::unlinkat(dir, name, AT_REMOVEDIR);
    } else {
        ::unlinkat(dir, name, 0);
    }
}

// Writes `text` into the file `name` below the folder `dir`, making the
// folders on its way; by the folder's descriptor, at any depth.
void write_at(int dir, const std::string& name, const char* text) {
    for (std::size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1))
        ::mkdirat(dir, name.substr(0, slash).c_str(), 0755);
    const int fd = ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << name;
    ASSERT_EQ(::write(fd, text, std::strlen(text)), static_cast<ssize_t>(std::strlen(text)));
    ::close(fd);
}

// What becomes of folders kept from one scope to the next when something
// happens to their paths in between: a folder its path no longer reaches is
// let go (the next scope says so) and the path is walked again by the rule
// of links; one its path still reaches is read from as held, even where a
// fresh walk would refuse the way to it. Also for paths longer than the
// system looks up at once.
TEST(WalkScopes, KeptFoldersServeOnlyWhileTheirPathsReachThem) {
    NEED_OTHER_USER();
    struct Case {
        const char* what;
        // Changes, in the folder `top`, the folder "oben/bilder" (holding
        // "a.txt": "alt") after the first scope; "frisch/bilder" holds
        // "a.txt": "neu", the private "privat" "a.txt": "privat".
        std::function<void(int top)> change;
        bool moved;          // the second scope lets the folder go
        const char* within;  // what it reads of "oben/bilder/a.txt" ("" refused)
    };
    auto move_away = [](int top) { ASSERT_EQ(::renameat(top, "oben/bilder", top, "beiseite"), 0); };
    auto link = [](int top, const char* to, uid_t owner) {
        ASSERT_EQ(::symlinkat(to, top, "oben/bilder"), 0);
        ASSERT_EQ(::fchownat(top, "oben/bilder", owner, owner, AT_SYMLINK_NOFOLLOW), 0);
    };
    const Case cases[] = {
        {"left as it was", [](int) {}, false, "alt"},
        {"a file added", [](int top) { write_at(top, "oben/bilder/b.txt", "b"); }, false, "alt"},
        {"renamed", [&](int top) { move_away(top); }, true, ""},
        {"removed", [](int top) { remove_below(top, "oben/bilder"); }, true, ""},
        {"moved away, another put in its place",
         [&](int top) {
             move_away(top);
             ASSERT_EQ(::renameat(top, "frisch/bilder", top, "oben/bilder"), 0);
         },
         true, "neu"},
        {"removed, made anew",
         [](int top) {
             remove_below(top, "oben/bilder");
             write_at(top, "oben/bilder/a.txt", "neu");
         },
         true, "neu"},
        {"the folder above moved away, another put in its place",
         [](int top) {
             ASSERT_EQ(::renameat(top, "oben", top, "alt-oben"), 0);
             ASSERT_EQ(::renameat(top, "frisch", top, "oben"), 0);
         },
         true, "neu"},
        {"swapped for the user's own link elsewhere",
         [&](int top) {
             move_away(top);
             link(top, "../frisch/bilder", ::geteuid());
         },
         true, "neu"},
        {"swapped for another user's link elsewhere",
         [&](int top) {
             move_away(top);
             link(top, "../privat", kOtherUser);
         },
         true, ""},
        {"moved away, another user's link to it put in its place",
         [&](int top) {
             move_away(top);
             link(top, "../beiseite", kOtherUser);
         },
         false, "alt"},
    };
    for (const bool deep : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (deep ? ", deep" : ""));
            testkit::TempFolder tmp;
            // Deep: the folders stand below 20 folders of long names, 4800
            // bytes down.
            std::string top = tmp.path();
            if (deep) {
                top += "d/";
                for (int i = 0; i < 20; ++i) top += std::string(239, 'e') + "/";
            }
            ASSERT_TRUE(win32::make_folders(top));
            ASSERT_EQ(deep, top.size() > PATH_MAX);
            const win32::HeldFolder base = win32::HeldFolder::folder(top);
            ASSERT_TRUE(base.ok());
            write_at(base.fd(), "oben/bilder/a.txt", "alt");
            write_at(base.fd(), "frisch/bilder/a.txt", "neu");
            write_at(base.fd(), "privat/a.txt", "privat");
            ASSERT_EQ(::fchmodat(base.fd(), "privat", 0700, 0), 0);
            const auto read = [&] {
                std::string bytes;
                return win32::read_regular_file(top + "oben/bilder/a.txt", bytes) ? bytes : std::string();
            };
            win32::HeldFolders kept;
            {
                const win32::WalkScope scope(kept);
                ASSERT_EQ(read(), "alt");
            }
            ASSERT_EQ(kept.size(), 1u);
            c.change(base.fd());
            {
                const win32::WalkScope scope(kept);
                EXPECT_EQ(scope.moved(), c.moved);
                EXPECT_EQ(read(), c.within);
            }
            {
                // The next scope finds nothing moved.
                const win32::WalkScope scope(kept);
                EXPECT_FALSE(scope.moved());
                EXPECT_EQ(read(), c.within);
            }
            if (deep) {
                const int folder = ::open(tmp.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
                remove_below(folder, "d");
                ::close(folder);
            }
        }
    }
}

}  // namespace
