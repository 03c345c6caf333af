// Element types: their table, the dtype objects, the conversion loops
// between every pair of types, numpy's promotion rules and the reading and
// writing of single elements as Python values.
#include <cmath>
#include <cstring>

#include "extmod/ulab/ndarray.h"
#include "py/objint.h"
#include "py/objstr.h"
#include "py/vxprint.h"

// Element types are handled through tables indexed by dtype number, in the order bool, uint8,
// int8, uint16, int16, float, int32. The conversion matrix, the promotion table and the dtype
// objects follow that order, so a new type must take the same place in each. Single elements are
// read and stored by running the array conversion loops with a count of one, so a scalar store
// rounds and wraps as a whole-array conversion does. The last type, int32, has no dtype object and
// cannot be reached by name.
const ulab_dtype_info_t ulab_dtype_info[ULAB_NUM_DTYPES] = {
    {1, ULAB_KIND_BOOL, 'B', '?', VX_QSTR_bool},
    {1, ULAB_KIND_UINT, 'B', 'B', VX_QSTR_uint8},
    {1, ULAB_KIND_INT, 'b', 'b', VX_QSTR_int8},
    {2, ULAB_KIND_UINT, 'H', 'H', VX_QSTR_uint16},
    {2, ULAB_KIND_INT, 'h', 'h', VX_QSTR_int16},
    {4, ULAB_KIND_FLOAT, 'f', 'f', VX_QSTR_float32},
    {4, ULAB_KIND_INT, 'i', 'i', VX_QSTR_int32},
};

// ---- Conversions ---------------------------------------------------------------------------

// One element of type S as type D: anything to bool is "not zero" (NaN is
// true), bool reads as 0 or 1 whatever byte holds it, floats go through
// ulab_f2i, integers narrow modulo 2^n; to the same type, unchanged.
template <uint8_t SD, uint8_t DD>
VX_ALWAYS_INLINE typename ulab_ctype<DD>::T conv_one(typename ulab_ctype<SD>::T v) {
    typedef typename ulab_ctype<DD>::T D;
    if constexpr (SD == DD) {
        // A copy is the bytes as they are (a bool byte other than 0 and 1
        // stays, as numpy keeps it).
        return v;
    } else if constexpr (DD == ULAB_BOOL) {
        // The comparison is made on the source value before narrowing, so 256 becomes 1 although
        // its low byte is 0.
        return v != 0 ? 1 : 0;
    } else if constexpr (SD == ULAB_BOOL) {
        return (D)(v != 0 ? 1 : 0);
    } else if constexpr (SD == ULAB_FLOAT && DD != ULAB_FLOAT) {
        // The float becomes an integer through ulab_f2i first and is then narrowed, so the cast
        // from float straight to a small type, undefined in C++ when out of range, is not used.
        return (D)ulab_f2i(v);
    } else {
        return (D)v;
    }
}

// Strides are in bytes and may differ from the element size. The packed case is tested first, then
// a zero source stride, which fills the destination with one value, then the general walk. Source
// and destination must not overlap, since the packed copy of one type to itself uses memcpy.
template <uint8_t SD, uint8_t DD>
static void conv_loop(const byte *src, int32_t ss, byte *dst, int32_t ds, size_t n) {
    typedef typename ulab_ctype<SD>::T S;
    typedef typename ulab_ctype<DD>::T D;
    if (ss == (int32_t)sizeof(S) && ds == (int32_t)sizeof(D)) {
        const S *s = reinterpret_cast<const S *>(src);
        D *d = reinterpret_cast<D *>(dst);
        if constexpr (SD == DD) {
            memcpy(d, s, n * sizeof(S));
        } else {
            for (size_t i = 0; i < n; i++) {
                d[i] = conv_one<SD, DD>(s[i]);
            }
        }
        return;
    }
    // The single source element is converted once, before the loop, so src must point to a
    // readable element even when n is 0. Reading single elements relies on this branch by passing
    // a stride of 0.
    if (ss == 0) {
        D v = conv_one<SD, DD>(*reinterpret_cast<const S *>(src));
        if (ds == (int32_t)sizeof(D)) {
            D *d = reinterpret_cast<D *>(dst);
            for (size_t i = 0; i < n; i++) {
                d[i] = v;
            }
        } else {
            for (size_t i = 0; i < n; i++, dst += ds) {
                *reinterpret_cast<D *>(dst) = v;
            }
        }
        return;
    }
    for (size_t i = 0; i < n; i++, src += ss, dst += ds) {
        *reinterpret_cast<D *>(dst) = conv_one<SD, DD>(*reinterpret_cast<const S *>(src));
    }
}

