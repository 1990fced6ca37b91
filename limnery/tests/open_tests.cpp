// Opening files by what they are and by their extension.
#include "helpers.h"

#include <bzlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>

#include "catalogue_window.h"
#include "editor.h"
#include "nviewlib.h"

using namespace limnery;
using namespace limnery_test;

namespace {

// The current folder for a scope.
class InFolder {
public:
    explicit InFolder(const std::string& folder) {
        char cwd[4096];
        // If the current folder cannot be read, the root is what the destructor returns to.
        Old = ::getcwd(cwd, sizeof cwd) ? cwd : "/";
        EXPECT_EQ(::chdir(folder.c_str()), 0);
    }
    ~InFolder() { EXPECT_EQ(::chdir(Old.c_str()), 0); }

private:
    std::string Old;
};

std::string Packed(const std::string& bytes) {
    // bzip2 asks for room of the input plus one percent plus 600 bytes, as data that does not pack
    // grows a little: 1000 bytes get 1610.
    std::string out(bytes.size() + bytes.size() / 100 + 600, '\0');
    // Goes in as the room available and comes back as the packed length, to which the string is
    // then cut.
    unsigned int len = static_cast<unsigned int>(out.size());
    EXPECT_EQ(BZ2_bzBuffToBuffCompress(out.data(), &len, const_cast<char*>(bytes.data()),
                                       static_cast<unsigned int>(bytes.size()), 9, 0, 30),
              BZ_OK);
    out.resize(len);
    return out;
}

TDib* FailingConversion(TDib* picture) {
    // Takes over the picture and frees it even though it fails; the caller gets a null pointer and
    // must not touch the old one again.
    delete picture;
    ::MessageBox(nullptr, "kein TrueColorBild möglich", "", MB_OK);
    return nullptr;
}

class Opening : public Program {
protected:
    void SetUp() override { Start(); }
    // What OpenFile made of a path: the window's kind, or the message shown.
    // A walk leaves the last path it opened in the shared buffer.
    std::string Outcome(const std::string& path, bool walk = false) {
        // Messages of an earlier call would otherwise be added to this result.
        Prompts.clear();
        Prompts.allow_unscripted(true);
        // The cursor has to be the same afterwards, whether the opening succeeded, failed or
        // showed a message.
        const HCURSOR before = ::GetCursor();
        TWindow* w = Client().OpenFile(path.c_str());
        EXPECT_EQ(::GetCursor(), before) << path;
        if (!walk) {
            EXPECT_STREQ(App->FileData.FileName, path.c_str());
        }
        std::string result;
        // The first cast that fits decides, so a class that is a base of another one in this chain
        // must be asked for after it.
        if (dynamic_cast<TBildMdiChild*>(w)) result = "edit";
        else if (dynamic_cast<TPicMdiChild*>(w)) result = "view";
        else if (dynamic_cast<TInhaltsKind*>(w)) result = "catalogue";
        else if (dynamic_cast<TEditMdiChild*>(w)) result = "editor";
        else if (dynamic_cast<TLimneryMDIChild*>(w)) result = "plain editor";
        else if (w) result = "other";
        // Each message is added as text and caption to the kind of window, so a window that opens
        // with an unexpected message no longer equals plain "edit".
        for (const auto& r : Prompts.record()) result += (result.empty() ? "" : " ") + r.text + " / " + r.caption;
        return result.empty() ? "nothing" : result;
    }
    std::string Jpeg(const std::string& name) {
        const std::string bmp = Bmp(name + ".src.bmp", 3, 2);
        HBITMAP b = NViewLibLoad(bmp.c_str(), 0);
        EXPECT_TRUE(b);
        ::DeleteObject(b);
        const std::string path = Tmp.file(name);
        // The save gets no picture handle: it writes the one the library kept from the load above,
        // and deleting the returned bitmap does not disturb that. Loading another file in between
        // would change the result.
        EXPECT_EQ(NViewLibSaveAsJPG(90, path.c_str()), 1);
        ::unlink(bmp.c_str());
        return path;
    }
};

const std::string kUnreadable = "Bild kann nicht gelesen werden! / Limnery";

}  // namespace

