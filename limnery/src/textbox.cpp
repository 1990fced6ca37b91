/*
 * Passes on the closing of an edit window: the parent is noted beforehand and told afterwards,
 * provided it is still alive.
 */
#include "textbox.h"

#include "dialoge/cmids.h"

TBildEdit::TBildEdit(TWindow* parent, int id, const char* text, int x, int y, int w, int h, const char* fileName,
                     TModule* module)
    : TEditFile(parent, id, text, x, y, w, h, fileName, module) {}

void TBildEdit::CloseWindow(int retVal) {
    TWindow* parent = Parent;
    TEditFile::CloseWindow(retVal);
    if (parent && TWindow::IsAlive(parent)) parent->EvCommand(CM_TEXT_CLOSED, nullptr, 0);
}
