// Pixels in uncompressed DIB rows, for the model and codec tests alike: the
// colour index at 1, 4 or 8 bits, 0xRRGGBB at 24 bits; other depths read 0
// and are not written.
#pragma once

#include <cstdint>

#include <windows.h>

namespace dibrows {

inline std::uint32_t read(const BYTE* row, int x, int bits) {
    switch (bits) {
    case 1: return (row[x / 8] >> (7 - x % 8)) & 1;
    case 4: return (x & 1) ? (row[x / 2] & 15) : (row[x / 2] >> 4);
    case 8: return row[x];
    case 24: return (std::uint32_t(row[3 * x + 2]) << 16) | (std::uint32_t(row[3 * x + 1]) << 8) | row[3 * x];
    default: return 0;
    }
}

// Into a zeroed row: index bits are or-ed in.
inline void write(BYTE* row, int x, int bits, std::uint32_t v) {
    switch (bits) {
    case 1: if (v & 1) row[x / 8] |= BYTE(0x80 >> (x % 8)); break;
    case 4: row[x / 2] |= BYTE((x & 1) ? (v & 15) : ((v & 15) << 4)); break;
    case 8: row[x] = BYTE(v); break;
    case 24:
        row[3 * x] = BYTE(v);
        row[3 * x + 1] = BYTE(v >> 8);
        row[3 * x + 2] = BYTE(v >> 16);
        break;
    default: break;
    }
}

}  // namespace dibrows