TEST_F(Opening, ByExtension) {
    // The length is given because the bytes contain zeros; without it the string would end at the
    // first one.
    const std::string cts = std::string("\xFB\x02\x02\0/d\0\0\0\0", 10);  // an empty catalogue of "/d"
    ::mkdir(Tmp.file("a.b").c_str(), 0777);
    const struct {
        const char* name;
        std::string bytes;
        std::string expected;
    } cases[] = {
        {"URLAUB.JPG", "kein Bild", kUnreadable}, {"x.Jpg", "kein Bild", kUnreadable},
        {"urlaub.jpeg", "kein Bild", "nothing"},  {"x.JPEG", "kein Bild", "nothing"},
        {"x.bmp2", "kein Bild", "nothing"},       {"x.", "kein Bild", "nothing"},
        {"x", "kein Bild", "nothing"},            {"a.b/bild", "kein Bild", "nothing"},
        {"k.CTS", cts, "catalogue"},              {"t.TXT", "Text", "editor"},
        {"j.job", "Text", "editor"},              {"text.jpg", "nur Text", kUnreadable},
    };
    // The message shows that the extension was taken for a picture and only the content failed,
    // while "nothing" means it was not recognised. So .JPG counts in any case but .jpeg does not,
    // and the dot in the folder a.b gives the file bild no extension.
    for (const auto& c : cases) {
        const std::string path = Tmp.write(c.name, c.bytes);
        EXPECT_EQ(Outcome(path), c.expected) << c.name;
    }
    Bmp("x.BMP");
    EXPECT_EQ(Outcome(Tmp.file("x.BMP")), "edit");
    EXPECT_EQ(Outcome(Jpeg("foto.jpg")), "edit");
    EXPECT_EQ(Outcome(Tmp.file("fehlt.bmp")), "nothing");
}

TEST_F(Opening, BmpSizesAndCatalogueSignatures) {
    const struct {
        const char* name;
        std::string bytes;
        std::string expected;
    } cases[] = {
        {"kurz.bmp", std::string(48, 'x'), "nothing"},
        {"lang.bmp", std::string(49, 'x'), kUnreadable},
        {"gut.cts", std::string("\xFB\x02\x02\0/d\0\0\0\0", 10), "catalogue"},
        {"falsch.cts", std::string("\x02\xFB\0\0", 4), "ungültige Kennung / Fehler"},
        {"eins.cts", std::string("\xFB", 1), "ungültige Kennung / Fehler"},
        {"leer.cts", std::string(), "ungültige Kennung / Fehler"},
    };
    // A .bmp of 48 bytes is passed over in silence, while one of 49 is tried and reported. For
    // .cts there is no such silence: swapped, single or absent signature bytes lead to the
    // message.
    for (const auto& c : cases) EXPECT_EQ(Outcome(Tmp.write(c.name, c.bytes)), c.expected) << c.name;
    EXPECT_EQ(Outcome(Bmp("klein.bmp", 2, 2)), "edit");
}

TEST_F(Opening, WindowKindFollowsTheFlags) {
    const std::string bmp = Bmp("b.bmp");
    const std::string txt = Tmp.write("t.txt", "Text");
    EXPECT_EQ(Outcome(bmp), "edit");
    EXPECT_EQ(Outcome(txt), "editor");
    Client().CommandLineOpen = true;
    EXPECT_EQ(Outcome(bmp), "view");
    EXPECT_EQ(Outcome(txt), "plain editor");
    // Cleared before the other flag is set, so that each works alone: CommandLineOpen changes the
    // window for pictures and texts, BatchOpen only the one for pictures.
    Client().CommandLineOpen = false;
    Client().BatchOpen = true;
    EXPECT_EQ(Outcome(bmp), "view");
    EXPECT_EQ(Outcome(txt), "editor");
    Client().BatchOpen = false;
}

TEST_F(Opening, FolderWalk) {
    Bmp("d/a.bmp");
    Tmp.write("d/sub/b.txt", "Text");
    Tmp.write("d/sub/deeper/c.cts", std::string("\xFB\x02\x02\0/d\0\0\0\0", 10));
    ::mkdir(Tmp.file("d/x.bmp").c_str(), 0777);
    const std::string jpg = Jpeg("e.jpg");
    // Moved into a folder that is itself named like a picture; the walk must enter x.bmp rather
    // than open it.
    ASSERT_EQ(::rename(jpg.c_str(), Tmp.file("d/x.bmp/e.jpg").c_str()), 0);
    Bmp("d/.hidden.bmp");
    // Opening a pipe that nobody writes to would block, so a walk that tried it would hang the
    // test.
    ASSERT_EQ(::mkfifo(Tmp.file("d/pipe.bmp").c_str(), 0600), 0);
    // Leads back to the folder being walked; following it would go round in a circle.
    ASSERT_EQ(::symlink(Tmp.file("d").c_str(), Tmp.file("d/zurueck").c_str()), 0);

    EXPECT_EQ(Outcome(Tmp.file("d"), true), "nothing");
    const auto files = App->GetFiles();
    const std::set<std::string> opened(files.begin(), files.end());
    EXPECT_EQ(opened, (std::set<std::string>{Tmp.file("d/a.bmp"), Tmp.file("d/sub/b.txt"),
                                             Tmp.file("d/sub/deeper/c.cts"), Tmp.file("d/x.bmp/e.jpg")}));
    // The set above hides a file opened twice, the number of windows does not.
    EXPECT_EQ(Client().GetMDIChildren().size(), 4u);
    // A FIFO or hidden file named directly is not found either.
    EXPECT_EQ(Outcome(Tmp.file("d/pipe.bmp")), "nothing");
    EXPECT_EQ(Outcome(Tmp.file("d/.hidden.bmp")), "nothing");
}

