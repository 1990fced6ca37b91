/*
 * Builds the owner window, the picture data and the load loop that mosaic tests share, and checks
 * after a test that nothing stayed alive. The owner's window procedure appends what it receives to
 * one process-wide list, which SetUp, make and loadAll empty, so a test reads only what came after
 * the last of these. SetUp takes a snapshot of the live counts, make creates owner and mosaic, and
 * TearDown destroys both before it compares with the snapshot. The picture builders return whole
 * files as byte strings and write nothing to disk.
 */
#include "mosaic_fixture.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <ostream>


#include "testkit/picture_files.h"
#include "testkit/pictures.h"
#include "testkit/window_input.h"

namespace mt {

std::vector<Note>& notes() {
    static std::vector<Note> n;
    return n;
}

std::vector<Note> notesOf(UINT msg) {
    std::vector<Note> out;
    for (const Note& n : notes())
        if (n.msg == msg) out.push_back(n);
    return out;
}

namespace {
LRESULT CALLBACK OwnerProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg >= WM_USER + 200 && msg <= WM_USER + 217) {
        notes().push_back({msg, wp, lp});
        return 0;
    }
    // A drop is noted like the notifications, but its memory is released here, so the wp kept in
    // the note may be compared and no longer used as a handle.
    if (msg == WM_DROPFILES) {
        notes().push_back({msg, wp, lp});
        DragFinish(reinterpret_cast<HDROP>(wp));
        return 0;
    }
    return DefWindowProc(hwnd, msg, wp, lp);
}
}  // namespace

HWND makeOwner(int w, int h) {
    static bool registered = false;
    // A window class name can be registered once per process, while every test makes its own
    // owner, hence the static flag.
    if (!registered) {
        WNDCLASS wc{};
        wc.lpfnWndProc = OwnerProc;
        wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
        wc.lpszClassName = "MosaicTestOwner";
        RegisterClass(&wc);
        registered = true;
    }
    HWND hwnd = CreateWindow("MosaicTestOwner", "owner", WS_OVERLAPPED | WS_VISIBLE, 0, 0, w, h, nullptr, nullptr,
                             nullptr, nullptr);
    return hwnd;
}

Counters Counters::now() {
    // The values are positional and must follow the field order of Counters; two swapped counts
    // would still compile and compare equal to each other.
    return Counters{win32::windows_alive(),          GdiLiveObjectCount(OBJ_PEN),     GdiLiveObjectCount(OBJ_BRUSH),  GdiLiveObjectCount(OBJ_REGION),
                    GdiLiveObjectCount(OBJ_DC),      GdiLiveObjectCount(OBJ_BITMAP), GdiLiveObjectCount(OBJ_FONT),
                    win32::icons_alive(),            win32::global_blocks_alive(),   win32::open_file_count()};
}

bool Counters::operator==(const Counters& o) const {
    return windows == o.windows && pens == o.pens && brushes == o.brushes && regions == o.regions && dcs == o.dcs && bitmaps == o.bitmaps &&
           fonts == o.fonts && icons == o.icons && blocks == o.blocks && files == o.files;
}

// GoogleTest prints both sides of a failed EXPECT_EQ through this, so a leak shows which count
// moved.
std::ostream& operator<<(std::ostream& os, const Counters& c) {
    return os << "windows " << c.windows << " pens " << c.pens << " brushes " << c.brushes << " regions " << c.regions << " dcs " << c.dcs
              << " bitmaps " << c.bitmaps << " fonts " << c.fonts << " icons " << c.icons << " blocks " << c.blocks
              << " files " << c.files;
}

namespace {
// Low byte first, as BMP wants: 0x1234 becomes 34 12.
void put16(std::string& s, unsigned v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& s, unsigned v) {
    put16(s, v & 0xFFFF);
    put16(s, v >> 16);
}
std::string bmpHeader(int w, int h, int bits, unsigned tableBytes, unsigned imageBytes, int xPels, int yPels) {
    std::string s = "BM";
    // 54 is the 14-byte file header plus the 40-byte info header. A 160 x 120 picture of 24 bits
    // has 57600 image bytes, so the file size is 57654 and the pixels start at 54.
    put32(s, 54 + tableBytes + imageBytes);
    put32(s, 0);
    put32(s, 54 + tableBytes);
    put32(s, 40);
    put32(s, static_cast<unsigned>(w));
    put32(s, static_cast<unsigned>(h));
    put16(s, 1);
    put16(s, static_cast<unsigned>(bits));
    put32(s, 0);
    put32(s, imageBytes);
    put32(s, static_cast<unsigned>(xPels));
    put32(s, static_cast<unsigned>(yPels));
    put32(s, bits == 8 ? 256 : 0);
    put32(s, 0);
    return s;
}
}  // namespace

std::string bmpBytes(int w, int h, unsigned (*colour)(int, int), int xPels, int yPels) {
    // BMP rows are padded to a multiple of 4 bytes: w = 5 gives 15 bytes of pixels and a row of
    // 16.
    unsigned row = (static_cast<unsigned>(w) * 3 + 3) & ~3u;
    std::string s = bmpHeader(w, h, 24, 0, row * static_cast<unsigned>(h), xPels, yPels);
    // The positive height in the header means the bottom row is stored first, so y runs down while
    // colour still sees y = 0 as the top.
    for (int y = h - 1; y >= 0; --y) {
        std::string r;
        for (int x = 0; x < w; ++x) {
            unsigned c = colour ? colour(x, y) : 0x808080;
            // 0x00RRGGBB is written from its low byte up, which gives the blue, green, red order
            // of the format.
            r += static_cast<char>(c & 0xFF);
            r += static_cast<char>((c >> 8) & 0xFF);
            r += static_cast<char>((c >> 16) & 0xFF);
        }
        r.resize(row, '\0');
        s += r;
    }
    return s;
}

