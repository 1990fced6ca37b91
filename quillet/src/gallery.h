// Gallery pages: which pictures a folder offers, their thumbnails, and the
// HTML pages written for them (ISO-8859-1, CR LF).
#pragma once

#include <string>
#include <vector>

namespace quillet {

// Windows-style wildcard match ('*', '?'), ASCII case ignored.
bool WildcardMatch(const std::string& pattern, const std::string& name);

// Names sorted in case-insensitive order, ties by byte order.
std::vector<std::string> SortedNoCase(std::vector<std::string> names);

// The pictures of a folder that have a scaled copy "<base>_(WxH).ext":
// base.gif, else base.jpg, as spelt on disk, each once. `files` are the
// folder's regular files.
std::vector<std::string> GalleryPictures(const std::vector<std::string>& files);

// The first "<entry minus 4>_(*x*).jpg" in case-insensitive name order, or "".
std::string ThumbnailFor(const std::string& entry, const std::vector<std::string>& files);

// Percent-encoding of a name for HREF and SRC (UTF-8 bytes, upper-case hex).
std::string UrlEncode(const std::string& name);
// "&", "<", ">" as entities.
std::string HtmlText(const std::string& text);
// UTF-8 to ISO-8859-1, characters above U+00FF as "&#N;" (or "\uXXXX" in scripts).
std::string ToLatin1(const std::string& utf8, bool script = false);

// Replaces "~NO~" and "~CO~" (case ignored), first occurrence at a time.
std::string ReplacePageTokens(std::string line, int pageNumber, int pageCount);
// The file name without ".htm" or ".html".
std::string PageBaseName(const std::string& fileName);
std::string PageFileName(const std::string& base, int page);

struct GallerySettings {
    int cols = 5, rows = 4, border = 0, width = 600, spacing = 0, padding = 0;
    bool percent = false;
    std::string tableColor, tableExtra, linkText = "Seite";
    std::string title, keywords, description;
    std::vector<std::string> headLines, scriptLines;
    std::string bodyColor, bodyExtra;
    std::vector<std::string> htmlLines;
    std::string fileName;
};

struct GalleryCell {
    std::string entry, thumbnail;  // bare file names
};

struct GalleryPage {
    std::string fileName;  // without folder
    std::string bytes;     // ISO-8859-1, CR LF
};

// Builds the page writer's pages in order; `pageNumber` receives the number
// of the last page (0 when there were no pictures).
class GalleryWriter {
public:
    explicit GalleryWriter(const GallerySettings& settings) : s_(settings) {}
    std::vector<GalleryPage> Write(const std::vector<GalleryCell>& cells);

    int CellsPerPage = 0;
    int PageCount = 0;
    int PageNumber = 0;
    int CellCount = 0;
    bool PageOpen = false;
    int BreakLine = -1;
    std::string BaseName;

private:
    void WritePageHead();
    void WritePageFoot();
    void line(const std::string& utf8, bool script = false);
    const GallerySettings& s_;
    std::vector<GalleryPage> pages_;
};

std::string PagesDoneText(int pageNumber);

// Makers' name and address in the generator and credit lines.
extern const char* const kMakerName;
extern const char* const kMakerAddress;

}  // namespace quillet
