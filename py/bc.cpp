// Reading the bytecode format: variable-length numbers, preludes, the
// line-number table, and binding a call's arguments to a code state.
#include <cstring>

#include "py/bc.h"
#include "py/objclosure.h"
#include "py/objfunbc.h"
#include "py/runtime.h"

// Reads compiled functions and prepares their activations. The prelude is a chain of
// variable-length fields, so a part is found by decoding or skipping what comes before it, in the
// order signature, sizes, names, line table, cells, instructions. Binding a call clears the frame,
// places the positional arguments, then either fills defaults directly or leaves defaults and
// keywords to a slower path, and finally wraps captured locals in cells. Null marks an unbound
// local throughout, which is why the clearing has to come first.
vx_uint_t vx_decode_uint_value(const byte *ptr) {
    return vx_decode_uint(&ptr);
}

// The increment also happens for the byte that ends the loop, so the result points just past the
// number.
const byte *vx_decode_uint_skip(const byte *ptr) {
    while (*ptr++ & 0x80) {
    }
    return ptr;
}

void vx_encode_uint(void *env, vx_encode_uint_allocator_t allocator, vx_uint_t val) {
    // Groups are collected least significant first, then written in reverse.
    byte buf[(sizeof(vx_uint_t) * 8 + 6) / 7];
    // Fills the buffer from its end. It holds the widest value, for example 10 bytes for 64 bits.
    // 300 gives 0x2c, then 0x02, and is written as 0x82 0x2c; zero still takes one byte because
    // the loop body runs first.
    byte *p = buf + sizeof(buf);
    do {
        *--p = val & 0x7f;
        val >>= 7;
    } while (val != 0);
    // The allocator is called once, when the exact length is known.
    byte *c = allocator(env, buf + sizeof(buf) - p);
    while (p != buf + sizeof(buf) - 1) {
        *c++ = *p++ | 0x80;
    }
    *c = *p;
}

void vx_bc_prelude_decode(const byte *bytecode, vx_bc_prelude_t *prelude) {
    const byte *ip = bytecode;
    vx_bc_decode_sig(&ip, &prelude->sig);
    size_t n_info;
    vx_bc_decode_size(&ip, &n_info, &prelude->n_cell);
    prelude->code_info = ip;
    // Skips the function's name; the loop then skips one name per positional and keyword-only
    // parameter. The names for *args and **kwargs are not counted here.
    const byte *p = vx_decode_uint_skip(ip);
    for (size_t i = 0; i < prelude->sig.n_pos_args + prelude->sig.n_kwonly_args; i++) {
        p = vx_decode_uint_skip(p);
    }
    prelude->line_info = p;
    // n_info counts from the start of the code information, not from the line table, so the end is
    // measured from ip.
    prelude->line_info_top = ip + n_info;
    prelude->cells = ip + n_info;
    prelude->opcodes = prelude->cells + prelude->n_cell;
}

size_t vx_bytecode_get_source_line(const byte *line_info, const byte *line_info_top, size_t bc_offset) {
    size_t source_line = 1;
    while (line_info < line_info_top) {
        size_t b, l;
        byte c = *line_info;
        // The two-byte form trades range for larger line steps: b up to 15 and l up to 2047,
        // against 31 and 3 in one byte. 0x92 0x05 means b = 2 and l = 261.
        if (c & 0x80) {
            b = c & 0xf;
            l = ((size_t)(c & 0x70) << 4) | line_info[1];
            line_info += 2;
        } else {
            b = c & 0x1f;
            l = c >> 5;
            line_info += 1;
        }
        if (bc_offset < b) {
            break;
        }
        bc_offset -= b;
        source_line += l;
    }
    return source_line;
}

size_t vx_bc_opcode_size(const byte *ip) {
    const byte *p = ip;
    unsigned op = *p++;
    switch (vx_bc_format(op)) {
        case VX_BC_FORMAT_QSTR:
        case VX_BC_FORMAT_VAR_UINT:
            p = vx_decode_uint_skip(p);
            break;
        case VX_BC_FORMAT_OFFSET:
            // An offset takes at most two bytes; bit 7 of the first one decides, and the second is
            // not examined.
            p += (*p & 0x80) ? 2 : 1;
            break;
        default:
            break;
    }
    // The extra byte comes after the operand, so it is added once the operand has been skipped.
    if (vx_bc_has_extra_byte(op)) {
        p++;
    }
    return p - ip;
}

VX_NORETURN static void raise_positional_count(size_t expected, size_t given) {
    vx_raise_msg_varg(&vx_type_TypeError, VX_ERROR_TEXT("function takes %d positional arguments but %d were given"),
        (int)expected, (int)given);
}

