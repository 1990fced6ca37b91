// TTreeWindow: a read-only tree of text items drawn by the layer;
// TTreeNode names an item. Selection changes reach the parent as
// TVN_SELCHANGED (WM_NOTIFY).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "owl/window.h"

class TTreeWindow;

class TTreeNode {
public:
    TTreeNode() = default;
    TTreeNode(TTreeWindow& tree, int item) : Tree(&tree), Item(item) {}
    bool IsValid() const;
    // Adds a child after the last one.
    TTreeNode AddChild(const char* text) const;
    TTreeNode InsertChild(const char* text) const { return AddChild(text); }
    TTreeNode GetParent() const;
    TTreeNode GetFirstChild() const;
    TTreeNode GetNextSibling() const;
    bool ExpandItem(bool expand = true) const;
    bool Expand() const { return ExpandItem(true); }
    bool IsExpanded() const;
    bool GetText(char* text, int size) const;
    std::string GetText() const;
    bool SetText(const char* text) const;
    bool SelectItem() const;
    bool Delete() const;
    int GetItem() const { return Item; }
    bool operator==(const TTreeNode& o) const { return Tree == o.Tree && Item == o.Item; }

private:
    TTreeWindow* Tree = nullptr;
    int Item = -1;
    friend class TTreeWindow;
};

class TTreeWindow : public TWindow {
public:
    TTreeWindow(TWindow* parent, int id, int x, int y, int w, int h, uint style = 0, TModule* module = nullptr);
    // The invisible root: top-level items are its children.
    TTreeNode GetRoot() { return TTreeNode(*this, 0); }
    TTreeNode GetSelection();
    bool DeleteAllItems();
    int GetCount() const;
    void Paint(TDC& dc, bool erase, TRect& rect) override;
    void EvLButtonDown(uint modKeys, TPoint& point) override;
    void EvLButtonDblClk(uint modKeys, TPoint& point) override;
    void EvKeyDown(uint key, uint repeatCount, uint flags) override;

private:
    struct Item {
        std::string Text;
        int Parent = -1;
        std::vector<int> Kids;
        bool Expanded = false;
        bool Alive = true;
    };
    std::vector<Item> Items;
    int Selected = -1;
    int RowHeight = 16;
    void Visible(int item, int depth, std::vector<std::pair<int, int>>& out) const;
    void Select(int item, UINT action);
    friend class TTreeNode;
};
