// A user's hand on the real display, for tests that run on one (the display
// tests, through tools/display/run.sh): a bash script run beside the test
// with tools/display/lib.sh, which waits for what it acts on (a dialog, the
// keyboard in it) and types and clicks through xdotool, as a user would.
// It is started before the step that opens what it acts on, takes the
// windows shown at that moment as already there, and the test goes on: a
// modal dialog runs in the test's own thread meanwhile.
//
// Besides lib.sh the script has:
//   hand_dialog TITLE   waits (up to 60 s) for a new window called TITLE (a
//                       regular expression) that has the keyboard; its id
//                       is left in $hand_id and it counts as seen
//   hand_back ID        gives the window the keyboard again once a box it
//                       opened has closed (with a click on its bare
//                       background where no window manager gives it back)
#pragma once

#include <functional>
#include <string>
#include <sys/types.h>

class QTimer;

namespace testkit {

class ScreenHand {
public:
    explicit ScreenHand(const std::string& script);
    ~ScreenHand();  // ends a script still running
    ScreenHand(const ScreenHand&) = delete;
    ScreenHand& operator=(const ScreenHand&) = delete;

    // A real display to act on (the test runs under tools/display/run.sh).
    static bool available();
    // The script runs and has looked at the screen.
    bool ready() const { return ready_; }
    // Waits for the script's end: whether it did all it was to do. A
    // script that fails cancels the dialog the test waits in.
    bool done();
    // The same while the test's own messages are handled: for a step the
    // test does not wait in itself (a key sent to a menu, a button of a
    // window the test shows).
    bool done_pumping();
    // What the script wrote (where it failed).
    const std::string& log() const { return log_; }
    // What else ends the step the test waits in when the script fails,
    // once no dialog is left (a window's own modal loop).
    void on_failure(std::function<void()> give_up) { give_up_ = std::move(give_up); }

private:
    // Takes the script's end when it has ended (waiting for it with `wait`).
    bool reap(bool wait);
    pid_t pid_ = -1;
    bool ready_ = false, ended_ = false, succeeded_ = false;
    std::string log_file_, log_;
    QTimer* watch_ = nullptr;
    std::function<void()> give_up_;
};

}  // namespace testkit
