// TEditSearch and TEditFile.
#include "owl/editfile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string_view>
#include <vector>

#include "owl/applicat.h"
#include "owl/dialog.h"
#include "owl/framewin.h"
#include "win32/files.h"
#include "win32/program_texts.h"
#include "win32/unicode.h"
#include "window/internal.h"

namespace {

// The name of a text that has none yet.
const char* untitled() { return win32::own_text("untitled", "Unbenannt"); }

constexpr const char* kByteOrderMark = "\xEF\xBB\xBF";
constexpr const char* kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// ---- Windows-1252 for files that are not UTF-8 ------------------------------------------------------
// The five bytes Windows-1252 leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) stand for the C1 code
// points of the same value, so they come back as the bytes they were.
const char16_t kHigh1252[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
                                0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                                0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

std::string from_1252(const std::string& s) {
    std::string out;
    for (char ch : s) {
        unsigned char c = static_cast<unsigned char>(ch);
        win32::append_utf8(out, c >= 0x80 && c < 0xA0 ? kHigh1252[c - 0x80] : c);
    }
    return out;
}

std::string to_1252(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size();) {
        const char32_t u = owl_internal::next_utf8(s, i);
        if (u < 0x80 || (u >= 0xA0 && u < 0x100) || (u < 0xA0 && kHigh1252[u - 0x80] == u)) {
            out += static_cast<char>(u);
            continue;
        }
        char r = '?';
        for (int k = 0; k < 32; ++k)
            if (kHigh1252[k] == u) r = static_cast<char>(0x80 + k);
        out += r;
    }
    return out;
}

// ---- the codes a text is read and written in ---------------------------------------------------------
using TextCode = TEditFile::TTextCode;

bool is_wide(TextCode code) {
    return code == TextCode::Utf16Le || code == TextCode::Utf16Be || code == TextCode::Utf32Le ||
           code == TextCode::Utf32Be;
}
win32::WideCode wide_code(TextCode code) {
    switch (code) {
    case TextCode::Utf16Be: return win32::WideCode::Utf16Be;
    case TextCode::Utf32Le: return win32::WideCode::Utf32Le;
    case TextCode::Utf32Be: return win32::WideCode::Utf32Be;
    default: return win32::WideCode::Utf16Le;
    }
}
TextCode text_code(win32::WideCode code) {
    switch (code) {
    case win32::WideCode::Utf16Be: return TextCode::Utf16Be;
    case win32::WideCode::Utf32Le: return TextCode::Utf32Le;
    case win32::WideCode::Utf32Be: return TextCode::Utf32Be;
    default: return TextCode::Utf16Le;
    }
}

// The text the control shows for a file's bytes (UTF-8, a NUL as the
// replacement character) and the code the bytes are in; false when what it
// shows is not all the bytes say.
bool decode(const std::string& bytes, TextCode& code, std::string& text) {
    bool whole = true;
    win32::WideCode wide{};
    std::size_t mark = 0;
    if (win32::wide_mark(bytes, wide, mark)) {
        whole = win32::wide_to_utf8(std::string_view(bytes).substr(mark), wide, text);
        // FF FE 00 00 is also UTF-16's mark before a NUL: of the two, the
        // reading with fewer characters that are none.
        std::string other;
        if (!whole && wide == win32::WideCode::Utf32Le) {
            win32::wide_to_utf8(std::string_view(bytes).substr(2), win32::WideCode::Utf16Le, other);
            auto flaws = [](const std::string& t) {
                std::size_t n = static_cast<std::size_t>(std::count(t.begin(), t.end(), '\0'));
                for (std::size_t at = t.find(kReplacement); at != std::string::npos; at = t.find(kReplacement, at + 1)) ++n;
                return n;
            };
            if (flaws(other) <= flaws(text)) wide = win32::WideCode::Utf16Le, text = std::move(other);
        }
        code = text_code(wide);
    } else if (win32::valid_utf8(bytes)) {
        const bool marked = bytes.compare(0, 3, kByteOrderMark) == 0;
        code = marked ? TextCode::Utf8Mark : TextCode::Utf8;
        text = bytes.substr(marked ? 3 : 0);
    } else {
        code = TextCode::Windows1252;
        text = from_1252(bytes);
    }
    if (text.find('\0') == std::string::npos) return whole;
    std::string shown;
    shown.reserve(text.size() + 16);
    for (char c : text)
        if (c) shown += c;
        else shown += kReplacement;
    text = std::move(shown);
    return false;
}

std::string encode(const std::string& text, TextCode code) {
    if (code == TextCode::Utf8Mark) return kByteOrderMark + text;
    if (code == TextCode::Windows1252) return to_1252(text);
    if (!is_wide(code)) return text;
    return win32::wide_mark_bytes(wide_code(code)) + win32::utf8_to_wide(text, wide_code(code));
}

// CR LF, LF and a lone CR each end a line; every line end comes out as `end`.
std::string lines_ending(const std::string& text, const std::string& end) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
            out += end;
        } else if (text[i] == '\n') {
            out += end;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The line end a text comes with: that of its first line; CR LF when it has none.
std::string first_line_end(const std::string& text) {
    const std::size_t i = text.find_first_of("\r\n");
    if (i == std::string::npos) return "\r\n";
    if (text[i] == '\n') return "\n";
    return i + 1 < text.size() && text[i + 1] == '\n' ? "\r\n" : "\r";
}

// A text cut into its lines, each with its own end (CR LF, LF or a lone CR);
// the last line has none.
struct Lines {
    std::vector<std::string_view> text;
    std::vector<const char*> ends;
};
Lines lines_of(const std::string& s) {
    Lines out;
    std::size_t start = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\r' && s[i] != '\n') continue;
        const bool crlf = s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n';
        out.text.emplace_back(s.data() + start, i - start);
        out.ends.push_back(crlf ? "\r\n" : s[i] == '\r' ? "\r" : "\n");
        if (crlf) ++i;
        start = i + 1;
    }
    out.text.emplace_back(s.data() + start, s.size() - start);
    out.ends.push_back("");
    return out;
}

