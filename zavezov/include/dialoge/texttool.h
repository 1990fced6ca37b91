// The text tools: they write the lines of the panel's text object into the
// picture, the first baseline at the mouse point, in the settings font scaled
// to the view (turned by the text angle for TrueType faces). The glyphs show
// the pixels of a paint picture the text window prepares.
#pragma once

#include <string>
#include <vector>

#include "dialoge/drawtool.h"

class TEdit;
class TFont;
class TTextTool;

class TTextState : public TBaseState {
public:
    TTextTool* Tool = nullptr;
    TFont** FontPtr = nullptr;  // the settings record's font
    int* AnglePtr = nullptr;    // the settings record's text angle, degrees
    TEdit* Edit = nullptr;      // the panel's text object, or none
};

// One text-out of the line layout.
struct STextCall {
    int x, y;
    std::string text;
    bool operator==(const STextCall&) const = default;
};
// The text-outs of the lines from `start` with line height h, the text angle
// and the face kind; the lines are cut to the diagonal of W x H.
std::vector<STextCall> text_layout(TPoint start, int h, int angle, bool trueType, int W, int H,
                                   const std::vector<std::string>& lines);
// The hard lines of a text object (none without one).
std::vector<std::string> text_lines(TEdit* edit);

class TTextTool : public TDrawTool {
public:
    explicit TTextTool(const char* name) : TDrawTool(name) {}
    ~TTextTool() override;

    bool begin(TWindow* window, TPoint& point, TBaseState* state) override;
    void commit() override;
    void cancel() override;
    void press(TPoint& point) override;
    void move(TPoint& point) override;
    void release() override;
    bool pen_only() override;
    virtual void preview(TDC* dc);

    TFont* Font = nullptr;  // the settings font scaled to the view
    TTextState* Text = nullptr;
    TPoint Current;         // shown-picture coordinates

protected:
    // The layout's text-outs on dc (with its font selected) from `start` over W x H.
    std::vector<STextCall> layout(TDC& dc, TPoint start, int W, int H) const;
    // Restores the fonts of the screen and target surfaces and deletes the drawing font.
    void drop_font();
    TPoint to_shown(const TPoint& p) const;
};

class TPasteText : public TTextTool {
public:
    explicit TPasteText(const char* name = "Text") : TTextTool(name) {}
    void commit() override;
    void release() override;
};

// Whether a font is TrueType by its text metrics.
bool is_true_type(const TFont& font);
