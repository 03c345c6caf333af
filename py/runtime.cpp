// The virtual machine's life cycle, the raise helpers and the basic runtime
// operations the object model relies on.
#include <cstring>

#include "py/runtime.h"
#include "py/gc.h"
#include "py/objexcept.h"
#include "py/objint.h"
#include "py/vxhal.h"
#include "py/vxprint.h"
#include "py/vxstate.h"

// sys.stdout until streams exist: the console, cooked.
static void stdout_print_strn(void *data, const char *str, size_t len) {
    vx_hal_stdout_tx_strn_cooked(str, len);
}
const vx_print_t vx_plat_print = {nullptr, stdout_print_strn};
const vx_print_t vx_sys_stdout_print = {nullptr, stdout_print_strn};

void vx_init() {
    qstr_init();
    VX_STATE_THREAD(vx_pending_exception) = VX_OBJ_NULL;
    vx_obj_exception_initialize0(&VX_STATE_VM(vx_kbd_exception), &vx_type_KeyboardInterrupt);
    vx_obj_exception_initialize0(&VX_STATE_VM(vx_reload_exception), &vx_type_ReloadException);
    VX_STATE_VM(vx_optimise_value) = 0;
    vx_obj_dict_init(&VX_STATE_VM(vx_loaded_modules_dict), 3);
    vx_obj_dict_init(&VX_STATE_VM(dict_main), 1);
    vx_obj_dict_store(VX_OBJ_FROM_PTR(&VX_STATE_VM(dict_main)), VX_OBJ_NEW_QSTR(VX_QSTR___name__),
        VX_OBJ_NEW_QSTR(VX_QSTR___main__));
    VX_STATE_VM(vx_module_builtins_override_dict) = nullptr;
    VX_STATE_THREAD(dict_locals) = VX_STATE_THREAD(dict_globals) = &VX_STATE_VM(dict_main);
    vx_obj_t empty = VX_OBJ_NEW_QSTR(VX_QSTR_);
    VX_STATE_VM(sys_mutable)[VX_SYS_MUTABLE_PATH] = vx_obj_new_list(1, &empty);
    VX_STATE_VM(vx_sys_argv_obj).base.type = &vx_type_list;
    VX_STATE_VM(vx_sys_argv_obj).alloc = 0;
    VX_STATE_VM(vx_sys_argv_obj).len = 0;
    VX_STATE_VM(vx_sys_argv_obj).items = nullptr;
    VX_STATE_VM(vfs_cur) = nullptr;
    VX_STATE_VM(vfs_mount_table) = nullptr;
    memset(VX_STATE_VM(map_lookup_cache), 0, sizeof(VX_STATE_VM(map_lookup_cache)));
}

void vx_deinit() {
}

// ---- Raising -----------------------------------------------------------------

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
    if (arg == VX_OBJ_NULL) {
        nlr_raise(vx_obj_new_exception(&vx_type_StopIteration));
    }
    vx_raise_type_arg(&vx_type_StopIteration, arg);
}

void vx_raise_ZeroDivisionError() {
    vx_raise_msg(&vx_type_ZeroDivisionError, VX_ERROR_TEXT("division by zero"));
}

void vx_raise_recursion_depth() {
    vx_raise_RuntimeError(VX_ERROR_TEXT("maximum recursion depth exceeded"));
}

void vx_raise_TypeError_int_conversion(vx_obj_t arg) {
    vx_raise_msg_varg(&vx_type_TypeError, VX_ERROR_TEXT("can't convert %s to int"), vx_obj_get_type_str(arg));
}

void vx_raise_MemoryError() {
    nlr_raise(vx_obj_new_exception(&vx_type_MemoryError));
}

// ---- Operators --------------------------------------------------------------------

vx_obj_t vx_obj_hash(vx_obj_t o) {
    return vx_unary_op(VX_UNARY_OP_HASH, o);
}

