// The main window: loading, fitting, handlers, saving, drops, the batch and
// the quality window.
#include <filesystem>

#include "helpers.h"
#include "common.h"
#include "gallery.h"
#include "logic.h"

using namespace qtest;
using quillet::FResize;
namespace fs = std::filesystem;

namespace {

// Drives the main window on a simulated screen of 1024x768, with each test beginning from a newly
// started application and no prompts. Pictures are written into pics and reach the window through
// OpenPicture, the scripted file dialog or DropFiles. The fitted size then shows in the group's
// caption and in Image1, messages show in boxes(), and saved copies are read back from disk. The
// default maximum width of 220 lies behind most expected sizes, such as 400x300 becoming 220x165.
class Fitter : public QuilletTest {
protected:
    void SetUp() override {
        QuilletTest::SetUp();
        start();
        prompts.clear();
    }
};

TEST_F(Fitter, FitsThroughTheWindow) {
    write_jpeg(pics + "wide.jpg", 1000, 345);
    F()->SpinEdit1->SetValue(300);
    F()->OpenPicture(pics + "wide.jpg");
    EXPECT_EQ(F()->Image1->Width(), 300);
    // 345 * 300 / 1000 is exactly 103.5, yet 103 is expected, not the 104 that rounding the exact
    // half to even would give. Reordering the arithmetic of the fit can change this number.
    EXPECT_EQ(F()->Image1->Height(), 103);
    EXPECT_EQ(F()->Image->Caption(), "Bild (1000x345) -> (300x103)");
    EXPECT_EQ(F()->Caption(), "wide.jpg - Quillet");
    EXPECT_EQ(F()->OpenPictureDialog1->FileName(), pics + "wide.jpg");
    EXPECT_EQ(F()->FitMode, 1);
    EXPECT_TRUE(F()->BitBtn2->Enabled());
    EXPECT_FALSE(F()->Image2->Visible());
    // Group 320 wide: preview left (320 - 300) / 2, top round((245 - 103) / 2) + 5.
    EXPECT_EQ(F()->Image->Width(), 320);
    EXPECT_EQ(F()->Setup->Left(), 324);
    EXPECT_EQ(F()->Image1->Left(), 10);
    EXPECT_EQ(F()->Image1->Top(), 76);
    EXPECT_TRUE(boxes().empty());
}

TEST_F(Fitter, IconOnWhiteSquare) {
    write_ico(pics + "x.ico");
    F()->OpenPicture(pics + "x.ico");
    EXPECT_EQ(F()->Image1->Width(), 220);
    EXPECT_EQ(F()->Image1->Height(), 220);
    // Pictures smaller than the maximum are enlarged too.
    EXPECT_EQ(F()->Image->Caption(), "Bild (32x32) -> (220x220)");
    const vcl::TPixels p = F()->Image2->Picture()->Graphic()->Pixels();
    // Image2 keeps the icon at its own 32x32, so the pixels can be checked unscaled. The masks
    // below drop the alpha byte.
    ASSERT_EQ(p.Width, 32);
    EXPECT_EQ(p.At(1, 1) & 0xFFFFFF, 0xFFFFFFu);   // transparent part on white
    EXPECT_EQ(p.At(16, 16) & 0xFFFFFF, 0xFF0000u);  // the icon's own red
}

TEST_F(Fitter, ScreenLimitBox) {
    write_jpeg(pics + "tall.jpg", 100, 1000);
    F()->OpenPicture(pics + "tall.jpg");
    // Fitting to a width of 220 would make it 2200 high. The screen allows 716, and the width
    // follows: 100 * 716 / 1000 is 71.6, rounded to 72.
    EXPECT_EQ(F()->Image1->Height(), 716);
    EXPECT_EQ(F()->Image1->Width(), 72);
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0], quillet::ScreenLimitText(pics + "tall.jpg"));
    EXPECT_EQ(prompts.last().caption, "Quillet");
}