// The lines that stayed as they were between was[wb, we) and now[nb, ne):
// pairs of their places, in order, of as many lines as can be kept (a
// shortest edit). Empty when the edit changes more lines than are looked
// through; its lines are then taken by place.
std::vector<std::pair<std::size_t, std::size_t>> kept_lines(const Lines& was, std::size_t wb, std::size_t we,
                                                            const Lines& now, std::size_t nb, std::size_t ne) {
    constexpr long kMostEdited = 1000;     // changed lines looked through
    constexpr long kMostSteps = 50000000;  // lines compared
    const long n = static_cast<long>(we - wb), m = static_cast<long>(ne - nb);
    if (n == 0 || m == 0) return {};
    const long most = std::min(n + m, kMostEdited);
    auto same = [&](long x, long y) {
        return was.text[wb + static_cast<std::size_t>(x)] == now.text[nb + static_cast<std::size_t>(y)];
    };
    // v[k + off]: the furthest line of `was` reached on diagonal k (x - y);
    // kept as it stood before each round, to walk back.
    const long off = most + 1;
    std::vector<long> v(static_cast<std::size_t>(2 * most + 3), 0);
    std::vector<std::vector<long>> trace;
    auto down = [&](const std::vector<long>& at, long d, long k) {
        return k == -d || (k != d && at[static_cast<std::size_t>(k - 1 + off)] < at[static_cast<std::size_t>(k + 1 + off)]);
    };
    long steps = 0, edits = -1;
    for (long d = 0; d <= most && edits < 0; ++d) {
        trace.push_back(v);
        for (long k = -d; k <= d; k += 2) {
            long x = down(v, d, k) ? v[static_cast<std::size_t>(k + 1 + off)] : v[static_cast<std::size_t>(k - 1 + off)] + 1;
            long y = x - k;
            while (x < n && y < m && same(x, y)) ++x, ++y, ++steps;
            v[static_cast<std::size_t>(k + off)] = x;
            if (x >= n && y >= m) {
                edits = d;
                break;
            }
        }
        if ((steps += d) > kMostSteps) return {};
    }
    std::vector<std::pair<std::size_t, std::size_t>> pairs;
    if (edits < 0) return pairs;
    auto keep = [&](long x, long y) {
        pairs.emplace_back(wb + static_cast<std::size_t>(x), nb + static_cast<std::size_t>(y));
    };
    long x = n, y = m;
    for (long d = edits; d > 0; --d) {
        const std::vector<long>& before = trace[static_cast<std::size_t>(d)];
        const long k = x - y;
        const bool fromAbove = down(before, d, k);
        const long pk = fromAbove ? k + 1 : k - 1;
        const long px = before[static_cast<std::size_t>(pk + off)];
        // This round's run of equal lines began one step past (px, px - pk).
        const long sx = fromAbove ? px : px + 1;
        while (x > sx && y > sx - k) --x, --y, keep(x, y);
        x = px;
        y = px - pk;
    }
    while (x > 0 && y > 0) --x, --y, keep(x, y);
    std::reverse(pairs.begin(), pairs.end());
    return pairs;
}

