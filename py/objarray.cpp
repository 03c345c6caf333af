// The array object: array.array (typed elements), bytearray (bytes, with the
// byte string methods) and memoryview (a typed window on another object's
// buffer). One record layout and one set of operations serves all three;
// the typecode says how wide an element is and how it converts.
//
// Array storage holds no object words, so the collector does not scan it,
// and it is never null (an empty array still owns a block), so raw copies
// never meet a null pointer. Storage moves when it grows: a memoryview over
// an array therefore looks the storage up in the array at every access
// instead of keeping a pointer that would dangle.
#include <cstring>

#include "py/objarray.h"
#include "py/argcheck.h"
#include "py/binary.h"
#include "py/objseq.h"
#include "py/objstr.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "py/vxprint.h"

// The largest value the 24-bit free field holds.
#define ARRAY_FREE_MAX ((size_t)0xffffff)

VX_ALWAYS_INLINE static int array_tc(const vx_obj_array_t *o) {
    return (int)(o->typecode & 0x7f);
}

VX_ALWAYS_INLINE static size_t array_isz(const vx_obj_array_t *o) {
    return vx_binary_array_item_size(array_tc(o));
}

VX_ALWAYS_INLINE static bool is_memoryview(const vx_obj_array_t *o) {
    return o->base.type == &vx_type_memoryview;
}

// ---- Storage -----------------------------------------------------------------------------

// Unscanned storage of n bytes; at least one byte, so never null.
static void *storage_alloc(size_t nbytes) {
    return m_malloc_without_collect(nbytes != 0 ? nbytes : 1);
}

static void storage_resize(vx_obj_array_t *o, size_t nbytes) {
    o->items = m_realloc(o->items, nbytes != 0 ? nbytes : 1);
}

static vx_obj_array_t *array_new(const vx_obj_type_t *type, int typecode, size_t n) {
    size_t nbytes = vx_seq_multiply_len(vx_binary_array_item_size(typecode), n);
    vx_obj_array_t *o = vx_obj_malloc(vx_obj_array_t, type);
    o->typecode = typecode;
    o->free = 0;
    o->len = n;
    o->items = storage_alloc(nbytes);
    return o;
}

vx_obj_t vx_obj_new_array(int typecode, size_t n) {
    return VX_OBJ_FROM_PTR(array_new(&vx_type_array, typecode, n));
}

vx_obj_t vx_obj_new_bytearray(size_t n, const void *items) {
    vx_obj_array_t *o = array_new(&vx_type_bytearray, BYTEARRAY_TYPECODE, n);
    if (items != nullptr && n != 0) {
        memcpy(o->items, items, n);
    }
    return VX_OBJ_FROM_PTR(o);
}

// Nothing is copied: the object and the caller share the bytes, so the memory must stay valid as
// long as the object is used.
vx_obj_t vx_obj_new_bytearray_by_ref(size_t n, void *items) {
    vx_obj_array_t *o = vx_obj_malloc(vx_obj_array_t, &vx_type_bytearray);
    o->typecode = BYTEARRAY_TYPECODE;
    o->free = 0;
    o->len = n;
    o->items = items;
    return VX_OBJ_FROM_PTR(o);
}

// Room for n more elements at the end: the spare slots when they suffice,
// else the storage grows to fit exactly. Returns the first new element.
static byte *array_extend_by(vx_obj_array_t *o, size_t n) {
    size_t isz = array_isz(o);
    if (o->free >= n) {
        o->free -= n;
    } else {
        size_t new_len;
        if (__builtin_add_overflow(o->len, n, &new_len)) {
            m_malloc_fail((size_t)-1);
        }
        storage_resize(o, vx_seq_multiply_len(isz, new_len));
        o->free = 0;
    }
    byte *p = static_cast<byte *>(o->items) + o->len * isz;
    o->len += n;
    return p;
}

// The last n elements become spare slots (given back to the heap when the
// spare count would not fit its field).
static void array_shrink_by(vx_obj_array_t *o, size_t n) {
    o->len -= n;
    if (o->free + n > ARRAY_FREE_MAX) {
        storage_resize(o, o->len * array_isz(o));
        o->free = 0;
    } else {
        o->free += n;
    }
}

// ---- memoryview ----------------------------------------------------------------------------

