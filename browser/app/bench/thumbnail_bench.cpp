// Cold thumbnails of a folder of photographs, in turns with vipsthumbnail
// making 80 x 60 thumbnails of the same files on one thread: each round
// empties the thumbnail cache, fills a browser mosaic until loading ends,
// and runs vipsthumbnail (started directly, its processor time from wait4).
// Prints each side's wall and processor time and both ratios, processor time
// first. The folder is the one tools/bench/photo_set.sh makes:
//   taskset -c 3 browser/app/browser_thumbnail_bench /tmp/photos [rounds]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <windows.h>

#include "browser_config.h"
#include "mosaicfile.h"
#include "mosaicwnd.h"
#include "testkit/environment.h"
#include "testkit/processor_time.h"

namespace {

// Links the window procedure to the loop in fill: OwnerProc sets it, fill clears it before each
// load.
bool g_done = false;
// Only UM_LOADSTATE with wParam 0 counts as the end of loading; every message still goes on to
// DefWindowProc.
LRESULT CALLBACK OwnerProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    if (m == UM_LOADSTATE && wp == 0) g_done = true;
    return DefWindowProc(h, m, wp, lp);
}

// Replaces the mosaic's slides by the folder's JPEGs and sends the timer message by hand until
// loading ends, so no time passes waiting for a real timer. The folder comes without a closing
// slash, which the pattern adds.
int fill(MosaicWnd& m, const std::string& folder) {
    m.removeAllThumbnail();
    m.insertThumbnailFile((folder + "/*.jpg").c_str(), "", 1, 0, 1, 1);
    // Cleared before the load starts, so an end reported during loadBitmapBlock itself is not
    // lost.
    g_done = false;
    m.loadBitmapBlock(0);
    while (!g_done) SendMessage(m.retHwnd(), WM_TIMER, kLoadTimerId, 0);
    int shown = 0;
    for (int i = 0; i < m.retNSlides(); ++i) {
        auto* f = dynamic_cast<SlideFile*>(m.slideAt(i));
        // A listed file whose thumbnail is missing or has no picture is not counted, which is how
        // the caller notices a short fill.
        if (f && f->retThumbnail() && f->retThumbnail()->hasPicture()) ++shown;
    }
    return shown;
}

// Sorts its own copy, so the caller's rounds keep their order. An even count gives the upper
// middle value: of 1, 2, 3, 4 it is v[2] = 3. An empty list gives 0.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || !std::filesystem::is_directory(argv[1])) {
        std::fprintf(stderr, "usage: %s PHOTO_FOLDER [rounds]\n", argv[0]);
        return 2;
    }
    const std::string folder = std::filesystem::absolute(argv[1]).string();
    // Five rounds unless told otherwise; zero, a negative number or plain text gives one.
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        if (e.path().extension() == ".jpg") files.push_back(e.path().string());
    // Fixes the order of vipsthumbnail's arguments, which directory_iterator leaves open.
    std::sort(files.begin(), files.end());
    win32::ensure_application();
    testkit::TempFolder dir;
    WNDCLASS wc{};
    wc.lpfnWndProc = OwnerProc;
    wc.lpszClassName = "ThumbnailBenchOwner";
    RegisterClass(&wc);
    HWND owner = CreateWindow("ThumbnailBenchOwner", "", WS_OVERLAPPED, 0, 0, 900, 700, nullptr, nullptr, nullptr, nullptr);
    MosaicWnd m;
    m.Create(owner, WS_CHILD | WS_VISIBLE, 0, 0, 800, 600);
    browser::BrowserMosaicSettings s;
    const std::string cache = dir.path() + "TEMP";
    // The mosaic and the removal in ours must name the same folder, or the fills would not be
    // cold.
    s.cacheFolder = cache;
    browser::configureBrowserMosaic(m, s);
    // Without the owner as notification window, OwnerProc would not get the message that ends
    // fill's loop.
    m.setHwndSendTo(owner);
    m.setStopBrowsing(0);
    const std::string out = dir.path() + "vips";
    std::filesystem::create_directories(out);
    std::vector<std::string> vips = {"vipsthumbnail", "--size", "80x60", "-o", out + "/%s.jpg"};
    vips.insert(vips.end(), files.begin(), files.end());

    auto ours = [&] {
        // Done outside the measured call, so only the fill itself is timed.
        std::filesystem::remove_all(cache);
        int shown = 0;
        const testkit::Spent spent = testkit::spent([&] { shown = fill(m, folder); });
        if (shown != static_cast<int>(files.size()))
            std::printf("only %d of %zu thumbnails made\n", shown, files.size());
        return spent;
    };
    auto theirs = [&] {
        const testkit::ChildRun run = testkit::run_child(vips, {"VIPS_CONCURRENCY=1"});
        // Ends the program at once, so the time of a failed run does not reach the totals or
        // ratios.
        if (run.status != 0) {
            std::fprintf(stderr, "vipsthumbnail failed or is not installed (status %d)\n", run.status);
            std::exit(1);
        }
        return run.spent;
    };
    // Unmeasured first runs: both sides then find the photographs already read once.
    ours();
    theirs();
    testkit::Spent total_ours, total_theirs;
    std::vector<double> cpu_ratios, wall_ratios;
    for (int r = 0; r < rounds; ++r) {
        testkit::Spent a, b;
        // Odd r runs vipsthumbnail first, so an effect of going second falls on both sides in
        // turn.
        if (r % 2) {
            b = theirs();
            a = ours();
        } else {
            a = ours();
            b = theirs();
        }
        total_ours += a;
        total_theirs += b;
        // Kept for each round, because the median of these is hardly moved by one disturbed round,
        // while the ratio of the totals is.
        cpu_ratios.push_back(a.cpu / b.cpu);
        wall_ratios.push_back(a.wall / b.wall);
        std::printf("round %d: tskrd32 %.0f ms processor, %.0f ms wall; vipsthumbnail %.0f ms processor, %.0f ms wall\n",
                    r + 1, 1e3 * a.cpu, 1e3 * a.wall, 1e3 * b.cpu, 1e3 * b.wall);
    }
    // Seconds over all rounds become milliseconds a picture: 6 s in 3 rounds of 40 files is 1e3 *
    // 6 / 3 / 40 = 50.
    std::printf("%zu photographs, %d rounds: tskrd32 %.1f ms processor a thumbnail, vipsthumbnail --size 80x60 %.1f ms\n",
                files.size(), rounds, 1e3 * total_ours.cpu / rounds / files.size(),
                1e3 * total_theirs.cpu / rounds / files.size());
    std::printf("tskrd32 / vipsthumbnail: %.2f by processor time (median %.2f), %.2f by wall time (median %.2f)\n",
                total_ours.cpu / total_theirs.cpu, median(cpu_ratios), total_ours.wall / total_theirs.wall,
                median(wall_ratios));
    // The mosaic is a child of this window and is destroyed with it, before m goes out of scope.
    DestroyWindow(owner);
    return 0;
}
