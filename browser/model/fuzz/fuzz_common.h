// Shared set-up of the model's fuzz targets: the input as a temporary file,
// message boxes answered, a lowered pixel cap. The files it names are removed
// when the process ends.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "modellimits.h"
#include "testkit/prompts.h"
#include "win32/memory.h"
#include "win32/services.h"

// The caches that font and Qt libraries keep for the life of the process
// are not leaks of the code under test.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\nleak:libQt6Gui\nleak:libQt6Core\nleak:libglib\nleak:libdbus\n";
}

namespace fuzzmodel {

class Harness {
public:
    Harness() {
        prompts_.allow_unscripted(true);
        setModelPixelCap(std::uint64_t{1} << 20);
        win32::set_global_memory_cap(std::size_t{64} << 20);
        path_ = win32::temp_folder() + "fuzz_model_XXXXXX";
        int fd = mkstemp(path_.data());
        if (fd >= 0) ::close(fd);
    }
    ~Harness() {
        for (const std::string& p : outputs_) ::unlink(p.c_str());
        ::unlink(path_.c_str());
    }
    // Writes the input to the temporary file; its path.
    const std::string& write(const std::uint8_t* data, std::size_t size) {
        FILE* f = std::fopen(path_.c_str(), "wb");
        if (f) {
            if (size) std::fwrite(data, 1, size, f);
            std::fclose(f);
        }
        prompts_.clear();
        return path_;
    }
    // A second file name beside the input (for stores), removed first.
    std::string output(const char* suffix) {
        std::string p = path_ + suffix;
        ::unlink(p.c_str());
        bool known = false;
        for (const std::string& o : outputs_) known = known || o == p;
        if (!known) outputs_.push_back(p);
        return p;
    }

private:
    testkit::ScriptedPrompts prompts_;
    std::string path_;
    std::vector<std::string> outputs_;
};

inline Harness& harness() {
    static Harness h;
    return h;
}

}  // namespace fuzzmodel
