/*
 * Opens, registers and closes the windows inside the main window. OpenFile sorts a path by kind
 * and extension; a picture then goes through ReadPictureFile and ToTrueColor to
 * FinishPictureWindow, which fills a registry entry, creates and sizes the window and links the
 * entry into WindowList. Several windows may show one picture, so ReleasePictureWindow deletes it
 * when the last of them leaves the list, and MayClosePicture asks about unsaved changes on the
 * same terms. CommandLineOpen and BatchOpen choose between view and editing windows, so they must
 * be set before a file is opened.
 */
#include "mdiclient.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app.h"
#include "bzip.h"
#include "catalogue_strip.h"
#include "catalogue_window.h"
#include "dialoge/cmids.h"
#include "editor.h"
#include "editwindow.h"
#include "filesearch.h"
#include "limnery_resources.h"
#include "nviewlib.h"
#include "ostrel/ostrel.h"
#include "owl/clipboar.h"
#include "owl/dc.h"
#include "owl/gdiobjec.h"
#include "owl/opensave.h"
#include "owl/wcursor.h"
#include "panel.h"
#include "printing.h"
#include "registry.h"
#include "save.h"
#include "viewwindow.h"
#include "win32/dialog.h"
#include "win32/files.h"

namespace limnery {

ToTrueColorFn ToTrueColor = &to_true_color;
HPALETTE HalftonePalette = nullptr;

const char* const kOpenFilter =
    "Alles (*.jpg;*.jif;*.bmp;*.bz2;*.rle;*.dib;*.tga;*.cts;*.job;*.txt;*.pcx"
    "|*.jpg;*.jif;*.bmp;*.bz2;*.rle;*.dib;*.tga;*.cts;*.job;*.txt;*.pcx;"
    "|Bitmap (*.bmp; *.dib)|*.bmp; *.dib"
    "|BZ2 (*.bz2)|*.bz2"
    "|JPEG, JIF (*.jpg; *.jif)|*.jpg; *.jif"
    "|Jobs, Text (*.job; *.txt)|*.job; *.txt"
    "|Vorschau (*.cts)|*.cts"
    "|PCX (*.pcx)|*.pcx"
    "|RLE, TGA (*.rle; *.tga)|*.rle; *.tga";

// A positive z doubles the length z times, a negative one halves it and rounds down: 300 becomes
// 1200 at z = 2 and 150 at z = -1. The shift stops at 30 because shifting a 32-bit int by its full
// width is undefined.
int ShiftByZoom(int length, int z) {
    if (z > 0) return length << (z > 30 ? 30 : z);
    if (z < 0) return length >> (-z > 30 ? 30 : -z);
    return length;
}

TDib* HalvedCopy(TDib* picture, int n, int* tried) {
    // Cleared before the early returns, so the caller reads 0 when no halving was tried.
    if (tried) *tried = 0;
    if (!picture) return nullptr;
    if (n <= 0) return copy_dib(picture);
    return small_dib_mix_times(picture, n, tried);
}

// Halves both sides together, which keeps the shape, until the width fits the screen less 16 and
// the height fits it less 36. On a 1920 x 1080 screen 4000 x 3000 becomes 2000 x 1500 and then
// 1000 x 750. A side that ends below 8 is raised to 8, so a very thin picture loses its exact
// shape.
TSize FitToScreen(int w, int h, int sw, int sh) {
    while (w > sw - 16 && w > 8) w >>= 1, h >>= 1;
    while (h > sh - 36 && h > 8) w >>= 1, h >>= 1;
    return TSize(w < 8 ? 8 : w, h < 8 ? 8 : h);
}

namespace {

// However small its picture, a picture window stays usable: an editing
// window's client keeps room for its whole tool strip, and a captioned
// window is as wide as the system's smallest track size (the caption's
// close box and a short title).
int MinimumClientWidth(const TWindow* window) {
    const auto* edit = dynamic_cast<const TBildMdiChild*>(window);
    return edit && (edit->Params.PanelFlags & 1) ? TBildDialog::StripWidth() : 0;
}

// The part of an editing window's client above its view: the tool strip and
// the text box of the text modes.
int ReservedHeight(const TWindow* window) {
    const auto* edit = dynamic_cast<const TBildMdiChild*>(window);
    if (!edit) return 0;
    // With the strip shown and EditMode 4 or 8 this gives 26 + 100 = 126; with the strip alone,
    // 26.
    return (edit->Params.PanelFlags & 1 ? 26 : 0) + (edit->Params.EditMode == 4 || edit->Params.EditMode == 8 ? 100 : 0);
}

// However long and thin its picture, a view keeps this much each way (or
// the picture's own size when that is less) after the halving: in an
// editing window, whose panel works on it, and wherever it is zoomed, where
// it would otherwise be a sliver between its scroll bars. A stretched
// view-only window keeps its picture's shape.
constexpr int kMinView = 100;

bool KeepsUsableView(const TWindow* window) {
    if (dynamic_cast<const TBildMdiChild*>(window)) return true;
    const auto* view = dynamic_cast<const TPicMdiChild*>(window);
    return view && !view->Params.ViewFlag;
}

// The outer size of a picture window whose client area would show `size`
// (the view and the parts above it), with a frame that adds `frame`: halved
// to the screen, the view kept usable, and never larger than `room`, the
// MDI client's area.
TSize OuterSize(TSize size, TSize frame, const TWindow* window, DWORD style, TSize room) {
    const win32::ScreenInfo screen = win32::screen_info();
    TSize client = FitToScreen(size.cx, size.cy, screen.width, screen.height);
    if (KeepsUsableView(window)) {
        // The halving above also shrinks the parts over the view, which do not scale, so they are
        // added back here. A 3000 x 40 picture below a 26 high strip comes in as 3000 x 66 and is
        // halved to 1500 x 33 on a 1920 wide screen; the height is then raised to 26 + 40 = 66.
        const int reserved = std::min<int>(ReservedHeight(window), size.cy);
        client.cx = std::max<int>(client.cx, std::min<int>(size.cx, kMinView));
        client.cy = std::max<int>(client.cy, reserved + std::min<int>(size.cy - reserved, kMinView));
    }
    int w = std::max<int>(client.cx, MinimumClientWidth(window)) + frame.cx;
    if ((style & WS_CAPTION) == WS_CAPTION) w = std::max(w, ::GetSystemMetrics(SM_CXMINTRACK));
    int h = client.cy + frame.cy;
    // A room of 0 means no limit. The limit comes last, so it wins over the minimum sizes above.
    if (room.cx > 0) w = std::min<int>(w, room.cx);
    if (room.cy > 0) h = std::min<int>(h, room.cy);
    return TSize(w, h);
}

}  // namespace

TFont* NewSystemFont() { return new TFont("System", 20, 8, 0, 0, 400, DEFAULT_PITCH | FF_DONTCARE, 0, 0, 0, 1); }

void FreshSettings(ParamInits& p, bool editWindow, bool batchOpen) {
    p.EditMode = 1;
    // An editing window starts with ViewFlag 0; a view window gets 1 in batch mode and 0
    // otherwise.
    p.ViewFlag = editWindow ? 0 : (batchOpen ? 1 : 0);
    p.ColourSystem = 0;
    p.ComponentMask = 7;
    p.PanelFlags = editWindow ? 1 : 0;
    p.ToolIndex = 1;
    p.PenWidth = 1;
    p.PointCount = 4;
    p.ZoomShift = 0;
    p.Colour = 0;
    p.TextAngle = 0;
    p.LogicMode = 0;
    p.Changed = 1;
    p.FunctionStrength = 20;
    p.FunctionNumber = 70;
    p.TransferTool = 1;
    // The record owns its font, so the old one is deleted before it is replaced. Font must
    // therefore be null or a live font on entry.
    delete p.Font;
    p.Font = NewSystemFont();
}

// Takes over another window's settings with a font of its own. The two records must be different
// ones, because the font of p is deleted before the font of s is read.
void CopySettings(ParamInits& p, const ParamInits& s, bool editWindow) {
    p.EditMode = s.EditMode;
    p.ViewFlag = s.ViewFlag;
    p.ColourSystem = s.ColourSystem;
    p.ComponentMask = s.ComponentMask;
    // Bit 2 of the flags is dropped for an editing window, and a view window gets no flags at all.
    p.PanelFlags = editWindow ? (s.PanelFlags & ~2) : 0;
    p.ToolIndex = s.ToolIndex;
    p.PenWidth = s.PenWidth;
    p.PointCount = s.PointCount;
    p.ZoomShift = s.ZoomShift;
    p.Colour = s.Colour;
    p.TextAngle = s.TextAngle;
    p.LogicMode = s.LogicMode;
    p.Changed = s.Changed;
    p.FunctionStrength = s.FunctionStrength;
    p.FunctionNumber = s.FunctionNumber;
    p.TransferTool = s.TransferTool;
    delete p.Font;
    p.Font = nullptr;
    LOGFONT lf{};
    // The font is rebuilt from its description, not shared, since each record deletes its own.
    // Without a font, or when its description cannot be read, the system font steps in.
    if (s.Font && s.Font->GetObject(lf)) p.Font = new TFont(&lf);
    else p.Font = NewSystemFont();
}

// Reads nine 32-bit numbers, lowest byte first, of which the last five are used. Fewer than 36
// bytes return false and leave the set untouched.
bool ReadLimneryOpt(const std::string& bytes, SDruckSet& set) {
    if (bytes.size() < 36) return false;
    int v[9];
    for (int i = 0; i < 9; ++i) {
        std::uint32_t x = 0;
        // Each byte is made unsigned before it is shifted, since a plain char of 0x80 or more
        // could be negative and would set the higher bits too. The bytes 2C 01 00 00 give 0x12C =
        // 300.
        for (int b = 0; b < 4; ++b)
            x |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[static_cast<std::size_t>(i * 4 + b)]))
                 << (8 * b);
        v[i] = static_cast<int>(x);
    }
    auto clamp = [](int x) { return x < 0 ? 0 : (x > 99 ? 99 : x); };
    set.ColourManaged = 0;
    set.Settings.ComponentMask = v[4] & 7;
    // A number outside 0 to 5 becomes 1, while the three values below are pulled to the nearer end
    // of 0 to 99, so 300 is stored as 99.
    set.Settings.ColourSystem = (v[5] < 0 || v[5] > 5) ? 1 : v[5];
    for (int i = 0; i < 3; ++i) set.Value[i] = clamp(v[6 + i]);
    return true;
}

