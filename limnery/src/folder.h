// The folder chooser: a drive list and the folder tree of the chosen drive.
#pragma once

#include <string>
#include <vector>

#include "owl/combobox.h"
#include "owl/dialog.h"
#include "owl/treewind.h"

class TPfadWahl : public TDialog {
public:
    TPfadWahl(TWindow* parent, TResId resId = 2, TModule* module = nullptr);

    // Set by the creator; receives the path of the folder selected in the tree.
    std::string* Path = nullptr;
    TTreeWindow* Tree;
    TComboBox* Drives;

    // Clears the tree and reads the folders of the selected drive into it.
    void FillTree();
    // The list entry of the mount point, or -1.
    int DriveIndex(const std::string& mountPoint) const;

protected:
    void SetupWindow() override;
    void DriveChanged();
    void TreeChanged(TTwNotify& info);
    // Folder names are not edited here.
    bool RefuseLabelEdit(TTwDispInfoNotify&) { return true; }
    std::string DriveText(int index) const;


    DECLARE_RESPONSE_TABLE(TPfadWahl);
};

// The path of a tree item from its labels, root first: each label followed
// by one '/' ("/", "home", "u" give "/home/u/").
std::string FolderPathOf(const std::vector<std::string>& labels);

namespace limnery {
// Dialog 2, the folder chooser.
void RegisterFolderResources();
}  // namespace limnery
