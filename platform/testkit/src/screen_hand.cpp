// A script that acts on the real display beside the test.
#include "testkit/screen_hand.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QWidget>

#include "testkit/window_input.h"

namespace testkit {

namespace {

// What every hand's script begins with: lib.sh, the test as the program it
// watches (it is never ended by the script), and the windows already shown.
std::string preamble(const std::string& lib, pid_t test) {
    return ". '" + lib + "'\n" +
           "display_alive() { kill -0 " + std::to_string(test) + " 2>/dev/null || fail 'the test ended'; }\n"
           "hand_seen=$(display_windows)\n"
           "hand_dialog() {\n"
           "  hand_id=$(display_new_box \"$hand_seen\" \"$1\" 60)\n"
           "  hand_seen=$(printf '%s\\n%s\\n' \"$hand_seen\" \"$hand_id\" | sort)\n"
           "}\n"
           // Without a window manager a window does not get the keyboard
           // back when a box it opened closes: a click on its bare
           // background gives it, as a user would.
           "hand_back() {\n"
           "  display_focused \"$1\" && return 0\n"
           "  display_geometry \"$1\"\n"
           "  display_click \"$1\" $((WIDTH - 4)) $((HEIGHT - 4))\n"
           "  display_focus \"$1\" 60\n"
           "}\n"
           "echo ready >&3; exec 3>&-\n";
}

}  // namespace

bool ScreenHand::available() { return std::getenv("DISPLAY_TEST_LIB") && std::getenv("DISPLAY"); }

ScreenHand::ScreenHand(const std::string& script) {
    const char* lib = std::getenv("DISPLAY_TEST_LIB");
    if (!lib) {
        log_ = "no display to act on (DISPLAY_TEST_LIB is not set)";
        return;
    }
    char name[] = "/tmp/screen-hand-XXXXXX";
    const int log = ::mkstemp(name);
    if (log < 0) return;
    log_file_ = name;
    int ready[2];
    if (::pipe(ready) != 0) {
        ::close(log);
        return;
    }
    const std::string text = preamble(lib, ::getpid()) + script;
    pid_ = ::fork();
    if (pid_ == 0) {
        ::close(ready[0]);
        ::dup2(ready[1], 3);
        ::dup2(log, 1);
        ::dup2(log, 2);
        ::execl("/bin/bash", "bash", "-c", text.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(log);
    ::close(ready[1]);
    char c;
    ready_ = pid_ > 0 && ::read(ready[0], &c, 1) == 1;
    ::close(ready[0]);
    // A hand that gave up leaves no dialog open for the test to hang in:
    // the dialogs are cancelled, as Escape would.
    watch_ = new QTimer;
    QObject::connect(watch_, &QTimer::timeout, [this] {
        if (!reap(false) || succeeded_) return;
        if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            modal->reject();
        } else if (give_up_) {
            const auto give_up = std::move(give_up_);
            give_up_ = nullptr;
            give_up();
        }
    });
    watch_->start(100);
}

ScreenHand::~ScreenHand() {
    delete watch_;
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    if (!log_file_.empty()) std::remove(log_file_.c_str());
}

bool ScreenHand::reap(bool wait) {
    if (ended_) return true;
    if (pid_ <= 0) return false;
    int status = 0;
    if (::waitpid(pid_, &status, wait ? 0 : WNOHANG) != pid_) return false;
    pid_ = -1;
    ended_ = true;
    succeeded_ = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    std::ifstream in(log_file_);
    std::ostringstream text;
    text << in.rdbuf();
    log_ += text.str();
    return true;
}

bool ScreenHand::done() { return reap(true) && succeeded_; }

bool ScreenHand::done_pumping() {
    // Every wait of the script has its own limit, so it ends.
    while (!reap(false)) {
        if (pid_ <= 0) return false;
        pump();
        ::usleep(10000);  // between two looks
    }
    return succeeded_;
}

}  // namespace testkit