// The array record whose storage moves under a view of obj (an array or a
// bytearray, or the native part of an instance of a class derived from
// one), or null when obj's buffer stays where it is.
static vx_obj_array_t *movable_source(vx_obj_t obj) {
    if (!vx_obj_is_obj(obj)) {
        return nullptr;
    }
    const vx_obj_type_t *type = vx_obj_get_type(obj);
    if (type == &vx_type_array || type == &vx_type_bytearray) {
        return VX_OBJ_TO_PTR<vx_obj_array_t>(obj);
    }
    if (type->flags & TYPE_FLAG_PYTHON_CLASS) {
        vx_obj_t native = vx_obj_cast_to_native_base(obj, VX_OBJ_FROM_PTR(&vx_type_bytearray));
        if (native == VX_OBJ_NULL) {
            native = vx_obj_cast_to_native_base(obj, VX_OBJ_FROM_PTR(&vx_type_array));
        }
        if (native != VX_OBJ_NULL && vx_obj_is_obj(native)) {
            return VX_OBJ_TO_PTR<vx_obj_array_t>(native);
        }
    }
    return nullptr;
}

// The first element of a view. Over an array the storage is looked up again
// (it may have moved), and a view that reaches past the array's present
// length is refused rather than read or written outside it.
static byte *mview_start(vx_obj_memoryview_t *v) {
    size_t isz = array_isz(&v->a);
    if (v->obj != VX_OBJ_NULL && vx_obj_is_obj(v->obj)) {
        const vx_obj_type_t *type = vx_obj_get_type(v->obj);
        if (type == &vx_type_array || type == &vx_type_bytearray) {
            vx_obj_array_t *src = VX_OBJ_TO_PTR<vx_obj_array_t>(v->obj);
            if ((v->a.free + v->a.len) * isz > src->len * array_isz(src)) {
                vx_raise_ValueError(VX_ERROR_TEXT("memoryview: underlying buffer was resized"));
            }
            v->a.items = src->items;
        }
    }
    return static_cast<byte *>(v->a.items) + v->a.free * isz;
}

// The first element of any of the three kinds.
static byte *array_data(vx_obj_array_t *o) {
    if (is_memoryview(o)) {
        return mview_start(reinterpret_cast<vx_obj_memoryview_t *>(o));
    }
    return static_cast<byte *>(o->items);
}

static vx_obj_memoryview_t *mview_new(int typecode, size_t offset, size_t len, void *items, vx_obj_t obj) {
    if (offset > ARRAY_FREE_MAX) {
        vx_raise_msg(&vx_type_OverflowError, VX_ERROR_TEXT("memoryview offset too large"));
    }
    vx_obj_memoryview_t *v = vx_obj_malloc(vx_obj_memoryview_t, &vx_type_memoryview);
    v->a.typecode = typecode;
    v->a.free = offset;
    v->a.len = len;
    v->a.items = items;
    v->obj = obj;
    return v;
}

// ---- Construction --------------------------------------------------------------------------

static int typecode_arg(vx_obj_t arg) {
    size_t len = 0;
    const char *s = vx_obj_is_str(arg) ? vx_obj_str_get_data(arg, &len) : nullptr;
    int tc = len > 0 ? (byte)s[0] : 0;
    if (tc < 'A' || vx_binary_array_item_size(tc) == 0) {
        vx_raise_ValueError(VX_ERROR_TEXT("bad typecode"));
    }
    return tc;
}

static vx_obj_t array_append(vx_obj_t self_in, vx_obj_t arg);
static vx_obj_t array_extend(vx_obj_t self_in, vx_obj_t arg);

// Fills an empty array from an initializer: the raw bytes of a bytes or
// bytearray, else the elements of an iterable (pre-sized when its length is
// known).
static void array_init_from(vx_obj_array_t *o, vx_obj_t init) {
    vx_buffer_info_t bufinfo;
    if ((vx_obj_is_type(init, &vx_type_bytes) || vx_obj_is_type(init, &vx_type_bytearray)) &&
        vx_get_buffer(init, &bufinfo, VX_BUFFER_READ)) {
        size_t isz = array_isz(o);
        if (bufinfo.len % isz != 0) {
            vx_raise_ValueError(VX_ERROR_TEXT("bytes length not a multiple of item size"));
        }
        storage_resize(o, bufinfo.len);
        memcpy(o->items, bufinfo.buf, bufinfo.len);
        o->len = bufinfo.len / isz;
        return;
    }
    vx_obj_t len = vx_obj_len_maybe(init);
    if (len != VX_OBJ_NULL && VX_OBJ_SMALL_INT_VALUE(len) > 0) {
        size_t n = (size_t)VX_OBJ_SMALL_INT_VALUE(len);
        storage_resize(o, vx_seq_multiply_len(array_isz(o), n));
        o->free = n < ARRAY_FREE_MAX ? n : ARRAY_FREE_MAX;
    }
    vx_obj_t self_in = VX_OBJ_FROM_PTR(o);
    vx_obj_iter_buf_t iter_buf;
    vx_obj_t iter = vx_getiter(init, &iter_buf);
    vx_obj_t item;
    while ((item = vx_iternext(iter)) != VX_OBJ_STOP_ITERATION) {
        array_append(self_in, item);
    }
}