// A size field emptied, or given a number below one, after a picture is
// shown: the picture is never fitted to 0. Without a number the preview
// stays, Speichern says so and saves nothing, and leaving the field gives it
// back its number; below one is one.
TEST_F(Fitter, AnEmptiedOrTooSmallSizeFieldNeverFitsToZero) {
    struct Case {
        const char* name;
        bool height_on;
        bool height_field;  // the field typed into: Höhe, else Breite
        const char* typed;
        const char* caption;  // the group's caption afterwards
    };
    const Case cases[] = {
        {"Höhe emptied", true, true, "", "Bild (400x300) -> (220x165)"},
        {"Breite emptied", true, false, "", "Bild (400x300) -> (220x165)"},
        {"Breite emptied, width only", false, false, "", "Bild (400x300) -> (220x165)"},
        {"Höhe 0", true, true, "0", "Bild (400x300) -> (1x1)"},
        {"Breite 00", false, false, "00", "Bild (400x300) -> (1x1)"},
    };
    write_jpeg(pics + "photo.jpg", 400, 300);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The window is shared by all cases and an earlier one may have left a 1 in a field, so
        // both maxima and the height box are set anew before loading.
        F()->SpinEdit1->SetValue(220);
        F()->SpinEdit2->SetValue(220);
        F()->CheckBox3->SetChecked(c.height_on);
        F()->OpenPicture(pics + "photo.jpg");
        ASSERT_EQ(F()->Image->Caption(), "Bild (400x300) -> (220x165)");
        prompts.clear();
        // The record of file dialogs grows from case to case, so only the difference counts.
        const std::size_t asked = dialogs.files().size();
        vcl::TSpinEdit* field = c.height_field ? F()->SpinEdit2 : F()->SpinEdit1;
        field->Type(c.typed);
        // With a maximum of 1 the other side would be 1.33 or 0.75, and both round to 1, hence
        // 1x1.
        EXPECT_EQ(F()->Image->Caption(), c.caption);
        EXPECT_GE(F()->Image1->Width(), 1);
        EXPECT_GE(F()->Image1->Height(), 1);
        // True for any text that isn't empty: "0" begins with the character 0, not with the
        // terminator. Only the emptied fields go on to the save checks.
        const bool number = *c.typed != 0;
        if (number) {
            EXPECT_EQ(field->Text(), "1");
            continue;
        }
        // The refused save leaves this answer unused, and the second click on BitBtn2 takes it.
        dialogs.file(pics + "out.jpg", 1);
        F()->BitBtn2->Click();
        EXPECT_EQ(dialogs.files().size(), asked) << "the save dialog opened";
        EXPECT_EQ(boxes(), (std::vector<std::string>{"Die maximale Bildgröße muss mindestens 1 Pixel betragen."}));
        EXPECT_EQ(prompts.last().caption, "Quillet");
        EXPECT_FALSE(fs::exists(pics + "out.jpg"));
        // Loading with the field empty says the same.
        EXPECT_THROW(F()->OpenPicture(pics + "photo.jpg"), vcl::Exception);
        field->DoExit();  // the focus leaves it: its number is back
        EXPECT_EQ(field->Text(), "220");
        EXPECT_EQ(F()->Image->Caption(), "Bild (400x300) -> (220x165)");
        F()->BitBtn2->Click();
        ASSERT_EQ(dialogs.files().size(), asked + 1);
        EXPECT_EQ(dialogs.files().back().file, pics + "photo_(220x165)");
        // Removed so that the next case can again check that a refused save wrote nothing, and its
        // later save meets no overwrite question.
        fs::remove(pics + "out.jpg");
    }
}

