// Saves killed by SIGKILL while they run, and what they leave behind; a
// folder on a file system that has no unnamed files.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "testkit/environment.h"

namespace testkit {

// A folder on a file system that refuses unnamed files (open with
// O_TMPFILE): a FUSE mount (bindfs) of a folder of its own, for the scope.
// Needs root, /dev/fuse and bindfs; otherwise, or when the mount does not
// come up or takes unnamed files after all, available() is false and why()
// says why.
class NoUnnamedFilesFolder {
public:
    NoUnnamedFilesFolder();
    ~NoUnnamedFilesFolder();
    NoUnnamedFilesFolder(const NoUnnamedFilesFolder&) = delete;
    NoUnnamedFilesFolder& operator=(const NoUnnamedFilesFolder&) = delete;

    bool available() const { return why_.empty(); }
    const std::string& why() const { return why_; }
    const std::string& path() const { return path_; }  // ends with '/'

private:
    TempFolder backing_, mount_;
    std::string path_, why_;
    pid_t fuse_ = -1;
};

// A FUSE file system shows a removed file that is still open under a
// hidden name (".fuse_hidden...") until it has been closed, and removes it
// soon after: waits (for a minute at most) until `folder` holds none;
// false when one is still there.
bool wait_for_fuse_hidden_files(const std::string& folder);

// A save road for kill runs. `save(i)` saves version i % 2 of the file
// `target` (the same bytes each time for the same version); it runs in
// child processes. Its temporary files go to `folders` (the target's first);
// once a later save has ended, each holds exactly the names given with it.
struct KillRoad {
    std::string what;
    std::string target;
    struct Folder {
        std::string path;  // ends with '/'
        std::vector<std::string> names;
    };
    std::vector<Folder> folders;
    std::function<bool(int i)> save;
    // At most as many bytes as the largest temporary file of one save
    // reaches (0: the size of the smaller version): each kill waits for one
    // to reach a random size up to this.
    long long bytes = 0;
    // What a version is, read from the file at a path (default: its bytes;
    // for a file that carries the time of its writing, what it shows).
    std::function<std::string(const std::string& path)> read = {};
};

// What one road's kills saw.
struct KillFigures {
    int kills = 0;            // each inside a save: a temporary file of it open
    int before_full = 0;      // of these, with its temporary file still short of `bytes`
    int named_at_kill = 0;    // with a named temporary file in a folder at that moment
    int leftovers = 0;        // kills after which a file was left until the later save
    std::string describe() const;
};

// Saves version 0 and 1 once each (in processes of their own, as every save
// of the road), then `kills` times: starts a child
// that saves again and again, waits until one of its temporary files has
// reached a random size (the full one in a quarter of the kills), stops it,
// makes sure it still holds that file open (else lets it go on), and kills
// it with SIGKILL; then checks that `target` is version 0 or 1 whole, what
// the kill left (with `unnamed`: nothing but a temporary file that had a
// name at the moment of the kill), runs one save in a process of its own
// that must succeed, and checks that each folder holds exactly its names.
// Fails the current test where any of these does not hold.
KillFigures expect_killed_saves_leave_nothing(const KillRoad& road, int kills, bool unnamed);

// The same for each of `roads`, `kills` times each, stopping at the first
// road that fails. `always_named`: every temporary file of these roads is a
// replacement's, named from the start without unnamed files, so there each
// kill must leave one until the later save.
void expect_roads_leave_nothing(const std::vector<KillRoad>& roads, int kills, bool unnamed, bool always_named);
// The same below a folder of the test's own and again below a
// NoUnnamedFilesFolder where one can be had (else the test records why
// not), `roads(base)` giving the roads that save below `base`.
void expect_roads_leave_nothing_everywhere(const std::function<std::vector<KillRoad>(const std::string& base)>& roads,
                                           int kills, bool always_named);

}  // namespace testkit
