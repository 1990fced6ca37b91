// The catalogue window's slide show and batch conversion: both walk the
// thumbnail list on the UI thread inside the command that starts them, with
// the MDI client's BatchOpen set so that the pictures open in view windows.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <windows.h>

#include "app.h"
#include "catalogue_window.h"
#include "mdiclient.h"
#include "owl/opensave.h"
#include "save.h"
#include "win32/dialog.h"
#include "win32/files.h"

// Halves the client size until it fits, going on from the size that `resize` reports, not the one
// asked for. The height may exceed the area by the caption: with an area of 800 by 600, a client
// of 1600 by 1000 needs one step to 800 by 500.
TSize limnery::FitShowWindow(TSize client, TSize area, int caption, const std::function<TSize(TSize)>& resize) {
    while (client.cx > area.cx || client.cy - caption > area.cy) {
        const TSize halved = resize(TSize(client.cx / 2, client.cy / 2));
        // Ends the loop when neither side shrank; a window whose smallest size exceeds the area
        // would otherwise be halved forever.
        if (halved.cx >= client.cx && halved.cy >= client.cy) break;  // its minimum size
        client = halved;
    }
    return client;
}

namespace {

// The order matters: the chosen filter, counted from 1, is the `type` that ConvertPicture and
// ConvertQuality switch on, so an entry put in between shifts both.
const char* const kConvertFilter =
    "Bitmap (*.bz2)|*.bz2"
    "|Bitmap (*.bmp)|*.bmp"
    "|JPEG best (*.jpg)|*.jpg"
    "|JPEG hoch (*.jpg)|*.jpg"
    "|JPEG gut (*.jpg)|*.jpg";

int ConvertQuality(int type) {
    switch (type) {
        case 3: return 100;
        case 4: return 85;
        case 5: return 70;
        default: return 0;
    }
}

// Closes and deletes a picture window of the show or the conversion.
void ClosePictureWindow(TWindow*& window) {
    // Asks again after ShutDownWindow, so that the window is deleted only while it still exists.
    // The caller's pointer ends as null in either case.
    if (window && TWindow::IsAlive(window)) {
        window->ShutDownWindow();
        if (TWindow::IsAlive(window)) delete window;
    }
    window = nullptr;
}

TMDIChild* OwnMdiChild(TWindow* window) {
    for (TWindow* w = window; w; w = w->Parent)
        if (auto* child = dynamic_cast<TMDIChild*>(w)) return child;
    return nullptr;
}

// Copies the names, so that the conversion holds no button pointers while windows open and
// messages are shown.
std::vector<std::string> PicturePaths(const std::vector<TPicButton*>& list) {
    std::vector<std::string> paths;
    for (TPicButton* b : list) paths.emplace_back(b->PicName);
    return paths;
}

// The axes are tested apart: an offset of (20, 20) is still at rest, (21, 0) is a move.
bool Moved(const POINT& now, const POINT& reference) {
    return std::abs(now.x - reference.x) > 20 || std::abs(now.y - reference.y) > 20;
}

}  // namespace

