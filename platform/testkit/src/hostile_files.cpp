/*
 * Sets up difficult surroundings for tests of file code: odd files in place of plain ones, a file
 * size limit, and folders whose entries another process keeps exchanging. RaceChild forks that
 * racer and counts its exchanges in shared memory; FolderSwapRace and LinkSwapRace lay out the
 * folders and supply the exchange. run_race calls the tested code until enough calls and exchanges
 * have come together. Afterwards the private folder must hold its file unchanged and nothing else.
 * The watch threads and the racer end with the objects that started them.
 */
#include "testkit/hostile_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <grp.h>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <atomic>
#include <mutex>
#include <stdexcept>

#include <gtest/gtest.h>

#include "testkit/environment.h"

namespace testkit {

// Giving files away and changing to another uid take root's rights, so tests ask this first.
bool can_act_as_other_user() { return ::geteuid() == 0; }

void plant_link(const std::string& target, const std::string& link, uid_t owner) {
    // lchown changes the link itself, where chown would change its target. `owner` serves as the
    // group id too.
    if (::symlink(target.c_str(), link.c_str()) != 0 || ::lchown(link.c_str(), owner, owner) != 0)
        throw std::runtime_error("cannot plant the link " + link);
}

const char* odd_file_name(OddFile kind) {
    switch (kind) {
    case OddFile::Fifo: return "FIFO";
    case OddFile::Folder: return "folder";
    case OddFile::DevZero: return "/dev/zero";
    case OddFile::Dangling: return "dangling link";
    }
    return "?";
}

void make_odd_file(OddFile kind, const std::string& path) {
    bool made = false;
    switch (kind) {
    case OddFile::Fifo: made = ::mkfifo(path.c_str(), 0600) == 0; break;
    case OddFile::Folder: made = ::mkdir(path.c_str(), 0700) == 0; break;
    // /dev/zero never reaches an end, so a reader that sets itself no limit goes on until memory
    // runs out.
    case OddFile::DevZero: made = ::symlink("/dev/zero", path.c_str()) == 0; break;
    // The target is the link's own path with a suffix, a name that is not created here.
    case OddFile::Dangling: made = ::symlink((path + ".nirgends").c_str(), path.c_str()) == 0; break;
    }
    if (!made) throw std::runtime_error(std::string("cannot make a ") + odd_file_name(kind) + " at " + path);
}

HangWatch::HangWatch(std::string what, std::chrono::seconds limit) : what_(std::move(what)) {
    thread_ = std::thread([this, limit] {
        std::unique_lock<std::mutex> lock(mutex_);
        // The predicate covers a destructor that sets stop_ before this thread has begun to wait;
        // its notification alone would be lost.
        if (done_.wait_for(lock, limit, [this] { return stop_; })) return;
        std::fprintf(stderr, "FAIL: %s did not return within %lld s\n", what_.c_str(),
                     static_cast<long long>(limit.count()));
        std::fflush(stderr);
        // A thread stuck in a system call cannot be ended from here, so the whole process goes,
        // with the message already written.
        std::abort();
    });
}

HangWatch::~HangWatch() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    done_.notify_all();
    thread_.join();
}

FifoRelease::FifoRelease(std::string fifo, std::chrono::milliseconds limit) : fifo_(std::move(fifo)) {
    thread_ = std::thread([this, limit] {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            if (done_.wait_for(lock, limit, [this] { return stop_; })) return;
        }
        // A reader waiting in open or read gets its writer and then the end.
        const int fd = ::open(fifo_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        // On a FIFO that nobody has open for reading, the open fails at once with ENXIO. fired_
        // thus tells that a reader was still there when the limit ran out.
        if (fd >= 0) {
            fired_ = true;
            ::close(fd);
        }
    });
}

FifoRelease::~FifoRelease() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    done_.notify_all();
    thread_.join();
}

void read_odd_files(const std::vector<std::string>& names,
                    const std::function<void(const std::string& path, const std::string& name)>& read) {
    for (OddFile kind : kOddFiles) {
        for (const std::string& name : names) {
            const std::string what = std::string(odd_file_name(kind)) + " as " + name;
            SCOPED_TRACE(what);
            TempFolder tmp;
            const std::string path = tmp.file(name);
            make_odd_file(kind, path);
            // Lives longer than the watch, so that fired() can be asked after the read. A reader
            // stuck on the FIFO is let go and fails the expectation below; the watch is for a read
            // that does not return at all.
            FifoRelease release(path);
            {
                HangWatch watch("the read of a " + what);
                read(path, name);
            }
            EXPECT_FALSE(release.fired()) << "the read waited on the FIFO";
        }
    }
}

