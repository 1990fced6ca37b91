// Recording of a DC's drawing calls (GdiRecording).
#include <algorithm>

#include "gdi/gdi_internal.h"

namespace win32::gdi {
namespace {

// Logs the drawing calls made on a DC while a GdiRecording is attached to it. The recording and
// the DC share one vector; a RecordScope opened by a drawing function appends an entry with the
// DC's current pen, brush and font, and its other methods add arguments, device bounds and text. A
// per-thread depth count lets only the outermost call log itself.
thread_local int t_depth = 0;  // drawing calls running on this thread

RECT to_rect(const QRect& r) { return RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }

}  // namespace

RecordScope::RecordScope(Dc* dc, const char* name, HBRUSH brush) {
    // The depth rises before the other tests, so the destructor can lower it in every case.
    if (t_depth++ > 0 || !dc || !dc->recording) return;
    calls_ = dc->recording;
    GdiCall c;
    c.name = name;
    c.rop2 = dc->st.rop2;
    c.map_mode = dc->st.map_mode;
    c.pen = dc->st.pen;
    c.brush = brush ? brush : dc->st.brush;
    c.font = dc->st.font;
    if (auto p = find<Pen>(c.pen, OBJ_PEN)) c.log_pen = p->lp;
    if (auto b = find<Brush>(c.brush, OBJ_BRUSH)) c.log_brush = b->lb;
    if (auto f = find<Font>(c.font, OBJ_FONT)) c.log_font = f->lf;
    calls_->push_back(std::move(c));
    // Stays valid because nested calls on this thread append nothing while this scope lives.
    call_ = &calls_->back();
}

RecordScope::~RecordScope() { --t_depth; }

void RecordScope::set(std::vector<int> args, const QRect& device, DWORD rop) {
    if (!call_) return;
    call_->args = std::move(args);
    call_->device = to_rect(device.normalized());
    call_->rop = rop;
}

void RecordScope::set_points(const POINT* pts, int n, const std::vector<QPoint>& device) {
    if (!call_) return;
    call_->args.clear();
    for (int i = 0; pts && i < n; ++i) {
        call_->args.push_back(pts[i].x);
        call_->args.push_back(pts[i].y);
    }
    if (device.empty()) return;
    RECT span{device[0].x(), device[0].y(), device[0].x(), device[0].y()};
    for (const QPoint& p : device) {
        span.left = std::min<LONG>(span.left, p.x());
        span.top = std::min<LONG>(span.top, p.y());
        // Unlike in to_rect, right and bottom are the largest coordinates themselves, not one past
        // them.
        span.right = std::max<LONG>(span.right, p.x());
        span.bottom = std::max<LONG>(span.bottom, p.y());
    }
    call_->device = span;
}

void RecordScope::text(const char* s, int n) {
    if (call_ && s && n > 0) call_->text.assign(s, std::size_t(n));
}

}  // namespace win32::gdi

namespace win32 {

GdiRecording::GdiRecording(HDC hdc) : hdc_(hdc), calls_(std::make_shared<std::vector<GdiCall>>()) {
    if (auto dc = gdi::find_dc(hdc)) dc->recording = calls_;
}

GdiRecording::~GdiRecording() { stop(); }

// A later recording on the same DC is left attached.
void GdiRecording::stop() {
    if (auto dc = gdi::find_dc(hdc_))
        if (dc->recording == calls_) dc->recording.reset();
}

std::vector<GdiCall> GdiRecording::calls_named(const std::string& name) const {
    std::vector<GdiCall> out;
    for (const GdiCall& c : *calls_)
        if (c.name == name) out.push_back(c);
    return out;
}

}  // namespace win32
