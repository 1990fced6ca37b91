// A print service of the test's own: cupsd with its configuration, spool,
// logs and socket in a temporary folder, and CUPS_SERVER pointing this
// process (and what it starts) at that socket; never the machine's own
// service. The client library sees only the test's own options: HOME and
// CUPS_SERVERROOT point into the folder (no ~/.cups/lpoptions or
// /etc/cups/lpoptions of the machine is read) and LPDEST and PRINTER are
// unset, all restored at the end. The library keeps the first server and
// home it sees for the rest of the process, so the service must be made
// before anything else prints. Where cupsd cannot run, ready() is false and
// why() says so.
#pragma once

#include <map>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <windows.h>

#include "testkit/environment.h"

namespace testkit {

// The papers of the test's queues; every margin of a page differs from the
// other three, in points.
struct QueuePaper {
    const char* name;  // the PPD's and CUPS's name of the size
    int width, height;
    int left, top, right, bottom;
};
inline constexpr QueuePaper kA4Paper{"A4", 595, 842, 36, 54, 42, 72};
inline constexpr QueuePaper kLetterPaper{"Letter", 612, 792, 45, 63, 27, 81};
// Papers beyond A4 and Letter: named ones Windows has a value for, one it
// has none for (ISO B5) and one of the queue's own size and name.
inline constexpr QueuePaper kB5Paper{"B5", 516, 729, 30, 48, 39, 66};
inline constexpr QueuePaper kIsoB5Paper{"ISOB5", 499, 709, 33, 51, 24, 60};
inline constexpr QueuePaper kExecutivePaper{"Executive", 522, 756, 27, 45, 36, 57};
inline constexpr QueuePaper kTabloidPaper{"Tabloid", 792, 1224, 48, 30, 60, 42};
inline constexpr QueuePaper kCustomPaper{"Karte", 400, 560, 21, 39, 30, 48};
// Papers of a queue that offers many, under the PPD's names of them.
inline constexpr QueuePaper kA3Paper{"A3", 842, 1191, 39, 57, 45, 75};
inline constexpr QueuePaper kA6Paper{"A6", 298, 420, 18, 24, 15, 30};
inline constexpr QueuePaper kEnvDLPaper{"EnvDL", 312, 624, 21, 27, 12, 33};
inline constexpr QueuePaper kLegalPaper{"Legal", 612, 1008, 42, 60, 33, 78};

// One job as the service keeps it: each attribute's values, several joined
// by ",", collections left out.
struct JobRecord {
    bool ok = false;  // false: no such job or record
    int id = 0;
    std::map<std::string, std::string> attributes;
    std::string operator[](const std::string& name) const {
        const auto it = attributes.find(name);
        return it == attributes.end() ? std::string() : it->second;
    }
};

class PrivateCups {
public:
    PrivateCups();
    ~PrivateCups();  // stops cupsd and restores the environment
    PrivateCups(const PrivateCups&) = delete;
    PrivateCups& operator=(const PrivateCups&) = delete;

    bool ready() const { return pid_ > 0; }
    const std::string& why() const { return why_; }
    const std::string& folder() const { return temp_.path(); }

