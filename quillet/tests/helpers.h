// Test pictures made by code, and the environment every window test runs in:
// temporary config, data and runtime folders, scripted prompts and dialogs,
// a fixed screen, a drive oracle and a virtual clock.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "fresize.h"
#include "jpgq.h"
#include "quillet_resources.h"
#include "testkit/clock.h"
#include "testkit/environment.h"
#include "testkit/picture_files.h"
#include "testkit/prompts.h"
#include "testkit/window_scripts.h"
#include "vcl/testing.h"
#include "vcl/vcl.h"
#include "webbuilder.h"

namespace qtest {

// A pixel buffer of w times h equal ARGB values, opaque unless the caller's colour says otherwise.
inline vcl::TPixels solid(int w, int h, std::uint32_t argb = 0xFF3366CC) {
    vcl::TPixels p;
    p.Width = w;
    p.Height = h;
    // The width is widened before the multiplication, so the product is formed as std::size_t and
    // not as int.
    p.Argb.assign(static_cast<std::size_t>(w) * h, argb);
    return p;
}

// Replaces what the file held. Binary mode keeps line feeds and zero bytes as they are; the folder
// must exist already, since opening a file makes no folders and a failed open is not reported.
inline void write_bytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// A missing file reads as an empty string, not as an error; settings_text and the second copy's
// prompt file rely on a plain string coming back.
inline std::string read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void write_jpeg(const std::string& path, int w, int h, int quality = 90) {
    const auto data = vcl::EncodeJpeg(solid(w, h), quality);
    write_bytes(path, std::string(data.begin(), data.end()));
}

inline void write_bmp(const std::string& path, int w, int h) {
    vcl::TBitmap b(w, h);
    b.SetPixels(solid(w, h, 0xFF20A040));
    b.SaveToFile(path);
}

// Low byte first, whatever the byte order of the machine: 0x1234 is appended as 34 12.
inline void le16(std::string& s, unsigned v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}
// Low half first through le16, so the value 22 becomes 16 00 00 00 in hex.
inline void le32(std::string& s, std::uint32_t v) {
    le16(s, v & 0xFFFF);
    le16(s, v >> 16);
}

// A GIF of one colour (entry 40 of its table).
inline void write_gif(const std::string& path, int w, int h) { write_bytes(path, testkit::one_colour_gif(w, h, 40)); }

// A 32 x 32 icon: a red square in the middle, the rest transparent.
inline void write_ico(const std::string& path) {
    std::string s;
    // The icon header: reserved 0, type 1 for an icon, one image. These 6 bytes and the 16 of the
    // directory entry below give the image offset 22.
    le16(s, 0);
    le16(s, 1);
    le16(s, 1);
    // Bitmap header 40, colour pixels 4096 and mask 128 bytes, 4264 together. The directory entry
    // must state this sum, so a change of the picture's size has to reach it too.
    const std::uint32_t size = 40 + 32 * 32 * 4 + 32 * 4;
    s += static_cast<char>(32);
    s += static_cast<char>(32);
    s += '\0';
    s += '\0';
    le16(s, 1);
    le16(s, 32);
    le32(s, size);
    le32(s, 22);
    le32(s, 40);
    le32(s, 32);
    // An icon's bitmap header counts the colour rows and the mask rows together, so a 32 pixel
    // high icon states 64.
    le32(s, 64);
    le16(s, 1);
    le16(s, 32);
    le32(s, 0);
    le32(s, 32 * 32 * 4 + 32 * 4);
    le32(s, 0);
    le32(s, 0);
    le32(s, 0);
    le32(s, 0);
    // Bitmap rows are stored bottom up. The square covers rows 8 to 23 and is the same upside
    // down, so the loop needs no flip; a lopsided shape would.
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const bool in = x >= 8 && x < 24 && y >= 8 && y < 24;
            // The bytes of a pixel go blue, green, red, alpha: red and opaque inside the square,
            // all zero outside.
            s += '\0';
            s += '\0';
            s += static_cast<char>(in ? 255 : 0);
            s += static_cast<char>(in ? 255 : 0);
        }
    for (int y = 0; y < 32; ++y) {
        // In the mask a set bit means transparent and the leftmost pixel is the highest bit. A row
        // through the square is FF0000FF, other rows are FFFFFFFF. The bytes go out high one
        // first, so le32 would not do here.
        std::uint32_t row = 0;
        for (int x = 0; x < 32; ++x)
            if (!(x >= 8 && x < 24 && y >= 8 && y < 24)) row |= 1u << (31 - x);
        s += static_cast<char>(row >> 24);
        s += static_cast<char>(row >> 16);
        s += static_cast<char>(row >> 8);
        s += static_cast<char>(row);
    }
    write_bytes(path, s);
}

