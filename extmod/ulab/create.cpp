// Making arrays: from Python values (nested sequences, numbers, typed
// buffers), and numpy's constructors: zeros, ones, full, empty and their
// _like forms, arange, linspace, logspace, eye, diag, frombuffer and
// concatenate.
//
// Python integers make float arrays unless a dtype is asked for: numpy
// would give them its 64-bit integer type, and the widest integer type
// here (16 bits) would overflow in ordinary arithmetic.
#include <cmath>
#include <cstring>

#include "extmod/ulab/ndarray.h"
#include "py/argcheck.h"
#include "py/binary.h"
#include "py/objarray.h"
#include "py/objint.h"
#include "py/objseq.h"
#include "py/objstr.h"

// ---- From nested sequences ---------------------------------------------------------------------

// A sequence level: a list, a tuple or a range (or null for a leaf).
struct seq_t {
    // Set for both kinds of sequence; the loops over a level rely on it.
    size_t len;
    // Left unset for a range, so code must test range before it touches items.
    vx_obj_t *items;          // list and tuple
    // Non-null marks a range, whose items are computed on demand and not stored.
    const vx_obj_range_t *range;
};

// Clears range before any test, so a false return still leaves that field defined, while len and
// items stay unset. Arrays, strings and typed buffers give false: the callers handle them apart
// from sequences.
static bool as_seq(vx_obj_t o, seq_t *s) {
    s->range = nullptr;
    if (vx_obj_is_type(o, &vx_type_list) || vx_obj_is_type(o, &vx_type_tuple)) {
        vx_obj_get_array(o, &s->len, &s->items);
        return true;
    }
    if (vx_obj_is_type(o, &vx_type_range)) {
        s->range = VX_OBJ_TO_PTR<const vx_obj_range_t>(o);
        s->len = (size_t)vx_obj_range_len(s->range);
        return true;
    }
    return false;
}

// Does no bounds check, so i must be below len. For range(5, 20, 5), item 2 is 5 + 2 * 5 = 15,
// made as a new integer object.
static vx_obj_t seq_item(const seq_t *s, size_t i) {
    if (s->range) {
        return vx_obj_new_int(s->range->start + (vx_int_t)i * s->range->step);
    }
    return s->items[i];
}

// The state handed through the passes of ulab_from_obj: probe_shape sets ndim and shape,
// check_level verifies them and folds dtype, and fill_level then reads the finished shape.
struct build_t {
    // Just the first ndim entries of shape are meaningful.
    size_t ndim;
    size_t shape[ULAB_MAX_DIMS];
    uint8_t dtype;         // inferred so far; ULAB_NUM_DTYPES before any leaf
};

// depth is the number of leading dimensions already known to agree, and the message prints that
// many entries of the shape. For [[1, 2], [3]] the probe gives (2, 2), the second row fails at
// depth 1, and the detected shape shown has the one dimension 2.
VX_NORETURN static void raise_inhomogeneous(const build_t *b, size_t depth) {
    char buf[48];
    vx_raise_msg_varg(&vx_type_ValueError,
        VX_ERROR_TEXT("setting an array element with a sequence. The requested array has an inhomogeneous shape after "
                      "%d dimensions. The detected shape was %s + inhomogeneous part."),
        (int)depth, ulab_shape_text(buf, depth, b->shape));
}

// The shape, from the first element at every level.
static void probe_shape(build_t *b, vx_obj_t o) {
    b->ndim = 0;
    for (;;) {
        seq_t s;
        // A nested array supplies all its remaining dimensions at once and ends the descent: a
        // list of two arrays of shape (3, 4) gives (2, 3, 4).
        if (ulab_is_ndarray(o)) {
            ulab_ndarray_t *a = VX_OBJ_TO_PTR<ulab_ndarray_t>(o);
            // Checked before the copy, since shape has room for ULAB_MAX_DIMS entries. Both breaks
            // lead to the raise after the loop; the normal ends of the descent return instead.
            if (b->ndim + a->ndim > ULAB_MAX_DIMS) {
                break;
            }
            for (size_t d = 0; d < a->ndim; d++) {
                b->shape[b->ndim++] = a->shape[d];
            }
            return;
        }
        if (!as_seq(o, &s)) {
            return;
        }
        if (b->ndim == ULAB_MAX_DIMS) {
            break;
        }
        b->shape[b->ndim++] = s.len;
        // There is no first element to descend into, so the shape ends here: [] gives (0,) and
        // [[], []] gives (2, 0).
        if (s.len == 0) {
            return;
        }
        o = seq_item(&s, 0);
    }
    vx_raise_msg_varg(&vx_type_ValueError, VX_ERROR_TEXT("maximum supported dimension for an ndarray is %d, found %d"),
        ULAB_MAX_DIMS, ULAB_MAX_DIMS + 1);
}

// ULAB_NUM_DTYPES is a marker and not an element type, so the first leaf replaces it outright and
// ulab_promote sees real types from then on.
static void fold_dtype(build_t *b, uint8_t dt) {
    b->dtype = b->dtype == ULAB_NUM_DTYPES ? dt : ulab_promote(b->dtype, dt);
}

