// The built-in message box left by each of its buttons, by Escape and by its
// close button: Escape and the close button answer Cancel or the only button,
// and never one of the answers of a box without them (a Yes/No box left that
// way says neither Yes nor No).
#include <gtest/gtest.h>

#include <algorithm>

#include <windows.h>

#include "testkit/window_input.h"
#include "win32/services.h"

namespace {

struct BoxCase {
    const char* name;
    UINT flags;
    std::vector<std::pair<std::string, int>> answers;  // of a click on each button
    int escape;                // of Escape and of the close button
};

const BoxCase kBoxes[] = {
    {"OK", MB_OK, {{"OK", IDOK}}, IDOK},
    {"OK/Cancel", MB_OKCANCEL, {{"OK", IDOK}, {"Cancel", IDCANCEL}}, IDCANCEL},
    {"Yes/No", MB_YESNO | MB_ICONQUESTION, {{"Yes", IDYES}, {"No", IDNO}}, IDCANCEL},
    {"Yes/No, No default", MB_YESNO | MB_DEFBUTTON2, {{"Yes", IDYES}, {"No", IDNO}}, IDCANCEL},
    {"Yes/No/Cancel", MB_YESNOCANCEL, {{"Yes", IDYES}, {"No", IDNO}, {"Cancel", IDCANCEL}}, IDCANCEL},
    {"Abort/Retry/Ignore", MB_ABORTRETRYIGNORE, {{"Abort", IDABORT}, {"Retry", IDRETRY}, {"Ignore", IDIGNORE}}, IDCANCEL},
    {"Retry/Cancel", MB_RETRYCANCEL, {{"Retry", IDRETRY}, {"Cancel", IDCANCEL}}, IDCANCEL},
};

// The button texts without their mnemonic marks, sorted.
std::vector<std::string> plain(std::vector<std::string> texts) {
    for (std::string& t : texts) std::erase(t, '&');
    std::sort(texts.begin(), texts.end());
    return texts;
}

TEST(MessageBoxExit, EachButtonEscapeAndTheCloseButton) {
    win32::ensure_application();
    for (const BoxCase& c : kBoxes) {
        SCOPED_TRACE(c.name);
        auto show = [&c] { return MessageBox(nullptr, "Frage?", "Titel", c.flags); };
        std::vector<std::string> texts;
        for (const auto& [text, id] : c.answers) texts.push_back(text);
        for (const auto& [text, id] : c.answers) {
            const testkit::LeftBox left = testkit::leave_message_box(show, testkit::BoxExit::Click, text);
            EXPECT_TRUE(left.ended) << text;
            EXPECT_EQ(plain(texts), plain(left.buttons));
            EXPECT_EQ(id, left.answer) << text;
        }
        for (testkit::BoxExit exit : {testkit::BoxExit::Escape, testkit::BoxExit::CloseButton}) {
            const testkit::LeftBox left = testkit::leave_message_box(show, exit);
            const char* way = exit == testkit::BoxExit::Escape ? "Escape" : "close button";
            EXPECT_TRUE(left.ended) << way << " left the box open";
            EXPECT_EQ(c.escape, left.answer) << way;
            EXPECT_EQ(c.escape, win32::message_box_buttons(c.flags).escape_id) << way;
        }
    }
}

}  // namespace
