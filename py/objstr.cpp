// str and bytes records: construction, printing, equality and hashing.
#include <cstring>

#include "py/obj.h"
#include "py/runtime.h"
#include "py/vxprint.h"

const char *vx_obj_str_get_data(vx_obj_t self_in, size_t *len) {
    if (vx_obj_is_qstr(self_in)) {
        return reinterpret_cast<const char *>(qstr_data(VX_OBJ_QSTR_VALUE(self_in), len));
    }
    vx_obj_str_t *s = VX_OBJ_TO_PTR<vx_obj_str_t>(self_in);
    *len = s->len;
    return reinterpret_cast<const char *>(s->data);
}

const char *vx_obj_str_get_str(vx_obj_t self_in) {
    if (vx_obj_is_qstr(self_in)) {
        return qstr_str(VX_OBJ_QSTR_VALUE(self_in));
    }
    // Heap strings are always stored with a terminating NUL.
    return reinterpret_cast<const char *>(VX_OBJ_TO_PTR<vx_obj_str_t>(self_in)->data);
}

qstr vx_obj_str_get_qstr(vx_obj_t self_in) {
    if (vx_obj_is_qstr(self_in)) {
        return VX_OBJ_QSTR_VALUE(self_in);
    }
    vx_obj_str_t *s = VX_OBJ_TO_PTR<vx_obj_str_t>(self_in);
    return qstr_from_strn(reinterpret_cast<const char *>(s->data), s->len);
}

static size_t str_hash_of(vx_obj_t o) {
    if (vx_obj_is_qstr(o)) {
        return qstr_hash(VX_OBJ_QSTR_VALUE(o));
    }
    vx_obj_str_t *s = VX_OBJ_TO_PTR<vx_obj_str_t>(o);
    if (s->hash == 0) {
        return qstr_compute_hash(s->data, s->len);
    }
    return s->hash;
}

bool vx_obj_str_equal(vx_obj_t s1, vx_obj_t s2) {
    if (vx_obj_is_qstr(s1) && vx_obj_is_qstr(s2)) {
        return s1 == s2;
    }
    if (str_hash_of(s1) != str_hash_of(s2)) {
        return false;
    }
    size_t l1, l2;
    const char *d1 = vx_obj_str_get_data(s1, &l1);
    const char *d2 = vx_obj_str_get_data(s2, &l2);
    return l1 == l2 && memcmp(d1, d2, l1) == 0;
}

vx_obj_t vx_obj_new_str_copy(const vx_obj_type_t *type, const byte *data, size_t len) {
    vx_obj_str_t *o = vx_obj_malloc(vx_obj_str_t, type);
    o->len = len;
    byte *p = m_new(byte, len + 1);
    if (data) {
        memcpy(p, data, len);
    }
    p[len] = '\0';
    o->data = p;
    o->hash = qstr_compute_hash(p, len);
    return VX_OBJ_FROM_PTR(o);
}

// A str from bytes: an existing interned string is reused; otherwise a heap
// string is made without interning.
vx_obj_t vx_obj_new_str(const char *data, size_t len) {
    qstr q = qstr_find_strn(data, len);
    if (q != VX_QSTR_NULL) {
        return VX_OBJ_NEW_QSTR(q);
    }
    return vx_obj_new_str_copy(&vx_type_str, reinterpret_cast<const byte *>(data), len);
}

vx_obj_t vx_obj_new_str_from_vstr(vstr_t *vstr) {
    vx_obj_t o = vx_obj_new_str(vstr->buf, vstr->len);
    vstr_clear(vstr);
    return o;
}

vx_obj_t vx_obj_new_bytes(const byte *data, size_t len) {
    return vx_obj_new_str_copy(&vx_type_bytes, data, len);
}

// repr of a str or bytes: quotes chosen as Python does, escapes for the rest.
static void str_print_quoted(const vx_print_t *print, const byte *str_data, size_t str_len, bool is_bytes) {
    bool has_single_quote = false;
    bool has_double_quote = false;
    for (size_t i = 0; i < str_len; i++) {
        if (str_data[i] == '\'') {
            has_single_quote = true;
        } else if (str_data[i] == '"') {
            has_double_quote = true;
        }
    }
    int quote_char = (has_single_quote && !has_double_quote) ? '"' : '\'';
    vx_printf(print, "%c", quote_char);
    for (const byte *s = str_data, *top = str_data + str_len; s < top; s++) {
        if (*s == quote_char) {
            vx_printf(print, "\\%c", quote_char);
        } else if (*s == '\\') {
            vx_print_str(print, "\\\\");
        } else if (*s >= 0x20 && *s != 0x7f && (!is_bytes || *s < 0x80)) {
            print->print_strn(print->data, reinterpret_cast<const char *>(s), 1);
        } else if (*s == '\n') {
            vx_print_str(print, "\\n");
        } else if (*s == '\r') {
            vx_print_str(print, "\\r");
        } else if (*s == '\t') {
            vx_print_str(print, "\\t");
        } else {
            vx_printf(print, "\\x%02x", *s);
        }
    }
    vx_printf(print, "%c", quote_char);
}

static void str_print(const vx_print_t *print, vx_obj_t self_in, vx_print_kind_t kind) {
    size_t len;
    const char *data = vx_obj_str_get_data(self_in, &len);
    bool is_bytes = vx_obj_is_type(self_in, &vx_type_bytes);
    if (kind == PRINT_RAW || (kind == PRINT_STR && !is_bytes)) {
        print->print_strn(print->data, data, len);
    } else {
        if (is_bytes) {
            vx_print_str(print, "b");
        }
        str_print_quoted(print, reinterpret_cast<const byte *>(data), len, is_bytes);
    }
}

static vx_obj_t str_unary_op(vx_unary_op_t op, vx_obj_t self_in) {
    size_t len;
    vx_obj_str_get_data(self_in, &len);
    switch (op) {
        case VX_UNARY_OP_BOOL:
            return vx_obj_new_bool(len != 0);
        case VX_UNARY_OP_LEN:
            return VX_OBJ_NEW_SMALL_INT(len);
        case VX_UNARY_OP_HASH:
            return VX_OBJ_NEW_SMALL_INT(str_hash_of(self_in));
        default:
            return VX_OBJ_NULL;
    }
}

static vx_obj_t str_binary_op(vx_binary_op_t op, vx_obj_t lhs_in, vx_obj_t rhs_in) {
    if (op == VX_BINARY_OP_EQUAL) {
        if (vx_obj_get_type(lhs_in) != vx_obj_get_type(rhs_in)) {
            return vx_const_false;
        }
        return vx_obj_new_bool(vx_obj_str_equal(lhs_in, rhs_in));
    }
    return VX_OBJ_NULL;
}

VX_DEFINE_CONST_OBJ_TYPE(vx_type_str, VX_QSTR_str, TYPE_FLAG_JSON,
    vx_slot_print(str_print),
    vx_slot_unary_op(str_unary_op),
    vx_slot_binary_op(str_binary_op));

VX_DEFINE_CONST_OBJ_TYPE(vx_type_bytes, VX_QSTR_bytes, 0,
    vx_slot_print(str_print),
    vx_slot_unary_op(str_unary_op),
    vx_slot_binary_op(str_binary_op));
