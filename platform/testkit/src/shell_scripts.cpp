// Records files dragged out of windows.
#include "testkit/shell_scripts.h"

namespace testkit {

DragRecorder::DragRecorder() { previous_ = win32::set_drag_service(this); }
DragRecorder::~DragRecorder() { win32::set_drag_service(previous_); }

bool DragRecorder::drag(HWND source, const win32::DragData& data) {
    record_.push_back({source, data});
    return result_;
}

}  // namespace testkit
