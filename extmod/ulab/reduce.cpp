// Reductions along an axis or over the whole array: sum, prod, mean, std,
// min, max, argmin, argmax, all, any, and the running sum cumsum.
//
// Elements reach a reduction as floats or as 32-bit integers, converted a
// chunk at a time. Float sums are pairwise (chunk sums are added in a
// binary cascade), so their error grows with the logarithm of the length;
// integer sums are exact in 64 bits. Over the whole array a result is a
// Python number; along an axis, an array. numpy's 64-bit integer results
// (sum and prod of integers, argmin and argmax indices along an axis)
// become floats and uint16 here.
#include <cmath>
#include <cstring>

#include "extmod/ulab/ndarray.h"
#include "py/argcheck.h"
#include "py/objint.h"

// Argument parsing in reduction() picks one of two drivers: reduce_all runs a single reducer_t
// over the whole array, while reduce_axis starts a fresh one for each lane. Either way feed()
// converts the elements and hands them to feed_floats or feed_ints, which update the running
// state; cascade_total or store_result then turns that state into the answer. A reducer must go
// through reducer_init before its first feed, and its result is read only after the last. Standard
// deviation takes its own route through lane_std because it needs two passes over the data. cumsum
// shares none of this state and keeps a plain accumulator per lane.
enum red_kind_t : uint8_t { R_SUM, R_PROD, R_MEAN, R_MIN, R_MAX, R_ARGMIN, R_ARGMAX, R_ALL, R_ANY, R_STD };

// One level for each bit of the 32-bit `occupied` mask; the two sizes must change together.
#define CASCADE (32)

// Running state of one reduction. Which fields mean anything depends on kind and fl: an integer
// sum lives in isum, a float sum in level and occupied. fbest, ibest and best_at hold nothing
// useful while count is 0.
struct reducer_t {
    uint8_t kind;
    bool fl;              // elements as floats (else as int32)
    size_t count;         // elements seen
    // Float sums: partial sums of 64 << k elements at level k.
    float level[CASCADE];
    // Bit k is set while level[k] holds a partial sum; a level whose bit is clear contains stale
    // data and must not be read.
    uint32_t occupied;
    int64_t isum;
    float fprod;
    // Unsigned so that an overflowing product wraps modulo 2^64, which is undefined for signed
    // integers.
    uint64_t iprod;
    float fbest;
    int32_t ibest;
    // Position counted from the first element ever fed, not from the start of the current chunk.
    size_t best_at;
    bool nan_seen;
    bool flag;            // all: still true; any: found one
};

// The starting values are also the answers for empty input: sum 0, product 1, all true, any false.
// Clearing count is what makes the next min or max feed take its first element as the best so far.
static void reducer_init(reducer_t *r, uint8_t kind, uint8_t dtype) {
    memset(r, 0, sizeof(*r));
    r->kind = kind;
    r->fl = dtype == ULAB_FLOAT;
    r->fprod = 1;
    r->iprod = 1;
    r->flag = kind == R_ALL;
}

// A chunk's sum: eight running sums (in registers) combined pairwise.
static float chunk_sum(const float *v, size_t n) {
    float s0 = 0, s1 = 0, s2 = 0, s3 = 0, s4 = 0, s5 = 0, s6 = 0, s7 = 0;
    size_t i = 0;
    // Written as i + 8 <= n because n - 8 would wrap around for n below 8. With n = 19 this loop
    // takes 16 elements in two rounds and leaves 3 for the tail.
    for (; i + 8 <= n; i += 8) {
        s0 += v[i];
        s1 += v[i + 1];
        s2 += v[i + 2];
        s3 += v[i + 3];
        s4 += v[i + 4];
        s5 += v[i + 5];
        s6 += v[i + 6];
        s7 += v[i + 7];
    }
    float tail = 0;
    for (; i < n; i++) {
        tail += v[i];
    }
    return (((s0 + s1) + (s2 + s3)) + ((s4 + s5) + (s6 + s7))) + tail;
}

// Works like adding one to a binary counter: an occupied level is merged into v and freed, and the
// carry moves up until a free level is found. With three chunks held, occupied is 0b011; a fourth
// joins level 0, then level 1, and lands in level 2, leaving 0b100. Each call counts as one chunk
// however few elements it summed.
static void cascade_add(reducer_t *r, float v) {
    size_t k = 0;
    while (r->occupied & (1u << k)) {
        v = r->level[k] + v;
        r->occupied &= ~(1u << k);
        k++;
    }
    r->level[k] = v;
    r->occupied |= 1u << k;
}

