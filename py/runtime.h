// Raising exceptions from native code, and the runtime entry points the core
// uses. Every raise function jumps to the innermost protected region.
#pragma once

#include "py/obj.h"
#include "py/nlr.h"
#include "supervisor/shared/translate/compressed_string.h"

typedef const compressed_string *vx_rom_error_text_t;

VX_NORETURN void vx_raise_msg(const vx_obj_type_t *exc_type, vx_rom_error_text_t msg);
VX_NORETURN void vx_raise_msg_varg(const vx_obj_type_t *exc_type, vx_rom_error_text_t fmt, ...);
VX_NORETURN void vx_raise_msg_vlist(const vx_obj_type_t *exc_type, vx_rom_error_text_t fmt, va_list argptr);
VX_NORETURN void vx_raise_msg_str(const vx_obj_type_t *exc_type, const char *msg);
VX_NORETURN void vx_raise_type_arg(const vx_obj_type_t *exc_type, vx_obj_t arg);
VX_NORETURN void vx_raise_ValueError(vx_rom_error_text_t msg);
VX_NORETURN void vx_raise_ValueError_varg(vx_rom_error_text_t fmt, ...);
VX_NORETURN void vx_raise_TypeError(vx_rom_error_text_t msg);
VX_NORETURN void vx_raise_TypeError_varg(vx_rom_error_text_t fmt, ...);
VX_NORETURN void vx_raise_AttributeError(vx_rom_error_text_t msg);
VX_NORETURN void vx_raise_RuntimeError(vx_rom_error_text_t msg);
VX_NORETURN void vx_raise_RuntimeError_varg(vx_rom_error_text_t fmt, ...);
VX_NORETURN void vx_raise_IndexError(vx_rom_error_text_t msg);
VX_NORETURN void vx_raise_IndexError_varg(vx_rom_error_text_t fmt, ...);
VX_NORETURN void vx_raise_NotImplementedError(vx_rom_error_text_t msg);
VX_NORETURN void vx_raise_NotImplementedError_varg(vx_rom_error_text_t fmt, ...);
VX_NORETURN void vx_raise_OSError(int errno_);
VX_NORETURN void vx_raise_OSError_msg(vx_rom_error_text_t msg);
VX_NORETURN void vx_raise_OSError_errno_str(int errno_, vx_obj_t str);
VX_NORETURN void vx_raise_StopIteration(vx_obj_t arg);
VX_NORETURN void vx_raise_ZeroDivisionError();
VX_NORETURN void vx_raise_recursion_depth();
VX_NORETURN void vx_raise_TypeError_int_conversion(vx_obj_t arg);
VX_NORETURN void vx_raise_MemoryError();

// Operators and hashing (the complete set arrives with the execution engine).
vx_obj_t vx_unary_op(vx_unary_op_t op, vx_obj_t arg);
vx_obj_t vx_binary_op(vx_binary_op_t op, vx_obj_t lhs, vx_obj_t rhs);

// Pending work: background callbacks and a pending exception (keyboard
// interrupt, reload) raised at the interpreter's checks.
void vx_handle_pending(bool raise_exc);
bool vx_has_pending();

// Runs queued background callbacks (the supervisor provides the queue).
void background_callback_run_all();

// Non-zero while background callbacks are queued: the interpreter's checks
// test this before calling into the queue. The queue's owner keeps it.
extern volatile uint8_t vx_background_queued;
static inline void vx_background_run_if_queued() {
    if (VX_UNLIKELY(vx_background_queued)) {
        background_callback_run_all();
    }
}

// Calls obj.__del__ for the collector, with any exception printed and dropped.
void vx_call_finaliser(vx_obj_t obj);

// Minimal string construction for the core.
vx_obj_t vx_obj_new_str(const char *data, size_t len);
vx_obj_t vx_obj_new_str_copy(const vx_obj_type_t *type, const byte *data, size_t len);
vx_obj_t vx_obj_new_str_from_vstr(vstr_t *vstr);
vx_obj_t vx_obj_new_bytes(const byte *data, size_t len);
const char *vx_obj_str_get_data(vx_obj_t self_in, size_t *len);
const char *vx_obj_str_get_str(vx_obj_t self_in);
qstr vx_obj_str_get_qstr(vx_obj_t self_in);
bool vx_obj_str_equal(vx_obj_t s1, vx_obj_t s2);

// Virtual-machine life cycle.
void vx_init();
void vx_deinit();

