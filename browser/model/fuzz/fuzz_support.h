// Shared set-up of the codec fuzz targets: the input goes to a temporary
// file, message boxes and dialogs are answered at once, the caps are low.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include <windows.h>

#include "codecs/codec_limits.h"
#include "win32/dialog.h"
#include "win32/services.h"

namespace fuzz {

class QuietPrompts : public win32::PromptService {
public:
    int message_box(HWND, const char*, const char*, UINT flags) override { return win32::message_box_buttons(flags).ids[0]; }
};

// Every dialog ends at once with its Cancel result.
class QuietDialogs : public win32::ModalDialogHook {
public:
    INT_PTR run(HWND dlg) override {
        EndDialog(dlg, 0);
        return 0;
    }
};

struct Env {
    QuietPrompts prompts;
    QuietDialogs dialogs;
    Env() {
        win32::set_prompt_service(&prompts);
        win32::set_modal_dialog_hook(&dialogs);
        codecs::set_pixel_cap(std::uint64_t(1) << 20);
        win32::set_global_memory_cap(std::size_t(256) << 20);
    }
};

inline Env& env() {
    static Env e;
    return e;
}

// Writes the input to a fresh file with the given extension in the
// temporary folder, removed again with the object.
class InputFile {
public:
    InputFile(const std::uint8_t* data, std::size_t size, const char* extension) {
        env();
        std::string name = win32::temp_folder() + "codec_fuzz_XXXXXX";
        int fd = mkstemp(name.data());
        if (fd < 0) return;
        close(fd);
        base_ = name;
        path_ = base_ + extension;
        std::rename(name.c_str(), path_.c_str());
        std::FILE* f = std::fopen(path_.c_str(), "wb");
        if (f) {
            if (size) std::fwrite(data, 1, size, f);
            std::fclose(f);
        }
    }
    ~InputFile() {
        if (!path_.empty()) std::remove(path_.c_str());
    }
    const char* path() const { return path_.c_str(); }
    bool ok() const { return !path_.empty(); }

private:
    std::string base_, path_;
};

}  // namespace fuzz
