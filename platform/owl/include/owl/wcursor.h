// TWaitCursor: shows the wait cursor for its lifetime and restores the
// previous cursor on every way out; may nest.
#pragma once

#include <windows.h>

class TWaitCursor {
public:
    TWaitCursor() : Previous(::SetCursor(::LoadCursor(nullptr, IDC_WAIT))) {}
    ~TWaitCursor() { ::SetCursor(Previous); }
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;

private:
    HCURSOR Previous;
};
