// Raising exceptions from native code: build the exception and jump.
#include "py/runtime.h"
#include "py/objexcept.h"

// Builds an exception object of a given type and hands it to nlr_raise, which jumps to the handler
// instead of returning. The general functions take the type plus a message, a format or a single
// argument; the ones named after an exception fix the type and delegate to them or build the
// object directly. Null checks rely on that jump: without it, control would run on into the next
// raise.
void vx_raise_msg(const vx_obj_type_t *exc_type, vx_rom_error_text_t msg) {
    if (msg == nullptr) {
        nlr_raise(vx_obj_new_exception(exc_type));
    }
    nlr_raise(vx_obj_new_exception_msg(exc_type, msg));
}

void vx_raise_msg_varg(const vx_obj_type_t *exc_type, vx_rom_error_text_t fmt, ...) {
    va_list args;
    va_start(args, fmt);
    vx_obj_t exception = vx_obj_new_exception_msg_vlist(exc_type, fmt, args);
    // The argument list must be closed before nlr_raise, because nothing after the jump runs.
    va_end(args);
    nlr_raise(exception);
}

void vx_raise_msg_vlist(const vx_obj_type_t *exc_type, vx_rom_error_text_t fmt, va_list args) {
    nlr_raise(vx_obj_new_exception_msg_vlist(exc_type, fmt, args));
}

void vx_raise_msg_str(const vx_obj_type_t *exc_type, const char *msg) {
    if (msg == nullptr) {
        nlr_raise(vx_obj_new_exception(exc_type));
    }
    // Passing the text as an argument of "%s" keeps percent signs in it literal: "50%d" comes out
    // unchanged rather than consuming a missing argument.
    vx_raise_msg_varg(exc_type, VX_ERROR_TEXT("%s"), msg);
}

void vx_raise_type_arg(const vx_obj_type_t *exc_type, vx_obj_t arg) {
    nlr_raise(vx_obj_new_exception_arg1(exc_type, arg));
}

void vx_raise_ValueError(vx_rom_error_text_t msg) {
    vx_raise_msg(&vx_type_ValueError, msg);
}

void vx_raise_TypeError(vx_rom_error_text_t msg) {
    vx_raise_msg(&vx_type_TypeError, msg);
}

void vx_raise_AttributeError(vx_rom_error_text_t msg) {
    vx_raise_msg(&vx_type_AttributeError, msg);
}

void vx_raise_RuntimeError(vx_rom_error_text_t msg) {
    vx_raise_msg(&vx_type_RuntimeError, msg);
}

void vx_raise_IndexError(vx_rom_error_text_t msg) {
    vx_raise_msg(&vx_type_IndexError, msg);
}

void vx_raise_NotImplementedError(vx_rom_error_text_t msg) {
    vx_raise_msg(&vx_type_NotImplementedError, msg);
}

// Variable arguments can't be forwarded through another "...", so the generated functions pass a
// va_list. With ValueError for both parameters this defines vx_raise_ValueError_varg, raising
// vx_type_ValueError.
#define DEFINE_RAISE_VARG(name, type)                      \
    void vx_raise_##name##_varg(vx_rom_error_text_t fmt, ...) { \
        va_list argptr;                                     \
        va_start(argptr, fmt);                              \
        vx_raise_msg_vlist(&vx_type_##type, fmt, argptr);   \
    }
DEFINE_RAISE_VARG(ValueError, ValueError)
DEFINE_RAISE_VARG(TypeError, TypeError)
DEFINE_RAISE_VARG(RuntimeError, RuntimeError)
DEFINE_RAISE_VARG(IndexError, IndexError)
DEFINE_RAISE_VARG(NotImplementedError, NotImplementedError)

void vx_raise_OSError(int errno_) {
    // The number itself becomes the exception's only argument, with no message text.
    vx_raise_type_arg(&vx_type_OSError, VX_OBJ_NEW_SMALL_INT(errno_));
}

void vx_raise_OSError_msg(vx_rom_error_text_t msg) {
    vx_raise_msg(&vx_type_OSError, msg);
}

void vx_raise_OSError_errno_str(int errno_, vx_obj_t str) {
    vx_obj_t args[2] = {VX_OBJ_NEW_SMALL_INT(errno_), str};
    nlr_raise(vx_obj_new_exception_args(&vx_type_OSError, 2, args));
}

void vx_raise_StopIteration(vx_obj_t arg) {
    // VX_OBJ_NULL means no value at all, so the exception gets no arguments.
    if (arg == VX_OBJ_NULL) {
        nlr_raise(vx_obj_new_exception(&vx_type_StopIteration));
    }
    vx_raise_type_arg(&vx_type_StopIteration, arg);
}

void vx_raise_ZeroDivisionError() {
    vx_raise_msg(&vx_type_ZeroDivisionError, VX_ERROR_TEXT("division by zero"));
}

void vx_raise_recursion_depth() {
    // Raised as a plain RuntimeError, so handlers can tell it apart only by its message.
    vx_raise_RuntimeError(VX_ERROR_TEXT("maximum recursion depth exceeded"));
}

void vx_raise_TypeError_int_conversion(vx_obj_t arg) {
    vx_raise_msg_varg(&vx_type_TypeError, VX_ERROR_TEXT("can't convert %s to int"), vx_obj_get_type_str(arg));
}

void vx_raise_MemoryError() {
    nlr_raise(vx_obj_new_exception(&vx_type_MemoryError));
}

