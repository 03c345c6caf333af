// MessagePack: values written with the first encoding that fits them, and
// every standard type byte read back.
//
// Lengths read from a stream are not trusted: strings and byte strings are
// read in pieces as the data arrives, and containers grow as their items
// arrive, so a forged length costs no more memory than the bytes that back
// it. A stream that ends inside a value raises "short read"; only an empty
// stream, where a value should start, raises EOFError.
#include <cstring>

#include "shared-bindings/msgpack/__init__.h"

#include "py/objarray.h"
#include "py/objint.h"
#include "py/objstr.h"
#include "py/runtime.h"
#include "py/stackctrl.h"
#include "py/stream.h"
#include "shared-bindings/msgpack/ExtType.h"

struct msgpack_stream_t {
    vx_obj_t stream_obj;
    vx_uint_t (*read)(vx_obj_t obj, void *buf, vx_uint_t size, int *errcode);
    vx_uint_t (*write)(vx_obj_t obj, const void *buf, vx_uint_t size, int *errcode);
    int errcode;
};

// Containers claiming more items than this grow as the items arrive instead
// of being sized up front.
#define MSGPACK_PRESIZE_MAX (1024)

// ---- Transfers ---------------------------------------------------------------

// Writes all n bytes (nothing for n = 0). An error raises OSError; a stream
// that takes no more bytes raises EOFError.
static void write_bytes(msgpack_stream_t *s, const void *buf, size_t n) {
    const byte *p = static_cast<const byte *>(buf);
    while (n > 0) {
        vx_uint_t done = s->write(s->stream_obj, p, n, &s->errcode);
        if (done == VX_STREAM_ERROR) {
            vx_raise_OSError(s->errcode);
        }
        if (done == 0) {
            vx_raise_msg(&vx_type_EOFError, nullptr);
        }
        p += done;
        n -= done;
    }
}

// Reads exactly n bytes (nothing for n = 0). An error raises OSError; an end
// of stream raises "short read", or EOFError when it comes before the first
// byte and at_start is set (no value has begun).
static void read_bytes(msgpack_stream_t *s, void *buf, size_t n, bool at_start = false) {
    byte *p = static_cast<byte *>(buf);
    size_t got = 0;
    while (got < n) {
        vx_uint_t r = s->read(s->stream_obj, p + got, n - got, &s->errcode);
        if (r == VX_STREAM_ERROR) {
            vx_raise_OSError(s->errcode);
        }
        if (r == 0) {
            if (at_start && got == 0) {
                vx_raise_msg(&vx_type_EOFError, nullptr);
            }
            vx_raise_ValueError(VX_ERROR_TEXT("short read"));
        }
        got += r;
    }
}

// ---- Packing -----------------------------------------------------------------

static void write1(msgpack_stream_t *s, byte b) {
    write_bytes(s, &b, 1);
}

// A type byte followed by a big-endian number of 1, 2 or 4 bytes.
static void write_head(msgpack_stream_t *s, byte code, uint32_t value, size_t size) {
    byte buf[5] = {code};
    for (size_t i = 0; i < size; i++) {
        buf[1 + i] = (byte)(value >> (8 * (size - 1 - i)));
    }
    write_bytes(s, buf, 1 + size);
}

// The size header of a str, bin or ext: base code c for 8-bit lengths, c + 1
// for 16 and c + 2 for 32.
static void write_size(msgpack_stream_t *s, byte base, size_t n) {
    if (n < 256) {
        write_head(s, base, n, 1);
    } else if (n <= 0xffff) {
        write_head(s, base + 1, n, 2);
    } else {
        write_head(s, base + 2, n, 4);
    }
}

// The header of an array (fixarray, 0xdc, 0xdd) or map (fixmap, 0xde, 0xdf).
static void write_container(msgpack_stream_t *s, byte fix, byte code16, size_t n) {
    if (n <= 15) {
        write1(s, fix | (byte)n);
    } else if (n <= 0xffff) {
        write_head(s, code16, n, 2);
    } else {
        write_head(s, code16 + 1, n, 4);
    }
}