// The line ends of `now`, an edit of `was` whose lines ended with
// `was_ends` (one for each line of `was`): every line the edit left as it
// was keeps its own, wherever it now stands; of the edited ones, each takes
// the end of the line it stands for, a line split in two gives both parts
// its end, lines joined keep the last one's, and a line put in between takes
// the end of the line above (of the line below at the top). A line that
// needs an end where none is known gets `fallback`.
std::vector<const char*> ends_after_edit(const Lines& was, const std::vector<const char*>& was_ends, const Lines& now,
                                         const char* fallback) {
    const std::size_t n = was.text.size(), m = now.text.size();
    // Only the last lines of both have no end: a prefix stops before them.
    std::size_t p = 0;
    while (p + 1 < std::min(n, m) && was.text[p] == now.text[p]) ++p;
    std::size_t s = 0;
    while (s < std::min(n, m) - p && was.text[n - 1 - s] == now.text[m - 1 - s]) ++s;
    std::vector<const char*> ends(m, "");
    auto put = [&](std::size_t line, const char* end) { ends[line] = line + 1 == m ? "" : *end ? end : fallback; };
    for (std::size_t i = 0; i < p; ++i) ends[i] = was_ends[i];
    for (std::size_t i = 0; i < s; ++i) ends[m - 1 - i] = was_ends[n - 1 - i];
    // Between the lines kept lie runs of edited ones: was[w, w + k) became now[c, c + j).
    std::vector<std::pair<std::size_t, std::size_t>> kept = kept_lines(was, p, n - s, now, p, m - s);
    kept.emplace_back(n - s, m - s);
    std::size_t w = p, c = p;
    for (const auto& [wi, ni] : kept) {
        const std::size_t k = wi - w, j = ni - c;
        for (std::size_t i = 0; i < j; ++i)
            put(c + i, k == 0       ? was_ends[w > 0 ? w - 1 : 0]
                       : i + 1 == j ? was_ends[w + k - 1]
                                    : was_ends[w + std::min(i, k - 1)]);
        if (ni < m - s) put(ni, was_ends[wi]);
        w = wi + 1;
        c = ni + 1;
    }
    return ends;
}

std::string format(const char* pattern, const char* name) {
    std::vector<char> buf(std::strlen(pattern) + std::strlen(name) + 1);
    std::snprintf(buf.data(), buf.size(), pattern, name);
    return buf.data();
}

