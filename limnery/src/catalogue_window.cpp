/*
 * Shows a stored catalogue, or the current folder, as a field of draggable thumbnail buttons.
 * SetupWindow loads from the catalogue path if there is one and from the folder otherwise; both
 * ways shrink pictures and pass them to AddButton. The buttons form a doubly linked list, entered
 * through CurrentButton, which may stand at any link; saving, the slide show and clean-up walk
 * back to its first button. The window, not the button, frees a thumbnail's dib and bitmap, so
 * removal has to go through RemoveThumbnail or DeleteAll.
 */
#include "catalogue_window.h"
#include "win32/files.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <windows.h>


#include "app.h"
#include "catalogue.h"
#include "catalogue_strip.h"
#include "editor.h"
#include "mdiclient.h"
#include "nviewlib.h"
#include "ostrel/ostrel.h"
#include "owl/opensave.h"
#include "owl/scroller.h"
#include "owl/statusba.h"
#include "owl/textgadg.h"
#include "win32/dialog.h"

namespace limnery {

// Scales the longer side to 128 and keeps the proportions, but lets the shorter side fall no lower
// than 10. 640 x 480 gives 128 x 96; 2000 x 20 would give a height of 1 and gets 10. An empty
// picture gives 0 x 0.
TSize ThumbnailSize(int w, int h) {
    if (w <= 0 || h <= 0) return TSize(0, 0);
    if (w == h) return TSize(128, 128);
    if (w > h) return TSize(128, std::max(10, h * 128 / w));
    return TSize(std::max(10, w * 128 / h), 128);
}

namespace {

// A thumbnail halves a picture of w x h once more.
bool HalvingDue(int w, int h) { return (w > 128 || h > 128) && w > 8 && h > 3; }

}  // namespace

// Takes over the picture and returns the one to use instead, which may be the same. Halving goes
// on while a side exceeds 128, so 640 x 480 passes through 320 x 240 and 160 x 120 to 80 x 60.
TDib* HalveForThumbnail(TDib* picture) {
    while (picture && HalvingDue(picture->Width(), picture->Height())) {
        TDib* smaller = small_dib_mix(picture);
        // If a halving fails, the last good size is kept rather than losing the picture.
        if (!smaller) break;
        delete picture;
        picture = smaller;
    }
    return picture;
}

// Answers 8 only when HalveForThumbnail would halve at least three times, so that a reduced read
// never skips past the size halving would reach. 640 x 480 qualifies, as its third halving starts
// from 160; 512 x 384 stops at 128 after two and is read in full.
int ThumbnailReduction(int w, int h) {
    int halvings = 0;
    for (; halvings < 3 && HalvingDue(w, h); ++halvings) {
        w /= 2;
        h /= 2;
    }
    return halvings == 3 ? 8 : 1;
}

// Tries the reduced read first and falls back to ReadPictureFile if it yields nothing usable. bmp
// and bz2 go straight to ReadPictureFile. The caller owns the result.
TDib* ReadForThumbnail(const std::string& path, const std::string& ext, bool& unreadable) {
    if (ext == "bmp" || ext == "bz2") return ReadPictureFile(path, ext, unreadable);
    unreadable = false;
    HBITMAP bitmap = NViewLibLoadReduced(path.c_str(), ThumbnailReduction);
    DIBSECTION ds{};
    TDib* picture = nullptr;
    // GetObject returns the full DIBSECTION size only for a DIB section. The other tests make sure
    // that there are 24-bit pixels in memory, stored bottom row first, before they are read
    // directly.
    if (bitmap && ::GetObject(bitmap, sizeof ds, &ds) == static_cast<int>(sizeof ds) && ds.dsBm.bmBits &&
        ds.dsBmih.biBitCount == 24 && ds.dsBmih.biHeight > 0) {
        const int w = ds.dsBm.bmWidth, h = ds.dsBm.bmHeight;
        const auto* rows = static_cast<const BYTE*>(ds.dsBm.bmBits);
        // A bitmap still too large is halved straight from its own rows, which saves making a
        // full-size copy first.
        if (HalvingDue(w, h)) {
            picture = small_dib_mix_rows(rows, ds.dsBm.bmWidthBytes, w, h);
        } else if ((picture = true_color_dib(w, h))) {
            // Rows are copied singly because the source stride, bmWidthBytes, includes padding;
            // only the 3 * w pixel bytes are taken.
            for (int y = 0; y < h; ++y)
                std::memcpy(picture->GetRow(y), rows + static_cast<std::ptrdiff_t>(y) * ds.dsBm.bmWidthBytes,
                            3 * static_cast<std::size_t>(w));
        }
    }
    // The handle is freed after the last use of rows, which points into its memory, and also when
    // the bitmap was refused.
    if (bitmap) ::DeleteObject(bitmap);
    if (picture) return picture;
    return ReadPictureFile(path, ext, unreadable);
}

// Gives one plus sign and up to 40 more. Counter 10 of 40 gives 11; the starting counter of -1 is
// held to a single one, and a count of zero avoids the division.
std::string ProgressText(int counter, int count) {
    const int more = count > 0 ? 40 * counter / count : 0;
    return std::string(1 + static_cast<std::size_t>(std::max(more, 0)), '+');
}

// Returns the extension if the preview can show it, otherwise an empty string. A dot before the
// last slash belongs to a folder name and does not count. Just the first three letters are
// lowered, so "JPG" is found as "jpg", and "jpeg" is not in the list.
std::string PreviewExtension(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    std::string ext = path.substr(dot + 1);
    for (std::size_t i = 0; i < ext.size() && i < 3; ++i)
        ext[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(ext[i])));
    static const char* const known[] = {"bmp", "jpg", "jif", "cts", "rle", "bz2", "dib", "tga", "pcx"};
    for (const char* k : known)
        if (ext == k) return ext;
    return {};
}

