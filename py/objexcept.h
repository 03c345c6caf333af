// Exception and traceback records.
#pragma once

#include "py/obj.h"

// Lays out the records that exception handling passes around, with the functions that create,
// query and print them. An exception record points to its argument tuple and to a traceback
// record, and links to other exceptions by cause and context. Objects are taken as vx_obj_t, and
// the native record is resolved inside the functions.
struct vx_obj_traceback_t {
    vx_obj_base_t base;
    uint16_t alloc;
    // Both alloc and len count words of data, not entries, so one entry adds 3.
    uint16_t len;
    size_t *data;
};

struct vx_obj_exception_t {
    vx_obj_base_t base;
    vx_obj_tuple_t *args;
    vx_obj_traceback_t *traceback;
    // Null, not None, stands for an unset cause or context.
    vx_obj_t cause;
    vx_obj_t context;
    bool suppress_context;
    // Set only while the exception's chain is printing, to stop a cycle.
    bool marked;
};

extern const vx_obj_type_t vx_type_traceback;
// Recognised by its address, so compare pointers and not contents.
extern const vx_obj_traceback_t vx_const_empty_traceback_obj;

vx_obj_t vx_obj_exception_make_new(const vx_obj_type_t *type_in, size_t n_args, size_t n_kw, const vx_obj_t *args);
void vx_obj_exception_print(const vx_print_t *print, vx_obj_t o_in, vx_print_kind_t kind);
void vx_obj_exception_attr(vx_obj_t self_in, qstr attr, vx_obj_t *dest);
void vx_obj_exception_initialize0(vx_obj_exception_t *o_exc, const vx_obj_type_t *type);
void vx_obj_exception_clear_traceback(vx_obj_t self_in);
void vx_obj_exception_add_traceback(vx_obj_t self_in, qstr file, size_t line, qstr block);
void vx_obj_exception_get_traceback(vx_obj_t self_in, size_t *n, size_t **values);
vx_obj_exception_t *vx_obj_exception_get_native(vx_obj_t self_in);
// The result can be null or an unbuilt marker; test it before use.
vx_obj_t vx_obj_exception_native_of(vx_obj_t self_in);
void vx_obj_tuple_print(const vx_print_t *print, vx_obj_t o_in, vx_print_kind_t kind);
vx_obj_t vx_obj_exception_get_value(vx_obj_t self_in);
bool vx_obj_is_exception_type(vx_obj_t self_in);
bool vx_obj_is_exception_instance(vx_obj_t self_in);
bool vx_obj_is_native_exception_instance(vx_obj_t self_in);
bool vx_obj_exception_match(vx_obj_t exc, vx_obj_t exc_type);

vx_obj_t vx_obj_new_exception(const vx_obj_type_t *exc_type);
vx_obj_t vx_obj_new_exception_args(const vx_obj_type_t *exc_type, size_t n_args, const vx_obj_t *args);
vx_obj_t vx_obj_new_exception_arg1(const vx_obj_type_t *exc_type, vx_obj_t arg);
struct compressed_string;
vx_obj_t vx_obj_new_exception_msg(const vx_obj_type_t *exc_type, const compressed_string *msg);
vx_obj_t vx_obj_new_exception_msg_varg(const vx_obj_type_t *exc_type, const compressed_string *fmt, ...);
vx_obj_t vx_obj_new_exception_msg_vlist(const vx_obj_type_t *exc_type, const compressed_string *fmt, va_list ap);

void vx_obj_print_exception_with_limit(const vx_print_t *print, vx_obj_t exc, vx_int_t limit);
