// Limnery on a shared, full, limited or hostile file system: other users'
// links on every save road, odd files where it reads, packed pictures that
// unpack to gigabytes, a file-size limit, and a disk that fills up while a
// catalogue's thumbnails are written.
#include <sys/mount.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "bzip.h"
#include "catalogue.h"
#include "dialoge/jobtext.h"
#include "editor.h"
#include "helpers.h"
#include "nviewlib.h"
#include "printing.h"
#include "save.h"
#include "testkit/hostile_files.h"
#include "testkit/source_race.h"
#include "testkit/window_scripts.h"

namespace {

using limnery_test::Program;
using testkit::kOtherUser;

#define NEED_OTHER_USER() \
    if (!testkit::can_act_as_other_user()) GTEST_SKIP() << "needs root to plant another user's files"

std::string Data(const char* name) { return std::string(LIMNERY_TEST_DATA) + "/" + name; }

// A value of /proc/self/status in bytes ("VmHWM:", "VmRSS:").
std::uint64_t StatusBytes(const std::string& key) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(key, 0) == 0) return std::stoull(line.substr(key.size())) * 1024;
    return 0;
}
// Restarts the peak of the resident memory; the resident memory then, or 0
// when the peak cannot be restarted.
std::uint64_t ResetPeak() {
    if (!(std::ofstream("/proc/self/clear_refs") << "5")) return 0;
    return StatusBytes("VmRSS:");
}
// The processor time this thread has used, in seconds.
double ThreadSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}
// What the peak grew by since ResetPeak gave `base`.
std::uint64_t PeakGrowth(std::uint64_t base) {
    const std::uint64_t peak = StatusBytes("VmHWM:");
    return peak > base ? peak - base : 0;
}

class Hostile : public Program {
protected:
    testkit::TempFolder Victims;
    void CloseChildren() {
        for (TWindow* child : Client().GetMDIChildren()) child->CloseWindow();
        testkit::pump();
    }
    std::string Victim() {
        const std::string path = Victims.write("opfer", "unberührt");
        ::chmod(path.c_str(), 0600);
        return path;
    }
};

class SaveRoads : public Hostile {
protected:
    struct Road {
        const char* what;
        const char* name;                               // the file it writes, in the folder given
        std::function<bool(const std::string&)> save;  // true when written
        bool reports = true;                           // whether its result says so
    };
    std::unique_ptr<TDib> picture;
    TLimneryEditFile* editor = nullptr;
    int choices = 0;

    // Every save road of Limnery.
    std::vector<Road> Roads() {
        if (!picture) {
            Start();
            picture.reset(limnery_test::Picture(30, 20));
            editor = new TLimneryEditFile(nullptr, 0, nullptr, 0, 0, 0, 0, nullptr);
            auto* window = new TLimneryMDIChild(Client(), "", editor);
            window->Create();
            editor->SetText("Text");
        }
        return {
            {"BMP", "a.bmp", [&](const std::string& p) { return limnery::SaveBmp(*picture, p); }},
            {"packed BMP", "a.bz2", [&](const std::string& p) { return limnery::SaveBz2(*picture, p); }},
            {"JPEG", "a.jpg", [&](const std::string& p) { return jpg_speichern(nullptr, picture.get(), p.c_str(), 85); }},
            {"catalogue", "k.cts",
             [&](const std::string& p) {
                 std::string path = p;
                 Prompts.answer(IDOK);
                 return limnery::WriteCatalogue(nullptr, path, {"/bilder", "", {{0, 0, "a.jpg"}}}, {picture.get()});
             }},
            {"Limnery.opt", "Limnery.opt",
             [&](const std::string& p) {
                 bool atEnd = false;
                 return limnery::WriteLimneryOpt(p, Client(), atEnd);
             }},
            {"recent files", "Limnery.ini",
             [&](const std::string& p) {
                 TRecentFiles recent(p.c_str(), 4);
                 recent.SaveMenuChoice(("/bilder/a" + std::to_string(++choices) + ".jpg").c_str());  // a change each time
                 return false;
             },
             false},
            {"text", "t.txt",
             [&](const std::string& p) {
                 Prompts.answer(IDOK);
                 return editor->Write(p.c_str());
             }},
        };
    }
};

