// bzip2 packing beyond the two file functions of later.h.
#pragma once

namespace limnery {

// Packs the regular file `input` into the new file `output` (block size 9,
// work factor 30); refuses an output that exists; a failed packing leaves
// no output.
bool PackInto(const char* input, const char* output);

// Unpacks `packed` into `output` by the rules of bz_uncompress_file, as a BMP
// picture: no further than the BMP headers at the stream's start declare
// (file header, headers, table and rows), which bounds it by the largest
// picture the layer takes; a stream that starts with no such headers leaves
// no output.
bool UnpackPicture(const char* packed, const char* output);

}  // namespace limnery
