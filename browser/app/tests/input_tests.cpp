// Selection, dragging inside and between mosaics, drops, keys and removal.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "mosaic_fixture.h"
#include "testkit/shell_scripts.h"
#include "testkit/window_input.h"

using namespace mt;

namespace {

// The helpers send mouse messages straight to m's window with client coordinates, so a test
// controls press, move and release one at a time. Order and selection come back as strings, which
// lets one comparison check the whole list.
class Input : public MosaicTest {
protected:
    // Slides n0.txt ... n<count-1>.txt in mode "none", in that order.
    void fill(int count, MosaicWnd* into = nullptr) {
        // Without a second argument the slides go to m; the null default is needed because a
        // member cannot be a default argument.
        MosaicWnd* target = into ? into : m;
        target->setStopBrowsing(1);
        for (int i = 0; i < count; ++i) {
            std::string p = dir.write("n" + std::to_string(i) + ".txt", "x");
            // Inserting at retNSlides() appends, so slide i is n<i>.txt. The last two arguments
            // mark the first and the last call of the batch; with a count of 1 the same call is
            // both.
            target->insertThumbnailFile(p.c_str(), "", 1, target->retNSlides(), i == 0, i == count - 1);
        }
    }
    std::string names() {
        std::string s;
        // Cuts the leading letter and the four characters of ".txt": "n3.txt" has size 6, so
        // substr(1, 1) gives "3". Names must have at least five characters, or size() - 5 wraps
        // round, and numbers from 10 up would run together.
        for (const std::string& n : order()) s += n.substr(1, n.size() - 5);
        return s;
    }
    void down(POINT p, WPARAM keys = MK_LBUTTON) { SendMessage(m->retHwnd(), WM_LBUTTONDOWN, keys, at(p.x, p.y)); }
    void up(POINT p, WPARAM keys = 0) { SendMessage(m->retHwnd(), WM_LBUTTONUP, keys, at(p.x, p.y)); }
    // One character per slide in list order, so "0100" means that slide 1 alone is selected.
    std::string selected() {
        std::string s;
        for (int i = 0; i < m->retNSlides(); ++i) s += m->slideAt(i)->isSelected() ? '1' : '0';
        return s;
    }
};

TEST_F(Input, MoveAndExchange) {
    struct Row {
        int mode, from, to, focus;
        const char* order;
        int focusAfter;
    };
    // Mode 1 moves: taking 2 out of 0123456 and putting it at index 5 gives 0134526. Mode 2
    // exchanges 2 and 5 and leaves the rest, giving 0153426. The focus stays with its slide, not
    // its index: in the first row slide 4 had the focus and now stands at index 3.
    const Row rows[] = {
        {1, 2, 5, 4, "0134526", 3}, {1, 2, 5, 2, "0134526", 5}, {1, 2, 5, 5, "0134526", 4},
        {1, 2, 5, 6, "0134526", 6}, {1, 5, 2, 5, "0152346", 2}, {1, 5, 2, 2, "0152346", 3},
        {2, 2, 5, 2, "0153426", 5}, {2, 2, 5, 5, "0153426", 2}, {2, 2, 5, 3, "0153426", 3},
    };
    for (const Row& r : rows) {
        make(800, 300);
        fill(7);
        m->update();
        m->setDragDropMode(r.mode);
        notes().clear();
        down(cellPoint(r.from));
        // Set between press and release because the press can change the focus itself; the drop
        // then starts from exactly r.focus.
        m->setFocusIdx(r.focus);
        up(cellPoint(r.to));
        EXPECT_EQ(r.order, names()) << r.mode << " " << r.from << "->" << r.to;
        EXPECT_EQ(r.focusAfter, m->getFocusIdx()) << r.mode << " focus " << r.focus;
        // The owner gets one note with the source in the low word and the target in the high word,
        // and one with the target index in wParam. For 2 to 5 the first carries 0x00050002.
        auto moved = notesOf(UM_DROPMOVE), at = notesOf(UM_DROPAT);
        ASSERT_EQ(1u, moved.size());
        EXPECT_EQ(MAKELONG(r.from, r.to), static_cast<LONG>(moved[0].lp));
        ASSERT_EQ(1u, at.size());
        EXPECT_EQ(static_cast<WPARAM>(r.to), at[0].wp);
        // The next row builds a new window with make(), so the mosaic goes first, then its owner.
        // Both members are nulled so that no dangling pointer is left for the next row or for the
        // fixture.
        delete m;
        m = nullptr;
        DestroyWindow(owner);
        owner = nullptr;
    }
}

// A refused drop leaves the order alone but still sends both notes, so an owner cannot conclude
// from UM_DROPMOVE or UM_DROPAT that the slides were rearranged.
TEST_F(Input, RefusedDropsSnapBack) {
    make(800, 300);
    fill(7);
    m->update();
    struct Row {
        const char* what;
        int sort, hole, from, to;
    };
    // Three grounds for refusal: a sorted list, a source equal to the target, and a drop index of
    // 4 while the drop lands on 5. A hole of -1 sets no such index.
    const Row rows[] = {{"sorted by name", SORT_NAME, -1, 2, 5}, {"onto itself", SORT_NONE, -1, 3, 3},
                        {"not onto the hole", SORT_NONE, 4, 2, 5}};
    // One window serves the three rows, which works because a refused drop changes nothing. Sort
    // mode and drop index are set anew in each row so that no setting carries over.
    for (const Row& r : rows) {
        m->setSortMode(r.sort);
        m->setDropIdx(r.hole);
        notes().clear();
        down(cellPoint(r.from));
        up(cellPoint(r.to));
        EXPECT_EQ("0123456", names()) << r.what;
        EXPECT_EQ(1u, notesOf(UM_DROPMOVE).size()) << r.what;
        EXPECT_EQ(1u, notesOf(UM_DROPAT).size()) << r.what;
    }
}

TEST_F(Input, Selection) {
    make(800, 300);
    fill(7);
    m->setDragDropMode(0);
    m->update();
    down(cellPoint(1));
    up(cellPoint(1));
    EXPECT_EQ(1, m->getFocusIdx());
    // Ctrl-click on the focused, unselected slide selects it; again deselects.
    down(cellPoint(1), MK_LBUTTON | MK_CONTROL);
    // The release carries MK_CONTROL as well; it is the release that a plain click uses to clear
    // the selection, as the last step of this test shows.
    up(cellPoint(1), MK_CONTROL);
    EXPECT_EQ("0100000", selected());
    down(cellPoint(1), MK_LBUTTON | MK_CONTROL);
    up(cellPoint(1), MK_CONTROL);
    EXPECT_EQ("0000000", selected());
    // Elsewhere: the focused one and that one, focus unchanged.
    down(cellPoint(4), MK_LBUTTON | MK_CONTROL);
    up(cellPoint(4), MK_CONTROL);
    EXPECT_EQ("0100100", selected());
    EXPECT_EQ(1, m->getFocusIdx());
    EXPECT_EQ(2, m->retSelectedCount());
    // Shift: the range from the old focus, the rest cleared.
    down(cellPoint(5), MK_LBUTTON | MK_SHIFT);
    up(cellPoint(5), MK_SHIFT);
    EXPECT_EQ("0111110", selected());
    // A click on empty space clears all but the focused slide.
    m->selectSingle(m->getFocusIdx());
    down(POINT{1, 1});
    up(POINT{1, 1});
    // The expected string is built from the focus as it stands after the click: with focus 1 it is
    // seven zeros with a one at index 1, "0100000".
    EXPECT_EQ(std::string(7, '0').replace(static_cast<std::size_t>(m->getFocusIdx()), 1, "1"), selected());
    // A plain button up without a move deselects.
    m->selectSingle(6);
    // No press comes before this release, so slide 6, selected just above, has to lose its mark
    // through the release alone.
    up(cellPoint(3));
    EXPECT_EQ(std::string(7, '0').replace(static_cast<std::size_t>(m->getFocusIdx()), 1, "1"), selected());
}

TEST_F(Input, KeysAndCtrl) {
    make(800, 300);
    fill(4);
    m->update();
    // The focus lies on 2 and the selection on 0 and 3, so a key that moved the focus or kept the
    // selection would show in the checks at the end.
    m->setFocusIdx(2);
    m->selectSingle(0);
    m->selectSingle(3);
    notes().clear();
    // 'A' is converted to int because the elements of a braced list in a range-for must have one
    // common type, and the VK_ constants are ints.
    for (int vk : {VK_LEFT, VK_UP, VK_RIGHT, VK_DOWN, int('A'), VK_CONTROL}) {
        SendMessage(m->retHwnd(), WM_KEYDOWN, static_cast<WPARAM>(vk), 0);
        SendMessage(m->retHwnd(), WM_KEYUP, static_cast<WPARAM>(vk), 0);
    }
    auto keys = notesOf(UM_KEYTHUMB);
    // Six keys make twelve messages but six notes: a press and its release together report once.
    // wParam carries the key and lParam the focus index, here 2.
    ASSERT_EQ(6u, keys.size());
    EXPECT_EQ(static_cast<WPARAM>(VK_LEFT), keys[0].wp);
    EXPECT_EQ(2, static_cast<int>(keys[0].lp));
    EXPECT_TRUE(notesOf(UM_LBUTTONTHUMB).empty()) << "the arrows hit no cell";
    EXPECT_TRUE(notesOf(UM_RBUTTONTHUMB).empty()) << "Ctrl sends no right click on a cell";
    EXPECT_EQ("0000", selected()) << "only deselectAll ran";
    EXPECT_EQ(2, m->getFocusIdx());
}

TEST_F(Input, ShellDrops) {
    make(800, 300);
    fill(2);
    m->update();
    std::vector<std::string> many;
    // Counting from 100 gives the names three digits, d100 to d200, so that their alphabetical
    // order is also their numerical order.
    for (int i = 0; i < 101; ++i) many.push_back(dir.write("d" + std::to_string(100 + i) + ".txt", "x"));
    // Taken before the drop, so that an equal count afterwards proves that the refused drop's
    // memory block was released too.
    std::size_t blocks = win32::global_blocks_alive();
    ASSERT_TRUE(win32::drop_files(m->retHwnd(), many, cellPoint(0)));
    testkit::pump();
    ASSERT_EQ(1u, prompts.count());
    EXPECT_EQ("At most 100 Files can be dropped.\nYou've selected more than 100 Files.", prompts.last().text);
    EXPECT_EQ("Tessary", prompts.last().caption);
    EXPECT_EQ(m->retHwnd(), prompts.last().owner);
    // The limit is tested before the first insertion: 101 files add nothing, rather than the first
    // 100.
    EXPECT_EQ(2, m->retNSlides());
    EXPECT_EQ(blocks, win32::global_blocks_alive()) << "the drop was finished";
    // Drops d200.txt from the list and leaves exactly 100 files, the largest number that is
    // accepted.
    many.pop_back();
    ASSERT_TRUE(win32::drop_files(m->retHwnd(), many, cellPoint(1)));
    testkit::pump();
    // The 100 files go in before the slide under the pointer: n0 stays at 0, the new ones take 1
    // to 100 and n1 moves to 101. The focus goes to the drop position, and loading resumes at the
    // first visible slide.
    ASSERT_EQ(102, m->retNSlides());
    auto o = order();
    EXPECT_EQ("n0.txt", o[0]);
    EXPECT_EQ("d100.txt", o[1]);
    EXPECT_EQ("d199.txt", o[100]);
    EXPECT_EQ("n1.txt", o[101]);
    EXPECT_EQ(1, m->getFocusIdx());
    EXPECT_EQ(m->retFirstVisIdx(), m->retNextIdx());
    std::string last = dir.write("zz.txt", "x");
    // The point (1, 1) lies in the margin outside the cells, so the file is appended.
    ASSERT_TRUE(win32::drop_files(m->retHwnd(), {last}, POINT{1, 1}));
    testkit::pump();
    EXPECT_EQ("zz.txt", order().back());
}

TEST_F(Input, DropsOnOtherKinds) {
    make(800, 300);
    std::string p = dir.write("a.txt", "x");
    // Kind 1 hands the drop to its owner, which finishes it.
    m->setTyp(1);
    // The mosaic takes no slide for itself here; the owner sees the WM_DROPFILES message instead
    // and becomes responsible for the block.
    ASSERT_TRUE(win32::drop_files(m->retHwnd(), {p}, POINT{20, 20}));
    testkit::pump();
    EXPECT_EQ(0, m->retNSlides());
    ASSERT_EQ(1u, notesOf(WM_DROPFILES).size());
    m->setTyp(2);
    // Counted after the drop of kind 1 is settled. Kind 2 takes no slide either, and the equal
    // count afterwards shows that the mosaic released the block itself.
    std::size_t blocks = win32::global_blocks_alive();
    ASSERT_TRUE(win32::drop_files(m->retHwnd(), {p}, POINT{20, 20}));
    testkit::pump();
    EXPECT_EQ(0, m->retNSlides());
    EXPECT_EQ(blocks, win32::global_blocks_alive());
}

// Two mosaics side by side in one owner.
class TwoMosaics : public Input {
protected:
    // Owned by this fixture and a child of the same owner window as m, so TearDown deletes it
    // before the base class cleans up.
    MosaicWnd* other = nullptr;
    void SetUp() override {
        Input::SetUp();
        make(400, 300);
        m->move(0, 0, 400, 300);
        other = new MosaicWnd;
        // The left edge at 420 leaves a gap of 20 pixels after m. The right edge is then 820,
        // which is why the owner is widened to 900 below.
        ASSERT_TRUE(other->Create(owner, WS_CHILD | WS_VISIBLE, 420, 0, 400, 300));
        browser::BrowserMosaicSettings s;
        s.namesVisible = 0;
        s.cacheFolder = cache;
        browser::configureBrowserMosaic(*other, s);
        other->setHwndSendTo(owner);
        MoveWindow(owner, 0, 0, 900, 400, TRUE);
        fill(3);
        std::vector<std::string> names;
        for (const char* n : {"x.txt", "y.txt"}) {
            std::string p = dir.write(n, "x");
            // Each file is a complete batch of its own, so both batch flags are 1 here, unlike in
            // fill().
            other->insertThumbnailFile(p.c_str(), "", 1, other->retNSlides(), 1, 1);
        }
        other->setStopBrowsing(1);
        m->update();
        other->update();
    }
    void TearDown() override {
        delete other;
        other = nullptr;
        Input::TearDown();
    }
    // A point of `other`'s cell i in m's client coordinates.
    POINT inOther(int i) {
        POINT pt{};
        other->getXY(i, &pt, other->retPicX(), other->retPicY());
        pt.x += 5;
        pt.y += 5;
        // The points are needed in m's coordinates because m gets the mouse messages during a
        // drag. They lie to the right of m's own 400 pixels, as the coordinates of a captured
        // mouse would.
        MapWindowPoints(other->retHwnd(), m->retHwnd(), &pt, 1);
        return pt;
    }
    std::vector<std::string> otherOrder() {
        std::vector<std::string> out;
        for (int i = 0; i < other->retNSlides(); ++i)
            out.push_back(win32::split_path(static_cast<SlideFile*>(other->slideAt(i))->retPath()).fname);
        return out;
    }
};

TEST_F(TwoMosaics, DragCopiesIntoTheOther) {
    down(cellPoint(1));
    // The move has to come between press and release: it takes the pointer out of m while the
    // button is held, which makes this a drag into the other window.
    SendMessage(m->retHwnd(), WM_MOUSEMOVE, MK_LBUTTON, at(inOther(1).x, inOther(1).y));
    up(inOther(1));
    testkit::pump();
    // Dropped on cell 1, so the copy goes in before y. The source keeps its three slides because
    // Shift is not held.
    EXPECT_EQ((std::vector<std::string>{"x", "n1", "y"}), otherOrder());
    EXPECT_EQ(3, m->retNSlides());
}

TEST_F(TwoMosaics, ShiftMovesIntoTheOther) {
    m->setFocusIdx(2);
    down(cellPoint(1));
    // Repeated after the press, which can move the focus to the pressed slide.
    m->setFocusIdx(2);
    SendMessage(m->retHwnd(), WM_MOUSEMOVE, MK_LBUTTON, at(inOther(0).x, inOther(0).y));
    up(inOther(0), MK_SHIFT);
    testkit::pump();
    EXPECT_EQ((std::vector<std::string>{"n1", "x", "y"}), otherOrder());
    // Shift on the release turns the copy into a move. Slide 1 leaves the source, so the focused
    // slide 2 slides down to index 1.
    EXPECT_EQ("02", names());
    EXPECT_EQ(1, m->getFocusIdx()) << "the source lay before the focus";
}

// Records the block a drop brings.
std::string g_block;
// The receiver owns the block of WM_DROPFILES. It is copied into g_block first, as DragFinish
// frees it and the test reads it later.
LRESULT CALLBACK RecorderProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_DROPFILES) {
        auto h = reinterpret_cast<HGLOBAL>(wp);
        // Copied by size, not as a C string, because the block contains zero bytes.
        g_block.assign(static_cast<const char*>(GlobalLock(h)), GlobalSize(h));
        GlobalUnlock(h);
        DragFinish(reinterpret_cast<HDROP>(wp));
        return 0;
    }
    return DefWindowProc(hwnd, msg, wp, lp);
}

