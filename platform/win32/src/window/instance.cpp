// The running-copy channel: a per-user lock file and a local socket.
#include <QSocketNotifier>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "win32/files.h"
#include "window/wm_internal.h"

namespace win32 {
namespace {

// Lets one copy of a program run per user and name, and passes a later copy's message to the
// first. An exclusive lock on a file decides which copy is first; that copy then listens on a
// local socket beside it. A later copy fails to get the lock, writes its message to the socket and
// is told false. The globals hold the first copy's state from claim to release, so a process holds
// one claim at a time, and a folder must be set before claiming.
std::string g_folder;
int g_lock = -1, g_server = -1;
QSocketNotifier* g_notifier = nullptr;
InstanceRequest g_on_request = nullptr;
void* g_context = nullptr;
std::string g_socket_path;

// A folder of the user's own, or empty (see runtime_folder).
std::string folder() {
    // A set folder that fails its check gives an empty result, not the runtime folder.
    if (!g_folder.empty()) return own_folder(g_folder, false, true) ? g_folder : std::string();
    return runtime_folder();
}

// Only plain names: the name becomes part of file names.
std::string safe(const std::string& name) {
    // With user id 1000, "My App" becomes "My_App-1000"; "My.App" gives the same result, so those
    // two names share one lock.
    std::string out;
    for (char c : name) out += (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') ? c : '_';
    return out + "-" + std::to_string(getuid());
}

bool fill_address(const std::string& path, sockaddr_un* a) {
    std::memset(a, 0, sizeof *a);
    a->sun_family = AF_UNIX;
    // A path as long as the array is refused too, which leaves room for the closing zero that
    // memset wrote.
    if (path.size() >= sizeof a->sun_path) return false;
    std::memcpy(a->sun_path, path.c_str(), path.size());
    return true;
}

void on_connection() {
    int c = ::accept(g_server, nullptr, nullptr);
    if (c < 0) return;
    std::string msg;
    char buf[4096];
    for (;;) {
        ssize_t n = ::read(c, buf, sizeof buf);
        // The sender marks the end of its message by closing the connection.
        if (n <= 0) break;
        msg.append(buf, static_cast<std::size_t>(n));
        if (msg.size() > (1u << 20)) break;  // a bounded request
    }
    ::close(c);
    if (g_on_request) g_on_request(msg, g_context);
}

}  // namespace

void set_single_instance_folder(const std::string& f) {
    g_folder = f;
    if (!g_folder.empty() && g_folder.back() != '/') g_folder += '/';
}

bool claim_single_instance(const std::string& name, const std::string& message, InstanceRequest on_request,
                           void* context) {
    ensure_application();
    const std::string dir = folder();
    // Without a folder of the user's own this copy runs alone.
    if (dir.empty()) return true;
    std::string base = dir + safe(name);
    g_socket_path = base + ".sock";
    // O_NONBLOCK keeps a FIFO at this path from stalling the open, and O_CLOEXEC keeps started
    // programs from inheriting the lock.
    int fd = ::open((base + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    struct stat st {};
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())) {
        ::close(fd);
        return true;  // not the user's own lock: never a running copy
    }
    if (fd < 0) return true;
    // The kernel drops the lock when its holder dies, so a leftover lock file is harmless. A
    // leftover socket file would make bind fail, so the new holder removes it first.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        g_lock = fd;
        ::unlink(g_socket_path.c_str());
        g_server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un a;
        if (g_server >= 0 && fill_address(g_socket_path, &a) &&
            ::bind(g_server, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(g_server, 8) == 0) {
            ::chmod(g_socket_path.c_str(), 0600);
            g_on_request = on_request;
            g_context = context;
            g_notifier = new QSocketNotifier(g_server, QSocketNotifier::Read);
            QObject::connect(g_notifier, &QSocketNotifier::activated, g_notifier, [] { on_connection(); });
        }
        return true;
    }
    if (fd >= 0) ::close(fd);
    // Another copy holds the lock: hand the message over.
    int c = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a;
    if (c >= 0 && fill_address(g_socket_path, &a) && ::connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        std::size_t off = 0;
        while (off < message.size()) {
            ssize_t n = ::write(c, message.data() + off, message.size() - off);
            if (n <= 0) break;
            off += static_cast<std::size_t>(n);
        }
    }
    if (c >= 0) ::close(c);
    return false;
}

void release_single_instance() {
    // The notifier goes before its descriptor is closed, as Qt must not watch a closed one.
    delete g_notifier;
    g_notifier = nullptr;
    if (g_server >= 0) {
        ::close(g_server);
        ::unlink(g_socket_path.c_str());
        g_server = -1;
    }
    // The lock goes last: released earlier, a new copy could bind its socket just before the
    // unlink above removed it.
    if (g_lock >= 0) {
        ::close(g_lock);
        g_lock = -1;
    }
    g_on_request = nullptr;
}

}  // namespace win32
