// Delete, the full-size and text views, the clipboard and the opener.
#include <sys/stat.h>
#include <unistd.h>

#include "tessary_fixture.h"
#include "testkit/window_input.h"

namespace {

using tt::TessaryTest;
using namespace tessary;

// Drives the main window with the messages and commands a user would cause, then checks the files
// on disc, the slides, the painted pixels, the clipboard and the calls to the shell. The window
// tests put files into pics, call start to build the browser over that folder, and act on slides
// by index. Deletes act on the selection or else the focused slide of the active mosaic, and
// scripted prompts answer the question. Indexes follow the current slide order, so paths needed
// after a removal are collected beforehand.
class ViewsTest : public TessaryTest {
protected:
    // access follows symbolic links, so a link counts as existing only while its target does.
    bool exists(const std::string& p) { return ::access(p.c_str(), F_OK) == 0; }
    // Gives an empty string when the slide is not a SlideFile or has no thumbnail yet, so callers
    // load the slides first.
    std::string cacheOf(int i) {
        auto* f = dynamic_cast<SlideFile*>(a().browser->slideAt(i));
        return f && f->retThumbnail() ? f->retThumbnail()->retCacheFile() : std::string();
    }
};

// A selection takes precedence over the focus: with slide 0 selected and slide 2 focused, Yes
// removes only 0. Without a selection the focused slide goes.
TEST_F(ViewsTest, DeleteTable) {
    struct Case {
        const char* name;
        int answer;     // 0: no question
        int selected;   // -1: none
        int focused;
        std::vector<int> gone;
    } cases[] = {
        {"no", IDNO, -1, 1, {}},
        {"Escape or the close button", testkit::kDismissed, 0, 1, {}},
        {"yes, focused", IDYES, -1, 1, {1}},
        {"yes, one selected, focus elsewhere", IDYES, 0, 2, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pictures(3, 40, 30);
        HWND main = start(pics.path());
        MosaicWnd* b = a().browser;
        loadAll(b);
        // Collected before the command, because a deleted slide can no longer be asked for its
        // path or cache file, and later slides move down.
        std::vector<std::string> files = paths(b), caches = {cacheOf(0), cacheOf(1), cacheOf(2)};
        for (const auto& f : caches) ASSERT_TRUE(exists(f));
        if (c.selected >= 0) b->selectSingle(c.selected);
        b->setFocusIdx(c.focused);
        prompts.answer(c.answer);
        SendMessage(main, WM_COMMAND, CM_DELETE, 0);
        ASSERT_EQ(1u, prompts.count());
        EXPECT_EQ("Delete selected picturefile(s) on (Hard)disc ?", prompts.last().text);
        EXPECT_EQ("Tessary", prompts.last().caption);
        // MB_DEFBUTTON2 makes No the default button, so pressing Enter at once deletes nothing.
        EXPECT_EQ(static_cast<UINT>(MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2), prompts.last().flags);
        for (int i = 0; i < 3; ++i) {
            bool gone = std::find(c.gone.begin(), c.gone.end(), i) != c.gone.end();
            EXPECT_EQ(!gone, exists(files[static_cast<std::size_t>(i)])) << i;
            EXPECT_EQ(!gone, exists(caches[static_cast<std::size_t>(i)])) << i;
        }
        EXPECT_EQ(3 - static_cast<int>(c.gone.size()), b->retNSlides());
        EXPECT_EQ(0, b->retPhysicalRemove());
        // The next case builds a new window over the same folder, so the window, the recorded
        // prompts and the remaining pictures must go first; otherwise the count of one question
        // would fail. Unlinking a file already deleted simply fails.
        EndMainWindow();
        prompts.clear();
        for (const auto& f : files) ::unlink(f.c_str());
    }
}

// Answers Yes after a load tick of the mosaic, as a timer inside the box would.
class TickingYes final : public win32::PromptService {
public:
    // Installs itself and keeps the service it replaced, which the destructor puts back; nested
    // instances must therefore end in reverse order.
    explicit TickingYes(HWND mosaic) : mosaic_(mosaic), previous_(win32::set_prompt_service(this)) {}
    ~TickingYes() override { win32::set_prompt_service(previous_); }
    TickingYes(const TickingYes&) = delete;
    TickingYes& operator=(const TickingYes&) = delete;
    int message_box(HWND, const char*, const char*, UINT) override {
        ++asked;
        // SendMessage returns only after the tick has been handled, so the slides change while the
        // delete command is still waiting for its answer.
        SendMessage(mosaic_, WM_TIMER, kLoadTimerId, 0);
        return IDYES;
    }
    int asked = 0;

private:
    HWND mosaic_;
    win32::PromptService* previous_;
};

TEST_F(ViewsTest, LoadTickDuringTheQuestionDeletesNothingElse) {
    pictures(3, 40, 30);
    // b.bmp cannot be read: the tick inside the question removes its slide,
    // which must not delete its file.
    pics.write("b.bmp", "not a picture");
    start(pics.path());
    MosaicWnd* b = a().browser;
    // loadAll is not called here, so loading is still pending when the question appears. Removing
    // b moves c from index 2 to 1, and c must survive that shift too.
    b->setFocusIdx(0);
    {
        TickingYes yes(b->retHwnd());
        command(CM_DELETE);
        EXPECT_EQ(1, yes.asked);
    }
    EXPECT_FALSE(exists(pics.path() + "a.bmp"));
    EXPECT_TRUE(exists(pics.path() + "b.bmp"));
    EXPECT_TRUE(exists(pics.path() + "c.bmp"));
}

TEST_F(ViewsTest, DeleteKeepsFoldersAndLinks) {
    pictures(1);
    ::mkdir((pics.path() + "sub").c_str(), 0777);
    ASSERT_EQ(0, ::symlink((pics.path() + "a.bmp").c_str(), (pics.path() + "link.bmp").c_str()));
    start(pics.path());
    MosaicWnd* b = a().browser;
    std::vector<std::string> p = paths(b);
    for (std::size_t i = 0; i < p.size(); ++i) {
        if (p[i].find("sub") == std::string::npos && p[i].find("link") == std::string::npos) continue;
        b->setFocusIdx(static_cast<int>(i));
        // Yes is prepared so that a No cannot be what keeps the entry.
        prompts.answer(IDYES);
        command(CM_DELETE);
        EXPECT_TRUE(exists(p[i])) << p[i];
    }
    // An unchanged list also shows that the indexes used in the loop stayed valid.
    EXPECT_EQ(p, paths(b));
    EXPECT_TRUE(exists(pics.path() + "a.bmp"));
}

TEST_F(ViewsTest, DeleteInTheSlideShowTakesOnlyTheEntry) {
    pictures(2);
    HWND main = start(pics.path());
    command(CM_DIANEW);
    MosaicWnd* d = a().dia;
    d->insertThumbnailFile((pics.path() + "a.bmp").c_str(), "a", 1, 0, 1, 1);
    // The focus message makes the slide show the target of the delete. The cast to the base class
    // comes first because reinterpret_cast would not adjust the pointer.
    SendMessage(main, UM_MOSAICFOCUS, 0, reinterpret_cast<LPARAM>(static_cast<MosaicWndBase*>(d)));
    d->setFocusIdx(0);
    command(CM_DELETE);
    EXPECT_EQ(0u, prompts.count());
    EXPECT_EQ(0, d->retNSlides());
    EXPECT_TRUE(exists(pics.path() + "a.bmp"));
}

TEST_F(ViewsTest, FullSizeFramesSurroundTheCentredPicture) {
    pics.write("p.bmp", mt::bmpBytes(100, 50, [](int, int) { return 0x3366CCu; }));
    HWND main = start(pics.path(), {"WndRight=400", "WndBottom=300"});
    RECT rc;
    GetClientRect(main, &rc);
    // The client is 400 x 300 less the frame and menu: put the main window's
    // client at exactly 400 x 300.
    RECT wr;
    GetWindowRect(main, &wr);
    // The outer size changes by what the client is short of or has too much. That holds only if
    // frame and menu take the same space afterwards, hence the two asserts.
    MoveWindow(main, 0, 0, (wr.right - wr.left) + (400 - rc.right), (wr.bottom - wr.top) + (300 - rc.bottom), TRUE);
    GetClientRect(main, &rc);
    ASSERT_EQ(400, rc.right);
    ASSERT_EQ(300, rc.bottom);
    SendMessage(main, UM_LDBLCLKTHUMB, 0, 0);
    ASSERT_TRUE(a().picture);
    testkit::pump();
    auto px = [&](int x, int y) { return testkit::backing_pixel(main, x, y); };
    // The inner ring at (147, 122) of 106 x 56, then outwards.
    for (int i = 0; i < 3; ++i) {
        // Each step moves out by one pixel and grows by two: 106 x 56, 108 x 58, 110 x 60. Left
        // and top edges are light, right and bottom dark, probed at their middles to avoid the
        // corners.
        int x = 147 - i, y = 122 - i, w = 106 + 2 * i, h = 56 + 2 * i;
        EXPECT_EQ(0xC0C0C0u, px(x, y + h / 2)) << i;
        EXPECT_EQ(0xC0C0C0u, px(x + w / 2, y)) << i;
        EXPECT_EQ(0x000000u, px(x + w - 1, y + h / 2)) << i;
        EXPECT_EQ(0x000000u, px(x + w / 2, y + h - 1)) << i;
    }
    // Centring gives (400 - 100) / 2 = 150 and (300 - 50) / 2 = 125, so the last picture pixel is
    // (249, 174). The colour reads back with its bytes in reverse order.
    EXPECT_EQ(0xCC6633u, px(150, 125));
    EXPECT_EQ(0xCC6633u, px(249, 174));
    EXPECT_EQ(0x808080u, px(10, 10));
    // Stretched: aspect-fit from (0, 0).
    command(CM_STRETCH);
    EXPECT_EQ(1, a().s.showStreched);
    UpdateWindow(main);
    testkit::pump();
    EXPECT_EQ(0xCC6633u, px(0, 0));
    // The scale is the smaller of 400 / 100 and 300 / 50, so 4, and the picture covers 400 x 200.
    EXPECT_EQ(0xCC6633u, px(399, 199));
    SendMessage(main, WM_LBUTTONDBLCLK, 0, 0);
    EXPECT_FALSE(a().fullSize);
}

TEST_F(ViewsTest, TextViewShowsEveryByteReadAndOnlyRegularFiles) {
    std::string big(5u << 20, 'x');
    for (std::size_t i = 100; i < big.size(); i += 100) big[i] = '\n';
    // The explicit length 5 keeps the embedded null. It and the escape byte are shown as dots,
    // while tab, CR and LF stay.
    std::string tail = std::string("ab\0c\x1b", 5) + "d\te\r\nlast";
    EXPECT_EQ(std::string("ab.c.d\te\r\nlast"), TextViewBytes(pics.write("t.txt", tail).c_str()));
    std::string shown = TextViewBytes(pics.write("big.txt", big).c_str());
    // The view stops at 4 MiB, so the last of the 5 MiB is not shown.
    EXPECT_EQ(4u << 20, shown.size());
    EXPECT_EQ(big.substr(0, 4u << 20), shown);
    EXPECT_EQ("", TextViewBytes(pics.path().c_str()));
    std::string fifo = pics.path() + "fifo";
    // Opening a FIFO for reading normally blocks until a writer appears, so a view that did so
    // would hang here.
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    EXPECT_EQ("", TextViewBytes(fifo.c_str()));
}

TEST_F(ViewsTest, TextViewScrollRange) {
    std::string text;
    for (int i = 0; i < 100; ++i) text += "line " + std::to_string(i) + "\n";
    pics.write("t.txt", text);
    HWND main = start(pics.path());
    loadAll(a().browser);
    SendMessage(main, UM_LDBLCLKTHUMB, 0, 0);
    ASSERT_TRUE(IsWindowVisible(a().text));
    // The newline after the last line does not count as a further, empty line.
    EXPECT_EQ(100, a().textLines);
    RECT rc;
    GetClientRect(a().text, &rc);
    int lines = rc.bottom / a().lineHeight;
    EXPECT_EQ(std::max(100 - lines, 0), a().scrollMax);
    int lo = -1, hi = -1;
    GetScrollRange(a().text, SB_VERT, &lo, &hi);
    EXPECT_EQ(0, lo);
    EXPECT_EQ(a().scrollMax, hi);
    SendMessage(a().text, WM_VSCROLL, SB_LINEDOWN, 0);
    EXPECT_EQ(1, a().firstLine);
    SendMessage(a().text, WM_VSCROLL, SB_PAGEDOWN, 0);
    // A page is the number of whole lines that fit. The position is not cut off here only because
    // 100 lines leave scrollMax at 1 + lines or more.
    EXPECT_EQ(1 + lines, a().firstLine);
    SendMessage(a().text, WM_VSCROLL, SB_LINEUP, 0);
    EXPECT_EQ(lines, a().firstLine);
    SendMessage(a().text, WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_FALSE(IsWindowVisible(a().text));
    EXPECT_TRUE(IsWindowVisible(a().browser->retHwnd()));
}

TEST_F(ViewsTest, ClipboardHoldsTheWholePicture) {
    testkit::TestClipboard clip;
    // At 120 x 90 the picture is larger than the default 80 x 60 thumbnail, so the sizes below
    // tell the two apart.
    pics.write("p.bmp", mt::bmpBytes(120, 90, [](int x, int) { return x < 60 ? 0xFF0000u : 0x00FF00u; }));
    start(pics.path());
    command(CM_COPY);
    ASSERT_TRUE(clip.has_picture());
    std::vector<BYTE> dib = clip.dib();
    ASSERT_GE(dib.size(), sizeof(BITMAPINFOHEADER));
    const auto* h = reinterpret_cast<const BITMAPINFOHEADER*>(dib.data());
    EXPECT_EQ(120, h->biWidth);
    // A negative height marks a top-down bitmap, so either row order is accepted.
    EXPECT_EQ(90, std::abs(h->biHeight));
    ASSERT_TRUE(a().clipboard);
    EXPECT_FALSE(a().clipboard->retDeviceBitmap());
    OpenClipboard(nullptr);
    EmptyClipboard();
    CloseClipboard();
}

TEST_F(ViewsTest, RunAssociatedOpensPicturesOnly) {
    testkit::ShellRecorder shell;
    pics.write("a.bmp", mt::bmpBytes(8, 8, [](int, int) { return 0u; }));
    std::string exe = pics.write("b.sh", "#!/bin/sh\n");
    ::chmod(exe.c_str(), 0755);
    pics.write("c.desktop", "[Desktop Entry]\nExec=true\n");
    HWND main = start(pics.path());
    std::vector<std::string> p = paths(a().browser);
    // Every slide gets the message, including the executable script and the desktop entry, but
    // only the picture may reach the shell.
    for (std::size_t i = 0; i < p.size(); ++i) SendMessage(main, UM_RDBLCLKTHUMB, i, 0);
    EXPECT_EQ(std::vector<std::string>{pics.path() + "a.bmp"}, shell.opened());
}

}  // namespace
