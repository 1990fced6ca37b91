/*
 * Builds the main window, which fits a picture into chosen limits and saves it as a JPEG or
 * bitmap. Dialogs, drops and the command line all come to OpenPicture and LoadAndFit, which keep
 * the source in Image2 and show it at the fitted size in Image1. SavePicture draws that picture at
 * the size of Image1, writes it and then opens the written file. FitMode, LoadFailed and
 * last_save_written_ carry results back to ConvertOne. FormCreate reads the settings before it
 * starts a batch or shows the window, and FormClose writes them back.
 */
#include "fresize.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common.h"
#include "jpgq.h"
#include "logic.h"
#include "webbuilder.h"
#include "win32/files.h"
#include "win32/icon.h"
#include "win32/services.h"
#include "win32/window_resources.h"
#include "win32/window_shell.h"

namespace quillet {

using namespace vcl;

const char* const kSettingsKey = "\\Software\\Dovrel\\Quillet";
TFResize* FResize = nullptr;

namespace {
TMenuItem* menu_item(TPopupMenu* menu, TComponent* owner, const char* name, const char* caption,
                     const char* shortcut = nullptr) {
    auto* item = new TMenuItem(owner);
    item->SetName(name);
    item->SetCaption(caption);
    if (shortcut) item->SetShortCut(TextToShortCut(shortcut));
    menu->Items()->Add(item);
    return item;
}

int clamp_quality(int q) { return std::clamp(q, 1, 100); }

// Whether the field holds a number: while it is being emptied to type a new
// one it holds none.
bool holds_number(const TSpinEdit* s) {
    int v = 0;
    return TryStrToInt(Trim(s->Text()), v);
}

const char* const kSizeMissing = "Die maximale Bildgröße muss mindestens 1 Pixel betragen.";
}  // namespace

// Creates the controls first and connects their handlers last. Otherwise SetValue and SetChecked
// could run SpinEdit1Change or CheckBox2Click while controls those handlers use do not exist yet.
TFResize::TFResize(TComponent* owner) : TForm(owner) {
    FResize = this;
    SetName("FResize");
    SetCaption("Quillet");
    SetPosition(poScreenCenter);
    SetBounds(0, 0, 393, 272);
    Font()->SetName("MS Sans Serif");
    Font()->SetSize(8);
    SetShowHint(true);

    Image = make_control<TGroupBox>(this, this, "Image", 0, 0, 240, 245);
    Image->SetCaption("Bild");
    Image1 = make_control<TImage>(this, Image, "Image1", 8, 16, 220, 220);
    Image1->SetCenter(true);
    // Stretching makes the size of the control the size of the picture on screen, so LoadAndFit
    // only sets bounds, and SavePicture reads the width and height to write from here.
    Image1->SetStretch(true);
    Image1->SetShowHint(true);
    Image2 = make_control<TImage>(this, Image, "Image2", 10, 15, 220, 220);
    Image2->SetAutoSize(true);
    Image2->SetShowHint(true);

    Setup = make_control<TGroupBox>(this, this, "Setup", 244, 0, 141, 245);
    CheckBox2 = make_control<TCheckBox>(this, Setup, "CheckBox2", 8, 20, 57, 17);
    CheckBox2->SetCaption("Breite:");
    CheckBox2->SetChecked(true);
    CheckBox2->SetHint("Maximal zulässige Bildbreite");
    SpinEdit1 = make_control<TSpinEdit>(this, Setup, "SpinEdit1", 68, 16, 65, 22);
    SpinEdit1->SetValue(220);
    SpinEdit1->SetHint("Maximal zulässige Bildbreite");
    CheckBox3 = make_control<TCheckBox>(this, Setup, "CheckBox3", 8, 52, 57, 17);
    CheckBox3->SetCaption("Höhe:");
    CheckBox3->SetHint("Maximal zulässige Bildhöhe");
    SpinEdit2 = make_control<TSpinEdit>(this, Setup, "SpinEdit2", 68, 48, 65, 22);
    SpinEdit2->SetValue(220);
    SpinEdit2->SetHint("Maximal zulässige Bildhöhe");
    Bevel1 = make_control<TBevel>(this, Setup, "Bevel1", 8, 80, 121, 17);
    Bevel1->SetShape(bsTopLine);
    const char* drop_hint = "Automatisches speichern beim öffnen#von Bildern per drag-and-drop.";
    Label1 = new TLabel(this);
    Label1->SetName("Label1");
    Label1->SetParent(Setup);
    Label1->SetLeft(8);
    Label1->SetTop(88);
    Label1->SetCaption("Drag-and-Drop");
    Label1->SetHint(drop_hint);
    CheckBox1 = make_control<TCheckBox>(this, Setup, "CheckBox1", 8, 104, 129, 17);
    CheckBox1->SetCaption("&automatisch Speichern");
    CheckBox1->SetChecked(true);
    CheckBox1->SetHint(drop_hint);
    Bevel2 = make_control<TBevel>(this, Setup, "Bevel2", 8, 128, 121, 17);
    Bevel2->SetShape(bsTopLine);
    BitBtn1 = make_control<TBitBtn>(this, Setup, "BitBtn1", 24, 136, 89, 25);
    BitBtn1->SetCaption("  Ö&ffnen   ");
    BitBtn1->SetHint("Hier können Sie ein neues Bild öffnen.");
    BitBtn2 = make_control<TBitBtn>(this, Setup, "BitBtn2", 24, 168, 89, 25);
    BitBtn2->SetCaption("&Speichern");
    BitBtn2->SetEnabled(false);
    BitBtn2->SetHint("Hier können Sie das aktuelle Bild speichern.");
    BitBtn3 = make_control<TBitBtn>(this, Setup, "BitBtn3", 24, 208, 89, 25);
    BitBtn3->SetCaption("&Beenden");
    BitBtn3->SetHint("Klicken Sie hier zum beenden.");
    Version = make_control<TCDKRotate3DLabel>(this, Setup, "Version", 120, 135, 13, 39);
    Version->SetRotation(90);
    Version->SetShadowColor(clBtnHighlight);
    Version->SetTransparent(true);
    Version->Font()->SetName("Arial");
    Version->Font()->SetSize(8);
    Version->Font()->SetColor(clBtnShadow);
    Image3 = make_control<TImage>(this, Setup, "Image3", 122, 136, 10, 101);
    Image3->SetCursor(crHandPoint);

    OpenPictureDialog1 = new TOpenPictureDialog(this);
    OpenPictureDialog1->SetName("OpenPictureDialog1");
    OpenPictureDialog1->SetFilter(
        "Alle (*.jpg;*.jpeg;*.gif;*.bmp;*.ico;*.emf;*.wmf;*.exe)|*.jpg;*.jpeg;*.gif;*.bmp;*.ico;*.emf;*.wmf;*.exe|"
        "JPEG-Grafikdatei (*.jpg)|*.jpg|JPEG-Grafikdatei (*.jpeg)|*.jpeg|GIF-Grafikdatei (*.gif)|*.gif|"
        "Bitmaps (*.bmp)|*.bmp|Symbole (*.ico)|*.ico|Erweiterte Metadateien (*.emf)|*.emf|"
        "Metadateien (*.wmf)|*.wmf|Programmdateien|*.exe");
    OpenPictureDialog1->SetHelpKeyword("oeffnen");
    SaveDialog1 = new TSaveDialog(this);
    SaveDialog1->SetName("SaveDialog1");
    SaveDialog1->SetFilter("JPEG-Grafikdatei (*.jpg)|*.jpg|Bitmaps (*.bmp)|*.bmp");
    SaveDialog1->SetFilterIndex(1);
    SaveDialog1->SetHelpKeyword("speichern");
    mbhint1 = new Tmbhint(this);
    mbhint1->SetName("mbhint1");
    mbhint1->SetActive(true);
    mbhint1->SetSeparator('#');

    PopupMenu1 = new TPopupMenu(this);
    PopupMenu1->SetName("PopupMenu1");
    Webseiteerstellen1 = menu_item(PopupMenu1, this, "Webseiteerstellen1", "&Webseite erstellen", "Ctrl+W");
    N1 = menu_item(PopupMenu1, this, "N1", "-");
    JPGQualitt1 = menu_item(PopupMenu1, this, "JPGQualitt1", "JPG-Qualität");
    N2 = menu_item(PopupMenu1, this, "N2", "-");
    Hilfe1 = menu_item(PopupMenu1, this, "Hilfe1", "&Hilfe", "F1");
    Info1 = menu_item(PopupMenu1, this, "Info1", "Inf&o...");
    SetPopupMenu(PopupMenu1);
    SetAutoSize(true);

    // Events, wired after the design-time values as the form loader does.
    BitBtn1->OnClick = [this](TObject* s) { BitBtn1Click(s); };
    BitBtn2->OnClick = [this](TObject* s) { BitBtn2Click(s); };
    BitBtn3->OnClick = [this](TObject* s) { BitBtn3Click(s); };
    // The work of both dialogs is done in these handlers, while the dialog is closing, and not
    // after Execute returns.
    OpenPictureDialog1->OnCanClose = [this](TObject* s, bool& c) { OpenPictureDialog1CanClose(s, c); };
    SaveDialog1->OnCanClose = [this](TObject* s, bool& c) { SaveDialog1CanClose(s, c); };
    SpinEdit1->OnChange = [this](TObject* s) { SpinEdit1Change(s); };
    SpinEdit2->OnChange = [this](TObject* s) { SpinEdit1Change(s); };
    CheckBox2->OnClick = [this](TObject* s) { CheckBox2Click(s); };
    CheckBox3->OnClick = [this](TObject* s) { CheckBox3Click(s); };
    Image1->OnMouseMove = [this](TObject* s, TShiftState sh, int x, int y) { Image1MouseMove(s, sh, x, y); };
    Image2->OnMouseMove = [this](TObject* s, TShiftState sh, int x, int y) { Image2MouseMove(s, sh, x, y); };
    Image3->OnClick = [this](TObject* s) { Image3Click(s); };
    Webseiteerstellen1->OnClick = [this](TObject* s) { Webseiteerstellen1Click(s); };
    JPGQualitt1->OnClick = [this](TObject* s) { JPGQualitt1Click(s); };
    Hilfe1->OnClick = [this](TObject* s) { Hilfe1Click(s); };
    Info1->OnClick = [this](TObject* s) { Image3Click(s); };
    OnCreate = [this](TObject* s) { FormCreate(s); };
    OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); };
    OnResize = [this](TObject* s) { FormResize(s); };
}

