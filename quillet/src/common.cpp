/*
 * Gives the windows message boxes under one caption, a scoped wait cursor and folder lookups. The
 * folder checks take error codes, so an unreadable folder gives an empty or shorter result instead
 * of an exception.
 */
#include "common.h"

#include <cstdlib>
#include <filesystem>

#include "vcl/dialogs.h"
#include "vcl/forms.h"
#include "win32/services.h"

namespace quillet {

namespace {
const char* const kCaption = "Quillet";
}

void InfoBox(const std::string& text) { vcl::ShowBox(text, kCaption, MB_OK | MB_ICONINFORMATION); }

void ErrorBox(const std::string& text) { vcl::ShowBox(text, kCaption, MB_OK | MB_ICONERROR); }

bool AskYesNo(const std::string& text) {
    return vcl::ShowBox(text, kCaption, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

// Keeps the cursor found at the start, so nested hourglasses, as in OpenPicture and LoadAndFit,
// each put back what they found.
HourGlass::HourGlass() : previous_(vcl::Screen ? vcl::Screen->Cursor() : vcl::crDefault) {
    if (vcl::Screen) vcl::Screen->SetCursor(vcl::crHourGlass);
}

HourGlass::~HourGlass() {
    if (vcl::Screen) vcl::Screen->SetCursor(previous_);
}

std::vector<std::string> RegularFiles(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder.empty() ? "." : folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        std::error_code ec2;
        if (it->is_regular_file(ec2)) names.push_back(it->path().filename().string());
    }
    return names;
}

std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    std::string h = home && *home ? home : "/";
    if (h.back() != '/') h += '/';
    return h;
}

std::string ExistingFolder(std::string folder) {
    std::error_code ec;
    // Climbs one level per turn: when only /a exists, "/a/b/c/" becomes "/a/b/" and then "/a/". A
    // relative name with no slash left gives an empty result.
    while (!folder.empty()) {
        if (std::filesystem::is_directory(folder, ec)) return folder;
        if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
        const auto slash = folder.rfind('/');
        if (slash == std::string::npos) return {};
        folder.erase(slash + 1);
    }
    return folder;
}

}  // namespace quillet