// Every save road of Limnery where its target is a link: another user's
// link leaves its target whole and the save fails; the user's own link is
// followed.
TEST_F(SaveRoads, FollowOnlyTheUsersOwnLinks) {
    NEED_OTHER_USER();
    testkit::TempFolder shared;
    ASSERT_EQ(::chmod(shared.path().c_str(), 01777), 0);
    for (const Road& r : Roads()) {
        const std::string link = shared.file(r.name);
        for (bool theirs : {true, false}) {
            SCOPED_TRACE(std::string(r.what) + (theirs ? ", another user's link" : ", the user's own link"));
            Prompts.clear();
            const std::string victim = Victim();
            testkit::plant_link(victim, link, theirs ? kOtherUser : ::geteuid());
            const bool saved = r.save(link);
            if (r.reports) {
                EXPECT_EQ(saved, !theirs);
            }
            EXPECT_EQ(Victims.read("opfer") == "unberührt", theirs);
            EXPECT_EQ(testkit::file_mode(victim), 0600u);
            ::unlink(link.c_str());
        }
    }
    Prompts.clear();
    EXPECT_EQ(testkit::names_in(Victims.path()), std::vector<std::string>{"opfer"});
    EXPECT_EQ(testkit::names_in(shared.path(), "."), std::vector<std::string>{});
}

// Another user renames links of theirs to a private file of ours over the
// temporary files of 500 saves per road in a folder of theirs that we may
// write: the private file keeps its content and mode, and nothing lands
// beside it.
TEST_F(SaveRoads, ALinkRenamedOverATemporaryFileLeadsNoSaveElsewhere) {
    if (!testkit::can_act_as_other_user()) GTEST_SKIP() << "needs root for the other user's racer";
    Prompts.allow_unscripted();  // a refused JPEG save says so
    for (const Road& r : Roads()) {
        SCOPED_TRACE(r.what);
        testkit::TempFolder base;
        testkit::LinkSwapRace race(base.path());
        const std::string target = race.shared() + r.name;
        testkit::expect_saves_stay_in_the_folder(race, r.what, [&](int) {
            // An earlier file of the user's (Limnery.opt is only ever
            // rewritten), made again where the racer's link took its place.
            if (::access(target.c_str(), F_OK) != 0) std::ofstream(target, std::ios::binary);
            return r.save(target);
        });
        Prompts.clear();
    }
}

// A file the user made read-only (mode 444) is not replaced by any save
// road, though the tests' root could write it.
TEST_F(SaveRoads, LeaveAReadOnlyFileAsItWas) {
    for (const Road& r : Roads()) {
        SCOPED_TRACE(r.what);
        testkit::TempFolder folder;
        const std::string path = folder.write(r.name, "eingefroren");
        ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
        Prompts.clear();
        const bool saved = r.save(path);
        Prompts.clear();
        if (r.reports) {
            EXPECT_FALSE(saved);
        }
        EXPECT_EQ(folder.read(r.name), "eingefroren");
        EXPECT_EQ(testkit::file_mode(path), 0444u);
        EXPECT_EQ(testkit::names_in(folder.path(), "."), std::vector<std::string>{});
    }
}

