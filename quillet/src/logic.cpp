/*
 * Holds the calculations and texts behind the windows: fitting a picture, deriving file names,
 * joining split arguments, and writing and reading a desktop entry. The functions share no
 * changing state and hand everything back as return values; LongForm also depends on the current
 * directory, and InstalledMenuEntry looks at the disk. Fit asks ChooseFitMode which side is fixed
 * and derives the other side and the layout from it. The functions that cut names count characters
 * rather than bytes, through last_chars_offset. DesktopEntryProgram undoes, in reverse order, the
 * escaping that DesktopEntryText applies.
 */
#include "logic.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace quillet {

// ---- text helpers --------------------------------------------------------------------
namespace {
bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Byte offset where the last `count` characters begin.
std::size_t last_chars_offset(const std::string& s, int count) {
    // Walks back from the end, and for each character also over its continuation bytes to the lead
    // byte. For "aü", bytes 61 C3 BC, a count of 1 gives offset 1. The walk stops at 0, so for a
    // text that is too short LastChars returns all of it and DropLastChars nothing.
    std::size_t i = s.size();
    while (count > 0 && i > 0) {
        --i;
        while (i > 0 && is_continuation(static_cast<unsigned char>(s[i]))) --i;
        --count;
    }
    return i;
}

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
}  // namespace

// Counts the bytes that begin a character, so "für" has 3 characters in 4 bytes.
int CharLength(const std::string& s) {
    int n = 0;
    for (unsigned char c : s)
        if (!is_continuation(c)) ++n;
    return n;
}

std::string LastChars(const std::string& s, int count) { return s.substr(last_chars_offset(s, count)); }

std::string DropLastChars(const std::string& s, int count) { return s.substr(0, last_chars_offset(s, count)); }

// Changes ASCII letters alone and keeps the length in bytes. Umlauts pass through, so "ä" and "Ä"
// remain different in all comparisons built on this.
std::string UpperAscii(std::string s) {
    for (char& c : s) c = upper(c);
    return s;
}

bool EndsWithNoCase(const std::string& s, const std::string& suffix) {
    // Without this test the unsigned subtraction below would wrap around for a short text.
    if (suffix.size() > s.size()) return false;
    return UpperAscii(s.substr(s.size() - suffix.size())) == UpperAscii(suffix);
}

// Names that differ only in case are ordered by their bytes, so two different names never count as
// equal in a sort.
bool LessNoCase(const std::string& a, const std::string& b) {
    const std::string ua = UpperAscii(a), ub = UpperAscii(b);
    if (ua != ub) return ua < ub;
    return a < b;
}

// Ties go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
std::int64_t RoundEven(long double v) {
    // The default rounding mode is to nearest with ties to even.
    return static_cast<std::int64_t>(std::nearbyintl(v));
}

// ---- fitting ---------------------------------------------------------------------------
int WidthLimit(int screenW) { return screenW - 173; }
int HeightLimit(int screenH) { return screenH - 52; }

// Returns 1 when the width is fixed to its maximum and 2 when the height is. The side that exceeds
// its limit by the larger factor decides: 1600x1200 with limits 800 and 400 has ratios 2 and 3, so
// the height is fixed.
int ChooseFitMode(int W0, int H0, int maxW, int maxH, bool widthOn, bool heightOn) {
    const long double rw = static_cast<long double>(W0) / maxW;
    const long double rh = static_cast<long double>(H0) / maxH;
    int mode = rw > rh ? 1 : 2;
    // A single active switch overrules the ratios. With both on or both off the comparison above
    // stands.
    if (widthOn && !heightOn) mode = 1;
    if (heightOn && !widthOn) mode = 2;
    return mode;
}

