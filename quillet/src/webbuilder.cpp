/*
 * Builds the window that turns selected pictures of a folder into HTML gallery pages, and writes
 * those pages. A folder change refills the picture list and a click in it shows a preview; both,
 * like typing a file name, decide whether the create button is enabled. That button gathers the
 * fields into a GallerySettings, has GalleryWriter produce the pages in memory and then writes
 * them beside the pictures. The fields last between runs as registry values, so FormCreate and
 * WriteSettings must agree on names. A picked colour reaches its field through ColorTarget and a
 * short timer.
 */
#include "webbuilder.h"

#include <algorithm>

#include "common.h"
#include "fresize.h"
#include "logic.h"

namespace quillet {

using namespace vcl;

// Set by the constructor and cleared by the destructor of the same form; null before the first one
// is made.
TWebbuilder* Webbuilder = nullptr;

namespace {
// The owner frees the label, so a caller may ignore the returned pointer, as many calls below do.
TLabel* label(TComponent* owner, TWinControl* parent, const char* name, int left, int top, const char* caption) {
    auto* l = new TLabel(owner);
    l->SetName(name);
    l->SetParent(parent);
    l->SetLeft(left);
    l->SetTop(top);
    l->SetCaption(caption);
    return l;
}

// Sets the bounds before the value, so that a start value such as 600 is judged against its own
// range. By the VCL's convention equal bounds, such as the 0, 0 of SpinEdit3, mean no limit.
TSpinEdit* spin(TComponent* owner, TWinControl* parent, const char* name, int top, int min, int max, int value) {
    auto* s = make_control<TSpinEdit>(owner, parent, name, 200, top, 65, 22);
    s->SetMinValue(min);
    s->SetMaxValue(max);
    s->SetValue(value);
    return s;
}

std::vector<String> memo_lines(TMemo* memo) { return memo->Lines()->Lines(); }

// A memo is stored as one value per line with the line number appended: Web_HTML-Code1,
// Web_HTML-Code2 and so on. Reading stops at the first missing number, so with 1, 2 and 4 present
// two lines come back; without a 1 the memo ends up empty.
void read_lines(TRegistry& reg, const String& name, TMemo* memo) {
    memo->Lines()->Clear();
    for (int n = 1; reg.ValueExists(name + std::to_string(n)); ++n)
        memo->Lines()->Add(reg.ReadString(name + std::to_string(n)));
}

// Deletes the old run before writing the new one. If five lines were stored and three are written
// now, values 4 and 5 would otherwise be read back as the tail of the new text. Empty lines are
// written too, because a gap in the numbers would end the reading.
void write_lines(TRegistry& reg, const String& name, TMemo* memo) {
    for (int n = 1; reg.ValueExists(name + std::to_string(n)); ++n) reg.DeleteValue(name + std::to_string(n));
    int n = 1;
    for (const String& line : memo_lines(memo)) reg.WriteString(name + std::to_string(n++), line);
}

// An absent value leaves the field alone, so the constructor's text, such as Seite in Edit8,
// serves as the default. A stored empty text does replace it.
void read_text(TRegistry& reg, const char* name, TEdit* edit) {
    if (reg.ValueExists(name)) edit->SetText(reg.ReadString(name));
}

// Absent values keep the default here too. The number goes through SetValue and so meets the
// bounds in force at that moment, which makes the order of reads in FormCreate matter.
void read_int(TRegistry& reg, const char* name, TSpinEdit* spin) {
    if (reg.ValueExists(name)) spin->SetValue(reg.ReadInteger(name));
}
}  // namespace

// Creates the controls with their start values first and connects the handlers last, so that
// setting the start folder or the checked radio button runs none of them. The form is the owner of
// what it creates and, by the VCL's rule, frees it, so the destructor deletes nothing.
TWebbuilder::TWebbuilder(TComponent* owner) : TForm(owner) {
    Webbuilder = this;
    SetName("Webbuilder");
    SetCaption("Webseite erstellen");
    SetBorderStyle(bsToolWindow);
    SetPosition(poOwnerFormCenter);
    Font()->SetName("MS Sans Serif");
    Font()->SetSize(8);
    SetClientWidth(473);
    SetClientHeight(283);
    SetShowHint(true);
    SetHelpKeyword("webseite");  // F1: its topic in the help
    mbhint1 = new Tmbhint(this);
    mbhint1->SetName("mbhint1");
    // The hint texts below use this character between their lines.
    mbhint1->SetSeparator('#');

    TabControl1 = make_control<TTabControl>(this, this, "TabControl1", 0, 0, 473, 251);
    for (const char* tab : {"&Dateiauswahl", "&Tabelle", "&HEAD", "&SCRIPT", "&BODY"}) TabControl1->Tabs()->Add(tab);
    TabControl1->SetTabIndex(0);
    // Addresses of the members, so that the loop can fill them. The panels share one rectangle and
    // take turns being visible; their order has to match the tab captions above and the array in
    // TabControl1Change.
    TPanel** panels[] = {&Panel1, &Panel2, &Panel3, &Panel4, &Panel5};
    const char* names[] = {"Panel1", "Panel2", "Panel3", "Panel4", "Panel5"};
    for (int i = 0; i < 5; ++i) {
        *panels[i] = make_control<TPanel>(this, TabControl1, names[i], 8, 24, 457, 217);
        (*panels[i])->SetBevelOuter(bvNone);
        (*panels[i])->SetVisible(i == 0);
    }

    // Dateiauswahl
    const char* folder_hint = "Wählen Sie den Ordner mit den Bildern...";
    Label1 = label(this, Panel1, "Label1", 8, 8, "O&rdner:");
    Label1->SetHint(folder_hint);
    RzDirectoryTree1 = make_control<TRzDirectoryTree>(this, Panel1, "RzDirectoryTree1", 8, 24, 257, 185);
    RzDirectoryTree1->SetHideSelection(false);
    RzDirectoryTree1->SetIndent(19);
    RzDirectoryTree1->SetHint(folder_hint);
    RzDirectoryTree1->SetDirectory(HomeFolder());
    const char* list_hint = "Hier werden nur Bilder angezeigt, zu#denen auch verkleinerte Bilder existieren.";
    Label2 = label(this, Panel1, "Label2", 272, 8, "&Dateien:");
    Label2->SetHint(list_hint);
    ListBox1 = make_control<TListBox>(this, Panel1, "ListBox1", 272, 24, 177, 145);
    // With several pictures selectable, Selected and SelCount tell what is chosen, while ItemIndex
    // gives just the focused entry, the one that is previewed.
    ListBox1->SetMultiSelect(true);
    ListBox1->SetSorted(true);
    ListBox1->SetHint(list_hint);
    Label3 = label(this, Panel1, "Label3", 341, 174, "Bild-Vorschau:");
    // The height of 34 leaves the preview a box of 34 - 4 = 30. The bounds given to Image1 below
    // hold only until ListBox1Click places it.
    Bevel1 = make_control<TBevel>(this, Panel1, "Bevel1", 416, 174, 34, 34);
    Bevel1->SetShape(bsFrame);
    Image1 = make_control<TImage>(this, Panel1, "Image1", 408, 176, 33, 31);
    Image1->SetHint("Bild-vorschau des markierten#Bildes.");
    Label12 = label(this, Panel1, "Label12", 272, 198, "Keine Datei gefunden!");

    // Tabelle
    Label19 = label(this, Panel2, "Label19", 8, 8, "Tabelleneigenschaften");
    label(this, Panel2, "Label4", 8, 34, "Anzahl der S&palten:");
    SpinEdit1 = spin(this, Panel2, "SpinEdit1", 30, 1, 10, 5);
    label(this, Panel2, "Label5", 8, 60, "Anzahl der &Zeilen:");
    SpinEdit2 = spin(this, Panel2, "SpinEdit2", 56, 1, 99, 4);
    label(this, Panel2, "Label6", 8, 86, "Dicke des &Außenrahmens:");
    SpinEdit3 = spin(this, Panel2, "SpinEdit3", 82, 0, 0, 0);
    label(this, Panel2, "Label7", 8, 112, "Breite i&n");
    SpinEdit4 = spin(this, Panel2, "SpinEdit4", 108, 1, 9999, 600);
    RadioButton1 = make_control<TRadioButton>(this, Panel2, "RadioButton1", 80, 110, 40, 17);
    RadioButton1->SetCaption("%");
    RadioButton2 = make_control<TRadioButton>(this, Panel2, "RadioButton2", 124, 110, 60, 17);
    RadioButton2->SetCaption("Pkt.:");
    // Points are the start unit, in step with the upper bound of 9999 already given to SpinEdit4.
    RadioButton2->SetChecked(true);
    label(this, Panel2, "Label8", 8, 138, "Dicke der Gitternetz&linien:");
    SpinEdit5 = spin(this, Panel2, "SpinEdit5", 134, 0, 0, 0);
    label(this, Panel2, "Label9", 8, 164, "&Randabstand in der Zelle:");
    SpinEdit6 = spin(this, Panel2, "SpinEdit6", 160, 0, 0, 0);
    label(this, Panel2, "Label10", 280, 34, "Hin&ter&grundfarbe:");
    Edit1 = make_control<TEdit>(this, Panel2, "Edit1", 280, 50, 121, 21);
    BitBtn3 = make_control<TBitBtn>(this, Panel2, "BitBtn3", 404, 48, 25, 25);
    BitBtn3->SetCaption("...");
    label(this, Panel2, "Label11", 280, 86, "Link zur &Folgeseite:");
    Edit8 = make_control<TEdit>(this, Panel2, "Edit8", 280, 102, 121, 21);
    Edit8->SetText("Seite");
    label(this, Panel2, "Label13", 404, 106, "+ Nummer");
    label(this, Panel2, "Label14", 280, 138, "Z&usätzlich:");
    Edit7 = make_control<TEdit>(this, Panel2, "Edit7", 280, 154, 169, 21);

    // HEAD
    label(this, Panel3, "Label15", 8, 8, "&Titel der Webseite:");
    Edit2 = make_control<TEdit>(this, Panel3, "Edit2", 8, 24, 441, 21);
    Edit2->SetHint("Seitentitel");
    label(this, Panel3, "Label17", 8, 50, "S&uchbegriffe (durch Komma getrennt):");
    Edit3 = make_control<TEdit>(this, Panel3, "Edit3", 8, 66, 441, 21);
    label(this, Panel3, "Label18", 8, 92, "Beschre&ibung der Seite:");
    Edit9 = make_control<TEdit>(this, Panel3, "Edit9", 8, 108, 441, 21);
    label(this, Panel3, "Label20", 8, 134, "&Zusätzlicher Code:");
    Memo3 = make_control<TMemo>(this, Panel3, "Memo3", 8, 150, 441, 61);

    // SCRIPT
    label(this, Panel4, "Label21", 8, 8, "&JavaScript (~no~=Seitennummer / ~co~=Seitenanzahl)::");
    Memo1 = make_control<TMemo>(this, Panel4, "Memo1", 8, 24, 441, 185);
    Memo1->SetHint("Dieses Feld beinhaltet Javascript.");

    // BODY
    label(this, Panel5, "Label22", 8, 8, "BODY - TAG");
    label(this, Panel5, "Label23", 8, 30, "Far&be:");
    Edit4 = make_control<TEdit>(this, Panel5, "Edit4", 60, 26, 81, 21);
    BitBtn4 = make_control<TBitBtn>(this, Panel5, "BitBtn4", 144, 24, 25, 25);
    BitBtn4->SetCaption("...");
    label(this, Panel5, "Label24", 184, 30, "&Zusätzlich:");
    Edit5 = make_control<TEdit>(this, Panel5, "Edit5", 248, 26, 201, 21);
    label(this, Panel5, "Label25", 8, 56, "HTML - Code der &Webseite (~no~=Seitennummer / ~co~=Seitenanzahl):");
    Memo2 = make_control<TMemo>(this, Panel5, "Memo2", 8, 72, 441, 137);
    Memo2->SetHint(
        "Hier können Sie zusätzlichen HTML-Code einfügen##Die Tabelle befindet sich normalerweise am Ende#"
        "dieses Codes.#Steht in einer Zeile ~break~ (inkl. Tilde) wird die#Tabelle an dieser Stelle eingefügt.");

    // Bottom row
    Label16 = label(this, this, "Label16", 8, 260, "Dateiname:");
    Edit6 = make_control<TEdit>(this, this, "Edit6", 72, 256, 201, 21);
    Edit6->SetHint("Hierhin kommt der Dateiname#ohne Pfadangaben.");
    BitBtn1 = make_control<TBitBtn>(this, this, "BitBtn1", 280, 254, 91, 25);
    BitBtn1->SetKind(bkOK);
    BitBtn1->SetCaption("&Erstellen");
    BitBtn1->SetEnabled(false);
    BitBtn1->SetHint("HTML-Seite/n erstellen");
    BitBtn2 = make_control<TBitBtn>(this, this, "BitBtn2", 376, 254, 91, 25);
    BitBtn2->SetKind(bkCancel);
    BitBtn2->SetCaption("&Schliessen");
    BitBtn2->SetHint("Fenster Schliessen");
    ColorDialog1 = new TColorDialog(this);
    ColorDialog1->SetName("ColorDialog1");
    ColorDialog1->Ctl3D = true;
    Timer1 = new TTimer(this);
    Timer1->SetName("Timer1");
    // Off until the colour dialog closes; then it fires after 100 ms.
    Timer1->SetEnabled(false);
    Timer1->SetInterval(100);

    RzDirectoryTree1->OnChange = [this](TObject* s) { RzDirectoryTree1Change(s); };
    RzDirectoryTree1->OnContentsChange = [this](TObject* s) { RzDirectoryTree1ContentsChange(s); };
    ListBox1->OnClick = [this](TObject* s) { ListBox1Click(s); };
    Edit6->OnChange = [this](TObject* s) { Edit6Change(s); };
    TabControl1->OnChange = [this](TObject* s) { TabControl1Change(s); };
    BitBtn1->OnClick = [this](TObject* s) { BitBtn1Click(s); };
    BitBtn2->OnClick = [this](TObject* s) { BitBtn2Click(s); };
    BitBtn3->OnClick = [this](TObject* s) { BitBtn3Click(s); };
    BitBtn4->OnClick = [this](TObject* s) { BitBtn4Click(s); };
    ColorDialog1->OnClose = [this](TObject* s) { ColorDialog1Close(s); };
    ColorDialog1->OnShow = [this](TObject* s) { ColorDialog1Show(s); };
    Timer1->OnTimer = [this](TObject* s) { Timer1Timer(s); };
    // Both radio buttons can share one handler because it looks at the state of RadioButton2 and
    // not at the sender.
    RadioButton1->OnClick = [this](TObject* s) { RadioButton2Click(s); };
    RadioButton2->OnClick = [this](TObject* s) { RadioButton2Click(s); };
    OnHide = [this](TObject* s) { FormHide(s); };
    OnCreate = [this](TObject* s) { FormCreate(s); };
}

// The comparison keeps the pointer intact when an older form is destroyed after a newer one has
// taken it over.
TWebbuilder::~TWebbuilder() {
    if (Webbuilder == this) Webbuilder = nullptr;
}

// Ends in a path delimiter, so callers append a file name directly. With no folder chosen in the
// tree, the home folder stands in.
String TWebbuilder::Folder() const {
    String folder = RzDirectoryTree1->Directory();
    if (folder.empty()) folder = HomeFolder();
    return IncludeTrailingPathDelimiter(folder);
}

// The caption starts as the text for an empty folder and changes once an entry is added. Clearing
// the list drops the selection, so a caller that wants to keep it must save it first, and the
// create button has to be updated afterwards.
void TWebbuilder::FillPictureList() {
    Label12->SetCaption("Keine Datei gefunden!");
    ListBox1->Clear();
    for (const String& entry : GalleryPictures(RegularFiles(Folder()))) {
        ListBox1->Items()->Add(entry);
        Label12->SetCaption("Keine Datei gewählt!");
    }
}

// Does nothing while the form is hidden, so a folder set before it is shown does not fill the list
// from here.
void TWebbuilder::RzDirectoryTree1Change(TObject*) {
    if (!Visible()) return;
    FillPictureList();
    UpdateCreateButton();
}

// Refills the list while keeping selection and focus. Entries are matched by name because their
// positions shift: if c.jpg was selected at index 1 behind b.jpg and a.jpg appears, c.jpg is found
// again at index 2. A name that has vanished is not selected again.
void TWebbuilder::RzDirectoryTree1ContentsChange(TObject*) {
    if (!Visible()) return;
    std::vector<String> selected;
    for (int i = 0; i < ListBox1->Items()->Count(); ++i)
        if (ListBox1->Selected(i)) selected.push_back(ListBox1->Items()->Get(i));
    const int focused = ListBox1->ItemIndex();
    // Has to be a copy, as the list is about to be cleared. Without a focused entry it stays
    // empty, and the loop below then restores no focus.
    const String focused_entry = focused >= 0 ? ListBox1->Items()->Get(focused) : String();
    FillPictureList();
    int count = 0;
    for (int i = 0; i < ListBox1->Items()->Count(); ++i) {
        const String& entry = ListBox1->Items()->Get(i);
        if (!focused_entry.empty() && entry == focused_entry) ListBox1->SetItemIndex(i);
        // A picture listed twice (two scaled copies) keeps as many selected entries.
        auto at = std::find(selected.begin(), selected.end(), entry);
        if (at == selected.end()) continue;
        // Each saved name can match once: if one of two equal entries was selected, the first is
        // selected again and the second is passed over.
        selected.erase(at);
        ListBox1->SetSelected(i, true);
        ++count;
    }
    // With nothing selected again, the caption from FillPictureList stands.
    if (count > 0) Label12->SetCaption(SelectionText(count));
    UpdateCreateButton();
}

// Must run after whatever changes the file name or the selection, since nothing else enables the
// button.
void TWebbuilder::UpdateCreateButton() {
    BitBtn1->SetEnabled(!Edit6->Text().empty() && ListBox1->SelCount() > 0);
}

void TWebbuilder::ListBox1Click(TObject*) {
    if (ListBox1->Items()->Count() == 0) {
        Label12->SetCaption("Keine Datei gefunden!");
        return;
    }
    const int index = ListBox1->ItemIndex();
    if (index >= 0) {
        // Takes the old preview off the screen while the new file is loaded and measured.
        Image1->Hide();
        Image1->SetAutoSize(true);
        Image1->SetStretch(true);
        Panel1->Repaint();
        Image1->Picture()->LoadFromFile(Folder() + ListBox1->Items()->Get(index));
        const PreviewBox b = PreviewPlacement(Image1->Picture()->Width(), Image1->Picture()->Height(),
                                              Bevel1->Left(), Bevel1->Top(), Bevel1->Width(), Bevel1->Height());
        // AutoSize has to be off before the bounds are set; left on, it would let the picture's
        // natural size override the preview box.
        Image1->SetAutoSize(false);
        Image1->SetBounds(b.left, b.top, b.width, b.height);
        Image1->Show();
    }
    UpdateCreateButton();
    // In the VCL, SelCount is -1 for a list without multiple selection; max keeps a negative
    // number out of the text.
    Label12->SetCaption(SelectionText(std::max(0, ListBox1->SelCount())));
}

void TWebbuilder::Edit6Change(TObject*) { UpdateCreateButton(); }

void TWebbuilder::TabControl1Change(TObject*) {
    TPanel* panels[] = {Panel1, Panel2, Panel3, Panel4, Panel5};
    const int tab = TabControl1->TabIndex();
    for (int i = 0; i < 5; ++i) panels[i]->SetVisible(i == tab);
}

// Starts the dialog at the field's colour by turning the digit pairs round: FF8000 becomes
// $000080FF, since the colour value holds blue highest. The picked colour is not read here, so
// ColorTarget must be set before the call to tell the timer which field to fill.
void TWebbuilder::OpenColour(TEdit* field) {
    ColorDialog1->SetColor(StringToColor(ColourFieldToColorText(field->Text())));
    ColorDialog1->Execute();
}

void TWebbuilder::BitBtn3Click(TObject*) {
    // 1 leads to the table colour in Edit1, 2 in BitBtn4Click to the body colour in Edit4.
    ColorTarget = 1;
    OpenColour(Edit1);
}

void TWebbuilder::BitBtn4Click(TObject*) {
    ColorTarget = 2;
    OpenColour(Edit4);
}

// The colour is not read here but in the timer's handler, after this close handler has returned.
void TWebbuilder::ColorDialog1Close(TObject*) { Timer1->SetEnabled(true); }

void TWebbuilder::ColorDialog1Show(TObject*) {}

void TWebbuilder::Timer1Timer(TObject*) {
    // Switching off first makes the timer fire once for each closing of the dialog.
    Timer1->SetEnabled(false);
    // The mask keeps the three colour bytes and drops the top one. 0x000080FF gives FF8000, the
    // reverse of the step in OpenColour.
    const String field = ColorToField(static_cast<std::uint32_t>(ColorDialog1->Color()) & 0xFFFFFFu);
    if (ColorTarget == 1) Edit1->SetText(field);
    if (ColorTarget == 2) Edit4->SetText(field);
}

// Fits the upper bound of the table width to its unit: 9999 for points, 100 for per cent.
void TWebbuilder::RadioButton2Click(TObject*) {
    SpinEdit4->SetMaxValue(RadioButton2->Checked() ? 9999 : 100);
    // Setting the value to itself passes it through the new bound: 600 becomes 100 when per cent
    // is chosen. Going back to points does not bring the 600 back.
    SpinEdit4->SetValue(SpinEdit4->Value());
}

// Hides the form without destroying it, so the fields keep their contents for the next showing.
void TWebbuilder::BitBtn2Click(TObject*) {
    BitBtn1->SetEnabled(false);
    Hide();
}

// Covers the form being hidden in other ways than by BitBtn2. The button stays off until an event
// runs UpdateCreateButton again.
void TWebbuilder::FormHide(TObject*) { BitBtn1->SetEnabled(false); }

void TWebbuilder::FormCreate(TObject*) {
    try {
        TRegistry reg;
        // With false the key is not created when it is absent; the form then keeps the
        // constructor's values.
        if (!reg.OpenKey(kSettingsKey, false)) return;
        read_text(reg, "Web_Title", Edit2);
        read_text(reg, "Web_Suchstring", Edit3);
        read_text(reg, "Web_Beschreibung", Edit9);
        read_lines(reg, "Web_HeadCode", Memo3);
        read_lines(reg, "Web_JavaScript", Memo1);
        read_text(reg, "Web_Body-Color", Edit4);
        read_text(reg, "Web_Body-Zusatz", Edit5);
        read_lines(reg, "Web_HTML-Code", Memo2);
        read_int(reg, "Web_Table-Spalten", SpinEdit1);
        read_int(reg, "Web_Table-Zeilen", SpinEdit2);
        read_int(reg, "Web_Table-Rand", SpinEdit3);
        // Read before the unit, while the bound is still 9999. A stored width in points thus
        // arrives whole, and the per cent branch below cuts it to 100 if needed.
        read_int(reg, "Web_Table-Breite", SpinEdit4);
        if (reg.ValueExists("Web_Table-Einheit") && reg.ReadString("Web_Table-Einheit") == "%") {
            RadioButton1->SetChecked(true);
            // Called directly, so that the bound follows the unit even if SetChecked raises no
            // click.
            RadioButton2Click(RadioButton1);
        }
        read_int(reg, "Web_Table-Spacing", SpinEdit5);
        read_int(reg, "Web_Table-Padding", SpinEdit6);
        read_text(reg, "Web_Table-Zusatz", Edit7);
        read_text(reg, "Web_Table-Farbe", Edit1);
        read_text(reg, "Web_LinkText", Edit8);
        if (reg.ValueExists("Web_LastDirectory")) {
            const String folder = reg.ReadString("Web_LastDirectory");
            // An empty stored folder is skipped, which leaves the tree at the home folder.
            if (!folder.empty()) RzDirectoryTree1->SetDirectory(folder);
        }
        read_text(reg, "Web_LastFileName", Edit6);
    } catch (const std::exception&) {
        // The rest keeps the form's values.
    }
}

// Expects the caller to have opened the key for writing. A value's name and type must stay the
// same as in FormCreate, or the field falls back to its default or ends the reading there.
void TWebbuilder::WriteSettings(TRegistry& reg) {
    reg.WriteString("Web_Title", Edit2->Text());
    reg.WriteString("Web_Suchstring", Edit3->Text());
    reg.WriteString("Web_Beschreibung", Edit9->Text());
    write_lines(reg, "Web_HeadCode", Memo3);
    write_lines(reg, "Web_JavaScript", Memo1);
    reg.WriteString("Web_Body-Color", Edit4->Text());
    reg.WriteString("Web_Body-Zusatz", Edit5->Text());
    write_lines(reg, "Web_HTML-Code", Memo2);
    reg.WriteInteger("Web_Table-Spalten", SpinEdit1->Value());
    reg.WriteInteger("Web_Table-Zeilen", SpinEdit2->Value());
    reg.WriteInteger("Web_Table-Rand", SpinEdit3->Value());
    reg.WriteInteger("Web_Table-Breite", SpinEdit4->Value());
    // FormCreate compares with % alone; another text, or none, leaves the unit at points.
    reg.WriteString("Web_Table-Einheit", RadioButton2->Checked() ? "Pkt." : "%");
    reg.WriteInteger("Web_Table-Spacing", SpinEdit5->Value());
    reg.WriteInteger("Web_Table-Padding", SpinEdit6->Value());
    reg.WriteString("Web_Table-Zusatz", Edit7->Text());
    reg.WriteString("Web_Table-Farbe", Edit1->Text());
    reg.WriteString("Web_LinkText", Edit8->Text());
    reg.WriteString("Web_LastDirectory", RzDirectoryTree1->Directory());
    reg.WriteString("Web_LastFileName", Edit6->Text());
}

// Copies the fields as they stand, without checking them, so that the writer works on plain data
// and not on controls. The separator check on the file name is made in BitBtn1Click before this is
// called.
GallerySettings TWebbuilder::PageSettings() {
    GallerySettings s;
    s.cols = SpinEdit1->Value();
    s.rows = SpinEdit2->Value();
    s.border = SpinEdit3->Value();
    s.width = SpinEdit4->Value();
    s.percent = RadioButton1->Checked();
    s.spacing = SpinEdit5->Value();
    s.padding = SpinEdit6->Value();
    s.tableColor = Edit1->Text();
    s.tableExtra = Edit7->Text();
    s.linkText = Edit8->Text();
    s.title = Edit2->Text();
    s.keywords = Edit3->Text();
    s.description = Edit9->Text();
    s.headLines = memo_lines(Memo3);
    s.scriptLines = memo_lines(Memo1);
    s.bodyColor = Edit4->Text();
    s.bodyExtra = Edit5->Text();
    s.htmlLines = memo_lines(Memo2);
    s.fileName = Edit6->Text();
    return s;
}

void TWebbuilder::BitBtn1Click(TObject*) {
    const String name = Edit6->Text();
    // The page names are appended to the picture folder, so a separator could lead out of it or
    // into a subfolder.
    if (name.find('/') != String::npos || name.find('\\') != String::npos) {
        ErrorBox("Der Dateiname darf keine Pfadangaben enthalten!");
        // A button of kind bkOK closes a modal form in the VCL; mrNone keeps it open so that the
        // name can be corrected.
        SetModalResult(mrNone);
        return;
    }
    HourGlass wait;
    const String folder = Folder();
    // One listing serves the search for each entry's scaled copy, so they are all judged by the
    // same state of the folder.
    const std::vector<String> files = RegularFiles(folder);
    std::vector<GalleryCell> cells;
    for (int i = 0; i < ListBox1->Items()->Count(); ++i) {
        if (!ListBox1->Selected(i)) continue;
        const String entry = ListBox1->Items()->Get(i);
        const String thumb = ThumbnailFor(entry, files);
        // An entry without a scaled copy, for instance one deleted since the list was filled, is
        // left out of the pages.
        if (!thumb.empty()) cells.push_back({entry, thumb});
    }
    const GallerySettings settings = PageSettings();
    GalleryWriter writer(settings);
    // The pages are complete in memory before the first file is opened, so an exception while
    // building them leaves the files on disk untouched.
    const std::vector<GalleryPage> pages = writer.Write(cells);
    // Taken over after Write has run, because the writer ends with this method.
    CellsPerPage = writer.CellsPerPage;
    PageCount = writer.PageCount;
    PageBaseName = writer.BaseName;
    BreakLine = writer.BreakLine;
    PageNumber = 0;
    for (const GalleryPage& page : pages) {
        ++PageNumber;
        PageOpen = true;
        try {
            TextFile f;
            AssignFile(f, folder + page.fileName);
            // As in Pascal, Rewrite creates the file or empties an existing one, so pages of the
            // same name from an earlier run are replaced.
            Rewrite(f);
            Write(f, page.bytes);
            CloseFile(f);
        } catch (const std::exception& e) {
            // The first failure ends the writing: pages already written stay on disk, PageNumber
            // includes the one that failed, and the closing message is not shown.
            PageOpen = false;
            Application->HandleException(e);
            return;
        }
        PageOpen = false;
        CellCount = 0;
    }
    // Reached only when no page failed, so PageNumber is the number of pages written.
    InfoBox(PagesDoneText(PageNumber));
}

}  // namespace quillet