static void pack_int(msgpack_stream_t *s, vx_int_t v) {
    if (v >= -31 && v <= 127) {
        write1(s, (byte)v);
    } else if (v >= -128 && v <= 127) {
        write_head(s, 0xd0, (uint32_t)v & 0xff, 1);
    } else if (v >= -32768 && v <= 32767) {
        write_head(s, 0xd1, (uint32_t)v & 0xffff, 2);
    } else {
        write_head(s, 0xd2, (uint32_t)v, 4);
    }
}

static void pack_ext(msgpack_stream_t *s, mod_msgpack_extype_obj_t *ext) {
    vx_buffer_info_t info;
    vx_get_buffer_raise(ext->data, &info, VX_BUFFER_READ);
    byte code = (byte)ext->code;
    switch (info.len) {
        case 1: write_head(s, 0xd4, code, 1); break;
        case 2: write_head(s, 0xd5, code, 1); break;
        case 4: write_head(s, 0xd6, code, 1); break;
        case 8: write_head(s, 0xd7, code, 1); break;
        case 16: write_head(s, 0xd8, code, 1); break;
        default:
            write_size(s, 0xc7, info.len);
            write1(s, code);
            break;
    }
    write_bytes(s, info.buf, info.len);
}

static void pack(msgpack_stream_t *s, vx_obj_t obj, vx_obj_t default_handler) {
    vx_stack_check();
    if (vx_obj_is_small_int(obj)) {
        pack_int(s, VX_OBJ_SMALL_INT_VALUE(obj));
    } else if (vx_obj_is_str(obj)) {
        size_t len;
        const char *data = vx_obj_str_get_data(obj, &len);
        if (len <= 31) {
            write1(s, 0xa0 | (byte)len);
        } else {
            write_size(s, 0xd9, len);
        }
        write_bytes(s, data, len);
    } else if (vx_obj_is_float(obj)) {
        float f = vx_obj_float_get(obj);
        uint32_t bits;
        memcpy(&bits, &f, sizeof(bits));
        write_head(s, 0xca, bits, 4);
    } else if (obj == vx_const_none) {
        write1(s, 0xc0);
    } else if (obj == vx_const_false) {
        write1(s, 0xc2);
    } else if (obj == vx_const_true) {
        write1(s, 0xc3);
    } else if (vx_obj_is_type(obj, &mod_msgpack_exttype_type)) {
        pack_ext(s, VX_OBJ_TO_PTR<mod_msgpack_extype_obj_t>(obj));
    } else if (vx_obj_is_type(obj, &vx_type_tuple) || vx_obj_is_type(obj, &vx_type_list)) {
        size_t len;
        vx_obj_t *items;
        vx_obj_get_array(obj, &len, &items);
        write_container(s, 0x90, 0xdc, len);
        for (size_t i = 0; i < len; i++) {
            // A default handler may shrink the list: read it afresh.
            vx_obj_get_array(obj, &len, &items);
            if (i >= len) {
                break;
            }
            pack(s, items[i], default_handler);
        }
    } else if (vx_obj_is_type(obj, &vx_type_dict)) {
        vx_map_t *map = &VX_OBJ_TO_PTR<vx_obj_dict_t>(obj)->map;
        write_container(s, 0x80, 0xde, map->used);
        // The table is read afresh at every slot, for the same reason.
        for (size_t i = 0; i < map->alloc; i++) {
            if (vx_map_slot_is_filled(map, i)) {
                vx_obj_t value = map->table[i].value;
                pack(s, map->table[i].key, default_handler);
                pack(s, value, default_handler);
            }
        }
    } else {
        vx_buffer_info_t info;
        if (vx_get_buffer(obj, &info, VX_BUFFER_READ)) {
            write_size(s, 0xc4, info.len);
            write_bytes(s, info.buf, info.len);
        } else if (default_handler == VX_OBJ_NULL) {
            vx_raise_ValueError(VX_ERROR_TEXT("no default packer"));
        } else {
            pack(s, vx_call_function_1(default_handler, obj), VX_OBJ_NULL);
        }
    }
}

