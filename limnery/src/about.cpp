/*
 * Reads the version strings of a program file, shows them in the About box, and registers the
 * dialog, picture and version table that the box uses. TProjectRCVersion loads the version data
 * once, when it is constructed, and then answers lookups with pointers into that block.
 * TLimneryAboutDlg fills its controls from such an object while its window is set up.
 * RegisterAboutResources supplies the matching control ids and strings, so the ids 22001 to 22003
 * must agree between the two.
 */
#include "about.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <windows.h>

#include "owl/applicat.h"
#include "win32/window_resources.h"

// DWORD is unsigned and 32 bits wide, so each shift drops one half and fills with zeros. Swapping
// twice gives the first value back.
DWORD SwapTranslation(DWORD value) { return (value << 16) | (value >> 16); }

// Without a module the null handle makes GetModuleFileName return the path of the running program.
TProjectRCVersion::TProjectRCVersion(TModule* module) {
    char path[256] = {};
    ::GetModuleFileName(module ? module->GetInstance() : nullptr, path, sizeof path);
    Read(path);
}

TProjectRCVersion::TProjectRCVersion(const char* file) { Read(file); }

// Frees the one block this object owns. Translation points into that block and must not be freed
// itself.
TProjectRCVersion::~TProjectRCVersion() { delete[] VersionData; }

// Leaves both fields null when the file has no version data or no usable translation. Lookup
// relies on this and then reports failure.
void TProjectRCVersion::Read(const char* file) {
    DWORD handle = 0;
    const DWORD size = ::GetFileVersionInfoSize(file, &handle);
    if (size == 0) return;
    VersionData = new unsigned char[size];
    void* translation = nullptr;
    UINT length = 0;
    if (!::GetFileVersionInfo(file, handle, size, VersionData) ||
        !::VerQueryValue(VersionData, "\\VarFileInfo\\Translation", &translation, &length) || !translation ||
        length < sizeof(DWORD)) {
        // Reached when the data cannot be read or lists no complete translation. The block is
        // freed and the pointer cleared, so the destructor does not free it again.
        delete[] VersionData;
        VersionData = nullptr;
        return;
    }
    // The block stores the language in the low half and the code page in the high half, while
    // string table names put the language first. The value is swapped inside the block itself, so
    // reading the translation from VersionData again gives the swapped form.
    Translation = static_cast<DWORD*>(translation);
    *Translation = SwapTranslation(*Translation);
}

std::string TProjectRCVersion::Query(const char* key) const {
    // With translation 0x040904E4 and key "ProductName" this gives
    // "\StringFileInfo\040904e4\ProductName". Without a translation the number is 00000000. Text
    // that does not fit is cut off.
    char query[256];
    std::snprintf(query, sizeof query, "\\StringFileInfo\\%08lx\\%s",
                  static_cast<unsigned long>(Translation ? *Translation : 0), key);
    return query;
}

// Writes `result` only on success, so the caller's pointer keeps its old value after a failure.
bool TProjectRCVersion::Lookup(const char* key, const char*& result) {
    if (!VersionData) return false;
    void* found = nullptr;
    UINT length = 0;
    if (!::VerQueryValue(VersionData, Query(key).c_str(), &found, &length) || !found) return false;
    result = static_cast<const char*>(found);
    return true;
}

bool TProjectRCVersion::GetProductName(const char*& result) { return Lookup("ProductName", result); }
bool TProjectRCVersion::GetProductVersion(const char*& result) { return Lookup("ProductVersion", result); }
bool TProjectRCVersion::GetCopyright(const char*& result) { return Lookup("LegalCopyright", result); }
bool TProjectRCVersion::GetSpecialBuild(const char*& result) { return Lookup("SpecialBuild", result); }

// ---- the dialog -----------------------------------------------------------------------------------

TLimneryAboutDlg::TLimneryAboutDlg(TWindow* parent, TResId resId, TModule* module) : TDialog(parent, resId, module) {
    // The dialog template and bitmap must exist before the dialog is executed. Repeated calls cost
    // nothing because the function runs its work once.
    limnery::RegisterAboutResources();
}

TLimneryAboutDlg::~TLimneryAboutDlg() {
    // The window goes first, so the picture control no longer shows the bitmap when its handle is
    // deleted with PictureBitmap.
    Destroy(IDCANCEL);
    delete PictureBitmap;
    PictureBitmap = nullptr;
}

void TLimneryAboutDlg::SetupWindow() {
    // These objects stand for controls that the template already contains. They are made before
    // TDialog::SetupWindow so that it can attach them, and as children they belong to the dialog.
    auto* version = new TStatic(this, 22001, 255);
    auto* legal = new TStatic(this, 22002, 255);
    auto* special = new TStatic(this, 22003, 255);
    TDialog::SetupWindow();

    TApplication* app = GetApplication();
    HBITMAP handle = ::LoadBitmap(app ? app->GetInstance() : nullptr, MAKEINTRESOURCE(2));
    // AutoDelete makes this object the owner of the handle; the picture control below only
    // displays it.
    PictureBitmap = new TBitmap(handle, AutoDelete);
    // This control is not in the template and is made after the base setup, so it needs its own
    // Create call. The style bits must be set before that call.
    Picture = new TStatic(this, -1, "B", 4, 4, 80, 80, 4);
    Picture->Attr.Style |= SS_BITMAP | SS_SUNKEN;
    Picture->Create();
    Picture->SetImage(handle);

    TProjectRCVersion data(GetModule());
    const char* name = nullptr;
    const char* number = nullptr;
    if (data.GetProductName(name) && data.GetProductVersion(number)) {
        // The control still holds the template's word "Version", which is reused between name and
        // number: "Limnery Version 0.41". If either string is missing, the control keeps the bare
        // word.
        char word[128] = {};
        version->GetText(word, sizeof word);
        char line[512];
        std::snprintf(line, sizeof line, "%s %s %s", name, word, number);
        version->SetText(line);
    }
    const char* text = nullptr;
    if (data.GetCopyright(text)) legal->SetText(text);
    if (data.GetSpecialBuild(text)) special->SetText(text);
}