    // A queue for `paper` at 300 dpi whose printable area leaves the
    // paper's margins; each job's PDF is written to `output` (a file in
    // folder()). The first queue added becomes the service's default unless
    // `service_default` is false.
    bool add_queue(const std::string& name, const std::string& output, const QueuePaper& paper = kA4Paper,
                   bool service_default = true);
    // A queue offering every paper of `papers`, the first its PPD's default,
    // and any size of the user's own between 1 and 18 inches (with the
    // first paper's margins).
    bool add_queue(const std::string& name, const std::string& output, const std::vector<QueuePaper>& papers,
                   bool service_default = true);
    // A default the administrator sets for the queue's jobs, as
    // `lpadmin -p QUEUE -o OPTION-default=VALUE` does.
    bool set_queue_default(const std::string& queue, const std::string& option, const std::string& value);
    // The A4 margins, in points.
    static constexpr int kLeft = kA4Paper.left, kTop = kA4Paper.top, kRight = kA4Paper.right,
                         kBottom = kA4Paper.bottom;
    // The test user's own default queue (in its ~/.cups/lpoptions), which
    // may name a queue the service does not have; empty: none.
    void set_user_default(const std::string& name);
    // The test user's own options for a queue ("PageSize=A4 media=A4", as
    // lpoptions keeps them); empty: none.
    void set_user_options(const std::string& queue, const std::string& options);
    // Waits until no job is pending or printing; false on timeout.
    bool wait_idle(int seconds = 60);
    // The jobs completed so far.
    int completed_jobs();
    // The media the service recorded for the last job completed ("" when
    // there is none).
    std::string last_job_media();
    // The last job completed (ok false when there is none).
    JobRecord last_job();
    // What the service's log says it did to that job ("Adding default ..."
    // among others), its lines for the job alone.
    std::string job_log(int id) const;
    // Whether `job` went to `queue` naming `paper` (its name in the PPD) as
    // its media, page size and page region, with no default of the queue's
    // added to it for any; what it had instead, when not.
    ::testing::AssertionResult job_names_its_paper(const JobRecord& job, const std::string& queue,
                                                   const std::string& paper) const;
    std::string error_log() const;

private:
    int run(const std::string& command);  // with CUPS_SERVER set; the exit status
    bool add_ppd_queue(const std::string& name, const std::string& output, const std::string& ppd,
                       bool service_default);
    void write_user_options();
    int last_job_id();
    std::string user_default_;
    std::map<std::string, std::string> user_options_;
    TempFolder temp_;
    pid_t pid_ = -1;
    std::string why_;
    std::string socket_;
    struct Saved {
        const char* name;
        bool had;
        std::string value;
    };
    Saved saved_[5] = {{"CUPS_SERVER", false, {}}, {"HOME", false, {}}, {"CUPS_SERVERROOT", false, {}},
                       {"LPDEST", false, {}},      {"PRINTER", false, {}}};
    bool environment_set_ = false;
    bool has_default_ = false;
};

// A picture in grey levels, top-down, one byte a pixel (0 black).
struct GrayPicture {
    int width = 0, height = 0;
    std::vector<unsigned char> pixels;
    bool empty() const { return width <= 0 || height <= 0; }
    unsigned char at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
    // The part inside [left, right) x [top, bottom), limited to the picture.
    GrayPicture crop(int left, int top, int right, int bottom) const;
    // Turned a quarter clockwise: a page turned a quarter to the left onto
    // the sheet stands upright again.
    GrayPicture turned_clockwise() const;
};
// The ink on a picture: the pixels darker than `threshold`, their box
// (half-open; all 0 when blank) and the bands of inked rows with white rows
// between (a text's lines), top and bottom (half-open) of each.
struct Ink {
    int left = 0, top = 0, right = 0, bottom = 0;
    std::vector<std::pair<int, int>> bands;
    bool blank() const { return bands.empty(); }
};
Ink ink_of(const GrayPicture& picture, int threshold = 128);
// The client area of `window` as it shows (its visible children composed),
// in grey levels weighed as Qt's qGray weighs red, green and blue.
GrayPicture window_gray(HWND window);

// One page of a PDF as printed paper, rendered with poppler's pdftocairo at
// `dpi`; empty when there is no such file or page or pdftocairo is missing.
// `pages` (when given) takes the number of pages of the whole file.
GrayPicture render_paper(const std::string& pdf, int page = 1, int dpi = 300, int* pages = nullptr);

// Every page of a PDF as printed paper, rendered by pdftocairo at `dpi` beside
// the test, each page by a process of its own: begun at once on the file as
// it is now (a queue that prints into the same file again later does not
// change it), its pages taken when needed. pages() waits for the rendering
// (up to `seconds`, then stops it) and is empty when there is no such file,
// it is no PDF or pdftocairo is missing.
class PaperRendering {
public:
    explicit PaperRendering(const std::string& pdf, int dpi = 300);
    ~PaperRendering();
    PaperRendering(const PaperRendering&) = delete;
    PaperRendering& operator=(const PaperRendering&) = delete;
    const std::vector<GrayPicture>& pages(int seconds = 60);

private:
    TempFolder temp_;
    std::vector<pid_t> renderers_;  // a page each; -1 for one that did not start
    bool taken_ = false;
    std::vector<GrayPicture> pages_;
};

// The size of a PDF's page as its file gives it (its media box, turned by
// its rotation), in points; ok false when there is no such file or page.
struct PdfPageSize {
    bool ok = false;
    double width = 0, height = 0;
};
PdfPageSize pdf_page_size(const std::string& pdf, int page = 1);

// One page of a PDF as printed paper: the sheet's size at `dpi`, the box of
// its ink and the number of text lines on it.
struct PaperPage {
    bool ok = false;  // false: no such file or page, or pdftocairo missing
    int pages = 0;    // in the whole file
    int width = 0, height = 0;
    int left = 0, top = 0, right = 0, bottom = 0;  // the ink, half-open; all 0 when blank
    int lines = 0;
};
PaperPage read_paper(const std::string& pdf, int page = 1, int dpi = 300);

// Print settings a machine's user may have, in the home `home`: a default
// queue no test service has ("Anderswo"), options for a queue of the tests'
// name ("Rand": US Letter, landscape) and a server of their own.
void write_user_print_settings(const TempFolder& home);

// Runs this test program again, for the tests `filter` names, with the
// environment changed by `settings` ("NAME=value", or "NAME" alone to unset
// it): whether they passed (or were skipped), their output in `log`.
bool run_tests_again(const std::string& filter, const std::vector<std::string>& settings, std::string& log);
// The same begun at once and run beside the test (a program of its own:
// several may run at the same time); finished() waits for it, up to
// `seconds` (then stops it), and gives what run_tests_again gives. Stopped
// when it goes unasked.
class TestsAgain {
public:
    TestsAgain(const std::string& filter, const std::vector<std::string>& settings);
    ~TestsAgain();
    TestsAgain(const TestsAgain&) = delete;
    TestsAgain& operator=(const TestsAgain&) = delete;
    bool finished(std::string& log, int seconds = 600);

private:
    TempFolder temp_;
    pid_t pid_ = -1;
    std::string why_;
};

}  // namespace testkit
