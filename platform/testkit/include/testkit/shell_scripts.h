// Records files dragged out of windows instead of starting a real drag.
#pragma once

#include <vector>

#include <windows.h>

namespace testkit {

struct DragRecord {
    HWND source;
    win32::DragData data;
};

class DragRecorder final : public win32::DragService {
public:
    DragRecorder();
    ~DragRecorder() override;
    DragRecorder(const DragRecorder&) = delete;
    DragRecorder& operator=(const DragRecorder&) = delete;
    // What each drag reports: dropped (true, the default) or abandoned.
    void set_result(bool dropped) { result_ = dropped; }
    const std::vector<DragRecord>& record() const { return record_; }
    bool drag(HWND source, const win32::DragData& data) override;

private:
    bool result_ = true;
    std::vector<DragRecord> record_;
    win32::DragService* previous_ = nullptr;
};

}  // namespace testkit
