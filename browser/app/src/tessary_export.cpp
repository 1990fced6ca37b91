// Export of the selected pictures and thumbnail copies into "THUMBS".
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "codecs/CBrennFmt2Bmp.h"
#include "codecs/CJpegGroup2Bmp.h"
#include "codecs/gif_codec.h"
#include "codecs/pcd_icon.h"
#include "codecs/pcx_codec.h"
#include "codecs/tiff_codec.h"
#include "tessary.h"
#include "win32/dialog.h"
#include "win32/files.h"

namespace {

// Search permission is tested besides the type, because files inside a folder cannot be reached by
// path without it.
bool isSearchableFolder(const std::string& folder) {
    struct stat st {};
    const win32::AtPath at(folder);
    return at.ok() && ::fstatat(at.dir(), at.name(), &st, 0) == 0 && S_ISDIR(st.st_mode) &&
           ::faccessat(at.dir(), at.name(), X_OK, 0) == 0;
}

std::string folderOf(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    // "/a/b.jpg" gives "/a", "/b.jpg" gives "/" and a bare "b.jpg" gives ".".
    return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
}

}  // namespace

// Returns 0 when the user declines to go on after an error, or when a picture's folder cannot be
// searched during a thumbnail copy. It returns 1 otherwise, even if single pictures failed and the
// user went on.
int MosaicWndBase::saveSelectedPicsAs(const char* folder, const char* extension, int thumbnailCopy) {
    HCURSOR old = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    int selected = retSelectedCount();
    // Whole percent for each picture: three selected give 33, so the bar ends at 99. With nothing
    // selected the step is 0, which avoids a division by zero.
    int step = selected > 0 ? 100 / selected : 0;
    int count = 0;
    for (int i = 0; i < nSlides; ++i) {
        auto* f = dynamic_cast<SlideFile*>(slideAt(i));
        // The focused slide is exported along with the selected ones, so an export without a
        // selection still writes one picture.
        if (!f || !(f->isSelected() || i == focusIdx)) continue;
        ++count;
        MosaicFile* t = f->retThumbnail();
        // Slides without a thumbnail and those of kind 0 or 8 are passed over; ShowOriginal shows
        // kind 8 as text.
        if (!t || t->retKind() == 0 || t->retKind() == 8) continue;
        std::string path = f->retPath();
        std::string source = path, targetFolder;
        if (thumbnailCopy) {
            std::string pictureFolder = folderOf(path);
            if (!isSearchableFolder(pictureFolder)) {
                SetCursor(old);
                return 0;
            }
            targetFolder = pictureFolder + "/THUMBS";
            if (!isSearchableFolder(targetFolder)) win32::make_folders(targetFolder);
            targetFolder += "/";
            // A thumbnail copy is made from the cache file and not from the picture. ShowOriginal
            // sets its own PCD resolution before it loads, so the value set here does not carry
            // over into the full-size view.
            source = t->retCacheFile();
            SetPcdResolution(1);
        } else {
            targetFolder = folder ? folder : "";
        }
        // The folder must end in a slash here: the branch above appends one, and ExportRun adds it
        // to the folder it passes. The extension brings its own dot.
        std::string target = targetFolder + f->retBaseName() + extension;
        CBrennFmt2Bmp picture(hwndMosaic, hInst, source.c_str(), SRCCOPY, 0, 1);
        // Each writer replaces the target only once it is complete; one that
        // cannot be replaced is refused before any writer begins.
        if (!win32::can_replace(target) || picture.storeToDisk(target.c_str()) != FS_OK) {
            SetCursor(old);
            std::string text = "An Error has occured. Can't export\n<" + path + ">\nContinue Export ?";
            if (MessageBox(hwndMosaic, text.c_str(), "Export Message", MB_YESNO | MB_ICONERROR | MB_TASKMODAL) !=
                IDYES)
                return 0;
        }
        DrawProgress(ProgressWindow(), kProgressItem, count * step);
    }
    SetCursor(old);
    return 1;
}

namespace tessary {

namespace {

// Carries the extension from ShowThumbnailExport to the dialog procedure, since DialogBox has no
// parameter for it. It must be set before the dialog opens.
std::string g_thumbExtension;

// A result of 0 makes the callers give up the export. Extensions match in all capitals or all
// small letters; others, such as ".BMP", need no options and give 1 at once.
int formatDialog(const char* ext) {
    SetCodecInstance(app().instance);
    std::string e = ext ? ext : "";
    if (e == ".GIF" || e == ".gif") return ShowGifExportDialog();
    if (e == ".JPG" || e == ".jpg") return ShowJpegExportDialog(app().instance);
    if (e == ".PCX" || e == ".pcx") return ShowPcxExportDialog();
    if (e == ".TIF" || e == ".tif") return ShowTiffExportDialog();
    return 1;
}

}  // namespace

const char* ExportFilterString() { return "*.gif|*.gif|*.jpg|*.jpg|*.pcx|*.pcx|*.tif|*.tif|"; }

void ExportRun(HWND dlg) {
    App& a = app();
    std::string type = ExportType();
    if (type.size() < 5 || !a.active) return;
    // The type looks like "*.gif": the four characters after the star are ".gif". The length test
    // above ensures that they are there.
    std::string ext = type.substr(1, 4);
    std::string folder = ExportFolder() + "/";
    if (!formatDialog(ext.c_str())) return;
    // The dialog is painted now because the export below runs to its end inside this call, and no
    // paint message is handled meanwhile.
    InvalidateRect(dlg, nullptr, TRUE);
    UpdateWindow(dlg);
    a.active->saveSelectedPicsAs(folder.c_str(), ext.c_str(), 0);
}

void ExportSelected(HWND main) {
    App& a = app();
    if (!a.active || a.active->getFocusIdx() == -1) return;
    ChoosePath(main, 1);
    if (a.active) a.active->loadBitmapBlock(0);
}

INT_PTR CALLBACK ThumbnailExportDlgProc(HWND dlg, UINT msg, WPARAM wp, LPARAM) {
    switch (msg) {
    case WM_INITDIALOG: return TRUE;
    // FALSE hands the message on to the default handling, which validates the window. Without that
    // WM_PAINT would keep coming.
    case WM_PAINT: DrawProgress(dlg, kProgressItem, -1); return FALSE;
    case WM_COMMAND:
        if (LOWORD(wp) == IDOK) {
            // The whole export runs within the OK click, so the dialog with its progress bar stays
            // open until it is over.
            if (app().active) app().active->saveSelectedPicsAs(nullptr, g_thumbExtension.c_str(), 1);
            EndDialog(dlg, 1);
            return TRUE;
        }
        return FALSE;
    default: return FALSE;
    }
}

int ShowThumbnailExport(HWND main, const char* extension) {
    g_thumbExtension = extension;
    return static_cast<int>(DialogBox(app().instance, MAKEINTRESOURCE(IDD_THUMBEXPORT), main, ThumbnailExportDlgProc));
}

// Returns 0 when the format's options were cancelled, and otherwise what the export dialog
// returned.
int CreateThumbnails(const char* extension) {
    win32::HelpTopicScope help("export");
    if (!formatDialog(extension)) return 0;
    return ShowThumbnailExport(app().main, extension);
}

}  // namespace tessary
