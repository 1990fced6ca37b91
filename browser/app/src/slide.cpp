/*
 * Keeps the entries of a list of picture files: a caption, a path, a file time and a thumbnail,
 * along with the order they sort in. SlideFile builds its name and time from the path when it is
 * made, while the thumbnail is handed over later through setThumbnail and is owned from then on.
 * Drawing and palette calls pass to the thumbnail and do nothing much without one. The sort mode
 * stored in the left-hand slide decides how two slides compare.
 */
#include "slide.h"

#include <cstring>

#include "file.h"
#include "win32/filetime.h"
#include "mosaicfile.h"

namespace browser {
// Only the low 32 bits of the creation time are kept. 0 stands for a null path or a time that
// couldn't be read.
int slide_file_time(const char* path) {
    win32::FileTimes t;
    if (!path || !win32::file_times(path, &t)) return 0;
    return static_cast<int>(static_cast<std::uint32_t>(t.creation));
}
}  // namespace browser

// ---- Slide ----------------------------------------------------------------------

Slide::Slide(const char* text, int v) : visible(v) {
    if (text) name = new MString(text);
}

Slide::Slide(const Slide& other) : Sortable(other), visible(other.visible), selected(other.selected) {
    name = other.name ? new MString(*other.name) : nullptr;
}

Slide::~Slide() { delete name; }

// Drops the caption pointer without deleting it, so a caption still owned has to be freed
// beforehand.
void Slide::clear() {
    name = nullptr;
    displayCx = displayCy = 0;
    visible = selected = 0;
}

FileStatus Slide::storeIndvDataToDisk(File& f) const { return f.retStatus(); }

void Slide::setName(const char* text) {
    delete name;
    name = text ? new MString(text) : nullptr;
}

// ---- SlideFile --------------------------------------------------------------------

namespace {
int compareBytes(const char* a, const char* b) {
    return std::strcmp(a, b);  // unsigned-char order, as strcmp compares
}

// Whether two paths are the same. Paths of one folder differ only in their
// last part, so they are compared from the end: a long way to the folder is
// looked at only when the names agree.
bool samePath(const char* a, const char* b) {
    // Paths of different length can't be equal, and this also lets one index serve both strings in
    // the loop.
    std::size_t n = std::strlen(a);
    if (n != std::strlen(b)) return false;
    while (n > 0 && a[n - 1] == b[n - 1]) --n;
    return n == 0;
}
}  // namespace

SlideFile::SlideFile(const char* p, const char* caption, int v, SortMode mode) : Slide(caption, v) {
    defTyp();
    const char* file = p ? p : "";
    path = new MString(file);
    win32::SplitPath parts = win32::split_path(file);
    // The base name leaves out the extension, so a.gif and a.jpg tie by name and are separated by
    // time or path.
    baseName = new MString(parts.fname.c_str());
    sortMode = mode;
    fileTime = browser::slide_file_time(file);
}

SlideFile::SlideFile(const SlideFile& other) : Slide(other) {
    defTyp();
    baseName = new MString(other.retBaseName());
    path = new MString(other.retPath());
    displayCx = other.displayCx;
    displayCy = other.displayCy;
    fileTime = other.fileTime;
    // The copy doesn't inherit the sort mode and compares by name until another is set.
    sortMode = SORT_NONE;
    // Copying the thumbnail makes it load again from its cache or picture file.
    if (other.thumbnail) thumbnail = new MosaicFile(*other.thumbnail);
}

SlideFile::~SlideFile() {
    delete baseName;
    delete path;
    delete thumbnail;
}

void SlideFile::defTyp() { setTyp("SlideFile"); }

MObject* SlideFile::retMemCopyOfMyself() const { return new SlideFile(*this); }

void SlideFile::clear() {
    Slide::clear();
    baseName = path = nullptr;
    thumbnail = nullptr;
    sortMode = SORT_NONE;
    fileTime = 0;
}

// Equality means the same path in each known mode; the captions play no part. The cast requires
// the other object to be a SlideFile.
int SlideFile::isEqualTo(Sortable& o) const {
    auto& other = static_cast<SlideFile&>(o);
    switch (sortMode) {
    case SORT_NONE:
    case SORT_NAME:
    case SORT_DATE:
    case SORT_CAPTION: return samePath(retPath(), other.retPath());
    default: return 0;
    }
}

int SlideFile::isLessThan(Sortable& o) const {
    auto& other = static_cast<SlideFile&>(o);
    if (samePath(retPath(), other.retPath())) return 0;  // one file: equal in every mode
    int byName = compareBytes(retBaseName(), other.retBaseName());
    // The paths' order decides only between slides alike in all else.
    auto byPath = [&] { return compareBytes(retPath(), other.retPath()) < 0; };
    switch (sortMode) {
    case SORT_NONE:
    case SORT_NAME:
        if (byName != 0) return byName < 0;
        // The newer file comes first: of two slides with one name and times 100 and 200, the one
        // with 200 is the lesser.
        if (fileTime != other.fileTime) return other.fileTime < fileTime;
        return byPath();
    case SORT_DATE:
        if (fileTime != other.fileTime) return other.fileTime < fileTime;
        if (byName != 0) return byName < 0;
        return byPath();
    case SORT_CAPTION: {
        // A missing caption sorts as an empty one, ahead of any text. Time and base name are not
        // consulted in this mode.
        int c = compareBytes(retName() ? retName() : "", other.retName() ? other.retName() : "");
        if (c != 0) return c < 0;
        return byPath();
    }
    default: return 0;
    }
}

void SlideFile::showAt(HDC dc, int x, int y) {
    if (thumbnail) thumbnail->showAndStretchAt(dc, x, y, displayCx, displayCy, 3, SM_STRETCH, 0, 0, 0, 0);
}

void SlideFile::hide(HDC dc) {
    if (thumbnail) thumbnail->hide(dc);
}

LRESULT SlideFile::onPaletteChanged(HWND wnd, HWND changer) {
    return thumbnail ? thumbnail->OnPaletteChanged(wnd, changer) : 1;
}

// Unlike the constructor, a failed lookup keeps the earlier time and returns 0.
int SlideFile::getTimeOfFile() {
    win32::FileTimes t;
    if (!win32::file_times(retPath(), &t)) return 0;
    fileTime = static_cast<int>(static_cast<std::uint32_t>(t.creation));
    return 1;
}

void SlideFile::setThumbnail(MosaicFile* t) {
    // Handing in the thumbnail already held must not delete it. Otherwise the old one is freed and
    // the new one owned; null just removes it.
    if (t == thumbnail) return;
    delete thumbnail;
    thumbnail = t;
}
