// The items of a window's own popup menu are answered in its EvCommand,
// which the class library's command enabling does not see: their enablers
// enable them, so the popup does not show them greyed.
#pragma once

#include "owl/eventhan.h"

// True when `enabler` is for an id from `first` to `last`, now enabled.
inline bool enable_own_items(TCommandEnabler& enabler, int first, int last) {
    const uint id = enabler.GetId();
    if (id < static_cast<uint>(first) || id > static_cast<uint>(last)) return false;
    enabler.Enable(true);
    return true;
}