#define CONV_ROW(S)                                                                                        \
    {conv_loop<S, ULAB_BOOL>, conv_loop<S, ULAB_UINT8>, conv_loop<S, ULAB_INT8>, conv_loop<S, ULAB_UINT16>, \
        conv_loop<S, ULAB_INT16>, conv_loop<S, ULAB_FLOAT>, conv_loop<S, ULAB_INT32>}
// The first index is the source type and the second the destination:
// ulab_conv[ULAB_FLOAT][ULAB_INT8] reads floats and writes int8.
const ulab_conv_fn_t ulab_conv[ULAB_NUM_DTYPES][ULAB_NUM_DTYPES] = {
    CONV_ROW(ULAB_BOOL), CONV_ROW(ULAB_UINT8), CONV_ROW(ULAB_INT8), CONV_ROW(ULAB_UINT16),
    CONV_ROW(ULAB_INT16), CONV_ROW(ULAB_FLOAT), CONV_ROW(ULAB_INT32),
};

// ---- Single elements --------------------------------------------------------------------------

float ulab_get_float(uint8_t dtype, const byte *p) {
    // A source stride of 0 with a count of one takes the fill branch of conv_loop; the 4 is the
    // size of the float being written.
    float f;
    ulab_conv[dtype][ULAB_FLOAT](p, 0, reinterpret_cast<byte *>(&f), 4, 1);
    return f;
}

// With both strides 0 and a count of one, exactly one element is written at p. The float is
// converted directly, so 0.5 stored as bool gives 1 and is not first cut to 0.
void ulab_set_float(uint8_t dtype, byte *p, float v) {
    ulab_conv[ULAB_FLOAT][dtype](reinterpret_cast<const byte *>(&v), 0, p, 0, 1);
}

// A bool byte is compared with 0, so one holding 7 still reads as True. The float type has no case
// of its own and is served by the default, so a new dtype needs a case here.
vx_obj_t ulab_get_item(uint8_t dtype, const byte *p) {
    switch (dtype) {
        case ULAB_BOOL: return vx_obj_new_bool(*p != 0);
        case ULAB_UINT8: return VX_OBJ_NEW_SMALL_INT(*p);
        case ULAB_INT8: return VX_OBJ_NEW_SMALL_INT(*reinterpret_cast<const int8_t *>(p));
        case ULAB_UINT16: return VX_OBJ_NEW_SMALL_INT(*reinterpret_cast<const uint16_t *>(p));
        case ULAB_INT16: return VX_OBJ_NEW_SMALL_INT(*reinterpret_cast<const int16_t *>(p));
        case ULAB_INT32: return vx_obj_new_int(*reinterpret_cast<const int32_t *>(p));
        default: return vx_obj_new_float(*reinterpret_cast<const float *>(p));
    }
}

static bool is_sequence_like(vx_obj_t v) {
    return ulab_is_ndarray(v) || vx_obj_is_type(v, &vx_type_list) || vx_obj_is_type(v, &vx_type_tuple);
}

