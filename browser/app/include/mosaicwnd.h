// The mosaic: a child window that shows a list of slides as a scrolling grid
// of thumbnails inside cells of bevels, borders and frames, loads their
// thumbnails on a timer, and reports clicks, keys and drops to its owner.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <windows.h>

#include "bitmapfile.h"
#include "marray.h"
#include "mobject.h"
#include "mstring.h"
#include "slide.h"
#include "win32/files.h"

// 0 file thumbnails (loaded, takes dropped files), 1 dropped files go to the
// owner, other values neither (tile mosaics).
using ThumbnailTyp = int;
// 0 no dragging, 1 a dropped thumbnail moves there, 2 it is exchanged.
using DragDropMode = int;

// Notifications to the notification window.
constexpr UINT UM_FOCUSCHANGE = WM_USER + 200, UM_SLOTCHANGE = WM_USER + 201, UM_MOSAICFOCUS = WM_USER + 202,
               UM_CHECKBOXFOCUS = WM_USER + 204, UM_PASSON205 = WM_USER + 205, UM_DRAGBEGIN = WM_USER + 208,
               UM_DROPMOVE = WM_USER + 209, UM_DROPAT = WM_USER + 210, UM_DROPOTHER = WM_USER + 211,
               UM_LBUTTONTHUMB = WM_USER + 212, UM_LDBLCLKTHUMB = WM_USER + 213, UM_RBUTTONTHUMB = WM_USER + 214,
               UM_RDBLCLKTHUMB = WM_USER + 215, UM_KEYTHUMB = WM_USER + 216, UM_LOADSTATE = WM_USER + 217;

constexpr UINT_PTR kLoadTimerId = 2;
constexpr int kProgressItem = 1045;
constexpr int kMultipleSelCursorId = 302;

class MosaicWndBase {
public:
    MosaicWndBase();
    MosaicWndBase(const MosaicWndBase&) = delete;
    MosaicWndBase& operator=(const MosaicWndBase&) = delete;
    virtual ~MosaicWndBase();

    virtual void show();
    virtual void move(int x, int y, int cx, int cy);
    virtual void hide();
    virtual void update();
    virtual void instanceChange(int a, int b);
    virtual void focusChange(int a, int b);
    virtual void focusChangePerCheckBoxKlick(int a, int b);
    virtual void slotChange(int a, int b);

    static void RegisterMyWindowClass();
    int Create(HWND owner, DWORD style, int x, int y, int cx, int cy);
    int CreateForDLL(HWND owner, DWORD style, int x, int y, int cx, int cy);
    int CreateForVBX(HWND owner, HWND window);
    void setDefaultPar();
    void clearIt();

