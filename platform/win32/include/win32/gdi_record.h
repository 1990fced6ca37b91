// Recording of one DC's drawing calls, for tests. While a recording is on,
// every drawing call a program makes on that DC is kept with its arguments
// in logical units, its destination in device pixels after the mapping mode,
// and the pen, brush, font and raster operation it drew with; the drawing
// itself still happens. Calls the layer makes inside another call (BitBlt's
// stretch, TextOut's ExtTextOut) are part of the outer one.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "win32/gdi.h"

namespace win32 {

struct GdiCall {
    std::string name;       // "StretchDIBits", "LineTo", ...
    std::vector<int> args;  // the integer arguments as passed; points as x, y pairs
    std::string text;       // text calls: the string drawn
    // Device pixels: blits, fills and shapes their normalised half-open
    // rectangle; lines and curves the span of their points; text its
    // reference point (an empty rectangle there), DrawText its box.
    RECT device{};
    DWORD rop = 0;  // blits and PatBlt: the raster operation passed
    int rop2 = 0;   // the DC's binary raster mode
    int map_mode = 0;
    HGDIOBJ pen = nullptr, brush = nullptr, font = nullptr;  // selected in the DC
    LOGPEN log_pen{};
    LOGBRUSH log_brush{};  // FillRect, FrameRect, FillRgn: the brush passed
    LOGFONT log_font{};
};

class GdiRecording {
public:
    // Starts recording `hdc`; a later recording of the same DC takes over.
    explicit GdiRecording(HDC hdc);
    ~GdiRecording();  // stops
    GdiRecording(const GdiRecording&) = delete;
    GdiRecording& operator=(const GdiRecording&) = delete;
    void stop();
    const std::vector<GdiCall>& calls() const { return *calls_; }
    std::vector<GdiCall> calls_named(const std::string& name) const;
    void clear() { calls_->clear(); }

private:
    HDC hdc_;
    std::shared_ptr<std::vector<GdiCall>> calls_;
};

}  // namespace win32