// Limnery's readers against what is no regular file: each comes back at
// once, asks for no memory the file does not hold, and reads nothing.
TEST_F(Hostile, ReadersPassOverOddFilesAtOnce) {
    // The options file is read at start, before the window is ready.
    ASSERT_EQ(::mkdir(Tmp.file("bin").c_str(), 0700), 0);
    for (testkit::OddFile kind : testkit::kOddFiles) {
        SCOPED_TRACE(std::string(testkit::odd_file_name(kind)) + " as Limnery.opt");
        const std::string path = Tmp.file("bin/Limnery.opt");
        testkit::make_odd_file(kind, path);
        testkit::FifoRelease release(path);
        {
            testkit::HangWatch watch("Limnery's start with an odd options file");
            Start();
        }
        EXPECT_FALSE(release.fired()) << "the start waited on the FIFO";
        EXPECT_EQ(Client().Settings.ComponentMask, 7);
        App.reset();
        testkit::close_all_windows();
        Argv.clear();
        std::filesystem::remove(path);
    }
    Start();
    auto* editor = new TLimneryEditFile(nullptr, 0, nullptr, 0, 0, 0, 0, nullptr);
    (new TLimneryMDIChild(Client(), "", editor))->Create();
    testkit::read_odd_files({"x.job", "x.bmp", "x.bz2", "x.jpg", "x.cts", "x.txt"},
                            [&](const std::string& path, const std::string& name) {
                                Prompts.allow_unscripted(true);
                                if (name == "x.txt") {
                                    EXPECT_FALSE(editor->Read(path.c_str()));
                                    EXPECT_EQ(editor->GetTextString(), "");
                                } else if (name == "x.job") {
                                    int length = -1;
                                    JobFile read = JobFile::Read;
                                    EXPECT_EQ(job_read_file(path.c_str(), &length, &read), nullptr);
                                    EXPECT_EQ(read, JobFile::NotOpened);
                                } else if (name == "x.cts") {
                                    EXPECT_EQ(Client().OpenFile(path.c_str()), nullptr);
                                } else {
                                    bool unreadable = false;
                                    EXPECT_EQ(limnery::ReadPictureFile(path, name.substr(2), unreadable), nullptr);
                                }
                                Prompts.allow_unscripted(false);
                                Prompts.clear();
                            });
}

// A 2 KB packed file of 3 GB of zeros is no picture: refused at once, with
// little memory and nothing left in the temporary folder. One whose BMP
// header declares a small picture before the zeros opens as that picture.
TEST_F(Hostile, PackedPicturesUnpackNoFurtherThanTheirHeaders) {
    testkit::TempFolder temp;
    testkit::FolderScope scope(testkit::FolderScope::Temp, temp.path());
    struct Case {
        const char* file;
        int width;  // 0: unreadable
    } cases[] = {{"nullen.bz2", 0}, {"klein_mit_nullen.bz2", 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::uint64_t base = ResetPeak();
        const testkit::IoBytes io = testkit::io_bytes();
        const double processor = ThreadSeconds();
        bool unreadable = false;
        std::unique_ptr<TDib> picture(limnery::ReadPictureFile(Data(c.file), "bz2", unreadable));
        // Unpacking the 3 GB would take this thread's processor many
        // seconds (whatever else the machine does) and write them out.
        EXPECT_LT(ThreadSeconds() - processor, 2.0) << "processor time: unpacked beyond the headers";
        EXPECT_LT(testkit::io_bytes().written - io.written, std::uint64_t{100} << 20);
        if (base) {
            EXPECT_LT(PeakGrowth(base), std::uint64_t{100} << 20);
        }
        EXPECT_EQ(unreadable, c.width == 0);
        EXPECT_EQ(picture ? picture->Width() : 0, c.width);
        EXPECT_EQ(testkit::names_in(temp.path()), std::vector<std::string>{});
    }
    // Through the Open road: the Part's message, and nothing behind.
    Start();
    Prompts.answer(IDOK);
    EXPECT_EQ(Client().OpenFile(Data("nullen.bz2").c_str()), nullptr);
    ASSERT_EQ(Prompts.record().size(), 1u);
    EXPECT_EQ(Prompts.record()[0].text, "Bild kann nicht gelesen werden!");
    EXPECT_EQ(testkit::names_in(temp.path()), std::vector<std::string>{});
}

// A BMP file is judged by its headers before its rows are read: a sparse
// file of 2 GB with a small picture's header reads at once.
TEST_F(Hostile, ABmpFileIsReadNoFurtherThanItsHeadersDeclare) {
    const std::string path = Bmp("gross.bmp", 3, 2);
    ASSERT_EQ(::truncate(path.c_str(), std::int64_t{2} << 30), 0);
    const std::uint64_t base = ResetPeak();
    const testkit::IoBytes io = testkit::io_bytes();
    bool unreadable = true;
    std::unique_ptr<TDib> picture(limnery::ReadPictureFile(path, "bmp", unreadable));
    EXPECT_LT(testkit::io_bytes().read - io.read, std::uint64_t{64} << 20) << "read on into the 2 GB";
    if (base) {
        EXPECT_LT(PeakGrowth(base), std::uint64_t{100} << 20);
    }
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->Width(), 3);
}