// A child of `owner` of its own class with procedure `proc`.
HWND childOf(HWND owner, const char* cls, WNDPROC proc, int x, int y) {
    WNDCLASS wc{};
    wc.lpfnWndProc = proc;
    wc.lpszClassName = cls;
    RegisterClass(&wc);
    return CreateWindow(cls, "", WS_CHILD | WS_VISIBLE, x, y, 100, 100, owner, nullptr, nullptr, nullptr);
}

TEST_F(Input, DropBlockLayout) {
    make(300, 200);
    // Placed at x = 310, beside the mosaic, which is 300 wide, so the screen point hits this child
    // and not m.
    HWND rec = childOf(owner, "DropRecorder", RecorderProc, 310, 0);
    POINT pt{20, 20};
    ClientToScreen(rec, &pt);
    MArray paths(5, AT_OWN);
    paths.addObj(new MString("a"));
    paths.addObj(new MString("bc"));
    std::size_t blocks = win32::global_blocks_alive();
    m->wmDropFiles(&paths, &pt);
    testkit::pump();
    // 22 bytes are a header of 16 and a list of 6: "a" and "bc" with a terminator each make 2 + 3,
    // and one more zero ends the list.
    ASSERT_EQ(22u, g_block.size());
    DWORD words[4];
    std::memcpy(words, g_block.data(), 16);
    EXPECT_EQ(16u, words[0]);
    EXPECT_EQ(0u, words[3]);
    // The explicit length of 6 is needed because the string constructor would otherwise stop at
    // the first zero and compare "a" alone.
    EXPECT_EQ(std::string("a\0bc\0\0", 6), g_block.substr(16));
    // A receiver that leaves the block: it is freed after the dispatch.
    HWND plain = childOf(owner, "DropIgnorer", DefWindowProc, 310, 110);
    POINT q{5, 5};
    ClientToScreen(plain, &q);
    m->wmDropFile("a", &q);
    testkit::pump();
    // Covers both drops: the recorder finished the first block itself, and the second had to be
    // released by the sending side.
    EXPECT_EQ(blocks, win32::global_blocks_alive());
}

