// The mosaic's window, settings, layout, drawing and scrolling.
#include <algorithm>
#include <cstring>

#include "mints.h"
#include "mosaicfile.h"
#include "mosaicwnd.h"

namespace {
// Both names serve twice, in RegisterMyWindowClass and in the CreateWindowEx calls, so
// registration and creation have to use the same constants.
constexpr const char* kMosaicClass = "MosaicWndBase";
constexpr const char* kDragClass = "MosaicDrag";

// Protects divisions and loop steps. Sizes come from settings, so a pitch can be zero or negative.
// Clamping it to 1 keeps updateCxCy from dividing by zero and lets the scan in getXYIdx finish.
int atLeastOne(int v) { return v < 1 ? 1 : v; }
}  // namespace

// ---- construction -------------------------------------------------------------------

MosaicWndBase::MosaicWndBase() { clearIt(); }

// Only assigns and frees nothing, so it must run on an object that owns nothing yet, otherwise
// arrays, pens and windows are lost. Sizes, colours and other display settings are not covered
// here; setDefaultPar fills them.
void MosaicWndBase::clearIt() {
    hwndOwner = hwndMosaic = hwndDrag = hwndSendTo = nullptr;
    hInst = nullptr;
    wndStyle = 0;
    wndX = wndY = wndCx = wndCy = 0;
    adopted = 0;
    umWindowFromPoint = umDropThumbnail = umDropSweep = 0;
    slides = nullptr;
    order = posMap = dragDropOrder = moveRecord = pathNames = nullptr;
    tmbPath = coverText = nullptr;
    coverBitmap = nullptr;
    backgroundBitmap = nullptr;
    bevelPen = bevelShadowPen = gridPen = gridShadowPen = nullptr;
    borderBrush = selectedBrush = backgroundBrush = focusBrush = coverBrush = nullptr;
    fontThumbName = coverFont = nullptr;
    cursorDrag = cursorDrop = cursorMultipleSel = nullptr;
    nSlides = nCols = nRows = nVisRows = topRow = maxTopRow = 0;
    // An index of -1 means "no slide" throughout the class. With firstVisIdx and lastVisIdx also
    // at -1, getXY and getRow reject every index until a layout has been computed.
    focusIdx = firstVisIdx = lastVisIdx = -1;
    dragIdx = dropIdx = -1;
    srcIdx = targetIdx = homeIdx = -1;
    dropIdxExtern = -1;
    nSelected = movedWhileSelected = 0;
    nextIdx = endIdx = loadEnabled = timerRunning = 0;
    dragSlide = nullptr;
    dragOutside = autoScroll = dragCount = 0;
    scrollbarUpdate = 0;
    clientCx = clientCy = 0;
}

// Teardown runs in a fixed order: the load timer stops first, then the windows lose their link to
// this object, then the data goes, and the windows are destroyed last. Messages sent while the
// windows are being destroyed therefore never reach freed arrays.
MosaicWndBase::~MosaicWndBase() {
    disableTmbLoadTimer();
    // With slot 0 cleared, MosaicWndBaseSubProc finds no object and passes the remaining messages
    // to DefWindowProc.
    if (hwndMosaic && IsWindow(hwndMosaic)) SetWindowLongPtr(hwndMosaic, 0, 0);
    if (hwndDrag && IsWindow(hwndDrag)) SetWindowLongPtr(hwndDrag, 0, 0);
    freeArrays();
    delete pathNames;
    delete backgroundBitmap;
    delete coverText;
    delete tmbPath;
    // Only the pens and brushes created by the colour setters are deleted. Fonts and cursors are
    // merely held, so they stay with whoever supplied them.
    for (HPEN* p : {&bevelPen, &bevelShadowPen, &gridPen, &gridShadowPen})
        if (*p) DeleteObject(*p);
    for (HBRUSH* b : {&borderBrush, &selectedBrush, &backgroundBrush, &focusBrush, &coverBrush})
        if (*b) DeleteObject(*b);
    // An adopted window came from the caller of CreateForVBX and stays alive; only a window
    // created here is destroyed.
    if (hwndMosaic && !adopted && IsWindow(hwndMosaic)) DestroyWindow(hwndMosaic);
    if (hwndDrag && IsWindow(hwndDrag)) DestroyWindow(hwndDrag);
}

// slides owns the slide objects, while order and dragDropOrder only refer to them. A slide taken
// out of order therefore still exists, but one deleted from slides must not be left behind in the
// referring arrays.
void MosaicWndBase::makeArrays() {
    slides = new MSortedArray(5, AT_OWN);
    order = new MArray(5, AT_REFER);
    posMap = new MArray(5, AT_OWN);
    dragDropOrder = new MArray(5, AT_REFER);
    moveRecord = new MArray(5, AT_OWN);
}

// The referring array order is deleted before slides, so it never holds pointers to slides that
// are already gone. Resetting the pointers lets slideAt and updateCxCy treat the mosaic as empty.
void MosaicWndBase::freeArrays() {
    delete order;
    delete posMap;
    delete dragDropOrder;
    delete moveRecord;
    delete slides;
    order = posMap = dragDropOrder = moveRecord = nullptr;
    slides = nullptr;
}

void MosaicWndBase::RegisterMyWindowClass() {
    static bool registered = false;
    WNDCLASS probe{};
    // The flag alone is not enough: if the class can no longer be found, both classes are
    // registered again.
    if (registered && GetClassInfo(nullptr, kMosaicClass, &probe)) return;
    WNDCLASS wc{};
    // CS_HREDRAW and CS_VREDRAW invalidate the whole client area on a size change, which suits a
    // grid whose column count depends on the width. CS_DBLCLKS is needed to receive double-click
    // messages at all.
    wc.style = CS_GLOBALCLASS | CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = MosaicWndBaseSubProc;
    // Reserves room for one pointer at offset 0 of each window. The window procedures and the
    // destructor read and write the owning object there, so the size must not fall below a
    // pointer.
    wc.cbWndExtra = sizeof(void*);
    wc.hIcon = LoadIcon(nullptr, IDI_APPLICATION);
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = kMosaicClass;
    RegisterClass(&wc);
    WNDCLASS dc{};
    dc.style = CS_GLOBALCLASS;
    dc.lpfnWndProc = MosaicDragWndProc;
    dc.cbWndExtra = sizeof(void*);
    dc.hIcon = wc.hIcon;
    dc.hCursor = wc.hCursor;
    dc.lpszClassName = kDragClass;
    RegisterClass(&dc);
    registered = true;
}

// Arrays and defaults have to exist before CreateWindowEx, because it sends messages synchronously
// and these already reach this object. The drag window also takes its size from the thumbCx and
// thumbCy that setDefaultPar sets. The result reports the main window only; a failed drag window
// leaves hwndDrag null.
int MosaicWndBase::createWindows(HWND owner, DWORD style, int x, int y, int cx, int cy) {
    hwndOwner = owner;
    hInst = owner ? GetWindowInstance(owner) : nullptr;
    wndStyle = style;
    wndX = x;
    wndY = y;
    wndCx = cx;
    wndCy = cy;
    scrollbarUpdate = 1;
    coverText = new MString("");
    makeArrays();
    umWindowFromPoint = umDropThumbnail = 0;
    setDefaultPar();
    // Passing this as the last argument hands the object to WM_CREATE, where MosaicWndBaseSubProc
    // stores it in the window.
    hwndMosaic = CreateWindowEx(0, kMosaicClass, "", style, x, y, cx, cy, owner, nullptr, hInst, this);
    hwndDrag = CreateWindowEx(0, kDragClass, "", WS_POPUP, 0, 0, thumbCx, thumbCy, owner, nullptr, hInst, this);
    return hwndMosaic ? 1 : 0;
}