// Adds the levels from the lowest up, so the partial sums of few chunks are combined before they
// meet those of many. With no level occupied the total is 0. The state is left untouched.
static float cascade_total(const reducer_t *r) {
    float s = 0;
    bool any = false;
    for (size_t k = 0; k < CASCADE; k++) {
        if (r->occupied & (1u << k)) {
            s = any ? r->level[k] + s : r->level[k];
            any = true;
        }
    }
    return s;
}

static void feed_floats(reducer_t *r, const float *v, size_t n) {
    switch (r->kind) {
        case R_SUM:
        case R_MEAN:
            cascade_add(r, chunk_sum(v, n));
            break;
        case R_PROD:
            for (size_t i = 0; i < n; i++) {
                r->fprod *= v[i];
            }
            break;
        case R_MIN:
        case R_MAX:
        case R_ARGMIN:
        case R_ARGMAX: {
            // The first NaN wins and ends the search; otherwise the first
            // of the best values. One comparison per element: "not at most
            // the best" is true for a larger value and for NaN alike.
            if (r->nan_seen || n == 0) {
                // Leaves only the switch, so count still advances below even after a NaN has
                // settled the result.
                break;
            }
            bool want_max = r->kind == R_MAX || r->kind == R_ARGMAX;
            size_t i = 0;
            float best = r->fbest;
            size_t at = r->best_at;
            // The zeros from reducer_init are no real candidate, so the very first element becomes
            // the best. If it is NaN, i is set to n and neither loop runs.
            if (r->count == 0) {
                best = v[0];
                at = 0;
                i = best != best ? n : 1;
            }
            // Elements fed by earlier calls; count is not advanced until the end of the function,
            // so base + i is the position in the whole lane. If 64 elements came before, i = 3
            // gives index 67.
            size_t base = r->count;
            if (want_max) {
                for (; i < n; i++) {
                    if (!(v[i] <= best)) {
                        best = v[i];
                        at = base + i;
                        if (best != best) {
                            break;
                        }
                    }
                }
            } else {
                for (; i < n; i++) {
                    if (!(v[i] >= best)) {
                        best = v[i];
                        at = base + i;
                        if (best != best) {
                            break;
                        }
                    }
                }
            }
            r->nan_seen = best != best;
            r->fbest = best;
            r->best_at = at;
            break;
        }
        case R_ALL:
            // Once false, the flag stops this loop here and in every later chunk. NaN compares
            // unequal to 0 and so counts as true.
            for (size_t i = 0; i < n && r->flag; i++) {
                r->flag = v[i] != 0;
            }
            break;
        case R_ANY:
            for (size_t i = 0; i < n && !r->flag; i++) {
                r->flag = v[i] != 0;
            }
            break;
        default:
            break;
    }
    r->count += n;
}

static void feed_ints(reducer_t *r, const int32_t *v, size_t n) {
    switch (r->kind) {
        case R_SUM:
        case R_MEAN:
            for (size_t i = 0; i < n; i++) {
                r->isum += v[i];
            }
            break;
        case R_PROD:
            for (size_t i = 0; i < n; i++) {
                // The step through int64_t sign-extends negative values before the unsigned
                // multiply. For -2 and 3 the product is 2^64 - 6, which reads back as -6 when cast
                // to int64_t.
                r->iprod *= (uint64_t)(int64_t)v[i];
            }
            break;
        case R_MIN:
        case R_MAX:
        case R_ARGMIN:
        case R_ARGMAX: {
            if (n == 0) {
                break;
            }
            bool want_max = r->kind == R_MAX || r->kind == R_ARGMAX;
            size_t i = 0;
            int32_t best = r->ibest;
            size_t at = r->best_at;
            if (r->count == 0) {
                best = v[0];
                at = 0;
                i = 1;
            }
            size_t base = r->count;
            for (; i < n; i++) {
                // Strict comparisons keep the earlier of two equal values, so argmin and argmax
                // give the first position.
                if (want_max ? v[i] > best : v[i] < best) {
                    best = v[i];
                    at = base + i;
                }
            }
            r->ibest = best;
            r->best_at = at;
            break;
        }
        case R_ALL:
            for (size_t i = 0; i < n && r->flag; i++) {
                r->flag = v[i] != 0;
            }
            break;
        case R_ANY:
            for (size_t i = 0; i < n && !r->flag; i++) {
                r->flag = v[i] != 0;
            }
            break;
        default:
            break;
    }
    r->count += n;
}

