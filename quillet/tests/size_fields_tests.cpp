// Quillet's number fields take digits only, whatever the way in: keys typed
// one by one, a paste, a whole text typed by a script. What they refuse
// never shows in the field, so the size a field shows is the size used.
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include "helpers.h"

using namespace qtest;

namespace {

struct SizeFields : QuilletTest {
    void SetUp() override {
        QuilletTest::SetUp();
        write_setting("Version", "Quillet V1.3.1");
        start();
    }
    static QLineEdit* edit_of(vcl::TSpinEdit* s) { return s->Widget()->findChild<QLineEdit*>(); }
    // Each character as a key press of its own, as typing gives it.
    static void type(QLineEdit* e, const std::string& text) {
        for (char ch : text) {
            const QString t(QChar::fromLatin1(ch));
            QKeyEvent down(QEvent::KeyPress, 0, Qt::NoModifier, t);
            QCoreApplication::sendEvent(e, &down);
            QKeyEvent up(QEvent::KeyRelease, 0, Qt::NoModifier, t);
            QCoreApplication::sendEvent(e, &up);
        }
        vcl::Application->ProcessMessages();
    }
    static void paste(QLineEdit* e, const std::string& text) {
        QApplication::clipboard()->setText(QString::fromStdString(text));
        e->paste();
        vcl::Application->ProcessMessages();
    }
};

TEST_F(SizeFields, TakeDigitsOnly) {
    struct Field {
        const char* name;
        vcl::TSpinEdit* spin;
        int start;
    };
    const Field fields[] = {
        {"Breite", F()->SpinEdit1, 220},
        {"Höhe", F()->SpinEdit2, 220},
        {"JPG-Qualität", quillet::JPGQ->SpinEdit1, 40},
        {"Anzahl der Spalten", quillet::Webbuilder->SpinEdit1, 5},
        {"Anzahl der Zeilen", quillet::Webbuilder->SpinEdit2, 4},
        {"Dicke des Außenrahmens", quillet::Webbuilder->SpinEdit3, 0},
        {"Breite in", quillet::Webbuilder->SpinEdit4, 600},
        {"Dicke der Gitternetzlinien", quillet::Webbuilder->SpinEdit5, 0},
        {"Randabstand in der Zelle", quillet::Webbuilder->SpinEdit6, 0},
    };
    enum Way { Typed, Pasted, Scripted };
    struct Case {
        const char* what;
        Way way;
        const char* text;  // typed into the emptied field, pasted or scripted over its whole text
        const char* want;  // what the field shows then; nullptr: its start value
    };
    const Case cases[] = {
        {"letters after a number", Typed, "25px", "25"},
        {"a letter inside a number", Typed, "3x5", "35"},
        {"blanks around a number", Typed, " 7 ", "7"},
        {"a minus", Typed, "-3", "3"},
        {"letters only", Typed, "abc", ""},
        {"a number with a unit", Pasted, "25px", nullptr},
        {"two numbers", Pasted, "3x5", nullptr},
        {"a blank before a number", Pasted, " 25", nullptr},
        {"a number below zero", Pasted, "-3", nullptr},
        {"a number", Pasted, "25", "25"},
        {"a number with a unit", Scripted, "25px", nullptr},
        {"a blank", Scripted, " ", nullptr},
    };
    for (const Field& f : fields) {
        QLineEdit* e = edit_of(f.spin);
        ASSERT_NE(e, nullptr) << f.name;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(f.name) + ": " + c.what + " (" + c.text + ")");
            f.spin->SetValue(f.start);
            std::vector<std::string> seen;
            const vcl::TNotifyEvent own = f.spin->OnChange;
            f.spin->OnChange = [&](vcl::TObject* s) {
                seen.push_back(f.spin->Text());
                if (own) own(s);
            };
            e->selectAll();
            if (c.way == Typed) {
                QKeyEvent back(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
                QCoreApplication::sendEvent(e, &back);
                ASSERT_EQ(f.spin->Text(), "");
                type(e, c.text);
            }
            if (c.way == Pasted) paste(e, c.text);
            if (c.way == Scripted) f.spin->Type(c.text);
            const std::string want = c.want ? c.want : std::to_string(f.start);
            EXPECT_EQ(e->text().toStdString(), want);
            EXPECT_EQ(f.spin->Text(), want);
            for (const std::string& s : seen) EXPECT_EQ(s.find_first_not_of("0123456789"), std::string::npos) << s;
            f.spin->OnChange = own;
        }
    }
}

}  // namespace