int MosaicWndBase::Create(HWND owner, DWORD style, int x, int y, int cx, int cy) {
    RegisterMyWindowClass();
    return createWindows(owner, style, x, y, cx, cy);
}

// Unlike Create, this registers nothing. Both window classes must already be registered, or the
// main window cannot be created and the result is 0.
int MosaicWndBase::CreateForDLL(HWND owner, DWORD style, int x, int y, int cx, int cy) {
    return createWindows(owner, style, x, y, cx, cy);
}

// Attaches the object to a window that already exists. It starts from clearIt, so it expects an
// object without arrays or windows. The result depends on the drag window, as that is the only one
// created here.
int MosaicWndBase::CreateForVBX(HWND owner, HWND window) {
    clearIt();
    hwndOwner = owner;
    hInst = owner ? GetWindowInstance(owner) : nullptr;
    hwndMosaic = window;
    adopted = 1;
    scrollbarUpdate = 1;
    coverText = new MString("");
    makeArrays();
    setDefaultPar();
    // The window's class must have a pointer's worth of extra bytes at offset 0. The link is made
    // after arrays and defaults are ready, so no message sees a half-built object.
    if (window) SetWindowLongPtr(window, 0, reinterpret_cast<LONG_PTR>(this));
    hwndDrag = CreateWindowEx(0, kDragClass, "", WS_POPUP, 0, 0, thumbCx, thumbCy, owner, nullptr, hInst, this);
    return hwndDrag ? 1 : 0;
}

// Sets plain values directly but goes through the setters wherever an object must be created or
// replaced, such as pens, brushes and path strings. hwndOwner must be set beforehand, since
// notifications go to it by default and the font is measured on its device context.
void MosaicWndBase::setDefaultPar() {
    typ = 0;
    hwndSendTo = hwndOwner;
    marginCx = marginCy = 5;
    bevelOuterTyp = 2;
    bevelOuterWidth = 1;
    borderOuterWidth = 5;
    bevelInnerTyp = 0;
    bevelInnerWidth = 0;
    borderInnerWidth = borderInnerHeight = 5;
    slideCx = slideCy = 5;
    thumbCx = 120;
    thumbCy = 90;
    thumbOnDiskCx = 120;
    thumbOnDiskCy = 90;
    borderTransparent = 0;
    focusWidth = 3;
    focusVisible = 0;
    autosize = 0;
    gapThumbToThumbName = 1;
    thumbNameAlign = DT_BOTTOM;
    thumbNameColor = 0x000000;
    thumbNameVisible = 1;
    sortMode = SORT_NONE;
    gridVisible = 0;
    eraseBackground = 1;
    dragIdx = -1;
    dropIdx = -1;
    dragDropMode = 0;
    dropExtern = 0;
    durationPerStep = 8;
    animationStep = 2.0f;
    animationRun = 0;
    backgroundTyp = 0;
    coverTyp = 0;
    coverBitmap = nullptr;
    coverFont = static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
    coverFontColor = 0x000000;
    setCoverText("");
    hiColor = 1;
    reduceDIB24To8 = 0;
    fitToCxCy = 0;
    updateThumbWhileLoading = 1;
    storeTmb = 1;
    removeByDropExtern = 1;
    physicalRemove = 0;
    stopBrowsing = 0;
    loadBlockSize = 150;
    delete backgroundBitmap;
    backgroundBitmap = nullptr;
    // A temporary list is enough, because setPathNames copies each string and this array can free
    // its own on return.
    MArray names(5, AT_OWN);
    names.addObj(new MString(win32::native_path(getenv("HOME") ? getenv("HOME") : "/").c_str()));
    setPathNames(&names);
    setTMBPath(win32::temp_folder().c_str());
    setBevelColor(0xFFFFFF);
    setBevelShadowColor(0x808080);
    setBorderColor(0xC0C0C0);
    setSelectedColor(0x80FFFF);
    setBackgroundColor(0xC0C0C0);
    setFocusColor(0x000000);
    setGridColor(0xFFFFFF);
    setGridShadowColor(0x000000);
    setCoverColor(0x808080);
    HCURSOR arrow = LoadCursor(nullptr, IDC_ARROW);
    cursorDrag = arrow;
    cursorDrop = arrow;
    cursorMultipleSel = arrow;
    // This has to follow the sizes and margins above: setFontThumbName measures the font and then
    // calls updatePar, which computes the layout from them.
    setFontThumbName(static_cast<HFONT>(GetStockObject(SYSTEM_FONT)));
}

MosaicWnd::MosaicWnd() { defTyp(); }
MosaicWnd::~MosaicWnd() = default;
void MosaicWnd::defTyp() { MObject::setTyp("MosaicWnd"); }

// ---- setters -------------------------------------------------------------------------

void MosaicWndBase::setThumbCx(int v) {
    thumbCx = v;
    refreshThumbCxCy();
}
void MosaicWndBase::setThumbCy(int v) {
    thumbCy = v;
    refreshThumbCxCy();
}
void MosaicWndBase::setThumbCxCy(int cx, int cy) {
    // Both sizes are stored before the refit, so each loaded thumbnail is fitted once to the final
    // box. The cell sizes and pitches still hold the old values until updatePar or update runs.
    thumbCx = cx;
    thumbCy = cy;
    refreshThumbCxCy();
}

void MosaicWndBase::setCoverText(const char* text) {
    // The string object is created on demand, so this also works before any window exists. Null is
    // stored as an empty text, for which drawCover draws no lettering.
    if (!coverText) coverText = new MString("");
    coverText->replace(text ? text : "");
}

// A null path, a missing file or a file without a usable picture leaves the current background in
// place. On success ownership passes on to the overload below.
void MosaicWndBase::setBackgroundBitmap(const char* path) {
    if (!path || !browser::is_regular_file(path)) return;
    auto* b = new BitmapFile(hwndMosaic, hInst, path, SRCCOPY);
    if (!b->hasPicture()) {
        delete b;
        return;
    }
    setBackgroundBitmap(b);
}

// Takes ownership of the bitmap. The identity check keeps the current bitmap from being deleted
// and then kept as a dangling pointer. Null removes the picture, after which eraseClient fills
// with the background brush.
void MosaicWndBase::setBackgroundBitmap(Bitmap* b) {
    if (b == backgroundBitmap) return;
    delete backgroundBitmap;
    backgroundBitmap = b;
}

void MosaicWndBase::setTMBPath(const char* path) {
    // The old string is deleted before path is read, so path must not point into the current
    // tmbPath text.
    delete tmbPath;
    tmbPath = path ? new MString(win32::native_path(path).c_str()) : nullptr;
}

// Keeps the raw colour in colors as well as the brush, because scrollBy builds a pen from the
// stored background colour. The slot must hold null or a brush owned by this object, since its old
// content is deleted. Nothing is repainted here.
void MosaicWndBase::setBrushColor(HBRUSH* slot, int which, COLORREF c) {
    colors[which] = c;
    HBRUSH b = CreateSolidBrush(c);
    if (*slot) DeleteObject(*slot);
    *slot = b;
}