// ---- resources ------------------------------------------------------------------------------------

namespace limnery {

namespace {

constexpr const char* kLegalLine = "(c) 1997-2026 Limnery-Entwickler";
constexpr const char* kFixedLine = "Bildbearbeitung mit Farbsystemen";

// Bitmap 2: a lens over a little landscape, 64 x 64 at 24 bits, as a packed DIB.
std::vector<BYTE> AboutPicture() {
    // A DIB row must fill a multiple of four bytes. 64 * 3 is 192, so no padding is needed;
    // another width might need some.
    constexpr int W = 64, H = 64, Row = W * 3;
    BITMAPINFOHEADER info{};
    info.biSize = sizeof info;
    info.biWidth = W;
    info.biHeight = H;
    info.biPlanes = 1;
    info.biBitCount = 24;
    info.biCompression = BI_RGB;
    info.biSizeImage = Row * H;
    std::vector<BYTE> dib(sizeof info + static_cast<std::size_t>(Row * H));
    std::memcpy(dib.data(), &info, sizeof info);
    BYTE* bits = dib.data() + sizeof info;
    for (int y = 0; y < H; ++y)  // rows bottom-up; y counts from the top
        for (int x = 0; x < W; ++x) {
            // Turns the top-down y into the bottom-up row order of a DIB: y = 0 lands in row 63,
            // at byte 63 * 192 = 12096 of the pixels.
            BYTE* p = bits + (H - 1 - y) * Row + x * 3;
            int r, g, b;
            if (y < 36) r = 90 + y * 3, g = 140 + y * 2, b = 230;  // sky
            else r = 40 + (x * 2) % 30, g = 120 + (y - 36) * 3, b = 50;  // meadow
            if ((x - 44) * (x - 44) + (y - 14) * (y - 14) < 49) r = 255, g = 220, b = 40;  // sun
            const int dx = x - 26, dy = y - 30, d = dx * dx + dy * dy;
            // The lens is a disc of radius 16 around (26, 30), and each channel moves halfway to
            // 255, so a sky blue of 230 becomes 242. The rim, from radius 15 to 18, overwrites its
            // outer edge, and the handle is drawn over both.
            if (d < 256) r = (r + 255) / 2, g = (g + 255) / 2, b = (b + 255) / 2;  // the lens brightens
            if (d >= 225 && d < 324) r = 40, g = 40, b = 40;                           // its rim
            if (x >= 36 && x <= 58 && y - x >= 2 && y - x <= 6) r = 90, g = 50, b = 20;  // handle
            // 24-bit DIB pixels are stored as blue, green, red. All values computed above stay
            // within 0 to 255, so the casts lose nothing.
            p[0] = static_cast<BYTE>(b), p[1] = static_cast<BYTE>(g), p[2] = static_cast<BYTE>(r);
        }
    return dib;
}

}  // namespace

void RegisterAboutResources() {
    static bool done = false;
    if (done) return;
    done = true;
    HMODULE m = win32::program_module();
    win32::DialogTemplate about;
    about.style = DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU;
    about.x = 12, about.y = 17, about.cx = 204, about.cy = 65;
    about.caption = "Info über Limnery";
    about.font_face = "MS Sans Serif";
    about.font_size = 8;
    // SetupWindow fills the controls 22001 to 22003 by id. The fixed line has id -1 because no
    // code addresses it.
    about.items = {
        {"STATIC", "Version", 22001, 2, 14, 200, 8, SS_CENTER | SS_NOPREFIX},
        {"STATIC", kFixedLine, -1, 2, 4, 200, 8, SS_CENTER | SS_NOPREFIX},
        {"STATIC", "", 22002, 2, 27, 200, 17, SS_CENTER | SS_NOPREFIX},
        {"STATIC", "", 22003, 2, 55, 66, 8, SS_RIGHT | SS_NOPREFIX},
        {"BUTTON", "OK", IDOK, 82, 48, 40, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
    };
    win32::register_dialog(m, 22000, about);
    win32::register_bitmap(m, 2, AboutPicture());

    win32::VersionInfo version;
    // Language 0409 in the high half and code page 04E4 in the low half, the order in which Query
    // prints them.
    version.translation = 0x040904E4;
    version.strings = {{"CompanyName", ""},
                       {"FileDescription", "Limnery for Windows"},
                       {"FileVersion", kLimneryVersion},
                       {"InternalName", "Limnery"},
                       {"LegalCopyright", kLegalLine},
                       {"OriginalFilename", "Limnery.exe"},
                       {"ProductName", "Limnery"},
                       {"ProductVersion", kLimneryVersion}};
    version.file_version_ms = version.product_version_ms = 0x00000014;  // 0.20
    version.file_version_ls = version.product_version_ls = 0;
    const std::string program = win32::program_path();
    // Keeps the name after the last slash. Without a slash rfind gives npos, npos + 1 wraps to 0,
    // and the whole path is kept.
    version.file = program.substr(program.rfind('/') + 1);
    win32::register_version(m, version);
}

}  // namespace limnery
