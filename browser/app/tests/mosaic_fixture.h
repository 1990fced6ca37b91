// Shared set-up of the mosaic tests: an owner window that records what the
// mosaic tells it, a mosaic in the browser's configuration, fixture pictures
// made on the spot, and the layer's live counters.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <windows.h>

#include "browser_config.h"
#include "mosaicfile.h"
#include "mosaicwnd.h"
#include "testkit/clock.h"
#include "testkit/environment.h"
#include "testkit/prompts.h"

namespace mt {

struct Note {
    UINT msg;
    WPARAM wp;
    LPARAM lp;
};
// Notifications (WM_USER + 200 ... 217) the owner windows received, in order.
std::vector<Note>& notes();
std::vector<Note> notesOf(UINT msg);
// A plain visible top-level window of the test.
HWND makeOwner(int w = 800, int h = 600);

// Live windows, GDI objects, icons, memory blocks and files; equal before and after.
struct Counters {
    int windows, pens, brushes, regions, dcs, bitmaps, fonts, icons;
    std::size_t blocks, files;
    static Counters now();
    bool operator==(const Counters& o) const;
};
std::ostream& operator<<(std::ostream& os, const Counters& c);

// A 24-bit BMP file of w x h (pixel (x, y) from `colour`, 0x00RRGGBB),
// with the given resolution fields.
std::string bmpBytes(int w, int h, unsigned (*colour)(int x, int y), int xPels = 3780, int yPels = 3780);
// An 8-bit BMP with a 256-entry grey table.
std::string bmp8Bytes(int w, int h);
// A JPEG of w x h through libjpeg.
std::string jpegBytes(int w, int h, int quality = 85);
// A photograph-like JPEG (testkit's photo picture with pixel noise of +-noise).
std::string photoJpegBytes(int w, int h, int noise, int quality = 90, bool progressive = false);
// A 2 x 2 GIF with a 256-colour table, and an icon file.
std::string gifBytes(int w, int h);
// Sets access and modification times (seconds).
void setTimes(const std::string& path, long atime, long mtime);

// A mosaic in an owner window of the test, in the browser's configuration
// with names off, under a virtual clock and scripted boxes.
class MosaicTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Creates the mosaic with client cx x cy.
    MosaicWnd* make(int cx = 400, int cy = 300, bool names = false);
    void resize(int cx, int cy);
    // Runs the load timer until it reports the end (at most `limit` ticks).
    int loadAll(int limit = 1000);
    void tick() { SendMessage(m->retHwnd(), WM_TIMER, kLoadTimerId, 0); }
    COLORREF pixel(int x, int y);
    LPARAM at(int x, int y) { return MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)); }
    // Centre of the picture area of cell i (visible).
    POINT cellPoint(int i);
    std::vector<std::string> order();

    testkit::VirtualClock clock;
    testkit::ScriptedPrompts prompts;
    testkit::TempFolder dir;
    std::string cache;
    HWND owner = nullptr;
    MosaicWnd* m = nullptr;
    Counters start{};
};

}  // namespace mt
