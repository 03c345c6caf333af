// Native function objects: fixed arity 0 to 3, and variable or keyword arity.
#include "py/objfun.h"
#include "py/argcheck.h"
#include "py/runtime.h"
#include "py/vxprint.h"

// Wraps native functions as callable objects, with one type for each argument layout. A call
// reaches the slot of the object's type, which recovers the record, checks the argument counts and
// only then calls the stored pointer. The type alone tells which union member is valid for fixed
// arity; for variable arity the signature word decides.
static void fun_builtin_print(const vx_print_t *print, vx_obj_t o_in, vx_print_kind_t kind) {
    vx_printf(print, "<function>");
}

static vx_obj_t fun_builtin_0_call(vx_obj_t self_in, size_t n_args, size_t n_kw, const vx_obj_t *args) {
    vx_obj_fun_builtin_fixed_t *self = VX_OBJ_TO_PTR<vx_obj_fun_builtin_fixed_t>(self_in);
    // The check comes before the call because the target receives no counts and could not notice a
    // mismatch itself.
    vx_arg_check_num_sig(n_args, n_kw, VX_OBJ_FUN_MAKE_SIG(0, 0, false));
    return self->fun._0();
}

static vx_obj_t fun_builtin_1_call(vx_obj_t self_in, size_t n_args, size_t n_kw, const vx_obj_t *args) {
    vx_obj_fun_builtin_fixed_t *self = VX_OBJ_TO_PTR<vx_obj_fun_builtin_fixed_t>(self_in);
    // Guarantees that args[0] exists before it is read.
    vx_arg_check_num_sig(n_args, n_kw, VX_OBJ_FUN_MAKE_SIG(1, 1, false));
    return self->fun._1(args[0]);
}

static vx_obj_t fun_builtin_2_call(vx_obj_t self_in, size_t n_args, size_t n_kw, const vx_obj_t *args) {
    vx_obj_fun_builtin_fixed_t *self = VX_OBJ_TO_PTR<vx_obj_fun_builtin_fixed_t>(self_in);
    vx_arg_check_num_sig(n_args, n_kw, VX_OBJ_FUN_MAKE_SIG(2, 2, false));
    return self->fun._2(args[0], args[1]);
}

static vx_obj_t fun_builtin_3_call(vx_obj_t self_in, size_t n_args, size_t n_kw, const vx_obj_t *args) {
    vx_obj_fun_builtin_fixed_t *self = VX_OBJ_TO_PTR<vx_obj_fun_builtin_fixed_t>(self_in);
    vx_arg_check_num_sig(n_args, n_kw, VX_OBJ_FUN_MAKE_SIG(3, 3, false));
    return self->fun._3(args[0], args[1], args[2]);
}

// Keyword-taking functions get the keyword pairs wrapped in a fixed map.
static vx_obj_t fun_builtin_var_call(vx_obj_t self_in, size_t n_args, size_t n_kw, const vx_obj_t *args) {
    vx_obj_fun_builtin_var_t *self = VX_OBJ_TO_PTR<vx_obj_fun_builtin_var_t>(self_in);
    // The limits come from the object here, since one type serves many signatures.
    vx_arg_check_num_sig(n_args, n_kw, self->sig);
    // The low bit of the signature marks a keyword-taking function and so selects the union
    // member; the wrong one would call through a mismatched pointer type.
    if (self->sig & 1) {
        vx_map_t kw_args;
        // The keyword pairs follow the positional arguments directly. The map lives in this stack
        // frame, so the callee must not keep its address.
        vx_map_init_fixed_table(&kw_args, n_kw, args + n_args);
        return self->fun.kw(n_args, args, &kw_args);
    }
    return self->fun.var(n_args, args);
}

#define FUN_FLAGS (TYPE_FLAG_METHOD_BINDING | TYPE_FLAG_NATIVE_FUNCTION)
VX_DEFINE_CONST_OBJ_TYPE(vx_type_fun_builtin_0, VX_QSTR_function, FUN_FLAGS,
    vx_slot_call(fun_builtin_0_call), vx_slot_print(fun_builtin_print));
VX_DEFINE_CONST_OBJ_TYPE(vx_type_fun_builtin_1, VX_QSTR_function, FUN_FLAGS,
    vx_slot_call(fun_builtin_1_call), vx_slot_print(fun_builtin_print));
VX_DEFINE_CONST_OBJ_TYPE(vx_type_fun_builtin_2, VX_QSTR_function, FUN_FLAGS,
    vx_slot_call(fun_builtin_2_call), vx_slot_print(fun_builtin_print));
VX_DEFINE_CONST_OBJ_TYPE(vx_type_fun_builtin_3, VX_QSTR_function, FUN_FLAGS,
    vx_slot_call(fun_builtin_3_call), vx_slot_print(fun_builtin_print));
VX_DEFINE_CONST_OBJ_TYPE(vx_type_fun_builtin_var, VX_QSTR_function, FUN_FLAGS,
    vx_slot_call(fun_builtin_var_call), vx_slot_print(fun_builtin_print));
