/*
 * Checks the INI file calls of Win32 down to the bytes on disk: lookups, lists of names, numbers,
 * edits, encodings and the folder for plain file names. Most tests put a file into a temporary
 * folder of their own, call with its full path and compare either the buffer or the whole file
 * afterwards. Reading ignores case and takes the first match, while a write that changes something
 * gives the file CR LF line ends throughout. A write that is refused must leave the file byte for
 * byte as it was. The last test works on the parsed form in memory, without any file.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "testkit/environment.h"
#include "testkit/hostile_files.h"
#include "win32/profile.h"

namespace {

// Three tests share this text, for values, for lists and for numbers. A key added to it also
// changes the lists and lengths they expect.
const char* const kIni =
    "; Einstellungen\r\n"
    "vorher=ohne Abschnitt\r\n"
    "[Pfade]\r\n"
    "Cache = /tmp/cache  \r\n"
    "cache=zweiter\r\n"
    "Leer=\r\n"
    "Zitat=\"  mit Blanks  \"\r\n"
    "Halb=\"offen\r\n"
    "Einfach='x'\r\n"
    "ohne Gleich\r\n"
    "; kommentar=nein\r\n"
    "\r\n"
    "[ Zahlen ]\n"  // LF alone is read too
    "Breite=640\n"
    "Hoehe=  480px\n"
    "Minus=-5\n"
    "Text=abc\n"
    "Nichts=\n"
    "[pfade]\r\n"
    "Spaeter=unsichtbar\r\n";

}  // namespace

// A key that is present but empty returns an empty string; the default is for keys that are not
// found. A line without an equals sign and a comment line do not count as keys, even when asked
// for by their text, and a null default acts as an empty one.
TEST(Profile, ReadTable) {
    testkit::TempFolder tmp;
    std::string file = tmp.write("t.ini", kIni);
    struct Case {
        const char *section, *key, *def, *want;
    } cases[] = {
        {"Pfade", "Cache", "d", "/tmp/cache"},  // trimmed
        {"PFADE", "CACHE", "d", "/tmp/cache"},  // case-insensitive, first key wins
        {"Pfade", "Leer", "d", ""},             // present but empty: not the default
        {"Pfade", "Zitat", "d", "  mit Blanks  "},
        {"Pfade", "Halb", "d", "\"offen"},  // unmatched quote kept
        {"Pfade", "Einfach", "d", "x"},
        {"Pfade", "ohne Gleich", "d", "d"},
        {"Pfade", "; kommentar", "d", "d"},
        {"Pfade", "vorher", "d", "d"},        // lines before the first section belong to none
        {"Pfade", "Spaeter", "d", "d"},       // the first section of a name wins
        {"Zahlen", "Breite", "d", "640"},     // header blanks ignored
        {" zahlen ", " breite ", "d", "640"},
        {"Pfade", "fehlt", "Vorgabe  ", "Vorgabe"},  // default loses trailing blanks
        {"Fehlt", "Cache", nullptr, ""},
    };
    for (const Case& c : cases) {
        char buf[64];
        // Filled with '#', the buffer shows a missing NUL, which leftover zeros could hide.
        std::memset(buf, '#', sizeof buf);
        DWORD n = GetPrivateProfileString(c.section, c.key, c.def, buf, sizeof buf, file.c_str());
        EXPECT_STREQ(buf, c.want) << c.section << "/" << c.key;
        // The result is the number of characters copied, without the NUL.
        EXPECT_EQ(n, std::strlen(c.want)) << c.section << "/" << c.key;
    }
}

TEST(Profile, MissingFileGivesDefaultAndIsNotCreated) {
    testkit::TempFolder tmp;
    char buf[16];
    // A default returned from a missing file is counted like a value: 3 for "def".
    EXPECT_EQ(GetPrivateProfileString("A", "B", "def", buf, sizeof buf, tmp.file("none.ini").c_str()), 3u);
    EXPECT_STREQ(buf, "def");
    EXPECT_EQ(GetPrivateProfileInt("A", "B", 17, tmp.file("none.ini").c_str()), 17u);
    EXPECT_FALSE(tmp.exists("none.ini"));
}

TEST(Profile, TruncatesToSizeMinusOne) {
    testkit::TempFolder tmp;
    std::string file = tmp.write("t.ini", "[s]\r\nk=abcdefgh\r\n");
    // Five bytes leave room for four characters and the NUL. A size of 1 leaves room for the NUL
    // alone, and a null buffer of size 0 gets nothing.
    char buf[5];
    EXPECT_EQ(GetPrivateProfileString("s", "k", "", buf, sizeof buf, file.c_str()), 4u);
    EXPECT_STREQ(buf, "abcd");
    EXPECT_EQ(GetPrivateProfileString("s", "k", "", buf, 1, file.c_str()), 0u);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(GetPrivateProfileString("s", "k", "", nullptr, 0, file.c_str()), 0u);
}

TEST(Profile, SectionAndKeyLists) {
    testkit::TempFolder tmp;
    std::string file = tmp.write("t.ini", kIni);
    char buf[128];
    // A null section asks for the section names, and a null key for the keys of one section. Each
    // name ends in a NUL and one more closes the list.
    DWORD n = GetPrivateProfileString(nullptr, nullptr, "", buf, sizeof buf, file.c_str());
    // The result leaves out the closing NUL, so n is 13 here and n + 1 covers all 14 bytes. The
    // literal needs its length given, because it holds NULs itself. The second [pfade] is not
    // listed again.
    EXPECT_EQ(std::string(buf, n + 1), std::string("Pfade\0Zahlen\0\0", 14));
    n = GetPrivateProfileString("zahlen", nullptr, "", buf, sizeof buf, file.c_str());
    EXPECT_EQ(std::string(buf, n + 1), std::string("Breite\0Hoehe\0Minus\0Text\0Nichts\0\0", 32));
    // The full list does not fit into eight bytes, and what remains must still end in two NULs,
    // which leaves six characters.
    char small[8];
    n = GetPrivateProfileString("zahlen", nullptr, "", small, sizeof small, file.c_str());
    EXPECT_EQ(n, 6u);  // size - 2, with two NULs at the end
    EXPECT_EQ(std::string(small, 8), std::string("Breite\0\0", 8));
}

TEST(Profile, IntTable) {
    testkit::TempFolder tmp;
    std::string file = tmp.write("t.ini", kIni);
    // Reading stops at the first character that is no digit, so "480px" gives 480 and "abc" gives
    // 0 rather than the default. An empty value does give the default, unlike in the string call.
    // -5 comes back as an unsigned number and equals -5 only after a cast.
    struct Case {
        const char* key;
        INT def;
        UINT want;
    } cases[] = {
        {"Breite", 1, 640}, {"Hoehe", 1, 480}, {"Text", 1, 0}, {"Minus", 1, static_cast<UINT>(-5)},
        {"Nichts", 9, 9},   {"Fehlt", 9, 9},
    };
    for (const Case& c : cases) EXPECT_EQ(GetPrivateProfileInt("Zahlen", c.key, c.def, file.c_str()), c.want) << c.key;
}

// Cases with LF line ends show when the file is rewritten: adding a key turns all of them into CR
// LF, while deleting a key that is not there leaves the LF as it was. Such a deletion still
// reports success.
TEST(Profile, WriteTable) {
    struct Case {
        const char* before;  // null: no file
        const char *section, *key, *value;
        const char* after;  // null: no file
    } cases[] = {
        // Writing creates file and section, CR LF.
        {nullptr, "Neu", "Key", "Wert", "[Neu]\r\nKey=Wert\r\n"},
        // In place, keeping the rest, the order and the key's spelling.
        {"[A]\r\nx=1\r\nY=2\r\n[B]\r\nz=3\r\n", "a", "y", "zwei", "[A]\r\nx=1\r\nY=zwei\r\n[B]\r\nz=3\r\n"},
        // A new key goes after the section's last key, before the blank line.
        {"[A]\nx=1\n\n[B]\nz=3\n", "A", "neu", "4", "[A]\r\nx=1\r\nneu=4\r\n\r\n[B]\r\nz=3\r\n"},
        // A new section goes at the end.
        {"[A]\r\nx=1\r\n", "B", "k", "v", "[A]\r\nx=1\r\n[B]\r\nk=v\r\n"},
        // No escaping.
        {nullptr, "S", "Pfad", "C:\\Bilder\\\"x\" = y", "[S]\r\nPfad=C:\\Bilder\\\"x\" = y\r\n"},
        // NULL value deletes the key.
        {"[A]\r\nx=1\r\ny=2\r\n", "A", "X", nullptr, "[A]\r\ny=2\r\n"},
        // NULL key deletes the whole section with its comments.
        {"[A]\r\nx=1\r\n;c\r\n[B]\r\ny=2\r\n", "a", nullptr, nullptr, "[B]\r\ny=2\r\n"},
        // Deleting what is not there changes nothing and creates nothing.
        {nullptr, "A", nullptr, nullptr, nullptr},
        {nullptr, "A", "x", nullptr, nullptr},
        {"[A]\nx=1\n", "B", "x", nullptr, "[A]\nx=1\n"},
        // Empty value.
        {"[A]\r\nx=1\r\n", "A", "x", "", "[A]\r\nx=\r\n"},
    };
    // The index names the failing case, since key and value may be null and could not be printed.
    int i = 0;
    for (const Case& c : cases) {
        // A new folder for each case keeps one case's file from being the next one's starting
        // point.
        testkit::TempFolder tmp;
        std::string file = tmp.file("w.ini");
        if (c.before) tmp.write("w.ini", c.before);
        EXPECT_TRUE(WritePrivateProfileString(c.section, c.key, c.value, file.c_str())) << i;
        EXPECT_EQ(tmp.exists("w.ini"), c.after != nullptr) << i;
        if (c.after) {
            EXPECT_EQ(tmp.read("w.ini"), c.after) << i;
        }
        ++i;
    }
}

TEST(Profile, WrittenValuesReadBack) {
    testkit::TempFolder tmp;
    std::string file = tmp.file("rw.ini");
    EXPECT_TRUE(WritePrivateProfileString("Recent", "File1", "/home/anna/a.bmp", file.c_str()));
    EXPECT_TRUE(WritePrivateProfileString("Recent", "File2", "/home/anna/b.bmp", file.c_str()));
    // The second write to File1 replaces the value where it stands, so the key keeps its place
    // before File2 in the final text.
    EXPECT_TRUE(WritePrivateProfileString("Recent", "File1", "/x.bmp", file.c_str()));
    char buf[64];
    GetPrivateProfileString("recent", "file1", "", buf, sizeof buf, file.c_str());
    EXPECT_STREQ(buf, "/x.bmp");
    EXPECT_EQ(tmp.read("rw.ini"), "[Recent]\r\nFile1=/x.bmp\r\nFile2=/home/anna/b.bmp\r\n");
}

TEST(Profile, FailedWriteKeepsTheFileAndLeavesNoTemporaries) {
    testkit::TempFolder tmp;
    // The folder does not exist: nothing can be written.
    EXPECT_FALSE(WritePrivateProfileString("A", "x", "1", tmp.file("fehlt/w.ini").c_str()));
    // A folder in the file's place is never replaced.
    ASSERT_EQ(mkdir(tmp.file("ordner.ini").c_str(), 0700), 0);
    EXPECT_FALSE(WritePrivateProfileString("A", "x", "1", tmp.file("ordner.ini").c_str()));
    // The one entry found is the folder ordner.ini itself; a temporary file left by either failed
    // write would make it two.
    EXPECT_EQ(win32::find_files(tmp.path() + "*").size(), 1u);
}

// A name or value with a line break would write lines of its own: refused,
// the file left byte for byte.
TEST(Profile, LineBreaksAreNeverWritten) {
    // The text mixes CR LF and LF on purpose. Even a rewrite that changed no value would turn the
    // last two line ends into CR LF and be noticed.
    const std::string before = "; Liste\r\n[Recent Files]\r\nFile0=/a.jpg\r\n\r\n[Settings]\nx=1\n";
    // The line break stands in the value, the key and the section by turns, as LF, as CR alone and
    // as both together; each must be refused.
    struct Case {
        const char *section, *key, *value;
    } cases[] = {
        {"Recent Files", "File1", "/z\n[Settings]\nInjected=1\nq.jpg"},
        {"Recent Files", "File1", "/z\r[Settings]"},
        {"Recent Files", "File1", "/z\r\nInjected=1"},
        {"Recent Files", "File\n1", "/b.jpg"},
        {"Recent\r\nFiles", "File1", "/b.jpg"},
    };
    testkit::TempFolder tmp;
    const std::string file = tmp.write("Limnery.ini", before);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_FALSE(WritePrivateProfileString(c.section, c.key, c.value, file.c_str()));
        EXPECT_EQ(tmp.read("Limnery.ini"), before);
    }
    // The refusal also holds where there is no file yet, and none is created.
    EXPECT_FALSE(WritePrivateProfileString("Neu", "k", "a\nb", tmp.file("fehlt.ini").c_str()));
    EXPECT_FALSE(tmp.exists("fehlt.ini"));
    // Any other value still goes in as it stands.
    EXPECT_TRUE(WritePrivateProfileString("Recent Files", "File1", "/b [x]=\t\"c\".jpg", file.c_str()));
    // An accepted write does bring the whole file to CR LF. The new key goes behind File0 and
    // before the blank line that ends the section.
    EXPECT_EQ(tmp.read("Limnery.ini"),
              "; Liste\r\n[Recent Files]\r\nFile0=/a.jpg\r\nFile1=/b [x]=\t\"c\".jpg\r\n\r\n[Settings]\r\nx=1\r\n");
}

using testkit::utf16_text;

// A file in UTF-16 with its mark is read, and written back, in its encoding.
TEST(Profile, Utf16FilesKeepTheirEncoding) {
    for (const bool big_endian : {false, true}) {
        SCOPED_TRACE(big_endian ? "big-endian" : "little-endian");
        testkit::TempFolder tmp;
        // The file on disk is UTF-16, but the calls take and return UTF-8, so each write has to
        // convert back in the same byte order.
        const std::string file = tmp.write("TESKARD.INI", utf16_text("[Settings]\r\nWndLeft=40\r\nPath=/bilder\r\n", big_endian));
        EXPECT_EQ(GetPrivateProfileInt("Settings", "WndLeft", 0, file.c_str()), 40u);
        char buf[32];
        GetPrivateProfileString("Settings", "Path", "", buf, sizeof buf, file.c_str());
        EXPECT_STREQ(buf, "/bilder");
        EXPECT_TRUE(WritePrivateProfileString("Settings", "WndLeft", "75", file.c_str()));
        // The four bytes are the UTF-8 form of U+1F333, which lies above U+FFFF and needs two
        // UTF-16 units, D83C and DF33.
        EXPECT_TRUE(WritePrivateProfileString("Settings", "Name", "Bäume \xF0\x9F\x8C\xB3", file.c_str()));
        std::string expected = utf16_text("[Settings]\r\nWndLeft=75\r\nPath=/bilder\r\nName=B", big_endian);
        // ä, then the tree as a surrogate pair
        for (const char16_t unit : std::u16string(u"äume \U0001F333\r\n")) {
            // Each unit is split by hand, so the order does not depend on the machine: D83C is
            // written D8 3C in big-endian and 3C D8 in little-endian.
            const char hi = static_cast<char>(unit >> 8), lo = static_cast<char>(unit & 0xFF);
            expected += big_endian ? std::string{hi, lo} : std::string{lo, hi};
        }
        EXPECT_EQ(tmp.read("TESKARD.INI"), expected);
        GetPrivateProfileString("Settings", "Name", "", buf, sizeof buf, file.c_str());
        EXPECT_STREQ(buf, "Bäume \xF0\x9F\x8C\xB3");
    }
}

// A file that cannot be read as text reads as empty and is never rewritten.
TEST(Profile, FilesThatAreNoTextAreLeftAlone) {
    const std::string noise = testkit::noise_bytes(342, 47);
    using namespace std::string_literals;
    // Besides the noise there are three texts that go wrong only at the end: two NUL bytes, the
    // unit DC00 without the first half of its pair, and a single byte where a unit needs two. The
    // s suffix keeps the NUL bytes, at which a plain literal would end.
    const std::string cases[] = {noise, "[A]\r\nx=1\r\n\0\0"s, utf16_text("[A]\r\nx=1\r\n", false) + "\x00\xDC"s,
                                 utf16_text("[A]\r\nx=1\r\n", true) + "x"};
    for (const std::string& bytes : cases) {
        testkit::TempFolder tmp;
        const std::string file = tmp.write("TESKARD.INI", bytes);
        // Three of the cases contain x=1 in readable form, yet the default must come back: a file
        // is read as a whole or not at all.
        EXPECT_EQ(GetPrivateProfileInt("A", "x", 7, file.c_str()), 7u);
        EXPECT_FALSE(WritePrivateProfileString("A", "x", "2", file.c_str()));
        // Deleting a section fails too. With a readable file, deleting succeeds even when there is
        // nothing to delete.
        EXPECT_FALSE(WritePrivateProfileString("A", nullptr, nullptr, file.c_str()));
        EXPECT_EQ(tmp.read("TESKARD.INI"), bytes);
    }
}

TEST(Profile, PermissionsOfAnExistingFileAreKept) {
    testkit::TempFolder tmp;
    std::string file = tmp.write("p.ini", "[A]\r\n");
    // 0640 is neither the 0600 of a private temporary file nor the usual 0644, so a file put in
    // place of the old one without its mode would be noticed.
    ASSERT_EQ(chmod(file.c_str(), 0640), 0);
    EXPECT_TRUE(WritePrivateProfileString("A", "x", "1", file.c_str()));
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    // st_mode also holds the file type, which the mask removes.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(Profile, PlainNamesLiveInTheProfileFolder) {
    testkit::TempFolder tmp;
    // While this object lives, the profile folder is the temporary one; the calls below name no
    // path and would otherwise reach the user's own files.
    testkit::ConfigFolderScope config(tmp.path());
    EXPECT_EQ(win32::profile_path("TESKARD.INI"), tmp.path() + "TESKARD.INI");
    // A name that contains a slash is taken as a path and left as it is; only a bare name is put
    // into the profile folder.
    EXPECT_EQ(win32::profile_path("./x.ini"), "./x.ini");
    // The calls without a file name share win.ini in that folder, as the last check shows.
    EXPECT_TRUE(WriteProfileString("Windows", "Device", "PDF"));
    char buf[16];
    EXPECT_EQ(GetProfileString("windows", "device", "", buf, sizeof buf), 3u);
    EXPECT_STREQ(buf, "PDF");
    EXPECT_EQ(GetProfileInt("windows", "fehlt", 3), 3u);
    EXPECT_TRUE(tmp.exists("win.ini"));
}

// Lookups ignore case here as well, and get returns no value for a missing key, which keeps it
// apart from an empty one. The remove calls tell whether anything was there, so the second removal
// of k is false. The text comes out with CR LF although it was parsed with LF, and removing the
// only section leaves nothing, not even an empty line.
TEST(IniFile, ParseEditAndText) {
    win32::IniFile ini = win32::IniFile::parse("[A]\nk=v\n");
    EXPECT_EQ(ini.get("a", "K").value_or("-"), "v");
    EXPECT_FALSE(ini.get("a", "x"));
    EXPECT_TRUE(ini.has_section("A"));
    ini.set("A", "n", "1");
    EXPECT_TRUE(ini.remove_key("A", "k"));
    EXPECT_FALSE(ini.remove_key("A", "k"));
    EXPECT_EQ(ini.text(), "[A]\r\nn=1\r\n");
    EXPECT_TRUE(ini.remove_section("a"));
    EXPECT_EQ(ini.text(), "");
}
