// Run-time library: strings, numbers, rounding, search, dates, text files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "testkit/environment.h"
#include "vcl/classes.h"
#include "vcl/sysutils.h"

using namespace vcl;

// Positions start at 1 and count characters: the string has 10 of them in 14 UTF-8 bytes, as ö and
// ä take two and € three. A count beyond the end is cut off, and a start beyond it gives "".
TEST(VclStrings, CountCharactersNotBytes) {
    const String s = "Grösse ä€x";
    EXPECT_EQ(Length(s), 10);
    EXPECT_EQ(Copy(s, 4, 3), "sse");
    EXPECT_EQ(Copy(s, 8, 2), "ä€");
    EXPECT_EQ(Copy(s, 9, 100), "€x");
    EXPECT_EQ(Copy(s, 20, 1), "");
    EXPECT_EQ(Pos("€", s), 9);
    EXPECT_EQ(Pos("zz", s), 0);
    // Delete returns the shortened string and leaves s as it was.
    EXPECT_EQ(Delete(s, 1, 3), "sse ä€x");
    EXPECT_EQ(UpperCase("abcäz"), "ABCäZ");  // ASCII only
    EXPECT_EQ(LowerCase("ÄBC"), "Äbc");
    EXPECT_EQ(Trim("  \t a b \r\n"), "a b");
}

TEST(VclStrings, GermanCollationIgnoresCaseAndFoldsUmlauts) {
    std::vector<String> v = {"Zebra", "äpfel", "Apfel", "apfel", "Bär", "Bar", "Ober", "Öl"};
    TStringList l;
    // Sorting is switched on before the first Add, so each line goes to its place as it comes in.
    l.SetSorted(true);
    for (auto& s : v) l.Add(s);
    // Ties after folding go by byte order: "Apfel" < "apfel" < "äpfel".
    EXPECT_EQ(l.Lines(), (std::vector<String>{"Apfel", "apfel", "äpfel", "Bar", "Bär", "Ober", "Öl", "Zebra"}));
}