// rchar and wchar count the bytes passed through read and write calls, including those served from
// the page cache, so they show what the code asked for and not what the disk did.
IoBytes io_bytes() {
    IoBytes io;
    if (FILE* f = std::fopen("/proc/self/io", "r")) {
        char key[32];
        unsigned long long value = 0;
        while (std::fscanf(f, "%31s %llu", key, &value) == 2) {
            if (std::string_view(key) == "rchar:") io.read = value;
            else if (std::string_view(key) == "wchar:") io.written = value;
        }
        std::fclose(f);
    }
    return io;
}

// Runs `work` in a forked child, so the limit does not touch the caller. The result is the child's
// status, 3 when `work` throws, 128 plus the signal number when a signal ends it, and -1 when the
// fork fails or the time runs out. Writing past the limit raises SIGXFSZ, which is 25 on common
// Linux machines and so gives 153.
int run_with_file_size_limit(std::uint64_t bytes, const std::function<int()>& work, int seconds) {
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        rlimit r{bytes, bytes};
        ::setrlimit(RLIMIT_FSIZE, &r);
        int status = 2;
        // No exception may leave the child, or a second copy of the test program would run on.
        // _exit skips the exit handlers and the unwritten buffers copied from the parent.
        try {
            status = work();
        } catch (...) {
            status = 3;
        }
        ::_exit(status);
    }
    int status = 0;
    // One round sleeps 10 ms, so 5 seconds make 500 rounds.
    for (int i = 0; i < seconds * 100; ++i) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            if (WIFEXITED(status)) return WEXITSTATUS(status);
            if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
            return -1;
        }
        ::usleep(10000);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return -1;
}

namespace {
constexpr const char kSecret[] = "nur für mich";

// The private folder `folder` (mode 0700) holding the mode-0600 file
// "geheim" with kSecret.
bool make_private_secret(const std::string& folder) {
    // Fails on a folder left from an earlier run, so its contents are known to be new. `folder`
    // must end in a slash, as the file name is simply appended.
    if (::mkdir(folder.c_str(), 0700) != 0) return false;
    const int fd = ::open((folder + "geheim").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    const bool made = fd >= 0 && ::write(fd, kSecret, sizeof kSecret - 1) == static_cast<ssize_t>(sizeof kSecret - 1);
    if (fd >= 0) ::close(fd);
    return made;
}

std::vector<std::string> intruders_in(const std::string& folder) {
    std::vector<std::string> names = names_in(folder);
    names.erase(std::remove(names.begin(), names.end(), std::string("geheim")), names.end());
    return names;
}

bool secret_whole_in(const std::string& folder) {
    std::string got;
    if (FILE* f = std::fopen((folder + "geheim").c_str(), "rb")) {
        // Larger than the secret, so bytes added at its end make the comparison fail too.
        char buf[64];
        const std::size_t n = std::fread(buf, 1, sizeof buf, f);
        got.assign(buf, n);
        std::fclose(f);
    }
    struct stat st {};
    // The mode counts as well: a chmod that went through a planted link would leave the content as
    // it was.
    return got == kSecret && ::stat((folder + "geheim").c_str(), &st) == 0 && (st.st_mode & 07777) == 0600;
}
}  // namespace

RaceChild::RaceChild() {
    // A shared anonymous mapping stays one and the same page after fork; an ordinary member would
    // be copied, and the parent would never see the child's counts.
    void* shared = ::mmap(nullptr, sizeof(long), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED) throw std::runtime_error("cannot share the racer's counter");
    counter_ = static_cast<long*>(shared);
    *counter_ = 0;
}

RaceChild::~RaceChild() {
    stop();
    ::munmap(counter_, sizeof(long));
}

void RaceChild::start(bool other_user, const std::function<bool()>& exchange) {
    if (child_ > 0) return;
    // Reset before the fork, because the loop below takes a count above 0 as proof that this child
    // has begun.
    __atomic_store_n(counter_, 0, __ATOMIC_RELAXED);
    child_ = ::fork();
    if (child_ < 0) throw std::runtime_error("cannot start the racer");
    if (child_ == 0) {
        if (other_user) {
            const gid_t g = kOtherUser;
            // Groups and gid go before the uid: once the uid is changed, the right to change the
            // others is gone. Setting the real, effective and saved ids together leaves no way
            // back.
            if (::setgroups(1, &g) != 0 || ::setresgid(g, g, g) != 0 || ::setresuid(kOtherUser, kOtherUser, kOtherUser) != 0)
                ::_exit(2);
        }
        // The child never leaves this loop except through _exit or a signal, so it does not return
        // into the test.
        for (;;) {
            if (!exchange()) ::_exit(3);
            __atomic_add_fetch(counter_, 1, __ATOMIC_RELAXED);
        }
    }
    // The road begins only once the racer is known to race: a child not yet
    // scheduled would let a short road run alone.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (count() == 0) {
        int status = 0;
        if (::waitpid(child_, &status, WNOHANG) == child_) {
            // waitpid has reaped the child, so its pid may be given to another process; stop()
            // must not send a signal to it.
            child_ = -1;
            throw std::runtime_error(WIFEXITED(status) && WEXITSTATUS(status) == 2
                                         ? "the racer could not become the other user"
                                         : "the racer ended before its first exchange (status " + std::to_string(status) + ")");
        }
        if (std::chrono::steady_clock::now() > give_up) {
            stop();
            throw std::runtime_error("the racer made no exchange within 120 s");
        }
        ::usleep(1000);
    }
}