TEST_F(Input, DragOutToTheDesktop) {
    // Created before the drag so that it is recorded here and can be inspected afterwards.
    testkit::DragRecorder drags;
    make(300, 200);
    fill(2);
    m->update();
    POINT far{5000, 5000};
    down(cellPoint(0));
    // The drag to the outside starts and ends within this message: the record is there and
    // retDragging() is false before the button is released.
    SendMessage(m->retHwnd(), WM_MOUSEMOVE, MK_LBUTTON, at(far.x, far.y));
    ASSERT_EQ(1u, drags.record().size());
    ASSERT_EQ(1u, drags.record()[0].data.paths.size());
    EXPECT_EQ(dir.file("n0.txt"), drags.record()[0].data.paths[0]);
    EXPECT_FALSE(m->retDragging());
    up(far);
    EXPECT_EQ(2, m->retNSlides()) << "without Shift the thumbnail stays";
    EXPECT_TRUE(browser::is_regular_file(dir.file("n0.txt").c_str()));
}

TEST_F(Input, Removal) {
    make(800, 300);
    std::string pic = dir.write("p.bmp", bmpBytes(100, 80, [](int, int) { return 0x808080u; }));
    mkdir(dir.file("sub").c_str(), 0777);
    symlink(pic.c_str(), dir.file("link.bmp").c_str());
    mkfifo(dir.file("fifo").c_str(), 0666);
    // The pattern also matches names without a dot, so the directory and the fifo become slides
    // too: with the bitmap and the link that makes four.
    m->insertThumbnailFile((dir.path() + "*.*").c_str(), "", 1, 0, 1, 1);
    // Loading has to finish before the cache check, since it is what writes the thumbnail file for
    // p.bmp.
    m->loadBitmapBlock(0);
    loadAll();
    ASSERT_EQ(4, m->retNSlides());
    std::string tmb = MosaicFile::cachePath(pic.c_str(), cache.c_str());
    ASSERT_TRUE(browser::is_regular_file(tmb.c_str()));
    // Looks the name up anew on each call because a removal shifts the indices behind it; -1 means
    // that the slide is gone.
    auto indexOf = [&](const char* name) {
        for (int i = 0; i < m->retNSlides(); ++i)
            if (order()[static_cast<std::size_t>(i)] == name) return i;
        return -1;
    };
    // With file deletion requested, a directory, a link and a fifo are refused: the result is 0
    // and the slide stays as well.
    for (const char* kept : {"sub", "link.bmp", "fifo"}) {
        EXPECT_EQ(0, m->removeThumbnail(indexOf(kept), 1)) << kept;
        EXPECT_NE(-1, indexOf(kept)) << kept;
    }
    EXPECT_TRUE(browser::is_regular_file(pic.c_str())) << "the link's target stays";
    EXPECT_EQ(0, m->removeThumbnail(m->retNSlides()));
    EXPECT_EQ(0, m->removeThumbnail(-1));
    // This setting alone deletes no file. Without the second argument the link's slide goes and
    // the link remains on disk.
    m->setPhysicalRemove(1);
    EXPECT_EQ(1, m->removeThumbnail(indexOf("link.bmp")));
    struct stat st {};
    // lstat looks at the link itself, where stat would follow it to p.bmp and prove nothing about
    // the link.
    EXPECT_EQ(0, lstat(dir.file("link.bmp").c_str(), &st)) << "without the argument every file stays";
    // Deleting a regular file also deletes its cached thumbnail. The directory and the fifo are
    // then the two slides left.
    EXPECT_EQ(1, m->removeThumbnail(indexOf("p.bmp"), 1));
    EXPECT_FALSE(browser::is_regular_file(pic.c_str()));
    EXPECT_FALSE(browser::is_regular_file(tmb.c_str()));
    EXPECT_EQ(2, m->retNSlides());
    m->removeAllThumbnail();
    EXPECT_EQ(0, m->retNSlides());
    EXPECT_EQ(0, m->retNextIdx());
    EXPECT_EQ(0, m->retEndIdx());
    EXPECT_EQ(1, m->retLoadEnabled());
}