VX_NORETURN static void raise_multiple_values(vx_obj_t name) {
    vx_raise_msg_varg(&vx_type_TypeError, VX_ERROR_TEXT("function got multiple values for argument '%q'"),
        VX_OBJ_QSTR_VALUE(name));
}

// Binds keyword arguments and checks that every parameter got a value. Kept
// apart from the positional-only path so that the common call stays short.
VX_NOINLINE static void setup_keywords(vx_obj_fun_bc_t *self, const vx_bc_sig_t &sig, vx_obj_t *fastn,
                                       vx_obj_t *var_kw_slot, size_t n_args, size_t n_kw, const vx_obj_t *kw_args,
                                       const byte *code_info) {
    const uint16_t *qstr_table = self->context->constants.qstr_table;
    const size_t A = sig.n_pos_args, K = sig.n_kwonly_args, D = sig.n_def_pos_args;
    vx_obj_t dict = VX_OBJ_NULL;
    if (sig.scope_flags & VX_SCOPE_FLAG_VARKEYWORDS) {
        dict = vx_obj_new_dict(n_kw);
        *var_kw_slot = dict;
    }
    const byte *arg_names = vx_decode_uint_skip(code_info);
    for (size_t i = 0; i < n_kw; i++) {
        // Names are compared by identity with interned names, so the caller must pass them as qstr
        // objects.
        vx_obj_t wanted = kw_args[2 * i];
        const byte *p = arg_names;
        size_t j = 0;
        for (; j < A + K; j++) {
            vx_obj_t name = VX_OBJ_NEW_QSTR(qstr_table[vx_decode_uint(&p)]);
            if (name == wanted) {
                // A filled slot means the parameter was given by position or by an earlier
                // keyword. This holds because defaults are not filled in before this loop.
                if (fastn[-(vx_int_t)j] != VX_OBJ_NULL) {
                    raise_multiple_values(wanted);
                }
                fastn[-(vx_int_t)j] = kw_args[2 * i + 1];
                break;
            }
        }
        if (j < A + K) {
            continue;
        }
        if (dict == VX_OBJ_NULL) {
            vx_raise_msg_varg(&vx_type_TypeError, VX_ERROR_TEXT("unexpected keyword argument '%q'"),
                VX_OBJ_QSTR_VALUE(wanted));
        }
        // Without a parameter of that name the pair goes into **kwargs. A value already present
        // means the same name came twice.
        vx_map_elem_t *elem =
            vx_map_lookup(&VX_OBJ_TO_PTR<vx_obj_dict_t>(dict)->map, wanted, VX_MAP_LOOKUP_ADD_IF_NOT_FOUND);
        if (elem->value != VX_OBJ_NULL) {
            raise_multiple_values(wanted);
        }
        elem->value = kw_args[2 * i + 1];
    }

    // Positional defaults fill what the keywords left empty.
    for (size_t i = 0; i < D; i++) {
        // Defaults belong to the last D positional parameters: with A = 3 and D = 1, extra_args[0]
        // goes to local 2.
        vx_obj_t *slot = &fastn[-(vx_int_t)(A - D + i)];
        if (*slot == VX_OBJ_NULL) {
            *slot = self->extra_args[i];
        }
    }
    // The highest-numbered missing parameter is the one reported.
    for (size_t i = A - D; i-- > 0;) {
        // The number in the message is the local's index, so it counts from 0.
        if (fastn[-(vx_int_t)i] == VX_OBJ_NULL) {
            vx_raise_msg_varg(&vx_type_TypeError, VX_ERROR_TEXT("function missing required positional argument #%d"),
                (int)i);
        }
    }
    // Keyword-only parameters: given, defaulted, or missing.
    const byte *p = arg_names;
    // Keyword-only names follow the positional ones, and variable-length numbers can only be
    // passed one by one.
    for (size_t j = 0; j < A; j++) {
        p = vx_decode_uint_skip(p);
    }
    for (size_t i = 0; i < K; i++) {
        qstr name = qstr_table[vx_decode_uint(&p)];
        vx_obj_t *slot = &fastn[-(vx_int_t)(A + i)];
        if (*slot != VX_OBJ_NULL) {
            continue;
        }
        if (sig.scope_flags & VX_SCOPE_FLAG_DEFKWARGS) {
            // The dictionary of keyword-only defaults is stored right after the D positional
            // defaults.
            vx_obj_dict_t *kw_defaults = VX_OBJ_TO_PTR<vx_obj_dict_t>(self->extra_args[D]);
            vx_map_elem_t *elem = vx_map_lookup(&kw_defaults->map, VX_OBJ_NEW_QSTR(name), VX_MAP_LOOKUP);
            if (elem != nullptr) {
                *slot = elem->value;
                continue;
            }
        }
        vx_raise_msg_varg(&vx_type_TypeError, VX_ERROR_TEXT("function missing required keyword argument '%q'"), name);
    }
}

