// Batch speed of the built quillet program: 20 photographic-like JPEGs of
// 4000 x 3000 (written once by this program, quality 90) converted by one
// command-line batch with automatic saving on and a maximum width of 1024
// (--fit W for another), pinned to one processor. Reports milliseconds per picture (start-up
// included once), the batch total, the start-up alone, and the same batch
// with the reduced-scale decoding turned off. Wall time counts on a quiet
// machine; the processor time (user + system of the program) shows what the
// one processor spent when other work shares it. Exit status 0 when the wall
// time meets the budget.
//
//   quillet_bench [--quillet PATH] [--cpu N] [--count N] [--runs N]
//                 [--width W] [--height H] [--fit W] [--keep]
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern "C" {
#include <jpeglib.h>
}

#include "testkit/pictures.h"
#include "vcl/jpeg.h"
#include "vcl/registry.h"

namespace fs = std::filesystem;

namespace {

// Compared with the median wall time of the default mode divided by the number of pictures; main's
// exit status depends on it.
constexpr double kBudgetMs = 150.0;  // a picture, start-up included once

// Defaults for a run without arguments. parse() replaces the -1 of `cpu` with a real processor
// number, so run_pinned() can use it unchecked.
struct Options {
    std::string quillet = QUILLET_BINARY;
    int cpu = -1;
    int count = 20;
    int runs = 3;
    int width = 4000, height = 3000;
    int fit = 1024;  // the maximum width the batch fits to
    bool keep = false;
};

// Ends with status 2, which keeps a benchmark that could not run apart from one that missed the
// budget (status 1).
[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "quillet_bench: %s\n", what.c_str());
    std::exit(2);
}

// ---- pictures ---------------------------------------------------------------------
// Smooth gradients, a fine texture, sharp-edged shapes and pixel noise; each
// picture its own phases and shapes. Waves come from row and column tables.
void photo_row(int w, int h, int y, int seed, std::vector<unsigned char>& rgb, std::uint32_t& state,
               const std::vector<double>& cx, const std::vector<double>& sx, const std::vector<double>& tx) {
    // The row's part of each wave is worked out once here. With a = the column's angle and p = v *
    // 2.2 + phase, cx * cy - sx * sy is cos(a + p) and sx * cy + cx * sy is sin(a + p), so no
    // pixel needs a trigonometric call of its own.
    const double v = double(y) / h;
    const double phase = seed * 0.7;
    const double cy = std::cos(v * 2.2 + phase), sy = std::sin(v * 2.2 + phase), ty = std::cos(y * 0.13 + seed);
    const double ccx = 0.2 + 0.05 * (seed % 7), ccy = 0.3 + 0.04 * (seed % 5);
    for (int x = 0; x < w; ++x) {
        const double u = double(x) / w;
        const double texture = 9 * tx[x] * ty;
        double r = 125 + 85 * (cx[x] * cy - sx[x] * sy) + texture;
        double g = 115 + 75 * (sx[x] * cy + cx[x] * sy) + texture;
        double b = 95 + 80 * (u * 0.6 + v * 0.4) + texture;
        // A disc in relative coordinates, so it becomes an ellipse in pixels when width and height
        // differ. For seed 1 its centre is at u = 0.25 + 0.3 = 0.55 and v = 0.34 + 0.2 = 0.54, and
        // its radius is the root of 0.02, about 0.14.
        const double dx = u - ccx - 0.3, dy = v - ccy - 0.2;
        if (dx * dx + dy * dy < 0.02) {
            r = 220 - 60 * v;
            g = 190;
            b = 60;
        }
        // A darkened box whose lower edge moves with the seed: 0.42 for seed 4, 0.44 for seed 1.
        // It scales the red and green already there, so the disc shows through where the two
        // overlap.
        if (u > 0.62 && u < 0.88 && v > 0.12 && v < 0.42 + 0.02 * (seed % 4)) {
            r *= 0.35;
            g *= 0.45;
            b = 170 + 40 * u;
        }
        // Slanted light stripes in the lowest 30 percent. The integer division makes bands 37
        // pixels wide and every ninth is painted, so the pattern repeats after 333 pixels along x.
        if (((x + 2 * y) / 37) % 9 == 0 && v > 0.7) r = g = b = 240;
        // A linear congruential generator, where unsigned overflow is the intended wrap. `state`
        // is a reference, so the noise runs on from row to row instead of repeating in each.
        state = state * 1664525u + 1013904223u;
        // The top byte modulo 13, less 6, gives -6 to 6. All three channels of a pixel share this
        // value, so the noise changes brightness rather than hue.
        const int n = static_cast<int>((state >> 24) % 13) - 6;
        // Clamping comes after the noise is added: 253 + 6 is stored as 255 and does not wrap
        // round to 3.
        auto c = [n](double z) { return static_cast<unsigned char>(std::clamp(static_cast<int>(z) + n, 0, 255)); };
        rgb[3 * static_cast<std::size_t>(x)] = c(r);
        rgb[3 * static_cast<std::size_t>(x) + 1] = c(g);
        rgb[3 * static_cast<std::size_t>(x) + 2] = c(b);
    }
}