static vx_obj_t array_make_new(const vx_obj_type_t *type, size_t n_args, size_t n_kw, const vx_obj_t *args) {
    vx_arg_check_num_sig(n_args, n_kw, VX_OBJ_FUN_MAKE_SIG(1, 2, false));
    int tc = typecode_arg(args[0]);
    vx_obj_array_t *o = array_new(type, tc, 0);
    if (n_args > 1) {
        array_init_from(o, args[1]);
    }
    return VX_OBJ_FROM_PTR(o);
}

static vx_obj_t bytearray_make_new(const vx_obj_type_t *type, size_t n_args, size_t n_kw, const vx_obj_t *args) {
    vx_arg_check_num_sig(n_args, n_kw, VX_OBJ_FUN_MAKE_SIG(0, 3, false));
    if (n_args == 0) {
        return VX_OBJ_FROM_PTR(array_new(type, BYTEARRAY_TYPECODE, 0));
    }
    vx_obj_t arg = args[0];
    if (vx_obj_is_str(arg)) {
        if (n_args < 2) {
            vx_raise_TypeError(VX_ERROR_TEXT("string argument without an encoding"));
        }
        arg = vx_obj_bytes_make_new(&vx_type_bytes, n_args, 0, args);
    } else if (n_args > 1) {
        vx_raise_TypeError(VX_ERROR_TEXT("wrong number of arguments"));
    }
    if (vx_obj_is_small_int(arg)) {
        vx_int_t n = VX_OBJ_SMALL_INT_VALUE(arg);
        if (n < 0) {
            vx_raise_ValueError(nullptr);
        }
        return VX_OBJ_FROM_PTR(array_new(type, BYTEARRAY_TYPECODE, (size_t)n));
    }
    vx_buffer_info_t bufinfo;
    if (vx_get_buffer(arg, &bufinfo, VX_BUFFER_READ)) {
        vx_obj_array_t *o = array_new(type, BYTEARRAY_TYPECODE, bufinfo.len);
        memcpy(o->items, bufinfo.buf, bufinfo.len);
        return VX_OBJ_FROM_PTR(o);
    }
    vx_obj_array_t *o = array_new(type, BYTEARRAY_TYPECODE, 0);
    array_init_from(o, arg);
    return VX_OBJ_FROM_PTR(o);
}

static vx_obj_t memoryview_make_new(const vx_obj_type_t *type, size_t n_args, size_t n_kw, const vx_obj_t *args) {
    vx_arg_check_num_sig(n_args, n_kw, VX_OBJ_FUN_MAKE_SIG(1, 1, false));
    vx_obj_t obj = args[0];
    if (vx_obj_is_type(obj, &vx_type_memoryview)) {
        // A view of a view: the same window on the same object.
        vx_obj_memoryview_t *inner = VX_OBJ_TO_PTR<vx_obj_memoryview_t>(obj);
        mview_start(inner);
        return VX_OBJ_FROM_PTR(mview_new(inner->a.typecode, inner->a.free, inner->a.len, inner->a.items, inner->obj));
    }
    vx_buffer_info_t bufinfo;
    vx_get_buffer_raise(obj, &bufinfo, VX_BUFFER_READ);
    int tc = bufinfo.typecode & 0x7f;
    if (vx_binary_array_item_size(tc) == 0) {
        tc = 'B';
    }
    size_t isz = vx_binary_array_item_size(tc);
    vx_buffer_info_t wbuf;
    if (vx_get_buffer(obj, &wbuf, VX_BUFFER_WRITE)) {
        tc |= VX_ARRAY_TYPECODE_WRITABLE;
    }
    // A view over an array refers to the array itself, whose storage it
    // follows; any other buffer stays where it is.
    vx_obj_array_t *src = movable_source(obj);
    vx_obj_t keep = src != nullptr ? VX_OBJ_FROM_PTR(src) : obj;
    return VX_OBJ_FROM_PTR(mview_new(tc, 0, bufinfo.len / isz, bufinfo.buf, keep));
}

// ---- Printing ------------------------------------------------------------------------------

static void array_print(const vx_print_t *print, vx_obj_t o_in, vx_print_kind_t kind) {
    vx_obj_array_t *o = VX_OBJ_TO_PTR<vx_obj_array_t>(o_in);
    if (array_tc(o) == BYTEARRAY_TYPECODE) {
        vx_print_str(print, "bytearray(b");
        vx_str_print_quoted(print, static_cast<const byte *>(o->items), o->len, true);
        vx_print_str(print, ")");
        return;
    }
    vx_printf(print, "array('%c'", array_tc(o));
    if (o->len > 0) {
        vx_print_str(print, ", [");
        for (size_t i = 0; i < o->len; i++) {
            if (i > 0) {
                vx_print_str(print, ", ");
            }
            // Printing a big element allocates: read the storage anew each time.
            vx_obj_print_helper(print, vx_binary_get_val_array(array_tc(o), o->items, i), PRINT_REPR);
        }
        vx_print_str(print, "]");
    }
    vx_print_str(print, ")");
}

