// A small program on the layer, driven by testkit end to end: a frame with a
// menu and accelerators, a child control of each kind, a modal dialog from a
// template, an MDI frame with two children, boxes, file dialogs, drops and
// timers.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QPixmap>
#include <QWidget>

#include <algorithm>
#include <string>
#include <vector>

#include <windows.h>

#include "testkit/clock.h"
#include "testkit/environment.h"
#include "testkit/prompts.h"
#include "testkit/window_input.h"
#include "testkit/window_scripts.h"
#include "win32/window_testing.h"

namespace {

enum : int {
    CM_OPEN = 1001, CM_ABOUT = 1002, CM_QUIT = 1003, CM_ASK = 1004, CM_POPUP_A = 1101, CM_POPUP_B = 1102,
    IDC_BUTTON = 10, IDC_EDIT = 11, IDC_STATIC = 12, IDC_LIST = 13, IDC_COMBO = 14, IDC_BAR = 15, IDC_TRACK = 16,
    IDC_SPIN = 17, IDC_BUDDY = 18, IDD_ABOUT = 200, IDC_ABOUT_NAME = 201, TIMER_CLOCK = 784
};

struct Demo {
    HWND frame = nullptr, edit = nullptr, list = nullptr, spin = nullptr, buddy = nullptr, button = nullptr,
         tips = nullptr;
    HACCEL accel = nullptr;
    std::vector<std::string> log;
    std::vector<std::string> dropped;
    POINT drop_point{};
    int ticks = 0;
    INT_PTR about_result = 0;
    std::string opened;
};
Demo* g_demo = nullptr;

HMODULE demo_module() {
    static HMODULE m = [] {
        HMODULE h = win32::register_module("demo");
        win32::register_menu(h, 1,
                             {{"&Datei", 0, 0, {{"Ö&ffnen...\tF3", CM_OPEN, 0, {}}, {"&Fragen", CM_ASK, 0, {}},
                                                {"", 0, MF_SEPARATOR, {}}, {"&Ende", CM_QUIT, 0, {}}}},
                              {"&Hilfe", 0, 0, {{"&Info...", CM_ABOUT, 0, {}}}}});
        win32::register_accelerators(h, 1, {{FVIRTKEY, VK_F3, CM_OPEN}, {FVIRTKEY, VK_F2, CM_ABOUT}, {FVIRTKEY | FCONTROL, 'Q', CM_QUIT}});
        win32::DialogTemplate about;
        about.style = WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_CENTER;
        about.cx = 120;
        about.cy = 60;
        about.caption = "Info";
        about.items = {{"STATIC", "Demo 1.0", -1, 10, 10, 100, 10, SS_CENTER, 0},
                       {"EDIT", "", IDC_ABOUT_NAME, 10, 24, 100, 12, WS_BORDER | WS_TABSTOP, 0},
                       {"BUTTON", "OK", IDOK, 35, 40, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP, 0}};
        win32::register_dialog(h, IDD_ABOUT, about);
        return h;
    }();
    return m;
}

INT_PTR CALLBACK about_proc(HWND dlg, UINT msg, WPARAM wp, LPARAM) {
    if (msg == WM_INITDIALOG) {
        SetDlgItemText(dlg, IDC_ABOUT_NAME, "Gast");
        return TRUE;
    }
    if (msg == WM_COMMAND && LOWORD(wp) == IDOK) {
        char buf[32];
        GetDlgItemText(dlg, IDC_ABOUT_NAME, buf, sizeof buf);
        g_demo->log.push_back(std::string("about ") + buf);
        EndDialog(dlg, 5);
        return TRUE;
    }
    return FALSE;
}

LRESULT CALLBACK frame_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    Demo& d = *g_demo;
    switch (msg) {
    case WM_CREATE: {
        auto ctl = [h](const char* cls, const char* text, DWORD style, int id, int x, int y, int w, int ht) {
            return CreateWindow(cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, ht, h,
                                reinterpret_cast<HMENU>(static_cast<std::intptr_t>(id)), demo_module(), nullptr);
        };
        d.button = ctl("BUTTON", "Los", BS_PUSHBUTTON, IDC_BUTTON, 10, 10, 60, 24);
        d.edit = ctl("EDIT", "", WS_BORDER | ES_AUTOHSCROLL, IDC_EDIT, 80, 10, 100, 24);
        ctl("STATIC", "Status", SS_LEFT, IDC_STATIC, 190, 10, 80, 20);
        d.list = ctl("LISTBOX", "", LBS_NOTIFY | WS_BORDER, IDC_LIST, 10, 40, 100, 80);
        HWND combo = ctl("COMBOBOX", "", CBS_DROPDOWNLIST, IDC_COMBO, 120, 40, 100, 100);
        ctl("SCROLLBAR", "", SBS_HORZ, IDC_BAR, 10, 130, 150, 16);
        ctl(TRACKBAR_CLASS, "", 0, IDC_TRACK, 10, 150, 150, 30);
        d.buddy = ctl("EDIT", "", WS_BORDER, IDC_BUDDY, 230, 40, 50, 24);
        d.spin = CreateUpDownControl(WS_VISIBLE | UDS_SETBUDDYINT | UDS_ALIGNRIGHT, 0, 0, 16, 24, h, IDC_SPIN,
                                     demo_module(), d.buddy, 10, 0, 9);
        for (const char* s : {"rot", "grün", "blau"}) SendMessage(d.list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
        SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("eins"));
        d.tips = CreateWindow(TOOLTIPS_CLASS, nullptr, TTS_ALWAYSTIP, 0, 0, 0, 0, h, nullptr, demo_module(), nullptr);
        TOOLINFO ti{sizeof ti, TTF_IDISHWND, h, reinterpret_cast<UINT_PTR>(d.button), {}, nullptr,
                    const_cast<char*>("Startet"), 0};
        SendMessage(d.tips, TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&ti));
        DragAcceptFiles(h, TRUE);
        SetTimer(h, TIMER_CLOCK, 1000, nullptr);
        return 0;
    }
    case WM_TIMER:
        if (wp == TIMER_CLOCK) ++d.ticks;
        return 0;
    case WM_COMMAND:
        switch (LOWORD(wp)) {
        case CM_OPEN: {
            char file[MAX_PATH] = "";
            OPENFILENAME ofn{};
            ofn.lStructSize = sizeof ofn;
            ofn.hwndOwner = h;
            ofn.lpstrFilter = "Bilder\0*.bmp;*.jpg\0Alle\0*.*\0";
            ofn.lpstrFile = file;
            ofn.nMaxFile = sizeof file;
            ofn.lpstrDefExt = "bmp";
            ofn.Flags = OFN_FILEMUSTEXIST | OFN_NOCHANGEDIR;
            d.log.push_back("open");
            if (GetOpenFileName(&ofn)) d.opened = file;
            return 0;
        }
        case CM_ABOUT:
            d.about_result = DialogBox(demo_module(), MAKEINTRESOURCE(IDD_ABOUT), h, about_proc);
            return 0;
        case CM_ASK:
            d.log.push_back(MessageBox(h, "Wirklich?", "Demo", MB_YESNO) == IDYES ? "yes" : "no");
            return 0;
        case CM_QUIT: DestroyWindow(h); return 0;
        case IDC_BUTTON:
            if (HIWORD(wp) == BN_CLICKED) d.log.push_back("button");
            return 0;
        case IDC_LIST:
            if (HIWORD(wp) == LBN_SELCHANGE) d.log.push_back("list " + std::to_string(SendMessage(d.list, LB_GETCURSEL, 0, 0)));
            return 0;
        case CM_POPUP_A:
        case CM_POPUP_B: d.log.push_back("popup " + std::to_string(LOWORD(wp))); return 0;
        default: return 0;
        }
    case WM_NOTIFY:
        if (reinterpret_cast<NMHDR*>(lp)->code == UDN_DELTAPOS) {
            auto* ud = reinterpret_cast<NMUPDOWN*>(lp);
            d.log.push_back("delta " + std::to_string(ud->iPos) + std::to_string(ud->iDelta));
        }
        return 0;
    case WM_RBUTTONUP: {
        HMENU p = CreatePopupMenu();
        AppendMenu(p, MF_STRING, CM_POPUP_A, "A");
        AppendMenu(p, MF_STRING, CM_POPUP_B, "B");
        POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
        ClientToScreen(h, &pt);
        TrackPopupMenu(p, TPM_LEFTALIGN | TPM_RIGHTBUTTON, pt.x, pt.y, 0, h, nullptr);
        DestroyMenu(p);  // removed right after tracking
        return 0;
    }
    case WM_DROPFILES: {
        auto drop = reinterpret_cast<HDROP>(wp);
        UINT n = DragQueryFile(drop, 0xFFFFFFFF, nullptr, 0);
        for (UINT i = 0; i < n; ++i) {
            char path[MAX_PATH];
            DragQueryFile(drop, i, path, sizeof path);
            d.dropped.push_back(path);
        }
        DragQueryPoint(drop, &d.drop_point);
        DragFinish(drop);
        return 0;
    }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        RECT r{300, 150, 340, 190};
        HBRUSH b = CreateSolidBrush(RGB(0, 128, 0));
        FillRect(dc, &r, b);
        DeleteObject(b);
        EndPaint(h, &ps);
        return 0;
    }
    case WM_DESTROY: PostQuitMessage(0); return 0;
    default: return DefWindowProc(h, msg, wp, lp);
    }
}

