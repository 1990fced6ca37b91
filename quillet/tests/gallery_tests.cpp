// Gallery pages without windows: listings, thumbnails, escaping and the
// page writer's lines.
#include <gtest/gtest.h>

#include "gallery.h"

using namespace quillet;

namespace {

using V = std::vector<std::string>;

// Ends every line with CRLF, the last one included, so a listing built from it compares byte for
// byte with a page that closes with a line break.
std::string crlf(const V& lines) {
    std::string s;
    for (const auto& l : lines) s += l + "\r\n";
    return s;
}

// Counts matches by searching again one character after each hit, so overlapping matches would
// count too: "aa" is found twice in "aaa". Case matters.
int count(const std::string& hay, const std::string& needle) {
    int n = 0;
    for (std::size_t p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + 1)) ++n;
    return n;
}

TEST(GalleryListing, PicturesWithScaledCopies) {
    struct Case {
        const char* what;
        V files, listed;
    } cases[] = {
        {"two copies listed once", {"foto.jpg", "foto_(220x165).jpg", "foto_(100x75).jpg"}, {"foto.jpg"}},
        {"gif before jpg", {"bild.gif", "bild.jpg", "bild_(220x165).jpg"}, {"bild.gif"}},
        {"orphan copy", {"weg_(220x165).jpg"}, {}},
        {"spelt as on disk", {"DSC0001.JPG", "DSC0001_(220x165).jpg"}, {"DSC0001.JPG"}},
        {"exact spelling first", {"a.JPG", "a.jpg", "a_(1x1).jpg"}, {"a.jpg"}},
        {"not a scaled copy", {"x.jpg", "x_(abc).jpg"}, {}},
        {"last _( is the cut", {"a_(b.jpg", "a_(b_(2x2).jpg"}, {"a_(b.jpg"}},
    };
    // Whole vectors are compared, so spelling and order count as well as membership. For
    // "a_(b_(2x2).jpg" the cut at the last "_(" leaves "a_(b", which finds "a_(b.jpg"; a cut at
    // the first would leave "a" and find nothing.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(GalleryPictures(c.files), c.listed);
    }
}

TEST(GalleryListing, ThumbnailsIgnoreCaseInNameOrder) {
    const V files = {"foto.jpg", "foto_(220x165).JPG", "Foto_(100x75).jpg", "foto_(9x9).gif", "B.GIF",
                     "B_(220x165).jpg"};
    // Ignoring case, both JPEG copies belong to "foto"; "foto_(1..." sorts before "foto_(2...", so
    // the 100x75 copy wins although it stands later in the list.
    EXPECT_EQ(ThumbnailFor("foto.jpg", files), "Foto_(100x75).jpg");
    EXPECT_EQ(ThumbnailFor("B.GIF", files), "B_(220x165).jpg");
    EXPECT_EQ(ThumbnailFor("d.jpg", V{"d.jpg", "d_(1x1).gif"}), "");
}

