// The fitter's window-free rules: fit arithmetic, names, summaries,
// command-line joining, colour fields and the desktop entry.
#include <gtest/gtest.h>

#include <set>

#include "logic.h"

using namespace quillet;

namespace {

// One row of the fit table: the picture, the limits with their switches and the screen go in;
// mode, size, limit flag and caption are expected back. Mode 1 is a fit by width, mode 2 by
// height.
struct FitCase {
    const char* what;
    int W0, H0, maxW, maxH;
    bool widthOn, heightOn, icon;
    int screenW, screenH;
    int mode, W, H;
    bool limited;
    const char* caption;
};

// By width, 400x301 at 200 gives 150.5 and rounds to the even 150. With both switches on, equal
// ratios go by height. With both off the larger ratio decides: 1000/220 beats 100/220, so the fit
// is by width. The screen comes last: 100x1000 at width 220 would be 2200 high, is cut to 716, and
// the width follows as 71.6, rounded to 72. The mode stays 1 all the same.
TEST(Fit, SizesCaptionsAndScreenLimits) {
    const FitCase cases[] = {
        {"extended precision keeps 103", 1000, 345, 300, 220, true, false, false, 1024, 768, 1, 300, 103, false,
         "Bild (1000x345) -> (300x103)"},
        {"half to even", 400, 301, 200, 220, true, false, false, 1024, 768, 1, 200, 150, false,
         "Bild (400x301) -> (200x150)"},
        {"by height", 800, 600, 220, 220, false, true, false, 1024, 768, 2, 293, 220, false,
         "Bild (800x600) -> (293x220)"},
        {"equal ratios fit by height", 300, 300, 220, 220, true, true, false, 1024, 768, 2, 220, 220, false,
         "Bild (300x300) -> (220x220)"},
        {"icon on a square", 32, 32, 220, 220, true, false, true, 1024, 768, 1, 220, 220, false,
         "Bild (32x32) -> (220x220)"},
        {"unchanged size", 220, 165, 220, 220, true, false, false, 1024, 768, 1, 220, 165, false, "Bild (220x165)"},
        {"height limit", 100, 1000, 220, 220, true, false, false, 1024, 768, 1, 72, 716, true,
         "Bild (100x1000) -> (72x716)"},
        {"width limit", 1000, 100, 220, 220, false, true, false, 1024, 768, 2, 851, 85, true,
         "Bild (1000x100) -> (851x85)"},
        {"both off: ratios alone", 1000, 100, 220, 220, false, false, false, 1024, 768, 1, 220, 22, false,
         "Bild (1000x100) -> (220x22)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Fields the table does not name, such as the old group size, keep their defaults.
        FitInput in;
        in.W0 = c.W0;
        in.H0 = c.H0;
        in.maxW = c.maxW;
        in.maxH = c.maxH;
        in.widthOn = c.widthOn;
        in.heightOn = c.heightOn;
        in.squareIcon = c.icon;
        in.screenW = c.screenW;
        in.screenH = c.screenH;
        const FitResult r = Fit(in);
        EXPECT_EQ(r.mode, c.mode);
        EXPECT_EQ(r.W, c.W);
        EXPECT_EQ(r.H, c.H);
        EXPECT_EQ(r.limited, c.limited);
        // The caption is built from the result's own source size. When old and new size agree, as
        // for 220x165, the arrow and second size are left out.
        EXPECT_EQ(GroupCaption(r.W0, r.H0, r.W, r.H, 1, 1), c.caption);
    }
}

// The ratio stored as a double lies a little above 10/3, so the true quotient lies a little below
// 103.5. Double division rounds it to exactly 103.5, which goes to the even 104; a wider type
// keeps it below the half and gives 103. This needs a platform whose long double is more precise
// than double.
TEST(Fit, PlainDoubleWouldRoundUp) {
    // The reason for long double: 345 / 3.3333333333333335 in double is 103.5.
    const double r = 1000.0 / 300.0;
    // The cast comes after the division, when the precision is already gone.
    EXPECT_EQ(RoundEven(static_cast<long double>(345.0 / r)), 104);
    EXPECT_EQ(RoundEven(345.0L / static_cast<long double>(r)), 103);
}

// The limits are the screen less 173 pixels in width and less 52 in height: 1024 gives 851 and 768
// gives 716. The message is compared character by character, with carriage returns as line breaks.
TEST(Fit, ScreenLimitsAndText) {
    EXPECT_EQ(WidthLimit(800), 627);
    EXPECT_EQ(HeightLimit(600), 548);
    EXPECT_EQ(WidthLimit(1024), 851);
    EXPECT_EQ(HeightLimit(768), 716);
    EXPECT_EQ(ScreenLimitText("/b/x.jpg"),
              "Die neu Berechneten Dimensionen für:\r/b/x.jpg\rüberschreiten die auf Ihrem Bildschrm maximal\r"
              "Darstellbare Grösse!\r\rDie Grösse wurde neu berechnet.");
}

// The group grows to the picture's width plus 20 or height plus 25 and does not shrink below its
// old size; the setup panel sits 4 pixels to its right. A 400 wide fit therefore gives 420 and
// 424. In the rows fitted by height the group keeps its width of 240, and a 150 wide picture is
// centred at 45.
TEST(Fit, LayoutOfGroupAndPreview) {
    struct Case {
        const char* what;
        int W0, H0, maxW, maxH;
        bool widthOn, heightOn;
        int groupW0, groupH0;
        int groupW, groupH, setupLeft, left, top;
    };
    const Case cases[] = {
        // 240 - 219 = 21 -> 10.5 -> 10; 240 - 217 = 23 -> 11.5 -> 12.
        {"219 in 240", 219, 100, 219, 220, true, false, 240, 245, 240, 245, 244, 10, 77},
        {"217 in 240", 217, 100, 217, 220, true, false, 240, 245, 240, 245, 244, 12, 77},
        {"wide fit grows the group", 600, 300, 400, 220, true, false, 240, 245, 420, 245, 424, 10, 27},
        {"tall fit by height", 300, 600, 220, 400, false, true, 240, 245, 240, 425, 244, 20, 17},
        {"width box off keeps group width", 300, 600, 220, 300, false, true, 240, 245, 240, 325, 244, 45, 17},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FitInput in;
        in.W0 = c.W0;
        in.H0 = c.H0;
        in.maxW = c.maxW;
        in.maxH = c.maxH;
        in.widthOn = c.widthOn;
        in.heightOn = c.heightOn;
        in.groupW = c.groupW0;
        in.groupH = c.groupH0;
        const FitResult r = Fit(in);
        EXPECT_EQ(r.groupW, c.groupW);
        EXPECT_EQ(r.groupH, c.groupH);
        // The panel's position counts only when the fit says it has set one; otherwise the table's
        // value is not looked at.
        if (r.setupLeftSet) {
            EXPECT_EQ(r.setupLeft, c.setupLeft);
        }
        EXPECT_EQ(r.imageLeft, c.left);
        // top = round((group height - H) / 2) + 5
        EXPECT_EQ(r.imageTop, static_cast<int>(RoundEven((c.groupH - r.H) / 2.0L)) + 5);
        // The same position as a plain number, so that a mistake shared by the formula and the
        // code would still show. For a picture 400 high in a group of 425, 12.5 rounds to 12 and
        // gives 17.
        EXPECT_EQ(r.imageTop, c.top);
    }
}

TEST(Fit, ScrollBarThresholds) {
    // Horizontal when the screen is narrower than group + setup + 12.
    FitInput in;
    in.W0 = 1000;
    in.H0 = 100;
    in.maxW = 606;  // by width: the old group width (240) counts, 240 + 141 + 12 < 800
    in.screenW = 800;
    in.screenH = 600;
    EXPECT_FALSE(Fit(in).hScroll);
    // 647 is the widest group that fits, as 647 + 141 + 12 is exactly 800; one pixel more needs
    // the bar.
    in.groupW = 800 - 141 - 12 + 1;
    EXPECT_TRUE(Fit(in).hScroll);
    // Vertical when the screen is lower than group + 27.
    FitInput v;
    v.W0 = 100;
    v.H0 = 1000;
    // This is the height limit of a 600 pixel screen, so the picture is not cut and the group
    // height alone decides: 573 + 27 just fits, 574 + 27 does not.
    v.maxH = 600 - 52;
    v.widthOn = false;
    v.heightOn = true;
    v.screenW = 800;
    v.screenH = 600;
    v.groupH = 573;
    EXPECT_FALSE(Fit(v).vScroll);
    v.groupH = 574;
    EXPECT_TRUE(Fit(v).vScroll);
}

// The last two numbers are the file's place and the count of files; a single file gets no suffix.
TEST(Fit, DropSuffix) {
    EXPECT_EQ(GroupCaption(400, 300, 220, 165, 2, 5), "Bild (400x300) -> (220x165) - 2/5");
    EXPECT_EQ(GroupCaption(400, 300, 220, 165, 1, 1), "Bild (400x300) -> (220x165)");
}

// The automatic name drops the last four characters, not the extension as such, so "bild.jpeg"
// keeps its dot and becomes "bild._(220x165)". The proposed name carries the size only when it
// differs from the original. Type 1 completes to .jpg and type 2 to .bmp; a matching ending in
// either case is kept, a foreign one is extended, and an empty name stays empty.
TEST(Names, AutomaticProposedAndCompleted) {
    EXPECT_EQ(AutomaticName("/b/foto.jpg", 220, 165) + ".jpg", "/b/foto_(220x165).jpg");
    EXPECT_EQ(CompleteExtension(AutomaticName("/b/bild.jpeg", 220, 165), 1), "/b/bild._(220x165).jpg");
    EXPECT_EQ(CompleteExtension(AutomaticName("/b/x.bmp", 220, 165), 1), "/b/x_(220x165).jpg");
    EXPECT_EQ(AutomaticName("/b/größe.gif", 22, 11), "/b/größe_(22x11)");
    EXPECT_EQ(ProposedName("/b/foto.jpg", 220, 165, 400, 300), "/b/foto_(220x165)");
    EXPECT_EQ(ProposedName("/b/foto.jpg", 220, 165, 220, 165), "/b/foto");
    EXPECT_EQ(CompleteExtension("foto", 2), "foto.bmp");
    EXPECT_EQ(CompleteExtension("foto.JPG", 1), "foto.JPG");
    EXPECT_EQ(CompleteExtension("foto.jpg", 2), "foto.jpg.bmp");
    EXPECT_EQ(CompleteExtension("foto.BMP", 2), "foto.BMP");
    EXPECT_EQ(CompleteExtension("", 1), "");
}

// Case does not matter, but the dot does: "jpg" alone is refused. Dropping accepts more than can
// be loaded, since a .lnk passes the first check and fails the second. The message names the
// extension only when asked to and when the name has one.
TEST(Names, ExtensionsAndMessages) {
    for (const char* ok : {"a.jpg", "A.JPEG", "b.Gif", "c.bmp", "d.ico", "e.exe", "f.emf", "g.WMF", "h.lnk"})
        EXPECT_TRUE(SupportedDropFile(ok)) << ok;
    for (const char* no : {"a.txt", "a.tiff", "jpg", "a.png"}) EXPECT_FALSE(SupportedDropFile(no)) << no;
    EXPECT_TRUE(LoadableExtension("x.JPEG"));
    EXPECT_FALSE(LoadableExtension("x.lnk"));
    EXPECT_EQ(UnsupportedText("/a/notes.txt", true), "Dateiformat *.txt wird nicht unterstützt!");
    EXPECT_EQ(UnsupportedText("/a/scan.tiff", true), "Dateiformat *.tiff wird nicht unterstützt!");
    EXPECT_EQ(UnsupportedText("/a/scan.tiff", false), "Dateiformat wird nicht unterstützt!");
    EXPECT_EQ(UnsupportedText("/a/x.lnk", true), "Dateiformat *.lnk wird nicht unterstützt!");
    EXPECT_EQ(UnsupportedText("README", true), "Dateiformat wird nicht unterstützt!");
    EXPECT_EQ(UnsupportedText("ab", true), "Dateiformat wird nicht unterstützt!");
}

// The numbers are converted, total and failed. The tails begin right after "wurde", so an "n"
// makes the plural, which follows the converted count: 1 of 3 stays singular, 2 of 3 does not.
// With a total of one, "von" is left out. One failure ends with an exclamation mark, several with
// a full stop.
TEST(Summary, EveryWording) {
    const std::string head = "Vorgang abgeschlossen\r\rEs wurde";
    struct Case {
        int c, t, f;
        const char* tail;
    } cases[] = {
        {0, 1, 1, " keine Datei Umgewandelt!\rEs trat ein Fehler auf!"},
        {1, 1, 0, " 1 Datei Umgewandelt."},
        {1, 3, 2, " 1 von 3 Dateien Umgewandelt.\rEs traten 2 Fehler auf."},
        {2, 3, 1, "n 2 von 3 Dateien Umgewandelt.\rEs trat ein Fehler auf!"},
        {3, 5, 2, "n 3 von 5 Dateien Umgewandelt.\rEs traten 2 Fehler auf."},
        {4, 4, 0, "n 4 von 4 Dateien Umgewandelt."},
        {0, 3, 3, " keine Datei Umgewandelt!\rEs traten 3 Fehler auf."},
    };
    for (const auto& c : cases) EXPECT_EQ(SummaryText(c.c, c.t, c.f), head + c.tail);
}

TEST(CommandLine, JoiningTable) {
    // Stands in for the disk. "/p/a x.jpg" is listed so that joining "/p/a" with "x.jpg" would
    // find a file, and the test can show that it is not tried.
    const std::set<std::string> files = {"/p/Meine Bilder/x.jpg", "/p/b.jpg", "/p/a b.jpg", "/p/a", "/p/a x.jpg"};
    auto exists = [&](const std::string& s) { return files.count(s) > 0; };
    using V = std::vector<std::string>;
    EXPECT_EQ(JoinArguments(V{"/p/Meine", "Bilder/x.jpg"}, exists), V{"/p/Meine Bilder/x.jpg"});
    EXPECT_EQ(JoinArguments(V{"/p/missing.jpg", "/p/b.jpg"}, exists), (V{"/p/missing.jpg", "/p/b.jpg"}));
    EXPECT_EQ(JoinArguments(V{"/p/a b.jpg"}, exists), V{"/p/a b.jpg"});
    // "/p/a" exists alone: never joined with "x.jpg".
    EXPECT_EQ(JoinArguments(V{"/p/a", "x.jpg"}, exists), (V{"/p/a", "x.jpg"}));
    // A failed join keeps its slot and the next argument starts anew.
    EXPECT_EQ(JoinArguments(V{"/p/nope", "/p/b.jpg", "zz"}, exists), (V{"/p/nope", "/p/b.jpg", "zz"}));
    // Long form: cleaned.
    const std::set<std::string> more = {"/p/./q/../b.jpg"};
    // Just the uncleaned spelling exists here, so the check must use the argument as given and the
    // cleaning must follow it.
    auto exists2 = [&](const std::string& s) { return more.count(s) > 0; };
    EXPECT_EQ(JoinArguments(V{"/p/./q/../b.jpg"}, exists2), V{"/p/b.jpg"});
    // There are 100 slots; the 101st argument is dropped.
    V many;
    for (int i = 0; i < 101; ++i) many.push_back("/p/b.jpg");
    const V slots = JoinArguments(many, exists);
    EXPECT_EQ(slots.size(), 100u);
    // Stops at the first joined path that exists and leaves the remaining arguments out.
    EXPECT_EQ(JoinUntilExisting(V{"/p/Meine", "Bilder/x.jpg", "rest"}, exists), "/p/Meine Bilder/x.jpg");
}

TEST(Texts, VersionWelcomeInfo) {
    EXPECT_EQ(VersionText(kProductName, kFileVersion), "Quillet V1.3.1");
    const std::string w = WelcomeText("Quillet V1.3.1");
    // The 40 characters are the 37 of the greeting line, two line breaks and the first letter of
    // the next paragraph. QuilletTest::boxes() recognises the welcome box by this beginning.
    EXPECT_EQ(w.substr(0, 40), "Herzlich Willkommen zu Quillet V1.3.1\r\rM");
    EXPECT_NE(w.find("über den \"Öffnen\"-\rButton zu öffnen.\r"), std::string::npos);
    EXPECT_NE(w.find("auswählen von \"Senden\ran\" automatisch umrechnen."), std::string::npos);
    EXPECT_EQ(InfoText("Quillet V1.3.1", "01.02.2003 04:05"), "Quillet V1.3.1\r\rStand:\r01.02.2003 04:05");
    EXPECT_EQ(StartPictureHint("Quillet V1.3.1"), "Vielen Dank, dass Sie \"Quillet V1.3.1\" nutzen.");
}

// The field holds red, green, blue, while the colour value has red in its lowest byte, so the
// pairs change places: CC6633 becomes $003366CC and back. Short or non-hex input is passed on
// behind "$00" without a check.
TEST(Colours, FieldConversions) {
    EXPECT_EQ(ColourFieldToColorText("CC6633"), "$003366CC");
    EXPECT_EQ(ColourFieldToColorText(""), "$00");
    EXPECT_EQ(ColourFieldToColorText("zz"), "$00zz");
    EXPECT_EQ(ColorToField(0x0000FF), "FF0000");
    EXPECT_EQ(ColorToField(0x3366CC), "CC6633");
    EXPECT_EQ(ColorToField(0), "000000");
}

// The second path holds a blank, a dollar sign, a backslash, a quote and a percent sign, all
// special in an Exec line. Reading the program back must undo whatever quoting the writer applied.
TEST(DesktopEntry, WrittenAndReadBack) {
    for (const std::string prog : {"/opt/q/quillet", "/home/a b/$x\\y\"z%q/quillet"}) {
        const std::string text = DesktopEntryText(prog);
        EXPECT_NE(text.find("Type=Application\n"), std::string::npos);
        EXPECT_NE(text.find("Comment=Direktaufruf von Quillet\n"), std::string::npos);
        EXPECT_NE(text.find("Icon=quillet\n"), std::string::npos);  // the installed icon
        // Offered among all programs, never a picture's opener by itself.
        EXPECT_EQ(text.find("NoDisplay"), std::string::npos);
        EXPECT_EQ(text.find("MimeType"), std::string::npos);
        EXPECT_FALSE(DesktopEntryNamesTypes(text));
        EXPECT_NE(text.find(" %F\n"), std::string::npos);
        EXPECT_EQ(DesktopEntryProgram(text), prog);
    }
    EXPECT_EQ(DesktopEntryProgram("[Desktop Entry]\nExec=/usr/bin/other %F\n"), "/usr/bin/other");
    // Text without an Exec line yields an empty program, not an error.
    EXPECT_EQ(DesktopEntryProgram("garbage"), "");
    const std::string hidden = DesktopEntryText("/opt/q/quillet", true);
    // Hiding adds one line at the end and changes nothing before it.
    EXPECT_EQ(DesktopEntryText("/opt/q/quillet") + "NoDisplay=true\n", hidden);
    EXPECT_TRUE(DesktopEntryHidden(hidden));
    EXPECT_FALSE(DesktopEntryHidden(DesktopEntryText("/opt/q/quillet")));
    // The last line counts even without a line break. The key must match from the start of its
    // line: X-NoDisplay does not hide, nor does a value of false.
    EXPECT_TRUE(DesktopEntryHidden("[Desktop Entry]\nNoDisplay=true"));
    EXPECT_FALSE(DesktopEntryHidden("[Desktop Entry]\nNoDisplay=false\nX-NoDisplay=true\n"));
    EXPECT_TRUE(DesktopEntryNamesTypes("[Desktop Entry]\nMimeType=image/jpeg;\n"));
    // Neither a longer key ending in MimeType nor the word inside a comment's value counts as
    // naming types.
    EXPECT_FALSE(DesktopEntryNamesTypes("[Desktop Entry]\nX-MimeType=image/jpeg;\nComment=MimeType=\n"));
}

// The longer side is brought to 30 pixels in a frame of 34, small pictures being enlarged too.
// Halves go to the even number: 20x7 gives 10.5 and so 10, 20x9 gives 13.5 and so 14.
TEST(Preview, SizesAndCentring) {
    struct Case {
        int w, h, W, H;
    } cases[] = {{200, 100, 30, 15}, {100, 200, 15, 30}, {20, 7, 30, 10}, {20, 9, 30, 14}, {50, 50, 30, 30}};
    for (const auto& c : cases) {
        const PreviewBox b = PreviewPlacement(c.w, c.h, 416, 174, 34, 34);
        EXPECT_EQ(b.width, c.W) << c.w << "x" << c.h;
        EXPECT_EQ(b.height, c.H) << c.w << "x" << c.h;
        // A 15 wide preview leaves 19 pixels, so 9.5 rounds to 10 and it starts at 426.
        EXPECT_EQ(b.left, 416 + static_cast<int>(RoundEven((34 - c.W) / 2.0L)));
        EXPECT_EQ(b.top, 174 + static_cast<int>(RoundEven((34 - c.H) / 2.0L)));
    }
    EXPECT_EQ(SelectionText(0), "Keine Datei gewählt!");
    EXPECT_EQ(SelectionText(1), "Eine Datei gewählt.");
    EXPECT_EQ(SelectionText(3), "3 Dateien gewählt.");
}

}  // namespace
