// A private cupsd for print tests.
#include "testkit/print_service.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <string_view>

namespace testkit {

namespace {

constexpr const char* kCupsd = "/usr/sbin/cupsd";

bool can_connect(const std::string& path) {
    sockaddr_un a{};
    if (path.size() >= sizeof a.sun_path) return false;
    a.sun_family = AF_UNIX;
    std::memcpy(a.sun_path, path.c_str(), path.size() + 1);
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (s < 0) return false;
    const bool ok = ::connect(s, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
    ::close(s);
    return ok;
}

// Quoted for the shell; the folder comes from mkdtemp, names from the test.
std::string shell_quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string output_of(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[512];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

// A queue's pages at 300 dpi, each paper with a printable area inside its
// margins, the first the default; with `custom`, any size between 1 and 18
// inches too, with the first paper's margins. The job's PDF passes to the
// device unchanged.
std::string paper_ppd(const std::vector<QueuePaper>& papers, bool custom) {
    const std::string first = papers.front().name;
    std::string sizes, regions, areas, dimensions;
    for (const QueuePaper& paper : papers) {
        const std::string size = paper.name, dims = std::to_string(paper.width) + " " + std::to_string(paper.height);
        const std::string area = std::to_string(paper.left) + " " + std::to_string(paper.bottom) + " " +
                                 std::to_string(paper.width - paper.right) + " " +
                                 std::to_string(paper.height - paper.top);
        const std::string device = "<</PageSize[" + dims + "]/ImageableArea null>>setpagedevice";
        sizes += "*PageSize " + size + "/" + size + ": \"" + device + "\"\n";
        regions += "*PageRegion " + size + "/" + size + ": \"" + device + "\"\n";
        areas += "*ImageableArea " + size + "/" + size + ": \"" + area + "\"\n";
        dimensions += "*PaperDimension " + size + "/" + size + ": \"" + dims + "\"\n";
    }
    std::string own;
    if (custom) {
        const QueuePaper& m = papers.front();
        own = "*VariablePaperSize: True\n*MaxMediaWidth: \"1296\"\n*MaxMediaHeight: \"1296\"\n*HWMargins: " +
              std::to_string(m.left) + " " + std::to_string(m.bottom) + " " + std::to_string(m.right) + " " +
              std::to_string(m.top) +
              "\n*NonUIOrderDependency: 10 AnySetup *CustomPageSize\n"
              "*CustomPageSize True: \"pop pop pop <</PageSize[5 -2 roll]/ImageableArea null>>setpagedevice\"\n"
              "*ParamCustomPageSize Width: 1 points 72 1296\n*ParamCustomPageSize Height: 2 points 72 1296\n"
              "*ParamCustomPageSize WidthOffset: 3 points 0 0\n*ParamCustomPageSize HeightOffset: 4 points 0 0\n"
              "*ParamCustomPageSize Orientation: 5 int 0 0\n";
    }
    return "*PPD-Adobe: \"4.3\"\n"
           "*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n*LanguageVersion: English\n"
           "*LanguageEncoding: ISOLatin1\n*PCFileName: \"RAND.PPD\"\n*Manufacturer: \"Test\"\n"
           "*Product: \"(Rand)\"\n*ModelName: \"Rand\"\n*ShortNickName: \"Rand\"\n*NickName: \"Rand\"\n"
           "*PSVersion: \"(3010.000) 0\"\n*LanguageLevel: \"3\"\n*ColorDevice: True\n"
           "*DefaultColorSpace: RGB\n*FileSystem: False\n*Throughput: \"1\"\n"
           "*LandscapeOrientation: Plus90\n*TTRasterizer: Type42\n"
           "*cupsFilter2: \"application/vnd.cups-pdf application/pdf 0 -\"\n" + own +
           "*OpenUI *PageSize/Page Size: PickOne\n*OrderDependency: 10 AnySetup *PageSize\n"
           "*DefaultPageSize: " + first + "\n" + sizes +
           "*CloseUI: *PageSize\n"
           "*OpenUI *PageRegion: PickOne\n*OrderDependency: 10 AnySetup *PageRegion\n"
           "*DefaultPageRegion: " + first + "\n" + regions +
           "*CloseUI: *PageRegion\n"
           "*DefaultImageableArea: " + first + "\n" + areas +
           "*DefaultPaperDimension: " + first + "\n" + dimensions +
           "*OpenUI *Resolution/Resolution: PickOne\n*OrderDependency: 10 AnySetup *Resolution\n"
           "*DefaultResolution: 300dpi\n*Resolution 300dpi/300 dpi: \"<</HWResolution[300 300]>>setpagedevice\"\n"
           "*CloseUI: *Resolution\n"
           "*DefaultFont: Courier\n*Font Courier: Standard \"(002.004S)\" Standard ROM\n";
}

}  // namespace

PrivateCups::PrivateCups() {
    if (::access(kCupsd, X_OK) != 0) {
        why_ = "cupsd is not installed (tools/setup.sh installs cups)";
        return;
    }
    const std::string& dir = temp_.path();
    socket_ = dir + "cups.sock";
    const bool root = ::geteuid() == 0;
    // As root cupsd runs its filters and backends as "lp", which must reach
    // the folder, write the temporary files and the jobs' output.
    if (root && !::getpwnam("lp")) {
        why_ = "cupsd runs as root here but there is no user \"lp\" for its filters";
        return;
    }
    ::chmod(dir.c_str(), 0755);
    for (const char* sub : {"spool", "cache", "state", "log", "ppd"}) ::mkdir((dir + sub).c_str(), 0755);
    ::mkdir((dir + "tmp").c_str(), 01777);
    ::chmod((dir + "tmp").c_str(), 01777);
    ::mkdir((dir + "out").c_str(), 0777);
    ::chmod((dir + "out").c_str(), 0777);
    temp_.write("cupsd.conf", "Listen " + socket_ +
                                  "\nLogLevel debug\nMaxLogSize 0\nDirtyCleanInterval 0\nBrowsing No\nWebInterface No\nDefaultAuthType None\n"
                                  "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                  "<Policy default>\n  <Limit All>\n    Order allow,deny\n    Allow all\n"
                                  "  </Limit>\n</Policy>\n");
    std::string files = "ServerRoot " + dir + "\nRequestRoot " + dir + "spool\nTempDir " + dir + "tmp\nCacheDir " +
                        dir + "cache\nStateDir " + dir + "state\nAccessLog " + dir + "log/access_log\nErrorLog " +
                        dir + "log/error_log\nPageLog " + dir + "log/page_log\nServerBin /usr/lib/cups\n"
                        "DataDir /usr/share/cups\nFileDevice Yes\n";
    if (root) files += "User lp\nGroup lp\n";
    temp_.write("cups-files.conf", files);
    ::mkdir((dir + "home").c_str(), 0700);
    ::mkdir((dir + "home/.cups").c_str(), 0700);
    ::mkdir((dir + "client").c_str(), 0755);

    const std::string conf = dir + "cupsd.conf", filesConf = dir + "cups-files.conf", log = dir + "log/stdout";
    const pid_t pid = ::fork();
    if (pid < 0) {
        why_ = "cannot start cupsd";
        return;
    }
    if (pid == 0) {
        // A test that dies takes its service along.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            ::dup2(fd, 1);
            ::dup2(fd, 2);
        }
        ::execl(kCupsd, kCupsd, "-f", "-c", conf.c_str(), "-s", filesConf.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // The client library of this process and of what it starts: the test's
    // server, home and client folder, no default named by the environment.
    for (Saved& v : saved_)
        if (const char* old = std::getenv(v.name)) v.had = true, v.value = old;
    environment_set_ = true;
    ::setenv("CUPS_SERVER", socket_.c_str(), 1);
    ::setenv("HOME", (dir + "home").c_str(), 1);
    ::setenv("CUPS_SERVERROOT", (dir + "client").c_str(), 1);
    ::unsetenv("LPDEST");
    ::unsetenv("PRINTER");
    // A loaded machine may take long to start it: the limit only ends a
    // server that never opens its socket.
    for (int i = 0; i < 1200; ++i) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            why_ = "cupsd ended at start: " + temp_.read("log/stdout") + temp_.read("log/error_log");
            return;
        }
        if (can_connect(socket_)) {
            pid_ = pid;
            return;
        }
        ::usleep(50000);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    why_ = "cupsd did not open its socket within 60 s";
}

PrivateCups::~PrivateCups() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        for (int i = 0; i < 100 && ::waitpid(pid_, &status, WNOHANG) != pid_; ++i) ::usleep(50000);
        if (::waitpid(pid_, &status, WNOHANG) == 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
        }
    }
    if (environment_set_)
        for (const Saved& v : saved_) {
            if (v.had) ::setenv(v.name, v.value.c_str(), 1);
            else ::unsetenv(v.name);
        }
}

int PrivateCups::run(const std::string& command) {
    const int status = std::system(("CUPS_SERVER=" + shell_quoted(socket_) + " " + command + " >>" +
                                    shell_quoted(temp_.path() + "log/commands") + " 2>&1")
                                       .c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool PrivateCups::add_queue(const std::string& name, const std::string& output, const QueuePaper& paper,
                            bool service_default) {
    if (!ready()) return false;
    return add_ppd_queue(name, output, temp_.write(std::string(paper.name) + ".ppd", paper_ppd({paper}, false)),
                         service_default);
}

bool PrivateCups::add_queue(const std::string& name, const std::string& output,
                            const std::vector<QueuePaper>& papers, bool service_default) {
    if (!ready() || papers.empty()) return false;
    return add_ppd_queue(name, output, temp_.write(name + ".papers.ppd", paper_ppd(papers, true)), service_default);
}

bool PrivateCups::add_ppd_queue(const std::string& name, const std::string& output, const std::string& ppd,
                                bool service_default) {
    if (run("lpadmin -p " + shell_quoted(name) + " -E -v " + shell_quoted("file://" + output) + " -P " + shell_quoted(ppd)) != 0)
        return false;
    if (service_default && !has_default_) {
        if (run("lpadmin -d " + shell_quoted(name)) != 0) return false;
        has_default_ = true;
    }
    return true;
}

bool PrivateCups::set_queue_default(const std::string& queue, const std::string& option, const std::string& value) {
    return ready() &&
           run("lpadmin -p " + shell_quoted(queue) + " -o " + shell_quoted(option + "-default=" + value)) == 0;
}

void PrivateCups::set_user_default(const std::string& name) {
    user_default_ = name;
    write_user_options();
}

void PrivateCups::set_user_options(const std::string& queue, const std::string& options) {
    if (options.empty()) user_options_.erase(queue);
    else user_options_[queue] = options;
    write_user_options();
}

void PrivateCups::write_user_options() {
    std::string text = user_default_.empty() ? std::string() : "Default " + user_default_ + "\n";
    for (const auto& [queue, options] : user_options_)
        if (queue != user_default_) text += "Dest " + queue + " " + options + "\n";
    // The default's options go on its own line.
    if (const auto it = user_options_.find(user_default_); it != user_options_.end())
        text = "Default " + user_default_ + " " + it->second + "\n" + text.substr(text.find('\n') + 1);
    temp_.write("home/.cups/lpoptions", text);
}

bool PrivateCups::wait_idle(int seconds) {
    for (int i = 0; i < seconds * 10; ++i) {
        const std::string pending = output_of("CUPS_SERVER=" + shell_quoted(socket_) + " lpstat -o 2>/dev/null");
        if (pending.find_first_not_of(" \n") == std::string::npos) return true;
        ::usleep(100000);
    }
    return false;
}

int PrivateCups::completed_jobs() {
    const std::string done = output_of("CUPS_SERVER=" + shell_quoted(socket_) + " lpstat -W completed -o 2>/dev/null");
    int lines = 0;
    for (char c : done) lines += c == '\n';
    return lines;
}

int PrivateCups::last_job_id() {
    // "QUEUE-ID user size date" a line; the newest has the highest number.
    const std::string done = output_of("CUPS_SERVER=" + shell_quoted(socket_) + " lpstat -W completed -o 2>/dev/null");
    int job = 0;
    for (std::size_t line = 0; line < done.size();) {
        const std::size_t end = std::min(done.find('\n', line), done.size());
        const std::size_t space = done.find(' ', line), dash = done.rfind('-', space);
        if (space < end && dash != std::string::npos && dash >= line) job = std::max(job, std::atoi(done.c_str() + dash + 1));
        line = end + 1;
    }
    return job;
}

namespace {

// The attributes of an IPP message (a job's record as the service keeps
// it): a version, an operation and a request id, then groups of attributes,
// each a value tag, the name's length (two bytes, big-endian) and name, the
// value's length and value; a further value of the same attribute has an
// empty name. False when the message ends before its end tag.
bool read_ipp_attributes(const std::string& bytes, std::map<std::string, std::string>& out) {
    const auto u16 = [&bytes](std::size_t at) {
        return static_cast<std::size_t>(static_cast<unsigned char>(bytes[at])) * 256u +
               static_cast<unsigned char>(bytes[at + 1]);
    };
    std::size_t at = 8;
    std::string name;
    int depth = 0;  // inside a collection
    while (at < bytes.size()) {
        const unsigned tag = static_cast<unsigned char>(bytes[at++]);
        if (tag == 0x03) return true;  // end of the attributes
        if (tag < 0x10) continue;      // a group begins
        if (at + 2 > bytes.size()) return false;
        const std::size_t nameLength = u16(at);
        at += 2;
        if (at + nameLength + 2 > bytes.size()) return false;
        const std::string attribute = bytes.substr(at, nameLength);
        at += nameLength;
        const std::size_t length = u16(at);
        at += 2;
        if (at + length > bytes.size()) return false;
        const std::string value = bytes.substr(at, length);
        at += length;
        if (tag == 0x34) {  // a collection begins: its members are left out
            if (depth++ == 0) name.clear();
            continue;
        }
        if (tag == 0x37) {
            depth = std::max(0, depth - 1);
            continue;
        }
        if (depth > 0) continue;
        if (!attribute.empty()) name = attribute;
        if (name.empty()) continue;
        std::string text;
        if ((tag == 0x21 || tag == 0x23) && length == 4) {  // an integer or an enum, big-endian
            std::uint32_t v = 0;
            for (char c : value) v = v << 8 | static_cast<unsigned char>(c);
            text = std::to_string(static_cast<std::int32_t>(v));
        }
        else if (tag == 0x22 && length == 1) text = value[0] ? "true" : "false";
        else if ((tag == 0x35 || tag == 0x36) && length >= 4) {
            // A language, then the text, each with its length.
            const std::size_t language = static_cast<unsigned char>(value[0]) * 256u + static_cast<unsigned char>(value[1]);
            if (language + 4 <= length) text = value.substr(language + 4);
        } else if (tag >= 0x41 && tag <= 0x49)
            text = value;
        std::string& kept = out[name];
        kept += (attribute.empty() && !kept.empty() ? "," : "") + text;
    }
    return false;
}

}  // namespace

JobRecord PrivateCups::last_job() {
    JobRecord job;
    job.id = last_job_id();
    if (job.id <= 0) return job;
    char control[16];
    std::snprintf(control, sizeof control, "c%05d", job.id);
    // The record is written soon after the job ends: until then it may be
    // missing, or hold the job as it was while it printed.
    for (int i = 0; i < 300; ++i) {
        if (i > 0) ::usleep(100000);
        std::map<std::string, std::string> attributes;
        if (!read_ipp_attributes(temp_.read(std::string("spool/") + control), attributes)) continue;
        job.attributes = std::move(attributes);
        job.ok = true;
        if (job["job-state"] == "9") break;  // completed
    }
    return job;
}

std::string PrivateCups::last_job_media() { return last_job()["media"]; }

std::string PrivateCups::job_log(int id) const {
    const std::string tag = "[Job " + std::to_string(id) + "] ";
    const std::string log = temp_.read("log/error_log");
    std::string out;
    for (std::size_t line = 0; line < log.size();) {
        const std::size_t end = std::min(log.find('\n', line), log.size());
        if (std::string_view(log).substr(line, end - line).find(tag) != std::string_view::npos)
            out += log.substr(line, end - line + 1);
        line = end + 1;
    }
    return out;
}

GrayPicture GrayPicture::crop(int left, int top, int right, int bottom) const {
    left = std::clamp(left, 0, width), right = std::clamp(right, left, width);
    top = std::clamp(top, 0, height), bottom = std::clamp(bottom, top, height);
    GrayPicture out;
    out.width = right - left, out.height = bottom - top;
    out.pixels.reserve(static_cast<std::size_t>(out.width) * out.height);
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) out.pixels.push_back(at(x, y));
    return out;
}

GrayPicture GrayPicture::turned_clockwise() const {
    GrayPicture out;
    out.width = height, out.height = width;
    out.pixels.resize(pixels.size());
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
            out.pixels[static_cast<std::size_t>(y) * out.width + x] = at(y, height - 1 - x);
    return out;
}

Ink ink_of(const GrayPicture& picture, int threshold) {
    Ink out;
    bool inked = false, band = false;
    for (int y = 0; y < picture.height; ++y) {
        bool row = false;
        for (int x = 0; x < picture.width; ++x) {
            if (picture.at(x, y) >= threshold) continue;
            row = true;
            if (!inked) out.left = out.right = x, out.top = y, inked = true;
            out.left = std::min(out.left, x), out.right = std::max(out.right, x + 1);
            out.bottom = y + 1;
        }
        if (row && !band) out.bands.emplace_back(y, y + 1);
        if (row) out.bands.back().second = y + 1;
        band = row;
    }
    return out;
}

GrayPicture render_paper(const std::string& pdf, int page, int dpi, int* pages) {
    GrayPicture out;
    if (pages) *pages = 0;
    if (::access(pdf.c_str(), R_OK) != 0) return out;
    const std::string info = output_of("pdfinfo " + shell_quoted(pdf) + " 2>/dev/null");
    int count = 0;
    if (std::size_t at = info.find("Pages:"); at != std::string::npos) count = std::atoi(info.c_str() + at + 6);
    if (pages) *pages = count;
    if (page < 1 || page > count) return out;
    TempFolder temp;
    const std::string n = std::to_string(page), r = std::to_string(dpi);
    if (std::system(("pdftoppm -gray -r " + r + " -f " + n + " -l " + n + " -singlefile " + shell_quoted(pdf) + " " +
                     shell_quoted(temp.file("page")) + " 2>/dev/null")
                        .c_str()) != 0)
        return out;
    // A binary PGM: "P5", width, height, maximum, one byte a pixel.
    const std::string bytes = temp.read("page.pgm");
    int w = 0, h = 0, max = 0, used = 0;
    if (std::sscanf(bytes.c_str(), "P5 %d %d %d%n", &w, &h, &max, &used) != 3 || w <= 0 || h <= 0 || max != 255)
        return out;
    const std::size_t start = static_cast<std::size_t>(used) + 1;
    if (bytes.size() < start + static_cast<std::size_t>(w) * h) return out;
    out.width = w, out.height = h;
    out.pixels.assign(bytes.begin() + static_cast<std::ptrdiff_t>(start),
                      bytes.begin() + static_cast<std::ptrdiff_t>(start + static_cast<std::size_t>(w) * h));
    return out;
}

PdfPageSize pdf_page_size(const std::string& pdf, int page) {
    PdfPageSize out;
    if (::access(pdf.c_str(), R_OK) != 0) return out;
    const std::string n = std::to_string(page);
    // "Page    1 size: 297.64 x 419.53 pts (A6)" and "Page    1 rot:  0".
    const std::string info =
        output_of("pdfinfo -f " + n + " -l " + n + " " + shell_quoted(pdf) + " 2>/dev/null");
    const std::size_t size = info.find(" size:"), rot = info.find(" rot:");
    if (size == std::string::npos) return out;
    if (std::sscanf(info.c_str() + size, " size: %lf x %lf", &out.width, &out.height) != 2) return out;
    if (rot != std::string::npos && std::atoi(info.c_str() + rot + 5) % 180 != 0) std::swap(out.width, out.height);
    out.ok = true;
    return out;
}

PaperPage read_paper(const std::string& pdf, int page, int dpi) {
    PaperPage out;
    const GrayPicture sheet = render_paper(pdf, page, dpi, &out.pages);
    if (sheet.empty()) return out;
    out.ok = true;
    out.width = sheet.width, out.height = sheet.height;
    const Ink ink = ink_of(sheet);
    out.left = ink.left, out.top = ink.top, out.right = ink.right, out.bottom = ink.bottom;
    out.lines = static_cast<int>(ink.bands.size());
    return out;
}

void write_user_print_settings(const TempFolder& home) {
    home.write(".cups/lpoptions", "Default Anderswo\nDest Rand media=Letter orientation-requested=4\n");
    home.write(".cups/client.conf", "ServerName localhost:1\n");
}

bool run_tests_again(const std::string& filter, const std::vector<std::string>& settings, std::string& log) {
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) {
        log = "cannot find the test program";
        return false;
    }
    self[n] = '\0';
    TempFolder temp;
    const std::string out = temp.file("log");
    const std::string arg = "--gtest_filter=" + filter;
    const pid_t pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0) {
        for (const std::string& s : settings) {
            const std::size_t eq = s.find('=');
            if (eq == std::string::npos) ::unsetenv(s.c_str());
            else ::setenv(s.substr(0, eq).c_str(), s.c_str() + eq + 1, 1);
        }
        const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) ::dup2(fd, 1), ::dup2(fd, 2);
        ::execl(self, self, arg.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    log = temp.read("log");
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string PrivateCups::error_log() const { return temp_.read("log/commands") + temp_.read("log/error_log"); }

}  // namespace testkit
