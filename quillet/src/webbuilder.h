// The gallery page builder window: folder, picture list, table, head,
// script and body settings; "&Erstellen" writes the pages.
#pragma once

#include "gallery.h"
#include "vcl/vcl.h"

namespace quillet {

using vcl::String;
using vcl::TObject;

class TWebbuilder : public vcl::TForm {
public:
    explicit TWebbuilder(vcl::TComponent* owner);
    ~TWebbuilder() override;

    vcl::TTabControl* TabControl1;
    vcl::TPanel *Panel1, *Panel2, *Panel3, *Panel4, *Panel5;
    // Dateiauswahl
    vcl::TLabel *Label1, *Label2, *Label3, *Label12;
    vcl::TRzDirectoryTree* RzDirectoryTree1;
    vcl::TListBox* ListBox1;
    vcl::TBevel* Bevel1;
    vcl::TImage* Image1;
    // Tabelle
    vcl::TLabel* Label19;
    vcl::TSpinEdit *SpinEdit1, *SpinEdit2, *SpinEdit3, *SpinEdit4, *SpinEdit5, *SpinEdit6;
    vcl::TRadioButton *RadioButton1, *RadioButton2;
    vcl::TEdit *Edit1, *Edit7, *Edit8;
    vcl::TBitBtn* BitBtn3;
    // HEAD, SCRIPT, BODY
    vcl::TEdit *Edit2, *Edit3, *Edit9, *Edit4, *Edit5;
    vcl::TMemo *Memo1, *Memo2, *Memo3;
    vcl::TBitBtn* BitBtn4;
    // Bottom row
    vcl::TLabel* Label16;
    vcl::TEdit* Edit6;
    vcl::TBitBtn *BitBtn1, *BitBtn2;
    vcl::TColorDialog* ColorDialog1;
    vcl::TTimer* Timer1;
    vcl::Tmbhint* mbhint1;

    int ColorTarget = 0;  // 1 Edit1 (table), 2 Edit4 (page)

    // State of one page-writing run.
    int CellsPerPage = 0, PageCount = 0, PageNumber = 0, CellCount = 0;
    bool PageOpen = false;
    int BreakLine = -1;
    String PageBaseName;

    void FillPictureList();
    void RzDirectoryTree1Change(TObject* Sender);
    // The folder's entries changed outside (or it went, came back or was
    // renamed): the list shows its pictures now, those still there as selected as before.
    void RzDirectoryTree1ContentsChange(TObject* Sender);
    void ListBox1Click(TObject* Sender);
    void Edit6Change(TObject* Sender);
    void TabControl1Change(TObject* Sender);
    void BitBtn3Click(TObject* Sender);
    void BitBtn4Click(TObject* Sender);
    void ColorDialog1Close(TObject* Sender);
    void ColorDialog1Show(TObject* Sender);
    void Timer1Timer(TObject* Sender);
    void RadioButton2Click(TObject* Sender);
    void BitBtn2Click(TObject* Sender);
    void FormHide(TObject* Sender);
    void FormCreate(TObject* Sender);
    void WriteSettings(vcl::TRegistry& reg);
    // The page writer.
    void BitBtn1Click(TObject* Sender);
    // The settings of the page writer as the window holds them.
    GallerySettings PageSettings();
    String Folder() const;  // the tree's folder, ending with '/'

private:
    void UpdateCreateButton();
    void OpenColour(vcl::TEdit* field);
};

extern TWebbuilder* Webbuilder;

}  // namespace quillet