    // ---- settings ----
    void setTyp(ThumbnailTyp t) { typ = t; }
    void setHwndSendTo(HWND h) { hwndSendTo = h; }
    void setMarginCx(int v) { marginCx = v; }
    void setMarginCy(int v) { marginCy = v; }
    void setBevelOuterTyp(int v) { bevelOuterTyp = v; }
    void setBevelOuterWidth(int v) { bevelOuterWidth = v; }
    void setBorderOuterWidth(int v) { borderOuterWidth = v; }
    void setBevelInnerTyp(int v) { bevelInnerTyp = v; }
    void setBevelInnerWidth(int v) { bevelInnerWidth = v; }
    void setBorderInnerWidth(int v) { borderInnerWidth = v; }
    void setBorderInnerHeight(int v) { borderInnerHeight = v; }
    void setSlideCx(int v) { slideCx = v; }
    void setSlideCy(int v) { slideCy = v; }
    void setThumbCx(int v);
    void setThumbCy(int v);
    void setThumbCxCy(int cx, int cy);
    void setThumbOnDiskCxCy(int cx, int cy) {
        thumbOnDiskCx = cx;
        thumbOnDiskCy = cy;
    }
    void setBorderTransparent(int v) { borderTransparent = v; }
    void setFocusWidth(int v) { focusWidth = v; }
    void setFocusVisible(int v) { focusVisible = v; }
    void setAutosize(int v) { autosize = v; }
    void setGapThumbToThumbName(int v) { gapThumbToThumbName = v; }
    void setThumbNameAlign(UINT v) { thumbNameAlign = v; }
    void setThumbNameColor(COLORREF c) { thumbNameColor = c; }
    void setThumbNameVisible(int v) { thumbNameVisible = v; }
    void setSortMode(SortMode m) { sortMode = m; }
    void setGridVisible(int v) { gridVisible = v; }
    void setEraseBackground(int v) { eraseBackground = v; }
    void setDragIdx(int v) { dragIdx = v; }
    void setDropIdx(int v) { dropIdx = v; }
    void setDragDropMode(DragDropMode m) { dragDropMode = m; }
    void setDropExtern(int v) { dropExtern = v; }
    void setDurationPerStep(UINT v) { durationPerStep = v; }
    // The step of the animated moves; with `run` a move there and back.
    void setAnimationStep(float step, int run);
    void setBackgroundTyp(int v) { backgroundTyp = v; }
    void setCoverTyp(int v) { coverTyp = v; }
    void setCoverBitmap(Bitmap* b) { coverBitmap = b; }
    void setCoverFont(HFONT f) { coverFont = f; }
    void setCoverFontColor(COLORREF c) { coverFontColor = c; }
    void setCoverText(const char* text);
    void setHiColor(int v) { hiColor = v; }
    void setReduceDIB24To8In256ColorMode(int v) { reduceDIB24To8 = v; }
    void setFitToCxCy(int v) { fitToCxCy = v; }
    void setUpdateThumbWhileLoading(int v) { updateThumbWhileLoading = v; }
    void setStoreTmb(int v) { storeTmb = v; }
    void setRemoveByDropExtern(int v) { removeByDropExtern = v; }
    void setPhysicalRemove(int v) { physicalRemove = v; }
    void setStopBrowsing(int v) { stopBrowsing = v; }
    void setLoadBlockSize(int n) { loadBlockSize = n < 50 ? 50 : n; }
    void setBackgroundBitmap(const char* path);
    void setBackgroundBitmap(Bitmap* b);
    void setTMBPath(const char* path);

    void setBevelColor(COLORREF c);
    void setBevelShadowColor(COLORREF c);
    void setBorderColor(COLORREF c);
    void setSelectedColor(COLORREF c);
    void setBackgroundColor(COLORREF c);
    void setFocusColor(COLORREF c);
    void setGridColor(COLORREF c);
    void setGridShadowColor(COLORREF c);
    void setCoverColor(COLORREF c);
    void setFontThumbName(HFONT font);
    void setCursorDrag(HCURSOR c) { cursorDrag = c; }
    void setCursorDrop(HCURSOR c);
    void setCursorMultipleSel(HCURSOR c);
    void updateCursor();

    // ---- layout and redraw ----
    void updatePar();
    int updateCxCy();
    int updateXY(int x, int y);
    void updateScrollbar();
    void moveAutosize(int cx, int cy);
    int update(int i);
    int updateThumb(int i);
    int updateThumbName(int i);
    int updateThumbInFocus() { return updateThumb(focusIdx); }
    int updateThumbNameInFocus() { return updateThumbName(focusIdx); }
    void updateFrame(int i);
    int updateFrame(int i, int x, int y, int w, int h, int tx, int ty);
    int updateFocusFrame(int oldFocus);
    int enableThumbnail(int i, int visible, int redraw);
    int getXY(int i, POINT* out, int x, int y);
    int getRow(int i);
    int getCol(int i);
    int getXYIdx(int px, int py, POINT* out, int x, int y, int w, int h);
    int getThumbXYIdx(int x, int y, POINT* out);
    int isThumbNameTopAlign() const { return thumbNameAlign <= 2; }
    void refreshThumbCxCy();
    // The display size of a W x H picture fitted into the picture area, in
    // single precision; 0 x 0 without a picture size.
    void fitDisplaySize(Slide* s, int W, int H);