// Pens are one pixel wide; drawBevel makes thicker edges by drawing several nested lines.
void MosaicWndBase::setPenColor(HPEN* slot, int which, COLORREF c) {
    colors[which] = c;
    HPEN p = CreatePen(PS_SOLID, 1, c);
    if (*slot) DeleteObject(*slot);
    *slot = p;
}

void MosaicWndBase::setBevelColor(COLORREF c) { setPenColor(&bevelPen, C_BEVEL, c); }
void MosaicWndBase::setBevelShadowColor(COLORREF c) { setPenColor(&bevelShadowPen, C_BEVELSHADOW, c); }
void MosaicWndBase::setBorderColor(COLORREF c) { setBrushColor(&borderBrush, C_BORDER, c); }
void MosaicWndBase::setSelectedColor(COLORREF c) { setBrushColor(&selectedBrush, C_SELECTED, c); }
void MosaicWndBase::setBackgroundColor(COLORREF c) { setBrushColor(&backgroundBrush, C_BACKGROUND, c); }
void MosaicWndBase::setFocusColor(COLORREF c) { setBrushColor(&focusBrush, C_FOCUS, c); }
void MosaicWndBase::setGridColor(COLORREF c) { setPenColor(&gridPen, C_GRID, c); }
void MosaicWndBase::setGridShadowColor(COLORREF c) { setPenColor(&gridShadowPen, C_GRIDSHADOW, c); }
void MosaicWndBase::setCoverColor(COLORREF c) { setBrushColor(&coverBrush, C_COVER, c); }

// Keeps the handle without owning it, so the font must stay valid while the mosaic paints. The
// height of one line becomes nameHeight, and the gap is added for the whole name strip: a height
// of 16 with a gap of 1 gives 17. The closing updatePar adjusts the cells to the new height.
void MosaicWndBase::setFontThumbName(HFONT font) {
    fontThumbName = font;
    HDC dc = GetDC(hwndOwner);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE sz{};
    GetTextExtentPoint32(dc, "Q", 1, &sz);
    // The previous font goes back before the device context is released, so the context does not
    // keep the caller's font selected.
    SelectObject(dc, old);
    ReleaseDC(hwndOwner, dc);
    nameHeight = sz.cy;
    nameLineHeight = nameHeight + gapThumbToThumbName;
    updatePar();
}

void MosaicWndBase::setCursorDrop(HCURSOR c) {
    cursorDrop = c;
    updateCursor();
}

void MosaicWndBase::setCursorMultipleSel(HCURSOR c) {
    cursorMultipleSel = c;
    updateCursor();
}

void MosaicWndBase::updateCursor() {
    // The cursor belongs to the window class, so the change affects every window of that class and
    // not just this one.
    if (hwndMosaic && IsWindow(hwndMosaic)) SetClassLongPtr(hwndMosaic, GCLP_HCURSOR, reinterpret_cast<LONG_PTR>(cursorDrop));
}

// Replaces the list with deep copies, so the caller keeps its own array. The old list is deleted
// first, which means names must not be pathNames itself. Null leaves an empty list, and fileSearch
// then finds nothing.
void MosaicWndBase::setPathNames(MArray* names) {
    delete pathNames;
    pathNames = new MArray(5, AT_OWN);
    if (!names) return;
    for (int i = 0; i <= names->retLastOccupiedSlot(); ++i) {
        auto* s = dynamic_cast<MString*>(names->retObjAt(i));
        if (s) pathNames->addObj(new MString(*s));
    }
}

// The returned text belongs to pathNames and becomes invalid with the next setPathNames.
const char* MosaicWndBase::getFirstPathName() {
    if (!pathNames) return nullptr;
    auto* s = dynamic_cast<MString*>(pathNames->retObjAt(0));
    return s ? s->getS() : nullptr;
}

// Tries the directories in list order and stops at the first one holding a regular file of that
// name. out is overwritten on every attempt, so after a failure it holds the last path tried; only
// the return value tells whether the file exists.
int MosaicWndBase::fileSearch(MString* out, const char* name) {
    if (!out || !name || !pathNames) return 0;
    std::size_t n = std::strlen(name);
    for (int i = 0; i <= pathNames->retLastOccupiedSlot(); ++i) {
        auto* p = dynamic_cast<MString*>(pathNames->retObjAt(i));
        if (!p) continue;
        std::string candidate = std::string(p->getS());
        if (candidate.empty() || candidate.back() != '/') candidate += "/";
        candidate += name;
        // An extension counts as present when the fourth character from the end is a dot:
        // "cat.jpg" stays as it is, "cat" becomes "cat.BMP". Testing n < 4 first keeps the
        // unsigned n - 4 from wrapping around.
        if (n < 4 || name[n - 4] != '.') candidate += ".BMP";
        out->replace(candidate.c_str());
        if (browser::is_regular_file(candidate.c_str())) return 1;
    }
    return 0;
}

// ---- notifications ----------------------------------------------------------------------

void MosaicWndBase::sendNotify(UINT msg, WPARAM wp, LPARAM lp) {
    // SendMessage waits for the receiver, so its handler has finished, and may have called back
    // into the mosaic, before this returns.
    if (hwndSendTo) SendMessage(hwndSendTo, msg, wp, lp);
}

static LPARAM pairParam(int a, int b) {
    // Packs two indices into the low and high 16 bits, so larger indices are cut off. Going
    // through DWORD prevents sign extension where LPARAM is 64 bits wide: the pair 3 and -1
    // arrives as 0xFFFF0003.
    return static_cast<LPARAM>(static_cast<DWORD>(MAKELONG(static_cast<WORD>(a), static_cast<WORD>(b))));
}

void MosaicWndBase::instanceChange(int a, int b) { sendNotify(UM_MOSAICFOCUS, 0, pairParam(a, b)); }
void MosaicWndBase::focusChange(int a, int b) { sendNotify(UM_FOCUSCHANGE, 0, pairParam(a, b)); }
void MosaicWndBase::focusChangePerCheckBoxKlick(int a, int b) { sendNotify(UM_CHECKBOXFOCUS, 0, pairParam(a, b)); }
void MosaicWndBase::slotChange(int a, int b) { sendNotify(UM_SLOTCHANGE, 0, pairParam(a, b)); }

// ---- layout ------------------------------------------------------------------------------

void MosaicWndBase::updatePar() {
    // The order matters: updateCxCy yields the sizes, the visible range and maxTopRow, updateXY
    // puts the shared coordinates back to the first cell, and updateScrollbar needs the new
    // maxTopRow and topRow. Nothing is repainted.
    updateCxCy();
    updateXY(-1, -1);
    updateScrollbar();
}