// Array values are tried first, then lists and tuples are refused, then floats, then integers. An
// array is accepted when it holds exactly one element, whatever its number of dimensions.
void ulab_set_item(uint8_t dtype, byte *p, vx_obj_t value) {
    if (ulab_is_ndarray(value)) {
        ulab_ndarray_t *a = VX_OBJ_TO_PTR<ulab_ndarray_t>(value);
        if (a->size != 1) {
            vx_raise_ValueError(VX_ERROR_TEXT("setting an array element with a sequence."));
        }
        ulab_conv[a->dtype][dtype](ulab_data(a), 0, p, 0, 1);
        return;
    }
    if (is_sequence_like(value)) {
        vx_raise_ValueError(VX_ERROR_TEXT("setting an array element with a sequence."));
    }
    // A float value must take this path even for an integer or bool destination, because the
    // integer path below would lose the fraction before the test against zero.
    if (dtype == ULAB_FLOAT || vx_obj_is_float(value)) {
        ulab_set_float(dtype, p, vx_obj_get_float(value));
        return;
    }
    // Integers go through an int32 and are then narrowed by the conversion loop, so -1 stored as
    // uint16 becomes 65535. Objects that are not of type int are left to vx_obj_get_int.
    int32_t v;
    if (vx_obj_is_small_int(value)) {
        v = VX_OBJ_SMALL_INT_VALUE(value);
    } else if (vx_obj_is_type(value, &vx_type_int)) {
        v = (int32_t)vx_obj_int_get_truncated(value);
    } else {
        v = (int32_t)vx_obj_get_int(value);
    }
    ulab_conv[ULAB_INT32][dtype](reinterpret_cast<const byte *>(&v), 0, p, 0, 1);
}

// ---- Promotion -----------------------------------------------------------------------------------

// numpy's result types among the element types; INT32 stands for its wider
// integers.
static const uint8_t promote_table[ULAB_NUM_DTYPES][ULAB_NUM_DTYPES] = {
    // bool         uint8        int8         uint16       int16        float        int32
    {ULAB_BOOL, ULAB_UINT8, ULAB_INT8, ULAB_UINT16, ULAB_INT16, ULAB_FLOAT, ULAB_INT32},
    {ULAB_UINT8, ULAB_UINT8, ULAB_INT16, ULAB_UINT16, ULAB_INT16, ULAB_FLOAT, ULAB_INT32},
    {ULAB_INT8, ULAB_INT16, ULAB_INT8, ULAB_INT32, ULAB_INT16, ULAB_FLOAT, ULAB_INT32},
    {ULAB_UINT16, ULAB_UINT16, ULAB_INT32, ULAB_UINT16, ULAB_INT32, ULAB_FLOAT, ULAB_INT32},
    {ULAB_INT16, ULAB_INT16, ULAB_INT16, ULAB_INT32, ULAB_INT16, ULAB_FLOAT, ULAB_INT32},
    {ULAB_FLOAT, ULAB_FLOAT, ULAB_FLOAT, ULAB_FLOAT, ULAB_FLOAT, ULAB_FLOAT, ULAB_FLOAT},
    {ULAB_INT32, ULAB_INT32, ULAB_INT32, ULAB_INT32, ULAB_INT32, ULAB_FLOAT, ULAB_INT32},
};

// Types of equal width but different sign go to the next wider signed type: uint8 with int8 gives
// int16, and uint16 with int8 gives int32. The table is symmetric, so the order of the arguments
// does not matter.
uint8_t ulab_promote(uint8_t a, uint8_t b) {
    return promote_table[a][b];
}

// Classifies a Python number without looking at its size. When it returns false, *dtype is left
// untouched, and ulab_promote_scalar depends on that for its preset of float.
bool ulab_scalar_dtype(vx_obj_t o, uint8_t *dtype) {
    if (o == vx_const_true || o == vx_const_false) {
        *dtype = ULAB_BOOL;
    } else if (vx_obj_is_small_int(o) || vx_obj_is_type(o, &vx_type_int)) {
        *dtype = ULAB_INT32;
    } else if (vx_obj_is_float(o)) {
        *dtype = ULAB_FLOAT;
    } else {
        return false;
    }
    return true;
}

// numpy's categories for its value-based rule: bool, integer, float.
static int category(uint8_t dtype) {
    uint8_t k = ulab_dtype_info[dtype].kind;
    return k == ULAB_KIND_BOOL ? 0 : k == ULAB_KIND_FLOAT ? 2 : 1;
}

// The int32 case accepts values up to 4294967295, above the signed maximum, because that type also
// stands for wider integers. Its lower bound casts to 64 bits before negating, since negating the
// unsigned literal would leave it positive.
static bool int_fits(int64_t v, uint8_t dtype) {
    switch (dtype) {
        case ULAB_BOOL: return v == 0 || v == 1;
        case ULAB_UINT8: return v >= 0 && v <= 255;
        case ULAB_INT8: return v >= -128 && v <= 127;
        case ULAB_UINT16: return v >= 0 && v <= 65535;
        case ULAB_INT16: return v >= -32768 && v <= 32767;
        case ULAB_INT32: return v >= -(int64_t)0x80000000 && v <= 0xffffffff;
        default: return true;
    }
}