// ---- Operators -----------------------------------------------------------------------------

static vx_obj_t array_unary_op(vx_unary_op_t op, vx_obj_t o_in) {
    vx_obj_array_t *o = VX_OBJ_TO_PTR<vx_obj_array_t>(o_in);
    switch (op) {
        case VX_UNARY_OP_BOOL:
            return vx_obj_new_bool(o->len != 0);
        case VX_UNARY_OP_LEN:
            return VX_OBJ_NEW_SMALL_INT(o->len);
        default:
            return VX_OBJ_NULL;
    }
}

static bool tc_is_float(int tc) {
    return tc == 'f' || tc == 'd' || tc == 'e';
}

// Unsigned for comparisons: an upper-case code or the bytearray code.
static bool tc_is_unsigned(int tc) {
    return tc == BYTEARRAY_TYPECODE || (tc >= 'A' && tc <= 'Z');
}

static int tc_lower(int tc) {
    if (tc == BYTEARRAY_TYPECODE) {
        return 'b';
    }
    return tc >= 'A' && tc <= 'Z' ? tc + 32 : tc;
}

// An integer element as a signed 64-bit value; for Q also whether it is
// beyond the signed range (then *big holds it unsigned).
static int64_t int_elem(int tc, const byte *items, size_t i, uint64_t *big, bool *is_big) {
    *is_big = false;
    if (tc == 'Q') {
        uint64_t u;
        memcpy(&u, items + i * 8, 8);
        if (u > (uint64_t)INT64_MAX) {
            *is_big = true;
            *big = u;
            return 0;
        }
        return (int64_t)u;
    }
    vx_obj_t v = vx_binary_get_val_array(tc, items, i);
    if (vx_obj_is_small_int(v)) {
        return VX_OBJ_SMALL_INT_VALUE(v);
    }
    // 32-bit and q values beyond the small-integer range.
    int64_t r;
    size_t isz = vx_binary_array_item_size(tc);
    if (tc == 'I' || tc == 'L') {
        uint32_t u;
        memcpy(&u, items + i * isz, 4);
        r = u;
    } else if (isz == 4) {
        int32_t s;
        memcpy(&s, items + i * isz, 4);
        r = s;
    } else {
        memcpy(&r, items + i * isz, 8);
    }
    return r;
}

// Element-wise order of two integer arrays whose elements are wider than a
// byte (their raw bytes, least significant first, do not sort as numbers).
static int cmp_elements(int tc1, const byte *d1, size_t n1, int tc2, const byte *d2, size_t n2) {
    size_t n = n1 < n2 ? n1 : n2;
    for (size_t i = 0; i < n; i++) {
        uint64_t u1 = 0, u2 = 0;
        bool b1, b2;
        int64_t s1 = int_elem(tc1, d1, i, &u1, &b1);
        int64_t s2 = int_elem(tc2, d2, i, &u2, &b2);
        int c;
        if (b1 || b2) {
            uint64_t x1 = b1 ? u1 : (uint64_t)s1;
            uint64_t x2 = b2 ? u2 : (uint64_t)s2;
            c = (!b1 && s1 < 0) ? -1 : (!b2 && s2 < 0) ? 1 : (x1 < x2 ? -1 : x1 > x2 ? 1 : 0);
        } else {
            c = s1 < s2 ? -1 : s1 > s2 ? 1 : 0;
        }
        if (c != 0) {
            return c;
        }
    }
    return n1 < n2 ? -1 : n1 > n2 ? 1 : 0;
}

// Comparison with another buffer: the two typecodes must be the same letter
// ignoring case and not floats, and ordering needs an unsigned side.
static vx_obj_t array_compare(vx_binary_op_t op, vx_obj_array_t *lhs, vx_obj_t rhs_in) {
    vx_buffer_info_t rhs;
    if (!vx_get_buffer(rhs_in, &rhs, VX_BUFFER_READ)) {
        return op == VX_BINARY_OP_EQUAL ? vx_const_false : VX_OBJ_NULL;
    }
    int ltc = array_tc(lhs);
    int rtc = rhs.typecode & 0x7f;
    bool ordering = op != VX_BINARY_OP_EQUAL;
    if (tc_lower(ltc) != tc_lower(rtc) || tc_is_float(ltc) || tc_is_float(rtc) ||
        (ordering && !tc_is_unsigned(ltc) && !tc_is_unsigned(rtc))) {
        vx_raise_NotImplementedError(nullptr);
    }
    const byte *ldata = array_data(lhs);
    size_t lbytes = lhs->len * array_isz(lhs);
    const byte *rdata = static_cast<const byte *>(rhs.buf);
    size_t isz = vx_binary_array_item_size(ltc);
    if (!ordering || isz == 1) {
        return vx_obj_new_bool(vx_seq_cmp_bytes(op, ldata, lbytes, rdata, rhs.len));
    }
    size_t risz = vx_binary_array_item_size(rtc);
    int c = cmp_elements(ltc, ldata, lhs->len, rtc, rdata, risz ? rhs.len / risz : 0);
    switch (op) {
        case VX_BINARY_OP_LESS:
            return vx_obj_new_bool(c < 0);
        case VX_BINARY_OP_LESS_EQUAL:
            return vx_obj_new_bool(c <= 0);
        case VX_BINARY_OP_MORE:
            return vx_obj_new_bool(c > 0);
        default:
            return vx_obj_new_bool(c >= 0);
    }
}