// Compresses the picture row by row, so only one row of pixels is in memory at a time. The same
// size, seed and quality give the same pixels on each run.
void write_photo(const std::string& path, int w, int h, int seed, int quality) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) fail("cannot write " + path);
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    // The standard handler ends the process on a library error, so no jump back is set up here as
    // jpeg_size() does.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = static_cast<JDIMENSION>(w);
    c.image_height = static_cast<JDIMENSION>(h);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so the input fields must be set before this call. The
    // quality comes after it, because the defaults would overwrite it.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
    jpeg_start_compress(&c, TRUE);
    std::vector<double> cx(static_cast<std::size_t>(w)), sx(cx.size()), tx(cx.size());
    for (int x = 0; x < w; ++x) {
        // The angle runs from 0 to nearly 2.5 + 0.1 * seed radians over the width, 2.6 for seed 1.
        // The waves thus scale with the picture, while the texture table below keeps its pitch in
        // pixels.
        const double a = double(x) / w * (2.5 + 0.1 * seed);
        cx[static_cast<std::size_t>(x)] = std::cos(a);
        sx[static_cast<std::size_t>(x)] = std::sin(a);
        tx[static_cast<std::size_t>(x)] = std::sin(x * 0.17 + seed);
    }
    std::vector<unsigned char> row(3 * static_cast<std::size_t>(w));
    // Each seed starts the noise at another point, the same one on each run: seed 1 starts at
    // 1234567 + 7919 = 1242486.
    std::uint32_t state = 1234567u + static_cast<std::uint32_t>(seed) * 7919u;
    for (int y = 0; y < h; ++y) {
        photo_row(w, h, y, seed, row, state, cx, sx, tx);
        // The library wants an array of row pointers; the address of `p` serves as an array of
        // one.
        JSAMPROW p = row.data();
        jpeg_write_scanlines(&c, &p, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::fclose(f);
}

// `pub` must stay the first member. The library only hands back a pointer to it, and the handler
// casts that pointer to the whole struct to reach `jump`.
struct ErrorJump {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

// The size in a JPEG file's header; false when it is none.
bool jpeg_size(const std::string& path, int& w, int& h) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    jpeg_decompress_struct d;
    ErrorJump err;
    d.err = jpeg_std_error(&err.pub);
    // Replaces the default handler, which would end the benchmark when an output is no JPEG.
    err.pub.error_exit = [](j_common_ptr c) { std::longjmp(reinterpret_cast<ErrorJump*>(c->err)->jump, 1); };
    // setjmp gives 0 on the first pass. After a library error the handler jumps back here with 1,
    // and this branch releases the decoder and the file.
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&d);
        std::fclose(f);
        return false;
    }
    jpeg_create_decompress(&d);
    jpeg_stdio_src(&d, f);
    // TRUE asks for a real image: a stream holding only tables counts as an error and takes the
    // jump above.
    jpeg_read_header(&d, TRUE);
    w = static_cast<int>(d.image_width);
    h = static_cast<int>(d.image_height);
    jpeg_destroy_decompress(&d);
    std::fclose(f);
    return true;
}

