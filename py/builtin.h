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
extern const vx_obj_fun_builtin_var_t vx_builtin_compile_obj;
extern const vx_obj_fun_builtin_var_t vx_builtin_eval_obj;
extern const vx_obj_fun_builtin_var_t vx_builtin_exec_obj;
// The built-in open (the virtual filesystem supplies it).
extern const vx_obj_fun_builtin_var_t vx_builtin_open_obj;

extern const vx_obj_module_t vx_module_builtins;
extern const vx_obj_module_t vx_module_gc;
extern const vx_obj_module_t vx_module_collections;
extern const vx_obj_module_t vx_module_errno;
extern const vx_obj_module_t vx_module_io;
extern const vx_obj_module_t vx_module_traceback;
extern const vx_obj_module_t vx_module_sys;

// The lazy iterator types of the builtins and the collections module's deque.
extern const vx_obj_type_t vx_type_enumerate;
extern const vx_obj_type_t vx_type_filter;
extern const vx_obj_type_t vx_type_map;
extern const vx_obj_type_t vx_type_reversed;
extern const vx_obj_type_t vx_type_zip;
extern const vx_obj_type_t vx_type_deque;

// The builtins module's table (names looked up after the globals).
extern const vx_map_t vx_builtins_map;

// Enters a module object into the built-in module tables under its name
// (written at file scope next to the module's definition; the build collects
// these lines into the tables, tools/makemoduledefs.py). The object must be
// declared extern before its definition (a const object is otherwise local to
// its file). Ordinary modules win over files of the same name; extensible ones
// give way to them.
#define VX_REGISTER_MODULE(module_name, module_obj) static_assert(sizeof(module_obj) > 0, "")
#define VX_REGISTER_EXTENSIBLE_MODULE(module_name, module_obj) static_assert(sizeof(module_obj) > 0, "")

// __import__(name, globals=None, locals=None, fromlist=None, level=0).
vx_obj_t vx_builtin___import___default(size_t n_args, const vx_obj_t *args);

// The module registered under name in the loaded modules, created (with
// __name__ set and room for a module context) when absent.
vx_obj_t vx_obj_new_module(qstr module_name);
// The built-in module of that name from the ordinary or the extensible
// table, or null; its __init__, if it has one, is called each time.
vx_obj_t vx_module_get_builtin(qstr module_name, bool extensible);
bool vx_builtin_module_exists(qstr name);
// The names of the modules built into the firmware, as a new list.
vx_obj_t vx_builtin_module_names();

// The sys module's attributes that live in the machine state rather than in
// its table (path, maxsize): a load (dest[0] null) or store, as a module
// attribute slot does. Returns false when the name is not one of them.
bool vx_module_sys_attr(qstr attr, vx_obj_t *dest);

// The firmware's version, as help() and the banner show it.
#define VX_FIRMWARE_VERSION "10.4.0-alpha.2"
