/*
 * Runs the file calls of win32/files.h against real files in a temporary folder: the _l calls,
 * OpenFile, the HANDLE calls, temporary names and safe replacement. A typical test seeds a
 * TempFolder, acts through the call under test, then checks the returned value and what is left on
 * disk, reading contents back only after the handle is closed. File positions carry over from one
 * call to the next, so the order of statements inside a test is part of what it checks. The last
 * error is likewise shared, and is read before another file call can change it.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "testkit/environment.h"
#include "testkit/hostile_files.h"
#include "win32/files.h"

namespace {

std::string read_back(const testkit::TempFolder& tmp, const char* name) { return tmp.read(name); }

}  // namespace

TEST(LFiles, ReadStopsAtTheEndAndLeavesTheRestOfTheBuffer) {
    testkit::TempFolder tmp;
    std::string p = tmp.write("data.bin", "0123456789");
    HFILE f = _lopen(p.c_str(), OF_READ);
    ASSERT_NE(f, HFILE_ERROR);
    char buf[16];
    // The filler shows which bytes a read touched. The first read leaves the position at 4, so the
    // second asks for 16 and gets 6; the remaining 10 bytes must still be 'x'.
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(_lread(f, buf, 4), 4u);
    EXPECT_EQ(std::string(buf, 4), "0123");
    EXPECT_EQ(_lread(f, buf, 16), 6u);  // only what the file has
    EXPECT_EQ(std::string(buf, 6), "456789");
    EXPECT_EQ(std::string(buf + 6, 10), std::string(10, 'x'));
    EXPECT_EQ(_lread(f, buf, 16), 0u);  // at the end
    EXPECT_EQ(_llseek(f, 0, 2), 10);
    EXPECT_EQ(_lread(f, buf, 1), 0u);
    EXPECT_EQ(_lclose(f), 0);
}

TEST(LFiles, SeekOriginsAndPastTheEnd) {
    testkit::TempFolder tmp;
    std::string p = tmp.write("s.bin", "abcdefgh");
    HFILE f = _lopen(p.c_str(), OF_READWRITE);
    ASSERT_NE(f, HFILE_ERROR);
    // The cases run in order on one handle, so those with origin 1 start where the last one
    // stopped: 3, then 3+2=5, then 8-1=7 from the end, 7+0=7, 7-7=0. A target before the start
    // fails, 8+4=12 lies past the end and is allowed, and 3 is no valid origin.
    struct Case {
        LONG offset;
        int origin;
        LONG want;
    } cases[] = {{3, 0, 3}, {2, 1, 5}, {-1, 2, 7}, {0, 1, 7}, {-7, 1, 0}, {-1, 0, HFILE_ERROR}, {4, 2, 12},
                 {0, 3, HFILE_ERROR}};
    for (const Case& c : cases) EXPECT_EQ(_llseek(f, c.offset, c.origin), c.want) << c.offset << "/" << c.origin;
    // A write past the end fills the gap with zeros.
    EXPECT_EQ(_llseek(f, 10, 0), 10);
    EXPECT_EQ(_lwrite(f, "Z", 1), 1u);
    _lclose(f);
    // The length has to be given: eight letters, two zero bytes and the Z make 11, while a string
    // built from the bare literal would stop at the first zero byte.
    EXPECT_EQ(tmp.read("s.bin"), std::string("abcdefgh\0\0Z", 11));
}

TEST(LFiles, ZeroByteWriteDoesNotTruncate) {
    testkit::TempFolder tmp;
    std::string p = tmp.write("keep.txt", "keep me");
    HFILE f = _lopen(p.c_str(), OF_WRITE);
    ASSERT_NE(f, HFILE_ERROR);
    // Position 2 makes a truncating write visible: it would leave only "ke". The null buffer below
    // must be accepted too, since no byte is taken from it.
    EXPECT_EQ(_llseek(f, 2, 0), 2);
    EXPECT_EQ(_lwrite(f, "", 0), 0u);
    EXPECT_EQ(_lwrite(f, nullptr, 0), 0u);
    _lclose(f);
    EXPECT_EQ(read_back(tmp, "keep.txt"), "keep me");
}

TEST(LFiles, CreateTruncatesAndWritesAreReadBack) {
    testkit::TempFolder tmp;
    // The old text is longer than the new on purpose. Without truncation the file would hold "new
    // contents", and the read of 8 below would return 8 instead of 3.
    std::string p = tmp.write("c.bin", "old contents");
    HFILE f = _lcreat(p.c_str(), 0);
    ASSERT_NE(f, HFILE_ERROR);
    EXPECT_EQ(_lwrite(f, "new", 3), 3u);
    EXPECT_EQ(_llseek(f, 0, 0), 0);
    char buf[8] = {};
    EXPECT_EQ(_lread(f, buf, 8), 3u);  // created read-write
    _lclose(f);
    EXPECT_EQ(tmp.read("c.bin"), "new");
}

TEST(LFiles, BadHandlesAndModesFail) {
    // Taken first and compared at the end: the failed opens, the refused calls and the double
    // close must leave the number of open files as it was.
    std::size_t open_before = win32::open_file_count();
    char buf[4];
    // These two return an unsigned count, so the error value shows up converted to UINT and has to
    // be cast for the comparison.
    EXPECT_EQ(_lread(12345678, buf, 4), static_cast<UINT>(HFILE_ERROR));
    EXPECT_EQ(_lwrite(12345678, buf, 4), static_cast<UINT>(HFILE_ERROR));
    EXPECT_EQ(_llseek(12345678, 0, 0), HFILE_ERROR);
    EXPECT_EQ(_lclose(12345678), HFILE_ERROR);
    testkit::TempFolder tmp;
    std::string p = tmp.write("r.bin", "r");
    HFILE f = _lopen(p.c_str(), OF_READ);
    EXPECT_EQ(_lwrite(f, "x", 1), static_cast<UINT>(HFILE_ERROR));  // opened for reading only
    EXPECT_EQ(_lclose(f), 0);
    EXPECT_EQ(_lclose(f), HFILE_ERROR);  // closed handles stay dead
    EXPECT_EQ(_lread(f, buf, 1), static_cast<UINT>(HFILE_ERROR));
    HFILE g = _lopen(p.c_str(), OF_READ);
    // If the number came round again, a stale copy of f would silently reach the newly opened
    // file.
    EXPECT_NE(g, f);  // never reused
    _lclose(g);
    EXPECT_EQ(_lopen(tmp.file("missing").c_str(), OF_READ), HFILE_ERROR);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(win32::open_file_count(), open_before);
}

TEST(LFiles, FoldersAndFifosAreNeverOpened) {
    testkit::TempFolder tmp;
    ASSERT_EQ(mkfifo(tmp.file("pipe").c_str(), 0600), 0);
    // Would block forever if it were opened for reading.
    EXPECT_EQ(_lopen(tmp.file("pipe").c_str(), OF_READ), HFILE_ERROR);
    EXPECT_EQ(_lopen(tmp.path().c_str(), OF_READ), HFILE_ERROR);
    EXPECT_EQ(CreateFile(tmp.file("pipe").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
}

TEST(LFiles, BackslashesAreSeparators) {
    testkit::TempFolder tmp;
    tmp.write("sub/x.txt", "x");
    // path() already ends in a slash, so the only backslash is the one between the folder and the
    // file name.
    std::string p = tmp.path() + "sub\\x.txt";
    HFILE f = _lopen(p.c_str(), OF_READ);
    EXPECT_NE(f, HFILE_ERROR);
    _lclose(f);
}

TEST(OpenFileCall, StylesExistCreateDeleteParse) {
    testkit::TempFolder tmp;
    std::string p = tmp.file("o.bin");
    // One structure serves the whole sequence. Each call refreshes it, and the OF_REOPEN step
    // depends on the path left there by the open before it.
    OFSTRUCT of{};
    EXPECT_EQ(OpenFile(p.c_str(), &of, OF_EXIST), HFILE_ERROR);
    EXPECT_EQ(of.nErrCode, ERROR_FILE_NOT_FOUND);
    HFILE f = OpenFile(p.c_str(), &of, OF_CREATE | OF_WRITE);
    ASSERT_NE(f, HFILE_ERROR);
    EXPECT_EQ(std::string(of.szPathName), p);
    EXPECT_EQ(of.nErrCode, 0);
    EXPECT_EQ(_lwrite(f, "abc", 3), 3u);
    _lclose(f);
    // Success is a value other than HFILE_ERROR, but the file is already closed again, so the
    // value is no usable handle.
    HFILE e = OpenFile(p.c_str(), &of, OF_EXIST);
    EXPECT_NE(e, HFILE_ERROR);
    EXPECT_EQ(_lclose(e), HFILE_ERROR);  // OF_EXIST leaves nothing open
    f = OpenFile(p.c_str(), &of, OF_READ | OF_SHARE_DENY_WRITE);
    char buf[4] = {};
    EXPECT_EQ(_lread(f, buf, 4), 3u);
    _lclose(f);
    // With no name given, the path comes from the structure. This has to run before OF_DELETE,
    // while the file still exists.
    f = OpenFile(nullptr, &of, OF_REOPEN | OF_READ);
    EXPECT_NE(f, HFILE_ERROR);
    _lclose(f);
    EXPECT_NE(OpenFile(p.c_str(), &of, OF_DELETE), HFILE_ERROR);
    EXPECT_FALSE(tmp.exists("o.bin"));
    // Parsing only fills in the full path, resolved against the current folder; rel.txt need not
    // exist and 0 is returned.
    EXPECT_EQ(OpenFile("rel.txt", &of, OF_PARSE), 0);
    char cwd[PATH_MAX];
    ASSERT_TRUE(getcwd(cwd, sizeof cwd));
    // szPathName has a fixed size, so the expected path is cut to leave room for the terminator. A
    // deep working folder would otherwise fail the comparison.
    EXPECT_EQ(std::string(of.szPathName), (std::string(cwd) + "/rel.txt").substr(0, OFS_MAXPATHNAME - 1));
}

TEST(Win32Files, DispositionsTable) {
    testkit::TempFolder tmp;
    // Two rows for each disposition, one without a file and one with "abc". Nothing is written
    // through the handle, so the contents afterwards come from the disposition alone.
    struct Case {
        const char* existing;  // null: no file
        DWORD disposition;
        bool want_ok;
        const char* after;  // contents after open + close; null: absent
    } cases[] = {
        {nullptr, OPEN_EXISTING, false, nullptr}, {"abc", OPEN_EXISTING, true, "abc"},
        {nullptr, CREATE_NEW, true, ""},          {"abc", CREATE_NEW, false, "abc"},
        {nullptr, CREATE_ALWAYS, true, ""},       {"abc", CREATE_ALWAYS, true, ""},
        {nullptr, OPEN_ALWAYS, true, ""},         {"abc", OPEN_ALWAYS, true, "abc"},
        {nullptr, TRUNCATE_EXISTING, false, nullptr}, {"abc", TRUNCATE_EXISTING, true, ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        // A name of its own for each case, d0 to d9, keeps one case from finding the file another
        // left.
        std::string name = "d" + std::to_string(n++);
        if (c.existing) tmp.write(name, c.existing);
        HANDLE h = CreateFile(tmp.file(name).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              c.disposition, 0, nullptr);
        EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.want_ok) << name;
        if (h != INVALID_HANDLE_VALUE) {
            EXPECT_TRUE(CloseHandle(h));
        }
        if (c.disposition == CREATE_NEW && c.existing) {
            EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
        }
        EXPECT_EQ(tmp.exists(name), c.after != nullptr) << name;
        if (c.after) {
            EXPECT_EQ(tmp.read(name), c.after) << name;
        }
    }
}

TEST(Win32Files, ReadWriteSeekAndSize) {
    testkit::TempFolder tmp;
    HANDLE h = CreateFile(tmp.file("w.bin").c_str(), GENERIC_WRITE | GENERIC_READ, 0, nullptr, CREATE_ALWAYS,
                          FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // A value no call here would store, so the check shows that WriteFile really set the count.
    DWORD got = 99;
    EXPECT_TRUE(WriteFile(h, "hello", 5, &got, nullptr));
    EXPECT_EQ(got, 5u);
    EXPECT_EQ(GetFileSize(h, nullptr), 5u);
    // From offset 1 of "hello" a request for 8 bytes can only yield the 4 bytes "ello".
    EXPECT_EQ(SetFilePointer(h, 1, nullptr, FILE_BEGIN), 1u);
    char buf[8] = {};
    EXPECT_TRUE(ReadFile(h, buf, 8, &got, nullptr));
    EXPECT_EQ(got, 4u);
    EXPECT_EQ(std::string(buf, 4), "ello");
    EXPECT_TRUE(ReadFile(h, buf, 8, &got, nullptr));  // at the end: success, nothing read
    EXPECT_EQ(got, 0u);
    // The moves build on each other: 5-2=3, then 3+1=4, then 5+100=105. Seeking alone does not
    // lengthen the file, so its size stays 5.
    EXPECT_EQ(SetFilePointer(h, -2, nullptr, FILE_END), 3u);
    EXPECT_EQ(SetFilePointer(h, 1, nullptr, FILE_CURRENT), 4u);
    EXPECT_EQ(SetFilePointer(h, 100, nullptr, FILE_END), 105u);  // past the end is allowed
    EXPECT_EQ(GetFileSize(h, nullptr), 5u);
    EXPECT_EQ(SetFilePointer(h, -1, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
    // With a high part the offset is 64 bits wide: 1 * 4294967296 + 2. The low half is returned
    // and the high half is written back through the pointer.
    LONG high = 1;  // 4 GiB + 2
    EXPECT_EQ(SetFilePointer(h, 2, &high, FILE_BEGIN), 2u);
    EXPECT_EQ(high, 1);
    // Starts nonzero so that the call has to clear it for a small file.
    DWORD size_high = 7;
    EXPECT_EQ(GetFileSize(h, &size_high), 5u);
    EXPECT_EQ(size_high, 0u);
    EXPECT_TRUE(CloseHandle(h));
    EXPECT_FALSE(CloseHandle(h));
    EXPECT_FALSE(ReadFile(h, buf, 1, &got, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(Win32Files, WriteOnlyHandleRefusesReads) {
    testkit::TempFolder tmp;
    HANDLE h = CreateFile(tmp.file("wo").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    char c;
    // The count must be reset to 0 even though the read fails; a caller looking only at the count
    // then sees no data.
    DWORD got = 5;
    EXPECT_FALSE(ReadFile(h, &c, 1, &got, nullptr));
    EXPECT_EQ(got, 0u);
    CloseHandle(h);
}

TEST(Win32Files, DeleteFileRemovesOnlyFiles) {
    testkit::TempFolder tmp;
    tmp.write("f", "x");
    ASSERT_EQ(mkdir(tmp.file("d").c_str(), 0700), 0);
    EXPECT_TRUE(DeleteFile(tmp.file("f").c_str()));
    EXPECT_FALSE(tmp.exists("f"));
    EXPECT_FALSE(DeleteFile(tmp.file("d").c_str()));
    EXPECT_TRUE(tmp.exists("d"));
    EXPECT_FALSE(DeleteFile(tmp.file("f").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST(Win32Files, CloseHandleAsksRegisteredClosers) {
    // Static, so the lambda can reach it without a capture and it still exists if the closer is
    // asked after this test has returned.
    static int closed = 0;
    win32::add_handle_closer([](HANDLE h) {
        // Returning false means the handle is not this closer's. That is why 0xABD0, which nobody
        // claims, makes CloseHandle fail below.
        if (h != reinterpret_cast<HANDLE>(std::uintptr_t{0xABC0})) return false;
        ++closed;
        return true;
    });
    EXPECT_TRUE(CloseHandle(reinterpret_cast<HANDLE>(std::uintptr_t{0xABC0})));
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(CloseHandle(reinterpret_cast<HANDLE>(std::uintptr_t{0xABD0})));
}

TEST(TempFiles, UniqueNamesInTheTemporaryFolder) {
    testkit::TempFolder tmp;
    // Declared after tmp and therefore destroyed before it, so the temporary folder setting does
    // not outlast the folder it points to.
    testkit::FolderScope temp(testkit::FolderScope::Temp, tmp.path());
    std::string a = win32::make_temp_file("zwischen", ".bmp");
    std::string b = win32::make_temp_file("zwischen", ".bmp");
    ASSERT_FALSE(a.empty());
    EXPECT_NE(a, b);
    EXPECT_EQ(a.rfind(tmp.path() + "zwischen-", 0), 0u);
    EXPECT_EQ(a.substr(a.size() - 4), ".bmp");
    // The name is reserved by creating the file, which is why an empty one is already there.
    struct stat st {};
    EXPECT_EQ(stat(a.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 0);
    std::string c = win32::make_temp_file("x", "", tmp.path() + "sub-missing");
    EXPECT_TRUE(c.empty());
    char buf[PATH_MAX];
    EXPECT_EQ(GetTempPath(sizeof buf, buf), tmp.path().size());
    EXPECT_EQ(std::string(buf), tmp.path());
    // On success the length excludes the terminator; when the buffer is too small the result is
    // the size needed, terminator included. For a folder of 8 characters that is 8 and then 9.
    EXPECT_EQ(GetTempPath(2, buf), tmp.path().size() + 1);
}

TEST(TempFiles, ReplaceFileKeepsTheOldFileOnFailure) {
    testkit::TempFolder tmp;
    std::string p = tmp.write("ziel.txt", "alt");
    EXPECT_TRUE(win32::replace_file(p, "neu"));
    EXPECT_EQ(tmp.read("ziel.txt"), "neu");
    ASSERT_EQ(mkfifo(tmp.file("fifo").c_str(), 0600), 0);
    EXPECT_FALSE(win32::replace_file(tmp.file("fifo"), "x"));  // never replaces a non-file
    EXPECT_FALSE(win32::replace_file(tmp.file("fehlt/x.txt"), "x"));
    // Only the two entries made here remain: no temporaries left behind.
    EXPECT_EQ(win32::find_files(tmp.path() + "*").size(), 2u);
    // A link is followed: its target gets the new contents, the link stays.
    ASSERT_EQ(symlink(p.c_str(), tmp.file("link.txt").c_str()), 0);
    EXPECT_TRUE(win32::replace_file(tmp.file("link.txt"), "über den Verweis"));
    EXPECT_EQ(tmp.read("ziel.txt"), "über den Verweis");
    struct stat st {};
    // lstat looks at the link itself; stat would follow it and report a regular file even if the
    // link were intact.
    EXPECT_EQ(lstat(tmp.file("link.txt").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

// The replacement file as streaming writers use it: by its descriptor, or
// by one of their own that they close; dropped uncommitted, nothing is left.
TEST(TempFiles, ReplacementFilesReplaceOnlyWhenCommitted) {
    testkit::TempFolder tmp;
    const std::string target = tmp.write("bild.bmp", "alt");
    // An explicit mode on the old file, so that the check after the commit can tell whether the
    // replacement took it over.
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    {
        // The inner scope matters: the object is destroyed at its closing brace, and the checks
        // after it see what an uncommitted replacement leaves.
        win32::ReplacementFile f(target, ".bmp");
        ASSERT_TRUE(f.ok());
        // Unnamed while it is written: nothing stands beside the old file.
        EXPECT_EQ(testkit::names_in(tmp.path()), std::vector<std::string>{"bild.bmp"});
        EXPECT_TRUE(f.write("neu", 3));
    }  // never committed
    EXPECT_EQ(tmp.read("bild.bmp"), "alt");
    EXPECT_EQ(win32::find_files(tmp.path() + "*").size(), 1u);

    {
        win32::ReplacementFile f(target);
        // The stream owns the duplicate, so fclose does not take away the descriptor that f still
        // needs. Closing comes before the commit because it also flushes the buffered text into
        // the file.
        std::FILE* out = ::fdopen(f.dup_fd(), "wb");  // closed by its writer, as a stream is
        ASSERT_NE(out, nullptr);
        std::fputs("über den Strom", out);
        ASSERT_EQ(std::fclose(out), 0);
        EXPECT_TRUE(f.commit());
    }
    EXPECT_EQ(tmp.read("bild.bmp"), "über den Strom");
    EXPECT_EQ(testkit::file_mode(target), 0640u);

    const std::string fresh = tmp.file("neu.bmp");
    {
        win32::ReplacementFile f(fresh);
        ASSERT_TRUE(f.write("x", 1));
        EXPECT_TRUE(f.commit(true));
    }
    // No old file exists to take a mode from, so the result must have the mode of any newly
    // created file.
    EXPECT_EQ(testkit::file_mode(fresh), testkit::new_file_mode());

    // A link leads to the file it names, which gets the contents.
    ASSERT_EQ(symlink(target.c_str(), tmp.file("verweis.bmp").c_str()), 0);
    {
        win32::ReplacementFile f(tmp.file("verweis.bmp"));
        // The link is already resolved on construction, before anything is written.
        EXPECT_EQ(f.target(), target);
        ASSERT_TRUE(f.write("gefolgt", 7));
        EXPECT_TRUE(f.commit());
    }
    EXPECT_EQ(tmp.read("bild.bmp"), "gefolgt");
    struct stat st {};
    ASSERT_EQ(lstat(tmp.file("verweis.bmp").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));

    // Nothing but a regular file is replaced; a missing folder gives nothing.
    ASSERT_EQ(mkdir(tmp.file("ordner").c_str(), 0700), 0);
    ASSERT_EQ(mkfifo(tmp.file("fifo").c_str(), 0600), 0);
    for (const char* name : {"ordner", "fifo", "fehlt/x.bmp"}) {
        SCOPED_TRACE(name);
        // Construction reports failure through ok() alone, and the later calls on such an object
        // must return false instead of acting.
        win32::ReplacementFile f(tmp.file(name));
        EXPECT_FALSE(f.ok());
        EXPECT_FALSE(f.write("x", 1));
        EXPECT_FALSE(f.commit());
    }
    // The five are bild.bmp, neu.bmp, the link verweis.bmp, ordner and fifo; a sixth would be a
    // leftover temporary.
    EXPECT_EQ(win32::find_files(tmp.path() + "*").size(), 5u);
}