// ---- running the program ----------------------------------------------------------------
struct RunResult {
    double wall_ms = 0, cpu_ms = 0;
    int status = -1;
};

// Runs `args` (looked up in PATH) pinned to the benchmark's processor, with
// `env` ("NAME=value") added, and measures it.
RunResult run_pinned(const Options& o, std::vector<std::string> args, const std::vector<std::string>& env) {
    // execvp wants writable pointers and a closing null. They point into `args`, a copy of this
    // function's own, which must not change from here on.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The clock starts before fork, so the wall time covers process creation, loading and exit as
    // well as the work itself.
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0) fail("fork failed");
    if (pid == 0) {
        // The affinity is set in the child before execvp, which keeps it, so the program runs
        // pinned from its first instruction while the benchmark itself stays free.
        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(o.cpu, &set);
        if (sched_setaffinity(0, sizeof set, &set) != 0) _exit(126);
        // putenv stores the pointer, not a copy; `env` stays alive until execvp takes the strings
        // over. Only the child's environment changes.
        for (const auto& e : env) putenv(const_cast<char*>(e.c_str()));
        execvp(argv[0], argv.data());
        // Reached only when execvp fails. _exit skips the exit handlers and stdio buffers
        // inherited from the parent, which would otherwise print pending output twice.
        _exit(127);
    }
    int status = 0;
    rusage use {};
    // wait4 reports the usage of this one child, whereas getrusage for children would add up all
    // the runs so far.
    if (wait4(pid, &status, 0, &use) != pid) fail("wait failed");
    RunResult r;
    r.wall_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // User and system time together, in milliseconds: 1 s and 250000 µs make 1250.
    r.cpu_ms = (use.ru_utime.tv_sec + use.ru_stime.tv_sec) * 1e3 + (use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e3;
    // A child killed by a signal gets 128 plus its number, as in a shell: signal 11 gives 139. Any
    // value but 0 is treated as a failure by the callers.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

RunResult run(const Options& o, const std::vector<std::string>& files, bool full_decode) {
    std::vector<std::string> args = {o.quillet};
    args.insert(args.end(), files.begin(), files.end());
    // An inherited variable would turn the default mode into full decoding without notice, so it
    // is removed here. For full decoding it is handed to the child alone.
    if (!full_decode) unsetenv("VCL_JPEG_FULL_DECODE");
    return run_pinned(o, args, full_decode ? std::vector<std::string>{"VCL_JPEG_FULL_DECODE=1"} : std::vector<std::string>{});
}

// ---- the comparison ----------------------------------------------------------------------
bool on_path(const std::string& program) {
    // An unset PATH is treated as empty and finds nothing. Empty entries, which a shell would read
    // as the current folder, are skipped.
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "");
    for (std::string d; std::getline(dirs, d, ':');)
        if (!d.empty() && access((d + "/" + program).c_str(), X_OK) == 0) return true;
    return false;
}

