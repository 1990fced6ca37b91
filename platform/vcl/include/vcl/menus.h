// Popup menus and their items; shortcuts.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "vcl/classes.h"

namespace vcl {

// Key code in the low byte (virtual key), scShift/scCtrl/scAlt above.
using TShortCut = unsigned short;
constexpr TShortCut scShift = 0x2000, scCtrl = 0x4000, scAlt = 0x8000;
TShortCut ShortCut(unsigned short key, TShiftState shift);
TShortCut TextToShortCut(const String& text);  // "Ctrl+W", "F1", "Shift+Del"; 0 when unknown
String ShortCutToText(TShortCut shortcut);

class TMenuItem : public TComponent {
public:
    explicit TMenuItem(TComponent* owner);
    ~TMenuItem() override;
    String Caption() const { return caption_; }
    void SetCaption(const String& c) { caption_ = c; }  // "-" is a separator
    bool IsLine() const { return caption_ == "-"; }
    TShortCut ShortCut() const { return shortcut_; }
    void SetShortCut(TShortCut s);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool on) { enabled_ = on; }
    bool Visible() const { return visible_; }
    void SetVisible(bool on) { visible_ = on; }
    bool Checked() const { return checked_; }
    void SetChecked(bool on) { checked_ = on; }
    void Add(TMenuItem* item);  // the item becomes a child (not re-owned)
    void Remove(TMenuItem* item);
    int Count() const { return static_cast<int>(items_.size()); }
    TMenuItem* Items(int index) const { return items_.at(static_cast<std::size_t>(index)); }
    TMenuItem* Parent() const { return parent_; }
    // Finds an item with this shortcut below (enabled and visible ones only).
    TMenuItem* FindShortCut(TShortCut s);
    void Click();  // OnClick when enabled
    TNotifyEvent OnClick;
    // Expires when the item is destroyed: a click queued for later checks it.
    std::weak_ptr<void> Life() const { return life_; }

private:
    std::shared_ptr<void> life_ = std::make_shared<char>(0);
    String caption_;
    TShortCut shortcut_ = 0;
    bool enabled_ = true, visible_ = true, checked_ = false;
    std::vector<TMenuItem*> items_;
    TMenuItem* parent_ = nullptr;
};

class TPopupMenu : public TComponent {
public:
    explicit TPopupMenu(TComponent* owner);
    ~TPopupMenu() override;
    TMenuItem* Items() { return &items_; }
    // Shows the menu at screen point x, y through the popup hook
    // (vcl/testing.h); the built-in one opens a menu and returns at once.
    // The chosen item's OnClick runs from the event loop after the menu has
    // closed, never inside the menu's own event handling.
    void Popup(int x, int y);
    bool AutoPopup = true;
    TNotifyEvent OnPopup;
    TComponent* PopupComponent = nullptr;
    std::function<void()> on_items_changed;  // the layer's forms refresh their shortcuts

private:
    TMenuItem items_;
};

}  // namespace vcl
