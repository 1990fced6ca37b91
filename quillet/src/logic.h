// The fitter's rules that need no window: the fit arithmetic, output names,
// command-line joining, message texts, colour fields and the desktop entry.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace quillet {

// ---- text helpers (UTF-8, positions and lengths in characters) ----------------
int CharLength(const std::string& s);
std::string LastChars(const std::string& s, int count);  // the last `count` characters
std::string DropLastChars(const std::string& s, int count);
std::string UpperAscii(std::string s);
bool EndsWithNoCase(const std::string& s, const std::string& suffix);
// ASCII case ignored, ties by byte order.
bool LessNoCase(const std::string& a, const std::string& b);
// Nearest integer, halves to even, in long double.
std::int64_t RoundEven(long double v);

// ---- fitting ---------------------------------------------------------------------
struct FitInput {
    int W0 = 0, H0 = 0;            // natural size of the loaded picture
    int maxW = 220, maxH = 220;    // the two spin edits
    bool widthOn = true, heightOn = false;
    bool squareIcon = false;       // icons and program files are drawn on a W0 x W0 square
    int screenW = 1024, screenH = 768;
    int groupW = 240, groupH = 245;  // the group `Image` before the fit
    int setupW = 141;
};
struct FitResult {
    int mode = 0;            // 0 nothing fitted, 1 by width, 2 by height
    int W = 0, H = 0;        // fitted size (`Image1`)
    int W0 = 0, H0 = 0;      // natural size after the icon square
    bool limited = false;    // a screen limit applied (the information box)
    int groupW = 240, groupH = 245;
    int setupLeft = 244, setupH = 245;
    bool setupLeftSet = false, setupHSet = false;
    int imageLeft = 0, imageTop = 0;  // `Image1` inside the group
    bool hScroll = false, vScroll = false;
};
int WidthLimit(int screenW);   // screen width - 173
int HeightLimit(int screenH);  // screen height - 52
// Fit mode by the ratios and the boxes (1 by width, 2 by height).
int ChooseFitMode(int W0, int H0, int maxW, int maxH, bool widthOn, bool heightOn);
// Steps 3 to 8 of the fit. Requires maxW, maxH >= 1 and W0, H0 >= 1.
FitResult Fit(const FitInput& in);
std::string GroupCaption(int W0, int H0, int W, int H, int dropIndex, int dropCount);
std::string ScreenLimitText(const std::string& path);

// ---- names and extensions ------------------------------------------------------------
std::string AutomaticName(const std::string& source, int W, int H);  // without ".jpg"
std::string ProposedName(const std::string& source, int W, int H, int W0, int H0);
// Filter index 1 completes ".jpg", any other ".bmp" (case ignored when present).
std::string CompleteExtension(const std::string& name, int filterIndex);
// Drops and batches: the last four characters, upper-cased, are a kind we take.
bool SupportedDropFile(const std::string& path);
// The loader's own list (five characters for ".JPEG").
bool LoadableExtension(const std::string& path);
// "Dateiformat *.xyz wird nicht unterstützt!"; `allowFive` also names 4-letter extensions.
std::string UnsupportedText(const std::string& path, bool allowFive);
std::string SummaryText(int converted, int total, int failed);

// ---- command line ---------------------------------------------------------------------
std::string LongForm(const std::string& path);  // absolute and cleaned
// Collects at most 100 names; a run of parameters is joined with blanks only
// when the join names an existing file (the shortest such join).
std::vector<std::string> JoinArguments(const std::vector<std::string>& params,
                                       const std::function<bool(const std::string&)>& exists,
                                       std::size_t maxSlots = 100);
// The name a second copy reports: parameters joined until they name a file.
std::string JoinUntilExisting(const std::vector<std::string>& params,
                              const std::function<bool(const std::string&)>& exists);

// ---- texts ------------------------------------------------------------------------------
extern const char* const kProductName;     // "Quillet"
extern const char* const kFileVersion;     // "1.3.1.2"
extern const char* const kFileDescription;
std::string VersionText(const std::string& product, const std::string& fileVersion);
std::string WelcomeText(const std::string& version);
std::string InfoText(const std::string& version, const std::string& dateText);
std::string StartPictureHint(const std::string& version);
std::string SecondCopyText(const std::string& name);

// ---- colour fields ------------------------------------------------------------------------
// "RRGGBB" to the colour text "$00BBGGRR" (characters 5,6,3,4,1,2); an empty
// field gives "$00" alone plus nothing, which the caller reads as black.
std::string ColourFieldToColorText(const std::string& field);
// 0x00BBGGRR to "RRGGBB".
std::string ColorToField(std::uint32_t color);

// ---- desktop entry -------------------------------------------------------------------------
// The send-to entry for the program; `hidden` keeps it out of the menus
// (NoDisplay), for when the installed menu entry shows Quillet there.
std::string DesktopEntryText(const std::string& programPath, bool hidden = false);
// Whether an entry registers types (a line "MimeType="), as entries written
// by earlier versions did.
bool DesktopEntryNamesTypes(const std::string& text);
// Whether an entry is kept out of the menus (a line "NoDisplay=true").
bool DesktopEntryHidden(const std::string& text);
// Whether one of the folders of XDG_DATA_DIRS (`dataDirs`, ':'-separated;
// empty: the default "/usr/local/share:/usr/share") holds the installed menu
// entry applications/quillet.desktop. Relative folders do not count.
bool InstalledMenuEntry(const std::string& dataDirs);
// The program named by the entry's Exec line (unquoted), empty when none.
std::string DesktopEntryProgram(const std::string& text);

// ---- gallery preview --------------------------------------------------------------------
struct PreviewBox {
    int width = 0, height = 0, left = 0, top = 0;
};
// The picture list's preview inside the bevel (box = bevel height - 4).
PreviewBox PreviewPlacement(int w, int h, int bevelLeft, int bevelTop, int bevelW, int bevelH);
std::string SelectionText(int selected);

}  // namespace quillet