std::string ClosedStatusText(const char* caption) {
    std::string text(caption ? caption : "");
    // Nine characters hold the number and the word of a picture caption: "3.Bild: foto.bmp" is cut
    // to "3.Bild: f", then at the colon to "3.Bild", and the result is "3.Bild geschlossen". A
    // caption without a colon keeps its first nine characters.
    if (text.size() > 9) text.resize(9);
    const auto colon = text.rfind(':');
    if (colon != std::string::npos) text.resize(colon);
    return text + " geschlossen";
}

}  // namespace limnery

using namespace limnery;

namespace {

TLimneryApp* App() { return LimneryApp(); }

// The application's shared file-name buffer.
void SetSharedPath(const std::string& path) {
    TLimneryApp* app = App();
    if (!app) return;
    TOpenSaveDialog::TData& d = app->FileData;
    // MaxPath counts the terminating null as well, hence the + 1 here and in the copy below.
    if (static_cast<int>(path.size()) + 1 > d.MaxPath) {
        // The buffer grows so that no path is cut.
        char* bigger = new char[path.size() + 1];
        delete[] d.FileName;
        d.FileName = bigger;
        d.MaxPath = static_cast<int>(path.size()) + 1;
    }
    std::memcpy(d.FileName, path.c_str(), path.size() + 1);
}

std::string SharedPath() {
    TLimneryApp* app = App();
    return app && app->FileData.FileName ? std::string(app->FileData.FileName) : std::string();
}

// The list keeps absolute paths.
void AddRecent(const std::string& path) {
    TLimneryApp* app = App();
    // A line break cannot stand in the list's file: such a path stays out.
    if (!app || path.find_first_of("\r\n") != std::string::npos) return;
    std::string absolute = path;
    // A relative path is joined to the current folder after leading "./" parts are taken off:
    // "./a.bmp" in /home/u becomes "/home/u/a.bmp". A leading "../" stays in the path as it is.
    if (absolute.empty() || absolute[0] != '/') {
        const std::string cwd = win32::current_folder();
        if (cwd.empty()) return;
        std::string rest = absolute;
        while (rest.rfind("./", 0) == 0) rest.erase(0, 2);
        absolute = cwd + (cwd == "/" ? "" : "/") + rest;
    }
    app->SaveMenuChoice(absolute.c_str());
}

bool ActiveChildMaximised(TMDIClient* client) {
    TMDIChild* active = client->GetActiveMDIChild();
    return active && active->IsZoomed();
}

// At most `max` bytes of a regular file; anything else (a FIFO, a folder, a
// device) reads as missing, without waiting on it.
std::string ReadFileBytes(const std::string& path, std::size_t max) {
    std::string bytes;
    win32::read_regular_file(path, bytes, max);
    return bytes;
}

// A fresh private folder for the unpacked picture, removed with its file.
class TempUnpack {
public:
    TempUnpack() {
        std::string tmpl = win32::temp_folder() + "limnery-XXXXXX";
        // mkdtemp writes the real name over the X's in place, so tmpl holds it afterwards. On
        // failure Folder stays empty, Ok() is false and the destructor removes nothing.
        if (::mkdtemp(tmpl.data())) Folder = tmpl;
    }
    ~TempUnpack() {
        if (Folder.empty()) return;
        ::unlink(File().c_str());
        ::rmdir(Folder.c_str());
    }
    // A copy would remove the same file and folder a second time, so copying is ruled out.
    TempUnpack(const TempUnpack&) = delete;
    TempUnpack& operator=(const TempUnpack&) = delete;
    bool Ok() const { return !Folder.empty(); }
    std::string File() const { return Folder + "/zwischen.bmp"; }

private:
    std::string Folder;
};

// The picture of a bitmap handle as a new true-colour picture; none when the
// handle gives no description.
TDib* PictureFromBitmap(HBITMAP bitmap) {
    BITMAP bm{};
    if (!bitmap || !::GetObject(bitmap, sizeof bm, &bm)) return nullptr;
    // GetDIBits writes every row it is asked for; rows it leaves are cleared.
    TDib* dib = true_color_dib(bm.bmWidth, bm.bmHeight, TDib::UnsetPixels);
    if (!dib) return nullptr;
    HDC screen = ::GetDC(nullptr);
    HDC mem = ::CreateCompatibleDC(screen);
    HGDIOBJ old = ::SelectObject(mem, bitmap);
    const int lines = ::GetDIBits(mem, bitmap, 0, static_cast<UINT>(bm.bmHeight), dib->GetBits(), dib->GetInfo(),
                                  DIB_RGB_COLORS);
    // GetDIBits returns the number of rows it copied. If it returns 60 for a height of 100, rows
    // 60 to 99 are set to zero; on 0 the whole picture is cleared. Without this the new picture
    // would show whatever its memory held.
    if (lines < bm.bmHeight) {
        const int from = std::max(lines, 0);
        std::memset(dib->GetRow(from), 0, static_cast<std::size_t>(bm.bmHeight - from) * dib->Pitch());
    }
    ::SelectObject(mem, old);
    ::DeleteDC(mem);
    ::ReleaseDC(nullptr, screen);
    return dib;
}

}  // namespace

