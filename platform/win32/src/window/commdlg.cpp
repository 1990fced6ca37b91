// Common dialogs through their seam; the built-in ones are Qt's (non-native).
#include <QColorDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>

#include <unistd.h>

#include <cstring>

#include "window/wm_internal.h"

namespace win32 {
namespace {
CommonDialogService* g_service = nullptr;
DWORD g_error = 0;

struct Filter {
    std::string label, patterns;
};

// "label\0patterns\0...\0\0"; a single string with '|' separators is read too.
std::vector<Filter> parse_filters(const char* f) {
    std::vector<Filter> out;
    if (!f) return out;
    std::vector<std::string> parts;
    if (!std::strchr(f, '|') || f[std::strlen(f) + 1] != 0) {
        for (const char* p = f; *p; p += std::strlen(p) + 1) parts.emplace_back(p);
    } else {
        QStringList l = QString::fromUtf8(f).split('|');
        for (const QString& s : l) parts.push_back(s.toStdString());
        if (!parts.empty() && parts.back().empty()) parts.pop_back();
    }
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) out.push_back({parts[i], parts[i + 1]});
    return out;
}

QWidget* owner_widget(HWND owner) {
    wm::Window* w = wm::live(owner);
    while (w && w->parent) w = w->parent;
    return w ? w->host : nullptr;
}

bool has_extension(const std::string& path) {
    QString name = QFileInfo(QString::fromStdString(path)).fileName();
    int dot = name.lastIndexOf('.');
    return dot > 0 && dot < name.size() - 1 && !name.contains('*');
}

BOOL finish_file(OPENFILENAME* ofn, std::string path, DWORD index) {
    if (ofn->lpstrDefExt && *ofn->lpstrDefExt && !has_extension(path)) {
        if (!path.empty() && path.back() == '.') path.pop_back();
        path += std::string(".") + ofn->lpstrDefExt;
    }
    if (!ofn->lpstrFile || ofn->nMaxFile == 0) return FALSE;
    if (path.size() + 1 > ofn->nMaxFile) {
        g_error = 0x3003;  // FNERR_BUFFERTOOSMALL
        if (ofn->nMaxFile >= 2) {
            WORD need = static_cast<WORD>(std::min<std::size_t>(path.size() + 1, 0xFFFF));
            std::memcpy(ofn->lpstrFile, &need, 2);
        }
        return FALSE;
    }
    std::memcpy(ofn->lpstrFile, path.c_str(), path.size() + 1);
    std::size_t slash = path.find_last_of('/');
    std::size_t name = slash == std::string::npos ? 0 : slash + 1;
    ofn->nFileOffset = static_cast<WORD>(name);
    std::size_t dot = path.find_last_of('.');
    ofn->nFileExtension = static_cast<WORD>(dot != std::string::npos && dot > name ? dot + 1 : path.size());
    if (ofn->lpstrFileTitle && ofn->nMaxFileTitle) wm::copy_out(path.substr(name), ofn->lpstrFileTitle, static_cast<int>(ofn->nMaxFileTitle));
    ofn->nFilterIndex = index;
    if (!(ofn->Flags & OFN_NOCHANGEDIR) && name > 0) {
        std::string folder = path.substr(0, name);
        if (::chdir(folder.c_str()) != 0) {
            // The folder may have gone meanwhile; the choice stands.
        }
    }
    return TRUE;
}

BOOL file_dialog(OPENFILENAME* ofn, bool save) {
    g_error = 0;
    if (!ofn) return FALSE;
    std::string path;
    auto filters = parse_filters(ofn->lpstrFilter);
    DWORD index = ofn->nFilterIndex ? ofn->nFilterIndex : 1;
    if (g_service) {
        if (!g_service->file_dialog(*ofn, save, &path, &index)) return FALSE;
        return finish_file(ofn, path, index);
    }
    ensure_application();
    if (wm::headless()) return FALSE;
    QFileDialog dlg(owner_widget(ofn->hwndOwner));
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    dlg.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dlg.setFileMode(save || !(ofn->Flags & OFN_FILEMUSTEXIST) ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (!(ofn->Flags & OFN_OVERWRITEPROMPT)) dlg.setOption(QFileDialog::DontConfirmOverwrite);
    if (ofn->lpstrTitle) dlg.setWindowTitle(QString::fromUtf8(ofn->lpstrTitle));
    if (ofn->lpstrInitialDir && *ofn->lpstrInitialDir) dlg.setDirectory(QString::fromUtf8(ofn->lpstrInitialDir));
    QStringList names;
    for (auto& f : filters) names << QString::fromStdString(qt_filter_from_windows(f.label, f.patterns));
    if (!names.isEmpty()) {
        dlg.setNameFilters(names);
        if (index >= 1 && index <= static_cast<DWORD>(names.size())) dlg.selectNameFilter(names[static_cast<int>(index - 1)]);
    }
    if (ofn->lpstrFile && *ofn->lpstrFile) dlg.selectFile(QString::fromUtf8(ofn->lpstrFile));
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return FALSE;
    path = dlg.selectedFiles().front().toStdString();
    // Map by the index of the chosen entry, never by its pattern.
    int chosen = names.indexOf(dlg.selectedNameFilter());
    index = chosen >= 0 ? static_cast<DWORD>(chosen + 1) : index;
    return finish_file(ofn, path, index);
}
}  // namespace

CommonDialogService* set_common_dialog_service(CommonDialogService* s) {
    CommonDialogService* old = g_service;
    g_service = s;
    return old;
}

std::string qt_filter_from_windows(const std::string& label, const std::string& patterns) {
    QStringList pats;
    for (const QString& p : QString::fromStdString(patterns).split(';')) {
        QString t = p.trimmed();
        if (!t.isEmpty()) pats << t;
    }
    QString l = QString::fromStdString(label).trimmed();
    // A label that already shows its patterns keeps them once.
    int paren = l.indexOf('(');
    if (paren > 0) l = l.left(paren).trimmed();
    return (l + " (" + pats.join(' ') + ")").toStdString();
}

}  // namespace win32