TFResize::~TFResize() {
    if (FResize == this) FResize = nullptr;
}

// ---- loading and fitting -----------------------------------------------------------------
void TFResize::OpenPicture(const String& path) {
    // Kept even when loading fails below; Webseiteerstellen1Click starts the folder tree from this
    // path.
    LastPicturePath = path;
    HourGlass wait;
    Image2->Hide();
    LoadAndFit(path);
}

// Reports by setting LoadFailed and returns normally, so a caller has to look at the flag. An
// empty path passes without a message.
void TFResize::CheckPictureFile(const String& path) {
    ShortcutIconPath.clear();
    ShortcutIconIndex = 0;
    // Shortcut files are not followed: a kind the fitter does not read.
    if (EndsWithNoCase(path, ".LNK")) {
        ErrorBox(UnsupportedText(path, true));
        LoadFailed = true;
    }
}

// Loads the file into Image2, asks Fit for the layout and applies it to Image1, the groups and the
// scroll bars. An empty path ends early with FitMode 0, while a bad size, a missing program or an
// empty picture throws. SpinEdit1Change swallows those exceptions and ConvertOne counts them as
// failures.
void TFResize::LoadAndFit(String path) {
    ShortcutIconPath.clear();
    ShortcutIconIndex = 0;
    HourGlass wait;
    // The destructor repaints both groups also after the early return or an exception. Being
    // declared after the hourglass, it runs before the old cursor comes back.
    struct RepaintAtEnd {
        TFResize* form;
        ~RepaintAtEnd() {
            form->Image->Repaint();
            form->Setup->Repaint();
        }
    } repaint{this};

    if (EndsWithNoCase(path, ".LNK")) {
        ErrorBox(UnsupportedText(path, true));
        // With the path emptied, CheckPictureFile does not show the same message a second time,
        // and the function leaves at the empty test.
        path.clear();
        FitMode = 0;
        LoadFailed = true;
    }
    CheckPictureFile(path);
    if (path.empty()) {
        FitMode = 0;
        return;
    }

    const int maxW = SpinEdit1->Value(), maxH = SpinEdit2->Value();
    if (maxW < 1 || maxH < 1) throw EInvalidGraphic(kSizeMissing);
    const bool program = EndsWithNoCase(path, ".EXE");
    const bool squareIcon = program || EndsWithNoCase(path, ".ICO");
    // Used twice for a JPEG: with the size from the header, then with that of the loaded picture.
    // Both calls read the group sizes before the layout below changes them.
    auto fit_input = [&](int W0, int H0) {
        FitInput in;
        in.W0 = W0;
        in.H0 = H0;
        in.maxW = maxW;
        in.maxH = maxH;
        in.widthOn = CheckBox2->Checked();
        in.heightOn = CheckBox3->Checked();
        in.squareIcon = squareIcon;
        in.screenW = Screen->Width();
        in.screenH = Screen->Height();
        in.groupW = Image->Width();
        in.groupH = Image->Height();
        in.setupW = Setup->Width();
        return in;
    };
    int headerW = 0, headerH = 0;
    // A JPEG whose header gives no usable size is not refused here: the condition fails and the
    // general LoadFromFile below gets the file.
    if (!program && (EndsWithNoCase(path, ".JPG") || EndsWithNoCase(path, ".JPEG")) &&
        ReadJpegSize(path, headerW, headerH) && headerW > 0 && headerH > 0) {
        // The fitted size is known from the header: the decoder may work at a
        // reduced scale that the picture still shrinks from.
        const FitResult planned = Fit(fit_input(headerW, headerH));
        TJPEGImage jpeg;
        jpeg.SetTargetSize(planned.W, planned.H);
        jpeg.LoadFromFile(path);
        Image2->Picture()->SetGraphic(&jpeg);
    } else if (!program) {
        Image2->Picture()->LoadFromFile(path);
    } else {
        if (ShortcutIconPath.empty()) ShortcutIconPath = path;
        if (!FileExists(path)) throw EInvalidGraphic("Die Datei \"" + path + "\" wurde nicht gefunden.");
        HICON handle = ExtractIconA(GetModuleHandle(nullptr), ShortcutIconPath.c_str(),
                                    static_cast<UINT>(ShortcutIconIndex));
        if (!handle) throw EInvalidGraphic("Das Symbol der Programmdatei kann nicht gelesen werden.");
        TIcon icon;
        icon.SetHandle(handle);
        Image2->Picture()->SetGraphic(&icon);
    }
    PictureShown = true;
    const int W0 = Image2->Picture()->Width(), H0 = Image2->Picture()->Height();
    if (W0 < 1 || H0 < 1) throw EInvalidGraphic("Das Bild ist leer.");

    const FitInput in = fit_input(W0, H0);
    const FitResult r = Fit(in);
    FitMode = r.mode;

    if (in.squareIcon) {
        // The icon on a white W0 x W0 square, which Image2 then holds.
        auto* icon = dynamic_cast<TIcon*>(Image2->Picture()->Graphic());
        HICON handle = icon ? icon->Handle() : nullptr;
        // A TImage with no graphic makes a bitmap of its own size once its Canvas is asked for. So
        // the old picture goes first, then the size is set, and only then is the canvas used; a 32
        // by 32 icon gets a white 32 by 32 square.
        Image1->Picture()->Assign(nullptr);
        Image1->SetWidth(W0);
        Image1->SetHeight(W0);
        TCanvas* canvas = Image1->Canvas();
        canvas->Brush()->SetColor(clWhite);
        canvas->FillRect(Rect(0, 0, W0, W0));
        if (handle) DrawIcon(canvas->Handle(), 0, 0, handle);
        Image2->Picture()->Assign(Image1->Picture());
    } else {
        Image1->Picture()->Assign(Image2->Picture());
    }
    if (r.limited) InfoBox(ScreenLimitText(path));

    Image->SetBounds(Image->Left(), Image->Top(), r.groupW, r.groupH);
    if (r.setupLeftSet) Setup->SetLeft(r.setupLeft);
    if (r.setupHSet) Setup->SetHeight(r.setupH);
    Image1->SetBounds(r.imageLeft, r.imageTop, r.W, r.H);

    // Set only once the loading and layout above have worked. SpinEdit1Change reloads from this
    // name, so a file that failed leaves the earlier name in place for the next refit.
    OpenPictureDialog1->SetFileName(path);
    SetCaption(ExtractFileName(path) + " - Quillet");
    HorzScrollBar()->SetEnabled(r.hScroll);
    VertScrollBar()->SetEnabled(r.vScroll);
    BitBtn2->SetEnabled(true);
    Image->SetCaption(GroupCaption(Image2->Picture()->Width(), Image2->Picture()->Height(), r.W, r.H, DropIndex,
                                   DropCount));
}

