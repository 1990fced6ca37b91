// Replaceable services of the layer: prompts, clock, random numbers, screen
// metrics and capture, beeps, the cursor position and the well-known folders.
// Each has one hook; the layer's own implementation is used while no hook is
// installed. testkit installs scripted and virtual ones (see the headers in testkit/include/testkit/).
//
// Hooks are process-wide. set_* returns the previously installed hook (null
// for the built-in one); pass null to restore the built-in one. The caller
// keeps ownership of what it installs and must keep it alive while installed.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "win32/types.h"

// ---- message boxes ----------------------------------------------------------
// Buttons (low nibble of the flags).
constexpr UINT MB_OK = 0x0000, MB_OKCANCEL = 0x0001, MB_ABORTRETRYIGNORE = 0x0002, MB_YESNOCANCEL = 0x0003,
               MB_YESNO = 0x0004, MB_RETRYCANCEL = 0x0005, MB_TYPEMASK = 0x000F;
// Icons.
constexpr UINT MB_ICONHAND = 0x0010, MB_ICONSTOP = 0x0010, MB_ICONERROR = 0x0010, MB_ICONQUESTION = 0x0020,
               MB_ICONEXCLAMATION = 0x0030, MB_ICONWARNING = 0x0030, MB_ICONASTERISK = 0x0040,
               MB_ICONINFORMATION = 0x0040, MB_ICONMASK = 0x00F0;
// Default button, modality and placement.
constexpr UINT MB_DEFBUTTON1 = 0x0000, MB_DEFBUTTON2 = 0x0100, MB_DEFBUTTON3 = 0x0200, MB_DEFMASK = 0x0F00,
               MB_APPLMODAL = 0x0000, MB_SYSTEMMODAL = 0x1000, MB_TASKMODAL = 0x2000, MB_SETFOREGROUND = 0x10000,
               MB_TOPMOST = 0x40000;
// Results (IDCLOSE and IDHELP are dialog button ids of the same series).
constexpr int IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7, IDCLOSE = 8,
              IDHELP = 9;

// Shows a message box through the prompt service and returns the button
// chosen (IDOK ...). A NULL or empty caption stays empty; "\n" breaks lines.
// `owner` is passed through untouched (may be NULL).
int MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT flags);
inline int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT flags) {
    return MessageBox(owner, text, caption, flags);
}