using namespace win32;

BOOL GetOpenFileName(LPOPENFILENAME ofn) { return file_dialog(ofn, false); }
BOOL GetSaveFileName(LPOPENFILENAME ofn) { return file_dialog(ofn, true); }
DWORD CommDlgExtendedError() { return g_error; }

BOOL ChooseColor(LPCHOOSECOLOR cc) {
    g_error = 0;
    if (!cc) return FALSE;
    if (g_service) return g_service->choose_color(*cc) ? TRUE : FALSE;
    ensure_application();
    if (wm::headless()) return FALSE;
    if (cc->lpCustColors)
        for (int i = 0; i < 16; ++i) QColorDialog::setCustomColor(i, wm::qcolor(cc->lpCustColors[i]));
    QColor initial = (cc->Flags & CC_RGBINIT) ? wm::qcolor(cc->rgbResult) : QColor(Qt::black);
    QColor c = QColorDialog::getColor(initial, owner_widget(cc->hwndOwner), QString(), QColorDialog::DontUseNativeDialog);
    if (!c.isValid()) return FALSE;
    cc->rgbResult = wm::colorref(c);
    if (cc->lpCustColors)
        for (int i = 0; i < 16; ++i) cc->lpCustColors[i] = wm::colorref(QColorDialog::customColor(i));
    return TRUE;
}

BOOL ChooseFont(LPCHOOSEFONT cf) {
    g_error = 0;
    if (!cf || !cf->lpLogFont) return FALSE;
    if (g_service) return g_service->choose_font(*cf) ? TRUE : FALSE;
    ensure_application();
    if (wm::headless()) return FALSE;
    QFont initial;
    if (cf->Flags & CF_INITTOLOGFONTSTRUCT) {
        initial.setFamily(QString::fromUtf8(cf->lpLogFont->lfFaceName));
        if (cf->lpLogFont->lfHeight) initial.setPixelSize(std::abs(static_cast<int>(cf->lpLogFont->lfHeight)));
        initial.setBold(cf->lpLogFont->lfWeight >= FW_BOLD);
        initial.setItalic(cf->lpLogFont->lfItalic != 0);
    }
    bool ok = false;
    QFont f = QFontDialog::getFont(&ok, initial, owner_widget(cf->hwndOwner), QString(), QFontDialog::DontUseNativeDialog);
    if (!ok) return FALSE;
    LOGFONT& lf = *cf->lpLogFont;
    std::string face = f.family().toStdString();
    std::memset(lf.lfFaceName, 0, sizeof lf.lfFaceName);
    std::memcpy(lf.lfFaceName, face.c_str(), std::min<std::size_t>(face.size(), sizeof lf.lfFaceName - 1));
    int px = f.pixelSize() > 0 ? f.pixelSize() : static_cast<int>(f.pointSizeF() * 96 / 72 + 0.5);
    lf.lfHeight = -px;
    lf.lfWeight = f.bold() ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = f.italic();
    lf.lfUnderline = (cf->Flags & CF_EFFECTS) && f.underline();
    lf.lfStrikeOut = (cf->Flags & CF_EFFECTS) && f.strikeOut();
    cf->iPointSize = static_cast<INT>(px * 72 * 10 / 96);
    cf->nFontType = SCREEN_FONTTYPE | (f.bold() ? BOLD_FONTTYPE : REGULAR_FONTTYPE) | (f.italic() ? ITALIC_FONTTYPE : 0);
    return TRUE;
}

BOOL PrintDlg(LPPRINTDLG pd) {
    g_error = 0;
    if (!pd) return FALSE;
    if (g_service) return g_service->print_dialog(*pd) ? TRUE : FALSE;
    return FALSE;
}

BOOL PageSetupDlg(LPPAGESETUPDLG psd) {
    g_error = 0;
    if (!psd) return FALSE;
    if (g_service) return g_service->page_setup(*psd) ? TRUE : FALSE;
    return FALSE;
}
