// str and bytes: construction, the shared method table and the helpers other
// types (bytearray, formatting, the builtins) use.
#pragma once

#include "py/obj.h"
#include "py/vxprint.h"

// Text and length of an interned string or a str/bytes record.
VX_ALWAYS_INLINE const byte *vx_obj_str_data(vx_obj_t o, size_t *len) {
    if (vx_obj_is_qstr(o)) {
        return qstr_data(VX_OBJ_QSTR_VALUE(o), len);
    }
    const vx_obj_str_t *s = VX_OBJ_TO_PTR<const vx_obj_str_t>(o);
    *len = s->len;
    return s->data;
}

// Encodings accepted by encode, decode and the constructors.
enum { VX_ENCODING_UTF8 = 0, VX_ENCODING_ASCII = 1 };
bool unicode_encoding_check(int encoding, const byte *data, size_t len);

vx_obj_t vx_obj_new_str_via_qstr(const char *data, size_t len);
vx_obj_t vx_obj_new_str_type_from_vstr(const vx_obj_type_t *type, vstr_t *vstr);
// A result of a method: the type of self, an interned word for str text that
// is already interned.
vx_obj_t vx_obj_new_str_of_type(const vx_obj_type_t *type, const byte *data, size_t len);

vx_obj_t vx_obj_str_make_new(const vx_obj_type_t *type, size_t n_args, size_t n_kw, const vx_obj_t *args);
vx_obj_t vx_obj_bytes_make_new(const vx_obj_type_t *type, size_t n_args, size_t n_kw, const vx_obj_t *args);
vx_obj_t vx_obj_str_binary_op(vx_binary_op_t op, vx_obj_t lhs_in, vx_obj_t rhs_in);
vx_obj_t vx_obj_str_unary_op(vx_unary_op_t op, vx_obj_t self_in);
void vx_str_print_quoted(const vx_print_t *print, const byte *str_data, size_t str_len, bool is_bytes);
void vx_str_print_json(const vx_print_t *print, const byte *str_data, size_t str_len);

// Search: the first (direction 1) or last (direction -1) occurrence of the
// needle, or null.
const byte *find_subbytes(const byte *haystack, size_t hlen, const byte *needle, size_t nlen, int direction);

// The method tables. One table serves bytearray, bytes and str; each type
// sees a contiguous part of it.
extern const vx_obj_dict_t vx_obj_str_locals_dict;
extern const vx_obj_dict_t vx_obj_bytes_locals_dict;
extern const vx_obj_dict_t vx_obj_bytearray_locals_dict;

// hex([sep]) of bytes, bytearray and memoryview.
vx_obj_t vx_obj_bytes_hex(size_t n_args, const vx_obj_t *args, const vx_obj_type_t *type);
vx_obj_t vx_obj_bytes_fromhex(vx_obj_t type_in, vx_obj_t data);

// The string formatting engine (py/format.cpp): `pattern % args` and
// str.format.
vx_obj_t vx_obj_str_modulo(vx_obj_t pattern, vx_obj_t args);
vx_obj_t vx_obj_str_format(size_t n_args, const vx_obj_t *args, vx_map_t *kwargs);

// The byte position of code point `index` (at most the length) of str text.
const byte *vx_str_index_to_ptr(const byte *data, size_t len, size_t index);

// bytearray (the byte form of the array object).
vx_obj_t vx_obj_new_bytearray(size_t n, const void *items);