// Checks that o has the probed shape from depth on and folds the types of
// its leaves into the result type.
static void check_level(build_t *b, vx_obj_t o, size_t depth) {
    if (ulab_is_ndarray(o)) {
        ulab_ndarray_t *a = VX_OBJ_TO_PTR<ulab_ndarray_t>(o);
        // The array must fill exactly the dimensions that are left; nothing is broadcast while
        // nesting.
        if (a->ndim != b->ndim - depth) {
            raise_inhomogeneous(b, depth);
        }
        for (size_t d = 0; d < a->ndim; d++) {
            if (a->shape[d] != b->shape[depth + d]) {
                raise_inhomogeneous(b, depth + d);
            }
        }
        fold_dtype(b, a->dtype);
        return;
    }
    seq_t s;
    // Past the last probed dimension a number is expected. In [1, [2, 3]] the probe stops at shape
    // (2,) because the first element is a number, so the inner list arrives here at depth 1 and is
    // refused.
    if (depth == b->ndim) {
        uint8_t dt;
        if (as_seq(o, &s)) {
            raise_inhomogeneous(b, depth);
        }
        if (!ulab_scalar_dtype(o, &dt)) {
            // A string is neither a sequence level nor a number here, and it gets a ValueError
            // where other unsuitable objects get a TypeError.
            if (vx_obj_is_str(o)) {
                vx_raise_msg_varg(&vx_type_ValueError, VX_ERROR_TEXT("could not convert string to float: '%s'"),
                    vx_obj_str_get_str(o));
            }
            vx_raise_msg_varg(&vx_type_TypeError, VX_ERROR_TEXT("can't convert %s to a number"), vx_obj_get_type_str(o));
        }
        fold_dtype(b, dt);
        return;
    }
    // This also catches a number where a sequence is due: [[1, 2], 3] is probed as (2, 2), and the
    // 3 fails at depth 1.
    if (!as_seq(o, &s) || s.len != b->shape[depth]) {
        raise_inhomogeneous(b, depth);
    }
    // All items of a range are integers, so one fold stands for the whole level and no item
    // objects are made.
    if (s.range) {
        fold_dtype(b, ULAB_INT32);
        return;
    }
    for (size_t i = 0; i < s.len; i++) {
        check_level(b, s.items[i], depth + 1);
    }
}

// Writes the elements of o, which has the checked shape from depth on, at
// *p (C order), advancing it.
static void fill_level(const build_t *b, ulab_ndarray_t *dst, vx_obj_t o, size_t depth, byte **p) {
    // The nested array is copied through a temporary view laid over its slot in dst, with
    // ulab_assign handling type and layout. A (2, 3) array going into floats gets strides of 12
    // and 4 bytes, and *p then moves on by 6 * 4 = 24.
    if (ulab_is_ndarray(o)) {
        ulab_ndarray_t *a = VX_OBJ_TO_PTR<ulab_ndarray_t>(o);
        int32_t strides[ULAB_MAX_DIMS];
        ulab_c_strides(a->ndim, a->shape, dst->itemsize, strides);
        ulab_ndarray_t *part = ulab_view(dst, a->ndim, a->shape, strides, *p);
        ulab_assign(part, a);
        *p += a->size * dst->itemsize;
        return;
    }
    if (depth == b->ndim) {
        ulab_set_item(dst->dtype, *p, o);
        *p += dst->itemsize;
        return;
    }
    seq_t s;
    // The result can be ignored because check_level has already accepted o as a sequence at this
    // depth. This pass does not validate the shape again, so it must run after that check.
    as_seq(o, &s);
    if (s.range) {
        for (size_t i = 0; i < s.len; i++) {
            // The value goes through a local 32-bit integer and the conversion table, which avoids
            // an integer object per item. With a count of 1 the strides do not matter, hence the
            // zeros.
            int32_t v = (int32_t)(s.range->start + (vx_int_t)i * s.range->step);
            ulab_conv[ULAB_INT32][dst->dtype](reinterpret_cast<byte *>(&v), 0, *p, 0, 1);
            *p += dst->itemsize;
        }
        return;
    }
    if (depth + 1 == b->ndim && dst->dtype == ULAB_FLOAT) {
        // The common case: a flat list of numbers into floats.
        float *f = reinterpret_cast<float *>(*p);
        for (size_t i = 0; i < s.len; i++) {
            vx_obj_t v = s.items[i];
            // Float objects are read directly; other numbers, such as integers and bools, take the
            // general conversion.
            f[i] = vx_obj_is_float(v) ? vx_obj_float_get(v) : vx_obj_get_float(v);
        }
        *p += s.len * 4;
        return;
    }
    // Depth-first order with one shared cursor is what produces C order: each call leaves *p just
    // past what it wrote, where the next sibling begins.
    for (size_t i = 0; i < s.len; i++) {
        fill_level(b, dst, s.items[i], depth + 1, p);
    }
}

// A typed buffer (array.array, memoryview, bytes, bytearray) as a 1-d array.
static ulab_ndarray_t *from_typed_buffer(vx_obj_t o, uint8_t dtype) {
    // A null return means that o offers no readable buffer or that its typecode has no item size;
    // ulab_from_obj turns that into a TypeError.
    vx_buffer_info_t info;
    if (!vx_get_buffer(o, &info, VX_BUFFER_READ)) {
        return nullptr;
    }
    // A bytearray reports a typecode of its own, so it is mapped to unsigned bytes before the item
    // size and the element type are looked up.
    int tc = info.typecode == BYTEARRAY_TYPECODE ? 'B' : info.typecode;
    size_t isz = vx_binary_array_item_size(tc);
    if (isz == 0) {
        return nullptr;
    }
    // Rounds down, so trailing bytes that do not make a whole item are left out.
    size_t n = info.len / isz;
    uint8_t own = ULAB_NUM_DTYPES;
    // Looks for an element type with the same typecode. This relies on the types from ULAB_UINT8
    // to ULAB_FLOAT having consecutive values; own keeps the marker when none matches.
    for (uint8_t d = ULAB_UINT8; d <= ULAB_FLOAT; d++) {
        if (ulab_dtype_info[d].typecode == tc) {
            own = d;
        }
    }
    // A requested type wins, then the buffer's own type, and float stands in for typecodes that
    // have no matching element type.
    uint8_t target = dtype != ULAB_NUM_DTYPES ? dtype : own != ULAB_NUM_DTYPES ? own : ULAB_FLOAT;
    ulab_ndarray_t *a = ulab_new_1d(target, n);
    if (own != ULAB_NUM_DTYPES) {
        // Read through memcpy: a typed buffer's items need not be aligned.
        byte tmp[4 * ULAB_CHUNK];
        // Works in blocks of at most ULAB_CHUNK items, and the last block may be shorter. tmp has
        // 4 bytes per item, so a matched type must not be wider than that; a wider one would need
        // a larger tmp.
        for (size_t i = 0; i < n; i += ULAB_CHUNK) {
            size_t m = n - i < ULAB_CHUNK ? n - i : ULAB_CHUNK;
            memcpy(tmp, static_cast<byte *>(info.buf) + i * isz, m * isz);
            ulab_conv[own][a->dtype](tmp, (int32_t)isz, a->data + i * a->itemsize, a->itemsize, m);
        }
    } else {
        // Without a matching type there is no row in the conversion table, so every item is read
        // as a Python object and stored through ulab_set_item.
        for (size_t i = 0; i < n; i++) {
            ulab_set_item(a->dtype, a->data + i * a->itemsize, vx_binary_get_val_array(tc, info.buf, i));
        }
    }
    return a;
}

