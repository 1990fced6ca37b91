// The function engine: the kernel table of the convolution codes and the
// dispatch of a function code to the colour-system object.
#include <new>

#include "dialoge/workbase.h"
#include "farben/farben.h"
#include "ostrel/ostrel.h"
#include "owl/dib.h"
#include "kernels.h"

// Codes 0 to 71 are 3 x 3 kernels, 72 to 81 are 5 x 5 ones; with strength s
// the centre is Centre - s, the divisor Divisor - s and offset 1
// Offset1 + Offset1PerStrength * s. Positions run row by row from the
// window's lowest picture row; the centre position holds 0 here.
const KernelRow kKernelTable[kKernelCodes] = {
    {3, 41, 41, 3, 3, 4, {-1, 0, 0, 0, 0, 0, 0, 0, 0}},  // 0
    {3, 41, 41, 3, 3, 4, {0, -1, 0, 0, 0, 0, 0, 0, 0}},  // 1
    {3, 41, 41, 3, 3, 4, {0, 0, -1, 0, 0, 0, 0, 0, 0}},  // 2
    {3, 41, 41, 3, 3, 4, {0, 0, 0, -1, 0, 0, 0, 0, 0}},  // 3
    {3, 41, 41, 3, 3, 4, {0, 0, 0, 0, 0, -1, 0, 0, 0}},  // 4
    {3, 41, 41, 3, 3, 4, {0, 0, 0, 0, 0, 0, -1, 0, 0}},  // 5
    {3, 41, 41, 3, 3, 4, {0, 0, 0, 0, 0, 0, 0, -1, 0}},  // 6
    {3, 41, 41, 3, 3, 4, {0, 0, 0, 0, 0, 0, 0, 0, -1}},  // 7
    {3, 42, 41, 0, 3, 4, {-1, 0, 0, 0, 0, 0, 0, 0, -1}},  // 8
    {3, 42, 41, 0, 3, 4, {0, -1, 0, 0, 0, 0, 0, -1, 0}},  // 9
    {3, 42, 41, 0, 3, 4, {0, 0, -1, 0, 0, 0, -1, 0, 0}},  // 10
    {3, 42, 41, 0, 3, 4, {0, 0, 0, -1, 0, -1, 0, 0, 0}},  // 11
    {3, 42, 42, 0, 0, 0, {16, 0, 0, 0, 0, 0, 0, 0, -16}},  // 12
    {3, 42, 42, 0, 0, 0, {0, 16, 0, 0, 0, 0, 0, -16, 0}},  // 13
    {3, 42, 42, 0, 0, 0, {0, 0, 16, 0, 0, 0, -16, 0, 0}},  // 14
    {3, 42, 42, 0, 0, 0, {0, 0, 0, 16, 0, -16, 0, 0, 0}},  // 15
    {3, 42, 42, 0, 0, 0, {0, 0, 0, -16, 0, 16, 0, 0, 0}},  // 16
    {3, 42, 42, 0, 0, 0, {0, 0, -16, 0, 0, 0, 16, 0, 0}},  // 17
    {3, 42, 42, 0, 0, 0, {0, -16, 0, 0, 0, 0, 0, 16, 0}},  // 18
    {3, 42, 42, 0, 0, 0, {-16, 0, 0, 0, 0, 0, 0, 0, 16}},  // 19
    {3, 42, 42, 0, 0, 0, {16, 0, 0, 0, 0, -8, 0, -8, 0}},  // 20
    {3, 42, 42, 0, 0, 0, {0, 16, 0, 0, 0, 0, -8, 0, -8}},  // 21
    {3, 42, 42, 0, 0, 0, {0, 0, 16, 0, 0, -8, 0, -8, 0}},  // 22
    {3, 42, 42, 0, 0, 0, {0, 0, 0, 16, 0, 0, -8, 0, -8}},  // 23
    {3, 42, 42, 0, 0, 0, {0, -8, 0, -8, 0, 16, 0, 0, 0}},  // 24
    {3, 42, 42, 0, 0, 0, {-8, 0, -8, 0, 0, 0, 16, 0, 0}},  // 25
    {3, 42, 42, 0, 0, 0, {0, -8, 0, -8, 0, 0, 0, 16, 0}},  // 26
    {3, 42, 42, 0, 0, 0, {-8, 0, -8, 0, 0, 0, 0, 0, 16}},  // 27
    {3, 42, 42, 0, 0, 0, {-16, 0, 0, 0, 0, 8, 0, 8, 0}},  // 28
    {3, 42, 42, 0, 0, 0, {0, -16, 0, 0, 0, 0, 8, 0, 8}},  // 29
    {3, 42, 42, 0, 0, 0, {0, 0, -16, 0, 0, 8, 0, 8, 0}},  // 30
    {3, 42, 42, 0, 0, 0, {0, 0, 0, -16, 0, 0, 8, 0, 8}},  // 31
    {3, 42, 42, 0, 0, 0, {0, 8, 0, 8, 0, -16, 0, 0, 0}},  // 32
    {3, 42, 42, 0, 0, 0, {8, 0, 8, 0, 0, 0, -16, 0, 0}},  // 33
    {3, 42, 42, 0, 0, 0, {0, 8, 0, 8, 0, 0, 0, -16, 0}},  // 34
    {3, 42, 42, 0, 0, 0, {8, 0, 8, 0, 0, 0, 0, 0, -16}},  // 35
    {3, 42, 42, 0, 0, 0, {8, 0, 8, 0, 0, 0, -8, 0, -8}},  // 36
    {3, 42, 42, 0, 0, 0, {0, 8, 0, 8, 0, -8, 0, -8, 0}},  // 37
    {3, 42, 42, 0, 0, 0, {0, 8, 0, -8, 0, 8, 0, -8, 0}},  // 38
    {3, 42, 42, 0, 0, 0, {-8, 0, 8, 0, 0, 0, -8, 0, 8}},  // 39
    {3, 42, 42, 0, 0, 0, {-8, 0, -8, 0, 0, 0, 8, 0, 8}},  // 40
    {3, 42, 42, 0, 0, 0, {0, -8, 0, -8, 0, 8, 0, 8, 0}},  // 41
    {3, 42, 42, 0, 0, 0, {0, -8, 0, 8, 0, -8, 0, 8, 0}},  // 42
    {3, 42, 42, 0, 0, 0, {8, 0, -8, 0, 0, 0, 8, 0, -8}},  // 43
    {3, 58, 42, 0, 0, 0, {-4, 0, -4, 0, 0, 0, -4, 0, -4}},  // 44
    {3, 58, 42, 0, 0, 0, {0, -4, 0, -4, 0, -4, 0, -4, 0}},  // 45
    {3, 42, 42, 0, 0, 0, {9, 0, 9, 0, 0, 0, -6, -6, -6}},  // 46
    {3, 42, 42, 0, 0, 0, {0, 9, 0, 9, 0, -6, 0, -6, -6}},  // 47
    {3, 42, 42, 0, 0, 0, {0, 9, 0, -6, 0, 9, -6, -6, 0}},  // 48
    {3, 42, 42, 0, 0, 0, {9, 0, -6, 0, 0, -6, 9, 0, -6}},  // 49
    {3, 42, 42, 0, 0, 0, {-6, 0, 9, -6, 0, 0, -6, 0, 9}},  // 50
    {3, 42, 42, 0, 0, 0, {0, -6, -6, 9, 0, -6, 0, 9, 0}},  // 51
    {3, 42, 42, 0, 0, 0, {-6, -6, 0, -6, 0, 9, 0, 9, 0}},  // 52
    {3, 42, 42, 0, 0, 0, {-6, -6, -6, 0, 0, 0, 9, 0, 9}},  // 53
    {3, 42, 42, 0, 0, 0, {-9, 0, -9, 0, 0, 0, 6, 6, 6}},  // 54
    {3, 42, 42, 0, 0, 0, {0, -9, 0, -9, 0, 6, 0, 6, 6}},  // 55
    {3, 42, 42, 0, 0, 0, {0, -9, 0, 6, 0, -9, 6, 6, 0}},  // 56
    {3, 42, 42, 0, 0, 0, {-9, 0, 6, 0, 0, 6, -9, 0, 6}},  // 57
    {3, 42, 42, 0, 0, 0, {6, 0, -9, 6, 0, 0, 6, 0, -9}},  // 58
    {3, 42, 42, 0, 0, 0, {0, 6, 6, -9, 0, 6, 0, -9, 0}},  // 59
    {3, 42, 42, 0, 0, 0, {6, 6, 0, 6, 0, -9, 0, -9, 0}},  // 60
    {3, 42, 42, 0, 0, 0, {6, 6, 6, 0, 0, 0, -9, 0, -9}},  // 61
    {3, 42, 42, 0, 0, 0, {6, 6, 0, 6, 0, -6, 0, -6, -6}},  // 62
    {3, 42, 42, 0, 0, 0, {6, 6, 6, 0, 0, 0, -6, -6, -6}},  // 63
    {3, 42, 42, 0, 0, 0, {0, 6, 6, -6, 0, 6, -6, -6, 0}},  // 64
    {3, 42, 42, 0, 0, 0, {-6, 0, 6, -6, 0, 6, -6, 0, 6}},  // 65
    {3, 42, 42, 0, 0, 0, {-6, -6, 0, -6, 0, 6, 0, 6, 6}},  // 66
    {3, 42, 42, 0, 0, 0, {-6, -6, -6, 0, 0, 0, 6, 6, 6}},  // 67
    {3, 42, 42, 0, 0, 0, {0, -6, -6, 6, 0, -6, 6, 6, 0}},  // 68
    {3, 42, 42, 0, 0, 0, {6, 0, -6, 6, 0, -6, 6, 0, -6}},  // 69
    {3, 57, 41, 0, 0, 0, {-2, -2, -2, -2, 0, -2, -2, -2, -2}},  // 70
    {3, 41, 57, 0, 0, 0, {2, 2, 2, 2, 0, 2, 2, 2, 2}},  // 71
    {5, 41, 41, 0, 0, 0, {2, 3, 2, 0, 0, 3, 1, 1, 1, 0, 2, 1, 0, 1, -4, 0, 1, 1, 1, -4, 0, 0, -4, -4, -4}},  // 72
    {5, 41, 41, 0, 0, 0, {2, 3, 2, 3, 2, 0, 1, 1, 1, 0, 0, 1, 0, 1, 0, 0, 1, 1, 1, 0, -4, -4, -4, -4, -4}},  // 73
    {5, 41, 41, 0, 0, 0, {0, 0, 2, 3, 2, 0, 1, 1, 1, 3, -4, 1, 0, 1, 2, -4, 1, 1, 1, 0, -4, -4, -4, 0, 0}},  // 74
    {5, 41, 41, 0, 0, 0, {-4, 0, 0, 0, 2, -4, 1, 1, 1, 3, -4, 1, 0, 1, 2, -4, 1, 1, 1, 3, -4, 0, 0, 0, 2}},  // 75
    {5, 41, 41, 0, 0, 0, {-4, -4, -4, 0, 0, -4, 1, 1, 1, 0, -4, 1, 0, 1, 2, 0, 1, 1, 1, 3, 0, 0, 2, 3, 2}},  // 76
    {5, 41, 41, 0, 0, 0, {-4, -4, -4, -4, -4, 0, 1, 1, 1, 0, 0, 1, 0, 1, 0, 0, 1, 1, 1, 0, 2, 3, 2, 3, 2}},  // 77
    {5, 41, 41, 0, 0, 0, {0, 0, -4, -4, -4, 0, 1, 1, 1, -4, 2, 1, 0, 1, -4, 3, 1, 1, 1, 0, 2, 3, 2, 0, 0}},  // 78
    {5, 41, 41, 0, 0, 0, {2, 0, 0, 0, -4, 3, 1, 1, 1, -4, 2, 1, 0, 1, -4, 3, 1, 1, 1, -4, 2, 0, 0, 0, -4}},  // 79
    {5, 41, 41, 0, 0, 0, {-1, -1, -1, -1, -1, -1, 2, 2, 2, -1, -1, 2, 0, 2, -1, -1, 2, 2, 2, -1, -1, -1, -1, -1, -1}},  // 80
    {5, 41, 66, 0, 0, 0, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},  // 81
};

