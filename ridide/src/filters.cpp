// Convolution and rank filters over a ring of converted rows, and the
// per-class accumulators they use.
//
// Accumulation wraps around in 32 bits (computed unsigned), so extreme
// weights never invoke undefined behaviour.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "conversions.h"
#include "farben/farben.h"
#include "farben_internal.h"
#include "owl/dib.h"
#include "win32/memory.h"

using namespace farben_detail;

// ---- rows and ring -----------------------------------------------------------------

farb_struct* TFarbSystem::create_array(int rows, int width) {
    if (rows <= 0 || width <= 0) return nullptr;
    const std::size_t n = static_cast<std::size_t>(rows) * static_cast<std::size_t>(width);
    return win32::try_alloc([n]() -> farb_struct* { return new farb_struct[n](); }, 10, n * sizeof(farb_struct));
}

ZEILE* TFarbSystem::create_zeilen_liste(farb_struct* block, int rows, int width) {
    if (!block || rows <= 0 || width <= 0) return nullptr;
    const std::size_t n = static_cast<std::size_t>(rows);
    ZEILE* ring = win32::try_alloc([n]() -> ZEILE* { return new ZEILE[n]; }, 10, n * sizeof(ZEILE));
    if (!ring) return nullptr;
    for (int i = 0; i < rows; ++i) {
        ring[i].zeile = block + static_cast<std::size_t>(i) * width;
        ring[i].next = &ring[(i + 1) % rows];
    }
    return ring;
}

ZEILE* TFarbSystem::check_zeilen(ZEILE* ring, int rows) {
    ZEILE* p = ring;
    for (int i = 0; i < rows; ++i) {
        if (!p || !p->zeile) return nullptr;
        if (i > 0 && p == ring) return nullptr;  // the ring closes before `rows` nodes
        p = p->next;
    }
    return ring;
}

void TFarbSystem::init_struct(farb_struct* s) { s->k[0] = s->k[1] = s->k[2] = 0; }

// ---- accumulators --------------------------------------------------------------------
//
// The bodies are plain functions, so that the filters' direct paths for the
// six classes run exactly the code that the virtual operations run.

namespace {

inline void mul_plain(int components, farb_struct* acc, const farb_struct* pixel, int weight, bool centre) {
    if (centre) {
        for (int k = 0; k < 3; ++k)
            if (!(components & (1 << k))) acc->k[k] = pixel->k[k];
        acc->k[3] = pixel->k[3];
    }
    for (int k = 0; k < 3; ++k)
        if (components & (1 << k)) acc->k[k] = add32(acc->k[k], mul32(weight, pixel->k[k]));
}

inline void mul_hue(int components, farb_struct* acc, const farb_struct* pixel, int weight, bool centre) {
    if (centre)
        for (int k = 0; k < 3; ++k)
            if (!(components & (1 << k))) acc->k[k] = pixel->k[k];
    for (int k = 1; k < 3; ++k)
        if (components & (1 << k)) acc->k[k] = add32(acc->k[k], mul32(weight, pixel->k[k]));
}

inline void add_plain(int components, farb_struct* acc, int offset) {
    for (int k = 0; k < 3; ++k)
        if (components & (1 << k)) acc->k[k] = add32(acc->k[k], offset);
}
// Component 0 only, by offset grey levels in the class's units.
template <int Units>
inline void add_scaled(int components, farb_struct* acc, int offset) {
    if (components & 1) acc->k[0] = add32(acc->k[0], mul32(Units, offset));
}
inline void add_hsv(int components, farb_struct* acc, int offset) {
    if (components & 2) acc->k[1] = add32(acc->k[1], offset);
    if (components & 4) acc->k[2] = add32(acc->k[2], offset);
}
inline void add_heg(int components, farb_struct* acc, int offset) {
    if (components & 2) acc->k[1] = add32(acc->k[1], wrap32(static_cast<int64_t>(offset) * 16384 / 255));
    if (components & 4) acc->k[2] = add32(acc->k[2], mul32(48, offset));
}

inline void div_plain(int components, farb_struct* acc, int divisor) {
    if (divisor == 0) return;
    for (int k = 0; k < 3; ++k)
        if (components & (1 << k)) acc->k[k] = div32(acc->k[k], divisor);
}
inline void div_hue(int components, farb_struct* acc, int divisor) {
    if (divisor == 0) return;
    for (int k = 1; k < 3; ++k)
        if (components & (1 << k)) acc->k[k] = div32(acc->k[k], divisor);
}

inline void no_hue(int, ZEILE*, int, farb_struct*, const int*) {}

// Truncating division by a fixed divisor, as div32 gives it (INT_MIN / -1
// is INT_MIN), through one multiplication. The reciprocal is enlarged by
// 2^-40, so a * r exceeds |a / d| by a relative 2^-40 at most: an integral
// quotient is never rounded below itself, and since |a / d| <= 2^31 / |d|,
// the excess stays below 1 / |d|, the least distance of a non-integral
// quotient from the next integer. Truncating the product is exact.
class Divider {
public:
    explicit Divider(int32_t d) : d_(d), r_(1.0 / d * (1.0 + 0x1p-40)) {}
    int32_t operator()(int32_t a) const {
        if (d_ == -1) return div32(a, -1);
        return static_cast<int32_t>(static_cast<double>(a) * r_);
    }
    double reciprocal() const { return r_; }

private:
    int32_t d_;
    double r_;
};

// The rows of a window, from the oldest: through the ring, or from an array.
struct RingRows {
    const ZEILE* node;
    int32_t hue(int x) const { return node->zeile[x].k[0]; }
    void next() { node = node->next; }
};
struct PlaneRows {
    const int32_t* const* at;
    int32_t hue(int x) const { return (*at)[x]; }
    void next() { ++at; }
};

// The hue as a weighted circular mean around a reference: the centre's hue
// when it has a hue and a weight, else the first weighted hue met (turned
// half round when its weight is negative). Pixels without hue or weight add
// nothing; no hue at all gives KEIN_FARBTON.
template <class Rows>
int32_t hue_mean_of(int k, Rows rows, int x, const int* kernel, const Divider& by_divisor,
                    const Divider& by_centre) {
    const int h = k >> 1;
    Rows middle = rows;
    for (int i = 0; i < h; ++i) middle.next();
    const int32_t centre_hue = middle.hue(x + h);
    const int32_t centre_weight = centre_hue == KEIN_FARBTON ? 0 : kernel[h * k + h];
    int64_t reference = centre_weight == 0 ? KEIN_FARBTON : centre_hue;
    int32_t sum = 0;
    if (reference != KEIN_FARBTON) {
        // The reference is fixed: every term is independent of the others.
        for (int r = 0; r < k; ++r, rows.next()) {
            const int* wr = kernel + r * k;
            for (int c = 0; c < k; ++c) {
                const int32_t hue = rows.hue(x + c);
                const int32_t d = hue == KEIN_FARBTON ? 0 : wrap32(hue_step(hue, reference));
                sum = add32(sum, mul32(wr[c], d));
            }
        }
    } else {
        for (int r = 0; r < k; ++r, rows.next()) {
            for (int c = 0; c < k; ++c) {
                const int32_t hue = rows.hue(x + c);
                const int32_t weight = kernel[r * k + c];
                if (hue == KEIN_FARBTON || weight == 0) continue;
                if (reference == KEIN_FARBTON) {
                    reference = hue;
                    if (weight < 0) {
                        reference -= 3072;
                        if (reference < 0) reference += 6144;
                    }
                }
                sum = add32(sum, mul32(weight, wrap32(hue_step(hue, reference))));
            }
        }
        if (reference == KEIN_FARBTON) return KEIN_FARBTON;
    }
    if (kernel[k * k + 1] != 0) sum = by_divisor(sum);
    if (centre_weight != 0) sum = by_centre(sum);
    return wrap32(hue_into_closed(reference + sum));
}

inline void hue_mean(int k, ZEILE* ring, int x, farb_struct* acc, const int* kernel) {
    const int32_t divisor = kernel[k * k + 1], centre = kernel[(k >> 1) * k + (k >> 1)];
    acc->k[0] = hue_mean_of(k, RingRows{ring}, x, kernel, Divider(divisor == 0 ? 1 : divisor),
                            Divider(centre == 0 ? 1 : centre));
}

}  // namespace