// Gives a 0-d array. An existing 0-d array is returned as it is, with dtype ignored, so the result
// may be the caller's own object and may have another type than the one asked for.
ulab_ndarray_t *ulab_from_scalar(vx_obj_t o, uint8_t dtype) {
    uint8_t sd;
    if (!ulab_scalar_dtype(o, &sd)) {
        if (ulab_is_ndarray(o) && VX_OBJ_TO_PTR<ulab_ndarray_t>(o)->ndim == 0) {
            return VX_OBJ_TO_PTR<ulab_ndarray_t>(o);
        }
        vx_raise_msg_varg(&vx_type_TypeError, VX_ERROR_TEXT("can't convert %s to a number"), vx_obj_get_type_str(o));
    }
    ulab_ndarray_t *a = ulab_new(dtype == ULAB_NUM_DTYPES ? sd : dtype, 0, nullptr);
    ulab_set_item(a->dtype, a->data, o);
    return a;
}

// An array argument is returned unchanged, even when dtype asks for another type: a caller that
// needs a certain type or a private copy must see to it, as numpy_asarray and numpy_array do.
// Numbers become 0-d arrays, and typed buffers are tried once o is known not to be a list, tuple
// or range.
ulab_ndarray_t *ulab_from_obj(vx_obj_t o, uint8_t dtype) {
    if (ulab_is_ndarray(o)) {
        return VX_OBJ_TO_PTR<ulab_ndarray_t>(o);
    }
    uint8_t sd;
    if (ulab_scalar_dtype(o, &sd)) {
        return ulab_from_scalar(o, dtype);
    }
    seq_t s;
    if (!as_seq(o, &s)) {
        ulab_ndarray_t *a = from_typed_buffer(o, dtype);
        if (a == nullptr) {
            vx_raise_msg_varg(&vx_type_TypeError, VX_ERROR_TEXT("can't convert %s to ndarray"), vx_obj_get_type_str(o));
        }
        return a;
    }
    build_t b;
    b.dtype = ULAB_NUM_DTYPES;
    // The order is fixed: check_level compares against the probed shape, and the fill trusts both.
    // All shape and type errors are raised before the array is allocated.
    probe_shape(&b, o);
    check_level(&b, o, 0);
    // With no leaves at all, as in [] or [[], []], nothing was folded and the type falls back to
    // float.
    uint8_t dt = dtype != ULAB_NUM_DTYPES ? dtype : b.dtype == ULAB_NUM_DTYPES ? ULAB_FLOAT : b.dtype;
    ulab_ndarray_t *a = ulab_new(dt, b.ndim, b.shape);
    byte *p = a->data;
    // With no elements there is nothing to write, and the cursor has no slot to point at.
    if (a->size != 0) {
        fill_level(&b, a, o, 0, &p);
    }
    return a;
}

// array(object, dtype=None): always a new array.
static vx_obj_t numpy_array(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args) {
    enum { ARG_object, ARG_dtype, ARG_copy };
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_object, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_dtype, VX_ARG_OBJ, {.u_rom_obj = vx_const_none}},
        {VX_QSTR_copy, VX_ARG_BOOL | VX_ARG_KW_ONLY, {.u_bool = true}},
    };
    vx_arg_val_t args[VX_ARRAY_SIZE(allowed_args)];
    vx_arg_parse_all(n_args, pos_args, kw_args, VX_ARRAY_SIZE(allowed_args), allowed_args, args);
    uint8_t dt = ulab_dtype_arg(args[ARG_dtype].u_obj, ULAB_NUM_DTYPES);
    vx_obj_t o = args[ARG_object].u_obj;
    // Arrays are dealt with here because ulab_from_obj would hand back the same object, and the
    // caller would then share storage with its source. With copy=False the argument itself is
    // returned, provided that no other type is asked for.
    if (ulab_is_ndarray(o)) {
        ulab_ndarray_t *a = VX_OBJ_TO_PTR<ulab_ndarray_t>(o);
        if (!args[ARG_copy].u_bool && (dt == ULAB_NUM_DTYPES || dt == a->dtype)) {
            return o;
        }
        return VX_OBJ_FROM_PTR(ulab_copy(a, dt == ULAB_NUM_DTYPES ? a->dtype : dt));
    }
    return VX_OBJ_FROM_PTR(ulab_from_obj(o, dt));
}
VX_DEFINE_CONST_FUN_OBJ_KW(ulab_array_obj, 0, numpy_array);

// asarray(a, dtype=None): an array passes through when its type fits.
static vx_obj_t numpy_asarray(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args) {
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_a, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_dtype, VX_ARG_OBJ, {.u_rom_obj = vx_const_none}},
    };
    vx_arg_val_t args[2];
    vx_arg_parse_all(n_args, pos_args, kw_args, 2, allowed_args, args);
    uint8_t dt = ulab_dtype_arg(args[1].u_obj, ULAB_NUM_DTYPES);
    ulab_ndarray_t *a = ulab_from_obj(args[0].u_obj, dt);
    // Needed for array arguments, which ulab_from_obj passes through without looking at dt.
    if (dt != ULAB_NUM_DTYPES && a->dtype != dt) {
        a = ulab_copy(a, dt);
    }
    return VX_OBJ_FROM_PTR(a);
}
VX_DEFINE_CONST_FUN_OBJ_KW(ulab_asarray_obj, 0, numpy_asarray);

