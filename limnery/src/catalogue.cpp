/*
 * Writes a catalogue to disk and checks the volume it names. WriteCatalogue stores the encoded
 * bytes first and the JPEG thumbnails after them, so a catalogue that cannot be written returns
 * before an old thumbnail is removed. A failed thumbnail brings a message, but the result stays
 * true. The volume check reads the present label and leaves the comparison and wording to
 * VolumeMessage.
 */
#include "catalogue.h"

#include <cstdio>
#include <cstdint>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

#include <windows.h>

#include "nviewlib.h"
#include "owl/dib.h"
#include "owl/window.h"
#include "win32/files.h"

namespace limnery {

namespace {

void Show(TWindow* owner, const char* text, const char* caption) {
    ::MessageBox(owner ? owner->GetHandle() : nullptr, text, caption, MB_OK);
}

}  // namespace

std::string FolderVolume(const std::string& folder) {
    char name[MAX_PATH] = {};
    if (!::GetVolumeInformation(folder.c_str(), name, sizeof name, nullptr, nullptr, nullptr, nullptr, 0)) return {};
    return name;
}

std::optional<CatalogueMessage> CheckCatalogueVolume(const std::string& folder, bool hasVolume,
                                                     const std::string& volume) {
    std::string root = folder.empty() || folder[0] != '/' ? std::string() : win32::volume_of(folder).mount_point;
    // A folder that is not absolute, or has no mount point, falls back to three characters:
    // "C:\Bilder" gives "C:\".
    if (root.empty()) root = folder.substr(0, 3);
    return VolumeMessage(hasVolume, volume, FolderVolume(root), root);
}

bool WriteCatalogue(TWindow* owner, std::string& path, const CatalogueData& data,
                    const std::vector<const TDib*>& thumbnails) {
    const std::string folder = ThumbnailFolder(path);
    if (folder.empty()) {
        Show(owner, "Ordner kann nicht angelegt werden.", "zurück");
        return false;
    }
    const std::string bytes = EncodeCatalogue(data);
    // Too many entries give no bytes, and replace_file is then not called.
    if (bytes.empty() || !win32::replace_file(path, bytes)) {
        Show(owner, "Datei konnte nicht angelegt werden.", "zurück");
        return false;
    }
    // The thumbnails go only where the folder is reached through the user's
    // own links, and all of them through that folder held open; the
    // thumbnails of an earlier catalogue go first, so that one that cannot
    // be written leaves no other picture under its entry.
    const win32::HeldFolder held = win32::HeldFolder::folder(folder, true);
    const bool reachable = held.ok();
    const std::string place = held.path();
    if (reachable)
        for (std::size_t k = 0; k < thumbnails.size(); ++k)
            ::unlink(ThumbnailFile(place, static_cast<int>(k)).c_str());
    bool allWritten = true;
    for (std::size_t k = 0; k < thumbnails.size(); ++k) {
        // A null thumbnail is no failure and keeps its number: with entry 1 null, entry 2 still
        // goes to 0002.jpg.
        if (!thumbnails[k]) continue;
        bool written = false;
        // Without a reachable folder temp stays -1, so the thumbnail counts as failed.
        const int temp = reachable ? win32::scratch_file("daumen", place) : -1;
        if (temp >= 0 && thumbnails[k]->WriteTo(temp)) {
            if (HBITMAP loaded = NViewLibLoadDescriptor(temp)) {
                written = NViewLibSaveAsJPG(70, ThumbnailFile(place, static_cast<int>(k)).c_str()) != 0;
                ::DeleteObject(loaded);
            }
        }
        if (temp >= 0) ::close(temp);
        allWritten = allWritten && written;
    }
    if (!allWritten)
        Show(owner, ("Vorschaubilder konnten nicht gespeichert werden in\n" + folder).c_str(), "zurück");
    // Changed only on success: "/a/urlaub.cts" becomes "/a/urlaub/".
    path = folder + "/";
    return true;
}

}  // namespace limnery