TEST(VclNumbers, StrToIntReadsDecimalAndDollarHex) {
    struct Case {
        const char* text;
        // Blanks, trailing letters, a bare $ and an empty string are refused, and 2147483648, one
        // above the largest int, raises instead of wrapping round.
        bool ok;
        int value;
    } cases[] = {{"$00FF", true, 255}, {"$ff", true, 255},  {"-12", true, -12},  {"0x10", true, 16},
                 {"2147483647", true, 2147483647}, {"zz", false, 0}, {"", false, 0}, {" 1", false, 0},
                 {"12a", false, 0}, {"2147483648", false, 0}, {"$", false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        if (c.ok) {
            EXPECT_EQ(StrToInt(c.text), c.value);
        } else {
            EXPECT_THROW(StrToInt(c.text), EConvertError);
        }
    }
    EXPECT_EQ(IntToHex(0x3366CC, 6), "3366CC");
    // The second argument is the least number of digits, filled up with zeros.
    EXPECT_EQ(IntToHex(255, 6), "0000FF");
    EXPECT_EQ(IntToHex(0, 2), "00");
}

TEST(VclNumbers, RoundHalvesToEvenInLongDouble) {
    // 345 / (1000 / 300) lies just below 103.5 in long double; double gives 103.5.
    double r = 1000.0 / 300.0;
    // The cast makes the division run in long double. Rounded to double first, the quotient would
    // be exactly 103.5 and go to the even 104. The check needs a platform whose long double is
    // wider than double.
    EXPECT_EQ(Round(static_cast<long double>(345) / r), 103);
    EXPECT_EQ(Round(150.5L), 150);
    EXPECT_EQ(Round(151.5L), 152);
    EXPECT_EQ(Round(-2.5L), -2);
    EXPECT_EQ(Round(12.5L), 12);
    EXPECT_EQ(Round(10.5L), 10);
    EXPECT_EQ(Round(0.4999L), 0);
}

// CR LF, LF and a lone CR all end a line, and an empty line in the middle counts. Text() ends
// every line with CR LF, the last one too, and an empty text has no lines rather than one empty
// line.
TEST(VclStrings, TrailingLineBreakAddsNoLine) {
    TStringList l;
    l.SetText("a\r\nb\r\n");
    EXPECT_EQ(l.Count(), 2);
    l.SetText("a\n\nb");
    EXPECT_EQ(l.Lines(), (std::vector<String>{"a", "", "b"}));
    l.SetText("x\ry\n");
    EXPECT_EQ(l.Lines(), (std::vector<String>{"x", "y"}));
    EXPECT_EQ(l.Text(), "x\r\ny\r\n");
    l.SetText("");
    EXPECT_EQ(l.Count(), 0);
}

TEST(VclFiles, FindFirstIgnoresCaseAndSortsByName) {
    testkit::TempFolder tmp;
    for (const char* n : {"b.JPG", "A.jpg", "c.jpeg", "d.gif", "Foto_(220x165).jpg", ".hidden.jpg"}) tmp.write(n, "x");
    ::mkdir(tmp.file("sub.jpg").c_str(), 0755);
    std::vector<String> names;
    TSearchRec sr;
    // FindFirst and FindNext return 0 for as long as there is an entry.
    for (int r = FindFirst(tmp.path() + "*.jpg", faAnyFile, sr); r == 0; r = FindNext(sr)) names.push_back(sr.Name);
    FindClose(sr);
    // By byte order "Foto" would come before "b"; ignoring case puts it after. c.jpeg does not
    // match *.jpg.
    EXPECT_EQ(names, (std::vector<String>{".hidden.jpg", "A.jpg", "b.JPG", "Foto_(220x165).jpg", "sub.jpg"}));
    names.clear();
    // Without faDirectory and faHidden those entries are left out.
    for (int r = FindFirst(tmp.path() + "*_(*x*).*", faArchive, sr); r == 0; r = FindNext(sr)) names.push_back(sr.Name);
    FindClose(sr);
    EXPECT_EQ(names, (std::vector<String>{"Foto_(220x165).jpg"}));
    EXPECT_NE(FindFirst(tmp.path() + "*.png", faAnyFile, sr), 0);
}

TEST(VclFiles, PathsAndExistence) {
    testkit::TempFolder tmp;
    tmp.write("f.txt", "x");
    EXPECT_TRUE(FileExists(tmp.file("f.txt")));
    // A folder exists but is not a file.
    EXPECT_FALSE(FileExists(tmp.path()));
    EXPECT_TRUE(DirectoryExists(tmp.path()));
    EXPECT_EQ(ExtractFileName("/a/b/c.jpg"), "c.jpg");
    EXPECT_EQ(ExtractFilePath("/a/b/c.jpg"), "/a/b/");
    EXPECT_EQ(ExtractFileExt("/a.b/c.JPEG"), ".JPEG");
    // "." and doubled slashes drop out, and ".." takes "b" with it.
    EXPECT_EQ(ExpandFileName("/a/./b//../c.jpg"), "/a/c.jpg");
    EXPECT_GT(FileAge(tmp.file("f.txt")), 0);
    EXPECT_EQ(FileAge(tmp.file("none")), -1);
}

TEST(VclDates, FormatWithShortFormats) {
    // A date is a whole number of days and a time a fraction of one, so the two add up.
    TDateTime t = EncodeDate(2024, 3, 7) + EncodeTime(9, 5, 30, 0);
    // The same "mm" means the month after "dd" and the minutes after "hh"; "nn" below means
    // minutes.
    EXPECT_EQ(FormatDateTime("dd.mm.yyyy hh:mm", t), "07.03.2024 09:05");
    EXPECT_EQ(FormatDateTime("c", t), "07.03.2024 09:05");
    EXPECT_EQ(FormatDateTime("d.m.yy h:nn:ss", t), "7.3.24 9:05:30");
    int y, m, d;
    DecodeDate(EncodeDate(1999, 12, 31), y, m, d);
    EXPECT_EQ(y * 10000 + m * 100 + d, 19991231);
}

TEST(VclFiles, TextFileWritesCrLfThroughATemporaryFile) {
    testkit::TempFolder tmp;
    mode_t old = ::umask(022);
    TextFile f;
    AssignFile(f, tmp.file("page.htm"));
    Rewrite(f);
    Writeln(f, "<HTML>");
    // A lone 0xE4 is not valid UTF-8, so this shows that the bytes are written as given, without
    // conversion.
    Writeln(f, "\xE4");
    CloseFile(f);
    ::umask(old);
    EXPECT_EQ(tmp.read("page.htm"), "<HTML>\r\n\xE4\r\n");
    struct stat st {};
    ASSERT_EQ(::stat(tmp.file("page.htm").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST(VclFiles, TextFileOntoAFolderFailsAndLeavesNothing) {
    testkit::TempFolder tmp;
    ::mkdir(tmp.file("galerie2.htm").c_str(), 0755);
    TextFile f;
    AssignFile(f, tmp.file("galerie2.htm"));
    // The failure has to come from Rewrite, before any line is written.
    EXPECT_THROW(Rewrite(f), EInOutError);
    TSearchRec sr;
    std::vector<String> names;
    for (int r = FindFirst(tmp.path() + "*", faAnyFile, sr); r == 0; r = FindNext(sr)) names.push_back(sr.Name);
    EXPECT_EQ(names, std::vector<String>{"galerie2.htm"});
    EXPECT_TRUE(DirectoryExists(tmp.file("galerie2.htm")));
    // A folder that cannot take files.
    TextFile g;
    AssignFile(g, tmp.file("missing/x.htm"));
    EXPECT_THROW(Rewrite(g), EInOutError);
}

TEST(VclCommandLine, ParamsCountFromOne) {
    SetCommandLine({"prog", "a.jpg", "Meine", "Bilder.bmp"});
    // The program name is entry 0 and is not counted. Words stay separate even where they belong
    // to one file name with a blank in it.
    EXPECT_EQ(ParamCount(), 3);
    EXPECT_EQ(ParamStr(2), "Meine");
    EXPECT_EQ(ParamStr(4), "");
    EXPECT_FALSE(ParamStr(0).empty());
    // Clears the process-wide arguments for later tests; with no entries the count is 0, not -1.
    SetCommandLine({});
    EXPECT_EQ(ParamCount(), 0);
}