// ---- Filled arrays ----------------------------------------------------------------------------------

// A new array of the shape argument, every element the value (zeros when
// value is null: the storage starts zeroed).
static ulab_ndarray_t *filled(vx_obj_t shape_in, uint8_t dtype, vx_obj_t value) {
    size_t shape[ULAB_MAX_DIMS];
    size_t nd = ulab_shape_arg(shape_in, shape);
    ulab_ndarray_t *a = ulab_new(dtype, nd, shape);
    // The size test matters for shapes such as (3, 0): there is no first element to write to.
    if (value != VX_OBJ_NULL && a->size) {
        // The value is converted once, into element 0, and its bytes are then repeated. Any range
        // or type error from the conversion therefore comes before the other elements are touched.
        ulab_set_item(a->dtype, a->data, value);
        for (size_t i = 1; i < a->size; i++) {
            memcpy(a->data + i * a->itemsize, a->data, a->itemsize);
        }
    }
    return a;
}

// Shared by zeros and ones, which read the results by position: index 0 is the shape and index 1
// the type.
static const vx_arg_t shape_dtype_args[] = {
    {VX_QSTR_shape, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
    {VX_QSTR_dtype, VX_ARG_OBJ, {.u_rom_obj = vx_const_none}},
};

static vx_obj_t numpy_zeros(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args) {
    vx_arg_val_t args[2];
    vx_arg_parse_all(n_args, pos_args, kw_args, 2, shape_dtype_args, args);
    return VX_OBJ_FROM_PTR(filled(args[0].u_obj, ulab_dtype_arg(args[1].u_obj, ULAB_FLOAT), VX_OBJ_NULL));
}
VX_DEFINE_CONST_FUN_OBJ_KW(ulab_zeros_obj, 0, numpy_zeros);

static vx_obj_t numpy_ones(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args) {
    vx_arg_val_t args[2];
    vx_arg_parse_all(n_args, pos_args, kw_args, 2, shape_dtype_args, args);
    return VX_OBJ_FROM_PTR(filled(args[0].u_obj, ulab_dtype_arg(args[1].u_obj, ULAB_FLOAT), VX_OBJ_NEW_SMALL_INT(1)));
}
VX_DEFINE_CONST_FUN_OBJ_KW(ulab_ones_obj, 0, numpy_ones);

static vx_obj_t numpy_full(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args) {
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_shape, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_fill_value, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_dtype, VX_ARG_OBJ, {.u_rom_obj = vx_const_none}},
    };
    vx_arg_val_t args[3];
    vx_arg_parse_all(n_args, pos_args, kw_args, 3, allowed_args, args);
    uint8_t sd;
    // Besides refusing non-numbers, this finds the type of the fill value, which becomes the
    // default when no dtype is given.
    if (!ulab_scalar_dtype(args[1].u_obj, &sd)) {
        vx_raise_TypeError(VX_ERROR_TEXT("fill_value must be a number"));
    }
    return VX_OBJ_FROM_PTR(filled(args[0].u_obj, ulab_dtype_arg(args[2].u_obj, sd), args[1].u_obj));
}
VX_DEFINE_CONST_FUN_OBJ_KW(ulab_full_obj, 0, numpy_full);

// zeros_like, ones_like, empty_like (a, dtype=None) and full_like(a,
// fill_value, dtype=None): the shape of a, its element type unless dtype is
// given.
static vx_obj_t like(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args, bool full, vx_obj_t value) {
    // Two argument tables are needed because fill_value sits between a and dtype. With full set,
    // dtype moves from index 1 to index 2, and the value parameter is replaced by the parsed
    // argument.
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_a, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_dtype, VX_ARG_OBJ, {.u_rom_obj = vx_const_none}},
    };
    static const vx_arg_t full_args[] = {
        {VX_QSTR_a, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_fill_value, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_dtype, VX_ARG_OBJ, {.u_rom_obj = vx_const_none}},
    };
    vx_arg_val_t args[3];
    vx_arg_parse_all(n_args, pos_args, kw_args, full ? 3 : 2, full ? full_args : allowed_args, args);
    if (full) {
        uint8_t sd;
        value = args[1].u_obj;
        if (!ulab_scalar_dtype(value, &sd)) {
            vx_raise_TypeError(VX_ERROR_TEXT("fill_value must be a number"));
        }
    }
    // A nested sequence is converted in full here, although just its shape and type are used
    // afterwards.
    ulab_ndarray_t *a = ulab_from_obj(args[0].u_obj, ULAB_NUM_DTYPES);
    uint8_t dt = ulab_dtype_arg(args[full ? 2 : 1].u_obj, a->dtype);
    ulab_ndarray_t *r = ulab_new(dt, a->ndim, a->shape);
    // A null value leaves the zeroed storage of the new array as it is, which is how zeros_like
    // gets its result.
    if (value != VX_OBJ_NULL && r->size) {
        ulab_set_item(r->dtype, r->data, value);
        for (size_t i = 1; i < r->size; i++) {
            memcpy(r->data + i * r->itemsize, r->data, r->itemsize);
        }
    }
    return VX_OBJ_FROM_PTR(r);
}

static vx_obj_t numpy_zeros_like(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args) {
    return like(n_args, pos_args, kw_args, false, VX_OBJ_NULL);
}
VX_DEFINE_CONST_FUN_OBJ_KW(ulab_zeros_like_obj, 0, numpy_zeros_like);

static vx_obj_t numpy_ones_like(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args) {
    return like(n_args, pos_args, kw_args, false, VX_OBJ_NEW_SMALL_INT(1));
}
VX_DEFINE_CONST_FUN_OBJ_KW(ulab_ones_like_obj, 0, numpy_ones_like);

