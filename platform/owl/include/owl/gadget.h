// Gadgets: the parts of a gadget window (tool bar, status bar). Text
// gadgets show their text at once (a synchronous repaint).
#pragma once

#include <string>

#include "owl/dc.h"
#include "owl/eventhan.h"
#include "owl/geometry.h"

// Defines the parts that a gadget window arranges, paints and passes mouse events to. A gadget
// reports the size it wants through GetDesiredSize, receives its place through SetBounds and draws
// itself in Paint. The separator and the text gadget override these steps where they differ.
class TGadgetWindow;

class TGadget {
public:
    enum TBorderStyle { None, Plain, Raised, Recessed, Embossed };
    explicit TGadget(int id = 0, TBorderStyle borderStyle = None);
    virtual ~TGadget();
    // Not copyable, since a gadget window keeps its gadgets by pointer and owns them.
    TGadget(const TGadget&) = delete;
    TGadget& operator=(const TGadget&) = delete;

    int GetId() const { return Id; }
    TGadgetWindow* GetGadgetWindow() const { return Window; }
    const TRect& GetBounds() const { return Bounds; }
    // Only stores the rectangle; it asks for no repaint.
    virtual void SetBounds(const TRect& bounds) { Bounds = bounds; }
    virtual void GetDesiredSize(TSize& size);
    virtual void Paint(TDC& dc);
    virtual void PaintBorder(TDC& dc);
    // Runs the command enabler (button gadgets).
    virtual void CommandEnable() {}
    virtual void SetEnabled(bool enabled);
    bool GetEnabled() const { return Enabled; }
    virtual void LButtonDown(uint modKeys, const TPoint& p);
    virtual void LButtonUp(uint modKeys, const TPoint& p);
    virtual void MouseEnter(uint modKeys, const TPoint& p);
    virtual void MouseLeave(uint modKeys, const TPoint& p);
    void Invalidate(bool erase = true);
    void Update();
    // The point must be in the same coordinates as Bounds.
    bool PtIn(const TPoint& p) const { return Bounds.Contains(p); }

    TBorderStyle BorderStyle;
    bool WideAsPossible = false;

protected:
    int Id;
    // Null while the gadget belongs to no window, so check it before use.
    TGadgetWindow* Window = nullptr;
    TRect Bounds;
    bool Enabled = true;
    friend class TGadgetWindow;
};

class TSeparatorGadget : public TGadget {
public:
    explicit TSeparatorGadget(int size = 6);
    void GetDesiredSize(TSize& size) override;

private:
    int Size;
};

class TTextGadget : public TGadget {
public:
    enum TAlign { Left, Center, Right };
    TTextGadget(int id = 0, TBorderStyle borderStyle = Recessed, TAlign align = Left, uint numChars = 10,
                const char* text = nullptr, TFont* font = nullptr);
    ~TTextGadget() override;
    // Shows the text at once.
    void SetText(const char* text);
    // The pointer is valid only until the text changes or the gadget is destroyed.
    const char* GetText() const { return Text.c_str(); }
    void GetDesiredSize(TSize& size) override;
    void Paint(TDC& dc) override;

private:
    TAlign Align;
    uint NumChars;
    std::string Text;
    TFont* Font;
};