void TFResize::BitBtn1Click(TObject*) {
    // The dialog's file name doubles as the name of the current picture, and choosing a file
    // replaces it. The copy lets OpenPictureDialog1CanClose put it back until the new file has
    // loaded.
    previous_file_ = OpenPictureDialog1->FileName();
    OpenPictureDialog1->Execute();
}

void TFResize::OpenPictureDialog1CanClose(TObject*, bool& CanClose) {
    CanClose = true;
    const String chosen = OpenPictureDialog1->FileName();
    if (chosen.empty()) return;
    // The current picture changes only when the chosen file fits.
    OpenPictureDialog1->SetFileName(previous_file_);
    // A picture opened on its own counts as 1 of 1 in the group's caption. SavePicture comes
    // through here too, so WMDropFiles has to set both numbers again for each file.
    DropIndex = 1;
    DropCount = 1;
    OpenPicture(chosen);
}

// Lays out the window for the current limits without needing a picture, then loads the current
// file again to fit it. Both size fields and both check boxes end up here.
void TFResize::SpinEdit1Change(TObject*) {
    try {
        // A field without a number is no size: the window stays as it is
        // until the field holds one again (or gets its last one back on
        // leaving it).
        if (!holds_number(SpinEdit1) || !holds_number(SpinEdit2)) return;
        const int wl = WidthLimit(Screen->Width()), hl = HeightLimit(Screen->Height());
        if (SpinEdit1->Value() > wl) SpinEdit1->SetValue(wl);
        if (SpinEdit2->Value() > hl) SpinEdit2->SetValue(hl);
        // Below 1 pixel is the least size.
        if (SpinEdit1->Value() < 1) SpinEdit1->SetValue(1);
        if (SpinEdit2->Value() < 1) SpinEdit2->SetValue(1);
        const int maxW = SpinEdit1->Value(), maxH = SpinEdit2->Value();
        if (CheckBox2->Checked()) {
            // The group is 20 wider than the picture but at least 240: a limit of 300 gives 320
            // and puts Setup at 324, while 100 leaves 240 and 244. The height below follows the
            // same rule with 25 and 245.
            Image->SetWidth(std::max(240, maxW + 20));
            Setup->SetLeft(Image->Width() + 4);
            Image1->SetWidth(maxW);
        } else {
            Image->SetWidth(240);
            Setup->SetLeft(244);
            Image1->SetWidth(220);
        }
        if (CheckBox3->Checked()) {
            Image->SetHeight(std::max(245, maxH + 25));
            Setup->SetHeight(Image->Height());
            Image1->SetHeight(maxH);
        } else {
            Image->SetHeight(245);
            Setup->SetHeight(245);
            Image1->SetHeight(220);
        }
        if (Image2->Visible()) CentreStartPicture();
        if (CheckBox2->Checked() || CheckBox3->Checked()) LoadAndFit(OpenPictureDialog1->FileName());
    } catch (...) {
        // Every failure here is ignored.
    }
}