// Whether numpy casts from one type to another safely (no value lost).
static bool can_cast_safe(uint8_t from, uint8_t to) {
    if (from == to || from == ULAB_BOOL || to == ULAB_FLOAT) {
        return true;
    }
    if (to == ULAB_INT32) {
        return from != ULAB_FLOAT;
    }
    // A cast is accepted when promotion adds nothing to the target: uint8 to int16 promotes to
    // int16 and passes, while int8 to uint8 promotes to int16 and fails.
    return ulab_promote(from, to) == to;
}

// Picks the result type for an array combined with a scalar. The value matters only when both are
// integers; otherwise the categories decide.
uint8_t ulab_promote_value(uint8_t array_dtype, uint8_t scalar_dtype, int64_t value, bool by_loops) {
    int ca = category(array_dtype), cs = category(scalar_dtype);
    if (cs < ca) {
        // A scalar of a lower category does not change the array's type: an int8 array with True
        // stays int8, and a float array with 5 stays float.
        return array_dtype;
    }
    // Past this point both are integers. A bool array with an integer scalar leaves here as int32,
    // whatever the value.
    if (cs > ca || cs != 1) {
        return ulab_promote(array_dtype, scalar_dtype);
    }
    if (by_loops) {
        // The first of the integer loops the array converts to safely and
        // the value fits.
        static const uint8_t order[] = {ULAB_INT8, ULAB_UINT8, ULAB_INT16, ULAB_UINT16, ULAB_INT32};
        // For a uint8 array and -1, int8 is refused because the array does not convert safely,
        // uint8 because -1 does not fit, and int16 is taken. The order of the list therefore
        // decides the result.
        for (uint8_t t : order) {
            if (can_cast_safe(array_dtype, t) && int_fits(value, t)) {
                return t;
            }
        }
        return ULAB_FLOAT;
    }
    // The smallest type of the value (unsigned when it is not negative),
    // taken as signed beside a signed array when the value allows.
    uint8_t st;
    bool small;
    if (value >= 0) {
        // An int8 array with 100 starts as uint8, is small enough for int8 and stays int8. With
        // 200 the type remains uint8, and int8 with uint8 promotes to int16.
        st = value < 256 ? ULAB_UINT8 : value < 65536 ? ULAB_UINT16 : value <= 0xffffffffLL ? ULAB_INT32 : ULAB_FLOAT;
        small = value <= (st == ULAB_UINT8 ? 127 : st == ULAB_UINT16 ? 32767 : INT32_MAX);
    } else {
        st = value >= -128 ? ULAB_INT8 : value >= -32768 ? ULAB_INT16 : value >= INT32_MIN ? ULAB_INT32 : ULAB_FLOAT;
        small = false;
    }
    if (small && ulab_dtype_info[array_dtype].kind == ULAB_KIND_INT) {
        st = st == ULAB_UINT8 ? ULAB_INT8 : st == ULAB_UINT16 ? ULAB_INT16 : st;
    }
    return ulab_promote(array_dtype, st);
}

// An object that is not a number keeps the preset float type and is promoted as a float scalar
// would be.
uint8_t ulab_promote_scalar(uint8_t array_dtype, vx_obj_t scalar, bool by_loops) {
    uint8_t sd = ULAB_FLOAT;
    ulab_scalar_dtype(scalar, &sd);
    int64_t v = 0;
    if (sd == ULAB_INT32) {
        // An integer that does not convert is replaced by 2^40, which lies outside the integer
        // ranges tested in ulab_promote_value, so an integer array gives float. The sign is not
        // needed, as either sign would lead there.
        vx_int_t i;
        if (vx_obj_is_small_int(scalar)) {
            v = VX_OBJ_SMALL_INT_VALUE(scalar);
        } else if (vx_obj_is_type(scalar, &vx_type_int) &&
                   mpz_as_int_checked(&VX_OBJ_TO_PTR<vx_obj_int_t>(scalar)->mpz, &i)) {
            v = i;
        } else {
            // Beyond 32 bits: numpy's 64-bit integers, floats here.
            v = (int64_t)1 << 40;
        }
    }
    return ulab_promote_value(array_dtype, sd, v, by_loops);
}

