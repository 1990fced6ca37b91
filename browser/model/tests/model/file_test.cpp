// File: the read status machine, writes and replace-on-success.
#include <gtest/gtest.h>

#include <memory>

#include "file.h"
#include "testkit/testkit.h"

namespace {
// Checks File on real files in a temporary folder: the status and position after reads and seeks,
// failed opens, and the replacement of an existing file at closing time. Most cases drive one File
// through a sequence in which each result depends on the calls before it, so their order matters.
// The File returned here belongs to the caller, which holds it in a unique_ptr.
File* openRead(const std::string& p) { return new File(p.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr); }
}  // namespace

TEST(File, ReadStatusMachine) {
    testkit::TempFolder tmp;
    tmp.write("ten", "0123456789");
    std::unique_ptr<File> f(openRead(tmp.file("ten")));
    char buf[16];
    EXPECT_EQ(f->read(buf, 5), FS_OK);
    // A full read that reaches the last byte already reports the end. The next one finds nothing
    // and fails, until goTo clears the state.
    EXPECT_EQ(f->read(buf, 5), FS_EOF);
    EXPECT_EQ(f->read(buf, 5), FS_READFAILED);
    EXPECT_EQ(f->goTo(0), FS_OK);
    EXPECT_EQ(f->read(buf, 10), FS_EOF);
    EXPECT_EQ(f->seek(4, FILE_CURRENT), FS_OK);
    // Seeking past the end is allowed: 10 + 4 = 14 in a 10-byte file. Reading there fails even for
    // 0 bytes.
    EXPECT_EQ(f->retPosition(), 14);
    EXPECT_EQ(f->read(buf, 0), FS_READFAILED);

    tmp.write("five", "abcde");
    std::unique_ptr<File> g(openRead(tmp.file("five")));
    // Asking for 8 of 5 bytes counts as a failure, not as an end of file, yet the position still
    // advances over the 5.
    EXPECT_EQ(g->read(buf, 8), FS_READFAILED);
    EXPECT_EQ(g->retPosition(), 5);

    tmp.write("empty", "");
    std::unique_ptr<File> e(openRead(tmp.file("empty")));
    // An empty file gives end of file on its first read, unlike a read past the end of a file with
    // data.
    EXPECT_EQ(e->read(buf, 1), FS_EOF);
    e.reset();
    EXPECT_TRUE(tmp.exists("empty"));
    EXPECT_EQ(FileExist(tmp.file("empty").c_str()), 1);
}

TEST(File, OpenFailuresAndClose) {
    testkit::TempFolder tmp;
    File missing(tmp.file("none").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(missing.retStatus(), FS_OPENFAILED);
    char c = 0;
    // The open failure sticks: later reads and stores return it in place of an error of their own.
    EXPECT_EQ(missing.read(&c, 1), FS_OPENFAILED);
    File noDir(tmp.file("no/such/dir").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    EXPECT_EQ(noDir.store("x", 1), FS_OPENFAILED);
    EXPECT_EQ(noDir.retStatus(), FS_OPENFAILED);

    tmp.write("old", "old");
    File excl(tmp.file("old").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    EXPECT_EQ(excl.retStatus(), FS_OPENFAILED);

    File w(tmp.file("new").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    EXPECT_EQ(w.store("abc", 3), FS_OK);
    EXPECT_EQ(w.close(), FS_OK);
    // Closing twice must be harmless and still report success.
    EXPECT_EQ(w.close(), FS_OK);
    EXPECT_EQ(tmp.read("new"), "abc");
}

// New contents stay apart from the old file until closing, and the status at that point decides
// whether they replace it. Both blocks rely on the destructor to close.
TEST(File, CreateAlwaysReplacesOnlyOnSuccess) {
    testkit::TempFolder tmp;
    tmp.write("pic", "original");
    {
        File w(tmp.file("pic").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        w.store("new!", 4);
        EXPECT_EQ(tmp.read("pic"), "original");  // until closed
        // Set by hand to stand for a failure, as the store itself went through; the destructor
        // must then drop the new data.
        w.setStatus(FS_WRITEFAILED);              // a failed store
    }
    EXPECT_EQ(tmp.read("pic"), "original");
    {
        File w(tmp.file("pic").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        w.store("new!", 4);
    }
    EXPECT_EQ(tmp.read("pic"), "new!");
    EXPECT_EQ(FileExist((tmp.path() + "*.*").c_str()), 1);
    EXPECT_EQ(FileExist((tmp.path() + "*.XXXXXX").c_str()), 0);
    // In Windows patterns "pic.*" also matches a plain "pic", so the count is 1 for the file
    // itself and higher if something like "pic.tmp" remained.
    std::string pattern = tmp.path() + "pic.*";
    WIN32_FIND_DATA d{};
    HANDLE h = FindFirstFile(pattern.c_str(), &d);
    int n = 0;
    if (h != INVALID_HANDLE_VALUE) {
        do ++n;
        while (FindNextFile(h, &d));
        FindClose(h);
    }
    EXPECT_EQ(n, 1);  // no temporary file left beside it
}

TEST(File, CopyAndDosTime) {
    testkit::TempFolder tmp;
    tmp.write("c", "abcdef");
    File a(tmp.file("c").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    char buf[4];
    a.read(buf, 3);
    File b(a);
    // The copy starts at 0 although a has read 3 bytes, so the two do not share a position.
    EXPECT_EQ(b.retPosition(), 0);
    EXPECT_EQ(b.read(buf, 2), FS_OK);
    EXPECT_EQ(std::string(buf, 2), "ab");
    // 2020-06-15 12:30:00
    WORD date = static_cast<WORD>(((2020 - 1980) << 9) | (6 << 5) | 15);
    WORD time = static_cast<WORD>((12 << 11) | (30 << 5));
    // Setting the time must work although the file was opened for reading.
    EXPECT_NE(a.setFileTimeDOS(date, time), 0);
    EXPECT_EQ(a.setFileTimeDOS(0, 0), 0);  // day 0 is no date
}
