// Element-wise arithmetic and comparison: the operators of ndarray (plain,
// in-place and reflected), unary minus, abs and ~, and numpy.maximum and
// numpy.minimum, with numpy's broadcasting and type promotion.
//
// Every operation computes in one of two types: float, or 32-bit integers
// for any mix of the integer and bool types (which wraps to the result type
// exactly as arithmetic in that type would, since it is arithmetic modulo
// 2^32 narrowed modulo 2^n). Operands already held as the compute type and
// laid out contiguously (or broadcast) are read in place; others are
// converted ULAB_CHUNK elements at a time into a buffer on the stack. The
// result is written in place when the output type is the compute type,
// else converted out of a buffer. So float arithmetic on contiguous arrays
// runs as one tight loop, and everything else takes the same path with
// conversions around it.
#include <cmath>
#include <cstring>

#include "extmod/ulab/ndarray.h"
#include "extmod/ulab/binop.h"
#include "py/objint.h"
#include "py/objseq.h"

// ---- Kernels ------------------------------------------------------------------------------------

VX_NORETURN static void raise_negative_power() {
    vx_raise_ValueError(VX_ERROR_TEXT("Integers to negative integer powers are not allowed."));
}

// numpy's floor division and remainder of floats, whose signs follow the
// divisor; division by zero gives inf or nan, not an exception.
static float divmod_f(float a, float b, float *modulus) {
    float mod = fmodf(a, b);
    if (b == 0) {
        *modulus = mod;
        return a / b;
    }
    float div = (a - mod) / b;
    if (mod != 0) {
        if ((b < 0) != (mod < 0)) {
            mod += b;
            div -= 1.0f;
        }
    } else {
        mod = copysignf(0.0f, b);
    }
    float floordiv;
    if (div != 0) {
        floordiv = floorf(div);
        if (div - floordiv > 0.5f) {
            floordiv += 1.0f;
        }
    } else {
        floordiv = copysignf(0.0f, a / b);
    }
    *modulus = mod;
    return floordiv;
}

// Integer operations with numpy's results where C's differ or are undefined:
// wrapping sums and products, division by zero giving 0, shifts by the
// width or more giving 0 (or -1 for a negative value shifted right).
struct ik {
    static int32_t add(int32_t x, int32_t y) { return (int32_t)((uint32_t)x + (uint32_t)y); }
    static int32_t sub(int32_t x, int32_t y) { return (int32_t)((uint32_t)x - (uint32_t)y); }
    static int32_t mul(int32_t x, int32_t y) { return (int32_t)((uint32_t)x * (uint32_t)y); }
    static int32_t floordiv(int32_t x, int32_t y) {
        if (y == 0) {
            return 0;
        }
        if (y == -1) {
            return (int32_t)(0u - (uint32_t)x);
        }
        int32_t q = x / y;
        if (x % y != 0 && ((x < 0) != (y < 0))) {
            q--;
        }
        return q;
    }
    static int32_t mod(int32_t x, int32_t y) {
        if (y == 0 || y == -1) {
            return 0;
        }
        int32_t r = x % y;
        if (r != 0 && ((r < 0) != (y < 0))) {
            r += y;
        }
        return r;
    }
    static int32_t pow(int32_t x, int32_t y) {
        if (y < 0) {
            raise_negative_power();
        }
        uint32_t r = 1, b = (uint32_t)x;
        while (y) {
            if (y & 1) {
                r *= b;
            }
            b *= b;
            y >>= 1;
        }
        return (int32_t)r;
    }
    static int32_t lshift(int32_t x, int32_t y) { return (uint32_t)y < 32 ? (int32_t)((uint32_t)x << y) : 0; }
    static int32_t rshift(int32_t x, int32_t y) { return (uint32_t)y < 32 ? x >> y : (x < 0 ? -1 : 0); }
};

// One functor per operation; f(x, y) for the compute type C.
#define ULAB_DEF_OP(name, int_expr, float_expr)                     \
    struct op_##name {                                              \
        static VX_ALWAYS_INLINE int32_t f(int32_t x, int32_t y) {   \
            (void)x;                                                \
            (void)y;                                                \
            return int_expr;                                        \
        }                                                           \
        static VX_ALWAYS_INLINE float f(float x, float y) {         \
            (void)x;                                                \
            (void)y;                                                \
            return float_expr;                                      \
        }                                                           \
    }
