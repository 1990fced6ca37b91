// Templates of the codecs' dialogs: 100 GIF, 128 JPEG, 131 Photo-CD size,
// 1537 PCX, 1538 TIFF and 1539 WMF export.
#include <windows.h>

#include "codecs/codec_dialogs.h"
#include "win32/window_controls.h"

namespace {

using win32::DialogItem;
using win32::DialogTemplate;

// Shared by the six dialogs below: a framed popup with a title bar and a system menu, whose close
// box acts like IDCANCEL.
constexpr DWORD kDialogStyle = DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU;

// The tab stop is added here, so callers pass only the button kind and, on the first of a radio
// group, WS_GROUP.
DialogItem button(const char* text, int id, int x, int y, int cx, int cy, DWORD style) {
    return DialogItem{"BUTTON", text, id, x, y, cx, cy, style | WS_TABSTOP, 0};
}
// Fixed texts pass -1 as id since no code has to find them; a label that is filled in later gets a
// real id. Labels take no tab stop.
DialogItem label(const char* text, int id, int x, int y, int cx, int cy, DWORD style = SS_LEFT) {
    return DialogItem{"STATIC", text, id, x, y, cx, cy, style, 0};
}
// A group box is a BUTTON that only draws a frame. It does not tie radio buttons together;
// WS_GROUP on the first of them does that.
DialogItem group(const char* text, int x, int y, int cx, int cy) {
    return DialogItem{"BUTTON", text, -1, x, y, cx, cy, BS_GROUPBOX, 0};
}
// Starts empty; ES_AUTOHSCROLL lets the text grow longer than the visible box.
DialogItem edit(int id, int x, int y, int cx, int cy) {
    return DialogItem{"EDIT", "", id, x, y, cx, cy, WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 0};
}
// Position and size are in dialog units, which scale with the dialog font, not in pixels. The item
// list is taken by value and moved into the template.
DialogTemplate dialog(const char* caption, int cx, int cy, std::vector<DialogItem> items) {
    DialogTemplate t;
    t.style = kDialogStyle;
    t.cx = cx;
    t.cy = cy;
    t.caption = caption;
    t.items = std::move(items);
    return t;
}
// Called after the other items are in the list, because item order is tab order and these two come
// last. The second button sits 18 units lower, which leaves a gap of 4 under the 14 high OK
// button.
void ok_cancel(std::vector<DialogItem>& items, int x, int y, const char* cancel = "Cancel") {
    items.push_back(button("OK", IDOK, x, y, 50, 14, BS_DEFPUSHBUTTON));
    items.push_back(button(cancel, IDCANCEL, x, y + 18, 50, 14, BS_PUSHBUTTON));
}

}  // namespace

