// The struct module: packing values into bytes and unpacking them, by a
// format of an optional byte-order character and typecoded items.
//
// A format is read twice by each call: once to size it and count its items,
// once to move the values, so the buffer's size and the number of values are
// checked before a byte is moved.
#include <cstring>

#include "py/argcheck.h"
#include "py/binary.h"
#include "py/builtin.h"
#include "py/objseq.h"
#include "py/objstr.h"
#include "py/runtime.h"

// The layout character, if the format starts with one; '!' is '>'.
static char fmt_layout(const char **fmt) {
    char c = **fmt;
    switch (c) {
        case '!':
            (*fmt)++;
            return VX_BINARY_BIG;
        case '@':
        case '<':
        case '>':
            (*fmt)++;
            return c;
        default:
            return VX_BINARY_NATIVE;
    }
}

// The next item: its typecode (0 when the format ends inside a count) and
// its repeat count (1 when absent); *fmt is moved past it.
VX_ALWAYS_INLINE static char fmt_next(const char **fmt, const char *end, size_t *cnt) {
    const char *p = *fmt;
    char c = *p++;
    size_t n = 1;
    if ((unsigned)(c - '0') < 10) {
        n = (size_t)(c - '0');
        for (;;) {
            if (p >= end) {
                c = '\0';
                break;
            }
            c = *p++;
            if ((unsigned)(c - '0') >= 10) {
                break;
            }
            n = n * 10 + (size_t)(c - '0');
            if (n > (size_t)VX_SMALL_INT_MAX) {
                vx_raise_msg(&vx_type_OverflowError, VX_ERROR_TEXT("small int overflow"));
            }
        }
    }
    *fmt = p;
    *cnt = n;
    return c;
}

// The byte size of a format and the number of values it packs.
static size_t fmt_size(vx_obj_t fmt_in, size_t *n_items) {
    size_t len;
    const char *fmt = vx_obj_str_get_data(fmt_in, &len);
    const char *end = fmt + len;
    char layout = fmt_layout(&fmt);
    size_t size = 0;
    size_t items = 0;
    while (fmt < end) {
        size_t cnt;
        char c = fmt_next(&fmt, end, &cnt);
        size_t add;
        if (c == 's') {
            add = cnt;
            items++;
        } else {
            size_t align;
            add = vx_binary_get_size(layout, c, &align);
            if (cnt == 0) {
                continue;
            }
            if (c != 'x') {
                items += cnt;
            }
            // Aligning the first of the run aligns them all: the size is the alignment.
            if (align > 1) {
                size = (size + align - 1) & ~(align - 1);
            }
            if (cnt > 1) {
                add = vx_seq_multiply_len(add, cnt);
            }
        }
        size += add;
        if (size > (size_t)VX_SMALL_INT_MAX) {
            vx_raise_msg(&vx_type_OverflowError, VX_ERROR_TEXT("small int overflow"));
        }
    }
    if (n_items != nullptr) {
        *n_items = items;
    }
    return size;
}

// The format argument: a str or bytes.
static vx_obj_t fmt_arg(vx_obj_t fmt) {
    if (!vx_obj_is_str_or_bytes(fmt)) {
        vx_raise_msg_varg(&vx_type_TypeError, VX_ERROR_TEXT("can't convert '%q' object to %q implicitly"),
            (qstr)vx_obj_get_type(fmt)->name, VX_QSTR_str);
    }
    return fmt;
}

static vx_obj_t struct_calcsize(vx_obj_t fmt_in) {
    return VX_OBJ_NEW_SMALL_INT(fmt_size(fmt_arg(fmt_in), nullptr));
}
static VX_DEFINE_CONST_FUN_OBJ_1(struct_calcsize_obj, struct_calcsize);

// Writes the values into p (size bytes, known to hold the whole format); the
// caller has checked the number of values.
static void pack_into_internal(vx_obj_t fmt_in, byte *p, const vx_obj_t *args) {
    size_t len;
    const char *fmt = vx_obj_str_get_data(fmt_in, &len);
    const char *end = fmt + len;
    char layout = fmt_layout(&fmt);
    const byte *base = p;
    while (fmt < end) {
        size_t cnt;
        char c = fmt_next(&fmt, end, &cnt);
        if (c == 's') {
            vx_buffer_info_t bufinfo;
            vx_get_buffer_raise(*args++, &bufinfo, VX_BUFFER_READ);
            size_t n = bufinfo.len < cnt ? bufinfo.len : cnt;
            memcpy(p, bufinfo.buf, n);
            memset(p + n, 0, cnt - n);
            p += cnt;
        } else if (c == 'x') {
            memset(p, 0, cnt);
            p += cnt;
        } else {
            for (; cnt > 0; cnt--) {
                vx_binary_set_val(layout, c, *args++, base, &p);
            }
        }
    }
}

// Checks that the values match the format's items; returns its size.
static size_t pack_check(vx_obj_t fmt_in, size_t n_values) {
    size_t n_items;
    size_t size = fmt_size(fmt_arg(fmt_in), &n_items);
    vx_arg_validate_length(n_values, n_items, VX_QSTR_values);
    return size;
}

static vx_obj_t struct_pack(size_t n_args, const vx_obj_t *args) {
    size_t size = pack_check(args[0], n_args - 1);
    vstr_t vstr;
    vstr_init_len(&vstr, size);
    byte *p = reinterpret_cast<byte *>(vstr.buf);
    memset(p, 0, size);
    pack_into_internal(args[0], p, args + 1);
    return vx_obj_new_str_type_from_vstr(&vx_type_bytes, &vstr);
}
static VX_DEFINE_CONST_FUN_OBJ_VAR(struct_pack_obj, 1, struct_pack);