// Builds the cell from the inside out, then derives the grid. With the default settings and a name
// height of 16, innerCx is 130, outerBorderCx 140, cellCx 142 and pitchX 147; vertically, innerCy
// is 117, cellCy 129 and pitchY 134.
int MosaicWndBase::updateCxCy() {
    int nameLine = thumbNameVisible ? nameHeight + gapThumbToThumbName : 0;
    nameLineHeight = nameHeight + gapThumbToThumbName;
    innerCx = thumbCx + 2 * borderInnerWidth;
    innerCy = thumbCy + 2 * borderInnerHeight + nameLine;
    innerBevelCx = innerCx + 2 * bevelInnerWidth;
    innerBevelCy = innerCy + 2 * bevelInnerWidth;
    outerBorderCx = innerBevelCx + 2 * borderOuterWidth;
    outerBorderCy = innerBevelCy + 2 * borderOuterWidth;
    cellCx = outerBorderCx + 2 * bevelOuterWidth;
    cellCy = outerBorderCy + 2 * bevelOuterWidth;
    focusCx = cellCx + 2 * focusWidth;
    focusCy = cellCy + 2 * focusWidth;
    pitchX = cellCx + slideCx;
    pitchY = cellCy + slideCy;

    // Counts up to the last occupied slot. The focus is pulled back when slides disappear, and
    // becomes -1 when none remain.
    nSlides = slides ? slides->retLastOccupiedSlot() + 1 : 0;
    if (focusIdx > nSlides - 1) focusIdx = nSlides - 1;

    // t is the width left after the first column and the left margin, with the scroll bar width
    // added. A client width of 600, a scroll bar of 17 and the default cells give t = 470, so 470
    // / 147 + 1 = 4 columns.
    int t = GetSystemMetrics(SM_CXVSCROLL) + clientCx - cellCx - marginCx;
    nCols = t < 0 ? 0 : t / atLeastOne(pitchX) + 1;
    // There are never more columns than slides. An empty mosaic gets 0 columns, which is why later
    // code tests nCols before dividing by it.
    nCols = std::min(nCols, nSlides);
    // Rounds up so that an incomplete last row counts: 10 slides in 4 columns make 3 rows.
    nRows = nCols > 0 ? (nSlides + nCols - 1) / nCols : 0;

    // w is the height left below the first row. Rounding up counts a row that is only partly
    // visible: with a client height of 500, w is 361, and (361 + 133) / 134 + 1 gives 4 rows, the
    // last one cut off.
    int w = clientCy - 2 * marginCy - cellCy;
    int py = atLeastOne(pitchY);
    if (w < 0) nVisRows = 0;
    else if (pitchY == 0) nVisRows = 1;
    else nVisRows = (w + py - 1) / py + 1;
    if (nRows < nVisRows) {
        nVisRows = nRows;
        maxTopRow = 0;
    } else if (nCols > 0) {
        // When the bottom row is cut off, one extra step lets the last row be scrolled fully into
        // view. With 10 rows and 4 visible, the last one partial, maxTopRow is 10 + 1 - 4 = 7,
        // which shows rows 7 to 9 completely.
        maxTopRow = nRows + (w % py != 0 ? 1 : 0) - nVisRows;
    } else {
        maxTopRow = 0;
    }
    if (maxTopRow < 0) maxTopRow = 0;
    recomputeVisible();
    return 1;
}

// Brings topRow back into range after the layout has shrunk, then derives the index range from it.
// lastVisIdx can lie beyond the last slide because it counts whole rows, so users of the range
// must check nSlides or the slide itself.
void MosaicWndBase::recomputeVisible() {
    topRow = std::max(0, std::min(topRow, maxTopRow));
    firstVisIdx = nCols * topRow;
    lastVisIdx = nCols * (topRow + nVisRows) - 1;
}

// Computes where each part of one cell lies, for a cell whose corner is at x, y. The drawing
// methods read these shared members, so updateXY must run before them; callers that move it to
// another cell set it back with -1, -1. The value -1 selects the margin and cannot be a real
// coordinate. By default x = 5 leads to picX = 16.
int MosaicWndBase::updateXY(int x, int y) {
    if (x == -1) x = marginCx;
    if (y == -1) y = marginCy;
    int nameLine = thumbNameVisible ? nameHeight + gapThumbToThumbName : 0;
    cellX = x;
    cellY = y;
    outerBorderX = x + bevelOuterWidth;
    outerBorderY = y + bevelOuterWidth;
    innerBevelX = outerBorderX + borderOuterWidth;
    innerBevelY = outerBorderY + borderOuterWidth;
    innerBorderX = innerBevelX + bevelInnerWidth;
    innerBorderY = innerBevelY + bevelInnerWidth;
    picX = innerBorderX + borderInnerWidth;
    // A name at the top takes its line from above the picture, so the picture moves down by that
    // height.
    picY = innerBorderY + borderInnerHeight + (thumbNameVisible && isThumbNameTopAlign() ? nameLine : 0);
    bool top = isThumbNameTopAlign();
    nameY = top ? innerBorderY + borderInnerHeight : picY + thumbCy + gapThumbToThumbName;
    nameX = picX;
    nameBgX = picX;
    // With the name below, its background begins right at the picture's lower edge, so it also
    // covers the gap that nameY leaves out.
    nameBgY = top ? innerBorderY + borderInnerHeight : picY + thumbCy;
    return 1;
}

void MosaicWndBase::updateScrollbar() {
    if (!scrollbarUpdate || maxTopRow <= 0 || !hwndMosaic) return;
    // The range is set before the position because the position is limited to the current range.
    // The first call does not redraw, so the bar is drawn only once.
    SetScrollRange(hwndMosaic, SB_VERT, 0, maxTopRow, FALSE);
    SetScrollPos(hwndMosaic, SB_VERT, topRow, TRUE);
}

void MosaicWndBase::show() {
    if (!hwndMosaic || IsWindowVisible(hwndMosaic)) return;
    updatePar();
    ShowWindow(hwndMosaic, SW_SHOW);
    InvalidateRect(hwndMosaic, nullptr, TRUE);
    UpdateWindow(hwndMosaic);
}

void MosaicWndBase::move(int x, int y, int cx, int cy) {
    wndX = x;
    wndY = y;
    wndCx = cx;
    wndCy = cy;
    updatePar();
    if (hwndMosaic) MoveWindow(hwndMosaic, x, y, cx, cy, TRUE);
}

void MosaicWndBase::hide() {
    if (hwndMosaic) ShowWindow(hwndMosaic, SW_HIDE);
}

void MosaicWndBase::update() {
    updatePar();
    if (!hwndMosaic) return;
    InvalidateRect(hwndMosaic, nullptr, TRUE);
    UpdateWindow(hwndMosaic);
}

// Here cx and cy are numbers of columns and rows, not pixels. Four default columns need 4 * 147 -
// 5 + 10 = 593 pixels, plus the frame and 2 more; the last column has no gap after it.
void MosaicWndBase::moveAutosize(int cx, int cy) {
    if (!autosize || !hwndMosaic) return;
    ShowWindow(hwndMosaic, SW_SHOW);
    // The bar is hidden before measuring, so its width does not end up in frameW.
    ShowScrollBar(hwndMosaic, SB_VERT, FALSE);
    RECT wr{}, cr{};
    GetWindowRect(hwndMosaic, &wr);
    GetClientRect(hwndMosaic, &cr);
    int frameW = (wr.right - wr.left) - cr.right;
    int frameH = (wr.bottom - wr.top) - cr.bottom;
    int w = cx * (cellCx + slideCx) - slideCx + 2 * marginCx + frameW + 2;
    int h = cy * (cellCy + slideCy) - slideCy + 2 * marginCy + frameH + 2;
    POINT pos{wr.left, wr.top};
    HWND parent = GetParent(hwndMosaic);
    // GetWindowRect delivers screen coordinates, but MoveWindow expects a child's position
    // relative to its parent.
    if (parent && (GetWindowLongPtr(hwndMosaic, GWL_STYLE) & WS_CHILD)) ScreenToClient(parent, &pos);
    MoveWindow(hwndMosaic, pos.x, pos.y, w, h, TRUE);
}

