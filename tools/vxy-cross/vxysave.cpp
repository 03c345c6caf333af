// The compiled-file writer of vxy-cross and of the tests: header, the
// module's interned strings (static-pool strings by number), its constants
// as text the loader parses back to the same values, and the raw code tree.
#include <cstring>

#include "tools/vxy-cross/vxysave.h"
#include "py/compile.h"
#include "py/lexer.h"
#include "py/objfunbc.h"
#include "py/objint.h"
#include "py/objstr.h"
#include "py/parse.h"
#include "py/parsenum.h"
#include "py/runtime.h"
#include "py/vxprint.h"
#include "py/vxyfile.h"

// Turns a compiled module into a byte string by appending to the caller's buffer, so nothing is
// sought back or patched. Compilation yields a raw code tree and a function whose context holds
// the constant tables; the save step writes a header, both table sizes, the strings, the constants
// and then the code. Every length and count goes through one variable-length integer encoding.
// Constants and code are written recursively, each parent ahead of its children.
static void put_uint(std::string &out, size_t v) {
    char buf[8];
    int n = 0;
    // Groups of seven bits are collected lowest first; the do loop makes zero still produce one
    // byte.
    do {
        buf[n++] = (char)(v & 0x7f);
        v >>= 7;
    } while (v != 0);
    // Output runs from the highest group down, with the top bit set on all but the last byte: 300
    // splits into 44 and 2 and is written as 0x82 0x2c.
    while (n > 1) {
        out += (char)(buf[--n] | 0x80);
    }
    out += buf[0];
}

static void put_text(std::string &out, const char *data, size_t len) {
    put_uint(out, len);
    out.append(data, len);
}

// Compares object words, not numbers: a numeric == would call 0.0 and -0.0 equal and a NaN
// different from itself.
static bool same_float(vx_float_t a, vx_float_t b) {
    return vx_obj_new_float(a) == vx_obj_new_float(b);
}

// The shortest %g text (from 8 significant digits up) that the loader's
// parser turns back into exactly this float, into buf.
static void float_text(vx_float_t f, char *buf, size_t size) {
    for (int prec = 8; prec <= 17; prec++) {
        vx_format_float(f, buf, size, 'g', prec, '\0');
        vx_obj_t back = vx_parse_num_decimal(buf, strlen(buf), false, false, nullptr);
        if (same_float(vx_obj_float_get(back), f)) {
            return;
        }
    }
    vx_raise_msg_str(&vx_type_ValueError, "float constant does not survive a round trip");
}

// No local here may need a destructor: a raise passes through these frames.
static void put_obj(std::string &out, vx_obj_t o) {
    if (o == vx_const_none) {
        out += (char)VX_VXY_OBJ_NONE;
    } else if (o == vx_const_false) {
        out += (char)VX_VXY_OBJ_FALSE;
    } else if (o == vx_const_true) {
        out += (char)VX_VXY_OBJ_TRUE;
    } else if (o == vx_const_ellipsis) {
        out += (char)VX_VXY_OBJ_ELLIPSIS;
    } else if (vx_obj_is_str(o) || vx_obj_is_type(o, &vx_type_bytes)) {
        size_t len;
        const byte *data = vx_obj_str_data(o, &len);
        out += (char)(vx_obj_is_str(o) ? VX_VXY_OBJ_STR : VX_VXY_OBJ_BYTES);
        put_text(out, reinterpret_cast<const char *>(data), len);
        // The terminating zero is not counted in the length written before it.
        out += '\0';
    } else if (vx_obj_is_small_int(o) || vx_obj_is_type(o, &vx_type_int)) {
        vstr_t vstr;
        vx_print_t print;
        vstr_init_print(&vstr, 16, &print);
        vx_obj_print_helper(&print, o, PRINT_REPR);
        out += (char)VX_VXY_OBJ_INT;
        put_text(out, vstr.buf, vstr.len);
        vstr_clear(&vstr);
    } else if (vx_obj_is_float(o)) {
        char buf[40];
        float_text(vx_obj_float_get(o), buf, sizeof(buf));
        out += (char)VX_VXY_OBJ_FLOAT;
        put_text(out, buf, strlen(buf));
    } else if (vx_obj_is_type(o, &vx_type_complex)) {
        vx_float_t real, imag;
        vx_obj_complex_get(o, &real, &imag);
        char buf[90];
        float_text(real, buf, 40);
        size_t n = strlen(buf);
        // The imaginary text starts one past the real part's terminator, leaving that byte free
        // for a sign.
        float_text(imag, buf + n + 1, 40);
        if (buf[n + 1] == '-') {
            // A negative part brings its own sign, so it slides down over the terminator: "1.5"
            // and "-2" become "1.5-2". The extra 1 moves its terminator too.
            memmove(buf + n, buf + n + 1, strlen(buf + n + 1) + 1);
        } else {
            buf[n] = '+';
        }
        strcat(buf, "j");
        out += (char)VX_VXY_OBJ_COMPLEX;
        put_text(out, buf, strlen(buf));
    } else if (vx_obj_is_type(o, &vx_type_tuple)) {
        vx_obj_tuple_t *t = VX_OBJ_TO_PTR<vx_obj_tuple_t>(o);
        out += (char)VX_VXY_OBJ_TUPLE;
        put_uint(out, t->len);
        for (size_t i = 0; i < t->len; i++) {
            put_obj(out, t->items[i]);
        }
    } else {
        vx_raise_msg_str(&vx_type_ValueError, "constant of this type cannot be saved");
    }
}

