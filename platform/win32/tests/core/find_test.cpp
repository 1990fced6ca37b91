/*
 * Checks file searching, attributes and file times of the Win32 layer against real files on a
 * POSIX file system. The wildcard tests call the matching and comparing functions directly; the
 * folder tests share a fixture that fills a temporary folder with files, a folder, a FIFO and
 * links before each test. Most expectations go through both win32::find_files and the
 * FindFirstFile family, which have to agree on names and order. The time tests build their own
 * folders and read times through a search as well as through an open handle.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "testkit/environment.h"
#include "win32/files.h"
#include "win32/filetime.h"

// Both sides are folded and trimmed before the outcome counts: "*.bmp " matches "a.bmp" and
// "*.bmp" matches "a.bmp.", while "bmp" fails against "*.bmp" because the dot has to be there.
TEST(Wildcards, MatchTable) {
    struct Case {
        const char* pattern;
        const char* name;
        bool want;
    } cases[] = {
        {"*.*", "bild.bmp", true},
        {"*.*", "README", true},  // names without a dot
        {"*.*", "a.b.c", true},
        {"*.*", ".hidden", true},
        {"*", "anything.at.all", true},
        {"*.bmp", "bild.bmp", true},
        {"*.bmp", "BILD.BMP", true},  // case ignored
        {"*.BMP", "bild.Bmp", true},
        {"*.bmp", "bild.bmpx", false},
        {"*.bmp", "bmp", false},
        {"*.bmp", "a.bmp.txt", false},
        {"*.jpg", "Foto.JPG", true},
        {"*.jpg", "x.jpeg", false},
        {"?.bmp", "a.bmp", true},
        {"?.bmp", "ab.bmp", false},
        {"???", "abc", true},
        {"???", "ab", false},
        {"b?ld*", "Bild0001.tif", true},
        {"?", "\xC3\xA4", true},  // one character, two bytes
        {"*a*b*c", "xxaybzc", true},
        {"*a*b*c", "xxaybzcq", false},
        {"abc.*", "abc", true},  // ".*" may match nothing
        {"abc.*", "abc.def", true},
        {"abc.*", "abcd", false},
        {"*.", "README", true},  // "*." = names without a dot
        {"*.", "read.me", false},
        {"name.", "name", true},
        {"bild.bmp", "Bild.BMP", true},  // no wildcard: case-insensitive equality
        {"bild.bmp", "bild.bmp2", false},
        {"*.bmp ", "a.bmp", true},   // trailing blanks of the pattern ignored
        {"*.bmp", "a.bmp.", true},   // trailing dots of the name ignored
        {"*.txt", "a.txt  ", true},  // and its trailing blanks
        {"", "a", false},
        {"*", "", true},
    };
    // The message quotes both strings, so a blank at the end of a pattern or name shows up in a
    // failure.
    for (const Case& c : cases)
        EXPECT_EQ(win32::wildcard_match(c.pattern, c.name), c.want) << '"' << c.pattern << "\" vs \"" << c.name << '"';
}

// Only the sign of the result is relied on, never its size. A string that is a prefix of the other
// sorts first, as "ab" before "abc".
TEST(Wildcards, NoCaseComparisonOrders) {
    EXPECT_EQ(win32::compare_no_case("ABC", "abc"), 0);
    EXPECT_LT(win32::compare_no_case("abc", "ABD"), 0);
    EXPECT_GT(win32::compare_no_case("b", "A"), 0);
    EXPECT_LT(win32::compare_no_case("ab", "abc"), 0);
}

namespace {

// Makes exactly ten entries, nine of them with a bmp ending or a jpg one; tests that count entries
// depend on that number, so a new entry here changes them too.
struct Listing : ::testing::Test {
    testkit::TempFolder tmp;
    // A failed ASSERT in here keeps the test body from running, so no test works on a half-filled
    // folder.
    void SetUp() override {
        tmp.write("zebra.BMP", "12345");
        tmp.write("Apfel.bmp", "1");
        tmp.write("mitte.jpg", "");
        tmp.write(".versteckt.bmp", "x");
        tmp.write("ohne_punkt", "");
        ASSERT_EQ(mkdir(tmp.file("Ordner.bmp").c_str(), 0700), 0);
        ASSERT_EQ(mkfifo(tmp.file("pipe.bmp").c_str(), 0600), 0);
        // Points back at the folder that holds it, so a search that followed it would go round in
        // circles.
        ASSERT_EQ(symlink(tmp.path().c_str(), tmp.file("schleife.bmp").c_str()), 0);
        ASSERT_EQ(symlink(tmp.file("Apfel.bmp").c_str(), tmp.file("verweis.bmp").c_str()), 0);
        ASSERT_EQ(symlink("/nonexistent/target", tmp.file("tot.bmp").c_str()), 0);
    }
    // The mask is joined on without a separator, so the folder path has to end in a slash. The
    // order of find_files is kept, which lets tests compare order as well as content.
    std::vector<std::string> names(const std::string& mask) {
        std::vector<std::string> out;
        for (const auto& e : win32::find_files(tmp.path() + mask)) out.push_back(e.name);
        return out;
    }
    // The listing lives in a static vector so that the returned pointer outlasts the call. The
    // next call replaces the listing, so use one entry before asking for another; an unknown name
    // gives null.
    const win32::FindEntry* entry(const std::string& name) {
        static std::vector<win32::FindEntry> all;
        all = win32::find_files(tmp.path() + "*");
        for (const auto& e : all)
            if (e.name == name) return &e;
        return nullptr;
    }
};

}  // namespace

TEST_F(Listing, CaseInsensitiveOrderWithoutDotEntries) {
    // Eight of the ten entries match, folder, FIFO and links included; zebra.BMP is found although
    // the mask is in lower case.
    EXPECT_EQ(names("*.bmp"), (std::vector<std::string>{".versteckt.bmp", "Apfel.bmp", "Ordner.bmp", "pipe.bmp",
                                                         "schleife.bmp", "tot.bmp", "verweis.bmp", "zebra.BMP"}));
    // All ten entries and no more: "." and ".." would make it twelve.
    EXPECT_EQ(names("*.*").size(), 10u);
    EXPECT_EQ(names("*.JPG"), (std::vector<std::string>{"mitte.jpg"}));
    EXPECT_EQ(names("APFEL.BMP"), (std::vector<std::string>{"Apfel.bmp"}));  // spelt as on disk
    EXPECT_TRUE(names("*.gif").empty());
}

TEST_F(Listing, AttributesSizesAndKinds) {
    // Bits named in neither must nor must_not are left open, so a row fixes only what matters for
    // its kind of entry.
    struct Case {
        const char* name;
        DWORD must, must_not;
        std::uint64_t size;
    } cases[] = {
        {"zebra.BMP", FILE_ATTRIBUTE_ARCHIVE, FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN, 5},
        {".versteckt.bmp", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE, FILE_ATTRIBUTE_SYSTEM, 1},
        {"Ordner.bmp", FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE, 0},
        {"pipe.bmp", FILE_ATTRIBUTE_SYSTEM, FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_ARCHIVE, 0},
        // A link to a folder is not followed: never a folder to descend into.
        {"schleife.bmp", FILE_ATTRIBUTE_SYSTEM, FILE_ATTRIBUTE_DIRECTORY, 0},
        {"verweis.bmp", FILE_ATTRIBUTE_ARCHIVE, FILE_ATTRIBUTE_SYSTEM, 1},  // a link to a file is the file
        {"tot.bmp", FILE_ATTRIBUTE_SYSTEM, FILE_ATTRIBUTE_ARCHIVE, 0},
    };
    for (const Case& c : cases) {
        const win32::FindEntry* e = entry(c.name);
        ASSERT_NE(e, nullptr) << c.name;
        EXPECT_EQ(e->attributes & c.must, c.must) << c.name;
        EXPECT_EQ(e->attributes & c.must_not, 0u) << c.name;
        EXPECT_EQ(e->size, c.size) << c.name;
        // The expected flag comes from must, so only Ordner.bmp may report a folder; schleife.bmp,
        // a link to one, may not.
        EXPECT_EQ(e->is_dir, (c.must & FILE_ATTRIBUTE_DIRECTORY) != 0) << c.name;
    }
}

TEST_F(Listing, FindFirstNextClose) {
    WIN32_FIND_DATA d;
    HANDLE h = FindFirstFile((tmp.path() + "*.bmp").c_str(), &d);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // FindFirstFile has already delivered the first match in d, so the list starts with it and the
    // loop adds the rest.
    std::vector<std::string> seen{d.cFileName};
    while (FindNextFile(h, &d)) seen.push_back(d.cFileName);
    // Read directly after the loop, before another call can change the last error. This code tells
    // the normal end of a search from a failure.
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    EXPECT_EQ(seen, names("*.bmp"));
    EXPECT_TRUE(FindClose(h));
    // The first close ended the search, so the handle is refused from here on, for closing and for
    // stepping alike.
    EXPECT_FALSE(FindClose(h));
    EXPECT_FALSE(FindNextFile(h, &d));

    h = FindFirstFile((tmp.path() + "zebra.bmp").c_str(), &d);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_STREQ(d.cFileName, "zebra.BMP");
    // The size is split into two 32-bit halves; five bytes fit in the low one and leave the high
    // one zero.
    EXPECT_EQ(d.nFileSizeLow, 5u);
    EXPECT_EQ(d.nFileSizeHigh, 0u);
    // A FILETIME counts 100 ns steps from 1601, so a zero high half would mean a time within the
    // first seven minutes or so of that year.
    EXPECT_NE(d.ftLastWriteTime.dwHighDateTime, 0u);
    FindClose(h);

    EXPECT_EQ(FindFirstFile((tmp.path() + "*.gif").c_str(), &d), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    // A missing folder gives the same invalid handle as a mask without a match; only the handle is
    // checked here.
    EXPECT_EQ(FindFirstFile((tmp.path() + "nichtda/*.*").c_str(), &d), INVALID_HANDLE_VALUE);
}

TEST_F(Listing, FolderPartIsLiteralAndBackslashesWork) {
    tmp.write("Sub/inner.txt", "");
    // The backslash before the mask separates folder and mask just as a slash does.
    EXPECT_EQ(win32::find_files(tmp.path() + "Sub\\*.txt").size(), 1u);
    EXPECT_TRUE(win32::find_files(tmp.path() + "sub/*.txt").empty());  // folders by their real names
    EXPECT_TRUE(win32::find_files(tmp.path() + "S*/*.txt").empty());   // no wildcards in folders
}

