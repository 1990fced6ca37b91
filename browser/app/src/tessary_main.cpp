// tskrd32's main window: start-up, the window procedure with the menu and
// key commands, the full-size and text views, and the message loop.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "codecs/pcd_icon.h"
#include "browser_config.h"
#include "tessary.h"
#include "win32/dialog.h"
#include "win32/menu.h"
#include "win32/services.h"
#include "win32/window_shell.h"

namespace tessary {

namespace {

// 4 shifted left by 20 bits is 4194304 bytes, the limit TextViewBytes passes on for one file.
constexpr std::size_t kTextLimit = 4u << 20;

void setTitle(HWND main, const std::string& what) {
    std::string t = std::string(kTitle) + " - [" + what + "]";
    SetWindowText(main, t.c_str());
}

// Cursor changes: the hourglass for a while, then the previous cursor.
class WaitCursor {
public:
    // SetCursor returns the cursor it replaces. Nested objects end in reverse order, so each puts
    // back what it found.
    WaitCursor() : old_(SetCursor(LoadCursor(nullptr, IDC_WAIT))) {}
    ~WaitCursor() { SetCursor(old_); }
    // A copy would restore the old cursor a second time, at the wrong moment.
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    HCURSOR old_;
};

int colourCheckPasses() {
    HDC dc = GetDC(nullptr);
    unsigned bits = static_cast<unsigned>(screen_colour_depth());
    unsigned planes = static_cast<unsigned>(GetDeviceCaps(dc, PLANES));
    ReleaseDC(nullptr, dc);
    // Depth is capped at 24 bits, and the remainder keeps the shift below 32, where a shift of a
    // 32-bit value is undefined. One plane of 32 bits gives 24 and so 16777216 colours; 8 bits
    // give 256.
    std::uint32_t shift = (std::min(bits, 24u) * planes) % 32u;
    std::uint32_t colours = std::uint32_t{1} << shift;
    // 256 colours or fewer are refused, and so is a shift of 31. An 8-bit screen fails, a 16-bit
    // one with 65536 colours passes.
    return !(colours <= 256u || colours == 0x80000000u);
}

// Makes an 8 point font for the screen's resolution. The caller owns it; MakeMosaic keeps both
// variants in the App and destroy() deletes them.
HFONT makeArial(int italic) {
    HDC dc = GetDC(nullptr);
    int height = -MulDiv(8, GetDeviceCaps(dc, LOGPIXELSY), 72);
    ReleaseDC(nullptr, dc);
    return CreateFont(height, 0, 0, 0, 400, static_cast<DWORD>(italic), 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                      CLIP_DEFAULT_PRECIS, PROOF_QUALITY, VARIABLE_PITCH, "arial");
}

void setTopmost(HWND main, int on) {
    // The two flags make the zeros for place and size count for nothing, so just the stacking
    // order changes.
    SetWindowPos(main, on ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

// Gives null for a null mosaic and for a slide that is no file, so callers need one test for both.
SlideFile* slideFileAt(MosaicWndBase* m, int i) { return m ? dynamic_cast<SlideFile*>(m->slideAt(i)) : nullptr; }

const char* pathAt(MosaicWndBase* m, int i) {
    SlideFile* f = slideFileAt(m, i);
    // An empty path is turned into null. The pointer belongs to the slide, so ShowOriginal and
    // CopyPictureToClipboard copy the text before they go on.
    return f && *f->retPath() ? f->retPath() : nullptr;
}

// Leaves the full-size or text view for the mosaics.
void endFullSize(HWND main) {
    App& a = app();
    // Leaving the full-size view also ends a running slide show; otherwise the next step would
    // open a picture again.
    KillTimer(main, kPlayTimerId);
    delete a.picture;
    // Must be null before the repaint below, since WM_PAINT draws the picture as long as the
    // pointer is set.
    a.picture = nullptr;
    if (a.text) ShowWindow(a.text, SW_HIDE);
    if (a.browser) a.browser->show();
    if (a.dia) a.dia->show();
    InvalidateRect(main, nullptr, TRUE);
    UpdateWindow(main);
    a.fullSize = 0;
}

// Steps the active mosaic to i: at full size shows it, else moves the focus.
void stepTo(HWND main, int i) {
    App& a = app();
    if (a.fullSize) {
        ShowOriginal(main, i);
        return;
    }
    // Read before the focus moves, because updateFocusFrame needs the index the focus came from.
    int old = a.active->getFocusIdx();
    a.active->setFocusIdx(i);
    a.active->updateFocusFrame(old);
}

void keyThumb(HWND main, WPARAM vk) {
    App& a = app();
    MosaicWndBase* m = a.active;
    if (!m || m->retNSlides() <= 0) return;
    // A page is the visible rows times the columns. With 4 columns, 2 visible rows and 12 slides
    // it is 8, and Page Down from slide 6 goes to min(14, 11) = 11.
    int f = m->getFocusIdx(), n = m->retNSlides(), c = m->retNCols(), page = c * m->retNVisRows();
    auto go = [&](int target, int title) {
        stepTo(main, target);
        ShowFileTitle(main, title);
    };
    switch (vk) {
    case VK_TAB:
    case VK_SPACE:
    case VK_RIGHT: go(std::min(f + 1, n - 1), f + 1); break;
    case VK_RETURN: SendMessage(main, UM_LDBLCLKTHUMB, static_cast<WPARAM>(f), 0); break;
    // Escape takes the path of a double click on the main window, which ends the full-size view.
    case VK_ESCAPE: SendMessage(main, WM_LBUTTONDBLCLK, 0, 0); break;
    case VK_PRIOR: go(std::max(f - page, 0), f - page); break;
    case VK_NEXT: go(std::min(f + page, n - 1), f + page); break;
    case VK_END: go(n - 1, n - 1); break;
    case VK_HOME: go(0, 0); break;
    case VK_LEFT: go(std::max(f - 1, 0), f - 1); break;
    case VK_UP: go(std::max(f - c, 0), f - c); break;
    case VK_DOWN: go(std::min(f + c, n - 1), f + c); break;
    default: break;
    }
}

void fill(HWND, WPARAM clear, const char* pattern) {
    MosaicWnd* b = app().browser;
    if (!b || !pattern) return;
    // With clear set the old slides go first, as ReloadFolder asks; with 0 the new ones are added
    // behind those present.
    if (clear && b->retNSlides() > 0) {
        b->removeAllThumbnail();
        b->update();
    }
    b->insertThumbnailFile(pattern, pattern, 1, b->retNSlides(), 1, 1);
    if (b->getFocusIdx() < 0) b->setFocusIdx(0);
    b->update();
    // One load block covers eight screens of thumbnails: 5 columns and 4 visible rows give 160.
    // The size has to be set before the loading starts below.
    b->setLoadBlockSize(b->retNCols() * b->retNVisRows() * 8);
    b->loadBitmapBlock(0);
}

// The question and the removal of command 187.
void deleteSlides(HWND main) {
    App& a = app();
    MosaicWndBase* m = a.active;
    if (!m) return;
    // In the browser the picture files themselves are deleted from disk, so a question comes
    // first, with No as the preset button. In the slide show strip just the slides go.
    int physical = m == a.browser;
    if (physical && MessageBox(main, "Delete selected picturefile(s) on (Hard)disc ?", kCaption,
                               MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
        return;
    WaitCursor wait;
    m->setPhysicalRemove(physical);
    int removed = 0;
    bool anySelected = false;
    for (int i = 0; i < m->retNSlides(); ++i)
        if (m->slideAt(i) && m->slideAt(i)->isSelected()) anySelected = true;
    // Without any selection the focused slide is the one removed.
    if (anySelected)
        removed = m->removeSelectedTmbs(physical);
    else
        removed = m->removeThumbnail(m->getFocusIdx(), physical);
    // The flag holds for this removal alone; leaving it set would let a later removal reach the
    // disk.
    m->setPhysicalRemove(0);
    if (removed) {
        // After a removal the focus index may lie past the new end, so it is checked before the
        // mosaic is drawn.
        m->proofFocusIdx();
        m->update();
    }
}

// Command 188: the focused thumbnail made again.
void refreshFocused() {
    App& a = app();
    MosaicWndBase* m = a.active;
    SlideFile* f = m ? slideFileAt(m, m->getFocusIdx()) : nullptr;
    if (!f || !f->retThumbnail()) return;
    // Copied now because the thumbnail that knows the cache path is dropped below.
    std::string cache = f->retThumbnail()->retCacheFile();
    // The cache file can be the picture itself. The comparison keeps a refresh from deleting the
    // user's own file.
    if (!cache.empty() && cache != f->retPath()) win32::delete_regular_file(cache);
    SetCursor(LoadCursor(nullptr, IDC_WAIT));
    f->setThumbnail(nullptr);
    f->displayCx = f->displayCy = 0;
    m->setThumbOnDiskCxCy(m->retThumbCx(), m->retThumbCy());
    m->loadBitmapBlock(0);
    m->update(0);
}

void runAssociated(HWND main, int i) {
    App& a = app();
    if (!a.active || a.active->retNSlides() <= 0) return;
    const char* path = pathAt(a.active, i);
    if (!path) return;
    char program[MAX_PATH] = {};
    // FindExecutable reports failure with values up to 32. A file with no program assigned to it
    // is passed over without a message.
    if (reinterpret_cast<std::intptr_t>(FindExecutable(path, nullptr, program)) <= 32) return;
    WaitCursor wait;
    ShellExecute(main, "open", path, nullptr, nullptr, SW_SHOWNORMAL);
}

// The menu's check mark, not *setting, is the state that gets flipped. SetMenuChecks must
// therefore have brought the menu into line with the settings first.
void toggle(HWND main, UINT id, int* setting) {
    HMENU menu = GetMenu(main);
    int on = (GetMenuState(menu, id, MF_BYCOMMAND) & MF_CHECKED) ? 0 : 1;
    CheckMenuItem(menu, id, MF_BYCOMMAND | (on ? MF_CHECKED : MF_UNCHECKED));
    *setting = on;
}

void sortBy(HWND main, UINT id, SortMode mode) {
    HMENU menu = GetMenu(main);
    // Exactly one of the three entries ends up checked. The reload then builds the list anew under
    // the chosen order.
    for (UINT item : {CM_SORTNONE, CM_SORTNAME, CM_SORTDATE})
        CheckMenuItem(menu, item, MF_BYCOMMAND | (item == id ? MF_CHECKED : MF_UNCHECKED));
    if (app().browser) app().browser->setSortMode(mode);
    ReloadFolder();
}

// Stop and Continue are one menu entry that changes its text and its id together. An entry is
// looked up by its current id, so the two calls must alternate with the state.
void stopBrowsing(HWND main, int stop) {
    App& a = app();
    HMENU menu = GetMenu(main);
    if (stop)
        ModifyMenu(menu, CM_STOP, MF_BYCOMMAND | MF_STRING, CM_CONTINUE, "Continue...");
    else
        ModifyMenu(menu, CM_CONTINUE, MF_BYCOMMAND | MF_STRING, CM_STOP, "Stop...");
    if (a.active) a.active->setStopBrowsing(stop);
    DrawMenuBar(main);
}

void paintPicture(HWND main, HDC dc) {
    App& a = app();
    RECT rc;
    GetClientRect(main, &rc);
    int cw = rc.right, ch = rc.bottom;
    // Stretched, the picture gets the whole client area and needs neither centring nor a frame.
    if (a.s.showStreched) {
        a.picture->showAndStretchAt(dc, 0, 0, cw, ch, 3, SM_FIT, 0, 0, 0, 0);
        return;
    }
    int w = a.picture->retWidth(), h = a.picture->retHeight();
    HPEN grey = CreatePen(PS_SOLID, 1, 0xC0C0C0);
    HPEN black = static_cast<HPEN>(GetStockObject(BLACK_PEN));
    // Three nested frames, each one pixel further out, with the innermost 3 pixels from the
    // picture. A width of 100 in a window of 800 puts the picture at 350 and the frames at 347,
    // 346 and 345, with widths 106, 108 and 110.
    for (int i = 0; i < 3; ++i)
        Draw3dFrame(dc, grey, black, cw / 2 - w / 2 - i - 3, ch / 2 - h / 2 - i - 3, w + 2 * i + 6, h + 2 * i + 6);
    // Just the grey pen was created here; the black one is a stock object and is not deleted.
    DeleteObject(grey);
    a.picture->showAt(dc, cw / 2 - w / 2, ch / 2 - h / 2);
}

// Every way of closing the main window (Quit, its close box, Alt+F4) first
// offers a changed slide show for saving; a failed or cancelled save keeps
// the window. A close while that question is open is passed over.
void closeMain(HWND main) {
    App& a = app();
    if (a.closing) return;
    // The question runs its own message loop, which can deliver another WM_CLOSE to this function
    // before the first has finished.
    a.closing = true;
    const int go = AskSaveDiaShow(main);
    a.closing = false;
    // The window can be gone by the time the question is answered, so it is tested before it is
    // destroyed.
    if (go && IsWindow(main)) DestroyWindow(main);
}

// Returns 1 for a command it knows. On 0 WndProc passes the message to DefWindowProc.
int command(HWND main, UINT id) {
    App& a = app();
    Settings& s = a.s;
    switch (id) {
    case CM_QUIT: SendMessage(main, WM_CLOSE, 0, 0); return 1;
    case CM_COPY: CopyPictureToClipboard(main); return 1;
    case CM_SHOWORIGINAL:
        // Sent as the message of a double click on a thumbnail, so the tests in WndProc for an
        // open view and an empty mosaic hold here too.
        if (a.active) SendMessage(main, UM_LDBLCLKTHUMB, static_cast<WPARAM>(a.active->getFocusIdx()), 0);
        return 1;
    case CM_RUNASSOC:
        if (a.active) SendMessage(main, UM_RDBLCLKTHUMB, static_cast<WPARAM>(a.active->getFocusIdx()), 0);
        return 1;
    case CM_DELETE: deleteSlides(main); return 1;
    case CM_REFRESH: refreshFocused(); return 1;
    case CM_REFRESHALL:
        // Makes the on-disk size differ from the shown one before the reload: 160 by 120 becomes
        // 159 by 119.
        s.tmbDiscCx = s.tmbCx - 1;
        s.tmbDiscCy = s.tmbCy - 1;
        if (a.browser) a.browser->setThumbOnDiskCxCy(s.tmbDiscCx, s.tmbDiscCy);
        ReloadFolder();
        return 1;
    case CM_SORTNONE: sortBy(main, id, 0); return 1;
    case CM_SORTNAME: sortBy(main, id, 1); return 1;
    case CM_SORTDATE: sortBy(main, id, 2); return 1;
    case CM_ONTOP:
        // Writes the new state into the settings first; setTopmost below reads it from there.
        toggle(main, id, &s.alwaysOnTop);
        setTopmost(main, s.alwaysOnTop);
        return 1;
    case CM_SHOWNAME:
        toggle(main, id, &s.enableFileName);
        if (a.active) {
            a.active->setThumbNameVisible(s.enableFileName);
            a.active->updatePar();
            a.active->update();
        }
        return 1;
    case CM_PATHDLG: toggle(main, id, &s.pathDlgAfterStart); return 1;
    case CM_STRETCH:
        toggle(main, id, &s.showStreched);
        // The setting affects the full-size picture alone, so without one there is nothing to
        // repaint.
        if (a.picture) {
            InvalidateRect(main, nullptr, TRUE);
            UpdateWindow(main);
        }
        return 1;
    case CM_THUMBSIZE: {
        win32::HelpTopicScope help("options");
        DialogBox(a.instance, MAKEINTRESOURCE(IDD_SIZE), main, SizeDlgProc);
        return 1;
    }
    case CM_HELP: ShowHelp(main, {}); return 1;
    case CM_ABOUT: ShowAbout(main); return 1;
    case CM_STOP: stopBrowsing(main, 1); return 1;
    case CM_CONTINUE: stopBrowsing(main, 0); return 1;
    case CM_PREVIOUS: SendMessage(main, UM_KEYTHUMB, VK_LEFT, 0); return 1;
    case CM_DIANEW: NewDiaShow(main); return 1;
    case CM_DIAOPEN: OpenDiaShow(main); return 1;
    case CM_DIACLOSE: CloseDiaShow(main); return 1;
    case CM_DIASAVE:
        // A show without a file name is saved through the dialog, which asks for one.
        if (a.diaName.empty())
            SaveDiaShowAs(main);
        else
            SaveDiaShow(main);
        return 1;
    case CM_DIASAVEAS: SaveDiaShowAs(main); return 1;
    case CM_DIAPLAY: PlayDiaShow(main); return 1;
    case CM_CHOOSEPATH:
        // The dialog's own message loop would go on delivering timer messages, so thumbnail
        // loading is stopped before it opens.
        if (a.active) a.active->disableTmbLoadTimer();
        ChoosePath(main, 0);
        return 1;
    case CM_EXPORT:
        if (a.active) a.active->disableTmbLoadTimer();
        ExportSelected(main);
        return 1;
    case CM_THUMBS_BMP:
    case CM_THUMBS_BMP + 1:
    case CM_THUMBS_BMP + 2:
    case CM_THUMBS_BMP + 3:
    case CM_THUMBS_TIF: {
        // The order must follow the command ids, which have to be consecutive: CM_THUMBS_BMP + 2
        // picks index 2, ".JPG".
        static const char* const kExt[] = {".BMP", ".GIF", ".JPG", ".PCX", ".TIF"};
        CreateThumbnails(kExt[id - CM_THUMBS_BMP]);
        return 1;
    }
    default: return 0;
    }
}

// Runs inside CreateWindow. A result of -1 makes that call fail, and CreateMainWindow then returns
// null.
LRESULT create(HWND main) {
    App& a = app();
    if (!colourCheckPasses()) {
        MessageBox(main, "Cannot start Tessary in\nthe current colormode.\nPlease choose at least 32768 Colors.",
                   kCaption, MB_OK | MB_ICONERROR);
        return -1;
    }
    // Set here because CreateWindow has not returned the handle yet, while WndProc already
    // compares windows with a.main.
    a.main = main;
    DragAcceptFiles(main, TRUE);
    // Comes before the menu marks, the stacking order, the mosaic and the window's place, which
    // are taken from the settings.
    LoadSettings(main);
    SetMenuChecks(GetMenu(main));
    setTopmost(main, a.s.alwaysOnTop);
    // A window that never came up keeps the settings as they were: its
    // place is no placement to store.
    if (!MakeThumbnailFolder()) {
        std::string text = "Cannot create the thumbnail folder\n<" + a.thumbFolder + ">";
        MessageBox(main, text.c_str(), kCaption, MB_OK | MB_ICONERROR);
        a.settingsRead = 0;
        return -1;
    }
    if (!CreateBrowserMosaic(main)) {
        a.settingsRead = 0;
        return -1;
    }
    // The window was created with size 0. Moving it after the browser exists sends a WM_SIZE that
    // gives the mosaic its first real size.
    const RECT r = WindowRectOnScreen(a.s);
    MoveWindow(main, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
    a.active = a.browser;
    return 0;
}

void destroy() {
    App& a = app();
    // Saving comes first, while the window and the mosaics still exist. settingsRead is 0 after a
    // failed start, and then nothing is stored.
    if (a.settingsRead) SaveSettings(a.main);
    a.settingsRead = 0;
    KillTimer(a.main, kPlayTimerId);
    delete a.browser;
    a.browser = nullptr;
    delete a.dia;
    a.dia = nullptr;
    // Messages can still reach WndProc after this, so no pointer to a deleted mosaic may remain.
    a.active = nullptr;
    // The fonts go after the mosaics, which were given the italic one for their names.
    if (a.italicFont) DeleteObject(a.italicFont);
    if (a.uprightFont) DeleteObject(a.uprightFont);
    a.italicFont = a.uprightFont = nullptr;
    delete a.picture;
    a.picture = nullptr;
    delete a.clipboard;
    a.clipboard = nullptr;
    a.textBuffer.clear();
    a.textBuffer.shrink_to_fit();
    a.fullSize = 0;
    // The class outlives the window, and EndMainWindow deletes the brush set by CreateMainWindow.
    // The stock brush takes its place so that the class keeps no deleted handle.
    SetClassLong(a.main, GCL_HBRBACKGROUND, reinterpret_cast<LONG_PTR>(GetStockObject(LTGRAY_BRUSH)));
    PostQuitMessage(0);
}

// Works out the scroll range from the text, line height and window height. 100 lines in a window
// of 400 pixels with 16 pixels a line show 25 at once, which leaves a range of 0 to 75.
void textRange(HWND hwnd) {
    App& a = app();
    int perPage = a.lineHeight > 0 ? a.textCy / a.lineHeight : 0;
    a.scrollMax = std::max(a.textLines - perPage, 0);
    // A taller window shrinks the range, so the first line is pulled back inside it.
    a.firstLine = std::min(a.firstLine, a.scrollMax);
    SetScrollRange(hwnd, SB_VERT, 0, a.scrollMax, FALSE);
    SetScrollPos(hwnd, SB_VERT, a.firstLine, TRUE);
}

void textScroll(HWND hwnd, int code, int thumb) {
    App& a = app();
    int page = a.lineHeight > 0 ? a.textCy / a.lineHeight : 0;
    int step = 0;
    switch (code) {
    case SB_LINEUP: step = -1; break;
    case SB_LINEDOWN: step = 1; break;
    case SB_PAGEUP: step = -page; break;
    case SB_PAGEDOWN: step = page; break;
    // The scroll bar reports an absolute line, which is turned into a distance like the other
    // cases.
    case SB_THUMBPOSITION: step = thumb - a.firstLine; break;
    default: break;
    }
    step = std::clamp(a.firstLine + step, 0, a.scrollMax) - a.firstLine;
    if (!step) return;
    a.firstLine += step;
    // Moving down in the text shifts the window's contents up, hence the minus sign.
    ScrollWindow(hwnd, 0, -step * a.lineHeight, nullptr, nullptr);
    SetScrollPos(hwnd, SB_VERT, a.firstLine, TRUE);
    RECT strip{0, 0, a.textCx, a.textCy};
    if (code == SB_LINEUP) strip.top = a.textCy - a.lineHeight;
    if (code == SB_LINEDOWN) strip.bottom = a.lineHeight;
    InvalidateRect(hwnd, &strip, TRUE);
    UpdateWindow(hwnd);
}

}  // namespace

HICON ProgramIcon() {
    static HICON icon = nullptr;
    // Loaded on first use and kept. The resources are registered here as well, since LoadIcon
    // needs them whoever asks first. A failed load leaves null and is tried again at the next
    // call.
    if (!icon) {
        RegisterResources(GetModuleHandle(nullptr));
        icon = LoadIcon(GetModuleHandle(nullptr), MAKEINTRESOURCE(IDI_TESSARY));
    }
    return icon;
}

void SetMenuChecks(HMENU menu) {
    const Settings& s = app().s;
    auto check = [&](UINT id, int on) { CheckMenuItem(menu, id, MF_BYCOMMAND | (on ? MF_CHECKED : MF_UNCHECKED)); };
    check(CM_ONTOP, s.alwaysOnTop);
    check(CM_SHOWNAME, s.enableFileName);
    check(CM_PATHDLG, s.pathDlgAfterStart);
    check(CM_STRETCH, s.showStreched);
    // The start is always unsorted; the order is not taken from the settings here.
    check(CM_SORTNONE, 1);
}

// Returns a hidden mosaic of size 0 that the caller owns, or null. The caller shows it, and
// LayoutMosaics gives it its place.
MosaicWnd* MakeMosaic(HWND main, int browserMosaic) {
    App& a = app();
    // Both fonts are made once and shared by the browser and the strip.
    if (!a.italicFont) a.italicFont = makeArial(1);
    if (!a.uprightFont) a.uprightFont = makeArial(0);
    auto* m = new MosaicWnd;
    if (!m->Create(main, WS_CHILD | WS_CLIPSIBLINGS | WS_GROUP, 0, 0, 0, 0)) {
        delete m;
        return nullptr;
    }
    browser::BrowserMosaicSettings bs;
    bs.thumbCx = a.s.tmbCx;
    bs.thumbCy = a.s.tmbCy;
    bs.onDiskCx = a.s.tmbDiscCx;
    bs.onDiskCy = a.s.tmbDiscCy;
    bs.namesVisible = a.s.enableFileName;
    bs.nameFont = a.italicFont;
    // The thumbnail folder must be known by now, which is why create() calls MakeThumbnailFolder
    // before it makes the browser.
    bs.cacheFolder = a.thumbFolder;
    if (browserMosaic)
        browser::configureBrowserMosaic(*m, bs);
    else
        browser::configureSlideShowMosaic(*m, bs);
    return m;
}

int CreateBrowserMosaic(HWND main) {
    MosaicWnd* m = MakeMosaic(main, 1);
    if (!m) return 0;
    m->setFocusIdx(0);
    m->show();
    app().browser = m;
    return 1;
}

void LayoutMosaics(HWND main) {
    App& a = app();
    RECT rc;
    GetClientRect(main, &rc);
    int h = 0;
    if (a.dia) {
        // The strip is two cells high plus 6 pixels: cells of 140 give 286. The browser gets the
        // rest, or the full height when no show is open.
        h = 2 * a.dia->retCellCy() + 6;
        a.dia->move(0, rc.bottom - h, rc.right, h);
        a.dia->update();
    }
    if (a.browser) a.browser->move(0, 0, rc.right, rc.bottom - h);
    if (a.text && IsWindowVisible(a.text)) MoveWindow(a.text, 0, 0, rc.right, rc.bottom - h, TRUE);
    if (a.browser) a.browser->update();
}

void ShowFileTitle(HWND main, int i) {
    // A slide without a path leaves the old title in place.
    if (const char* path = pathAt(app().active, i)) setTitle(main, path);
}

void ReloadFolder() {
    App& a = app();
    if (!a.main) return;
    WaitCursor wait;
    std::string pattern = a.s.currPath;
    if (pattern.empty() || pattern.back() != '/') pattern += "/";
    pattern += a.s.wildcardSpec;
    // SendMessage returns after the fill is done, so the pointer into the local string stays
    // valid. A posted message would find it gone.
    SendMessage(a.main, UM_FILL, 1, reinterpret_cast<LPARAM>(pattern.c_str()));
}

std::string StartArgumentPath(const std::string& argument) {
    const std::size_t n = argument.size();
    if (n < 4 || argument[n - 4] != '.') return argument;  // a folder, as FillStartMosaic takes it
    const std::size_t slash = argument.rfind('/');
    const std::size_t name = slash == std::string::npos ? 0 : slash + 1;
    if (argument.find_first_of("*?", name) == std::string::npos) return argument;
    return name == 0 ? std::string(".") : argument.substr(0, name);
}

void FillStartMosaic(HWND main, const char* argument) {
    App& a = app();
    MosaicWnd* b = a.browser;
    if (!b) return;
    WaitCursor wait;
    if (argument && *argument) {
        std::string pattern = argument;
        std::size_t n = pattern.size();
        // A dot in the fourth place from the end marks a file or a pattern, as in "a.jpg", which
        // is used as it stands. Anything else is taken for a folder and gets a slash and a
        // pattern.
        if (n < 4 || pattern[n - 4] != '.') {
            if (pattern.back() != '/') pattern += "/";
            pattern += "*.*  ";
        }
        setTitle(main, pattern);
        b->insertThumbnailFile(pattern.c_str(), pattern.c_str(), 1, b->retNSlides(), 1, 1);
        b->update();
    } else {
        const char* f = a.iniPath.c_str();
        // Without an argument the list stored in the ini file is shown, with its entries under the
        // keys "0" to n - 1.
        const int n = ThumbnailEntryCount(a.iniPath);
        std::vector<char> buf(1 << 16);
        for (int i = 0; i < n; ++i) {
            std::string key = std::to_string(i);
            GetPrivateProfileString("Thumbnails", key.c_str(), "", buf.data(), static_cast<DWORD>(buf.size()), f);
            const char* entry = buf.data();
            const char* slash = std::strrchr(entry, '/');
            // The caption is the name after the last slash, or the whole entry if it has none.
            const char* caption = slash ? slash + 1 : entry;
            b->insertThumbnailFile(entry, caption, 1, b->retNSlides(), i == 0, i == n - 1);
        }
    }
    if (b->getFocusIdx() < 0) b->setFocusIdx(0);
    // Just sets the block size; StartMainWindow starts the loading after this returns.
    b->setLoadBlockSize(b->retNCols() * b->retNVisRows() * 8);
}

std::string TextViewBytes(const char* path) {
    std::string out;
    win32::read_regular_file(path ? path : "", out, kTextLimit);
    for (char& c : out) {
        unsigned char u = static_cast<unsigned char>(c);
        // Control characters, zero bytes included, become dots one for one, so the length stays
        // the same; tabs and line ends are kept. The unsigned copy matters because bytes from 0x80
        // up could otherwise be negative and count as control characters.
        if (u < 0x20 && u != '\t' && u != '\r' && u != '\n') c = '.';
    }
    return out;
}

// Shows slide i of the active mosaic as a picture or as text. Returns 0 without a mosaic or a
// path, and also when the text is empty although its view is already open.
int ShowOriginal(HWND main, int i) {
    App& a = app();
    MosaicWndBase* m = a.active;
    if (!m) return 0;
    SetPcdResolution(2);
    // The focus moves even if the slide turns out to have no path. DiaShowStep and later keys go
    // on from this index.
    m->setFocusIdx(i);
    const char* path = pathAt(m, i);
    if (!path) return 0;
    std::string file = path;
    a.fullSize = 1;
    SlideFile* f = slideFileAt(m, i);
    // Kind 8 goes to the text window, other kinds to the picture view. f cannot be null here,
    // since pathAt found a path through the same slide.
    if (f->retThumbnail() && f->retThumbnail()->retKind() == 8) {
        if (a.browser) a.browser->hide();
        if (a.dia) a.dia->hide();
        delete a.picture;
        // With no picture set, WM_PAINT leaves the area under the text window empty.
        a.picture = nullptr;
        a.textBuffer = TextViewBytes(file.c_str());
        // Counts line feeds, so "a\nb" gives 1. The painting allows one line more for an end
        // without a line feed.
        a.textLines = static_cast<int>(std::count(a.textBuffer.begin(), a.textBuffer.end(), '\n'));
        a.firstLine = 0;
        RECT rc;
        GetClientRect(main, &rc);
        // The resulting WM_SIZE stores the text window's size, from which textRange works out the
        // range below.
        MoveWindow(a.text, 0, 0, rc.right, rc.bottom, FALSE);
        ShowWindow(a.text, SW_SHOW);
        textRange(a.text);
        InvalidateRect(a.text, nullptr, TRUE);
        UpdateWindow(a.text);
        // The main window takes the focus so that the arrow keys go on stepping through the
        // slides.
        SetFocus(main);
        return a.textBuffer.empty() ? 0 : 1;
    }
    if (a.text) ShowWindow(a.text, SW_HIDE);
    {
        WaitCursor wait;
        delete a.picture;
        int fromCache = 0;
        a.picture = new MosaicFile(main, file.c_str(), nullptr, -1, -1, -1, -1, SRCCOPY, 0, 1, 0, 0, &fromCache);
    }
    if (a.browser) a.browser->hide();
    if (a.dia) a.dia->hide();
    InvalidateRect(main, nullptr, TRUE);
    UpdateWindow(main);
    return 1;
}

void CopyPictureToClipboard(HWND main) {
    App& a = app();
    const char* path = a.active ? pathAt(a.active, a.active->getFocusIdx()) : nullptr;
    if (!path) return;
    std::string file = path;
    WaitCursor wait;
    if (!OpenClipboard(main)) return;
    // The clipboard has to be emptied before data is set; this also makes the main window its
    // owner.
    EmptyClipboard();
    delete a.clipboard;
    int fromCache = 0;
    a.clipboard = new MosaicFile(main, file.c_str(), nullptr, -1, -1, -1, -1, SRCCOPY, 0, 1, 0, 0, &fromCache);
    // The system owns a bitmap once it is on the clipboard, so it is released from the MosaicFile
    // and not merely read. Without a bitmap the clipboard stays empty.
    if (a.clipboard->retDeviceBitmap()) SetClipboardData(CF_BITMAP, a.clipboard->releaseDeviceBitmap());
    CloseClipboard();
}

// TextWndProc passes its unhandled messages here too, so hwnd may be the text window. That is why
// most cases work on a.main and why closing and destroying compare the two.
LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    App& a = app();
    switch (msg) {
    case WM_CREATE: return create(hwnd);
    case WM_SIZE: LayoutMosaics(hwnd); return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        if (a.picture && hwnd == a.main) paintPicture(hwnd, dc);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK: endFullSize(a.main); return 0;
    case WM_KEYDOWN: keyThumb(a.main, wp); return 0;
    // lp carries the mosaic that becomes active; keys, commands and the slide show then work on
    // it.
    case UM_MOSAICFOCUS: a.active = reinterpret_cast<MosaicWndBase*>(lp); return 0;
    case UM_LBUTTONTHUMB: ShowFileTitle(a.main, static_cast<int>(wp)); return 0;
    case UM_LDBLCLKTHUMB:
        // Ignored while a full-size view is open and when the active mosaic has no slides.
        if (!a.fullSize && a.active && a.active->retNSlides() > 0) ShowOriginal(a.main, static_cast<int>(wp));
        return 0;
    case UM_RDBLCLKTHUMB: runAssociated(a.main, static_cast<int>(wp)); return 0;
    case UM_KEYTHUMB: keyThumb(a.main, wp); return 0;
    case UM_LOADSTATE: {
        HMENU menu = GetMenu(a.main);
        UINT state = MF_BYCOMMAND | (wp == 1 ? MF_ENABLED : MF_GRAYED);
        // stopBrowsing leaves just one of these two ids in the menu at a time. Setting both
        // reaches whichever is there; the other call finds no entry.
        EnableMenuItem(menu, CM_STOP, state);
        EnableMenuItem(menu, CM_CONTINUE, state);
        DrawMenuBar(a.main);
        return 0;
    }
    case UM_FILL: fill(hwnd, wp, reinterpret_cast<const char*>(lp)); return 0;
    case WM_TIMER:
        if (wp == kPlayTimerId) DiaShowStep(a.main);
        return 0;
    case WM_COMMAND:
        // Each menu and accelerator command arrives here; the low word of wp is its id.
        if (command(a.main, LOWORD(wp))) return 0;
        break;
    case WM_CLOSE:
        if (hwnd != a.main) break;
        closeMain(hwnd);
        return 0;
    case WM_DESTROY:
        if (hwnd == a.main) destroy();
        return 0;
    default: break;
    }
    return DefWindowProc(hwnd, msg, wp, lp);
}

LRESULT CALLBACK TextWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    App& a = app();
    switch (msg) {
    case WM_CREATE: {
        HDC dc = GetDC(hwnd);
        TEXTMETRIC tm{};
        GetTextMetrics(dc, &tm);
        ReleaseDC(hwnd, dc);
        // At least 1, because textRange and textScroll divide by it.
        a.lineHeight = std::max(1, static_cast<int>(tm.tmHeight + tm.tmExternalLeading));
        a.leftMargin = tm.tmAveCharWidth;
        return 0;
    }
    case WM_SIZE:
        a.textCx = LOWORD(static_cast<DWORD>(lp));
        a.textCy = HIWORD(static_cast<DWORD>(lp));
        textRange(hwnd);
        return 0;
    case WM_PAINT: {
        textRange(hwnd);
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT rc;
        GetClientRect(hwnd, &rc);
        OffsetRect(&rc, a.leftMargin, -a.firstLine * a.lineHeight);
        // Makes the rectangle high enough for all lines, plus the one that may follow the last
        // line feed.
        rc.bottom = std::max(rc.bottom, rc.top + (a.textLines + 1) * a.lineHeight);
        HGDIOBJ old = SelectObject(dc, GetStockObject(SYSTEM_FIXED_FONT));
        SetTextColor(dc, 0);
        SetBkMode(dc, TRANSPARENT);
        if (!a.textBuffer.empty())
            DrawText(dc, a.textBuffer.data(), static_cast<int>(a.textBuffer.size()), &rc,
                     DT_EXPANDTABS | DT_EXTERNALLEADING | DT_NOCLIP | DT_NOPREFIX);
        SelectObject(dc, old);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_VSCROLL: textScroll(hwnd, LOWORD(static_cast<DWORD>(wp)), HIWORD(static_cast<DWORD>(wp))); return 0;
    case WM_DESTROY: return 0;
    // A double click or a key in the text window thus acts as in the main window, for instance to
    // leave the view.
    default: return WndProc(hwnd, msg, wp, lp);
    }
}

void RegisterClasses(HINSTANCE instance) {
    WNDCLASS wc{};
    // A class that is already registered is kept, so a second CreateMainWindow does not register
    // it twice.
    if (!GetClassInfo(instance, "TESKARD", &wc)) {
        wc = WNDCLASS{};
        // Without CS_DBLCLKS the window would get no double click messages, and endFullSize could
        // not be reached by mouse.
        wc.style = CS_GLOBALCLASS | CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
        wc.lpfnWndProc = WndProc;
        wc.hInstance = instance;
        wc.hIcon = ProgramIcon();
        wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH));
        wc.lpszMenuName = MAKEINTRESOURCE(IDM_MAIN);
        wc.lpszClassName = "TESKARD";
        RegisterClass(&wc);
    }
    if (!GetClassInfo(instance, "TextWindow", &wc)) {
        wc = WNDCLASS{};
        wc.style = CS_GLOBALCLASS | CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
        wc.lpfnWndProc = TextWndProc;
        wc.hInstance = instance;
        wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        wc.lpszClassName = "TextWindow";
        RegisterClass(&wc);
    }
}

HWND CreateMainWindow(HINSTANCE instance) {
    App& a = app();
    a.instance = instance;
    // The resources come before the classes, because the main class loads its icon from them.
    RegisterResources(instance);
    RegisterClasses(instance);
    // WM_CREATE, and with it create(), has already run when this returns.
    HWND main = CreateWindow("TESKARD", "", WS_OVERLAPPEDWINDOW, 0, 0, 0, 0, nullptr, nullptr, instance, nullptr);
    if (!main) {
        // create() may have stored the handle before it failed, and it must not stay behind.
        a.main = nullptr;
        return nullptr;
    }
    // Created hidden and without a size; ShowOriginal places and shows it for text files.
    a.text = CreateWindow("TextWindow", "", WS_CHILD | WS_VSCROLL, 0, 0, 0, 0, main, nullptr, instance, nullptr);
    a.background = CreateSolidBrush(0x808080);
    SetClassLong(main, GCL_HBRBACKGROUND, reinterpret_cast<LONG_PTR>(a.background));
    return main;
}

// A folder becomes the current path. A file sets its folder and type: "/pics/Cat.JPG" gives
// "/pics" and "*.jpg". Anything else leaves the settings as they were.
void ChoosePathFor(const char* handedOver) {
    if (!handedOver || !*handedOver) return;
    App& a = app();
    std::error_code error;
    const std::filesystem::path path(handedOver);
    if (std::filesystem::is_directory(path, error)) {
        a.s.currPath = path.string();
        return;
    }
    if (!std::filesystem::is_regular_file(path, error)) return;
    a.s.currPath = path.parent_path().string();
    std::string type = path.extension().string();
    for (char& c : type) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // A name without an extension, or with just a dot at its end, keeps the former wildcard.
    if (type.size() > 1) a.s.wildcardSpec = "*" + type;
}

void StartMainWindow(HWND main, const char* commandLine) {
    App& a = app();
    // F1 in a dialog or a file dialog: the help at the dialog's topic.
    win32::set_help_key_handler([main](HWND) { ShowHelp(main, win32::help_topic()); });
    ShowWindow(main, SW_SHOWNORMAL);
    UpdateWindow(main);
    // The answer becomes the new setting, so a note switched off here is not shown at the next
    // start once the settings are saved.
    if (a.s.importantMsg) a.s.importantMsg = ShowImportantMsg(main);
    if (a.s.pathDlgAfterStart) {
        if (win32::started_from_desktop()) ChoosePathFor(commandLine);
        ChoosePath(main, 0);
    }
    else {
        FillStartMosaic(main, commandLine && *commandLine ? commandLine : nullptr);
        // The window had its size before the fill: the loading starts here.
        if (a.browser) a.browser->loadBitmapBlock(a.browser->retFirstVisIdx());
    }
    // Loaded last: until then TranslateMainAccelerator returns false, and no shortcut acts during
    // the dialogs above.
    if (!a.accel) a.accel = LoadAccelerators(a.instance, MAKEINTRESOURCE(IDA_MAIN));
}

// Also runs after a failed start, so each handle is tested before it is released.
void EndMainWindow() {
    App& a = app();
    // The handler holds the main window's handle, so it goes before the window does.
    win32::set_help_key_handler(nullptr);
    // a.main must still be set here, since WM_DESTROY runs destroy() just for that window and
    // destroy() uses the handle.
    if (a.main && IsWindow(a.main)) DestroyWindow(a.main);
    a.main = nullptr;
    a.text = nullptr;
    if (a.accel) DestroyAcceleratorTable(a.accel);
    a.accel = nullptr;
    // Deleted after the window, whose destruction has already put a stock brush into the class.
    if (a.background) DeleteObject(a.background);
    // The program's state ends with its window.
    a = App{};
}

void ShowHelp(HWND main, const std::string& topic) {
    // The help beside the folder in use; when browsing led away from it,
    // the one installed beside the program.
    std::string help = app().currentFolder + "/teskard.hlp";
    if (win32::help_page_of(help).empty()) help = win32::program_folder() + "teskard.hlp";
    // Without a topic the help opens at its index, otherwise at the topic as a keyword.
    if (topic.empty()) WinHelp(main, help.c_str(), HELP_INDEX, 0);
    else WinHelp(main, help.c_str(), HELP_KEY, reinterpret_cast<ULONG_PTR>(topic.c_str()));
}

bool TranslateMainAccelerator(MSG* m) {
    App& a = app();
    // Keys of the main window and its children only: never a dialog's or a box's.
    if (!a.main || !a.accel || !IsWindow(a.main) || !m) return false;
    if (m->hwnd != a.main && !IsChild(a.main, m->hwnd)) return false;
    return TranslateAccelerator(a.main, a.accel, m) != 0;
}

}  // namespace tessary

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, char* commandLine, int) {
    using namespace tessary;
    HWND main = CreateMainWindow(instance);
    if (!main) {
        // Releases what the failed creation left behind, such as the stored instance.
        EndMainWindow();
        return 1;
    }
    StartMainWindow(main, commandLine);
    MSG m{};
    // Ends on WM_QUIT, where GetMessage returns 0, and also on an error, where it returns -1.
    while (GetMessage(&m, nullptr, 0, 0) > 0) {
        // A key that was turned into a command must not be dispatched as a key as well.
        if (TranslateMainAccelerator(&m)) continue;
        TranslateMessage(&m);
        DispatchMessage(&m);
    }
    EndMainWindow();
    // The value comes from the PostQuitMessage call in destroy().
    return static_cast<int>(m.wParam);
}