vx_obj_t vx_unary_op(vx_unary_op_t op, vx_obj_t arg) {
    if (op == VX_UNARY_OP_NOT) {
        return vx_obj_new_bool(!vx_obj_is_true(arg));
    }
    if (vx_obj_is_small_int(arg)) {
        vx_int_t val = VX_OBJ_SMALL_INT_VALUE(arg);
        switch (op) {
            case VX_UNARY_OP_BOOL:
                return vx_obj_new_bool(val != 0);
            case VX_UNARY_OP_HASH:
            case VX_UNARY_OP_POSITIVE:
            case VX_UNARY_OP_INT_MAYBE:
                return arg;
            case VX_UNARY_OP_NEGATIVE:
                return vx_obj_new_int(-val);
            case VX_UNARY_OP_ABS:
                return vx_obj_new_int(val < 0 ? -val : val);
            case VX_UNARY_OP_INVERT:
                return VX_OBJ_NEW_SMALL_INT(~val);
            case VX_UNARY_OP_FLOAT_MAYBE:
                return vx_obj_new_float((vx_float_t)val);
            default:
                return VX_OBJ_NULL;
        }
    }
    if (op == VX_UNARY_OP_HASH) {
        if (vx_obj_is_qstr(arg)) {
            return VX_OBJ_NEW_SMALL_INT(qstr_hash(VX_OBJ_QSTR_VALUE(arg)));
        }
        if (vx_obj_is_type(arg, &vx_type_str) || vx_obj_is_type(arg, &vx_type_bytes)) {
            vx_obj_str_t *s = VX_OBJ_TO_PTR<vx_obj_str_t>(arg);
            size_t h = s->hash ? s->hash : qstr_compute_hash(s->data, s->len);
            return VX_OBJ_NEW_SMALL_INT(h);
        }
    }
    const vx_obj_type_t *type = vx_obj_get_type(arg);
    if (VX_OBJ_TYPE_HAS_SLOT(type, unary_op)) {
        vx_obj_t result = VX_OBJ_TYPE_GET_SLOT(type, unary_op)(op, arg);
        if (result != VX_OBJ_NULL) {
            return result;
        }
    } else if (op == VX_UNARY_OP_HASH) {
        // Without an operator slot the word itself (an address) is the hash.
        return VX_OBJ_NEW_SMALL_INT((vx_uint_t)arg);
    }
    if (op == VX_UNARY_OP_INT_MAYBE || op == VX_UNARY_OP_FLOAT_MAYBE || op == VX_UNARY_OP_COMPLEX_MAYBE) {
        return VX_OBJ_NULL;
    }
    vx_raise_msg_varg(&vx_type_TypeError, VX_ERROR_TEXT("unsupported type for %q: '%s'"),
        (qstr)vx_unary_op_method_name[op], vx_obj_get_type_str(arg));
}

vx_obj_t vx_binary_op(vx_binary_op_t op, vx_obj_t lhs, vx_obj_t rhs) {
    if (op == VX_BINARY_OP_IS) {
        return vx_obj_new_bool(lhs == rhs);
    }
    if (op == VX_BINARY_OP_EQUAL || op == VX_BINARY_OP_NOT_EQUAL) {
        return vx_obj_equal_not_equal(op, lhs, rhs);
    }
    const vx_obj_type_t *type = vx_obj_get_type(lhs);
    if (VX_OBJ_TYPE_HAS_SLOT(type, binary_op)) {
        vx_obj_t result = VX_OBJ_TYPE_GET_SLOT(type, binary_op)(op, lhs, rhs);
        if (result != VX_OBJ_NULL) {
            return result;
        }
    }
    vx_raise_msg_varg(&vx_type_TypeError, VX_ERROR_TEXT("unsupported types for %q: '%s', '%s'"),
        (qstr)vx_binary_op_method_name[op], vx_obj_get_type_str(lhs), vx_obj_get_type_str(rhs));
}

// ---- Pending work --------------------------------------------------------------------

bool vx_has_pending() {
    return VX_STATE_THREAD(vx_pending_exception) != VX_OBJ_NULL;
}

void vx_handle_pending(bool raise_exc) {
    background_callback_run_all();
    if (raise_exc && VX_STATE_THREAD(vx_pending_exception) != VX_OBJ_NULL) {
        vx_obj_t obj = VX_STATE_THREAD(vx_pending_exception);
        VX_STATE_THREAD(vx_pending_exception) = VX_OBJ_NULL;
        nlr_raise(obj);
    }
}

void vx_sched_keyboard_interrupt() {
    vx_obj_exception_clear_traceback(VX_OBJ_FROM_PTR(&VX_STATE_VM(vx_kbd_exception)));
    VX_STATE_THREAD(vx_pending_exception) = VX_OBJ_FROM_PTR(&VX_STATE_VM(vx_kbd_exception));
}