void MosaicWndBase::invalidateRect(int l, int t, int r, int b, BOOL erase) {
    RECT rc{l, t, r, b};
    InvalidateRect(hwndMosaic, &rc, erase);
}

// A slide below the visible range is scrolled into view with a full repaint, and a visible one has
// only its cell repainted. For an index above the range nothing happens and the result is 0.
int MosaicWndBase::update(int i) {
    if (!hwndMosaic) return 0;
    if (i > lastVisIdx && nCols > 0) {
        topRow = i / nCols;
        updateCxCy();
        updateScrollbar();
        InvalidateRect(hwndMosaic, nullptr, TRUE);
        UpdateWindow(hwndMosaic);
        return 1;
    }
    POINT pt{};
    if (!getXY(i, &pt, marginCx, marginCy)) return 0;
    invalidateRect(pt.x, pt.y, pt.x + cellCx, pt.y + cellCy, TRUE);
    UpdateWindow(hwndMosaic);
    return 1;
}

int MosaicWndBase::updateThumb(int i) {
    updatePar();
    POINT pt{};
    if (!hwndMosaic || !getXY(i, &pt, marginCx, marginCy)) return 0;
    // Moves the shared coordinates to cell i just long enough to read picX and picY. They return
    // to the first cell before UpdateWindow, which paints synchronously. The area is not erased
    // first, which avoids flicker.
    updateXY(pt.x, pt.y);
    invalidateRect(picX, picY, picX + thumbCx - 1, picY + thumbCy - 1, FALSE);
    updateXY(-1, -1);
    UpdateWindow(hwndMosaic);
    return 1;
}

int MosaicWndBase::updateThumbName(int i) {
    updatePar();
    POINT pt{};
    if (!hwndMosaic || !getXY(i, &pt, marginCx, marginCy)) return 0;
    updateXY(pt.x, pt.y);
    invalidateRect(nameBgX, nameBgY, nameBgX + thumbCx, nameBgY + nameLineHeight, FALSE);
    updateXY(-1, -1);
    UpdateWindow(hwndMosaic);
    return 1;
}

void MosaicWndBase::updateFrame(int i) {
    // Covers the outer border ring, which begins just inside the outer bevel, at the thickness
    // used for the focus and selection frames.
    updateFrame(i, bevelOuterWidth, bevelOuterWidth, outerBorderCx, outerBorderCy, focusWidth, focusWidth);
}

// Invalidates a hollow ring instead of the full rectangle, so the picture inside is not redrawn. x
// and y are offsets from the cell's corner; tx and ty are the thickness of the vertical and
// horizontal sides.
int MosaicWndBase::updateFrame(int i, int x, int y, int w, int h, int tx, int ty) {
    POINT pt{};
    if (!hwndMosaic || !getXY(i, &pt, marginCx, marginCy)) return 0;
    int l = pt.x + x, t = pt.y + y;
    HRGN ring = CreateRectRgn(l, t, l + w, t + ty);
    const RECT parts[3] = {{l, t + h - ty, l + w, t + h}, {l, t + ty, l + tx, t + h - ty},
                           {l + w - tx, t + ty, l + w, t + h - ty}};
    for (const RECT& r : parts) {
        HRGN p = CreateRectRgnIndirect(&r);
        CombineRgn(ring, ring, p, RGN_OR);
        DeleteObject(p);
    }
    InvalidateRgn(hwndMosaic, ring, FALSE);
    // InvalidateRgn does not take over the region, so it is deleted here like the partial ones
    // above.
    DeleteObject(ring);
    UpdateWindow(hwndMosaic);
    return 1;
}

// Draws the outer ring of cell i into the window at once: focus, selected or plain.
void MosaicWndBase::drawCellFrameAtOnce(int i) {
    POINT pt{};
    if (!hwndMosaic || !getXY(i, &pt, marginCx, marginCy)) return;
    Slide* s = slideAt(i);
    HDC dc = GetDC(hwndMosaic);
    updateXY(pt.x, pt.y);
    // Uses the same precedence as paint: a visible focus wins over the selection, and the
    // selection over the plain border.
    if (i == focusIdx && focusVisible) drawFocus(dc);
    else if (s && s->isSelected()) drawSelectedBorder(dc);
    else drawBorderOuter(dc);
    updateXY(-1, -1);
    ReleaseDC(hwndMosaic, dc);
}

// Expects focusIdx to hold the new focus already, with the previous one passed in, as returned by
// setFocusIdx. The old cell is no longer the focus at this point, so its ring is overdrawn with
// the selected or plain border.
int MosaicWndBase::updateFocusFrame(int oldFocus) {
    if (focusVisible) drawCellFrameAtOnce(focusIdx);
    if (oldFocus != focusIdx && oldFocus >= firstVisIdx && oldFocus <= lastVisIdx) drawCellFrameAtOnce(oldFocus);
    return 1;
}

int MosaicWndBase::enableThumbnail(int i, int visible, int redraw) {
    Slide* s = slideAt(i);
    if (!s) return 0;
    // The flag makes paint choose between the thumbnail and the cover. Passing redraw as 0 lets a
    // caller change several slides and repaint once afterwards.
    s->setVisible(visible);
    if (redraw) updateThumb(i);
    return 1;
}

// Turns an index into the corner of its cell, with x and y as the origin of the grid. A null out
// merely tests visibility. With 4 columns and firstVisIdx 8, index 13 is offset 5, so column 1 and
// row 1: 5 + 147 = 152 and 5 + 134 = 139.
int MosaicWndBase::getXY(int i, POINT* out, int x, int y) {
    if (i < firstVisIdx || i > lastVisIdx || nCols <= 0 || i < 0) return 0;
    if (out) {
        out->x = x + ((i - firstVisIdx) % nCols) * pitchX;
        out->y = y + ((i - firstVisIdx) / nCols) * pitchY;
    }
    return 1;
}

// The row counts from the top of the visible area, not from the first slide. An index that is not
// on view gives -1.
int MosaicWndBase::getRow(int i) {
    if (i < firstVisIdx || i > lastVisIdx || i < 0) return -1;
    return nCols > 0 ? (i - firstVisIdx) / nCols : 0;
}

int MosaicWndBase::getCol(int i) {
    if (i < firstVisIdx || i > lastVisIdx || i < 0) return -1;
    return nCols > 0 ? (i - firstVisIdx) % nCols : 0;
}

// Hit test: walks over the visible cells and compares the point with each w by h field, clipped to
// the client area. A point in a gap between fields gives -1 and sets out to 0, 0.
int MosaicWndBase::getXYIdx(int px, int py, POINT* out, int x, int y, int w, int h) {
    int stepX = atLeastOne(pitchX), stepY = atLeastOne(pitchY);
    for (int ry = y; ry < nVisRows * stepY; ry += stepY) {
        for (int rx = x; rx < nCols * stepX; rx += stepX) {
            int cw = std::min(w, clientCx - rx), ch = std::min(h, clientCy - ry);
            if (rx <= px && px < rx + cw && ry <= py && py < ry + ch) {
                int idx = ((ry - y) / stepY) * nCols + (rx - x) / stepX + firstVisIdx;
                if (out) *out = POINT{rx, ry};
                // An empty place after the last slide counts as the last slide: with 10 slides in
                // 4 columns, a hit on place 11 returns 9. out then gets that slide's position, or
                // that of the place hit if the slide is not visible.
                if (idx > nSlides - 1) {
                    idx = nSlides - 1;
                    if (out && !getXY(idx, out, x, y)) *out = POINT{rx, ry};
                }
                return idx;
            }
        }
    }
    if (out) *out = POINT{0, 0};
    return -1;
}

