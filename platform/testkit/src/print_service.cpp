// A private cupsd for print tests.
#include "testkit/print_service.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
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
#include <chrono>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <map>
#include <string>
#include <string_view>

namespace testkit {

namespace {

// The scheduler's full path, tested for being executable before anything else is set up and passed
// to execl both as the program and as its name.
constexpr const char* kCupsd = "/usr/sbin/cupsd";

// Connects a fresh socket and closes it again at once, so a probe leaves nothing open. The
// constructor calls this repeatedly: true means that something accepts connections at `path`,
// which is more than the socket file being there.
bool can_connect(const std::string& path) {
    sockaddr_un a{};
    // The path needs room for its closing zero too, so a length equal to the array is already too
    // long.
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
    // Inside single quotes the shell leaves everything alone except the quote itself. It is
    // written by closing the string, adding an escaped quote and opening a new string: it's
    // becomes 'it'\''s'.
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Runs the command in a shell and collects its standard output. The exit status is dropped and a
// failed popen gives an empty string, so callers see failure and silence alike.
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
    // `papers` must not be empty, as front() is taken here and for the custom margins. Both
    // add_queue methods see to that.
    const std::string first = papers.front().name;
    std::string sizes, regions, areas, dimensions;
    for (const QueuePaper& paper : papers) {
        const std::string size = paper.name, dims = std::to_string(paper.width) + " " + std::to_string(paper.height);
        // The margins become two corners measured from the lower left of the sheet: a 595 by 842
        // paper with margins of 12 all round has the corners 12 12 and 583 830.
        const std::string area = std::to_string(paper.left) + " " + std::to_string(paper.bottom) + " " +
                                 std::to_string(paper.width - paper.right) + " " +
                                 std::to_string(paper.height - paper.top);
        const std::string device = "<</PageSize[" + dims + "]/ImageableArea null>>setpagedevice";
        sizes += "*PageSize " + size + "/" + size + ": \"" + device + "\"\n";
        regions += "*PageRegion " + size + "/" + size + ": \"" + device + "\"\n";
        areas += "*ImageableArea " + size + "/" + size + ": \"" + area + "\"\n";
        dimensions += "*PaperDimension " + size + "/" + size + ": \"" + dims + "\"\n";
    }
    // Stays empty without `custom`, so the PPD then offers the listed papers and nothing else.
    std::string own;
    if (custom) {
        const QueuePaper& m = papers.front();
        // 1296 points are 18 inches of 72 points, and 72 is the one inch at the lower end.
        // HWMargins takes left, bottom, right, top. The five parameters arrive on the PostScript
        // stack in their numbered order: the three pops drop orientation and both offsets, then "5
        // -2 roll" lifts width and height over the opened dictionary, the key and the bracket, so
        // that they land inside the PageSize array.
        own = "*VariablePaperSize: True\n*MaxMediaWidth: \"1296\"\n*MaxMediaHeight: \"1296\"\n*HWMargins: " +
              std::to_string(m.left) + " " + std::to_string(m.bottom) + " " + std::to_string(m.right) + " " +
              std::to_string(m.top) +
              "\n*NonUIOrderDependency: 10 AnySetup *CustomPageSize\n"
              "*CustomPageSize True: \"pop pop pop <</PageSize[5 -2 roll]/ImageableArea null>>setpagedevice\"\n"
              "*ParamCustomPageSize Width: 1 points 72 1296\n*ParamCustomPageSize Height: 2 points 72 1296\n"
              "*ParamCustomPageSize WidthOffset: 3 points 0 0\n*ParamCustomPageSize HeightOffset: 4 points 0 0\n"
              "*ParamCustomPageSize Orientation: 5 int 0 0\n";
    }
    // Each *Default line names the first paper, which therefore has to be among the entries that
    // follow it. The filter line has cost 0 and "-" for the program, meaning that no filter runs.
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

// Builds the folder and the two configuration files, forks the server, points this process's
// environment at it and then waits for the socket. `pid_` is assigned only when the socket
// accepts; every path that gives up leaves its reason in `why_` and returns normally, so the
// destructor still runs.
PrivateCups::PrivateCups() {
    if (::access(kCupsd, X_OK) != 0) {
        why_ = "cupsd is not installed (tools/setup.sh installs cups)";
        return;
    }
    const std::string& dir = temp_.path();
    // Paths are joined without a slash from here on, so the folder's path has to end in one.
    socket_ = dir + "cups.sock";
    // Decides both whether the user "lp" must exist and whether cups-files.conf names it.
    const bool root = ::geteuid() == 0;
    // As root cupsd runs its filters and backends as "lp", which must reach
    // the folder, write the temporary files and the jobs' output.
    if (root && !::getpwnam("lp")) {
        why_ = "cupsd runs as root here but there is no user \"lp\" for its filters";
        return;
    }
    ::chmod(dir.c_str(), 0755);
    // The umask cuts the modes given to mkdir. That does no harm to these folders, but "tmp" and
    // "out" must be writable for other users, so they get their modes a second time through chmod.
    for (const char* sub : {"spool", "cache", "state", "log", "ppd"}) ::mkdir((dir + sub).c_str(), 0755);
    ::mkdir((dir + "tmp").c_str(), 01777);
    ::chmod((dir + "tmp").c_str(), 01777);
    ::mkdir((dir + "out").c_str(), 0777);
    ::chmod((dir + "out").c_str(), 0777);
    // Everything is allowed without a login, so lpadmin never asks for a password. MaxLogSize 0
    // turns off log rotation, which keeps the whole error_log for job_log(), and
    // DirtyCleanInterval 0 has changed job records written without the usual delay, which shortens
    // the wait in last_job().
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

    // Put together before the fork, so that the child has little left to do but open the log,
    // redirect its output and execute the server.
    const std::string conf = dir + "cupsd.conf", filesConf = dir + "cups-files.conf", log = dir + "log/stdout";
    const pid_t pid = ::fork();
    if (pid < 0) {
        why_ = "cannot start cupsd";
        return;
    }
    // With -f the server stays in the foreground, so `pid` remains its own id and waitpid and kill
    // reach it. If execl fails, _exit ends the child without running the exit handlers it
    // inherited from the test, and the parent's loop below reports it as a server that ended at
    // start.
    if (pid == 0) {
        // A test that dies takes its service along.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // What the server prints itself lands in log/stdout, which is quoted in `why_` when it
        // ends early. If the log cannot be opened, the server starts all the same with the test's
        // own output.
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
    // Set before the first change, so the destructor restores the environment even when the server
    // fails to start below. The returns further up have changed nothing and skip this.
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
        // A server that has ended is reaped by this call, after which its id may be given to
        // another process; `pid_` is therefore left alone. Both logs go into the reason, since the
        // cause may be in either.
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            why_ = "cupsd ended at start: " + temp_.read("log/stdout") + temp_.read("log/error_log");
            return;
        }
        // From here the destructor is responsible for the process.
        if (can_connect(socket_)) {
            pid_ = pid;
            return;
        }
        ::usleep(50000);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    // 1200 tries with pauses of 50 ms make the 60 s, not counting the time the tries take.
    why_ = "cupsd did not open its socket within 60 s";
}

// Stops the server first and then restores the environment. Both happen in the body, and so before
// `temp_` is destroyed and while the server's folder is still in place.
PrivateCups::~PrivateCups() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        // Gives the server 100 pauses of 50 ms, about 5 s, to end by itself after SIGTERM.
        for (int i = 0; i < 100 && ::waitpid(pid_, &status, WNOHANG) != pid_; ++i) ::usleep(50000);
        // Zero means that the child is still running. If the loop has already reaped it, waitpid
        // returns -1 here and no signal goes to an id that is no longer ours.
        if (::waitpid(pid_, &status, WNOHANG) == 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
        }
    }
    if (environment_set_)
        for (const Saved& v : saved_) {
            // A variable that was not set before is removed again, not left behind empty.
            if (v.had) ::setenv(v.name, v.value.c_str(), 1);
            else ::unsetenv(v.name);
        }
}

// Runs one client command against the private server and appends its output and errors to
// log/commands, which error_log() returns. The command goes to the shell as it is, so callers
// quote their arguments. It must be a single simple command, because the variable in front and the
// redirection behind apply to just one.
int PrivateCups::run(const std::string& command) {
    const int status = std::system(("CUPS_SERVER=" + shell_quoted(socket_) + " " + command + " >>" +
                                    shell_quoted(temp_.path() + "log/commands") + " 2>&1")
                                       .c_str());
    // -1 stands for a command that did not exit by itself, for instance one ended by a signal, and
    // for a failed system call.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A queue that knows exactly one paper and no custom sizes. The PPD is named after the paper, and
// nothing is written while the server is not ready.
bool PrivateCups::add_queue(const std::string& name, const std::string& output, const QueuePaper& paper,
                            bool service_default) {
    if (!ready()) return false;
    return add_ppd_queue(name, output, temp_.write(std::string(paper.name) + ".ppd", paper_ppd({paper}, false)),
                         service_default);
}

// The order of `papers` counts: the first is the queue's default and lends its margins to custom
// sizes. An empty list is refused because paper_ppd() needs that first entry.
bool PrivateCups::add_queue(const std::string& name, const std::string& output,
                            const std::vector<QueuePaper>& papers, bool service_default) {
    if (!ready() || papers.empty()) return false;
    return add_ppd_queue(name, output, temp_.write(name + ".papers.ppd", paper_ppd(papers, true)), service_default);
}

bool PrivateCups::add_ppd_queue(const std::string& name, const std::string& output, const std::string& ppd,
                                bool service_default) {
    if (run("lpadmin -p " + shell_quoted(name) + " -E -v " + shell_quoted("file://" + output) + " -P " + shell_quoted(ppd)) != 0)
        return false;
    // The first queue that asks for it becomes the server's default, and later requests do not
    // move it. The flag is set after lpadmin has succeeded, so a failed attempt leaves the place
    // free for the next queue.
    if (service_default && !has_default_) {
        if (run("lpadmin -d " + shell_quoted(name)) != 0) return false;
        has_default_ = true;
    }
    return true;
}

// Sets a default on the server's side, as opposed to the user's lpoptions file below: option
// "media" and value "A5" are passed as media-default=A5.
bool PrivateCups::set_queue_default(const std::string& queue, const std::string& option, const std::string& value) {
    return ready() &&
           run("lpadmin -p " + shell_quoted(queue) + " -o " + shell_quoted(option + "-default=" + value)) == 0;
}

// Changes the default in the user's own file, not the server's. An empty name takes the default
// away again.
void PrivateCups::set_user_default(const std::string& name) {
    user_default_ = name;
    write_user_options();
}

// Replaces what was set for this queue before instead of adding to it; empty options drop the
// queue's entry.
void PrivateCups::set_user_options(const std::string& queue, const std::string& options) {
    if (options.empty()) user_options_.erase(queue);
    else user_options_[queue] = options;
    write_user_options();
}

// Writes the whole lpoptions file anew from `user_default_` and `user_options_`. With default A
// holding media=A5 and a queue B holding sides=one-sided, the text is first "Default A" and "Dest
// B sides=one-sided"; then its first line is cut off and replaced by "Default A media=A5".
void PrivateCups::write_user_options() {
    std::string text = user_default_.empty() ? std::string() : "Default " + user_default_ + "\n";
    // The default queue is passed over here, as it would otherwise have a Dest line besides its
    // Default line.
    for (const auto& [queue, options] : user_options_)
        if (queue != user_default_) text += "Dest " + queue + " " + options + "\n";
    // The default's options go on its own line.
    if (const auto it = user_options_.find(user_default_); it != user_options_.end())
        text = "Default " + user_default_ + " " + it->second + "\n" + text.substr(text.find('\n') + 1);
    // The constructor has set HOME to this "home" folder, which is where the client library looks
    // for the file.
    temp_.write("home/.cups/lpoptions", text);
}

// Asks lpstat for the unfinished jobs about ten times a second and is done when it lists none.
// `seconds` counts the pauses alone, not the time lpstat takes, and with 0 the result is false
// without asking.
bool PrivateCups::wait_idle(int seconds) {
    for (int i = 0; i < seconds * 10; ++i) {
        const std::string pending = output_of("CUPS_SERVER=" + shell_quoted(socket_) + " lpstat -o 2>/dev/null");
        if (pending.find_first_not_of(" \n") == std::string::npos) return true;
        ::usleep(100000);
    }
    return false;
}

// Counts the lines of lpstat's list, one for each job. In IPP "completed" takes in cancelled and
// aborted jobs, so they are counted as well.
int PrivateCups::completed_jobs() {
    const std::string done = output_of("CUPS_SERVER=" + shell_quoted(socket_) + " lpstat -W completed -o 2>/dev/null");
    int lines = 0;
    // The comparison adds 1 for a line break and 0 for other characters.
    for (char c : done) lines += c == '\n';
    return lines;
}

// Takes the highest number instead of relying on the order of lpstat's list; 0 when no job has
// finished.
int PrivateCups::last_job_id() {
    // "QUEUE-ID user size date" a line; the newest has the highest number.
    const std::string done = output_of("CUPS_SERVER=" + shell_quoted(socket_) + " lpstat -W completed -o 2>/dev/null");
    int job = 0;
    for (std::size_t line = 0; line < done.size();) {
        // For a last line without a line break find gives npos, which min turns into the end of
        // the text.
        const std::size_t end = std::min(done.find('\n', line), done.size());
        // The last dash before the first space is the one in front of the id, so queue names may
        // hold dashes themselves: in "my-queue-12 anna" atoi starts at the 12 and stops at the
        // space.
        const std::size_t space = done.find(' ', line), dash = done.rfind('-', space);
        // Both marks must lie in this line. Searching backwards could otherwise find a dash in an
        // earlier line, and searching forwards a space in a later one.
        if (space < end && dash != std::string::npos && dash >= line)
            job = std::max(job, std::atoi(done.c_str() + dash + 1));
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
    // Reads two bytes without a check, so callers first make sure that both are there. The casts
    // matter because char may be signed and bytes from 0x80 up would count as negative.
    const auto u16 = [&bytes](std::size_t at) {
        return static_cast<std::size_t>(static_cast<unsigned char>(bytes[at])) * 256u +
               static_cast<unsigned char>(bytes[at + 1]);
    };
    // Skips the two bytes of version, two of operation or status and four of request id.
    std::size_t at = 8;
    // Kept from one round to the next, because a further value of an attribute comes without its
    // name.
    std::string name;
    int depth = 0;  // inside a collection
    while (at < bytes.size()) {
        const unsigned tag = static_cast<unsigned char>(bytes[at++]);
        if (tag == 0x03) return true;  // end of the attributes
        // Tags below 0x10 are delimiters of a single byte, with no name or value behind them.
        if (tag < 0x10) continue;      // a group begins
        if (at + 2 > bytes.size()) return false;
        const std::size_t nameLength = u16(at);
        at += 2;
        // The 2 covers the length of the value, which is read right after the name.
        if (at + nameLength + 2 > bytes.size()) return false;
        const std::string attribute = bytes.substr(at, nameLength);
        at += nameLength;
        const std::size_t length = u16(at);
        at += 2;
        if (at + length > bytes.size()) return false;
        const std::string value = bytes.substr(at, length);
        at += length;
        // Collections can be nested, so their depth is counted. Clearing the name at the outermost
        // one keeps a nameless value that follows from being added to the attribute before the
        // collection.
        if (tag == 0x34) {  // a collection begins: its members are left out
            if (depth++ == 0) name.clear();
            continue;
        }
        if (tag == 0x37) {
            // An end tag without a beginning leaves the depth at 0.
            depth = std::max(0, depth - 1);
            continue;
        }
        if (depth > 0) continue;
        if (!attribute.empty()) name = attribute;
        if (name.empty()) continue;
        std::string text;
        // The bytes 00 00 00 09 give "9", the form in which last_job() compares the job's state.
        // Going through a signed 32-bit number, FF FF FF FF gives "-1".
        if ((tag == 0x21 || tag == 0x23) && length == 4) {  // an integer or an enum, big-endian
            std::uint32_t v = 0;
            for (char c : value) v = v << 8 | static_cast<unsigned char>(c);
            text = std::to_string(static_cast<std::int32_t>(v));
        }
        else if (tag == 0x22 && length == 1) text = value[0] ? "true" : "false";
        else if ((tag == 0x35 || tag == 0x36) && length >= 4) {
            // A language, then the text, each with its length.
            const std::size_t language =
                static_cast<unsigned char>(value[0]) * 256u + static_cast<unsigned char>(value[1]);
            // Two length fields of two bytes each and the language stand before the text: with
            // "en" the text starts at byte 2 + 4 = 6. If the language's length does not fit into
            // the value, the text stays empty.
            if (language + 4 <= length) text = value.substr(language + 4);
        } else if (tag >= 0x41 && tag <= 0x49)
            text = value;
        // Values of one attribute are joined by commas, "a" and "b" to "a,b". A value of a kind
        // not handled above still creates the entry, with empty text.
        std::string& kept = out[name];
        kept += (attribute.empty() && !kept.empty() ? "," : "") + text;
    }
    // The bytes ran out before the end tag, as with a record still being written; last_job() then
    // reads the file again.
    return false;
}

}  // namespace

// Finds the newest finished job and reads its record from the server's spool folder. `ok` stays
// unset if there is no such job or the record never became readable.
JobRecord PrivateCups::last_job() {
    JobRecord job;
    job.id = last_job_id();
    if (job.id <= 0) return job;
    char control[16];
    // Job 7 has the record c00007. Longer numbers simply use more digits, and 16 bytes hold the
    // largest int.
    std::snprintf(control, sizeof control, "c%05d", job.id);
    // The record is written soon after the job ends: until then it may be
    // missing, or hold the job as it was while it printed.
    for (int i = 0; i < 300; ++i) {
        // 300 tries with 100 ms between them make about 30 s; the first try comes without a pause.
        if (i > 0) ::usleep(100000);
        // A new map for each try, since a record that breaks off has already filled in some
        // entries.
        std::map<std::string, std::string> attributes;
        if (!read_ipp_attributes(temp_.read(std::string("spool/") + control), attributes)) continue;
        job.attributes = std::move(attributes);
        // `ok` says that a record could be read, not that the job succeeded. If the state never
        // becomes 9, the last readable record is returned once the tries are used up.
        job.ok = true;
        if (job["job-state"] == "9") break;  // completed
    }
    return job;
}

// May wait as long as last_job() does, since it reads the record anew on each call.
std::string PrivateCups::last_job_media() { return last_job()["media"]; }

// Picks the lines of one job from the server's log, in their order there.
std::string PrivateCups::job_log(int id) const {
    // The closing bracket belongs to what is searched for: without it job 1 would also match the
    // lines of job 12.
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

::testing::AssertionResult PrivateCups::job_names_its_paper(const JobRecord& job, const std::string& queue,
                                                            const std::string& paper) const {
    if (!job.ok) return ::testing::AssertionFailure() << "no job record";
    // Gathers all differences, so that one failure shows the whole picture with the job's log
    // below it.
    std::string wrong;
    if (job["printer-uri"] != "ipp://localhost/printers/" + queue)
        wrong += " printer-uri " + job["printer-uri"] + " (not queue " + queue + ")";
    // All three names must carry the paper; a job in which one is missing or different fails.
    for (const char* name : {"media", "PageSize", "PageRegion"})
        if (job[name] != paper) wrong += std::string(" ") + name + "=" + job[name];
    const std::string log = job_log(job.id);
    // Equal values are not enough: a log line of this kind tells that a default was added to the
    // job, so the paper did not come from the program that printed.
    for (const char* added : {"Adding default PageSize", "Adding default PageRegion", "Adding default media"})
        if (log.find(added) != std::string::npos) wrong += std::string(" (") + added + ")";
    if (wrong.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "job " << job.id << " on " << paper << " had" << wrong << "\n" << log;
}

// Limits the rectangle to the picture. The left edge is settled first because it is the lower
// bound for the right one, and likewise top for bottom. In a picture 100 wide, 120 to 150 becomes
// 100 to 100, and the result is empty.
GrayPicture GrayPicture::crop(int left, int top, int right, int bottom) const {
    left = std::clamp(left, 0, width), right = std::clamp(right, left, width);
    top = std::clamp(top, 0, height), bottom = std::clamp(bottom, top, height);
    GrayPicture out;
    out.width = right - left, out.height = bottom - top;
    out.pixels.resize(static_cast<std::size_t>(out.width) * out.height);
    // An empty crop has no rows to copy but keeps its width and height, at least one of them 0.
    if (out.pixels.empty()) return out;
    for (int y = top; y < bottom; ++y)
        std::memcpy(out.pixels.data() + static_cast<std::size_t>(y - top) * out.width,
                    pixels.data() + static_cast<std::size_t>(y) * width + left, static_cast<std::size_t>(out.width));
    return out;
}

GrayPicture GrayPicture::turned_clockwise() const {
    GrayPicture out;
    out.width = height, out.height = width;
    out.pixels.resize(pixels.size());
    // Row y of this picture becomes column height - 1 - y of the turned one;
    // done in tiles that stay in the cache.
    constexpr int kTile = 64;
    for (int y0 = 0; y0 < height; y0 += kTile)
        for (int x0 = 0; x0 < width; x0 += kTile)
            for (int y = y0; y < std::min(y0 + kTile, height); ++y) {
                const unsigned char* from = pixels.data() + static_cast<std::size_t>(y) * width;
                // Points at this row's column in the first row of the result. Each step in x then
                // goes down one row there, so the top left pixel ends up at the top right.
                unsigned char* to = out.pixels.data() + (height - 1 - y);
                for (int x = x0; x < std::min(x0 + kTile, width); ++x)
                    to[static_cast<std::size_t>(x) * out.width] = from[x];
            }
    return out;
}

// Finds the box around all dark pixels and the bands of consecutive rows that hold some. Right,
// bottom and a band's second number are one past the last: with ink in rows 3, 4 and 7 the bands
// are 3 to 5 and 7 to 8, top is 3 and bottom 8. A blank picture has no bands and leaves the box as
// Ink starts out.
Ink ink_of(const GrayPicture& picture, int threshold) {
    Ink out;
    bool inked = false, band = false;
    // A level equal to the threshold counts as paper.
    const auto dark = [threshold](unsigned char level) { return level < threshold; };
    for (int y = 0; y < picture.height; ++y) {
        const unsigned char* row = picture.pixels.data() + static_cast<std::size_t>(y) * picture.width;
        const unsigned char* end = row + picture.width;
        const unsigned char* first = std::find_if(row, end, dark);
        const bool inkedRow = first != end;
        if (inkedRow) {
            const int left = static_cast<int>(first - row);
            // Searches from the right end back to just after the first dark pixel. base() gives
            // the place after the pixel found, or first + 1 if there was no other, so the right
            // edge is correct for a single pixel too.
            const int right = static_cast<int>(std::find_if(std::make_reverse_iterator(end),
                                                            std::make_reverse_iterator(first + 1), dark)
                                                   .base() -
                                               row);
            // The first inked row sets the box outright; a minimum taken against the starting
            // values could keep an edge where there is no ink.
            if (!inked) out.left = left, out.right = right, out.top = y, inked = true;
            out.left = std::min(out.left, left), out.right = std::max(out.right, right);
            out.bottom = y + 1;
        }
        // A band begins where the row above was blank; the next line then moves its end down with
        // each inked row.
        if (inkedRow && !band) out.bands.emplace_back(y, y + 1);
        if (inkedRow) out.bands.back().second = y + 1;
        band = inkedRow;
    }
    return out;
}

namespace {

// An uncompressed grey TIFF of eight bits a pixel, as cairo writes it: its
// header, the first directory and the strips of rows it names; empty when
// it is another kind.
GrayPicture tiff_picture(const std::string& bytes) {
    GrayPicture out;
    const auto u16 = [&bytes](std::size_t at) -> std::size_t {
        // Reading beyond the end gives 0, so a bad offset in the file turns into a missing field
        // and not into a read outside the string.
        if (at + 2 > bytes.size()) return 0;
        const auto byte = [&bytes](std::size_t i) -> std::size_t { return static_cast<unsigned char>(bytes[i]); };
        return byte(at) | byte(at + 1) << 8;
    };
    const auto u32 = [&u16](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
    // The length is given because the mark ends in a zero byte, at which a plain literal would
    // stop.
    if (bytes.compare(0, 4, std::string("II*\0", 4)) != 0) return out;  // little-endian only
    // Each field: its type (3 two bytes a value, 4 four), its number of
    // values and where they are (in the entry itself when they fit).
    struct Field {
        std::size_t type, count, at;
    };
    std::map<std::size_t, Field> fields;
    // Bytes 4 to 7 of the header hold the position of the first directory.
    const std::size_t directory = u32(4);
    for (std::size_t i = 0, entries = u16(directory); i < entries; ++i) {
        // The directory starts with its number of entries in two bytes. Each entry has 12: tag and
        // type of two bytes each, then the count and the value or its position, four bytes each.
        const std::size_t at = directory + 2 + 12 * i, type = u16(at + 2), count = u32(at + 4);
        // Two values of type 3 take 4 bytes and stand in the entry itself at byte 8; three take 6,
        // so that place holds the position of the values instead.
        fields[u16(at)] = {type, count, (type == 3 ? 2 : 4) * count <= 4 ? at + 8 : u32(at + 8)};
    }
    // One value of a field, or `absent` when the file lacks the field or has fewer values.
    const auto value = [&](std::size_t tag, std::size_t index, std::size_t absent) -> std::size_t {
        const auto it = fields.find(tag);
        if (it == fields.end() || index >= it->second.count) return absent;
        return it->second.type == 3 ? u16(it->second.at + 2 * index) : u32(it->second.at + 4 * index);
    };
    enum : std::size_t { Width = 256, Height = 257, Bits = 258, Compression = 259, Photometric = 262 };
    enum : std::size_t { StripOffsets = 273, Samples = 277, StripBytes = 279, Planes = 284 };
    // Zero is black (photometric 1), as cairo writes grey.
    const std::size_t w = value(Width, 0, 0), h = value(Height, 0, 0);
    // The fallbacks for bits, compression, samples and planes are TIFF's own defaults. A file that
    // does not state its bits thus counts as 1 bit and is refused, while one without a compression
    // entry passes as uncompressed.
    if (w == 0 || h == 0 || value(Bits, 0, 1) != 8 || value(Compression, 0, 1) != 1 || value(Samples, 0, 1) != 1 ||
        value(Planes, 0, 1) != 1 || value(Photometric, 0, 0) != 1 || !fields.count(StripOffsets))
        return out;
    // Uncompressed pixels take a byte each, so a picture larger than its file cannot be right.
    // This also bounds the memory that the header's numbers can ask for.
    if (w * h > bytes.size()) return out;
    out.pixels.resize(w * h);
    std::size_t filled = 0;
    // Puts the strips one after another until the picture is full. What the last strip holds
    // beyond that is cut off, and a strip without a byte count adds nothing.
    for (std::size_t strip = 0; strip < fields[StripOffsets].count && filled < out.pixels.size(); ++strip) {
        const std::size_t at = value(StripOffsets, strip, 0);
        const std::size_t size = std::min(value(StripBytes, strip, 0), out.pixels.size() - filled);
        // Written as a subtraction, after `at` has been checked, so that no sum can overflow.
        if (at > bytes.size() || size > bytes.size() - at) return {};
        std::memcpy(out.pixels.data() + filled, bytes.data() + at, size);
        filled += size;
    }
    // Too few bytes in the strips: an empty picture rather than one with blank rows at the bottom.
    if (filled < out.pixels.size()) return {};
    out.width = static_cast<int>(w), out.height = static_cast<int>(h);
    return out;
}

// The page `page` of `pdf` rendered at `dpi` into `tiff`, by a process of its
// own (started, not waited for); its id or -1.
pid_t start_rendering(const std::string& pdf, int page, int dpi, const std::string& tiff) {
    // pdftocairo adds ".tif" to the name it is given.
    const std::string n = std::to_string(page), resolution = std::to_string(dpi),
                      to = tiff.substr(0, tiff.size() - 4);
    // Equal first and last page with -singlefile give one picture, with no page number added to
    // its name. The strings pointed to here must live until the process has been started.
    const char* argv[] = {"pdftocairo", "-tiff", "-gray", "-r", resolution.c_str(), "-f", n.c_str(), "-l", n.c_str(),
                          "-singlefile", pdf.c_str(), to.c_str(), nullptr};
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    // Sends the renderer's output and errors to /dev/null, so they do not mix with the test's.
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // posix_spawnp looks the program up in PATH and returns an error number on failure, when `pid`
    // cannot be relied on and is set back to -1.
    if (::posix_spawnp(&pid, "pdftocairo", &quiet, nullptr, const_cast<char* const*>(argv), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&quiet);
    return pid;
}

// Waits for a rendering until `until`, stopping it then: whether it ended
// well.
bool rendered(pid_t pid, std::chrono::steady_clock::time_point until) {
    // -1 marks a rendering that did not start. It must not get further: waitpid would take it for
    // any child, and kill for every process it may signal.
    if (pid <= 0) return false;
    int status = 0;
    bool ended = false;
    // The process is asked before the clock, so one that has already ended counts even if `until`
    // has passed.
    while (!(ended = ::waitpid(pid, &status, WNOHANG) == pid) && std::chrono::steady_clock::now() < until)
        ::usleep(10000);
    if (!ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The number after "Pages:", whose six characters are skipped; atoi passes over the blanks. 0 when
// pdfinfo fails or prints no such line.
int page_count(const std::string& pdf) {
    const std::string info = output_of("pdfinfo " + shell_quoted(pdf) + " 2>/dev/null");
    const std::size_t at = info.find("Pages:");
    return at == std::string::npos ? 0 : std::atoi(info.c_str() + at + 6);
}

}  // namespace

// Renders one page and waits up to 60 s for it; the picture is empty on failure. `pages` may be
// null; otherwise it holds the number of pages even if `page`, counted from 1, is out of range,
// and 0 if the file cannot be read.
GrayPicture render_paper(const std::string& pdf, int page, int dpi, int* pages) {
    if (pages) *pages = 0;
    if (::access(pdf.c_str(), R_OK) != 0) return {};
    const int count = page_count(pdf);
    if (pages) *pages = count;
    if (page < 1 || page > count) return {};
    TempFolder temp;
    // The name needs an ending of four characters, since start_rendering() cuts off that many.
    const std::string tiff = temp.file("page.tif");
    if (!rendered(start_rendering(pdf, page, dpi, tiff), std::chrono::steady_clock::now() + std::chrono::seconds(60)))
        return {};
    return tiff_picture(temp.read("page.tif"));
}

// Starts the renderings and returns without waiting; pages() collects them. If the copy fails or
// no pages are counted, `renderers_` stays empty and pages() gives none.
PaperRendering::PaperRendering(const std::string& pdf, int dpi) {
    // A copy of the file as it is now: the rendering reads it later.
    std::error_code failed;
    if (!std::filesystem::copy_file(pdf, temp_.file("job.pdf"), failed) || failed) return;
    // A rendering of each page of its own, all at once.
    const int count = page_count(temp_.file("job.pdf"));
    // A rendering that could not start is kept as -1, so that entry `page` - 1 still belongs to
    // that page.
    for (int page = 1; page <= count; ++page)
        renderers_.push_back(
            start_rendering(temp_.file("job.pdf"), page, dpi, temp_.file("page" + std::to_string(page) + ".tif")));
}

// Stops the renderings that pages() has not collected, before the folder they write to is
// destroyed.
PaperRendering::~PaperRendering() {
    for (pid_t pid : renderers_)
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
}

// The first call waits and settles the result; later calls return the same pages and ignore
// `seconds`.
const std::vector<GrayPicture>& PaperRendering::pages(int seconds) {
    if (taken_) return pages_;
    taken_ = true;
    // One limit for all pages together, not one for each.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    bool all = !renderers_.empty();
    for (pid_t& pid : renderers_) {
        // rendered() stands before the && so that it runs for every process even after a failure.
        // The other way round, the remaining ones would be neither waited for nor stopped, and the
        // next line would forget their ids.
        all = rendered(pid, until) && all;
        // Reaped by now, so the destructor must not signal this id again.
        pid = -1;
    }
    for (std::size_t page = 1; all && page <= renderers_.size(); ++page) {
        GrayPicture picture = tiff_picture(temp_.read("page" + std::to_string(page) + ".tif"));
        all = !picture.empty();
        pages_.push_back(std::move(picture));
    }
    // A page missing or unreadable: no pages rather than some.
    if (!all) pages_.clear();
    return pages_;
}

// The size as the page is seen, in points, with its rotation applied. `ok` stays unset when the
// file cannot be read or pdfinfo's answer has no size.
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
    // Quarter turns swap the sides: 595 by 842 with a rotation of 90 or 270 is 842 by 595, while 0
    // and 180 leave it alone.
    if (rot != std::string::npos && std::atoi(info.c_str() + rot + 5) % 180 != 0) std::swap(out.width, out.height);
    out.ok = true;
    return out;
}

// Renders the page and measures its ink, in pixels at `dpi`. The number of pages is filled in even
// when the rendering fails and `ok` stays unset.
PaperPage read_paper(const std::string& pdf, int page, int dpi) {
    PaperPage out;
    const GrayPicture sheet = render_paper(pdf, page, dpi, &out.pages);
    if (sheet.empty()) return out;
    out.ok = true;
    out.width = sheet.width, out.height = sheet.height;
    const Ink ink = ink_of(sheet);
    out.left = ink.left, out.top = ink.top, out.right = ink.right, out.bottom = ink.bottom;
    // A line here is a band of inked rows between blank ones, so texts side by side count once.
    out.lines = static_cast<int>(ink.bands.size());
    return out;
}

// Puts a user's own CUPS settings below `home`: a default printer, options for the queue Rand (4
// is landscape in IPP) and a server at port 1. They take effect for a process whose HOME is that
// folder.
void write_user_print_settings(const TempFolder& home) {
    home.write(".cups/lpoptions", "Default Anderswo\nDest Rand media=Letter orientation-requested=4\n");
    home.write(".cups/client.conf", "ServerName localhost:1\n");
}

// Starts the running test program a second time as a process of its own, with a test filter and a
// changed environment. The constructor does not wait; finished() does, and hands over the output.
TestsAgain::TestsAgain(const std::string& filter, const std::vector<std::string>& settings) {
    char self[4096];
    // readlink does not add a closing zero, so one byte is kept free for it.
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) {
        why_ = "cannot find the test program";
        return;
    }
    self[n] = '\0';
    // This environment, changed by the settings.
    std::vector<std::string> environment;
    // The "=" must follow directly, so that HOME does not match HOMEPATH.
    const auto named = [](const std::string& entry, const std::string& name) {
        return entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 && entry[name.size()] == '=';
    };
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        bool changed = false;
        // A setting without "=" is taken as a name as a whole. "HOME=/x" therefore replaces HOME,
        // while a bare "HOME" removes it, because the loop below adds back just those with a
        // value.
        for (const std::string& s : settings) changed = changed || named(entry, s.substr(0, s.find('=')));
        if (!changed) environment.push_back(entry);
    }
    for (const std::string& s : settings)
        if (s.find('=') != std::string::npos) environment.push_back(s);
    std::vector<char*> envp;
    // These pointers lead into the strings of `environment`, which must not change from here until
    // the process is started.
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    // Copies that may be written to, as argv asks for. No shell is involved, so the filter needs
    // no quoting.
    std::string program = self, arg = "--gtest_filter=" + filter;
    char* argv[] = {program.data(), arg.data(), nullptr};
    const std::string out = temp_.file("log");
    posix_spawn_file_actions_t logged;
    posix_spawn_file_actions_init(&logged);
    posix_spawn_file_actions_addopen(&logged, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Has to come after the line above: errors then go to the same open file as the output, and
    // the two keep their order.
    posix_spawn_file_actions_adddup2(&logged, 1, 2);
    if (::posix_spawn(&pid_, self, &logged, nullptr, argv, envp.data()) != 0)
        pid_ = -1, why_ = "cannot start the test program";
    posix_spawn_file_actions_destroy(&logged);
}

// Stops a run that finished() was never called for; after that call `pid_` is -1.
TestsAgain::~TestsAgain() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

// Waits for the run, stops it after `seconds` and puts its output into `log`. True means that it
// ended by itself with status 0. The result can be had once: a later call returns false, with the
// same log from `why_`.
bool TestsAgain::finished(std::string& log, int seconds) {
    if (pid_ <= 0) {
        log = why_;
        return false;
    }
    int status = 0;
    bool ended = false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!(ended = ::waitpid(pid_, &status, WNOHANG) == pid_) && std::chrono::steady_clock::now() < until)
        ::usleep(20000);
    if (!ended) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
    log = temp_.read("log");
    if (!ended) log += "\n(stopped: still running after " + std::to_string(seconds) + " s)";
    why_ = log;
    return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Starts and waits in one expression; the temporary object, and with it the folder of the log,
// lives until finished() has copied the text.
bool run_tests_again(const std::string& filter, const std::vector<std::string>& settings, std::string& log) {
    return TestsAgain(filter, settings).finished(log);
}

// What the client commands printed comes first, then the server's own log.
std::string PrivateCups::error_log() const { return temp_.read("log/commands") + temp_.read("log/error_log"); }

}  // namespace testkit
