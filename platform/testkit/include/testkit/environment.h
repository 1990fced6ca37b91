// Fixed screen metrics, seeded random numbers, temporary folders, redirected
// folders and allocation faults - each an installer that restores the real
// service (or the previous installer) when it goes out of scope.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "win32/files.h"
#include "win32/filetime.h"
#include "win32/memory.h"
#include "win32/services.h"

namespace testkit {

class FixedScreen final : public win32::ScreenService {
public:
    // The available area is the whole screen unless given.
    FixedScreen(int width = 800, int height = 600, int depth = 32, int avail_width = -1, int avail_height = -1);
    ~FixedScreen() override;
    FixedScreen(const FixedScreen&) = delete;
    FixedScreen& operator=(const FixedScreen&) = delete;
    void set(const win32::ScreenInfo& info);
    win32::ScreenInfo screen() override;

private:
    std::mutex mutex_;
    win32::ScreenInfo info_;
    win32::ScreenService* previous_ = nullptr;
};

// The same 15-bit generator as the layer's, private to the test and started
// from `seed`, so results do not depend on what ran before.
class SeededRandom final : public win32::RandomService {
public:
    explicit SeededRandom(std::uint32_t seed = 1);
    ~SeededRandom() override;
    SeededRandom(const SeededRandom&) = delete;
    SeededRandom& operator=(const SeededRandom&) = delete;
    void seed(std::uint32_t seed) override;
    int next() override;

private:
    std::mutex mutex_;
    std::uint32_t state_;
    win32::RandomService* previous_ = nullptr;
};

// The permission bits of a file (0 when it is missing), and those a file
// newly made in this process gets (0666 less the umask).
unsigned file_mode(const std::string& path);
unsigned new_file_mode();

// A fresh, uniquely named folder in the temporary folder, removed with all
// its contents at scope end.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& path() const { return path_; }  // ends with '/'
    std::string file(std::string_view name) const { return path_ + std::string(name); }
    // Writes a file (creating sub-folders), returns its path.
    std::string write(std::string_view name, std::string_view bytes) const;
    std::string read(std::string_view name) const;  // empty when missing
    bool exists(std::string_view name) const;

private:
    std::string path_;
};

// Points the profile folder (plain INI names, "win.ini") and the registry
// root at `folder` for the scope.
class ConfigFolderScope {
public:
    explicit ConfigFolderScope(const std::string& folder);
    ~ConfigFolderScope();
    ConfigFolderScope(const ConfigFolderScope&) = delete;
    ConfigFolderScope& operator=(const ConfigFolderScope&) = delete;

private:
    std::string old_profile_, old_registry_;
};

// Overrides program, start or temp folder for the scope.
class FolderScope {
public:
    enum Which { Program, Start, Temp };
    FolderScope(Which which, const std::string& folder);
    ~FolderScope();
    FolderScope(const FolderScope&) = delete;
    FolderScope& operator=(const FolderScope&) = delete;

private:
    Which which_;
    std::string old_;
};

// Drive types and volume labels by path prefix (the longest prefix wins);
// unlisted paths are DRIVE_FIXED without a label.
class FakeDrives final : public win32::DriveService {
public:
    FakeDrives();
    ~FakeDrives() override;
    FakeDrives(const FakeDrives&) = delete;
    FakeDrives& operator=(const FakeDrives&) = delete;
    void set(const std::string& prefix, UINT type, const std::string& label = {});
    UINT drive_type(const std::string& path) override;
    std::string volume_name(const std::string& path) override;

private:
    struct Drive {
        UINT type;
        std::string label;
    };
    const Drive* lookup(const std::string& path);
    std::mutex mutex_;
    std::map<std::string, Drive> drives_;
    win32::DriveService* previous_ = nullptr;
};

// A mount table of the test's own: the mountinfo text, device labels (by
// source) and removable devices ("major:minor").
class FakeMounts final : public win32::MountService {
public:
    explicit FakeMounts(std::string mountinfo = {});
    ~FakeMounts() override;
    FakeMounts(const FakeMounts&) = delete;
    FakeMounts& operator=(const FakeMounts&) = delete;
    void set_mountinfo(std::string text);
    void set_label(const std::string& source, const std::string& label);
    void set_removable(const std::string& device);
    std::string mountinfo() override;
    std::string label(const std::string& source) override;
    bool removable(const std::string& device) override;

private:
    std::mutex mutex_;
    std::string mountinfo_;
    std::map<std::string, std::string> labels_;
    std::map<std::string, bool> removable_;
    win32::MountService* previous_ = nullptr;
};

// File times by absolute path (an open file is known by its resolved path);
// unlisted files keep their real times.
class FakeFileTimes final : public win32::FileTimeService {
public:
    FakeFileTimes();
    ~FakeFileTimes() override;
    FakeFileTimes(const FakeFileTimes&) = delete;
    FakeFileTimes& operator=(const FakeFileTimes&) = delete;
    void set(const std::string& path, const win32::FileTimes& times);
    bool times(const std::string& path, win32::FileTimes* out) override;

private:
    std::mutex mutex_;
    std::map<std::string, win32::FileTimes> times_;
    win32::FileTimeService* previous_ = nullptr;
};

// Installs an allocation fault plan for the scope (see win32/memory.h).
class AllocFaults {
public:
    explicit AllocFaults(const win32::AllocFaultPlan& plan);
    static AllocFaults fail_nth(std::uint64_t nth, std::uint64_t count = 1);
    static AllocFaults fail_above(std::size_t bytes);
    ~AllocFaults();
    AllocFaults(AllocFaults&&) noexcept;
    AllocFaults(const AllocFaults&) = delete;
    AllocFaults& operator=(const AllocFaults&) = delete;

private:
    bool active_ = true;
};

}  // namespace testkit
