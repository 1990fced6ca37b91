/*
 * Takes the place of the layer's message box service during a test and answers boxes from a queue.
 * A constructor installs its object and keeps the service it displaced; the destructor puts that
 * one back, so nested objects must go in the reverse order of their making. The test queues
 * answers first; a box then uses up the front one, if there is one, and is added to the record
 * that the test reads. AtTheFirstBox sits in front of such a service, runs one step when the first
 * box comes, and passes the boxes on.
 */
#include "testkit/prompts.h"

#include <gtest/gtest.h>

#include <utility>

namespace testkit {

ScriptedPrompts::ScriptedPrompts() { previous_ = win32::set_prompt_service(this); }

ScriptedPrompts::~ScriptedPrompts() {
    win32::set_prompt_service(previous_);
    std::lock_guard lock(mutex_);
    if (!allow_unused_ && !queue_.empty())
        ADD_FAILURE() << queue_.size() << " scripted message box answer(s) were never used";
}

ScriptedPrompts& ScriptedPrompts::answer(int id) {
    std::lock_guard lock(mutex_);
    queue_.push_back(id);
    return *this;
}

ScriptedPrompts& ScriptedPrompts::answer(std::initializer_list<int> ids) {
    std::lock_guard lock(mutex_);
    queue_.insert(queue_.end(), ids.begin(), ids.end());
    return *this;
}

ScriptedPrompts& ScriptedPrompts::dismiss() { return answer(kDismissed); }

void ScriptedPrompts::allow_unscripted(bool allow) {
    std::lock_guard lock(mutex_);
    allow_unscripted_ = allow;
}

void ScriptedPrompts::allow_unused(bool allow) {
    std::lock_guard lock(mutex_);
    allow_unused_ = allow;
}

std::vector<PromptRecord> ScriptedPrompts::record() const {
    std::lock_guard lock(mutex_);
    return record_;
}

std::size_t ScriptedPrompts::count() const {
    std::lock_guard lock(mutex_);
    return record_.size();
}

PromptRecord ScriptedPrompts::last() const {
    std::lock_guard lock(mutex_);
    if (record_.empty()) {
        ADD_FAILURE() << "no message box was shown";
        return {};
    }
    return record_.back();
}

std::vector<std::string> ScriptedPrompts::texts() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const PromptRecord& r : record_) out.push_back(r.text);
    return out;
}

// Drops unused answers as well as the record, so the destructor has none of them to report.
void ScriptedPrompts::clear() {
    std::lock_guard lock(mutex_);
    record_.clear();
    queue_.clear();
}

int ScriptedPrompts::message_box(HWND owner, const char* text, const char* caption, UINT flags) {
    std::lock_guard lock(mutex_);
    PromptRecord r{owner, text, caption, flags, 0, false};
    if (!queue_.empty()) {
        // A dismissal is resolved only now, because the id that Escape gives depends on the
        // buttons in this box's flags.
        r.answer = queue_.front() == kDismissed ? win32::message_box_buttons(flags).escape_id : queue_.front();
        r.scripted = true;
        queue_.pop_front();
    } else {
        // The caller still needs an answer to go on, so an unscripted box gets its first button
        // even when it fails the test.
        r.answer = win32::message_box_buttons(flags).ids[0];
        if (!allow_unscripted_)
            ADD_FAILURE() << "unscripted message box: caption \"" << caption << "\", text \"" << text
                          << "\", flags 0x" << std::hex << flags;
    }
    record_.push_back(r);
    return r.answer;
}

AtTheFirstBox::AtTheFirstBox(std::function<void()> step)
    : step_(std::move(step)), previous_(win32::set_prompt_service(this)) {}

AtTheFirstBox::~AtTheFirstBox() { win32::set_prompt_service(previous_); }

int AtTheFirstBox::message_box(HWND owner, const char* text, const char* caption, UINT flags) {
    if (!ran_) {
        // Set before the step runs: a box that the step itself opens goes straight on and does not
        // start the step again.
        ran_ = true;
        step_();
    }
    return previous_ ? previous_->message_box(owner, text, caption, flags) : win32::message_box_buttons(flags).ids[0];
}

}  // namespace testkit
