// bytearray: a growable run of bytes on the array object, with the byte
// string methods. The storage holds no object words, so the collector does
// not scan it.
#include <cstring>

#include "py/objarray.h"
#include "py/argcheck.h"
#include "py/objseq.h"
#include "py/objstr.h"
#include "py/runtime.h"
#include "py/vxprint.h"

static vx_obj_array_t *array_new(size_t n) {
    vx_obj_array_t *o = vx_obj_malloc(vx_obj_array_t, &vx_type_bytearray);
    o->typecode = BYTEARRAY_TYPECODE;
    o->free = 0;
    o->len = n;
    // Never null, even when empty: searches, copies and comparisons take
    // the storage address as the start of the bytes.
    o->items = m_malloc_without_collect(n != 0 ? n : 1);
    return o;
}

vx_obj_t vx_obj_new_bytearray(size_t n, const void *items) {
    vx_obj_array_t *o = array_new(n);
    if (items != nullptr && n != 0) {
        memcpy(o->items, items, n);
    }
    return VX_OBJ_FROM_PTR(o);
}

vx_obj_t vx_obj_new_bytearray_by_ref(size_t n, void *items) {
    vx_obj_array_t *o = vx_obj_malloc(vx_obj_array_t, &vx_type_bytearray);
    o->typecode = BYTEARRAY_TYPECODE;
    o->free = 0;
    o->len = n;
    o->items = items;
    return VX_OBJ_FROM_PTR(o);
}

static byte byte_value(vx_obj_t v) {
    vx_int_t i = vx_obj_get_int(v);
    if (i < 0 || i > 255) {
        vx_raise_msg(&vx_type_OverflowError, VX_ERROR_TEXT("integer out of range"));
    }
    return (byte)i;
}

// Room for n more bytes: spare slots first, else the storage grows exactly
// (keeping no spare).
static byte *array_grow(vx_obj_array_t *self, size_t n) {
    if (self->free < n) {
        self->items = m_realloc(self->items, self->len + n);
        self->free = n;
    }
    byte *p = static_cast<byte *>(self->items) + self->len;
    self->len += n;
    self->free -= n;
    return p;
}

static vx_obj_t array_append(vx_obj_t self_in, vx_obj_t arg) {
    vx_obj_array_t *self = VX_OBJ_TO_PTR<vx_obj_array_t>(self_in);
    byte b = byte_value(arg);
    if (self->free == 0) {
        // Appends grow the storage by 8 elements at a time.
        self->items = m_realloc(self->items, self->len + 8);
        memset(static_cast<byte *>(self->items) + self->len, 0, 8);
        self->free = 8;
    }
    static_cast<byte *>(self->items)[self->len++] = b;
    self->free--;
    return vx_const_none;
}
VX_DEFINE_CONST_FUN_OBJ_2(vx_obj_array_append_obj, array_append);

