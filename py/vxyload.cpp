// Loading compiled module files (.vxy).
//
// A compiled file comes from outside: everything it declares is checked
// against what it actually holds before anything relies on it. Counts and
// lengths only bound how much is read (buffers grow with the data that
// arrives, so a short file cannot make the loader reserve a huge block), and
// every raw code's bytecode is walked once: prelude fields, string, constant
// and child indices, local numbers and jump targets must all lie inside the
// tables and the code. Whatever fails raises ValueError "incompatible .vxy
// file". The instructions themselves are trusted as the compiler wrote them:
// the checks keep the loader and the table lookups in bounds, they do not
// prove a hand-made instruction sequence sound.
#include <cstring>

#include "py/vxyfile.h"
#include "py/bc.h"
#include "py/gc.h"
#include "py/objint.h"
#include "py/objstr.h"
#include "py/parsenum.h"
#include "py/qstr.h"
#include "py/runtime.h"
#include "py/stackctrl.h"

VX_NORETURN static void raise_incompatible() {
    vx_raise_ValueError(VX_ERROR_TEXT("incompatible .vxy file"));
}

struct load_t {
    vx_reader_t *reader;
    vx_module_context_t *context;
};

static byte read_byte(load_t *ld) {
    vx_uint_t b = ld->reader->readbyte(ld->reader->data);
    if (b == VX_READER_EOF) {
        raise_incompatible();
    }
    return (byte)b;
}

// An unsigned varint; values beyond 31 bits cannot be counts or lengths of
// anything this machine holds.
static size_t read_uint(load_t *ld) {
    size_t unum = 0;
    byte b;
    do {
        b = read_byte(ld);
        if (unum >> 24) {
            raise_incompatible();
        }
        unum = (unum << 7) | (b & 0x7f);
    } while (b & 0x80);
    return unum;
}

// Appends n bytes of the file to vstr. The buffer grows by doubling, at most
// by what is still to come, so its size follows the data actually present.
static void read_bytes(load_t *ld, vstr_t *vstr, size_t n) {
    while (n > 0) {
        size_t chunk = vstr->len < 64 ? 64 : vstr->len;
        if (chunk > n) {
            chunk = n;
        }
        byte *p = reinterpret_cast<byte *>(vstr_add_len(vstr, chunk));
        for (size_t i = 0; i < chunk; i++) {
            p[i] = read_byte(ld);
        }
        n -= chunk;
    }
}

// One entry of the qstr table.
static qstr load_qstr(load_t *ld) {
    size_t b = read_uint(ld);
    if (b & 1) {
        size_t q = b >> 1;
        // Entry 0 is the null qstr, which names nothing.
        if (q == VX_QSTR_NULL || q >= VX_QSTR_STATIC_POOL_LEN) {
            raise_incompatible();
        }
        return (qstr)q;
    }
    size_t len = b >> 1;
    if (len > 255) {
        raise_incompatible();
    }
    char buf[256];
    for (size_t i = 0; i < len; i++) {
        buf[i] = (char)read_byte(ld);
    }
    read_byte(ld); // the terminating 0
    // Interned strings become str values: they must be valid UTF-8.
    if (!unicode_encoding_check(VX_ENCODING_UTF8, reinterpret_cast<const byte *>(buf), len)) {
        raise_incompatible();
    }
    return qstr_from_strn(buf, len);
}

// A number from its text, with any parse error reported as a bad file.
static vx_obj_t parse_number(const vstr_t *text, byte kind) {
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        vx_obj_t o;
        if (kind == VX_VXY_OBJ_INT) {
            o = vx_parse_num_integer(text->buf, text->len, 10, nullptr);
        } else {
            o = vx_parse_num_decimal(text->buf, text->len, kind == VX_VXY_OBJ_COMPLEX, kind == VX_VXY_OBJ_COMPLEX,
                nullptr);
        }
        nlr_pop();
        return o;
    }
    raise_incompatible();
}