void vx_setup_code_state(vx_code_state_t *code_state, size_t n_args, size_t n_kw, const vx_obj_t *args) {
    const byte *ip = code_state->fun_bc->bytecode;
    vx_bc_sig_t sig;
    vx_bc_decode_sig(&ip, &sig);
    vx_setup_code_state_sig(code_state, &sig, ip, n_args, n_kw, args);
}

// The binding itself, for a caller that has decoded the signature already
// (ip: just past it).
void vx_setup_code_state_sig(vx_code_state_t *code_state, const vx_bc_sig_t *sig_in, const byte *ip, size_t n_args,
    size_t n_kw, const vx_obj_t *args) {
    vx_obj_fun_bc_t *self = code_state->fun_bc;
    const vx_bc_sig_t &sig = *sig_in;
    const size_t n_state = code_state->n_state;
    const size_t A = sig.n_pos_args, K = sig.n_kwonly_args, D = sig.n_def_pos_args;
    const unsigned F = sig.scope_flags;

    // One below the first slot means an empty value stack. Locals fill the same array from the
    // other end.
    code_state->sp = &code_state->state[0] - 1;
    code_state->exc_sp_idx = 0;
    memset(code_state->state, 0, n_state * sizeof(vx_obj_t));

    vx_obj_t *fastn = &code_state->state[n_state - 1];
    // *args lives in local A + K, **kwargs in the local after it.
    vx_obj_t *var_slot = fastn - (A + K);
    // Must be computed before n_args is cut down to A below, or it would point into the surplus
    // positional arguments.
    const vx_obj_t *kw_args = args + n_args;

    if (n_args > A) {
        if (!(F & VX_SCOPE_FLAG_VARARGS)) {
            raise_positional_count(A, n_args);
        }
        *var_slot-- = vx_obj_new_tuple(n_args - A, args + A);
        n_args = A;
    } else {
        // An empty *args still uses up its slot, which moves var_slot on to the one for **kwargs.
        // Without *args, **kwargs takes local A + K itself.
        if (F & VX_SCOPE_FLAG_VARARGS) {
            *var_slot-- = vx_const_empty_tuple;
        }
        // Defaults are filled here only if setup_keywords will not run; otherwise a keyword for a
        // defaulted parameter would look like a second value.
        if (n_kw == 0 && !(F & VX_SCOPE_FLAG_DEFKWARGS)) {
            if (n_args + D < A) {
                raise_positional_count(A - D, n_args);
            }
            // With A = 3, D = 2 and two arguments given, local 2 gets extra_args[1], the last
            // default.
            for (size_t i = n_args; i < A; i++) {
                fastn[-(vx_int_t)i] = self->extra_args[i - (A - D)];
            }
        }
    }
    for (size_t i = 0; i < n_args; i++) {
        fastn[-(vx_int_t)i] = args[i];
    }

    size_t n_info, n_cell;
    vx_bc_decode_size(&ip, &n_info, &n_cell);
    // Keyword-only defaults need the slow path even when the call has no keywords, since only that
    // path reads their dictionary.
    if (n_kw != 0 || (F & VX_SCOPE_FLAG_DEFKWARGS)) {
        setup_keywords(self, sig, fastn, var_slot, n_args, n_kw, kw_args, ip);
    } else {
        // With no keywords and no keyword-only defaults, such a parameter cannot have a value.
        if (K > 0) {
            vx_raise_TypeError(VX_ERROR_TEXT("function missing keyword-only argument"));
        }
        if (F & VX_SCOPE_FLAG_VARKEYWORDS) {
            *var_slot = vx_obj_new_dict(0);
        }
    }

    // Captured variables become cells holding their current value.
    const byte *cells = ip + n_info;
    // Runs after binding so that a captured parameter's cell starts with its argument. Each list
    // entry is a single byte holding a local number.
    for (size_t i = 0; i < n_cell; i++) {
        vx_obj_t *slot = &fastn[-(vx_int_t)cells[i]];
        *slot = vx_obj_new_cell(*slot);
    }
    code_state->ip = cells + n_cell;
}