TEST_F(Fitter, FailedLoadFromTheDialogKeepsEverything) {
    write_jpeg(pics + "a.jpg", 400, 300);
    const std::string good = read_bytes(pics + "a.jpg");
    // Twenty bytes keep the start of a JPEG file but none of its picture, so the failure comes
    // while decoding and not from the extension.
    write_bytes(pics + "broken.jpg", good.substr(0, 20));
    dialogs.file(pics + "a.jpg");
    F()->BitBtn1->Click();
    ASSERT_EQ(F()->OpenPictureDialog1->FileName(), pics + "a.jpg");
    dialogs.file(pics + "broken.jpg");
    F()->BitBtn1->Click();
    // The dialog's file name must go back to the picture still shown; caption, title and preview
    // stay with it.
    EXPECT_EQ(F()->OpenPictureDialog1->FileName(), pics + "a.jpg");
    EXPECT_EQ(F()->Image->Caption(), "Bild (400x300) -> (220x165)");
    EXPECT_EQ(F()->Caption(), "a.jpg - Quillet");
    EXPECT_EQ(F()->Image1->Width(), 220);
    ASSERT_EQ(boxes().size(), 1u);  // the platform's error box
    EXPECT_EQ(prompts.last().caption, "Quillet");
}

TEST_F(Fitter, ShortcutFilesAreRefusedSymlinksFollowed) {
    write_jpeg(pics + "target.jpg", 400, 300);
    write_bytes(pics + "link.lnk", "L\0\0\0 not followed");
    // Cleared first, so that the true below can only come from this load.
    F()->LoadFailed = false;
    F()->OpenPicture(pics + "link.lnk");
    EXPECT_TRUE(F()->LoadFailed);
    EXPECT_EQ(F()->FitMode, 0);
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0], "Dateiformat *.lnk wird nicht unterstützt!");
    // The link has a picture's extension and opens like the file it points to; a .lnk file is
    // turned away by its extension.
    fs::create_symlink(pics + "target.jpg", pics + "x.jpg");
    F()->OpenPicture(pics + "x.jpg");
    EXPECT_EQ(F()->Image->Caption(), "Bild (400x300) -> (220x165)");
}

TEST_F(Fitter, HandlersKeepOneBoxAndClampMaxima) {
    ASSERT_TRUE(F()->CheckBox2->Checked());
    ASSERT_FALSE(F()->CheckBox3->Checked());
    // At least one of the two boxes has to stay on: switching off the last one is undone, and it
    // works once the other is on.
    F()->CheckBox2->Click();  // would leave both off
    EXPECT_TRUE(F()->CheckBox2->Checked());
    F()->CheckBox3->Click();
    EXPECT_TRUE(F()->CheckBox3->Checked());
    F()->CheckBox2->Click();
    EXPECT_FALSE(F()->CheckBox2->Checked());
    F()->CheckBox3->Click();
    EXPECT_TRUE(F()->CheckBox3->Checked());
    F()->SpinEdit1->SetValue(5000);
    // The largest maxima this screen allows are 851 wide and 716 high; greater numbers are cut
    // down to them.
    EXPECT_EQ(F()->SpinEdit1->Value(), 851);
    F()->SpinEdit2->SetValue(5000);
    EXPECT_EQ(F()->SpinEdit2->Value(), 716);
    // Height box on: the group follows the maximum height.
    EXPECT_EQ(F()->Image->Height(), 741);
    EXPECT_EQ(F()->Setup->Height(), 741);
}

TEST_F(Fitter, LayoutWithTheWidthBoxOff) {
    // The height box goes on first, because the handlers don't let both be off.
    F()->CheckBox3->SetChecked(true);
    F()->CheckBox2->SetChecked(false);
    F()->SpinEdit1->SetValue(400);
    // With the width box off the 400 in its field doesn't count: the group is the 220 wide preview
    // plus 20, and Setup begins 4 further right. Switched on, the same field gives 420 and 424.
    EXPECT_EQ(F()->Image->Width(), 240);
    EXPECT_EQ(F()->Setup->Left(), 244);
    EXPECT_EQ(F()->Image1->Width(), 220);
    F()->CheckBox2->SetChecked(true);
    EXPECT_EQ(F()->Image->Width(), 420);
    EXPECT_EQ(F()->Setup->Left(), 424);
}

TEST_F(Fitter, FormResizeKeepsTheWindowOnScreen) {
    // 900 + 400 and 700 + 300 both reach past the screen, so the window must move left and up
    // until its edges touch 1024 and 768.
    F()->SetBounds(900, 700, 400, 300);
    F()->FormResize(F());
    EXPECT_EQ(F()->Left(), 1024 - F()->Width());
    EXPECT_EQ(F()->Top(), 768 - F()->Height());
}

