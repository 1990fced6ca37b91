// The running-copy channel: a lock file and a local socket.
#include "vcl/instance.h"

#include <QSocketNotifier>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "qtutil.h"
#include "raster.h"
#include "win32/files.h"
#include "win32/services.h"

namespace vcl {

using namespace detail;

// Settles through an flock on a lock file whether another process already runs under the same
// name, and lets later copies send one-line requests to the holder over a Unix socket. Acquire
// comes first: false means that another process holds the lock, and the Ask methods then talk to
// that process through ask. The holder answers from a socket notifier, so its event loop must be
// running. The socket file is removed only under the lock, both at start and at the end.
struct TSingleInstance::Server {
    int fd = -1;
    std::unique_ptr<QSocketNotifier> notifier;
    ~Server() {
        notifier.reset();
        if (fd >= 0) ::close(fd);
    }
};

namespace {
// One request line from a connected copy (waiting briefly for it).
bool read_request(int fd, String& line) {
    // At most 20 turns of up to 50 ms each, so a silent client holds up the event loop for about a
    // second. A timeout and a received piece both use up a turn. Text after the first newline is
    // dropped, and more than 256 bytes are refused even if they contain one.
    line.clear();
    for (int i = 0; i < 20 && line.find('\n') == String::npos; ++i) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        char buf[64];
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        line.append(buf, static_cast<std::size_t>(n));
        if (line.size() > 256) return false;
    }
    auto nl = line.find('\n');
    if (nl == String::npos) return false;
    line.resize(nl);
    return true;
}
}  // namespace

TSingleInstance::TSingleInstance(const String& name) : name_(name) {}

// The lock goes last. Were it released before the unlink, a new copy could take it and create its
// socket, and this one would then delete that fresh file.
TSingleInstance::~TSingleInstance() {
    server_.reset();
    if (holder_) ::unlink(SocketPath().c_str());
    if (lock_fd_ >= 0) ::close(lock_fd_);
}

String TSingleInstance::RuntimeFolder() { return win32::runtime_folder(); }

String TSingleInstance::LockPath() const {
    const String folder = RuntimeFolder();
    return folder.empty() ? String() : folder + name_ + ".lock";
}
String TSingleInstance::SocketPath() const {
    const String folder = RuntimeFolder();
    return folder.empty() ? String() : folder + name_ + ".sock";
}

// True does not promise a channel: if the socket cannot be set up, holder_ stays set and later
// calls return at once without another try. After a false the descriptor is kept, so the next call
// only repeats the flock.
bool TSingleInstance::Acquire() {
    if (holder_) return true;
    // Only a lock of the user's own, in a folder of the user's own, held by
    // another process means a running copy; without such a folder this copy
    // runs alone, without the channel.
    const String lock = LockPath();
    if (lock.empty()) return true;
    if (lock_fd_ < 0) {
        // O_CLOEXEC keeps child programs from inheriting the descriptor and with it the lock.
        // O_NOFOLLOW refuses a symbolic link, and fstat then examines the file actually opened,
        // not whatever the path names by then.
        lock_fd_ = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
        struct stat st {};
        if (lock_fd_ >= 0 && (::fstat(lock_fd_, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())) {
            ::close(lock_fd_);
            lock_fd_ = -1;
        }
        if (lock_fd_ < 0) return true;
    }
    if (::flock(lock_fd_, LOCK_EX | LOCK_NB) != 0) return false;
    holder_ = true;
    ensure_app();
    String path = SocketPath();
    sockaddr_un addr{};
    // The terminating zero must fit as well: with the 108 bytes of sun_path on Linux, a path of
    // 107 characters passes and one of 108 does not.
    if (path.empty() || path.size() >= sizeof addr.sun_path) return true;
    ::unlink(path.c_str());  // left by a copy that died (we hold the lock)
    // Held locally until everything has worked, so that each early return below closes the
    // descriptor again.
    auto server = std::make_unique<Server>();
    server->fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (server->fd < 0) return true;
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    // bind creates the socket file with the rights the umask leaves, here the owner's only. The
    // mask applies to the whole process and is therefore put back straight away.
    mode_t old = ::umask(077);
    bool bound = ::bind(server->fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::umask(old);
    if (!bound || ::listen(server->fd, 8) != 0) return true;
    server->notifier = std::make_unique<QSocketNotifier>(server->fd, QSocketNotifier::Read);
    int lfd = server->fd;
    // The notifier is also the context object: the connection ends with it, and the destructor
    // destroys it while the captured object is still whole.
    QObject::connect(server->notifier.get(), &QSocketNotifier::activated, server->notifier.get(), [this, lfd] {
        // One activation may stand for several waiting connections. The listening socket does not
        // block, so accept4 fails once none is left and ends the loop.
        for (;;) {
            int c = ::accept4(lfd, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) break;
            String req;
            if (read_request(c, req)) {
                String reply = "OK\n";
                if (req == "MINIMIZED?") {
                    reply = (IsMinimized && IsMinimized()) ? "1\n" : "0\n";
                } else if (req == "RESTORE") {
                    if (OnRestore) OnRestore();
                } else if (req == "FORWARD") {
                    if (OnBringForward) OnBringForward();
                } else {
                    reply = "?\n";
                }
                ::send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
            }
            ::close(c);
        }
    });
    server_ = std::move(server);
    return true;
}

// Each request uses a connection of its own. The timeout counts from the end of the send, and
// reply is meaningful only when the result is true.
bool TSingleInstance::ask(const char* request, String& reply, int timeout_ms) {
    String path = SocketPath();
    sockaddr_un addr{};
    if (path.empty() || path.size() >= sizeof addr.sun_path) return false;
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return false;
    }
    String line = String(request) + "\n";
    if (::send(fd, line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size())) {
        ::close(fd);
        return false;
    }
    reply.clear();
    // A fixed deadline, not a fresh wait for each piece: of 500 ms, a piece arriving after 200
    // leaves 300 for the next poll.
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (reply.find('\n') == String::npos) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
        // Must come before poll, which would take a negative timeout as waiting without end.
        if (left <= 0) break;
        pollfd p{fd, POLLIN, 0};
        int r = ::poll(&p, 1, static_cast<int>(left));
        if (r <= 0) break;
        char buf[64];
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        reply.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    auto nl = reply.find('\n');
    if (nl == String::npos) return false;
    reply.resize(nl);
    return true;
}

// An answer other than 0 or 1 gives false, though minimized has then been set to false; it stays
// untouched only when ask fails.
bool TSingleInstance::AskMinimized(bool& minimized, int timeout_ms) {
    String r;
    if (!ask("MINIMIZED?", r, timeout_ms)) return false;
    minimized = r == "1";
    return r == "1" || r == "0";
}

// The holder sends OK after its handler has returned, or at once when it has none set.
bool TSingleInstance::AskRestore(int timeout_ms) {
    String r;
    return ask("RESTORE", r, timeout_ms) && r == "OK";
}

bool TSingleInstance::AskBringForward(int timeout_ms) {
    String r;
    return ask("FORWARD", r, timeout_ms) && r == "OK";
}

}  // namespace vcl
