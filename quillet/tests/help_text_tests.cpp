// The help page says what the program does: the texts it quotes are the
// program's own, and the window it describes is the one the program builds.
#include <regex>

#include "helpers.h"
#include "logic.h"

using namespace qtest;

namespace {

// The page's text with its tags taken out and every run of white space
// (line breaks in the source) one blank.
std::string help_text() {
    std::string t = std::regex_replace(read_bytes(QUILLET_HELP_FILE), std::regex("<[^>]*>"), "");
    t = std::regex_replace(t, std::regex("&gt;"), ">");
    return std::regex_replace(t, std::regex("\\s+"), " ");
}

// A box's text as the help quotes it: line breaks as blanks.
std::string quoted(std::string box) {
    return std::regex_replace(box, std::regex("\r+"), " ");
}

TEST(HelpText, QuotesTheProgramsOwnMessages) {
    const std::string help = help_text();
    struct Case {
        const char* what;
        std::string text;
    };
    // The file name of the second start's box stands as "..." in the help.
    std::string second = quoted(quillet::SecondCopyText("@"));
    second = std::regex_replace(second, std::regex(": @ "), " ... ");
    const Case cases[] = {
        {"the second start's box", second},
        {"the summary with two errors", quoted(quillet::SummaryText(3, 5, 2)).substr(std::string("Vorgang abgeschlossen ").size())},
        {"the summary's heading", "Vorgang abgeschlossen"},
        {"the message of an empty size field", "Die maximale Bildgröße muss mindestens 1 Pixel betragen."},
    };
    for (const Case& c : cases) EXPECT_NE(help.find(c.text), std::string::npos) << c.what << ": " << c.text;
}

TEST(HelpText, SaysNothingTheProgramDoesNotDo) {
    const std::string help = help_text();
    const char* const wrong[] = {
        "übergibt ihm seine Dateien",  // a second start hands nothing over
        "Fehler auf!“",                // the summary ends "Es traten 2 Fehler auf."
        "Links die Felder",            // the size fields are on the right
        "unter „Öffnen mit“ an, ohne es in ihren Menüs zu zeigen",
    };
    for (const char* w : wrong) EXPECT_EQ(help.find(w), std::string::npos) << w;
}

class HelpWindow : public QuilletTest {};

// The main window as the help describes it: the picture on the left, the
// size fields on the right.
TEST_F(HelpWindow, PutsThePictureAndTheFieldsWhereTheWindowHasThem) {
    start();
    ASSERT_LT(F()->Image->Left() + F()->Image->Width(), F()->Setup->Left());
    const std::string help = help_text();
    EXPECT_NE(help.find("Links das Feld „Bild“"), std::string::npos);
    EXPECT_NE(help.find("rechts die Felder „Breite:“ und „Höhe:“"), std::string::npos);
}

}  // namespace
