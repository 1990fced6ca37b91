// Clipboard, dropped files, the shell's opener, WinHelp and the running-copy
// channel. Each reaches the desktop through a seam that testkit replaces.
#pragma once

#include <string>
#include <vector>

#include "win32/window.h"

// ---- clipboard ------------------------------------------------------------------------
constexpr UINT CF_TEXT = 1, CF_BITMAP = 2, CF_METAFILEPICT = 3, CF_OEMTEXT = 7, CF_DIB = 8, CF_PALETTE = 9,
               CF_UNICODETEXT = 13, CF_ENHMETAFILE = 14, CF_HDROP = 15;
BOOL OpenClipboard(HWND owner);
BOOL CloseClipboard();
BOOL EmptyClipboard();
// CF_DIB: a movable global block holding a packed DIB; CF_BITMAP: an
// HBITMAP; CF_TEXT: a global block of NUL-terminated text. The clipboard
// takes ownership of what it is given.
HANDLE SetClipboardData(UINT format, HANDLE data);
// The clipboard keeps ownership of what it returns.
HANDLE GetClipboardData(UINT format);
BOOL IsClipboardFormatAvailable(UINT format);
UINT EnumClipboardFormats(UINT format);
int CountClipboardFormats();
HWND GetClipboardOwner();

// ---- dropped files ---------------------------------------------------------------------
// An HDROP is a movable global block: this header, then the paths from
// pFiles on, each NUL-terminated, the list ended by one more NUL. A program
// may build one itself (pFiles 16, without fWide, is read too) and post it
// with WM_DROPFILES; the receiver's DragFinish frees it.
struct DROPFILES {
    DWORD pFiles;  // offset of the path list
    POINT pt;      // the drop point, client coordinates of the receiver
    BOOL fNC;      // dropped outside the client area
    BOOL fWide;    // UTF-16 paths (not supported: such a block reads as empty)
};
static_assert(sizeof(DROPFILES) == 20);
using LPDROPFILES = DROPFILES*;
void DragAcceptFiles(HWND hwnd, BOOL accept);
// i = 0xFFFFFFFF gives the count; a NULL buffer the length of name i.
UINT DragQueryFile(HDROP drop, UINT i, LPSTR out, UINT size);
inline UINT DragQueryFileA(HDROP d, UINT i, LPSTR o, UINT n) { return DragQueryFile(d, i, o, n); }
BOOL DragQueryPoint(HDROP drop, LPPOINT pt);  // the block's point; TRUE when in the client area
void DragFinish(HDROP drop);                  // frees the block

// ---- the shell -------------------------------------------------------------------------
constexpr int SW_SHOWDEFAULT_SHELL = 10;
constexpr int SE_ERR_FNF = 2, SE_ERR_PNF = 3, SE_ERR_ACCESSDENIED = 5, SE_ERR_OOM = 8, SE_ERR_NOASSOC = 31;
// Opens `file` with the desktop's associated program ("open" or NULL verb);
// > 32 on success. A program is never started: executables, scripts and
// ".desktop" files (also as file URLs) give SE_ERR_NOASSOC, as a file without
// an association does; FindExecutable and the built-in opener refuse them too.
HINSTANCE ShellExecute(HWND owner, LPCSTR verb, LPCSTR file, LPCSTR params, LPCSTR dir, int show);
inline HINSTANCE ShellExecuteA(HWND o, LPCSTR v, LPCSTR f, LPCSTR p, LPCSTR d, int s) {
    return ShellExecute(o, v, f, p, d, s);
}
// The program that opens `file` (its desktop opener) into `result` (MAX_PATH); > 32 when found.
HINSTANCE FindExecutable(LPCSTR file, LPCSTR dir, LPSTR result);
inline HINSTANCE FindExecutableA(LPCSTR f, LPCSTR d, LPSTR r) { return FindExecutable(f, d, r); }

// ---- WinHelp ------------------------------------------------------------------------------
constexpr UINT HELP_CONTEXT = 0x0001, HELP_QUIT = 0x0002, HELP_INDEX = 0x0003, HELP_CONTENTS = 0x0003,
               HELP_HELPONHELP = 0x0004, HELP_SETINDEX = 0x0005, HELP_CONTEXTPOPUP = 0x0008,
               HELP_FORCEFILE = 0x0009, HELP_KEY = 0x0101, HELP_COMMAND = 0x0102, HELP_PARTIALKEY = 0x0105,
               HELP_FINDER = 0x000B;
// The HTML page beside the help file's name ("x.hlp" -> "x.html", else
// "x.htm") is shown in the layer's help viewer: HELP_CONTEXT at the anchor
// "<context>", HELP_KEY and HELP_PARTIALKEY at the anchor of the keyword,
// HELP_INDEX, HELP_CONTENTS and HELP_FINDER at the top; HELP_HELPONHELP shows
// the viewer's page on using it; HELP_QUIT closes the file's viewer. A
// missing page is said in a box naming it. Returns whether help opened
// (HELP_QUIT and HELP_SETINDEX always succeed, HELP_COMMAND never does).
// The programs call this global WinHelp wherever they open a help file; they
// keep their own help-open flags and send HELP_QUIT themselves. The tracking
// of TWindow::WinHelp (help files closed when TApplication agrees to close)
// is for the class library's own callers.
BOOL WinHelp(HWND owner, LPCSTR file, UINT cmd, ULONG_PTR data);
inline BOOL WinHelpA(HWND o, LPCSTR f, UINT c, ULONG_PTR d) { return WinHelp(o, f, c, d); }