    // ---- focus and names ----
    int setFocusIdx(int i);
    int getFocusIdx() const { return focusIdx; }
    int enableFocus(int on);
    int setThumbName(const char* text);
    int setThumbName(const char* text, int i);
    const char* getThumbName();
    const char* getThumbName(int i);

    // ---- drawing ----
    void drawBevelOuter(HDC dc);
    void drawBorderOuter(HDC dc);
    void drawSelectedBorder(HDC dc);
    void drawFocus(HDC dc);
    void drawBevelInner(HDC dc);
    void drawBorderInner(HDC dc);
    void showThumbnail(HDC dc, Slide* slide);
    void drawThumbnailBackground(HDC dc);
    void drawCover(HDC dc);
    void drawThumbName(HDC dc, const char* text);
    void drawGrid(HDC dc);
    // The source picture over the mosaic, with the grid of the source view.
    void drawSrcBm(HDC dc);
    static void drawFrame(HDC dc, HPEN pen, int x, int y, int w, int h);
    static void drawFrame(HDC dc, HBRUSH brush, int x, int y, int w, int h, int tx, int ty);
    static void drawBevel(HDC dc, HPEN first, HPEN second, int x, int y, int w, int h, int n);

    // ---- thumbnail loading ----
    int enableTmbLoadTimer(UINT elapse, int start, int end);
    void disableTmbLoadTimer();
    int loadBitmapBlock(int first);
    void loadTick();

    // ---- selection, dragging, dropping, removal ----
    void selectSingle(int i);
    void deselectSingle(int i);
    void selectMultiple(int a, int b);
    void deselectAll();
    int dragThumbnail(int x, int y, int keepHome);
    void doDrag(int i, int x, int y, POINT* corner, int keepHome);
    int moveThumbnail(int x, int y);
    void moveThumbnailIntern(int x, int y);
    void moveThumbnailExtern(int x, int y);
    int doHideDragWindow();
    void placeThumbnailAtMousePosition(int x, int y);
    int updateRegion(RECT* old, RECT* now);
    int dropThumbnail(int x, int y, int keep);
    void doDropThumbnailIntern(int x, int y, POINT* corner);
    void fitInThumbnail(int x, int y);
    void exchangeThumbnails(int a, int b);
    void proofFocusIdx();
    void updateThumbnails(int a, int b);
    void wmDropFile(const char* path, POINT* pt);
    void wmDropFiles(MArray* paths, POINT* pt);
    int doDropThumbnailExtern(int x, int y, int keep);
    void eatByHwndDesktop();
    int removeThumbnail(int i, int deleteFiles = 0);
    int removeSelectedTmbs(int deleteFiles = 0);
    void removeInternTmb();
    void removeAllThumbnail();
    // Writes the selected and the focused slides' pictures (thumbnail copies:
    // their cache files into "THUMBS" beside each) with the extension's
    // format; 0 when the run was broken off.
    int saveSelectedPicsAs(const char* folder, const char* extension, int thumbnailCopy);
    // The source-picture view of tile mosaics (grid -1, -1: none).
    void showSrcBmMosaic(int gridCx, int gridCy);
    void hideSrcBmMosaic();
    int retSrcView() const { return srcView; }