static void put_raw_code(std::string &out, const vx_raw_code_t *rc) {
    bool has_children = rc->n_children > 0;
    // Packs three fields into one integer: kind in the low two bits, the children flag in bit 2,
    // the length above. Twenty bytes of the first kind with children give 160 + 4 = 164. A leaf
    // has no child count at all.
    put_uint(out, ((size_t)rc->fun_data_len << 3) | (has_children ? 4 : 0) | (rc->kind - VX_CODE_BYTECODE));
    out.append(reinterpret_cast<const char *>(rc->fun_data), rc->fun_data_len);
    if (has_children) {
        put_uint(out, rc->n_children);
        for (size_t i = 0; i < rc->n_children; i++) {
            put_raw_code(out, rc->children[i]);
        }
    }
}

void vx_vxy_save(std::string &out, const vx_raw_code_t *rc, const vx_module_constants_t *cm) {
    out += (char)VX_VXY_MAGIC;
    out += (char)VX_VXY_VERSION;
    out += (char)VX_VXY_SUB_VERSION;
    out += (char)VX_VXY_SMALL_INT_BITS;
    put_uint(out, cm->n_qstr);
    put_uint(out, cm->n_obj);
    for (size_t i = 0; i < cm->n_qstr; i++) {
        qstr q = cm->qstr_table[i];
        // The low bit tells the two forms apart: static string 5 is written as 11, while a
        // three-byte string starts with 6, followed by its bytes and a zero.
        if (q < VX_QSTR_STATIC_POOL_LEN) {
            put_uint(out, (q << 1) | 1);
        } else {
            size_t len;
            const byte *data = qstr_data(q, &len);
            put_uint(out, len << 1);
            out.append(reinterpret_cast<const char *>(data), len);
            out += '\0';
        }
    }
    for (size_t i = 0; i < cm->n_obj; i++) {
        put_obj(out, cm->obj_table[i]);
    }
    put_raw_code(out, rc);
}

// A syntax error raises before anything is appended, but an unsupported constant raises midway
// through saving, so after any exception the contents of out must be discarded.
void vx_vxy_compile(std::string &out, const char *src, size_t len, qstr source_name) {
    vx_lexer_t *lex = vx_lexer_new_from_str_len(source_name, src, len, 0);
    vx_parse_tree_t tree = vx_parse(lex, VX_PARSE_FILE_INPUT);
    vx_raw_code_t *rc;
    vx_obj_t fun = vx_compile_with_raw_code(&tree, source_name, false, &rc);
    const vx_obj_fun_bc_t *f = VX_OBJ_TO_PTR<vx_obj_fun_bc_t>(fun);
    vx_vxy_save(out, rc, &f->context->constants);
}