// Runs the demo's own message loop until the queue is idle: the loop offers
// each message to the accelerators first, as the program does.
void run_loop(Demo& d) {
    MSG m;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
        if (m.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(m.wParam));
            break;
        }
        if (!TranslateAccelerator(d.frame, d.accel, &m)) {
            TranslateMessage(&m);
            DispatchMessage(&m);
        }
    }
}

class DemoProgram : public ::testing::Test {
protected:
    void SetUp() override {
        g_demo = &demo;
        WNDCLASS wc{};
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = frame_proc;
        wc.hInstance = demo_module();
        wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        wc.lpszMenuName = MAKEINTRESOURCE(1);
        wc.lpszClassName = "DemoFrame";
        RegisterClass(&wc);
        demo.frame = CreateWindow("DemoFrame", "Demo", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 400, 300,
                                  nullptr, nullptr, demo_module(), nullptr);
        ASSERT_NE(demo.frame, nullptr);
        ShowWindow(demo.frame, SW_SHOW);
        UpdateWindow(demo.frame);
        demo.accel = LoadAccelerators(demo_module(), MAKEINTRESOURCE(1));
        win32::testing::set_pump_filter([this](MSG& m) { return TranslateAccelerator(demo.frame, demo.accel, &m) != 0; });
    }
    void TearDown() override {
        win32::testing::set_pump_filter(nullptr);
        DestroyAcceleratorTable(demo.accel);
        testkit::close_all_windows();
        MSG m;
        while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
        }
        g_demo = nullptr;
    }
    testkit::VirtualClock clock;
    Demo demo;
};

TEST_F(DemoProgram, MenuCommandsByIdAndByAccelerator) {
    testkit::ScriptedCommonDialogs dialogs;
    testkit::TempFolder tmp;
    std::string pic = tmp.write("bild", "x");
    dialogs.file(pic, 1).cancel_file();
    // By id: what a menu click posts.
    PostMessage(demo.frame, WM_COMMAND, CM_OPEN, 0);
    run_loop(demo);
    EXPECT_EQ(demo.opened, pic + ".bmp");  // the default extension is added
    ASSERT_EQ(dialogs.files().size(), 1u);
    auto rec = dialogs.files()[0];
    ASSERT_EQ(rec.filters.size(), 2u);
    EXPECT_EQ(rec.filters[0].second, "*.bmp;*.jpg");
    EXPECT_EQ(win32::qt_filter_from_windows(rec.filters[0].first, rec.filters[0].second), "Bilder (*.bmp *.jpg)");
    // By accelerator, with the focus in the edit.
    SetFocus(demo.edit);
    testkit::key(demo.edit, VK_F3);
    EXPECT_EQ(std::count(demo.log.begin(), demo.log.end(), "open"), 2);
    EXPECT_EQ(demo.opened, pic + ".bmp");  // cancelled: unchanged
}

TEST_F(DemoProgram, ControlsDrivenAsTheUserWould) {
    testkit::click(demo.button);
    EXPECT_EQ(demo.log.back(), "button");
    SetFocus(demo.edit);
    testkit::type_text(demo.edit, "Grüße");
    char buf[32];
    GetWindowText(demo.edit, buf, sizeof buf);
    EXPECT_STREQ(buf, "Grüße");
    int item = static_cast<int>(SendMessage(demo.list, LB_GETITEMHEIGHT, 0, 0));
    testkit::click(demo.list, 10, item + item / 2);
    EXPECT_EQ(demo.log.back(), "list 1");
    // Up-down at its upper end: 9 -> 10, then held, notified each time.
    RECT r;
    GetClientRect(demo.spin, &r);
    testkit::click(demo.spin, r.right / 2, 2);
    testkit::click(demo.spin, r.right / 2, 2);
    EXPECT_EQ(demo.log[demo.log.size() - 2], "delta 91");
    EXPECT_EQ(demo.log.back(), "delta 101");
    GetWindowText(demo.buddy, buf, sizeof buf);
    EXPECT_STREQ(buf, "10");
    auto tools = win32::testing::tooltip_tools(demo.tips);
    ASSERT_EQ(tools.size(), 1u);
    EXPECT_EQ(tools[0].text, "Startet");
}

TEST_F(DemoProgram, PopupChoiceIsPostedAfterTheMenuIsGone) {
    testkit::ScriptedPopupMenus popups;
    popups.choose(CM_POPUP_B);
    testkit::click(demo.frame, 350, 250, testkit::Button::Right);
    run_loop(demo);
    EXPECT_EQ(demo.log.back(), "popup 1102");
    ASSERT_EQ(popups.record().size(), 1u);
    EXPECT_EQ(popups.record()[0].items, (std::vector<std::string>{"A", "B"}));
}

TEST_F(DemoProgram, ModalDialogAndMessageBoxAnswered) {
    testkit::ScriptedDialogs dialogs;
    dialogs.then([](HWND dlg) {
        EXPECT_EQ(testkit::item_text(dlg, IDC_ABOUT_NAME), "Gast");
        testkit::set_item_text(dlg, IDC_ABOUT_NAME, "Eva");
        testkit::press_button(dlg, IDOK);
    });
    testkit::key(demo.frame, VK_F2);
    EXPECT_EQ(demo.about_result, 5);
    EXPECT_EQ(demo.log.back(), "about Eva");
    EXPECT_TRUE(IsWindowEnabled(demo.frame));  // the owner is enabled again
    testkit::ScriptedPrompts prompts;
    prompts.answer(IDYES);
    SendMessage(demo.frame, WM_COMMAND, CM_ASK, 0);
    EXPECT_EQ(demo.log.back(), "yes");
    EXPECT_EQ(prompts.last().text, "Wirklich?");
}

TEST_F(DemoProgram, DropOfTwoFiles) {
    ASSERT_TRUE(win32::drop_files(demo.edit, {"/tmp/a.bmp", "/tmp/b b.jpg"}, POINT{5, 6}));
    run_loop(demo);
    ASSERT_EQ(demo.dropped, (std::vector<std::string>{"/tmp/a.bmp", "/tmp/b b.jpg"}));
    // The point is in the receiver's (the frame's) client coordinates.
    RECT er;
    GetWindowRect(demo.edit, &er);
    POINT o{0, 0};
    ClientToScreen(demo.frame, &o);
    EXPECT_EQ(demo.drop_point.x, er.left - o.x + 5 + (GetSystemMetrics(SM_CXBORDER)));
}

TEST_F(DemoProgram, TimerTicksOnTheVirtualClock) {
    testkit::run_timers(clock, 3500);
    EXPECT_EQ(demo.ticks, 3);
}

TEST_F(DemoProgram, ClientDrawingShowsBeforeAndAfterARepaint) {
    testkit::pump();
    EXPECT_EQ(testkit::shown_pixel(demo.frame, 320, 170), RGB(0, 128, 0));
    HDC dc = GetDC(demo.frame);
    RECT r{350, 200, 360, 210};
    HBRUSH b = CreateSolidBrush(RGB(0, 0, 255));
    FillRect(dc, &r, b);
    DeleteObject(b);
    ReleaseDC(demo.frame, dc);
    EXPECT_EQ(testkit::shown_pixel(demo.frame, 355, 205), RGB(0, 0, 255));
    InvalidateRect(demo.frame, nullptr, TRUE);
    testkit::pump();
    EXPECT_EQ(testkit::shown_pixel(demo.frame, 355, 205), GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(testkit::shown_pixel(demo.frame, 320, 170), RGB(0, 128, 0));
}

// ---- MDI -------------------------------------------------------------------------------------
std::vector<std::string> g_mdi;
std::vector<std::string> g_mdi_moves;  // moves and system commands
std::vector<std::string> g_mdi_sizes;  // WM_SIZE: its type and the client size
POINT g_mdi_min_track{0, 0};           // what WM_GETMINMAXINFO answers, when set

LRESULT CALLBACK mdi_child_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    auto title = [h] {
        char t[16];
        GetWindowText(h, t, sizeof t);
        return std::string(t);
    };
    if (msg == WM_MDIACTIVATE && reinterpret_cast<HWND>(lp) == h) g_mdi.push_back("active " + title());
    if (msg == WM_MOVE) g_mdi_moves.push_back("move " + title());
    if (msg == WM_SYSCOMMAND) g_mdi_moves.push_back("syscommand " + title() + " " + std::to_string(wp & 0xFFF0));
    if (msg == WM_SIZE)
        g_mdi_sizes.push_back("size " + title() + " " + std::to_string(wp) + " " + std::to_string(LOWORD(lp)) + "x" +
                              std::to_string(HIWORD(lp)));
    if (msg == WM_GETMINMAXINFO && (g_mdi_min_track.x || g_mdi_min_track.y))
        reinterpret_cast<MINMAXINFO*>(lp)->ptMinTrackSize = g_mdi_min_track;
    return DefMDIChildProc(h, msg, wp, lp);
}