TEST_F(Input, RemoveSelectedNeighbours) {
    make(800, 300);
    fill(6);
    // 1 and 2 are neighbours on purpose: once 1 is removed, 2 takes its index, and a loop that
    // simply moved on would skip it.
    for (int i : {1, 2, 4}) m->slideAt(i)->setSelected(1);
    EXPECT_EQ(1, m->removeSelectedTmbs());
    EXPECT_EQ("035", names());
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(browser::is_regular_file(dir.file("n" + std::to_string(i) + ".txt").c_str()));
}

TEST_F(Input, DropThumbnailMessage) {
    make(800, 300);
    fill(3);
    // A local object: the mosaic may neither delete it nor hold on to its address after the
    // message.
    SlideFile extra(dir.write("e.txt", "x").c_str(), "e.txt", 1, SORT_NONE);
    HWND w = m->retHwnd();
    // Passes when the result is not zero. This query also sets the target for the next drop
    // message, which carries a slide but no position; (1, 1) lies over no cell.
    EXPECT_EQ(0, SendMessage(w, m->retUmWindowFromPoint(), 0, at(1, 1)) == 0);
    // Over no cell: appended, result 1.
    EXPECT_EQ(1, SendMessage(w, m->retUmDropThumbnail(), 0, reinterpret_cast<LPARAM>(&extra)));
    EXPECT_EQ("e.txt", order().back());
    SlideFile more(dir.write("f.txt", "x").c_str(), "f.txt", 1, SORT_NONE);
    POINT c = cellPoint(1);
    EXPECT_EQ(1, SendMessage(w, m->retUmWindowFromPoint(), 0, at(c.x, c.y)));
    // The query before it named cell 1, so the slide goes in at index 1, the result is 0 and
    // loading continues from there. A null slide also returns 0.
    EXPECT_EQ(0, SendMessage(w, m->retUmDropThumbnail(), 0, reinterpret_cast<LPARAM>(&more)));
    EXPECT_EQ("f.txt", order()[1]);
    EXPECT_EQ(1, m->retNextIdx());
    EXPECT_EQ(0, SendMessage(w, m->retUmDropThumbnail(), 0, 0));
}

}  // namespace