static vx_obj_t numpy_full_like(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args) {
    // The null is a placeholder: like overwrites it with the parsed fill_value.
    return like(n_args, pos_args, kw_args, true, VX_OBJ_NULL);
}
VX_DEFINE_CONST_FUN_OBJ_KW(ulab_full_like_obj, 0, numpy_full_like);

// ---- Ranges -----------------------------------------------------------------------------------------

// arange([start,] stop[, step], dtype=None): start + i * step for the
// ceil((stop - start) / step) values of i.
static vx_obj_t numpy_arange(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args) {
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_start, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_stop, VX_ARG_OBJ, {.u_rom_obj = vx_const_none}},
        {VX_QSTR_step, VX_ARG_OBJ, {.u_rom_obj = vx_const_none}},
        {VX_QSTR_dtype, VX_ARG_OBJ, {.u_rom_obj = vx_const_none}},
    };
    vx_arg_val_t args[4];
    vx_arg_parse_all(n_args, pos_args, kw_args, 4, allowed_args, args);
    vx_obj_t start_in = args[0].u_obj, stop_in = args[1].u_obj, step_in = args[2].u_obj;
    // A single argument is the stop, although it is parsed as start: arange(5) becomes start 0,
    // stop 5.
    if (stop_in == vx_const_none) {
        stop_in = start_in;
        start_in = VX_OBJ_NEW_SMALL_INT(0);
    }
    if (step_in == vx_const_none) {
        step_in = VX_OBJ_NEW_SMALL_INT(1);
    }
    uint8_t dt = ulab_dtype_arg(args[3].u_obj, ULAB_FLOAT);
    // Small integers take a path of their own so that the count and the values are worked out
    // exactly; a float cannot hold every integer above 2^24.
    bool ints = vx_obj_is_small_int(start_in) && vx_obj_is_small_int(stop_in) && vx_obj_is_small_int(step_in);
    size_t n;
    if (ints) {
        vx_int_t start = VX_OBJ_SMALL_INT_VALUE(start_in), stop = VX_OBJ_SMALL_INT_VALUE(stop_in);
        vx_int_t step = VX_OBJ_SMALL_INT_VALUE(step_in);
        if (step == 0) {
            vx_raise_msg(&vx_type_ZeroDivisionError, VX_ERROR_TEXT("division by zero"));
        }
        // Widened to 64 bits first, so that the difference of two distant 32-bit values cannot
        // overflow.
        int64_t span = (int64_t)stop - start;
        // Rounds the quotient up with integer division, which truncates toward zero. arange(0, 10,
        // 3) gives (10 + 2) / 3 = 4 values, 0 to 9; arange(10, 0, -3) gives (-10 - 3 + 1) / -3 = 4
        // values, 10 to 1. A step that leads away from stop gives zero or less, and so an empty
        // array.
        int64_t cnt = step > 0 ? (span + step - 1) / step : (span + step + 1) / step;
        n = cnt > 0 ? (size_t)cnt : 0;
        ulab_ndarray_t *a = ulab_new_1d(dt, n);
        for (size_t i = 0; i < n; i++) {
            int32_t v = (int32_t)(start + (int64_t)i * step);
            ulab_conv[ULAB_INT32][a->dtype](reinterpret_cast<byte *>(&v), 0, a->data + i * a->itemsize, 0, 1);
        }
        return VX_OBJ_FROM_PTR(a);
    }
    float start = vx_obj_get_float(start_in), stop = vx_obj_get_float(stop_in), step = vx_obj_get_float(step_in);
    if (step == 0) {
        vx_raise_msg(&vx_type_ZeroDivisionError, VX_ERROR_TEXT("division by zero"));
    }
    double cnt = ((double)stop - (double)start) / (double)step;
    // cnt == cnt is false for NaN alone. Catching NaN, infinity and huge counts here is necessary
    // because converting them to size_t below would be undefined or ask for an absurd size.
    if (!(cnt == cnt) || cnt > 1e9) {
        vx_raise_ValueError(VX_ERROR_TEXT("arange: the range does not fit in memory"));
    }
    // A ceiling: the whole part, plus one if anything was cut off. For 0 to 1 by 0.3 the quotient
    // is about 3.33, giving 3 + 1 = 4 values; by 0.25 it is exactly 4 and nothing is added.
    n = cnt <= 0 ? 0 : (size_t)cnt + ((double)(size_t)cnt < cnt ? 1 : 0);
    ulab_ndarray_t *a = ulab_new_1d(dt, n);
    for (size_t i = 0; i < n; i++) {
        // Computed from i each time and not by repeated addition, so rounding errors do not build
        // up along the array.
        ulab_set_float(a->dtype, a->data + i * a->itemsize, start + (float)i * step);
    }
    return VX_OBJ_FROM_PTR(a);
}
VX_DEFINE_CONST_FUN_OBJ_KW(ulab_arange_obj, 0, numpy_arange);

// The values of linspace in floats: start + i * step, the last one exactly
// stop with the end point.
static ulab_ndarray_t *linspace_floats(float start, float stop, vx_int_t num, bool endpoint, float *step_out) {
    if (num < 0) {
        vx_raise_msg_varg(&vx_type_ValueError, VX_ERROR_TEXT("Number of samples, %d, must be non-negative."), (int)num);
    }
    ulab_ndarray_t *a = ulab_new_1d(ULAB_FLOAT, (size_t)num);
    float *f = reinterpret_cast<float *>(a->data);
    // With the end point, num samples have num - 1 gaps between them: 0 to 1 in 5 samples steps by
    // 0.25 with it and by 0.2 without it.
    vx_int_t div = endpoint ? num - 1 : num;
    // div is zero or less for no samples, or for a single sample with the end point. There is no
    // step to report then, so the caller gets NaN, while the loop uses 0 in its place; multiplying
    // by NaN would spoil the one sample, which must be start.
    float step = div > 0 ? (stop - start) / (float)div : NAN;
    for (vx_int_t i = 0; i < num; i++) {
        f[i] = start + (float)i * (div > 0 ? step : 0);
    }
    // Rounding in start + i * step may miss stop slightly, so the last sample is set directly. A
    // lone sample stays at start.
    if (endpoint && num > 1) {
        f[num - 1] = stop;
    }
    *step_out = step;
    return a;
}

