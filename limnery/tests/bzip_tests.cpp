// bzip2 packing and unpacking of files.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "bzip.h"
#include "testkit/environment.h"
#include "testkit/hostile_files.h"

namespace {

// Bytes that pack badly and differ everywhere.
std::string Content(std::size_t n = 300000) {
    std::string s(n, '\0');
    unsigned v = 12345;
    // A linear congruential generator with a fixed start, so each run gets the same bytes. The
    // comma makes v advance before c is taken. Bits 16 to 23 are used because the low bits repeat
    // quickly; the lowest one merely alternates.
    for (auto& c : s) v = v * 1103515245u + 12345u, c = static_cast<char>(v >> 16);
    return s;
}

class Bzip : public ::testing::Test {
protected:
    testkit::TempFolder Tmp;
    // Packs bytes and stores the result under the given name. bz_compress_file chooses its output
    // name itself, so the work goes through name.src and name.src.bz2, and both are removed so
    // that tests see only the finished file.
    std::string Packed(const std::string& name, const std::string& bytes) {
        Tmp.write(name + ".src", bytes);
        EXPECT_TRUE(bz_compress_file(Tmp.file(name + ".src").c_str()));
        const std::string packed = Tmp.read(name + ".src.bz2");
        ::unlink(Tmp.file(name + ".src").c_str());
        ::unlink(Tmp.file(name + ".src.bz2").c_str());
        return Tmp.write(name, packed);
    }
    static bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }
};

TEST_F(Bzip, PackingKeepsTheInputAndUnpacksToTheSameBytes) {
    const std::string bytes = Content();
    const std::string bild = Tmp.write("bild", bytes);
    EXPECT_TRUE(bz_compress_file(bild.c_str()));
    EXPECT_EQ(Tmp.read("bild"), bytes);
    const std::string packed = Tmp.read("bild.bz2");
    ASSERT_GE(packed.size(), 4u);
    EXPECT_EQ(packed.substr(0, 4), "BZh9");
    // The output name may carry the suffix: it is dropped.
    EXPECT_TRUE(bz_uncompress_file(Tmp.file("bild.bz2").c_str(), Tmp.file("out.bz2").c_str()));
    EXPECT_FALSE(Tmp.exists("out.bz2"));
    EXPECT_EQ(Tmp.read("out"), bytes);
    EXPECT_EQ(Tmp.read("bild.bz2"), packed);
}

TEST_F(Bzip, RefusalsWriteNothing) {
    // upper.BZ2 and a*b.bz2 receive the same valid stream as bild.bz2, so only their names can be
    // the reason for refusing them.
    Packed("bild.bz2", "picture bytes");
    Tmp.write("upper.BZ2", Tmp.read("bild.bz2"));
    Tmp.write("zwischen.bmp", "old");
    Tmp.write("plain", "plain");
    Tmp.write("plain.bz2", "old pack");
    Tmp.write("a*b.bz2", Tmp.read("bild.bz2"));
    Tmp.write("a?b", "x");
    ::mkdir(Tmp.file("dir.bz2").c_str(), 0700);
    ::mkdir(Tmp.file("dir").c_str(), 0700);
    ::mkfifo(Tmp.file("fifo.bz2").c_str(), 0600);
    ::mkfifo(Tmp.file("fifo").c_str(), 0600);
    // Each row must answer false. Untouched names a file whose bytes must stay as they were,
    // Absent a path that must not appear. The rows cover an output that already exists, a suffix
    // in capitals, wildcard characters, folders, FIFOs, a missing input and packing what already
    // ends in .bz2.
    struct {
        const char* In;
        const char* Out;  // null: packing
        const char* Untouched;
        const char* Absent;
    } rows[] = {
        {"bild.bz2", "zwischen.bmp", "zwischen.bmp", nullptr},
        {"upper.BZ2", "o1", nullptr, "o1"},
        {"a*b.bz2", "o2", nullptr, "o2"},
        {"dir.bz2", "o3", nullptr, "o3"},
        {"fifo.bz2", "o4", nullptr, "o4"},
        {"missing.bz2", "o5", nullptr, "o5"},
        {"bild.bz2", nullptr, "bild.bz2", "bild.bz2.bz2"},
        {"plain", nullptr, "plain.bz2", nullptr},
        {"a?b", nullptr, nullptr, "a?b.bz2"},
        {"dir", nullptr, nullptr, "dir.bz2/x"},
        {"fifo", nullptr, nullptr, "fifo.bz2.bz2"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.In);
        const std::string before = r.Untouched ? Tmp.read(r.Untouched) : "";
        // A FIFO never blocks: one that did would be released and fail.
        testkit::FifoRelease release(Tmp.file(r.In));
        const bool done = r.Out ? bz_uncompress_file(Tmp.file(r.In).c_str(), Tmp.file(r.Out).c_str())
                                : bz_compress_file(Tmp.file(r.In).c_str());
        EXPECT_FALSE(release.fired()) << "waited on the FIFO";
        EXPECT_FALSE(done);
        if (r.Untouched) { EXPECT_EQ(Tmp.read(r.Untouched), before); }
        if (r.Absent) { EXPECT_FALSE(Tmp.exists(r.Absent)); }
    }
    EXPECT_EQ(Tmp.read("plain.bz2"), "old pack");
}

