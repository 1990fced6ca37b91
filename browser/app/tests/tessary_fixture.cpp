/*
 * Sets up and takes down the surroundings in which the browser program runs under test. SetUp
 * redirects the home, start and configuration folders to temporary ones and then takes the live
 * counters; TearDown ends the window, empties the message queue and expects the same counters
 * again. In between, start goes through create, which writes the settings file, and then pumps
 * messages with the program's own accelerators. Pictures and a settings file of the test's own
 * have to be on disk before that.
 */
#include "tessary_fixture.h"

#include <cstdlib>

#include "testkit/window_input.h"
#include "win32/commdlg.h"
#include "win32/window_testing.h"

namespace tt {

std::string iniText(const std::vector<std::string>& settings, const std::string& more) {
    std::string t = "[Settings]\r\n";
    for (const std::string& s : settings) t += s + "\r\n";
    return t + more;
}

void chooseType(HWND dlg, const char* type) {
    // A start index of -1 searches the list from its beginning. The ASSERT below leaves only this
    // function, so the calling test goes on after a failure.
    LRESULT i = SendDlgItemMessage(dlg, cmb1, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(type));
    ASSERT_GE(i, 0) << type;
    testkit::choose_item(dlg, cmb1, static_cast<int>(i));
}

TessaryTest::TessaryTest() = default;
TessaryTest::~TessaryTest() = default;

void TessaryTest::SetUp() {
    const char* h = std::getenv("HOME");
    oldHome = h ? h : "";
    std::string homeFolder = home.path().substr(0, home.path().size() - 1);
    setenv("HOME", homeFolder.c_str(), 1);
    startScope.emplace(testkit::FolderScope::Start, dir.path());
    configScope.emplace(dir.path() + "config");
    prompts.allow_unscripted(false);
    // Made once for the run by their first users.
    tessary::ProgramIcon();
    for (int c : {COLOR_BTNFACE, COLOR_WINDOW, COLOR_WINDOWTEXT, COLOR_HIGHLIGHT}) GetSysColorBrush(c);
    // Taken after the shared icon and brushes exist; otherwise their first use would look like a
    // leak in TearDown.
    counters = mt::Counters::now();
}

void TessaryTest::TearDown() {
    tessary::EndMainWindow();
    win32::testing::set_pump_filter({});
    // The quit message of the main window's end: no loop of the test takes it.
    MSG quit;
    while (PeekMessage(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
    testkit::pump();
    EXPECT_EQ(counters, mt::Counters::now());
    configScope.reset();
    startScope.reset();
    setenv("HOME", oldHome.c_str(), 1);
}

HWND TessaryTest::create(const std::vector<std::string>& settings) {
    // The first key wins: the test's settings before the defaults.
    std::vector<std::string> s = settings;
    s.insert(s.end(), {"PathDlgAfterStart=0", "ImportantMsg=0"});
    // A settings file the test wrote itself is kept, and `settings` then has no effect.
    if (!dir.exists("TESKARD.INI")) dir.write("TESKARD.INI", iniText(s));
    return tessary::CreateMainWindow(GetModuleHandle(nullptr));
}

HWND TessaryTest::start(const std::string& commandLine, const std::vector<std::string>& settings) {
    HWND main = create(settings);
    EXPECT_TRUE(main);
    if (!main) return nullptr;
    tessary::StartMainWindow(main, commandLine.c_str());
    win32::testing::set_pump_filter([](MSG& m) { return tessary::TranslateMainAccelerator(&m); });
    testkit::pump();
    return main;
}

void TessaryTest::pictures(int n, int w, int h) {
    for (int i = 0; i < n; ++i) {
        // Names run from a.bmp upwards, which leaves room for 26 pictures.
        std::string name = std::string(1, static_cast<char>('a' + i)) + ".bmp";
        pics.write(name, mt::bmpBytes(w, h, [](int x, int y) { return static_cast<unsigned>(x * 5 + y * 3) * 0x010101u; }));
    }
}

void TessaryTest::loadAll(MosaicWndBase* m) {
    // The limit of 2000 ticks ends the loop even if the loading never gets past the last slide.
    for (int i = 0; i < 2000 && m->retLoadEnabled() && m->retNextIdx() <= m->retEndIdx(); ++i) m->loadTick();
    m->loadTick();
}

std::vector<std::string> TessaryTest::paths(MosaicWndBase* m) {
    std::vector<std::string> out;
    // A null mosaic gives an empty list. Slides that are no SlideFile are left out, so positions
    // match slide indexes only where none is skipped.
    for (int i = 0; m && i < m->retNSlides(); ++i)
        if (auto* f = dynamic_cast<SlideFile*>(m->slideAt(i))) out.push_back(f->retPath());
    return out;
}

std::string TessaryTest::title() {
    char t[1024] = {};
    GetWindowText(a().main, t, sizeof t);
    return t;
}

}  // namespace tt