int MosaicWndBase::getThumbXYIdx(int x, int y, POINT* out) {
    // picX and picY must describe the first cell here, since they serve as the grid's origin. out
    // therefore receives a picture's corner rather than a cell's corner.
    updateXY(-1, -1);
    return getXYIdx(x, y, out, picX, picY, cellCx, cellCy);
}

// Refits the thumbnails that are already loaded to a changed box; slides without a picture are
// skipped. Only display sizes change, and repainting is left to the caller.
void MosaicWndBase::refreshThumbCxCy() {
    if (typ != 0 || !order) return;
    for (int i = 0; i <= order->retLastOccupiedSlot(); ++i) {
        auto* s = dynamic_cast<SlideFile*>(order->retObjAt(i));
        MosaicFile* t = s ? s->retThumbnail() : nullptr;
        if (!t || !t->hasPicture() || !t->retInfoHeader()) continue;
        // A bitmap stored top-down has a negative biHeight, so the absolute value is taken.
        int W = t->retInfoHeader()->biWidth, H = std::abs(t->retInfoHeader()->biHeight);
        if (W > 0 && H > 0) fitDisplaySize(s, W, H);
    }
}

// Scales to the largest size that fits the thumbnail box and keeps the proportions; small pictures
// are enlarged. In a 120 by 90 box, 480 by 240 gives factors 0.25 and 0.375, and the smaller one
// yields 120 by 60. An invalid size results in 0 by 0.
void MosaicWndBase::fitDisplaySize(Slide* s, int W, int H) {
    if (W <= 0 || H <= 0) {
        s->displayCx = s->displayCy = 0;
        return;
    }
    float sx = static_cast<float>(thumbCx) / static_cast<float>(W);
    float sy = static_cast<float>(thumbCy) / static_cast<float>(H);
    if (sy >= sx) {
        s->displayCx = thumbCx;
        s->displayCy = static_cast<int>(static_cast<float>(H) * sx);
    } else {
        s->displayCx = static_cast<int>(static_cast<float>(W) * sy);
        s->displayCy = thumbCy;
    }
}

// Looks up a slide by its display position through order, not by its place in slides. An index out
// of range or an empty slot gives null, so callers can pass unchecked indices and test the result.
Slide* MosaicWndBase::slideAt(int i) const {
    if (!order || i < 0 || i > order->retLastOccupiedSlot()) return nullptr;
    return dynamic_cast<Slide*>(order->retObjAt(i));
}

int MosaicWndBase::retSelectedCount() const {
    int n = 0;
    for (int i = 0; order && i <= order->retLastOccupiedSlot(); ++i) {
        Slide* s = slideAt(i);
        if (s && s->isSelected()) ++n;
    }
    return n;
}

// ---- focus and names -----------------------------------------------------------------------

int MosaicWndBase::setFocusIdx(int i) {
    // The previous focus is returned in every case, ready to be passed to updateFocusFrame. An
    // index out of range changes nothing. If the new slide is already visible, no drawing happens
    // here.
    int old = focusIdx;
    if (i < 0 || i >= nSlides) return old;
    focusIdx = i;
    if ((i < firstVisIdx || i > lastVisIdx) && nCols > 0) {
        // The slide's row becomes the top row. Near the end of the list updateCxCy limits topRow
        // again, so the slide may then appear further down.
        topRow = i / nCols;
        updateCxCy();
        updateScrollbar();
        if (hwndMosaic) {
            InvalidateRect(hwndMosaic, nullptr, TRUE);
            UpdateWindow(hwndMosaic);
        }
        // Comes after updateCxCy, because that call sets firstVisIdx for the new position.
        loadBitmapBlock(firstVisIdx);
    }
    return old;
}

int MosaicWndBase::enableFocus(int on) {
    // The flag is set before drawing, so switching the focus off overdraws the ring with the
    // selected or plain border.
    focusVisible = on;
    if (focusIdx >= 0) drawCellFrameAtOnce(focusIdx);
    return focusIdx;
}

int MosaicWndBase::setThumbName(const char* text) { return setThumbName(text, focusIdx); }

int MosaicWndBase::setThumbName(const char* text, int i) {
    Slide* s = slideAt(i);
    if (!s) return 0;
    s->setName(text);
    return 1;
}

const char* MosaicWndBase::getThumbName() { return getThumbName(focusIdx); }

const char* MosaicWndBase::getThumbName(int i) {
    // The text belongs to the slide; an invalid index gives null.
    Slide* s = slideAt(i);
    return s ? s->retName() : nullptr;
}

// ---- drawing --------------------------------------------------------------------------------

void MosaicWndBase::drawFrame(HDC dc, HPEN pen, int x, int y, int w, int h) {
    HGDIOBJ old = SelectObject(dc, pen);
    // LineTo leaves out its end point, but the next line starts exactly there, so the outline
    // closes without gaps. The last pixels lie at x + w - 1 and y + h - 1.
    MoveToEx(dc, x, y, nullptr);
    LineTo(dc, x + w - 1, y);
    LineTo(dc, x + w - 1, y + h - 1);
    LineTo(dc, x, y + h - 1);
    LineTo(dc, x, y);
    SelectObject(dc, old);
}

void MosaicWndBase::drawFrame(HDC dc, HBRUSH brush, int x, int y, int w, int h, int tx, int ty) {
    // The upper and lower bands take the corners and the side bands fit between them, so no pixel
    // is filled twice as long as the bands fit into the frame.
    const RECT bands[4] = {{x, y, x + w, y + ty},
                           {x, y + h - ty, x + w, y + h},
                           {x, y + ty, x + tx, y + h - ty},
                           {x + w - tx, y + ty, x + w, y + h - ty}};
    for (const RECT& r : bands)
        if (r.right > r.left && r.bottom > r.top) FillRect(dc, &r, brush);
}

void MosaicWndBase::drawBevel(HDC dc, HPEN first, HPEN second, int x, int y, int w, int h, int n) {
    // Draws n nested rings, each one pixel further inside. The first pen draws the left and top
    // edges and the second the right and bottom ones, so swapping the pens turns a raised look
    // into a sunken one.
    HGDIOBJ old = SelectObject(dc, first);
    for (int k = 0; k < n; ++k) {
        MoveToEx(dc, x + k, y + h - k - 1, nullptr);
        LineTo(dc, x + k, y + k);
        LineTo(dc, x + w - k - 1, y + k);
    }
    SelectObject(dc, second);
    for (int k = 0; k < n; ++k) {
        MoveToEx(dc, x + w - k - 1, y + k, nullptr);
        LineTo(dc, x + w - k - 1, y + h - k - 1);
        LineTo(dc, x + k, y + h - k - 1);
    }
    SelectObject(dc, old);
}

void MosaicWndBase::drawBevelOuter(HDC dc) {
    // Type 1 puts the shadow at the top left and looks sunken, type 2 looks raised, and other
    // values draw no bevel.
    if (bevelOuterTyp == 1) drawBevel(dc, bevelShadowPen, bevelPen, cellX, cellY, cellCx, cellCy, bevelOuterWidth);
    else if (bevelOuterTyp == 2) drawBevel(dc, bevelPen, bevelShadowPen, cellX, cellY, cellCx, cellCy, bevelOuterWidth);
}