TEST(GalleryText, EscapingTable) {
    struct Case {
        const char* name;
        const char* href;
        const char* text;  // the cell line after Latin-1 conversion
    } cases[] = {
        {"a b.jpg", "a%20b.jpg", "a b.jpg"},
        {"Foto & Co.jpg", "Foto%20%26%20Co.jpg", "Foto &amp; Co.jpg"},
        {"n#1.jpg", "n%231.jpg", "n#1.jpg"},
        {"100%.jpg", "100%25.jpg", "100%.jpg"},
        {"q\"x.jpg", "q%22x.jpg", "q\"x.jpg"},
        {"a<b>.jpg", "a%3Cb%3E.jpg", "a&lt;b&gt;.jpg"},
        {"c:d.jpg", "c%3Ad.jpg", "c:d.jpg"},
        {"über.jpg", "%C3%BCber.jpg", "\xFC" "ber.jpg"},
        {"x_(220x165)-1.jpg", "x_(220x165)-1.jpg", "x_(220x165)-1.jpg"},
        {"k~!$'*+,;=@.jpg", "k~!$'*+,;=@.jpg", "k~!$'*+,;=@.jpg"},
    };
    // The names must reach the compiler as UTF-8, since "ü" is expected as the two bytes %C3%BC.
    // In the expected text "\xFC" is a literal of its own because the "be" after it would
    // otherwise be read as more hex digits.
    for (const auto& c : cases) {
        EXPECT_EQ(UrlEncode(c.name), c.href) << c.name;
        // Markup is escaped first and the result then converted, the two steps a cell line goes
        // through. Only &, < and > change here; a double quote stays as it is in cell text.
        EXPECT_EQ(ToLatin1(HtmlText(c.name)), c.text) << c.name;
    }
    // Latin-1 has "ä" as one byte but no euro sign, which becomes a decimal reference: 0x20AC is
    // 8364.
    EXPECT_EQ(ToLatin1("ä€"), "\xE4&#8364;");
    EXPECT_EQ(ToLatin1("ä€", true), "\xE4\\u20AC");
    // The script form needs a surrogate pair above U+FFFF. U+1F600 less 0x10000 is 0xF600: its
    // upper ten bits 0x3D give D83D, its lower ten 0x200 give DE00. The HTML form below keeps the
    // whole code point, 128512.
    EXPECT_EQ(ToLatin1("\xF0\x9F\x98\x80", true), "\\uD83D\\uDE00");
    EXPECT_EQ(ToLatin1("\xF0\x9F\x98\x80"), "&#128512;");
    // 0xFF can never occur in valid UTF-8; such a byte passes through unchanged instead of being
    // dropped or stopping the conversion.
    EXPECT_EQ(ToLatin1("bad \xFF byte"), "bad \xFF byte");
}

TEST(GalleryText, TokensAndNames) {
    // Tokens match in any case and at every occurrence; the page number is passed before the page
    // count.
    EXPECT_EQ(ReplacePageTokens("Seite ~no~ von ~CO~, ~No~", 2, 3), "Seite 2 von 3, 2");
    EXPECT_EQ(PageBaseName("galerie.htm"), "galerie");
    EXPECT_EQ(PageBaseName("galerie.HTML"), "galerie");
    EXPECT_EQ(PageBaseName("galerie"), "galerie");
    // The first page carries no number, so numbering in file names starts with 2.
    EXPECT_EQ(PageFileName("galerie", 1), "galerie.htm");
    EXPECT_EQ(PageFileName("galerie", 3), "galerie3.htm");
    EXPECT_EQ(PagesDoneText(1), "Eine HTML-Seite wurde erstellt!");
    EXPECT_EQ(PagesDoneText(0), "0 HTML-Seiten wurde erstellt!");
    EXPECT_EQ(PagesDoneText(2), "2 HTML-Seiten wurde erstellt!");
}

// Each name starts with "p", which lets a test count picture links by their HREF without catching
// the navigation links to "galerie...".
std::vector<GalleryCell> cells(int n) {
    std::vector<GalleryCell> v;
    for (int i = 0; i < n; ++i)
        v.push_back({"p" + std::to_string(i) + ".jpg", "p" + std::to_string(i) + "_(220x165).jpg"});
    return v;
}

// Seven pictures at five columns fill one row and two cells of the next, leaving 2 * 5 - 7 = 3
// filler cells. The two unused rows of the four are not written.
TEST(GalleryPages, SevenAtFiveByFour) {
    GallerySettings s;
    s.fileName = "galerie.htm";
    GalleryWriter w(s);
    const auto pages = w.Write(cells(7));
    // This has to be an ASSERT: the test goes on to index the first page, which must not happen on
    // an empty result.
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].fileName, "galerie.htm");
    EXPECT_EQ(w.PageNumber, 1);
    const std::string& p = pages[0].bytes;
    EXPECT_EQ(count(p, "\t\t<TD>&nbsp;</TD>\r\n"), 3);
    EXPECT_EQ(count(p, "\t<TR>\r\n"), 2);
    EXPECT_EQ(count(p, "\t</TR>\r\n"), 2);
    // Each column gets 100 / 5 percent. Seven matches rather than ten show that filler cells carry
    // no width.
    EXPECT_EQ(count(p, "WIDTH=20%>"), 7);
    EXPECT_EQ(count(p, "COLSPAN"), 0);
    // Empty fields add nothing.
    EXPECT_EQ(count(p, "description"), 0);
    EXPECT_EQ(count(p, "keywords"), 0);
    EXPECT_EQ(count(p, "TITLE"), 0);
    EXPECT_EQ(count(p, "SCRIPT"), 0);
    EXPECT_EQ(count(p, "BGCOLOR"), 0);
    EXPECT_NE(p.find("\r\n<BODY>\r\n<TABLE CELLSPACING=0 CELLPADDING=0 BORDER=0 WIDTH=600>\r\n"), std::string::npos);
}

