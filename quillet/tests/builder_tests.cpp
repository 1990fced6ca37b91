// The gallery page builder window and the pages it writes.
#include <filesystem>

#include "helpers.h"
#include "logic.h"

using namespace qtest;
using quillet::Webbuilder;
namespace fs = std::filesystem;

namespace {

// Drives the page builder window through its controls and checks the list, the status line, the
// fields, the boxes and the written pages. SetUp starts the application, forgets the prompts of
// the start and points the folder tree at pics. A test then writes pictures, calls FillPictureList
// so that the list takes them in, selects rows and runs BitBtn1, whose result is read from the
// files in pics and from the prompts.
class Builder : public QuilletTest {
protected:
    void SetUp() override {
        QuilletTest::SetUp();
        start();
        prompts.clear();
        W()->RzDirectoryTree1->SetDirectory(pics);
    }
    // Read afresh at each call, so a test that resets the application and starts it again doesn't
    // go on using a pointer from before.
    quillet::TWebbuilder* W() { return Webbuilder; }
    std::vector<std::string> items() {
        std::vector<std::string> v;
        for (int i = 0; i < W()->ListBox1->Items()->Count(); ++i) v.push_back(W()->ListBox1->Items()->Get(i));
        return v;
    }
    void select_all() {
        // Ctrl adds each row to the selection; a plain click would leave only the last one
        // selected.
        for (int i = 0; i < W()->ListBox1->Items()->Count(); ++i) W()->ListBox1->ClickItem(i, vcl::ssCtrl);
    }
    // The golden fixture: a.jpg with two copies, B.GIF with a copy, "Foto & Co.jpg"
    // with its copy, d.jpg with only a GIF copy.
    void golden_folder() {
        write_jpeg(pics + "a.jpg", 40, 30);
        write_jpeg(pics + "a_(220x165).jpg", 22, 16);
        write_jpeg(pics + "a_(100x75).jpg", 10, 7);
        write_gif(pics + "B.GIF", 20, 10);
        write_jpeg(pics + "B_(220x110).jpg", 22, 11);
        write_jpeg(pics + "Foto & Co.jpg", 30, 30);
        write_jpeg(pics + "Foto & Co_(220x220).jpg", 22, 22);
        write_jpeg(pics + "d.jpg", 30, 30);
        // A GIF copy is enough to put d.jpg in the list but gives it no place on a page, which
        // NoPicturesNoPages checks on its own.
        write_gif(pics + "d_(220x220).gif", 22, 22);
    }
    void golden_settings() {
        // Two by one makes two pictures a page, so the three with a JPEG copy (a, B, Foto & Co)
        // need a second page for the last one.
        W()->SpinEdit1->SetValue(2);
        W()->SpinEdit2->SetValue(1);
        // The euro sign lies outside Latin-1, and the quotes below and the & in a file name are
        // special in HTML, so the golden files pin down how the writer puts out each of them.
        W()->Edit2->SetText("Galerie ä€");
        W()->Edit9->SetText("Bilder \"vom\" Urlaub");
        W()->Memo2->Lines()->SetText("Seite ~no~ von ~CO~\nvorher~BREAK~nachher\nzweite ~break~ Zeile\n");
        W()->Edit6->SetText("galerie.htm");
    }
};

TEST_F(Builder, ListingAndStatus) {
    W()->FillPictureList();
    EXPECT_EQ(W()->Label12->Caption(), "Keine Datei gefunden!");
    // A click in the empty list must not turn "none found" into "none chosen".
    W()->ListBox1Click(W()->ListBox1);
    EXPECT_EQ(W()->Label12->Caption(), "Keine Datei gefunden!");
    write_jpeg(pics + "foto.jpg", 20, 10);
    write_jpeg(pics + "foto_(220x165).jpg", 20, 10);
    write_jpeg(pics + "foto_(100x75).jpg", 20, 10);
    write_gif(pics + "bild.gif", 20, 10);
    write_jpeg(pics + "bild_(220x165).jpg", 20, 10);
    // A copy whose original is gone: neither it nor a weg.jpg may appear in the list.
    write_jpeg(pics + "weg_(220x165).jpg", 20, 10);
    write_jpeg(pics + "DSC0001.JPG", 20, 10);
    write_jpeg(pics + "DSC0001_(220x165).jpg", 20, 10);
    write_jpeg(pics + "Äpfel.jpg", 20, 10);
    write_jpeg(pics + "Äpfel_(2x1).jpg", 20, 10);
    W()->FillPictureList();
    // The order ignores case and sorts Ä with A. By plain bytes DSC0001.JPG would come before
    // bild.gif and Äpfel.jpg would be last.
    EXPECT_EQ(items(), (std::vector<std::string>{"Äpfel.jpg", "bild.gif", "DSC0001.JPG", "foto.jpg"}));
    EXPECT_EQ(W()->Label12->Caption(), "Keine Datei gewählt!");
    W()->ListBox1->ClickItem(0);
    EXPECT_EQ(W()->Label12->Caption(), "Eine Datei gewählt.");
    W()->ListBox1->ClickItem(2, vcl::ssCtrl);
    EXPECT_EQ(W()->Label12->Caption(), "2 Dateien gewählt.");
}

TEST_F(Builder, PreviewSizes) {
    struct Case {
        int w, h, W, H;
    } cases[] = {{200, 100, 30, 15}, {100, 200, 15, 30}, {20, 7, 30, 10}, {20, 9, 30, 14}};
    for (const auto& c : cases) {
        const std::string name = "p" + std::to_string(c.w) + "x" + std::to_string(c.h);
        write_jpeg(pics + name + ".jpg", c.w, c.h);
        // The copy is square, so a preview made from it instead of the original would come out
        // 30x30 and fail.
        write_jpeg(pics + name + "_(1x1).jpg", 4, 4);
        W()->FillPictureList();
        const auto list = items();
        // Pictures of earlier cases stay in the folder and the list is sorted, so the row has to
        // be looked up each time.
        const int index = static_cast<int>(std::find(list.begin(), list.end(), name + ".jpg") - list.begin());
        W()->ListBox1->ClickItem(index);
        SCOPED_TRACE(name);
        EXPECT_EQ(W()->Image1->Width(), c.W);
        EXPECT_EQ(W()->Image1->Height(), c.H);
        // The preview is centred in a 34 pixel square at 416, 174. A height of 15 leaves 19, half
        // of it is 9.5, rounded to 10, so the top is 184.
        EXPECT_EQ(W()->Image1->Left(), 416 + quillet::RoundEven((34 - c.W) / 2.0L));
        EXPECT_EQ(W()->Image1->Top(), 174 + quillet::RoundEven((34 - c.H) / 2.0L));
        EXPECT_TRUE(W()->Image1->Visible());
    }
}

TEST_F(Builder, Colours) {
    W()->Edit4->SetText("CC6633");
    dialogs.color(0x0000FF);
    W()->BitBtn4->Click();
    ASSERT_EQ(dialogs.colors_asked().size(), 1u);
    // The field holds red, green, blue, but a Windows colour number has red in its lowest byte:
    // CC6633 is asked as 0x3366CC, and the answer 0x0000FF comes back as FF0000.
    EXPECT_EQ(dialogs.colors_asked()[0], 0x3366CCu);
    EXPECT_TRUE(W()->Timer1->Enabled());
    // The test fires the tick by hand and reads the field only after it, as the timer is still on
    // when the click returns.
    W()->Timer1->Tick();
    EXPECT_FALSE(W()->Timer1->Enabled());
    EXPECT_EQ(W()->Edit4->Text(), "FF0000");
    EXPECT_EQ(W()->ColorTarget, 2);
    // An empty field opens on black and comes back as 000000, also on Cancel.
    dialogs.cancel_color();
    W()->BitBtn3->Click();
    EXPECT_EQ(dialogs.colors_asked().back(), 0u);
    W()->Timer1->Tick();
    EXPECT_EQ(W()->Edit1->Text(), "000000");
    // Not hex: the conversion's error box, no dialog.
    W()->Edit1->SetText("zz");
    W()->BitBtn3->Click();
    // Still the two dialogs from before, so the third click opened none.
    EXPECT_EQ(dialogs.colors_asked().size(), 2u);
    ASSERT_EQ(prompts.count(), 1u);
    EXPECT_EQ(prompts.last().caption, "Quillet");
}

TEST_F(Builder, CreateButtonUnitAndTabs) {
    write_jpeg(pics + "a.jpg", 20, 10);
    write_jpeg(pics + "a_(2x1).jpg", 2, 1);
    W()->FillPictureList();
    EXPECT_FALSE(W()->BitBtn1->Enabled());
    W()->ListBox1->ClickItem(0);
    // A selected picture alone isn't enough; the button also needs a file name, and loses its
    // state again when the name is emptied.
    EXPECT_FALSE(W()->BitBtn1->Enabled());
    W()->Edit6->SetText("g.htm");
    EXPECT_TRUE(W()->BitBtn1->Enabled());
    W()->Edit6->SetText("");
    EXPECT_FALSE(W()->BitBtn1->Enabled());
    W()->Edit6->SetText("g.htm");
    W()->Show();
    W()->Hide();
    EXPECT_FALSE(W()->BitBtn1->Enabled());
    // "%" with 600 gives 100.
    W()->RadioButton1->Click();
    EXPECT_EQ(W()->SpinEdit4->MaxValue(), 100);
    EXPECT_EQ(W()->SpinEdit4->Value(), 100);
    W()->RadioButton2->Click();
    EXPECT_EQ(W()->SpinEdit4->MaxValue(), 9999);
    W()->TabControl1->SelectTab(3);
    EXPECT_TRUE(W()->Panel4->Visible());
    EXPECT_FALSE(W()->Panel1->Visible());
}

TEST_F(Builder, SettingsRoundTrip) {
    W()->Edit2->SetText("Titel");
    // The blank line in the middle has to survive being stored and read back.
    W()->Memo2->Lines()->SetText("oben\n\nunten\n");
    std::string many;
    for (int i = 1; i <= 120; ++i) many += "Zeile " + std::to_string(i) + "\n";
    W()->Memo1->Lines()->SetText(many);
    W()->SpinEdit1->SetValue(3);
    W()->RadioButton1->Click();
    W()->Edit6->SetText("seite.htm");
    // Closing the main window and starting again stands for two runs of the program; what the
    // second one shows can only come from the stored settings.
    F()->Close();
    vcl::Application->Reset();
    start();
    EXPECT_EQ(W()->Edit2->Text(), "Titel");
    EXPECT_EQ(W()->Memo2->Lines()->Lines(), (std::vector<std::string>{"oben", "", "unten"}));
    EXPECT_EQ(W()->Memo1->Lines()->Count(), 120);
    EXPECT_EQ(W()->Memo1->Lines()->Get(119), "Zeile 120");
    EXPECT_EQ(W()->SpinEdit1->Value(), 3);
    EXPECT_TRUE(W()->RadioButton1->Checked());
    EXPECT_EQ(W()->SpinEdit4->Value(), 100);
    EXPECT_EQ(W()->Edit6->Text(), "seite.htm");
    EXPECT_EQ(W()->RzDirectoryTree1->Directory(), pics);
    // Fewer lines later: the old ones are gone.
    W()->Memo1->Lines()->SetText("nur eine\n");
    F()->Close();
    vcl::Application->Reset();
    start();
    EXPECT_EQ(W()->Memo1->Lines()->Count(), 1);
}

TEST_F(Builder, OpeningKeepsOrFindsTheFolder) {
    // The menu item opens the builder modally, so the script must be in place before the click for
    // the call to return.
    vcl::ModalScript modal([](vcl::TForm*) {});
    F()->LastPicturePath.clear();
    F()->Webseiteerstellen1->Click();
    EXPECT_EQ(W()->RzDirectoryTree1->Directory(), pics);
    fs::create_directories(tmp.path() + "other");
    // Neither the file nor its folder exists, so the tree has to settle on a folder that does; the
    // check below only asks that the path starts with "other".
    F()->LastPicturePath = tmp.path() + "other/gone/x.jpg";
    F()->Webseiteerstellen1->Click();
    EXPECT_EQ(W()->RzDirectoryTree1->Directory().rfind(tmp.path() + "other", 0), 0u);
    EXPECT_EQ(modal.shown().size(), 2u);
}

TEST_F(Builder, GoldenPages) {
    golden_folder();
    W()->FillPictureList();
    ASSERT_EQ(items(), (std::vector<std::string>{"a.jpg", "B.GIF", "d.jpg", "Foto & Co.jpg"}));
    select_all();
    golden_settings();
    W()->BitBtn1Click(W()->BitBtn1);
    ASSERT_EQ(prompts.count(), 1u);
    EXPECT_EQ(prompts.last().text, "2 HTML-Seiten wurde erstellt!");
    EXPECT_EQ(W()->PageCount, 2);
    for (const char* name : {"galerie.htm", "galerie2.htm"}) {
        const std::string golden = read_bytes(std::string(QUILLET_TEST_DATA) + "/" + name);
        const std::string made = read_bytes(pics + name);
        // Without this, a golden file and a page that were both read as empty would count as
        // equal.
        EXPECT_FALSE(golden.empty()) << name;
        EXPECT_EQ(made, golden) << name;
    }
}

TEST_F(Builder, PathInTheNameIsRefused) {
    golden_folder();
    W()->FillPictureList();
    select_all();
    for (const char* bad : {"sub/galerie.htm", "sub\\galerie.htm"}) {
        prompts.clear();
        W()->Edit6->SetText(bad);
        vcl::ModalScript modal([this](vcl::TForm*) {
            W()->BitBtn1->Click();
            // A modal result other than mrNone would close the window; after the refusal it stays
            // open for another name.
            EXPECT_EQ(W()->ModalResult(), vcl::mrNone);
        });
        W()->ShowModal();
        ASSERT_EQ(prompts.count(), 1u) << bad;
        EXPECT_EQ(prompts.last().text, "Der Dateiname darf keine Pfadangaben enthalten!");
        EXPECT_FALSE(fs::exists(pics + "sub"));
        // On a POSIX system the backslash is an ordinary character, so an unrefused name would
        // make one file with this name in pics itself.
        EXPECT_FALSE(fs::exists(pics + "sub\\galerie.htm"));
    }
}

TEST_F(Builder, NoPicturesNoPages) {
    write_jpeg(pics + "d.jpg", 30, 30);
    write_gif(pics + "d_(220x220).gif", 22, 22);
    W()->FillPictureList();
    select_all();
    W()->Edit6->SetText("galerie.htm");
    W()->BitBtn1Click(W()->BitBtn1);
    EXPECT_FALSE(fs::exists(pics + "galerie.htm"));
    ASSERT_EQ(prompts.count(), 1u);
    EXPECT_EQ(prompts.last().text, "0 HTML-Seiten wurde erstellt!");
}

TEST_F(Builder, FailedPageStopsTheRun) {
    golden_folder();
    // A folder holding the second page's name makes that page fail after the first has been
    // written.
    fs::create_directories(pics + "galerie2.htm");
    W()->FillPictureList();
    select_all();
    golden_settings();
    W()->BitBtn1Click(W()->BitBtn1);
    EXPECT_TRUE(fs::exists(pics + "galerie.htm"));
    EXPECT_TRUE(fs::is_directory(pics + "galerie2.htm"));
    ASSERT_EQ(prompts.count(), 1u);
    // The run ends with an error box in place of the count of pages, and the first page stays.
    EXPECT_NE(prompts.last().flags & MB_ICONERROR, 0u);
    std::size_t files = 0;
    for (const auto& e : fs::directory_iterator(pics)) (void)e, ++files;
    EXPECT_EQ(files, 9u + 2u);  // the fixture, galerie.htm and the folder: no temporary file
}

}  // namespace