void RaceChild::stop() {
    if (child_ <= 0) return;
    ::kill(child_, SIGKILL);
    int status = 0;
    ::waitpid(child_, &status, 0);
    // Makes a second stop() do nothing and lets start() fork again.
    child_ = -1;
}

void RaceChild::start_exchange(bool other_user, const std::string& a, const std::string& b) {
    // RENAME_EXCHANGE swaps the two names in one step, so neither is missing at any moment.
    start(other_user, [a, b] { return ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0; });
}

void RaceChild::stop_exchange(const std::string& a, const std::string& b, bool a_is_link) {
    if (!running()) return;
    stop();
    struct stat st {};
    // The kill may come after an odd number of exchanges. If `a` is not of the kind it has at
    // rest, one more exchange puts both names right.
    if (::lstat(a.c_str(), &st) == 0 && S_ISLNK(st.st_mode) != a_is_link)
        ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
}

RaceRun Race::run(const std::function<void(int i)>& road, const RaceBounds& bounds) {
    start();
    // If `road` throws, stop() below is skipped and the racer runs on until the race object is
    // destroyed.
    RaceRun r = run_race(child_, road, bounds);
    stop();
    return r;
}

long RaceChild::count() const { return __atomic_load_n(counter_, __ATOMIC_RELAXED); }

std::string RaceRun::describe() const {
    return std::to_string(calls) + " calls, " + std::to_string(exchanges) + " exchanges by the racer during them";
}

// Goes on until both bounds are reached: with 100 calls and 50 exchanges asked for, 100 calls that
// met 30 exchanges are not enough, and `road` is called again. The time limit is looked at between
// calls, so it does not interrupt a call that hangs. `road` receives 0, 1, 2 and so on.
RaceRun run_race(const RaceChild& racer, const std::function<void(int i)>& road, const RaceBounds& bounds) {
    RaceRun r;
    const auto give_up = std::chrono::steady_clock::now() + bounds.limit;
    const long before = racer.count();
    for (;;) {
        r.exchanges = racer.count() - before;
        if (r.calls >= bounds.calls && r.exchanges >= bounds.exchanges) {
            r.raced = true;
            break;
        }
        if (std::chrono::steady_clock::now() > give_up || !racer.running()) break;
        road(r.calls++);
    }
    return r;
}

void expect_raced(const std::string& what, const RaceRun& run) {
    // A run in which too little was exchanged fails, since its good result would prove nothing.
    EXPECT_TRUE(run.raced) << what << ": the race did not happen within its bounds (" << run.describe() << ")";
    std::printf("race \"%s\": %s\n", what.c_str(), run.describe().c_str());
    std::fflush(stdout);
    ::testing::Test::RecordProperty("race " + what, run.describe());
}