TEST_F(Fitter, DropPositionInTheCaption) {
    write_jpeg(pics + "a.jpg", 400, 300);
    // Set by hand as they stand during a drop of several files; the caption then ends with the
    // position.
    F()->DropIndex = 2;
    F()->DropCount = 5;
    F()->OpenPicture(pics + "a.jpg");
    EXPECT_EQ(F()->Image->Caption(), "Bild (400x300) -> (220x165) - 2/5");
}

TEST_F(Fitter, ProposedNameAndManualSave) {
    write_jpeg(pics + "foto.jpg", 400, 300);
    F()->OpenPicture(pics + "foto.jpg");
    // The name has no extension; the second filter of the dialog makes it .bmp and picks the
    // format.
    dialogs.file(pics + "out", 2);
    F()->BitBtn2->Click();
    ASSERT_FALSE(dialogs.files().empty());
    EXPECT_EQ(dialogs.files().back().file, pics + "foto_(220x165)");
    ASSERT_TRUE(fs::exists(pics + "out.bmp"));
    EXPECT_EQ(picture_size(pics + "out.bmp"), std::make_pair(220, 165));
    // The saved file becomes the open picture. It already has the fitted size, so the caption
    // loses its arrow and the next proposed name gets no size part.
    EXPECT_EQ(F()->OpenPictureDialog1->FileName(), pics + "out.bmp");
    EXPECT_EQ(F()->Image->Caption(), "Bild (220x165)");
    // Same size: no size part.
    dialogs.file(pics + "again.jpg", 1);
    F()->BitBtn2->Click();
    EXPECT_EQ(dialogs.files().back().file, pics + "out");
    EXPECT_EQ(picture_size(pics + "again.jpg"), std::make_pair(220, 165));
}

TEST_F(Fitter, ManualSaveOverAnExistingFileAsks) {
    write_jpeg(pics + "foto.jpg", 400, 300);
    F()->OpenPicture(pics + "foto.jpg");
    write_bytes(pics + "keep.jpg", "old");
    // "Nein", Escape and the box's close button keep the file.
    for (int answer : {IDNO, testkit::kDismissed}) {
        SCOPED_TRACE(answer);
        prompts.clear();
        prompts.answer(answer);
        dialogs.file(pics + "keep.jpg", 1);
        F()->BitBtn2->Click();
        // The old content isn't a picture, so any write at all would show here.
        EXPECT_EQ(read_bytes(pics + "keep.jpg"), "old");
        ASSERT_EQ(boxes().size(), 1u);
        EXPECT_EQ(boxes()[0], "Die Datei \"" + pics + "keep.jpg\" existiert schon!\r\rSoll die Datei überschrieben werden?");
    }
    prompts.answer(IDYES);
    dialogs.file(pics + "keep.jpg", 1);
    F()->BitBtn2->Click();
    EXPECT_EQ(picture_size(pics + "keep.jpg"), std::make_pair(220, 165));
}

TEST_F(Fitter, SaveDialogRefusesCdRom) {
    write_jpeg(pics + "foto.jpg", 400, 300);
    F()->OpenPicture(pics + "foto.jpg");
    drives.set(tmp.path() + "cd", DRIVE_CDROM);
    // The folder exists and can be written to, so only the scripted drive type can be the reason
    // for the refusal.
    fs::create_directories(tmp.path() + "cd");
    dialogs.file(tmp.path() + "cd/x.jpg", 1);
    F()->BitBtn2->Click();
    EXPECT_FALSE(fs::exists(tmp.path() + "cd/x.jpg"));
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0], "Sie können nicht auf ein CD-ROM Laufwerk schreiben!");
}

