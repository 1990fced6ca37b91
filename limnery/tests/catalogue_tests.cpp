/*
 * Holds the catalogue file format to exact bytes, then covers the question for the right disk and
 * the writing of a catalogue with its thumbnails. The damaged files are put together by hand with
 * Le16 and Text, so the reader is tested on input the encoder would not produce. DecodeCatalogue
 * shows nothing itself: it returns messages beside whatever entries it could read. WriteCatalogue
 * does report to the user, and its tests look at the recorded prompts as well as at the files left
 * on disk.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "catalogue.h"
#include "helpers.h"
#include "nviewlib.h"

namespace {

using limnery::CatalogueData;
using limnery::CatalogueEntry;
using limnery::CatalogueMessage;
using limnery_test::Program;

// Two bytes, low byte first. A negative number passes through unsigned short as two's complement,
// so -5 becomes 0xFFFB and is written FB FF.
std::string Le16(int v) {
    const auto u = static_cast<unsigned short>(v);
    return std::string{static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
}
// A string as the file stores it: a 16-bit length in bytes, then the bytes without a terminator.
std::string Text(const std::string& s) { return Le16(static_cast<int>(s.size())) + s; }

// The text comes first and the caption second; this message has an empty caption.
const CatalogueMessage kFaulty{"fehlerhaftes Inhaltsverzeichnis", ""};

TEST(CatalogueFile, TheExampleByteForByteAndBack) {
    const CatalogueData data{"C:\\Bilder", "FOTOS", {{0, 0, "a.jpg"}, {128, 0, "b.bmp"}}};
    // The layout is signature, folder, volume, number of entries, then all positions, then all
    // names. Positions are pairs of 16-bit numbers, so 128 appears as 80 00. The literal contains
    // NULs, which is why its length of 8 is passed along.
    const std::string expected = std::string("\xFB\x02", 2) + Le16(9) + "C:\\Bilder" + Le16(5) + "FOTOS" + Le16(2) +
                                 std::string("\0\0\0\0\x80\0\0\0", 8) + Le16(5) + "a.jpg" + Le16(5) + "b.bmp";
    EXPECT_EQ(limnery::EncodeCatalogue(data), expected);
    const limnery::CatalogueReading r = limnery::DecodeCatalogue(expected);
    EXPECT_TRUE(r.Messages.empty());
    EXPECT_TRUE(r.Finished);
    EXPECT_TRUE(r.HasVolume);
    EXPECT_EQ(r.Data.Folder, "C:\\Bilder");
    EXPECT_EQ(r.Data.Volume, "FOTOS");
    EXPECT_EQ(r.Data.Entries, data.Entries);
}

TEST(CatalogueFile, NegativePositionsAndHighBytesSurvive) {
    // 32767 and -32768 are the ends of the signed 16-bit range the positions are stored in. The
    // empty volume name has to come back as no volume at all.
    const CatalogueData data{"/bilder/\xE4rger", "", {{-30, -40, "\xFC.jpg"}, {32767, -32768, "b.bmp"}}};
    const limnery::CatalogueReading r = limnery::DecodeCatalogue(limnery::EncodeCatalogue(data));
    EXPECT_TRUE(r.Messages.empty());
    EXPECT_FALSE(r.HasVolume);
    EXPECT_EQ(r.Data.Folder, data.Folder);
    EXPECT_EQ(r.Data.Entries, data.Entries);
}

TEST(CatalogueFile, MoreThan3999EntriesAreNeverWritten) {
    CatalogueData data{"/d", "", std::vector<CatalogueEntry>(4000, {0, 0, "a.jpg"})};
    // An empty result means a refusal; a catalogue without entries still has its signature, folder
    // and count. With one entry fewer, 3999, the data is encoded and read back whole.
    EXPECT_TRUE(limnery::EncodeCatalogue(data).empty());
    data.Entries.pop_back();
    EXPECT_EQ(limnery::DecodeCatalogue(limnery::EncodeCatalogue(data)).Data.Entries.size(), 3999u);
}

TEST(CatalogueReader, DamagedAndHostileFiles) {
    const std::string sig("\xFB\x02", 2);
    const std::string head = sig + Text("/d") + Text("");
    // Announces two entries and gives both positions, 18 bytes in all, but no names. The rows add
    // names of their own; an entry counts only once its name has been read, so a cut second name
    // leaves one entry.
    const std::string two = head + Le16(2) + Le16(0) + Le16(0) + Le16(128) + Le16(0);
    // Finished is false only where the folder's length is missing or not positive, or where the
    // folder contains a NUL. Damage further on still finishes, with a message and the entries read
    // up to that point.
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<CatalogueMessage> messages;
        std::size_t entries;
        bool finished;
    } cases[] = {
        {"empty catalogue", head + Le16(0), {}, 0, true},
        {"folder length 0", sig + Le16(0), {kFaulty}, 0, false},
        {"folder length -5", sig + Le16(-5), {kFaulty}, 0, false},
        {"no folder length", sig, {kFaulty}, 0, false},
        {"short folder", sig + Le16(9) + "C:\\Bi", {{"C:\\Bi", "fehlerhaftes Inhaltsverzeichnis"}, kFaulty}, 0, true},
        {"short volume", sig + Text("/d") + Le16(5) + "FO",
         {{"fehlerhaftes Inhaltsverzeichnis", "disk_name stringlen"}, kFaulty}, 0, true},
        {"negative volume length", sig + Text("/d") + Le16(-1) + Le16(0), {kFaulty}, 0, true},
        {"count 4000", head + Le16(4000) + std::string(100, '\0'), {kFaulty}, 0, true},
        {"count -1", head + Le16(-1), {kFaulty}, 0, true},
        {"cut inside the positions", head + Le16(2) + Le16(0) + Le16(0) + Le16(5), {kFaulty}, 0, true},
        {"cut inside the names", two + Text("a.jpg") + Le16(5) + "b.", {kFaulty}, 1, true},
        {"name length -1", two + Text("a.jpg") + Le16(-1) + "bbbbb", {kFaulty}, 1, true},
        {"name length 30000", (two + Le16(30000) + std::string(40, 'x')).substr(0, 40), {kFaulty}, 0, true},
        {"whole", two + Text("a.jpg") + Text("sub\\b.bmp"), {}, 2, true},
        // A NUL would end a path early and name another file.
        {"a NUL in the folder", sig + Text(std::string("/d\0/x", 5)) + Text("") + Le16(0), {kFaulty}, 0, false},
        {"a NUL in the volume name", sig + Text("/d") + Text(std::string("FO\0S", 4)) + Le16(0),
         {{"fehlerhaftes Inhaltsverzeichnis", "disk_name stringlen"}}, 0, true},
        {"a NUL in a name", two + Text("a.jpg") + Text(std::string("b.bmp\0.jpg", 10)), {kFaulty}, 1, true},
    };
    for (const Case& c : cases) {
        const limnery::CatalogueReading r = limnery::DecodeCatalogue(c.bytes);
        EXPECT_EQ(r.Messages, c.messages) << c.what;
        EXPECT_EQ(r.Data.Entries.size(), c.entries) << c.what;
        EXPECT_EQ(r.Finished, c.finished) << c.what;
    }
    // Only the part after the backslash is kept of a stored name.
    EXPECT_EQ(limnery::DecodeCatalogue(two + Text("a.jpg") + Text("sub\\b.bmp")).Data.Entries[1].Name, "b.bmp");
    const limnery::CatalogueReading nul = limnery::DecodeCatalogue(sig + Text("/d") + Text(std::string("FO\0S", 4)) + Le16(0));
    // A volume name with a NUL is treated as absent, and the reading goes on to the count behind
    // it.
    EXPECT_FALSE(nul.HasVolume);
    EXPECT_EQ(nul.Data.Volume, "");
}

TEST(CatalogueReader, TheVolumeCheckComesAfterTheVolumeAndIsAskedOnce) {
    const std::string bytes = limnery::EncodeCatalogue({"/media/FOTOS/a", "FOTOS", {{0, 0, "x.jpg"}}});
    int asked = 0;
    const auto r = limnery::DecodeCatalogue(bytes, [&](const std::string& folder, bool has, const std::string& v) {
        ++asked;
        EXPECT_EQ(folder, "/media/FOTOS/a");
        EXPECT_TRUE(has);
        EXPECT_EQ(v, "FOTOS");
        // The returned message joins those of the reading but does not stop it: the one entry is
        // still decoded.
        return std::optional<CatalogueMessage>(CatalogueMessage{"frage", "wurzel"});
    });
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(r.Messages, (std::vector<CatalogueMessage>{{"frage", "wurzel"}}));
    EXPECT_EQ(r.Data.Entries.size(), 1u);
}

TEST(CatalogueReader, TheVolumeTable) {
    // With a stored name, the current label must match it exactly, case included, and a disk
    // without a label does not match. Without a stored name, only an unlabelled disk passes;
    // otherwise the caption shows the current label and not the drive.
    struct Case {
        bool hasStored;
        const char* stored;
        const char* current;
        std::optional<CatalogueMessage> message;
    } cases[] = {
        {true, "FOTOS", "URLAUB", CatalogueMessage{"Bitte Diskette FOTOS\nins Laufwerk /media\neinlegen.", "/media"}},
        {true, "FOTOS", "FOTOS", std::nullopt},
        {true, "FOTOS", "fotos", CatalogueMessage{"Bitte Diskette FOTOS\nins Laufwerk /media\neinlegen.", "/media"}},
        {true, "FOTOS", "", CatalogueMessage{"Bitte Diskette FOTOS\nins Laufwerk /media\neinlegen.", "/media"}},
        {false, "", "URLAUB", CatalogueMessage{"Bitte richtige Diskette ins Laufwerk /media\neinlegen.", "URLAUB"}},
        {false, "", "", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(limnery::VolumeMessage(c.hasStored, c.stored, c.current, "/media"), c.message);
}

class CatalogueVolume : public Program {};

TEST_F(CatalogueVolume, TheVolumeOfAFolderIsTheLabelOfItsMount) {
    Tmp.write("FOTOS/2026/a.jpg", "");
    const std::string disk = Tmp.file("FOTOS");
    // Two lines in the form of Linux mountinfo. The folder lies below both "/" and the disk, and
    // the nearer mount has to win, since only that one has the label URLAUB.
    testkit::FakeMounts mounts("22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                               "30 22 8:17 / " + disk + " rw - vfat /dev/sdb1 rw\n");
    testkit::FakeDrives drives;
    drives.set(disk, DRIVE_REMOVABLE, "URLAUB");
    const auto asked = limnery::CheckCatalogueVolume(disk + "/2026", true, "FOTOS");
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->Caption, disk);
    EXPECT_EQ(asked->Text, "Bitte Diskette FOTOS\nins Laufwerk " + disk + "\neinlegen.");
    EXPECT_FALSE(limnery::CheckCatalogueVolume(disk + "/2026", true, "URLAUB"));
    EXPECT_EQ(limnery::FolderVolume(disk + "/2026"), "URLAUB");
    // An old catalogue's drive letter: its first three characters.
    const auto old = limnery::CheckCatalogueVolume("C:\\Bilder", true, "FOTOS");
    ASSERT_TRUE(old);
    EXPECT_EQ(old->Caption, "C:\\");
}

TEST(CatalogueFile, ThumbnailsFolderFromTheFileNameOnly) {
    // Only a dot in the file name itself counts, and the last one at that: "/k/a.b.cts" gives
    // "/k/a.b". The dot in "alte.bilder" belongs to a folder, so that path has no suffix to cut
    // and yields no thumbnail folder.
    struct Case {
        const char* path;
        const char* folder;
    } cases[] = {{"/k/urlaub.cts", "/k/urlaub"},
                 {"/k/alte.bilder/katalog", ""},
                 {"/k/a.b.cts", "/k/a.b"},
                 {"katalog.cts", "katalog"},
                 {"/k/katalog", ""}};
    for (const Case& c : cases) EXPECT_EQ(limnery::ThumbnailFolder(c.path), c.folder) << c.path;
    EXPECT_EQ(limnery::ThumbnailFile("/k/urlaub", 7), "/k/urlaub/0007.jpg");
}

class CatalogueWriter : public Program {
protected:
    // Owns the pictures behind the plain pointers that Thumbs returns, so those stay valid until
    // the test ends. Growing the vector moves the owners and not the pictures.
    std::vector<std::unique_ptr<TDib>> Pictures;
    std::vector<const TDib*> Thumbs(int n) {
        std::vector<const TDib*> out;
        for (int i = 0; i < n; ++i) {
            // Each picture has its own size, so a thumbnail stored under the wrong number is
            // noticed: number 9 is 29 x 19.
            Pictures.emplace_back(limnery_test::Picture(20 + i, 10 + i));
            out.push_back(Pictures.back().get());
        }
        return out;
    }
    static CatalogueData Data(int n) {
        CatalogueData d{"/bilder", "", {}};
        for (int i = 0; i < n; ++i) d.Entries.push_back({i * 10, 0, "b" + std::to_string(i) + ".jpg"});
        return d;
    }
    std::vector<std::string> Files(const std::string& folder) {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(Tmp.file(folder))) names.push_back(e.path().filename());
        // A directory iterator promises no order, so the names are sorted before comparing.
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(CatalogueWriter, WritesTheFileAndEveryThumbnailAsJpeg) {
    std::string path = Tmp.file("urlaub.cts");
    ASSERT_TRUE(limnery::WriteCatalogue(nullptr, path, Data(10), Thumbs(10)));
    // The path is changed by a successful call: it goes in as the catalogue file and comes out as
    // the thumbnail folder. It therefore has to be set again before the second call.
    EXPECT_EQ(path, Tmp.file("urlaub/"));
    EXPECT_TRUE(Prompts.record().empty());
    EXPECT_EQ(Tmp.read("urlaub.cts"), limnery::EncodeCatalogue(Data(10)));
    std::vector<std::string> expected;
    // With an empty folder the result is "/0007.jpg" for 7; substr drops the slash and leaves the
    // name Files lists.
    for (int k = 0; k < 10; ++k) expected.push_back(limnery::ThumbnailFile("", k).substr(1));
    EXPECT_EQ(Files("urlaub"), expected);  // no temporary file left
    // The step of 9 picks the first and the last thumbnail.
    for (int k = 0; k < 10; k += 9) {
        const std::string file = limnery::ThumbnailFile(Tmp.file("urlaub"), k);
        // FF D8 is the marker every JPEG file starts with.
        EXPECT_EQ(Tmp.read("urlaub/" + expected[static_cast<std::size_t>(k)]).substr(0, 2), "\xFF\xD8");
        HBITMAP h = NViewLibLoad(file.c_str(), 0);
        ASSERT_NE(h, nullptr);
        BITMAP bm{};
        ::GetObject(h, sizeof bm, &bm);
        EXPECT_EQ(bm.bmWidth, 20 + k);
        EXPECT_EQ(bm.bmHeight, 10 + k);
        ::DeleteObject(h);
    }
    // A shorter catalogue over it leaves the surplus thumbnails.
    path = Tmp.file("urlaub.cts");
    ASSERT_TRUE(limnery::WriteCatalogue(nullptr, path, Data(3), Thumbs(3)));
    EXPECT_EQ(Files("urlaub").size(), 10u);
    EXPECT_EQ(limnery::DecodeCatalogue(Tmp.read("urlaub.cts")).Data.Entries.size(), 3u);
}

TEST_F(CatalogueWriter, FailuresSayWhyAndLeaveWhatWasThere) {
    // In turn: a name without a suffix, from which no thumbnail folder can be formed, a parent
    // folder that does not exist, and one entry more than a catalogue may hold.
    struct Case {
        std::string path;
        int count;
        const char* text;
    } cases[] = {
        {Tmp.file("alte.bilder/katalog"), 1, "Ordner kann nicht angelegt werden."},
        {Tmp.file("fehlt/k.cts"), 1, "Datei konnte nicht angelegt werden."},
        {Tmp.file("alt.cts"), 4000, "Datei konnte nicht angelegt werden."},
    };
    // Creates alte.bilder, so the first case cannot fail merely for want of its parent folder.
    Tmp.write("alte.bilder/frei.txt", "");
    Tmp.write("alt.cts", "ALT");
    for (const Case& c : cases) {
        Prompts.clear();
        Prompts.answer(IDOK);
        std::string path = c.path;
        CatalogueData data = Data(c.count);
        std::vector<const TDib*> thumbs(static_cast<std::size_t>(c.count), nullptr);
        EXPECT_FALSE(limnery::WriteCatalogue(nullptr, path, data, thumbs)) << c.path;
        ASSERT_EQ(Prompts.record().size(), 1u) << c.path;
        EXPECT_EQ(Prompts.record()[0].text, c.text);
        EXPECT_EQ(Prompts.record()[0].caption, "zurück");
        // Unlike a success, a failure leaves the caller's path as it was.
        EXPECT_EQ(path, c.path);
    }
    EXPECT_FALSE(Tmp.exists("alte.bilder/katalog"));
    EXPECT_FALSE(Tmp.exists("fehlt"));
    // The old catalogue survives the refused one, and no thumbnail folder is left beside it.
    EXPECT_EQ(Tmp.read("alt.cts"), "ALT");
    EXPECT_FALSE(Tmp.exists("alt"));
}

}  // namespace
