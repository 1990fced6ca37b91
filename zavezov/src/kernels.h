// The convolution kernels of the function codes and the helpers of the
// function engine that the chooser shares.
#pragma once

struct SWindowEntry;

struct KernelRow {
    signed char K;  // 3 or 5
    signed char Centre, Divisor, Offset1, Offset1PerStrength, Offset2;
    signed char Weights[25];
};

constexpr int kKernelCodes = 82;
extern const KernelRow kKernelTable[kKernelCodes];

// The rank filter's threshold and rank for a strength.
void rank_parameters(int strength, int* threshold, int* rank);
// The component whose value orders the rank filter's pixels.
int rank_key(int mask);
// The list node `index` steps from the head, or the head when the list is
// shorter; null for an empty list.
SWindowEntry* mix_partner(SWindowEntry** list, int index);
// The text of a picture number on the chooser's canvas: "B.%d" below 10,
// "B%d" below 100, "%d" otherwise.
void picture_number_text(int number, char* out, int size);