// ---- drops ----------------------------------------------------------------------------------
TEST_F(Fitter, DropWithoutAutomaticSavingTakesTheFirstOnly) {
    std::vector<std::string> files;
    for (int i = 0; i < 5; ++i) {
        files.push_back(pics + "p" + std::to_string(i) + ".jpg");
        // Each picture has its own width, so the 100x50 in the caption proves that p0.jpg was
        // taken and not a later one.
        write_jpeg(files.back(), 100 + i, 50);
    }
    F()->CheckBox1->SetChecked(false);
    F()->DropFiles(files);
    EXPECT_EQ(F()->Image->Caption(), "Bild (100x50) -> (220x110)");
    EXPECT_TRUE(boxes().empty());
    // Originals without a scaled copy aren't gallery pictures, so zero here means that no copy was
    // saved.
    EXPECT_EQ(quillet::GalleryPictures(quillet::RegularFiles(pics)).size(), 0u);
}

TEST_F(Fitter, DropWithAutomaticSaving) {
    write_jpeg(pics + "a.jpg", 400, 300);
    write_gif(pics + "b.gif", 100, 50);
    write_bytes(pics + "a.txt", "text");
    F()->DropFiles({pics + "a.jpg", pics + "b.gif", pics + "a.txt"});
    EXPECT_EQ(picture_size(pics + "a_(220x165).jpg"), std::make_pair(220, 165));
    EXPECT_EQ(picture_size(pics + "b_(220x110).jpg"), std::make_pair(220, 110));
    // In a drop of several files the unsupported one is only counted in the summary; dropped
    // alone, as in the next test, it gets a box of its own first.
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0], "Vorgang abgeschlossen\r\rEs wurden 2 von 3 Dateien Umgewandelt.\rEs trat ein Fehler auf!");
    // The preview shows the last saved file.
    EXPECT_EQ(F()->OpenPictureDialog1->FileName(), pics + "b_(220x110).jpg");
}

TEST_F(Fitter, DropOfOneUnsupportedFile) {
    write_bytes(pics + "a.txt", "text");
    F()->DropFiles({pics + "a.txt"});
    const auto b = boxes();
    ASSERT_EQ(b.size(), 2u);
    EXPECT_EQ(b[0], "Dateiformat *.txt wird nicht unterstützt!");
    EXPECT_EQ(b[1], "Vorgang abgeschlossen\r\rEs wurde keine Datei Umgewandelt!\rEs trat ein Fehler auf!");
}

TEST_F(Fitter, DropOntoCdRomCountsAsFailed) {
    fs::create_directories(tmp.path() + "cd");
    write_jpeg(tmp.path() + "cd/a.jpg", 400, 300);
    drives.set(tmp.path() + "cd", DRIVE_CDROM);
    F()->DropFiles({tmp.path() + "cd/a.jpg"});
    EXPECT_FALSE(fs::exists(tmp.path() + "cd/a_(220x165).jpg"));
    // The refusal has its own box, and the file is then counted as an error in the summary.
    const auto b = boxes();
    ASSERT_EQ(b.size(), 2u);
    EXPECT_EQ(b[0], "Sie können nicht auf ein CD-ROM Laufwerk schreiben!");
    EXPECT_EQ(b[1], "Vorgang abgeschlossen\r\rEs wurde keine Datei Umgewandelt!\rEs trat ein Fehler auf!");
}

TEST_F(Fitter, DropTargetThatIsADirectory) {
    write_jpeg(pics + "a.jpg", 400, 300);
    write_jpeg(pics + "b.jpg", 400, 300);
    // A folder already has the name of the first copy, so that save fails. The batch must go on to
    // b.jpg and leave the folder as it was.
    fs::create_directories(pics + "a_(220x165).jpg");
    F()->DropFiles({pics + "a.jpg", pics + "b.jpg"});
    EXPECT_TRUE(fs::is_directory(pics + "a_(220x165).jpg"));
    EXPECT_TRUE(fs::is_empty(pics + "a_(220x165).jpg"));
    EXPECT_EQ(picture_size(pics + "b_(220x165).jpg"), std::make_pair(220, 165));
    const auto b = boxes();
    ASSERT_FALSE(b.empty());
    // Only the last box is compared, as the failed save may show a message of its own before the
    // summary.
    EXPECT_EQ(b.back(), "Vorgang abgeschlossen\r\rEs wurde 1 von 2 Dateien Umgewandelt.\rEs trat ein Fehler auf!");
    // No temporary file left beside the targets.
    for (const auto& e : fs::directory_iterator(pics)) {
        const std::string n = e.path().filename().string();
        EXPECT_TRUE(n == "a.jpg" || n == "b.jpg" || n == "a_(220x165).jpg" || n == "b_(220x165).jpg") << n;
    }
}

