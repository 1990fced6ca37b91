// Papers between the Windows form (a DMPAPER_ value, or DMPAPER_USER with
// the sheet's size in tenths of a millimetre) and Qt's page sizes, and the
// print queue's own name for a paper.
#pragma once

#include <QList>
#include <QPageSize>

#include <string>

#include "win32/commdlg.h"

namespace win32 {

struct PaperForm {
    short paper = DMPAPER_A4;
    SIZE size{};  // upright, tenths of a millimetre
};
// The page size of a paper: the standard one of its DMPAPER_ value, else
// one of `size` (upright, tenths of a millimetre); A4 when neither is known.
QPageSize qt_page_size(short paper, SIZE size);
// The paper of a page size: its DMPAPER_ value where Windows has one, else
// DMPAPER_USER; with its size.
PaperForm paper_of(const QPageSize& size);
// The queue's own page size for `wanted` among the sizes it offers (of the
// same standard, else of the same size within a point), so that a job names
// the paper as the queue does; `wanted` when the queue has none such.
QPageSize queue_page_size(const QList<QPageSize>& offered, const QPageSize& wanted);

namespace testing {
// The choice's paper put on a printer of its queue as the print dialogs open
// on it, and read back as they take it when confirmed unchanged; `key`
// takes the queue's name of the paper.
PrintChoice paper_through_dialogs(const PrintChoice& choice, std::string* key = nullptr);
}  // namespace testing

}  // namespace win32
