// display_delete_window [--destroy] WINDOW: asks an X window to close as a
// window manager's close button does: a WM_DELETE_WINDOW message of the
// WM_PROTOCOLS kind, sent to the window itself. With --destroy the window is
// destroyed outright, as any other client of the server may do, and its
// program is left running. For the display tests, with or without a window
// manager.
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int usage(const char* self) {
    std::fprintf(stderr, "usage: %s [--destroy] WINDOW\n", self);
    return 2;
}

// A window that is gone, or never was, is reported instead of ending the helper.
bool g_failed = false;
int note_error(Display*, XErrorEvent* e) {
    char text[128] = {};
    XGetErrorText(e->display, e->error_code, text, sizeof text);
    std::fprintf(stderr, "display_delete_window: %s\n", text);
    g_failed = true;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const bool destroy = argc == 3 && std::strcmp(argv[1], "--destroy") == 0;
    if (argc != 2 && !destroy) return usage(argv[0]);
    const char* id = argv[argc - 1];
    char* end = nullptr;
    const unsigned long window = std::strtoul(id, &end, 0);
    if (!*id || *end || !window) {
        std::fprintf(stderr, "%s: not a window id: %s\n", argv[0], id);
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "%s: cannot open the display\n", argv[0]);
        return 1;
    }
    XSetErrorHandler(note_error);
    Status sent = 1;
    if (destroy) {
        XDestroyWindow(display, window);
    } else {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        sent = XSendEvent(display, window, False, NoEventMask, &event);
    }
    XSync(display, False);
    XCloseDisplay(display);
    return sent && !g_failed ? 0 : 1;
}