namespace win32 {

// The layer's help viewer: a help file (an HTML page) in a window of its own
// per file, titled with the page's title, with back, forward and the index.
// Shows `html` scrolled to its anchor `topic` (empty: the top); a file that
// cannot be read is said in a box naming it, in the program's language
// (program_language), and gives false.
bool show_help_page(HWND owner, const std::string& html, const std::string& topic);
// The page WinHelp shows for the help file `hlp`: "x.html" beside
// "x.hlp" where it is, else "x.htm" where that is; empty when neither is.
std::string help_page_of(const std::string& hlp);
// The viewer's page on using it, in the program's language, in the viewer
// of `html` (whose index it leads back to) or, when that cannot be read, in
// a viewer of its own.
bool show_help_on_help(const std::string& html);
// Closes the viewer of every help file named like `file` (its name without
// folder and extension, in any case).
void close_help(const std::string& file);

// The seam of the desktop: opening files and URLs, for ShellExecute and WinHelp.
class ShellService {
public:
    virtual ~ShellService() = default;
    // Opens a local file or a URL with its associated program; whether it started.
    virtual bool open(const std::string& target) = 0;
    // The opener's name for this file, empty when there is none.
    virtual std::string find_opener(const std::string& file) = 0;
};
ShellService* set_shell_service(ShellService* service);

// The clipboard seam: by default the system clipboard through Qt.
class ClipboardService {
public:
    virtual ~ClipboardService() = default;
    virtual void clear() = 0;
    virtual void set_text(const std::string& text) = 0;
    virtual void set_dib(const std::vector<BYTE>& packed_dib) = 0;  // a picture
    virtual bool has_text() = 0;
    virtual bool has_picture() = 0;
    virtual std::string text() = 0;
    virtual std::vector<BYTE> dib() = 0;  // a 24-bit packed DIB of the picture, empty when none
};
ClipboardService* set_clipboard_service(ClipboardService* service);

// Delivers a drop of local files at `pt` (client coordinates of hwnd) as
// WM_DROPFILES, as the drop event does: posted to the window (or its nearest
// ancestor) that accepts files. Returns false when none accepts them.
bool drop_files(HWND hwnd, const std::vector<std::string>& paths, POINT pt);
// Makes a drop handle for a program's own delivery of WM_DROPFILES between its
// windows (NULL when memory is short); `receiver` decides fNC (may be NULL).
HDROP create_drop(const std::vector<std::string>& paths, POINT pt, HWND receiver);

// Dragging files out of a window to other programs: the mime data carries
// the files as a "text/uri-list" (file URIs, one per line, CR LF ended), and
// `image`, when given, is shown while dragging; copy only.
struct DragData {
    std::vector<std::string> paths;  // absolute
    std::string uri_list;            // the "text/uri-list" bytes as handed to the desktop
    HBITMAP image = nullptr;         // not owned
};
// The seam of dragging out: by default Qt's drag; testkit records.
class DragService {
public:
    virtual ~DragService() = default;
    // Runs the drag; whether the files were dropped (copied) somewhere.
    virtual bool drag(HWND source, const DragData& data) = 0;
};
DragService* set_drag_service(DragService* service);
// Starts dragging `paths` (relative ones taken from the current folder, empty
// ones skipped) out of `source`; whether they were dropped.
bool drag_files_out(HWND source, const std::vector<std::string>& paths, HBITMAP image = nullptr);

// ---- running copy ---------------------------------------------------------------------
// Claims `name` as this program's single instance: a lock file and local
// socket in the user's own runtime folder (runtime_folder, files.h). Returns
// true when this is the only copy; `on_request` then receives, on the UI
// thread, what later copies send. Without such a folder, or when the lock is
// not the user's own, the copy runs alone (true, nothing claimed).
// Returns false when another copy runs; `message` has been handed to it (a
// request to restore itself and come forward, with any file names).
using InstanceRequest = void (*)(const std::string& message, void* context);
bool claim_single_instance(const std::string& name, const std::string& message, InstanceRequest on_request,
                           void* context);
void release_single_instance();
// The folder for the lock and the socket (empty: $XDG_RUNTIME_DIR, else the temporary folder).
void set_single_instance_folder(const std::string& folder);

// The seam of WinHelp: while set, WinHelp calls only this (tests record).
class HelpService {
public:
    virtual ~HelpService() = default;
    virtual bool help(HWND owner, const std::string& file, UINT cmd, ULONG_PTR data) = 0;
};
HelpService* set_help_service(HelpService* service);

}  // namespace win32
