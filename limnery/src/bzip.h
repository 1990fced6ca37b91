// bzip2 packing of picture files: the two file functions of the program and
// the packing of one file into another.
#pragma once

#include <cstdio>

// Unpacks the bzip2 file `packed` (its name ending exactly in ".bz2") into
// `output`, keeping the packed file; false on any failure, with no message.
bool bz_uncompress_file(const char* packed, const char* output);
// Packs `path` into path + ".bz2", keeping the input; false when it
// refused or failed (then no output is left).
bool bz_compress_file(const char* path);

namespace limnery {

// Packs the regular file `input` into the new file `output` (block size 9,
// work factor 30); refuses an output that exists; a failed packing leaves
// no output.
bool PackInto(const char* input, const char* output);
// Packs what is left of the stream `in` into the open stream `out`, by the
// same rules.
bool PackStream(std::FILE* in, std::FILE* out);

// Unpacks `packed` into `output` by the rules of bz_uncompress_file, as a BMP
// picture: no further than the BMP headers at the stream's start declare
// (file header, headers, table and rows), which bounds it by the largest
// picture the layer takes; a stream that starts with no such headers leaves
// no output.
bool UnpackPicture(const char* packed, const char* output);

}  // namespace limnery
