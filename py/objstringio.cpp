// io.StringIO and io.BytesIO: streams over a buffer in the heap. The two
// types share everything but the stream's text flag, the result type of
// getvalue and their printed names.
#include "py/objstringio.h"

#include <cstring>

#include "py/argcheck.h"
#include "py/moderrno.h"
#include "py/objstr.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "py/stream.h"
#include "py/vxprint.h"

// Room reserved by a constructor without a size.
#define STRINGIO_DEFAULT_ALLOC (16)

static bool is_stringio_type(const vx_obj_type_t *t) {
    return t == &vx_type_stringio || t == &vx_type_bytesio;
}

// The native record behind self: the object itself, or the native part of
// an instance of a Python subclass (the stream functions are reached with
// the instance, through the protocol the subclass inherits).
static vx_obj_stringio_t *native(vx_obj_t self_in) {
    if (!is_stringio_type(vx_obj_get_type(self_in))) {
        vx_obj_t base = vx_obj_cast_to_native_base(self_in, VX_OBJ_FROM_PTR(&vx_type_stringio));
        if (base == VX_OBJ_NULL) {
            base = vx_obj_cast_to_native_base(self_in, VX_OBJ_FROM_PTR(&vx_type_bytesio));
        }
        self_in = base;
    }
    return VX_OBJ_TO_PTR<vx_obj_stringio_t>(self_in);
}

static vx_obj_stringio_t *open_native(vx_obj_t self_in) {
    vx_obj_stringio_t *o = native(self_in);
    if (o->vstr.buf == nullptr) {
        vx_raise_ValueError(VX_ERROR_TEXT("I/O operation on closed file"));
    }
    return o;
}

static void stringio_print(const vx_print_t *print, vx_obj_t self_in, vx_print_kind_t kind) {
    (void)kind;
    vx_obj_stringio_t *o = native(self_in);
    vx_printf(print, o->base.type == &vx_type_stringio ? "<io.StringIO 0x%x>" : "<io.BytesIO 0x%x>",
              (unsigned)(uintptr_t)o);
}

static vx_uint_t stringio_read(vx_obj_t self_in, void *buf, vx_uint_t size, int *errcode) {
    (void)errcode;
    vx_obj_stringio_t *o = open_native(self_in);
    vx_uint_t left = o->pos < o->vstr.len ? o->vstr.len - o->pos : 0;
    if (size > left) {
        size = left;
    }
    memcpy(buf, o->vstr.buf + o->pos, size);
    o->pos += size;
    return size;
}

// Makes sure the buffer is the object's own (not a referenced str or bytes)
// and holds at least need bytes. Growth is by half again, so a stream built
// from many small writes copies each byte a bounded number of times.
static void stringio_reserve(vx_obj_stringio_t *o, size_t need) {
    if (o->ref_obj != VX_OBJ_NULL) {
        size_t alloc = need > o->vstr.len ? need : o->vstr.len;
        char *own = static_cast<char *>(m_malloc_without_collect(alloc));
        memcpy(own, o->vstr.buf, o->vstr.len);
        o->vstr.buf = own;
        o->vstr.alloc = alloc;
        o->vstr.fixed_buf = false;
        o->ref_obj = VX_OBJ_NULL;
        return;
    }
    if (need > o->vstr.alloc) {
        size_t alloc = o->vstr.alloc + o->vstr.alloc / 2;
        if (alloc < need) {
            alloc = need;
        }
        o->vstr.buf = m_renew(char, o->vstr.buf, o->vstr.alloc, alloc);
        o->vstr.alloc = alloc;
    }
}

static vx_uint_t stringio_write(vx_obj_t self_in, const void *buf, vx_uint_t size, int *errcode) {
    vx_obj_stringio_t *o = open_native(self_in);
    vx_uint_t end = o->pos + size;
    if (end < o->pos) {
        *errcode = VX_EFBIG;
        return VX_STREAM_ERROR;
    }
    if (size == 0) {
        return 0;
    }
    stringio_reserve(o, end);
    if (o->pos > o->vstr.len) {
        memset(o->vstr.buf + o->vstr.len, 0, o->pos - o->vstr.len);
    }
    memcpy(o->vstr.buf + o->pos, buf, size);
    o->pos = end;
    if (end > o->vstr.len) {
        o->vstr.len = end;
    }
    return size;
}