void TFResize::CheckBox2Click(TObject*) {
    // At least one limit must stay on, so switching off the last one is undone. While ReadSettings
    // runs the rule is suspended, and a stored pair is taken over as it is.
    if (!reading_settings_ && !CheckBox2->Checked() && !CheckBox3->Checked()) {
        CheckBox2->SetChecked(true);  // runs this handler again, which refits
        return;
    }
    SpinEdit1Change(CheckBox2);
}

void TFResize::CheckBox3Click(TObject*) {
    if (!reading_settings_ && !CheckBox2->Checked() && !CheckBox3->Checked()) {
        CheckBox3->SetChecked(true);
        return;
    }
    SpinEdit1Change(CheckBox3);
}

void TFResize::Image1MouseMove(TObject*, TShiftState, int, int) { Image1->SetHint(OpenPictureDialog1->FileName()); }

void TFResize::FormResize(TObject*) {
    // A window 400 wide at left 1700 on a 1920 screen moves to 1520, so its right edge meets the
    // screen's.
    if (Left() + Width() > Screen->Width()) SetLeft(Screen->Width() - Width());
    if (Top() + Height() > Screen->Height()) SetTop(Screen->Height() - Height());
}

void TFResize::CentreStartPicture() {
    // Dividing by 2.0L keeps a half pixel for RoundEven to settle. A picture of 200 by 205 in a
    // group of 240 by 245 gets left 20 and top 25, the top having 5 added.
    Image2->SetLeft(static_cast<int>(RoundEven((Image->Width() - Image2->Width()) / 2.0L)));
    Image2->SetTop(static_cast<int>(RoundEven((Image->Height() - Image2->Height()) / 2.0L)) + 5);
}