// Picks the nearest source pixel for each target pixel, so it can enlarge as well as shrink: from
// 80 x 60 to 128 x 96, column 127 reads column 127 * 80 / 128 = 79. The source stays the caller's,
// and the new dib is the caller's too.
TDib* MakeThumbnail(const TDib& halved) {
    const int w = halved.Width(), h = halved.Height();
    const TSize size = ThumbnailSize(w, h);
    TDib* thumb = true_color_dib(size.cx, size.cy);
    // The copy below moves 3 bytes per pixel, so other depths get the new dib without any copying.
    if (!thumb || halved.BitsPixel() != 24) return thumb;
    for (int y = 0; y < size.cy; ++y) {
        const BYTE* from = halved.GetRow(static_cast<int>(static_cast<long long>(y) * h / size.cy));
        BYTE* to = thumb->GetRow(y);
        for (int x = 0; x < size.cx; ++x)
            std::memcpy(to + 3 * x, from + 3 * static_cast<int>(static_cast<long long>(x) * w / size.cx), 3);
    }
    return thumb;
}

// Takes over the picture, which is replaced step by step and finally deleted here; the caller gets
// just the thumbnail. Pictures with a palette are halved before conversion, the others after it.
// Either way conversion precedes MakeThumbnail, which copies from 24-bit rows.
TDib* FolderThumbnail(TDib* picture) {
    if (!picture) return nullptr;
    if (picture->NumColors() > 0) {
        picture = HalveForThumbnail(picture);
        picture = to_true_color(picture);
    } else {
        picture = to_true_color(picture);
        picture = HalveForThumbnail(picture);
    }
    if (!picture) return nullptr;
    TDib* thumb = MakeThumbnail(*picture);
    delete picture;
    return thumb;
}