HMODULE dialog_module() {
    static HMODULE m = [] {
        HMODULE mod = win32::register_module("owl.dialogs");
        win32::DialogTemplate find;
        find.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
        find.cx = 220;
        find.cy = 70;
        find.caption = "Suchen";
        find.items = {{"STATIC", "Suchen &nach:", -1, 6, 8, 50, 10, 0, 0},
                      {"EDIT", "", TEditSearch::IDC_FINDWHAT, 60, 6, 100, 12, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 0},
                      {"BUTTON", "Nur ganzes &Wort", TEditSearch::IDC_WHOLEWORD, 6, 26, 90, 12, BS_AUTOCHECKBOX, 0},
                      {"BUTTON", "&Groß-/Kleinschreibung", TEditSearch::IDC_MATCHCASE, 6, 42, 100, 12, BS_AUTOCHECKBOX, 0},
                      {"BUTTON", "&Weitersuchen", IDOK, 166, 6, 50, 14, BS_DEFPUSHBUTTON, 0},
                      {"BUTTON", "Abbrechen", IDCANCEL, 166, 24, 50, 14, BS_PUSHBUTTON, 0}};
        win32::register_dialog(mod, 1, find);
        win32::DialogTemplate replace = find;
        replace.caption = "Ersetzen";
        replace.cy = 90;
        replace.items = {{"STATIC", "Suchen &nach:", -1, 6, 8, 50, 10, 0, 0},
                         {"EDIT", "", TEditSearch::IDC_FINDWHAT, 60, 6, 100, 12, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 0},
                         {"STATIC", "Ersetzen &durch:", -1, 6, 24, 50, 10, 0, 0},
                         {"EDIT", "", TEditSearch::IDC_REPLACEWITH, 60, 22, 100, 12, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 0},
                         {"BUTTON", "Nur ganzes &Wort", TEditSearch::IDC_WHOLEWORD, 6, 44, 90, 12, BS_AUTOCHECKBOX, 0},
                         {"BUTTON", "&Groß-/Kleinschreibung", TEditSearch::IDC_MATCHCASE, 6, 60, 100, 12, BS_AUTOCHECKBOX, 0},
                         {"BUTTON", "&Ersetzen", IDOK, 166, 6, 50, 14, BS_DEFPUSHBUTTON, 0},
                         {"BUTTON", "&Alle ersetzen", TEditSearch::IDC_REPLACEALL, 166, 24, 50, 14, BS_PUSHBUTTON, 0},
                         {"BUTTON", "Abbrechen", IDCANCEL, 166, 42, 50, 14, BS_PUSHBUTTON, 0}};
        win32::register_dialog(mod, 2, replace);
        return mod;
    }();
    return m;
}

// The find/replace dialog: fills the search data when confirmed.
class TSearchDialog : public TDialog {
public:
    TSearchDialog(TWindow* parent, bool replace, TFindReplaceDialog::TData& data, TModule& module)
        : TDialog(parent, replace ? 2 : 1, &module), Replace(replace), Data(data) {}
    void SetupWindow() override {
        TDialog::SetupWindow();
        SetDlgItemText(TEditSearch::IDC_FINDWHAT, Data.FindWhat.c_str());
        if (Replace) SetDlgItemText(TEditSearch::IDC_REPLACEWITH, Data.ReplaceWith.c_str());
        CheckDlgButton(TEditSearch::IDC_MATCHCASE, (Data.Flags & FR_MATCHCASE) ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(TEditSearch::IDC_WHOLEWORD, (Data.Flags & FR_WHOLEWORD) ? BST_CHECKED : BST_UNCHECKED);
    }
    void Take(uint32 extra) {
        char buf[1024];
        GetDlgItemText(TEditSearch::IDC_FINDWHAT, buf, sizeof buf);
        Data.FindWhat = buf;
        if (Replace) {
            GetDlgItemText(TEditSearch::IDC_REPLACEWITH, buf, sizeof buf);
            Data.ReplaceWith = buf;
        }
        Data.Flags &= ~(FR_MATCHCASE | FR_WHOLEWORD | FR_REPLACE | FR_REPLACEALL | FR_FINDNEXT);
        if (IsDlgButtonChecked(TEditSearch::IDC_MATCHCASE)) Data.Flags |= FR_MATCHCASE;
        if (IsDlgButtonChecked(TEditSearch::IDC_WHOLEWORD)) Data.Flags |= FR_WHOLEWORD;
        Data.Flags |= FR_DOWN | extra;
    }
    void CmOkSearch() {
        Take(Replace ? FR_REPLACE : FR_FINDNEXT);
        CloseWindow(IDOK);
    }
    void CmReplaceAll() {
        Take(FR_REPLACEALL);
        CloseWindow(IDOK);
    }
    bool Replace;
    TFindReplaceDialog::TData& Data;
    DECLARE_RESPONSE_TABLE(TSearchDialog);
};

DEFINE_RESPONSE_TABLE1(TSearchDialog, TDialog)
    EV_BN_CLICKED(IDOK, CmOkSearch),
    EV_BN_CLICKED(TEditSearch::IDC_REPLACEALL, CmReplaceAll),
END_RESPONSE_TABLE;

}  // namespace