#define ULAB_DEF_CMP(name, expr)                                    \
    struct op_##name {                                              \
        template <typename C> static VX_ALWAYS_INLINE uint8_t f(C x, C y) { return (expr) ? 1 : 0; } \
    }

static VX_ALWAYS_INLINE float fmax_nan(float x, float y) {
    return (x >= y || x != x) ? x : y;
}
static VX_ALWAYS_INLINE float fmin_nan(float x, float y) {
    return (x <= y || x != x) ? x : y;
}
// hypot with C's rule that an infinite side makes the result infinite, NaN
// or not on the other side (not every C library keeps it).
static VX_ALWAYS_INLINE float hypot_f(float x, float y) {
    if (fabsf(x) == INFINITY || fabsf(y) == INFINITY) {
        return INFINITY;
    }
    return hypotf(x, y);
}
static VX_ALWAYS_INLINE float floordiv_f(float x, float y) {
    float m;
    return divmod_f(x, y, &m);
}
static VX_ALWAYS_INLINE float mod_f(float x, float y) {
    if (y == 0) {
        return fmodf(x, y);
    }
    float m;
    divmod_f(x, y, &m);
    return m;
}

ULAB_DEF_OP(add, ik::add(x, y), x + y);
ULAB_DEF_OP(sub, ik::sub(x, y), x - y);
ULAB_DEF_OP(mul, ik::mul(x, y), x * y);
ULAB_DEF_OP(div, 0, x / y);
ULAB_DEF_OP(floordiv, ik::floordiv(x, y), floordiv_f(x, y));
ULAB_DEF_OP(mod, ik::mod(x, y), mod_f(x, y));
ULAB_DEF_OP(pow, ik::pow(x, y), powf(x, y));
ULAB_DEF_OP(and, x & y, 0);
ULAB_DEF_OP(or, x | y, 0);
ULAB_DEF_OP(xor, x ^ y, 0);
ULAB_DEF_OP(lshift, ik::lshift(x, y), 0);
ULAB_DEF_OP(rshift, ik::rshift(x, y), 0);
ULAB_DEF_OP(max, x > y ? x : y, fmax_nan(x, y));
ULAB_DEF_OP(min, x < y ? x : y, fmin_nan(x, y));
ULAB_DEF_OP(atan2, 0, atan2f(x, y));
ULAB_DEF_OP(hypot, 0, hypot_f(x, y));
ULAB_DEF_OP(neg, ik::sub(0, x), -x);
ULAB_DEF_OP(abs, x < 0 ? ik::sub(0, x) : x, fabsf(x));
ULAB_DEF_OP(invert, ~x, 0);
ULAB_DEF_OP(not, x == 0, 0);
ULAB_DEF_OP(copy, x, x);
ULAB_DEF_CMP(lt, x < y);
ULAB_DEF_CMP(gt, x > y);
ULAB_DEF_CMP(eq, x == y);
ULAB_DEF_CMP(le, x <= y);
ULAB_DEF_CMP(ge, x >= y);
ULAB_DEF_CMP(ne, x != y);

typedef void (*kern_t)(const void *a, size_t sa, const void *b, size_t sb, void *o, size_t n);

// o[i] = f(a[i], b[i]) over n elements; sa and sb are 1 for a run of
// elements and 0 for one repeated (broadcast) element.
template <typename OP, typename C, typename R>
static void kern(const void *a_, size_t sa, const void *b_, size_t sb, void *o_, size_t n) {
    const C *a = static_cast<const C *>(a_);
    const C *b = static_cast<const C *>(b_);
    R *o = static_cast<R *>(o_);
    if (sa && sb) {
        for (size_t i = 0; i < n; i++) {
            o[i] = (R)OP::f(a[i], b[i]);
        }
    } else if (sa) {
        C y = *b;
        for (size_t i = 0; i < n; i++) {
            o[i] = (R)OP::f(a[i], y);
        }
    } else if (sb) {
        C x = *a;
        for (size_t i = 0; i < n; i++) {
            o[i] = (R)OP::f(x, b[i]);
        }
    } else {
        R v = (R)OP::f(*a, *b);
        for (size_t i = 0; i < n; i++) {
            o[i] = v;
        }
    }
}

struct kern_pair_t {
    kern_t i;   // 32-bit integers (null: the operation takes no integers)
    kern_t f;   // floats (null: no floats)
};