void TFarbSystem::set_farb_system_mul(int components, farb_struct* acc, farb_struct* pixel, int weight,
                                      bool centre) {
    mul_plain(components, acc, pixel, weight, centre);
}
void H_Class::set_farb_system_mul(int components, farb_struct* acc, farb_struct* pixel, int weight, bool centre) {
    mul_hue(components, acc, pixel, weight, centre);
}
void TFarbSystem::set_farb_system_add(int components, farb_struct* acc, int offset) {
    add_plain(components, acc, offset);
}
void IBR_Class::set_farb_system_add(int components, farb_struct* acc, int offset) {
    add_scaled<3>(components, acc, offset);
}
void YCC_Class::set_farb_system_add(int components, farb_struct* acc, int offset) {
    add_scaled<16>(components, acc, offset);
}
void GBG_Class::set_farb_system_add(int components, farb_struct* acc, int offset) {
    add_scaled<48>(components, acc, offset);
}
void HSV_Class::set_farb_system_add(int components, farb_struct* acc, int offset) { add_hsv(components, acc, offset); }
void HEG_Class::set_farb_system_add(int components, farb_struct* acc, int offset) { add_heg(components, acc, offset); }
void TFarbSystem::set_farb_system_div(int components, farb_struct* acc, int divisor) {
    div_plain(components, acc, divisor);
}
void H_Class::set_farb_system_div(int components, farb_struct* acc, int divisor) {
    div_hue(components, acc, divisor);
}
void TFarbSystem::filter_H(int, ZEILE*, int, farb_struct*, int*) {}
void H_Class::filter_H(int k, ZEILE* ring, int x, farb_struct* acc, int* kernel) { hue_mean(k, ring, x, acc, kernel); }