FitResult Fit(const FitInput& in) {
    FitResult out;
    out.W0 = in.W0;
    out.H0 = in.H0;
    out.groupW = in.groupW;
    out.groupH = in.groupH;
    // The mode is chosen from the size as passed in, before a square icon replaces H0 below.
    out.mode = ChooseFitMode(in.W0, in.H0, in.maxW, in.maxH, in.widthOn, in.heightOn);
    if (in.squareIcon) out.H0 = out.W0;  // the icon now sits on a W0 x W0 square
    const long double W0 = out.W0, H0 = out.H0;
    int W = 0, H = 0;
    if (out.mode == 1) {
        // Mode 1: the width becomes maxW and the height follows. 1600x1200 with maxW 800 gives r =
        // 2 and H = 600. A smaller picture has r below 1 and is enlarged to the limit.
        const double r = static_cast<double>(W0 / in.maxW);
        H = static_cast<int>(RoundEven(H0 / static_cast<long double>(r)));
        // Too tall for the screen, so the height takes the limit and the width is worked out again
        // from it. On a screen 600 high the limit is 548, and 1600x1200 becomes 731x548.
        if (H > HeightLimit(in.screenH)) {
            H = HeightLimit(in.screenH);
            W = static_cast<int>(RoundEven(static_cast<long double>(H) / H0 * W0));
            out.limited = true;
        } else {
            W = in.maxW;
        }
        // The group grows with the picture but never falls below 245, and the setup group beside
        // it takes the same height.
        out.groupH = std::max(245, H + 25);
        out.setupH = out.groupH;
        out.setupHSet = true;
    } else {
        // Mode 2 mirrors the branch above: the height becomes maxH, the width follows, and the
        // screen width is the limit. The setup group is moved to stay 4 to the right of the
        // picture group.
        const double r = static_cast<double>(H0 / in.maxH);
        W = static_cast<int>(RoundEven(W0 / static_cast<long double>(r)));
        if (W > WidthLimit(in.screenW)) {
            W = WidthLimit(in.screenW);
            H = static_cast<int>(RoundEven(static_cast<long double>(W) / W0 * H0));
            out.limited = true;
        } else {
            H = in.maxH;
        }
        out.groupW = std::max(240, W + 20);
        out.setupLeft = out.groupW + 4;
        out.setupLeftSet = true;
    }
    out.W = W;
    out.H = H;
    // Scroll bars from the group as it stands now.
    out.hScroll = in.screenW < out.groupW + in.setupW + 12;
    out.vScroll = in.screenH < out.groupH + 27;
    // In mode 1 this is where groupW first follows the new width. The scroll flags above were
    // worked out with the group as it was before, so moving this block up would change them.
    if (in.widthOn) {
        out.groupW = std::max(240, W + 20);
        out.setupLeft = out.groupW + 4;
        out.setupLeftSet = true;
    }
    if (in.heightOn) {
        out.groupH = std::max(245, H + 25);
        out.setupH = out.groupH;
        out.setupHSet = true;
    }
    // Centres the picture in the final group, so it has to come after the group sizes are settled.
    // With groupH 245 and H 100, half of 145 is 72.5, which rounds to 72, and the top is 77.
    out.imageTop = static_cast<int>(RoundEven(static_cast<long double>(out.groupH - H) / 2)) + 5;
    out.imageLeft = static_cast<int>(RoundEven(static_cast<long double>(out.groupW - W) / 2));
    return out;
}

// Shows one size when nothing was scaled, otherwise both, with the position in a batch of several
// files: "Bild (1600x1200) -> (800x600) - 2/5".
std::string GroupCaption(int W0, int H0, int W, int H, int dropIndex, int dropCount) {
    std::string s;
    if (W0 == W && H0 == H)
        s = "Bild (" + std::to_string(W) + "x" + std::to_string(H) + ")";
    else
        s = "Bild (" + std::to_string(W0) + "x" + std::to_string(H0) + ") -> (" + std::to_string(W) + "x" +
            std::to_string(H) + ")";
    if (dropCount > 1) s += " - " + std::to_string(dropIndex) + "/" + std::to_string(dropCount);
    return s;
}