#define K_BOTH(name) {kern<op_##name, int32_t, int32_t>, kern<op_##name, float, float>}
#define K_INT(name) {kern<op_##name, int32_t, int32_t>, nullptr}
#define K_FLOAT(name) {nullptr, kern<op_##name, float, float>}
#define K_CMP(name) {kern<op_##name, int32_t, uint8_t>, kern<op_##name, float, uint8_t>}

static const kern_pair_t kernels[ULAB_OP_COUNT] = {
    K_BOTH(add), K_BOTH(sub), K_BOTH(mul), K_FLOAT(div), K_BOTH(floordiv), K_BOTH(mod), K_BOTH(pow),
    K_INT(and), K_INT(or), K_INT(xor), K_INT(lshift), K_INT(rshift), K_BOTH(max), K_BOTH(min),
    K_FLOAT(atan2), K_FLOAT(hypot), K_BOTH(neg), K_BOTH(abs), K_INT(invert), K_INT(not), K_BOTH(copy),
    K_CMP(lt), K_CMP(gt), K_CMP(eq), K_CMP(le), K_CMP(ge), K_CMP(ne),
};

static const qstr op_names[ULAB_OP_COUNT] = {
    VX_QSTR_add, VX_QSTR_subtract, VX_QSTR_multiply, VX_QSTR_divide, VX_QSTR_floor_divide, VX_QSTR_remainder,
    VX_QSTR_power, VX_QSTR_bitwise_and, VX_QSTR_bitwise_or, VX_QSTR_bitwise_xor, VX_QSTR_left_shift,
    VX_QSTR_right_shift, VX_QSTR_maximum, VX_QSTR_minimum, VX_QSTR_arctan2, VX_QSTR_hypot, VX_QSTR_negative,
    VX_QSTR_absolute, VX_QSTR_invert, VX_QSTR_logical_not, VX_QSTR_positive, VX_QSTR_less, VX_QSTR_greater,
    VX_QSTR_equal, VX_QSTR_less_equal, VX_QSTR_greater_equal, VX_QSTR_not_equal,
};

static bool is_comparison(uint8_t op) {
    return op >= ULAB_OP_LT;
}

// ---- The operation driver ------------------------------------------------------------------------

// A number operand as a 0-dimensional array of the compute type, on the
// caller's stack (it never reaches Python).
static void scalar_array(ulab_ndarray_t *t, int32_t *store, uint8_t c, vx_obj_t v) {
    memset(t, 0, sizeof(*t));
    t->base.type = &ulab_type_ndarray;
    t->dtype = c;
    t->itemsize = 4;
    t->size = 1;
    t->data = reinterpret_cast<byte *>(store);
    t->owner = VX_OBJ_FROM_PTR(store);
    if (c == ULAB_FLOAT) {
        float f = vx_obj_get_float(v);
        memcpy(store, &f, 4);
    } else {
        *store = (int32_t)vx_obj_get_int(v);
    }
}

// An operand as the kernel reads it: in place when it is held as the compute
// type, contiguous or broadcast; else converted into buf.
static VX_ALWAYS_INLINE const void *kernel_operand(const byte *src, int32_t stride, uint8_t dt, uint8_t c, byte *buf,
    size_t m, size_t *flag) {
    if (stride == 0) {
        *flag = 0;
        if (dt == c) {
            return src;
        }
        ulab_conv[dt][c](src, 0, buf, 4, 1);
        return buf;
    }
    *flag = 1;
    if (dt == c && stride == 4) {
        return src;
    }
    ulab_conv[dt][c](src, stride, buf, 4, m);
    return buf;
}

// Runs kernel k over out = a op b (all arrays, broadcast to out's shape),
// computing in c and producing cout.
static void run(kern_t k, uint8_t c, uint8_t cout, ulab_ndarray_t *out, ulab_ndarray_t *a, ulab_ndarray_t *b) {
    ulab_ndarray_t *ops[3] = {out, a, b};
    ulab_iter_t it;
    ulab_iter_init(&it, out->ndim, out->shape, 3, ops);
    uint8_t da = a->dtype, db = b->dtype, dout = out->dtype;
    int32_t osz = ulab_dtype_info[cout].size;
    ulab_iter_rows(&it, [&](byte *const *p, const int32_t *s, size_t n) {
        alignas(4) byte bufa[4 * ULAB_CHUNK];
        alignas(4) byte bufb[4 * ULAB_CHUNK];
        alignas(4) byte bufo[4 * ULAB_CHUNK];
        bool direct_out = dout == cout && s[0] == osz;
        if (direct_out && n > ULAB_CHUNK && da == c && db == c && (s[1] == 0 || s[1] == 4) &&
            (s[2] == 0 || s[2] == 4)) {
            // Everything in place: one call for the whole row.
            k(p[1], s[1] != 0, p[2], s[2] != 0, p[0], n);
            return;
        }
        for (size_t off = 0; off < n; off += ULAB_CHUNK) {
            size_t m = n - off < ULAB_CHUNK ? n - off : ULAB_CHUNK;
            size_t sa, sb;
            const void *pa = kernel_operand(p[1] + (int32_t)off * s[1], s[1], da, c, bufa, m, &sa);
            const void *pb = kernel_operand(p[2] + (int32_t)off * s[2], s[2], db, c, bufb, m, &sb);
            byte *po = p[0] + (int32_t)off * s[0];
            if (direct_out) {
                k(pa, sa, pb, sb, po, m);
            } else {
                k(pa, sa, pb, sb, bufo, m);
                ulab_conv[cout][dout](bufo, osz, po, s[0], m);
            }
        }
    });
}