// The element count of a buffer of nbytes appended to an array of isz-byte
// elements; a partial element is refused rather than dropped.
static size_t whole_elements(size_t nbytes, size_t isz) {
    if (nbytes % isz != 0) {
        vx_raise_ValueError(VX_ERROR_TEXT("bytes length not a multiple of item size"));
    }
    return nbytes / isz;
}

static vx_obj_t array_binary_op(vx_binary_op_t op, vx_obj_t lhs_in, vx_obj_t rhs_in) {
    vx_obj_array_t *lhs = VX_OBJ_TO_PTR<vx_obj_array_t>(lhs_in);
    bool mview = is_memoryview(lhs);
    size_t isz = array_isz(lhs);
    switch (op) {
        case VX_BINARY_OP_ADD: {
            if (mview) {
                return VX_OBJ_NULL;
            }
            vx_buffer_info_t bufinfo;
            if (!vx_get_buffer(rhs_in, &bufinfo, VX_BUFFER_READ)) {
                return VX_OBJ_NULL;
            }
            size_t n = whole_elements(bufinfo.len, isz);
            vx_obj_array_t *res = array_new(lhs->base.type, array_tc(lhs), lhs->len + n);
            memcpy(res->items, lhs->items, lhs->len * isz);
            memcpy(static_cast<byte *>(res->items) + lhs->len * isz, bufinfo.buf, bufinfo.len);
            return VX_OBJ_FROM_PTR(res);
        }
        case VX_BINARY_OP_INPLACE_ADD:
            if (mview) {
                return VX_OBJ_NULL;
            }
            array_extend(lhs_in, rhs_in);
            return lhs_in;
        case VX_BINARY_OP_MULTIPLY:
        case VX_BINARY_OP_REVERSE_MULTIPLY: {
            size_t n;
            if (mview || !vx_seq_repeat_count(rhs_in, &n)) {
                return VX_OBJ_NULL;
            }
            vx_obj_array_t *res = array_new(lhs->base.type, array_tc(lhs), vx_seq_multiply_len(lhs->len, n));
            vx_seq_multiply(lhs->items, isz, lhs->len, n, res->items);
            return VX_OBJ_FROM_PTR(res);
        }
        case VX_BINARY_OP_INPLACE_MULTIPLY: {
            size_t n;
            if (mview || !vx_seq_repeat_count(rhs_in, &n)) {
                return VX_OBJ_NULL;
            }
            size_t old_len = lhs->len;
            size_t new_len = vx_seq_multiply_len(old_len, n);
            storage_resize(lhs, vx_seq_multiply_len(new_len, isz));
            byte *items = static_cast<byte *>(lhs->items);
            for (size_t i = 1; i < n; i++) {
                memcpy(items + i * old_len * isz, items, old_len * isz);
            }
            lhs->len = new_len;
            lhs->free = 0;
            return lhs_in;
        }
        case VX_BINARY_OP_CONTAINS: {
            if (vx_obj_is_int(rhs_in)) {
                vx_raise_NotImplementedError(nullptr);
            }
            vx_buffer_info_t bufinfo;
            if (array_tc(lhs) != BYTEARRAY_TYPECODE || mview || !vx_get_buffer(rhs_in, &bufinfo, VX_BUFFER_READ)) {
                return vx_const_false;
            }
            return vx_obj_new_bool(find_subbytes(static_cast<const byte *>(lhs->items), lhs->len,
                static_cast<const byte *>(bufinfo.buf), bufinfo.len, 1) != nullptr);
        }
        case VX_BINARY_OP_EQUAL:
        case VX_BINARY_OP_LESS:
        case VX_BINARY_OP_LESS_EQUAL:
        case VX_BINARY_OP_MORE:
        case VX_BINARY_OP_MORE_EQUAL:
            return array_compare(op, lhs, rhs_in);
        default:
            return VX_OBJ_NULL;
    }
}

// ---- Subscripts ----------------------------------------------------------------------------