// Returns a new picture that belongs to the caller, or null. With null, `unreadable` tells the two
// cases apart: true asks for a message, false means the file is passed over in silence. `ext` is
// compared in lower case, as ExtensionOf gives it.
TDib* limnery::ReadPictureFile(const std::string& path, const std::string& ext, bool& unreadable) {
    TDib* picture = nullptr;
    unreadable = false;
    if (ext == "bz2") {
        // The folder and its file vanish at the end of this block, so the picture is read from the
        // file inside it.
        TempUnpack temp;
        if (temp.Ok() && limnery::UnpackPicture(path.c_str(), temp.File().c_str())) {
            picture = new TDib(temp.File().c_str());
        }
        if (!picture || !picture->IsOK()) unreadable = true;
    } else if (ext == "bmp") {
        struct stat st {};
        // A file too short to count as a bitmap returns with `unreadable` still false and so
        // causes no message.
        if (win32::stat_path(path, st) != 0 || st.st_size < 49) return nullptr;
        picture = new TDib(path.c_str());
        if (!picture->IsOK()) unreadable = true;
    } else {
        HBITMAP bitmap = NViewLibLoad(path.c_str(), 0);
        BYTE* block = nullptr;
        std::size_t bytes = 0;
        int w = 0, h = 0;
        // A decoded picture's rows become the picture as they are.
        if (bitmap && NViewLibTakePicture(bitmap, &block, &bytes, &w, &h)) {
            // The picture takes over the block instead of copying it. In the other branch the
            // pixels are copied, so the bitmap handle has to be deleted there.
            picture = new TDib(block, bytes, w, h, TDib::TakeBlock);
            if (!picture->IsOK()) unreadable = true;
        } else {
            picture = PictureFromBitmap(bitmap);
            if (bitmap) ::DeleteObject(bitmap);
            // A failed load ends up here as well: PictureFromBitmap returns null for a null
            // handle.
            if (!picture) unreadable = true;
        }
    }
    if (unreadable) {
        // A picture object that was made but is not usable is deleted, so `unreadable` and a
        // returned picture exclude each other.
        delete picture;
        picture = nullptr;
    }
    return picture;
}

// ---- construction and set-up ----------------------------------------------------------------------

