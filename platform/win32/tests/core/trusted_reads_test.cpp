// Every read road of the layer where another user planted a link: the link
// is followed only when it is the user's own (or root's), at the file and at
// any folder on its way, also when it is swapped in while the road reads.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <optional>

#include "testkit/environment.h"
#include "testkit/hostile_files.h"
#include "testkit/source_race.h"
#include "win32/files.h"
#include "win32/profile.h"

namespace {

using testkit::kOtherUser;

// Settings-shaped, so that the profile road reads them too.
const char kShared[] = "[Bild]\nFarbe=grau\n";
const char kSecret[] = "[Bild]\nFarbe=rot\n";

std::optional<std::string> read_hfile(HFILE f) {
    if (f == HFILE_ERROR) return std::nullopt;
    std::string bytes(256, '\0');
    const UINT n = _lread(f, bytes.data(), static_cast<UINT>(bytes.size()));
    _lclose(f);
    if (n == static_cast<UINT>(HFILE_ERROR)) return std::nullopt;
    bytes.resize(n);
    return bytes;
}

struct Road {
    const char* what;
    std::function<std::optional<std::string>(const std::string& path)> read;  // nullopt when refused
};

const Road kRoads[] = {
    {"descriptor",
     [](const std::string& path) -> std::optional<std::string> {
         std::string bytes;
         if (!win32::read_whole(win32::open_for_reading(path), bytes)) return std::nullopt;
         return bytes;
     }},
    {"stdio stream",
     [](const std::string& path) -> std::optional<std::string> {
         std::FILE* f = win32::fopen_for_reading(path);
         if (!f) return std::nullopt;
         char buf[256];
         const std::size_t n = std::fread(buf, 1, sizeof buf, f);
         std::fclose(f);
         return std::string(buf, n);
     }},
    {"whole file",
     [](const std::string& path) -> std::optional<std::string> {
         std::string bytes;
         if (!win32::read_regular_file(path, bytes)) return std::nullopt;
         return bytes;
     }},
    {"_lopen", [](const std::string& path) { return read_hfile(_lopen(path.c_str(), OF_READ)); }},
    {"OpenFile",
     [](const std::string& path) {
         OFSTRUCT of{};
         return read_hfile(OpenFile(path.c_str(), &of, OF_READ));
     }},
    {"CreateFile",
     [](const std::string& path) -> std::optional<std::string> {
         HANDLE h = CreateFile(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
         if (h == INVALID_HANDLE_VALUE) return std::nullopt;
         std::string bytes(256, '\0');
         DWORD got = 0;
         const BOOL ok = ReadFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
         CloseHandle(h);
         if (!ok) return std::nullopt;
         bytes.resize(got);
         return bytes;
     }},
    {"profile",
     [](const std::string& path) -> std::optional<std::string> {
         char value[64] = {};
         if (!GetPrivateProfileString("Bild", "Farbe", "", value, sizeof value, path.c_str())) return std::nullopt;
         return std::string("[Bild]\nFarbe=") + value + "\n";
     }},
};

// Each read road notes in the record alive on its thread the file it opened,
// as that file was: still that file once another has taken its name. A
// write notes nothing, nor a read refused; an inner record takes the notes
// of its time, and the outer keeps its own.
TEST(ReadRecords, NoteTheFileEachRoadRead) {
    const auto identity = [](const std::string& path) {
        struct stat st {};
        EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
        return win32::identity_of(st);
    };
    for (const Road& road : kRoads) {
        SCOPED_TRACE(road.what);
        testkit::TempFolder tmp;
        const std::string path = tmp.write("bild.jpg", kShared);
        const win32::FileIdentity was = identity(path);
        win32::ReadRecord outer;
        {
            const win32::ReadRecord inner;
            ASSERT_EQ(road.read(path), std::optional<std::string>(kShared));
            ::rename(tmp.write("neu.jpg", kSecret).c_str(), path.c_str());
            ASSERT_FALSE(inner.files().empty());
            for (const win32::FileIdentity& f : inner.files()) EXPECT_EQ(f, was);
            EXPECT_NE(identity(path), was);
        }
        EXPECT_TRUE(outer.files().empty());
        EXPECT_FALSE(road.read(tmp.file("fehlt.jpg")));
        EXPECT_TRUE(outer.files().empty());
        ASSERT_TRUE(win32::replace_file(path, kShared));
        ASSERT_TRUE(CloseHandle(CreateFile(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                           FILE_ATTRIBUTE_NORMAL, nullptr)));
        EXPECT_TRUE(outer.files().empty());
        ASSERT_TRUE(road.read(path));
        ASSERT_FALSE(outer.files().empty());
        EXPECT_EQ(outer.files().back(), identity(path));
    }
    const win32::ReadRecord none;
    std::string bytes;
    EXPECT_FALSE(win32::read_regular_file("/", bytes));
    EXPECT_TRUE(none.files().empty());
}

TEST(TrustedReads, LinksAreFollowedOnlyWhenTheyAreTheUsersOwn) {
    if (!testkit::can_act_as_other_user()) GTEST_SKIP() << "needs root to plant another user's files";
    for (const Road& road : kRoads) {
        testkit::TempFolder tmp;
        testkit::SharedFolders dirs(tmp.path());
        dirs.write_secret("bild.jpg", kSecret);
        for (const testkit::LinkCase& c : testkit::kLinkCases) {
            SCOPED_TRACE(std::string(road.what) + ", " + c.describe());
            const std::optional<std::string> got = road.read(dirs.plant("bild.jpg", c));
            EXPECT_EQ(got.has_value(), !c.theirs);
            if (got) {
                EXPECT_EQ(*got, kSecret);
            }
            EXPECT_EQ(testkit::file_mode(dirs.secrets() + "bild.jpg"), 0600u);
        }
        dirs.unplant();
        // A file of the other user's that is no link is read as any other.
        SCOPED_TRACE(std::string(road.what) + ", another user's plain file");
        const std::string plain = tmp.write("gemeinsam/offen.jpg", kShared);
        ASSERT_EQ(::chown(plain.c_str(), kOtherUser, kOtherUser), 0);
        EXPECT_EQ(road.read(plain), std::optional<std::string>(kShared));
    }
    EXPECT_EQ(win32::open_file_count(), 0u);
}

// The other user exchanges the shared file with a link of theirs to a
// private file of ours while each road reads it: a read gives the shared
// file or fails, never the private one.
TEST(TrustedReads, ASwappedInLinkIsNeverRead) {
    for (const Road& road : kRoads) {
        SCOPED_TRACE(road.what);
        testkit::TempFolder tmp;
        testkit::SourceSwapRace race(tmp.path(), "bild.jpg", kShared, kSecret);
        int read = 0, refused = 0;
        const testkit::RaceRun run = race.run([&](int) {
            const std::optional<std::string> got = road.read(race.source());
            if (!got) ++refused;
            else if (*got == kShared) ++read;
            else ADD_FAILURE() << "read \"" << *got << "\"";
        });
        testkit::expect_raced(road.what, run);
        RecordProperty(road.what, std::to_string(read) + " read, " + std::to_string(refused) + " refused");
    }
    EXPECT_EQ(win32::open_file_count(), 0u);
}

// The other user exchanges the folder a scope holds with a link of theirs to
// a private folder of ours, which holds a file of the same name, while each
// road reads: a read gives the shared file or fails, never the private one;
// with the scope held over the whole race, every read gives the shared file,
// for the folder reached once is the one read from.
TEST(TrustedReads, AHeldFolderSwappedForALinkIsNeverLeft) {
    struct Hold {
        const char* what;
        bool whole_race;  // one scope over all reads, else a scope for each
    };
    const Hold holds[] = {{"one scope for every read", true}, {"a scope for each read", false}};
    for (const Hold& hold : holds) {
        for (const Road& road : kRoads) {
            SCOPED_TRACE(std::string(road.what) + ", " + hold.what);
            testkit::TempFolder tmp;
            testkit::FolderSwapRace race(tmp.path());
            const std::string secret = race.private_folder() + "bild.jpg";
            {
                std::FILE* f = std::fopen(secret.c_str(), "wb");
                ASSERT_TRUE(f);
                std::fputs(kSecret, f);
                std::fclose(f);
                ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
                f = std::fopen((race.way() + "bild.jpg").c_str(), "wb");
                ASSERT_TRUE(f);
                std::fputs(kShared, f);
                std::fclose(f);
            }
            std::optional<win32::WalkScope> scope;
            if (hold.whole_race) {
                scope.emplace();
                ASSERT_EQ(road.read(race.way() + "bild.jpg"), std::optional<std::string>(kShared));
            }
            int read = 0, refused = 0;
            const testkit::RaceRun run = race.run([&](int) {
                std::optional<win32::WalkScope> each;
                if (!hold.whole_race) each.emplace();
                const std::optional<std::string> got = road.read(race.way() + "bild.jpg");
                if (!got) ++refused;
                else if (*got == kShared) ++read;
                else ADD_FAILURE() << "read \"" << *got << "\"";
            });
            testkit::expect_raced(road.what, run);
            if (hold.whole_race) {
                EXPECT_EQ(refused, 0);
            }
            RecordProperty(std::string(road.what) + ", " + hold.what,
                           std::to_string(read) + " read, " + std::to_string(refused) + " refused");
        }
    }
    EXPECT_EQ(win32::open_file_count(), 0u);
}

}  // namespace