TFindReplaceDialog::TData::TData(uint32 flags, int buffSize) : Flags(flags | FR_DOWN), BuffSize(buffSize) {}

// ---- TEditSearch -----------------------------------------------------------------------------------
TEditSearch::TEditSearch(TWindow* parent, int id, const char* text, int x, int y, int w, int h, TModule* module)
    : TEdit(parent, id, text, x, y, w, h, 0, true, module) {}

bool TEditSearch::RunDialog(bool replace) {
    static TModule module("owl.dialogs", dialog_module());
    TSearchDialog dlg(this, replace, SearchData, module);
    return dlg.Execute() == IDOK && IsAlive(this);
}

void TEditSearch::CmEditFind() {
    if (RunDialog(false)) DoSearch();
}

void TEditSearch::CmEditReplace() {
    if (RunDialog(true)) DoSearch();
}

void TEditSearch::CmEditFindNext() {
    if (SearchData.FindWhat.empty()) {
        CmEditFind();
        return;
    }
    SearchData.Flags &= ~(FR_REPLACE | FR_REPLACEALL);
    DoSearch();
}

void TEditSearch::CeEditFindNext(TCommandEnabler& ce) { ce.Enable(!SearchData.FindWhat.empty()); }

bool TEditSearch::DoSearch() {
    const char* what = SearchData.FindWhat.c_str();
    if (!*what) return false;
    // A text that may not be changed is searched only.
    const uint32 flags =
        (GetStyle() & ES_READONLY) ? SearchData.Flags & ~(FR_REPLACE | FR_REPLACEALL) : SearchData.Flags;
    const bool matchCase = flags & FR_MATCHCASE, whole = flags & FR_WHOLEWORD;
    const bool up = !(flags & FR_DOWN);
    int count = 0;
    if (flags & FR_REPLACEALL) {
        int pos = 0;
        for (;;) {
            int at = Search(pos, what, matchCase, whole, false);
            if (at < 0) break;
            SetSelection(at, at + TextLength(what));
            Insert(SearchData.ReplaceWith.c_str());
            pos = at + TextLength(SearchData.ReplaceWith.c_str());
            ++count;
        }
    } else {
        int s, e;
        GetSelection(s, e);
        if ((flags & FR_REPLACE) && e > s) {
            // A selection equal to the text is replaced before searching on.
            if (Search(s, what, matchCase, whole, false) == s && e - s == TextLength(what)) {
                Insert(SearchData.ReplaceWith.c_str());
                GetSelection(s, e);
                ++count;
            }
        }
        int at = Search(up ? s : e, what, matchCase, whole, up);
        if (at >= 0) {
            SetSelection(at, at + TextLength(what));
            return true;
        }
    }
    if (count > 0) return true;
    MessageBox(format("\"%s\" wurde nicht gefunden.", what).c_str(), nullptr, MB_OK | MB_ICONINFORMATION);
    return false;
}

