// The catalogue window: thumbnails of a folder's pictures or of a catalogue
// file on a scrolling surface, under a tool strip, in an MDI child.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "owl/button.h"
#include "owl/dib.h"
#include "owl/gdiobjec.h"
#include "owl/mdichild.h"

class TInhaltsFenster;

// The catalogue window's commands from its strip.
constexpr uint CM_SLIDE_SHOW = 500, CM_CONVERT_ALL = 501;

namespace limnery {

// The thumbnail size of a halved picture of w x h: the longer side 128, the
// shorter scaled to it (at least 10).
TSize ThumbnailSize(int w, int h);
// Halves while larger than 128 either way and not too thin (width 8, height 3).
TDib* HalveForThumbnail(TDib* picture);
// The divisor a JPEG of w x h may be decoded at for its thumbnail: 8 when
// the thumbnail halves the picture three times or more, else 1. An eighth
// is the 8 x 8 block means, which is what three halvings give, of the size
// they give; the scaled decodes at a half or a quarter are not plain means,
// which would show where few halvings follow.
int ThumbnailReduction(int w, int h);
// A folder preview's picture: as ReadPictureFile reads it, but a picture that
// NViewLib loads comes already halved once when a thumbnail would halve it,
// the halving reading the loaded rows in place; a JPEG is decoded at the
// reduced size ThumbnailReduction gives.
TDib* ReadForThumbnail(const std::string& path, const std::string& ext, bool& unreadable);
// The status text after `counter` of `count` entries: "+" and one more per 1/40.
std::string ProgressText(int counter, int count);
// A folder preview's picture types by the lower-cased extension; empty when none.
std::string PreviewExtension(const std::string& path);
// The thumbnail picture: the halved picture stretched (lines dropped) to the thumbnail size.
TDib* MakeThumbnail(const TDib& halved);
// A folder preview's thumbnail of a picture read for it, which it takes
// over: halved and made true colour (a picture with a colour table halved
// first), then MakeThumbnail; none when a step fails.
TDib* FolderThumbnail(TDib* picture);
// A show window's fitting: halves its client size through `resize` (which
// answers the size it got) while it is wider than the area or higher than
// the area and the small caption, until a halving no longer shrinks it.
TSize FitShowWindow(TSize client, TSize area, int caption, const std::function<TSize(TSize)>& resize);

}  // namespace limnery

// One thumbnail: a push button showing the picture, its text the picture's path.
class TPicButton : public TButton {
public:
    TPicButton(TWindow* parent, int id, const char* text, int x, int y, int w, int h, bool isDefault = false,
               TModule* module = nullptr);

    TDib* PicDib = nullptr;
    TPicButton* PrevButton = nullptr;
    TPicButton* NextButton = nullptr;
    TBitmap* PicBitmap = nullptr;
    TInhaltsFenster* OwnerWindow = nullptr;
    std::string PicName;  // whole, however long
    bool Pressed = false;
    bool Moving = false;

    void SaveCatalogue(std::string& path);
    void CmSaveAs();

    void EvLButtonDblClk(uint modKeys, TPoint& point) override;
    void EvLButtonDown(uint modKeys, TPoint& point) override;
    void EvLButtonUp(uint modKeys, TPoint& point) override;
    void EvMouseMove(uint modKeys, TPoint& point) override;
    void EvRButtonDown(uint modKeys, TPoint& point) override;
    void EvRButtonDblClk(uint modKeys, TPoint& point) override;

protected:
    void SetupWindow() override;

    DECLARE_RESPONSE_TABLE(TPicButton);
};

class TInhaltsFenster : public TWindow {
public:
    TInhaltsFenster(TWindow* parent, const char* cataloguePath, TModule* module = nullptr);
    ~TInhaltsFenster() override;

    TPicButton* CurrentButton = nullptr;
    int ContentHeight = 0;
    int ContentWidth = 0;
    int* ShowTime = nullptr;
    char CataloguePath[260] = {};

    // False where the set-up ends early.
    bool LoadCatalogue();
    bool LoadFolder();
    // After the current folder `folder` has moved: its thumbnails and
    // `folder` go where it is now; false when it is gone.
    bool FollowFolder(std::filesystem::path& folder);
    void AddFolderPicture(const std::string& path, int& counter, int& x, int& y, int& rowHeight);
    void AddCatalogueThumbnail(int& counter, const std::string& entryPath, const std::string& folder, int x, int y);
    void RemoveThumbnail(TPicButton* button);
    void CloseWindow(int retVal = 0) override;
    LRESULT EvCommand(uint id, HWND hWndCtl, uint notifyCode) override;
    void EvSize(uint sizeType, TSize& size) override;
    // The thumbnails in list order.
    std::vector<TPicButton*> Thumbnails() const;
    // Shows the pictures from `first` on, each for *ShowTime seconds.
    void SlideShow(TPicButton* first);
    // Writes every picture in the type and folder chosen in a file dialog.
    void ConvertAll();
    // Reads one picture into a new view window and writes it at `target`
    // (its extension replaced) in the type; the window, or none.
    TWindow* ConvertPicture(const char* source, const char* target, int type);

protected:
    void SetupWindow() override;
    void CmSaveAs();
    void CeSaveAs(TCommandEnabler& ce) { ce.Enable(true); }
    void CeOff(TCommandEnabler& ce) { ce.Enable(false); }

private:
    void Status(const char* text);
    TPicButton* AddButton(int& counter, TDib* picture, const std::string& path, int x, int y);
    void DeleteAll();

    DECLARE_RESPONSE_TABLE(TInhaltsFenster);
};

// The catalogue's MDI child; without a client window it makes a strip with an
// empty title, which previews the current folder.
class TInhaltsKind : public TMDIChild {
public:
    TInhaltsKind(TMDIClient& parent, const char* title, TWindow* client = nullptr, bool shrinkToClient = false,
                 TModule* module = nullptr);
};
