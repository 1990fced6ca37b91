// The catalogue file (".cts"): the folder of its pictures, the volume that
// held it, and each picture's name and thumbnail place; the thumbnails lie
// as "%04d.jpg" in the folder named after the catalogue without extension.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TDib;
class TWindow;

namespace limnery {

constexpr int kCatalogueSignature = 0x02FB;
constexpr int kMaxCatalogueEntries = 3999;

struct CatalogueEntry {
    int X = 0;
    int Y = 0;
    std::string Name;
    bool operator==(const CatalogueEntry&) const = default;
};

struct CatalogueData {
    std::string Folder;
    std::string Volume;
    std::vector<CatalogueEntry> Entries;
};

struct CatalogueMessage {
    std::string Text;
    std::string Caption;
    bool operator==(const CatalogueMessage&) const = default;
};

// The file's bytes: 16-bit little-endian numbers, texts without terminator.
// Empty when it would hold more than kMaxCatalogueEntries entries.
std::string EncodeCatalogue(const CatalogueData& data);

// What reading a catalogue found: the entries read whole and the messages
// to show, in order. `Finished` is false where reading ends the window's
// set-up (a folder length of 0 or less).
struct CatalogueReading {
    CatalogueData Data;
    bool HasVolume = false;
    bool Finished = true;
    std::vector<CatalogueMessage> Messages;
};

// Asked once the folder and volume are read: the volume check's message, if any.
using VolumeCheck = std::function<std::optional<CatalogueMessage>(const std::string& folder, bool hasVolume,
                                                                  const std::string& volume)>;

// Reads the bytes; every length and count is checked against what is left.
// A text holding a NUL is faulty: the folder ends the reading with no
// entries, a volume name counts as none, a picture name ends the list there.
CatalogueReading DecodeCatalogue(std::string_view bytes, const VolumeCheck& check = {});

// The volume table: the stored name (when there is one) against the current
// name of `root`.
std::optional<CatalogueMessage> VolumeMessage(bool hasStored, const std::string& stored, const std::string& current,
                                              const std::string& root);

// The volume check over the file systems: the root is the mount point that
// holds the folder (its first three characters when none does).
std::optional<CatalogueMessage> CheckCatalogueVolume(const std::string& folder, bool hasVolume,
                                                     const std::string& volume);

// The thumbnails folder: the path without the extension of its file name;
// empty when the file name has none.
std::string ThumbnailFolder(const std::string& cataloguePath);

// "<folder>/0007.jpg".
std::string ThumbnailFile(const std::string& folder, int index);

// The label of the file system holding `folder`; empty when none.
std::string FolderVolume(const std::string& folder);

// Writes the catalogue to `path` (through a file beside it) and each
// thumbnail as JPEG of quality 70, after removing the thumbnail files of the
// same numbers; failures are shown under `owner`, a failed thumbnail once for
// all of them. Once the catalogue is written `path` becomes the thumbnails
// folder followed by '/'.
bool WriteCatalogue(TWindow* owner, std::string& path, const CatalogueData& data,
                    const std::vector<const TDib*>& thumbnails);

}  // namespace limnery
