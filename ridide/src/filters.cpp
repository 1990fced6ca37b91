// Convolution and rank filters over a ring of converted rows, and the
// per-class accumulators they use.
//
// Accumulation wraps around in 32 bits (computed unsigned), so extreme
// weights never invoke undefined behaviour.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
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
    return win32::try_alloc([n]() -> farb_struct* { return new farb_struct[n]; }, 10, n * sizeof(farb_struct));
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

// Truncating division by a fixed divisor through its reciprocal: the
// product is within 1 of the quotient, and one correction step makes it
// exact. Gives what div32 gives (INT_MIN / -1 is INT_MIN).
class Divider {
public:
    explicit Divider(int32_t d) : d_(d), sd_(d > 0 ? 1 : -1), ad_(d > 0 ? int64_t(d) : -int64_t(d)), r_(1.0 / d) {}
    int32_t operator()(int32_t a) const {
        if (d_ == -1) return div32(a, -1);
        int64_t q = static_cast<int64_t>(static_cast<double>(a) * r_);
        const int64_t rem = int64_t(a) - q * d_;
        if (a >= 0) {
            if (rem < 0) q -= sd_;
            else if (rem >= ad_) q += sd_;
        } else {
            if (rem > 0) q += sd_;
            else if (rem <= -ad_) q -= sd_;
        }
        return static_cast<int32_t>(q);
    }

private:
    int32_t d_;
    int64_t sd_, ad_;
    double r_;
};

// The hue as a weighted circular mean around a reference.
inline void hue_mean(int k, ZEILE* ring, int x, farb_struct* acc, const int* kernel) {
    const int h = k >> 1;
    ZEILE* middle = ring;
    for (int i = 0; i < h; ++i) middle = middle->next;
    const int32_t centre_hue = middle->zeile[x + h].k[0];
    const int32_t centre_weight = centre_hue == KEIN_FARBTON ? 0 : kernel[h * k + h];
    int64_t reference = centre_weight == 0 ? KEIN_FARBTON : centre_hue;
    int32_t sum = 0;
    ZEILE* row = ring;
    for (int r = 0; r < k; ++r, row = row->next)
        for (int c = 0; c < k; ++c) {
            const int32_t hue = row->zeile[x + c].k[0];
            const int32_t weight = kernel[r * k + c];
            if (hue == KEIN_FARBTON || weight == 0) continue;
            if (reference == KEIN_FARBTON) {
                reference = hue;
                if (weight < 0) {
                    reference -= 3072;
                    if (reference < 0) reference += 6144;
                }
            }
            int64_t d = hue - reference;
            if (d < -3072) d += 6144;
            if (d > 3072) d -= 6144;
            sum = add32(sum, mul32(weight, wrap32(d)));
        }
    if (reference == KEIN_FARBTON) {
        acc->k[0] = KEIN_FARBTON;
        return;
    }
    const int32_t divisor = kernel[k * k + 1];
    if (divisor != 0) sum = div32(sum, divisor);
    if (centre_weight != 0) sum = div32(sum, centre_weight);
    acc->k[0] = wrap32(hue_wrap_closed(reference + sum));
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

template <class F>
void with_filter_ops(TFarbSystem* sys, F&& f) {
    const std::type_info& t = typeid(*sys);
    if (t == typeid(RGB_Class))
        f(DirectOps<RgbConv, mul_plain, add_plain, div_plain, no_hue>{});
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

void TFarbSystem::filter_flags(ZEILE* ring, int k, int* kernel, TDib* source, TDib* target, int components) {
    if (!kernel || !true_colour(source) || !true_colour(target) || !filter_fits(k, source, target)) return;
    if (!check_zeilen(ring, k)) return;
    const int w = source->Width(), h = k >> 1, kk = k * k;
    const int offset1 = kernel[kk], divisor = kernel[kk + 1], offset2 = kernel[kk + 2];
    const int centre = k - 1 - h;
    with_filter_ops(this, [&](auto ops) {
        using Ops = decltype(ops);
        farb_struct acc{};
        const Divider divide(divisor == 0 ? 1 : divisor);
        std::vector<const farb_struct*> rows(static_cast<std::size_t>(k));
        walk_rows(ops, ring, k, source, [&](ZEILE* oldest, int out_row) {
            BYTE* out = target->GetRow(out_row);
            ZEILE* node = oldest;
            for (int r = 0; r < k; ++r, node = node->next) rows[r] = node->zeile;
            for (int x = 0; x + k <= w; ++x) {
                if constexpr (Ops::direct) {
                    // The accumulators' sums, formed at once: selected components
                    // sum weight x value (wrapping), the others keep the centre's.
                    uint32_t sum[3] = {0, 0, 0};
                    for (int r = 0; r < k; ++r) {
                        const farb_struct* p = rows[r] + x;
                        const int* wr = kernel + r * k;
                        for (int c = 0; c < k; ++c) {
                            const uint32_t wt = static_cast<uint32_t>(wr[c]);
                            sum[0] += wt * static_cast<uint32_t>(p[c].k[0]);
                            sum[1] += wt * static_cast<uint32_t>(p[c].k[1]);
                            sum[2] += wt * static_cast<uint32_t>(p[c].k[2]);
                        }
                    }
                    const farb_struct& mid = rows[centre][x + centre];
                    for (int i = 0; i < 3; ++i)
                        acc.k[i] = (components & (1 << i)) ? static_cast<int32_t>(sum[i]) : mid.k[i];
                    if constexpr (Ops::hue_class) {
                        acc.k[0] = mid.k[0];
                        if (components & 1) ops.hue(k, oldest, x, &acc, kernel);
                    } else {
                        acc.k[3] = mid.k[3];
                    }
                } else {
                    init_struct(&acc);
                    if (components & 1) ops.hue(k, oldest, x, &acc, kernel);
                    for (int r = 0; r < k; ++r)
                        for (int c = 0; c < k; ++c)
                            ops.mul(components, &acc, const_cast<farb_struct*>(rows[r]) + x + c, kernel[r * k + c],
                                    r == centre && c == centre);
                }
                ops.add(components, &acc, offset1);
                if (divisor != 0) {
                    if constexpr (Ops::direct) {
                        // The class's division (components 1 and 2 only in the hue classes).
                        for (int i = Ops::hue_class ? 1 : 0; i < 3; ++i)
                            if (components & (1 << i)) acc.k[i] = divide(acc.k[i]);
                    } else {
                        ops.div(components, &acc, divisor);
                    }
                }
                ops.add(components, &acc, offset2);
                ops.back(out + 3 * (x + h), &acc);
            }
        });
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

TDib* TFarbSystem::filter(int k, int* kernel, TDib* picture, int components) {
    if (!kernel) return nullptr;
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
