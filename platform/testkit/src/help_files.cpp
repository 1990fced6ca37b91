/*
 * Checks one help page by opening it through win32::show_help_page and looking at what the viewer
 * then reports. Links that lead nowhere, and those with a scheme or an absolute path, end up in
 * `broken`. Linked pages are opened in turn, but their own links are not followed.
 */
#include "testkit/help_files.h"

#include <algorithm>

#include <windows.h>

#include "testkit/prompts.h"
#include "win32/window_testing.h"

namespace testkit {

namespace {

bool has(const std::vector<std::string>& v, const std::string& s) { return std::find(v.begin(), v.end(), s) != v.end(); }

std::string folder_of(const std::string& path) { return path.substr(0, path.rfind('/') + 1); }

}  // namespace

HelpFileCheck check_help_file(const std::string& html) {
    HelpFileCheck check;
    if (!win32::show_help_page(nullptr, html, {})) {
        check.broken.push_back(html);
        return check;
    }
    // Kept by value, since opening the linked pages changes what help_viewer() reports.
    const win32::testing::HelpViewer page = win32::testing::help_viewer();
    check.title = page.title;
    check.topics = page.anchors;
    for (const std::string& link : page.links) {
        const auto hash = link.find('#');
        // "b.htm#x" splits into "b.htm" and "x"; "#x" has no file and is looked up on this page.
        const std::string file = link.substr(0, hash), topic = hash == std::string::npos ? "" : link.substr(hash + 1);
        if (file.empty()) {
            if (!has(page.anchors, topic)) check.broken.push_back(link);
            continue;
        }
        if (file.find(':') != std::string::npos || file[0] == '/') {  // absolute, web or mail
            check.broken.push_back(link);
            continue;
        }
        ScriptedPrompts quiet;  // a missing page's box
        quiet.allow_unscripted();
        if (!win32::show_help_page(nullptr, folder_of(html) + file, {}) ||
            (!topic.empty() && !has(win32::testing::help_viewer().anchors, topic)))
            check.broken.push_back(link);
    }
    win32::testing::close_help_viewers();
    return check;
}

}  // namespace testkit
