// Keys in Quillet's windows, sent as the window system delivers them: F1
// opens the help at each window's topic, Enter and Escape close the
// JPG-Qualität window with and without its new value.
#include <filesystem>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include "helpers.h"
#include "win32/dialog.h"
#include "win32/program_texts.h"
#include "win32/services.h"
#include "win32/window_testing.h"

using namespace qtest;
namespace fs = std::filesystem;

namespace {

struct WindowKeys : QuilletTest {
    void SetUp() override {
        QuilletTest::SetUp();
        write_setting_int("MaxWidth", 220);
        write_setting("Version", "Quillet V1.3.1");
    }
    static void settle() {
        for (int i = 0; i < 5; ++i) vcl::Application->ProcessMessages();
    }
    // A key as the focused control gets it: what it leaves goes to its window.
    static void key(QWidget* to, Qt::Key k) {
        QKeyEvent down(QEvent::KeyPress, k, Qt::NoModifier);
        QCoreApplication::sendEvent(to, &down);
        QKeyEvent up(QEvent::KeyRelease, k, Qt::NoModifier);
        QCoreApplication::sendEvent(to, &up);
        settle();
    }
    static QWidget* line_edit(vcl::TControl* c) {
        QLineEdit* e = c->Widget()->findChild<QLineEdit*>();
        return e ? e : c->Widget();
    }
};

// F1 in each of the three windows: the help viewer at that window's topic,
// whose heading, naming the window, is in view.
TEST_F(WindowKeys, F1OpensTheHelpAtEachWindowsTopic) {
    win32::set_program_language("de");
    testkit::FolderScope program(testkit::FolderScope::Program, tmp.path() + "prog/");
    const std::string page = tmp.write("prog/Quillet.htm", read_bytes(QUILLET_HELP_FILE));
    start();
    vcl::Application->SetHelpFile(win32::program_folder() + "Quillet.htm");
    struct Case {
        const char* window;
        std::function<vcl::TForm*()> form;
        std::function<QWidget*()> focus;  // the control the key goes to
        const char* topic;
        const char* heading;
    };
    const Case cases[] = {
        {"the main window", [] { return static_cast<vcl::TForm*>(quillet::FResize); },
         [] { return quillet::FResize->Widget(); }, "hlp_index", "Quillet – Inhalt"},
        {"JPG-Qualität", [] { return static_cast<vcl::TForm*>(quillet::JPGQ); },
         [] { return line_edit(quillet::JPGQ->SpinEdit1); }, "qualitaet", "JPG-Qualität"},
        {"Webseite erstellen, in its list", [] { return static_cast<vcl::TForm*>(quillet::Webbuilder); },
         [] { return quillet::Webbuilder->ListBox1->Widget(); }, "webseite", "Webseite erstellen"},
        {"Webseite erstellen, in a memo", [] { return static_cast<vcl::TForm*>(quillet::Webbuilder); },
         [] { return quillet::Webbuilder->Memo2->Widget(); }, "webseite", "Webseite erstellen"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window);
        win32::testing::close_help_viewers();
        vcl::TForm* form = c.form();
        if (form == quillet::FResize) {
            // The main window's F1 is its popup menu's shortcut.
            ASSERT_TRUE(form->IsShortCut(vcl::TextToShortCut("F1")));
        } else {
            vcl::ModalScript modal([&](vcl::TForm*) {
                key(c.focus(), Qt::Key_F1);
                // The window stays open over its help.
                EXPECT_EQ(form->ModalResult(), vcl::mrNone);
            });
            form->ShowModal();
            ASSERT_EQ(modal.shown().size(), 1u);
        }
        const win32::testing::HelpViewer v = win32::testing::help_viewer();
        ASSERT_TRUE(v.shown);
        EXPECT_EQ(v.file, page);
        EXPECT_EQ(v.topic, c.topic);
        EXPECT_NE(v.visible_text.find(c.heading), std::string::npos) << v.visible_text;
    }
    win32::testing::close_help_viewers();
    win32::set_program_language("");
}

// F1 in the file dialogs "Öffnen" and "Speichern unter" (which pass it on)
// opens the help at their topics.
TEST_F(WindowKeys, F1InTheFileDialogsOpensTheHelpAtTheirTopics) {
    win32::set_program_language("de");
    testkit::FolderScope program(testkit::FolderScope::Program, tmp.path() + "prog/");
    const std::string page = tmp.write("prog/Quillet.htm", read_bytes(QUILLET_HELP_FILE));
    const std::string photo = tmp.path() + "photo.jpg";
    write_jpeg(photo, 320, 240);
    start();
    vcl::Application->SetHelpFile(win32::program_folder() + "Quillet.htm");
    quillet::FResize->LoadAndFit(photo);
    settle();
    struct Case {
        const char* dialog;
        std::function<void()> open;
        const char *topic, *heading;
    };
    const Case cases[] = {
        {"Öffnen", [] { quillet::FResize->BitBtn1Click(nullptr); }, "oeffnen", "Bilder öffnen"},
        {"Speichern unter", [] { quillet::FResize->BitBtn2Click(nullptr); }, "speichern", "Speichern"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dialog);
        win32::testing::HelpViewer shown;
        dialogs
            .in_file_dialog([&] {
                win32::help_key(nullptr);  // as F1 in it
                shown = win32::testing::help_viewer();
            })
            .cancel_file();
        c.open();
        settle();
        EXPECT_TRUE(shown.shown);
        EXPECT_EQ(shown.file, page);
        EXPECT_EQ(shown.topic, c.topic);
        EXPECT_EQ(shown.top_text, c.heading);
        win32::testing::close_help_viewers();
    }
    // Outside them F1 passed on finds no topic to open.
    EXPECT_FALSE(win32::help_key(nullptr) && win32::testing::help_viewer().shown);
    win32::set_program_language("");
}

// The JPG-Qualität window by key: Enter takes the new quality as OK does,
// Escape closes it with the quality it had.
TEST_F(WindowKeys, QualityWindowClosesWithEnterAndEscape) {
    start();
    struct Case {
        Qt::Key key;
        int result;
        int kept;
    };
    for (const Case& c : {Case{Qt::Key_Return, vcl::mrOk, 75}, Case{Qt::Key_Enter, vcl::mrOk, 75},
                          Case{Qt::Key_Escape, vcl::mrCancel, 40}}) {
        SCOPED_TRACE(c.key);
        quillet::JPGQ->SpinEdit1->SetValue(40);
        int result = vcl::mrNone;
        vcl::ModalScript modal([&](vcl::TForm* f) {
            quillet::JPGQ->SpinEdit1->Type("75");
            key(line_edit(quillet::JPGQ->SpinEdit1), c.key);
            result = f->ModalResult();
        });
        F()->JPGQualitt1->Click();
        ASSERT_EQ(modal.shown().size(), 1u);
        EXPECT_EQ(result, c.result);
        EXPECT_FALSE(quillet::JPGQ->Visible());
        EXPECT_EQ(quillet::JPGQ->SpinEdit1->Value(), c.kept);
    }
}

// The gallery builder by key: Escape closes it as "Schliessen" does; Enter
// in a memo is a new line there, not "Erstellen".
TEST_F(WindowKeys, GalleryBuilderClosesWithEscapeAndKeepsEnterInItsMemos) {
    start();
    F()->LastPicturePath = pics + "x.jpg";
    quillet::Webbuilder->Edit6->SetText("galerie");
    int result = vcl::mrNone;
    bool erstellen = false;
    quillet::Webbuilder->BitBtn1->OnClick = [&](vcl::TObject*) { erstellen = true; };
    vcl::ModalScript modal([&](vcl::TForm* f) {
        quillet::Webbuilder->BitBtn1->SetEnabled(true);
        key(quillet::Webbuilder->Memo2->Widget(), Qt::Key_Return);
        EXPECT_EQ(f->ModalResult(), vcl::mrNone);
        key(line_edit(quillet::Webbuilder->Edit6), Qt::Key_Escape);
        result = f->ModalResult();
    });
    F()->Webseiteerstellen1->Click();
    ASSERT_EQ(modal.shown().size(), 1u);
    EXPECT_FALSE(erstellen);
    EXPECT_EQ(result, vcl::mrCancel);
    EXPECT_FALSE(quillet::Webbuilder->BitBtn1->Enabled());  // as after "Schliessen"
}

}  // namespace