namespace win32 {

// The buttons a MessageBox with these flags shows, left to right (up to 3
// entries, the rest 0), and the one that is the default (DEFBUTTONn, clamped).
// escape_id answers Escape and the box's close button: its Cancel, its only
// button, or else IDCANCEL, which is none of its answers (a Yes/No box left
// that way was answered neither Yes nor No).
struct MessageBoxButtons {
    int ids[3] = {0, 0, 0};
    int count = 0;
    int default_id = IDOK;
    int escape_id = IDCANCEL;
};
MessageBoxButtons message_box_buttons(UINT flags);

class PromptService {
public:
    virtual ~PromptService() = default;
    // text and caption are never null here (null arrives as "").
    virtual int message_box(HWND owner, const char* text, const char* caption, UINT flags) = 0;
};
PromptService* set_prompt_service(PromptService* service);
PromptService* prompt_service();  // the installed hook, or null

// The built-in box parents itself to the owner's widget through this
// resolver, which the window part of the layer installs; it returns a
// QWidget* (as void*) or null.
using OwnerWidgetResolver = void* (*)(HWND);
void set_owner_widget_resolver(OwnerWidgetResolver resolver);

// ---- clock ----------------------------------------------------------------
class ClockService {
public:
    virtual ~ClockService() = default;
    // Monotonic milliseconds (wraps at 2^32 like GetTickCount).
    virtual DWORD tick_count() = 0;
    // Seconds since 1970-01-01 UTC.
    virtual std::int64_t now() = 0;
    // Broken-down local time of `t`; false when it cannot be represented.
    virtual bool local_time(std::int64_t t, std::tm* out) = 0;
    virtual void sleep(DWORD ms) = 0;
    // Waits on `cv`, whose mutex `lock` holds, until `ready()` (called with
    // the lock held) is true or `ms` have passed on this clock; returns
    // ready()'s last answer. The built-in clock measures real time.
    virtual bool wait(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, DWORD ms,
                      const std::function<bool()>& ready);
};
ClockService* set_clock_service(ClockService* service);
ClockService* clock_service();
// A wait of up to `ms` on the installed clock (see ClockService::wait);
// INFINITE (0xFFFFFFFF) waits for ready() however long it takes.
bool clock_wait(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, DWORD ms,
                const std::function<bool()>& ready);

// ---- random numbers ----------------------------------------------------------
class RandomService {
public:
    virtual ~RandomService() = default;
    virtual void seed(std::uint32_t seed) = 0;
    virtual int next() = 0;  // 0 .. 32767
};
RandomService* set_random_service(RandomService* service);
RandomService* random_service();

// ---- screen ----------------------------------------------------------------
struct ScreenInfo {
    int width = 1024, height = 768;              // whole primary screen
    int avail_width = 1024, avail_height = 768;  // without panels (SM_CXFULLSCREEN/SM_CYFULLSCREEN)
    int depth = 32;                              // bits per pixel x planes
};
class ScreenService {
public:
    virtual ~ScreenService() = default;
    virtual ScreenInfo screen() = 0;
};
ScreenService* set_screen_service(ScreenService* service);
ScreenService* screen_service();
// The screen as the installed service (or QScreen when a QGuiApplication
// exists, else 1024x768x32) reports it.
ScreenInfo screen_info();

// ---- screen capture ----------------------------------------------------------
// What a BitBlt from the screen DC reads. Without a hook the screen is
// grabbed through Qt under a real display; offscreen the grab is refused.
class ScreenCaptureService {
public:
    virtual ~ScreenCaptureService() = default;
    // The screen area (device pixels) as top-down rows of 0x00RRGGBB,
    // (right - left) x (bottom - top) values; false refuses the grab.
    virtual bool capture(const RECT& area, std::vector<std::uint32_t>& pixels) = 0;
};
ScreenCaptureService* set_screen_capture_service(ScreenCaptureService* service);

// ---- beeps -------------------------------------------------------------------
// MessageBeep's sound. Without a hook a real display gets Qt's beep.
class BeepService {
public:
    virtual ~BeepService() = default;
    virtual void beep(UINT type) = 0;  // MB_OK, MB_ICONHAND, ..., 0xFFFFFFFF
};
BeepService* set_beep_service(BeepService* service);

// ---- cursor position ---------------------------------------------------------
// What GetCursorPos reads. Without a hook: under a real display the pointer
// where it is now (SetCursorPos moves it); offscreen, where the layer last saw
// the mouse or SetCursorPos put it. The points the layer stamps on messages
// stay the window system's own.
class CursorService {
public:
    virtual ~CursorService() = default;
    virtual POINT position() = 0;  // screen coordinates
};
CursorService* set_cursor_service(CursorService* service);

// ---- folders ---------------------------------------------------------------
// Each ends with '/'. program: the running executable's folder; start: the
// current folder when first asked (read once); temp: $TMPDIR or /tmp.
// An override replaces the value; an empty string restores the real one.
std::string program_folder();
std::string program_path();  // the executable's full path (or the override's folder + its file name)
std::string start_folder();
std::string temp_folder();
void set_program_folder(const std::string& folder);
void set_start_folder(const std::string& folder);
void set_temp_folder(const std::string& folder);

// ---- the program's start -------------------------------------------------------
// The program's name on the desktop: the X class and Wayland application id
// of its windows, the name of its icon and of its per-user folder. The
// executable's file name until start_program names the program.
std::string program_name();

// The first call of a program's main, before any window. Names the program,
// and chooses its folders:
// - a program that runs from its installed folder (the suite's libraries in
//   the folder above its own) keeps the files it reads beside itself in its
//   per-user folder: the program folder is that folder, which holds the
//   program's path (a link to the executable) and copies of the installed
//   defaults;
// - started from its desktop entry (kDesktopStart as the first argument,
//   taken out here), the per-user folder is also the start folder: the other
//   arguments are made absolute and the program changes into it;
// - otherwise the start folder is the caller's.
// When the per-user folder cannot be had, a line on stderr says why and the
// program keeps its own folders. argc and argv are replaced by the
// arguments the program goes on with; the first "--" (the end of the
// options, see answer_command_line) is not among them.
// `language` is that of the program's own texts ("de"; empty: English): Qt's
// dialogs (files, printing, message box buttons) then speak it too.
constexpr const char* kDesktopStart = "--desktop-start";
void start_program(const char* name, int& argc, char**& argv, const char* language = "");
// Whether start_program found kDesktopStart: the desktop started the program
// and handed it the files the user chose.
bool started_from_desktop();
// The language start_program was given: program_language() in
// win32/program_texts.h.

// The per-user folder of the program called `name`: $XDG_DATA_HOME/name/,
// or ~/.local/share/name/ when that variable holds no absolute path.
std::string user_program_folder(const std::string& name);
// Makes `folder` (and its missing parents) with mode 0700, or checks that
// an existing one is a folder of this user's; then copies every file and
// folder beside `executable` that `folder` lacks (the installed defaults,
// when `copy_defaults`), where the help pages (".htm", ".html") follow the
// installed ones while the user has not changed the copies, and keeps a
// link to `executable` in it under the executable's file name. False, with the reason in `why`, when the folder
// cannot be used.
bool prepare_user_folder(const std::string& folder, const std::string& executable, bool copy_defaults,
                         std::string* why);

// Makes the process's Qt application when there is none: a widget
// application named after the program.
void make_qt_application();

}  // namespace win32