// The source of a slice assignment: an array, bytearray or memoryview with the
// same element size, or bytes when elements are bytes. Returns its element count.
static size_t slice_source(vx_obj_t value, size_t isz, vx_buffer_info_t *bufinfo) {
    if (vx_obj_is_type(value, &vx_type_array) || vx_obj_is_type(value, &vx_type_bytearray) ||
        vx_obj_is_type(value, &vx_type_memoryview)) {
        vx_get_buffer_raise(value, bufinfo, VX_BUFFER_READ);
        if (vx_binary_array_item_size(bufinfo->typecode & 0x7f) != isz) {
            vx_raise_ValueError(VX_ERROR_TEXT("lhs and rhs should be compatible"));
        }
    } else if (isz == 1 && vx_obj_is_type(value, &vx_type_bytes)) {
        vx_get_buffer_raise(value, bufinfo, VX_BUFFER_READ);
    } else {
        vx_raise_NotImplementedError(VX_ERROR_TEXT("array/bytes required on right side"));
    }
    return bufinfo->len / isz;
}

// a[start:stop] = value (value null deletes): the array grows or shrinks to
// take the source's elements in place of the slice.
static void array_store_slice(vx_obj_array_t *o, const vx_bound_slice_t *slice, vx_obj_t value) {
    size_t isz = array_isz(o);
    const byte *src = nullptr;
    size_t src_len = 0;
    if (value != VX_OBJ_NULL) {
        vx_buffer_info_t bufinfo;
        src_len = slice_source(value, isz, &bufinfo);
        src = static_cast<const byte *>(bufinfo.buf);
    }
    // A source inside this very storage (the array itself, or a view of it)
    // would move or be overwritten: take a copy first.
    byte *copy = nullptr;
    uintptr_t lo = reinterpret_cast<uintptr_t>(o->items);
    uintptr_t hi = lo + (o->len + o->free) * isz;
    if (src != nullptr && reinterpret_cast<uintptr_t>(src) >= lo && reinterpret_cast<uintptr_t>(src) < hi) {
        copy = static_cast<byte *>(storage_alloc(src_len * isz));
        memcpy(copy, src, src_len * isz);
        src = copy;
    }
    size_t start = slice->start, stop = slice->stop;
    size_t tail = o->len - stop;
    if (src_len > stop - start) {
        array_extend_by(o, src_len - (stop - start));
        byte *items = static_cast<byte *>(o->items);
        memmove(items + (start + src_len) * isz, items + stop * isz, tail * isz);
    } else {
        byte *items = static_cast<byte *>(o->items);
        memmove(items + (start + src_len) * isz, items + stop * isz, tail * isz);
        array_shrink_by(o, (stop - start) - src_len);
    }
    if (src_len != 0) {
        memcpy(static_cast<byte *>(o->items) + start * isz, src, src_len * isz);
    }
    if (copy != nullptr) {
        m_free(copy);
    }
}

static vx_obj_t array_subscr(vx_obj_t self_in, vx_obj_t index, vx_obj_t value) {
    vx_obj_array_t *o = VX_OBJ_TO_PTR<vx_obj_array_t>(self_in);
    bool mview = is_memoryview(o);
    int tc = array_tc(o);
    if (vx_obj_is_type(index, &vx_type_slice)) {
        vx_bound_slice_t slice;
        if (!vx_seq_get_fast_slice_indexes(o->len, index, &slice)) {
            vx_raise_NotImplementedError(VX_ERROR_TEXT("only slices with step=1 (aka None) are supported"));
        }
        size_t n = slice.stop - slice.start;
        if (value == VX_OBJ_SENTINEL) {
            if (mview) {
                // A new window on the same buffer.
                vx_obj_memoryview_t *v = reinterpret_cast<vx_obj_memoryview_t *>(o);
                mview_start(v);
                return VX_OBJ_FROM_PTR(mview_new(o->typecode, o->free + slice.start, n, o->items, v->obj));
            }
            vx_obj_array_t *res = array_new(o->base.type, tc, n);
            size_t isz = array_isz(o);
            memcpy(res->items, static_cast<const byte *>(o->items) + slice.start * isz, n * isz);
            return VX_OBJ_FROM_PTR(res);
        }
        if (!mview) {
            array_store_slice(o, &slice, value);
            return vx_const_none;
        }
        if (value == VX_OBJ_NULL || !(o->typecode & VX_ARRAY_TYPECODE_WRITABLE)) {
            return VX_OBJ_NULL;
        }
        // A view cannot change size: the source must fill the slice exactly.
        size_t isz = array_isz(o);
        vx_buffer_info_t bufinfo;
        if (slice_source(value, isz, &bufinfo) != n) {
            vx_raise_ValueError(VX_ERROR_TEXT("lhs and rhs should be compatible"));
        }
        byte *start = mview_start(reinterpret_cast<vx_obj_memoryview_t *>(o));
        memmove(start + slice.start * isz, bufinfo.buf, n * isz);
        return vx_const_none;
    }
    if (value == VX_OBJ_NULL) {
        return VX_OBJ_NULL;
    }
    if (mview && value != VX_OBJ_SENTINEL && !(o->typecode & VX_ARRAY_TYPECODE_WRITABLE)) {
        return VX_OBJ_NULL;
    }
    size_t i = vx_get_index(o->base.type, o->len, index, false);
    byte *items = array_data(o);
    if (value == VX_OBJ_SENTINEL) {
        return vx_binary_get_val_array(tc, items, i);
    }
    vx_binary_set_val_array(tc, items, i, value);
    return vx_const_none;
}

