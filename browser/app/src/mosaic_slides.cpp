// Filling a mosaic with slides and keeping its display order.
#include <sys/stat.h>

#include "codecs/pcd_icon.h"
#include "mints.h"
#include "mosaicwnd.h"

// Adds slides to the mosaic and rebuilds two parallel arrays that say where they are shown: order
// refers to the slides by display place, and posMap holds their slot numbers in slides. Files
// found for a pattern become slides, and with SORT_NONE an added slide also gets a place in
// dragDropOrder. updatePermutation then builds both arrays anew, from that user order or, with a
// sort mode set, from slides itself. A run over several patterns needs first on its opening call
// and last on its closing one, because in between the arrays are rebuilt just for visible places.
int MosaicWndBase::insertThumbnailFile(const char* pattern, const char*, int visible, int position, int first,
                                       int last) {
    if (!pattern || !slides) return 0;
    std::string pat = win32::native_path(pattern);
    win32::SplitPath parts = win32::split_path(pat);
    SetPcdResolution(0);
    if (first) {
        delete dragDropOrder;
        dragDropOrder = new MArray(5, AT_REFER);
        if (sortMode == SORT_NONE) getCurrThumbPermutation(dragDropOrder);
    }
    HCURSOR previous = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    // The folder is walked to once for the listing and the slides' times.
    const win32::WalkScope listing;
    std::vector<std::string> names;
    struct stat st {};
    // A path that exists as it stands counts as one name and is not matched as a pattern.
    if (win32::stat_path(pat, st, false) == 0) {
        names.push_back(parts.fname + parts.ext);
    } else {
        for (const win32::FindEntry& e : win32::find_files(pat))
            if (e.name != "." && e.name != "..") names.push_back(e.name);
    }
    for (const std::string& found : names) {
        std::string path = parts.drive + parts.dir + found;
        SlideFile* added = insertThumbnailFromDisk(path.c_str(), found.c_str(), visible, position, dragDropOrder);
        updateCxCy();
        updateXY(-1, -1);
        if (added && position >= firstVisIdx && position <= lastVisIdx) updatePermutation(dragDropOrder);
        ++position;
    }
    SetCursor(previous);
    if (!last) return 0;
    updateCxCy();
    updateXY(-1, -1);
    return updatePermutation(dragDropOrder);
}

SlideFile* MosaicWndBase::insertThumbnailFromDisk(const char* path, const char* caption, int visible, int position,
                                                  MArray* userOrder) {
    auto* s = new SlideFile(path, caption, visible, sortMode);
    // s is new, so a hit means another slide already counts as equal to it; the new one is dropped
    // and the caller gets null.
    if (slides->retObj(s)) {
        delete s;
        return nullptr;
    }
    if (slides->addObj(s) < 0) {
        delete s;
        return nullptr;
    }
    if (sortMode == SORT_NONE && userOrder) {
        if (position > nSlides - 1 || position < 0) userOrder->addObj(s);
        else userOrder->insertObjAt(s, position);
    }
    return s;
}

int MosaicWndBase::insertThumbnail(SlideFile* slide, int position) {
    if (!slide || position < 0 || position > nSlides || slides->retObj(slide)) return 0;
    if (slides->addObj(slide) < 0) return 0;
    // The new place is worked out on a copy, because the rebuild deletes order before it walks the
    // user order passed in.
    MArray copy(5, AT_REFER);
    getCurrThumbPermutation(&copy);
    if (position > copy.retLastOccupiedSlot()) copy.addObj(slide);
    else copy.insertObjAt(slide, position);
    int r = updatePermutation(&copy);
    updatePar();
    return r;
}

int MosaicWndBase::updatePermutation(MArray* userOrder) {
    if (sortMode != SORT_NONE) return updatePermutationFromSortmode();
    return updatePermutationFromDragDropSort(userOrder);
}

// With a sort mode set, display place and slot number are the same: three slides give posMap 0, 1,
// 2.
int MosaicWndBase::updatePermutationFromSortmode() {
    delete posMap;
    delete order;
    posMap = new MArray(5, AT_OWN);
    order = new MArray(5, AT_REFER);
    for (int k = 0; k <= slides->retLastOccupiedSlot(); ++k) {
        posMap->addObj(new MInts(k));
        order->addObj(slides->retObjAt(k));
    }
    return 1;
}

// Objects that slides no longer holds are skipped, and the later ones close up. A user order
// naming slots 2, 0, 1 gives posMap 2, 0, 1; a null one leaves both arrays empty.
int MosaicWndBase::updatePermutationFromDragDropSort(MArray* userOrder) {
    delete posMap;
    delete order;
    posMap = new MArray(5, AT_OWN);
    order = new MArray(5, AT_REFER);
    for (int i = 0; userOrder && i <= userOrder->retLastOccupiedSlot(); ++i) {
        auto* s = dynamic_cast<Sortable*>(userOrder->retObjAt(i));
        if (!s) continue;
        int k = slides->retSlotNrFromObj(s);
        if (k < 0) continue;
        posMap->addObj(new MInts(k));
        order->addObj(slides->retObjAt(k));
    }
    return 1;
}

void MosaicWndBase::getCurrThumbPermutation(MArray* out) {
    if (!out || !order) return;
    for (int i = 0; i <= order->retLastOccupiedSlot(); ++i)
        if (MObject* o = order->retObjAt(i)) out->addObj(o);
}

const char* MosaicWndBase::getThumbFileSpez(int i) {
    if (i < 0 || i >= nSlides) return nullptr;
    auto* f = dynamic_cast<SlideFile*>(slideAt(i));
    return f ? f->retPath() : nullptr;
}