static vx_obj_t numpy_linspace(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args) {
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_start, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_stop, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_num, VX_ARG_INT, {.u_int = 50}},
        {VX_QSTR_endpoint, VX_ARG_BOOL, {.u_bool = true}},
        {VX_QSTR_retstep, VX_ARG_BOOL, {.u_bool = false}},
        {VX_QSTR_dtype, VX_ARG_OBJ, {.u_rom_obj = vx_const_none}},
    };
    vx_arg_val_t args[6];
    vx_arg_parse_all(n_args, pos_args, kw_args, 6, allowed_args, args);
    float step;
    ulab_ndarray_t *a = linspace_floats(vx_obj_get_float(args[0].u_obj), vx_obj_get_float(args[1].u_obj),
        args[2].u_int, args[3].u_bool, &step);
    uint8_t dt = ulab_dtype_arg(args[5].u_obj, ULAB_FLOAT);
    // Samples are always computed as floats and converted at the end, so the step returned with
    // retstep is the unconverted one: 0 to 5 in 3 samples reports 2.5 even for an integer type.
    if (dt != ULAB_FLOAT) {
        a = ulab_copy(a, dt);
    }
    if (args[4].u_bool) {
        vx_obj_t items[2] = {VX_OBJ_FROM_PTR(a), vx_obj_new_float(step)};
        return vx_obj_new_tuple(2, items);
    }
    return VX_OBJ_FROM_PTR(a);
}
VX_DEFINE_CONST_FUN_OBJ_KW(ulab_linspace_obj, 0, numpy_linspace);

static vx_obj_t numpy_logspace(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args) {
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_start, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_stop, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_num, VX_ARG_INT, {.u_int = 50}},
        {VX_QSTR_endpoint, VX_ARG_BOOL, {.u_bool = true}},
        {VX_QSTR_base, VX_ARG_OBJ, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_dtype, VX_ARG_OBJ, {.u_rom_obj = vx_const_none}},
    };
    vx_arg_val_t args[6];
    vx_arg_parse_all(n_args, pos_args, kw_args, 6, allowed_args, args);
    float step;
    ulab_ndarray_t *a = linspace_floats(vx_obj_get_float(args[0].u_obj), vx_obj_get_float(args[1].u_obj),
        args[2].u_int, args[3].u_bool, &step);
    // The null default stands for an omitted base and means 10.
    float base = args[4].u_obj == VX_OBJ_NULL ? 10.0f : vx_obj_get_float(args[4].u_obj);
    float *f = reinterpret_cast<float *>(a->data);
    for (size_t i = 0; i < a->size; i++) {
        // The evenly spaced exponents are replaced in place by their powers: logspace(0, 2, 3)
        // goes from 0, 1, 2 to 1, 10, 100.
        f[i] = powf(base, f[i]);
    }
    uint8_t dt = ulab_dtype_arg(args[5].u_obj, ULAB_FLOAT);
    return VX_OBJ_FROM_PTR(dt == ULAB_FLOAT ? a : ulab_copy(a, dt));
}
VX_DEFINE_CONST_FUN_OBJ_KW(ulab_logspace_obj, 0, numpy_logspace);

// ---- Matrices ----------------------------------------------------------------------------------------

// eye(N, M=None, k=0, dtype=float).
static vx_obj_t numpy_eye(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args) {
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_N, VX_ARG_INT | VX_ARG_REQUIRED, {.u_int = 0}},
        {VX_QSTR_M, VX_ARG_OBJ, {.u_rom_obj = vx_const_none}},
        {VX_QSTR_k, VX_ARG_INT, {.u_int = 0}},
        {VX_QSTR_dtype, VX_ARG_OBJ, {.u_rom_obj = vx_const_none}},
    };
    vx_arg_val_t args[4];
    vx_arg_parse_all(n_args, pos_args, kw_args, 4, allowed_args, args);
    vx_int_t n = args[0].u_int;
    // Without M the matrix is square.
    vx_int_t m = args[1].u_obj == vx_const_none ? n : vx_obj_get_int(args[1].u_obj);
    if (n < 0 || m < 0) {
        vx_raise_ValueError(VX_ERROR_TEXT("negative dimensions are not allowed"));
    }
    size_t shape[2] = {(size_t)n, (size_t)m};
    ulab_ndarray_t *a = ulab_new(ulab_dtype_arg(args[3].u_obj, ULAB_FLOAT), 2, shape);
    vx_int_t k = args[2].u_int;
    for (vx_int_t i = 0; i < n; i++) {
        vx_int_t j = i + k;
        // Each row holds at most one 1, and none where the diagonal has left the matrix. eye(3,
        // k=1) sets items 0 * 3 + 1 = 1 and 1 * 3 + 2 = 5, and row 2 is skipped because j would be
        // 3. The other elements stay zero from allocation.
        if (j >= 0 && j < m) {
            ulab_set_item(a->dtype, a->data + (i * m + j) * a->itemsize, VX_OBJ_NEW_SMALL_INT(1));
        }
    }
    return VX_OBJ_FROM_PTR(a);
}
VX_DEFINE_CONST_FUN_OBJ_KW(ulab_eye_obj, 0, numpy_eye);