// ---- quality ---------------------------------------------------------------------------------
// The quantisation tables of a JPEG file (the DQT segments' bytes).
std::string quant_tables(const std::string& jpeg) {
    std::string out;
    // Starts behind the two-byte start marker. Each segment is FF, a marker byte and a big-endian
    // length that counts its own two bytes but not the marker. A single 8-bit table has length 67:
    // 65 bytes are copied and i moves on by 69.
    std::size_t i = 2;
    while (i + 4 <= jpeg.size() && static_cast<unsigned char>(jpeg[i]) == 0xFF) {
        const unsigned char marker = static_cast<unsigned char>(jpeg[i + 1]);
        const std::size_t len = (static_cast<unsigned char>(jpeg[i + 2]) << 8) | static_cast<unsigned char>(jpeg[i + 3]);
        if (marker == 0xDB) out += jpeg.substr(i + 4, len - 2);
        // After the start of scan comes compressed data without lengths, so the walk can't go
        // further. The tables it needs come before that.
        if (marker == 0xDA) break;
        i += 2 + len;
    }
    return out;
}

// The comparison relies on the tables depending on the quality alone and not on the picture, so a
// small plain one serves as the reference.
std::string tables_for(int quality) {
    const auto data = vcl::EncodeJpeg(solid(16, 16), quality);
    return quant_tables(std::string(data.begin(), data.end()));
}

TEST_F(Fitter, QualityFromTheWindowWhileVisible) {
    write_jpeg(pics + "a.jpg", 400, 300);
    // The case under test is the quality field's number with the main window visible, so it is
    // shown before the drop.
    F()->Show();
    quillet::JPGQ->SpinEdit1->SetValue(75);
    F()->DropFiles({pics + "a.jpg"});
    const std::string out = read_bytes(pics + "a_(220x165).jpg");
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(quant_tables(out), tables_for(75));
    // If the encoder gave equal tables for different qualities, the comparison above would prove
    // nothing.
    EXPECT_NE(tables_for(75), tables_for(40));
}

TEST_F(Fitter, QualityWindow) {
    // Typed numbers above 100 are cut to 100. The 55 set afterwards is the value looked for in the
    // registry at the end.
    quillet::JPGQ->SpinEdit1->Type("150");
    EXPECT_EQ(quillet::JPGQ->SpinEdit1->Value(), 100);
    quillet::JPGQ->SpinEdit1->SetValue(55);
    // The script runs while the window is open modally. Its click on BitBtn1 ends that with mrOk,
    // which lets the menu click below return.
    vcl::ModalScript modal([](vcl::TForm* f) {
        ASSERT_EQ(f, quillet::JPGQ);
        quillet::JPGQ->BitBtn1->Click();
    });
    F()->JPGQualitt1->Click();
    ASSERT_EQ(modal.shown().size(), 1u);
    EXPECT_FALSE(quillet::JPGQ->Visible());
    EXPECT_EQ(quillet::JPGQ->ModalResult(), vcl::mrOk);
    EXPECT_EQ(quillet::JPGQ->Caption(), "JPG-Qualität");
    EXPECT_EQ(quillet::JPGQ->ClientWidth(), 147);
    EXPECT_EQ(quillet::JPGQ->ClientHeight(), 23);
    vcl::TCloseAction action = vcl::caHide;
    // Called directly, so the settings are written without closing the application; the registry
    // is then read under the same key, which false keeps from being created if it is absent.
    F()->FormClose(F(), action);
    vcl::TRegistry reg;
    reg.OpenKey(quillet::kSettingsKey, false);
    EXPECT_EQ(reg.ReadInteger("JPG-Quality"), 55);
}

}  // namespace