// One constant object; tuples nest, so the machine stack is checked.
static vx_obj_t load_obj(load_t *ld) {
    vx_stack_check();
    byte kind = read_byte(ld);
    switch (kind) {
        case VX_VXY_OBJ_NONE:
            return vx_const_none;
        case VX_VXY_OBJ_FALSE:
            return vx_const_false;
        case VX_VXY_OBJ_TRUE:
            return vx_const_true;
        case VX_VXY_OBJ_ELLIPSIS:
            return vx_const_ellipsis;
        case VX_VXY_OBJ_TUPLE: {
            size_t n = read_uint(ld);
            // Items are collected in a list that grows as they arrive.
            vx_obj_t items = vx_obj_new_list(0, nullptr);
            for (size_t i = 0; i < n; i++) {
                vx_obj_list_append(items, load_obj(ld));
            }
            vx_obj_list_t *l = VX_OBJ_TO_PTR<vx_obj_list_t>(items);
            return vx_obj_new_tuple(l->len, l->items);
        }
        case VX_VXY_OBJ_STR:
        case VX_VXY_OBJ_BYTES:
        case VX_VXY_OBJ_INT:
        case VX_VXY_OBJ_FLOAT:
        case VX_VXY_OBJ_COMPLEX: {
            size_t len = read_uint(ld);
            vstr_t vstr;
            vstr_init(&vstr, len < 64 ? len + 1 : 64);
            read_bytes(ld, &vstr, len);
            if (kind == VX_VXY_OBJ_STR || kind == VX_VXY_OBJ_BYTES) {
                read_byte(ld); // the terminating 0
                if (kind == VX_VXY_OBJ_STR &&
                    !unicode_encoding_check(VX_ENCODING_UTF8, reinterpret_cast<const byte *>(vstr.buf), vstr.len)) {
                    raise_incompatible();
                }
                if (kind == VX_VXY_OBJ_BYTES && len == 0) {
                    vstr_clear(&vstr);
                    return vx_obj_new_str_of_type(&vx_type_bytes, nullptr, 0);
                }
                return vx_obj_new_str_type_from_vstr(kind == VX_VXY_OBJ_STR ? &vx_type_str : &vx_type_bytes, &vstr);
            }
            vx_obj_t o = parse_number(&vstr, kind);
            vstr_clear(&vstr);
            return o;
        }
        default:
            raise_incompatible();
    }
}

// ---- Checking a raw code's bytecode ---------------------------------------------------------

// An unsigned varint that must end before top.
static bool decode_uint_bounded(const byte **p, const byte *top, vx_uint_t *value) {
    const byte *q = *p;
    vx_uint_t v = 0;
    byte b;
    do {
        if (q >= top) {
            return false;
        }
        b = *q++;
        v = (v << 7) | (b & 0x7f);
    } while (b & 0x80);
    *p = q;
    *value = v;
    return true;
}

// Codes that exist (every other one is refused at run time, never written by
// the compiler, and so refused here).
static bool opcode_is_valid(unsigned op) {
    return (op >= VX_BC_LOAD_CONST_STRING && op <= VX_BC_IMPORT_FROM) ||
           (op >= VX_BC_MAKE_CLOSURE && op <= VX_BC_CALL_METHOD_VAR_KW) || op == VX_BC_UNWIND_JUMP ||
           (op >= VX_BC_JUMP && op <= VX_BC_FOR_ITER) || (op >= VX_BC_LOAD_CONST_FALSE && op <= VX_BC_GET_ITER_STACK) ||
           (op >= VX_BC_STORE_MAP && op <= VX_BC_IMPORT_STAR) ||
           (op >= VX_BC_LOAD_CONST_SMALL_INT_MULTI && op < VX_BC_UNARY_OP_MULTI + VX_BC_UNARY_OP_MULTI_NUM) ||
           (op >= VX_BC_BINARY_OP_MULTI && op < VX_BC_BINARY_OP_MULTI + VX_BC_BINARY_OP_MULTI_NUM);
}

