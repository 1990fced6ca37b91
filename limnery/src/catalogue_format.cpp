/*
 * Turns a catalogue into bytes and back, and builds the volume messages and thumbnail names that
 * go with it. The bytes hold the signature, folder, volume, entry count, all coordinate pairs and
 * then all names, with a 16-bit length before each text; encoder and decoder must keep the same
 * order. The decoder collects messages instead of showing them, so its caller also gets what was
 * read before a fault.
 */
#include "catalogue.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace limnery {

namespace {

// Keeps the low 16 bits, low byte first: 0x02FB is written as FB 02, and -1 as FF FF, which Get16
// reads back as -1.
void Put16(std::string& out, int value) {
    const auto v = static_cast<std::uint16_t>(value);
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}

void PutText(std::string& out, const std::string& text) {
    Put16(out, static_cast<int>(text.size()));
    out += text;
}

// Reads the bytes front to back; every read says whether it was whole.
class Reader {
public:
    explicit Reader(std::string_view bytes) : Bytes(bytes) {}
    std::size_t Left() const { return Bytes.size() - Pos; }
    // The number is signed, so callers must refuse negative lengths before casting them to size_t.
    // A single byte left over is used up, so later numbers fail too, and `value` keeps what it
    // had.
    bool Get16(int& value) {
        if (Left() < 2) {
            Pos = Bytes.size();
            return false;
        }
        const auto lo = static_cast<unsigned char>(Bytes[Pos]), hi = static_cast<unsigned char>(Bytes[Pos + 1]);
        value = static_cast<std::int16_t>(static_cast<std::uint16_t>(lo | (hi << 8)));
        Pos += 2;
        return true;
    }
    // As many of `n` bytes as there are; false when fewer.
    bool GetText(std::size_t n, std::string& text) {
        // Asking for 10 bytes with 4 left gives those 4 and false.
        const std::size_t got = n < Left() ? n : Left();
        text.assign(Bytes.substr(Pos, got));
        Pos += got;
        return got == n;
    }

private:
    // A view only: the bytes must outlive the Reader. Pos never passes their end, so Left() cannot
    // wrap.
    std::string_view Bytes;
    std::size_t Pos = 0;
};

const CatalogueMessage kFaulty{"fehlerhaftes Inhaltsverzeichnis", ""};

// No path and no volume name holds a NUL.
bool HasNul(const std::string& text) { return text.find('\0') != std::string::npos; }

std::string AfterLastSlash(const std::string& name) {
    const std::size_t cut = name.find_last_of("/\\");
    return cut == std::string::npos ? name : name.substr(cut + 1);
}

}  // namespace

std::string EncodeCatalogue(const CatalogueData& data) {
    // Even a catalogue without texts and entries takes 8 bytes, so an empty result can only mean
    // this refusal.
    if (data.Entries.size() > static_cast<std::size_t>(kMaxCatalogueEntries)) return {};
    std::string out;
    Put16(out, kCatalogueSignature);
    PutText(out, data.Folder);
    PutText(out, data.Volume);
    Put16(out, static_cast<int>(data.Entries.size()));
    for (const CatalogueEntry& e : data.Entries) Put16(out, e.X), Put16(out, e.Y);
    for (const CatalogueEntry& e : data.Entries) PutText(out, e.Name);
    return out;
}

CatalogueReading DecodeCatalogue(std::string_view bytes, const VolumeCheck& check) {
    CatalogueReading r;
    Reader in(bytes);
    int value = 0;
    in.Get16(value);  // the signature, checked by the opener
    int length = 0;
    if (!in.Get16(length) || length <= 0) {
        r.Messages.push_back(kFaulty);
        r.Finished = false;
        return r;
    }
    // A folder cut off by the end of the bytes is shown as far as it came; the volume length then
    // finds nothing left and adds a second message.
    if (!in.GetText(static_cast<std::size_t>(length), r.Data.Folder))
        r.Messages.push_back({r.Data.Folder, "fehlerhaftes Inhaltsverzeichnis"});
    // A NUL ends a path early: every picture path would name another file.
    if (HasNul(r.Data.Folder)) {
        r.Data.Folder.clear();
        r.Messages.push_back(kFaulty);
        r.Finished = false;
        return r;
    }
    int volume = 0;
    if (!in.Get16(volume) || volume < 0) {
        r.Messages.push_back(kFaulty);
        return r;
    }
    // Length 0 means no stored volume and brings no message. A faulty name does not end the
    // reading.
    if (volume > 0) {
        if (in.GetText(static_cast<std::size_t>(volume), r.Data.Volume) && !HasNul(r.Data.Volume)) {
            r.HasVolume = true;
        } else {
            r.Data.Volume.clear();
            r.Messages.push_back({"fehlerhaftes Inhaltsverzeichnis", "disk_name stringlen"});
        }
    }
    // Runs before the count is read, so a catalogue with a broken list still gets its volume
    // check.
    if (check)
        if (auto m = check(r.Data.Folder, r.HasVolume, r.Data.Volume)) r.Messages.push_back(*m);
    int count = 0;
    if (!in.Get16(count) || count < 0 || count > kMaxCatalogueEntries) {
        r.Messages.push_back(kFaulty);
        return r;
    }
    // The coordinates wait here until their names are read: a fault among the coordinates gives no
    // entries, one in the third name keeps the first two.
    std::vector<CatalogueEntry> entries(static_cast<std::size_t>(count));
    for (CatalogueEntry& e : entries)
        if (!in.Get16(e.X) || !in.Get16(e.Y)) {
            r.Messages.push_back(kFaulty);
            return r;
        }
    for (CatalogueEntry& e : entries) {
        int n = 0;
        std::string name;
        if (!in.Get16(n) || n < 0 || static_cast<std::size_t>(n) > in.Left() ||
            !in.GetText(static_cast<std::size_t>(n), name) || HasNul(name)) {
            r.Messages.push_back(kFaulty);
            return r;
        }
        e.Name = AfterLastSlash(name);
        r.Data.Entries.push_back(e);
    }
    return r;
}

// With a stored name, any other current name asks for that disk. Without one, an unlabelled volume
// fits and a labelled one asks for the right disk, with its label as the caption.
std::optional<CatalogueMessage> VolumeMessage(bool hasStored, const std::string& stored, const std::string& current,
                                              const std::string& root) {
    char text[1024];
    if (hasStored) {
        if (current == stored) return std::nullopt;
        std::snprintf(text, sizeof text, "Bitte Diskette %s\nins Laufwerk %s\neinlegen.", stored.c_str(), root.c_str());
        return CatalogueMessage{text, root};
    }
    if (current.empty()) return std::nullopt;
    std::snprintf(text, sizeof text, "Bitte richtige Diskette ins Laufwerk %s\neinlegen.", root.c_str());
    return CatalogueMessage{text, current};
}

std::string ThumbnailFolder(const std::string& cataloguePath) {
    const std::size_t slash = cataloguePath.find_last_of('/');
    const std::size_t dot = cataloguePath.find_last_of('.');
    // A dot before the last slash belongs to a folder: "/a.b/liste" gives an empty result,
    // "/a.b/liste.cts" gives "/a.b/liste".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    return cataloguePath.substr(0, dot);
}

std::string ThumbnailFile(const std::string& folder, int index) {
    char name[16];
    // Four digits are the least, so 12345 gives "12345.jpg"; the buffer holds even the longest
    // int.
    std::snprintf(name, sizeof name, "%04d.jpg", index);
    return folder + "/" + name;
}

}  // namespace limnery
