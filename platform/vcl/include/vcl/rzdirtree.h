// The folder tree and the long-file-name function of the component set.
#pragma once

#include "vcl/controls.h"

namespace vcl {

// A tree of folders only. Directory is a plain property: setting it selects
// that folder (expanding its parents when the tree is shown) and fires
// OnChange when it differs; a user's choice sets it the same way.
class TRzDirectoryTree : public TWinControl {
public:
    explicit TRzDirectoryTree(TComponent* owner);
    ~TRzDirectoryTree() override;
    String Directory() const { return directory_; }
    void SetDirectory(const String& folder);
    bool HideSelection() const { return hide_selection_; }
    void SetHideSelection(bool on);
    int Indent() const { return indent_; }
    void SetIndent(int px);
    TNotifyEvent OnChange;
    void SetVisible(bool visible) override;  // the tree is filled when first shown
    void choose_from_widget(const String& folder);

private:
    void fill();
    String directory_;
    bool hide_selection_ = true;
    int indent_ = 19;
    bool filled_ = false, syncing_ = false;
};

// The long form of a path: absolute and cleaned ("." and ".." resolved,
// doubled '/' removed); links are not resolved.
String LongFileName(const String& path);

}  // namespace vcl
