// Raw code records and making function objects from them.
#include "py/emitglue.h"
#include "py/bc.h"
#include "py/objclosure.h"
#include "py/objfunbc.h"

// Takes a compiled function from an empty record to a callable: a zeroed record is marked
// reserved, later given its bytecode, children and generator flags, and then bound to a module
// context as a function, with a closure wrapped around it when cells are captured.
vx_raw_code_t *vx_emit_glue_new_raw_code() {
    vx_raw_code_t *rc = m_new0(vx_raw_code_t, 1);
    rc->kind = VX_CODE_RESERVED;
    return rc;
}

void vx_emit_glue_assign_bytecode(vx_raw_code_t *rc, const byte *code, vx_raw_code_t **children, uint16_t scope_flags) {
    rc->kind = VX_CODE_BYTECODE;
    rc->is_generator = (scope_flags & VX_SCOPE_FLAG_GENERATOR) != 0;
    rc->is_async = (scope_flags & VX_SCOPE_FLAG_ASYNC) != 0;
    rc->fun_data = code;
    rc->children = children;
}

vx_obj_t vx_make_function_from_proto_fun(const vx_raw_code_t *rc, const vx_module_context_t *context,
                                         const vx_obj_t *def_args) {
    vx_obj_t fun = vx_obj_new_fun_bc(def_args, rc->fun_data, context, rc->children);
    // The finished object is retyped in place; async is tested first, so a record with both flags
    // set becomes a coroutine wrapper.
    if (rc->is_async) {
        VX_OBJ_TO_PTR<vx_obj_base_t>(fun)->type = &vx_type_coro_wrap;
    } else if (rc->is_generator) {
        VX_OBJ_TO_PTR<vx_obj_base_t>(fun)->type = &vx_type_gen_wrap;
    }
    return fun;
}

vx_obj_t vx_make_closure_from_proto_fun(const vx_raw_code_t *rc, const vx_module_context_t *context,
                                        vx_uint_t n_closed_over, const vx_obj_t *args) {
    vx_obj_t ffun;
    if (n_closed_over & 0x100) {
        ffun = vx_make_function_from_proto_fun(rc, context, args);
        // Steps over the two default words so that args points at the cells.
        args += 2;
    } else {
        ffun = vx_make_function_from_proto_fun(rc, context, nullptr);
    }
    return vx_obj_new_closure(ffun, n_closed_over & 0xff, args);
}
