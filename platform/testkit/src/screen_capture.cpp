// Scripted screen grabs and recorded beeps.
#include "testkit/screen_capture.h"

#include <algorithm>

namespace testkit {

ScriptedScreenCapture::ScriptedScreenCapture() { previous_ = win32::set_screen_capture_service(this); }
ScriptedScreenCapture::~ScriptedScreenCapture() { win32::set_screen_capture_service(previous_); }

void ScriptedScreenCapture::set_picture(int width, int height, std::vector<std::uint32_t> pixels) {
    std::lock_guard lock(mutex_);
    width_ = width;
    height_ = height;
    pixels_ = std::move(pixels);
    // Makes the pixel count fit the size, which capture() relies on when it indexes. A 2 by 2
    // picture given three pixels gets a fourth of 0, surplus pixels are dropped, and a negative
    // side counts as 0.
    pixels_.resize(static_cast<std::size_t>(std::max(0, width)) * static_cast<std::size_t>(std::max(0, height)));
    // A new picture also ends an earlier refuse().
    refuse_ = false;
}

void ScriptedScreenCapture::refuse() {
    std::lock_guard lock(mutex_);
    refuse_ = true;
}

std::vector<RECT> ScriptedScreenCapture::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

bool ScriptedScreenCapture::capture(const RECT& area, std::vector<std::uint32_t>& out) {
    std::lock_guard lock(mutex_);
    // Noted before the refusal is looked at, so requests() lists refused grabs too.
    requests_.push_back(area);
    if (refuse_) return false;
    const int w = area.right - area.left, h = area.bottom - area.top;
    out.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The area may reach beyond the picture; those pixels keep the 0 from assign(). With
            // area.left at -1, column 0 of the result stays 0 and column 1 takes picture column 0.
            // The mask clears the top byte, leaving 24 bits of colour.
            const int sx = area.left + x, sy = area.top + y;
            if (sx >= 0 && sy >= 0 && sx < width_ && sy < height_)
                out[static_cast<std::size_t>(y) * w + x] =
                    pixels_[static_cast<std::size_t>(sy) * width_ + sx] & 0xFFFFFFu;
        }
    return true;
}

RecordedBeeps::RecordedBeeps() { previous_ = win32::set_beep_service(this); }
RecordedBeeps::~RecordedBeeps() { win32::set_beep_service(previous_); }

std::vector<UINT> RecordedBeeps::beeps() const {
    std::lock_guard lock(mutex_);
    return beeps_;
}
void RecordedBeeps::clear() {
    std::lock_guard lock(mutex_);
    beeps_.clear();
}
void RecordedBeeps::beep(UINT type) {
    std::lock_guard lock(mutex_);
    beeps_.push_back(type);
}

}  // namespace testkit