// Under a file-size limit below the picture's size the save fails and says
// so, leaves no temporary file, and the program goes on.
TEST_F(Hostile, AFileSizeLimitFailsTheSaveAndTheProgramGoesOn) {
    Start();
    std::unique_ptr<TDib> picture(limnery_test::Picture(200, 200));
    const std::string target = Tmp.file("bild.bmp");
    const int status = testkit::run_with_file_size_limit(16 * 1024, [&] {
        bool ok = true;
        for (int filter : {2, 3, 5}) {
            Prompts.clear();
            Prompts.answer(IDOK);
            const auto r = limnery::SaveByFilter(nullptr, *picture, target, filter);
            ok = ok && r == limnery::SaveResult::Failed;
        }
        ok = ok && testkit::names_in(Tmp.path(), ".").empty() && !Tmp.exists("bild.bmp");
        return ok ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(limnery::SaveByFilter(nullptr, *picture, target, 2), limnery::SaveResult::Done);
}

// A catalogue saved on a disk that fills up while its thumbnails are
// written: the save says so, and no entry shows another picture.
TEST_F(Hostile, ACatalogueOnAFullDiskLeavesNoStaleThumbnail) {
    const std::string disk = Tmp.file("disk");
    ASSERT_EQ(::mkdir(disk.c_str(), 0700), 0);
    if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=400k") != 0) GTEST_SKIP() << "cannot mount a tmpfs";
    struct Unmount {
        std::string at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{disk};
    Start();
    auto data = [](int n) {
        limnery::CatalogueData d{"/bilder", "", {}};
        for (int i = 0; i < n; ++i) d.Entries.push_back({i * 10, 0, "b" + std::to_string(i) + ".jpg"});
        return d;
    };
    // The earlier catalogue: ten small thumbnails.
    std::vector<std::unique_ptr<TDib>> small, large;
    std::vector<const TDib*> before, after;
    for (int i = 0; i < 10; ++i) {
        small.emplace_back(limnery_test::Picture(8, 6));
        before.push_back(small.back().get());
        auto* noise = new TDib(128, 128, 24);
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 384; ++x) noise->GetRow(y)[x] = static_cast<BYTE>((x * 7919 + y * 104729 + i) * 2654435761u >> 24);
        large.emplace_back(noise);
        after.push_back(noise);
    }
    std::string path = disk + "/k.cts";
    ASSERT_TRUE(limnery::WriteCatalogue(nullptr, path, data(10), before));
    ASSERT_TRUE(Prompts.record().empty());
    // Fill the disk, then free room for only some of the new thumbnails.
    const std::string filler = disk + "/fuell";
    {
        std::ofstream fill(filler, std::ios::binary);
        const std::string block(4096, 'x');
        while (fill.write(block.data(), static_cast<std::streamsize>(block.size()))) {
        }
    }
    const auto full = std::filesystem::file_size(filler);
    ASSERT_EQ(::truncate(filler.c_str(), static_cast<off_t>(full > 150 * 1024 ? full - 150 * 1024 : 0)), 0);
    Prompts.answer(IDOK);
    path = disk + "/k.cts";
    EXPECT_TRUE(limnery::WriteCatalogue(nullptr, path, data(10), after));
    ASSERT_EQ(Prompts.record().size(), 1u);
    EXPECT_EQ(Prompts.record()[0].text, "Vorschaubilder konnten nicht gespeichert werden in\n" + disk + "/k");
    EXPECT_EQ(Prompts.record()[0].caption, "zurück");
    int written = 0;
    for (int k = 0; k < 10; ++k) {
        const std::string file = limnery::ThumbnailFile(disk + "/k", k);
        HBITMAP h = NViewLibLoad(file.c_str(), 0);
        if (!h) continue;
        ++written;
        BITMAP bm{};
        ::GetObject(h, sizeof bm, &bm);
        EXPECT_EQ(bm.bmWidth, 128) << file;  // never the old 8 x 6 thumbnail
        ::DeleteObject(h);
    }
    EXPECT_GT(written, 0);
    EXPECT_LT(written, 10);
    for (const std::string& name : testkit::names_in(disk + "/k")) EXPECT_EQ(name.size(), 8u) << name;
}

// The private sources of the link tests: a red picture in every kind the
// readers take, and a catalogue whose volume name and folder are marked.
const char kPrivateVolume[] = "GEHEIMNIS";

TDib* RedPicture() {
    auto* dib = new TDib(40, 30, 24);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            BYTE* p = dib->GetRow(y) + 3 * x;
            p[0] = 16, p[1] = 16, p[2] = 224;
        }
    return dib;
}

std::string PrivateCatalogue() {
    return limnery::EncodeCatalogue({"/geheim/ordner", kPrivateVolume, {{0, 0, "a.jpg"}, {128, 0, "b.bmp"}}});
}

bool ShowsPrivateData(const testkit::PromptRecord& r) {
    for (const std::string& s : {r.text, r.caption})
        if (s.find(kPrivateVolume) != std::string::npos || s.find("/geheim") != std::string::npos) return true;
    return false;
}

// Every road that reads a picture or catalogue for something it shows or
// writes, where the file is a link in a folder shared with another user:
// another user's link (at the file or at its folder) is passed over as a
// file that cannot be read, and nothing of the private file appears; the
// user's own link is followed.
TEST_F(Hostile, SourcesAreReadOnlyThroughTheUsersOwnLinks) {
    NEED_OTHER_USER();
    Start();
    Prompts.allow_unscripted(true);
    testkit::TempFolder base;
    testkit::SharedFolders dirs(base.path());
    const std::string out = base.file("aus/");
    ASSERT_EQ(::mkdir(out.c_str(), 0700), 0);
    {
        std::unique_ptr<TDib> red(RedPicture());
        ASSERT_TRUE(limnery::SaveBmp(*red, dirs.secrets() + "x.bmp"));
        ASSERT_TRUE(limnery::SaveBz2(*red, dirs.secrets() + "x.bz2"));
        ASSERT_TRUE(jpg_speichern(nullptr, red.get(), (dirs.secrets() + "x.jpg").c_str(), 85));
        dirs.write_secret("x.cts", PrivateCatalogue());
    }
    // A catalogue window to convert from.
    std::filesystem::current_path(out);
    auto* preview = new TInhaltsKind(Client(), out.c_str());
    ASSERT_TRUE(preview->Create());
    testkit::pump();
    TInhaltsFenster* catalogue = limnery_test::CatalogueIn(preview);
    ASSERT_NE(catalogue, nullptr);
    struct Road {
        const char* what;
        std::vector<const char*> names;
        // Reads the file `source`; the window it made, if any.
        std::function<TWindow*(const std::string& source)> read;
        const char* message;  // what a file that cannot be read gives, if anything
    };
    const Road roads[] = {
        {"opening (slide show, recent files, double click)", {"x.bmp", "x.bz2", "x.jpg", "x.cts"},
         [&](const std::string& source) { return Client().OpenFile(source.c_str()); }, nullptr},
        {"batch conversion", {"x.bmp", "x.bz2", "x.jpg"},
         [&](const std::string& source) {
             Client().BatchOpen = true;
             TWindow* shown = catalogue->ConvertPicture(source.c_str(), (out + "x.bmp").c_str(), 2);
             Client().BatchOpen = false;
             return shown;
         },
         "Bild kann nicht gelesen werden!"},
    };
    for (const Road& road : roads) {
        for (const char* name : road.names) {
            for (const testkit::LinkCase& c : testkit::kLinkCases) {
                SCOPED_TRACE(std::string(road.what) + ", " + name + ", " + c.describe());
                const std::string source = dirs.plant(name, c);
                Prompts.clear();
                TWindow* made = road.read(source);
                EXPECT_EQ(made != nullptr, !c.theirs);
                if (c.theirs) {
                    EXPECT_EQ(testkit::names_in(out), std::vector<std::string>{});
                    for (const testkit::PromptRecord& r : Prompts.record()) {
                        EXPECT_FALSE(ShowsPrivateData(r)) << r.text << " / " << r.caption;
                        EXPECT_EQ(r.text, road.message ? road.message : "(no message)");
                    }
                }
                if (made) {
                    made->CloseWindow();
                    testkit::pump();
                }
                ::unlink((out + "x.bmp").c_str());
            }
        }
    }
    dirs.unplant();
    Prompts.clear();
    std::filesystem::current_path("/");
}

// What a catalogue of the current folder shows of the private folder: the
// private names among its thumbnails, the windows' captions and the current
// folder.
std::vector<std::string> PrivateNamesShown(TLimneryMDIClient& client, const std::string& secrets,
                                           const std::vector<std::string>& names) {
    std::vector<std::string> shown;
    auto check = [&](const std::string& text) {
        for (const std::string& name : names)
            if (text.find(name) != std::string::npos) shown.push_back(text);
        if (text.find(secrets.substr(0, secrets.size() - 1)) != std::string::npos) shown.push_back(text);
    };
    for (TWindow* child : client.GetMDIChildren()) {
        char caption[1024] = {};
        child->GetWindowText(caption, sizeof caption);
        check(caption);
        if (TInhaltsFenster* catalogue = limnery_test::CatalogueIn(child))
            for (TPicButton* b : catalogue->Thumbnails()) check(b->PicName);
    }
    check(std::filesystem::current_path().string());
    return shown;
}

// The preview of a folder chosen in a folder shared with another user: a
// folder behind another user's link never becomes current, so none of its
// names shows; the user's own link is followed.
TEST_F(Hostile, APreviewNeverListsAFolderBehindAnotherUsersLink) {
    NEED_OTHER_USER();
    Start();
    Prompts.allow_unscripted(true);
    testkit::TempFolder base;
    testkit::SharedFolders dirs(base.path());
    {
        std::unique_ptr<TDib> red(RedPicture());
        ASSERT_TRUE(limnery::SaveBmp(*red, dirs.secrets() + "x.bmp"));
        dirs.write_secret("k.cts", PrivateCatalogue());
    }
    const std::vector<std::string> names{"x.bmp", "k.cts"};
    const std::string here = base.file("hier");
    ASSERT_EQ(::mkdir(here.c_str(), 0700), 0);
    testkit::ScriptedCommonDialogs dialogs;
    for (const bool theirs : {true, false}) {
        SCOPED_TRACE(theirs ? "another user's link" : "the user's own link");
        std::filesystem::current_path(here);
        dialogs.file(dirs.plant("x.bmp", {true, theirs}));
        Client().EvCommand(5, nullptr, 0);
        testkit::pump();
        const std::vector<std::string> shown = PrivateNamesShown(Client(), dirs.secrets(), names);
        if (theirs) {
            EXPECT_EQ(shown, std::vector<std::string>{});
            EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(here));
            for (const testkit::PromptRecord& r : Prompts.record()) EXPECT_FALSE(ShowsPrivateData(r)) << r.text;
        } else {
            EXPECT_FALSE(shown.empty());
        }
        CloseChildren();
        Prompts.clear();
    }
    dirs.unplant();
    std::filesystem::current_path("/");
}