// Relies on the kinds being numbered bool, unsigned, signed, float. Width is ignored: uint16 to
// int8 is allowed, int8 to uint8 is not.
bool ulab_can_cast_same_kind(uint8_t from, uint8_t to) {
    return ulab_dtype_info[from].kind <= ulab_dtype_info[to].kind;
}

// ---- dtype arguments and objects --------------------------------------------------------------

// The type a name or a one-letter code gives, or -1.
static int dtype_from_text(vx_obj_t o) {
    size_t len;
    const char *s = vx_obj_str_get_data(o, &len);
    // A single character that matches no letter still falls through to the lookup by name.
    if (len == 1) {
        for (uint8_t d = 0; d < ULAB_NUM_USER_DTYPES; d++) {
            if (ulab_dtype_info[d].letter == s[0]) {
                return d;
            }
        }
    }
    // The lookup does not intern the text. A string that is not already interned cannot equal one
    // of the type names, so 0 means no match.
    qstr q = qstr_find_strn(s, len);
    if (q == 0) {
        return -1;
    }
    if (q == VX_QSTR_float) {
        return ULAB_FLOAT;
    }
    for (uint8_t d = 0; d < ULAB_NUM_USER_DTYPES; d++) {
        if (ulab_dtype_info[d].name == q) {
            return d;
        }
    }
    return -1;
}

// Returns a valid dtype or raises. None and a null object both select the caller's default.
uint8_t ulab_dtype_arg(vx_obj_t o, uint8_t dflt) {
    if (o == vx_const_none || o == VX_OBJ_NULL) {
        return dflt;
    }
    if (vx_obj_is_type(o, &ulab_type_dtype)) {
        return VX_OBJ_TO_PTR<ulab_dtype_obj_t>(o)->dtype;
    }
    if (o == VX_OBJ_FROM_PTR(&vx_type_float)) {
        return ULAB_FLOAT;
    }
    if (o == VX_OBJ_FROM_PTR(&vx_type_bool)) {
        return ULAB_BOOL;
    }
    if (vx_obj_is_str(o)) {
        int d = dtype_from_text(o);
        if (d < 0) {
            vx_raise_msg_varg(&vx_type_TypeError, VX_ERROR_TEXT("data type '%s' not understood"),
                vx_obj_str_get_str(o));
        }
        return (uint8_t)d;
    }
    if (o == VX_OBJ_FROM_PTR(&vx_type_int)) {
        vx_raise_TypeError(VX_ERROR_TEXT("data type 'int' not understood: the integer types are uint8, int8, uint16 and int16"));
    }
    vx_raise_TypeError(VX_ERROR_TEXT("data type not understood"));
}

const ulab_dtype_obj_t ulab_dtype_objs[ULAB_NUM_USER_DTYPES] = {
    {{&ulab_type_dtype}, ULAB_BOOL},
    {{&ulab_type_dtype}, ULAB_UINT8},
    {{&ulab_type_dtype}, ULAB_INT8},
    {{&ulab_type_dtype}, ULAB_UINT16},
    {{&ulab_type_dtype}, ULAB_INT16},
    {{&ulab_type_dtype}, ULAB_FLOAT},
};

// repr: dtype('uint8'); str: uint8.
static void dtype_print(const vx_print_t *print, vx_obj_t self_in, vx_print_kind_t kind) {
    qstr name = ulab_dtype_info[VX_OBJ_TO_PTR<ulab_dtype_obj_t>(self_in)->dtype].name;
    if (kind == PRINT_STR) {
        vx_printf(print, "%q", name);
    } else {
        vx_printf(print, "dtype('%q')", name);
    }
}