// Feeds n elements of dtype at p (byte stride s).
static void feed(reducer_t *r, const byte *p, int32_t s, size_t n, uint8_t dtype) {
    alignas(4) byte buf[4 * ULAB_CHUNK];
    // Both working types are 4 bytes wide, which is why one buffer of 4 * ULAB_CHUNK bytes and a
    // packed stride of 4 serve either.
    uint8_t c = r->fl ? ULAB_FLOAT : ULAB_INT32;
    for (size_t off = 0; off < n; off += ULAB_CHUNK) {
        size_t m = n - off < ULAB_CHUNK ? n - off : ULAB_CHUNK;
        // The offset is cast to a signed type because strides may be negative; an unsigned product
        // would not step backwards correctly.
        const byte *src = p + (int32_t)off * s;
        const byte *in = src;
        // Elements already in the working type and packed are read in place; others, such as
        // 16-bit integers or every second float, go through buf first.
        if (dtype != c || s != 4) {
            ulab_conv[dtype][c](src, s, buf, 4, m);
            in = buf;
        }
        if (r->fl) {
            feed_floats(r, reinterpret_cast<const float *>(in), m);
        } else {
            feed_ints(r, reinterpret_cast<const int32_t *>(in), m);
        }
    }
}

// The standard deviation of a lane: the mean first, then the mean square
// deviation from it, over n - ddof.
static float lane_std(const byte *p, int32_t s, size_t n, uint8_t dtype, vx_int_t ddof) {
    // One reducer serves both passes, so the mean has to be taken out before the second
    // reducer_init wipes the cascade. Integer lanes are summed as floats here too. Both callers
    // deal with n == 0 themselves. For 1, 2, 3, 4 with ddof 1, the mean is 2.5, the squares add up
    // to 5, and the result is sqrt(5 / 3), about 1.29.
    reducer_t r;
    reducer_init(&r, R_MEAN, ULAB_FLOAT);
    r.fl = true;
    feed(&r, p, s, n, dtype);
    float mean = cascade_total(&r) / (float)n;
    reducer_init(&r, R_SUM, ULAB_FLOAT);
    r.fl = true;
    alignas(4) float buf[ULAB_CHUNK];
    for (size_t off = 0; off < n; off += ULAB_CHUNK) {
        size_t m = n - off < ULAB_CHUNK ? n - off : ULAB_CHUNK;
        // Converts even when the input is packed floats, since the loop below overwrites buf with
        // the squares and the caller's array must stay as it is.
        ulab_conv[dtype][ULAB_FLOAT](p + (int32_t)off * s, s, reinterpret_cast<byte *>(buf), 4, m);
        for (size_t i = 0; i < m; i++) {
            float d = buf[i] - mean;
            buf[i] = d * d;
        }
        cascade_add(&r, chunk_sum(buf, m));
    }
    // Signed, so that a ddof equal to or above n gives zero or less and the result is NaN instead
    // of a division by a wrapped count.
    vx_int_t div = (vx_int_t)n - ddof;
    return div > 0 ? sqrtf(cascade_total(&r) / (float)div) : NAN;
}

// Indexed by red_kind_t, so the order must match the enum exactly.
static const qstr red_names[] = {VX_QSTR_sum, VX_QSTR_prod, VX_QSTR_mean, VX_QSTR_minimum, VX_QSTR_maximum,
    VX_QSTR_argmin, VX_QSTR_argmax, VX_QSTR_all, VX_QSTR_any, VX_QSTR_std};

// Never returns; the callers rely on that and go on to read the best value without a return of
// their own.
VX_NORETURN static void raise_empty(uint8_t kind) {
    if (kind == R_ARGMIN || kind == R_ARGMAX) {
        vx_raise_msg_varg(&vx_type_ValueError, VX_ERROR_TEXT("attempt to get %q of an empty sequence"), red_names[kind]);
    }
    vx_raise_msg_varg(&vx_type_ValueError,
        VX_ERROR_TEXT("zero-size array to reduction operation %q which has no identity"), red_names[kind]);
}