HWND g_client = nullptr;
LRESULT CALLBACK mdi_frame_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_CREATE) {
        CLIENTCREATESTRUCT ccs{nullptr, 5000};
        g_client = CreateWindow("MDICLIENT", nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 0, 0, h, nullptr,
                                nullptr, &ccs);
        return 0;
    }
    return DefFrameProc(h, g_client, msg, wp, lp);
}

// The frame and child classes of these tests, registered once.
void register_mdi_classes() {
    WNDCLASS wc{};
    if (GetClassInfo(nullptr, "MdiFrame", &wc)) return;
    wc.lpfnWndProc = mdi_frame_proc;
    wc.lpszClassName = "MdiFrame";
    RegisterClass(&wc);
    wc.lpfnWndProc = mdi_child_proc;
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = "MdiChild";
    RegisterClass(&wc);
}

TEST(Mdi, FrameWithTwoChildren) {
    g_mdi.clear();
    register_mdi_classes();
    HMENU menu = CreateMenu();
    HMENU window_menu = CreatePopupMenu();
    AppendMenu(window_menu, MF_STRING, 900, "&Nebeneinander");
    AppendMenu(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(window_menu), "&Fenster");
    HWND frame = CreateWindow("MdiFrame", "MDI", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 600, 400, nullptr, menu,
                              nullptr, nullptr);
    ASSERT_NE(g_client, nullptr);
    SendMessage(g_client, WM_MDISETMENU, 0, reinterpret_cast<LPARAM>(window_menu));
    RECT fc, cc;
    GetClientRect(frame, &fc);
    GetClientRect(g_client, &cc);
    EXPECT_TRUE(EqualRect(&fc, &cc));  // DefFrameProc sizes the client
    MDICREATESTRUCT mc{"MdiChild", "Eins", nullptr, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, 0, 0};
    HWND one = reinterpret_cast<HWND>(SendMessage(g_client, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mc)));
    mc.szTitle = "Zwei";
    HWND two = reinterpret_cast<HWND>(SendMessage(g_client, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mc)));
    ASSERT_TRUE(one && two);
    EXPECT_EQ(reinterpret_cast<HWND>(SendMessage(g_client, WM_MDIGETACTIVE, 0, 0)), two);
    EXPECT_EQ(GetFocus(), two);
    // The window menu lists the children in creation order, the active one checked.
    ASSERT_EQ(GetMenuItemCount(window_menu), 4);
    char t[32];
    GetMenuString(window_menu, 2, t, sizeof t, MF_BYPOSITION);
    EXPECT_STREQ(t, "&1 Eins");
    // The menu bar shows the list as it ends up.
    EXPECT_EQ(win32::testing::menu_bar_popup_texts(frame, 0),
              (std::vector<std::string>{"&Nebeneinander", "-", "&1 Eins", "&2 Zwei"}));
    EXPECT_TRUE(GetMenuState(window_menu, 3, MF_BYPOSITION) & MF_CHECKED);
    SendMessage(g_client, WM_MDINEXT, 0, 0);
    EXPECT_EQ(reinterpret_cast<HWND>(SendMessage(g_client, WM_MDIGETACTIVE, 0, 0)), one);
    SendMessage(g_client, WM_MDITILE, MDITILE_VERTICAL, 0);
    RECT r1, r2;
    GetWindowRect(one, &r1);
    GetWindowRect(two, &r2);
    EXPECT_EQ(r1.right, r2.left);  // side by side, no overlap
    SendMessage(g_client, WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(one), 0);
    BOOL max = FALSE;
    SendMessage(g_client, WM_MDIGETACTIVE, 0, reinterpret_cast<LPARAM>(&max));
    EXPECT_TRUE(max);
    SendMessage(g_client, WM_MDIRESTORE, reinterpret_cast<WPARAM>(one), 0);
    // A child frame sized from the client size it wants.
    RECT want{0, 0, 120, 80};
    AdjustWindowRectEx(&want, WS_CHILD | WS_OVERLAPPEDWINDOW, FALSE, WS_EX_MDICHILD);
    MDICREATESTRUCT sized{"MdiChild", "Drei", nullptr, 0, 0, want.right - want.left, want.bottom - want.top, 0, 0};
    HWND three = reinterpret_cast<HWND>(SendMessage(g_client, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&sized)));
    RECT got;
    GetClientRect(three, &got);
    EXPECT_EQ(got.right, 120);
    EXPECT_EQ(got.bottom, 80);
    SendMessage(g_client, WM_MDIDESTROY, reinterpret_cast<WPARAM>(three), 0);
    SendMessage(g_client, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(one), 0);
    SendMessage(g_client, WM_MDIDESTROY, reinterpret_cast<WPARAM>(one), 0);
    EXPECT_FALSE(IsWindow(one));
    EXPECT_EQ(reinterpret_cast<HWND>(SendMessage(g_client, WM_MDIGETACTIVE, 0, 0)), two);
    // Destroying the active child activates the one active before it.
    EXPECT_EQ(g_mdi, (std::vector<std::string>{"active Eins", "active Zwei", "active Eins", "active Drei", "active Eins",
                                                "active Zwei"}));
    EXPECT_EQ(GetMenuItemCount(window_menu), 3);
    DestroyWindow(frame);
    testkit::pump();
}

// An MDI frame of 600 x 400 with children made at the default places.
struct MdiFrame {
    HWND frame = nullptr;
    MdiFrame() {
        register_mdi_classes();
        frame = CreateWindow("MdiFrame", "MDI", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 600, 400, nullptr, nullptr,
                             nullptr, nullptr);
    }
    ~MdiFrame() {
        DestroyWindow(frame);
        testkit::pump();
    }
    HWND child(const char* title) {
        MDICREATESTRUCT mc{"MdiChild", title, nullptr, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, 0, 0};
        return reinterpret_cast<HWND>(SendMessage(g_client, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mc)));
    }
    // A child with this window rectangle in the client.
    HWND child(const char* title, const RECT& r) {
        MDICREATESTRUCT mc{"MdiChild", title, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, 0, 0};
        return reinterpret_cast<HWND>(SendMessage(g_client, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mc)));
    }
};

