// Scripted message boxes: answers come from a queue, every box is recorded.
// A box with no scripted answer fails the current test (it never blocks) and
// is answered with its first button.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "win32/services.h"

namespace testkit {

struct PromptRecord {
    HWND owner = nullptr;
    std::string text;
    std::string caption;
    UINT flags = 0;
    int answer = 0;
    bool scripted = false;  // false: nothing was queued for it
};

// The answer that leaves a box by Escape or its close button: the box gives
// its answer for that (MessageBoxButtons::escape_id). For tables of answers.
constexpr int kDismissed = -1;

// Installs itself for its lifetime and restores the previous service after.
class ScriptedPrompts final : public win32::PromptService {
public:
    ScriptedPrompts();
    ~ScriptedPrompts() override;
    ScriptedPrompts(const ScriptedPrompts&) = delete;
    ScriptedPrompts& operator=(const ScriptedPrompts&) = delete;

    // Queues answers (IDOK, IDYES, ..., kDismissed), used in order.
    ScriptedPrompts& answer(int id);
    ScriptedPrompts& answer(std::initializer_list<int> ids);
    // Queues kDismissed.
    ScriptedPrompts& dismiss();
    // Unscripted boxes answer their first button without failing the test.
    void allow_unscripted(bool allow = true);
    // At destruction, queued answers left over fail the test unless allowed.
    void allow_unused(bool allow = true);

    std::vector<PromptRecord> record() const;  // in the order shown
    std::size_t count() const;
    PromptRecord last() const;  // fails the test when there was none
    std::vector<std::string> texts() const;
    void clear();  // forgets the record and the queue

    int message_box(HWND owner, const char* text, const char* caption, UINT flags) override;

private:
    mutable std::mutex mutex_;
    std::deque<int> queue_;
    std::vector<PromptRecord> record_;
    bool allow_unscripted_ = false;
    bool allow_unused_ = false;
    win32::PromptService* previous_ = nullptr;
};

// While alive, runs `step` when the first box is shown, before the box goes
// on to the service installed before (the scripted answers): for a change
// that must land while a long operation stands at a box it shows.
class AtTheFirstBox final : public win32::PromptService {
public:
    explicit AtTheFirstBox(std::function<void()> step);
    ~AtTheFirstBox() override;
    AtTheFirstBox(const AtTheFirstBox&) = delete;
    AtTheFirstBox& operator=(const AtTheFirstBox&) = delete;
    bool ran() const { return ran_; }

    int message_box(HWND owner, const char* text, const char* caption, UINT flags) override;

private:
    std::function<void()> step_;
    bool ran_ = false;
    win32::PromptService* previous_ = nullptr;
};

}  // namespace testkit