// Builds the kernel for the current code and strength as one flat block: the K x K weights row by
// row, then offset 1, the divisor and offset 2. The caller must delete[] it and gets null when
// memory runs out. Without Params it acts as for code 0 with strength 0.
int* TWorkBase::gib_filter_array() {
    const int code = Params ? Params->FunctionNumber : 0;
    const int s = Params ? Params->FunctionStrength : 0;
    // Nine weights and three trailing values make 12; twenty-five weights and three values make
    // 28.
    const int length = code < 72 ? 12 : 28;
    int* kernel = new (std::nothrow) int[length]();
    // The block is zeroed on allocation, so a code outside the table gives back zeros. DoFunction
    // asks for a block with every code and merely frees it from code 82 on.
    if (!kernel || code < 0 || code >= kKernelCodes) return kernel;
    const KernelRow& row = kKernelTable[code];
    const int cells = row.K * row.K;
    for (int i = 0; i < cells; ++i) kernel[i] = row.Weights[i];
    // The table keeps 0 at the centre, so cell 4 of a 3 x 3 kernel or cell 12 of a 5 x 5 one is
    // filled in here. Code 12 with strength 10 gets 42 - 10 = 32.
    kernel[cells / 2] = row.Centre - s;
    kernel[cells] = row.Offset1 + row.Offset1PerStrength * s;
    // The divisor shrinks together with the centre, so the fixed weights count for more as the
    // strength grows. Code 12 has the divisor 32 at strength 10, which makes its weight of 16 one
    // half; at strength 40 the divisor is 2 and the same weight counts eightfold.
    kernel[cells + 1] = row.Divisor - s;
    kernel[cells + 2] = row.Offset2;
    return kernel;
}