// An operand of an operation: an array, or a number (returned as null with
// *scalar set), or null and false for anything else.
static ulab_ndarray_t *operand(vx_obj_t o, bool *scalar, bool *ok) {
    *scalar = false;
    *ok = true;
    if (ulab_is_ndarray(o)) {
        return VX_OBJ_TO_PTR<ulab_ndarray_t>(o);
    }
    uint8_t dt;
    if (ulab_scalar_dtype(o, &dt)) {
        *scalar = true;
        return nullptr;
    }
    if (vx_obj_is_type(o, &vx_type_list) || vx_obj_is_type(o, &vx_type_tuple) || vx_obj_is_type(o, &vx_type_range)) {
        return ulab_from_obj(o, ULAB_NUM_DTYPES);
    }
    *ok = false;
    return nullptr;
}

// Whether a number is a Python integer of at most the magnitude.
static bool int_within(vx_obj_t v, vx_int_t limit) {
    if (!vx_obj_is_small_int(v)) {
        return false;
    }
    vx_int_t i = VX_OBJ_SMALL_INT_VALUE(v);
    return i >= -limit && i <= limit;
}

// A Python integer that fits 32 bits as an int64.
static bool int_value(vx_obj_t v, int64_t *out) {
    vx_int_t i;
    if (vx_obj_is_small_int(v)) {
        *out = VX_OBJ_SMALL_INT_VALUE(v);
        return true;
    }
    if (vx_obj_is_type(v, &vx_type_int) && mpz_as_int_checked(&VX_OBJ_TO_PTR<vx_obj_int_t>(v)->mpz, &i)) {
        *out = i;
        return true;
    }
    return false;
}

VX_NORETURN static void raise_unsupported(uint8_t op) {
    vx_raise_msg_varg(&vx_type_TypeError, VX_ERROR_TEXT("ufunc '%q' not supported for the input types"), op_names[op]);
}