// ---- Buffer and iteration ------------------------------------------------------------------

static vx_int_t array_get_buffer(vx_obj_t o_in, vx_buffer_info_t *bufinfo, vx_uint_t flags) {
    vx_obj_array_t *o = VX_OBJ_TO_PTR<vx_obj_array_t>(o_in);
    if (is_memoryview(o) && (flags & VX_BUFFER_WRITE) && !(o->typecode & VX_ARRAY_TYPECODE_WRITABLE)) {
        return 1;
    }
    bufinfo->buf = array_data(o);
    bufinfo->len = o->len * array_isz(o);
    bufinfo->typecode = array_tc(o);
    return 0;
}

struct vx_obj_array_it_t {
    vx_obj_base_t base;
    vx_iternext_fun_t iternext;
    vx_obj_array_t *array;
    size_t cur;
};

static vx_obj_t array_it_iternext(vx_obj_t self_in) {
    vx_obj_array_it_t *self = VX_OBJ_TO_PTR<vx_obj_array_it_t>(self_in);
    vx_obj_array_t *a = self->array;
    if (self->cur < a->len) {
        return vx_binary_get_val_array(array_tc(a), array_data(a), self->cur++);
    }
    return VX_OBJ_STOP_ITERATION;
}

static vx_obj_t array_getiter(vx_obj_t o_in, vx_obj_iter_buf_t *iter_buf) {
    static_assert(sizeof(vx_obj_array_it_t) <= sizeof(vx_obj_iter_buf_t));
    vx_obj_array_it_t *o = reinterpret_cast<vx_obj_array_it_t *>(iter_buf);
    o->base.type = &vx_type_polymorph_iter;
    o->iternext = array_it_iternext;
    o->array = VX_OBJ_TO_PTR<vx_obj_array_t>(o_in);
    o->cur = 0;
    return VX_OBJ_FROM_PTR(o);
}

// ---- Methods -------------------------------------------------------------------------------

static vx_obj_t array_append(vx_obj_t self_in, vx_obj_t arg) {
    vx_obj_array_t *self = VX_OBJ_TO_PTR<vx_obj_array_t>(self_in);
    int tc = array_tc(self);
    if (self->free == 0) {
        // Appends grow the storage by 8 elements at a time.
        size_t isz = array_isz(self);
        storage_resize(self, vx_seq_multiply_len(isz, self->len + 8));
        memset(static_cast<byte *>(self->items) + self->len * isz, 0, 8 * isz);
        self->free = 8;
    }
    // Converted before the length grows: a failing conversion leaves no element.
    vx_binary_set_val_array(tc, self->items, self->len, arg);
    self->len++;
    self->free--;
    return vx_const_none;
}
VX_DEFINE_CONST_FUN_OBJ_2(vx_obj_array_append_obj, array_append);

static vx_obj_t array_extend(vx_obj_t self_in, vx_obj_t arg) {
    vx_obj_array_t *self = VX_OBJ_TO_PTR<vx_obj_array_t>(self_in);
    vx_buffer_info_t bufinfo;
    if (vx_get_buffer(arg, &bufinfo, VX_BUFFER_READ)) {
        size_t isz = array_isz(self);
        size_t n = whole_elements(bufinfo.len, isz);
        // A source inside this storage (the array itself or a view of it)
        // moves with it.
        uintptr_t lo = reinterpret_cast<uintptr_t>(self->items);
        uintptr_t src = reinterpret_cast<uintptr_t>(bufinfo.buf);
        bool inside = src >= lo && src < lo + (self->len + self->free) * isz;
        size_t off = src - lo;
        byte *dest = array_extend_by(self, n);
        const byte *from = inside ? static_cast<const byte *>(self->items) + off : static_cast<const byte *>(bufinfo.buf);
        memmove(dest, from, bufinfo.len);
        return vx_const_none;
    }
    vx_obj_iter_buf_t iter_buf;
    vx_obj_t iter = vx_getiter(arg, &iter_buf);
    vx_obj_t item;
    while ((item = vx_iternext(iter)) != VX_OBJ_STOP_ITERATION) {
        array_append(self_in, item);
    }
    return vx_const_none;
}
VX_DEFINE_CONST_FUN_OBJ_2(vx_obj_array_extend_obj, array_extend);

