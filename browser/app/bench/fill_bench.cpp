// Filling a browser mosaic until loading ends, the load tick called by hand.
//   browser/app/browser_fill_bench
// 20 photograph-like JPEGs of 4000 x 3000, first with an empty cache, then
// with a warm one; prints milliseconds per thumbnail.
//   taskset -c 3 browser/app/browser_fill_bench PHOTO_FOLDER [rounds]
// The folder's JPEGs (tools/bench/photo_set.sh makes the real photographs)
// with a cold cache, in turns with vipsthumbnail making 80 x 60 thumbnails
// of the same files on one thread (started directly, its processor time
// from wait4); prints each side's wall and processor time and both ratios.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <windows.h>

#include "browser_config.h"
#include "mosaic_fill.h"
#include "mosaicwnd.h"
#include "testkit/environment.h"
#include "testkit/picture_files.h"
#include "testkit/pictures.h"
#include "testkit/processor_time.h"

namespace {

// Encodes the whole picture in memory and writes it in binary mode; the seed sets the content, so
// the same seed gives the same picture.
std::string writeJpeg(const std::string& path, int w, int h, std::uint32_t seed) {
    std::string bytes = testkit::jpeg_bytes(w, h, 85, testkit::photo_argb(w, h, 6, seed));
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return path;
}

// Milliseconds of wall time a thumbnail.
double timedFill(MosaicWnd& m, const std::string& folder, int n) {
    int shown = 0;
    const testkit::Spent spent = testkit::spent([&] { shown = bench::Fill(m, folder); });
    // A short fill is reported but does not stop the run. The divisor stays n, the number of files
    // expected: 0.8 s for 20 files gives 1e3 * 0.8 / 20 = 40 ms.
    if (shown != n) std::printf("only %d of %d thumbnails loaded\n", shown, n);
    return 1e3 * spent.wall / n;
}

// The folder's thumbnails with a cold cache against vipsthumbnail's, in turns.
int againstVips(MosaicWnd& m, const std::string& folder, const std::string& cache, const std::string& scratch,
                int rounds) {
    std::vector<std::string> files;
    // The extension must be exactly ".jpg"; the count of these files is what each fill is checked
    // against.
    for (const auto& e : std::filesystem::directory_iterator(folder))
        if (e.path().extension() == ".jpg") files.push_back(e.path().string());
    // directory_iterator gives no fixed order; sorting hands vipsthumbnail the same list on every
    // run.
    std::sort(files.begin(), files.end());
    // Returning here also keeps n, a divisor below, above zero.
    if (files.empty()) {
        std::fprintf(stderr, "no JPEGs in %s\n", folder.c_str());
        return 2;
    }
    const std::string out = scratch + "vips";
    std::filesystem::create_directories(out);
    // The %s is for vipsthumbnail, which puts the input's base name there; nothing here formats
    // it.
    std::vector<std::string> vips = {"vipsthumbnail", "--size", "80x60", "-o", out + "/%s.jpg"};
    vips.insert(vips.end(), files.begin(), files.end());
    const int n = static_cast<int>(files.size());
    auto ours = [&] {
        // Emptied before the clock starts, so the fill is cold and the removal is not counted.
        std::filesystem::remove_all(cache);
        int shown = 0;
        const testkit::Spent spent = testkit::spent([&] { shown = bench::Fill(m, folder); });
        if (shown != n) std::printf("only %d of %d thumbnails made\n", shown, n);
        return spent;
    };
    bool failed = false;
    auto theirs = [&] {
        // VIPS_CONCURRENCY=1 holds libvips to one worker thread, to match the mosaic filled on
        // this one.
        const testkit::ChildRun run = testkit::run_child(vips, {"VIPS_CONCURRENCY=1"});
        failed |= run.status != 0;
        return run.spent;
    };
    // One run of each side is thrown away, so that first-use costs such as reading the files from
    // disk stay out of the rounds. If vipsthumbnail fails here, the loop below does not start.
    ours();
    theirs();
    testkit::Spent totalOurs, totalTheirs;
    std::vector<double> cpuRatios, wallRatios;
    for (int r = 0; r < rounds && !failed; ++r) {
        testkit::Spent a, b;
        // The sides swap places every round (r = 0 ours first, r = 1 theirs first), so neither
        // gains from its position.
        if (r % 2) {
            b = theirs();
            a = ours();
        } else {
            a = ours();
            b = theirs();
        }
        totalOurs += a;
        totalTheirs += b;
        // Below 1 the mosaic took less time. With ours 1 s and 3 s against theirs 2 s and 2 s, the
        // rounds give 0.5 and 1.5, while the totals give 4 / 4 = 1.
        cpuRatios.push_back(a.cpu / b.cpu);
        wallRatios.push_back(a.wall / b.wall);
        std::printf("round %d: tskrd32 %.0f ms processor, %.0f ms wall; vipsthumbnail %.0f ms processor, %.0f ms wall\n",
                    r + 1, 1e3 * a.cpu, 1e3 * a.wall, 1e3 * b.cpu, 1e3 * b.wall);
    }
    if (failed) {
        std::fprintf(stderr, "vipsthumbnail failed or is not installed\n");
        return 1;
    }
    // Totals are seconds over all rounds: 8 s in 5 rounds of 20 photographs is 1e3 * 8 / 5 / 20 =
    // 80 ms each.
    std::printf("%d photographs, %d rounds: tskrd32 %.1f ms processor a thumbnail, vipsthumbnail --size 80x60 %.1f ms\n",
                n, rounds, 1e3 * totalOurs.cpu / rounds / n, 1e3 * totalTheirs.cpu / rounds / n);
    std::printf("tskrd32 / vipsthumbnail: %.2f by processor time (median %.2f), %.2f by wall time (median %.2f)\n",
                totalOurs.cpu / totalTheirs.cpu, testkit::median(cpuRatios), totalOurs.wall / totalTheirs.wall,
                testkit::median(wallRatios));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    win32::ensure_application();
    testkit::TempFolder dir;
    WNDCLASS wc{};
    wc.lpfnWndProc = bench::FillOwnerProc;
    wc.lpszClassName = "FillBenchOwner";
    RegisterClass(&wc);
    HWND owner = CreateWindow("FillBenchOwner", "", WS_OVERLAPPED, 0, 0, 900, 700, nullptr, nullptr, nullptr, nullptr);
    MosaicWnd m;
    m.Create(owner, WS_CHILD | WS_VISIBLE, 0, 0, 800, 600);
    browser::BrowserMosaicSettings s;
    // againstVips deletes this folder before each of its fills, so it must hold nothing but the
    // cache.
    s.cacheFolder = dir.path() + "TEMP";
    browser::configureBrowserMosaic(m, s);
    // bench::Fill ticks until FillOwnerProc has seen UM_LOADSTATE with wParam 0, so the
    // notifications must go to the window with that procedure.
    m.setHwndSendTo(owner);
    m.setStopBrowsing(0);
    int status = 0;
    if (argc > 1) {
        if (!std::filesystem::is_directory(argv[1])) {
            std::fprintf(stderr, "usage: %s [PHOTO_FOLDER [rounds]]\n", argv[0]);
            status = 2;
        } else {
            // bench::Fill appends "*.jpg" directly, so the folder has to end with a slash.
            const std::string folder = std::filesystem::absolute(argv[1]).string() + "/";
            // atoi gives 0 for text that is no number, which max raises to one round.
            status = againstVips(m, folder, s.cacheFolder, dir.path(), argc > 2 ? std::max(1, std::atoi(argv[2])) : 5);
        }
    } else {
        const int n = 20;
        std::printf("writing %d JPEGs of 4000 x 3000...\n", n);
        // Names run from p100 to p119, so name order is number order, and the seeds 7 to 26 make
        // each picture different.
        for (int i = 0; i < n; ++i) writeJpeg(dir.file("p" + std::to_string(100 + i) + ".jpg"), 4000, 3000, 7u + i);
        // The order matters: the temporary folder is new, so the first fill finds no cache, and
        // the second runs on what the first left.
        double cold = timedFill(m, dir.path(), n);
        double warm = timedFill(m, dir.path(), n);
        std::printf("cold cache: %.1f ms a thumbnail (limit 40)\n", cold);
        std::printf("warm cache: %.2f ms a thumbnail (limit 2)\n", warm);
    }
    // Takes the mosaic's child window along while m still exists; m is destructed only on return.
    DestroyWindow(owner);
    return status;
}
