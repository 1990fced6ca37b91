/*
 * Scoped replacements for what the program learns from its surroundings: screen, random numbers,
 * folders, mounts, file times, drives and memory allocation. The service classes install
 * themselves in the constructor and put the previous service back in the destructor, and the
 * folder scopes do likewise with paths, so nested ones must end in reverse order. The services
 * answer under a mutex, which lets a test change the answers while another thread asks. TempFolder
 * instead owns a real folder on disk and deletes it at the end.
 */
#include "testkit/environment.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "testkit/deep_paths.h"
#include "win32/profile.h"
#include "win32/registry.h"

namespace testkit {

// ---- FixedScreen ----
FixedScreen::FixedScreen(int width, int height, int depth, int avail_width, int avail_height) {
    info_.width = width;
    info_.height = height;
    info_.depth = depth;
    // A negative value means the whole screen is available: 800 x 600 with -1 and 570 gives 800 x
    // 570.
    info_.avail_width = avail_width < 0 ? width : avail_width;
    info_.avail_height = avail_height < 0 ? height : avail_height;
    // Last, because from here on other threads may ask screen(), and info_ must be complete by
    // then.
    previous_ = win32::set_screen_service(this);
}
FixedScreen::~FixedScreen() { win32::set_screen_service(previous_); }
void FixedScreen::set(const win32::ScreenInfo& info) {
    std::lock_guard lock(mutex_);
    info_ = info;
}
win32::ScreenInfo FixedScreen::screen() {
    std::lock_guard lock(mutex_);
    return info_;
}

// ---- SeededRandom ----
SeededRandom::SeededRandom(std::uint32_t seed) : state_(seed) { previous_ = win32::set_random_service(this); }
SeededRandom::~SeededRandom() { win32::set_random_service(previous_); }
void SeededRandom::seed(std::uint32_t seed) {
    std::lock_guard lock(mutex_);
    state_ = seed;
}
int SeededRandom::next() {
    std::lock_guard lock(mutex_);
    // The step of the Microsoft C runtime's rand, so a seed gives the series known from there:
    // seed 1 makes the state 2745024, and shifted right by 16 bits that is 41.
    state_ = state_ * 214013u + 2531011u;
    return static_cast<int>((state_ >> 16) & 0x7FFF);
}

// ---- TempFolder ----
TempFolder::TempFolder() {
    std::string tmpl = win32::temp_folder() + "testkit-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so it needs a writable buffer with its own
    // closing zero.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data())) throw std::runtime_error("cannot make a temporary folder in " + win32::temp_folder());
    path_ = std::string(buf.data()) + "/";
}

// Part by part: a tree deeper than one path can name goes as well.
TempFolder::~TempFolder() { remove_tree(path_); }

std::string TempFolder::write(std::string_view name, std::string_view bytes) const {
    std::string p = file(name);
    // Makes each folder between path_ and the file: "a/b/c.txt" makes "a" and then "a/b". mkdir's
    // result is not looked at, since the folder may be there from an earlier write.
    for (std::size_t i = path_.size(); i < p.size(); ++i)
        if (p[i] == '/') ::mkdir(p.substr(0, i).c_str(), 0700);
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return p;
}

// A missing file reads as an empty string; exists tells the two apart.
std::string TempFolder::read(std::string_view name) const {
    std::ifstream f(file(name), std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

bool TempFolder::exists(std::string_view name) const {
    struct stat st {};
    // lstat does not follow links, so a dangling link counts as existing.
    return ::lstat(file(name).c_str(), &st) == 0;
}

// ---- folders ----
ConfigFolderScope::ConfigFolderScope(const std::string& folder) {
    // Both old folders are read before either is changed, for the destructor to go back to.
    old_profile_ = win32::profile_folder();
    old_registry_ = win32::registry::root();
    win32::set_profile_folder(folder);
    win32::registry::set_root(folder);
}
ConfigFolderScope::~ConfigFolderScope() {
    // The redirection is cleared first and the result compared with the old folder. Without an
    // outer scope the two agree and nothing is set again, so the default is not pinned as an
    // override.
    win32::set_profile_folder({});
    win32::registry::set_root({});
    // Restore an outer scope's redirection, if there was one.
    if (win32::profile_folder() != old_profile_) win32::set_profile_folder(old_profile_);
    if (win32::registry::root() != old_registry_) win32::registry::set_root(old_registry_);
}

namespace {
std::string folder_of(FolderScope::Which which) {
    switch (which) {
    case FolderScope::Program: return win32::program_folder();
    case FolderScope::Start: return win32::start_folder();
    default: return win32::temp_folder();
    }
}
void set_folder(FolderScope::Which which, const std::string& folder) {
    switch (which) {
    case FolderScope::Program: win32::set_program_folder(folder); break;
    case FolderScope::Start: win32::set_start_folder(folder); break;
    case FolderScope::Temp: win32::set_temp_folder(folder); break;
    }
}
}  // namespace

// old_ is read in the initialiser list, before the body sets the new folder; the other way round
// it would save the override itself.
FolderScope::FolderScope(Which which, const std::string& folder) : which_(which), old_(folder_of(which)) {
    set_folder(which_, folder);
}
FolderScope::~FolderScope() {
    set_folder(which_, {});
    // Restore an outer scope's override, if there was one.
    if (folder_of(which_) != old_) set_folder(which_, old_);
}

// ---- FakeDrives ----
FakeMounts::FakeMounts(std::string mountinfo) : mountinfo_(std::move(mountinfo)) {
    previous_ = win32::set_mount_service(this);
}
FakeMounts::~FakeMounts() { win32::set_mount_service(previous_); }
void FakeMounts::set_mountinfo(std::string text) {
    std::lock_guard lock(mutex_);
    mountinfo_ = std::move(text);
}
void FakeMounts::set_label(const std::string& source, const std::string& label) {
    std::lock_guard lock(mutex_);
    labels_[source] = label;
}
void FakeMounts::set_removable(const std::string& device) {
    std::lock_guard lock(mutex_);
    removable_[device] = true;
}
std::string FakeMounts::mountinfo() {
    std::lock_guard lock(mutex_);
    return mountinfo_;
}
// A source without a label set gives an empty one, and a device not named to set_removable counts
// as fixed.
std::string FakeMounts::label(const std::string& source) {
    std::lock_guard lock(mutex_);
    auto it = labels_.find(source);
    return it == labels_.end() ? std::string() : it->second;
}
bool FakeMounts::removable(const std::string& device) {
    std::lock_guard lock(mutex_);
    return removable_.count(device) != 0;
}

FakeFileTimes::FakeFileTimes() { previous_ = win32::set_file_time_service(this); }
FakeFileTimes::~FakeFileTimes() { win32::set_file_time_service(previous_); }
void FakeFileTimes::set(const std::string& path, const win32::FileTimes& times) {
    std::lock_guard lock(mutex_);
    times_[path] = times;
}
// Times set by the test win, but only for exactly the same path text; any other path gets its real
// times from the system. The mutex is released before that call.
bool FakeFileTimes::times(const std::string& path, win32::FileTimes* out) {
    {
        std::lock_guard lock(mutex_);
        auto it = times_.find(path);
        if (it != times_.end()) {
            *out = it->second;
            return true;
        }
    }
    return win32::system_file_times(path, out);
}

FakeDrives::FakeDrives() { previous_ = win32::set_drive_service(this); }
FakeDrives::~FakeDrives() { win32::set_drive_service(previous_); }
void FakeDrives::set(const std::string& prefix, UINT type, const std::string& label) {
    std::lock_guard lock(mutex_);
    drives_[prefix] = Drive{type, label};
}
// The longest matching prefix wins: with "/mnt/" and "/mnt/cd/" set, "/mnt/cd/x" gets the second.
// The comparison is plain text, so a prefix "/mnt/cd" also covers "/mnt/cdrom". Callers hold
// mutex_ for as long as they use the pointer, which leads into drives_.
const FakeDrives::Drive* FakeDrives::lookup(const std::string& path) {
    const Drive* best = nullptr;
    std::size_t best_len = 0;
    for (const auto& [prefix, drive] : drives_)
        if (path.compare(0, prefix.size(), prefix) == 0 && (!best || prefix.size() >= best_len)) {
            best = &drive;
            best_len = prefix.size();
        }
    return best;
}
UINT FakeDrives::drive_type(const std::string& path) {
    std::lock_guard lock(mutex_);
    const Drive* d = lookup(path);
    return d ? d->type : DRIVE_FIXED;
}
std::string FakeDrives::volume_name(const std::string& path) {
    std::lock_guard lock(mutex_);
    const Drive* d = lookup(path);
    return d ? d->label : std::string();
}

// ---- AllocFaults ----
AllocFaults::AllocFaults(const win32::AllocFaultPlan& plan) { win32::set_alloc_fault_plan(plan); }
AllocFaults AllocFaults::fail_nth(std::uint64_t nth, std::uint64_t count) {
    win32::AllocFaultPlan p;
    p.nth = nth;
    p.count = count;
    return AllocFaults(p);
}
AllocFaults AllocFaults::fail_above(std::size_t bytes) {
    win32::AllocFaultPlan p;
    p.above = bytes;
    return AllocFaults(p);
}
// The source gives up the clearing; otherwise its destructor would end the plan while the new
// object still stands for it.
AllocFaults::AllocFaults(AllocFaults&& other) noexcept { other.active_ = false; }
AllocFaults::~AllocFaults() {
    if (active_) win32::clear_alloc_faults();
}

// Links are followed. 0 also stands for a file that cannot be examined.
unsigned file_mode(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0u;
}

unsigned new_file_mode() {
    // The mask can only be read by setting it, so it is put back at once; it belongs to the whole
    // process, and files made by another thread in between get 022. A mask of 027 gives 0640.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return 0666u & ~mask;
}

}  // namespace testkit
