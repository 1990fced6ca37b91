// TClipboard: the clipboard opened for a window while the object lives.
#pragma once

#include "owl/defs.h"

class TClipboard {
public:
    explicit TClipboard(HWND owner = nullptr) : Open(::OpenClipboard(owner) != FALSE) {}
    ~TClipboard() { CloseClipboard(); }
    // A copy would close the clipboard a second time from its own destructor.
    TClipboard(const TClipboard&) = delete;
    TClipboard& operator=(const TClipboard&) = delete;
    bool IsOpen() const { return Open; }
    operator bool() const { return Open; }
    // Clearing Open makes a second call do nothing, so closing early and then leaving the scope
    // closes the clipboard once.
    void CloseClipboard() {
        if (Open) ::CloseClipboard();
        Open = false;
    }
    bool EmptyClipboard() { return ::EmptyClipboard() != FALSE; }
    bool IsClipboardFormatAvailable(uint format) const { return ::IsClipboardFormatAvailable(format) != FALSE; }
    // On success the system owns `data`, and the caller must not free it.
    HANDLE SetClipboardData(uint format, HANDLE data) { return ::SetClipboardData(format, data); }
    HANDLE GetClipboardData(uint format) const { return ::GetClipboardData(format); }

private:
    bool Open;
};
