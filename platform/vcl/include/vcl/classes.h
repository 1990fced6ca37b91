// Base classes: objects, components with owners, string lists, events,
// points and rectangles.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "vcl/sysutils.h"

namespace vcl {

class TObject {
public:
    virtual ~TObject() = default;
};

class TPersistent : public TObject {
public:
    // Copies `source` into this object; EConvertError when the kinds do not fit.
    virtual void Assign(const TPersistent* source);
};

// A component belongs to its owner, which deletes it (last created first).
// Deleting a component earlier removes it from its owner.
class TComponent : public TPersistent {
public:
    explicit TComponent(TComponent* owner);
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    TComponent* Owner() const { return owner_; }
    const String& Name() const { return name_; }
    void SetName(const String& name) { name_ = name; }
    int ComponentCount() const { return static_cast<int>(components_.size()); }
    TComponent* Components(int index) const;
    TComponent* FindComponent(const String& name) const;  // by name, ASCII case ignored
    int Tag = 0;

private:
    TComponent* owner_ = nullptr;
    String name_;
    std::vector<TComponent*> components_;
};

using TNotifyEvent = std::function<void(TObject* Sender)>;

// Shift state bits.
using TShiftState = unsigned;
constexpr TShiftState ssShift = 0x01, ssAlt = 0x02, ssCtrl = 0x04, ssLeft = 0x08, ssRight = 0x10,
                      ssMiddle = 0x20, ssDouble = 0x40;

struct TPoint {
    int x = 0, y = 0;
};
struct TRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
};
inline TPoint Point(int x, int y) { return TPoint{x, y}; }
inline TRect Rect(int left, int top, int right, int bottom) { return TRect{left, top, right, bottom}; }
inline TRect Bounds(int left, int top, int width, int height) {
    return TRect{left, top, left + width, top + height};
}

// A list of lines. Text joins every line with CR LF after it; SetText splits
// at CR LF, LF or CR, and a trailing line break adds no empty line.
class TStrings : public TPersistent {
public:
    virtual int Count() const = 0;
    virtual String Get(int index) const = 0;  // EStringListError-like Exception out of range
    virtual void Put(int index, const String& s) = 0;
    virtual void Insert(int index, const String& s) = 0;
    virtual void Delete(int index) = 0;
    virtual void Clear() = 0;
    virtual int Add(const String& s);  // the new line's index
    void Append(const String& s) { Add(s); }
    void AddStrings(const TStrings* other);
    String operator[](int index) const { return Get(index); }
    String Strings(int index) const { return Get(index); }
    int IndexOf(const String& s) const;  // ASCII case ignored, -1 when absent
    virtual String Text() const;
    virtual void SetText(const String& text);
    std::vector<String> Lines() const;
    void Assign(const TPersistent* source) override;  // from another TStrings
    virtual void BeginUpdate() {}
    virtual void EndUpdate() {}
    TNotifyEvent OnChange;

protected:
    void Changed();
};

class TStringList : public TStrings {
public:
    TStringList() = default;
    int Count() const override { return static_cast<int>(items_.size()); }
    String Get(int index) const override;
    void Put(int index, const String& s) override;
    void Insert(int index, const String& s) override;
    void Delete(int index) override;
    void Clear() override;
    int Add(const String& s) override;  // in order when Sorted
    bool Sorted() const { return sorted_; }
    void SetSorted(bool sorted);
    void Sort();  // AnsiCompareText order

private:
    std::vector<String> items_;
    bool sorted_ = false;
};

}  // namespace vcl