namespace {

// The operations a filter uses, through the object's virtual operations.
struct VirtualOps : VirtualConv {
    static constexpr bool direct = false;
    static constexpr bool hue_class = false;
    void mul(int c, farb_struct* acc, farb_struct* p, int w, bool centre) const {
        sys->set_farb_system_mul(c, acc, p, w, centre);
    }
    void add(int c, farb_struct* acc, int offset) const { sys->set_farb_system_add(c, acc, offset); }
    void div(int c, farb_struct* acc, int d) const { sys->set_farb_system_div(c, acc, d); }
    void hue(int k, ZEILE* ring, int x, farb_struct* acc, int* kernel) const { sys->filter_H(k, ring, x, acc, kernel); }
};

// The same operations of one of the six classes, called directly.
template <class Conv, void (*Mul)(int, farb_struct*, const farb_struct*, int, bool), void (*Add)(int, farb_struct*, int),
          void (*Div)(int, farb_struct*, int), void (*Hue)(int, ZEILE*, int, farb_struct*, const int*)>
struct DirectOps : Conv {
    static constexpr bool direct = true;
    static constexpr bool hue_class = Hue != no_hue;
    void mul(int c, farb_struct* acc, farb_struct* p, int w, bool centre) const { Mul(c, acc, p, w, centre); }
    void add(int c, farb_struct* acc, int offset) const { Add(c, acc, offset); }
    void div(int c, farb_struct* acc, int d) const { Div(c, acc, d); }
    void hue(int k, ZEILE* ring, int x, farb_struct* acc, int* kernel) const { Hue(k, ring, x, acc, kernel); }
};

using RgbOps = DirectOps<RgbConv, mul_plain, add_plain, div_plain, no_hue>;

template <class F>
void with_filter_ops(TFarbSystem* sys, F&& f) {
    const std::type_info& t = typeid(*sys);
    if (t == typeid(RGB_Class))
        f(RgbOps{});
    else if (t == typeid(HSV_Class))
        f(DirectOps<HsvConv, mul_hue, add_hsv, div_hue, hue_mean>{});
    else if (t == typeid(HEG_Class))
        f(DirectOps<HegConv, mul_hue, add_heg, div_hue, hue_mean>{});
    else if (t == typeid(IBR_Class))
        f(DirectOps<IbrConv, mul_plain, add_scaled<3>, div_plain, no_hue>{});
    else if (t == typeid(YCC_Class))
        f(DirectOps<YccConv, mul_plain, add_scaled<16>, div_plain, no_hue>{});
    else if (t == typeid(GBG_Class))
        f(DirectOps<GbgConv, mul_plain, add_scaled<48>, div_plain, no_hue>{});
    else
        f(VirtualOps{{sys}});
}

}  // namespace

// ---- window walk ---------------------------------------------------------------------

namespace {

// Slides a window of k rows over the source: calls fn(oldest node, output
// row) once per position, the output row being h rows above the window's
// first row.
template <class Conv, class Fn>
void walk_rows(const Conv& conv, ZEILE* ring, int k, TDib* source, Fn&& fn) {
    const int w = source->Width(), height = source->Height(), h = k >> 1;
    auto convert_row = [&](ZEILE* node, int y) {
        const BYTE* p = source->GetRow(y);
        for (int x = 0; x < w; ++x, p += 3) conv.to(&node->zeile[x], p[2], p[1], p[0]);
    };
    ZEILE* node = ring;
    for (int y = 0; y < k - 1; ++y, node = node->next) convert_row(node, y);
    for (int y = k - 1; y < height; ++y) {
        convert_row(node, y);
        node = node->next;  // now the oldest of the k rows
        fn(node, y - k + 1 + h);
    }
}

bool filter_fits(int k, const TDib* source, const TDib* target) {
    return k > 0 && source->Width() >= k && source->Height() >= k && target->Width() == source->Width() &&
           target->Height() == source->Height();
}

}  // namespace

