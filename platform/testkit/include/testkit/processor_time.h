// Wall and processor time of work, in this process and in child programs,
// for benchmarks that set the project's side against a peer program: on a
// shared machine the processor time is the figure that holds.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace testkit {

struct Spent {
    double wall = 0, cpu = 0;  // seconds
    Spent& operator+=(const Spent& o) {
        wall += o.wall;
        cpu += o.cpu;
        return *this;
    }
};

// The median of `v` (0 when empty).
inline double median(std::vector<double> v) {
    if (v.empty()) return 0;
    const auto middle = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
    std::nth_element(v.begin(), middle, v.end());
    return *middle;
}

// The user and system time of a resource usage, in seconds.
inline double rusage_seconds(const rusage& u) {
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// User and system time of this process and of its children waited for.
inline double processor_seconds() {
    rusage self{}, children{};
    getrusage(RUSAGE_SELF, &self);
    getrusage(RUSAGE_CHILDREN, &children);
    return rusage_seconds(self) + rusage_seconds(children);
}

// What `work` takes.
template <class Work>
Spent spent(Work&& work) {
    const auto t0 = std::chrono::steady_clock::now();
    const double c0 = processor_seconds();
    work();
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), processor_seconds() - c0};
}

struct ChildRun {
    Spent spent;      // the child's processor time, from wait4
    int status = -1;  // exit status, 128 + signal, or -1 when it did not start
};

// Runs `args` (the program looked up in PATH) with `env` ("NAME=value")
// added, on the processors this process may use, and waits for it.
inline ChildRun run_child(std::vector<std::string> args, const std::vector<std::string>& env = {}) {
    ChildRun r;
    if (args.empty()) return r;
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> extra = env;
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0) return r;
    if (pid == 0) {
        for (std::string& e : extra) putenv(e.data());
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage use{};
    if (wait4(pid, &status, 0, &use) != pid) return r;
    r.spent.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    r.spent.cpu = rusage_seconds(use);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

}  // namespace testkit
