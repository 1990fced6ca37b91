// The catalogue reader over arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "catalogue.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    int checks = 0;
    const limnery::CatalogueReading r = limnery::DecodeCatalogue(
        bytes, [&](const std::string&, bool, const std::string&) -> std::optional<limnery::CatalogueMessage> {
            ++checks;
            return std::nullopt;
        });
    // Whatever was read fits in the input, and writing it back reads the same.
    std::size_t text = r.Data.Folder.size() + r.Data.Volume.size();
    for (const auto& e : r.Data.Entries) text += e.Name.size();
    if (text > size || checks > 1) __builtin_trap();
    if (r.Messages.empty() && r.HasVolume) {
        const limnery::CatalogueReading again = limnery::DecodeCatalogue(limnery::EncodeCatalogue(r.Data));
        if (again.Data.Entries != r.Data.Entries || again.Data.Folder != r.Data.Folder) __builtin_trap();
    }
    return 0;
}