namespace {

#ifdef FARBEN_AVX2
// Row loops over plain arrays, compiled for 256-bit vectors as well.
#define FARBEN_ROW_LOOP __attribute__((target_clones("avx2", "default")))
#else
#define FARBEN_ROW_LOOP
#endif

// One component's window sums over a strip: sum[x] = the kernel's wrapping
// sum over the window at x. `rows[r]` is row r of the window from the
// strip's first column; `column` holds n + k - 1 entries.
FARBEN_ROW_LOOP void lane_sums(uint32_t* __restrict sum, const int32_t* const* rows, const int* kernel, bool unit, int k,
                               int n, uint32_t* __restrict column) {
    if (unit && k == 3) {
        const int32_t *__restrict a = rows[0], *__restrict b = rows[1], *__restrict c = rows[2];
        for (int x = 0; x < n + 2; ++x)
            column[x] = static_cast<uint32_t>(a[x]) + static_cast<uint32_t>(b[x]) + static_cast<uint32_t>(c[x]);
        for (int x = 0; x < n; ++x) sum[x] = column[x] + column[x + 1] + column[x + 2];
        return;
    }
    if (unit) {
        const int w = n + k - 1;
        for (int x = 0; x < w; ++x) column[x] = static_cast<uint32_t>(rows[0][x]);
        for (int r = 1; r < k; ++r) {
            const int32_t* __restrict p = rows[r];
            for (int x = 0; x < w; ++x) column[x] += static_cast<uint32_t>(p[x]);
        }
        for (int x = 0; x < n; ++x) sum[x] = column[x];
        for (int c = 1; c < k; ++c)
            for (int x = 0; x < n; ++x) sum[x] += column[x + c];
        return;
    }
    for (int x = 0; x < n; ++x) sum[x] = 0;
    for (int r = 0; r < k; ++r)
        for (int c = 0; c < k; ++c) {
            const uint32_t wt = static_cast<uint32_t>(kernel[r * k + c]);
            if (wt == 0) continue;
            const int32_t* __restrict p = rows[r] + c;
            for (int x = 0; x < n; ++x) sum[x] += wt * static_cast<uint32_t>(p[x]);
        }
}

// The accumulators' steps for one component of a strip of sums: the first
// offset, the division unless the divisor is 0, the second offset.
FARBEN_ROW_LOOP void finish_lane(int32_t* __restrict out, const uint32_t* __restrict sum, int n, uint32_t before,
                                 int32_t divisor, uint32_t after) {
    if (divisor == 0) {
        for (int x = 0; x < n; ++x) out[x] = static_cast<int32_t>(sum[x] + before + after);
    } else if (divisor == -1) {
        for (int x = 0; x < n; ++x) out[x] = static_cast<int32_t>((0u - (sum[x] + before)) + after);
    } else {
        const double r = Divider(divisor).reciprocal();
        for (int x = 0; x < n; ++x) {
            const int32_t a = static_cast<int32_t>(sum[x] + before);
            out[x] = static_cast<int32_t>(static_cast<uint32_t>(static_cast<int32_t>(static_cast<double>(a) * r)) + after);
        }
    }
}

// The hue means of a strip whose centre pixels all have a hue and a weight:
// the reference is the centre's hue, so every term is independent of the
// others and the sums run over whole rows (hues of these classes lie in
// 0..6144 or are KEIN_FARBTON, so the differences fit in 32 bits).
// `hues[r]` is row r of the window from the strip's first column.
FARBEN_ROW_LOOP void hue_sums(uint32_t* __restrict sum, const int32_t* __restrict reference, const int32_t* const* hues,
              const int* kernel, int k, int n) {
    for (int x = 0; x < n; ++x) sum[x] = 0;
    for (int r = 0; r < k; ++r)
        for (int c = 0; c < k; ++c) {
            const uint32_t w = static_cast<uint32_t>(kernel[r * k + c]);
            if (w == 0) continue;
            const int32_t* __restrict p = hues[r] + c;
            for (int x = 0; x < n; ++x) {
                const int32_t hue = p[x];
                int32_t d = hue - reference[x];
                d += d < -3072 ? 6144 : 0;
                d -= d > 3072 ? 6144 : 0;
                d = hue == KEIN_FARBTON ? 0 : d;
                sum[x] += w * static_cast<uint32_t>(d);
            }
        }
}

// The same sums with every weight 1, without a product per term: the sum
// of the differences is the sum of the window's hues, less their count times
// the reference, plus a turn for each hue more than half a turn below the
// reference and less one for each more than half a turn above it. Every
// KEIN_FARBTON lies below, so their count is taken off again. `column`
// needs 4 * (n + k - 1) entries.
FARBEN_ROW_LOOP void hue_box_sums(uint32_t* __restrict sum, const int32_t* __restrict reference, const int32_t* const* hues, int k,
                  int n, uint32_t* __restrict column) {
    const int w = n + k - 1;
    uint32_t* __restrict column_sum = column;
    uint32_t* __restrict column_count = column + w;
    for (int x = 0; x < w; ++x) column_sum[x] = column_count[x] = 0;
    for (int r = 0; r < k; ++r) {
        const int32_t* __restrict p = hues[r];
        for (int x = 0; x < w; ++x) {
            const uint32_t has = 0u - static_cast<uint32_t>(p[x] != KEIN_FARBTON);
            column_sum[x] += static_cast<uint32_t>(p[x]) & has;
            column_count[x] -= has;
        }
    }
    const uint32_t kk = static_cast<uint32_t>(k) * static_cast<uint32_t>(k);
    if (k == 3) {
        // The nine taps side by side in one pass.
        const int32_t *__restrict a = hues[0], *__restrict b = hues[1], *__restrict c = hues[2];
        for (int x = 0; x < n; ++x) {
            const int32_t low = reference[x] - 3072, high = reference[x] + 3072;
            auto turn = [low, high](int32_t v) { return static_cast<uint32_t>(v < low) - static_cast<uint32_t>(v > high); };
            const uint32_t turns = turn(a[x]) + turn(a[x + 1]) + turn(a[x + 2]) + turn(b[x]) + turn(b[x + 1]) +
                                   turn(b[x + 2]) + turn(c[x]) + turn(c[x + 1]) + turn(c[x + 2]);
            const uint32_t hue_sum = column_sum[x] + column_sum[x + 1] + column_sum[x + 2];
            const uint32_t count = column_count[x] + column_count[x + 1] + column_count[x + 2];
            sum[x] = hue_sum - count * static_cast<uint32_t>(reference[x]) + 6144u * (turns - (kk - count));
        }
        return;
    }
    // Beyond half a turn: below `low`, above `high`.
    int32_t* __restrict low = reinterpret_cast<int32_t*>(column + 2 * w);
    int32_t* __restrict high = reinterpret_cast<int32_t*>(column + 3 * w);
    for (int x = 0; x < n; ++x) {
        sum[x] = 0;
        low[x] = reference[x] - 3072;
        high[x] = reference[x] + 3072;
    }
    for (int r = 0; r < k; ++r)
        for (int c = 0; c < k; ++c) {
            const int32_t* __restrict p = hues[r] + c;
            for (int x = 0; x < n; ++x)
                sum[x] += static_cast<uint32_t>(p[x] < low[x]) - static_cast<uint32_t>(p[x] > high[x]);
        }
    for (int x = 0; x < n; ++x) {
        uint32_t hue_sum = 0, count = 0;
        for (int c = 0; c < k; ++c) {
            hue_sum += column_sum[x + c];
            count += column_count[x + c];
        }
        const uint32_t turns = sum[x] - (kk - count);
        sum[x] = hue_sum - count * static_cast<uint32_t>(reference[x]) + 6144u * turns;
    }
}

// A row converted, its components into planes of their own (HSV's in
// eights where it can); the conversion is inlined, so its components stay
// in registers.
template <class Conv>
[[gnu::flatten]] void convert_to_planes(const Conv& conv, const BYTE* p, int w, int32_t* __restrict c0,
                                        int32_t* __restrict c1, int32_t* __restrict c2, int32_t* __restrict c3) {
    if constexpr (std::is_base_of_v<HsvConv, Conv>) {
        hsv_row_from_bgr(p, w, c0, c1, c2, c3);
        return;
    }
    for (int x = 0; x < w; ++x, p += 3) {
        farb_struct t{};
        conv.to(&t, p[2], p[1], p[0]);
        c0[x] = t.k[0];
        c1[x] = t.k[1];
        c2[x] = t.k[2];
        c3[x] = t.k[3];
    }
}

// The way back: n pixels from the four components' values `from`.
template <class Conv>
void convert_from_planes(const Conv& conv, BYTE* out, int n, const int32_t* const from[4]) {
    if constexpr (std::is_base_of_v<HsvConv, Conv>) {
        hsv_row_to_bgr(out, n, from[0], from[1], from[2]);
        return;
    }
    for (int x = 0; x < n; ++x, out += 3) {
        farb_struct acc{{from[0][x], from[1][x], from[2][x], from[3][x]}};
        conv.back(out, &acc);
    }
}

// The filter of one of the six classes: each row converted once into a
// plane per component, the window sums of a strip formed component by
// component, then the accumulators' offsets and division applied to the
// selected components. Gives exactly what the accumulators give pixel by
// pixel, since wrapping sums do not depend on their order. Converted rows
// are kept, so the source may be the target.
template <class Ops>
void direct_filter(const Ops& ops, int k, const int* kernel, TDib* source, TDib* target, int components) {
    const int w = source->Width(), height = source->Height(), h = k >> 1, kk = k * k, n = w - k + 1;
    const int divisor = kernel[kk + 1];
    const int centre = k - 1 - h;
    // Components summed: the selected ones, but not the hue. The others come
    // from the centre pixel, and the fourth value too outside the hue
    // classes (which leave it 0).
    bool summed[4] = {false, false, false, false};
    for (int i = 0; i < 3; ++i) summed[i] = (components & (1 << i)) && !(Ops::hue_class && i == 0);
    const bool hue_mean = Ops::hue_class && (components & 1);
    // What the offsets add to a selected component.
    farb_struct inc1{}, inc2{};
    ops.add(7, &inc1, kernel[kk]);
    ops.add(7, &inc2, kernel[kk + 2]);
    const int32_t centre_weight = kernel[h * k + h];
    const Divider by_divisor(divisor == 0 ? 1 : divisor), by_centre(centre_weight == 0 ? 1 : centre_weight);
    const bool unit = std::all_of(kernel, kernel + kk, [](int wt) { return wt == 1; });
    // Row y of component i: planes + (i * k + y % k) * w.
    std::vector<int32_t> planes(4 * static_cast<std::size_t>(k) * w);
    auto plane = [&](int i, int y) { return planes.data() + (static_cast<std::size_t>(i) * k + y % k) * w; };
    // A row is done in strips whose buffers stay in the first-level cache.
    constexpr int kStrip = 512;
    const int strip = std::min(n, kStrip);
    std::vector<uint32_t> sum(static_cast<std::size_t>(strip)), column(4 * static_cast<std::size_t>(strip + k - 1));
    std::vector<int32_t> value(4 * static_cast<std::size_t>(strip)), zeros(static_cast<std::size_t>(strip));
    std::vector<const int32_t*> at(static_cast<std::size_t>(k));
    std::vector<int32_t> reference(hue_mean ? static_cast<std::size_t>(strip) : 0);
    for (int y = 0; y < height; ++y) {
        convert_to_planes(ops, source->GetRow(y), w, plane(0, y), plane(1, y), plane(2, y), plane(3, y));
        if (y < k - 1) continue;
        const int first_row = y - k + 1, out_row = first_row + h;
        BYTE* out = target->GetRow(out_row) + 3 * h;
        for (int x0 = 0; x0 < n; x0 += strip) {
            const int m = std::min(strip, n - x0);
            // Where each component of the result comes from.
            const int32_t* from[4];
            for (int i = 0; i < 4; ++i) {
                int32_t* v = value.data() + static_cast<std::size_t>(i) * strip;
                if (summed[i]) {
                    for (int r = 0; r < k; ++r) at[r] = plane(i, first_row + r) + x0;
                    lane_sums(sum.data(), at.data(), kernel, unit, k, m, column.data());
                    finish_lane(v, sum.data(), m, static_cast<uint32_t>(inc1.k[i]), divisor,
                                static_cast<uint32_t>(inc2.k[i]));
                    from[i] = v;
                } else {
                    from[i] = Ops::hue_class && i == 3 ? zeros.data() : plane(i, first_row + centre) + x0 + centre;
                }
            }
            if (hue_mean) {
                int32_t* hues = value.data();
                uint32_t* hue_sum = sum.data();
                for (int r = 0; r < k; ++r) at[r] = plane(0, first_row + r) + x0;
                bool all_centred = centre_weight != 0;
                for (int x = 0; x < m; ++x) {
                    reference[x] = at[h][x + h];
                    all_centred &= reference[x] != KEIN_FARBTON;
                }
                if (unit)
                    hue_box_sums(hue_sum, reference.data(), at.data(), k, m, column.data());
                else if (centre_weight != 0)
                    hue_sums(hue_sum, reference.data(), at.data(), kernel, k, m);
                for (int x = 0; x < m; ++x) {
                    if (!all_centred && (centre_weight == 0 || reference[x] == KEIN_FARBTON)) {
                        hues[x] = hue_mean_of(k, PlaneRows{at.data()}, x, kernel, by_divisor, by_centre);
                        continue;
                    }
                    int32_t s = static_cast<int32_t>(hue_sum[x]);
                    if (divisor != 0) s = by_divisor(s);
                    if (centre_weight != 1) s = by_centre(s);
                    hues[x] = wrap32(hue_into_closed(static_cast<int64_t>(reference[x]) + s));
                }
                from[0] = hues;
            }
            convert_from_planes(ops, out + 3 * x0, m, from);
        }
    }
}

// RGB straight on the pictures' bytes: each byte is a component of its own
// both ways, so the window sums of a row run over bytes three apart, every
// selected byte takes the same offsets and division, and a byte not selected
// keeps the centre pixel's. Reads the source's rows themselves, so the source
// must not be the target. Kernels whose sums fit 16 bits take the 16-bit
// lanes of rgb_filter_narrow; the rest sum in 32 bits here.
void rgb_filter(int k, const int* kernel, const TDib* source, TDib* target, int components) {
    if (rgb_filter_narrow(k, kernel, source, target, components, true)) return;
    const int w = source->Width(), height = source->Height(), h = k >> 1, kk = k * k, n = w - k + 1;
    const int centre = k - 1 - h;
    const uint32_t before = static_cast<uint32_t>(kernel[kk]), after = static_cast<uint32_t>(kernel[kk + 2]);
    const int32_t divisor = kernel[kk + 1];
    const bool unit = std::all_of(kernel, kernel + kk, [](int wt) { return wt == 1; });
    constexpr int kStrip = 1024;
    const int strip = std::min(n, kStrip);
    std::vector<uint32_t> column(3 * static_cast<std::size_t>(strip + k - 1)), sum(3 * static_cast<std::size_t>(strip));
    // Byte b of a pixel is component 2 - b; all bits set where the centre's byte stays.
    std::vector<BYTE> keep(3 * static_cast<std::size_t>(strip));
    for (std::size_t j = 0; j < keep.size(); ++j) keep[j] = (components & (4 >> (j % 3))) ? 0 : 0xFF;
    std::vector<const BYTE*> rows(static_cast<std::size_t>(k));
    const double reciprocal = Divider(divisor == 0 ? 1 : divisor).reciprocal();
    auto finish = [&](BYTE* __restrict out, const BYTE* __restrict mid, int len, auto divide) {
        const uint32_t* __restrict s = sum.data();
        const BYTE* __restrict kp = keep.data();
        for (int j = 0; j < len; ++j) {
            const int32_t v = static_cast<int32_t>(divide(static_cast<int32_t>(s[j] + before)) + after);
            const BYTE byte = static_cast<BYTE>(v < 0 ? 0 : v > 255 ? 255 : v);
            out[j] = static_cast<BYTE>((byte & ~kp[j]) | (mid[j] & kp[j]));
        }
    };
    for (int y0 = 0; y0 + k <= height; ++y0) {
        for (int r = 0; r < k; ++r) rows[r] = source->GetRow(y0 + r);
        BYTE* out = target->GetRow(y0 + h) + 3 * h;
        for (int x0 = 0; x0 < n; x0 += strip) {
            const int m = std::min(strip, n - x0), len = 3 * m;
            uint32_t* __restrict s = sum.data();
            if (unit) {
                uint32_t* __restrict col = column.data();
                const int span = 3 * (m + k - 1);
                const BYTE* __restrict p0 = rows[0] + 3 * x0;
                for (int j = 0; j < span; ++j) col[j] = p0[j];
                for (int r = 1; r < k; ++r) {
                    const BYTE* __restrict p = rows[r] + 3 * x0;
                    for (int j = 0; j < span; ++j) col[j] += p[j];
                }
                for (int j = 0; j < len; ++j) s[j] = col[j];
                for (int c = 1; c < k; ++c)
                    for (int j = 0; j < len; ++j) s[j] += col[j + 3 * c];
            } else {
                for (int j = 0; j < len; ++j) s[j] = 0;
                for (int r = 0; r < k; ++r)
                    for (int c = 0; c < k; ++c) {
                        const uint32_t wt = static_cast<uint32_t>(kernel[r * k + c]);
                        if (wt == 0) continue;
                        const BYTE* __restrict p = rows[r] + 3 * (x0 + c);
                        for (int j = 0; j < len; ++j) s[j] += wt * p[j];
                    }
            }
            BYTE* o = out + 3 * x0;
            const BYTE* mid = rows[centre] + 3 * (x0 + centre);
            if (divisor == 0)
                finish(o, mid, len, [](int32_t a) { return static_cast<uint32_t>(a); });
            else if (divisor == -1)
                finish(o, mid, len, [](int32_t a) { return 0u - static_cast<uint32_t>(a); });
            else
                finish(o, mid, len, [reciprocal](int32_t a) {
                    return static_cast<uint32_t>(static_cast<int32_t>(static_cast<double>(a) * reciprocal));
                });
        }
    }
}

}  // namespace

