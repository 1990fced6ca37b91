// Slides: the entries of a mosaic. A SlideFile is one picture file with its
// thumbnail; the mosaic keeps its slides in a sorted array that rejects
// duplicates and shows them in an order of its own.
#pragma once

#include <windows.h>

#include "mobject.h"
#include "mstring.h"

class MosaicFile;

// How slides compare: 0 none (the user's order is shown; the slides are still
// kept by name), 1 name, 2 date, 3 caption.
using SortMode = int;
constexpr SortMode SORT_NONE = 0, SORT_NAME = 1, SORT_DATE = 2, SORT_CAPTION = 3;

class Slide : public Sortable {
public:
    Slide(const char* name, int visible);
    Slide(const Slide& other);
    Slide& operator=(const Slide&) = delete;
    ~Slide() override;

    void clear() override;
    FileStatus storeIndvDataToDisk(File& f) const override;

    // The slide's own comparisons (no type ids compared).
    int operator==(Sortable& other) override { return isEqualTo(other); }
    int operator!=(Sortable& other) override { return !isEqualTo(other); }
    int operator<(Sortable& other) override { return isLessThan(other); }
    int operator<=(Sortable& other) override { return isLessThan(other) || isEqualTo(other); }
    int operator>(Sortable& other) override { return !isLessThan(other) && !isEqualTo(other); }
    int operator>=(Sortable& other) override { return !isLessThan(other); }

    virtual void showAt(HDC dc, int x, int y) = 0;
    virtual void hide(HDC dc) = 0;
    virtual LRESULT onPaletteChanged(HWND wnd, HWND changer) = 0;

    void setVisible(int v) { visible = v; }
    int isVisible() const { return visible; }
    int isSelected() const { return selected; }
    void setSelected(int s) { selected = s; }
    const char* retName() const { return name ? name->getS() : nullptr; }
    void setName(const char* text);
    int displayCx = 0, displayCy = 0;

protected:
    MString* name = nullptr;  // owned, may be null
    int visible = 0;
    int selected = 0;
};

class SlideFile : public Slide {
public:
    SlideFile(const char* path, const char* caption, int visible, SortMode mode);
    // Base name, path, display size and file time; the thumbnail read again.
    // The copy's sort mode is 0.
    SlideFile(const SlideFile& other);
    ~SlideFile() override;

    void defTyp() override;
    MObject* retMemCopyOfMyself() const override;
    void clear() override;
    int isEqualTo(Sortable& other) const override;
    int isLessThan(Sortable& other) const override;
    void showAt(HDC dc, int x, int y) override;
    void hide(HDC dc) override;
    LRESULT onPaletteChanged(HWND wnd, HWND changer) override;

    // 1 and the time stored when the file's time could be had, else 0.
    int getTimeOfFile();

    const char* retPath() const { return path ? path->getS() : ""; }
    const char* retBaseName() const { return baseName ? baseName->getS() : ""; }
    int retFileTime() const { return fileTime; }
    SortMode retSortMode() const { return sortMode; }
    MosaicFile* retThumbnail() const { return thumbnail; }
    // Gives the slide a thumbnail (the old one is deleted); null releases it.
    void setThumbnail(MosaicFile* t);

private:
    MString* baseName = nullptr;
    MString* path = nullptr;
    MosaicFile* thumbnail = nullptr;
    SortMode sortMode = SORT_NONE;
    int fileTime = 0;
};

namespace browser {
// The time a slide sorts by, from the layer's file-time source: the birth
// time where the file system reports it, else the modification time, in
// seconds as a 32-bit value; 0 when it cannot be had.
int slide_file_time(const char* path);
}  // namespace browser

class BitmapMosaic;
class BitmapFile;

// A tile of a tile mosaic: slide number `index`, its picture the source's
// rectangle.
class SlideMosaic : public Slide {
public:
    SlideMosaic(HWND window, int index, BitmapFile* source, int x, int y, int cx, int cy, int visible, HPEN first,
                HPEN second);
    SlideMosaic(const SlideMosaic& other);
    ~SlideMosaic() override;

    void defTyp() override {}
    MObject* retMemCopyOfMyself() const override;
    int isEqualTo(Sortable& other) const override;
    int isLessThan(Sortable& other) const override;
    void showAt(HDC dc, int x, int y) override;
    void hide(HDC) override {}
    LRESULT onPaletteChanged(HWND, HWND) override { return 0; }

    int retIndex() const { return index; }
    BitmapMosaic* retTile() const { return tile; }

private:
    int index = 0;
    BitmapMosaic* tile = nullptr;  // owned
};