// Another user exchanges the folder chosen for the preview with a link of
// theirs to a private folder of ours: no preview ever lists a private name.
TEST_F(Hostile, APreviewNeverListsASwappedFolder) {
    Start();
    Prompts.allow_unscripted(true);
    testkit::TempFolder base;
    testkit::FolderSwapRace race(base.path());
    {
        std::unique_ptr<TDib> grey(limnery_test::Picture(40, 30));
        ASSERT_TRUE(limnery::SaveBmp(*grey, race.way() + "a.bmp"));
    }
    const std::string here = base.file("hier");
    ASSERT_EQ(::mkdir(here.c_str(), 0700), 0);
    testkit::ScriptedCommonDialogs dialogs;
    int previews = 0;
    const testkit::RaceRun run = race.run(
        [&](int) {
            std::filesystem::current_path(here);
            dialogs.file(race.way() + "a.bmp");
            Client().EvCommand(5, nullptr, 0);
            testkit::pump();
            EXPECT_EQ(PrivateNamesShown(Client(), race.private_folder(), {"geheim"}), std::vector<std::string>{});
            previews += std::filesystem::current_path() == std::filesystem::path(here) ? 0 : 1;
            CloseChildren();
            Prompts.clear();
        },
        {100, 50});
    testkit::expect_raced("previews", run);
    std::filesystem::current_path("/");
    EXPECT_EQ(race.intruders(), std::vector<std::string>{});
    EXPECT_TRUE(race.secret_whole());
    RecordProperty("previews", std::to_string(previews) + " of " + std::to_string(run.calls) + " in the folder chosen");
}

