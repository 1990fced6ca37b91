// A parent window for control tests that records what its children tell it.
#pragma once

#include <string>
#include <vector>

#include <windows.h>

// Stands in as the parent of a control under test and keeps the messages it receives, so a test
// can count or inspect them afterwards. The window procedure finds its recorder through one static
// pointer, so use one Recorder at a time.
struct Note {
    UINT msg;
    WPARAM wp;
    // For WM_NOTIFY this points to the sender's structure, which may be gone once the message is
    // handled; code and extra hold copies.
    LPARAM lp;
    int code;   // WM_NOTIFY code, UDN_DELTAPOS position for up-downs
    int extra;  // UDN_DELTAPOS delta
};

struct Recorder {
    static Recorder*& current() {
        static Recorder* r = nullptr;
        return r;
    }
    std::vector<Note> notes;
    std::vector<UINT> mouse;  // mouse messages that reached the parent
    // Returned for each WM_NOTIFY; nonzero makes an up-down refuse a UDN_DELTAPOS change.
    LRESULT notify_answer = 0;
    HWND hwnd = nullptr;

    Recorder() {
        // Set before CreateWindow, so messages sent during creation already find the recorder.
        current() = this;
        static bool registered = false;
        if (!registered) {
            WNDCLASS wc{};
            wc.style = CS_DBLCLKS;
            wc.lpfnWndProc = proc;
            wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
            wc.lpszClassName = "TestParent";
            RegisterClass(&wc);
            registered = true;
        }
        hwnd = CreateWindow("TestParent", "parent", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 400, 300, nullptr,
                            nullptr, nullptr, nullptr);
    }
    ~Recorder() {
        // A test may have destroyed the window itself.
        if (IsWindow(hwnd)) DestroyWindow(hwnd);
        current() = nullptr;
    }
    std::vector<Note> of(UINT msg) const {
        std::vector<Note> out;
        for (const Note& n : notes)
            if (n.msg == msg) out.push_back(n);
        return out;
    }
    int commands(int id, int code) const {
        int n = 0;
        for (const Note& x : notes)
            if (x.msg == WM_COMMAND && LOWORD(x.wp) == id && HIWORD(x.wp) == code) ++n;
        return n;
    }

    static LRESULT CALLBACK proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
        Recorder* r = current();
        if (r) {
            switch (msg) {
            case WM_COMMAND:
            case WM_HSCROLL:
            case WM_VSCROLL: r->notes.push_back({msg, wp, lp, 0, 0}); return 0;
            case WM_NOTIFY: {
                auto* hdr = reinterpret_cast<NMHDR*>(lp);
                Note n{msg, wp, lp, static_cast<int>(hdr->code), 0};
                if (hdr->code == UDN_DELTAPOS) {
                    auto* ud = reinterpret_cast<NMUPDOWN*>(lp);
                    // The position replaces the notification code: a step from 5 by 1 is stored as
                    // code 5, extra 1.
                    n.code = ud->iPos;
                    n.extra = ud->iDelta;
                }
                r->notes.push_back(n);
                return r->notify_answer;
            }
            case WM_MOUSEMOVE:
            case WM_LBUTTONDOWN:
            case WM_LBUTTONUP: r->mouse.push_back(msg); return 0;
            default: break;
            }
        }
        return DefWindowProc(h, msg, wp, lp);
    }
};
