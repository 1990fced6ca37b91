// A race on a reader's source: a picture (catalogue, settings file) in a
// folder shared with another user is exchanged, while a road reads it, with
// that user's link to a private file of the test's user.
#pragma once

#include <functional>
#include <string>

#include "testkit/hostile_files.h"

namespace testkit {

// How a road's source is reached from the shared folder: through a link at
// the file or at its folder, planted by the other user or by the user.
struct LinkCase {
    bool folder;  // "weg" -> the private folder, read as "weg/<name>"
    bool theirs;  // the link belongs to kOtherUser
    std::string describe() const;
};
constexpr LinkCase kLinkCases[] = {{false, true}, {false, false}, {true, true}, {true, false}};

// In `base` (opened to everyone) a folder "gemeinsam" that everyone may
// write, owned by kOtherUser when `other_owner`, and the private folder
// "privat" of the test's user (mode 0700).
class SharedFolders {
public:
    explicit SharedFolders(const std::string& base, bool other_owner = true);
    const std::string& shared() const { return shared_; }    // ends with '/'
    const std::string& secrets() const { return private_; }  // ends with '/'
    // Writes the private file `name` (mode 0600).
    void write_secret(const std::string& name, const std::string& bytes) const;
    // Plants the link of `c` to the private file `name`; the path that
    // reaches the file through it. unplant() removes it.
    std::string plant(const std::string& name, const LinkCase& c);
    void unplant();

private:
    std::string shared_, private_, link_;
};

// In `base` (opened to everyone) a folder "gemeinsam" that everyone may
// write, owned by kOtherUser where the test can get one, holding the file
// `name` with `shared_bytes` (mode 0644) and that user's link "falle" to the
// file "geheim" with `private_bytes` in the private folder "privat" of the
// test's user (mode 0700, the file 0600). While running, a child process
// under kOtherUser exchanges `name` and "falle" in a tight loop. Without
// another user the link is the user's own "falle" -> "falle", which names
// the shared file again whichever way round the two stand.
class SourceSwapRace : public Race {
public:
    SourceSwapRace(const std::string& base, const std::string& name, const std::string& shared_bytes,
                   const std::string& private_bytes);
    ~SourceSwapRace();
    SourceSwapRace(const SourceSwapRace&) = delete;
    SourceSwapRace& operator=(const SourceSwapRace&) = delete;

    bool other_user() const { return other_user_; }
    const std::string& shared_folder() const { return shared_; }  // ends with '/'
    std::string source() const { return shared_ + name_; }        // what the roads read
    std::string secret() const { return private_ + "geheim"; }
    void start() override;
    void stop() override;  // the shared file stands at its name again

private:
    SharedFolders folders_;
    std::string shared_, private_, name_;
    bool other_user_ = false;
};

}  // namespace testkit