void RegisterCodecDialogs(HMODULE module) {
    {
        // WS_GROUP on 103 opens the radio group and WS_GROUP on 112 ends it, so only 103 and 107
        // exclude each other, while the check boxes switch independently.
        std::vector<DialogItem> items = {
            group("Version", 7, 5, 90, 40),
            button("87A", 103, 14, 16, 60, 10, BS_AUTORADIOBUTTON | WS_GROUP),
            button("89A", 107, 14, 29, 60, 10, BS_AUTORADIOBUTTON),
            button("global colortable", 112, 7, 52, 110, 10, BS_AUTOCHECKBOX | WS_GROUP),
            button("interlaced", 116, 7, 65, 110, 10, BS_AUTOCHECKBOX),
            button("convert 24 bit to Grayscale", 118, 7, 78, 120, 10, BS_AUTOCHECKBOX),
        };
        ok_cancel(items, 135, 8);
        win32::register_dialog(module, IDD_GIF_EXPORT, dialog("GIF-export", 192, 96, items));
    }
    {
        // Label 102 is empty and right-aligned between "=" and "%", ready for the current value.
        // The scroll bar's range is not part of the template; 1 and 100 are only texts here.
        std::vector<DialogItem> items = {
            group("Quality", 7, 5, 150, 46),
            label("1", -1, 14, 18, 8, 8),
            DialogItem{"SCROLLBAR", "", 101, 24, 17, 110, 10, SBS_HORZ | WS_TABSTOP, 0},
            label("100", -1, 137, 18, 16, 8),
            label("=", -1, 60, 34, 8, 8),
            label("", 102, 70, 34, 20, 8, SS_RIGHT),
            label("%", -1, 92, 34, 8, 8),
        };
        ok_cancel(items, 165, 8);
        win32::register_dialog(module, IDD_JPEG_EXPORT, dialog("JPEG-export", 222, 58, items));
    }
    {
        // The ids fall as the picture grows, from 97 for the smallest to 95 for the largest, so
        // reordering the buttons must keep each id with its text.
        std::vector<DialogItem> items = {
            group("PCD Size", 7, 5, 120, 54),
            button("Base/16 (192 x 128)", 97, 14, 17, 108, 10, BS_AUTORADIOBUTTON | WS_GROUP),
            button("Base/4 (384 x 256)", 96, 14, 30, 108, 10, BS_AUTORADIOBUTTON),
            button("Base (768 x 512)", 95, 14, 43, 108, 10, BS_AUTORADIOBUTTON),
        };
        ok_cancel(items, 135, 8);
        win32::register_dialog(module, IDD_PCD_SIZE, dialog("Kodak CD Size", 192, 66, items));
    }
    {
        // Label 104 is left empty for the bit depth. The ampersands make R and N the shortcut keys
        // of the two radio buttons.
        std::vector<DialogItem> items = {
            label("PCX-version 5.0", -1, 7, 7, 80, 8),
            label("Bits/Pixel:", -1, 7, 19, 40, 8),
            label("", 104, 50, 19, 30, 8),
            group("compression:", 7, 32, 100, 40),
            button("&RLE", 108, 14, 44, 80, 10, BS_AUTORADIOBUTTON | WS_GROUP),
            button("&no compression", 113, 14, 57, 80, 10, BS_AUTORADIOBUTTON),
        };
        ok_cancel(items, 120, 8);
        win32::register_dialog(module, IDD_PCX_EXPORT, dialog("PCX-export", 178, 80, items));
    }
    {
        // Labels 104 and 122 are left empty for values known only at run time. All four
        // compression buttons form one group, because only the first carries WS_GROUP.
        std::vector<DialogItem> items = {
            label("TIFF-version 6.0", -1, 7, 7, 80, 8),
            label("Bits/Pixel:", -1, 7, 19, 40, 8),
            label("", 104, 50, 19, 30, 8),
            label("TIFF-class:", -1, 7, 31, 40, 8),
            label("", 122, 50, 31, 30, 8),
            group("compression:", 7, 44, 100, 66),
            button("no compression", 109, 14, 56, 80, 10, BS_AUTORADIOBUTTON | WS_GROUP),
            button("CCITT", 114, 14, 69, 80, 10, BS_AUTORADIOBUTTON),
            button("packBits", 117, 14, 82, 80, 10, BS_AUTORADIOBUTTON),
            button("LZW", 119, 14, 95, 80, 10, BS_AUTORADIOBUTTON),
            label("Strip Size:", -1, 7, 118, 40, 8),
            edit(121, 50, 116, 30, 12),
            label("KByte", -1, 84, 118, 30, 8),
        };
        ok_cancel(items, 120, 8);
        win32::register_dialog(module, IDD_TIFF_EXPORT, dialog("TIFF-export", 178, 136, items));
    }
    {
        // Two edit fields take the target size and one radio pair the colour depth.
        std::vector<DialogItem> items = {
            label("Width:", -1, 7, 9, 40, 8),
            edit(1033, 50, 7, 40, 12),
            label("Height:", -1, 7, 25, 40, 8),
            edit(123, 50, 23, 40, 12),
            group("Colors", 7, 40, 120, 40),
            button("8 Bit (256 Color)", 1036, 14, 52, 100, 10, BS_AUTORADIOBUTTON | WS_GROUP),
            button("24 Bit (True Color)", 1037, 14, 65, 100, 10, BS_AUTORADIOBUTTON),
        };
        // Only the caption differs from the other dialogs; the button still reports IDCANCEL.
        ok_cancel(items, 135, 8, "&Abbrechen");
        win32::register_dialog(module, IDD_WMF_EXPORT, dialog("WMF-export", 192, 88, items));
    }
}