TEST_F(Listing, FileAttributesOfAPath) {
    // INVALID_FILE_ATTRIBUTES has all bits set, so callers have to compare with it before they
    // test single flags.
    EXPECT_EQ(GetFileAttributes(tmp.file("nichts").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(GetFileAttributes(tmp.file("Ordner.bmp").c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
    EXPECT_NE(GetFileAttributes(tmp.file(".versteckt.bmp").c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
    EXPECT_NE(GetFileAttributes(tmp.file("pipe.bmp").c_str()) & FILE_ATTRIBUTE_SYSTEM, 0u);
    EXPECT_NE(GetFileAttributes(tmp.path().c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
}

// ---- file times ----

namespace {
std::int64_t seconds(const FILETIME& ft) { return FileTimeToUnixSeconds(ft); }
}  // namespace

TEST(FileTimes, CreationIsTheBirthTimeElseTheModificationTime) {
    testkit::TempFolder tmp;
    std::string path = tmp.write("alt.bmp", "BM");
    const std::int64_t written = 978307200;  // 2001-01-01, long before the file was made
    FILETIME old = UnixSecondsToFileTime(written);
    // The null leaves the creation time alone; access and modification time both become the old
    // date, so they differ clearly from a birth time of today.
    ASSERT_TRUE(win32::set_file_time_path(path.c_str(), nullptr, &old, &old));
    struct statx sx {};
    ASSERT_EQ(statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME, &sx), 0);
    // The mask tells whether the file system supplied a birth time. Without one, the layer is
    // expected to report the modification time as creation time.
    const std::int64_t born = (sx.stx_mask & STATX_BTIME) ? sx.stx_btime.tv_sec : written;

    WIN32_FIND_DATA d{};
    HANDLE f = FindFirstFile((tmp.path() + "*.bmp").c_str(), &d);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    // The search can close at once, since d keeps the data of the only file in the folder.
    FindClose(f);
    EXPECT_EQ(seconds(d.ftLastWriteTime), written);
    EXPECT_EQ(seconds(d.ftLastAccessTime), written);
    EXPECT_EQ(seconds(d.ftCreationTime), born);

    HANDLE h = CreateFile(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    FILETIME c{}, a{}, w{};
    EXPECT_TRUE(GetFileTime(h, &c, &a, &w));
    EXPECT_EQ(seconds(c), born);
    EXPECT_EQ(seconds(w), written);
    // Each of the three outputs is optional, and leaving out all of them still succeeds on a valid
    // handle.
    EXPECT_TRUE(GetFileTime(h, nullptr, nullptr, nullptr));
    CloseHandle(h);
    EXPECT_FALSE(GetFileTime(h, &c, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(FileTimes, TheServiceDecidesForSearchesAndOpenFiles) {
    testkit::TempFolder tmp;
    char real[PATH_MAX];
    // The faked times are set by full path, so links in the temporary folder's path are resolved
    // first. realpath returns no trailing slash, hence the one added below.
    ASSERT_TRUE(realpath(tmp.path().c_str(), real));
    std::string folder = std::string(real) + "/";
    tmp.write("a.jpg", "x");
    tmp.write("b.jpg", "y");
    testkit::FakeFileTimes times;
    // The order is creation, access, modification, as the checks below show: 1000000000 created,
    // 1100000000 accessed, 1200000000 written.
    times.set(folder + "a.jpg", {1000000000, 1100000000, 1200000000});
    std::vector<std::int64_t> created, written;
    WIN32_FIND_DATA d{};
    HANDLE f = FindFirstFile((folder + "*.jpg").c_str(), &d);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    // A do loop, because d already holds a.jpg when it starts. The sorted order puts a.jpg at
    // index 0 and b.jpg at index 1.
    do {
        created.push_back(seconds(d.ftCreationTime));
        written.push_back(seconds(d.ftLastWriteTime));
    } while (FindNextFile(f, &d));
    FindClose(f);
    ASSERT_EQ(created.size(), 2u);
    EXPECT_EQ(created[0], 1000000000);
    EXPECT_EQ(written[0], 1200000000);
    // The bound lies in September 2020, above all three faked values, so a faked time leaking to
    // b.jpg would fail here.
    EXPECT_GT(created[1], 1600000000);  // unlisted: the real times
    EXPECT_EQ(win32::find_files(folder + "a.jpg").at(0).accessed, 1100000000);

    HANDLE h = CreateFile((folder + "a.jpg").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    FILETIME c{};
    // The open handle has to give the same faked creation time as the search did.
    EXPECT_TRUE(GetFileTime(h, &c, nullptr, nullptr));
    EXPECT_EQ(seconds(c), 1000000000);
    CloseHandle(h);
}