// Seeks relative to the start, the position or the end; a relative seek
// before the start stops at 0. Positions stay within what tell() can show.
static vx_uint_t stringio_seek(vx_obj_stringio_t *o, vx_stream_seek_t *s, int *errcode) {
    vx_uint_t ref;
    switch (s->whence) {
        case 0:
            ref = 0;
            break;
        case 1:
            ref = o->pos;
            break;
        case 2:
            ref = o->vstr.len;
            break;
        default:
            *errcode = VX_EINVAL;
            return VX_STREAM_ERROR;
    }
    vx_uint_t pos;
    if (s->offset < 0) {
        vx_uint_t back = (vx_uint_t)0 - (vx_uint_t)s->offset;
        if (s->whence == 0) {
            *errcode = VX_EINVAL;
            return VX_STREAM_ERROR;
        }
        pos = back > ref ? 0 : ref - back;
    } else {
        pos = ref + (vx_uint_t)s->offset;
        if (pos < ref || pos > ((vx_uint_t)-1 >> 1)) {
            *errcode = VX_EINVAL;
            return VX_STREAM_ERROR;
        }
    }
    o->pos = pos;
    s->offset = (vx_off_t)pos;
    return 0;
}

static vx_uint_t stringio_ioctl(vx_obj_t self_in, vx_uint_t request, uintptr_t arg, int *errcode) {
    vx_obj_stringio_t *o = native(self_in);
    if (request == VX_STREAM_CLOSE) {
        // Closing twice is harmless (a close inside a with block).
        if (o->vstr.buf != nullptr && !o->vstr.fixed_buf) {
            m_del(char, o->vstr.buf, o->vstr.alloc);
        }
        o->vstr.buf = nullptr;
        o->vstr.alloc = 0;
        o->vstr.len = 0;
        o->ref_obj = VX_OBJ_NULL;
        return 0;
    }
    open_native(self_in);
    switch (request) {
        case VX_STREAM_SEEK:
            return stringio_seek(o, reinterpret_cast<vx_stream_seek_t *>(arg), errcode);
        case VX_STREAM_FLUSH:
            return 0;
        default:
            *errcode = VX_EINVAL;
            return VX_STREAM_ERROR;
    }
}

static const vx_stream_p_t stringio_stream_p = {
    VX_STREAM_PROTOCOL_ID, stringio_read, stringio_write, stringio_ioctl, 1, 0, 0, 0};

static const vx_stream_p_t bytesio_stream_p = {
    VX_STREAM_PROTOCOL_ID, stringio_read, stringio_write, stringio_ioctl, 0, 0, 0, 0};

// getvalue(): the whole content; the object given to the constructor itself
// while nothing was written and it has the result's type.
static vx_obj_t stringio_getvalue(vx_obj_t self_in) {
    vx_obj_stringio_t *o = open_native(self_in);
    bool text = o->base.type == &vx_type_stringio;
    if (o->ref_obj != VX_OBJ_NULL && (text ? vx_obj_is_str(o->ref_obj) : vx_obj_is_type(o->ref_obj, &vx_type_bytes))) {
        return o->ref_obj;
    }
    return vx_stream_result(text ? &stringio_stream_p : &bytesio_stream_p, reinterpret_cast<const byte *>(o->vstr.buf),
                            o->vstr.len);
}
static VX_DEFINE_CONST_FUN_OBJ_1(stringio_getvalue_obj, stringio_getvalue);

static vx_obj_t stringio___enter__(vx_obj_t self_in) {
    return self_in;
}
static VX_DEFINE_CONST_FUN_OBJ_1(stringio___enter___obj, stringio___enter__);