TEST(GalleryPages, TwentyFiveMakeTwoPages) {
    GallerySettings s;
    s.fileName = "galerie.htm";
    GalleryWriter w(s);
    // A page holds 5 * 4 = 20 pictures, so 25 split into 20 and 5. The five fill their row
    // exactly, hence no filler cell on the second page.
    const auto pages = w.Write(cells(25));
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[1].fileName, "galerie2.htm");
    EXPECT_EQ(w.PageNumber, 2);
    EXPECT_EQ(count(pages[0].bytes, "<A HREF=\"p"), 20);
    EXPECT_EQ(count(pages[1].bytes, "<A HREF=\"p"), 5);
    EXPECT_EQ(count(pages[1].bytes, "&nbsp;</TD>"), 0);
    EXPECT_EQ(count(pages[1].bytes, "\t<TR>\r\n"), 2);  // one row of cells, one navigation row
    // The navigation cell spans all five columns. The page being shown is plain text and the other
    // one a link; the separator stands before the line break.
    EXPECT_NE(pages[0].bytes.find("\t\t<TD COLSPAN=5 VALIGN=BOTTOM ALIGN=CENTER>\r\n"
                                  "Seite&nbsp;1 | \r\n"
                                  "<A HREF=\"galerie2.htm\">Seite&nbsp;2</A>\r\n"
                                  "\t\t</TD>\r\n"),
              std::string::npos);
    EXPECT_NE(pages[1].bytes.find("<A HREF=\"galerie.htm\">Seite&nbsp;1</A> | \r\nSeite&nbsp;2\r\n"),
              std::string::npos);
}

TEST(GalleryPages, CellWidthsUnitAndBaseName) {
    struct Case {
        int cols;
        const char* width;
    } cases[] = {{3, "WIDTH=33%>"}, {6, "WIDTH=17%>"}, {8, "WIDTH=12%>"}, {7, "WIDTH=14%>"}};
    // Widths are rounded, not cut: 100 / 6 = 16.67 gives 17. The tie at eight columns, 12.5, goes
    // to 12.
    for (const auto& c : cases) {
        GallerySettings s;
        s.cols = c.cols;
        s.fileName = "g.htm";
        GalleryWriter w(s);
        EXPECT_NE(w.Write(cells(1))[0].bytes.find(std::string("<TD VALIGN=CENTER ALIGN=CENTER ") + c.width),
                  std::string::npos)
            << c.cols;
    }
    GallerySettings s;
    s.width = 80;
    s.percent = true;
    s.fileName = "galerie.HTML";
    // Colours are set without "#", which the writer puts in front; the extra attributes are copied
    // as they stand.
    s.tableColor = "FF0000";
    s.tableExtra = "ALIGN=CENTER";
    s.bodyColor = "CC6633";
    s.bodyExtra = "TEXT=#000000";
    GalleryWriter w(s);
    const auto pages = w.Write(cells(1));
    EXPECT_EQ(pages[0].fileName, "galerie.htm");
    EXPECT_NE(pages[0].bytes.find("<TABLE CELLSPACING=0 CELLPADDING=0 BORDER=0 BGCOLOR=#FF0000 ALIGN=CENTER "
                                  "WIDTH=80%>\r\n"),
              std::string::npos);
    EXPECT_NE(pages[0].bytes.find("<BODY BGCOLOR=#CC6633 TEXT=#000000>\r\n"), std::string::npos);
}