DEFINE_RESPONSE_TABLE1(TLimneryMDIClient, TMDIClient)
    EV_COMMAND(24331, CmFileNew),
    EV_COMMAND(24332, CmFileOpen),
    EV_COMMAND(24339, CmFileClose),
    EV_COMMAND(24337, CmFilePrint),
    EV_COMMAND(24338, CmFilePrintSetup),
    EV_COMMAND(24340, CmFilePrintPreview),
    EV_COMMAND(5, CmVorschau),
    EV_COMMAND(93, CmDruckseite),
    EV_COMMAND(909, CmBildschirm),
    EV_COMMAND(672, CmKlemmbrett),
    EV_COMMAND(16, CmFensternrAbsteigend),
    EV_COMMAND(17, CmFensternrAufsteigend),
    EV_COMMAND(14, CmBildnrAbsteigend),
    EV_COMMAND(15, CmBildnrAufsteigend),
    EV_COMMAND(13, CmAlleSymbole),
    EV_COMMAND(12, CmAlleWiederherstellen),
    EV_COMMAND_ENABLE(24337, CePrint),
    EV_COMMAND_ENABLE(24338, CePrint),
    EV_COMMAND_ENABLE(24340, CePrint),
    EV_COMMAND_ENABLE(16, CeActiveChild),
    EV_COMMAND_ENABLE(17, CeActiveChild),
    EV_COMMAND_ENABLE(12, CeActiveChild),
    EV_COMMAND_ENABLE(13, CeActiveChild),
    EV_COMMAND_ENABLE(14, CePictureWindow),
    EV_COMMAND_ENABLE(15, CePictureWindow),
    EV_COMMAND_ENABLE(93, CeDruckseite),
    EV_COMMAND_ENABLE(672, CeKlemmbrett),
    EV_WM_DROPFILES,
END_RESPONSE_TABLE;

TLimneryMDIClient::TLimneryMDIClient(TModule* module) : TMDIClient(module) {}

// The children have to go in this body. Once it has ended, the object is just a TMDIClient, the
// cast in a picture window's destructor would give null, and neither its entry nor its picture
// would be released. The child list is copied because each deletion changes it.
TLimneryMDIClient::~TLimneryMDIClient() {
    // The children leave the registry while it still exists.
    for (TWindow* child : std::vector<TWindow*>(GetChildren()))
        if (TWindow::IsAlive(child)) delete child;
}

void TLimneryMDIClient::SetOpenFilter() {
    TLimneryApp* app = App();
    if (!app) return;
    app->FileData.Flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_FILEMUSTEXIST;
    app->FileData.SetFilter(kOpenFilter);
    app->FileData.SetDefExt("*.bmp");
}

void TLimneryMDIClient::SetupWindow() {
    TMDIClient::SetupWindow();
    PrintPagePreview = nullptr;
    // The display never works with a palette here: no halftone palette.
    HalftonePalette = nullptr;
    SetOpenFilter();
    DragAcceptFiles(true);
    if (win32::screen_info().depth < 24)
        MessageBox("Dieses Programm erfordert True-Color.\n Bitte mit 'Start / Systemsteuerung / Anzeige / "
                   "Einstellungen'\n Ihre Graphikkarte auf 'TrueColor (24 Bit oder 32 Bit)' stellen.",
                   "besser neu starten", MB_OK | MB_ICONSTOP);
    // The free entries and the empty window list must be in place before the command line is
    // worked through, since opening a picture takes an entry and links it into the list.
    if (!FreeEntries()) FreeEntries() = NewEntryBlock();
    WindowList = nullptr;
    CommandLineOpen = true;
    if (TLimneryApp* app = App()) {
        // Works from the last argument to the first: with ArgCount 3 it opens ArgVector[2], then
        // ArgVector[1], and leaves out the program name at 0.
        while (app->ArgCount > 1) {
            --app->ArgCount;
            OpenFile(app->ArgVector[app->ArgCount]);
        }
        app->ArgCount = 0;
    }
    // Cleared after the loop, so that later pictures open for editing and later texts in the
    // editor with the strip.
    CommandLineOpen = false;
    ReadOptFile();
}

void TLimneryMDIClient::ReadOptFile() {
    const std::string path = win32::program_folder() + "Limnery.opt";
    // A missing or short file yields fewer than 36 bytes, and the print settings then keep their
    // present values.
    ReadLimneryOpt(ReadFileBytes(path, 36), *this);
}

void TLimneryMDIClient::EvDropFiles(TDropInfo dropInfo) {
    if (TLimneryApp* app = App()) app->DropFiles(dropInfo);
    else dropInfo.DragFinish();
}

// ---- opening by extension ----------------------------------------------------------------------------

TWindow* TLimneryMDIClient::OpenFile(const char* given) {
    TWaitCursor wait;
    // A null argument means the name is already in the shared buffer, where the open dialog puts
    // it.
    if (given) SetSharedPath(win32::native_path(given));
    // A local copy, because the calls below for matches and folder entries write their own paths
    // into the shared buffer.
    const std::string path = SharedPath();
    if (path.empty()) return nullptr;

    const FoundPath found = LookUpPath(path);
    if (found.Kind == FoundPath::Missing) return nullptr;
    if (found.Kind == FoundPath::Pattern) {
        for (const std::string& match : found.Matches) OpenFile(match.c_str());
        return nullptr;
    }
    if (found.Kind == FoundPath::Folder) {
        // Entries that are folders come back through this function, so whole subtrees are opened.
        // Links to folders count as missing in LookUpPath, which keeps the recursion finite. The
        // result is null even though windows may have been opened.
        for (const std::string& entry : found.Matches) OpenFile(entry.c_str());
        return nullptr;
    }

    const std::string ext = ExtensionOf(path);
    if (ext.empty()) return nullptr;
    if (ext == "cts") {
        // One that cannot be opened for reading is passed over as a missing file.
        std::string head;
        if (!win32::read_whole(win32::open_for_reading(path), head, 2)) return nullptr;
        // A file of fewer than two bytes is refused with the same message as one that begins
        // differently.
        if (head.size() < 2 || static_cast<unsigned char>(head[0]) != 0xFB || static_cast<unsigned char>(head[1]) != 0x02) {
            MessageBox("ungültige Kennung", "Fehler", MB_OK);
            return nullptr;
        }
        auto* strip = new TInhaltDialog(nullptr, path.c_str());
        auto* window = new TInhaltsKind(*this, path.c_str(), strip);
        FinishWindow(window, IDI_LIMNERY);
        AddRecent(path);
        return window;
    }
    if (ext == "txt" || ext == "job") {
        TMDIChild* window;
        if (CommandLineOpen) {
            auto* editor = new TLimneryEditFile(nullptr, 0, nullptr, 0, 0, 0, 0, path.c_str());
            window = new TLimneryMDIChild(*this, "", editor);
        } else {
            // The path itself is the caption, and its not being a plain number marks the text as
            // one that comes from a file.
            window = new TEditMdiChild(*this, path.c_str());
        }
        FinishWindow(window, IDI_TEXT);
        AddRecent(path);
        return window;
    }
    static const char* const pictures[] = {"bmp", "bz2", "jpg", "jif", "rle", "dib", "tga", "pcx"};
    for (const char* p : pictures)
        if (ext == p) return OpenPicture(path, ext);
    return nullptr;
}