// ---- saving, drops and batches ----------------------------------------------------------------
void TFResize::BitBtn2Click(TObject*) {
    // The fitted size follows the fields: with one of them empty there is none.
    if (!holds_number(SpinEdit1) || !holds_number(SpinEdit2)) {
        ErrorBox(kSizeMissing);
        return;
    }
    SaveDialog1->SetFileName(ProposedName(OpenPictureDialog1->FileName(), Image1->Width(), Image1->Height(),
                                          Image2->Picture()->Width(), Image2->Picture()->Height()));
    SaveDialog1->Execute();
}

// Returns true after telling the user that the target is on a CD-ROM drive; the callers then save
// nothing. A bare file name has no folder part, so the current folder is tested instead.
bool TFResize::RefuseCdRom(const String& target) {
    String folder = ExtractFilePath(target);
    if (folder.empty()) folder = GetCurrentDir();
    if (GetDriveTypeA(folder.c_str()) != DRIVE_CDROM) return false;
    ErrorBox("Sie können nicht auf ein CD-ROM Laufwerk schreiben!");
    return true;
}

void TFResize::SaveDialog1CanClose(TObject*, bool& CanClose) {
    CanClose = true;
    const String name = SaveDialog1->FileName();
    if (RefuseCdRom(name)) return;
    SavePicture(name, false);
}

// While the window is visible the field in the JPGQ window counts, even before it is stored. A
// command-line batch runs before the window is shown, so it gets the registry value. With no value
// or a registry error the result is 40, the default WriteSettings uses too.
int TFResize::SaveQuality() const {
    if (Visible() && JPGQ) return clamp_quality(JPGQ->SpinEdit1->Value());
    try {
        TRegistry reg;
        if (reg.OpenKey(kSettingsKey, true) && reg.ValueExists("JPG-Quality"))
            return clamp_quality(reg.ReadInteger("JPG-Quality"));
    } catch (const Exception&) {
    }
    return 40;
}

// Writes the shown picture at its fitted size and then makes the written file the current picture.
// Returns false for an empty name or a declined overwrite, while drawing and writing errors leave
// as exceptions. With automatic set, an existing file is replaced without asking.
bool TFResize::SavePicture(String name, bool automatic) {
    HourGlass wait;
    // Cleared first and set only after the file is written, so that ConvertOne can tell a failed
    // write from a failure while the saved file is being opened again.
    last_save_written_ = false;
    if (name.empty()) return false;
    name = CompleteExtension(name, SaveDialog1->FilterIndex());
    if (!automatic && FileExists(name) &&
        !AskYesNo("Die Datei \"" + name + "\" existiert schon!\r\rSoll die Datei überschrieben werden?"))
        return false;
    const int W = Image1->Width(), H = Image1->Height();
    TBitmap bitmap(W, H);
    if (const TGraphic* g = Image1->Picture()->Graphic()) bitmap.Canvas()->StretchDraw(Rect(0, 0, W, H), g);
    // The dialog's filter and not the name decides the format: 1 writes a JPEG, any other index a
    // bitmap. CompleteExtension was given the same index.
    if (SaveDialog1->FilterIndex() == 1) {
        TJPEGImage jpeg;
        jpeg.Assign(&bitmap);
        jpeg.SetCompressionQuality(SaveQuality());
        jpeg.Compress();
        jpeg.SaveToFile(name);
    } else {
        bitmap.SaveToFile(name);
    }
    last_save_written_ = true;
    // Show the saved file.
    previous_file_ = OpenPictureDialog1->FileName();
    OpenPictureDialog1->SetFileName(name);
    bool can_close = true;
    // Called directly, without the dialog, to load the file just written. The copy then becomes
    // the source: after an 800 by 600 picture is saved at 220 by 165, Image2 holds 220 by 165.
    OpenPictureDialog1CanClose(OpenPictureDialog1, can_close);
    Image1->SetHint(name);
    return true;
}

