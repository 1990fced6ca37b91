// Multi-line hints: "#" breaks the line, "##" gives an empty line.
#pragma once

#include "vcl/classes.h"

namespace vcl {

// Placed on a form, it makes the form's hints show with line breaks at the
// separator, for Application->HintHidePause (3000 ms when created).
class Tmbhint : public TComponent {
public:
    explicit Tmbhint(TComponent* owner);
    ~Tmbhint() override;
    bool Active() const { return active_; }
    void SetActive(bool on);
    char Separator() const { return separator_; }
    void SetSeparator(char c);
    // The text as shown: every separator becomes a line break.
    String Format(const String& hint) const;

private:
    bool active_ = true;
    char separator_ = '#';
};

// The shown form of a hint with separator `sep` ("a#b" -> "a\nb").
String FormatHint(const String& hint, char sep = '#');

}  // namespace vcl