void MosaicWndBase::drawBevelInner(HDC dc) {
    if (bevelInnerTyp == 1)
        drawBevel(dc, bevelShadowPen, bevelPen, innerBevelX, innerBevelY, innerBevelCx, innerBevelCy, bevelInnerWidth);
    else if (bevelInnerTyp == 2)
        drawBevel(dc, bevelPen, bevelShadowPen, innerBevelX, innerBevelY, innerBevelCx, innerBevelCy, bevelInnerWidth);
}

void MosaicWndBase::drawBorderOuter(HDC dc) {
    if (borderTransparent) return;
    drawFrame(dc, borderBrush, outerBorderX, outerBorderY, outerBorderCx, outerBorderCy, borderOuterWidth,
              borderOuterWidth);
}

void MosaicWndBase::drawSelectedBorder(HDC dc) {
    drawFrame(dc, selectedBrush, outerBorderX, outerBorderY, outerBorderCx, outerBorderCy, focusWidth, focusWidth);
}

void MosaicWndBase::drawFocus(HDC dc) {
    if (!focusVisible) return;
    drawFrame(dc, focusBrush, outerBorderX, outerBorderY, outerBorderCx, outerBorderCy, focusWidth, focusWidth);
}

void MosaicWndBase::drawBorderInner(HDC dc) {
    if (borderTransparent) return;
    drawFrame(dc, borderBrush, innerBorderX, innerBorderY, innerCx, innerCy, borderInnerWidth, borderInnerHeight);
}

void MosaicWndBase::showThumbnail(HDC dc, Slide* slide) {
    slide->showAt(dc, picX, picY);
    if (borderTransparent || (slide->displayCx == thumbCx && slide->displayCy == thumbCy)) return;
    // The picture sits at the top left of its box, so what remains is a strip to the right and one
    // below. A 60 by 90 picture in a 120 by 90 box leaves 60 pixels on the right and nothing
    // below. Clamping keeps an oversized picture from producing reversed rectangles.
    int dw = std::clamp(slide->displayCx, 0, thumbCx), dh = std::clamp(slide->displayCy, 0, thumbCy);
    RECT right{picX + dw, picY, picX + thumbCx, picY + dh};
    RECT below{picX, picY + dh, picX + thumbCx, picY + thumbCy};
    if (right.right > right.left && right.bottom > right.top) FillRect(dc, &right, borderBrush);
    if (below.right > below.left && below.bottom > below.top) FillRect(dc, &below, borderBrush);
}

void MosaicWndBase::drawThumbnailBackground(HDC dc) {
    if (borderTransparent) return;
    RECT r{picX, picY, picX + thumbCx, picY + thumbCy};
    FillRect(dc, &r, borderBrush);
}

void MosaicWndBase::drawCover(HDC dc) {
    // With eraseBackground set no cover is drawn, and whatever background lies in the window stays
    // visible.
    if (eraseBackground) return;
    RECT r{picX, picY, picX + thumbCx, picY + thumbCy};
    FillRect(dc, &r, coverBrush);
    HPEN black = static_cast<HPEN>(GetStockObject(BLACK_PEN)), white = static_cast<HPEN>(GetStockObject(WHITE_PEN));
    if (coverTyp == 1) drawBevel(dc, black, white, picX - 1, picY - 1, thumbCx + 2, thumbCy + 2, 1);
    else if (coverTyp == 2) drawBevel(dc, white, black, picX - 1, picY - 1, thumbCx + 2, thumbCy + 2, 1);
    if (coverBitmap) coverBitmap->showAndStretchAt(dc, picX, picY, thumbCx, thumbCy, 3, SM_STRETCH, 0, 0, 0, 0);
    const char* text = coverText ? coverText->getS() : "";
    if (*text) {
        HGDIOBJ oldFont = SelectObject(dc, coverFont);
        int oldMode = SetBkMode(dc, TRANSPARENT);
        COLORREF oldColor = SetTextColor(dc, 0x000000);
        // The text is drawn twice, first in black and then in coverFontColor one pixel further up
        // and left, which leaves a black shadow. The order must stay, or the shadow would cover
        // the text.
        RECT t1{picX + 2, picY + thumbCy / 2 - 6, picX + thumbCx, picY + thumbCy};
        DrawText(dc, text, -1, &t1, DT_WORDBREAK | DT_CENTER);
        SetTextColor(dc, coverFontColor);
        RECT t2{picX + 1, picY + thumbCy / 2 - 7, picX + thumbCx, picY + thumbCy};
        DrawText(dc, text, -1, &t2, DT_WORDBREAK | DT_CENTER);
        SetTextColor(dc, oldColor);
        SetBkMode(dc, oldMode);
        SelectObject(dc, oldFont);
    }
    if (gridVisible) {
        HGDIOBJ old = SelectObject(dc, gridPen);
        MoveToEx(dc, picX, picY + thumbCy - 1, nullptr);
        LineTo(dc, picX, picY);
        LineTo(dc, picX + thumbCx, picY);
        SelectObject(dc, gridShadowPen);
        MoveToEx(dc, picX + 1, picY + thumbCy - 1, nullptr);
        LineTo(dc, picX + 1, picY + 1);
        LineTo(dc, picX + thumbCx, picY + 1);
        SelectObject(dc, old);
    }
}

void MosaicWndBase::drawThumbName(HDC dc, const char* text) {
    if (!thumbNameVisible || !text) return;
    RECT bg{nameBgX, nameBgY, nameBgX + thumbCx, nameBgY + nameLineHeight};
    // The strip is filled on each call because updateThumbName invalidates it without erasing;
    // otherwise an old name would show through the new one.
    FillRect(dc, &bg, borderBrush);
    RECT box{nameX, nameY, nameX + thumbCx, nameY + nameHeight};
    // DT_BOTTOM, the default alignment, works only together with DT_SINGLELINE.
    DrawText(dc, text, -1, &box, thumbNameAlign | DT_SINGLELINE | DT_EXPANDTABS);
}

void MosaicWndBase::drawGrid(HDC dc) {
    if (!gridVisible) return;
    // The shadow frame goes first, shifted by one pixel, so the light frame ends up on top where
    // they cross.
    drawFrame(dc, gridShadowPen, picX + 1, picY + 1, thumbCx + 1, thumbCy + 1);
    drawFrame(dc, gridPen, picX, picY, thumbCx + 1, thumbCy + 1);
}