void TFarbSystem::filter_flags(ZEILE* ring, int k, int* kernel, TDib* source, TDib* target, int components) {
    if (!kernel || !true_colour(source) || !true_colour(target) || !filter_fits(k, source, target)) return;
    if (!check_zeilen(ring, k)) return;
    const int w = source->Width(), h = k >> 1, kk = k * k;
    const int offset1 = kernel[kk], divisor = kernel[kk + 1], offset2 = kernel[kk + 2];
    const int centre = k - 1 - h;
    with_filter_ops(this, [&](auto ops) {
        using Ops = decltype(ops);
        if constexpr (std::is_same_v<Ops, RgbOps>) {
            if (source->GetBits() != target->GetBits())
                rgb_filter(k, kernel, source, target, components);
            else
                direct_filter(ops, k, kernel, source, target, components);
        } else if constexpr (Ops::direct) {
            direct_filter(ops, k, kernel, source, target, components);
        } else {
            farb_struct acc{};
            std::vector<const farb_struct*> rows(static_cast<std::size_t>(k));
            walk_rows(ops, ring, k, source, [&](ZEILE* oldest, int out_row) {
                BYTE* out = target->GetRow(out_row);
                ZEILE* node = oldest;
                for (int r = 0; r < k; ++r, node = node->next) rows[r] = node->zeile;
                for (int x = 0; x + k <= w; ++x) {
                    init_struct(&acc);
                    if (components & 1) ops.hue(k, oldest, x, &acc, kernel);
                    for (int r = 0; r < k; ++r)
                        for (int c = 0; c < k; ++c)
                            ops.mul(components, &acc, const_cast<farb_struct*>(rows[r]) + x + c, kernel[r * k + c],
                                    r == centre && c == centre);
                    ops.add(components, &acc, offset1);
                    if (divisor != 0) ops.div(components, &acc, divisor);
                    ops.add(components, &acc, offset2);
                    ops.back(out + 3 * (x + h), &acc);
                }
            });
        }
    });
}

