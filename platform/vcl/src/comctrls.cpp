// The tab control.
#include "vcl/comctrls.h"

#include <QPainter>
#include <QTabBar>

#include "qtutil.h"
#include "widgets.h"

namespace vcl {

using namespace detail;

// Shows a row of tabs above a raised frame and keeps the Qt bar in step with a list of captions.
// The list's OnChange runs sync_tabs, which rebuilds the bar from scratch. A move made in the bar
// arrives through currentChanged at SelectTab, which asks OnChanging and reports to OnChange,
// while SetTabIndex moves the mark without either event. Both sync_tabs and SetTabIndex raise
// syncing_ so that their own moves of the bar are not taken for the user's.
class TTabControl::TabStrings : public TStringList {
public:
    explicit TabStrings(TTabControl* t) : tc_(t) {}
    void changed() { tc_->sync_tabs(); }

private:
    TTabControl* tc_;
};

namespace {
// The tab control's face: a raised frame below the bar.
class TabWidget : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(qcolor_of(clBtnHighlight));
        // Row 21 is the last of the bar's 22 rows (0 to 21), so the tabs meet the frame's top line
        // there.
        p.drawLine(0, 21, 0, height() - 1);
        p.drawLine(0, 21, width() - 1, 21);
        p.setPen(qcolor_of(clBtnShadow));
        p.drawLine(width() - 1, 21, width() - 1, height() - 1);
        p.drawLine(0, height() - 1, width() - 1, height() - 1);
    }
};
}  // namespace

TTabControl::TTabControl(TComponent* owner) : TWinControl(owner, make<TabWidget>()), tabs_(new TabStrings(this)) {
    auto* bar = new QTabBar(widget_);
    bar_ = bar;
    bar->setGeometry(2, 0, 400, 22);
    bar->setDrawBase(false);
    bar->setExpanding(false);
    tabs_->OnChange = [this](TObject*) { sync_tabs(); };
    // A click, the tab's own letter (Alt+T for "&Tabelle") or the arrow keys
    // on the focused bar: each moves the bar's current tab first.
    QObject::connect(bar, &QTabBar::currentChanged, bar, [this](int i) {
        // Qt also reports -1, when the bar has no current tab left.
        if (syncing_ || i < 0) return;
        TControl::guarded_call([this, i] { SelectTab(i); });
    });
    width_ = 289;
    height_ = 193;
    widget_->setGeometry(0, 0, width_, height_);
}

TTabControl::~TTabControl() { tabs_->OnChange = nullptr; }

TStrings* TTabControl::Tabs() { return tabs_.get(); }

void TTabControl::sync_tabs() {
    auto* bar = static_cast<QTabBar*>(bar_);
    syncing_ = true;
    while (bar->count() > 0) bar->removeTab(bar->count() - 1);
    for (int i = 0; i < tabs_->Count(); ++i) bar->addTab(mnemonic(tabs_->Get(i)));
    // With index 4 and three captions left, the index becomes 2; with none left it becomes -1, and
    // the next caption added brings it back to 0.
    if (tab_index_ >= tabs_->Count()) tab_index_ = tabs_->Count() - 1;
    if (tab_index_ < 0 && tabs_->Count() > 0) tab_index_ = 0;
    if (tab_index_ >= 0) bar->setCurrentIndex(tab_index_);
    bar->resize(std::max(bar->sizeHint().width(), 10), 22);
    syncing_ = false;
}

void TTabControl::SetTabIndex(int index) {
    if (index < -1 || index >= tabs_->Count()) return;
    tab_index_ = index;
    syncing_ = true;
    if (index >= 0) static_cast<QTabBar*>(bar_)->setCurrentIndex(index);
    syncing_ = false;
}

void TTabControl::SelectTab(int index) {
    if (index < 0 || index >= tabs_->Count() || index == tab_index_) {
        // The bar has already moved to the refused tab by now, so setting the old index again
        // moves it back.
        SetTabIndex(tab_index_);
        return;
    }
    bool allow = true;
    if (OnChanging) OnChanging(this, allow);
    if (!allow) {
        SetTabIndex(tab_index_);
        return;
    }
    SetTabIndex(index);
    if (OnChange) OnChange(this);
}

}  // namespace vcl