TWindow* TLimneryMDIClient::OpenPicture(const std::string& given, const std::string& ext) {
    const std::string path = given.find('/') == std::string::npos ? "./" + given : given;
    {
        // Opened just to see whether it can be read. A file that cannot be opened is passed over
        // without a message, unlike one whose contents turn out to be unreadable.
        const int fd = win32::open_for_reading(path);
        if (fd < 0) return nullptr;
        ::close(fd);
    }
    bool unreadable = false;
    TDib* picture = limnery::ReadPictureFile(path, ext, unreadable);
    if (unreadable) {
        delete picture;
        MessageBox("Bild kann nicht gelesen werden!", "Limnery", MB_OK);
        return nullptr;
    }
    if (!picture) return nullptr;
    picture = ToTrueColor(picture);
    if (!picture) {
        MessageBox("Umwandlung in TrueColor gescheitert.", "Kein Bild", MB_OK);
        return nullptr;
    }
    // Pictures from the command line and from a batch get a view window, others an editing window.
    // The window takes charge of the picture from here on.
    TWindow* window = (CommandLineOpen || BatchOpen) ? OpenViewWindow(picture, nullptr, path.c_str())
                                                     : OpenEditWindow(picture, nullptr, path.c_str());
    AddRecent(path);
    return window;
}

void TLimneryMDIClient::FinishWindow(TMDIChild* window, int icon) {
    window->SetIcon(GetApplication(), icon);
    window->SetIconSm(GetApplication(), icon);
    // The style has to be set before Create, so that the new window comes up maximised when the
    // active one is.
    if (ActiveChildMaximised(this)) window->Attr.Style |= WS_MAXIMIZE;
    window->Create();
}

// ---- picture windows ---------------------------------------------------------------------------------

SWindowEntry* TLimneryMDIClient::EntryFor(TDib* picture) {
    // After a null result the picture may already be deleted, so the callers return at once and
    // must not touch it again.
    SWindowEntry* entry = TakeFreeEntry(FreeEntries());
    // No window can be made: the picture goes unless a window shows it.
    if (!entry && !PictureShownElsewhere(WindowList, nullptr, picture)) {
        Changed.erase(picture);
        delete picture;
    }
    return entry;
}

TWindow* TLimneryMDIClient::OpenEditWindow(TDib* picture, const ParamInits* settings, const char* name) {
    SWindowEntry* entry = EntryFor(picture);
    if (!entry) return nullptr;
    auto* window = new TBildMdiChild(*this, "");
    // Set before the window is created, because SetupWindow makes the panel from Dib and would
    // leave an empty window without it.
    window->Dib = picture;
    return FinishPictureWindow(window, picture, window->Params, entry, settings, name, true);
}

TWindow* TLimneryMDIClient::OpenViewWindow(TDib* picture, const ParamInits* settings, const char* name) {
    SWindowEntry* entry = EntryFor(picture);
    if (!entry) return nullptr;
    auto* window = new TPicMdiChild(*this, "");
    window->Dib = picture;
    return FinishPictureWindow(window, picture, window->Params, entry, settings, name, false);
}

// Shared last stage of both window types: settings, registry entry, creation and fitting, list,
// caption. The entry must come from EntryFor and must not be in the list yet.
TWindow* TLimneryMDIClient::FinishPictureWindow(TMDIChild* window, TDib* picture, ParamInits& p, SWindowEntry* entry,
                                                const ParamInits* settings, const char* name, bool editWindow) {
    p.WindowList = &WindowList;
    p.OwnEntry = entry;
    if (settings) CopySettings(p, *settings, editWindow);
    else FreshSettings(p, editWindow, BatchOpen);
    TLimneryApp* app = App();
    p.ProgramPath = app ? app->ProgramPath : nullptr;
    p.StatusText = app ? app->StatusText : nullptr;
    p.MainWindow = app ? app->GetMainWindow() : nullptr;
    // Applied after the settings, whichever way they were filled: an editing window loses bit 2, a
    // view window has no flags.
    if (editWindow) p.PanelFlags &= ~2;
    else p.PanelFlags = 0;
    window->SetIcon(GetApplication(), IDI_LIMNERY);
    window->SetIconSm(GetApplication(), IDI_LIMNERY);

    // The entry is filled before the window is made: the panel writes its
    // shown-picture pointer into it while it sets up.
    entry->Number = FirstFreeNumber(WindowList);
    entry->Window = window;
    entry->Dib = picture;
    entry->Params = &p;
    entry->ShownPtr = nullptr;

    // Asked before Create, because the new window may then become the active one.
    const bool maximised = ActiveChildMaximised(this);
    if (!editWindow && BatchOpen) window->Attr.Style &= ~WS_VISIBLE;
    if (maximised && !(!editWindow && BatchOpen)) {
        window->Attr.Style |= WS_MAXIMIZE;
        window->Create();
    } else {
        // The client size wanted for the zoomed picture: 640 x 480 at a shift of 1 with the strip
        // shown gives 1280 x 986, that is 2 * 480 + 26.
        const int w = ShiftByZoom(picture->Width(), p.ZoomShift);
        const int h = ShiftByZoom(picture->Height(), p.ZoomShift) + ReservedHeight(window);
        // Made at about its final size (the place stays the default one), so
        // that the views do not make their pictures for a size that goes
        // at once; the fitting below makes it exact.
        if (window->Attr.W == CW_USEDEFAULT) {
            RECT frame{0, 0, 0, 0};
            ::AdjustWindowRectEx(&frame, window->Attr.Style, FALSE, window->Attr.ExStyle);
            // AdjustWindowRectEx was given an empty client rectangle, so the result is the frame
            // alone: -8, -31, 8, 8 would mean a frame of 16 x 39.
            const TSize outer = OuterSize(TSize(w, h), TSize(frame.right - frame.left, frame.bottom - frame.top),
                                          window, window->Attr.Style, Room(window));
            window->Attr.W = outer.cx;
            window->Attr.H = outer.cy;
        }
        window->Create();
        if (!editWindow && BatchOpen) window->ShowWindow(SW_HIDE);
        FitWindowToPicture(TSize(w, h), window);
    }
    // The entry joins the list after Create, when its window, number and picture are in place.
    WindowList = InsertEntrySorted(WindowList, entry);
    char caption[32];
    std::snprintf(caption, sizeof caption, "%d", entry->Number);
    // Gives captions such as "3.Bild: ./foto.bmp". ClosedStatusText cuts at the colon, so the two
    // must change together.
    const std::string title = std::string(caption) + ".Bild: " + (name ? name : "");
    window->SetCaption(title.c_str());
    if (editWindow) {
        ++EditWindowCount;
        // From the ninth editing window on, a warning is shown; the window stays open.
        // ReleasePictureWindow counts down again.
        if (EditWindowCount > 8) {
            char text[300];
            std::snprintf(text, sizeof text,
                          "Es sind schon %d Bearbeitungsfenster offen.\nBitte überprüfen Sie Ihre Systemressourcen "
                          "und\nschließen Sie andere Programme oder Bearbeitungsfenster!",
                          EditWindowCount);
            MessageBox(text, "Absturzgefahr", MB_OK | MB_ICONSTOP);
        }
    }
    return window;
}

