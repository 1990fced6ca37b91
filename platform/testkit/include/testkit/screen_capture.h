// The screen as a BitBlt from the screen DC reads it: a given picture, or a
// refused grab; and MessageBeep's sounds, recorded. Each installs itself for
// its lifetime and puts back what was there before.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include <windows.h>

namespace testkit {

class ScriptedScreenCapture final : public win32::ScreenCaptureService {
public:
    ScriptedScreenCapture();  // refuses every grab until a picture is given
    ~ScriptedScreenCapture() override;
    ScriptedScreenCapture(const ScriptedScreenCapture&) = delete;
    ScriptedScreenCapture& operator=(const ScriptedScreenCapture&) = delete;
    // The whole screen, top-down 0xAARRGGBB (alpha ignored) with its corner
    // at (0, 0); what lies outside it reads black.
    void set_picture(int width, int height, std::vector<std::uint32_t> pixels);
    void refuse();
    std::vector<RECT> requests() const;  // the areas asked for, in order

    bool capture(const RECT& area, std::vector<std::uint32_t>& pixels) override;

private:
    mutable std::mutex mutex_;
    bool refuse_ = true;
    int width_ = 0, height_ = 0;
    std::vector<std::uint32_t> pixels_;
    std::vector<RECT> requests_;
    win32::ScreenCaptureService* previous_ = nullptr;
};

class RecordedBeeps final : public win32::BeepService {
public:
    RecordedBeeps();
    ~RecordedBeeps() override;
    RecordedBeeps(const RecordedBeeps&) = delete;
    RecordedBeeps& operator=(const RecordedBeeps&) = delete;
    std::vector<UINT> beeps() const;  // the MessageBeep types, in order
    void clear();

    void beep(UINT type) override;

private:
    mutable std::mutex mutex_;
    std::vector<UINT> beeps_;
    win32::BeepService* previous_ = nullptr;
};

}  // namespace testkit