// ---- Runtime operations ------------------------------------------------------------

// Namespaces.
vx_obj_dict_t *vx_globals_get();
void vx_globals_set(vx_obj_dict_t *d);
vx_obj_dict_t *vx_locals_get();
void vx_locals_set(vx_obj_dict_t *d);
vx_obj_t vx_load_name(qstr qst);
vx_obj_t vx_load_global(qstr qst);
vx_obj_t vx_load_build_class();
void vx_store_name(qstr qst, vx_obj_t obj);
void vx_store_global(qstr qst, vx_obj_t obj);
void vx_delete_name(qstr qst);
void vx_delete_global(qstr qst);

// Attributes. dest is a method pair: dest[0] the callable or value, dest[1]
// self or null.
vx_obj_t vx_load_attr(vx_obj_t base, qstr attr);
vx_obj_t vx_load_attr_maybe(vx_obj_t base, qstr attr);
void vx_load_method(vx_obj_t base, qstr attr, vx_obj_t *dest);
void vx_load_method_maybe(vx_obj_t base, qstr attr, vx_obj_t *dest);
void vx_load_method_protected(vx_obj_t obj, qstr attr, vx_obj_t *dest, bool catch_all_exc);
void vx_load_super_method(qstr attr, vx_obj_t *dest);
void vx_store_attr(vx_obj_t base, qstr attr, vx_obj_t val);
void vx_convert_member_lookup(vx_obj_t obj, const vx_obj_type_t *type, vx_obj_t member, vx_obj_t *dest);

// Calls. Argument arrays hold n_args positional values then n_kw
// (interned name, value) pairs.
vx_obj_t vx_call_function_n_kw(vx_obj_t fun_in, size_t n_args, size_t n_kw, const vx_obj_t *args);
vx_obj_t vx_call_function_0(vx_obj_t fun);
vx_obj_t vx_call_function_1(vx_obj_t fun, vx_obj_t arg);
vx_obj_t vx_call_function_2(vx_obj_t fun, vx_obj_t arg1, vx_obj_t arg2);
vx_obj_t vx_call_method_n_kw(size_t n_args, size_t n_kw, const vx_obj_t *args);
vx_obj_t vx_call_method_n_kw_var(bool have_self, size_t n_args_n_kw, const vx_obj_t *args);
vx_obj_t vx_call_function_1_protected(vx_obj_t fun, vx_obj_t arg);
vx_obj_t vx_call_function_2_protected(vx_obj_t fun, vx_obj_t arg1, vx_obj_t arg2);

// Iteration and unpacking.
vx_obj_t vx_getiter(vx_obj_t o, vx_obj_iter_buf_t *iter_buf);
vx_obj_t vx_iternext(vx_obj_t o);
vx_obj_t vx_iternext_allow_raise(vx_obj_t o);
void vx_unpack_sequence(vx_obj_t seq, size_t num, vx_obj_t *items);
void vx_unpack_ex(vx_obj_t seq, size_t num, vx_obj_t *items);

// What a resumed generator or code state did.
enum vx_vm_return_kind_t {
    VX_VM_RETURN_NORMAL,
    VX_VM_RETURN_YIELD,
    VX_VM_RETURN_EXCEPTION,
};
vx_vm_return_kind_t vx_resume(vx_obj_t self_in, vx_obj_t send_value, vx_obj_t throw_value, vx_obj_t *ret_val);


// Runs source text: installs globals and locals (restored on both the normal
// and the exception path), parses, compiles (interactive printing for single
// input) and, when globals is given, calls the module function and returns
// its result; with globals null it returns the function uncalled.
struct vx_lexer_t;
enum vx_parse_input_kind_t : uint8_t;
vx_obj_t vx_parse_compile_execute(vx_lexer_t *lex, vx_parse_input_kind_t input_kind, vx_obj_dict_t *globals,
                                  vx_obj_dict_t *locals);

// Imports.
vx_obj_t vx_import_name(qstr name, vx_obj_t fromlist, vx_obj_t level);
vx_obj_t vx_import_from(vx_obj_t module, qstr name);
void vx_import_all(vx_obj_t module);

// Raising from the interpreter: the object a raise statement throws.
vx_obj_t vx_make_raise_obj(vx_obj_t o);

// Small-integer fast paths shared with the interpreter loop.
vx_obj_t vx_small_int_binary_op(vx_binary_op_t op, vx_int_t lhs_val, vx_int_t rhs_val);

void vx_sched_keyboard_interrupt();
