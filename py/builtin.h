// The built-in functions and modules the runtime refers to directly.
#pragma once

#include "py/obj.h"
#include "py/objfun.h"

extern const vx_obj_fun_builtin_fixed_t vx_builtin_next_obj;
extern const vx_obj_fun_builtin_var_t vx_builtin___build_class___obj;
extern const vx_obj_fun_builtin_var_t vx_builtin___import___obj;
extern const vx_obj_fun_builtin_var_t vx_builtin_print_obj;
extern const vx_obj_fun_builtin_var_t vx_builtin_help_obj;
extern const vx_obj_fun_builtin_var_t vx_builtin_input_obj;
extern const vx_obj_fun_builtin_fixed_t vx_builtin___repl_print___obj;
// The built-in open (the virtual filesystem supplies it).
extern const vx_obj_fun_builtin_var_t vx_builtin_open_obj;

extern const vx_obj_module_t vx_module_builtins;
extern const vx_obj_module_t vx_module_gc;
extern const vx_obj_module_t vx_module_collections;
extern const vx_obj_module_t vx_module_errno;
extern const vx_obj_module_t vx_module_traceback;

// The lazy iterator types of the builtins and the collections module's deque.
extern const vx_obj_type_t vx_type_enumerate;
extern const vx_obj_type_t vx_type_filter;
extern const vx_obj_type_t vx_type_map;
extern const vx_obj_type_t vx_type_reversed;
extern const vx_obj_type_t vx_type_zip;
extern const vx_obj_type_t vx_type_deque;

// The builtins module's table (names looked up after the globals).
extern const vx_map_t vx_builtins_map;

vx_obj_t vx_builtin___import__(size_t n_args, const vx_obj_t *args);
bool vx_builtin_module_exists(qstr name);

// The names of the modules built into the firmware, as a new list.
vx_obj_t vx_builtin_module_names();

// The firmware's version, as help() and the banner show it.
#define VX_FIRMWARE_VERSION "10.4.0-alpha.2"