// Splits one strength into two settings: the quotient by 5 is the rank, and the remainder is
// counted down from 4 for the threshold. Strength 13 gives rank 2 and threshold 1. From 1 to 40
// the rank runs from 0 to 8, which fits the nine cells of a 3 x 3 mask.
void rank_parameters(int strength, int* threshold, int* rank) {
    *threshold = 4 - strength % 5;
    *rank = strength / 5;
}

// Gives the lower of bits 1 and 2 that is set, else 4: mask 6 gives 2, and mask 0 gives 4 as well.
int rank_key(int mask) { return (mask & 1) ? 1 : (mask & 2) ? 2 : 4; }

// Runs the function set in Params on the picture and returns a result that the caller has to
// delete; the input stays the caller's. Null means that nothing was made, for instance without a
// colour system, without Params or with a mix partner that has no picture.
TDib* TWorkBase::DoFunction(TDib* picture) {
    TFarbSystem* system = SystemPtr ? *SystemPtr : nullptr;
    // This test comes before the kernel is allocated, so the early return has nothing to free.
    if (!system || !Params || !picture) return nullptr;
    const int code = Params->FunctionNumber, s = Params->FunctionStrength, m = Params->ComponentMask;
    int* kernel = gib_filter_array();
    TDib* result = nullptr;
    if (code < 82) {
        if (kernel) result = system->filter(code < 72 ? 3 : 5, kernel, picture, m);
    } else if (code == 82) {
        // With an empty component mask the result is a plain copy of the picture, and a failed
        // allocation ends the same way.
        int* mask = m ? new (std::nothrow) int[12] : nullptr;
        if (mask) {
            for (int i = 0; i < 12; ++i) mask[i] = 1;
            int threshold, rank;
            rank_parameters(s, &threshold, &rank);
            result = system->order_filter(threshold, rank, 3, mask, picture, m, rank_key(m));
            delete[] mask;
        } else {
            result = copy_dib(picture);
        }
    } else if (code == 83) {
        result = system->alter(picture, m, s);
    } else if (code == 84) {
        // The paired codes share one routine and differ only in the sign of the strength, as 85
        // and 86 do for gamma.
        result = system->alter(picture, m, -s);
    } else if (code == 85) {
        result = system->gamma(m, s, picture);
    } else if (code == 86) {
        result = system->gamma(m, -s, picture);
    } else if (code == 87) {
        result = system->rausch(picture, m, s);
    } else if (code == 88) {
        result = system->abstufen(picture, m, s);
    } else if (code == 89) {
        result = system->digit(picture, m, s);
    } else if (SWindowEntry* node = mix_partner(WindowList, code - 90); node && node->Dib) {
        // Code 90 takes its partner from the first entry of the window list and code 93 from the
        // fourth; an index past the end comes back to the first.
        result = system->mix(picture, node->Dib, m, s);
    }
    // This step and the next get the result together with the input picture. LimitCut runs second,
    // so it works on what LogicCat left in the result.
    if (result && Params->LogicMode) system->LogicCat(m, Params->LogicMode, result, picture);
    // A single null on the way to the range settings skips the cut and leaves the result as it is.
    if (result && Record && Record->RangeWindowPtr && *Record->RangeWindowPtr && Record->RangeSystemPtr &&
        *Record->RangeSystemPtr && Record->RangeMaskPtr && Record->RangeLowPtr && Record->RangeHighPtr)
        (*Record->RangeSystemPtr)
            ->LimitCut(result, picture, *Record->RangeMaskPtr, *Record->RangeLowPtr, *Record->RangeHighPtr);
    delete[] kernel;
    return result;
}

// Gives the entry index steps into the list, or the first one when the list is too short: with
// three entries, index 2 is the last and index 3 the first again. TFunBase::DrawBmp makes the same
// walk for the number in the strip, so the two must be changed together. An empty or missing list
// gives null.
SWindowEntry* mix_partner(SWindowEntry** list, int index) {
    SWindowEntry* first = list ? *list : nullptr;
    SWindowEntry* node = first;
    for (int i = 0; i < index && node; ++i) node = node->Next;
    return node ? node : first;
}