// Codes after which execution never continues with the next instruction: the
// last instruction of a function must be one of them.
static bool opcode_ends_flow(unsigned op) {
    return op == VX_BC_RETURN_VALUE || op == VX_BC_JUMP || op == VX_BC_UNWIND_JUMP || op == VX_BC_RAISE_LAST ||
           op == VX_BC_RAISE_OBJ || op == VX_BC_RAISE_FROM || op == VX_BC_POP_EXCEPT_JUMP;
}

// Codes whose varint operand is a local number.
static bool opcode_takes_local(unsigned op) {
    return op == VX_BC_LOAD_FAST_N || op == VX_BC_LOAD_DEREF || op == VX_BC_STORE_FAST_N ||
           op == VX_BC_STORE_DEREF || op == VX_BC_DELETE_FAST || op == VX_BC_DELETE_DEREF;
}

// Walks one function's bytecode; returns false at the first thing that does
// not fit. Returns the scope flags through *scope_flags.
static bool check_bytecode(const byte *code, size_t len, const vx_module_constants_t *cm, size_t n_children,
                           unsigned *scope_flags) {
    const byte *end = code + len;
    const byte *p = code;

    // Signature: bounded so that the decoder's shifts stay within a word.
    size_t n = 0;
    do {
        if (p >= end || n == 8) {
            return false;
        }
        n++;
    } while (*p++ & 0x80);
    const byte *ip = code;
    vx_bc_sig_t sig;
    vx_bc_decode_sig(&ip, &sig);
    size_t n_state = sig.n_state;
    size_t n_locals = sig.n_pos_args + sig.n_kwonly_args + ((sig.scope_flags & VX_SCOPE_FLAG_VARARGS) ? 1 : 0) +
                      ((sig.scope_flags & VX_SCOPE_FLAG_VARKEYWORDS) ? 1 : 0);
    if (n_state > 0xffff || sig.n_exc_stack > 0xffff || sig.n_def_pos_args > sig.n_pos_args || n_locals > n_state) {
        return false;
    }

    // Size field.
    n = 0;
    do {
        if (p >= end || n == 5) {
            return false;
        }
        n++;
    } while (*p++ & 0x80);
    size_t n_info, n_cell;
    vx_bc_decode_size(&ip, &n_info, &n_cell);
    if (n_info > (size_t)(end - ip) || n_cell > (size_t)(end - ip - n_info)) {
        return false;
    }
    const byte *info_top = ip + n_info;

    // Code information: the name, the parameter names, the line table.
    vx_uint_t idx;
    for (size_t i = 0; i < 1 + sig.n_pos_args + sig.n_kwonly_args; i++) {
        if (!decode_uint_bounded(&ip, info_top, &idx) || idx >= cm->n_qstr) {
            return false;
        }
    }
    while (ip < info_top) {
        ip += (*ip & 0x80) ? 2 : 1;
    }
    if (ip != info_top) {
        return false;
    }

    // Cells: local numbers.
    for (size_t i = 0; i < n_cell; i++) {
        if (*ip++ >= n_state) {
            return false;
        }
    }

    // Instructions: operands in range; then every jump lands on one.
    const byte *ops = ip;
    size_t n_ops_bytes = end - ops;
    if (n_ops_bytes == 0) {
        return false;
    }
    byte *starts = m_new0(byte, (n_ops_bytes + 7) / 8);
    bool ok = true;
    unsigned last_op = 0;
    for (int pass = 0; pass < 2 && ok; pass++) {
        for (ip = ops; ip < end;) {
            size_t off = ip - ops;
            unsigned op = *ip++;
            last_op = op;
            if (pass == 0) {
                starts[off / 8] |= (byte)(1 << (off % 8));
                if (!opcode_is_valid(op)) {
                    ok = false;
                    break;
                }
            }
            switch (vx_bc_format(op)) {
                case VX_BC_FORMAT_QSTR:
                    if (!decode_uint_bounded(&ip, end, &idx) || idx >= cm->n_qstr) {
                        ok = false;
                    }
                    break;
                case VX_BC_FORMAT_VAR_UINT:
                    if (!decode_uint_bounded(&ip, end, &idx)) {
                        ok = false;
                    } else if (op == VX_BC_LOAD_CONST_OBJ) {
                        ok = idx < cm->n_obj;
                    } else if (op == VX_BC_MAKE_FUNCTION || op == VX_BC_MAKE_FUNCTION_DEFARGS ||
                               op == VX_BC_MAKE_CLOSURE || op == VX_BC_MAKE_CLOSURE_DEFARGS) {
                        ok = idx < n_children;
                    } else if (opcode_takes_local(op)) {
                        ok = idx < n_state;
                    }
                    break;
                case VX_BC_FORMAT_OFFSET: {
                    if (ip >= end || ((*ip & 0x80) && ip + 1 >= end)) {
                        ok = false;
                        break;
                    }
                    vx_int_t offset;
                    if (*ip & 0x80) {
                        offset = (vx_int_t)((ip[0] & 0x7f) | (ip[1] << 7));
                        ip += 2;
                        if (vx_bc_label_is_signed(op)) {
                            offset -= 0x4000;
                        }
                    } else {
                        offset = ip[0];
                        ip += 1;
                        if (vx_bc_label_is_signed(op)) {
                            offset -= 0x40;
                        }
                    }
                    if (pass == 1) {
                        // The label counts from just after its own bytes.
                        vx_int_t target = (vx_int_t)(ip - ops) + offset;
                        if (target < 0 || (size_t)target >= n_ops_bytes ||
                            !(starts[target / 8] & (1 << (target % 8)))) {
                            ok = false;
                        }
                    }
                    break;
                }
                default:
                    if (op >= VX_BC_LOAD_FAST_MULTI && op < VX_BC_STORE_FAST_MULTI + 16) {
                        ok = (op & 0xf) < n_state;
                    }
                    break;
            }
            if (ok && vx_bc_has_extra_byte(op)) {
                ok = ip < end;
                // A jump out of try/with blocks leaves at most as many as
                // the function nests.
                if (ok && op == VX_BC_UNWIND_JUMP && (*ip & 0x7f) > sig.n_exc_stack) {
                    ok = false;
                }
                ip++;
            }
            if (!ok) {
                break;
            }
        }
    }
    m_del(byte, starts, (n_ops_bytes + 7) / 8);
    if (!ok || !opcode_ends_flow(last_op)) {
        return false;
    }
    *scope_flags = sig.scope_flags;
    return true;
}

