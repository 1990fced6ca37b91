// The folder tree and the long-file-name function of the component set.
#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "vcl/controls.h"

class QFileSystemWatcher;
class QTimer;
class QTreeWidgetItem;

namespace vcl {

// A tree of folders only, filled from "/" when it is first shown. Directory
// is a plain property: setting it selects that folder (expanding its parents
// once the tree is filled) and fires OnChange when it differs; a user's
// choice sets it the same way. A folder's sub-folders are read each time it
// is opened, and again when they change while it is open (folders made,
// removed or renamed outside the program). While the tree is shown it
// watches its open folders and the current one; changes are gathered and
// read a few times a second at most, with the view kept at its place and
// the mark on the current folder. A tree not shown watches nothing and
// reads its open folders again when it shows.
//
// The current folder renamed outside stays current under its new name
// (Directory follows it); OnContentsChange then fires, as it does when the
// current folder's entries change, when it goes and when it comes back.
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
    TNotifyEvent OnContentsChange;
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
    void shown(bool on);       // the widget was shown or hidden
    void watch();              // watches what the tree shows now (nothing when hidden)
    void changed(const String& path);  // a watched folder changed
    void apply_changes();      // reads the changed folders
    void follow_current(bool contents);
    void note_current();       // remembers which folder the current one is
    String directory_;
    bool hide_selection_ = true;
    int indent_ = 19;
    bool filled_ = false, syncing_ = false, watching_ = false;
    QFileSystemWatcher* watcher_ = nullptr;
    QTimer* reread_timer_ = nullptr;
    std::set<String> pending_;  // folders changed since the last read
    std::uint64_t current_dev_ = 0, current_ino_ = 0;
    bool current_known_ = false, current_gone_ = false;
};

// The long form of a path: absolute and cleaned ("." and ".." resolved,
// doubled '/' removed); links are not resolved.
String LongFileName(const String& path);

}  // namespace vcl
