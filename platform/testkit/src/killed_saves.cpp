/*
 * Kills a child process in the middle of a save, round after round, and checks that the target
 * file is still one of two known versions and that a later save leaves just the expected names.
 * The parent finds the moment to kill by reading the child's open descriptors in /proc and by
 * inotify, stops the child, looks again, and then kills it or lets it run on. The same roads run
 * first in an ordinary temporary folder and then in a bindfs mount that refuses unnamed files, if
 * one can be set up. Results go to gtest as failures and recorded properties.
 */
#include "testkit/killed_saves.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "testkit/hostile_files.h"

namespace testkit {

namespace {

constexpr const char kBindfs[] = "/usr/bin/bindfs";

// In mountinfo the mount point is a field between spaces, so the added spaces keep "/tmp/a" from
// matching "/tmp/ab". The file system type follows " - ", so a prefix match takes "fuse" as well
// as "fuse.bindfs".
bool mounted_at(const std::string& point) {
    std::ifstream in("/proc/self/mountinfo");
    std::string line;
    const std::string at = " " + point + " ";
    while (std::getline(in, line))
        if (line.find(at) != std::string::npos && line.find(" - fuse") != std::string::npos) return true;
    return false;
}

// mountinfo and /proc links give folders without a trailing slash, so paths are compared in that
// form: "/tmp/x//" becomes "/tmp/x", while "/" stays as it is.
std::string without_slash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// Descriptor links in /proc show resolved paths, so a folder reached through a symbolic link would
// never match them unless it is resolved too. A path that cannot be resolved is used as given,
// less its trailing slashes.
std::string real_folder(const std::string& path) {
    char buf[PATH_MAX];
    return ::realpath(path.c_str(), buf) ? std::string(buf) : without_slash(path);
}

// A file that cannot be opened leaves `in` failed and gives "<missing>", while an empty file fails
// just the output stream and gives "". The two stay distinct when versions are compared.
std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return in ? out.str() : std::string("<missing>");
}

bool has_mark(const std::string& name) { return name.find(".~tmp") != std::string::npos; }

}  // namespace