TEST_F(Opening, Patterns) {
    Bmp("d/a.bmp");
    Bmp("d/B.BMP");
    Tmp.write("d/c.txt", "Text");
    {
        InFolder in(Tmp.file("d"));
        EXPECT_EQ(Outcome("*.bmp", true), "nothing");
        EXPECT_EQ(Client().GetMDIChildren().size(), 2u);
        // The lower-case a.bmp comes before B.BMP, which a plain byte comparison would turn round.
        // The pattern matches the upper-case extension too.
        EXPECT_EQ(Caption(Client().GetMDIChildren()[0]), "1.Bild: ./a.bmp");
        EXPECT_EQ(Caption(Client().GetMDIChildren()[1]), "2.Bild: ./B.BMP");
        EXPECT_EQ(Outcome("a.bmp"), "edit");
        EXPECT_EQ(Caption(Client().GetMDIChildren().back()), "3.Bild: ./a.bmp");
        EXPECT_EQ(Outcome("*.*", true), "nothing");  // ends, and never walks "." or ".."
        // The three windows so far plus one each for a.bmp, B.BMP and c.txt: a file that is
        // already open gets another window.
        EXPECT_EQ(Client().GetMDIChildren().size(), 6u);
    }
    EXPECT_EQ(Outcome(Tmp.file("d/*.bmp"), true), "nothing");
    EXPECT_EQ(Client().GetMDIChildren().size(), 8u);
    EXPECT_EQ(Outcome(Tmp.file("d/*.gif")), "nothing");
}

TEST_F(Opening, PackedBitmaps) {
    testkit::TempFolder temp;
    // A temporary folder of its own means that whatever unpacking leaves behind shows up in the
    // search below.
    testkit::FolderScope tempScope(testkit::FolderScope::Temp, temp.path());
    // Bmp returns a full path but read expects one relative to the test folder, so the leading
    // part is cut off.
    const std::string bmpBytes = Tmp.read(Bmp("quelle.bmp", 3, 3).substr(Tmp.path().size()));
    const struct {
        const char* name;
        std::string bytes;
        std::string expected;
    } cases[] = {
        {"gut.bmp.bz2", Packed(bmpBytes), "edit"},
        {"kaputt.bz2", "BZh91AY&SY kaputt", kUnreadable},
        {"bild.BZ2", Packed(bmpBytes), kUnreadable},
    };
    for (const auto& c : cases) {
        // The last case packs the same good bitmap as the first, so only the upper-case BZ2 makes
        // it unreadable; here, unlike with JPG, case matters.
        EXPECT_EQ(Outcome(Tmp.write(c.name, c.bytes)), c.expected) << c.name;
        EXPECT_TRUE(win32::find_files(temp.path() + "*").empty()) << c.name;
        EXPECT_TRUE(win32::find_files(Tmp.path() + "bin/*").empty()) << c.name;
    }
}

TEST_F(Opening, FailedConversion) {
    const ToTrueColorFn saved = ToTrueColor;
    ToTrueColor = &FailingConversion;
    // Two messages joined. The first has an empty caption, so the blank after its slash and the
    // separating blank stand side by side.
    EXPECT_EQ(Outcome(Bmp("b.bmp")),
              "kein TrueColorBild möglich /  Umwandlung in TrueColor gescheitert. / Kein Bild");
    // The pointer is global and would make later tests fail too. The check above is an EXPECT, so
    // this line is reached even when it does not hold.
    ToTrueColor = saved;
    EXPECT_TRUE(Client().WindowList == nullptr);
}

// Uses Program itself, since the fixture Opening would already have started the program without
// arguments. The pictures must be on disk before Start, which opens them.
TEST_F(Program, CommandLineOpensLastToFirst) {
    testkit::TempFolder files;
    std::vector<std::string> paths;
    for (const char* n : {"A.bmp", "B.bmp", "C.bmp"}) {
        std::unique_ptr<TDib> dib(Picture(4, 4));
        paths.push_back(files.file(n));
        ASSERT_TRUE(dib->WriteFile(paths.back().c_str()));
    }
    Start({"limnery", paths[0], paths[1], paths[2]});
    ASSERT_EQ(Numbers(), (std::vector<int>{1, 2, 3}));
    std::vector<std::string> captions;
    for (SWindowEntry* e = Client().WindowList; e; e = e->Next) {
        EXPECT_TRUE(dynamic_cast<TPicMdiChild*>(e->Window));
        captions.push_back(Caption(e->Window));
    }
    // Window 1 holds the last argument, C.bmp, and window 3 the first, A.bmp.
    EXPECT_EQ(captions, (std::vector<std::string>{"1.Bild: " + paths[2], "2.Bild: " + paths[1],
                                                  "3.Bild: " + paths[0]}));
    EXPECT_EQ(App->ArgCount, 0);
    // The flag must be off once the arguments are used up, or files opened later would still get
    // view windows.
    EXPECT_FALSE(Client().CommandLineOpen);
    EXPECT_EQ(Client().EditWindowCount, 0);
}
