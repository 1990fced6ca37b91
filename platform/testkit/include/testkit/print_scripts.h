// Scripted printers and print dialogs: a fixed list of printers, answers
// from a queue, every dialog recorded as it opened. A dialog with no answer
// queued fails the test (it never blocks) and is cancelled.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include <windows.h>

namespace testkit {

// What the user changes before pressing OK; unset fields keep what the
// dialog showed.
struct PrintAnswer {
    std::optional<std::string> printer;
    std::optional<WORD> copies;
    std::optional<bool> collate;
    std::optional<short> orientation;
    // A paper; a printer chosen without one brings its own where it has one
    // (its list entry's paper), as a printer of one paper does.
    std::optional<short> paper;
    std::optional<SIZE> paper_size;  // DMPAPER_USER: upright, tenths of a millimetre
    std::optional<DWORD> range;  // PD_ALLPAGES, PD_SELECTION, PD_PAGENUMS
    std::optional<WORD> from_page, to_page;
    std::optional<RECT> margins;  // page set-up, hundredths of a millimetre
    // A file named: the PDF device's file, or on any other device a print
    // to that file in place of the device.
    std::optional<std::string> output;
};

struct PrintDialogRecord {
    enum Kind { Print, Setup, PageSetup } kind;
    HWND owner;
    win32::PrintChoice shown;  // what the dialog showed on opening
    bool confirmed;
};

class ScriptedPrintDialogs final : public win32::PrintDialogService {
public:
    // One printer, "Testdrucker" at 100 dpi, unless given (the first is the default).
    ScriptedPrintDialogs();
    explicit ScriptedPrintDialogs(std::vector<win32::PrinterInfo> printers);
    ~ScriptedPrintDialogs() override;
    ScriptedPrintDialogs(const ScriptedPrintDialogs&) = delete;
    ScriptedPrintDialogs& operator=(const ScriptedPrintDialogs&) = delete;

    ScriptedPrintDialogs& ok(PrintAnswer answer = {});  // for the next dialog of any kind
    ScriptedPrintDialogs& cancel();
    void allow_unused(bool allow = true) { allow_unused_ = allow; }
    void set_printers(std::vector<win32::PrinterInfo> printers) { printers_ = std::move(printers); }
    const std::vector<PrintDialogRecord>& record() const { return record_; }

    std::vector<win32::PrinterInfo> printers() override { return printers_; }
    bool print_dialog(HWND owner, win32::PrintChoice& choice) override;
    bool page_setup(HWND owner, win32::PrintChoice& choice) override;

private:
    bool answer(PrintDialogRecord::Kind kind, HWND owner, win32::PrintChoice& choice);
    std::vector<win32::PrinterInfo> printers_;
    std::deque<std::optional<PrintAnswer>> queue_;  // empty optional: cancel
    std::vector<PrintDialogRecord> record_;
    bool allow_unused_ = false;
    win32::PrintDialogService* previous_ = nullptr;
};

}  // namespace testkit