// diag(v, k=0): a 1-d v makes a square matrix with v on diagonal k; a 2-d
// v gives (a copy of) its diagonal k.
static vx_obj_t numpy_diag(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args) {
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_v, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_k, VX_ARG_INT, {.u_int = 0}},
    };
    vx_arg_val_t args[2];
    vx_arg_parse_all(n_args, pos_args, kw_args, 2, allowed_args, args);
    ulab_ndarray_t *v = ulab_from_obj(args[0].u_obj, ULAB_NUM_DTYPES);
    vx_int_t k = args[1].u_int;
    // How far the diagonal lies from the main one; the sign of k says whether that is to the right
    // or downward.
    size_t ak = (size_t)(k < 0 ? -k : k);
    if (v->ndim == 1) {
        // The side grows by the distance so that all of v fits. diag([1, 2], 1) is 3 by 3: a step
        // of n + 1 = 4 items moves one row down and one column right, so starting at item 1 it
        // writes items 1 and 5. With k = -1 it starts at item 3, the head of row 1.
        size_t n = v->size + ak;
        size_t shape[2] = {n, n};
        ulab_ndarray_t *a = ulab_new(v->dtype, 2, shape);
        int32_t step = (int32_t)(n + 1) * a->itemsize;
        byte *start = a->data + (k >= 0 ? ak : ak * n) * a->itemsize;
        ulab_conv[v->dtype][a->dtype](ulab_data(v), v->strides[0], start, step, v->size);
        return VX_OBJ_FROM_PTR(a);
    }
    if (v->ndim != 2) {
        vx_raise_ValueError(VX_ERROR_TEXT("Input must be 1- or 2-d."));
    }
    // The diagonal's first element: on the top row for k >= 0, otherwise in the left column.
    size_t r0 = k >= 0 ? 0 : ak, c0 = k >= 0 ? ak : 0;
    size_t len = 0;
    // A k beyond the matrix leaves len at 0 and gives an empty array. Otherwise the diagonal ends
    // at the nearer edge: in a 3 by 4 matrix with k = 2 there are 3 rows and 2 columns left, so
    // len is 2. The test also keeps the unsigned subtractions from wrapping.
    if (r0 < v->shape[0] && c0 < v->shape[1]) {
        size_t rr = v->shape[0] - r0, cc = v->shape[1] - c0;
        len = rr < cc ? rr : cc;
    }
    ulab_ndarray_t *a = ulab_new_1d(v->dtype, len);
    if (len) {
        // The casts keep the products signed, as strides are signed. Adding the two strides below
        // moves one row and one column at a time, so this works for any strided layout of v.
        byte *p = ulab_data(v) + (int32_t)r0 * v->strides[0] + (int32_t)c0 * v->strides[1];
        ulab_conv[v->dtype][a->dtype](p, v->strides[0] + v->strides[1], a->data, a->itemsize, len);
    }
    return VX_OBJ_FROM_PTR(a);
}
VX_DEFINE_CONST_FUN_OBJ_KW(ulab_diag_obj, 0, numpy_diag);

// ---- frombuffer ------------------------------------------------------------------------------------------

// frombuffer(buffer, dtype=float, count=-1, offset=0): an array on the
// buffer's own memory (read-only when the buffer is). A read-only buffer
// whose data is not aligned for the type is copied, which nobody can tell
// from sharing; a writable one is refused.
static vx_obj_t numpy_frombuffer(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args) {
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_buffer, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_dtype, VX_ARG_OBJ, {.u_rom_obj = vx_const_none}},
        {VX_QSTR_count, VX_ARG_INT, {.u_int = -1}},
        {VX_QSTR_offset, VX_ARG_INT, {.u_int = 0}},
    };
    vx_arg_val_t args[4];
    vx_arg_parse_all(n_args, pos_args, kw_args, 4, allowed_args, args);
    vx_obj_t src = args[0].u_obj;
    uint8_t dt = ulab_dtype_arg(args[1].u_obj, ULAB_FLOAT);
    if (dt == ULAB_INT32) {
        vx_raise_TypeError(VX_ERROR_TEXT("data type not understood"));
    }
    vx_buffer_info_t info;
    // Write access is tried first, and the outcome decides whether the array is read-only. An
    // object that gives no read access either raises in the second call.
    bool writable = vx_get_buffer(src, &info, VX_BUFFER_RW);
    if (!writable) {
        vx_get_buffer_raise(src, &info, VX_BUFFER_READ);
    }
    size_t isz = ulab_dtype_info[dt].size;
    vx_int_t offset = args[3].u_int;
    // The offset is in bytes. One equal to the length is allowed and leaves no data to use.
    if (offset < 0 || (size_t)offset > info.len) {
        vx_raise_msg_varg(&vx_type_ValueError,
            VX_ERROR_TEXT("offset must be non-negative and no greater than buffer length (%d)"), (int)info.len);
    }
    size_t avail = info.len - (size_t)offset;
    size_t n;
    vx_int_t count = args[2].u_int;
    // Any negative count means everything after the offset, which must then divide evenly: 10
    // bytes of floats fail at offset 0 but leave 8 bytes, or 2 elements, at offset 2.
    if (count < 0) {
        if (avail % isz != 0) {
            vx_raise_ValueError(VX_ERROR_TEXT("buffer size must be a multiple of element size"));
        }
        n = avail / isz;
    } else {
        // Compares against a quotient because count * isz could overflow. Leftover bytes are
        // accepted when a count is given.
        if ((size_t)count > avail / isz) {
            vx_raise_ValueError(VX_ERROR_TEXT("buffer is smaller than requested size"));
        }
        n = (size_t)count;
    }
    byte *data = static_cast<byte *>(info.buf) + offset;
    // Tests the final address and not the offset, since the buffer itself may start at any
    // address.
    if ((uintptr_t)data % isz != 0) {
        if (writable) {
            vx_raise_msg_varg(&vx_type_ValueError, VX_ERROR_TEXT("buffer data at offset %d is not aligned for %q"),
                (int)offset, ulab_dtype_info[dt].name);
        }
        ulab_ndarray_t *a = ulab_new_1d(dt, n);
        memcpy(a->data, data, n * isz);
        // Marked read-only to match the source, so the copy refuses writes just as a shared array
        // would.
        a->flags = ULAB_FLAG_READONLY;
        return VX_OBJ_FROM_PTR(a);
    }
    // Filled in by hand because the elements live in the caller's buffer and no storage is to be
    // allocated. owner ties the array to the source object, and offset records where in it the
    // data begins.
    ulab_ndarray_t *a = vx_obj_malloc(ulab_ndarray_t, &ulab_type_ndarray);
    a->dtype = dt;
    a->ndim = 1;
    a->itemsize = (uint8_t)isz;
    a->size = n;
    a->shape[0] = n;
    a->strides[0] = (int32_t)isz;
    a->data = data;
    a->owner = src;
    a->offset = (size_t)offset;
    // A str or bytes object is immutable, whereas something like a bytearray can be resized and
    // its storage can move; sources other than str and bytes are therefore flagged as movable.
    a->flags = (writable ? 0 : ULAB_FLAG_READONLY) | (vx_obj_is_str_or_bytes(src) ? 0 : ULAB_FLAG_MOVABLE);
    return VX_OBJ_FROM_PTR(a);
}
VX_DEFINE_CONST_FUN_OBJ_KW(ulab_frombuffer_obj, 0, numpy_frombuffer);

