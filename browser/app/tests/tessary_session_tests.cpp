// One session from WinMain on a temporary start folder: fill from a folder,
// the full-size view, a slide show made by dragging two thumbnails into it
// and saved as "show", an export of the selection as GIF into another
// folder, thumbnail copies, Quit; then the settings file.
#include "tessary_fixture.h"
#include "testkit/window_input.h"
#include "win32/commdlg.h"

namespace {

using tt::TessaryTest;
using namespace tessary;

class SessionTest : public TessaryTest {
public:
    static SessionTest* self;
    static void CALLBACK session(HWND, UINT, UINT_PTR, DWORD) { self->run(); }
    void run();
    testkit::TempFolder out;
    std::optional<testkit::ScriptedCommonDialogs> files;
    bool ran = false;
};
SessionTest* SessionTest::self = nullptr;

void SessionTest::run() {
    ran = true;
    HWND main = a().main;
    MosaicWnd* b = a().browser;
    ASSERT_TRUE(main && b);
    ASSERT_EQ(3, b->retNSlides());
    loadAll(b);
    // The full-size view and back.
    SendMessage(main, UM_LDBLCLKTHUMB, 1, 0);
    EXPECT_TRUE(a().fullSize);
    SendMessage(main, WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_FALSE(a().fullSize);
    // A slide show: two thumbnails dragged into the strip.
    command(CM_DIANEW);
    ASSERT_TRUE(a().dia);
    testkit::pump();
    RECT br;
    GetClientRect(b->retHwnd(), &br);
    for (int i : {0, 2}) {
        POINT p = {b->retCellCx() * i + b->retCellCx() / 2, b->retCellCy() / 2};
        testkit::mouse_down(b->retHwnd(), p.x, p.y);
        for (int y = p.y; y < br.bottom + 60; y += 20) testkit::mouse_move(b->retHwnd(), p.x, y, MK_LBUTTON);
        testkit::mouse_up(b->retHwnd(), p.x, br.bottom + 60);
    }
    EXPECT_EQ((std::vector<std::string>{pics.path() + "a.bmp", pics.path() + "c.bmp"}), paths(a().dia));
    // Saved as "show".
    files->file(dir.path() + "show");
    command(CM_DIASAVE);
    EXPECT_EQ("2\r\n" + pics.path() + "a.bmp\r\n" + pics.path() + "c.bmp\r\n", dir.read("show.dia"));
    files.reset();
    // Thumbnail copies of the selection and the focus.
    SendMessage(main, UM_MOSAICFOCUS, 0, reinterpret_cast<LPARAM>(static_cast<MosaicWndBase*>(b)));
    b->selectSingle(0);
    b->selectSingle(1);
    b->setFocusIdx(1);
    dialogs.press(IDOK);  // the GIF options
    dialogs.press(IDOK);  // "Start Export"
    command(196);
    EXPECT_TRUE(pics.exists("THUMBS/a.GIF"));
    EXPECT_TRUE(pics.exists("THUMBS/b.GIF"));
    EXPECT_FALSE(pics.exists("THUMBS/c.GIF"));
    // The selection exported as GIF into another folder; closing the dialog
    // shows that folder's GIFs in the browser.
    std::string outFolder = out.path().substr(0, out.path().size() - 1);
    a().s.currExportPath = outFolder;
    dialogs.then([&](HWND dlg) {
        tt::chooseType(dlg, "*.gif");
        testkit::press_button(dlg, 1047);
        testkit::press_button(dlg, IDCANCEL);
    });
    dialogs.press(IDOK);  // the GIF options
    command(CM_EXPORT);
    EXPECT_TRUE(out.exists("a.gif"));
    EXPECT_TRUE(out.exists("b.gif"));
    EXPECT_EQ((std::vector<std::string>{out.path() + "a.gif", out.path() + "b.gif"}), paths(b));
    command(CM_QUIT);
}

TEST_F(SessionTest, FromWinMainToQuit) {
    self = this;
    files.emplace();
    pictures(3, 40, 30);
    dir.write("TESKARD.INI", tt::iniText({"PathDlgAfterStart=0", "ImportantMsg=0", "WndLeft=10", "WndTop=20",
                                          "WndRight=610", "WndBottom=520"}));
    std::string line = pics.path();
    PostMessage(nullptr, WM_TIMER, 0, reinterpret_cast<LPARAM>(&SessionTest::session));
    EXPECT_EQ(0, WinMain(GetModuleHandle(nullptr), nullptr, line.data(), SW_SHOWNORMAL));
    EXPECT_TRUE(ran);
    std::string ini = dir.read("TESKARD.INI");
    for (const char* key : {"PathDlgAfterStart=0", "ImportantMsg=0", "WndLeft=10", "WndTop=20", "WndRight=610",
                            "WndBottom=520", "AlwaysOnTop=0", "TmbCx=80", "TmbCy=60", "TmbDiscCx=80", "TmbDiscCy=60",
                            "EnableFileName=1", "ShowStreched=0", "WildcardSpec=*.gif"})
        EXPECT_NE(std::string::npos, ini.find(std::string(key) + "\r\n")) << key << "\n" << ini;
    std::string outFolder = out.path().substr(0, out.path().size() - 1);
    EXPECT_NE(std::string::npos, ini.find("CurrPath=" + outFolder + "\r\n")) << ini;
    EXPECT_NE(std::string::npos, ini.find("CurrExportPath=" + outFolder + "\r\n")) << ini;
}

}  // namespace