namespace {

const char* const kCatalogueFilter = "Inhalt (*.cts)|*.cts|Inhalt (*.cts)|*.cts";

std::string Lower(std::string s) {
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // letters beyond ASCII can have as plain char.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

}  // namespace limnery

// ---- thumbnails -------------------------------------------------------------------------------------

DEFINE_RESPONSE_TABLE1(TPicButton, TButton)
    EV_WM_LBUTTONDBLCLK,
    EV_WM_LBUTTONDOWN,
    EV_WM_LBUTTONUP,
    EV_WM_MOUSEMOVE,
    EV_WM_RBUTTONDOWN,
    EV_WM_RBUTTONDBLCLK,
    EV_COMMAND(24334, CmSaveAs),
END_RESPONSE_TABLE;

TPicButton::TPicButton(TWindow* parent, int id, const char* text, int x, int y, int w, int h, bool isDefault,
                       TModule* module)
    : TButton(parent, id, text, x, y, w, h, isDefault, module) {
    Attr.Style = (Attr.Style | WS_CHILD | WS_VISIBLE) & ~static_cast<DWORD>(WS_TABSTOP | WS_GROUP);
    PicName = text ? text : "";
}

// The bitmap is made from PicDib while the window is being created, so AddButton has to set PicDib
// before it calls Create.
void TPicButton::SetupWindow() {
    TButton::SetupWindow();
    if (!PicDib) return;
    PicBitmap = new TBitmap(*PicDib);
    SetImage(PicBitmap->GetHandle(), IMAGE_BITMAP);
}

void TPicButton::EvLButtonDblClk(uint, TPoint&) {
    DefaultProcessing();
    // Cleared before the file opens, so that later mouse moves do not drag this button.
    Pressed = false;
    if (TLimneryApp* app = LimneryApp(); app && app->Client) app->Client->OpenFile(PicName.c_str());
}

void TPicButton::EvLButtonDown(uint modKeys, TPoint& point) {
    TButton::EvLButtonDown(modKeys, point);
    Pressed = true;
    Moving = false;
    // Brings the button above its neighbours, so that it stays visible while dragged over them.
    SetWindowPos(HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void TPicButton::EvLButtonUp(uint, TPoint&) {
    DefaultProcessing();
    Pressed = false;
}

// Drags the button by centring it on the pointer, whose position is relative to the button itself.
// Dragging starts when the pointer is more than a quarter of the size off centre: 32 pixels
// sideways or 24 up or down for 128 x 96. Moving then stays set until the next press, so small
// moves count as well.
void TPicButton::EvMouseMove(uint, TPoint& pt) {
    DefaultProcessing();
    if (!Pressed || !Parent) return;
    const TRect p = Parent->GetWindowRect(), b = GetWindowRect();
    const int w = b.Width(), h = b.Height();
    const int left = (b.left - p.left) + (pt.x - w / 2), top = (b.top - p.top) + (pt.y - h / 2);
    if (OwnerWindow) OwnerWindow->CurrentButton = this;
    if (!Moving) Moving = std::abs(pt.y - h / 2) > h / 4 || std::abs(pt.x - w / 2) > w / 4;
    if (!Moving) return;
    const TRect before(b.left - p.left, b.top - p.top, b.left - p.left + w, b.top - p.top + h);
    SetWindowPos(nullptr, left, top, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
    // The move was made without redrawing, so the place the button left has to be repainted by the
    // parent.
    Parent->InvalidateRect(before, true);
}

// Asks first, then unlinks the button, destroys its window and hands the object to its owner for
// deletion. The neighbours are joined to each other, but this button keeps its own links, which
// RemoveThumbnail uses to choose the next current button.
void TPicButton::EvRButtonDown(uint, TPoint&) {
    DefaultProcessing();
    if (MessageBox("Bild aus dem Inhaltsverzeichnis entfernen?", PicName.c_str(), MB_YESNO) != IDYES) return;
    Pressed = false;
    TRect at;
    if (Parent) {
        const TRect p = Parent->GetWindowRect(), b = GetWindowRect();
        at = TRect(b.left - p.left, b.top - p.top, b.right - p.left, b.bottom - p.top);
    }
    if (NextButton) NextButton->PrevButton = PrevButton;
    if (PrevButton) PrevButton->NextButton = NextButton;
    Invalidate(true);
    // Copied to locals because Destroy takes the window down first. RemoveThumbnail deletes this
    // object, so it must be the last call and no member may be used after it.
    TWindow* parent = Parent;
    TInhaltsFenster* owner = OwnerWindow;
    Destroy();
    if (parent) parent->InvalidateRect(at, true);
    if (owner) owner->RemoveThumbnail(this);
}

void TPicButton::EvRButtonDblClk(uint, TPoint&) {
    DefaultProcessing();
    MessageBox(PicName.c_str(), "Pfad", MB_OK);
}

// Writes the whole list, whichever button it is called on, but takes the folder from this button's
// own path. For "/a/b.jpg" the folder is "/a"; for a picture in the root it is empty, and the
// volume is looked up for "/". Positions are read from the screen, so dragged buttons are saved
// where they now lie.
void TPicButton::SaveCatalogue(std::string& path) {
    const std::string picture = PicName;
    const std::size_t slash = picture.find_last_of('/');
    if (slash == std::string::npos) return;
    limnery::CatalogueData data;
    data.Folder = picture.substr(0, slash);
    data.Volume = limnery::FolderVolume(data.Folder.empty() ? "/" : data.Folder);
    TPicButton* first = this;
    while (first->PrevButton) first = first->PrevButton;
    std::vector<const TDib*> thumbs;
    const TRect reference = Parent ? Parent->GetWindowRect() : TRect();
    for (TPicButton* b = first; b; b = b->NextButton) {
        const TRect r = b->GetWindowRect();
        const std::string name = b->PicName;
        const std::size_t cut = name.find_last_of('/');
        // Entries and thumbs are filled in step, so the same index means the same picture in both.
        // The dibs are borrowed and remain with the buttons.
        data.Entries.push_back({static_cast<short>(r.left - reference.left), static_cast<short>(r.top - reference.top),
                                cut == std::string::npos ? name : name.substr(cut + 1)});
        thumbs.push_back(b->PicDib);
    }
    limnery::WriteCatalogue(this, path, data, thumbs);
}

void TPicButton::CmSaveAs() {
    TLimneryApp* app = LimneryApp();
    if (!app) return;
    TOpenSaveDialog::TData& d = app->FileData;
    d.SetFilter(limnery::kCatalogueFilter);
    d.SetDefExt("cts");
    d.FilterIndex = 0;
    // The folder preview leaves the path of the last file it looked at here, so the dialog would
    // otherwise open with that name.
    d.FileName[0] = '\0';
    win32::HelpTopicScope help("24334");
    if (TFileSaveDialog(this, d).Execute() == IDOK) {
        std::string path = d.FileName;
        SaveCatalogue(path);
    }
    // FileData belongs to the application and serves other file dialogs, so the filter, extension
    // and flag are put back even when the user cancels.
    d.SetFilter(limnery::kPutBackOpenFilter);
    d.SetDefExt("bmp");
    d.Flags &= ~static_cast<uint32>(OFN_NOREADONLYRETURN);
}

// ---- the catalogue window ---------------------------------------------------------------------------

DEFINE_RESPONSE_TABLE1(TInhaltsFenster, TWindow)
    EV_WM_SIZE,
    EV_COMMAND(24334, CmSaveAs),
    EV_COMMAND_ENABLE(24334, CeSaveAs),
    EV_COMMAND_ENABLE(24337, CeOff),
    EV_COMMAND_ENABLE(24340, CeOff),
END_RESPONSE_TABLE;

TInhaltsFenster::TInhaltsFenster(TWindow* parent, const char* cataloguePath, TModule* module)
    : TWindow(parent, nullptr, module) {
    std::snprintf(CataloguePath, sizeof CataloguePath, "%s", cataloguePath ? cataloguePath : "");
    Attr.Style |= WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL;
    Scroller = new TScroller(this, 1, 1, 800, 1000);
}

TInhaltsFenster::~TInhaltsFenster() { DeleteAll(); }

// Invalidate alone would leave the painting to the message loop; UpdateWindow paints at once, so
// progress shows while loading is still running.
void TInhaltsFenster::Status(const char* text) {
    TLimneryApp* app = LimneryApp();
    if (!app) return;
    if (app->StatusText) app->StatusText->SetText(text);
    if (TWindow* main = app->GetMainWindow()) {
        main->Invalidate(true);
        main->UpdateWindow();
    }
}

void TInhaltsFenster::SetupWindow() {
    TWindow::SetupWindow();
    Status("Bilder werden geladen");
    // LoadFolder also returns false when this window has been closed during loading, so nothing
    // after a failure may touch a member.
    if (!(CataloguePath[0] ? LoadCatalogue() : LoadFolder())) return;
    const TRect client = GetClientRect();
    // The range is what does not fit: content 800 wide in a client area of 600 can scroll by 200,
    // and smaller content by 0.
    Scroller->SetRange(std::max(0, ContentWidth - client.Width()), std::max(0, ContentHeight - client.Height()));
    Scroller->ScrollTo(0, 0);
    SetBkgndColor(TColor(::GetSysColor(COLOR_APPWORKSPACE)));
    Status("Bildervorschau fertig");
    if (TLimneryApp* app = LimneryApp(); app && app->GetMainWindow()) app->GetMainWindow()->Invalidate(true);
}

// Lays out the pictures of the current folder in rows, in name order. Returns false if the folder
// cannot be found, has no visible entries or disappears, or if this window goes during loading.
bool TInhaltsFenster::LoadFolder() {
    std::error_code error;
    std::filesystem::path folder = std::filesystem::current_path(error);
    if (error) return false;
    struct Entry {
        std::string Name;
        bool File;
    };
    // The layer's search: hidden and system entries (FIFOs, devices,
    // another user's links) are not found.
    std::vector<Entry> entries;
    for (const win32::FindEntry& e : win32::find_files((folder / "*.*").string())) {
        if (e.attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) continue;
        entries.push_back({e.name, !e.is_dir});
    }
    if (entries.empty()) return false;
    // This order, which ignores case, sets both the layout and the order of the linked list.
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return limnery::Lower(a.Name) < limnery::Lower(b.Name); });
    int counter = -1, x = 0, y = 0, rowHeight = 0;
    // Subfolders are counted here although the loop skips them, and the counter advances just for
    // thumbnails made. With 10 entries and 5 thumbnails the progress text ends at 17 signs.
    const int count = static_cast<int>(entries.size());
    // The folder is walked to once for all its pictures; each is read in
    // the folder its path names as its read begins.
    win32::HeldFolders held;
    for (const Entry& e : entries) {
        if (!e.File) continue;
        {
            const win32::WalkScope scope(held);
            if (scope.moved() && !FollowFolder(folder)) {
                DeleteAll();
                return false;
            }
            AddFolderPicture((folder / e.Name).string(), counter, x, y, rowHeight);
        }
        // Adding a picture can open another window or let this one be closed, so this check comes
        // before the next use of a member.
        if (!IsAlive(this)) return false;
        Status(limnery::ProgressText(counter, count).c_str());
    }
    // Adds the unfinished last row; if the last picture had just filled its row, rowHeight is 0
    // and y already covers it.
    ContentHeight = y + rowHeight;
    return true;
}

bool TInhaltsFenster::FollowFolder(std::filesystem::path& folder) {
    // The current folder is the folder listed wherever it went (its path
    // now names another folder, or none); gone, it takes its thumbnails.
    std::error_code error;
    const std::filesystem::path now = std::filesystem::current_path(error);
    if (error) return false;
    // The closing slash keeps a folder "/a" from matching names under "/ab". After a move from
    // "/a" to "/b", "/a/x.jpg" becomes "/b/x.jpg".
    const std::string from = folder.string() + "/", to = now.string() + "/";
    for (TPicButton* b : Thumbnails()) {
        const std::string name = b->PicName;
        if (name.compare(0, from.size(), from) == 0)
            b->PicName = to + name.substr(from.size());
    }
    folder = now;
    return true;
}

// Takes over the picture and appends its button to the list. CurrentButton must be the last button
// at this point, as it is while loading, because the new one is linked directly behind it. The
// counter serves as the control id.
TPicButton* TInhaltsFenster::AddButton(int& counter, TDib* picture, const std::string& path, int x, int y) {
    auto* button = new TPicButton(this, counter, path.c_str(), x, y, picture->Width(), picture->Height());
    button->PicDib = picture;
    button->OwnerWindow = this;
    button->Attr.Style |= BS_BITMAP;
    button->Create();
    button->PrevButton = CurrentButton;
    if (CurrentButton) CurrentButton->NextButton = button;
    CurrentButton = button;
    return button;
}

// Adds one file at x, y and moves that position on for the next. Files of other kinds and
// unreadable pictures take no place and no number, so the rows have no gaps.
void TInhaltsFenster::AddFolderPicture(const std::string& path, int& counter, int& x, int& y, int& rowHeight) {
    TLimneryApp* app = LimneryApp();
    if (app && app->FileData.FileName)
        std::snprintf(app->FileData.FileName, static_cast<std::size_t>(app->FileData.MaxPath), "%s", path.c_str());
    const std::string ext = limnery::PreviewExtension(path);
    if (ext.empty()) return;
    // A catalogue found in the folder is opened through the MDI client and gets no thumbnail.
    if (ext == "cts") {
        if (app && app->Client) app->Client->OpenFile(path.c_str());
        return;
    }
    bool unreadable = false;
    TDib* thumb = limnery::FolderThumbnail(limnery::ReadForThumbnail(path, ext, unreadable));
    if (!thumb) return;
    ++counter;
    AddButton(counter, thumb, path, x, y);
    x += thumb->Width();
    rowHeight = std::max(rowHeight, thumb->Height());
    ContentWidth = std::max(ContentWidth, x);
    // The row is ended after the picture that crosses 672, not before it. With thumbnails 128
    // wide, five reach 640 and the sixth ends the row at 768, which is why ContentWidth is taken
    // before x is reset.
    if (x > 672) {
        x = 0;
        y += rowHeight;
        rowHeight = 0;
    }
}

bool TInhaltsFenster::LoadCatalogue() {
    std::string bytes;
    if (!win32::read_regular_file(CataloguePath, bytes)) return false;
    const limnery::CatalogueReading r = limnery::DecodeCatalogue(bytes, limnery::CheckCatalogueVolume);
    // Shown before Finished is tested, so that the user also sees the messages of a reading that
    // failed.
    for (const limnery::CatalogueMessage& m : r.Messages) MessageBox(m.Text.c_str(), m.Caption.c_str(), MB_OK);
    if (!r.Finished) return false;
    const std::string thumbs = limnery::ThumbnailFolder(CataloguePath);
    if (thumbs.empty()) {
        MessageBox("fehlerhaftes Inhaltsverzeichnis", "DateiExt", MB_OK);
        return false;
    }
    // The thumbnails, which a save writes again, are read through their
    // folder held open.
    const win32::HeldFolder held = win32::HeldFolder::folder(thumbs);
    const std::string reached = held.path();
    int counter = -1;
    // If the thumbnail folder cannot be held open, the window still loads, with no thumbnails in
    // it.
    if (held.ok())
        for (const limnery::CatalogueEntry& e : r.Data.Entries)
            AddCatalogueThumbnail(counter, reached + "/" + e.Name, r.Data.Folder, e.X, e.Y);
    return true;
}

void TInhaltsFenster::AddCatalogueThumbnail(int& counter, const std::string& entryPath, const std::string& folder,
                                            int x, int y) {
    // Counted before anything can fail, because the number is the entry's place in the catalogue
    // and selects its thumbnail file. If the third cannot be read, the fourth still finds its own.
    ++counter;
    const std::size_t slash = entryPath.find_last_of('/');
    if (slash == std::string::npos) return;
    const std::string file = limnery::ThumbnailFile(entryPath.substr(0, slash), counter);
    // The thumbnail is read from one folder, but the button names the original: an entry
    // "/t/x.jpg" with the picture folder "/p" becomes "/p/x.jpg".
    const std::string picturePath = folder + "/" + entryPath.substr(slash + 1);
    bool unreadable = false;
    TDib* picture = limnery::HalveForThumbnail(limnery::ReadPictureFile(file, "jpg", unreadable));
    if (!picture) return;
    AddButton(counter, picture, picturePath, x, y);
    ContentWidth = std::max(ContentWidth, x + picture->Width());
    ContentHeight = std::max(ContentHeight, y + picture->Height());
}

// Expects the neighbours to be joined already, as EvRButtonDown does. If the current button goes,
// the next one takes over, or the previous one at the end of the list; for the last remaining
// button CurrentButton becomes null.
void TInhaltsFenster::RemoveThumbnail(TPicButton* button) {
    if (!button) return;
    if (button == CurrentButton) CurrentButton = button->NextButton ? button->NextButton : button->PrevButton;
    delete button->PicBitmap;
    delete button->PicDib;
    delete button;
}

// Walks back from CurrentButton to the first button, as a drag or a removal can leave it anywhere
// in the list. An empty list gives an empty vector.
std::vector<TPicButton*> TInhaltsFenster::Thumbnails() const {
    std::vector<TPicButton*> list;
    TPicButton* first = CurrentButton;
    while (first && first->PrevButton) first = first->PrevButton;
    for (TPicButton* b = first; b; b = b->NextButton) list.push_back(b);
    return list;
}

void TInhaltsFenster::DeleteAll() {
    // The pointers are collected first, since the links cannot be followed once their buttons are
    // deleted. CurrentButton is then cleared, so a second call, such as the destructor's after
    // CloseWindow, finds nothing to free.
    std::vector<TPicButton*> list = Thumbnails();
    CurrentButton = nullptr;
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        delete (*it)->PicBitmap;
        delete (*it)->PicDib;
        delete *it;
    }
}

void TInhaltsFenster::CloseWindow(int retVal) {
    TWindow::CloseWindow(retVal);
    DeleteAll();
}

LRESULT TInhaltsFenster::EvCommand(uint id, HWND hWndCtl, uint notifyCode) {
    // Notifications from controls stop here. Thumbnail ids simply count up from 0, so they must
    // not be taken for commands.
    if (hWndCtl) return 0;
    if (id == CM_SLIDE_SHOW) {
        // The test also protects front(), which is undefined on an empty vector. The show starts
        // at the first thumbnail, not at the current one.
        if (CurrentButton) SlideShow(Thumbnails().front());
        return 0;
    }
    if (id == CM_CONVERT_ALL) {
        ConvertAll();
        return 0;
    }
    return TWindow::EvCommand(id, hWndCtl, notifyCode);
}

void TInhaltsFenster::EvSize(uint sizeType, TSize& size) {
    TWindow::EvSize(sizeType, size);
    // Size messages can arrive while the window is still being created. Later ones just refit the
    // scroll range; the thumbnails keep their places.
    if (!Scroller || !GetHandle()) return;
    const TRect client = GetClientRect();
    Scroller->SetRange(std::max(0, ContentWidth - client.Width()), std::max(0, ContentHeight - client.Height()));
}

void TInhaltsFenster::CmSaveAs() {
    // Any button can save the whole list, so the current one is asked; with no thumbnails nothing
    // happens.
    if (CurrentButton) CurrentButton->CmSaveAs();
}

// ---- the MDI child -----------------------------------------------------------------------------------

TInhaltsKind::TInhaltsKind(TMDIClient& parent, const char* title, TWindow* client, bool shrinkToClient,
                           TModule* module)
    : TMDIChild(parent, title, client ? client : new TInhaltDialog(nullptr, ""), shrinkToClient, module) {}
