// A program's help file as the layer's help viewer reads it: its topics and
// the links that lead nowhere.
#pragma once
#include <string>
#include <vector>

namespace testkit {

struct HelpFileCheck {
    std::string title;                // of the viewer that shows the file
    std::vector<std::string> topics;  // the anchors of the page
    std::vector<std::string> broken;  // links to a missing file or topic, as written
};

// Shows `html` in the help viewer and follows up every link of the page:
// a topic of its own, a topic of another page beside it, or that page. Web
// and mail addresses are not followed and count as broken (help works
// without a network). Closes the viewer afterwards.
HelpFileCheck check_help_file(const std::string& html);

}  // namespace testkit
