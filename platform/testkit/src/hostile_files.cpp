#include "testkit/hostile_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <stdexcept>

#include <gtest/gtest.h>

#include "testkit/environment.h"

namespace testkit {

bool can_act_as_other_user() { return ::geteuid() == 0; }

void plant_link(const std::string& target, const std::string& link, uid_t owner) {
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
    case OddFile::DevZero: made = ::symlink("/dev/zero", path.c_str()) == 0; break;
    case OddFile::Dangling: made = ::symlink((path + ".nirgends").c_str(), path.c_str()) == 0; break;
    }
    if (!made) throw std::runtime_error(std::string("cannot make a ") + odd_file_name(kind) + " at " + path);
}

FifoRelease::FifoRelease(std::string fifo, std::chrono::milliseconds limit) : fifo_(std::move(fifo)) {
    thread_ = std::thread([this, limit] {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!stop_ && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (stop_) return;
        // A reader waiting in open or read gets its writer and then the end.
        const int fd = ::open(fifo_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            fired_ = true;
            ::close(fd);
        }
    });
}

FifoRelease::~FifoRelease() {
    stop_ = true;
    thread_.join();
}

void read_odd_files(const std::vector<std::string>& names,
                    const std::function<void(const std::string& path, const std::string& name)>& read,
                    std::chrono::milliseconds limit) {
    for (OddFile kind : kOddFiles) {
        for (const std::string& name : names) {
            SCOPED_TRACE(std::string(odd_file_name(kind)) + " as " + name);
            TempFolder tmp;
            const std::string path = tmp.file(name);
            make_odd_file(kind, path);
            FifoRelease release(path, limit);
            const auto begin = std::chrono::steady_clock::now();
            read(path, name);
            EXPECT_LT(std::chrono::steady_clock::now() - begin, limit);
            EXPECT_FALSE(release.fired());
        }
    }
}

int run_with_file_size_limit(std::uint64_t bytes, const std::function<int()>& work, int seconds) {
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        rlimit r{bytes, bytes};
        ::setrlimit(RLIMIT_FSIZE, &r);
        int status = 2;
        try {
            status = work();
        } catch (...) {
            status = 3;
        }
        ::_exit(status);
    }
    int status = 0;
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

std::vector<std::string> names_in(const std::string& folder, const std::string& prefix) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            if (name == "." || name == "..") continue;
            if (name.rfind(prefix, 0) == 0) names.push_back(name);
        }
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace testkit
