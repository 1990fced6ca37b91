// The running-copy channel: a lock file and a local socket in the user's own
// runtime folder (win32::runtime_folder). Holding the lock means "a running
// copy exists"; a socket left by a dead copy does not count (its lock is
// gone), nor does anything another user owns.
#pragma once

#include <functional>
#include <memory>

#include "vcl/classes.h"

namespace vcl {

class TSingleInstance {
public:
    // `name` names the channel (tests give their own).
    explicit TSingleInstance(const String& name = "quillet");
    ~TSingleInstance();
    TSingleInstance(const TSingleInstance&) = delete;
    TSingleInstance& operator=(const TSingleInstance&) = delete;

    // Takes the lock; true when no other copy holds it. The first copy then
    // listens (answers come from the event loop through the handlers below).
    // Without a runtime folder of the user's own the copy runs alone: true,
    // without holding anything.
    bool Acquire();
    bool Holder() const { return holder_; }

    // First copy: the answers.
    std::function<bool()> IsMinimized;   // "are you minimised?"
    std::function<void()> OnRestore;      // restore yourself
    std::function<void()> OnBringForward;  // come to the foreground

    // Second copy: questions to the first (waiting at most timeout_ms each).
    // False when no answer came.
    bool AskMinimized(bool& minimized, int timeout_ms = 2000);
    bool AskRestore(int timeout_ms = 2000);
    bool AskBringForward(int timeout_ms = 2000);

    String LockPath() const;  // empty without a runtime folder
    String SocketPath() const;
    static String RuntimeFolder();  // ends with '/'; empty when there is none

private:
    bool ask(const char* request, String& reply, int timeout_ms);
    String name_;
    int lock_fd_ = -1;
    bool holder_ = false;
    struct Server;
    std::unique_ptr<Server> server_;
};

}  // namespace vcl
