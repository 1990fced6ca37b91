/*
 * Picks the pictures of a folder that have a scaled copy and builds the HTML pages that show them
 * in a table. GalleryPictures and ThumbnailFor work on plain lists of names and never touch the
 * disk. GalleryWriter::Write drives the page part: it opens a page through WritePageHead when a
 * cell needs one, adds the cells and closes the page through WritePageFoot. Both append through
 * line(), which converts to Latin-1 and adds CR LF. The head sets PageNumber, BaseName and
 * BreakLine, which the foot of the same page reads, so the head has to run first.
 */
#include "gallery.h"

#include <algorithm>
#include <cstdint>

#include "logic.h"

namespace quillet {

const char* const kMakerName = "Dovrel";
const char* const kMakerAddress = "https://example.org/quillet/";

namespace {
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// Walks both strings in step and recurses at a star, trying the rest of the pattern at each later
// position of the name.
bool match_at(const std::string& p, std::size_t pi, const std::string& n, std::size_t ni) {
    while (pi < p.size()) {
        if (p[pi] == '*') {
            while (pi < p.size() && p[pi] == '*') ++pi;
            // A star at the end of the pattern takes whatever is left, even nothing.
            if (pi == p.size()) return true;
            for (std::size_t k = ni; k <= n.size(); ++k)
                if (match_at(p, pi, n, k)) return true;
            return false;
        }
        if (ni >= n.size()) return false;
        if (p[pi] != '?' && lower(p[pi]) != lower(n[ni])) return false;
        ++pi;
        ++ni;
    }
    // The pattern is used up, so the name must be too: "a.jp" does not match "a.jpg".
    return ni == n.size();
}

bool equal_no_case(const std::string& a, const std::string& b) { return UpperAscii(a) == UpperAscii(b); }

// The name in `files` equal to `want` ignoring case: the exact spelling
// first, else the first in name order (files are sorted).
std::string find_no_case(const std::vector<std::string>& files, const std::string& want) {
    for (const auto& f : files)
        if (f == want) return f;
    for (const auto& f : files)
        if (equal_no_case(f, want)) return f;
    return {};
}

// Decodes one UTF-8 sequence at i; bytes that are not valid UTF-8 read as Latin-1.
std::uint32_t next_code_point(const std::string& s, std::size_t& i) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    std::size_t extra = 0;
    std::uint32_t cp = c;
    // Lead bytes C2 to F4 announce one to three further bytes. Any other byte leaves extra at 0
    // and is returned as it is below.
    if (c >= 0xC2 && c <= 0xDF) extra = 1, cp = c & 0x1F;
    else if (c >= 0xE0 && c <= 0xEF) extra = 2, cp = c & 0x0F;
    else if (c >= 0xF0 && c <= 0xF4) extra = 3, cp = c & 0x07;
    // Also catches a sequence cut off by the end of the string, so the reads of b(i + k) below
    // stay inside it.
    if (extra == 0 || i + extra >= s.size()) {
        ++i;
        return c;
    }
    for (std::size_t k = 1; k <= extra; ++k)
        if ((b(i + k) & 0xC0) != 0x80) {
            // Steps over the lead byte alone; the bytes after it are decoded afresh by the next
            // call.
            ++i;
            return c;
        }
    // Each further byte adds six bits: C3 BC gives (3 << 6) | 0x3C = 0xFC, the letter ü.
    for (std::size_t k = 1; k <= extra; ++k) cp = (cp << 6) | (b(i + k) & 0x3F);
    i += extra + 1;
    return cp;
}

// Writes the low 16 bits from the right, so small values keep their leading zeros.
std::string hex4(unsigned v) {
    static const char* hex = "0123456789ABCDEF";
    std::string s(4, '0');
    for (int i = 3; i >= 0; --i) {
        s[static_cast<std::size_t>(i)] = hex[v & 0xF];
        v >>= 4;
    }
    return s;
}

// UpperAscii keeps the length, so the position found is valid in the original string as well.
std::size_t find_no_case_pos(const std::string& s, const std::string& what) {
    return UpperAscii(s).find(UpperAscii(what));
}

// Makes text fit between double quotes in an attribute. Ampersands pass through, so entities
// already in the text stay entities.
std::string quot(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '"') out += "&quot;";
        else out += c;
    }
    return out;
}
}  // namespace