// A child's window rectangle in its parent's client coordinates.
RECT rect_in_parent(HWND h) {
    RECT r;
    GetWindowRect(h, &r);
    MapWindowPoints(nullptr, GetParent(h), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

bool same(const RECT& a, const RECT& b) { return EqualRect(&a, &b) != FALSE; }

COLORREF colour_at(const QImage& img, int x, int y) {
    const QRgb p = img.pixel(x, y);
    return RGB(qRed(p), qGreen(p), qBlue(p));
}

// Destroying the active child activates the child active before it, the
// highest of the others in the Z order, whatever order they were made in.
TEST(Mdi, DestroyingTheActiveChildActivatesTheOneActiveBefore) {
    MdiFrame mdi;
    HWND one = mdi.child("Eins"), two = mdi.child("Zwei"), three = mdi.child("Drei");
    ASSERT_TRUE(one && two && three);
    auto active = [] { return reinterpret_cast<HWND>(SendMessage(g_client, WM_MDIGETACTIVE, 0, 0)); };
    SendMessage(g_client, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(one), 0);
    HWND four = mdi.child("Vier");
    ASSERT_EQ(active(), four);
    SendMessage(g_client, WM_MDIDESTROY, reinterpret_cast<WPARAM>(four), 0);
    EXPECT_EQ(active(), one);
    SendMessage(g_client, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(two), 0);
    SendMessage(g_client, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(three), 0);
    DestroyWindow(three);
    EXPECT_EQ(active(), two);
    SendMessage(g_client, WM_MDIDESTROY, reinterpret_cast<WPARAM>(two), 0);
    EXPECT_EQ(active(), one);
    // A child destroyed while another is active changes nothing.
    HWND five = mdi.child("Fünf");
    SendMessage(g_client, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(one), 0);
    SendMessage(g_client, WM_MDIDESTROY, reinterpret_cast<WPARAM>(five), 0);
    EXPECT_EQ(active(), one);
}

// A minimised MDI child shows as a caption bar in the next free place along
// the bottom of the client, from the left; restoring gives its rectangle back.
TEST(Mdi, MinimisedChildrenLineUpAlongTheBottom) {
    g_mdi.clear();
    MdiFrame mdi;
    HWND one = mdi.child("Eins"), two = mdi.child("Zwei");
    ASSERT_TRUE(one && two);
    // Something inside the first child, hidden with it while it is an icon.
    static HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    WNDCLASS wc{};
    if (!GetClassInfo(nullptr, "RedInside", &wc)) {
        wc.lpfnWndProc = DefWindowProc;
        wc.hbrBackground = red;
        wc.lpszClassName = "RedInside";
        RegisterClass(&wc);
    }
    RECT oc;
    GetClientRect(one, &oc);
    CreateWindow("RedInside", "", WS_CHILD | WS_VISIBLE, 0, 0, oc.right, oc.bottom, one, nullptr, nullptr, nullptr);
    RECT area;
    GetClientRect(g_client, &area);
    const int ih = GetSystemMetrics(SM_CYCAPTION) + 2 * GetSystemMetrics(SM_CXFRAME);
    const RECT place0{0, area.bottom - ih, 160, area.bottom}, place1{160, area.bottom - ih, 320, area.bottom};
    const RECT one_normal = rect_in_parent(one), two_normal = rect_in_parent(two);

    ShowWindow(one, SW_SHOWMINIMIZED);
    ShowWindow(two, SW_MINIMIZE);
    EXPECT_TRUE(IsIconic(one) && IsIconic(two));
    EXPECT_TRUE(same(rect_in_parent(one), place0));
    EXPECT_TRUE(same(rect_in_parent(two), place1));
    // The client shows its background where the children were, the
    // icons' caption bars and nothing of what is inside them.
    testkit::pump();
    const QImage shown = testkit::capture(g_client);
    EXPECT_EQ(colour_at(shown, one_normal.left + 100, one_normal.top + 60), GetSysColor(COLOR_APPWORKSPACE));
    EXPECT_EQ(colour_at(shown, two_normal.left + 100, two_normal.top + 60), GetSysColor(COLOR_APPWORKSPACE));
    for (const RECT& place : {place0, place1}) {
        EXPECT_EQ(colour_at(shown, place.left + 80, place.top), GetSysColor(COLOR_WINDOWFRAME));
        EXPECT_EQ(colour_at(shown, place.right - 1, place.top + ih / 2), GetSysColor(COLOR_WINDOWFRAME));
        for (int y = place.top; y < place.bottom; ++y)
            for (int x = place.left; x < place.right; ++x) ASSERT_NE(colour_at(shown, x, y), RGB(255, 0, 0)) << x << "," << y;
    }

    // Restored, each has its rectangle back and its place is free again.
    SendMessage(g_client, WM_MDIRESTORE, reinterpret_cast<WPARAM>(one), 0);
    EXPECT_FALSE(IsIconic(one));
    EXPECT_TRUE(same(rect_in_parent(one), one_normal));
    testkit::pump();
    EXPECT_EQ(colour_at(testkit::capture(g_client), one_normal.left + 100, one_normal.top + 60), RGB(255, 0, 0));
    ShowWindow(two, SW_RESTORE);
    EXPECT_TRUE(same(rect_in_parent(two), two_normal));
    ShowWindow(two, SW_MINIMIZE);
    EXPECT_TRUE(same(rect_in_parent(two), place0));
}

// The caption of an MDI child: a click activates the child, a drag moves it
// inside the client, the close box closes it; only the active child's
// caption has the active colour.
TEST(Mdi, ChildCaptionsActivateMoveAndClose) {
    g_mdi.clear();
    MdiFrame mdi;
    HWND one = mdi.child("Eins"), two = mdi.child("Zwei");
    ASSERT_TRUE(one && two);
    const int caption = -GetSystemMetrics(SM_CYCAPTION) / 2;  // client y of the middle of the caption bar
    // What the child's own widget shows in its caption bar, whatever covers it.
    auto caption_colour = [&](HWND h) {
        testkit::pump();
        const QImage shown = win32::testing::window_widget(h)->grab().toImage();
        return colour_at(shown, 120, GetSystemMetrics(SM_CXFRAME) + 2);
    };
    EXPECT_EQ(caption_colour(two), GetSysColor(COLOR_ACTIVECAPTION));
    EXPECT_EQ(caption_colour(one), GetSysColor(COLOR_INACTIVECAPTION));

    // One's caption shows below two (cascaded); a click there activates it.
    g_mdi.clear();
    testkit::click(one, 150, caption);
    EXPECT_EQ(reinterpret_cast<HWND>(SendMessage(g_client, WM_MDIGETACTIVE, 0, 0)), one);
    EXPECT_EQ(g_mdi, std::vector<std::string>{"active Eins"});
    EXPECT_EQ(caption_colour(one), GetSysColor(COLOR_ACTIVECAPTION));
    EXPECT_EQ(caption_colour(two), GetSysColor(COLOR_INACTIVECAPTION));

    // Dragged by its caption it moves, and stays inside the client.
    const RECT from = rect_in_parent(one);
    g_mdi_moves.clear();
    testkit::mouse_down(one, 150, caption);
    testkit::mouse_move(one, 190, caption + 30, MK_LBUTTON);
    testkit::mouse_up(one, 190, caption + 30);
    RECT now = rect_in_parent(one);
    EXPECT_EQ(now.left - from.left, 40);
    EXPECT_EQ(now.top - from.top, 30);
    EXPECT_EQ(now.right - now.left, from.right - from.left);
    EXPECT_EQ(g_mdi_moves, std::vector<std::string>{"move Eins"});
    EXPECT_GE(GetKeyState(VK_LBUTTON), 0);  // the button is up again
    RECT area;
    GetClientRect(g_client, &area);
    testkit::mouse_down(one, 150, caption);
    testkit::mouse_move(one, 150 + 2000, caption + 2000, MK_LBUTTON);
    testkit::mouse_up(one, 150 + 2000, caption + 2000);
    now = rect_in_parent(one);
    EXPECT_EQ(now.right, area.right);
    EXPECT_EQ(now.bottom, area.bottom);

    // The close box: where the hit test says it is, at the caption's right end.
    RECT wr;
    GetWindowRect(one, &wr);
    POINT box{0, 0};
    for (POINT p{wr.right - 1, wr.top + GetSystemMetrics(SM_CXFRAME) + GetSystemMetrics(SM_CYCAPTION) / 2};
         p.x > wr.left && !box.x; --p.x)
        if (SendMessage(one, WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y)) == HTCLOSE) box = p;
    ASSERT_NE(box.x, 0);
    EXPECT_GT(box.x, wr.right - GetSystemMetrics(SM_CYCAPTION) - 2 * GetSystemMetrics(SM_CXFRAME));
    ScreenToClient(one, &box);
    box.x -= 4;  // inside the box
    // Pressed there but let go elsewhere, nothing happens; clicked, the child closes.
    g_mdi_moves.clear();
    testkit::mouse_down(one, box.x, box.y);
    testkit::mouse_up(one, 100, box.y);
    EXPECT_TRUE(IsWindow(one));
    testkit::click(one, box.x, box.y);
    EXPECT_FALSE(IsWindow(one));
    EXPECT_EQ(g_mdi_moves, std::vector<std::string>{"syscommand Eins " + std::to_string(SC_CLOSE)});

    // A double click on a minimised child's caption bar restores it.
    const RECT normal = rect_in_parent(two);
    ShowWindow(two, SW_MINIMIZE);
    ASSERT_TRUE(IsIconic(two));
    testkit::double_click(two, 60, caption);
    EXPECT_FALSE(IsIconic(two));
    EXPECT_TRUE(same(rect_in_parent(two), normal));
}

// A window point of a child (from the top left of its frame) in its client coordinates.
POINT window_to_client(HWND h, int x, int y) {
    RECT wr;
    GetWindowRect(h, &wr);
    POINT p{wr.left + x, wr.top + y};
    ScreenToClient(h, &p);
    return p;
}

// Drags the child by a window point, in steps, and lets go. The pointer
// goes to screen points: each in the client coordinates of the child as it
// is by then.
void drag_frame(HWND h, int x, int y, int dx, int dy) {
    RECT wr;
    GetWindowRect(h, &wr);
    auto at = [h, from = POINT{wr.left + x, wr.top + y}](int ddx, int ddy) {
        POINT p{from.x + ddx, from.y + ddy};
        ScreenToClient(h, &p);
        return p;
    };
    POINT p = at(0, 0);
    testkit::mouse_down(h, p.x, p.y);
    for (int step = 1; step <= 3; ++step) {
        p = at(dx * step / 3, dy * step / 3);
        testkit::mouse_move(h, p.x, p.y, MK_LBUTTON);
    }
    p = at(dx, dy);
    testkit::mouse_up(h, p.x, p.y);
}

// The sizing frame of a normal MDI child: over a border or corner the hit
// test names it and the size cursor shows; dragged, the edges under the
// pointer follow the mouse and the child hears WM_SIZE (and WM_MOVE when
// its top left moves).
TEST(Mdi, ChildBordersSizeIt) {
    MdiFrame mdi;
    const RECT start{100, 60, 340, 220};  // 240 x 160
    HWND one = mdi.child("Eins", start);
    ASSERT_TRUE(one);
    const int w = 240, h = 160, b = GetSystemMetrics(SM_CXFRAME);
    struct Case {
        const char* name;
        int x, y;  // window point pressed
        LRESULT hit;
        LPCSTR cursor;
        int dx, dy;
        RECT expect;
    };
    const Case cases[] = {
        {"left", 1, h / 2, HTLEFT, IDC_SIZEWE, -30, 20, {70, 60, 340, 220}},
        {"right", w - 2, h / 2, HTRIGHT, IDC_SIZEWE, 30, 20, {100, 60, 370, 220}},
        {"top", w / 2, 1, HTTOP, IDC_SIZENS, 30, -20, {100, 40, 340, 220}},
        {"bottom", w / 2, h - 1, HTBOTTOM, IDC_SIZENS, 30, 25, {100, 60, 340, 245}},
        {"top left", 0, 0, HTTOPLEFT, IDC_SIZENWSE, 15, 10, {115, 70, 340, 220}},
        {"top left, down the left edge", 1, 12, HTTOPLEFT, IDC_SIZENWSE, -15, -10, {85, 50, 340, 220}},
        {"top right", w - 1, 2, HTTOPRIGHT, IDC_SIZENESW, 40, -30, {100, 30, 380, 220}},
        {"bottom left", 2, h - 1, HTBOTTOMLEFT, IDC_SIZENESW, -40, 30, {60, 60, 340, 250}},
        {"bottom right", w - 1, h - 1, HTBOTTOMRIGHT, IDC_SIZENWSE, -20, -30, {100, 60, 320, 190}},
        {"bottom right, along the bottom edge", w - 12, h - b, HTBOTTOMRIGHT, IDC_SIZENWSE, 50, 40, {100, 60, 390, 260}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MoveWindow(one, start.left, start.top, w, h, TRUE);
        RECT wr;
        GetWindowRect(one, &wr);
        EXPECT_EQ(SendMessage(one, WM_NCHITTEST, 0, MAKELPARAM(wr.left + c.x, wr.top + c.y)), c.hit);
        SetCursor(nullptr);
        const POINT at = window_to_client(one, c.x, c.y);
        testkit::mouse_move(one, at.x, at.y);
        EXPECT_EQ(GetCursor(), LoadCursor(nullptr, c.cursor));
        g_mdi_moves.clear();
        g_mdi_sizes.clear();
        drag_frame(one, c.x, c.y, c.dx, c.dy);
        const RECT now = rect_in_parent(one);
        EXPECT_TRUE(same(now, c.expect)) << now.left << "," << now.top << "," << now.right << "," << now.bottom;
        EXPECT_GE(GetKeyState(VK_LBUTTON), 0);
        // The child heard its new client size, as the last of its sizes.
        RECT cr;
        GetClientRect(one, &cr);
        ASSERT_FALSE(g_mdi_sizes.empty());
        EXPECT_EQ(g_mdi_sizes.back(), "size Eins 0 " + std::to_string(cr.right) + "x" + std::to_string(cr.bottom));
        const bool moved = c.expect.left != start.left || c.expect.top != start.top;
        EXPECT_EQ(!g_mdi_moves.empty(), moved);
    }
    // Inside the frame, the caption and the client are no border.
    RECT wr;
    GetWindowRect(one, &wr);
    EXPECT_EQ(SendMessage(one, WM_NCHITTEST, 0, MAKELPARAM(wr.left + 60, wr.top + b + 5)), HTCAPTION);
    EXPECT_EQ(SendMessage(one, WM_NCHITTEST, 0, MAKELPARAM(wr.left + 60, wr.top + 60)), HTCLIENT);
    // Over the caption the cursor is the arrow again.
    const POINT cap = window_to_client(one, 60, b + 5);
    testkit::mouse_move(one, cap.x, cap.y);
    EXPECT_EQ(GetCursor(), LoadCursor(nullptr, IDC_ARROW));

    // A minimised or maximised child has no sizing border.
    ShowWindow(one, SW_MINIMIZE);
    GetWindowRect(one, &wr);
    EXPECT_EQ(SendMessage(one, WM_NCHITTEST, 0, MAKELPARAM(wr.left + 1, wr.top + 10)), HTCAPTION);
    ShowWindow(one, SW_RESTORE);
}

// Sizing stops at the minimum track size (the system's, or the one
// WM_GETMINMAXINFO gives) and at the edges of the client.
TEST(Mdi, ChildSizingKeepsTheMinimumAndTheClient) {
    MdiFrame mdi;
    const RECT start{100, 60, 340, 220};
    HWND one = mdi.child("Eins", start);
    ASSERT_TRUE(one);
    const int w = 240, h = 160;
    RECT area;
    GetClientRect(g_client, &area);

    // Past the minimum: what stays is the caption and its buttons on the frame.
    drag_frame(one, w - 1, h - 1, -1000, -1000);
    RECT now = rect_in_parent(one);
    EXPECT_EQ(now.left, 100);
    EXPECT_EQ(now.top, 60);
    EXPECT_EQ(now.right - now.left, GetSystemMetrics(SM_CXMINTRACK));
    EXPECT_EQ(now.bottom - now.top, GetSystemMetrics(SM_CYMINTRACK));
    EXPECT_GE(now.bottom - now.top, GetSystemMetrics(SM_CYCAPTION) + 2 * GetSystemMetrics(SM_CXFRAME));
    RECT cr;
    GetClientRect(one, &cr);
    EXPECT_EQ(cr.bottom, 0);
    // By the top left corner the bottom right edges stay where they are.
    MoveWindow(one, start.left, start.top, w, h, TRUE);
    drag_frame(one, 0, 0, 1000, 1000);
    now = rect_in_parent(one);
    EXPECT_TRUE(same(now, RECT{340 - GetSystemMetrics(SM_CXMINTRACK), 220 - GetSystemMetrics(SM_CYMINTRACK), 340, 220}));

    // The child's own minimum, from WM_GETMINMAXINFO.
    g_mdi_min_track = {200, 150};
    MoveWindow(one, start.left, start.top, w, h, TRUE);
    drag_frame(one, 1, h / 2, 1000, 0);
    EXPECT_TRUE(same(rect_in_parent(one), RECT{140, 60, 340, 220}));
    drag_frame(one, w / 2 - 40, 1, 0, 1000);
    EXPECT_TRUE(same(rect_in_parent(one), RECT{140, 70, 340, 220}));
    g_mdi_min_track = {0, 0};

    // The edges stop at the client's.
    MoveWindow(one, start.left, start.top, w, h, TRUE);
    drag_frame(one, w - 1, h - 1, 2000, 2000);
    EXPECT_TRUE(same(rect_in_parent(one), RECT{100, 60, area.right, area.bottom}));
    MoveWindow(one, start.left, start.top, w, h, TRUE);
    drag_frame(one, 0, 0, -2000, -2000);
    EXPECT_TRUE(same(rect_in_parent(one), RECT{0, 0, 340, 220}));
}

// A double click on a normal child's caption maximises it, as
// WM_MDIMAXIMIZE does; WM_MDIRESTORE gives its rectangle back.
TEST(Mdi, CaptionDoubleClickMaximisesTheChild) {
    MdiFrame mdi;
    const RECT start{100, 60, 340, 220};
    HWND one = mdi.child("Eins", start);
    ASSERT_TRUE(one);
    ASSERT_TRUE(GetWindowLong(one, GWL_STYLE) & WS_MAXIMIZEBOX);
    g_mdi_sizes.clear();
    testkit::double_click(one, 60, -GetSystemMetrics(SM_CYCAPTION) / 2);
    EXPECT_TRUE(IsZoomed(one));
    BOOL max = FALSE;
    EXPECT_EQ(reinterpret_cast<HWND>(SendMessage(g_client, WM_MDIGETACTIVE, 0, reinterpret_cast<LPARAM>(&max))), one);
    EXPECT_TRUE(max);
    RECT area, cr;
    GetClientRect(g_client, &area);
    GetClientRect(one, &cr);
    EXPECT_TRUE(same(cr, area));  // its client fills the MDI client
    ASSERT_FALSE(g_mdi_sizes.empty());
    EXPECT_EQ(g_mdi_sizes.back(), "size Eins " + std::to_string(SIZE_MAXIMIZED) + " " + std::to_string(area.right) + "x" +
                                      std::to_string(area.bottom));
    const int b = GetSystemMetrics(SM_CXFRAME), top = b + GetSystemMetrics(SM_CYCAPTION);
    EXPECT_TRUE(same(rect_in_parent(one), RECT{-b, -top, area.right + b, area.bottom + b}));  // its frame outside
    SendMessage(g_client, WM_MDIRESTORE, reinterpret_cast<WPARAM>(one), 0);
    EXPECT_FALSE(IsZoomed(one));
    EXPECT_TRUE(same(rect_in_parent(one), start));

    // A double click on a border maximises nothing.
    const POINT border = window_to_client(one, 1, 80);
    testkit::double_click(one, border.x, border.y);
    EXPECT_FALSE(IsZoomed(one));
    EXPECT_TRUE(same(rect_in_parent(one), start));
}

// ---- a maximised MDI child on its frame's menu bar ----------------------------------------------

using Boxes = std::vector<win32::testing::FrameBarButton>;

std::vector<WPARAM> commands(const Boxes& boxes) {
    std::vector<WPARAM> out;
    for (const auto& b : boxes) out.push_back(b.command);
    return out;
}

POINT middle(const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

std::string shown_title(HWND h) { return win32::testing::window_widget(h)->windowTitle().toStdString(); }

// The MDI frame with a menu bar: "Fenster" on it.
struct MdiFrameWithMenu : MdiFrame {
    MdiFrameWithMenu() {
        HMENU menu = CreateMenu();
        AppendMenu(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(CreatePopupMenu()), "&Fenster");
        SetMenu(frame, menu);
    }
};

// The client shows one maximised child at a time: a child that becomes
// active while the active one is maximised (activated, newly made, or next
// after the maximised one closed) is maximised in its place, and the one
// before gets its own rectangle back.
TEST(Mdi, TheMaximisedStatePassesToTheNextActiveChild) {
    MdiFrame mdi;
    const RECT a{10, 10, 210, 150}, b{60, 40, 300, 200};
    HWND one = mdi.child("Eins", a), two = mdi.child("Zwei", b);
    ASSERT_TRUE(one && two);
    SendMessage(g_client, WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(two), 0);
    ASSERT_TRUE(IsZoomed(two));

    // The frame resized: the maximised child fills the new client, hearing
    // only that it is maximised at the new size.
    g_mdi_sizes.clear();
    SetWindowPos(mdi.frame, nullptr, 0, 0, 700, 500, SWP_NOMOVE | SWP_NOZORDER);
    RECT area, cr;
    GetClientRect(g_client, &area);
    GetClientRect(two, &cr);
    EXPECT_TRUE(IsZoomed(two));
    EXPECT_TRUE(same(cr, area));
    EXPECT_EQ(g_mdi_sizes, (std::vector<std::string>{"size Zwei " + std::to_string(SIZE_MAXIMIZED) + " " +
                                                     std::to_string(area.right) + "x" + std::to_string(area.bottom)}));

    SendMessage(g_client, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(one), 0);
    EXPECT_TRUE(IsZoomed(one));
    EXPECT_FALSE(IsZoomed(two));
    EXPECT_TRUE(same(rect_in_parent(two), b));
    BOOL max = FALSE;
    EXPECT_EQ(reinterpret_cast<HWND>(SendMessage(g_client, WM_MDIGETACTIVE, 0, reinterpret_cast<LPARAM>(&max))), one);
    EXPECT_TRUE(max);

    HWND three = mdi.child("Drei", RECT{30, 30, 130, 100});
    ASSERT_TRUE(three);
    EXPECT_TRUE(IsZoomed(three));
    EXPECT_FALSE(IsZoomed(one));
    EXPECT_TRUE(same(rect_in_parent(one), a));

    SendMessage(g_client, WM_MDIDESTROY, reinterpret_cast<WPARAM>(three), 0);
    HWND next = reinterpret_cast<HWND>(SendMessage(g_client, WM_MDIGETACTIVE, 0, 0));
    ASSERT_TRUE(next == one || next == two);
    EXPECT_TRUE(IsZoomed(next));

    // Restored, the next activation leaves the children as they are.
    SendMessage(g_client, WM_MDIRESTORE, reinterpret_cast<WPARAM>(next), 0);
    HWND other = next == one ? two : one;
    SendMessage(g_client, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(other), 0);
    EXPECT_FALSE(IsZoomed(one));
    EXPECT_FALSE(IsZoomed(two));
}

// While the active child is maximised, the frame's menu bar carries its
// minimise, restore and close boxes at its right end and the frame's
// caption names the child; a click on a box sends the child its command.
TEST(Mdi, MaximisedChildHasItsBoxesOnTheFrameMenuBar) {
    struct Case {
        const char* name;
        WPARAM command;
    };
    for (const Case& c : {Case{"restore", SC_RESTORE}, Case{"minimise", SC_MINIMIZE}, Case{"close", SC_CLOSE}}) {
        SCOPED_TRACE(c.name);
        MdiFrameWithMenu mdi;
        const RECT start{100, 60, 340, 220};
        HWND one = mdi.child("Eins", start);
        ASSERT_TRUE(one);
        EXPECT_TRUE(win32::testing::mdi_menu_bar_buttons(mdi.frame).empty());
        EXPECT_EQ(shown_title(mdi.frame), "MDI");

        testkit::double_click(one, 60, -GetSystemMetrics(SM_CYCAPTION) / 2);
        ASSERT_TRUE(IsZoomed(one));
        const Boxes boxes = win32::testing::mdi_menu_bar_buttons(mdi.frame);
        ASSERT_EQ(commands(boxes), (std::vector<WPARAM>{SC_MINIMIZE, SC_RESTORE, SC_CLOSE}));
        // In the menu bar above the client, left to right, the last at its right end.
        RECT fc;
        GetClientRect(mdi.frame, &fc);
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            const RECT& r = boxes[i].rect;
            EXPECT_GE(r.top, -GetSystemMetrics(SM_CYMENU));
            EXPECT_LE(r.bottom, 0);
            EXPECT_GT(r.right - r.left, 8);
            if (i > 0) {
                EXPECT_GE(r.left, boxes[i - 1].rect.right);
            }
        }
        EXPECT_LE(boxes.back().rect.right, fc.right);
        EXPECT_GE(boxes.back().rect.right, fc.right - 8);
        // Drawn as raised buttons with their signs.
        testkit::pump();
        const QImage bar = win32::testing::window_widget(mdi.frame)->grab().toImage();
        const int menu = GetSystemMetrics(SM_CYMENU);
        for (const auto& b : boxes) {
            const RECT& r = b.rect;
            EXPECT_EQ(colour_at(bar, r.left, r.top + menu), GetSysColor(COLOR_BTNHIGHLIGHT));
            EXPECT_EQ(colour_at(bar, r.right - 1, r.bottom - 1 + menu), GetSysColor(COLOR_BTNSHADOW));
            EXPECT_EQ(colour_at(bar, r.left + 2, r.top + 1 + menu), GetSysColor(COLOR_BTNFACE));
            int sign = 0;
            for (int y = r.top + 1; y < r.bottom - 1; ++y)
                for (int x = r.left + 1; x < r.right - 1; ++x) sign += colour_at(bar, x, y + menu) == GetSysColor(COLOR_BTNTEXT);
            EXPECT_GT(sign, 4);
        }
        // The caption names the child; the frame's own text stays.
        EXPECT_EQ(shown_title(mdi.frame), "MDI - [Eins]");
        char text[64];
        GetWindowText(mdi.frame, text, sizeof text);
        EXPECT_STREQ(text, "MDI");

        // Pressed on the box but let go elsewhere: nothing happens.
        const RECT box = boxes[c.command == SC_MINIMIZE ? 0 : c.command == SC_RESTORE ? 1 : 2].rect;
        const POINT at = middle(box);
        testkit::mouse_down(mdi.frame, at.x, at.y);
        testkit::mouse_up(mdi.frame, 20, at.y);
        EXPECT_TRUE(IsZoomed(one));
        g_mdi_moves.clear();
        g_mdi_sizes.clear();
        testkit::click(mdi.frame, at.x, at.y);
        EXPECT_EQ(g_mdi_moves.empty() ? std::string() : g_mdi_moves.front(),
                  "syscommand Eins " + std::to_string(c.command));
        if (c.command == SC_CLOSE) {
            EXPECT_FALSE(IsWindow(one));
        } else {
            ASSERT_TRUE(IsWindow(one));
            EXPECT_FALSE(IsZoomed(one));
            ASSERT_FALSE(g_mdi_sizes.empty());
            const WPARAM type = c.command == SC_RESTORE ? SIZE_RESTORED : SIZE_MINIMIZED;
            EXPECT_EQ(g_mdi_sizes.back().rfind("size Eins " + std::to_string(type) + " ", 0), 0u) << g_mdi_sizes.back();
            EXPECT_EQ(IsIconic(one) != FALSE, c.command == SC_MINIMIZE);
            if (c.command == SC_RESTORE) {
                EXPECT_TRUE(same(rect_in_parent(one), start));
            }
        }
        // Nothing is maximised any more: the boxes and the child's title go.
        EXPECT_TRUE(win32::testing::mdi_menu_bar_buttons(mdi.frame).empty());
        EXPECT_EQ(shown_title(mdi.frame), "MDI");
    }
}

// The boxes shown are those the child's style allows: minimise with
// WS_MINIMIZEBOX, restore with WS_MAXIMIZEBOX, close unless its class has
// CS_NOCLOSE; they follow a change of the style while it is maximised.
TEST(Mdi, MaximisedChildsBoxesFollowItsStyle) {
    WNDCLASS wc{};
    if (!GetClassInfo(nullptr, "MdiChildNoClose", &wc)) {
        wc.style = CS_NOCLOSE;
        wc.lpfnWndProc = mdi_child_proc;
        wc.lpszClassName = "MdiChildNoClose";
        RegisterClass(&wc);
    }
    struct Case {
        const char* name;
        const char* cls;
        DWORD removed;  // from the style the child gets
        std::vector<WPARAM> expect;
    };
    const Case cases[] = {
        {"all", "MdiChild", 0, {SC_MINIMIZE, SC_RESTORE, SC_CLOSE}},
        {"no minimise box", "MdiChild", WS_MINIMIZEBOX, {SC_RESTORE, SC_CLOSE}},
        {"no maximise box", "MdiChild", WS_MAXIMIZEBOX, {SC_MINIMIZE, SC_CLOSE}},
        {"neither", "MdiChild", WS_MINIMIZEBOX | WS_MAXIMIZEBOX, {SC_CLOSE}},
        {"no close", "MdiChildNoClose", 0, {SC_MINIMIZE, SC_RESTORE}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MdiFrameWithMenu mdi;
        MDICREATESTRUCT mc{c.cls, "Eins", nullptr, 10, 10, 200, 150, 0, 0};
        HWND one = reinterpret_cast<HWND>(SendMessage(g_client, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mc)));
        ASSERT_TRUE(one);
        SetWindowLong(one, GWL_STYLE, GetWindowLong(one, GWL_STYLE) & ~static_cast<LONG>(c.removed));
        SendMessage(g_client, WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(one), 0);
        ASSERT_TRUE(IsZoomed(one));
        const Boxes boxes = win32::testing::mdi_menu_bar_buttons(mdi.frame);
        EXPECT_EQ(commands(boxes), c.expect);
        RECT fc;
        GetClientRect(mdi.frame, &fc);
        ASSERT_FALSE(boxes.empty());
        EXPECT_GE(boxes.back().rect.right, fc.right - 8);  // those left still end at the bar's right end
        // The style changed while maximised: the boxes follow.
        SetWindowLong(one, GWL_STYLE, GetWindowLong(one, GWL_STYLE) | WS_MINIMIZEBOX | WS_MAXIMIZEBOX);
        std::vector<WPARAM> all{SC_MINIMIZE, SC_RESTORE, SC_CLOSE};
        if (std::string(c.cls) == "MdiChildNoClose") all.pop_back();
        EXPECT_EQ(commands(win32::testing::mdi_menu_bar_buttons(mdi.frame)), all);
    }
}

// The boxes and the title belong to the active child while it is
// maximised: activating another (which stays as it is) takes them away,
// activating the maximised one again brings them back, destroying it takes
// them away. Titles set meanwhile show; a disabled frame takes no clicks.
// A frame given a menu bar while its child is maximised shows them on it.
TEST(Mdi, FrameShowsTheBoxesOnlyForAMaximisedActiveChild) {
    {
        // A frame without a menu bar has nowhere to show them, until it gets one.
        MdiFrame bare;
        HWND one = bare.child("Eins");
        SendMessage(g_client, WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(one), 0);
        ASSERT_TRUE(IsZoomed(one));
        EXPECT_TRUE(win32::testing::mdi_menu_bar_buttons(bare.frame).empty());
        EXPECT_EQ(shown_title(bare.frame), "MDI - [Eins]");
        HMENU menu = CreateMenu();
        AppendMenu(menu, MF_STRING, 42, "&Anders");
        SetMenu(bare.frame, menu);
        EXPECT_TRUE(IsZoomed(one));
        EXPECT_EQ(win32::testing::mdi_menu_bar_buttons(bare.frame).size(), 3u);
    }
    MdiFrameWithMenu mdi;
    HWND one = mdi.child("Eins"), two = mdi.child("Zwei");
    ASSERT_TRUE(one && two);
    SendMessage(g_client, WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(two), 0);
    ASSERT_FALSE(win32::testing::mdi_menu_bar_buttons(mdi.frame).empty());
    EXPECT_EQ(shown_title(mdi.frame), "MDI - [Zwei]");

    // Activated, the other child takes the maximised state over.
    SendMessage(g_client, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(one), 0);
    EXPECT_TRUE(IsZoomed(one));
    EXPECT_FALSE(IsZoomed(two));
    EXPECT_EQ(win32::testing::mdi_menu_bar_buttons(mdi.frame).size(), 3u);
    EXPECT_EQ(shown_title(mdi.frame), "MDI - [Eins]");
    SendMessage(g_client, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(two), 0);
    ASSERT_TRUE(IsZoomed(two));
    EXPECT_FALSE(IsZoomed(one));
    EXPECT_EQ(win32::testing::mdi_menu_bar_buttons(mdi.frame).size(), 3u);

    // New titles of the frame and of the child show at once.
    SetWindowText(mdi.frame, "Neu");
    SetWindowText(two, "Bild");
    EXPECT_EQ(shown_title(mdi.frame), "Neu - [Bild]");
    char text[64];
    GetWindowText(mdi.frame, text, sizeof text);
    EXPECT_STREQ(text, "Neu");

    // The frame disabled (a modal dialog up): its boxes take no clicks.
    const RECT restore = win32::testing::mdi_menu_bar_buttons(mdi.frame)[1].rect;
    EnableWindow(mdi.frame, FALSE);
    testkit::click(mdi.frame, middle(restore).x, middle(restore).y);
    EXPECT_TRUE(IsZoomed(two));
    EnableWindow(mdi.frame, TRUE);

    // The maximised child closed: the next one is maximised in its place;
    // restored, the boxes go.
    SendMessage(g_client, WM_MDIDESTROY, reinterpret_cast<WPARAM>(two), 0);
    EXPECT_EQ(reinterpret_cast<HWND>(SendMessage(g_client, WM_MDIGETACTIVE, 0, 0)), one);
    EXPECT_TRUE(IsZoomed(one));
    EXPECT_EQ(shown_title(mdi.frame), "Neu - [Eins]");
    SendMessage(g_client, WM_MDIRESTORE, reinterpret_cast<WPARAM>(one), 0);
    EXPECT_TRUE(win32::testing::mdi_menu_bar_buttons(mdi.frame).empty());
    EXPECT_EQ(shown_title(mdi.frame), "Neu");
}

// A title of the "more windows" list without the mark before it.
std::string without_mark(const std::string& entry) {
    for (const char* mark : {"\u2713 ", "\u2003 "})
        if (entry.rfind(mark, 0) == 0) return entry.substr(std::string(mark).size());
    return entry;
}

// The window menu numbers the first nine children; past nine a last entry
// opens a list of all of them, in the client's order with the active one
// selected, and the one chosen there becomes active (Cancel keeps the
// active one). Each change of the children brings the menu up to date.
TEST(Mdi, PastNineChildrenTheWindowMenuEndsInAListOfAll) {
    MdiFrameWithMenu mdi;
    HMENU window_menu = GetSubMenu(GetMenu(mdi.frame), 0);
    SendMessage(g_client, WM_MDISETMENU, 0, reinterpret_cast<LPARAM>(window_menu));
    std::vector<HWND> kids;
    std::vector<std::string> titles;
    for (int i = 1; i <= 12; ++i) {
        titles.push_back("Bild " + std::to_string(i));
        kids.push_back(mdi.child(titles.back().c_str()));
        ASSERT_TRUE(kids.back());
    }
    auto listed = [&](std::size_t n, bool more) {
        std::vector<std::string> want{"-"};
        for (std::size_t i = 0; i < n; ++i) want.push_back("&" + std::to_string(i + 1) + " " + titles[i]);
        if (more) want.push_back("&More Windows...");
        return want;
    };
    EXPECT_EQ(win32::testing::menu_bar_popup_texts(mdi.frame, 0), listed(9, true));

    struct Case {
        const char* name;
        int choose;  // index in the list
        int button;
        HWND active;  // afterwards
    } cases[] = {{"the twelfth, by OK", 11, IDOK, kids[11]},
                 {"the tenth, by OK", 9, IDOK, kids[9]},
                 {"the first, then Cancel", 0, IDCANCEL, kids[9]}};
    HWND active = kids[11];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> shown;
        int selected = -1;
        testkit::ScriptedDialogs dialogs;
        dialogs.then([&](HWND dlg) {
            HWND list = GetDlgItem(dlg, 100);
            for (LRESULT i = 0; i < SendMessage(list, LB_GETCOUNT, 0, 0); ++i) {
                char t[64] = {};
                SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(t));
                shown.push_back(without_mark(t));
            }
            selected = static_cast<int>(SendMessage(list, LB_GETCURSEL, 0, 0));
            testkit::choose_item(dlg, 100, c.choose);
            testkit::press_button(dlg, c.button);
        });
        SendMessage(mdi.frame, WM_COMMAND, 5000 + 9, 0);
        ASSERT_EQ(dialogs.record().size(), 1u);
        EXPECT_EQ(dialogs.record()[0].caption, "Select Window");
        EXPECT_EQ(shown, titles);
        EXPECT_EQ(kids[static_cast<std::size_t>(selected)], active);
        EXPECT_EQ(reinterpret_cast<HWND>(SendMessage(g_client, WM_MDIGETACTIVE, 0, 0)), c.active);
        active = c.active;
    }
    // Down to ten and to nine children: the entry stays, then goes.
    SendMessage(g_client, WM_MDIDESTROY, reinterpret_cast<WPARAM>(kids[0]), 0);
    SendMessage(g_client, WM_MDIDESTROY, reinterpret_cast<WPARAM>(kids[1]), 0);
    titles.erase(titles.begin(), titles.begin() + 2);
    EXPECT_EQ(win32::testing::menu_bar_popup_texts(mdi.frame, 0), listed(9, true));
    SendMessage(g_client, WM_MDIDESTROY, reinterpret_cast<WPARAM>(kids[2]), 0);
    titles.erase(titles.begin());
    EXPECT_EQ(win32::testing::menu_bar_popup_texts(mdi.frame, 0), listed(9, false));
    // The ninth entry is the ninth child again, no list.
    testkit::ScriptedDialogs none;
    SendMessage(mdi.frame, WM_COMMAND, 5000 + 8, 0);
    EXPECT_TRUE(none.record().empty());
    EXPECT_EQ(reinterpret_cast<HWND>(SendMessage(g_client, WM_MDIGETACTIVE, 0, 0)), kids[11]);
}