// Handles one file of a drop or batch and returns true when it counts as converted; without
// automatic saving it is enough that the picture was fitted. With single set an unsupported kind
// is reported in a box, in a longer run it is only counted.
bool TFResize::ConvertOne(const String& name, bool single) {
    if (!SupportedDropFile(name)) {
        if (single) ErrorBox(UnsupportedText(name, false));
        return false;
    }
    // Loading sets this flag but does not clear it, so without this a failure of an earlier file
    // could count against this one.
    LoadFailed = false;
    try {
        OpenPicture(name);
    } catch (const std::exception&) {
        return false;
    }
    if (LoadFailed || FitMode == 0) {
        LoadFailed = false;
        if (!PictureShown) Image2->Show();
        return false;
    }
    Image1->Picture()->Assign(Image2->Picture());
    Image1->SetHint(name);
    if (!CheckBox1->Checked()) return true;
    const String target = AutomaticName(name, Image1->Width(), Image1->Height());
    // Automatic copies are JPEGs whatever filter was last used in the save dialog. The index stays
    // at 1 for the next manual save as well.
    SaveDialog1->SetFilterIndex(1);
    if (RefuseCdRom(target)) return false;
    try {
        return SavePicture(target, true);
    } catch (const std::exception&) {
        // An error after the writing still counts as converted, because the copy has been written
        // by then.
        return last_save_written_;
    }
}

void TFResize::WMDropFiles(TWMDropFiles& Message) {
    Application->BringToFront();
    BringToFront();
    Image2->Hide();
    Repaint();
    HDROP drop = Message.Drop;
    const UINT total = DragQueryFileA(drop, 0xFFFFFFFFu, nullptr, 0);
    // Without automatic saving just the first file is taken, since the window holds one picture;
    // an empty drop gives 0.
    const UINT T = CheckBox1->Checked() ? total : std::min<UINT>(1, total);
    int converted = 0, failed = 0;
    // The folders of the files are walked to once for the whole drop; each
    // file is read and its copy written in the folder its path names as its
    // turn begins.
    win32::HeldFolders held;
    for (UINT i = 0; i < T; ++i) {
        // With no buffer the call returns the length of the name without its closing zero. The
        // buffer adds 16 characters, so a name of 20 gets 36.
        const UINT length = DragQueryFileA(drop, i, nullptr, 0);
        std::string buffer(length + 15 + 1, '\0');
        DragQueryFileA(drop, i, buffer.data(), static_cast<UINT>(buffer.size()));
        const String name(buffer.c_str());
        // Set for each file, because saving the one before put both back to 1. The second of five
        // files gets 2 and 5.
        DropIndex = static_cast<int>(i) + 1;
        DropCount = static_cast<int>(T);
        const win32::WalkScope scope(held);
        if (ConvertOne(name, T == 1))
            ++converted;
        else
            ++failed;
    }
    DragFinish(drop);
    Message.Result = 0;
    if (CheckBox1->Checked()) {
        Application->BringToFront();
        InfoBox(SummaryText(converted, static_cast<int>(T), failed));
    }
}

namespace {
// Stays 0 unless a batch with automatic saving had a failure: one bad file among three makes it 1.
// RunQuillet returns it as the exit status.
int batch_exit_status = 0;
}  // namespace

int BatchExitStatus() { return batch_exit_status; }

// Converts the files named on the command line, called from FormCreate before the window is shown.
// With automatic saving it reports, sets the exit status and ends the program; otherwise it shows
// the window so that the user can go on.
void TFResize::RunBatch() {
    std::vector<String> params;
    for (int i = 1; i <= ParamCount(); ++i) params.push_back(ParamStr(i));
    const std::vector<String> names = JoinArguments(params, [](const String& s) { return FileExists(s); });
    const int T = static_cast<int>(names.size());
    int converted = 0, failed = 0;
    {
        // The folders of the files are walked to once for the whole batch;
        // each file is read and its copy written in the folder its path
        // names as its turn begins.
        win32::HeldFolders held;
        for (const String& name : names) {
            const win32::WalkScope scope(held);
            if (ConvertOne(name, false))
                ++converted;
            else
                ++failed;
        }
    }
    if (CheckBox1->Checked()) {
        Application->BringToFront();
        InfoBox(SummaryText(converted, T, failed));
        batch_exit_status = failed > 0 ? 1 : 0;
        Application->Terminate();
    } else {
        Show();
    }
}