bool WildcardMatch(const std::string& pattern, const std::string& name) { return match_at(pattern, 0, name, 0); }

// Works on its own copy. LessNoCase settles ties by bytes, so the result does not depend on the
// order in which the folder was listed.
std::vector<std::string> SortedNoCase(std::vector<std::string> names) {
    std::sort(names.begin(), names.end(), LessNoCase);
    return names;
}

// Goes from the scaled copies back to their originals: "Sea_(200x150).jpg" leads to "Sea.gif" or
// else "Sea.jpg". A copy without such an original is skipped.
std::vector<std::string> GalleryPictures(const std::vector<std::string>& unsorted) {
    const std::vector<std::string> files = SortedNoCase(unsorted);
    std::vector<std::string> out;
    for (const auto& name : files) {
        if (!WildcardMatch("*_(*x*).*", name)) continue;
        // The last "_(" counts, so "a_(1)_(20x10).jpg" gives the base "a_(1)". The pattern above
        // guarantees that there is one.
        const std::string base = name.substr(0, name.rfind("_("));
        std::string found = find_no_case(files, base + ".gif");
        if (found.empty()) found = find_no_case(files, base + ".jpg");
        if (found.empty()) continue;
        // Several copies of one picture in different sizes lead to the same original, which must
        // be listed once.
        if (std::find(out.begin(), out.end(), found) == out.end()) out.push_back(found);
    }
    return out;
}

// For "Sea.jpg" the prefix is "Sea_(" and the remainder, such as "200x150).jpg", must fit the
// pattern. The order is that of text, not of size, so "Sea_(1000x750).jpg" is taken before
// "Sea_(200x150).jpg".
std::string ThumbnailFor(const std::string& entry, const std::vector<std::string>& unsorted) {
    const std::string prefix = DropLastChars(entry, 4) + "_(";
    for (const auto& f : SortedNoCase(unsorted)) {
        if (f.size() < prefix.size() || !equal_no_case(f.substr(0, prefix.size()), prefix)) continue;
        if (WildcardMatch("*x*).jpg", f.substr(prefix.size()))) return f;
    }
    return {};
}

std::string UrlEncode(const std::string& name) {
    static const char* hex = "0123456789ABCDEF";
    static const std::string keep = "-._~()!$'*+,;=@";
    std::string out;
    // The bytes are read as unsigned because c >> 4 indexes the digit table. "ü" becomes "%C3%BC",
    // plain ASCII that ToLatin1 later leaves alone, so links keep the UTF-8 bytes of the name.
    for (unsigned char c : name) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            keep.find(static_cast<char>(c)) != std::string::npos) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
    return out;
}

std::string HtmlText(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else out += c;
    }
    return out;
}

std::string ToLatin1(const std::string& s, bool script) {
    std::string out;
    std::size_t i = 0;
    while (i < s.size()) {
        const std::uint32_t cp = next_code_point(s, i);
        if (cp <= 0xFF) {
            out += static_cast<char>(cp);
        } else if (!script) {
            // A decimal character reference: U+20AC becomes "&#8364;".
            out += "&#" + std::to_string(cp) + ";";
        } else if (cp <= 0xFFFF) {
            out += "\\u" + hex4(cp);
        } else {
            const std::uint32_t v = cp - 0x10000;
            out += "\\u" + hex4(0xD800 + (v >> 10)) + "\\u" + hex4(0xDC00 + (v & 0x3FF));
        }
    }
    return out;
}

// Each search starts again at the front of the line. The loops end because the digits put in can
// never form a new token.
std::string ReplacePageTokens(std::string line, int pageNumber, int pageCount) {
    for (std::size_t p; (p = find_no_case_pos(line, "~NO~")) != std::string::npos;)
        line.replace(p, 4, std::to_string(pageNumber));
    for (std::size_t p; (p = find_no_case_pos(line, "~CO~")) != std::string::npos;)
        line.replace(p, 4, std::to_string(pageCount));
    return line;
}