TSize TLimneryMDIClient::Room(const TWindow* window) const {
    // The slide show and the batch size their view windows to their own area.
    if (BatchOpen && dynamic_cast<const TPicMdiChild*>(window)) return TSize(0, 0);
    return GetClientRect().Size();
}

// Gives the window the outer size at which its client area shows `size`, within the limits of
// OuterSize. It needs a created window, because the frame is measured as outer size less client
// size.
void TLimneryMDIClient::FitWindowToPicture(TSize size, TWindow* window) {
    if (!window || !window->GetHandle()) return;
    const TRect outer = window->GetWindowRect();
    const TRect inner = window->GetClientRect();
    TPoint origin(outer.left, outer.top);
    // A child window is placed in the MDI client's coordinates, while GetWindowRect gives screen
    // coordinates.
    ScreenToClient(origin);
    const TSize room = Room(window);
    const TSize outerSize = OuterSize(size, TSize(outer.Width() - inner.Width(), outer.Height() - inner.Height()),
                                      window, window->GetStyle(), room);
    // Its right and bottom edges, with the close box, stay inside the client.
    if (room.cx > 0) origin.x = std::max(0, std::min<int>(origin.x, room.cx - outerSize.cx));
    // A window 500 high at y = 400 in an 800 high client moves up to 300. One as high as the
    // client goes to 0, so the caption stays in view.
    if (room.cy > 0) origin.y = std::max(0, std::min<int>(origin.y, room.cy - outerSize.cy));
    window->SetWindowPos(nullptr, origin.x, origin.y, outerSize.cx, outerSize.cy, SWP_NOZORDER | SWP_NOACTIVATE);
}

// Undoes FinishPictureWindow for a window that is going. `picture` refers to the window's own
// pointer, which becomes null when the picture is deleted here.
void TLimneryMDIClient::ReleasePictureWindow(TWindow& window, ParamInits& params, TDib*& picture, bool editWindow) {
    // The caption as last set (the native window may be gone already).
    char shown[300] = {};
    if (window.GetHandle()) window.GetWindowText(shown, sizeof shown);
    const char* caption = window.GetHandle() ? shown : (window.Title ? window.Title : "");
    if (params.StatusText) params.StatusText->SetText(ClosedStatusText(caption).c_str());
    if (editWindow) --EditWindowCount;
    SWindowEntry* entry = params.OwnEntry;
    bool registered = false;
    for (SWindowEntry* e = WindowList; e; e = e->Next)
        if (e == entry) registered = true;
    // The entry is looked for by address without being read, so an entry that was already given
    // back, or a null one, ends here and nothing is released twice.
    if (!registered) return;
    WindowList = RemoveEntry(WindowList, entry);
    FreeEntries() = AppendEntry(FreeEntries(), entry);
    params.OwnEntry = nullptr;
    Agreed.erase(&window);
    // This window's entry is already out of the list, so a hit means another window still shows
    // the picture and it must live on.
    if (!PictureShownElsewhere(WindowList, nullptr, picture)) {
        // The set holds bare addresses. A new picture could get the address of a deleted one and
        // would then count as changed, so the address is taken out first.
        Changed.erase(picture);
        delete picture;
        picture = nullptr;
    }
    // The entry is now in the free list, and its old pointers are cleared so that nothing leads
    // from there to the closed window.
    entry->Dib = nullptr;
    entry->Window = nullptr;
    entry->Params = nullptr;
    entry->ShownPtr = nullptr;
}

// ---- changed pictures ------------------------------------------------------------------------------

void TLimneryMDIClient::MarkChanged(const TDib* picture) {
    if (picture) Changed.insert(picture);
}

void TLimneryMDIClient::MarkSaved(const TDib* picture) { Changed.erase(picture); }

bool TLimneryMDIClient::IsChanged(const TDib* picture) const { return picture && Changed.count(picture) != 0; }