// The result of a finished lane, written as dtype at out.
static void store_result(const reducer_t *r, uint8_t in_dtype, uint8_t out_dtype, byte *out) {
    switch (r->kind) {
        case R_SUM:
        case R_PROD: {
            if (r->fl) {
                float v = r->kind == R_SUM ? cascade_total(r) : r->fprod;
                ulab_set_float(out_dtype, out, v);
            } else {
                int64_t v = r->kind == R_SUM ? r->isum : (int64_t)r->iprod;
                // A float holds integers exactly only up to 2^24, so larger totals are rounded
                // here. reduce_all avoids this by returning the 64-bit value directly.
                ulab_set_float(out_dtype, out, (float)v);
            }
            break;
        }
        case R_MEAN: {
            // An empty lane has no mean and gives NaN. Integers are added exactly and rounded only
            // for this division.
            float v = r->count == 0 ? NAN : r->fl ? cascade_total(r) / (float)r->count : (float)r->isum / (float)r->count;
            ulab_set_float(out_dtype, out, v);
            break;
        }
        case R_MIN:
        case R_MAX:
            if (r->count == 0) {
                raise_empty(r->kind);
            }
            if (r->fl) {
                ulab_set_float(out_dtype, out, r->fbest);
            } else {
                // The best value was read from an element of this same type, so it fits when
                // converted back. Strides of 0 do because just one element is converted.
                ulab_conv[ULAB_INT32][out_dtype](reinterpret_cast<const byte *>(&r->ibest), 0, out, 0, 1);
            }
            break;
        case R_ARGMIN:
        case R_ARGMAX: {
            if (r->count == 0) {
                raise_empty(r->kind);
            }
            int32_t at = (int32_t)r->best_at;
            ulab_conv[ULAB_INT32][out_dtype](reinterpret_cast<const byte *>(&at), 0, out, 0, 1);
            break;
        }
        // Reached for all and any only: both drivers send R_STD to lane_std before store_result
        // could see it.
        default: {
            uint8_t b = r->flag;
            ulab_conv[ULAB_BOOL][out_dtype](&b, 0, out, 0, 1);
            break;
        }
    }
    (void)in_dtype;
}

// reduce_axis allocates its output from this and store_result writes in that type, so a new kind
// needs matching cases in both.
static uint8_t result_dtype(uint8_t kind, uint8_t in) {
    switch (kind) {
        case R_MIN:
        case R_MAX:
            return in;
        case R_ARGMIN:
        case R_ARGMAX:
            return ULAB_UINT16;
        case R_ALL:
        case R_ANY:
            return ULAB_BOOL;
        default:
            return ULAB_FLOAT;
    }
}

// The whole array reduced to a Python value.
static vx_obj_t reduce_all(ulab_ndarray_t *a, uint8_t kind, vx_int_t ddof) {
    if (kind == R_STD) {
        if (a->size == 0) {
            return vx_obj_new_float(NAN);
        }
        // lane_std walks one lane with a single stride, twice, so an array of any shape is first
        // laid out as one packed run.
        ulab_ndarray_t *c = ulab_contiguous(a, a->dtype);
        return vx_obj_new_float(lane_std(c->data, c->itemsize, c->size, c->dtype, ddof));
    }
    reducer_t r;
    reducer_init(&r, kind, a->dtype);
    ulab_iter_t it;
    ulab_iter_init(&it, a->ndim, a->shape, 1, &a);
    // The same reducer takes every row, so count and best_at run on across rows; the index
    // returned below is a flat one only as long as the rows arrive in flattened order.
    ulab_iter_rows(&it, [&](byte *const *p, const int32_t *s, size_t n) { feed(&r, p[0], s[0], n, a->dtype); });
    switch (kind) {
        case R_SUM:
            // Sums and products skip store_result to keep all 64 bits: a sum of 16777217 would
            // come back from a float as 16777216.
            return r.fl ? vx_obj_new_float(cascade_total(&r)) : vx_obj_new_int_from_ll(r.isum);
        case R_PROD:
            return r.fl ? vx_obj_new_float(r.fprod) : vx_obj_new_int_from_ll((int64_t)r.iprod);
        case R_ARGMIN:
        case R_ARGMAX:
            if (r.count == 0) {
                raise_empty(kind);
            }
            // Returned as a Python integer, so the uint16 limit on indices along an axis does not
            // apply here.
            return vx_obj_new_int_from_uint(r.best_at);
        case R_ALL:
        case R_ANY:
            return vx_obj_new_bool(r.flag);
        default: {
            // Scratch space for one element, aligned for a 4-byte type. Mean, min and max come
            // this way, and store_result raises for an empty min or max.
            uint32_t cell = 0;
            uint8_t dt = result_dtype(kind, a->dtype);
            store_result(&r, a->dtype, dt, reinterpret_cast<byte *>(&cell));
            return ulab_get_item(dt, reinterpret_cast<byte *>(&cell));
        }
    }
}

