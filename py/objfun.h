// Native function objects.
#pragma once

#include "py/obj.h"

// Lays out the records behind native function objects and gives macros that build them as
// constants. Each macro sets the type pointer together with the matching union member, and the
// call slots depend on that pairing because the unions carry no tag.
typedef vx_obj_t (*vx_fun_0_t)();
typedef vx_obj_t (*vx_fun_1_t)(vx_obj_t);
typedef vx_obj_t (*vx_fun_2_t)(vx_obj_t, vx_obj_t);
typedef vx_obj_t (*vx_fun_3_t)(vx_obj_t, vx_obj_t, vx_obj_t);
typedef vx_obj_t (*vx_fun_var_t)(size_t n, const vx_obj_t *);
typedef vx_obj_t (*vx_fun_kw_t)(size_t n, const vx_obj_t *, vx_map_t *);

union vx_fun_fixed_u {
    vx_fun_0_t _0;
    vx_fun_1_t _1;
    vx_fun_2_t _2;
    vx_fun_3_t _3;
};

// The type in base fixes the arity, so no count is stored.
struct vx_obj_fun_builtin_fixed_t {
    vx_obj_base_t base;
    vx_fun_fixed_u fun;
};

union vx_fun_var_u {
    vx_fun_var_t var;
    vx_fun_kw_t kw;
};

struct vx_obj_fun_builtin_var_t {
    vx_obj_base_t base;
    // Argument limits plus the keyword flag, checked at each call and used to choose between var
    // and kw.
    uint32_t sig;
    vx_fun_var_u fun;
};

// The function's parameter list must match the macro's number, as the call slot passes exactly
// that many objects.
#define VX_DEFINE_CONST_FUN_OBJ_0(obj_name, fun_name) \
    const vx_obj_fun_builtin_fixed_t obj_name = {{&vx_type_fun_builtin_0}, {._0 = fun_name}}
#define VX_DEFINE_CONST_FUN_OBJ_1(obj_name, fun_name) \
    const vx_obj_fun_builtin_fixed_t obj_name = {{&vx_type_fun_builtin_1}, {._1 = fun_name}}
#define VX_DEFINE_CONST_FUN_OBJ_2(obj_name, fun_name) \
    const vx_obj_fun_builtin_fixed_t obj_name = {{&vx_type_fun_builtin_2}, {._2 = fun_name}}
#define VX_DEFINE_CONST_FUN_OBJ_3(obj_name, fun_name) \
    const vx_obj_fun_builtin_fixed_t obj_name = {{&vx_type_fun_builtin_3}, {._3 = fun_name}}
// 0xffff stands for no practical upper limit.
#define VX_DEFINE_CONST_FUN_OBJ_VAR(obj_name, n_args_min, fun_name)                             \
    const vx_obj_fun_builtin_var_t obj_name = {{&vx_type_fun_builtin_var},                     \
        VX_OBJ_FUN_MAKE_SIG(n_args_min, 0xffff, false), {.var = fun_name}}
#define VX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(obj_name, n_args_min, n_args_max, fun_name)         \
    const vx_obj_fun_builtin_var_t obj_name = {{&vx_type_fun_builtin_var},                     \
        VX_OBJ_FUN_MAKE_SIG(n_args_min, n_args_max, false), {.var = fun_name}}
// The true flag must go with the kw member; the call slot reads it to decide whether to pass a
// map.
#define VX_DEFINE_CONST_FUN_OBJ_KW(obj_name, n_args_min, fun_name)                              \
    const vx_obj_fun_builtin_var_t obj_name = {{&vx_type_fun_builtin_var},                     \
        VX_OBJ_FUN_MAKE_SIG(n_args_min, 0xffff, true), {.kw = fun_name}}
