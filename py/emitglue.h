// Raw code records (the compiled, not yet bound form of a function) and the
// module context every function of one compilation unit shares.
#pragma once

#include "py/obj.h"

enum vx_raw_code_kind_t : uint8_t {
    VX_CODE_UNUSED = 0,
    VX_CODE_RESERVED = 1,
    VX_CODE_BYTECODE = 2,
    VX_CODE_NATIVE_PY = 3,
    VX_CODE_NATIVE_VIPER = 4,
    VX_CODE_NATIVE_ASM = 5,
};

// One per compiled function, module body, class body, lambda or
// comprehension. The two leading zero bytes mark the record as a raw code.
struct vx_raw_code_t {
    uint8_t proto_fun_indicator[2];
    uint8_t kind;
    uint8_t is_generator : 1;
    uint8_t is_async : 1;
    const byte *fun_data;
    struct vx_raw_code_t **children;
    // Sizes the code itself does not record, for the disassembler and for
    // writing compiled files: bytes at fun_data and entries in children.
    uint32_t fun_data_len;
    uint16_t n_children;
};

// The tables instruction operands index into: interned strings (entry 0 is
// the source file name) and constant objects.
struct vx_module_constants_t {
    uint16_t *qstr_table;
    vx_obj_t *obj_table;
    // Entries in each table, for writing compiled files.
    size_t n_qstr;
    size_t n_obj;
};

// The module a compilation unit runs in, with its constant tables.
struct vx_module_context_t {
    vx_obj_module_t module;
    vx_module_constants_t constants;
};

vx_raw_code_t *vx_emit_glue_new_raw_code();
void vx_emit_glue_assign_bytecode(vx_raw_code_t *rc, const byte *code, vx_raw_code_t **children, uint16_t scope_flags);

// def_args is null or two words: the positional-defaults tuple (or null) and
// the keyword-defaults dictionary (or null).
vx_obj_t vx_make_function_from_proto_fun(const vx_raw_code_t *rc, const vx_module_context_t *context,
                                         const vx_obj_t *def_args);
// Bit 8 of n_closed_over says args starts with the two default words; the low
// 8 bits count the cells that follow.
vx_obj_t vx_make_closure_from_proto_fun(const vx_raw_code_t *rc, const vx_module_context_t *context,
                                        vx_uint_t n_closed_over, const vx_obj_t *args);