TEST_F(Bzip, DamagedStreamsLeaveNoOutput) {
    Packed("good.bz2", Content());
    const std::string packed = Tmp.read("good.bz2");
    std::string flipped = packed;
    // Turns over one bit in the middle. Like the stream cut by 20 bytes, this one still begins
    // with a good header, so the damage shows only during decoding, and a partly written output
    // must be gone afterwards.
    flipped[packed.size() / 2] = static_cast<char>(flipped[packed.size() / 2] ^ 0x10);
    const struct {
        const char* Name;
        std::string Bytes;
    } rows[] = {
        {"none.bz2", "this is not a bzip2 stream"},
        {"empty.bz2", ""},
        {"short.bz2", packed.substr(0, packed.size() - 20)},
        {"flip.bz2", flipped},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Name);
        Tmp.write(r.Name, r.Bytes);
        EXPECT_FALSE(bz_uncompress_file(Tmp.file(r.Name).c_str(), Tmp.file("out").c_str()));
        EXPECT_FALSE(Tmp.exists("out"));
    }
}

TEST_F(Bzip, OutputThatIsALinkOrUnreadableIsRefused) {
    Packed("bild.bz2", "bytes");
    Tmp.write("bild", "bytes");
    // Both links point at files that do not exist. Opening one for writing and following it would
    // create the target, which the checks for target and target2 would notice.
    ASSERT_EQ(::symlink(Tmp.file("target").c_str(), Tmp.file("link").c_str()), 0);
    ASSERT_EQ(::symlink(Tmp.file("target2").c_str(), Tmp.file("bild.bz2.bz2").c_str()), 0);
    Tmp.write("locked", "secret");
    ::chmod(Tmp.file("locked").c_str(), 0);
    EXPECT_FALSE(bz_uncompress_file(Tmp.file("bild.bz2").c_str(), Tmp.file("link").c_str()));
    EXPECT_FALSE(bz_uncompress_file(Tmp.file("bild.bz2").c_str(), Tmp.file("locked").c_str()));
    // PackInto takes the output name from its caller, so packing can be aimed at the link
    // directly.
    EXPECT_FALSE(limnery::PackInto(Tmp.file("bild").c_str(), Tmp.file("link").c_str()));
    EXPECT_FALSE(bz_compress_file(Tmp.file("bild.bz2").c_str()));
    EXPECT_FALSE(Tmp.exists("target"));
    EXPECT_FALSE(Tmp.exists("target2"));
    ::chmod(Tmp.file("locked").c_str(), 0600);
    // Readable only because the mode has just been restored; the bytes show that the refused call
    // did not replace the file.
    EXPECT_EQ(Tmp.read("locked"), "secret");
}

TEST_F(Bzip, RoundTripsWithTheCommandLineTool) {
    if (!Shell("command -v bzip2 >/dev/null 2>&1")) GTEST_SKIP() << "no bzip2 tool";
    const std::string bytes = Content(1200000);  // more than one block at size 9
    // The levels set the block size, 100 kB and 900 kB, so the same input arrives as about twelve
    // blocks and as two.
    for (const char* level : {"-1", "-9"}) {
        SCOPED_TRACE(level);
        const std::string src = Tmp.write("tool", bytes);
        ASSERT_TRUE(Shell(std::string("bzip2 -k -f ") + level + " '" + src + "'"));
        // The output is deleted at the end of each round, because an existing output is refused
        // and the second level would then fail for the wrong reason.
        EXPECT_TRUE(bz_uncompress_file(Tmp.file("tool.bz2").c_str(), Tmp.file("ours").c_str()));
        EXPECT_EQ(Tmp.read("ours"), bytes);
        ::unlink(Tmp.file("ours").c_str());
        ::unlink(Tmp.file("tool.bz2").c_str());
    }
    // The other direction: the tool has to accept what bz_compress_file wrote.
    const std::string src = Tmp.write("mine", bytes);
    ASSERT_TRUE(bz_compress_file(src.c_str()));
    ASSERT_TRUE(Shell("bzip2 -d -c '" + Tmp.file("mine.bz2") + "' > '" + Tmp.file("back") + "'"));
    EXPECT_EQ(Tmp.read("back"), bytes);
}

}  // namespace