// ---- start-up, settings, small commands ---------------------------------------------------------
void TFResize::ReadVersionInfo() {
    const String program = win32::program_path();
    // These built-in values remain wherever the version block is missing, cannot be read or has an
    // empty entry.
    String product = kProductName, file_version = kFileVersion;
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeA(program.c_str(), &handle);
    if (size) {
        std::vector<char> data(size);
        if (GetFileVersionInfoA(program.c_str(), handle, size, data.data())) {
            void* p = nullptr;
            UINT len = 0;
            if (VerQueryValueA(data.data(), "\\VarFileInfo\\Translation", &p, &len) && p && len >= 4) {
                // The translation entry starts with two words, language and code page, that name
                // the string table. Words 0x0407 and 0x04E4 lead to the table 040704E4. Copying
                // them avoids an unaligned read from the block.
                WORD words[2];
                std::memcpy(words, p, sizeof words);
                String* targets[] = {&product, &file_version};
                const char* keys[] = {"ProductName", "FileVersion"};
                for (int k = 0; k < 2; ++k) {
                    char sub[96];
                    std::snprintf(sub, sizeof sub, "\\StringFileInfo\\%04X%04X\\%s", words[0], words[1], keys[k]);
                    if (!VerQueryValueA(data.data(), sub, &p, &len) || !p) break;
                    const char* text = static_cast<const char*>(p);
                    const String value(text, strnlen(text, len));
                    if (!value.empty()) *targets[k] = value;
                }
            }
        }
    }
    VersionText = quillet::VersionText(product, file_version);
    ShortDateFormat = "dd.mm.yyyy";
    ShortTimeFormat = "hh:mm";
    const std::int64_t age = FileAge(program);
    ProgramDateText = age >= 0 ? FormatDateTime("dd.mm.yyyy hh:mm", FileDateToDateTime(age)) : String();
}