// Equal to another way of naming the same type ('uint8', 'B', float, ...).
static vx_obj_t dtype_binary_op(vx_binary_op_t op, vx_obj_t lhs, vx_obj_t rhs) {
    // A null result tells the runtime that the operation is not supported.
    if (op != VX_BINARY_OP_EQUAL) {
        return VX_OBJ_NULL;
    }
    uint8_t a = VX_OBJ_TO_PTR<ulab_dtype_obj_t>(lhs)->dtype;
    // Other kinds of object are filtered out here because ulab_dtype_arg would raise on them, and
    // a comparison should give False instead. Unknown text is likewise compared as -1, which
    // equals no dtype number.
    if (!vx_obj_is_type(rhs, &ulab_type_dtype) && !vx_obj_is_str(rhs) && rhs != VX_OBJ_FROM_PTR(&vx_type_float) &&
        rhs != VX_OBJ_FROM_PTR(&vx_type_bool)) {
        return vx_const_false;
    }
    if (vx_obj_is_str(rhs)) {
        return vx_obj_new_bool(dtype_from_text(rhs) == a);
    }
    return vx_obj_new_bool(a == ulab_dtype_arg(rhs, ULAB_FLOAT));
}

// The hash is the dtype number, so two dtype objects that compare equal hash alike.
static vx_obj_t dtype_unary_op(vx_unary_op_t op, vx_obj_t self_in) {
    if (op == VX_UNARY_OP_HASH) {
        return VX_OBJ_NEW_SMALL_INT(VX_OBJ_TO_PTR<ulab_dtype_obj_t>(self_in)->dtype);
    }
    return VX_OBJ_NULL;
}

// name, itemsize, char, kind.
static void dtype_attr(vx_obj_t self_in, qstr attr, vx_obj_t *dest) {
    // A non-null dest[0] marks a store or delete, which is left unhandled. An unknown name on a
    // load leaves dest[0] null as well.
    if (dest[0] != VX_OBJ_NULL) {
        return;
    }
    const ulab_dtype_info_t *info = &ulab_dtype_info[VX_OBJ_TO_PTR<ulab_dtype_obj_t>(self_in)->dtype];
    if (attr == VX_QSTR_name) {
        dest[0] = VX_OBJ_NEW_QSTR(info->name);
    } else if (attr == VX_QSTR_itemsize) {
        dest[0] = VX_OBJ_NEW_SMALL_INT(info->size);
    } else if (attr == VX_QSTR_char) {
        char c = info->letter;
        dest[0] = vx_obj_new_str(&c, 1);
    } else if (attr == VX_QSTR_kind) {
        // Indexed by the kind number, so the letters must stay in the order of the kind constants.
        static const char kinds[] = "buif";
        dest[0] = vx_obj_new_str(&kinds[info->kind], 1);
    }
}

// np.uint8(300) is 44, np.float(2) is 2.0; an array-like is converted as
// a whole, like astype.
static vx_obj_t dtype_call(vx_obj_t self_in, size_t n_args, size_t n_kw, const vx_obj_t *args) {
    // The argument count is checked first because args[0] is read below without another test.
    vx_arg_check_num_sig(n_args, n_kw, (1u << 17) | (1u << 1));
    uint8_t dt = VX_OBJ_TO_PTR<ulab_dtype_obj_t>(self_in)->dtype;
    uint8_t sd;
    // Here sd serves only to tell a number from an array-like. The number passes through a 4-byte
    // buffer, large and aligned enough for each element type, so it wraps exactly as an element
    // store would.
    if (ulab_scalar_dtype(args[0], &sd)) {
        uint32_t buf = 0;
        ulab_set_item(dt, reinterpret_cast<byte *>(&buf), args[0]);
        return ulab_get_item(dt, reinterpret_cast<byte *>(&buf));
    }
    ulab_ndarray_t *a = ulab_from_obj(args[0], ULAB_NUM_DTYPES);
    return VX_OBJ_FROM_PTR(ulab_copy(a, dt));
}

VX_DEFINE_CONST_OBJ_TYPE(ulab_type_dtype, VX_QSTR_dtype, TYPE_FLAG_EQ_ANY_TYPE,
    vx_slot_print(dtype_print),
    vx_slot_call(dtype_call),
    vx_slot_unary_op(dtype_unary_op),
    vx_slot_binary_op(dtype_binary_op),
    vx_slot_attr(dtype_attr));
