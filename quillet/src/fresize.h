// The main window: loads one picture, fits it to a maximum width or height,
// previews it and saves it by hand, on drops and as a command-line batch.
#pragma once

#include "vcl/vcl.h"

namespace quillet {

using vcl::String;
using vcl::TObject;

extern const char* const kSettingsKey;  // "\Software\Dovrel\Quillet"

class TFResize : public vcl::TForm {
public:
    explicit TFResize(vcl::TComponent* owner);
    ~TFResize() override;

    // Controls.
    vcl::TGroupBox* Image;
    vcl::TImage* Image1;
    vcl::TImage* Image2;
    vcl::TGroupBox* Setup;
    vcl::TCheckBox* CheckBox2;
    vcl::TSpinEdit* SpinEdit1;
    vcl::TCheckBox* CheckBox3;
    vcl::TSpinEdit* SpinEdit2;
    vcl::TBevel* Bevel1;
    vcl::TLabel* Label1;
    vcl::TCheckBox* CheckBox1;
    vcl::TBevel* Bevel2;
    vcl::TBitBtn* BitBtn1;
    vcl::TBitBtn* BitBtn2;
    vcl::TBitBtn* BitBtn3;
    vcl::TCDKRotate3DLabel* Version;
    vcl::TImage* Image3;
    vcl::TOpenPictureDialog* OpenPictureDialog1;
    vcl::TSaveDialog* SaveDialog1;
    vcl::Tmbhint* mbhint1;
    vcl::TPopupMenu* PopupMenu1;
    vcl::TMenuItem* Webseiteerstellen1;
    vcl::TMenuItem* N1;
    vcl::TMenuItem* JPGQualitt1;
    vcl::TMenuItem* N2;
    vcl::TMenuItem* Hilfe1;
    vcl::TMenuItem* Info1;

    // State kept between operations.
    int FitMode = 0;
    bool LoadFailed = false;
    bool PictureShown = false;
    int DropIndex = 1, DropCount = 1;
    String LastPicturePath;
    String ShortcutIconPath;
    int ShortcutIconIndex = 0;
    String VersionText;
    String ProgramDateText;

    // Loading and fitting.
    void OpenPicture(const String& path);
    void LoadAndFit(String path);
    void CheckPictureFile(const String& path);
    void BitBtn1Click(TObject* Sender);
    void OpenPictureDialog1CanClose(TObject* Sender, bool& CanClose);
    void SpinEdit1Change(TObject* Sender);
    void CheckBox2Click(TObject* Sender);
    void CheckBox3Click(TObject* Sender);
    void Image1MouseMove(TObject* Sender, vcl::TShiftState Shift, int X, int Y);
    void FormResize(TObject* Sender);

    // Saving, drops and batches.
    void BitBtn2Click(TObject* Sender);
    void SaveDialog1CanClose(TObject* Sender, bool& CanClose);
    // True when the file was written.
    bool SavePicture(String name, bool automatic);
    void WMDropFiles(vcl::TWMDropFiles& Message) override;
    void RunBatch();
    // One dropped or named file: load, fit and (automatic saving on) save.
    // True when it counts as converted.
    bool ConvertOne(const String& name, bool single);
    // The quality a save uses now.
    int SaveQuality() const;
    // The CD-ROM test: true (after the message) when the target is refused.
    bool RefuseCdRom(const String& target);

    // Start-up, settings and small commands.
    void FormCreate(TObject* Sender);
    void ReadVersionInfo();
    void UpdateSendTo();
    void FormClose(TObject* Sender, vcl::TCloseAction& Action);
    void WriteSettings();
    void Image3Click(TObject* Sender);
    void Image2MouseMove(TObject* Sender, vcl::TShiftState Shift, int X, int Y);
    void Hilfe1Click(TObject* Sender);
    void BitBtn3Click(TObject* Sender);
    void JPGQualitt1Click(TObject* Sender);
    void Webseiteerstellen1Click(TObject* Sender);
    // Writes the desktop entry that stands for the send-to shortcut.
    bool CreateShellLink(const String& target, const String& arguments, const String& description,
                         const String& iconPath, const String& linkFile, bool hidden = false);

private:
    void ReadSettings(vcl::TRegistry& reg);  // the sizes and switches, up to the first missing value
    void CentreStartPicture();
    String previous_file_;
    bool reading_settings_ = false;
    bool last_save_written_ = false;
};

extern TFResize* FResize;

// The program's exit status after a batch that ended it: 0 when every file
// was converted, 1 when any failed.
int BatchExitStatus();

}  // namespace quillet
