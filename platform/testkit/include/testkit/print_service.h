// A print service of the test's own: cupsd with its configuration, spool,
// logs and socket in a temporary folder, and CUPS_SERVER pointing this
// process (and what it starts) at that socket; never the machine's own
// service. Where cupsd cannot run, ready() is false and why() says so.
#pragma once

#include <string>
#include <sys/types.h>

#include "testkit/environment.h"

namespace testkit {

class PrivateCups {
public:
    PrivateCups();
    ~PrivateCups();  // stops cupsd and restores CUPS_SERVER
    PrivateCups(const PrivateCups&) = delete;
    PrivateCups& operator=(const PrivateCups&) = delete;

    bool ready() const { return pid_ > 0; }
    const std::string& why() const { return why_; }
    const std::string& folder() const { return temp_.path(); }

    // A queue for A4 at 300 dpi whose printable area leaves `kLeft`, `kTop`,
    // `kRight` and `kBottom` points of margin; each job's PDF is written
    // to `output` (a file in folder()). The first queue added is the default.
    bool add_queue(const std::string& name, const std::string& output);
    static constexpr int kLeft = 36, kTop = 54, kRight = 42, kBottom = 72;
    // Waits until no job is pending or printing; false on timeout.
    bool wait_idle(int seconds = 60);
    // The jobs completed so far.
    int completed_jobs();
    std::string error_log() const;

private:
    int run(const std::string& command);  // with CUPS_SERVER set; the exit status
    TempFolder temp_;
    pid_t pid_ = -1;
    std::string why_;
    std::string socket_;
    bool had_server_ = false;
    std::string old_server_;
    bool has_default_ = false;
};

// One page of a PDF as printed paper, rendered with poppler's pdftoppm:
// the sheet's size at `dpi`, the box of its ink and the number of text
// lines on it (bands of inked rows with white rows between).
struct PaperPage {
    bool ok = false;  // false: no such file or page, or pdftoppm missing
    int pages = 0;    // in the whole file
    int width = 0, height = 0;
    int left = 0, top = 0, right = 0, bottom = 0;  // the ink, half-open; all 0 when blank
    int lines = 0;
};
PaperPage read_paper(const std::string& pdf, int page = 1, int dpi = 300);

}  // namespace testkit