// Along the axis into a new array, with the axis kept as length 1.
static ulab_ndarray_t *reduce_axis(ulab_ndarray_t *a, size_t axis, uint8_t kind, vx_int_t ddof) {
    size_t shape[ULAB_MAX_DIMS];
    for (size_t d = 0; d < a->ndim; d++) {
        shape[d] = d == axis ? 1 : a->shape[d];
    }
    if ((kind == R_ARGMIN || kind == R_ARGMAX)) {
        // The indices will be stored as uint16, which ends at 65535, so the length is checked
        // before any output is allocated.
        ulab_check_index_len(a->shape[axis]);
    }
    uint8_t odt = result_dtype(kind, a->dtype);
    ulab_ndarray_t *out = ulab_new(odt, a->ndim, shape);
    ulab_ndarray_t *ops[2] = {a, out};
    uint8_t in = a->dtype;
    ulab_lanes(2, ops, axis, [&](byte *const *p, const int32_t *s, const size_t *n) {
        if (kind == R_STD) {
            // Written as a float without looking at odt, which result_dtype makes ULAB_FLOAT for
            // this kind.
            ulab_set_float(ULAB_FLOAT, p[1], n[0] ? lane_std(p[0], s[0], n[0], in, ddof) : NAN);
            return;
        }
        // A new reducer for each lane, so nothing carries over from the one before. A lane of
        // length 0 leaves the initial state, which store_result turns into 0, 1, NaN, a truth
        // value or an error, depending on kind.
        reducer_t r;
        reducer_init(&r, kind, in);
        feed(&r, p[0], s[0], n[0], in);
        store_result(&r, in, out->dtype, p[1]);
    });
    return out;
}

// The shared front end: (a, axis=None, keepdims=False) and, for std, ddof.
static vx_obj_t reduction(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args, uint8_t kind) {
    enum { ARG_a, ARG_axis, ARG_keepdims, ARG_ddof };
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_a, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_axis, VX_ARG_OBJ, {.u_rom_obj = vx_const_none}},
        {VX_QSTR_keepdims, VX_ARG_BOOL | VX_ARG_KW_ONLY, {.u_bool = false}},
        {VX_QSTR_ddof, VX_ARG_INT | VX_ARG_KW_ONLY, {.u_int = 0}},
    };
    vx_arg_val_t args[4];
    // Only std parses the fourth argument, yet every kind passes ddof on below, so the slot needs
    // a value beforehand.
    args[ARG_ddof].u_int = 0;
    vx_arg_parse_all(n_args, pos_args, kw_args, kind == R_STD ? 4 : 3, allowed_args, args);
    ulab_ndarray_t *a = ulab_from_obj(args[ARG_a].u_obj, ULAB_NUM_DTYPES);
    bool keep = args[ARG_keepdims].u_bool;
    if (args[ARG_axis].u_obj == vx_const_none || a->ndim == 0) {
        if (args[ARG_axis].u_obj != vx_const_none) {
            // A 0-dimensional array has no axis to reduce along; the call is made just to check
            // the argument, and its result is dropped.
            ulab_axis_arg(args[ARG_axis].u_obj, 0);
        }
        // keepdims also changes the type of the result: an integer sum is a Python integer without
        // it, but a float array with it.
        if (!keep) {
            return reduce_all(a, kind, args[ARG_ddof].u_int);
        }
        // Along the flattened array, so that the result keeps every bit.
        size_t n = a->size;
        ulab_ndarray_t *r = reduce_axis(ulab_reshape(a, 1, &n), 0, kind, args[ARG_ddof].u_int);
        // Only the first a->ndim entries are used. The four ones must cover ULAB_MAX_DIMS, as
        // further entries would be zero.
        size_t shape[ULAB_MAX_DIMS] = {1, 1, 1, 1};
        return VX_OBJ_FROM_PTR(ulab_reshape(r, a->ndim, shape));
    }
    size_t axis = ulab_axis_arg(args[ARG_axis].u_obj, a->ndim);
    ulab_ndarray_t *out = reduce_axis(a, axis, kind, args[ARG_ddof].u_int);
    if (keep) {
        return VX_OBJ_FROM_PTR(out);
    }
    // Drops the reduced axis by making a view without it. Its length is 1, so the data pointer
    // needs no offset: for shape (2, 3, 4) and axis 1, out is (2, 1, 4) and the view (2, 4) covers
    // the same elements.
    size_t shape[ULAB_MAX_DIMS];
    int32_t strides[ULAB_MAX_DIMS];
    size_t nd = 0;
    for (size_t d = 0; d < out->ndim; d++) {
        if (d != axis) {
            shape[nd] = out->shape[d];
            strides[nd] = out->strides[d];
            nd++;
        }
    }
    return ulab_return(ulab_view(out, nd, shape, strides, out->data));
}