// cast(typecode): the same bytes seen as elements of another typecode.
static vx_obj_t memoryview_cast(vx_obj_t self_in, vx_obj_t typecode_in) {
    vx_obj_memoryview_t *self = VX_OBJ_TO_PTR<vx_obj_memoryview_t>(self_in);
    int tc = typecode_arg(typecode_in);
    size_t old_isz = array_isz(&self->a);
    size_t new_isz = vx_binary_array_item_size(tc);
    size_t nbytes = self->a.len * old_isz;
    size_t offset_bytes = self->a.free * old_isz;
    mview_start(self);
    if (nbytes % new_isz != 0) {
        vx_raise_TypeError(VX_ERROR_TEXT("memoryview: length is not a multiple of itemsize"));
    }
    void *items = self->a.items;
    if (offset_bytes % new_isz != 0) {
        // The window starts inside an element of the new size: a buffer that
        // stays where it is is seen from the window's start instead.
        if (movable_source(self->obj) != nullptr) {
            vx_raise_TypeError(VX_ERROR_TEXT("memoryview: length is not a multiple of itemsize"));
        }
        items = static_cast<byte *>(items) + offset_bytes;
        offset_bytes = 0;
    }
    int flags = self->a.typecode & VX_ARRAY_TYPECODE_WRITABLE;
    return VX_OBJ_FROM_PTR(mview_new(tc | flags, offset_bytes / new_isz, nbytes / new_isz, items, self->obj));
}
static VX_DEFINE_CONST_FUN_OBJ_2(memoryview_cast_obj, memoryview_cast);

static vx_obj_t memoryview_hex(size_t n_args, const vx_obj_t *args) {
    return vx_obj_bytes_hex(n_args, args, &vx_type_str);
}
static VX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(memoryview_hex_obj, 1, 2, memoryview_hex);

// ---- Types ---------------------------------------------------------------------------------

static const vx_rom_map_elem_t array_locals_table[] = {
    {VX_ROM_QSTR(VX_QSTR_append), VX_ROM_PTR(&vx_obj_array_append_obj)},
    {VX_ROM_QSTR(VX_QSTR_extend), VX_ROM_PTR(&vx_obj_array_extend_obj)},
};
static VX_DEFINE_CONST_DICT(array_locals_dict, array_locals_table);

static const vx_rom_map_elem_t memoryview_locals_table[] = {
    {VX_ROM_QSTR(VX_QSTR_cast), VX_ROM_PTR(&memoryview_cast_obj)},
    {VX_ROM_QSTR(VX_QSTR_hex), VX_ROM_PTR(&memoryview_hex_obj)},
};
static VX_DEFINE_CONST_DICT(memoryview_locals_dict, memoryview_locals_table);

VX_DEFINE_CONST_OBJ_TYPE(vx_type_array, VX_QSTR_array, TYPE_FLAG_EQ_ANY_TYPE | TYPE_FLAG_STACK_SLICE,
    vx_slot_make_new(array_make_new),
    vx_slot_print(array_print),
    vx_slot_unary_op(array_unary_op),
    vx_slot_binary_op(array_binary_op),
    vx_slot_subscr(array_subscr),
    vx_slot_iter(array_getiter),
    vx_slot_buffer(array_get_buffer),
    vx_slot_locals_dict(&array_locals_dict));

VX_DEFINE_CONST_OBJ_TYPE(vx_type_bytearray, VX_QSTR_bytearray, TYPE_FLAG_EQ_ANY_TYPE | TYPE_FLAG_STACK_SLICE,
    vx_slot_make_new(bytearray_make_new),
    vx_slot_print(array_print),
    vx_slot_unary_op(array_unary_op),
    vx_slot_binary_op(array_binary_op),
    vx_slot_subscr(array_subscr),
    vx_slot_iter(array_getiter),
    vx_slot_buffer(array_get_buffer),
    vx_slot_locals_dict(&vx_obj_bytearray_locals_dict));

VX_DEFINE_CONST_OBJ_TYPE(vx_type_memoryview, VX_QSTR_memoryview, TYPE_FLAG_EQ_ANY_TYPE | TYPE_FLAG_STACK_SLICE,
    vx_slot_make_new(memoryview_make_new),
    vx_slot_unary_op(array_unary_op),
    vx_slot_binary_op(array_binary_op),
    vx_slot_subscr(array_subscr),
    vx_slot_iter(array_getiter),
    vx_slot_buffer(array_get_buffer),
    vx_slot_locals_dict(&memoryview_locals_dict));