static vx_obj_t struct_pack_into(size_t n_args, const vx_obj_t *args) {
    size_t size = pack_check(args[0], n_args - 3);
    vx_buffer_info_t bufinfo;
    vx_get_buffer_raise(args[1], &bufinfo, VX_BUFFER_WRITE);
    vx_int_t offset = vx_obj_get_int(args[2]);
    if (offset < 0) {
        offset += (vx_int_t)bufinfo.len;
    }
    if (offset < 0 || (size_t)offset > bufinfo.len || bufinfo.len - (size_t)offset < size) {
        vx_raise_RuntimeError(VX_ERROR_TEXT("Buffer too small"));
    }
    pack_into_internal(args[0], static_cast<byte *>(bufinfo.buf) + offset, args + 3);
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_VAR(struct_pack_into_obj, 3, struct_pack_into);

// The n_items values of a format read from p: 's' items as bytes, pads skipped.
static vx_obj_t unpack_internal(vx_obj_t fmt_in, size_t n_items, const byte *p) {
    vx_obj_tuple_t *res = VX_OBJ_TO_PTR<vx_obj_tuple_t>(vx_obj_new_tuple(n_items, nullptr));
    size_t len;
    const char *fmt = vx_obj_str_get_data(fmt_in, &len);
    const char *end = fmt + len;
    char layout = fmt_layout(&fmt);
    const byte *base = p;
    size_t i = 0;
    while (fmt < end) {
        size_t cnt;
        char c = fmt_next(&fmt, end, &cnt);
        if (c == 's') {
            res->items[i++] = vx_obj_new_bytes(p, cnt);
            p += cnt;
        } else if (c == 'x') {
            p += cnt;
        } else {
            for (; cnt > 0; cnt--) {
                res->items[i++] = vx_binary_get_val(layout, c, base, &p);
            }
        }
    }
    return VX_OBJ_FROM_PTR(res);
}

static vx_obj_t struct_unpack(vx_obj_t fmt_in, vx_obj_t buffer) {
    size_t n_items;
    size_t size = fmt_size(fmt_arg(fmt_in), &n_items);
    vx_buffer_info_t bufinfo;
    vx_get_buffer_raise(buffer, &bufinfo, VX_BUFFER_READ);
    if (bufinfo.len != size) {
        vx_raise_RuntimeError(VX_ERROR_TEXT("buffer size must match format"));
    }
    return unpack_internal(fmt_in, n_items, static_cast<const byte *>(bufinfo.buf));
}
static VX_DEFINE_CONST_FUN_OBJ_2(struct_unpack_obj, struct_unpack);

static vx_obj_t struct_unpack_from(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args) {
    enum { ARG_format, ARG_buffer, ARG_offset };
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_format, VX_ARG_REQUIRED | VX_ARG_OBJ, {.u_obj = VX_OBJ_NULL}},
        {VX_QSTR_buffer, VX_ARG_REQUIRED | VX_ARG_OBJ, {.u_obj = VX_OBJ_NULL}},
        {VX_QSTR_offset, VX_ARG_INT, {.u_int = 0}},
    };
    vx_arg_val_t args[VX_ARRAY_SIZE(allowed_args)];
    vx_arg_parse_all(n_args, pos_args, kw_args, VX_ARRAY_SIZE(allowed_args), allowed_args, args);
    vx_obj_t fmt_in = fmt_arg(args[ARG_format].u_obj);
    size_t n_items;
    size_t size = fmt_size(fmt_in, &n_items);
    vx_buffer_info_t bufinfo;
    vx_get_buffer_raise(args[ARG_buffer].u_obj, &bufinfo, VX_BUFFER_READ);
    vx_int_t offset = args[ARG_offset].u_int;
    if (offset < 0) {
        offset += (vx_int_t)bufinfo.len;
    }
    if (offset < 0 || (size_t)offset > bufinfo.len || bufinfo.len - (size_t)offset < size) {
        vx_raise_RuntimeError(VX_ERROR_TEXT("buffer too small"));
    }
    return unpack_internal(fmt_in, n_items, static_cast<const byte *>(bufinfo.buf) + offset);
}
static VX_DEFINE_CONST_FUN_OBJ_KW(struct_unpack_from_obj, 0, struct_unpack_from);

static const vx_rom_map_elem_t struct_module_globals_table[] = {
    {VX_ROM_QSTR(VX_QSTR___name__), VX_ROM_QSTR(VX_QSTR_struct)},
    {VX_ROM_QSTR(VX_QSTR_calcsize), VX_ROM_PTR(&struct_calcsize_obj)},
    {VX_ROM_QSTR(VX_QSTR_pack), VX_ROM_PTR(&struct_pack_obj)},
    {VX_ROM_QSTR(VX_QSTR_pack_into), VX_ROM_PTR(&struct_pack_into_obj)},
    {VX_ROM_QSTR(VX_QSTR_unpack), VX_ROM_PTR(&struct_unpack_obj)},
    {VX_ROM_QSTR(VX_QSTR_unpack_from), VX_ROM_PTR(&struct_unpack_from_obj)},
};
static VX_DEFINE_CONST_DICT(struct_module_globals, struct_module_globals_table);

extern const vx_obj_module_t vx_module_struct;
const vx_obj_module_t vx_module_struct = {{&vx_type_module}, const_cast<vx_obj_dict_t *>(&struct_module_globals)};
VX_REGISTER_MODULE(VX_QSTR_struct, vx_module_struct);
