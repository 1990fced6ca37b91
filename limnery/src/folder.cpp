/*
 * Lets the user pick a folder from a tree. SetupWindow fills the drive list and selects the drive
 * of the current folder; FillTree then reads that drive's folders, and each change of drive reads
 * them again. A selection in the tree is turned back into a path by collecting the labels up to
 * the root, so the node texts must stay exact folder names.
 */
#include "folder.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include <sys/stat.h>

#include <windows.h>

#include "win32/files.h"
#include "win32/window_resources.h"

namespace {

constexpr int IDC_TREE = 101, IDC_DRIVES = 102;

// Adds the folders below `folder` under `node`, in name order; entries that
// are links or live on another file system are passed over.
void ScanFolders(const std::filesystem::path& folder, dev_t device, const TTreeNode& node) {
    std::error_code error;
    std::vector<std::string> names;
    // The error-code forms keep an unreadable folder from throwing: the loop ends and the names
    // read so far are kept.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::filesystem::path& entry = it->path();
        struct stat st {};
        // lstat does not follow links, so a link to a folder is not taken for a folder and cannot
        // lead the recursion in a circle. The device check keeps the scan from entering a volume
        // mounted below this one.
        if (::lstat(entry.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_dev != device) continue;
        names.push_back(entry.filename().string());
    }
    std::sort(names.begin(), names.end());
    // The whole subtree is read before the call returns, one recursion level per folder level.
    for (const std::string& name : names) ScanFolders(folder / name, device, node.AddChild(name.c_str()));
}

}  // namespace

std::string FolderPathOf(const std::vector<std::string>& labels) {
    std::string path;
    for (const std::string& label : labels) {
        path += label;
        // A label that already ends in '/', such as the root "/", gets no second one.
        if (path.empty() || path.back() != '/') path += '/';
    }
    return path;
}

DEFINE_RESPONSE_TABLE1(TPfadWahl, TDialog)
    EV_CBN_SELCHANGE(IDC_DRIVES, DriveChanged),
    EV_TVN_SELCHANGED(IDC_TREE, TreeChanged),
    EV_TVN_BEGINLABELEDIT(IDC_TREE, RefuseLabelEdit),
END_RESPONSE_TABLE;

TPfadWahl::TPfadWahl(TWindow* parent, TResId resId, TModule* module) : TDialog(parent, resId, module) {
    limnery::RegisterFolderResources();
    Tree = new TTreeWindow(this, IDC_TREE);
    Tree->Attr.Style |= WS_VISIBLE | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT;
    Tree->Attr.ExStyle |= WS_EX_CLIENTEDGE;
    Drives = new TComboBox(this, IDC_DRIVES, 8);
}

void TPfadWahl::SetupWindow() {
    TDialog::SetupWindow();
    Drives->AddString("/");
    for (const win32::Volume& v : win32::drive_volumes()) Drives->AddString(v.mount_point.c_str());
    if (Drives->GetCount() < 2) return;
    char here[4096] = {};
    const std::string holder = _getcwd(here, sizeof here) ? win32::volume_of(here).mount_point : std::string();
    int index = holder.empty() ? -1 : DriveIndex(holder);
    // When the volume of the current folder is unknown or not in the list, the selection falls
    // back to "/".
    Drives->SetSelIndex(index < 0 ? DriveIndex("/") : index);
    FillTree();
}

void TPfadWahl::DriveChanged() { FillTree(); }

std::string TPfadWahl::DriveText(int index) const {
    // One character more than the text length leaves space for the terminating null, and a
    // negative length (an error answer) counts as 0. The string is then cut at the first null.
    std::string drive(static_cast<std::size_t>(std::max(Drives->GetStringLen(index), 0)) + 1, '\0');
    Drives->GetString(drive.data(), index);
    drive.resize(std::char_traits<char>::length(drive.c_str()));
    return drive;
}

int TPfadWahl::DriveIndex(const std::string& mountPoint) const {
    // The box sorts its entries (CBS_SORT), so a position cannot be derived from the order of
    // adding and is searched by text.
    for (int i = 0; i < Drives->GetCount(); ++i)
        if (DriveText(i) == mountPoint) return i;
    return -1;
}

void TPfadWahl::FillTree() {
    Tree->DeleteAllItems();
    const int index = Drives->GetSelIndex();
    if (index < 0) return;
    const std::string drive = DriveText(index);
    TTreeNode top = Tree->GetRoot().AddChild(drive.c_str());
    struct stat st {};
    // The drive's own device number goes down with the scan as the limit. If the drive cannot be
    // read as a folder, its node stays without children.
    if (::lstat(drive.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) ScanFolders(drive, st.st_dev, top);
    Tree->Invalidate();
    top.ExpandItem();
}

void TPfadWahl::TreeChanged(TTwNotify& info) {
    std::vector<std::string> labels;
    for (TTreeNode node(*Tree, info.itemNew); node.IsValid() && node.GetItem() != 0; node = node.GetParent())
        labels.insert(labels.begin(), node.GetText());
    if (Path) *Path = FolderPathOf(labels);
}

namespace limnery {

void RegisterFolderResources() {
    static bool done = false;
    // Later calls return here, so the constructor can call this for each dialog while the template
    // is registered once.
    if (done) return;
    done = true;
    TTreeWindow::RegisterClass();
    win32::DialogTemplate chooser;
    chooser.style = DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU;
    chooser.cx = 166, chooser.cy = 137;
    chooser.items = {
        {"BUTTON", "OK", IDOK, 112, 8, 44, 14, BS_PUSHBUTTON | BS_CENTER | WS_TABSTOP},
        {"BUTTON", "Abbruch", IDCANCEL, 112, 28, 44, 14, BS_PUSHBUTTON | BS_CENTER | WS_TABSTOP},
        {WC_TREEVIEW, "Baumansicht1", IDC_TREE, 12, 8, 84, 120,
         WS_BORDER | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_EDITLABELS},
        {"COMBOBOX", "Kombinationsfenster1", IDC_DRIVES, 112, 72, 44, 56,
         CBS_DROPDOWN | CBS_SORT | CBS_HASSTRINGS | WS_VSCROLL | WS_TABSTOP},
        {"STATIC", "Laufwerk", -1, 112, 56, 44, 12, SS_SUNKEN | SS_CENTER},
    };
    win32::register_dialog(win32::program_module(), 2, chooser);
}

}  // namespace limnery
