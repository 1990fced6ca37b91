// The editing panel's scroll hooks: the view's scrolling reaches the tool window.
#include "panel.h"

void TBildDialog::VScroll(uint scrollCode, uint thumbPos, HWND hWndCtl) {
    if (Tool) Tool->VScroll(scrollCode, thumbPos, hWndCtl);
}
void TBildDialog::HScroll(uint scrollCode, uint thumbPos, HWND hWndCtl) {
    if (Tool) Tool->HScroll(scrollCode, thumbPos, hWndCtl);
}