// Runs a filter worker on a copy; the copy comes back unchanged when the
// window does not fit the picture.
template <class Worker>
static TDib* run_filter(int k, TDib* picture, Worker&& worker) {
    if (!true_colour(picture)) return nullptr;
    TDib* copy = copy_once(picture);
    if (!copy) return nullptr;
    if (k <= 0 || picture->Width() < k || picture->Height() < k) return copy;
    farb_struct* block = TFarbSystem::create_array(k, picture->Width());
    ZEILE* ring = block ? TFarbSystem::create_zeilen_liste(block, k, picture->Width()) : nullptr;
    if (!ring || !TFarbSystem::check_zeilen(ring, k) || !worker(ring, copy)) {
        delete[] ring;
        delete[] block;
        delete copy;
        return nullptr;
    }
    delete[] ring;
    delete[] block;
    return copy;
}

namespace {

// The RGB filter writes every pixel inside its frame (k / 2 pixels at the
// top and left, k - 1 - k / 2 at the bottom and right): of the picture only
// the frame is copied.
TDib* rgb_filtered(int k, const int* kernel, const TDib* picture, int components) {
    TDib* out = copy_once(picture, false);
    if (!out) return nullptr;
    const int w = picture->Width(), height = picture->Height(), first = k >> 1, last = k - 1 - first;
    for (int y = 0; y < height; ++y) {
        const BYTE* from = picture->GetRow(y);
        BYTE* to = out->GetRow(y);
        if (y < first || y >= height - last) {
            std::memcpy(to, from, 3 * static_cast<std::size_t>(w));
        } else {
            std::memcpy(to, from, 3 * static_cast<std::size_t>(first));
            const std::size_t right = 3 * static_cast<std::size_t>(w - last);
            std::memcpy(to + right, from + right, 3 * static_cast<std::size_t>(last));
        }
    }
    rgb_filter(k, kernel, picture, out, components);
    return out;
}

}  // namespace

