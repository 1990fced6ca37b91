// Small helpers the three windows share: boxes captioned "Quillet", the
// hourglass, control placement, folder listings.
#pragma once

#include <string>
#include <vector>

#include "vcl/controls.h"

namespace quillet {

void InfoBox(const std::string& text);
void ErrorBox(const std::string& text);
bool AskYesNo(const std::string& text);  // true for Yes

// Shows the hourglass for its lifetime, also when an exception leaves.
class HourGlass {
public:
    HourGlass();
    ~HourGlass();
    HourGlass(const HourGlass&) = delete;
    HourGlass& operator=(const HourGlass&) = delete;

private:
    vcl::TCursor previous_;
};

// A control of the window `owner`, placed on `parent` at the given bounds.
template <class T>
T* make_control(vcl::TComponent* owner, vcl::TWinControl* parent, const char* name, int left, int top, int width,
                int height) {
    T* c = new T(owner);
    c->SetName(name);
    c->SetParent(parent);
    c->SetBounds(left, top, width, height);
    return c;
}

// Names of the regular files in `folder` (links followed).
std::vector<std::string> RegularFiles(const std::string& folder);
std::string HomeFolder();  // ends with '/'
// The folder itself when it exists, else its nearest existing parent.
std::string ExistingFolder(std::string folder);

}  // namespace quillet