FolderSwapRace::FolderSwapRace(const std::string& base) {
    std::string b = base;
    if (b.empty() || b.back() != '/') b += '/';
    shared_ = b + "gemeinsam/";
    private_ = b + "privat/";
    other_user_ = can_act_as_other_user();
    const uid_t other = other_user_ ? kOtherUser : ::geteuid();
    // mkdir's mode is cut by the umask, 0777 becoming 0755 under 022, so chmod sets it again. The
    // base gets 0755 to let the other user pass through it.
    bool made = ::chmod(b.c_str(), 0755) == 0 && ::mkdir(shared_.c_str(), 0777) == 0 &&
                ::chmod(shared_.c_str(), 0777) == 0 && ::mkdir((shared_ + "weg").c_str(), 0777) == 0 &&
                ::chmod((shared_ + "weg").c_str(), 0777) == 0 && make_private_secret(private_);
    if (made && other_user_)
        made = ::chown(shared_.c_str(), other, other) == 0 && ::chown((shared_ + "weg").c_str(), other, other) == 0;
    // The same uid's link would be the user's own, rightly followed: without
    // another user the loop exchanges the folder with the user's own link
    // "falle" -> "falle", which leads back to the real folder either way.
    if (made && other_user_) plant_link(private_, shared_ + "falle", other);
    else if (made) made = ::symlink("falle", (shared_ + "falle").c_str()) == 0;
    if (!made) throw std::runtime_error("cannot set up the folder swap in " + b);
}

FolderSwapRace::~FolderSwapRace() { stop(); }

void FolderSwapRace::start() { child_.start_exchange(other_user_, shared_ + "weg", shared_ + "falle"); }

// At rest "weg" is the folder and "falle" the link, hence false: the folder is back under its own
// name once the race is over.
void FolderSwapRace::stop() { child_.stop_exchange(shared_ + "weg", shared_ + "falle", false); }

std::vector<std::string> FolderSwapRace::intruders() const { return intruders_in(private_); }

bool FolderSwapRace::secret_whole() const { return secret_whole_in(private_); }

namespace {

// The racer's own link, made afresh before each rename.
constexpr const char kTrapName[] = ".falle";

// The racer's link to `secret` renamed over the entry `name` of the folder
// `dir` when it is hidden and not the racer's own; whether it was.
bool rename_link_over(int dir, const char* name, const char* secret) {
    if (name[0] != '.' || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0 || std::strcmp(name, kTrapName) == 0)
        return false;
    struct stat st {};
    // An entry that belongs to the racer is a link it has already put there; without this test it
    // would go on replacing its own links.
    if (::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_uid == ::geteuid()) return false;
    // EEXIST means a link left by an attempt whose rename failed, for instance over a folder; it
    // is used now.
    if (::symlinkat(secret, dir, kTrapName) != 0 && errno != EEXIST) return false;
    return ::renameat(dir, kTrapName, dir, name) == 0;
}

// One exchange of the link racer in the folder `dir` (a descriptor it
// inherited, `folder` by name): the first call renames its link over every hidden entry found
// there, each later one over the next hidden entry made there, which the
// kernel reports the moment it is made. Only system calls: the racer is a
// child forked from a process that may have threads.
bool rename_link_over_new_entry(int dir, const char* folder, const char* secret) {
    // Set in the forked child only, so in the parent `watch` stays -1 and each new racer begins
    // with the listing.
    static int watch = -1;
    alignas(inotify_event) static char buffer[1 << 16];
    if (watch < 0) {
        // The watch is set before the folder is listed, so an entry made in between still shows up
        // as an event. The other order could miss it.
        watch = ::inotify_init1(IN_CLOEXEC);
        if (watch < 0 || ::inotify_add_watch(watch, folder, IN_CREATE) < 0)
            return false;
        // The child shares the reading position of `dir` with its parent, and an earlier racer may
        // have left it at the end.
        if (::lseek(dir, 0, SEEK_SET) != 0) return false;
        bool renamed = false;
        for (ssize_t n; (n = ::getdents64(dir, buffer, sizeof buffer)) != 0;) {
            if (n < 0) return false;
            for (ssize_t off = 0; off < n;) {
                const auto* e = reinterpret_cast<const dirent64*>(buffer + off);
                off += e->d_reclen;
                // The call stands before `|| renamed`, so an earlier success does not skip the
                // remaining entries.
                renamed = rename_link_over(dir, e->d_name, secret) || renamed;
            }
        }
        if (renamed) return true;
    }
    for (;;) {
        // Blocks until something is made in the folder. The racer's own new link is reported too,
        // and rename_link_over passes over it by name.
        const ssize_t n = ::read(watch, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bool renamed = false;
        for (ssize_t off = 0; off < n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buffer + off);
            // Events vary in length: the fixed part is followed by `len` bytes holding the name
            // and its padding.
            off += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            if (e->len > 0) renamed = rename_link_over(dir, e->name, secret) || renamed;
        }
        if (renamed) return true;
    }
}

}  // namespace