// ---- Win32 and C run-time replacements ----------------------------------------
DWORD GetTickCount();
DWORD timeGetTime();  // same clock as GetTickCount
void Sleep(DWORD ms);  // on the clock service (a virtual clock may hold the thread)
// time(NULL)/localtime replacements through the clock service.
std::int64_t win32_time(std::int64_t* out = nullptr);
// Fills *out and returns out, or returns null when `t` cannot be converted.
std::tm* win32_localtime(const std::int64_t* t, std::tm* out);
// rand()/srand() replacements: 0..32767, thread-safe.
int win32_rand();
void win32_srand(std::uint32_t seed);
constexpr int WIN32_RAND_MAX = 32767;

// Screen metrics.
constexpr int SM_CXSCREEN = 0, SM_CYSCREEN = 1, SM_CXVSCROLL = 2, SM_CYHSCROLL = 3, SM_CYCAPTION = 4,
              SM_CXBORDER = 5, SM_CYBORDER = 6, SM_CXDLGFRAME = 7, SM_CYDLGFRAME = 8, SM_CXICON = 11,
              SM_CYICON = 12, SM_CXCURSOR = 13, SM_CYCURSOR = 14, SM_CYMENU = 15, SM_CXFULLSCREEN = 16,
              SM_CYFULLSCREEN = 17, SM_CXFRAME = 32, SM_CYFRAME = 33, SM_CXMINTRACK = 34,
              SM_CYMINTRACK = 35, SM_CYSMCAPTION = 51;
int GetSystemMetrics(int index);
// Bits per pixel of the screen (what GetDeviceCaps(screen, BITSPIXEL) x PLANES gives).
int screen_colour_depth();

// The executable's full path into `out` (NUL-terminated, cut to size - 1);
// returns the length copied. `module` is ignored.
DWORD GetModuleFileName(HMODULE module, LPSTR out, DWORD size);