// The other user exchanges a catalogue in the shared folder with a link of
// theirs to a private catalogue of ours while Limnery opens it again and
// again: the private catalogue's volume name and folder never show.
TEST_F(Hostile, ASwappedInCatalogueLinkIsNeverRead) {
    Start();
    Prompts.allow_unscripted(true);
    testkit::TempFolder base;
    testkit::SourceSwapRace race(base.path(), "k.cts",
                                 limnery::EncodeCatalogue({"/gemeinsam/ordner", "GEMEINSAM", {{0, 0, "a.jpg"}}}),
                                 PrivateCatalogue());
    // One open of the catalogue: whether it opened; no box shows the private one.
    const auto open = [&] {
        Prompts.clear();
        TWindow* made = Client().OpenFile(race.source().c_str());
        for (const testkit::PromptRecord& r : Prompts.record())
            EXPECT_FALSE(ShowsPrivateData(r)) << r.text << " / " << r.caption;
        if (made) {
            made->CloseWindow();
            testkit::pump();
        }
        return made != nullptr;
    };
    // Unraced, the shared catalogue opens on this road, before the race and after it.
    EXPECT_TRUE(open()) << "before the race";
    int opened = 0, passed = 0;
    const testkit::RaceRun run = race.run([&](int) { ++(open() ? opened : passed); });
    Prompts.clear();
    testkit::expect_raced("catalogue opens", run);
    EXPECT_TRUE(open()) << "after the race";
    Prompts.clear();
    RecordProperty("catalogue opens", std::to_string(opened) + " opened, " + std::to_string(passed) + " passed over");
}

}  // namespace