std::string ScreenLimitText(const std::string& path) {
    return "Die neu Berechneten Dimensionen für:\r" + path + "\r" +
           "überschreiten die auf Ihrem Bildschrm maximal" + "\r" + "Darstellbare Grösse!" + "\r\r" +
           "Die Grösse wurde neu berechnet.";
}

// ---- names and extensions ------------------------------------------------------------------
std::string AutomaticName(const std::string& source, int W, int H) {
    // Cuts the dot and three letters and appends the size, even an unchanged one: "Sea.jpg" at
    // 800x600 gives "Sea_(800x600)". GalleryPictures and ThumbnailFor recognise scaled copies by
    // this form, so it must change together with their patterns.
    return DropLastChars(source, 4) + "_(" + std::to_string(W) + "x" + std::to_string(H) + ")";
}

std::string ProposedName(const std::string& source, int W, int H, int W0, int H0) {
    std::string name = DropLastChars(source, 4);
    // Unlike AutomaticName, this adds the size only if it differs from the original.
    if (W != W0 || H != H0) name += "_(" + std::to_string(W) + "x" + std::to_string(H) + ")";
    return name;
}

// Filter 1 stands for JPEG and any other value for BMP. A different extension is kept and added
// to, so "Sea.png" becomes "Sea.png.jpg". An empty name stays empty rather than turning into a
// bare extension.
std::string CompleteExtension(const std::string& name, int filterIndex) {
    if (name.empty()) return name;
    const std::string ext = filterIndex == 1 ? ".jpg" : ".bmp";
    if (EndsWithNoCase(name, ext)) return name;
    return name + ext;
}

bool SupportedDropFile(const std::string& path) {
    // "JPEG" has no dot because just the last four characters are compared.
    static const char* const kinds[] = {".JPG", "JPEG", ".BMP", ".GIF", ".ICO", ".EXE", ".EMF", ".WMF", ".LNK"};
    const std::string last = UpperAscii(LastChars(path, 4));
    for (const char* k : kinds)
        if (last == k) return true;
    return false;
}

// Shorter than the list for drops: ".LNK" is accepted there but not here.
bool LoadableExtension(const std::string& path) {
    static const char* const kinds[] = {".JPG", ".GIF", ".BMP", ".ICO", ".EMF", ".WMF", ".EXE"};
    const std::string last = UpperAscii(LastChars(path, 4));
    for (const char* k : kinds)
        if (last == k) return true;
    return UpperAscii(LastChars(path, 5)) == ".JPEG";
}

std::string UnsupportedText(const std::string& path, bool allowFive) {
    const std::string four = LastChars(path, 4), five = LastChars(path, 5);
    // LastChars returns the whole text when it is too short, so the length is checked as well
    // before the leading dot is trusted as the start of an extension.
    if (CharLength(path) >= 4 && four[0] == '.') return "Dateiformat *" + four + " wird nicht unterstützt!";
    // Reached for four-letter extensions: "a.tiff" ends in "tiff" without a dot, but its last five
    // characters are ".tiff".
    if (allowFive && CharLength(path) >= 5 && five[0] == '.')
        return "Dateiformat *" + five + " wird nicht unterstützt!";
    return "Dateiformat wird nicht unterstützt!";
}

// The text starts with "Es wurde", and the plural case adds the missing "n" itself: "Es wurden 3
// von 5 Dateien Umgewandelt." The failure line is left out when failed is 0.
std::string SummaryText(int converted, int total, int failed) {
    std::string s = "Vorgang abgeschlossen\r\rEs wurde";
    if (converted == 0)
        s += " keine Datei Umgewandelt!";
    else if (converted == 1 && total == 1)
        s += " 1 Datei Umgewandelt.";
    else if (converted == 1)
        s += " 1 von " + std::to_string(total) + " Dateien Umgewandelt.";
    else
        s += "n " + std::to_string(converted) + " von " + std::to_string(total) + " Dateien Umgewandelt.";
    if (failed == 1)
        s += "\rEs trat ein Fehler auf!";
    else if (failed > 1)
        s += "\rEs traten " + std::to_string(failed) + " Fehler auf.";
    return s;
}