// The reference: every target pixel the mean of the source area it covers,
// edge pixels weighted by the part they cover.
std::vector<std::uint32_t> area_average(const vcl::TPixels& src, int w, int h) {
    using Tap = testkit::BoxTap;
    // Works in two passes, first along each source row, then down the columns, which costs far
    // less than summing a whole rectangle for each target pixel.
    const auto tx = testkit::box_taps(src.Width, w), ty = testkit::box_taps(src.Height, h);
    // The half-reduced picture is kept as doubles, so rounding happens once, at the very end. At
    // 1024 x 3000 it takes 1024 * 3000 * 3 * 8 bytes, about 74 MB.
    std::vector<double> rows(static_cast<std::size_t>(src.Height) * w * 3);
    for (int y = 0; y < src.Height; ++y)
        for (int x = 0; x < w; ++x) {
            double c[3] = {0, 0, 0};
            for (const Tap& t : tx[static_cast<std::size_t>(x)]) {
                const std::uint32_t p = src.Argb[static_cast<std::size_t>(y) * src.Width + t.i];
                c[0] += t.weight * ((p >> 16) & 0xFF);
                c[1] += t.weight * ((p >> 8) & 0xFF);
                c[2] += t.weight * (p & 0xFF);
            }
            for (int k = 0; k < 3; ++k) rows[(static_cast<std::size_t>(y) * w + x) * 3 + k] = c[k];
        }
    std::vector<std::uint32_t> out(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double c[3] = {0, 0, 0};
            for (const Tap& t : ty[static_cast<std::size_t>(y)])
                for (int k = 0; k < 3; ++k) c[k] += t.weight * rows[(static_cast<std::size_t>(t.i) * w + x) * 3 + k];
            // Alpha is set to opaque; the channels then go to shifts 16, 8 and 0 for k = 0, 1 and
            // 2, the layout the source was read in.
            std::uint32_t v = 0xFF000000u;
            for (int k = 0; k < 3; ++k)
                v |= static_cast<std::uint32_t>(std::clamp(std::lround(c[k]), 0L, 255L)) << (16 - 8 * k);
            out[static_cast<std::size_t>(y) * w + x] = v;
        }
    return out;
}

// PSNR of a saved picture against the reference; 0 when it cannot be read.
double psnr_against(const std::string& path, const std::vector<std::uint32_t>& reference) {
    try {
        vcl::TJPEGImage saved;
        saved.LoadFromFile(path);
        return testkit::psnr_argb(saved.Pixels().Argb, reference);
    } catch (const std::exception&) {
        // An unreadable picture does not stop the report: 0 pulls the worst value in main down to
        // 0 dB, where it shows.
        return 0;
    }
}

// Gives the last line that is not empty, or an empty string when the file cannot be opened.
std::string last_line(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string line, last;
    while (std::getline(in, line))
        if (!line.empty()) last = line;
    return last;
}

// The height of the batch's pictures at the fitted width.
int fitted_height(const Options& o) { return static_cast<int>(std::lround(double(o.fit) * o.height / o.width)); }
// What the batch writes for `source`.
std::string output_of(const Options& o, const std::string& source) {
    // Drops the four characters of ".jpg", so sources must end that way. With the defaults
    // photo01.jpg gives photo01_(1024x768).jpg, since 1024 * 3000 / 4000 = 768.
    return source.substr(0, source.size() - 4) + "_(" + std::to_string(o.fit) + "x" + std::to_string(fitted_height(o)) +
           ").jpg";
}

// Runs the batch and checks what it wrote: every output at the fitted width, the summary.
RunResult batch(const Options& o, const std::vector<std::string>& sources, const std::string& prompts,
                bool full_decode) {
    // Earlier runs wrote the same names; without this, a leftover file could pass the check for a
    // picture that was not converted this time.
    for (const auto& s : sources) fs::remove(output_of(o, s));
    const RunResult r = run(o, sources, full_decode);
    if (r.status != 0) fail("quillet ended with status " + std::to_string(r.status));
    for (const auto& s : sources) {
        const std::string out = output_of(o, s);
        int w = 0, h = 0;
        // Only the header is read, after the timing is over, so the check adds nothing to the
        // measured run.
        if (!jpeg_size(out, w, h) || w != o.fit || h != fitted_height(o)) fail("missing or wrong output " + out);
    }
    // The summary must be the last prompt logged. For 20 pictures it has to contain "Es wurden 20
    // von 20", so a partly failed batch stops the benchmark.
    const std::string summary = last_line(prompts);
    const std::string want = "Es wurden " + std::to_string(sources.size()) + " von " + std::to_string(sources.size());
    if (summary.find(want) == std::string::npos) fail("unexpected summary: " + summary);
    return r;
}

