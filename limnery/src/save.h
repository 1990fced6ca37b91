// Saving pictures: the program's JPEG writer and the saving roads of the
// editing panel's "speichern unter".
#pragma once

#include <string>

#include "owl/dib.h"
#include "owl/window.h"

// Writes the picture to `path` as JPEG of `quality`; false on failure, when
// the file at `path` stays as it was.
bool jpg_speichern(TWindow* owner, TDib* picture, const char* path, int quality);

namespace limnery {

// The save dialog's filters, and the open filter put back afterwards.
extern const char* const kSaveFilter;
extern const char* const kSavedOpenFilter;

// The text after the last "." of the file name (never of a folder), its
// first three characters lower-cased; empty without one.
std::string SaveExtension(const std::string& path);

// The picture as a BMP file at `target`.
bool SaveBmp(const TDib& picture, const std::string& target);
// The picture as a bzip2-packed BMP file: at `target` when it ends in
// ".bz2", else at `target` + ".bz2".
bool SaveBz2(const TDib& picture, const std::string& target);

enum class SaveResult { Done, Failed, Nothing };
// The road of the dialog's filter index (1: by the name's extension).
SaveResult SaveByFilter(TWindow* owner, const TDib& picture, const std::string& name, int filterIndex);
// "speichern unter": the save dialog over the application's file-dialog
// data, then the road of its filter; a picture saved counts as unchanged.
SaveResult SavePictureAs(TWindow* owner, TDib* picture);

}  // namespace limnery