// ---- command line -----------------------------------------------------------------------------
std::string LongForm(const std::string& path) {
    // Makes the path absolute and resolves "." and ".." by text alone, so the file need not exist
    // and symbolic links are kept. If that fails, the path comes back as given.
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(std::filesystem::path(path), ec);
    if (ec) return path;
    std::string s = p.lexically_normal().string();
    // Drops a trailing slash, but keeps the root "/" itself.
    if (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

// Puts paths back together that were split at their spaces. If "/p/My" does not exist but "/p/My
// Pic.jpg" does, the two parameters fill one slot. Parameters left over once maxSlots is reached
// are ignored.
std::vector<std::string> JoinArguments(const std::vector<std::string>& params,
                                       const std::function<bool(const std::string&)>& exists,
                                       std::size_t maxSlots) {
    std::vector<std::string> slots;
    std::size_t i = 0;
    while (i < params.size() && slots.size() < maxSlots) {
        if (exists(params[i])) {
            slots.push_back(LongForm(params[i]));
            ++i;
            continue;
        }
        std::string joined = params[i];
        // 0 can stand for "nothing found" because j starts at 1 or higher.
        std::size_t found = 0;
        for (std::size_t j = i + 1; j < params.size(); ++j) {
            joined += " " + params[j];
            // The shortest join that exists wins, and the parameters after it start a new name.
            if (exists(joined)) {
                found = j;
                break;
            }
        }
        if (found) {
            slots.push_back(LongForm(joined));
            i = found + 1;
        } else {
            // No join exists, so this parameter takes a slot unchanged and the next one gets its
            // own attempt.
            slots.push_back(params[i]);
            ++i;
        }
    }
    return slots;
}

// Appends parameters until the name exists. If none of the joins does, the result is all of them
// joined, so a caller cannot take the returned name as proof of a file.
std::string JoinUntilExisting(const std::vector<std::string>& params,
                              const std::function<bool(const std::string&)>& exists) {
    if (params.empty()) return {};
    std::string name = params[0];
    for (std::size_t i = 1; !exists(name) && i < params.size(); ++i) name += " " + params[i];
    return name;
}

// ---- texts ------------------------------------------------------------------------------------
const char* const kProductName = "Quillet";
const char* const kFileVersion = "1.3.1.2";
const char* const kFileDescription = "Einfachste Anpassung der Bildgrösse";

std::string VersionText(const std::string& product, const std::string& fileVersion) {
    std::string v = fileVersion;
    const auto dot = v.rfind('.');
    if (dot != std::string::npos) v.erase(dot);
    return product + " V" + v;
}

std::string WelcomeText(const std::string& version) {
    return "Herzlich Willkommen zu " + version + "\r\r" + "Mit diesen Programm können Sie auf einfachste Weise" +
           "\r" + "Bilddateien eine festgelegte Breite und/oder Höhe" + "\r" + "zuweisen." + "\r\r" +
           "Es besteht die Möglichkeit Dateien über den " + "\"Öffnen\"" + "-" + "\r" + "Button zu öffnen." +
           "\r" + "Weiterhin unterstützt das Programm Drag-and-Drop und" + "\r" +
           "bietet für diese Anwendung eine Automatisierungs-" + "\r" +
           "Funktion, welche das automatische Umrechnen beliebig" + "\r" + "vieler Bilder ermöglicht." + "\r" +
           "Ausserdem kann man jedes Bild einfach durch klicken" + "\r" +
           "mit der rechten Maustaste und auswählen von " + "\"" + "Senden" + "\r" + "an" + "\"" +
           " automatisch umrechnen.";
}

std::string InfoText(const std::string& version, const std::string& dateText) {
    return version + "\r\r" + "Stand:" + "\r" + dateText;
}

std::string StartPictureHint(const std::string& version) {
    return "Vielen Dank, dass Sie \"" + version + "\" nutzen.";
}

std::string SecondCopyText(const std::string& name) {
    return "Wärend das Programm läuft, ist diese Funktion nicht verfügbar!\r\rBitte ziehen Sie die Datei:\r" + name +
           "\r" + "auf das geöffnete Programmfenster.";
}

// ---- colour fields ----------------------------------------------------------------------------
std::string ColourFieldToColorText(const std::string& f) {
    // Turns RRGGBB around into the blue, green, red order of a colour constant: "FF8000" becomes
    // "$000080FF". The position check keeps substr from throwing on a short field; the absent
    // parts are left out.
    auto part = [&](std::size_t pos) { return pos < f.size() ? f.substr(pos, 2) : std::string(); };
    return "$00" + part(4) + part(2) + part(0);
}

std::string ColorToField(std::uint32_t color) {
    static const char* hex = "0123456789ABCDEF";
    std::string bbggrr(6, '0');
    // Takes six digits from the right, so the highest byte of the colour is ignored. 0x0080FF is
    // first written as "0080FF" and then swapped pair by pair to "FF8000".
    for (int i = 5; i >= 0; --i) {
        bbggrr[static_cast<std::size_t>(i)] = hex[color & 0xF];
        color >>= 4;
    }
    return bbggrr.substr(4, 2) + bbggrr.substr(2, 2) + bbggrr.substr(0, 2);
}

// ---- desktop entry ----------------------------------------------------------------------------
namespace {
// A quoted Exec argument, then escaped as a desktop-entry string value.
std::string exec_quoted(const std::string& path) {
    std::string q = "\"";
    for (char c : path) {
        // First layer, the quoting of an Exec argument. A percent sign is doubled because a single
        // one begins a field code such as %F.
        if (c == '"' || c == '`' || c == '$' || c == '\\') q += '\\';
        if (c == '%') q += '%';
        q += c;
    }
    q += '"';
    std::string out;
    for (char c : q) {
        // Second layer, for string values, doubles each backslash of the first one. A "$" in the
        // path thus ends up as two backslashes and "$", and a backslash as four.
        if (c == '\\') out += '\\';
        out += c;
    }
    return out;
}
}  // namespace

// The %F stays outside the quoted program path; inside the quotes it would not be replaced by the
// chosen files.
std::string DesktopEntryText(const std::string& programPath, bool hidden) {
    // No MimeType: the desktop makes a program that is registered for a
    // type that type's opener whenever the user chose none (the first one
    // found, and this folder is searched first). Without one the entry is
    // offered among all programs under "open with", and opens nothing itself.
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Quillet\n"
           "Comment=Direktaufruf von Quillet\n"
           "Icon=quillet\n"
           "Exec=" +
           exec_quoted(programPath) + " %F\n" + (hidden ? "NoDisplay=true\n" : "");
}

namespace {
// Whether a line of the entry begins with `start`.
bool has_line(const std::string& text, const std::string& start) {
    // Compares at line starts only, so the same text in the middle of a line does not count.
    for (std::size_t pos = 0; pos < text.size();) {
        if (text.compare(pos, start.size(), start) == 0) return true;
        pos = text.find('\n', pos);
        if (pos == std::string::npos) break;
        ++pos;
    }
    return false;
}
}  // namespace

bool DesktopEntryNamesTypes(const std::string& text) { return has_line(text, "MimeType="); }

// The line break is part of the search so that a longer value does not match; the second test
// covers a last line without one.
bool DesktopEntryHidden(const std::string& text) { return has_line(text, "NoDisplay=true\n") || text.ends_with("\nNoDisplay=true"); }

bool InstalledMenuEntry(const std::string& dataDirs) {
    // An empty list stands for the usual system folders.
    const std::string dirs = dataDirs.empty() ? "/usr/local/share:/usr/share" : dataDirs;
    // The loop also runs with at equal to the size, where the last piece may be empty. Empty and
    // relative pieces are skipped below.
    for (std::size_t at = 0; at <= dirs.size();) {
        std::size_t colon = dirs.find(':', at);
        if (colon == std::string::npos) colon = dirs.size();
        const std::string dir = dirs.substr(at, colon - at);
        at = colon + 1;
        if (dir.empty() || dir[0] != '/') continue;
        struct stat st {};
        // stat follows symbolic links, so a link to a regular file counts too.
        if (::stat((dir + "/applications/quillet.desktop").c_str(), &st) == 0 && S_ISREG(st.st_mode)) return true;
    }
    return false;
}

// Reads the program path back from the first line that begins with "Exec=", and returns an empty
// string if there is none. Arguments after the program, such as %F, are dropped.
std::string DesktopEntryProgram(const std::string& text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("Exec=", 0) != 0) continue;
        // Undo the string-value escaping first.
        std::string v;
        for (std::size_t i = 5; i < line.size(); ++i) {
            if (line[i] == '\\' && i + 1 < line.size()) {
                char n = line[++i];
                // The known escapes become their characters; for any other the backslash goes and
                // the character stays, so a doubled backslash becomes one.
                v += n == 's' ? ' ' : n == 'n' ? '\n' : n == 't' ? '\t' : n == 'r' ? '\r' : n;
            } else {
                v += line[i];
            }
        }
        std::size_t i = 0;
        while (i < v.size() && v[i] == ' ') ++i;
        std::string prog;
        // Now the quoting: a quoted program runs to the closing quote, and a backslash protects
        // the character after it. An unquoted one ends at the first space.
        if (i < v.size() && v[i] == '"') {
            for (++i; i < v.size() && v[i] != '"'; ++i) {
                if (v[i] == '\\' && i + 1 < v.size()) ++i;
                prog += v[i];
            }
        } else {
            for (; i < v.size() && v[i] != ' '; ++i) prog += v[i];
        }
        std::string clean;
        for (std::size_t k = 0; k < prog.size(); ++k) {
            clean += prog[k];
            // Skips the second sign of "%%"; a single percent sign is kept.
            if (prog[k] == '%' && k + 1 < prog.size() && prog[k + 1] == '%') ++k;
        }
        return clean;
    }
    return {};
}