vx_obj_t ulab_elementwise(uint8_t op, vx_obj_t lhs, vx_obj_t rhs, ulab_ndarray_t *inplace) {
    bool ls, rs, lok, rok;
    ulab_ndarray_t *a = operand(lhs, &ls, &lok);
    ulab_ndarray_t *b = operand(rhs, &rs, &rok);
    if (!lok || !rok || (ls && rs)) {
        if (!lok || !rok) {
            return VX_OBJ_NULL;
        }
        // Two numbers (numpy.maximum(1, 2), arctan2 of floats): 0-d arrays.
        a = ulab_from_scalar(lhs, ULAB_NUM_DTYPES);
        ls = false;
    }
    // The result type, numpy's value-based rule for a number operand (a
    // 0-dimensional array counts as one beside a real array).
    bool by_loops = op == ULAB_OP_FLOORDIV || op == ULAB_OP_MOD || op == ULAB_OP_POW || op == ULAB_OP_AND ||
                    op == ULAB_OP_OR || op == ULAB_OP_XOR || op == ULAB_OP_LSHIFT || op == ULAB_OP_RSHIFT;
    // The result type: numpy's value-based rule for a number beside an
    // array (a 0-dimensional array counts as a number there); among numbers
    // alone plain promotion, a Python integer being numpy's 64-bit one.
    uint8_t r;
    ulab_ndarray_t *arr = ls ? b : a;
    if (ls || rs) {
        if (arr->ndim == 0) {
            uint8_t sd = ULAB_FLOAT;
            ulab_scalar_dtype(ls ? lhs : rhs, &sd);
            r = ulab_promote(arr->dtype, sd);
        } else {
            r = ulab_promote_scalar(arr->dtype, ls ? lhs : rhs, by_loops);
        }
    } else if ((a->ndim == 0) != (b->ndim == 0)) {
        ulab_ndarray_t *s = a->ndim == 0 ? a : b;
        int32_t v = 0;
        if (ulab_dtype_info[s->dtype].kind != ULAB_KIND_FLOAT) {
            ulab_conv[s->dtype][ULAB_INT32](ulab_data(s), 0, reinterpret_cast<byte *>(&v), 0, 1);
        }
        r = ulab_promote_value(s == a ? b->dtype : a->dtype, s->dtype, v, by_loops);
    } else {
        r = ulab_promote(a->dtype, b->dtype);
    }
    // Bool arithmetic as numpy has it: + is or, * is and, - is refused,
    // the rest computes in int8.
    if (r == ULAB_BOOL) {
        if (op == ULAB_OP_ADD) {
            op = ULAB_OP_OR;
        } else if (op == ULAB_OP_MUL) {
            op = ULAB_OP_AND;
        } else if (op == ULAB_OP_SUB) {
            vx_raise_TypeError(VX_ERROR_TEXT("numpy boolean subtract, the `-` operator, is not supported, use the "
                                             "bitwise_xor, the `^` operator, or the logical_xor function instead."));
        } else if (op == ULAB_OP_FLOORDIV || op == ULAB_OP_MOD || op == ULAB_OP_POW || op == ULAB_OP_LSHIFT ||
                   op == ULAB_OP_RSHIFT) {
            r = ULAB_INT8;
        }
    }
    uint8_t c, cout, rout;
    if (op == ULAB_OP_DIV || op == ULAB_OP_ATAN2 || op == ULAB_OP_HYPOT) {
        c = cout = rout = ULAB_FLOAT;
    } else if (is_comparison(op)) {
        c = r == ULAB_FLOAT ? ULAB_FLOAT : ULAB_INT32;
        cout = rout = ULAB_BOOL;
    } else {
        c = r == ULAB_FLOAT ? ULAB_FLOAT : ULAB_INT32;
        cout = c;
        rout = r;
    }
    if (r == ULAB_INT32 && c == ULAB_INT32 && (ls || rs) && inplace == nullptr &&
        (op == ULAB_OP_ADD || op == ULAB_OP_SUB || op == ULAB_OP_MUL || op == ULAB_OP_POW ||
         op == ULAB_OP_FLOORDIV || op == ULAB_OP_MOD)) {
        vx_obj_t num = ls ? lhs : rhs;
        int64_t nv;
        if (arr->ndim == 0 && op != ULAB_OP_POW && int_value(num, &nv)) {
            // Two numbers with a wide integer result: numpy computes in 64
            // bits; the answer is an integer when it fits 32, else a float.
            int32_t xv = 0;
            ulab_conv[arr->dtype][ULAB_INT32](ulab_data(arr), 0, reinterpret_cast<byte *>(&xv), 0, 1);
            int64_t x = ls ? nv : xv, y = ls ? xv : nv, v;
            if (op == ULAB_OP_ADD) {
                v = x + y;
            } else if (op == ULAB_OP_SUB) {
                v = x - y;
            } else if (op == ULAB_OP_MUL) {
                v = x * y;
            } else if (y == 0) {
                v = 0;   // numpy's integer division by zero
            } else {
                v = x / y;
                if ((x % y != 0) && ((x < 0) != (y < 0))) {
                    v--;
                }
                if (op == ULAB_OP_MOD) {
                    v = x - v * y;
                }
            }
            size_t none[1] = {0};
            if (v >= INT32_MIN && v <= INT32_MAX) {
                ulab_ndarray_t *o = ulab_new_raw(ULAB_INT32, 0, none);
                *reinterpret_cast<int32_t *>(o->data) = (int32_t)v;
                return VX_OBJ_FROM_PTR(o);
            }
            ulab_ndarray_t *o = ulab_new_raw(ULAB_FLOAT, 0, none);
            *reinterpret_cast<float *>(o->data) = (float)v;
            return VX_OBJ_FROM_PTR(o);
        } else if ((op == ULAB_OP_ADD || op == ULAB_OP_SUB || op == ULAB_OP_MUL) &&
                   !int_within(num, op == ULAB_OP_MUL ? 32767 : 0x7ffeffff)) {
            // A wide result that may not fit 32-bit arithmetic (uint16 *
            // 40000) is computed in floats, as the float array it becomes.
            // (Powers keep integer arithmetic and its negative-power error.)
            c = cout = ULAB_FLOAT;
        }
    }
    kern_t k = c == ULAB_FLOAT ? kernels[op].f : kernels[op].i;
    if (k == nullptr) {
        raise_unsupported(op);
    }
    int32_t store_a, store_b;
    ulab_ndarray_t ta, tb;
    if (ls) {
        scalar_array(&ta, &store_a, c, lhs);
        a = &ta;
    }
    if (rs) {
        scalar_array(&tb, &store_b, c, rhs);
        b = &tb;
    }
    if (inplace != nullptr && !ulab_can_cast_same_kind(rout, inplace->dtype)) {
        vx_raise_msg_varg(&vx_type_TypeError,
            VX_ERROR_TEXT("Cannot cast ufunc '%q' output from dtype('%q') to dtype('%q') with casting rule 'same_kind'"),
            op_names[op], ulab_dtype_info[rout].name, ulab_dtype_info[inplace->dtype].name);
    }
    ulab_ndarray_t *ops[2] = {a, b};
    size_t nd, shape[ULAB_MAX_DIMS];
    ulab_broadcast_shape(2, ops, &nd, shape);
    ulab_ndarray_t *out;
    if (inplace != nullptr) {
        ulab_check_writable(inplace);
        bool same = nd == inplace->ndim;
        for (size_t d = 0; same && d < nd; d++) {
            same = shape[d] == inplace->shape[d];
        }
        if (!same) {
            char b1[48], b2[48];
            vx_raise_msg_varg(&vx_type_ValueError,
                VX_ERROR_TEXT("non-broadcastable output operand with shape %s doesn't match the broadcast shape %s"),
                ulab_shape_text(b1, inplace->ndim, inplace->shape), ulab_shape_text(b2, nd, shape));
        }
        out = inplace;
        if (a != out && ulab_may_overlap(out, a)) {
            a = ulab_copy(a, a->dtype);
        }
        if (b != out && ulab_may_overlap(out, b)) {
            b = ulab_copy(b, b->dtype);
        }
    } else if (nd == 0 && rout == ULAB_INT32) {
        // A number: numpy's wide integer result stays an integer.
        out = ulab_new_raw(ULAB_INT32, 0, shape);
    } else {
        out = ulab_new(rout, nd, shape);
    }
    run(k, c, cout, out, a, b);
    return VX_OBJ_FROM_PTR(out);
}