// Writes a desktop entry and uses only the target, the file name and the hidden flag; the three
// unnamed texts are ignored. When writing throws, the result is false and UpdateSendTo leaves the
// type cache alone.
bool TFResize::CreateShellLink(const String& target, const String&, const String&, const String&,
                               const String& linkFile, bool hidden) {
    try {
        TextFile f;
        AssignFile(f, linkFile);
        Rewrite(f);
        Write(f, DesktopEntryText(target, hidden));
        CloseFile(f);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

namespace {
// A folder's cache of the types its entries open ("mimeinfo.cache", made
// by update-desktop-database) that still names `entry` is made again from
// the entries, so that it no longer names the types the entry gave up.
void RefreshTypeCache(const String& folder, const String& entry) {
    std::string text;
    if (!win32::read_regular_file(folder + "/mimeinfo.cache", text)) return;
    // The sign before and the semicolon after keep a longer name from matching:
    // "=quillet-sendto.desktop;" counts, while "=my-quillet-sendto.desktop;" does not.
    if (text.find("=" + entry + ";") == std::string::npos && text.find(";" + entry + ";") == std::string::npos)
        return;
    // The tool's own output is not the user's business; a missing tool leaves the cache.
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    std::string tool = "update-desktop-database", where = folder;
    char* argv[] = {tool.data(), where.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], &quiet, nullptr, argv, environ) == 0) {
        int status = 0;
        // Waits for the tool to end so that no finished child is left behind; a signal during the
        // wait just starts it again.
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    posix_spawn_file_actions_destroy(&quiet);
}
}  // namespace

// Keeps a desktop entry for this program in the user's applications folder up to date. It gives up
// quietly when the program is not on a fixed drive or the folder cannot be made. FormCreate
// catches the standard exceptions, so the start goes on.
void TFResize::UpdateSendTo() {
    // Only an absolute XDG_DATA_HOME counts: a relative one would make the
    // folder inside whichever folder the program was started in.
    const char* data_home = std::getenv("XDG_DATA_HOME");
    String folder = data_home && data_home[0] == '/' ? String(data_home) : HomeFolder() + ".local/share";
    folder = IncludeTrailingPathDelimiter(folder) + "applications";
    const String program = win32::program_path();
    if (GetDriveTypeA(program.c_str()) != DRIVE_FIXED) return;
    // A new user has no such folder yet: it is made as the user makes folders (the umask).
    if (!DirectoryExists(folder) && !ForceDirectories(folder)) return;
    // Its own id, so the installed menu entry "quillet.desktop" is not shadowed.
    const String link = folder + "/quillet-sendto.desktop";
    // Where the installed menu entry shows Quillet, this one stays out of
    // the menus: one Quillet shows there.
    const char* data_dirs = std::getenv("XDG_DATA_DIRS");
    const bool hidden = InstalledMenuEntry(data_dirs ? data_dirs : "");
    // Assumes a rewrite until the entry on disk proves right: same program, no picture types and
    // the same hidden state. A missing or unreadable file is therefore written too, and a matching
    // one is left alone.
    bool write = true;
    std::string text;
    // An entry of an earlier version registered picture types: it is
    // rewritten without them.
    if (FileExists(link) && win32::read_regular_file(link, text) && Trim(DesktopEntryProgram(text)) == Trim(program) &&
        !DesktopEntryNamesTypes(text) && DesktopEntryHidden(text) == hidden)
        write = false;
    if (write && CreateShellLink(program, "", "Direktaufruf von Quillet", program, link, hidden))
        RefreshTypeCache(folder, "quillet-sendto.desktop");
}

// A read that throws ends the reading and leaves the remaining controls as they were. Sizes of 0
// or less are skipped, so the constructor's 220 stays.
void TFResize::ReadSettings(TRegistry& reg) {
    reading_settings_ = true;
    // Clears the flag also when a read throws; left set, it would let the user switch off both
    // limits.
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{reading_settings_};
    int v = reg.ReadInteger("MaxWidth");
    if (v > 0) SpinEdit1->SetValue(v);
    v = reg.ReadInteger("MaxHeight");
    if (v > 0) SpinEdit2->SetValue(v);
    // Only the text that differs from the constructor's default is tested: height starts off,
    // width and automatic saving start on. Any other text leaves the box alone.
    if (reg.ReadString("HeightOn") == "True") CheckBox3->SetChecked(true);
    if (reg.ReadString("WidthOn") == "False") CheckBox2->SetChecked(false);
    if (reg.ReadString("AutoSaveOn") == "False") CheckBox1->SetChecked(false);
}

// Runs the start in an order the later steps rely on: version texts, then settings, then the batch
// or the start picture. A batch therefore already works with the stored limits.
void TFResize::FormCreate(TObject*) {
    ReadVersionInfo();
    Version->SetCaption(VersionText);
    Version->Repaint();
    const int extent = Version->TextExtent();
    // Puts the lower end of the turned text at 237: an extent of 60 gives a top of 177. Image3
    // gets the same top and height, as it takes the clicks that open the information box.
    Version->SetTop(237 - extent);
    Image3->SetTop(Version->Top());
    Image3->SetHeight(extent);

    try {
        UpdateSendTo();
    } catch (const std::exception&) {
    }

    TRegistry reg;
    String stored;
    bool open = false;
    try {
        open = reg.OpenKey(kSettingsKey, true);
        // The greeted version is read on its own: a user who only ever runs
        // batches never stores the sizes, and must not be greeted each time.
        if (open) stored = reg.ReadString("Version");
    } catch (const std::exception&) {
    }
    try {
        if (open) ReadSettings(reg);
    } catch (const std::exception&) {
        // The first read that fails ends the reading.
    }
    // Also true at a first start or when the registry could not be read, as stored is empty then.
    // Storing the version after the greeting keeps the next start quiet.
    if (stored != VersionText) {
        InfoBox(WelcomeText(VersionText));
        try {
            if (open) reg.WriteString("Version", VersionText);
        } catch (const std::exception&) {
        }
    }
    reg.CloseKey();

    if (!ParamStr(1).empty()) {
        RunBatch();
    } else {
        try {
            TBitmap start;
            start.LoadFromResourceName(GetModuleHandle(nullptr), "INFOPIC");
            Image2->Picture()->SetGraphic(&start);
        } catch (const std::exception&) {
            Image2->Picture()->SetGraphic(Application->Icon());
        }
        PictureShown = true;
        CentreStartPicture();
        Show();
    }
    SetAcceptFiles(true);
    Constraints()->SetMaxHeight(Screen->Height());
    Constraints()->SetMaxWidth(Screen->Width());
}

// Stores the values under the names that ReadSettings and SaveQuality read, with the boxes as the
// words True and False. The greeted version is left to FormCreate.
void TFResize::WriteSettings() {
    TRegistry reg;
    reg.OpenKey(kSettingsKey, true);
    reg.WriteInteger("MaxWidth", SpinEdit1->Value());
    reg.WriteInteger("MaxHeight", SpinEdit2->Value());
    reg.WriteString("WidthOn", CheckBox2->Checked() ? "True" : "False");
    reg.WriteString("HeightOn", CheckBox3->Checked() ? "True" : "False");
    reg.WriteString("AutoSaveOn", CheckBox1->Checked() ? "True" : "False");
    // Webbuilder is handed the same open key, so this must come before CloseKey.
    if (Webbuilder) Webbuilder->WriteSettings(reg);
    reg.WriteInteger("JPG-Quality", JPGQ ? JPGQ->SpinEdit1->Value() : 40);
    reg.CloseKey();
}

void TFResize::FormClose(TObject*, TCloseAction&) { WriteSettings(); }

void TFResize::Image3Click(TObject*) { InfoBox(InfoText(VersionText, ProgramDateText)); }

void TFResize::Image2MouseMove(TObject*, TShiftState, int, int) { Image2->SetHint(StartPictureHint(VersionText)); }

void TFResize::Hilfe1Click(TObject*) { Application->HelpJump("hlp_index"); }

void TFResize::BitBtn3Click(TObject*) { Close(); }

void TFResize::JPGQualitt1Click(TObject*) {
    if (!JPGQ) return;
    // Escape leaves the quality as it was.
    const int before = JPGQ->SpinEdit1->Value();
    // SaveQuality and WriteSettings read this field directly, so a change counts from the next
    // save on, and putting the old number back is all that cancelling needs.
    if (JPGQ->ShowModal() != mrOk) JPGQ->SpinEdit1->SetValue(before);
}

void TFResize::Webseiteerstellen1Click(TObject*) {
    if (!Webbuilder) return;
    // An empty folder means that no picture was opened yet or that its name had no folder part.
    // The tree then keeps its directory or, when it has none, gets the home folder.
    String folder = ExtractFilePath(LastPicturePath);
    if (!folder.empty()) {
        folder = ExistingFolder(folder);
        if (!folder.empty()) Webbuilder->RzDirectoryTree1->SetDirectory(folder);
    }
    if (Webbuilder->RzDirectoryTree1->Directory().empty()) Webbuilder->RzDirectoryTree1->SetDirectory(HomeFolder());
    // Folders made or removed since the last time show, the list's marked.
    Webbuilder->RzDirectoryTree1->Rescan();
    Webbuilder->FillPictureList();
    Webbuilder->ShowModal();
}

}  // namespace quillet
