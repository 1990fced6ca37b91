// Window DCs and regions.
#include "owl/windc.h"

TWindowDC::TWindowDC(HWND wnd) : Wnd(wnd) {
    Handle = ::GetWindowDC(wnd);
    Init();
}

TWindowDC::~TWindowDC() {
    if (Handle) {
        // This must run while Handle is still valid, so it comes before the release.
        RestoreObjects();
        ::ReleaseDC(Wnd, Handle);
        Handle = nullptr;
    }
}

TClientDC::TClientDC(HWND wnd) {
    Wnd = wnd;
    Handle = ::GetDC(wnd);
    Init();
}

TPaintDC::TPaintDC(HWND wnd) : Wnd(wnd) {
    // BeginPaint fills Ps and validates the update region; the destructor hands the same Ps to
    // EndPaint, so it has to live as long as the DC.
    Handle = ::BeginPaint(wnd, &Ps);
    Init();
}

TPaintDC::~TPaintDC() {
    if (Handle) {
        RestoreObjects();
        ::EndPaint(Wnd, &Ps);
        Handle = nullptr;
    }
}

TRegion::TRegion() : Handle(::CreateRectRgn(0, 0, 0, 0)) {}
TRegion::TRegion(const TRect& r) : Handle(::CreateRectRgn(r.left, r.top, r.right, r.bottom)) {}
TRegion::TRegion(const TRect& r, TEllipse) : Handle(::CreateEllipticRgn(r.left, r.top, r.right, r.bottom)) {}
// Without AutoDelete the handle stays the caller's property, and the destructor leaves it
// undeleted.
TRegion::TRegion(HRGN handle, TAutoDelete autoDelete) : Handle(handle), ShouldDelete(autoDelete == AutoDelete) {}
// CombineRgn needs an existing region as its destination, hence the empty one made first. The copy
// owns a separate handle.
TRegion::TRegion(const TRegion& other) : Handle(::CreateRectRgn(0, 0, 0, 0)) {
    ::CombineRgn(Handle, other.Handle, nullptr, RGN_COPY);
}
TRegion& TRegion::operator=(const TRegion& other) {
    // The contents are replaced inside the existing handle, so Handle and its ownership stay as
    // they were.
    if (this != &other) ::CombineRgn(Handle, other.Handle, nullptr, RGN_COPY);
    return *this;
}
TRegion::~TRegion() {
    if (ShouldDelete && Handle) ::DeleteObject(Handle);
}
TRect TRegion::GetRgnBox() const {
    // An empty box is returned if the call leaves r untouched.
    RECT r{0, 0, 0, 0};
    ::GetRgnBox(Handle, &r);
    return TRect(r);
}
TRegion& TRegion::operator+=(const TSize& d) {
    ::OffsetRgn(Handle, d.cx, d.cy);
    return *this;
}
TRegion& TRegion::operator|=(const TRegion& r) {
    ::CombineRgn(Handle, Handle, r.Handle, RGN_OR);
    return *this;
}
TRegion& TRegion::operator&=(const TRegion& r) {
    ::CombineRgn(Handle, Handle, r.Handle, RGN_AND);
    return *this;
}
// Keeps the part of this region that lies outside r.
TRegion& TRegion::operator-=(const TRegion& r) {
    ::CombineRgn(Handle, Handle, r.Handle, RGN_DIFF);
    return *this;
}
TRegion& TRegion::operator^=(const TRegion& r) {
    ::CombineRgn(Handle, Handle, r.Handle, RGN_XOR);
    return *this;
}
