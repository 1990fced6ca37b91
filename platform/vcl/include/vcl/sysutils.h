// Run-time library: strings, numbers, exceptions, files and folders, dates,
// the command line and text files.
//
// String is UTF-8 text in a std::string. Length, Copy and Pos count
// characters (code points), 1-based as in the original library; UpperCase,
// LowerCase and the *Text comparisons change ASCII letters only.
// Paths use '/'; '\' is accepted where a path is read.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace vcl {

using String = std::string;
using AnsiString = std::string;

// ---- exceptions -------------------------------------------------------------
class Exception : public std::runtime_error {
public:
    explicit Exception(const String& message) : std::runtime_error(message) {}
    String Message() const { return what(); }
};
class EConvertError : public Exception {
public:
    using Exception::Exception;
};
class EInOutError : public Exception {
public:
    EInOutError(const String& message, int error_code) : Exception(message), ErrorCode(error_code) {}
    int ErrorCode;
};
// Raised by the picture readers: unknown extension, damaged data, an empty
// side or a size above the layer's pixel cap.
class EInvalidGraphic : public Exception {
public:
    using Exception::Exception;
};
class ERegistryException : public Exception {
public:
    using Exception::Exception;
};
// Raised by Abort(); the application's error box stays silent for it.
class EAbort : public Exception {
public:
    using Exception::Exception;
};
[[noreturn]] void Abort();

// ---- strings (1-based character positions) -----------------------------------
int Length(const String& s);                            // characters
String Copy(const String& s, int index, int count);     // count characters from index (1-based)
int Pos(const String& sub, const String& s);            // 1-based character index, 0 when absent
String Delete(const String& s, int index, int count);   // s without those characters
String UpperCase(const String& s);                      // ASCII letters only
String LowerCase(const String& s);
String Trim(const String& s);       // blanks and control characters (<= ' ') at both ends
String TrimLeft(const String& s);
String TrimRight(const String& s);
int CompareText(const String& a, const String& b);      // ASCII case ignored; <0, 0, >0
bool SameText(const String& a, const String& b);
// Fixed German collation: case ignored, umlauts sort as their base letter
// (ä as a, ß as ss), ties by byte order. Not the process locale.
int AnsiCompareText(const String& a, const String& b);
String StringReplace(const String& s, const String& from, const String& to, bool all = true,
                     bool ignore_case = false);

// ---- numbers -------------------------------------------------------------------
String IntToStr(std::int64_t value);
// Decimal with optional sign, or hexadecimal after '$' or "0x"; blanks around
// are not allowed. EConvertError with "'<s>' ist kein gültiger Integerwert".
int StrToInt(const String& s);
int StrToIntDef(const String& s, int fallback);
bool TryStrToInt(const String& s, int& out);
String IntToHex(std::int64_t value, int digits);  // upper case, at least `digits` digits
// Nearest integer with halves to even, in long double.
std::int64_t Round(long double value);
std::int64_t Trunc(long double value);

// ---- files and folders -----------------------------------------------------------
bool FileExists(const String& path);       // a regular file (links followed)
bool DirectoryExists(const String& path);  // a folder (links followed)
bool DeleteFile(const String& path);       // regular files only
bool RenameFile(const String& from, const String& to);
bool ForceDirectories(const String& path);
String ExtractFileName(const String& path);  // after the last '/' (or '\')
String ExtractFilePath(const String& path);  // up to and including the last '/' (or '\')
String ExtractFileExt(const String& path);   // from the last '.' of the name, dot kept
String ChangeFileExt(const String& path, const String& ext);
String ExpandFileName(const String& path);   // absolute and cleaned ("." and ".." resolved, no links)
String IncludeTrailingPathDelimiter(const String& path);
String ExcludeTrailingPathDelimiter(const String& path);
String GetCurrentDir();

// File attributes of TSearchRec.
constexpr int faReadOnly = 0x01, faHidden = 0x02, faSysFile = 0x04, faVolumeID = 0x08, faDirectory = 0x10,
              faArchive = 0x20, faAnyFile = 0x3F;

struct TSearchRec {
    String Name;           // as spelt on disk
    std::int64_t Size = 0;
    int Attr = 0;
    std::int64_t Time = 0;  // modification time, seconds since 1970
    // The search itself (the entries still to come).
    std::vector<String> PendingNames;
    std::vector<std::int64_t> PendingSizes, PendingTimes;
    std::vector<int> PendingAttrs;
    std::size_t Next = 0;
};
// Windows wildcards in the last component ('*', '?', case ignored); entries in
// case-insensitive name order, "." and ".." left out. An entry is returned
// when it has no attribute outside `attr` besides read-only and archive
// (faAnyFile returns all, hidden ones included). 0 on success, else an error
// code (18: no more files).
int FindFirst(const String& pattern, int attr, TSearchRec& rec);
int FindNext(TSearchRec& rec);
void FindClose(TSearchRec& rec);

// Modification time of a file (seconds since 1970), -1 when it does not exist.
std::int64_t FileAge(const String& path);

// ---- dates ----------------------------------------------------------------------------
// Days since 1899-12-30, fraction = time of day (local time).
using TDateTime = double;
extern String ShortDateFormat;  // "dd.mm.yyyy" by default
extern String ShortTimeFormat;  // "hh:mm" by default
TDateTime Now();                              // through the layer's clock
TDateTime FileDateToDateTime(std::int64_t seconds_since_1970);  // to local time
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int min, int sec, int msec);
void DecodeDate(TDateTime t, int& year, int& month, int& day);
void DecodeTime(TDateTime t, int& hour, int& min, int& sec, int& msec);
// d dd m mm yy yyyy h hh n nn s ss, "c" (short date + " " + short time),
// "ddddd" (short date), "t" (short time); "m"/"mm" right after an hour is
// minutes; text in "..." or '...' is literal.
String FormatDateTime(const String& format, TDateTime t);
String DateToStr(TDateTime t);
String TimeToStr(TDateTime t);

// ---- command line --------------------------------------------------------------------
// Set once by TApplication::Initialize(argc, argv) (tests may set them).
void SetCommandLine(const std::vector<String>& args);  // args[0] is the program
int ParamCount();
String ParamStr(int index);  // 0: the program's path; "" beyond ParamCount

// ---- text files --------------------------------------------------------------------------
// Rewrite starts a new file; the text goes to a temporary file beside the
// target when CloseFile runs and is renamed over it, so a failed write leaves
// the old file. New files get 0666 less the umask. Failures raise EInOutError.
class TextFile {
public:
    TextFile() = default;
    ~TextFile();  // an unclosed file is discarded, its target untouched
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;

private:
    friend void AssignFile(TextFile&, const String&);
    friend void Rewrite(TextFile&);
    friend void Write(TextFile&, const String&);
    friend void Writeln(TextFile&, const String&);
    friend void CloseFile(TextFile&);
    String path_;
    String buffer_;
    bool open_ = false;
};
void AssignFile(TextFile& f, const String& path);
// EInOutError when the target is a folder or another non-file, or its folder
// cannot be written.
void Rewrite(TextFile& f);
void Write(TextFile& f, const String& text);    // bytes as given
void Writeln(TextFile& f, const String& line = String());  // line + CR LF
void CloseFile(TextFile& f);  // writes; EInOutError on failure (no temporary file left)

}  // namespace vcl