// Answers whether a window may close, asking when it is the last one to show a changed picture.
// While several windows close together, each one that agrees is remembered in Agreed.
bool TLimneryMDIClient::MayClosePicture(TWindow& window, const TDib* picture) {
    const auto agree = [&] {
        if (ClosingAllDepth > 0) Agreed.insert(&window);
        return true;
    };
    if (!IsChanged(picture)) return agree();
    // Another window still holding the picture makes the question needless, unless that window has
    // agreed to close too. With two windows on one changed picture and both closing, the first
    // agrees because the second still shows it; the second finds the first in Agreed and asks.
    for (const SWindowEntry* e = WindowList; e; e = e->Next)
        if (e->Dib == picture && e->Window && e->Window != &window && !Agreed.count(e->Window)) return agree();
    char caption[300] = {};
    if (window.GetHandle()) window.GetWindowText(caption, sizeof caption);
    std::string text = "Das Bild ";
    text += caption;
    text += " wurde geändert.\n\nSpeichern vor Schließen des Fensters?";
    switch (window.MessageBox(text.c_str(), nullptr, MB_YESNOCANCEL | MB_ICONQUESTION)) {
        case IDYES:
            // The dialog and the save work on the picture of this window.
            if (limnery::SavePictureAs(&window, const_cast<TDib*>(picture)) != limnery::SaveResult::Done) return false;
            return agree();
        case IDNO: return agree();
        // Cancel, or a message box that could not be shown, counts as a refusal.
        default: return false;
    }
}

bool TLimneryMDIClient::CloseChildren() {
    // Lives until the base class has asked the children, so Agreed covers exactly this round of
    // closing.
    ClosingAll all(this);
    return TMDIClient::CloseChildren();
}

TLimneryMDIClient::ClosingAll::ClosingAll(TLimneryMDIClient* client) : Client(client) {
    if (Client) ++Client->ClosingAllDepth;
}

TLimneryMDIClient::ClosingAll::~ClosingAll() {
    // The client may have been destroyed while its children closed, so it is checked before its
    // members are touched. The depth is counted because these scopes can nest, and the outermost
    // one clears the agreements.
    if (Client && TWindow::IsAlive(Client) && --Client->ClosingAllDepth == 0) Client->Agreed.clear();
}

// ---- commands ----------------------------------------------------------------------------------------

void TLimneryMDIClient::CmFileNew() {
    ++NewTextCount;
    char title[32];
    // The bare number is the whole caption, which is how CaptionIsNewText tells a new text from a
    // file's path.
    std::snprintf(title, sizeof title, "%d", NewTextCount);
    FinishWindow(new TEditMdiChild(*this, title), IDI_TEXT);
}

void TLimneryMDIClient::CmFileOpen() {
    TLimneryApp* app = App();
    if (!app) return;
    // CmVorschau leaves its "*.*" filter in the shared record, so the picture filter is put back
    // before each use. The name is emptied too, so the last file is not offered again.
    SetOpenFilter();
    app->FileData.FileName[0] = '\0';
    win32::HelpTopicScope help("24332");
    // The dialog writes the chosen name into the shared buffer, and the null argument tells
    // OpenFile to take it from there.
    if (TFileOpenDialog(this, app->FileData).Execute() == IDOK) OpenFile(nullptr);
}

void TLimneryMDIClient::CmFileClose() {
    if (TMDIChild* active = GetActiveMDIChild()) active->CloseWindow();
}

void TLimneryMDIClient::CmFilePrint() {
    TLimneryApp* app = App();
    TMDIChild* active = GetActiveMDIChild();
    if (!app || !active) return;
    // An editor window prints its text, not its strip.
    if (auto* editor = dynamic_cast<TEditDialog*>(active->GetClientWindow())) {
        editor->CmPrint();
        return;
    }
    // Comes before the first use of app->Printer, which the printout and the Print call below rely
    // on.
    app->EnsurePrinter();
    char title[260] = {};
    active->GetWindowText(title, sizeof title);
    TApxPrintout printout(app->Printer, title, active->GetClientWindow(), true);
    ++app->PrintingCount;
    // The dialogs belong to the window that is active now; if it has no window object, this client
    // stands in. PrintingCount stays raised for the whole Print call.
    TWindow* owner = TWindow::GetWindowPtr(::GetActiveWindow());
    app->Printer->Print(owner ? owner : this, printout, true);
    --app->PrintingCount;
}

void TLimneryMDIClient::CmFilePrintSetup() {
    TLimneryApp* app = App();
    if (!app) return;
    app->EnsurePrinter();
    app->Printer->Setup(this);
    // An open print page follows the new set-up.
    if (PrintPagePreview && TWindow::IsAlive(PrintPagePreview))
        if (auto* page = dynamic_cast<TDruckLayout*>(PrintPagePreview->GetParentO())) page->PrinterChanged();
}

void TLimneryMDIClient::CmFilePrintPreview() {
    TMDIChild* active = GetActiveMDIChild();
    if (!active) return;
    if (auto* editor = dynamic_cast<TEditDialog*>(active->GetClientWindow())) editor->CmPrintPreview();
    else limnery::RunPrintPreview(active->GetClientWindow());
}

void TLimneryMDIClient::CmVorschau() {
    TLimneryApp* app = App();
    if (!app) return;
    if (app->StatusText) app->StatusText->SetText("Verzeichnisse werden geladen");
    // Paints the main window at once, so that the status text is seen before the dialog holds
    // things up.
    if (app->GetMainWindow()) app->GetMainWindow()->UpdateWindow();
    TOpenSaveDialog::TData& d = app->FileData;
    d.SetFilter("*.*|*.*");
    // No file has to be named for choosing a folder, so the checks on the name are switched off
    // and the must-exist flag is taken out.
    d.Flags |= OFN_NOVALIDATE | OFN_NOTESTFILECREATE;
    d.Flags &= ~(OFN_EXPLORER | OFN_FILEMUSTEXIST);
    d.FilterIndex = 0;
    win32::HelpTopicScope help("5");
    const int answer = TFileOpenDialog(this, d, TResId(), "Verzeichnis wählen").Execute();
    // The shared flags are put back before the answer is tested, so a cancelled dialog leaves them
    // right as well.
    d.Flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_FILEMUSTEXIST;
    // The folder is not taken from the file name but from the current directory, which the file
    // dialog moves along with the user's choice.
    if (answer != IDOK) return;
    // The folder's length first: one deeper than _MAX_PATH is previewed too.
    std::string folder(::GetCurrentDirectory(0, nullptr), '\0');
    if (folder.empty()) return;
    const DWORD length = ::GetCurrentDirectory(static_cast<DWORD>(folder.size()), folder.data());
    // The first call counts the terminating null, the second does not: a folder of seven
    // characters gives 8, then 7. Zero is a failure, and a length not below the buffer size means
    // the current folder became longer between the two calls.
    if (length == 0 || length >= folder.size()) return;
    folder.resize(length);
    TWaitCursor wait;
    FinishWindow(new TInhaltsKind(*this, folder.c_str()), IDI_LIMNERY);
}