DEFINE_RESPONSE_TABLE1(TEditSearch, TEdit)
    EV_COMMAND(CM_EDITFIND, CmEditFind),
    EV_COMMAND(CM_EDITREPLACE, CmEditReplace),
    EV_COMMAND(CM_EDITFINDNEXT, CmEditFindNext),
    EV_COMMAND_ENABLE(CM_EDITFINDNEXT, CeEditFindNext),
    EV_COMMAND(CM_EDITUNDO, CmEditUndo),
    EV_COMMAND(CM_EDITCUT, CmEditCut),
    EV_COMMAND(CM_EDITCOPY, CmEditCopy),
    EV_COMMAND(CM_EDITPASTE, CmEditPaste),
    EV_COMMAND(CM_EDITCLEAR, CmEditClear),
END_RESPONSE_TABLE;

// ---- TEditFile --------------------------------------------------------------------------------------
TEditFile::TEditFile(TWindow* parent, int id, const char* text, int x, int y, int w, int h, const char* fileName,
                     TModule* module)
    : TEditSearch(parent, id, text, x, y, w, h, module),
      FileData(OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_OVERWRITEPROMPT, "Alle Dateien (*.*)|*.*|") {
    Attr.Style &= ~WS_BORDER;
    if (fileName) SetFileName(fileName);
}

TEditFile::~TEditFile() { delete[] FileName; }

void TEditFile::SetupWindow() {
    TEditSearch::SetupWindow();
    if (!IsAlive(this)) return;
    SetFileName(FileName);
    if (FileName && !Read()) {
        if (!IsAlive(this)) return;
        SetFileName(nullptr);
    }
}

void TEditFile::SetFileName(const char* fileName) {
    if (fileName != FileName) {
        char* copy = nullptr;
        if (fileName) {
            std::size_t n = std::strlen(fileName) + 1;
            copy = new char[n];
            std::memcpy(copy, fileName, n);
        }
        delete[] FileName;
        FileName = copy;
    }
    const char* caption = FileName ? FileName : untitled();
    if (auto* frame = dynamic_cast<TFrameWindow*>(Parent)) frame->SetCaption(caption);
}