LinkSwapRace::LinkSwapRace(const std::string& base, const std::string& shared) {
    std::string b = base;
    if (b.empty() || b.back() != '/') b += '/';
    shared_ = b + shared + "/";
    private_ = b + "privat/";
    // With a single uid, rename_link_over would take the saved files for the racer's own and leave
    // them alone.
    if (!can_act_as_other_user()) throw std::runtime_error("the link race needs another user");
    bool made = ::chmod(b.c_str(), 0755) == 0 && (::mkdir(shared_.c_str(), 0777) == 0 || errno == EEXIST) &&
                ::chmod(shared_.c_str(), 0777) == 0 && ::chown(shared_.c_str(), kOtherUser, kOtherUser) == 0 &&
                make_private_secret(private_);
    if (made) {
        // The racer inherits this descriptor through fork; O_CLOEXEC would close it only on exec.
        dir_ = ::open(shared_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        made = dir_ >= 0;
    }
    if (!made) throw std::runtime_error("cannot set up the link race in " + b);
}

LinkSwapRace::~LinkSwapRace() {
    stop();
    if (dir_ >= 0) ::close(dir_);
}

void LinkSwapRace::start() {
    if (child_.running()) return;
    // A hidden file of the user's for the racer's first exchange, so that
    // the race is known to run before the first save.
    const int fd = ::openat(dir_, ".anfang", O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    // The racer turns ".anfang" into a link, which O_NOFOLLOW refuses, so remove_links must have
    // cleared it before the race is started again.
    if (fd < 0) throw std::runtime_error("cannot start the link race in " + shared_);
    ::close(fd);
    const int dir = dir_;
    const std::string folder = shared_, secret = private_ + "geheim";
    child_.start(true, [dir, folder, secret] { return rename_link_over_new_entry(dir, folder.c_str(), secret.c_str()); });
}

void LinkSwapRace::stop() { child_.stop(); }

std::vector<std::string> LinkSwapRace::intruders() const { return intruders_in(private_); }

bool LinkSwapRace::secret_whole() const { return secret_whole_in(private_); }

// May run while the racer is at work: an entry that vanishes between the listing and the calls
// below is just not counted. The owner test leaves alone links that the tested code made itself.
int LinkSwapRace::remove_links() const {
    int n = 0;
    for (const std::string& name : names_in(shared_)) {
        struct stat st {};
        if (::fstatat(dir_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode) &&
            st.st_uid == kOtherUser && ::unlinkat(dir_, name.c_str(), 0) == 0)
            ++n;
    }
    return n;
}

void expect_saves_stay_in_the_folder(LinkSwapRace& race, const std::string& what,
                                     const std::function<bool(int i)>& save, const RaceBounds& bounds) {
    int saved = 0, lost = 0;
    const RaceRun run = race.run(
        [&](int i) {
            // A save may fail during the race without failing the test; it is only counted. What
            // must hold is checked after run() has stopped the racer.
            saved += save(i) ? 1 : 0;
            lost += race.remove_links();
        },
        bounds);
    expect_raced(what, run);
    EXPECT_TRUE(race.secret_whole()) << what << ": the private file was changed";
    EXPECT_EQ(race.intruders(), std::vector<std::string>{}) << what;
    ::testing::Test::RecordProperty(what, std::to_string(saved) + " of " + std::to_string(run.calls) + " saved, " +
                                              std::to_string(lost) + " renamed over at the last moment");
}

// Puts the byte order mark first and widens each character with a zero byte: "A" gives FF FE 41
// 00, or FE FF 00 41 in big-endian order. This is right for ASCII input only.
std::string utf16_text(std::string_view ascii, bool big_endian) {
    std::string out = big_endian ? "\xFE\xFF" : "\xFF\xFE";
    for (char c : ascii) {
        out += big_endian ? '\0' : c;
        out += big_endian ? c : '\0';
    }
    return out;
}

std::string noise_bytes(std::size_t n, unsigned seed) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        // The same seed gives the same bytes, as unsigned overflow simply wraps. The byte is taken
        // from bit 16 up because the low bits of such a generator repeat after few steps.
        seed = seed * 1103515245u + 12345u;
        out += static_cast<char>(seed >> 16);
    }
    // From 8 bytes up a zero byte is sure to be present, which shows code that treats the content
    // as a C string.
    if (n > 7) out[7] = '\0';
    return out;
}

std::vector<std::string> names_in(const std::string& folder, const std::string& prefix) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            if (name == "." || name == "..") continue;
            // rfind from position 0 compares only the start of the name, so this asks whether it
            // begins with `prefix`.
            if (name.rfind(prefix, 0) == 0) names.push_back(name);
        }
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace testkit