// ---- The ndarray slots ---------------------------------------------------------------------------

// numpy's shortcuts for an array to a number's power: a float array to the
// power 1, -1, 0, 0.5 or 2 is a copy, the reciprocal, ones, the square root
// or the square; an integer array squared is multiplied by itself (a bool
// array as int8, with a float exponent as floats). Null when none applies.
static vx_obj_t fast_power(ulab_ndarray_t *a, vx_obj_t exp_in, bool inplace) {
    uint8_t sd;
    float e;
    if (ulab_scalar_dtype(exp_in, &sd)) {
        e = vx_obj_get_float(exp_in);
    } else if (ulab_is_ndarray(exp_in) && VX_OBJ_TO_PTR<ulab_ndarray_t>(exp_in)->ndim == 0) {
        ulab_ndarray_t *x = VX_OBJ_TO_PTR<ulab_ndarray_t>(exp_in);
        sd = x->dtype;
        e = ulab_get_float(x->dtype, ulab_data(x));
    } else {
        return VX_OBJ_NULL;
    }
    vx_obj_t self = VX_OBJ_FROM_PTR(a);
    if (a->dtype == ULAB_FLOAT) {
        if (e == 1) {
            return VX_OBJ_FROM_PTR(ulab_copy(a, ULAB_FLOAT));
        }
        if (e == -1) {
            return ulab_elementwise(ULAB_OP_DIV, vx_obj_new_float(1.0f), self, nullptr);
        }
        if (e == 0) {
            ulab_ndarray_t *r = ulab_new(ULAB_FLOAT, a->ndim, a->shape);
            float *f = reinterpret_cast<float *>(r->data);
            for (size_t i = 0; i < r->size; i++) {
                f[i] = 1.0f;
            }
            return VX_OBJ_FROM_PTR(r);
        }
        if (e == 0.5f) {
            return ulab_ufunc_apply(sqrtf, self, ULAB_FLOAT);
        }
        if (e == 2) {
            return ulab_elementwise(ULAB_OP_MUL, self, self, nullptr);
        }
        return VX_OBJ_NULL;
    }
    if (e != 2) {
        return VX_OBJ_NULL;
    }
    if (ulab_dtype_info[sd].kind == ULAB_KIND_FLOAT && !inplace) {
        a = ulab_copy(a, ULAB_FLOAT);
    } else if (a->dtype == ULAB_BOOL) {
        a = ulab_copy(a, ULAB_INT8);
    }
    return ulab_elementwise(ULAB_OP_MUL, VX_OBJ_FROM_PTR(a), VX_OBJ_FROM_PTR(a), nullptr);
}