// The first three fields of /proc/loadavg: wall times mean little on a busy machine.
std::string load_average() {
    std::ifstream in("/proc/loadavg");
    std::string a, b, c;
    in >> a >> b >> c;
    return a.empty() ? std::string("unknown") : a + " " + b + " " + c;
}

// Sorts its own copy, leaving the caller's order alone. An even count gives the mean of the middle
// two: 1, 2, 3, 4 gives 2.5. The list must not be empty, which parse() ensures by raising --runs
// to at least 1.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Moves `i` on to the option's value, so the loop does not take that value for the next
        // option.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) fail("missing value after " + a);
            return argv[++i];
        };
        if (a == "--quillet") o.quillet = value();
        else if (a == "--cpu") o.cpu = std::stoi(value());
        else if (a == "--count") o.count = std::max(1, std::stoi(value()));
        else if (a == "--runs") o.runs = std::max(1, std::stoi(value()));
        else if (a == "--width") o.width = std::stoi(value());
        else if (a == "--height") o.height = std::stoi(value());
        else if (a == "--fit") o.fit = std::stoi(value());
        else if (a == "--keep") o.keep = true;
        else fail("unknown option " + a);
    }
    // Equal widths are refused too: each picture has to be really reduced, or the comparison of
    // the decoding modes would say nothing.
    if (o.fit < 16 || o.width <= o.fit || o.height < 1)
        fail("pictures must be wider than the fitted width");
    if (o.quillet.empty() || access(o.quillet.c_str(), X_OK) != 0) fail("no quillet program (use --quillet PATH)");
    if (o.cpu < 0) {
        // The last processor this process may use.
        cpu_set_t set;
        CPU_ZERO(&set);
        if (sched_getaffinity(0, sizeof set, &set) != 0) fail("no processor affinity");
        // Each hit overwrites the one before, so the highest number stays: a mask of 0, 2 and 5
        // gives 5. Reading the mask respects a limit set from outside, such as taskset.
        for (int c = 0; c < CPU_SETSIZE; ++c)
            if (CPU_ISSET(c, &set)) o.cpu = c;
    }
    return o;
}

}  // namespace

