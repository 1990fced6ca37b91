// tskrd32's resources: menu 135, accelerators 124, icon 130 and the dialogs
// 106, 120, 121, 122 and 134.
#include <windows.h>

#include "codecs/codec_dialogs.h"
#include "tessary.h"
#include "win32/menu.h"
#include "win32/window_controls.h"

namespace tessary {

namespace {

using win32::DialogItem;
using win32::DialogTemplate;
using win32::MenuTemplateItem;

// Each template in these resources gets this style through dialog(), Choose Path included, so a
// change here reaches all of them.
constexpr DWORD kDialogStyle = DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU;

// The caller's style picks the kind of button (push, default push or check box). The tab stop is
// added here, so a caller cannot forget it and leave the button out of the Tab order.
DialogItem button(const char* text, int id, int x, int y, int cx, int cy, DWORD style) {
    return DialogItem{"BUTTON", text, id, x, y, cx, cy, style | WS_TABSTOP, 0};
}
// Labels share the id -1 and so cannot be looked up one by one. A static whose text changes at run
// time needs an id of its own and is made with control() instead, as the progress lines are.
DialogItem label(const char* text, int x, int y, int cx, int cy, DWORD style = SS_LEFT) {
    return DialogItem{"STATIC", text, -1, x, y, cx, cy, style, 0};
}
// The box starts empty, so the dialog procedure has to fill in the current value. ES_AUTOHSCROLL
// lets the text grow past the visible width; without it typing would stop at the right edge.
DialogItem edit(int id, int x, int y, int cx, int cy) {
    return DialogItem{"EDIT", "", id, x, y, cx, cy, WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 0};
}
// Holds no picture: the text is empty, and the icon has to be set at run time through kIconItem. A
// dialog can have just one of these, since a second would carry the same id.
DialogItem icon(int x, int y) {
    return DialogItem{"STATIC", "", kIconItem, x, y, 20, 20, SS_ICON, 0};
}
// Sizes and positions are in dialog units, not pixels, so they scale with the dialog font. The
// order of the items matters: it is the Tab order, and it ties a label's mnemonic to the control
// after it. The list is taken by value and moved into the template, so a caller may pass a
// temporary or keep its own copy.
DialogTemplate dialog(const char* caption, int cx, int cy, std::vector<DialogItem> items) {
    DialogTemplate t;
    t.style = kDialogStyle;
    t.cx = cx;
    t.cy = cy;
    t.caption = caption;
    t.items = std::move(items);
    return t;
}

// Flags of 0 give an enabled, unchecked entry. What follows a tab in the text is only displayed at
// the right; the key itself works through mainAccelerators, so the two have to be changed
// together.
MenuTemplateItem item(const char* text, UINT id, UINT flags = 0) { return MenuTemplateItem{text, id, flags, {}}; }
// A popup sends no command, hence the id 0. It owns its entries by value, which lets mainMenu
// write the whole tree as one nested expression.
MenuTemplateItem popup(const char* text, std::vector<MenuTemplateItem> items) {
    return MenuTemplateItem{text, 0, MF_POPUP, std::move(items)};
}
MenuTemplateItem separator() { return MenuTemplateItem{"", 0, MF_SEPARATOR, {}}; }

// Builds the menu in its starting state: sorting None is checked, and the slide show's Close,
// Save, Save As and Play are grayed while New and Open can be used. Later changes are made to the
// loaded menu, not to this template.
win32::MenuTemplate mainMenu() {
    // The thumbnail formats use bare numbers: 195 and 199 are CM_THUMBS_BMP and CM_THUMBS_TIF, and
    // the three between have no names, so the block 195 to 199 must stay free of other commands.
    // The last entry, Stop, is a command directly on the menu bar rather than a popup.
    return {
        popup("&File",
              {
                  item("&Choose Path...\tCtrl+P", CM_CHOOSEPATH),
                  item("&Export...\tCtrl+X", CM_EXPORT),
                  popup("Create Thumbnails...",
                        {item("BMP", 195), item("GIF", 196), item("JPG", 197), item("PCX", 198), item("TIF", 199)}),
                  separator(),
                  popup("&Diashow",
                        {
                            item("&New\tCtrl+N", CM_DIANEW),
                            item("&Open\tCtrl+O", CM_DIAOPEN),
                            item("&Close", CM_DIACLOSE, MF_GRAYED),
                            item("&Save\tCtrl+S", CM_DIASAVE, MF_GRAYED),
                            item("Save &As", CM_DIASAVEAS, MF_GRAYED),
                            item("&Play\tCtrl+L", CM_DIAPLAY, MF_GRAYED),
                        }),
                  separator(),
                  item("&Quit\tCtrl+Q", CM_QUIT),
              }),
        popup("&Edit",
              {
                  item("&Copy To Clipboard\tCtrl+C, Ctrl+Ins", CM_COPY),
                  item("&Show Original\tLeft DblClick", CM_SHOWORIGINAL),
                  item("De&lete\tDel", CM_DELETE),
                  separator(),
                  item("&Refresh (RecreateThumbnail)\tF5", CM_REFRESH),
                  item("Re&fresh All\tF6", CM_REFRESHALL),
                  separator(),
                  item("Run &Associated\tRight DblClick", CM_RUNASSOC),
              }),
        popup("&Sort",
              {
                  item("N&one\tCtrl+0", CM_SORTNONE, MF_CHECKED),
                  item("&Name\tCtrl+1", CM_SORTNAME),
                  item("&Date\tCtrl+2", CM_SORTDATE),
              }),
        popup("&Options",
              {
                  item("&Always On Top\tCtrl+T", CM_ONTOP),
                  item("&Show Filename\tCtrl+F", CM_SHOWNAME),
                  item("&Path Dialog After Start\tCtrl+D", CM_PATHDLG),
                  item("S&how Streched\tCtrl+R", CM_STRETCH),
                  separator(),
                  item("&Thumbnail Size...\tCtrl+I", CM_THUMBSIZE),
              }),
        popup("&?",
              {
                  item("&Help\tF1", CM_HELP),
                  item("About...", CM_ABOUT),
              }),
        item("Stop ...", CM_STOP),
    };
}

// Binds keys to the same command ids the menu sends, so one handler serves both. Copy has two
// keys. Ctrl+A for About and Shift+Tab for CM_PREVIOUS are bound here although no menu text
// mentions them.
std::vector<win32::AccelEntry> mainAccelerators() {
    // With FVIRTKEY the key is a virtual key code, not a character, so letters must be written in
    // upper case: 'P' is the P key, but 'p' is 112, the code of VK_F1. Caps Lock makes no
    // difference to such entries.
    constexpr BYTE C = FVIRTKEY | FCONTROL, V = FVIRTKEY;
    return {
        {C, 'P', CM_CHOOSEPATH}, {C, 'X', CM_EXPORT},      {C, 'N', CM_DIANEW},     {C, 'O', CM_DIAOPEN},
        {C, 'S', CM_DIASAVE},    {C, 'L', CM_DIAPLAY},     {C, 'Q', CM_QUIT},       {C, 'C', CM_COPY},
        {C, VK_INSERT, CM_COPY}, {V, VK_DELETE, CM_DELETE}, {V, VK_F5, CM_REFRESH},  {V, VK_F6, CM_REFRESHALL},
        {C, '0', CM_SORTNONE},   {C, '1', CM_SORTNAME},    {C, '2', CM_SORTDATE},   {C, 'T', CM_ONTOP},
        {C, 'F', CM_SHOWNAME},   {C, 'D', CM_PATHDLG},     {C, 'R', CM_STRETCH},    {C, 'I', CM_THUMBSIZE},
        {V, VK_F1, CM_HELP},     {C, 'A', CM_ABOUT},       {FVIRTKEY | FSHIFT, VK_TAB, CM_PREVIOUS},
    };
}

// A picture frame with a small landscape.
const char* const kIcon[] = {
    "32 32 6 1",
    "  c None",
    ". c #000000",
    "X c #C0C0C0",
    "o c #3070D0",
    "g c #30A040",
    "y c #F0D020",
    "................................",
    ".XXXXXXXXXXXXXXXXXXXXXXXXXXXXXX.",
    ".XXXXXXXXXXXXXXXXXXXXXXXXXXXXXX.",
    ".XX..........................XX.",
    ".XX.oooooooooooooooooooooooo.XX.",
    ".XX.oooooooooooooooooooyyyoo.XX.",
    ".XX.oooooooooooooooooooyyyyo.XX.",
    ".XX.ooooooooooooooooooooyyoo.XX.",
    ".XX.oooooooooooooooooooooooo.XX.",
    ".XX.oooooooooggoooooooooooooo.X.",
    ".XX.ooooooooggggooooooooooooo.X.",
    ".XX.oooooooggggggoooooooooooo.X.",
    ".XX.ooooooggggggggoooooggoooo.X.",
    ".XX.oooooggggggggggoooggggooo.X.",
    ".XX.ooooggggggggggggoggggggoo.X.",
    ".XX.oooggggggggggggggggggggggo.X",
    ".XX.ooggggggggggggggggggggggg.XX",
    ".XX.gggggggggggggggggggggggggg.X",
    ".XX.gggggggggggggggggggggggggg.X",
    ".XX.gggggggggggggggggggggggggg.X",
    ".XX.gggggggggggggggggggggggggg.X",
    ".XX.gggggggggggggggggggggggggg.X",
    ".XX.gggggggggggggggggggggggggg.X",
    ".XX.gggggggggggggggggggggggggg.X",
    ".XX.gggggggggggggggggggggggggg.X",
    ".XX.gggggggggggggggggggggggggg.X",
    ".XX.gggggggggggggggggggggggggg.X",
    ".XX..........................XX.",
    ".XXXXXXXXXXXXXXXXXXXXXXXXXXXXXX.",
    ".XXXXXXXXXXXXXXXXXXXXXXXXXXXXXX.",
    "................................",
    "                                ",
};

}  // namespace

// Shown in a fixed label of 216 by 62 units that does not scroll, so a longer text would be cut
// off. The newline starts a new line inside the same label.
const char* const kImportantText1 =
    "Note:  If you first entry a directory, Thumbnails of the pictures are generated and stored on your harddisk "
    "in the directory < TessaryPath \\ temp >.\nThe speed of this process depends on the picture-typ (bmp, ..., "
    "jpg) and your machine of course.";
// Goes in a second label, 40 units high, which begins 2 units below the end of the first.
const char* const kImportantText2 =
    "After that you get fast access to the pictures. You need 4% harddisk-space of the filesize of a picture for "
    "the thumbnail. (e.g. 4KB for a 1MB picture)";

namespace {
// The general form for classes and ids the other helpers do not cover. It adds nothing to the
// style, so the caller must pass WS_TABSTOP and WS_BORDER itself where they are wanted.
DialogItem control(const char* cls, const char* text, int id, int x, int y, int cx, int cy, DWORD style) {
    return DialogItem{cls, text, id, x, y, cx, cy, style, 0};
}

// Choose Path: the open-file dialog's controls and the browser's own.
DialogTemplate choosePathTemplate() {
    // LBS_NOTIFY makes the lists report selections and double clicks to the dialog; without it a
    // click would go unnoticed. LBS_SORT is absent, so entries stay in the order they are added.
    constexpr DWORD list = WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY | LBS_HASSTRINGS;
    // Controls have to be found by id, not by text: two buttons read OK, one with IDOK and one
    // with id 3, and button 1047 has no text at all. Each label with a mnemonic stands ahead of
    // the control it leads to, so Alt+N reaches edit 1152; moving an item can break that. The
    // height of 60 on the combo boxes includes the dropped list, not just the closed box.
    return dialog("Choose Path", 300, 176,
                  {
                      label("File &name:", 6, 6, 90, 9),
                      control("EDIT", "", 1152, 6, 16, 90, 12, WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL),
                      control("LISTBOX", "", 1120, 6, 32, 90, 68, list),
                      label("&Folders:", 104, 6, 100, 9),
                      control("STATIC", "", 1088, 104, 16, 110, 10, SS_LEFT),
                      control("LISTBOX", "", 1121, 104, 32, 110, 68, list),
                      label("List files of &type:", 6, 104, 90, 9),
                      control("COMBOBOX", "", 1136, 6, 114, 90, 60,
                              WS_BORDER | WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWN),
                      label("Dri&ves:", 104, 104, 110, 9),
                      control("COMBOBOX", "", 1137, 104, 114, 110, 60,
                              WS_BORDER | WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWNLIST),
                      label("Wildcard:", 6, 144, 90, 9),
                      control("EDIT", "", 1004, 6, 154, 90, 12, WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL),
                      label("Processing:", 104, 144, 60, 9),
                      control("STATIC", "", kProgressItem, 104, 155, 110, 10, SS_LEFT),
                      button("OK", IDOK, 222, 6, 70, 14, BS_DEFPUSHBUTTON),
                      button("Close", IDCANCEL, 222, 24, 70, 14, BS_PUSHBUTTON),
                      button("&Help", 1038, 222, 46, 70, 14, BS_PUSHBUTTON),
                      button("&Read only", 1040, 222, 64, 70, 12, BS_AUTOCHECKBOX),
                      button("...", 1044, 222, 84, 70, 14, BS_PUSHBUTTON),
                      button("OK", 3, 222, 104, 70, 14, BS_PUSHBUTTON),
                      control("BUTTON", "", 1047, 222, 132, 70, 14, WS_TABSTOP | BS_PUSHBUTTON),
                  });
}
}  // namespace

// Must run before a menu, icon or dialog is loaded by its id. The first two registrations are
// called every time; the rest run when the instance differs from the one last seen. As that starts
// out null, a null instance gets no further than the first two.
void RegisterResources(HINSTANCE instance) {
    static HINSTANCE done = nullptr;
    browser::register_browser_resources(instance);
    RegisterCodecDialogs(instance);
    if (done == instance) return;
    // Just the latest instance is remembered: calls with A, B and then A again register A's
    // resources twice.
    done = instance;
    // Resources are filed under the instance and an id, so loading one needs the same instance
    // that was passed here.
    win32::register_menu(instance, IDM_MAIN, mainMenu());
    win32::register_accelerators(instance, IDA_MAIN, mainAccelerators());
    win32::register_icon_xpm(instance, IDI_TESSARY, kIcon);

    // Enter presses OK as the default button, and Esc sends IDCANCEL as the Cancel button does.
    // The edits accept any text, so the range of a size has to be checked when OK is pressed.
    win32::register_dialog(instance, IDD_SIZE,
                           dialog("Size", 150, 80,
                                  {
                                      label("Width", 8, 10, 40, 10),
                                      edit(IDC_WIDTH, 50, 8, 40, 12),
                                      label("Height", 8, 28, 40, 10),
                                      edit(IDC_HEIGHT, 50, 26, 40, 12),
                                      button("Refresh Thumbnails", IDC_REFRESHTHUMBS, 8, 46, 90, 10,
                                             BS_AUTOCHECKBOX),
                                      button("OK", IDOK, 100, 8, 42, 14, BS_DEFPUSHBUTTON),
                                      button("Cancel", IDCANCEL, 100, 26, 42, 14, BS_PUSHBUTTON),
                                  }));
    // There is no Cancel button, yet Esc still sends IDCANCEL, so the dialog procedure has to
    // handle that id as well as IDOK.
    win32::register_dialog(instance, IDD_IMPORTANT,
                           dialog("Tessary      IMPORTANT MESSAGE", 260, 150,
                                  {
                                      icon(8, 8),
                                      label(kImportantText1, 36, 8, 216, 62),
                                      label(kImportantText2, 36, 72, 216, 40),
                                      button("Show this message always", IDC_SHOWALWAYS, 36, 128, 120, 10,
                                             BS_AUTOCHECKBOX),
                                      button("OK", IDOK, 200, 126, 50, 14, BS_DEFPUSHBUTTON),
                                  }));
    // The template holds nothing but the icon and the button, so any text must be added at run
    // time. Close carries IDOK, not IDCANCEL, which is what Esc sends.
    win32::register_dialog(instance, IDD_ABOUT,
                           dialog("About Tessary", 180, 90,
                                  {
                                      icon(8, 8),
                                      button("Close", IDOK, 120, 70, 50, 14, BS_DEFPUSHBUTTON),
                                  }));
    // Each string becomes one label of 240 by 30 units and has to fit in it. Adding or removing a
    // string needs no other change, since the button's place and the dialog's height follow from
    // the count.
    const char* help[] = {
        "Drag one Thumbnail with left Mousebutton and release Mousebutton to drop it to another position. So you "
        "can change the order in <TY>.",
        "To fill <TY> drag one or more picture-files (BMP, GIF, TIF, PCX, JPG, PCD) in the Filemanager (Windows "
        "3.1) or My Computer (Windows 95) and drop it/them to <TY>.",
        "To remove one Thumbnail drag it and drop it outside <TY>.",
        "Left Doubble Click on Thumbnail starts the associated program of the extension. You can associate "
        "Extensions to programs in the Filemanager (Windows 3.1) or My Computer (Windows 95)",
        "Right Double Click on Thumbnail shows the picture in the original size.",
    };
    // The icon covers x 8 to 28, and the texts start at 36 to stay clear of it.
    std::vector<DialogItem> helpItems = {icon(8, 8)};
    int y = 8;
    for (const char* t : help) {
        helpItems.push_back(label(t, 36, y, 240, 30));
        // A step of 32 for labels 30 high leaves a gap of 2. The five texts start at 8, 40, 72,
        // 104 and 136, and y ends at 168.
        y += 32;
    }
    // Added after the loop because its place depends on the final y: 168 + 4 puts it at 172, and
    // it ends at 186.
    helpItems.push_back(button("OK", IDOK, 115, y + 4, 50, 14, BS_DEFPUSHBUTTON));
    // With y at 168 the height is 192, which leaves 6 units under the button. The list is copied
    // here, as it is passed by name.
    win32::register_dialog(instance, IDD_HELP, dialog("Tessary <TY> Help", 284, y + 24, helpItems));
    win32::register_dialog(instance, kChoosePathTemplate, choosePathTemplate());
    // The progress line has the same id as the one in Choose Path, so the same code can report to
    // either dialog. It starts empty and is 184 units wide for the text set during the run.
    win32::register_dialog(instance, IDD_THUMBEXPORT,
                           dialog("Thumbnail Export", 200, 70,
                                  {
                                      label("Thumbnails are stored to directory  <.\\THUMBS >", 8, 8, 184, 10),
                                      label("Processing:", 8, 26, 60, 9),
                                      control("STATIC", "", kProgressItem, 8, 36, 184, 10, SS_LEFT),
                                      button("Start Export", IDOK, 70, 52, 60, 14, BS_DEFPUSHBUTTON),
                                  }));
    // The seconds box has no ES_NUMBER style, so letters can be typed and the value must be
    // checked when it is read. The spaces before Loop only set the text off from its check box.
    win32::register_dialog(instance, IDD_PLAY,
                           dialog("Play Diashow", 150, 60,
                                  {
                                      label("Seconds", 8, 10, 40, 10),
                                      edit(IDC_SECONDS, 50, 8, 30, 12),
                                      button("   Loop", IDC_LOOP, 8, 28, 60, 10, BS_AUTOCHECKBOX),
                                      button("OK", IDOK, 96, 8, 46, 14, BS_DEFPUSHBUTTON),
                                      button("Cancel", IDCANCEL, 96, 26, 46, 14, BS_PUSHBUTTON),
                                  }));
}

}  // namespace tessary