// ---- gallery preview --------------------------------------------------------------------------
PreviewBox PreviewPlacement(int w, int h, int bevelLeft, int bevelTop, int bevelW, int bevelH) {
    PreviewBox b;
    // The longer side of the preview gets this length, 4 less than the height of the bevel.
    const int box = bevelH - 4;
    const long double lw = w, lh = h;
    // True for upright and square pictures. Both w and h must be nonzero, as each divides the
    // other. A picture of 200x100 in a box of 100 becomes 100x50.
    if (lh / lw >= lw / lh) {
        b.height = box;
        b.width = static_cast<int>(RoundEven(box * (lw / lh)));
    } else {
        b.width = box;
        b.height = static_cast<int>(RoundEven(box * (lh / lw)));
    }
    // Centres the preview in the bevel: with bevelW 110 and a width of 100 it starts 5 to the
    // right of bevelLeft.
    b.left = bevelLeft + static_cast<int>(RoundEven(static_cast<long double>(bevelW - b.width) / 2));
    b.top = bevelTop + static_cast<int>(RoundEven(static_cast<long double>(bevelH - b.height) / 2));
    return b;
}

std::string SelectionText(int selected) {
    if (selected == 0) return "Keine Datei gewählt!";
    if (selected == 1) return "Eine Datei gewählt.";
    return std::to_string(selected) + " Dateien gewählt.";
}

}  // namespace quillet
