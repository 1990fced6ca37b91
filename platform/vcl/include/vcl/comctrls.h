// The tab control: one tab bar; the program switches its panels.
#pragma once

#include <memory>

#include "vcl/controls.h"

namespace vcl {

using TTabChangingEvent = std::function<void(TObject* Sender, bool& AllowChange)>;

// Children sit in the control's client area (the bar covers its top 24
// pixels or so; panels placed at 8,24 lie below it).
class TTabControl : public TWinControl {
public:
    explicit TTabControl(TComponent* owner);
    ~TTabControl() override;
    TStrings* Tabs();
    int TabIndex() const { return tab_index_; }
    void SetTabIndex(int index);  // silent, as in the original
    // A user's click on tab `index`: OnChanging, then the switch and OnChange.
    void SelectTab(int index);
    TNotifyEvent OnChange;
    TTabChangingEvent OnChanging;
    void sync_tabs();

private:
    class TabStrings;
    std::unique_ptr<TabStrings> tabs_;
    int tab_index_ = -1;
    QWidget* bar_ = nullptr;
    bool syncing_ = false;
};

}  // namespace vcl
