// bzip2 packing beyond the two file functions of later.h.
#pragma once

namespace limnery {

// Packs the regular file `input` into the new file `output` (block size 9,
// work factor 30); refuses an output that exists; a failed packing leaves
// no output.
bool PackInto(const char* input, const char* output);

}  // namespace limnery
