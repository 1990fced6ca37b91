/*
 * Builds a folder open to everyone beside a private one, and puts links in the open folder that
 * lead to files in the private one. SharedFolders makes the two folders and keeps at most one
 * planted link at a time. SourceSwapRace adds a plain file and a link named "falle", and has
 * child_ exchange the two names between start() and stop(); its destructor stops the exchange too.
 * A set-up step that fails throws.
 */
#include "testkit/source_race.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

namespace testkit {
namespace {

bool write_file(const std::string& path, const std::string& bytes, mode_t mode) {
    // O_EXCL makes this fail when the name exists already, even as a link, so nothing is
    // overwritten or followed.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) return false;
    const bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    // close() comes first so that the descriptor is released after a short write too. The chmod()
    // is needed because the umask can take bits away from the mode given to open().
    return ::close(fd) == 0 && ok && ::chmod(path.c_str(), mode) == 0;
}

std::string with_slash(const std::string& base) { return base.empty() || base.back() != '/' ? base + "/" : base; }

}  // namespace

std::string LinkCase::describe() const {
    return std::string(theirs ? "another user's link" : "the user's own link") + (folder ? " to its folder" : "");
}

SharedFolders::SharedFolders(const std::string& base, bool other_owner)
    : shared_(with_slash(base) + "gemeinsam/"), private_(with_slash(base) + "privat/") {
    // mkdir() fails on an existing folder, so the base must not hold either one yet. The umask
    // would narrow 0777, hence the chmod() after it.
    const bool made = ::chmod(with_slash(base).c_str(), 0755) == 0 && ::mkdir(shared_.c_str(), 0777) == 0 &&
                      ::chmod(shared_.c_str(), 0777) == 0 && ::mkdir(private_.c_str(), 0700) == 0 &&
                      (!other_owner || ::chown(shared_.c_str(), kOtherUser, kOtherUser) == 0);
    if (!made) throw std::runtime_error("cannot make the shared folders in " + base);
}

void SharedFolders::write_secret(const std::string& name, const std::string& bytes) const {
    if (!write_file(private_ + name, bytes, 0600)) throw std::runtime_error("cannot write " + private_ + name);
}

std::string SharedFolders::plant(const std::string& name, const LinkCase& c) {
    unplant();
    // For a folder link the path returned leads through the link: the name "a" gives "weg/a" in
    // the shared folder, otherwise just "a", which is the link itself.
    link_ = c.folder ? shared_ + "weg" : shared_ + name;
    plant_link(c.folder ? private_ : private_ + name, link_, c.theirs ? kOtherUser : ::geteuid());
    return c.folder ? link_ + "/" + name : link_;
}

void SharedFolders::unplant() {
    if (!link_.empty()) ::unlink(link_.c_str());
    link_.clear();
}

SourceSwapRace::SourceSwapRace(const std::string& base, const std::string& name, const std::string& shared_bytes,
                               const std::string& private_bytes)
    : folders_(base, can_act_as_other_user()),
      shared_(folders_.shared()),
      private_(folders_.secrets()),
      name_(name),
      other_user_(can_act_as_other_user()) {
    folders_.write_secret("geheim", private_bytes);
    bool made = write_file(shared_ + name_, shared_bytes, 0644);
    // Without a second user the link points to its own name, so it cannot be resolved and opening
    // it fails.
    if (made && other_user_) plant_link(private_ + "geheim", shared_ + "falle", kOtherUser);
    else if (made) made = ::symlink("falle", (shared_ + "falle").c_str()) == 0;
    if (!made) throw std::runtime_error("cannot set up the source swap in " + base);
}

SourceSwapRace::~SourceSwapRace() { stop(); }

void SourceSwapRace::start() { child_.start_exchange(other_user_, shared_ + name_, shared_ + "falle"); }

void SourceSwapRace::stop() { child_.stop_exchange(shared_ + name_, shared_ + "falle", false); }

}  // namespace testkit