TEST(GalleryPages, NoPicturesNoPages) {
    GallerySettings s;
    s.fileName = "g.htm";
    GalleryWriter w(s);
    EXPECT_TRUE(w.Write({}).empty());
    EXPECT_EQ(w.PageNumber, 0);
}

TEST(GalleryPages, BreakLines) {
    GallerySettings s;
    s.fileName = "g.htm";
    // The first break splits its line around the table. Later ones, in any case, turn into an HTML
    // comment, and the text around them stays.
    s.htmlLines = {"oben ~no~/~co~", "vorher~BREAK~nachher", "mitte", "zweite ~break~ Zeile", "   ~BREAK~"};
    GalleryWriter w(s);
    const std::string p = w.Write(cells(1))[0].bytes;
    EXPECT_NE(p.find("<BODY>\r\noben 1/1\r\nvorher\r\n<TABLE"), std::string::npos);
    EXPECT_NE(p.find("</TABLE>\r\nnachher\r\nmitte\r\n"
                     "zweite <!-- Die Bildertabelle kann nur einmal eingef\xFCgt werden! //--> Zeile\r\n"
                     "   <!-- Die Bildertabelle kann nur einmal eingef\xFCgt werden! //-->\r\n&nbsp;<BR>\r\n"),
              std::string::npos);
    // A blank text before the break is not written; an empty one after it is.
    GallerySettings t;
    t.fileName = "g.htm";
    t.htmlLines = {"  ~BREAK~"};
    GalleryWriter w2(t);
    const std::string q = w2.Write(cells(1))[0].bytes;
    EXPECT_NE(q.find("<BODY>\r\n<TABLE"), std::string::npos);
    EXPECT_NE(q.find("</TABLE>\r\n\r\n&nbsp;<BR>"), std::string::npos);
}

TEST(GalleryPages, WholePageLineByLine) {
    GallerySettings s;
    s.cols = 2;
    s.rows = 1;
    s.fileName = "x.htm";
    s.title = "T";
    s.description = "say \"hi\"";
    s.keywords = "a,b";
    s.headLines = {"<LINK x>"};
    s.scriptLines = {"var n=~NO~; // €"};
    const auto pages = GalleryWriter(s).Write({{"a.jpg", "a_(2x1).jpg"}});
    ASSERT_EQ(pages.size(), 1u);
    // One picture in a 2 by 1 grid gives a 50% cell and one filler. The two FONT literals have no
    // comma between them, so they join into a single line.
    const std::string expected = crlf({
        "<HTML>",
        "<HEAD>",
        "<meta http-equiv=\"content-type\" content=\"text/html; charset=iso-8859-1\">",
        "<meta name=\"generator\" content=\"Quillet (Pagewright) by Dovrel / https://example.org/quillet/\">",
        "<meta name=\"description\" content=\"say &quot;hi&quot;\">",
        "<meta name=\"keywords\" content=\"a,b\">",
        "<LINK x>",
        "<TITLE>T</TITLE>",
        "<SCRIPT language=\"JavaScript\">",
        "<!--",
        "var n=1; // \\u20AC",
        "//-->",
        "</SCRIPT>",
        "</HEAD>",
        "<BODY>",
        "<TABLE CELLSPACING=0 CELLPADDING=0 BORDER=0 WIDTH=600>",
        "\t<TR>",
        "\t\t<TD VALIGN=CENTER ALIGN=CENTER WIDTH=50%>",
        "\t\t<A HREF=\"a.jpg\"><IMG SRC=\"a_(2x1).jpg\" BORDER=0><BR>",
        "\t\ta.jpg",
        "\t\t</TD>",
        "\t\t<TD>&nbsp;</TD>",
        "\t</TR>",
        "</TABLE>",
        "&nbsp;<BR>",
        "&nbsp;<BR>",
        "<FONT SIZE=1>Quillet (Pagewright) by Dovrel / <A HREF=\"https://example.org/quillet/\">"
        "https://example.org/quillet/</A></FONT>",
        "</BODY>",
        "</HTML>",
    });
    EXPECT_EQ(pages[0].bytes, expected);
}

}  // namespace