// ---- concatenate ------------------------------------------------------------------------------------------

// concatenate(arrays, axis=0); axis=None joins the flattened arrays.
static vx_obj_t numpy_concatenate(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args) {
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_arrays, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_axis, VX_ARG_OBJ, {.u_rom_obj = VX_OBJ_NEW_SMALL_INT(0)}},
    };
    vx_arg_val_t args[2];
    vx_arg_parse_all(n_args, pos_args, kw_args, 2, allowed_args, args);
    size_t n;
    vx_obj_t *items;
    vx_obj_get_array(args[0].u_obj, &n, &items);
    if (n == 0) {
        vx_raise_ValueError(VX_ERROR_TEXT("need at least one array to concatenate"));
    }
    ulab_ndarray_t **arrs = m_new(ulab_ndarray_t *, n);
    bool flat = args[1].u_obj == vx_const_none;
    uint8_t dt = ULAB_NUM_DTYPES;
    for (size_t i = 0; i < n; i++) {
        // Items need not be arrays: numbers and nested lists are converted here, and existing
        // arrays are used as they are.
        arrs[i] = ulab_from_obj(items[i], ULAB_NUM_DTYPES);
        // With axis=None every input becomes 1-d, so inputs of different shapes can be joined, and
        // a plain number counts as one element.
        if (flat) {
            size_t len = arrs[i]->size;
            arrs[i] = ulab_reshape(arrs[i], 1, &len);
        }
        dt = dt == ULAB_NUM_DTYPES ? arrs[i]->dtype : ulab_promote(dt, arrs[i]->dtype);
    }
    const ulab_ndarray_t *first = arrs[0];
    // Looking at the first input is enough, because the loop below requires the others to have the
    // same number of dimensions. It comes after flattening, which turns 0-d inputs into 1-d ones.
    if (first->ndim == 0) {
        vx_raise_ValueError(VX_ERROR_TEXT("zero-dimensional arrays cannot be concatenated"));
    }
    size_t axis = flat ? 0 : ulab_axis_arg(args[1].u_obj, first->ndim);
    size_t shape[ULAB_MAX_DIMS];
    for (size_t d = 0; d < first->ndim; d++) {
        shape[d] = first->shape[d];
    }
    // Starts at zero and sums the lengths along the axis, the first input's included, while the
    // other dimensions must equal the first's: (2, 3) and (4, 3) on axis 0 give (6, 3).
    shape[axis] = 0;
    for (size_t i = 0; i < n; i++) {
        const ulab_ndarray_t *a = arrs[i];
        if (a->ndim != first->ndim) {
            vx_raise_msg_varg(&vx_type_ValueError,
                VX_ERROR_TEXT("all the input arrays must have same number of dimensions, but the array at index 0 has "
                              "%d dimension(s) and the array at index %d has %d dimension(s)"),
                (int)first->ndim, (int)i, (int)a->ndim);
        }
        for (size_t d = 0; d < a->ndim; d++) {
            if (d != axis && a->shape[d] != first->shape[d]) {
                vx_raise_msg_varg(&vx_type_ValueError,
                    VX_ERROR_TEXT("all the input array dimensions except for the concatenation axis must match "
                                  "exactly, but along dimension %d, the array at index 0 has size %d and the array at "
                                  "index %d has size %d"),
                    (int)d, (int)first->shape[d], (int)i, (int)a->shape[d]);
            }
        }
        shape[axis] += a->shape[axis];
    }
    ulab_ndarray_t *r = ulab_new(dt, first->ndim, shape);
    // The position along the axis where the next input goes, counted in elements and not in bytes.
    size_t at = 0;
    for (size_t i = 0; i < n; i++) {
        size_t part_shape[ULAB_MAX_DIMS];
        for (size_t d = 0; d < r->ndim; d++) {
            part_shape[d] = r->shape[d];
        }
        part_shape[axis] = arrs[i]->shape[axis];
        // The view has the shape of one input but the strides of the result, so the assignment
        // lands in the right columns and rows. Joining (2, 3) and (2, 1) floats on axis 1 gives
        // strides of 16 and 4, and the second part starts at 3 * 4 = 12 bytes.
        ulab_ndarray_t *part = ulab_view(r, r->ndim, part_shape, r->strides, r->data + (int32_t)at * r->strides[axis]);
        ulab_assign(part, arrs[i]);
        at += arrs[i]->shape[axis];
    }
    // Releases the table of pointers, not the arrays, some of which may be the caller's own.
    m_free(arrs);
    return VX_OBJ_FROM_PTR(r);
}
VX_DEFINE_CONST_FUN_OBJ_KW(ulab_concatenate_obj, 0, numpy_concatenate);
