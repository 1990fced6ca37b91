// A file system shared with others, limited or holding odd files: links
// planted by another user, FIFOs, folders and devices where files are
// expected, and a file-size limit - for the tests of every program's readers
// and save roads.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace testkit {

// The other user of these tests ("nobody").
constexpr uid_t kOtherUser = 65534;

// Whether files can be made another user's (the tests run as root).
bool can_act_as_other_user();

// A symbolic link at `link` naming `target`, owned by `owner`.
void plant_link(const std::string& target, const std::string& link, uid_t owner);

// What stands where a reader expects a regular file.
enum class OddFile { Fifo, Folder, DevZero, Dangling };
const char* odd_file_name(OddFile kind);
constexpr OddFile kOddFiles[] = {OddFile::Fifo, OddFile::Folder, OddFile::DevZero, OddFile::Dangling};
// Makes `kind` at `path` (a link to /dev/zero for DevZero).
void make_odd_file(OddFile kind, const std::string& path);

// How long a call that must not block may take before it is taken to hang.
// Far beyond any call that returns, even on a loaded machine or under the
// sanitizers: it decides only a hang, never a speed.
constexpr std::chrono::seconds kHangLimit{60};

// Watches a call that must return: when it is still running after `limit`
// the test program says what hung and aborts, so the test fails rather than
// waits for ever. Nothing happens to a call that returns.
class HangWatch {
public:
    explicit HangWatch(std::string what, std::chrono::seconds limit = kHangLimit);
    ~HangWatch();
    HangWatch(const HangWatch&) = delete;
    HangWatch& operator=(const HangWatch&) = delete;

private:
    std::string what_;
    std::mutex mutex_;
    std::condition_variable done_;
    bool stop_ = false;
    std::thread thread_;
};

// Watches a FIFO while a reader runs: once `limit` has passed it opens the
// FIFO for writing and closes it again, so a reader that waits on it comes
// back (and the test fails on `fired`, not on a hang).
class FifoRelease {
public:
    explicit FifoRelease(std::string fifo, std::chrono::milliseconds limit = kHangLimit);
    ~FifoRelease();
    FifoRelease(const FifoRelease&) = delete;
    FifoRelease& operator=(const FifoRelease&) = delete;
    bool fired() const { return fired_; }

private:
    std::string fifo_;
    std::mutex mutex_;
    std::condition_variable done_;
    bool stop_ = false;
    std::atomic<bool> fired_{false};
    std::thread thread_;
};

// Runs `read` for every kind of odd file at every name of `names`, each in
// a fresh folder, and fails the current test when a read waits on the FIFO
// or does not return (a reader of /dev/zero that reads on).
void read_odd_files(const std::vector<std::string>& names,
                    const std::function<void(const std::string& path, const std::string& name)>& read);

// Bytes this process has read and written through system calls so far
// (/proc/self/io), for reads that must stop where a file's headers say.
struct IoBytes {
    std::uint64_t read = 0, written = 0;
};
IoBytes io_bytes();

// Runs `work` in a child process with the file-size limit `bytes`
// (RLIMIT_FSIZE) and gives its exit status; a child killed by a signal gives
// 128 + the signal, one still running after `seconds` is killed (-1).
int run_with_file_size_limit(std::uint64_t bytes, const std::function<int()>& work, int seconds = 60);

// Another user's process beside a test: `exchange` runs in a child under
// kOtherUser (when `other_user`; else under the test's own uid) again and
// again, each success counted in memory the test shares. The child may only
// make system calls: it was forked from a process that may have threads.
class RaceChild {
public:
    RaceChild();
    ~RaceChild();
    RaceChild(const RaceChild&) = delete;
    RaceChild& operator=(const RaceChild&) = delete;

    // Returns once the child has made its first exchange; throws, naming
    // why, when it cannot start or ends first.
    void start(bool other_user, const std::function<bool()>& exchange);
    // The same with the exchange of the names `a` and `b` (renameat2's
    // RENAME_EXCHANGE) as the child's step.
    void start_exchange(bool other_user, const std::string& a, const std::string& b);
    // Ends the child; after it, `a` (of start_exchange) is a link again when
    // `a_is_link`, otherwise none.
    void stop_exchange(const std::string& a, const std::string& b, bool a_is_link);
    void stop();
    bool running() const { return child_ > 0; }
    long count() const;  // exchanges made so far

private:
    pid_t child_ = -1;
    long* counter_ = nullptr;
};

// How long a road runs against its racer: at least `calls` calls, and on
// until the racer has made `exchanges` exchanges while the road ran. `limit`
// only bounds a race that cannot reach them (then it did not race).
struct RaceBounds {
    int calls = 200;
    long exchanges = 50;
    std::chrono::seconds limit{180};
};