// The element-wise operation of an operator, or ULAB_OP_COUNT for none.
static uint8_t op_of(vx_binary_op_t op) {
    switch (op) {
        case VX_BINARY_OP_ADD: return ULAB_OP_ADD;
        case VX_BINARY_OP_SUBTRACT: return ULAB_OP_SUB;
        case VX_BINARY_OP_MULTIPLY: return ULAB_OP_MUL;
        case VX_BINARY_OP_TRUE_DIVIDE: return ULAB_OP_DIV;
        case VX_BINARY_OP_FLOOR_DIVIDE: return ULAB_OP_FLOORDIV;
        case VX_BINARY_OP_MODULO: return ULAB_OP_MOD;
        case VX_BINARY_OP_POWER: return ULAB_OP_POW;
        case VX_BINARY_OP_AND: return ULAB_OP_AND;
        case VX_BINARY_OP_OR: return ULAB_OP_OR;
        case VX_BINARY_OP_XOR: return ULAB_OP_XOR;
        case VX_BINARY_OP_LSHIFT: return ULAB_OP_LSHIFT;
        case VX_BINARY_OP_RSHIFT: return ULAB_OP_RSHIFT;
        case VX_BINARY_OP_LESS: return ULAB_OP_LT;
        case VX_BINARY_OP_MORE: return ULAB_OP_GT;
        case VX_BINARY_OP_EQUAL: return ULAB_OP_EQ;
        case VX_BINARY_OP_LESS_EQUAL: return ULAB_OP_LE;
        case VX_BINARY_OP_MORE_EQUAL: return ULAB_OP_GE;
        case VX_BINARY_OP_NOT_EQUAL: return ULAB_OP_NE;
        default: return ULAB_OP_COUNT;
    }
}

// The binary operator slot: in-place forms write into the left operand,
// reflected ones swap the operands back, @ is dot, `in` asks whether any
// element equals the value, divmod gives both results.
vx_obj_t ulab_binary_op(vx_binary_op_t op, vx_obj_t lhs, vx_obj_t rhs) {
    ulab_ndarray_t *inplace = nullptr;
    if (op >= VX_BINARY_OP_INPLACE_OR && op <= VX_BINARY_OP_INPLACE_POWER) {
        op = (vx_binary_op_t)(op + (VX_BINARY_OP_OR - VX_BINARY_OP_INPLACE_OR));
        if (op != VX_BINARY_OP_MAT_MULTIPLY) {
            inplace = VX_OBJ_TO_PTR<ulab_ndarray_t>(lhs);
        }
    } else if (op >= VX_BINARY_OP_REVERSE_OR && op <= VX_BINARY_OP_REVERSE_POWER) {
        op = (vx_binary_op_t)(op - (VX_BINARY_OP_REVERSE_OR - VX_BINARY_OP_OR));
        vx_obj_t t = lhs;
        lhs = rhs;
        rhs = t;
    }
    switch (op) {
        case VX_BINARY_OP_MAT_MULTIPLY:
            return vx_call_function_2(VX_OBJ_FROM_PTR(&ulab_dot_obj), lhs, rhs);
        case VX_BINARY_OP_CONTAINS: {
            vx_obj_t eq = ulab_elementwise(ULAB_OP_EQ, lhs, rhs, nullptr);
            if (eq == VX_OBJ_NULL) {
                return vx_const_false;
            }
            ulab_ndarray_t *e = VX_OBJ_TO_PTR<ulab_ndarray_t>(eq);
            const byte *p = e->data;
            for (size_t i = 0; i < e->size; i++) {
                if (p[i]) {
                    return vx_const_true;
                }
            }
            return vx_const_false;
        }
        case VX_BINARY_OP_DIVMOD: {
            vx_obj_t q = ulab_elementwise(ULAB_OP_FLOORDIV, lhs, rhs, nullptr);
            if (q == VX_OBJ_NULL) {
                return VX_OBJ_NULL;
            }
            vx_obj_t items[2] = {q, ulab_elementwise(ULAB_OP_MOD, lhs, rhs, nullptr)};
            return vx_obj_new_tuple(2, items);
        }
        default:
            break;
    }
    uint8_t k = op_of(op);
    if (k == ULAB_OP_COUNT) {
        return VX_OBJ_NULL;
    }
    vx_obj_t r = VX_OBJ_NULL;
    if (k == ULAB_OP_POW && ulab_is_ndarray(lhs)) {
        r = fast_power(VX_OBJ_TO_PTR<ulab_ndarray_t>(lhs), rhs, inplace != nullptr);
        if (r != VX_OBJ_NULL && inplace != nullptr) {
            // In place: the shortcut's result, in the array's type.
            ulab_ndarray_t *v = VX_OBJ_TO_PTR<ulab_ndarray_t>(r);
            if (!ulab_can_cast_same_kind(v->dtype, inplace->dtype)) {
                vx_raise_msg_varg(&vx_type_TypeError,
                    VX_ERROR_TEXT("Cannot cast ufunc '%q' output from dtype('%q') to dtype('%q') with casting rule "
                                  "'same_kind'"),
                    VX_QSTR_square, ulab_dtype_info[v->dtype].name, ulab_dtype_info[inplace->dtype].name);
            }
            ulab_assign(inplace, v);
            return lhs;
        }
    }
    if (r == VX_OBJ_NULL) {
        r = ulab_elementwise(k, lhs, rhs, inplace);
    }
    // Numbers and 0-dimensional arrays give a number, as numpy's scalars.
    if (r != VX_OBJ_NULL && inplace == nullptr) {
        r = ulab_return(VX_OBJ_TO_PTR<ulab_ndarray_t>(r));
    }
    return r;
}

