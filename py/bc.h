// The layout of compiled functions and the code state of one activation.
//
// A function's bytecode starts with its prelude:
//   signature   variable length: S = n_state - 1, E = exception-stack depth,
//               F = scope flags, A = positional, K = keyword-only and
//               D = defaulted positional parameter counts
//   size        variable length: I = bytes of code information, C = cells
//   code info   the name, one name per parameter, the line-number table
//   cell list   C local numbers to turn into cells on entry
// followed by the instructions (offsets count from the first of them).
#pragma once

#include "py/obj.h"
#include "py/bc0.h"
#include "py/emitglue.h"
#include "py/runtime.h"

// Scope flags stored in the signature.
#define VX_SCOPE_FLAG_GENERATOR (0x01)
#define VX_SCOPE_FLAG_VARKEYWORDS (0x02)
#define VX_SCOPE_FLAG_VARARGS (0x04)
#define VX_SCOPE_FLAG_DEFKWARGS (0x08)
#define VX_SCOPE_FLAG_ASYNC (0x10)

struct vx_obj_fun_bc_t;

// One active try/with block. val_sp carries VX_EXC_STACK_FINALLY in bit 1
// for finally and with blocks.
struct vx_exc_stack_t {
    const byte *handler;
    vx_obj_t *val_sp;
    vx_obj_t prev_exc;
};

#define VX_EXC_STACK_FINALLY ((uintptr_t)2)

VX_ALWAYS_INLINE vx_obj_t *vx_exc_stack_val_sp(const vx_exc_stack_t *e) {
    return reinterpret_cast<vx_obj_t *>(reinterpret_cast<uintptr_t>(e->val_sp) & ~VX_EXC_STACK_FINALLY);
}
VX_ALWAYS_INLINE bool vx_exc_stack_is_finally(const vx_exc_stack_t *e) {
    return (reinterpret_cast<uintptr_t>(e->val_sp) & VX_EXC_STACK_FINALLY) != 0;
}

// One activation of a bytecode function. Local i lives in
// state[n_state - 1 - i]; the value stack grows upward from state[0] and sp
// points at its top item (state - 1 when empty). The n_exc_stack entries of
// the exception stack follow state directly. The same record sits inside a
// generator object, where it survives between resumes.
struct vx_code_state_t {
    vx_obj_fun_bc_t *fun_bc;
    const byte *ip;
    vx_obj_t *sp;
    uint16_t n_state;
    uint16_t exc_sp_idx;
    vx_obj_dict_t *old_globals;
    vx_obj_t state[];
};

VX_ALWAYS_INLINE vx_exc_stack_t *vx_code_state_exc_stack(vx_code_state_t *cs) {
    return reinterpret_cast<vx_exc_stack_t *>(cs->state + cs->n_state);
}

// Bytes of a code state with n_state words and n_exc_stack handler entries.
constexpr size_t vx_code_state_size(size_t n_state, size_t n_exc_stack) {
    return sizeof(vx_code_state_t) + n_state * sizeof(vx_obj_t) + n_exc_stack * sizeof(vx_exc_stack_t);
}

// The decoded signature.
struct vx_bc_sig_t {
    size_t n_state;
    size_t n_exc_stack;
    unsigned scope_flags;
    size_t n_pos_args;
    size_t n_kwonly_args;
    size_t n_def_pos_args;
};

// Decodes the signature at *ip and advances past it.
VX_ALWAYS_INLINE void vx_bc_decode_sig(const byte **ip, vx_bc_sig_t *sig) {
    const byte *p = *ip;
    unsigned z = *p++;
    size_t S = (z >> 3) & 0xf, E = (z >> 2) & 1, A = z & 3, K = 0, D = 0;
    unsigned F = 0;
    if (z & 0x80) {
        // The second byte, the usual last one, without a loop.
        z = *p++;
        F = (z >> 6) & 1;
        S |= (size_t)((z >> 4) & 3) << 4;
        K = (z >> 3) & 1;
        A |= (size_t)((z >> 2) & 1) << 2;
        E |= (size_t)((z >> 1) & 1) << 1;
        D = z & 1;
        // A signature carries as many bytes as its widest field needs, so
        // the narrower ones run out of bits: once a field's shift would
        // reach the word's width (undefined), its bits are all 0.
        for (unsigned n = 1; VX_UNLIKELY(z & 0x80); n++) {
            z = *p++;
            if (n < 14) {
                F |= ((z >> 6) & 1) << n;
                S |= (size_t)((z >> 4) & 3) << (4 + 2 * n);
            }
            if (n < 30) {
                K |= (size_t)((z >> 3) & 1) << n;
                A |= (size_t)((z >> 2) & 1) << (2 + n);
                E |= (size_t)((z >> 1) & 1) << (1 + n);
                D |= (size_t)(z & 1) << n;
            }
        }
    }
    *ip = p;
    sig->n_state = S + 1;
    sig->n_exc_stack = E;
    sig->scope_flags = F;
    sig->n_pos_args = A;
    sig->n_kwonly_args = K;
    sig->n_def_pos_args = D;
}