// Sets up a private folder with settings, screen and pictures, then measures in order: start-up,
// both decoding modes in turns, and vipsthumbnail where installed. Two more batches, not timed,
// supply the files for the quality figures, and the report closes the run.
int main(int argc, char** argv) {
    const Options o = parse(argc, argv);
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/quillet-bench-XXXXXX";
    if (!mkdtemp(pattern)) fail("no temporary folder");
    const std::string root = pattern;
    for (const char* sub : {"config", "data", "run", "pics"}) fs::create_directories(root + "/" + sub);
    // The XDG rules want the runtime folder open to its owner only.
    fs::permissions(root + "/run", fs::perms::owner_all);
    const std::string prompts = root + "/prompts.txt";
    // A virtual screen large enough that the maximum width stands.
    const std::string screen = root + "/screen.json";
    // Leaves 400 pixels beyond the fitted size. Fitting to 1024 keeps 1920 x 1200; fitting 4000 x
    // 3000 to 1600 asks for 2000 x 1600.
    const int screen_w = std::max(1920, o.fit + 400), screen_h = std::max(1200, fitted_height(o) + 400);
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before a child reads it.
    std::ofstream(screen) << R"({"screens":[{"name":"bench","x":0,"y":0,"width":)" << screen_w << R"(,"height":)"
                          << screen_h << R"(,)"
                          << R"("logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]})";
    // These are set before the registry is opened below and before the first fork, so the
    // benchmark and its children work with the same folders.
    setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (root + "/run").c_str(), 1);
    setenv("VCL_TEST_PROMPTS", prompts.c_str(), 1);
    setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + screen).c_str(), 1);
    // The process id keeps the names of two benchmarks running at the same time apart.
    setenv("QUILLET_INSTANCE", ("quillet-bench-" + std::to_string(getpid())).c_str(), 1);
    {
        vcl::TRegistry reg;
        if (!reg.OpenKey("\\Software\\Dovrel\\Quillet", true)) fail("cannot write the settings");
        reg.WriteInteger("MaxWidth", o.fit);
        reg.WriteString("WidthOn", "True");
        reg.WriteString("HeightOn", "False");
        reg.WriteString("AutoSaveOn", "True");
        // The same quality is asked of vipsthumbnail further down (Q=85); change both together, or
        // the comparison is no longer fair.
        reg.WriteInteger("JPG-Quality", 85);
        reg.CloseKey();
    }

    std::printf("quillet: %s\nprocessor: %d\npictures: %d of %dx%d, quality 90, to width %d at quality 85\n",
                o.quillet.c_str(), o.cpu, o.count, o.width, o.height, o.fit);
    std::vector<std::string> sources;
    const auto made = std::chrono::steady_clock::now();
    std::uintmax_t bytes = 0;
    for (int i = 0; i < o.count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "photo%02d.jpg", i + 1);
        sources.push_back(root + "/pics/" + name);
        // The number doubles as the seed, so no two pictures of the batch share their noise and
        // phases.
        write_photo(sources.back(), o.width, o.height, i + 1, 90);
        bytes += fs::file_size(sources.back());
    }
    std::printf("written in %.1f s, %.2f MB a file\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - made).count(),
                bytes / 1e6 / o.count);

    // Start-up: the program on one small picture (the first run also greets and stores the version).
    const std::string tiny = root + "/pics/tiny.jpg";
    write_photo(tiny, 64, 48, 99, 90);
    std::vector<double> startup_wall, startup_cpu;
    for (int i = 0; i < o.runs + 1; ++i) {
        // Calls run() and not batch(), whose check would demand an output of the full fitted width
        // from this 64-pixel picture.
        const RunResult r = run(o, {tiny}, false);
        if (r.status != 0) fail("quillet ended with status " + std::to_string(r.status));
        // Drops the first run with its one-time work: 3 runs start the program 4 times and keep 3
        // results.
        if (i == 0) continue;
        startup_wall.push_back(r.wall_ms);
        startup_cpu.push_back(r.cpu_ms);
    }

    std::vector<double> wall[2], cpu[2];
    // The modes alternate within each round, so a slow change in the machine's load falls on both
    // alike.
    for (int i = 0; i < o.runs; ++i)
        for (int mode = 0; mode < 2; ++mode) {
            const RunResult r = batch(o, sources, prompts, mode == 1);
            wall[mode].push_back(r.wall_ms);
            cpu[mode].push_back(r.cpu_ms);
        }

    // The same files through vipsthumbnail, one thread, in the same run.
    const bool vips = on_path("vipsthumbnail");
    std::vector<double> vips_wall, vips_cpu;
    if (vips) {
        // A width followed by a bare "x" leaves the height free. "%s" stands for the input's name
        // without its ending, so the results lie beside the sources as photo01_vips.jpg, where the
        // quality check looks for them.
        std::vector<std::string> args = {"vipsthumbnail", "--size", std::to_string(o.fit) + "x", "-o", "%s_vips.jpg[Q=85]"};
        args.insert(args.end(), sources.begin(), sources.end());
        for (int i = 0; i < o.runs; ++i) {
            const RunResult r = run_pinned(o, args, {"VIPS_CONCURRENCY=1"});
            if (r.status != 0) fail("vipsthumbnail ended with status " + std::to_string(r.status));
            vips_wall.push_back(r.wall_ms);
            vips_cpu.push_back(r.cpu_ms);
        }
    }
    // Quality: both against a full decode reduced by area averaging.
    // And the reduced-scale decoding against quillet's own full decoding.
    double worst_quillet = 99, worst_vips = 99, worst_reduced = 99;
    const int out_h = fitted_height(o);
    const std::string size = "_(" + std::to_string(o.fit) + "x" + std::to_string(out_h) + ").jpg";
    batch(o, sources, prompts, true);
    // Both modes write the same names and batch() begins by deleting them, so the full-decode
    // files must be moved aside before the second batch.
    for (const auto& s : sources) fs::rename(s.substr(0, s.size() - 4) + size, s.substr(0, s.size() - 4) + "_full.jpg");
    batch(o, sources, prompts, false);
    for (const auto& s : sources) {
        vcl::TJPEGImage source;
        source.LoadFromFile(s);
        const auto reference = area_average(source.Pixels(), o.fit, out_h);
        const std::string stem = s.substr(0, s.size() - 4);
        worst_quillet = std::min(worst_quillet, psnr_against(stem + size, reference));
        if (vips) worst_vips = std::min(worst_vips, psnr_against(stem + "_vips.jpg", reference));
        vcl::TJPEGImage full;
        full.LoadFromFile(stem + "_full.jpg");
        worst_reduced = std::min(worst_reduced, psnr_against(stem + size, full.Pixels().Argb));
    }

    const double n = o.count;
    std::printf("\nload average %s (%ld processors)\n", load_average().c_str(), sysconf(_SC_NPROCESSORS_ONLN));
    std::printf("start-up (one 64x48 picture): median %.1f ms wall, %.1f ms processor\n", median(startup_wall),
                median(startup_cpu));
    const char* names[2] = {"with reduced-scale decoding", "full decoding"};
    for (int mode = 0; mode < 2; ++mode) {
        const double mw = median(wall[mode]), bw = *std::min_element(wall[mode].begin(), wall[mode].end());
        const double mc = median(cpu[mode]);
        // The last figure takes one start-up off the batch before dividing: 2600 ms for 20
        // pictures with a start-up of 200 ms gives 120 ms each.
        std::printf("%s (%d runs):\n  batch total %.0f ms wall (best %.0f), %.0f ms processor\n"
                    "  per picture %.1f ms wall (best %.1f), %.1f ms processor; without start-up %.1f ms\n",
                    names[mode], o.runs, mw, bw, mc, mw / n, bw / n, mc / n, (mw - median(startup_wall)) / n);
    }
    std::printf("PSNR against a full decode with area averaging: quillet at least %.1f dB", worst_quillet);
    if (vips) std::printf(", vipsthumbnail at least %.1f dB", worst_vips);
    std::printf("\nPSNR of the reduced-scale decoding's pictures against the full decoding's: at least %.1f dB\n",
                worst_reduced);
    if (vips) {
        const double vw = median(vips_wall), vc = median(vips_cpu);
        // Ratios below 1 mean quillet took less time. They use mode 0, the reduced-scale decoding.
        std::printf("vipsthumbnail --size %dx, VIPS_CONCURRENCY=1 (%d runs): batch total %.0f ms wall, %.0f ms processor\n"
                    "quillet / vipsthumbnail: %.2f by wall time, %.2f by processor time\n",
                    o.fit, o.runs, vw, vc, median(wall[0]) / vw, median(cpu[0]) / vc);
    } else {
        std::printf("vipsthumbnail not found: no comparison\n");
    }
    // Only the wall time decides the exit status; the processor time is printed for judging a busy
    // machine. A median of 2600 ms for 20 pictures is 130 ms each and meets the budget.
    const double per = median(wall[0]) / n, per_cpu = median(cpu[0]) / n;
    std::printf("\nbudget %.0f ms a picture: %s by wall time (%.1f ms), %s by processor time (%.1f ms)\n", kBudgetMs,
                per <= kBudgetMs ? "met" : "NOT met", per, per_cpu <= kBudgetMs ? "met" : "NOT met", per_cpu);
    if (!o.keep) fs::remove_all(root);
    else std::printf("files kept in %s\n", root.c_str());
    return per <= kBudgetMs ? 0 : 1;
}