// A FUSE file system may rename a file that is removed while still open to a ".fuse_hidden" name,
// and drop it once the last descriptor is released. That can come shortly after a process has
// died, so callers wait here before they judge a folder's names. False means such a name was still
// there after a minute.
bool wait_for_fuse_hidden_files(const std::string& folder) {
    // Bounded for a hang only.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!names_in(folder, ".fuse_hidden").empty()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

namespace {

// A child's descriptor on a temporary file of a save in one of `folders`
// (real paths): unnamed ("#N (deleted)"), or named with the temporary mark.
struct TempOpen {
    std::string proc;  // /proc/PID/fd/N
    long long size = 0;
};

// Looks through the descriptors of `pid` and keeps those whose link lies directly in one of
// `folders`. A link "/tmp/a/#77 (deleted)" splits into folder "/tmp/a" and name "#77 (deleted)",
// which counts as unnamed. The process may be running, so a descriptor that closes during the scan
// is skipped, and a process that is gone gives an empty list.
std::vector<TempOpen> temp_files_open(pid_t pid, const std::vector<std::string>& folders) {
    std::vector<TempOpen> found;
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    DIR* d = ::opendir(fds.c_str());
    if (!d) return found;
    while (const dirent* e = ::readdir(d)) {
        if (e->d_name[0] == '.') continue;
        const std::string proc = fds + "/" + e->d_name;
        char buf[PATH_MAX];
        // readlink adds no terminating zero, so the string is built from the returned length.
        const ssize_t n = ::readlink(proc.c_str(), buf, sizeof buf - 1);
        if (n <= 0) continue;
        const std::string link(buf, static_cast<std::size_t>(n));
        const auto slash = link.rfind('/');
        if (slash == std::string::npos) continue;
        const std::string folder = slash == 0 ? "/" : link.substr(0, slash), name = link.substr(slash + 1);
        if (std::find(folders.begin(), folders.end(), folder) == folders.end()) continue;
        const bool unnamed = name.size() > 1 && name[0] == '#' && name.find(" (deleted)") != std::string::npos;
        if (!unnamed && !has_mark(name)) continue;
        struct stat st {};
        // stat on the /proc entry reaches the open file itself, so it gives the size even when the
        // file has no name in any folder.
        if (::stat(proc.c_str(), &st) != 0) continue;
        found.push_back({proc, static_cast<long long>(st.st_size)});
    }
    ::closedir(d);
    return found;
}

// With nothing open this is false even for size 0, so a kill at size 0 still needs a temporary
// file to be open.
bool reached(const std::vector<TempOpen>& open, long long size) {
    return std::any_of(open.begin(), open.end(), [size](const TempOpen& t) { return t.size >= size; });
}

// What a child is doing, for a message: its state, where it waits, and
// what it has open.
std::string child_state(pid_t pid) {
    const std::string proc = "/proc/" + std::to_string(pid);
    std::string stat = read_all(proc + "/stat"), wchan = read_all(proc + "/wchan"), out;
    // The process name in stat stands in parentheses and may itself contain ")", so the last one
    // is searched for. The state letter is two characters further: "12 (a) b) S 1" gives "S".
    const auto close = stat.rfind(')');
    out = "state " + (close != std::string::npos && close + 2 < stat.size() ? stat.substr(close + 2, 1) : "?") +
          ", waiting in " + wchan + ", open:";
    if (DIR* d = ::opendir((proc + "/fd").c_str())) {
        while (const dirent* e = ::readdir(d)) {
            char buf[PATH_MAX];
            // The entries "." and ".." are no links, so readlink fails on them and they drop out
            // here.
            const ssize_t n = ::readlink((proc + "/fd/" + e->d_name).c_str(), buf, sizeof buf - 1);
            if (n > 0) out += " " + std::string(buf, static_cast<std::size_t>(n));
        }
        ::closedir(d);
    }
    return out;
}

// Runs `work` in a child process; whether it ended normally with success.
bool in_own_process(const std::function<bool()>& work) {
    // The child leaves through _exit, so it runs none of the parent's exit handlers and flushes no
    // copied buffers. Just the exit status comes back: a gtest failure or a changed variable
    // inside `work` stays in the child. A failed fork counts as no success.
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(work() ? 0 : 1);
    int status = 0;
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string joined(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
    return "{" + out + "}";
}

}  // namespace

// Mounts backing_ at mount_ through bindfs and waits until the mount is visible. Each step that
// fails writes its reason to why_ and ends the setup.
NoUnnamedFilesFolder::NoUnnamedFilesFolder() {
    path_ = mount_.path();
    if (::geteuid() != 0) why_ = "needs root to mount a file system";
    else if (::access(kBindfs, X_OK) != 0) why_ = "needs bindfs";
    else if (::access("/dev/fuse", R_OK | W_OK) != 0) why_ = "needs /dev/fuse";
    if (!available()) return;
    const std::string from = without_slash(backing_.path()), to = without_slash(mount_.path());
    // bindfs runs in the foreground because of -f, so this is the process that serves the mount,
    // and the destructor can signal it and wait for it.
    fuse_ = ::fork();
    if (fuse_ == 0) {
        // Unmounts itself should the test end without doing so.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        const int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (quiet >= 0) ::dup2(quiet, 2);  // its words on an unmount already done
        ::execl(kBindfs, "bindfs", "-f", from.c_str(), to.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    if (fuse_ < 0) {
        why_ = "cannot start bindfs";
        return;
    }
    // Bounded for a hang only.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!mounted_at(to)) {
        int status = 0;
        if (::waitpid(fuse_, &status, WNOHANG) == fuse_) {
            // The child has been reaped here, so its number must not be signalled or waited for
            // again; the destructor does nothing for values of 0 or less.
            fuse_ = -1;
            why_ = "bindfs ended before its mount came up";
            return;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            why_ = "bindfs's mount did not come up in a minute";
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Tries what the folder promises to refuse. If an unnamed file can be made, saves would not
    // take their fallback way here, so the folder is reported as unusable.
    const int fd = ::open(to.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        why_ = "the mount takes unnamed files";
    }
}

// Unmounts first and ends bindfs afterwards. Both loops try up to 1000 times with 10 ms between,
// about ten seconds each, before the harder means: a lazy unmount, then SIGKILL.
NoUnnamedFilesFolder::~NoUnnamedFilesFolder() {
    if (fuse_ <= 0) return;
    // Files of processes just ended may keep the mount busy for a moment.
    // Each wait is bounded for a hang only.
    const std::string to = without_slash(mount_.path());
    bool unmounted = false;
    for (int attempt = 0; attempt < 1000 && !unmounted; ++attempt) {
        // Only EBUSY is worth another try. Any other error, such as EINVAL when nothing is mounted
        // there any more, ends the loop as if unmounted.
        unmounted = ::umount2(to.c_str(), 0) == 0 || errno != EBUSY;
        if (!unmounted) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!unmounted) ::umount2(to.c_str(), MNT_DETACH);
    ::kill(fuse_, SIGTERM);
    int status = 0;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        if (::waitpid(fuse_, &status, WNOHANG) == fuse_) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(fuse_, SIGKILL);
    ::waitpid(fuse_, &status, 0);
}

std::string KillFigures::describe() const {
    return std::to_string(kills) + " kills inside a save (" + std::to_string(before_full) +
           " before its temporary file was full size, " + std::to_string(named_at_kill) +
           " while one had a name), " + std::to_string(leftovers) + " left a file until the next save";
}

// Runs up to `kills` rounds of save, stop, kill, check, save again, check. `unnamed` says whether
// the file system takes unnamed files; it allows kills at naming and makes the check on leftovers
// stricter. A child that cannot be started or caught ends the run early, so the returned count of
// kills may be lower than asked for.
KillFigures expect_killed_saves_leave_nothing(const KillRoad& road, int kills, bool unnamed) {
    KillFigures figures;
    std::random_device device;
    const unsigned seed = device();
    std::mt19937 random(seed);
    // The seed appears with each failure in this scope. It fixes the drawn sizes and kinds of
    // kill, but not the timing of the child.
    SCOPED_TRACE(road.what + ", seed " + std::to_string(seed));
    auto read_version = [&](const std::string& path) { return road.read ? road.read(path) : read_all(path); };
    std::vector<std::string> versions;
    // Versions 0 and 1 are the reference contents. The child later saves with numbers 2, 3 and so
    // on, and the later save uses the round number, so `save` has to write one of these two
    // contents for every number or whole() fails.
    for (int v = 0; v < 2; ++v) {
        if (!in_own_process([&] { return road.save(v); })) {
            ADD_FAILURE() << road.what << ": version " << v << " does not save";
            return figures;
        }
        versions.push_back(read_version(road.target));
    }
    // Without a given size the shorter version counts as full size. With versions of 5000 and 4800
    // bytes this is 4800, a size that saves of either version reach.
    const long long bytes =
        road.bytes > 0 ? road.bytes : static_cast<long long>(std::min(versions[0].size(), versions[1].size()));
    std::vector<std::string> folders;
    for (const KillRoad::Folder& f : road.folders) folders.push_back(real_folder(f.path));
    auto whole = [&] {
        const std::string now = read_version(road.target);
        return now == versions[0] || now == versions[1];
    };
    // Names in folder `k` that are not on its expected list, whether or not they carry the
    // temporary mark.
    auto others_in = [&](std::size_t k) {
        std::vector<std::string> extra;
        for (const std::string& n : names_in(road.folders[k].path))
            if (std::find(road.folders[k].names.begin(), road.folders[k].names.end(), n) == road.folders[k].names.end())
                extra.push_back(n);
        return extra;
    };
    // Temporary names made in the folders, reported the moment they are made.
    struct Watch {
        // The descriptor does not block, so a read on an empty queue returns at once. The
        // destructor closes it on each way out of the function.
        int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ~Watch() { ::close(fd); }
    } watching;
    const int watch = watching.fd;
    // A name given to an unnamed file by linking arrives as IN_CREATE, and one given by renaming
    // as IN_MOVED_TO.
    for (const std::string& f : folders) ::inotify_add_watch(watch, f.c_str(), IN_CREATE | IN_MOVED_TO);
    // Empties the queue and tells whether a temporary name was among the events, so each call
    // speaks for the time since the call before.
    auto named_since = [watch] {
        alignas(inotify_event) char buffer[1 << 14];
        bool seen = false;
        for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;)
            for (ssize_t off = 0; off < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer + off);
                // Events vary in length: the fixed part is followed by `len` bytes of name, and
                // the next event begins after both.
                off += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
                seen = seen || (e->len > 0 && has_mark(e->name));
            }
        return seen;
    };
    for (int round = 0; round < kills; ++round) {
        // Where this kill lands: a temporary file of at least this size open,
        // or, in a quarter of the kills where the file system has unnamed
        // files, one that has just been given its name.
        const bool full = random() % 4 == 0, at_naming = unnamed && random() % 4 == 0;
        // A quarter of the kills wait for the full size, the others for one from 0 to `bytes`
        // inclusive. With bytes 1000 a draw of 4321 gives 4321 % 1001 = 317.
        const long long size = full ? bytes : static_cast<long long>(random() % (bytes + 1));
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            // The child saves without end and never returns into the test, so the parent can miss
            // any number of saves and still catch a later one.
            for (int i = 2;; ++i) road.save(i);
        }
        if (pid < 0) {
            ADD_FAILURE() << "cannot fork";
            return figures;
        }
        bool killed = false;
        int tries = 0;  // at naming: stops that came too late, before the size rule is taken
        std::vector<std::string> named;  // temporary names in the folders at the kill
        auto names_now = [&] {
            std::vector<std::string> now;
            for (std::size_t k = 0; k < road.folders.size(); ++k)
                for (const std::string& n : names_in(road.folders[k].path))
                    if (has_mark(n)) now.push_back(n);
            return now;
        };
        // Discards events of earlier saves, above all the later save of the previous round, which
        // would otherwise look like a naming by this child.
        named_since();
        std::string ended;  // how the child ended on its own, if it did
        auto how = [](int status) {
            return WIFEXITED(status)     ? "exited with " + std::to_string(WEXITSTATUS(status))
                   : WIFSIGNALED(status) ? "ended by signal " + std::to_string(WTERMSIG(status))
                                         : std::string("stopped");
        };
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);  // a hang only
        while (!killed && ended.empty() && std::chrono::steady_clock::now() < deadline) {
            // After 20 stops that came too late the round goes over to the size rule, so saves too
            // quick to catch at their naming do not use up the two minutes.
            const bool naming = at_naming && tries < 20;
            // Polls without sleeping, since a save may have its temporary file open for a very
            // short time. While nothing is found, it checks whether the child has ended by itself.
            if (naming ? !named_since() : !reached(temp_files_open(pid, folders), size)) {
                int status = 0;
                if (::waitpid(pid, &status, WNOHANG) == pid) ended = how(status);
                continue;
            }
            ::kill(pid, SIGSTOP);
            int status = 0;
            // SIGSTOP takes effect a little after it is sent. WUNTRACED makes this wait return
            // once the child has really stopped, and from then on its files and names hold still.
            if (::waitpid(pid, &status, WUNTRACED) != pid) break;
            if (!WIFSTOPPED(status)) {
                ended = how(status);
                break;
            }
            // Stopped: still inside that save, or let go on.
            const std::vector<TempOpen> open = temp_files_open(pid, folders);
            named = names_now();
            if (naming ? open.empty() || named.empty() : !reached(open, size)) {
                ++tries;
                ::kill(pid, SIGCONT);
                continue;
            }
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            killed = true;
            ++figures.kills;
            // These figures use what was seen while the child was stopped. It does not run again
            // before SIGKILL, so this is also the state at the kill.
            if (!reached(open, bytes)) ++figures.before_full;
            if (!named.empty()) ++figures.named_at_kill;
        }
        if (!killed) {
            // Has to be read before the kill below, as the child's /proc entries go with it. A
            // child that ended by itself has been reaped and has none to read.
            const std::string state = ended.empty() ? child_state(pid) : std::string();
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            if (!ended.empty())
                ADD_FAILURE() << road.what << ": the saving child " << ended << " before it was killed";
            else
                ADD_FAILURE() << road.what << ": no save of the child was seen with a temporary file of " << size
                              << " bytes in two minutes (" << (at_naming ? "at naming, " : "") << state << ")";
            return figures;
        }
        // Must come before the folders are listed, or a ".fuse_hidden" name could be taken for
        // something the kill left.
        for (const KillRoad::Folder& f : road.folders)
            EXPECT_TRUE(wait_for_fuse_hidden_files(f.path)) << "the file system kept a removed file";
        EXPECT_TRUE(whole()) << road.what << ": after kill " << round << " the file is neither version whole";
        bool left = false;
        std::vector<std::vector<std::string>> before;
        for (std::size_t k = 0; k < road.folders.size(); ++k) {
            // Leftovers are allowed at this point if they carry the temporary mark. With unnamed
            // files they must also have had their name at the kill, as a file without a name
            // vanishes with its process. The list is kept for the message after the later save.
            before.push_back(others_in(k));
            for (const std::string& n : before.back()) {
                left = true;
                EXPECT_TRUE(has_mark(n)) << road.what << ": the kill left " << n << ", no temporary file of a save";
                if (unnamed) {
                    EXPECT_NE(std::find(named.begin(), named.end(), n), named.end())
                        << road.what << ": the kill left " << n << ", which had no name when the save was killed";
                }
            }
        }
        if (left) ++figures.leftovers;
        EXPECT_TRUE(in_own_process([&] { return road.save(round); })) << road.what << ": the later save failed";
        for (const KillRoad::Folder& f : road.folders)
            EXPECT_TRUE(wait_for_fuse_hidden_files(f.path)) << "the file system kept a removed file";
        EXPECT_TRUE(whole()) << road.what << ": after the later save the file is neither version whole";
        for (std::size_t k = 0; k < road.folders.size(); ++k) {
            // The vectors are compared in order, so the expected names are sorted to match a
            // sorted listing. Equality finds both a leftover that survived the later save and an
            // expected file that is gone.
            std::vector<std::string> expected = road.folders[k].names;
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(names_in(road.folders[k].path), expected)
                << road.what << ": in " << road.folders[k].path << " after kill " << round
                << " and a later save; left by the kill: " << joined(before[k]);
        }
        // HasFailure looks at the whole test, so a failure from before this call also ends the
        // loop after its first round. The figures are recorded all the same.
        if (::testing::Test::HasFailure()) break;
    }
    ::testing::Test::RecordProperty(road.what + (unnamed ? "" : " (no unnamed files)"), figures.describe());
    return figures;
}

// Stops at the first road after which the test has a failure. `always_named` is the caller's word
// that, without unnamed files, the temporary file has a name as long as it is open.
void expect_roads_leave_nothing(const std::vector<KillRoad>& roads, int kills, bool unnamed, bool always_named) {
    for (const KillRoad& road : roads) {
        const KillFigures figures = expect_killed_saves_leave_nothing(road, kills, unnamed);
        EXPECT_EQ(figures.kills, kills) << road.what;
        // A named temporary file cannot vanish with its process, so every kill has to leave one:
        // 50 kills need 50 leftovers. Fewer would mean that some kills missed the save.
        if (!unnamed && always_named) {
            EXPECT_EQ(figures.leftovers, figures.kills) << road.what;
        }
        if (::testing::Test::HasFailure()) return;
    }
}

// `roads` is called once for each base folder, so the roads must build their paths from the base
// they are given.
void expect_roads_leave_nothing_everywhere(const std::function<std::vector<KillRoad>(const std::string& base)>& roads,
                                           int kills, bool always_named) {
    TempFolder own;
    {
        SCOPED_TRACE("unnamed files");
        expect_roads_leave_nothing(roads(own.path()), kills, true, always_named);
    }
    if (::testing::Test::HasFailure()) return;
    NoUnnamedFilesFolder fallback;
    // A machine that cannot provide the mount does not fail the test; the reason is recorded as a
    // property instead.
    if (!fallback.available()) {
        ::testing::Test::RecordProperty("without unnamed files", "not run: " + fallback.why());
        return;
    }
    SCOPED_TRACE("no unnamed files");
    expect_roads_leave_nothing(roads(fallback.path()), kills, false, always_named);
}

}  // namespace testkit