    // ---- tile mosaics and the sliding puzzle ----
    // The source picture from a file: 0 too many colours, 1 too small, 2 read
    // and shrunk, 3 too large, 4 unreadable, 5 read, 6 compressed.
    int loadMosaicSource(const char* path, HWND window, HINSTANCE instance, long maxColours, int minCx, int minCy,
                         int cx, int cy, int shrink, int halve);
    // The source cut into tiles of the thumbnail size: MAKELONG(across, down),
    // 0 without a source or when stopped by a mouse move (no tile left).
    unsigned long insertThumbnailMosaics(int stopOnMouseMove);
    // The source picture from a "ZQB_BITMAP" resource; its validity flag.
    int loadMosaicZqbRc(const char* name, HWND window, HINSTANCE instance);
    // Shuffles by moves + 1 random slides of a tile into the hole, recorded.
    int permutateRND(int moves, int stopOnMouseMove);
    // 1 when the tiles are not in their home order (or there are none).
    int isPermutation();
    // Plays the move record back, last move first: every tile home.
    int animatePermutation(int stopOnMouseMove);
    // The dragged tile i slides into the hole and is dropped there.
    void dropAtNeighbour(int i, int stopOnClick);
    // A click on tile e of a puzzle (modes -2 and -3); 1 when tiles moved.
    int puzzleClick(int e, int x, int y);
    // The pattern maker: slide i's thumbnail tiled as mirror images into a
    // BMP named after the slide in the cache folder (the temporary folder
    // without one); 1 when written. For every selected slide: the last
    // one's result, 1 when none is selected.
    int shrinkThumbnail(int i, float f);
    int shrinkSelectedTmbs(float f);
    BitmapFile* retSrcBm() const { return srcBm.get(); }
    MArray* retMoveRecord() const { return moveRecord; }

    // ---- slides and the display order ----
    int insertThumbnailFile(const char* pattern, const char* name, int visible, int position, int first, int last);
    SlideFile* insertThumbnailFromDisk(const char* path, const char* caption, int visible, int position,
                                       MArray* order);
    int insertThumbnail(SlideFile* slide, int position);
    int updatePermutation(MArray* order);
    int updatePermutationFromSortmode();
    int updatePermutationFromDragDropSort(MArray* order);
    void getCurrThumbPermutation(MArray* out);
    const char* getThumbFileSpez(int i);
    void setPathNames(MArray* names);
    const char* getFirstPathName();
    int fileSearch(MString* out, const char* name);

    // ---- the window procedures ----
    static LRESULT CALLBACK MosaicWndBaseSubProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    static LRESULT CALLBACK MosaicDragWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    LRESULT MosaicWndBaseProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

    // ---- state read by hosts and tests ----
    HWND retHwnd() const { return hwndMosaic; }
    HWND retDragHwnd() const { return hwndDrag; }
    HWND retOwner() const { return hwndOwner; }
    int retNSlides() const { return nSlides; }
    int retNCols() const { return nCols; }
    int retNRows() const { return nRows; }
    int retNVisRows() const { return nVisRows; }
    int retTopRow() const { return topRow; }
    int retMaxTopRow() const { return maxTopRow; }
    int retFirstVisIdx() const { return firstVisIdx; }
    int retLastVisIdx() const { return lastVisIdx; }
    int retCellCx() const { return cellCx; }
    int retCellCy() const { return cellCy; }
    int retPitchX() const { return pitchX; }
    int retPitchY() const { return pitchY; }
    int retPicX() const { return picX; }
    int retPicY() const { return picY; }
    int retNameY() const { return nameY; }
    int retThumbCx() const { return thumbCx; }
    int retThumbCy() const { return thumbCy; }
    int retLoadBlockSize() const { return loadBlockSize; }
    int retNextIdx() const { return nextIdx; }
    int retEndIdx() const { return endIdx; }
    int retLoadEnabled() const { return loadEnabled; }
    int retTimerRunning() const { return timerRunning; }
    int retSelectedCount() const;
    int retDropIdx() const { return dropIdx; }
    int retPhysicalRemove() const { return physicalRemove; }
    int retDragging() const { return dragSlide != nullptr; }
    UINT retUmWindowFromPoint() const { return umWindowFromPoint; }
    UINT retUmDropThumbnail() const { return umDropThumbnail; }
    int retNameHeight() const { return nameHeight; }
    HBRUSH retBorderBrush() const { return borderBrush; }
    COLORREF retColor(int which) const { return colors[which]; }
    // The slide at display position i, null outside.
    Slide* slideAt(int i) const;
    MSortedArray* retSlides() const { return slides; }