// ---- Attributes and calls ---------------------------------------------------------------

// Looks attr up in a type's chain of method tables, following bases.
static vx_obj_t type_lookup_locals(const vx_obj_type_t *type, qstr attr) {
    while (type != nullptr) {
        if (VX_OBJ_TYPE_HAS_SLOT(type, locals_dict)) {
            vx_map_t *map = &VX_OBJ_TYPE_GET_SLOT(type, locals_dict)->map;
            vx_map_elem_t *elem = vx_map_lookup(map, VX_OBJ_NEW_QSTR(attr), VX_MAP_LOOKUP);
            if (elem != nullptr) {
                return elem->value;
            }
        }
        if (!VX_OBJ_TYPE_HAS_SLOT(type, parent)) {
            break;
        }
        const void *parent = VX_OBJ_TYPE_GET_SLOT(type, parent);
        if (vx_obj_is_type(VX_OBJ_FROM_PTR(parent), &vx_type_tuple)) {
            break;
        }
        type = static_cast<const vx_obj_type_t *>(parent);
    }
    return VX_OBJ_NULL;
}

void vx_load_method_maybe(vx_obj_t base, qstr attr, vx_obj_t *dest) {
    dest[0] = VX_OBJ_NULL;
    dest[1] = VX_OBJ_NULL;
    const vx_obj_type_t *type = vx_obj_get_type(base);
    if (VX_OBJ_TYPE_HAS_SLOT(type, attr)) {
        VX_OBJ_TYPE_GET_SLOT(type, attr)(base, attr, dest);
        if (dest[0] != VX_OBJ_NULL) {
            return;
        }
        // Not handled by the slot (or asked to continue): try the method table.
        dest[1] = VX_OBJ_NULL;
    }
    vx_obj_t member = type_lookup_locals(type, attr);
    if (member == VX_OBJ_NULL) {
        return;
    }
    const vx_obj_type_t *mtype = vx_obj_get_type(member);
    if (mtype->flags & TYPE_FLAG_METHOD_BINDING) {
        dest[0] = member;
        dest[1] = base;
    } else {
        dest[0] = member;
    }
}

vx_obj_t vx_load_attr_maybe(vx_obj_t base, qstr attr) {
    vx_obj_t dest[2];
    vx_load_method_maybe(base, attr, dest);
    return dest[0];
}

vx_obj_t vx_call_function_n_kw(vx_obj_t fun_in, size_t n_args, size_t n_kw, const vx_obj_t *args) {
    const vx_obj_type_t *type = vx_obj_get_type(fun_in);
    if (VX_OBJ_TYPE_HAS_SLOT(type, call)) {
        return VX_OBJ_TYPE_GET_SLOT(type, call)(fun_in, n_args, n_kw, args);
    }
    vx_raise_msg_varg(&vx_type_TypeError, VX_ERROR_TEXT("'%s' object isn't callable"), vx_obj_get_type_str(fun_in));
}

vx_obj_t vx_call_function_0(vx_obj_t fun) {
    return vx_call_function_n_kw(fun, 0, 0, nullptr);
}

vx_obj_t vx_call_function_1(vx_obj_t fun, vx_obj_t arg) {
    return vx_call_function_n_kw(fun, 1, 0, &arg);
}

// args[0] is the callable, args[1] self (or null), then the arguments.
vx_obj_t vx_call_method_n_kw(size_t n_args, size_t n_kw, const vx_obj_t *args) {
    int adjust = (args[1] == VX_OBJ_NULL) ? 0 : 1;
    return vx_call_function_n_kw(args[0], n_args + adjust, n_kw, args + 2 - adjust);
}

void vx_call_finaliser(vx_obj_t obj) {
    vx_obj_t dest[2];
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        vx_load_method_maybe(obj, VX_QSTR___del__, dest);
        if (dest[0] != VX_OBJ_NULL) {
            vx_obj_t call[2] = {dest[0], dest[1]};
            vx_call_method_n_kw(0, 0, call);
        }
        nlr_pop();
    } else {
        // An exception in a finaliser is reported and otherwise ignored.
        vx_cprintf(&vx_plat_print, VX_ERROR_TEXT("Unhandled exception in finaliser\n"));
        vx_obj_print_exception(&vx_plat_print, VX_OBJ_FROM_PTR(nlr.ret_val));
    }
}