void MosaicWndBase::paint(HDC dc) {
    // While srcView is set, the source picture replaces the whole mosaic.
    if (srcView) {
        drawSrcBm(dc);
        return;
    }
    // drawThumbName relies on the font, colour and mode selected here. The old values are restored
    // at the end, so the caller gets the device context back unchanged.
    HGDIOBJ oldFont = SelectObject(dc, fontThumbName);
    COLORREF oldColor = SetTextColor(dc, thumbNameColor);
    int oldMode = SetBkMode(dc, TRANSPARENT);
    if (nCols > 0) {
        int start = std::max(firstVisIdx, topRow * nCols);
        // Limits the range to rows that exist, and the loop also stops at nSlides because the last
        // row may be incomplete.
        int end = std::min(nCols * std::min(topRow + nVisRows, nRows) - 1, lastVisIdx);
        for (int i = start; i <= end && i < nSlides; ++i) {
            Slide* s = slideAt(i);
            if (!s) break;
            // The position follows from the index just as in getXY: with 4 columns and topRow 2,
            // slide 13 is in column 1 and row 13 / 4 - 2 = 1.
            int col = i % nCols, row = i / nCols - topRow;
            int x = col * pitchX + marginCx, y = row * pitchY + marginCy;
            updateXY(x, y);
            drawBevelOuter(dc);
            if (i == focusIdx) {
                focusX = x - focusWidth;
                focusY = y - focusWidth;
                drawFocus(dc);
            } else if (s->isSelected()) {
                drawSelectedBorder(dc);
            } else {
                drawBorderOuter(dc);
            }
            drawBevelInner(dc);
            drawBorderInner(dc);
            // The home position is tested first, so its place stays empty even if the slide itself
            // is marked visible.
            if (i == homeIdx) drawThumbnailBackground(dc);
            else if (s->isVisible()) showThumbnail(dc, s);
            else drawCover(dc);
            if (s->retName()) drawThumbName(dc, s->retName());
            if (i >= end - nCols || col == nCols - 1) drawGrid(dc);
        }
    }
    SetBkMode(dc, oldMode);
    SetTextColor(dc, oldColor);
    SelectObject(dc, oldFont);
    // The shared coordinates still describe the last cell painted, so they go back to the first
    // one.
    updateXY(-1, -1);
}

void MosaicWndBase::eraseClient(HDC dc) {
    int bw = backgroundBitmap ? backgroundBitmap->retWidth() : 0;
    int bh = backgroundBitmap ? backgroundBitmap->retHeight() : 0;
    // Requiring positive sizes also protects the divisions that follow.
    if (bw > 0 && bh > 0 && backgroundBitmap->hasPicture()) {
        // Counting up to and including the quotient adds the partly visible tile at the edge: a
        // width of 600 with tiles of 256 gives columns 0 to 2, covering 768 pixels.
        for (int c = 0; c <= clientCx / bw; ++c)
            for (int r = 0; r <= clientCy / bh; ++r) backgroundBitmap->showAt(dc, c * bw, r * bh);
    } else {
        RECT rc{0, 0, clientCx, clientCy};
        FillRect(dc, &rc, backgroundBrush);
    }
    if (backgroundTyp == 1) drawBevel(dc, bevelShadowPen, bevelPen, 0, 0, clientCx, clientCy, 1);
    else if (backgroundTyp == 2) drawBevel(dc, bevelPen, bevelShadowPen, 0, 0, clientCx, clientCy, 1);
}

// ---- scrolling --------------------------------------------------------------------------------

void MosaicWndBase::vscroll(int request, int pos) {
    int step = 0;
    // Turns a scroll bar request into a number of rows; scrollBy applies the limits. pos is used
    // only for SB_THUMBPOSITION, so the content moves once the thumb is released and not while it
    // is dragged.
    switch (request) {
    case SB_LINEUP: step = -1; break;
    case SB_LINEDOWN: step = 1; break;
    case SB_PAGEUP: step = -nVisRows; break;
    case SB_PAGEDOWN: step = nVisRows; break;
    case SB_THUMBPOSITION: step = pos - topRow; break;
    default: step = 0; break;
    }
    scrollBy(step);
}

void MosaicWndBase::scrollBy(int step) {
    // Keeps topRow between 0 and maxTopRow: at topRow 2 with a maximum of 7, a step of 10 becomes
    // 5. The inner max ensures the upper bound is not below the lower one, which std::clamp
    // requires.
    step = std::clamp(step, -topRow, std::max(-topRow, maxTopRow - topRow));
    if (step == 0 || !hwndMosaic) return;
    // topRow and the visible range must be right before loading and painting, since both go by the
    // new position.
    topRow += step;
    firstVisIdx = nCols * topRow;
    lastVisIdx = nCols * (topRow + nVisRows) - 1;
    loadBitmapBlock(firstVisIdx);
    RECT rc{marginCx, marginCy, clientCx, clientCy};
    // Scrolling down moves the pixels up, so the sign changes: one step with a pitch of 134 gives
    // -134. Existing pixels are shifted and only the uncovered strip is invalidated.
    int dy = -step * pitchY;
    ScrollWindowEx(hwndMosaic, 0, dy, &rc, &rc, nullptr, nullptr, SW_INVALIDATE | SW_ERASE);
    // The bottom margin moved with the pixels: where it landed, and the margin
    // itself, are painted again.
    invalidateRect(0, clientCy - marginCy + dy, clientCx, clientCy + dy, TRUE);
    invalidateRect(0, clientCy - marginCy, clientCx, clientCy, TRUE);
    HDC dc = GetDC(hwndMosaic);
    // The pixels at the window's edge may have been shifted as well, so the outermost line is
    // repainted in the background colour before the bevel goes over it.
    HPEN ring = CreatePen(PS_SOLID, 1, colors[C_BACKGROUND]);
    drawFrame(dc, ring, 0, 0, clientCx + 1, clientCy);
    // This is possible here because drawFrame has put the previous pen back; a pen still selected
    // must not be deleted.
    DeleteObject(ring);
    if (backgroundTyp == 1) drawBevel(dc, bevelShadowPen, bevelPen, 0, 0, clientCx, clientCy, 1);
    else if (backgroundTyp == 2) drawBevel(dc, bevelPen, bevelShadowPen, 0, 0, clientCx, clientCy, 1);
    ReleaseDC(hwndMosaic, dc);
    SetScrollPos(hwndMosaic, SB_VERT, topRow, TRUE);
    UpdateWindow(hwndMosaic);
}

// ---- window procedures ---------------------------------------------------------------------------

LRESULT CALLBACK MosaicWndBase::MosaicWndBaseSubProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    // Links the window to its object. Messages arriving before WM_CREATE find an empty slot and
    // get default handling, as do those after the destructor has cleared it.
    MosaicWndBase* self = nullptr;
    if (msg == WM_CREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCT*>(lp);
        self = static_cast<MosaicWndBase*>(cs->lpCreateParams);
        if (self) {
            // CreateWindowEx has not returned yet, so the handle is stored here for handlers that
            // need it during creation.
            self->hwndMosaic = hwnd;
            SetWindowLongPtr(hwnd, 0, reinterpret_cast<LONG_PTR>(self));
        }
    } else {
        self = reinterpret_cast<MosaicWndBase*>(GetWindowLongPtr(hwnd, 0));
    }
    if (!self) return DefWindowProc(hwnd, msg, wp, lp);
    LRESULT r = self->MosaicWndBaseProc(hwnd, msg, wp, lp);
    // MosaicWndBaseProc returns -1 for messages it does not handle. It therefore cannot pass -1 to
    // the system as a genuine result.
    return r == -1 ? DefWindowProc(hwnd, msg, wp, lp) : r;
}

LRESULT CALLBACK MosaicWndBase::MosaicDragWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_CREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCT*>(lp);
        SetWindowLongPtr(hwnd, 0, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
        return 0;
    }
    if (msg == WM_PAINT) {
        auto* self = reinterpret_cast<MosaicWndBase*>(GetWindowLongPtr(hwnd, 0));
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        // Without a dragged slide nothing is drawn, but BeginPaint and EndPaint still have to run:
        // they validate the window, and without them WM_PAINT would keep coming back.
        if (self && self->dragSlide) self->dragSlide->showAt(dc, 0, 0);
        EndPaint(hwnd, &ps);
        return 0;
    }
    return DefWindowProc(hwnd, msg, wp, lp);
}