    // Colour slots of retColor.
    enum { C_BEVEL, C_BEVELSHADOW, C_BORDER, C_SELECTED, C_BACKGROUND, C_FOCUS, C_GRID, C_GRIDSHADOW, C_COVER };

protected:
    void sendNotify(UINT msg, WPARAM wp, LPARAM lp);
    void paint(HDC dc);
    void eraseClient(HDC dc);
    void vscroll(int request, int pos);
    void scrollBy(int step);
    void recomputeVisible();
    void setBrushColor(HBRUSH* slot, int which, COLORREF c);
    void setPenColor(HPEN* slot, int which, COLORREF c);
    void freeArrays();
    void makeArrays();
    void drawCellFrameAtOnce(int i);
    void invalidateRect(int l, int t, int r, int b, BOOL erase);
    int createWindows(HWND owner, DWORD style, int x, int y, int cx, int cy);
    void dropFilesMessage(HDROP drop, LPARAM lp);
    LRESULT dropThumbnailMessage(LPARAM lp);
    void keyDown(WPARAM vk, LPARAM lp);
    void lButtonDown(WPARAM keys, int x, int y, LPARAM lp);
    void mouseMove(WPARAM keys, int x, int y, LPARAM lp);
    void paintUncoveredStrip(HRGN strip);
    bool dragOutToDesktop(int x, int y);
    std::vector<std::string> draggedPaths();
    void postDropBlock(HGLOBAL block, POINT* pt);
    void paletteMessage(HWND hwnd, UINT msg, WPARAM wp);
    bool captureDesktop(HWND window, HINSTANCE instance);

    // windows
    HWND hwndOwner = nullptr, hwndMosaic = nullptr, hwndDrag = nullptr, hwndSendTo = nullptr;
    HINSTANCE hInst = nullptr;
    DWORD wndStyle = 0;
    int wndX = 0, wndY = 0, wndCx = 0, wndCy = 0;
    int adopted = 0;
    UINT umWindowFromPoint = 0, umDropThumbnail = 0, umDropSweep = 0;

    // tile mosaics
    std::unique_ptr<BitmapFile> srcBm;  // the source picture
    std::string srcName;
    int srcView = 0, srcGridCx = -1, srcGridCy = -1;

    // arrays
    MSortedArray* slides = nullptr;
    MArray* order = nullptr;
    MArray* posMap = nullptr;
    MArray* dragDropOrder = nullptr;
    MArray* moveRecord = nullptr;
    MArray* pathNames = nullptr;
    MString* tmbPath = nullptr;
    MString* coverText = nullptr;