TDib* TFarbSystem::filter(int k, int* kernel, TDib* picture, int components) {
    if (!kernel) return nullptr;
    if (typeid(*this) == typeid(RGB_Class) && true_colour(picture) && k > 0 && picture->Width() >= k &&
        picture->Height() >= k)
        return rgb_filtered(k, kernel, picture, components);
    return run_filter(k, picture, [&](ZEILE* ring, TDib* copy) {
        filter_flags(ring, k, kernel, picture, copy, components);
        return true;
    });
}

// ---- rank filter -----------------------------------------------------------------------

namespace {

int key_index(int key) { return key == 1 ? 0 : key == 2 ? 1 : 2; }

// Inserts `node` into the ascending list starting at `first`: a value
// equal to existing ones goes directly behind the first node holding it.
farb_knot* insert_node(farb_knot* first, farb_knot* node) {
    node->prev = node->next = nullptr;
    if (!first) return node;
    if (node->wert < first->wert) {
        node->next = first;
        first->prev = node;
        return node;
    }
    farb_knot* at = first;
    while (at->wert < node->wert && at->next) at = at->next;
    if (at->wert > node->wert) at = at->prev;
    node->prev = at;
    node->next = at->next;
    if (at->next) at->next->prev = node;
    at->next = node;
    return first;
}

// Chooses the node `rank` steps along the list and writes the target pixel.
template <class Conv>
void choose(const Conv& conv, int64_t threshold, int rank, unsigned char* pixel, farb_knot* list, int components,
            int key) {
    if (!list) return;
    farb_knot* chosen = list;
    for (int i = 0; i < rank && chosen->next; ++i) chosen = chosen->next;
    farb_struct t{};
    conv.to(&t, pixel[2], pixel[1], pixel[0]);
    const int ki = key_index(key);
    const int64_t diff = static_cast<int64_t>(t.k[ki]) - chosen->wert;
    if (threshold == 0 || std::llabs(diff) > threshold) {
        for (int k = 0; k < 3; ++k)
            if (components & (1 << k)) t.k[k] = chosen->pixel->k[k];
        if (components == 7) t.k[3] = chosen->pixel->k[3];
    }
    conv.back(pixel, &t);
}

}  // namespace