bool TEditFile::Read(const char* fileName) {
    const char* name = fileName ? fileName : FileName;
    if (!name) return false;
    // A regular file only (a FIFO or device is never waited on), and only
    // one that the control can hold: its size is looked at before it is read.
    std::string bytes;
    std::uint64_t size = 0;
    if (!win32::read_regular_file(name, bytes, 0, &size) || (size <= kMaxText && !win32::read_regular_file(name, bytes))) {
        MessageBox(format("Datei %s kann nicht von Diskette/Festplatte gelesen werden.", name).c_str(), nullptr,
                   MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    if (size > kMaxText) {
        const std::string most = " (höchstens " + std::to_string(kMaxText >> 20) + " MB).";
        MessageBox((format("Datei %s ist zu groß für den Editor", name) + most).c_str(), nullptr,
                   MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    std::string text;
    const bool shown = decode(bytes, Code, text);
    LineEnd = first_line_end(text);
    // The control takes CR LF line ends; each line's own is kept beside it.
    Ends = lines_of(text).ends;
    ::SetWindowText(HWindow, lines_ending(text, "\r\n").c_str());
    Shown = GetTextString();
    ClearModify();
    // A text the control cannot give back byte for byte is only shown, and
    // written as it was read.
    std::vector<const char*> ends;
    const bool was = KeptAsRead;
    KeptAsRead = !shown || FileBytes(Shown, ends) != bytes;
    ReadBytes = KeptAsRead ? std::move(bytes) : std::string();
    if (KeptAsRead || was) SetReadOnly(KeptAsRead);
    if (KeptAsRead)
        MessageBox(format("Datei %s enthält Bytes, die der Editor nicht als Text zeigen kann (etwa Nullbytes).\n\n"
                          "Sie wird schreibgeschützt geöffnet und nur unverändert gespeichert.",
                          name)
                       .c_str(),
                   nullptr, MB_OK | MB_ICONEXCLAMATION);
    return true;
}

void TEditFile::ReplaceWith(const char* fileName) {
    if (Read(fileName)) SetFileName(fileName);
}

std::string TEditFile::FileBytes(const std::string& text, std::vector<const char*>& ends) const {
    const Lines now = lines_of(text);
    const Lines was = lines_of(Shown);
    const char* fallback = LineEnd == "\n" ? "\n" : LineEnd == "\r" ? "\r" : "\r\n";
    // A control that did not keep the lines as read: every line gets the text's end.
    std::vector<const char*> wasEnds = Ends;
    if (wasEnds.size() != was.text.size()) wasEnds.assign(was.text.size(), fallback), wasEnds.back() = "";
    ends = ends_after_edit(was, wasEnds, now, fallback);
    std::string out;
    out.reserve(text.size() + 3);
    for (std::size_t i = 0; i < now.text.size(); ++i) out.append(now.text[i]).append(ends[i]);
    return encode(out, Code);
}

bool TEditFile::Write(const char* fileName) {
    const char* name = fileName ? fileName : FileName;
    if (!name) return false;
    const std::string text = GetTextString();
    std::vector<const char*> ends;
    const std::string out = KeptAsRead ? ReadBytes : FileBytes(text, ends);
    // A temporary file beside the target replaces it only when complete; a
    // new file gets the usual mode, an existing one keeps its own.
    if (!win32::replace_file(name, out)) {
        MessageBox(format("Datei %s kann nicht auf Diskette/Festplatte geschrieben werden.", name).c_str(), nullptr,
                   MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    // What was saved is what the next save starts from.
    if (!KeptAsRead) {
        Shown = text;
        Ends = ends;
    }
    ClearModify();
    return true;
}

bool TEditFile::Save() {
    if (!IsModified()) return true;
    if (!FileName) return SaveAs();
    return Write();
}

bool TEditFile::SaveAs() {
    if (FileName) std::snprintf(FileData.FileName, static_cast<std::size_t>(FileData.MaxPath), "%s", FileName);
    else FileData.FileName[0] = 0;
    if (TFileSaveDialog(this, FileData).Execute() != IDOK) return false;
    if (!IsAlive(this)) return false;
    if (!Write(FileData.FileName)) return false;
    SetFileName(FileData.FileName);
    return true;
}

void TEditFile::NewFile() {
    if (!CanClear()) return;
    ::SetWindowText(HWindow, "");
    if (KeptAsRead) SetReadOnly(false);
    KeptAsRead = false;
    ReadBytes.clear();
    LineEnd = "\r\n";
    Code = TTextCode::Utf8;
    Shown.clear();
    Ends.assign(1, "");
    ClearModify();
    SetFileName(nullptr);
}

void TEditFile::Open() {
    if (!CanClear()) return;
    FileData.FileName[0] = 0;
    if (TFileOpenDialog(this, FileData).Execute() == IDOK && IsAlive(this)) ReplaceWith(FileData.FileName);
}

bool TEditFile::CanClear() {
    if (!HWindow || !IsModified()) return true;
    std::string text =
        format("Der Text in der Datei %s wurde geändert.\n\nSpeichern vor Schließen des Fensters?", FileName ? FileName : untitled());
    int r = MessageBox(text.c_str(), nullptr, MB_YESNOCANCEL | MB_ICONQUESTION);
    if (r == IDYES) return Save();
    return r != IDCANCEL;
}

bool TEditFile::CanClose() { return TEditSearch::CanClose() && CanClear(); }

// New and Open are the program's: an editor with the focus does not take them.
DEFINE_RESPONSE_TABLE1(TEditFile, TEditSearch)
    EV_COMMAND(CM_FILESAVE, CmFileSave),
    EV_COMMAND(CM_FILESAVEAS, CmFileSaveAs),
    EV_COMMAND_ENABLE(CM_FILESAVE, CeFileSave),
END_RESPONSE_TABLE;