std::string PageBaseName(const std::string& fileName) {
    std::string base = fileName;
    // Both endings are tested in turn, so "a.html.htm" is cut down to "a".
    if (EndsWithNoCase(base, ".HTM")) base = DropLastChars(base, 4);
    if (EndsWithNoCase(base, ".HTML")) base = DropLastChars(base, 5);
    return base;
}

// The first page has no number: "index.htm", then "index2.htm". The links in WritePageFoot build
// their names by the same rule and must change along with it.
std::string PageFileName(const std::string& base, int page) {
    return page == 1 ? base + ".htm" : base + std::to_string(page) + ".htm";
}

std::string PagesDoneText(int pageNumber) {
    if (pageNumber == 1) return "Eine HTML-Seite wurde erstellt!";
    return std::to_string(pageNumber) + " HTML-Seiten wurde erstellt!";
}

// Appends to the newest page, so a page must have been pushed before the first call.
void GalleryWriter::line(const std::string& utf8, bool script) {
    pages_.back().bytes += ToLatin1(utf8, script) + "\r\n";
}

// Splits the cells into pages. With 23 cells in 5 columns and 4 rows a page holds 20, full is 1,
// rest is 3 and PageCount is 2. PageCount must be known before the first head is written, since
// ~CO~ and the page links use it.
std::vector<GalleryPage> GalleryWriter::Write(const std::vector<GalleryCell>& cells) {
    pages_.clear();
    const int S = static_cast<int>(cells.size());
    // At least one column and one row, or the divisions below would be by zero.
    const int cols = std::max(1, s_.cols);
    CellsPerPage = cols * std::max(1, s_.rows);
    const int full = S / CellsPerPage;
    const int rest = S - CellsPerPage * full;
    PageCount = full + (rest > 0 ? 1 : 0);
    int column = 0;
    CellCount = 0;
    PageNumber = 0;
    PageOpen = false;
    // Whole percent, with ties to the even number: 3 columns give 33, and 8 columns give 12 from
    // 12.5.
    const std::string width = std::to_string(RoundEven(100.0L / cols));
    for (const auto& c : cells) {
        // A page is opened for a waiting cell, so no empty page follows a full last one, and an
        // empty list yields no page at all.
        if (!PageOpen) WritePageHead();
        if (column == 0) line("\t<TR>");
        line("\t\t<TD VALIGN=CENTER ALIGN=CENTER WIDTH=" + width + "%>");
        line("\t\t<A HREF=\"" + UrlEncode(c.entry) + "\"><IMG SRC=\"" + UrlEncode(c.thumbnail) +
             "\" BORDER=0><BR>");
        line("\t\t" + HtmlText(c.entry));
        line("\t\t</TD>");
        ++column;
        ++CellCount;
        if (column == cols) {
            column = 0;
            line("\t</TR>");
        }
        // CellsPerPage is a multiple of cols, so the row has just been closed when a page is full.
        if (CellCount == CellsPerPage) {
            WritePageFoot();
        } else if (rest > 0 && CellCount == rest && PageNumber == full + 1) {
            if (column != 0) {
                // Fills up the last row: 3 cells in 5 columns get 2 empty ones. If rest ends
                // exactly with a row, column is already 0 and nothing is added.
                for (int k = column; k < cols; ++k) line("\t\t<TD>&nbsp;</TD>");
                line("\t</TR>");
                column = 0;
            }
            WritePageFoot();
        }
    }
    return pages_;
}

