// Fuzz target: the JPEG reader on arbitrary bytes, whole and at an eighth.
#include <cstddef>
#include <cstdint>

#include "decoders.h"

namespace {

int eighth(int, int) { return 8; }

void touch(const nview::Picture& p) {
    // Every byte of the result, so that uninitialised rows show.
    unsigned sum = 0;
    for (std::size_t i = 0; i < p.size_bytes(); ++i) sum += p.data()[i];
    volatile unsigned sink = sum;
    (void)sink;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    nview::Picture p;
    if (nview::decode_jpeg(data, size, p)) touch(p);
    if (nview::decode_jpeg(data, size, p, eighth)) touch(p);
    return 0;
}