void TLimneryMDIClient::CmDruckseite() {
    if (TLimneryApp* app = App()) app->EnsurePrinter();
    auto* page = new TDruckChild(*this);
    page->Create();
    // No picture is involved here; the size is simply the client area the page starts with, and
    // the fitting also moves the window inside the client.
    FitWindowToPicture(TSize(200, 400), page);
}

void TLimneryMDIClient::CmBildschirm() {
    const win32::ScreenInfo screen = win32::screen_info();
    TScreenDC screenDC;
    TMemoryDC mem(screenDC);
    TBitmap bitmap(screenDC, screen.width, screen.height);
    mem.SelectObject(bitmap);
    const bool grabbed = mem.BitBlt(0, 0, screen.width, screen.height, screenDC, 0, 0, SRCCOPY);
    // A bitmap must not be selected into a device context while its bits are read, so it is taken
    // out before the TDib is made from it.
    mem.RestoreBitmap();
    if (!grabbed) return;
    TDib* picture = new TDib(bitmap);
    if (!picture->IsOK()) {
        delete picture;
        return;
    }
    picture = ToTrueColor(picture);
    if (!picture) return;
    // The grabbed screen exists in memory alone, so it counts as changed and closing its last
    // window brings up the question about saving.
    if (OpenEditWindow(picture, nullptr, "Bildschirm")) MarkChanged(picture);
}

void TLimneryMDIClient::CmKlemmbrett() {
    // The clipboard is held by this object and given back when the function returns, on the early
    // ways out too.
    TClipboard clipboard(GetHandle());
    if (!clipboard.IsOpen()) return;
    if (!clipboard.IsClipboardFormatAvailable(CF_DIB)) return;
    TDib* picture = new TDib(clipboard);
    // The format was offered, but its data may still not make a usable picture. The unusable
    // object is deleted before the message is shown.
    if (!picture->IsOK()) {
        delete picture;
        MessageBox("Kein Bild verfügbar", "Clipboard", MB_OK);
        return;
    }
    picture = ToTrueColor(picture);
    if (!picture) return;
    if (OpenEditWindow(picture, nullptr, "Klemmbrett")) MarkChanged(picture);
}

namespace {
void Restore(TMDIChild* child) {
    child->BringWindowToTop();
    child->ShowWindow(SW_RESTORE);
}
}  // namespace

void TLimneryMDIClient::CmFensternrAbsteigend() {
    const auto children = GetMDIChildren();
    // Each window restored goes to the top, so walking backwards leaves the first child in front.
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        if (TWindow::IsAlive(*it)) Restore(*it);
}

void TLimneryMDIClient::CmFensternrAufsteigend() {
    for (TMDIChild* child : GetMDIChildren())
        if (TWindow::IsAlive(child)) Restore(child);
}

void TLimneryMDIClient::CmBildnrAbsteigend() {
    std::vector<TMDIChild*> windows;
    // The windows are collected first, since restoring them runs their code, which may change the
    // list; each is checked for being alive when its turn comes.
    for (SWindowEntry* e = WindowList; e; e = e->Next) windows.push_back(e->Window);
    for (auto it = windows.rbegin(); it != windows.rend(); ++it)
        if (TWindow::IsAlive(*it)) Restore(*it);
}

void TLimneryMDIClient::CmBildnrAufsteigend() {
    std::vector<TMDIChild*> windows;
    for (SWindowEntry* e = WindowList; e; e = e->Next) windows.push_back(e->Window);
    for (TMDIChild* w : windows)
        if (TWindow::IsAlive(w)) Restore(w);
}

void TLimneryMDIClient::CmAlleSymbole() {
    for (TMDIChild* child : GetMDIChildren())
        if (TWindow::IsAlive(child)) child->ShowWindow(SW_SHOWMINIMIZED);
}

void TLimneryMDIClient::CmAlleWiederherstellen() {
    // Remembered because showing the children can change which one is active; it is brought to the
    // front again at the end, if it still exists.
    TMDIChild* active = GetActiveMDIChild();
    if (!active) return;
    for (TMDIChild* child : GetMDIChildren()) {
        if (!TWindow::IsAlive(child)) continue;
        child->ShowWindow(SW_HIDE);
        child->ShowWindow(SW_RESTORE);
    }
    if (TWindow::IsAlive(active)) active->BringWindowToTop();
}

// ---- enablers ----------------------------------------------------------------------------------------

void TLimneryMDIClient::CePrint(TCommandEnabler& ce) {
    if (!GetActiveMDIChild()) {
        ce.Enable(false);
        return;
    }
    // With a print page open the enabler is left as it is, neither enabled nor disabled here.
    if (PrintPagePreview) return;
    TLimneryApp* app = App();
    if (!app) return;
    app->EnsurePrinter();
    // Printing is offered when the printer set-up carries no error.
    ce.Enable(app->Printer->GetSetup().Error == 0);
}

void TLimneryMDIClient::CeActiveChild(TCommandEnabler& ce) { ce.Enable(GetActiveMDIChild() != nullptr); }

void TLimneryMDIClient::CePictureWindow(TCommandEnabler& ce) { ce.Enable(WindowList != nullptr); }

// Needs at least one picture window and no print page yet, so a second page cannot be started from
// the menu.
void TLimneryMDIClient::CeDruckseite(TCommandEnabler& ce) { ce.Enable(!PrintPagePreview && WindowList != nullptr); }

void TLimneryMDIClient::CeKlemmbrett(TCommandEnabler& ce) {
    TClipboard clipboard(GetHandle());
    // If another program holds the clipboard, it cannot be opened and the command is disabled for
    // the moment.
    ce.Enable(clipboard.IsOpen() && clipboard.IsClipboardFormatAvailable(CF_DIB));
}