// +a, -a (refused for bool, as numpy does), abs(a) and ~a (logical not for
// bool).
vx_obj_t ulab_unary_op(vx_unary_op_t op, vx_obj_t self_in) {
    ulab_ndarray_t *a = VX_OBJ_TO_PTR<ulab_ndarray_t>(self_in);
    uint8_t k;
    switch (op) {
        case VX_UNARY_OP_POSITIVE:
            k = ULAB_OP_COPY;
            break;
        case VX_UNARY_OP_NEGATIVE:
            if (a->dtype == ULAB_BOOL) {
                vx_raise_TypeError(VX_ERROR_TEXT("The numpy boolean negative, the `-` operator, is not supported, use "
                                                 "the `~` operator or the logical_not function instead."));
            }
            k = ULAB_OP_NEG;
            break;
        case VX_UNARY_OP_ABS:
            k = a->dtype == ULAB_BOOL ? ULAB_OP_COPY : ULAB_OP_ABS;
            break;
        case VX_UNARY_OP_INVERT:
            k = a->dtype == ULAB_BOOL ? ULAB_OP_NOT : ULAB_OP_INVERT;
            break;
        default:
            return VX_OBJ_NULL;
    }
    // A 0-dimensional array gives a number, as the binary operators do.
    return ulab_return(VX_OBJ_TO_PTR<ulab_ndarray_t>(ulab_unary(k, a)));
}

vx_obj_t ulab_unary(uint8_t k, ulab_ndarray_t *a) {
    uint8_t c = a->dtype == ULAB_FLOAT ? ULAB_FLOAT : ULAB_INT32;
    kern_t kern_fn = c == ULAB_FLOAT ? kernels[k].f : kernels[k].i;
    if (kern_fn == nullptr) {
        raise_unsupported(k);
    }
    ulab_ndarray_t *out = ulab_new(a->dtype, a->ndim, a->shape);
    run(kern_fn, c, c, out, a, a);
    return VX_OBJ_FROM_PTR(out);
}

vx_obj_t ulab_maximum_minimum(vx_obj_t a, vx_obj_t b, bool maximum) {
    vx_obj_t r = ulab_elementwise(maximum ? ULAB_OP_MAX : ULAB_OP_MIN, a, b, nullptr);
    if (r == VX_OBJ_NULL) {
        vx_raise_TypeError(VX_ERROR_TEXT("operands must be arrays or numbers"));
    }
    return ulab_return(VX_OBJ_TO_PTR<ulab_ndarray_t>(r));
}