// StringIO([initial]) and BytesIO([initial]): nothing (or None) reserves the
// default room, an integer that many bytes; a str or bytes is referenced
// until the first write, any other buffer is copied.
static vx_obj_t stringio_make_new(const vx_obj_type_t *type, size_t n_args, size_t n_kw, const vx_obj_t *args) {
    vx_arg_check_num_sig(n_args, n_kw, VX_OBJ_FUN_MAKE_SIG(0, 1, false));
    vx_obj_stringio_t *o = vx_obj_malloc(vx_obj_stringio_t, type);
    o->pos = 0;
    o->ref_obj = VX_OBJ_NULL;
    vx_obj_t init = n_args > 0 ? args[0] : vx_const_none;
    if (init == vx_const_none) {
        vstr_init(&o->vstr, STRINGIO_DEFAULT_ALLOC);
    } else if (vx_obj_is_int(init)) {
        vx_int_t n = vx_arg_validate_int_min(vx_obj_get_int(init), 0, VX_QSTR_initial);
        vstr_init(&o->vstr, (size_t)n);
    } else if (vx_obj_is_str_or_bytes(init)) {
        size_t len;
        const byte *data = vx_obj_str_data(init, &len);
        vstr_init_fixed_buf(&o->vstr, len, const_cast<char *>(reinterpret_cast<const char *>(data)));
        o->vstr.len = len;
        o->ref_obj = init;
    } else {
        vx_buffer_info_t bufinfo;
        vx_get_buffer_raise(init, &bufinfo, VX_BUFFER_READ);
        vstr_init(&o->vstr, bufinfo.len);
        memcpy(o->vstr.buf, bufinfo.buf, bufinfo.len);
        o->vstr.len = bufinfo.len;
    }
    return VX_OBJ_FROM_PTR(o);
}

static const vx_rom_map_elem_t stringio_locals_dict_table[] = {
    {VX_ROM_QSTR(VX_QSTR_read), VX_ROM_PTR(&vx_stream_read_obj)},
    {VX_ROM_QSTR(VX_QSTR_readinto), VX_ROM_PTR(&vx_stream_readinto_obj)},
    {VX_ROM_QSTR(VX_QSTR_readline), VX_ROM_PTR(&vx_stream_unbuffered_readline_obj)},
    {VX_ROM_QSTR(VX_QSTR_readlines), VX_ROM_PTR(&vx_stream_unbuffered_readlines_obj)},
    {VX_ROM_QSTR(VX_QSTR_write), VX_ROM_PTR(&vx_stream_write_obj)},
    {VX_ROM_QSTR(VX_QSTR_seek), VX_ROM_PTR(&vx_stream_seek_obj)},
    {VX_ROM_QSTR(VX_QSTR_tell), VX_ROM_PTR(&vx_stream_tell_obj)},
    {VX_ROM_QSTR(VX_QSTR_flush), VX_ROM_PTR(&vx_stream_flush_obj)},
    {VX_ROM_QSTR(VX_QSTR_close), VX_ROM_PTR(&vx_stream_close_obj)},
    {VX_ROM_QSTR(VX_QSTR_getvalue), VX_ROM_PTR(&stringio_getvalue_obj)},
    {VX_ROM_QSTR(VX_QSTR___enter__), VX_ROM_PTR(&stringio___enter___obj)},
    {VX_ROM_QSTR(VX_QSTR___exit__), VX_ROM_PTR(&vx_stream___exit___obj)},
};
static VX_DEFINE_CONST_DICT(stringio_locals_dict, stringio_locals_dict_table);

VX_DEFINE_CONST_OBJ_TYPE(vx_type_stringio, VX_QSTR_StringIO, TYPE_FLAG_ITER_IS_STREAM,
    vx_slot_make_new(stringio_make_new),
    vx_slot_print(stringio_print),
    vx_slot_iter(&vx_stream_iter_custom),
    vx_slot_protocol(&stringio_stream_p),
    vx_slot_locals_dict(&stringio_locals_dict));

VX_DEFINE_CONST_OBJ_TYPE(vx_type_bytesio, VX_QSTR_BytesIO, TYPE_FLAG_ITER_IS_STREAM,
    vx_slot_make_new(stringio_make_new),
    vx_slot_print(stringio_print),
    vx_slot_iter(&vx_stream_iter_custom),
    vx_slot_protocol(&bytesio_stream_p),
    vx_slot_locals_dict(&stringio_locals_dict));
