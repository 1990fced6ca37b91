// Scripted printers and print dialogs.
#include "testkit/print_scripts.h"

#include <gtest/gtest.h>

namespace testkit {

namespace {
std::vector<win32::PrinterInfo> test_printer() {
    win32::PrinterInfo p;
    p.name = "Testdrucker";
    p.port = "LPT1:";
    p.dpi_x = p.dpi_y = 100;
    return {p};
}
}  // namespace

ScriptedPrintDialogs::ScriptedPrintDialogs() : ScriptedPrintDialogs(test_printer()) {}

// Takes over as the print dialog service and remembers the one before, so nested objects must be
// destroyed in reverse order for the right one to come back.
ScriptedPrintDialogs::ScriptedPrintDialogs(std::vector<win32::PrinterInfo> printers) : printers_(std::move(printers)) {
    previous_ = win32::set_print_dialog_service(this);
}

ScriptedPrintDialogs::~ScriptedPrintDialogs() {
    win32::set_print_dialog_service(previous_);
    // An answer left over means that a dialog the test expected never opened.
    if (!queue_.empty() && !allow_unused_)
        ADD_FAILURE() << queue_.size() << " scripted print dialog answer(s) were never used";
}

ScriptedPrintDialogs& ScriptedPrintDialogs::ok(PrintAnswer a) {
    queue_.emplace_back(std::move(a));
    return *this;
}

ScriptedPrintDialogs& ScriptedPrintDialogs::cancel() {
    // An empty optional stands for a cancelled dialog; answer() returns false for it and leaves
    // the choice as it was.
    queue_.emplace_back(std::nullopt);
    return *this;
}

bool ScriptedPrintDialogs::print_dialog(HWND owner, win32::PrintChoice& c) {
    return answer(c.setup ? PrintDialogRecord::Setup : PrintDialogRecord::Print, owner, c);
}

bool ScriptedPrintDialogs::page_setup(HWND owner, win32::PrintChoice& c) {
    return answer(PrintDialogRecord::PageSetup, owner, c);
}

// Takes the next answer from the queue, in the order scripted, and writes just the fields it sets
// into `c`. The call is recorded first, so cancelled and unscripted dialogs appear in the record
// too, with `confirmed` false.
bool ScriptedPrintDialogs::answer(PrintDialogRecord::Kind kind, HWND owner, win32::PrintChoice& c) {
    record_.push_back({kind, owner, c, false});
    if (queue_.empty()) {
        ADD_FAILURE() << "unscripted print dialog";
        return false;
    }
    std::optional<PrintAnswer> a = std::move(queue_.front());
    queue_.pop_front();
    if (!a) return false;
    if (a->printer) {
        const win32::PrinterInfo* known = nullptr;
        for (const auto& p : printers_)
            if (p.name == *a->printer) known = &p;
        if (!known) ADD_FAILURE() << "scripted printer \"" << *a->printer << "\" is not in the list";
        // Changing to another printer brings that printer's paper, if it has one; naming the
        // current printer keeps the paper in `c`. This has to precede the paper fields below, so
        // that a scripted paper wins over the printer's.
        if (known && known->paper > 0 && known->name != c.printer)
            c.paper = known->paper, c.paper_size = known->paper_size;
        c.printer = *a->printer;
    }
    if (a->copies) c.copies = *a->copies;
    if (a->collate) c.collate = *a->collate;
    if (a->orientation) c.orientation = *a->orientation;
    if (a->paper) c.paper = *a->paper;
    if (a->paper_size) c.paper_size = *a->paper_size;
    if (a->range) c.range = *a->range;
    if (a->from_page) c.from_page = *a->from_page;
    if (a->to_page) c.to_page = *a->to_page;
    if (a->margins) c.margins = *a->margins;
    // An output path implies printing to a file, so the script need not set both.
    if (a->output) {
        c.output = *a->output;
        c.print_to_file = true;
    }
    record_.back().confirmed = true;
    return true;
}

}  // namespace testkit
