// The folder tree and the long-file-name function of the component set.
#pragma once

#include <vector>

#include "vcl/controls.h"

class QTreeWidgetItem;

namespace vcl {

// A tree of folders only, filled from "/" when it is first shown. Directory
// is a plain property: setting it selects that folder (expanding its parents
// once the tree is filled) and fires OnChange when it differs; a user's
// choice sets it the same way. A folder's sub-folders are read each time it
// is opened, and again whenever they change while it is open (folders made,
// removed or renamed outside the program).
class TRzDirectoryTree : public TWinControl {
public:
    explicit TRzDirectoryTree(TComponent* owner);
    ~TRzDirectoryTree() override;
    String Directory() const { return directory_; }
    void SetDirectory(const String& folder);
    // Reads the folders again (those made or removed since they were read),
    // opened down to the current folder, which it marks. A tree not shown
    // yet reads them when it is first shown.
    void Rescan();
    bool HideSelection() const { return hide_selection_; }
    void SetHideSelection(bool on);
    int Indent() const { return indent_; }
    void SetIndent(int px);
    TNotifyEvent OnChange;
    void SetVisible(bool visible) override;
    void choose_from_widget(const String& folder);
    // What the tree holds now: all its entries, and the names listed below
    // `folder` (empty when that folder is not in the tree or not read yet).
    int ItemCount() const;
    std::vector<String> SubFolders(const String& folder) const;
    // The folder the tree marks (its current entry), empty when none.
    String MarkedFolder() const;

private:
    void fill();
    void reread(QTreeWidgetItem* item);
    void select_directory();
    String directory_;
    bool hide_selection_ = true;
    int indent_ = 19;
    bool filled_ = false, syncing_ = false;
};

// The long form of a path: absolute and cleaned ("." and ".." resolved,
// doubled '/' removed); links are not resolved.
String LongFileName(const String& path);

}  // namespace vcl