// Shows the pictures from `first` to the end of the list, opening each before the previous one is
// closed. This window can be gone after a message box or OpenFile, so IsAlive(this) is asked
// before a member is used again. Once BatchOpen is set, each way out has to clear it.
void TInhaltsFenster::SlideShow(TPicButton* first) {
    if (!first) return;
    TLimneryApp* app = LimneryApp();
    if (!app || !app->Client) return;
    TLimneryMDIClient* client = app->Client;
    const int caption = ::GetSystemMetrics(SM_CYSMCAPTION);
    const TRect area = client->GetClientRect();
    if (area.Width() < 80 || area.Height() < 80) {
        MessageBox("Programmfenster zu klein", "zurück", MB_OK);
        return;
    }
    // The list as it stands: the show answers no input that could change it.
    std::vector<std::string> paths;
    for (TPicButton* b = first; b; b = b->NextButton) paths.emplace_back(b->PicName);

    client->BatchOpen = true;
    TWindow* previous = nullptr;
    POINT reference{};
    ::GetCursorPos(&reference);
    if (TMDIChild* own = OwnMdiChild(this)) own->ShowWindow(SW_SHOWNORMAL);
    ::ShowCursor(FALSE);

    for (const std::string& path : paths) {
        // A close or "Beenden" that came meanwhile ends the show as "Ja"
        // would; it is then taken as usual.
        if (win32::close_requested(HWindow, CM_EXIT)) {
            ::ShowCursor(TRUE);
            client->BatchOpen = false;
            return;
        }
        POINT now{};
        ::GetCursorPos(&now);
        if (Moved(now, reference)) {
            // ShowCursor keeps a count, and the cursor is visible from 0 up. From -1 the first
            // call reaches 0 and is enough for the message box; from -2 it gives -1, and the loop
            // below adds another.
            int shown = ::ShowCursor(TRUE);
            const int firstCount = shown;
            while (shown < 0) shown = ::ShowCursor(TRUE);
            const int answer = MessageBox("Die Maus wurde deutlich bewegt!\n \nWollen Sie die Show abbrechen?",
                                          "Meldung", MB_YESNO | MB_ICONSTOP);
            if (!IsAlive(this)) {
                client->BatchOpen = false;
                return;
            }
            if (answer == IDYES || win32::close_requested(HWindow, CM_EXIT)) {
                // Takes back only the loop's extra calls: with firstCount -1 the count goes from 0
                // to -1, its value before the show.
                for (int i = 0; i < std::abs(firstCount); ++i) ::ShowCursor(FALSE);
                client->BatchOpen = false;
                return;
            }
            // One call more than when the show ends, so the cursor is hidden again: with
            // firstCount -1 the count goes from 0 back to -2. The new reference keeps the same
            // movement from asking again.
            for (int i = 0; i <= std::abs(firstCount); ++i) ::ShowCursor(FALSE);
            ::GetCursorPos(&reference);
        }
        // Read anew for each picture, so a changed ShowTime counts from the next one; without it a
        // picture stays 4 seconds.
        const int seconds = ShowTime ? *ShowTime : 4;
        const DWORD display = static_cast<DWORD>(seconds) * 1000u;
        TWindow* window = client->OpenFile(path.c_str());
        if (!IsAlive(this)) {
            client->BatchOpen = false;
            return;
        }
        // A picture that does not open is passed over; the last one stays.
        if (!window) continue;
        ClosePictureWindow(previous);
        // Taken after the picture is open, so loading does not shorten its time on view; the
        // fitting below does count.
        const DWORD start = ::GetTickCount();

        const TRect inner = window->GetClientRect();
        // The returned size is not needed, since the callback resizes the real window at each step
        // and reports the client size it then has.
        limnery::FitShowWindow(TSize(inner.Width(), inner.Height()), TSize(area.Width(), area.Height()), caption,
                               [&](TSize size) {
                                   client->FitWindowToPicture(size, window);
                                   const TRect now = window->GetClientRect();
                                   return TSize(now.Width(), now.Height());
                               });
        const TRect outer = window->GetWindowRect();
        // Centres by the outer size: a window 600 wide in an area of 1000 starts at 500 - 300 =
        // 200.
        window->SetWindowPos(nullptr, area.Width() / 2 - outer.Width() / 2, area.Height() / 2 - outer.Height() / 2, 0,
                             0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        window->ShowWindow(SW_SHOWNORMAL);
        Status(path.c_str());

        win32::wait_dropping_input(start + display);
        previous = window;
    }
    ::ShowCursor(TRUE);
    ClosePictureWindow(previous);
    client->BatchOpen = false;
    if (TMDIChild* own = OwnMdiChild(this)) own->ShowWindow(SW_SHOWNORMAL);
}

// Asks for a file type and a target folder, then runs ConvertPicture over the list. The file name
// chosen in the dialog is not used, only its folder and the filter. As in the show, a picture
// stays on view until the next one is open.
void TInhaltsFenster::ConvertAll() {
    TLimneryApp* app = LimneryApp();
    if (!app || !app->Client) {
        MessageBox("Bilder können nicht konvertiert werden.", "Fehler", MB_OK);
        return;
    }
    TLimneryMDIClient* client = app->Client;
    Status("Bilder konvertieren");
    TOpenSaveDialog::TData& d = app->FileData;
    d.SetFilter(kConvertFilter);
    d.Flags |= OFN_NOVALIDATE | OFN_NOTESTFILECREATE;
    d.Flags &= ~static_cast<uint32>(OFN_EXPLORER | OFN_FILEMUSTEXIST);
    d.FilterIndex = 0;
    win32::HelpTopicScope help("5");
    const int answer = TFileOpenDialog(this, d, TResId(), "Dateityp und Verzeichnis wählen").Execute();
    // FileData belongs to the application, so the flags loosened for this dialog are replaced
    // before the answer is looked at, on a cancel too.
    d.Flags = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
    if (answer != IDOK) return;

    // The dialog leaves the chosen file's folder current.
    std::error_code error;
    std::string folder = std::filesystem::current_path(error).string();
    if (error || folder.empty()) {
        MessageBox("Zielpfad unklar", "Fehler", MB_OK);
        return;
    }
    if (folder.back() != '/') folder += '/';
    const int type = static_cast<int>(d.FilterIndex);
    const std::vector<std::string> paths = PicturePaths(Thumbnails());
    if (paths.empty()) return;

    client->BatchOpen = true;
    HCURSOR cursor = ::SetCursor(::LoadCursor(nullptr, IDC_WAIT));
    TWindow* previous = nullptr;
    for (const std::string& path : paths) {
        const std::size_t slash = path.find_last_of('/');
        if (slash == std::string::npos) continue;
        // The target still has the source's extension, such as "/ziel/a.png"; ConvertPicture
        // exchanges it.
        TWindow* current = ConvertPicture(path.c_str(), (folder + path.substr(slash + 1)).c_str(), type);
        // Leaves by the common end, which closes the last picture and clears BatchOpen without
        // using a member of this window.
        if (!IsAlive(this)) break;
        // Without a new window the one on view stays, and is not closed now.
        if (!current) {
            // With A on view and a failed B, A becomes `current` and `previous` is null, so the
            // close below does nothing and A waits for the next picture.
            current = previous;
            previous = nullptr;
        }
        if (current && IsAlive(current)) current->ShowWindow(SW_SHOWNORMAL);
        Status(path.c_str());
        ClosePictureWindow(previous);
        previous = current;
    }
    ClosePictureWindow(previous);
    client->BatchOpen = false;
    ::SetCursor(cursor);
}

// Reads the source, turns it into true colour, opens it in a view window and writes it beside the
// target name with the extension of `type`. The window is returned even when the writing failed,
// and the caller closes it; null means that no window was opened.
TWindow* TInhaltsFenster::ConvertPicture(const char* source, const char* target, int type) {
    TLimneryApp* app = LimneryApp();
    if (!app || !app->Client || !source || !target) return nullptr;
    // Only a regular file is read (a FIFO would hold the conversion).
    struct stat st {};
    const win32::AtPath at(source);
    if (!at.ok() || ::fstatat(at.dir(), at.name(), &st, 0) != 0 || !S_ISREG(st.st_mode) ||
        ::faccessat(at.dir(), at.name(), R_OK, 0) != 0)
        return nullptr;
    const std::string ext = limnery::SaveExtension(source);
    if (ext.empty()) return nullptr;
    bool unreadable = false;
    TDib* picture = limnery::ReadPictureFile(source, ext, unreadable);
    if (unreadable) {
        MessageBox("Bild kann nicht gelesen werden!", source, MB_OK);
        return nullptr;
    }
    // Null without the `unreadable` flag is passed over with no message.
    if (!picture) return nullptr;
    picture = limnery::ToTrueColor(picture);
    if (!picture) {
        MessageBox("Umwandlung in TrueColor gescheitert.", "Kein Bild", MB_OK);
        return nullptr;
    }
    TWindow* window = app->Client->OpenViewWindow(picture, nullptr, source);
    if (!window) return nullptr;

    std::string name = target;
    const std::size_t dot = name.find_last_of('.');
    const std::size_t slash = name.find_last_of('/');
    // Cuts only an extension of the file name: "/z.d/bild.png" becomes "/z.d/bild", while
    // "/z.d/bild" stays whole.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) name.erase(dot);
    bool written = true;
    switch (type) {
        case 1: written = limnery::SaveBz2(*picture, name + ".bz2"); break;
        case 2: written = limnery::SaveBmp(*picture, name + ".bmp"); break;
        case 3:
        case 4:
        // `written` stays true here, so the message below belongs to types 1 and 2. Any type
        // outside 1 to 5 writes nothing and still returns the window.
        case 5: jpg_speichern(this, picture, (name + ".jpg").c_str(), ConvertQuality(type)); break;
        default: break;
    }
    if (!written) MessageBox("Bild durch Laden überprüfen", "Fehlermeldung", MB_OK);
    return window;
}