// ---- Raw codes ------------------------------------------------------------------------------

static vx_raw_code_t *load_raw_code(load_t *ld) {
    vx_stack_check();
    size_t kind_len = read_uint(ld);
    if ((kind_len & 3) != 0) {
        raise_incompatible();
    }
    bool has_children = (kind_len & 4) != 0;
    size_t fun_data_len = kind_len >> 3;

    // The bytecode, into a block of its own.
    vstr_t vstr;
    vstr_init(&vstr, fun_data_len < 64 ? fun_data_len + 1 : 64);
    read_bytes(ld, &vstr, fun_data_len);
    byte *fun_data = reinterpret_cast<byte *>(m_realloc(vstr.buf, fun_data_len == 0 ? 1 : fun_data_len));

    // The children, in an array that grows as they arrive.
    size_t n_children = has_children ? read_uint(ld) : 0;
    if (n_children > 0xffff) {
        raise_incompatible();
    }
    vx_raw_code_t **children = nullptr;
    size_t alloc = 0;
    for (size_t i = 0; i < n_children; i++) {
        if (i == alloc) {
            size_t new_alloc = alloc == 0 ? 4 : alloc * 2;
            if (new_alloc > n_children) {
                new_alloc = n_children;
            }
            children = m_renew(vx_raw_code_t *, children, alloc, new_alloc);
            alloc = new_alloc;
        }
        children[i] = load_raw_code(ld);
    }

    unsigned scope_flags;
    if (!check_bytecode(fun_data, fun_data_len, &ld->context->constants, n_children, &scope_flags)) {
        raise_incompatible();
    }
    vx_raw_code_t *rc = vx_emit_glue_new_raw_code();
    vx_emit_glue_assign_bytecode(rc, fun_data, children, (uint16_t)scope_flags);
    rc->fun_data_len = (uint32_t)fun_data_len;
    rc->n_children = (uint16_t)n_children;
    return rc;
}

