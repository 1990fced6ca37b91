// TLimneryMDIClient: the client window of the main frame. It opens files by
// their extension, makes the picture windows and keeps the registry of
// numbered picture windows, and answers the File and Window commands.
#pragma once

#include <set>
#include <string>

#include "dialoge/records.h"
#include "owl/dib.h"
#include "owl/mdi.h"
#include "owl/mdichild.h"

class TBildMdiChild;
class TPicMdiChild;

namespace limnery {

// Shifts a length by the zoom shift: left for z > 0, arithmetically right
// for z < 0; never by 31 or more.
int ShiftByZoom(int length, int z);
// The picture halved n times with small_dib_mix into a new picture, a plain
// copy when n <= 0; the picture itself is never changed, and no full copy is
// made when a halving follows. Null when a copy or a halving fails; `tried`
// (when given) gets the number of halvings attempted, a failed one included.
TDib* HalvedCopy(TDib* picture, int n, int* tried = nullptr);
// The size a picture window's client gets on a screen of sw x sh: halved
// while wider than sw - 16, then while higher than sh - 36 (each loop also
// ends at 8 or less), then raised to at least 8 x 8.
TSize FitToScreen(int w, int h, int sw, int sh);
// Settings of a new picture window: fresh, or copied from a source record
// (edit window: panel flags with bit 1 cleared; view window: 0). Pointers
// are not touched.
void FreshSettings(ParamInits& p, bool editWindow, bool batchOpen);
void CopySettings(ParamInits& p, const ParamInits& source, bool editWindow);
// The "System" font of a fresh record.
TFont* NewSystemFont();
// "Limnery.opt": nine 32-bit little-endian integers. False (nothing changed)
// when fewer than nine are there; otherwise the flag is off, the mask is
// integer 4 AND 7, the colour system integer 5 (1 outside 0..5) and the
// values integers 6 to 8, each kept inside 0..99.
bool ReadLimneryOpt(const std::string& bytes, SDruckSet& set);
// The status text of a closing picture window: its caption's first 9
// characters cut at the last ':', and " geschlossen".
std::string ClosedStatusText(const char* caption);
// The Open command's filter list, byte for byte.
extern const char* const kOpenFilter;

// The picture conversion OpenFile and the screen and clipboard commands use
// (to_true_color; tests put their own in).
using ToTrueColorFn = TDib* (*)(TDib*);
extern ToTrueColorFn ToTrueColor;

// Reads a picture file by its extension (".bz2" unpacked in a private
// temporary folder, ".bmp" of at least 49 bytes, the rest through NViewLib).
// Null when there is none; `unreadable` when a file was there but unreadable.
TDib* ReadPictureFile(const std::string& path, const std::string& ext, bool& unreadable);

// Program-wide: the halftone palette of a palette display (never made here,
// the display always has true colour).
extern HPALETTE HalftonePalette;

}  // namespace limnery

class TLimneryMDIClient : public TMDIClient, public SDruckSet {
public:
    explicit TLimneryMDIClient(TModule* module = nullptr);
    ~TLimneryMDIClient() override;

    int NewTextCount = 0;
    TWindow* PrintPagePreview = nullptr;
    bool CommandLineOpen = false;
    bool BatchOpen = false;
    int EditWindowCount = 0;
    SWindowEntry* WindowList = nullptr;

    // Opens a path by what it is and its extension; null path: the shared
    // file-name buffer. The new window, or none.
    TWindow* OpenFile(const char* path);
    // Picture windows: they take the picture over (deleting it when no
    // window can be made and no registered window shows it).
    TWindow* OpenEditWindow(TDib* picture, const ParamInits* settings, const char* name);
    TWindow* OpenViewWindow(TDib* picture, const ParamInits* settings, const char* name);
    // Sizes an MDI child so that its client area gets w x h, halved as far
    // as the screen needs, with a usable view and never larger than this
    // client, keeping its position unless that would put its edges outside.
    void FitWindowToPicture(TSize size, TWindow* window);
    // The most a picture window may take: this client's area, or nothing
    // (0 x 0) for one that is sized otherwise.
    TSize Room(const TWindow* window) const;
    // Leaves the registry and deletes the picture unless another window
    // shows it; both picture window kinds call it when they are destroyed.
    void ReleasePictureWindow(TWindow& window, ParamInits& params, TDib*& picture, bool editWindow);

    // Pictures changed since they were opened or last saved (those made from
    // the clipboard or the screen from the start).
    void MarkChanged(const TDib* picture);
    void MarkSaved(const TDib* picture);
    bool IsChanged(const TDib* picture) const;
    // Whether a picture window may go. The last window of a changed picture
    // asks whether to save it: "Ja" saves ("speichern unter", and agrees
    // only when the picture was saved), "Nein" agrees, "Abbrechen" refuses.
    // A window whose picture another window still shows agrees; inside
    // "alle schließen" and "Beenden" a window that agreed no longer counts.
    bool MayClosePicture(TWindow& window, const TDib* picture);
    // "alle schließen": asks every window, then closes them all.
    bool CloseChildren() override;
    // Around a question to every window at once.
    class ClosingAll {
    public:
        explicit ClosingAll(TLimneryMDIClient* client);
        ~ClosingAll();
        ClosingAll(const ClosingAll&) = delete;
        ClosingAll& operator=(const ClosingAll&) = delete;

    private:
        TLimneryMDIClient* Client;
    };

    // Commands.
    void CmFileNew();
    void CmFileOpen();
    void CmFileClose();
    void CmFilePrint();
    void CmFilePrintSetup();
    void CmFilePrintPreview();
    void CmVorschau();
    void CmDruckseite();
    void CmBildschirm();
    void CmKlemmbrett();
    void CmFensternrAbsteigend();
    void CmFensternrAufsteigend();
    void CmBildnrAbsteigend();
    void CmBildnrAufsteigend();
    void CmAlleSymbole();
    void CmAlleWiederherstellen();
    void CePrint(TCommandEnabler& ce);
    void CeActiveChild(TCommandEnabler& ce);
    void CePictureWindow(TCommandEnabler& ce);
    void CeDruckseite(TCommandEnabler& ce);
    void CeKlemmbrett(TCommandEnabler& ce);
    void EvDropFiles(TDropInfo dropInfo) override;

protected:
    void SetupWindow() override;

private:
    TWindow* OpenPicture(const std::string& path, const std::string& ext);
    // A registry entry for a new window of `picture`; none (and the picture
    // released) when memory is short.
    SWindowEntry* EntryFor(TDib* picture);
    TWindow* FinishPictureWindow(TMDIChild* window, TDib* picture, ParamInits& params, SWindowEntry* entry,
                                 const ParamInits* settings, const char* name, bool editWindow);
    void FinishWindow(TMDIChild* window, int icon);
    void ReadOptFile();
    void SetOpenFilter();

    std::set<const TDib*> Changed;
    // Windows that agreed to go in the closing of all windows under way.
    std::set<const TWindow*> Agreed;
    int ClosingAllDepth = 0;

    DECLARE_RESPONSE_TABLE(TLimneryMDIClient);
};