farb_knot* TFarbSystem::insert_system(farb_knot* list, farb_struct* pixel, int, int key) {
    farb_knot* node = win32::try_alloc([]() -> farb_knot* { return new farb_knot{}; }, 1, sizeof(farb_knot));
    if (!node) return list;
    node->pixel = pixel;
    node->wert = pixel->k[key_index(key)];
    return insert_node(list, node);
}

void TFarbSystem::order_get_result(int threshold, int rank, unsigned char* pixel, farb_knot* list, int components,
                                   int key) {
    choose(VirtualConv{this}, threshold, rank, pixel, list, components, key);
    while (list) {
        farb_knot* next = list->next;
        delete list;
        list = next;
    }
}

namespace {

farb_knot* make_pool(int k) {
    const std::size_t kk = static_cast<std::size_t>(k) * static_cast<std::size_t>(k);
    return win32::try_alloc([kk]() -> farb_knot* { return new farb_knot[kk]; }, 10, kk * sizeof(farb_knot));
}

// The rank filter's walk; the candidates of each window live in `pool` (k x k nodes).
void rank_walk(TFarbSystem* sys, int threshold, int rank, ZEILE* ring, int k, const int* mask, TDib* source,
               TDib* target, int components, int key, farb_knot* pool) {
    const int ki = key_index(key);
    const int64_t limit = (static_cast<int64_t>(sys->range(ki)) * threshold) >> 4;
    const int w = source->Width(), h = k >> 1;
    std::vector<int> values(static_cast<std::size_t>(k) * k);
    with_conversions(sys, [&](auto conv) {
        walk_rows(conv, ring, k, source, [&](ZEILE* oldest, int out_row) {
            BYTE* out = target->GetRow(out_row);
            for (int x = 0; x + k <= w; ++x) {
                // The candidates in window order; the chosen one is the one whose
                // place in insert_system's order is the rank. That order sorts by
                // value; among equal values the first comes first, then the
                // others from the last to the second.
                int n = 0;
                ZEILE* row = oldest;
                for (int r = 0; r < k; ++r, row = row->next)
                    for (int c = 0; c < k; ++c) {
                        if (mask[r * k + c] == 0) continue;
                        farb_struct* p = &row->zeile[x + c];
                        pool[n].pixel = p;
                        values[n] = p->k[ki];
                        ++n;
                    }
                if (n == 0) continue;
                const int want = std::clamp(rank, 0, n - 1);
                int chosen_index = 0;
                for (int i = 0; i < n; ++i) {
                    const int v = values[i];
                    int less = 0, before = 0, after = 0;
                    for (int j = 0; j < n; ++j) {
                        less += values[j] < v;
                        before += (j < i) & (values[j] == v);
                        after += (j > i) & (values[j] == v);
                    }
                    if (less + (before == 0 ? 0 : 1 + after) == want) {
                        chosen_index = i;
                        break;
                    }
                }
                farb_knot& chosen = pool[chosen_index];
                chosen.wert = values[chosen_index];
                chosen.prev = chosen.next = nullptr;
                choose(conv, limit, 0, out + 3 * (x + h), &chosen, components, key);
            }
        });
    });
}

}  // namespace

void TFarbSystem::order_filter_flags(int threshold, int rank, ZEILE* ring, int k, int* mask, TDib* source,
                                     TDib* target, int components, int key) {
    if (!mask || !true_colour(source) || !true_colour(target) || !filter_fits(k, source, target)) return;
    if (!check_zeilen(ring, k)) return;
    farb_knot* pool = make_pool(k);
    if (!pool) return;
    rank_walk(this, threshold, rank, ring, k, mask, source, target, components, key, pool);
    delete[] pool;
}

TDib* TFarbSystem::order_filter(int threshold, int rank, int k, int* mask, TDib* picture, int components, int key) {
    if (!mask) return nullptr;
    return run_filter(k, picture, [&](ZEILE* ring, TDib* copy) {
        farb_knot* pool = make_pool(k);
        if (!pool) return false;
        rank_walk(this, threshold, rank, ring, k, mask, picture, copy, components, key, pool);
        delete[] pool;
        return true;
    });
}