std::string bmp8Bytes(int w, int h) {
    unsigned row = (static_cast<unsigned>(w) + 3) & ~3u;
    std::string s = bmpHeader(w, h, 8, 1024, row * static_cast<unsigned>(h), 3780, 3780);
    // Table entries are four bytes, blue, green, red and a zero, so 256 of them fill the 1024
    // bytes announced in the header.
    for (int i = 0; i < 256; ++i) {
        s += static_cast<char>(i);
        s += static_cast<char>(i);
        s += static_cast<char>(i);
        s += '\0';
    }
    // x runs to the padded row length, so the padding carries pattern bytes too and needs no step
    // of its own.
    for (int y = 0; y < h; ++y)
        for (unsigned x = 0; x < row; ++x) s += static_cast<char>((x + static_cast<unsigned>(y)) & 0xFF);
    return s;
}

std::string jpegBytes(int w, int h, int quality) {
    return testkit::jpeg_bytes(w, h, quality, [w, h](int y, unsigned char* rgb) {
        for (int x = 0; x < w; ++x) {
            // Red climbs from 0 at the left to 255 at the right edge; for w = 16 each pixel adds
            // 17. A width of 1 divides by 1 instead of 0.
            rgb[x * 3] = static_cast<unsigned char>(x * 255 / (w > 1 ? w - 1 : 1));
            rgb[x * 3 + 1] = static_cast<unsigned char>(y * 255 / (h > 1 ? h - 1 : 1));
            rgb[x * 3 + 2] = static_cast<unsigned char>((x ^ y) & 0xFF);
        }
    });
}

std::string photoJpegBytes(int w, int h, int noise, int quality, bool progressive) {
    return testkit::jpeg_bytes(w, h, quality, testkit::photo_argb(w, h, noise), progressive);
}

std::string gifBytes(int w, int h) { return testkit::one_colour_gif(w, h, 7); }

void setTimes(const std::string& path, long atime, long mtime) {
    timespec t[2] = {{atime, 0}, {mtime, 0}};
    utimensat(AT_FDCWD, path.c_str(), t, 0);
}

void MosaicTest::SetUp() {
    notes().clear();
    prompts.allow_unscripted();
    cache = dir.path() + "cache";
    start = Counters::now();
}

void MosaicTest::TearDown() {
    // Both handles are read before the delete, since they are needed afterwards to see that the
    // windows are gone.
    HWND mosaic = m ? m->retHwnd() : nullptr;
    HWND drag = m ? m->retDragHwnd() : nullptr;
    delete m;
    m = nullptr;
    EXPECT_FALSE(mosaic && IsWindow(mosaic));
    EXPECT_FALSE(drag && IsWindow(drag));
    if (owner) DestroyWindow(owner);
    owner = nullptr;
    testkit::pump();
    EXPECT_EQ(start, Counters::now());
}

MosaicWnd* MosaicTest::make(int cx, int cy, bool names) {
    // The owner is 100 larger each way because its size includes frame and caption, and the mosaic
    // has to fit inside.
    owner = makeOwner(cx + 100, cy + 100);
    m = new MosaicWnd;
    // EXPECT and not ASSERT, as ASSERT returns without a value and this method returns a pointer.
    EXPECT_TRUE(m->Create(owner, WS_CHILD | WS_VISIBLE, 0, 0, cx, cy));
    browser::BrowserMosaicSettings s;
    s.namesVisible = names ? 1 : 0;
    s.cacheFolder = cache;
    browser::configureBrowserMosaic(*m, s);
    m->setHwndSendTo(owner);
    m->update();
    // Whatever was reported during the set-up is dropped, so a test starts with an empty list.
    notes().clear();
    return m;
}

void MosaicTest::resize(int cx, int cy) { m->move(0, 0, cx, cy); }

// Returns the ticks used, counting the one that reported the end. A result equal to limit may also
// mean the end never came. Notes pile up over the ticks and stay for the caller to inspect.
int MosaicTest::loadAll(int limit) {
    int n = 0;
    notes().clear();
    while (n < limit) {
        tick();
        ++n;
        for (const Note& note : notes())
            if (note.msg == UM_LOADSTATE && note.wp == 0) return n;
    }
    return n;
}

COLORREF MosaicTest::pixel(int x, int y) { return testkit::backing_pixel(m->retHwnd(), x, y); }

POINT MosaicTest::cellPoint(int i) {
    POINT pt{};
    m->getXY(i, &pt, m->retPicX(), m->retPicY());
    pt.x += 5;
    pt.y += 5;
    return pt;
}

std::vector<std::string> MosaicTest::order() {
    std::vector<std::string> out;
    for (int i = 0; i < m->retNSlides(); ++i) {
        auto* f = dynamic_cast<SlideFile*>(m->slideAt(i));
        // A slide of another type takes part with an empty path, so positions in the result still
        // match slide indexes.
        win32::SplitPath p = win32::split_path(f ? f->retPath() : "");
        out.push_back(p.fname + p.ext);
    }
    return out;
}

}  // namespace mt
