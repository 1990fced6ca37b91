// Components with owners and string lists.
#include "vcl/classes.h"

#include <algorithm>

namespace vcl {

// Implements ownership between components and the string lists built on a few primitives. A
// component enters its owner's list when constructed and leaves it when destroyed, and an owner
// deletes what it still owns. The TStrings methods work through Count, Get, Insert and Clear, so
// TStringList supplies only storage, bounds checks and sorting. Each change to its items ends in
// Changed, which fires OnChange.
void TPersistent::Assign(const TPersistent* source) {
    if (source == this) return;
    throw EConvertError("Zuweisung nicht möglich");
}

TComponent::TComponent(TComponent* owner) : owner_(owner) {
    if (owner_) owner_->components_.push_back(this);
}

TComponent::~TComponent() {
    // Owned components go first, the last created first.
    while (!components_.empty()) {
        // The list is read afresh on each pass, because a child's destructor may delete siblings,
        // which then remove themselves from it. Taking the child out and clearing its owner_ first
        // keeps its own destructor from searching this list.
        TComponent* c = components_.back();
        components_.pop_back();
        c->owner_ = nullptr;
        delete c;
    }
    if (owner_) {
        auto& v = owner_->components_;
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
    }
}

TComponent* TComponent::Components(int index) const {
    if (index < 0 || index >= ComponentCount()) return nullptr;
    return components_[static_cast<std::size_t>(index)];
}

TComponent* TComponent::FindComponent(const String& name) const {
    for (auto* c : components_)
        if (SameText(c->Name(), name)) return c;
    return nullptr;
}

// ---- TStrings ---------------------------------------------------------------------
int TStrings::Add(const String& s) {
    int n = Count();
    Insert(n, s);
    return n;
}

void TStrings::AddStrings(const TStrings* other) {
    if (!other) return;
    // Works on a copy, so adding a list to itself doubles it instead of chasing a Count that grows
    // with every Add.
    auto lines = other->Lines();
    for (auto& l : lines) Add(l);
}

int TStrings::IndexOf(const String& s) const {
    for (int i = 0; i < Count(); ++i)
        if (SameText(Get(i), s)) return i;
    return -1;
}

String TStrings::Text() const {
    String out;
    for (int i = 0; i < Count(); ++i) out += Get(i) + "\r\n";
    return out;
}

namespace {
// CR LF, a lone CR and a lone LF each end one line: "a\r\n\nb" gives "a", "" and "b".
std::vector<String> split_lines(const String& text) {
    std::vector<String> out;
    String cur;
    std::size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            out.push_back(cur);
            cur.clear();
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            ++i;
            continue;
        }
        cur += c;
        ++i;
    }
    if (!cur.empty()) out.push_back(cur);  // a trailing break adds no empty line
    return out;
}
}  // namespace

void TStrings::SetText(const String& text) {
    BeginUpdate();
    Clear();
    for (auto& l : split_lines(text)) Add(l);
    EndUpdate();
}

std::vector<String> TStrings::Lines() const {
    std::vector<String> v;
    for (int i = 0; i < Count(); ++i) v.push_back(Get(i));
    return v;
}

void TStrings::Assign(const TPersistent* source) {
    if (source == this) return;
    auto* s = dynamic_cast<const TStrings*>(source);
    // The cast also yields null for a null source, so that case raises EConvertError too.
    if (!s) {
        TPersistent::Assign(source);
        return;
    }
    auto lines = s->Lines();
    BeginUpdate();
    Clear();
    for (auto& l : lines) Add(l);
    EndUpdate();
}

void TStrings::Changed() {
    if (OnChange) OnChange(this);
}

// ---- TStringList ---------------------------------------------------------------------
namespace {
void check(int index, int count) {
    if (index < 0 || index >= count) throw Exception("Listenindex überschreitet das Maximum (" + IntToStr(index) + ")");
}
}  // namespace

String TStringList::Get(int index) const {
    check(index, Count());
    return items_[static_cast<std::size_t>(index)];
}

void TStringList::Put(int index, const String& s) {
    check(index, Count());
    items_[static_cast<std::size_t>(index)] = s;
    Changed();
}

void TStringList::Insert(int index, const String& s) {
    // An index equal to Count is allowed here and appends, though check alone would reject it.
    if (index < 0 || index > Count()) check(index, Count());
    items_.insert(items_.begin() + index, s);
    Changed();
}

void TStringList::Delete(int index) {
    check(index, Count());
    items_.erase(items_.begin() + index);
    Changed();
}

void TStringList::Clear() {
    // Clearing an empty list fires no OnChange.
    if (items_.empty()) return;
    items_.clear();
    Changed();
}

int TStringList::Add(const String& s) {
    if (!sorted_) return TStrings::Add(s);
    // Finds the place after all equal entries, so duplicates are kept in the order added: "b" into
    // "a", "b", "c" gets index 2.
    auto it = std::upper_bound(items_.begin(), items_.end(), s,
                               [](const String& a, const String& b) { return AnsiCompareText(a, b) < 0; });
    // Taken before the insertion, which invalidates the iterator.
    int index = static_cast<int>(it - items_.begin());
    items_.insert(it, s);
    Changed();
    return index;
}

void TStringList::SetSorted(bool sorted) {
    // Switching sorting off leaves the items in their present order.
    sorted_ = sorted;
    if (sorted_) Sort();
}

void TStringList::Sort() {
    std::stable_sort(items_.begin(), items_.end(),
                     [](const String& a, const String& b) { return AnsiCompareText(a, b) < 0; });
    Changed();
}

}  // namespace vcl