void GalleryWriter::WritePageHead() {
    PageOpen = true;
    ++PageNumber;
    BaseName = PageBaseName(s_.fileName);
    // Must come before the first line() call, which writes into the last page of the list.
    pages_.push_back(GalleryPage{PageFileName(BaseName, PageNumber), {}});
    line("<HTML>");
    line("<HEAD>");
    line("<meta http-equiv=\"content-type\" content=\"text/html; charset=iso-8859-1\">");
    line(std::string("<meta name=\"generator\" content=\"Quillet (Pagewright) by ") + kMakerName + " / " +
         kMakerAddress + "\">");
    if (!s_.description.empty()) line("<meta name=\"description\" content=\"" + quot(s_.description) + "\">");
    if (!s_.keywords.empty()) line("<meta name=\"keywords\" content=\"" + quot(s_.keywords) + "\">");
    for (const auto& l : s_.headLines) line(l);
    if (!s_.title.empty()) line("<TITLE>" + s_.title + "</TITLE>");
    if (!s_.scriptLines.empty()) {
        line("<SCRIPT language=\"JavaScript\">");
        line("<!--");
        for (const auto& l : s_.scriptLines) line(ReplacePageTokens(l, PageNumber, PageCount), true);
        line("//-->");
        line("</SCRIPT>");
    }
    line("</HEAD>");
    std::string body = "<BODY";
    if (!s_.bodyColor.empty()) body += " BGCOLOR=#" + s_.bodyColor;
    if (!s_.bodyExtra.empty()) body += " " + s_.bodyExtra;
    line(body + ">");
    // Set anew for each page; -1 means that no line holds ~BREAK~ and all the HTML lines go above
    // the table.
    BreakLine = -1;
    for (std::size_t i = 0; i < s_.htmlLines.size(); ++i) {
        const std::string& l = s_.htmlLines[i];
        const std::size_t p = find_no_case_pos(l, "~BREAK~");
        if (p == std::string::npos) {
            line(ReplacePageTokens(l, PageNumber, PageCount));
            continue;
        }
        // The text before ~BREAK~ belongs above the table. WritePageFoot continues behind the
        // token, starting from the line number kept in BreakLine.
        const std::string before = ReplacePageTokens(l.substr(0, p), PageNumber, PageCount);
        if (before.find_first_not_of(" \t") != std::string::npos) line(before);
        BreakLine = static_cast<int>(i);
        break;
    }
    std::string table = "<TABLE CELLSPACING=" + std::to_string(s_.spacing) +
                        " CELLPADDING=" + std::to_string(s_.padding) + " BORDER=" + std::to_string(s_.border);
    if (!s_.tableColor.empty()) table += " BGCOLOR=#" + s_.tableColor;
    if (!s_.tableExtra.empty()) table += " " + s_.tableExtra;
    table += " WIDTH=" + std::to_string(s_.width) + (s_.percent ? "%" : "") + ">";
    line(table);
}

void GalleryWriter::WritePageFoot() {
    PageOpen = false;
    // Starts the count for the next page; Write compares it with CellsPerPage and rest.
    CellCount = 0;
    if (PageCount > 1) {
        line("\t<TR>");
        line("\t\t<TD COLSPAN=" + std::to_string(std::max(1, s_.cols)) + " VALIGN=BOTTOM ALIGN=CENTER>");
        for (int k = 1; k <= PageCount; ++k) {
            std::string l;
            // The current page appears as plain text, the others as links.
            if (k == PageNumber)
                l = s_.linkText + "&nbsp;" + std::to_string(k);
            else
                l = "<A HREF=\"" + UrlEncode(BaseName) + (k == 1 ? std::string() : std::to_string(k)) + ".htm\">" +
                    s_.linkText + "&nbsp;" + std::to_string(k) + "</A>";
            if (k != PageCount) l += " | ";
            line(l);
        }
        line("\t\t</TD>");
        line("\t</TR>");
    }
    line("</TABLE>");
    if (BreakLine != -1) {
        for (std::size_t i = static_cast<std::size_t>(BreakLine); i < s_.htmlLines.size(); ++i) {
            std::string l = s_.htmlLines[i];
            const std::size_t p = find_no_case_pos(l, "~BREAK~");
            if (static_cast<int>(i) == BreakLine) {
                // Skips the 7 characters of ~BREAK~. The head found the token in this same line,
                // so p is valid here.
                l = l.substr(p + 7);
            } else if (p != std::string::npos) {
                // A token in a later line turns into an HTML comment, as the table is already
                // written.
                l.replace(p, 7, "<!-- Die Bildertabelle kann nur einmal eingefügt werden! //-->");
            }
            line(ReplacePageTokens(l, PageNumber, PageCount));
        }
    }
    line("&nbsp;<BR>");
    line("&nbsp;<BR>");
    line(std::string("<FONT SIZE=1>Quillet (Pagewright) by ") + kMakerName + " / <A HREF=\"" + kMakerAddress +
         "\">" + kMakerAddress + "</A></FONT>");
    line("</BODY>");
    line("</HTML>");
}

}  // namespace quillet