// Defines the C entry point and the function object ulab_<name>_obj for one kind. py_name affects
// only these identifiers; error messages take their names from red_names.
#define REDUCTION(py_name, kind)                                                                \
    static vx_obj_t numpy_##py_name(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args) { \
        return reduction(n_args, pos_args, kw_args, kind);                                      \
    }                                                                                           \
    VX_DEFINE_CONST_FUN_OBJ_KW(ulab_##py_name##_obj, 0, numpy_##py_name)

REDUCTION(sum, R_SUM);
REDUCTION(prod, R_PROD);
REDUCTION(mean, R_MEAN);
REDUCTION(std, R_STD);
REDUCTION(min, R_MIN);
REDUCTION(max, R_MAX);
REDUCTION(argmin, R_ARGMIN);
REDUCTION(argmax, R_ARGMAX);
REDUCTION(all, R_ALL);
REDUCTION(any, R_ANY);

// cumsum(a, axis=None): running sums along the axis, or over the flattened
// array. Floats are summed in order, as numpy does; integers exactly, given
// back as floats (numpy's 64-bit integers).
static vx_obj_t numpy_cumsum(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args) {
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_a, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_axis, VX_ARG_OBJ, {.u_rom_obj = vx_const_none}},
    };
    vx_arg_val_t args[2];
    vx_arg_parse_all(n_args, pos_args, kw_args, 2, allowed_args, args);
    ulab_ndarray_t *a = ulab_from_obj(args[0].u_obj, ULAB_NUM_DTYPES);
    size_t axis = 0;
    // A 0-dimensional array is treated as one element whatever axis was given, and comes back with
    // shape (1,).
    if (args[1].u_obj == vx_const_none || a->ndim == 0) {
        size_t n = a->size;
        a = ulab_reshape(a, 1, &n);
    } else {
        axis = ulab_axis_arg(args[1].u_obj, a->ndim);
    }
    ulab_ndarray_t *out = ulab_new(ULAB_FLOAT, a->ndim, a->shape);
    ulab_ndarray_t *ops[2] = {a, out};
    uint8_t dt = a->dtype;
    ulab_lanes(2, ops, axis, [&](byte *const *p, const int32_t *s, const size_t *n) {
        if (dt == ULAB_FLOAT) {
            float acc = 0;
            for (size_t i = 0; i < n[0]; i++) {
                acc += *reinterpret_cast<const float *>(p[0] + (int32_t)i * s[0]);
                *reinterpret_cast<float *>(p[1] + (int32_t)i * s[1]) = acc;
            }
        } else {
            // The exact total is kept in 64 bits and rounded only as each output is stored, so
            // rounding does not build up. For 16777216, 1, 1 the last output is 16777218; a float
            // accumulator would stay at 16777216.
            int64_t acc = 0;
            for (size_t i = 0; i < n[0]; i++) {
                int32_t v;
                ulab_conv[dt][ULAB_INT32](p[0] + (int32_t)i * s[0], 0, reinterpret_cast<byte *>(&v), 0, 1);
                acc += v;
                *reinterpret_cast<float *>(p[1] + (int32_t)i * s[1]) = (float)acc;
            }
        }
    });
    return VX_OBJ_FROM_PTR(out);
}
VX_DEFINE_CONST_FUN_OBJ_KW(ulab_cumsum_obj, 0, numpy_cumsum);
