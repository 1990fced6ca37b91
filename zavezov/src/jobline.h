// The line the job interpreter works on.
#pragma once

#include "dialoge/jobbase.h"

// One line being interpreted: its key letters and values.
struct TJobBase::SLine {
    char* Text = nullptr;
    int Number = 0;
    char Key[4] = {0, 0, 0, 0};
    int Count = 0;
    int* Values = nullptr;
    // 0 for a value the line does not hold.
    int V(int i) const { return i >= 0 && i < Count ? Values[i] : 0; }
};

