// TTreeWindow: a tree of text items drawn by the layer; TTreeNode names an
// item. Selection changes reach the parent as TVN_SELCHANGED (WM_NOTIFY).
//
// With TVS_EDITLABELS the user edits a label in place: F2, or a click on the
// selected item that does not become a double click, opens an edit over it.
// The parent is asked with TVN_BEGINLABELEDIT and told the outcome with
// TVN_ENDLABELEDIT (Return or leaving the edit: the new text; Escape: none);
// the label changes only when the parent takes the new text.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "owl/window.h"

class TEdit;
class TTreeWindow;

// The window class of trees in dialog templates.
#ifndef WC_TREEVIEW
#define WC_TREEVIEW "SysTreeView32"
#endif

constexpr uint TVS_HASBUTTONS = 0x0001, TVS_HASLINES = 0x0002, TVS_LINESATROOT = 0x0004, TVS_EDITLABELS = 0x0008,
               TVS_DISABLEDRAGDROP = 0x0010, TVS_SHOWSELALWAYS = 0x0020;

class TTreeNode {
public:
    TTreeNode() = default;
    TTreeNode(TTreeWindow& tree, int item) : Tree(&tree), Item(item) {}
    // The item a notification names.
    TTreeNode(TTreeWindow& tree, void* hItem) : Tree(&tree), Item(static_cast<int>(reinterpret_cast<std::intptr_t>(hItem))) {}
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
    // Opens the label edit (the tree needs TVS_EDITLABELS); the edit's
    // window, or null when the item cannot be edited or the parent refused.
    HWND EditLabel() const;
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
    // The tree of a dialog template's item (class WC_TREEVIEW) with that id;
    // its style is the template's.
    TTreeWindow(TWindow* parent, int resourceId, TModule* module = nullptr);
    ~TTreeWindow() override;
    // Registers WC_TREEVIEW, so that templates can hold trees.
    static void RegisterClass();
    // The invisible root: top-level items are its children.
    TTreeNode GetRoot() { return TTreeNode(*this, 0); }
    TTreeNode GetSelection();
    bool DeleteAllItems();
    int GetCount() const;
    void Paint(TDC& dc, bool erase, TRect& rect) override;
    void EvLButtonDown(uint modKeys, TPoint& point) override;
    void EvLButtonDblClk(uint modKeys, TPoint& point) override;
    void EvKeyDown(uint key, uint repeatCount, uint flags) override;
    void EvTimer(uint timerId) override;

    // The edit of the label being edited, or null.
    TEdit* GetEditControl() const;
    // Ends the label edit: with the new text, or cancelled.
    bool EndEditLabelNow(bool cancel = false);
    // The click that opens an edit waits this long for a second click.
    static constexpr UINT_PTR EditTimerId = 0x7E01;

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
    bool PerformCreate() override;
    int RowHeight = 16;
    TEdit* Editor = nullptr;  // a child of the tree, kept while the tree lives
    int Editing = -1;         // the item being edited
    int PendingEdit = -1;     // the item a click will open once the timer runs
    void Visible(int item, int depth, std::vector<std::pair<int, int>>& out) const;
    // The visible row under a client point, or -1.
    int ItemAt(const TPoint& point) const;
    void Select(int item, UINT action);
    bool Editable(int item) const;
    HWND BeginEdit(int item);
    // Ends the edit without telling the parent (its item is gone).
    void DropEdit();
    LRESULT NotifyEdit(UINT code, int item, char* text, int textMax);
    friend class TTreeNode;
};