// Size of a picture file as the layer reads it.
inline std::pair<int, int> picture_size(const std::string& path) {
    vcl::TPicture p;
    p.LoadFromFile(path);
    return {p.Width(), p.Height()};
}

// The fixture for tests that need the application. SetUp prepares folders and environment but
// opens no window; a test writes its pictures and settings, calls start() and then reads boxes().
// The temporary folder is declared first and so destroyed last, after the members that may still
// point into it.
class QuilletTest : public ::testing::Test {
protected:
    testkit::TempFolder tmp;
    testkit::ScriptedPrompts prompts;
    testkit::FixedScreen screen{1024, 768};
    testkit::FakeDrives drives;
    testkit::VirtualClock clock;
    testkit::ScriptedCommonDialogs dialogs;
    // Held by pointer because it is built in SetUp, once its folder exists.
    std::unique_ptr<testkit::ConfigFolderScope> config;
    std::string pics;

    void SetUp() override {
        std::filesystem::create_directories(tmp.path() + "config");
        std::filesystem::create_directories(tmp.path() + "data/applications");
        std::filesystem::create_directories(tmp.path() + "run");
        // The XDG rules want the runtime folder open to its owner alone.
        std::filesystem::permissions(tmp.path() + "run", std::filesystem::perms::owner_all);
        std::filesystem::create_directories(tmp.path() + "pics");
        pics = tmp.path() + "pics/";
        // These last for the whole process and are inherited by programs a test starts, unless the
        // test sets them anew for the child.
        setenv("XDG_CONFIG_HOME", (tmp.path() + "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (tmp.path() + "data").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (tmp.path() + "run").c_str(), 1);
        config = std::make_unique<testkit::ConfigFolderScope>(tmp.path() + "config/");
        prompts.allow_unscripted(true);
        vcl::Application->Initialize();
        vcl::SetCommandLine({"quillet"});
        quillet::RegisterQuilletResources();
    }

    void TearDown() override {
        vcl::Application->Reset();
        vcl::SetCommandLine({"quillet"});
    }

    // The three windows as the entry creates them.
    void start(const std::vector<std::string>& args = {}) {
        std::vector<std::string> cl = {"quillet"};
        cl.insert(cl.end(), args.begin(), args.end());
        // Set before the forms are created: files named here are worked through during start(),
        // and tests look for the summary box as soon as it returns.
        vcl::SetCommandLine(cl);
        vcl::Application->SetTitle("Quillet ");
        vcl::Application->ShowMainForm = false;
        vcl::Application->CreateForm(quillet::FResize);
        vcl::Application->CreateForm(quillet::Webbuilder);
        vcl::Application->CreateForm(quillet::JPGQ);
    }
    // Points to a window only after start() has created the forms.
    quillet::TFResize* F() { return quillet::FResize; }

    // Texts of the boxes shown so far, welcome box left out.
    std::vector<std::string> boxes() const {
        // Searching backwards from position 0 tests the beginning of the text alone. The order of
        // showing is kept, so back() is the latest box.
        std::vector<std::string> out;
        for (const auto& r : prompts.record())
            if (r.text.rfind("Herzlich Willkommen", 0) != 0) out.push_back(r.text);
        return out;
    }

    // The settings file (the one holding `name`), empty when none.
    std::string settings_text(const std::string& name = "MaxWidth") const {
        for (const auto& e : std::filesystem::recursive_directory_iterator(tmp.path() + "config")) {
            if (!e.is_regular_file()) continue;
            const std::string t = read_bytes(e.path().string());
            if (t.find(name) != std::string::npos) return t;
        }
        return {};
    }
    // Writes through the registry layer under the program's own key, creating the key when it is
    // missing. Limits meant for a batch have to be written before start().
    void write_setting_int(const std::string& name, int v) {
        vcl::TRegistry reg;
        reg.OpenKey(quillet::kSettingsKey, true);
        reg.WriteInteger(name, v);
    }
    // Switches are stored as text too, for example "True" for AutoSaveOn.
    void write_setting(const std::string& name, const std::string& v) {
        vcl::TRegistry reg;
        reg.OpenKey(quillet::kSettingsKey, true);
        reg.WriteString(name, v);
    }
};

}  // namespace qtest