// The list of all: a dialog centred on the frame, over it, without minimise
// or maximise; the active window's entry marked, in the menu's font. A
// window chosen there or by its number comes up restored and active, and the
// entry that opens the list takes a letter no other entry of the menu has.
TEST(Mdi, TheListOfAllWindowsMarksTheActiveAndRestoresTheChosen) {
    MdiFrameWithMenu mdi;
    HMENU window_menu = GetSubMenu(GetMenu(mdi.frame), 0);
    AppendMenu(window_menu, MF_STRING, 901, "alle &wiederherstellen");
    AppendMenu(window_menu, MF_STRING, 902, "Symbole &anordnen");
    AppendMenu(window_menu, MF_STRING, 903, "&More");  // the list's own letter taken too
    SendMessage(g_client, WM_MDISETMENU, 0, reinterpret_cast<LPARAM>(window_menu));
    std::vector<HWND> kids;
    for (int i = 1; i <= 11; ++i) kids.push_back(mdi.child(("Bild " + std::to_string(i)).c_str()));
    const std::vector<std::string> texts = win32::testing::menu_bar_popup_texts(mdi.frame, 0);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), "M&ore Windows...");
    std::vector<QChar> letters;
    for (const std::string& t : texts)
        if (const int i = static_cast<int>(t.find('&')); i >= 0 && i + 1 < static_cast<int>(t.size()))
            letters.push_back(QChar(t[static_cast<std::size_t>(i) + 1]).toLower());
    std::sort(letters.begin(), letters.end());
    EXPECT_EQ(std::adjacent_find(letters.begin(), letters.end()), letters.end()) << "a letter is doubled";

    auto active = [] { return reinterpret_cast<HWND>(SendMessage(g_client, WM_MDIGETACTIVE, 0, 0)); };
    struct Case {
        const char* road;
        std::size_t child;
        bool by_list;
    };
    const Case cases[] = {{"the list", 10, true}, {"the list, the first", 0, true}, {"its number", 4, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.road);
        SendMessage(g_client, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(kids[7]), 0);
        ShowWindow(kids[c.child], SW_MINIMIZE);
        ASSERT_TRUE(IsIconic(kids[c.child]));
        const HWND was_active = active();
        testkit::ScriptedDialogs dialogs;
        if (c.by_list) {
            dialogs.then([&](HWND dlg) {
                HWND list = GetDlgItem(dlg, 100);
                const auto sel = static_cast<std::size_t>(SendMessage(list, LB_GETCURSEL, 0, 0));
                for (std::size_t i = 0; i < kids.size(); ++i) {
                    char t[64] = {};
                    SendMessage(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(t));
                    EXPECT_EQ(std::string(t).rfind("\u2713 ", 0) == 0, kids[i] == was_active) << t;
                    EXPECT_EQ(i == sel, kids[i] == was_active) << t;
                }
                // Centred on the frame.
                RECT fr, dr;
                GetWindowRect(mdi.frame, &fr);
                GetWindowRect(dlg, &dr);
                EXPECT_NEAR((dr.left + dr.right) / 2, (fr.left + fr.right) / 2, 1);
                EXPECT_NEAR((dr.top + dr.bottom) / 2, (fr.top + fr.bottom) / 2, 1);
                // A dialog of the frame without minimise or maximise.
                QWidget* w = win32::testing::window_widget(dlg);
                ASSERT_TRUE(w);
                EXPECT_EQ(w->windowType(), Qt::Dialog);
                EXPECT_FALSE(w->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
                EXPECT_EQ(w->parentWidget(), win32::testing::window_widget(mdi.frame));
                EXPECT_EQ(w->minimumSize(), w->maximumSize());
                // The list in the menu's font.
                QWidget* lw = win32::testing::control_widget(list);
                ASSERT_TRUE(lw);
                EXPECT_EQ(QFontInfo(lw->font()).pixelSize(), QFontInfo(QApplication::font("QMenu")).pixelSize());
                EXPECT_EQ(QFontInfo(lw->font()).family(), QFontInfo(QApplication::font("QMenu")).family());
                testkit::choose_item(dlg, 100, static_cast<int>(c.child));
                testkit::press_button(dlg, IDOK);
            });
            SendMessage(mdi.frame, WM_COMMAND, 5000 + 9, 0);
            ASSERT_EQ(dialogs.record().size(), 1u);
        } else {
            SendMessage(mdi.frame, WM_COMMAND, 5000 + c.child, 0);
        }
        EXPECT_EQ(active(), kids[c.child]);
        EXPECT_FALSE(IsIconic(kids[c.child]));
        EXPECT_TRUE(IsWindowVisible(kids[c.child]));
    }
}

}  // namespace