    // settings
    ThumbnailTyp typ = 0;
    int marginCx = 0, marginCy = 0;
    int bevelOuterTyp = 0, bevelOuterWidth = 0, borderOuterWidth = 0;
    int bevelInnerTyp = 0, bevelInnerWidth = 0, borderInnerWidth = 0, borderInnerHeight = 0;
    int slideCx = 0, slideCy = 0, thumbCx = 0, thumbCy = 0, thumbOnDiskCx = 0, thumbOnDiskCy = 0;
    int borderTransparent = 0, focusWidth = 0, focusVisible = 0, autosize = 0, gapThumbToThumbName = 0;
    UINT thumbNameAlign = 0;
    COLORREF thumbNameColor = 0;
    int thumbNameVisible = 0;
    SortMode sortMode = 0;
    int gridVisible = 0, eraseBackground = 0, dragIdx = -1, dropIdx = -1;
    DragDropMode dragDropMode = 0;
    int dropExtern = 0;
    UINT durationPerStep = 0;
    float animationStep = 0;
    int animationRun = 0;
    int backgroundTyp = 0, coverTyp = 0;
    Bitmap* coverBitmap = nullptr;  // not owned
    HFONT coverFont = nullptr;
    COLORREF coverFontColor = 0;
    int hiColor = 0, reduceDIB24To8 = 0, fitToCxCy = 0, updateThumbWhileLoading = 0, storeTmb = 0;
    int removeByDropExtern = 0, physicalRemove = 0, stopBrowsing = 0, loadBlockSize = 0;
    Bitmap* backgroundBitmap = nullptr;  // owned
    COLORREF colors[9] = {};
    HPEN bevelPen = nullptr, bevelShadowPen = nullptr, gridPen = nullptr, gridShadowPen = nullptr;
    HBRUSH borderBrush = nullptr, selectedBrush = nullptr, backgroundBrush = nullptr, focusBrush = nullptr,
           coverBrush = nullptr;
    HFONT fontThumbName = nullptr;
    int nameHeight = 0, nameLineHeight = 0;
    HCURSOR cursorDrag = nullptr, cursorDrop = nullptr, cursorMultipleSel = nullptr;

    // layout
    int innerCx = 0, innerCy = 0, innerBevelCx = 0, innerBevelCy = 0, outerBorderCx = 0, outerBorderCy = 0;
    int cellCx = 0, cellCy = 0, focusCx = 0, focusCy = 0, pitchX = 0, pitchY = 0;
    int nSlides = 0, nCols = 0, nRows = 0, nVisRows = 0, topRow = 0, maxTopRow = 0;
    int firstVisIdx = -1, lastVisIdx = -1, clientCx = 0, clientCy = 0;
    int cellX = 0, cellY = 0, outerBorderX = 0, outerBorderY = 0, innerBevelX = 0, innerBevelY = 0;
    int innerBorderX = 0, innerBorderY = 0, picX = 0, picY = 0, nameX = 0, nameY = 0, nameBgX = 0, nameBgY = 0;
    int focusX = 0, focusY = 0;
    int scrollbarUpdate = 0;

    // focus and selection
    int focusIdx = -1, nSelected = 0, movedWhileSelected = 0;

    // loading
    int nextIdx = 0, endIdx = 0, loadEnabled = 0, timerRunning = 0;
    int inLoadTick = 0;  // a load tick runs
    // The folders of the pictures and of their cache, walked to once for a
    // fill and held until it ends; the load ticks open their files in them.
    win32::HeldFolders loadFolders;
    // Lets every thumbnail go: they were read through a folder that its path
    // no longer names.
    void releaseAllThumbnails();

    // dragging
    Slide* dragSlide = nullptr;
    int srcIdx = -1, targetIdx = -1, homeIdx = -1;
    POINT dragCorner{}, lastMouse{}, grabOffset{};
    int dragOutside = 0, autoScroll = 0, dragCount = 0, dropIdxExtern = -1;
    int dragKeepHome = 0;
};

class MosaicWnd : public MosaicWndBase, public MObject {
public:
    MosaicWnd();
    ~MosaicWnd() override;
    using MosaicWndBase::setTyp;
    void defTyp() override;
    // A mosaic is not copied: always null.
    MObject* retMemCopyOfMyself() const override { return nullptr; }
    void clear() override { clearIt(); }
};

// The progress bar of item `item` of `window` at `percent` (-1: empty).
void DrawProgress(HWND window, int item, int percent);
// The window that last drew a progress bar (null when none or destroyed).
HWND ProgressWindow();
void PaintDlgItem(HWND window, HDC dc, int item, HBRUSH brush, int frame, const char* face, int points, int weight,
                  COLORREF colour, const char* text, int* tabs);
void Draw3dFrame(HDC dc, HPEN first, HPEN second, int x, int y, int w, int h);

namespace browser {
// The program's resources (the multiple-selection cursor) under `module`.
void register_browser_resources(HMODULE module);
}  // namespace browser