static vx_obj_t array_extend(vx_obj_t self_in, vx_obj_t arg) {
    vx_obj_array_t *self = VX_OBJ_TO_PTR<vx_obj_array_t>(self_in);
    vx_buffer_info_t bufinfo;
    if (vx_get_buffer(arg, &bufinfo, VX_BUFFER_READ)) {
        size_t n = bufinfo.len;
        bool same = arg == self_in;
        byte *dest = array_grow(self, n);
        // Extending with itself: the source moved with the storage.
        const void *src = same ? self->items : bufinfo.buf;
        memcpy(dest, src, n);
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

static vx_obj_t bytearray_make_new(const vx_obj_type_t *type, size_t n_args, size_t n_kw, const vx_obj_t *args) {
    vx_arg_check_num_sig(n_args, n_kw, VX_OBJ_FUN_MAKE_SIG(0, 3, false));
    if (n_args == 0) {
        return VX_OBJ_FROM_PTR(array_new(0));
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
        vx_obj_array_t *o = array_new(n);
        if (n > 0) {
            memset(o->items, 0, n);  // an empty one has no item storage
        }
        return VX_OBJ_FROM_PTR(o);
    }
    vx_buffer_info_t bufinfo;
    if (vx_get_buffer(arg, &bufinfo, VX_BUFFER_READ)) {
        return vx_obj_new_bytearray(bufinfo.len, bufinfo.buf);
    }
    vx_obj_array_t *o = array_new(0);
    vx_obj_t len = vx_obj_len_maybe(arg);
    if (len != VX_OBJ_NULL && VX_OBJ_SMALL_INT_VALUE(len) > 0) {
        o->items = m_realloc(o->items, VX_OBJ_SMALL_INT_VALUE(len));
        o->free = VX_OBJ_SMALL_INT_VALUE(len);
    }
    array_extend(VX_OBJ_FROM_PTR(o), arg);
    return VX_OBJ_FROM_PTR(o);
}

static void bytearray_print(const vx_print_t *print, vx_obj_t o_in, vx_print_kind_t kind) {
    vx_obj_array_t *o = VX_OBJ_TO_PTR<vx_obj_array_t>(o_in);
    vx_print_str(print, "bytearray(b");
    vx_str_print_quoted(print, static_cast<const byte *>(o->items), o->len, true);
    vx_print_str(print, ")");
}

static vx_obj_t bytearray_unary_op(vx_unary_op_t op, vx_obj_t o_in) {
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

static vx_obj_t bytearray_binary_op(vx_binary_op_t op, vx_obj_t lhs_in, vx_obj_t rhs_in) {
    vx_obj_array_t *lhs = VX_OBJ_TO_PTR<vx_obj_array_t>(lhs_in);
    const byte *lhs_data = static_cast<const byte *>(lhs->items);
    switch (op) {
        case VX_BINARY_OP_MULTIPLY:
        case VX_BINARY_OP_REVERSE_MULTIPLY: {
            size_t n;
            if (!vx_seq_repeat_count(rhs_in, &n)) {
                return VX_OBJ_NULL;
            }
            vx_obj_array_t *res = array_new(vx_seq_multiply_len(lhs->len, n));
            vx_seq_multiply(lhs->items, 1, lhs->len, n, res->items);
            return VX_OBJ_FROM_PTR(res);
        }
        case VX_BINARY_OP_INPLACE_MULTIPLY: {
            size_t n;
            if (!vx_seq_repeat_count(rhs_in, &n)) {
                return VX_OBJ_NULL;
            }
            size_t old_len = lhs->len;
            size_t new_len = vx_seq_multiply_len(old_len, n);
            lhs->items = m_realloc(lhs->items, new_len == 0 ? 1 : new_len);
            for (size_t i = 1; i < n; i++) {
                memcpy(static_cast<byte *>(lhs->items) + i * old_len, lhs->items, old_len);
            }
            lhs->len = new_len;
            lhs->free = 0;
            return lhs_in;
        }
        case VX_BINARY_OP_INPLACE_ADD:
            array_extend(lhs_in, rhs_in);
            return lhs_in;
        case VX_BINARY_OP_CONTAINS: {
            if (vx_obj_is_int(rhs_in)) {
                vx_raise_NotImplementedError(nullptr);
            }
            vx_buffer_info_t bufinfo;
            if (!vx_get_buffer(rhs_in, &bufinfo, VX_BUFFER_READ) || vx_obj_is_str(rhs_in)) {
                return vx_const_false;
            }
            return vx_obj_new_bool(find_subbytes(lhs_data, lhs->len, static_cast<const byte *>(bufinfo.buf),
                bufinfo.len, 1) != nullptr);
        }
        default:
            break;
    }
    // + appends any buffer (a str's UTF-8 bytes too); comparisons take a
    // buffer other than a str.
    vx_buffer_info_t bufinfo;
    if ((vx_obj_is_str(rhs_in) && op != VX_BINARY_OP_ADD) || !vx_get_buffer(rhs_in, &bufinfo, VX_BUFFER_READ)) {
        return op == VX_BINARY_OP_EQUAL ? vx_const_false : VX_OBJ_NULL;
    }
    const byte *rhs_data = static_cast<const byte *>(bufinfo.buf);
    switch (op) {
        case VX_BINARY_OP_ADD: {
            vx_obj_array_t *res = array_new(lhs->len + bufinfo.len);
            memcpy(res->items, lhs_data, lhs->len);
            memcpy(static_cast<byte *>(res->items) + lhs->len, rhs_data, bufinfo.len);
            return VX_OBJ_FROM_PTR(res);
        }
        case VX_BINARY_OP_EQUAL:
        case VX_BINARY_OP_LESS:
        case VX_BINARY_OP_LESS_EQUAL:
        case VX_BINARY_OP_MORE:
        case VX_BINARY_OP_MORE_EQUAL:
            return vx_obj_new_bool(vx_seq_cmp_bytes(op, lhs_data, lhs->len, rhs_data, bufinfo.len));
        default:
            return VX_OBJ_NULL;
    }
}

static vx_obj_t bytearray_subscr(vx_obj_t self_in, vx_obj_t index, vx_obj_t value) {
    vx_obj_array_t *o = VX_OBJ_TO_PTR<vx_obj_array_t>(self_in);
    byte *items = static_cast<byte *>(o->items);
    if (vx_obj_is_type(index, &vx_type_slice)) {
        vx_bound_slice_t slice;
        if (!vx_seq_get_fast_slice_indexes(o->len, index, &slice)) {
            vx_raise_NotImplementedError(VX_ERROR_TEXT("only slices with step=1 (aka None) are supported"));
        }
        if (value == VX_OBJ_SENTINEL) {
            return vx_obj_new_bytearray(slice.stop - slice.start, items + slice.start);
        }
        const byte *src = nullptr;
        size_t src_len = 0;
        if (value != VX_OBJ_NULL) {
            vx_buffer_info_t bufinfo;
            if ((!vx_obj_is_type(value, &vx_type_bytearray) && !vx_obj_is_type(value, &vx_type_bytes)) ||
                !vx_get_buffer(value, &bufinfo, VX_BUFFER_READ)) {
                vx_raise_NotImplementedError(VX_ERROR_TEXT("array/bytes required on right side"));
            }
            src = static_cast<const byte *>(bufinfo.buf);
            src_len = bufinfo.len;
        }
        // The source may be this very storage: keep a copy while moving.
        byte *copy = nullptr;
        if (src != nullptr && value == self_in) {
            copy = static_cast<byte *>(m_malloc_without_collect(src_len ? src_len : 1));
            memcpy(copy, src, src_len);
            src = copy;
        }
        size_t start = slice.start, stop = slice.stop;
        size_t tail = o->len - stop;
        if (src_len > stop - start) {
            size_t extra = src_len - (stop - start);
            array_grow(o, extra);
            items = static_cast<byte *>(o->items);
            memmove(items + start + src_len, items + stop, tail);
        } else {
            size_t fewer = (stop - start) - src_len;
            memmove(items + start + src_len, items + stop, tail);
            o->len -= fewer;
            o->free += fewer;
        }
        if (src_len) {
            memcpy(items + start, src, src_len);
        }
        if (copy != nullptr) {
            m_free(copy);
        }
        return vx_const_none;
    }
    if (value == VX_OBJ_NULL) {
        return VX_OBJ_NULL;
    }
    size_t i = vx_get_index(o->base.type, o->len, index, false);
    if (value == VX_OBJ_SENTINEL) {
        return VX_OBJ_NEW_SMALL_INT(items[i]);
    }
    items[i] = byte_value(value);
    return vx_const_none;
}

static vx_int_t bytearray_get_buffer(vx_obj_t o_in, vx_buffer_info_t *bufinfo, vx_uint_t flags) {
    vx_obj_array_t *o = VX_OBJ_TO_PTR<vx_obj_array_t>(o_in);
    bufinfo->buf = o->items;
    bufinfo->len = o->len;
    bufinfo->typecode = BYTEARRAY_TYPECODE;
    return 0;
}

struct vx_obj_bytearray_it_t {
    vx_obj_base_t base;
    vx_iternext_fun_t iternext;
    vx_obj_array_t *array;
    size_t cur;
};

static vx_obj_t bytearray_it_iternext(vx_obj_t self_in) {
    vx_obj_bytearray_it_t *self = VX_OBJ_TO_PTR<vx_obj_bytearray_it_t>(self_in);
    if (self->cur < self->array->len) {
        return VX_OBJ_NEW_SMALL_INT(static_cast<const byte *>(self->array->items)[self->cur++]);
    }
    return VX_OBJ_STOP_ITERATION;
}

static vx_obj_t bytearray_getiter(vx_obj_t o_in, vx_obj_iter_buf_t *iter_buf) {
    static_assert(sizeof(vx_obj_bytearray_it_t) <= sizeof(vx_obj_iter_buf_t));
    vx_obj_bytearray_it_t *o = reinterpret_cast<vx_obj_bytearray_it_t *>(iter_buf);
    o->base.type = &vx_type_polymorph_iter;
    o->iternext = bytearray_it_iternext;
    o->array = VX_OBJ_TO_PTR<vx_obj_array_t>(o_in);
    o->cur = 0;
    return VX_OBJ_FROM_PTR(o);
}

VX_DEFINE_CONST_OBJ_TYPE(vx_type_bytearray, VX_QSTR_bytearray, TYPE_FLAG_EQ_ANY_TYPE | TYPE_FLAG_STACK_SLICE,
    vx_slot_make_new(bytearray_make_new),
    vx_slot_print(bytearray_print),
    vx_slot_unary_op(bytearray_unary_op),
    vx_slot_binary_op(bytearray_binary_op),
    vx_slot_subscr(bytearray_subscr),
    vx_slot_iter(bytearray_getiter),
    vx_slot_buffer(bytearray_get_buffer),
    vx_slot_locals_dict(&vx_obj_bytearray_locals_dict));