void common_hal_msgpack_pack(vx_obj_t obj, vx_obj_t stream, vx_obj_t default_handler) {
    const vx_stream_p_t *p = vx_get_stream_raise(stream, VX_STREAM_OP_WRITE);
    msgpack_stream_t s = {stream, p->read, p->write, 0};
    pack(&s, obj, default_handler);
}

// ---- Unpacking ---------------------------------------------------------------

// A big-endian unsigned number of 1, 2, 4 or 8 bytes.
static uint64_t read_uint(msgpack_stream_t *s, size_t size) {
    byte buf[8];
    read_bytes(s, buf, size);
    uint64_t v = 0;
    for (size_t i = 0; i < size; i++) {
        v = (v << 8) | buf[i];
    }
    return v;
}

// n bytes as str or bytes, read in pieces of at most 256 bytes into a buffer
// that grows as they arrive. A str must be valid UTF-8.
static vx_obj_t read_text(msgpack_stream_t *s, size_t n, const vx_obj_type_t *type) {
    vstr_t vstr;
    vstr_init(&vstr, n < 256 ? n : 256);
    while (vstr.len < n) {
        size_t piece = n - vstr.len < 256 ? n - vstr.len : 256;
        vstr_ensure_extra(&vstr, piece);
        read_bytes(s, vstr.buf + vstr.len, piece);
        vstr.len += piece;
    }
    if (type == &vx_type_str && !unicode_encoding_check(VX_ENCODING_UTF8, (const byte *)vstr.buf, vstr.len)) {
        vx_raise_msg(&vx_type_UnicodeError, nullptr);
    }
    return vx_obj_new_str_type_from_vstr(type, &vstr);
}

static vx_obj_t unpack(msgpack_stream_t *s, vx_obj_t ext_hook, bool use_list, bool at_start);

static vx_obj_t unpack_array(msgpack_stream_t *s, size_t n, vx_obj_t ext_hook, bool use_list) {
    if (n > 0x3fffffff) {
        vx_raise_msg_varg(&vx_type_ValueError, VX_ERROR_TEXT("%q too long"), VX_QSTR_array);
    }
    if (n <= MSGPACK_PRESIZE_MAX) {
        vx_obj_t seq = use_list ? vx_obj_new_list(n, nullptr) : vx_obj_new_tuple(n, nullptr);
        size_t len;
        vx_obj_t *items;
        vx_obj_get_array(seq, &len, &items);
        for (size_t i = 0; i < n; i++) {
            items[i] = unpack(s, ext_hook, use_list, false);
        }
        return seq;
    }
    vx_obj_t list = vx_obj_new_list(0, nullptr);
    for (size_t i = 0; i < n; i++) {
        vx_obj_list_append(list, unpack(s, ext_hook, use_list, false));
    }
    if (use_list) {
        return list;
    }
    size_t len;
    vx_obj_t *items;
    vx_obj_get_array(list, &len, &items);
    return vx_obj_new_tuple(len, items);
}

static vx_obj_t unpack_map(msgpack_stream_t *s, size_t n, vx_obj_t ext_hook, bool use_list) {
    vx_obj_t dict = vx_obj_new_dict(n <= MSGPACK_PRESIZE_MAX ? n : MSGPACK_PRESIZE_MAX);
    for (size_t i = 0; i < n; i++) {
        vx_obj_t key = unpack(s, ext_hook, use_list, false);
        vx_obj_t value = unpack(s, ext_hook, use_list, false);
        vx_obj_dict_store(dict, key, value);
    }
    return dict;
}

static vx_obj_t unpack_ext(msgpack_stream_t *s, size_t n, vx_obj_t ext_hook) {
    int8_t code = (int8_t)read_uint(s, 1);
    vx_obj_t data = read_text(s, n, &vx_type_bytes);
    if (ext_hook != VX_OBJ_NULL) {
        return vx_call_function_2(ext_hook, VX_OBJ_NEW_SMALL_INT(code), data);
    }
    return mod_msgpack_exttype_new(code, data);
}