// What one road saw of its racer.
struct RaceRun {
    int calls = 0;
    long exchanges = 0;  // made by the racer while the road ran
    bool raced = false;  // both bounds were reached
    std::string describe() const;
};

// Runs `road(i)` for i = 0, 1, ... against the running `racer` within `bounds`.
RaceRun run_race(const RaceChild& racer, const std::function<void(int i)>& road, const RaceBounds& bounds = {});

// Fails the current test when `run` did not race, and says how many
// exchanges the road `what` saw (on the output and as a test property).
void expect_raced(const std::string& what, const RaceRun& run);

// A racer beside a road: start() returns once it has made its first
// exchange, stop() ends it and puts back what it exchanged.
class Race {
public:
    virtual ~Race() = default;
    virtual void start() = 0;
    virtual void stop() = 0;
    // Starts the racer, runs `road` against it within `bounds`, stops it.
    RaceRun run(const std::function<void(int i)>& road, const RaceBounds& bounds = {});
    long swaps() const { return child_.count(); }  // exchanges made so far

protected:
    RaceChild child_;
};

// A race on a save's way: in `base` (which it opens to everyone) a folder
// "gemeinsam" that everyone may write, holding the folder "weg" that the
// saves go through and another user's link "falle" to the private folder
// "privat" of the test's user (mode 0700, holding the mode-0600 file
// "geheim"). While running, a child process under kOtherUser (where the test
// can get one; else under the test's own uid, "falle" then being the user's
// own link back to the real folder) exchanges "weg" and "falle" in a tight
// loop.
class FolderSwapRace : public Race {
public:
    explicit FolderSwapRace(const std::string& base);
    ~FolderSwapRace();
    FolderSwapRace(const FolderSwapRace&) = delete;
    FolderSwapRace& operator=(const FolderSwapRace&) = delete;

    bool other_user() const { return other_user_; }
    std::string way() const { return shared_ + "weg/"; }  // where the saves go, ends with '/'
    const std::string& private_folder() const { return private_; }
    // What stands in the private folder besides "geheim", and whether
    // "geheim" is still whole.
    std::vector<std::string> intruders() const;
    bool secret_whole() const;
    void start() override;
    void stop() override;  // ends the loop with "weg" the real folder again

private:
    std::string shared_, private_;
    bool other_user_ = false;
};

// A race on a save's temporary files: in `base` (which it opens to
// everyone) the folder `shared` (made if missing), which kOtherUser owns
// and everyone may write, where the saves go, and the private folder
// "privat" of the test's user (mode 0700, holding the mode-0600 file
// "geheim"). While running, a child process under kOtherUser lists `shared`
// again and again and renames a fresh link of its own to "privat/geheim"
// over every hidden entry there that is not its own (every temporary name of
// a save starts with "."); each such rename is one exchange. Needs another
// user (can_act_as_other_user); throws otherwise.
class LinkSwapRace : public Race {
public:
    explicit LinkSwapRace(const std::string& base, const std::string& shared = "gemeinsam");
    ~LinkSwapRace();
    LinkSwapRace(const LinkSwapRace&) = delete;
    LinkSwapRace& operator=(const LinkSwapRace&) = delete;

    const std::string& shared() const { return shared_; }  // ends with '/'
    const std::string& private_folder() const { return private_; }
    // What stands in the private folder besides "geheim", and whether
    // "geheim" still has its content and mode.
    std::vector<std::string> intruders() const;
    bool secret_whole() const;
    // Removes the racer's links that stand in the shared folder (renamed
    // over a file by a save at the last moment, which then failed), so that
    // the next save of the same name goes on; how many there were.
    int remove_links() const;
    void start() override;
    void stop() override;

private:
    std::string shared_, private_;
    int dir_ = -1;
};

// Runs the save road `what` (`save(i)` true when it reports success)
// against `race` within `bounds` (500 saves, 50 links renamed over their
// temporary files by default), removing the racer's links after each save;
// fails the current test when it did not race, when the private file lost
// its content or mode, or when anything landed beside it.
void expect_saves_stay_in_the_folder(LinkSwapRace& race, const std::string& what,
                                     const std::function<bool(int i)>& save, const RaceBounds& bounds = {500, 50});

// `ascii` as UTF-16 in the given byte order, after its byte-order mark.
std::string utf16_text(std::string_view ascii, bool big_endian);
// `n` bytes of noise from `seed`, one of them NUL: text in no encoding.
std::string noise_bytes(std::size_t n, unsigned seed);

// The names in `folder` that start with `prefix` (hidden files included).
std::vector<std::string> names_in(const std::string& folder, const std::string& prefix = {});

}  // namespace testkit
