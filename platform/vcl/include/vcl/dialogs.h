// File and colour dialogs, message boxes.
//
// Dialogs go through win32's common dialog service (testkit scripts it);
// boxes through win32's prompt service (testkit scripts it). The text of a
// box reaches the prompt service as given ("\r" line breaks kept); the
// built-in box shows "\r" as a line break and German button captions.
#pragma once

#include "vcl/classes.h"
#include "vcl/graphics.h"

namespace vcl {

using TCanCloseEvent = std::function<void(TObject* Sender, bool& CanClose)>;

using TOpenOptions = unsigned;
constexpr TOpenOptions ofReadOnly = 1, ofOverwritePrompt = 2, ofHideReadOnly = 4, ofNoChangeDir = 8,
                       ofAllowMultiSelect = 0x200, ofPathMustExist = 0x800, ofFileMustExist = 0x1000,
                       ofEnableSizing = 0x80000;

// Filter: "Text|*.a;*.b|Other|*.c"; FilterIndex counts from 1.
class TOpenDialog : public TComponent {
public:
    explicit TOpenDialog(TComponent* owner);
    String Filter() const { return filter_; }
    void SetFilter(const String& f) { filter_ = f; }
    int FilterIndex() const { return filter_index_; }
    void SetFilterIndex(int i) { filter_index_ = i; }
    String FileName() const { return file_name_; }
    void SetFileName(const String& f) { file_name_ = f; }
    String InitialDir() const { return initial_dir_; }
    void SetInitialDir(const String& d) { initial_dir_ = d; }
    String Title() const { return title_; }
    void SetTitle(const String& t) { title_ = t; }
    String DefaultExt() const { return default_ext_; }
    void SetDefaultExt(const String& e) { default_ext_ = e; }
    // The topic F1 in the dialog opens in the application's help; none when empty.
    String HelpKeyword() const { return help_keyword_; }
    void SetHelpKeyword(const String& topic) { help_keyword_ = topic; }
    TOpenOptions Options = ofHideReadOnly | ofEnableSizing;
    // Runs the dialog; on OK sets FileName and FilterIndex, then asks
    // OnCanClose (false shows the dialog again). True when a file was chosen.
    virtual bool Execute();
    TCanCloseEvent OnCanClose;
    TNotifyEvent OnShow;
    TNotifyEvent OnClose;

protected:
    bool run(bool save);
    String filter_, file_name_, initial_dir_, title_, default_ext_, help_keyword_;
    int filter_index_ = 1;
};

class TOpenPictureDialog : public TOpenDialog {
public:
    explicit TOpenPictureDialog(TComponent* owner);
};

// Asks nothing about overwriting (the program does that itself).
class TSaveDialog : public TOpenDialog {
public:
    explicit TSaveDialog(TComponent* owner);
    bool Execute() override;
};

using TColorDialogOptions = unsigned;
constexpr TColorDialogOptions cdFullOpen = 1, cdPreventFullOpen = 2, cdShowHelp = 4, cdSolidColor = 8,
                              cdAnyColor = 16;

// Color is 0x00BBGGRR. OnShow before, OnClose after the dialog (OK or Cancel).
class TColorDialog : public TComponent {
public:
    explicit TColorDialog(TComponent* owner);
    TColor Color() const { return color_; }
    void SetColor(TColor c) { color_ = c; }
    TColorDialogOptions Options = 0;
    bool Ctl3D = true;
    bool Execute();
    TNotifyEvent OnShow;
    TNotifyEvent OnClose;

private:
    TColor color_ = clBlack;
};

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
using TMsgDlgButtons = unsigned;
constexpr TMsgDlgButtons mbYes = 1, mbNo = 2, mbOK = 4, mbCancel = 8, mbAbort = 16, mbRetry = 32,
                         mbIgnore = 64, mbAll = 128, mbHelp = 256;
constexpr TMsgDlgButtons mbYesNoCancel = mbYes | mbNo | mbCancel, mbOKCancel = mbOK | mbCancel,
                         mbAbortRetryIgnore = mbAbort | mbRetry | mbIgnore;

// Captioned with Application->BoxCaption(). Returns mrOk, mrYes, mrNo, ...
int MessageDlg(const String& message, TMsgDlgType type, TMsgDlgButtons buttons, int help_context = 0);
void ShowMessage(const String& message);  // information, OK

// The one place boxes go through: text and caption as given; flags MB_*.
int ShowBox(const String& text, const String& caption, unsigned flags);

}  // namespace vcl