static vx_obj_t unpack(msgpack_stream_t *s, vx_obj_t ext_hook, bool use_list, bool at_start) {
    vx_stack_check();
    byte b;
    read_bytes(s, &b, 1, at_start);
    if (b < 0x80 || b >= 0xe0) {
        return VX_OBJ_NEW_SMALL_INT((int8_t)b);
    }
    if (b >= 0xa0 && b <= 0xbf) {
        return read_text(s, b & 0x1f, &vx_type_str);
    }
    if (b >= 0x90 && b <= 0x9f) {
        return unpack_array(s, b & 0x0f, ext_hook, use_list);
    }
    if (b <= 0x8f) {
        return unpack_map(s, b & 0x0f, ext_hook, use_list);
    }
    switch (b) {
        case 0xc0: return vx_const_none;
        case 0xc2: return vx_const_false;
        case 0xc3: return vx_const_true;
        case 0xc4:
        case 0xc5:
        case 0xc6:
            return read_text(s, read_uint(s, (size_t)1 << (b - 0xc4)), &vx_type_bytes);
        case 0xc7:
        case 0xc8:
        case 0xc9:
            return unpack_ext(s, read_uint(s, (size_t)1 << (b - 0xc7)), ext_hook);
        case 0xca: {
            uint32_t bits = (uint32_t)read_uint(s, 4);
            float f;
            memcpy(&f, &bits, sizeof(f));
            return vx_obj_new_float(f);
        }
        case 0xcb: {
            uint64_t bits = read_uint(s, 8);
            double d;
            memcpy(&d, &bits, sizeof(d));
            return vx_obj_new_float((float)d);
        }
        case 0xcc: return VX_OBJ_NEW_SMALL_INT((vx_int_t)read_uint(s, 1));
        case 0xcd: return VX_OBJ_NEW_SMALL_INT((vx_int_t)read_uint(s, 2));
        case 0xce: return vx_obj_new_int_from_uint((vx_uint_t)read_uint(s, 4));
        case 0xcf: return vx_obj_new_int_from_ull(read_uint(s, 8));
        case 0xd0: return VX_OBJ_NEW_SMALL_INT((int8_t)read_uint(s, 1));
        case 0xd1: return VX_OBJ_NEW_SMALL_INT((int16_t)read_uint(s, 2));
        case 0xd2: return vx_obj_new_int((int32_t)read_uint(s, 4));
        case 0xd3: return vx_obj_new_int_from_ll((int64_t)read_uint(s, 8));
        case 0xd4:
        case 0xd5:
        case 0xd6:
        case 0xd7:
        case 0xd8:
            return unpack_ext(s, (size_t)1 << (b - 0xd4), ext_hook);
        case 0xd9:
        case 0xda:
        case 0xdb:
            return read_text(s, read_uint(s, (size_t)1 << (b - 0xd9)), &vx_type_str);
        case 0xdc:
        case 0xdd:
            return unpack_array(s, read_uint(s, b == 0xdc ? 2 : 4), ext_hook, use_list);
        case 0xde:
        case 0xdf: {
            size_t n = read_uint(s, b == 0xde ? 2 : 4);
            if (n >= 0x20000000) {
                vx_raise_msg_varg(&vx_type_ValueError, VX_ERROR_TEXT("%q too long"), VX_QSTR_map);
            }
            return unpack_map(s, n, ext_hook, use_list);
        }
        default:
            vx_raise_ValueError(VX_ERROR_TEXT("Invalid format"));
    }
}

vx_obj_t common_hal_msgpack_unpack(vx_obj_t stream, vx_obj_t ext_hook, bool use_list) {
    const vx_stream_p_t *p = vx_get_stream_raise(stream, VX_STREAM_OP_READ);
    msgpack_stream_t s = {stream, p->read, p->write, 0};
    return unpack(&s, ext_hook, use_list, true);
}
