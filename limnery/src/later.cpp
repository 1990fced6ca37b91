#include "later.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "dialoge/cmids.h"

// ---- views --------------------------------------------------------------------------------------

TBildEdit::TBildEdit(TWindow* parent, int id, const char* text, int x, int y, int w, int h, const char* fileName,
                     TModule* module)
    : TEditFile(parent, id, text, x, y, w, h, fileName, module) {}

// ---- catalogue, editors, About box -----------------------------------------------------------------

