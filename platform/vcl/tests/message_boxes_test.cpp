// The dialog library's own boxes (German buttons) left by each button, by
// Escape and by their close button: Escape and the close button are
// "Abbrechen" or the only button, and a Ja/Nein box left that way answers
// neither "Ja" nor "Nein".
#include <gtest/gtest.h>

#include "testkit/window_input.h"
#include "vcl/dialogs.h"
#include "vcl/forms.h"
#include "win32/services.h"

using namespace vcl;

namespace {

struct VclBoxes : ::testing::Test {
    void SetUp() override { Application->Initialize(); }
    void TearDown() override { Application->Reset(); }
};

TEST_F(VclBoxes, EachButtonEscapeAndTheCloseButton) {
    struct Case {
        const char* name;
        std::function<int()> show;
        std::vector<std::string> buttons;                  // left to right
        std::vector<std::pair<std::string, int>> answers;  // of a click on each button
        int escape;                // of Escape and of the close button
    } cases[] = {
        {"ShowBox OK", [] { return ShowBox("Fertig", "Q", MB_OK); }, {"OK"}, {{"OK", IDOK}}, IDOK},
        {"ShowBox Ja/Nein", [] { return ShowBox("Überschreiben?", "Q", MB_YESNO | MB_ICONQUESTION); },
         {"&Ja", "&Nein"}, {{"Ja", IDYES}, {"Nein", IDNO}}, IDCANCEL},
        {"ShowBox OK/Abbrechen", [] { return ShowBox("Weiter?", "Q", MB_OKCANCEL); }, {"OK", "Abbrechen"},
         {{"OK", IDOK}, {"Abbrechen", IDCANCEL}}, IDCANCEL},
        {"MessageDlg Ja/Nein", [] { return MessageDlg("Löschen?", mtConfirmation, mbYes | mbNo, 0); },
         {"&Ja", "&Nein"}, {{"Ja", mrYes}, {"Nein", mrNo}}, mrCancel},
        {"MessageDlg Ja/Nein/Abbrechen", [] { return MessageDlg("Speichern?", mtConfirmation, mbYesNoCancel, 0); },
         {"&Ja", "&Nein", "Abbrechen"}, {{"Ja", mrYes}, {"Nein", mrNo}, {"Abbrechen", mrCancel}}, mrCancel},
        {"Application->MessageBox Ja/Nein",
         [] { return Application->MessageBox("Ersetzen?", "Quillet", MB_YESNO | MB_DEFBUTTON2); },
         {"&Ja", "&Nein"}, {{"Ja", IDYES}, {"Nein", IDNO}}, IDCANCEL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [text, id] : c.answers) {
            const testkit::LeftBox left = testkit::leave_message_box(c.show, testkit::BoxExit::Click, text);
            EXPECT_TRUE(left.ended) << text;
            EXPECT_EQ(c.buttons, left.buttons);
            EXPECT_EQ(id, left.answer) << text;
        }
        for (testkit::BoxExit exit : {testkit::BoxExit::Escape, testkit::BoxExit::CloseButton}) {
            const testkit::LeftBox left = testkit::leave_message_box(c.show, exit);
            const char* way = exit == testkit::BoxExit::Escape ? "Escape" : "close button";
            EXPECT_TRUE(left.ended) << way << " left the box open";
            EXPECT_EQ(c.escape, left.answer) << way;
        }
    }
}

}  // namespace
