// Bytecode function objects: a compiled function bound to its module
// context, with its default argument values.
#pragma once

#include "py/obj.h"
#include "py/emitglue.h"

// extra_args holds the positional defaults in order, then the keyword-default
// dictionary when the function has keyword-only defaults.
struct vx_obj_fun_bc_t {
    vx_obj_base_t base;
    const vx_module_context_t *context;
    vx_raw_code_t *const *child_table;
    const byte *bytecode;
    vx_obj_t extra_args[];
};

extern const vx_obj_type_t vx_type_fun_bc;
// The makers of generators and coroutines share the function record.
extern const vx_obj_type_t vx_type_gen_wrap;
extern const vx_obj_type_t vx_type_coro_wrap;

vx_obj_t vx_obj_new_fun_bc(const vx_obj_t *def_args, const byte *code, const vx_module_context_t *context,
                           vx_raw_code_t *const *child_table);
qstr vx_obj_fun_bc_get_name(vx_obj_t fun);
vx_obj_t vx_obj_fun_bc_call(vx_obj_t self_in, size_t n_args, size_t n_kw, const vx_obj_t *args);
// The attribute slot shared with the generator makers: __name__, __globals__.
void vx_obj_fun_bc_attr(vx_obj_t self_in, qstr attr, vx_obj_t *dest);
// The name a prelude gives its function, read through qstr_table.
qstr vx_bc_get_name(const byte *bytecode, const uint16_t *qstr_table);
