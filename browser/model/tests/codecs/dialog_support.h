// Runs the codecs' dialogs headless: each step acts on the open dialog the way
// its controls would tell their dialog procedure.
#pragma once

#include <deque>
#include <functional>
#include <string>

#include <windows.h>

#include "codecs/CJpegGroup2Bmp.h"
#include "codecs/codec_dialogs.h"
#include "codecs/gif_codec.h"
#include "codecs/pcd_icon.h"
#include "codecs/pcx_codec.h"
#include "codecs/tiff_codec.h"
#include "win32/window_controls.h"

namespace ct {

// The export settings of the GIF, PCX, TIFF, Photo-CD and JPEG codecs back to
// their defaults.
inline void reset_codec_settings() {
    gifCodec().reset();
    pcxCodec().reset();
    tiffCodec().reset();
    pcdCodec().reset();
    jpegCodec().reset();
}

// The script is the modal dialog hook for as long as it lives and puts the former hook back when
// destroyed, so nested scripts must go in reverse order of creation. A dialog takes one step from
// the front of the queue, so a step must be queued before the call that opens its dialog.
class DialogScript : public win32::ModalDialogHook {
public:
    using Step = std::function<void(HWND)>;
    DialogScript() {
        static bool registered = false;
        if (!registered) {
            RegisterCodecDialogs(GetModuleHandle(nullptr));
            registered = true;
        }
        previous_ = win32::set_modal_dialog_hook(this);
    }
    ~DialogScript() override { win32::set_modal_dialog_hook(previous_); }
    DialogScript& then(Step s) {
        steps_.push_back(std::move(s));
        return *this;
    }
    INT_PTR run(HWND dlg) override {
        ++shown;
        char text[512] = {};
        GetWindowText(dlg, text, sizeof text);
        title = text;
        if (!steps_.empty()) {
            // The step leaves the queue before it runs, so it can itself open a dialog or call
            // then() without disturbing its own entry. With the queue empty the dialog is just
            // counted and its title kept.
            Step s = std::move(steps_.front());
            steps_.pop_front();
            s(dlg);
        }
        return -1;
    }
    int shown = 0;
    std::string title;

private:
    std::deque<Step> steps_;
    win32::ModalDialogHook* previous_ = nullptr;
};

inline void click(HWND dlg, int id) {
    // SendMessage returns after the dialog procedure has handled the command, so a step can check
    // the effect on its next line.
    SendMessage(dlg, WM_COMMAND, MAKEWPARAM(WORD(id), BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dlg, id)));
}
inline void scroll(HWND dlg, int id, int code, int pos = 0) {
    SendMessage(dlg, WM_HSCROLL, MAKEWPARAM(WORD(code), WORD(pos)), reinterpret_cast<LPARAM>(GetDlgItem(dlg, id)));
}
inline int item_int(HWND dlg, int id) {
    BOOL ok = FALSE;
    // ok is not looked at, so text that is no number reads as 0.
    return int(GetDlgItemInt(dlg, id, &ok, TRUE));
}
inline std::string item_text(HWND dlg, int id) {
    char buf[256] = {};
    GetDlgItemText(dlg, id, buf, sizeof buf);
    return buf;
}

}  // namespace ct