// Decodes only the frame size (n_state and n_exc_stack) of a signature; the
// common one-byte signature takes no loop.
VX_ALWAYS_INLINE void vx_bc_decode_state_size(const byte *p, size_t *n_state, size_t *n_exc_stack) {
    unsigned z = *p++;
    size_t S = (z >> 3) & 0xf, E = (z >> 2) & 1;
    // Shifts that would reach the word's width are skipped, as in
    // vx_bc_decode_sig: those bits are all 0.
    for (unsigned n = 0; z & 0x80; n++) {
        z = *p++;
        if (VX_LIKELY(n < 14)) {
            S |= (size_t)((z >> 4) & 3) << (4 + 2 * n);
        }
        if (VX_LIKELY(n < 30)) {
            E |= (size_t)((z >> 1) & 1) << (1 + n);
        }
    }
    *n_state = S + 1;
    *n_exc_stack = E;
}

// Skips the signature at p.
VX_ALWAYS_INLINE const byte *vx_bc_skip_sig(const byte *p) {
    while (*p++ & 0x80) {
    }
    return p;
}

// Decodes the size field at *ip: bytes of code information and cell count.
VX_ALWAYS_INLINE void vx_bc_decode_size(const byte **ip, size_t *n_info, size_t *n_cell) {
    const byte *p = *ip;
    unsigned z = *p++;
    size_t I = (z >> 1) & 0x3f, C = z & 1;
    // Each further byte: 6 more bits of I and one of C. Shifts that would
    // reach the word's width are skipped, those bits being 0 (64 cells take
    // seven bytes, more than I needs).
    for (unsigned n = 1; z & 0x80; n++) {
        z = *p++;
        if (VX_LIKELY(n < 6)) {
            I |= (size_t)((z >> 1) & 0x3f) << (6 * n);
        }
        if (VX_LIKELY(n < 32)) {
            C |= (size_t)(z & 1) << n;
        }
    }
    *ip = p;
    *n_info = I;
    *n_cell = C;
}

// The parts of a prelude, located.
struct vx_bc_prelude_t {
    vx_bc_sig_t sig;
    const byte *code_info; // the function's name, then the parameter names
    const byte *line_info; // the line-number table
    const byte *line_info_top; // end of the table (the cell list starts here)
    const byte *cells; // the cell list
    size_t n_cell;
    const byte *opcodes; // the first instruction
};

void vx_bc_prelude_decode(const byte *bytecode, vx_bc_prelude_t *prelude);

// Unsigned variable-length numbers: 7 bits per byte, most significant group
// first, bit 7 set on all but the last byte.
VX_ALWAYS_INLINE vx_uint_t vx_decode_uint(const byte **ptr) {
    const byte *p = *ptr;
    vx_uint_t unum = 0;
    byte val;
    do {
        val = *p++;
        unum = (unum << 7) | (val & 0x7f);
    } while (val & 0x80);
    *ptr = p;
    return unum;
}
vx_uint_t vx_decode_uint_value(const byte *ptr);
const byte *vx_decode_uint_skip(const byte *ptr);

// Writes val through the allocator, which returns room for the given number
// of bytes.
typedef byte *(*vx_encode_uint_allocator_t)(void *env, size_t nbytes);
void vx_encode_uint(void *env, vx_encode_uint_allocator_t allocator, vx_uint_t val);

// The source line of the instruction at bc_offset, from the table
// [line_info, line_info_top).
size_t vx_bytecode_get_source_line(const byte *line_info, const byte *line_info_top, size_t bc_offset);

// Binds n_args positional and n_kw keyword arguments (name, value pairs after
// the positional ones in args) to the locals of a fresh code state whose
// fun_bc and n_state are set; raises TypeError on a mismatch.
void vx_setup_code_state(vx_code_state_t *code_state, size_t n_args, size_t n_kw, const vx_obj_t *args);
void vx_setup_code_state_sig(vx_code_state_t *code_state, const vx_bc_sig_t *sig, const byte *ip, size_t n_args,
    size_t n_kw, const vx_obj_t *args);

// Runs code_state until it returns, yields or lets an exception escape.
// inject_exc (an exception instance or class, or null) is raised at the
// current instruction, or thrown into the sub-generator of a suspended
// VX_BC_YIELD_FROM.
vx_vm_return_kind_t vx_execute_bytecode(vx_code_state_t *code_state, vx_obj_t inject_exc);

// Bytes an instruction at ip takes, operands included.
size_t vx_bc_opcode_size(const byte *ip);