// The jump callback that closes the reader, on the normal path too.
struct close_reader_t {
    nlr_jump_callback_node_t callback;
    vx_reader_t *reader;
};

static void close_reader(void *ctx_in) {
    close_reader_t *ctx = static_cast<close_reader_t *>(ctx_in);
    ctx->reader->close(ctx->reader->data);
}

vx_raw_code_t *vx_raw_code_load(vx_reader_t *reader, vx_module_context_t *context) {
    close_reader_t ctx;
    ctx.reader = reader;
    nlr_push_jump_callback(&ctx.callback, close_reader);
    load_t ld = {reader, context};

    byte header[4];
    for (byte &b : header) {
        b = read_byte(&ld);
    }
    if (header[0] == VX_VXY_MAGIC_OMBREL) {
        vx_raise_ValueError(VX_ERROR_TEXT("Ombrel .vxy file; use Velorin vxy-cross"));
    }
    unsigned arch = VX_VXY_FEATURE_DECODE_ARCH(header[2]);
    if (header[0] != VX_VXY_MAGIC || header[1] != VX_VXY_VERSION ||
        (arch != 0 && VX_VXY_FEATURE_DECODE_SUB_VERSION(header[2]) != VX_VXY_SUB_VERSION) ||
        header[3] > VX_VXY_SMALL_INT_BITS) {
        raise_incompatible();
    }
    if (arch != 0) {
        vx_raise_ValueError(VX_ERROR_TEXT("native code in .vxy unsupported"));
    }
    if (header[2] & VX_VXY_FEATURE_ARCH_FLAGS) {
        raise_incompatible();
    }

    // One block: the qstr table (u16 entries, padded to a word) and the
    // constant table. The counts are bounded so that the size cannot wrap;
    // a count beyond the heap fails as any too large allocation does.
    size_t n_qstr = read_uint(&ld);
    size_t n_obj = read_uint(&ld);
    if (n_qstr > 0xffffff || n_obj > 0xffffff) {
        raise_incompatible();
    }
    size_t qstr_bytes = (n_qstr * sizeof(uint16_t) + sizeof(vx_obj_t) - 1) & ~(sizeof(vx_obj_t) - 1);
    byte *block = static_cast<byte *>(m_malloc0(qstr_bytes + n_obj * sizeof(vx_obj_t)));
    vx_module_constants_t *cm = &context->constants;
    cm->qstr_table = reinterpret_cast<uint16_t *>(block);
    cm->obj_table = reinterpret_cast<vx_obj_t *>(block + qstr_bytes);
    // The tables count as filled only as far as they are: nothing reads an
    // entry that a failed load left empty.
    cm->n_qstr = 0;
    cm->n_obj = 0;
    for (size_t i = 0; i < n_qstr; i++) {
        cm->qstr_table[i] = (uint16_t)load_qstr(&ld);
        cm->n_qstr = i + 1;
    }
    for (size_t i = 0; i < n_obj; i++) {
        cm->obj_table[i] = load_obj(&ld);
        cm->n_obj = i + 1;
    }
    // Entry 0 is the source file name, which tracebacks read.
    if (n_qstr == 0) {
        raise_incompatible();
    }

    vx_raw_code_t *rc = load_raw_code(&ld);
    nlr_pop_jump_callback(true);
    return rc;
}

vx_raw_code_t *vx_raw_code_load_file(qstr file_name, vx_module_context_t *context) {
    vx_reader_t reader;
    vx_reader_new_file(&reader, file_name);
    return vx_raw_code_load(&reader, context);
}

vx_raw_code_t *vx_raw_code_load_mem(const byte *buf, size_t len, vx_module_context_t *context) {
    vx_reader_t reader;
    vx_reader_new_mem(&reader, buf, len, 0);
    return vx_raw_code_load(&reader, context);
}
