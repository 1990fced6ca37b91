// The browser program under test: a temporary start folder with its
// settings file, a folder of pictures, scripted boxes and dialogs, the
// virtual clock, an 800 x 600 x 32 screen, and the live counters.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <windows.h>

#include "mosaic_fixture.h"
#include "tessary.h"
#include "testkit/window_scripts.h"

namespace tt {

// Chooses the file type `type` in the type list of an open file dialog.
void chooseType(HWND dlg, const char* type);

// A settings file: the lines of section "Settings" and other text after it.
std::string iniText(const std::vector<std::string>& settings, const std::string& more = {});

class TessaryTest : public ::testing::Test {
protected:
    TessaryTest();
    ~TessaryTest() override;
    void SetUp() override;
    void TearDown() override;
    // Writes the settings file (the start-up note and Choose Path off unless
    // given) and starts the main window with the command line.
    HWND start(const std::string& commandLine = {}, const std::vector<std::string>& settings = {});
    // The main window as made, before StartMainWindow; null when refused.
    HWND create(const std::vector<std::string>& settings = {});
    // Pictures a.bmp, b.bmp, c.bmp ... (n of w x h) in `pics`.
    void pictures(int n, int w = 40, int h = 30);
    // Loads every thumbnail of the mosaic.
    void loadAll(MosaicWndBase* m);
    std::vector<std::string> paths(MosaicWndBase* m);
    std::string title();

public:
    tessary::App& a() { return tessary::app(); }

protected:
    // A command through the main window.
    void command(UINT id) { SendMessage(a().main, WM_COMMAND, id, 0); }
    UINT menuState(UINT id) { return GetMenuState(GetMenu(a().main), id, MF_BYCOMMAND); }

    testkit::VirtualClock clock;
    testkit::TempFolder dir, home, pics;
    testkit::FixedScreen screen{800, 600, 32};
    testkit::ScriptedPrompts prompts;
    testkit::ScriptedDialogs dialogs;
    std::optional<testkit::FolderScope> startScope;
    std::optional<testkit::ConfigFolderScope> configScope;
    std::string oldHome;
    mt::Counters counters{};
};

}  // namespace tt
