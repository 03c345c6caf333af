// The builtins module: the functions and types every program sees.
#include <cstring>

#include "py/builtin.h"
#include "py/argcheck.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "py/vxprint.h"
#include "py/vxstate.h"

static vx_obj_t vx_builtin_next(vx_obj_t o) {
    vx_obj_t ret = vx_iternext_allow_raise(o);
    if (ret == VX_OBJ_STOP_ITERATION) {
        vx_raise_StopIteration(VX_STATE_THREAD(stop_iteration_arg));
    }
    return ret;
}
VX_DEFINE_CONST_FUN_OBJ_1(vx_builtin_next_obj, vx_builtin_next);

static vx_obj_t vx_builtin___build_class__(size_t n_args, const vx_obj_t *args) {
    return vx_obj_build_class(n_args, args);
}
VX_DEFINE_CONST_FUN_OBJ_VAR(vx_builtin___build_class___obj, 2, vx_builtin___build_class__);

VX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(vx_builtin___import___obj, 1, 5, vx_builtin___import__);

// print(*objects, sep=' ', end='\n', file=sys.stdout)
static vx_obj_t vx_builtin_print(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args) {
    enum { ARG_sep, ARG_end, ARG_file };
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_sep, VX_ARG_KW_ONLY | VX_ARG_OBJ, {.u_rom_obj = VX_ROM_QSTR(VX_QSTR__space_)}},
        {VX_QSTR_end, VX_ARG_KW_ONLY | VX_ARG_OBJ, {.u_rom_obj = VX_ROM_QSTR(VX_QSTR__newline_)}},
        {VX_QSTR_file, VX_ARG_KW_ONLY | VX_ARG_OBJ, {.u_rom_obj = vx_const_none}},
    };
    vx_arg_val_t args[VX_ARRAY_SIZE(allowed_args)];
    vx_arg_parse_all(0, nullptr, kw_args, VX_ARRAY_SIZE(allowed_args), allowed_args, args);
    size_t sep_len, end_len;
    const char *sep_data = args[ARG_sep].u_obj == vx_const_none ? " " : vx_obj_str_get_data(args[ARG_sep].u_obj, &sep_len);
    if (args[ARG_sep].u_obj == vx_const_none) {
        sep_len = 1;
    }
    const char *end_data = args[ARG_end].u_obj == vx_const_none ? "\n" : vx_obj_str_get_data(args[ARG_end].u_obj, &end_len);
    if (args[ARG_end].u_obj == vx_const_none) {
        end_len = 1;
    }
    const vx_print_t *print = &vx_sys_stdout_print;
    for (size_t i = 0; i < n_args; i++) {
        if (i > 0) {
            print->print_strn(print->data, sep_data, sep_len);
        }
        vx_obj_print_helper(print, pos_args[i], PRINT_STR);
    }
    print->print_strn(print->data, end_data, end_len);
    return vx_const_none;
}
VX_DEFINE_CONST_FUN_OBJ_KW(vx_builtin_print_obj, 0, vx_builtin_print);

static vx_obj_t vx_builtin_len(vx_obj_t o) {
    return vx_obj_len(o);
}
static VX_DEFINE_CONST_FUN_OBJ_1(vx_builtin_len_obj, vx_builtin_len);

static vx_obj_t vx_builtin_repr(vx_obj_t o) {
    vstr_t vstr;
    vx_print_t print;
    vstr_init_print(&vstr, 16, &print);
    vx_obj_print_helper(&print, o, PRINT_REPR);
    return vx_obj_new_str_from_vstr(&vstr);
}
static VX_DEFINE_CONST_FUN_OBJ_1(vx_builtin_repr_obj, vx_builtin_repr);

static vx_obj_t vx_builtin_hash(vx_obj_t o) {
    return vx_unary_op(VX_UNARY_OP_HASH, o);
}
static VX_DEFINE_CONST_FUN_OBJ_1(vx_builtin_hash_obj, vx_builtin_hash);

static vx_obj_t vx_builtin_id(vx_obj_t o) {
    return vx_obj_id(o);
}
static VX_DEFINE_CONST_FUN_OBJ_1(vx_builtin_id_obj, vx_builtin_id);

static vx_obj_t vx_builtin_iter(vx_obj_t o) {
    return vx_getiter(o, nullptr);
}
static VX_DEFINE_CONST_FUN_OBJ_1(vx_builtin_iter_obj, vx_builtin_iter);

static vx_obj_t vx_builtin_isinstance(vx_obj_t object, vx_obj_t classinfo) {
    return vx_obj_new_bool(vx_obj_is_subclass(VX_OBJ_FROM_PTR(vx_obj_get_type(object)), classinfo));
}
static VX_DEFINE_CONST_FUN_OBJ_2(vx_builtin_isinstance_obj, vx_builtin_isinstance);

static vx_obj_t vx_builtin_issubclass(vx_obj_t object, vx_obj_t classinfo) {
    if (!vx_obj_is_type(object, &vx_type_type)) {
        vx_raise_TypeError(VX_ERROR_TEXT("issubclass() arg 1 must be a class"));
    }
    return vx_obj_new_bool(vx_obj_is_subclass(object, classinfo));
}
static VX_DEFINE_CONST_FUN_OBJ_2(vx_builtin_issubclass_obj, vx_builtin_issubclass);

static vx_obj_t vx_builtin_callable(vx_obj_t o) {
    return vx_obj_new_bool(vx_obj_is_callable(o));
}
static VX_DEFINE_CONST_FUN_OBJ_1(vx_builtin_callable_obj, vx_builtin_callable);

static vx_obj_t vx_builtin_getattr(size_t n_args, const vx_obj_t *args) {
    qstr attr = vx_obj_str_get_qstr(args[1]);
    if (n_args == 3) {
        vx_obj_t dest[2];
        vx_load_method_protected(args[0], attr, dest, false);
        if (dest[0] == VX_OBJ_NULL) {
            return args[2];
        }
        return dest[1] == VX_OBJ_NULL ? dest[0] : vx_obj_new_bound_meth(dest[0], dest[1]);
    }
    return vx_load_attr(args[0], attr);
}
static VX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(vx_builtin_getattr_obj, 2, 3, vx_builtin_getattr);

static vx_obj_t vx_builtin_setattr(vx_obj_t base, vx_obj_t attr, vx_obj_t value) {
    vx_store_attr(base, vx_obj_str_get_qstr(attr), value);
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_3(vx_builtin_setattr_obj, vx_builtin_setattr);

static vx_obj_t vx_builtin_hasattr(vx_obj_t object_in, vx_obj_t attr_in) {
    vx_obj_t dest[2];
    vx_load_method_protected(object_in, vx_obj_str_get_qstr(attr_in), dest, false);
    return vx_obj_new_bool(dest[0] != VX_OBJ_NULL);
}
static VX_DEFINE_CONST_FUN_OBJ_2(vx_builtin_hasattr_obj, vx_builtin_hasattr);

// The table is sorted only by convention; lookups are linear in read-only data.
static const vx_rom_map_elem_t vx_module_builtins_globals_table[] = {
    {VX_ROM_QSTR(VX_QSTR___name__), VX_ROM_QSTR(VX_QSTR_builtins)},
    {VX_ROM_QSTR(VX_QSTR___build_class__), VX_ROM_PTR(&vx_builtin___build_class___obj)},
    {VX_ROM_QSTR(VX_QSTR___import__), VX_ROM_PTR(&vx_builtin___import___obj)},

    // Types.
    {VX_ROM_QSTR(VX_QSTR_bool), VX_ROM_PTR(&vx_type_bool)},
    {VX_ROM_QSTR(VX_QSTR_dict), VX_ROM_PTR(&vx_type_dict)},
    {VX_ROM_QSTR(VX_QSTR_object), VX_ROM_PTR(&vx_type_object)},
    {VX_ROM_QSTR(VX_QSTR_type), VX_ROM_PTR(&vx_type_type)},
    {VX_ROM_QSTR(VX_QSTR_classmethod), VX_ROM_PTR(&vx_type_classmethod)},
    {VX_ROM_QSTR(VX_QSTR_staticmethod), VX_ROM_PTR(&vx_type_staticmethod)},
    {VX_ROM_QSTR(VX_QSTR_property), VX_ROM_PTR(&vx_type_property)},

    // Functions.
    {VX_ROM_QSTR(VX_QSTR_callable), VX_ROM_PTR(&vx_builtin_callable_obj)},
    {VX_ROM_QSTR(VX_QSTR_getattr), VX_ROM_PTR(&vx_builtin_getattr_obj)},
    {VX_ROM_QSTR(VX_QSTR_setattr), VX_ROM_PTR(&vx_builtin_setattr_obj)},
    {VX_ROM_QSTR(VX_QSTR_hasattr), VX_ROM_PTR(&vx_builtin_hasattr_obj)},
    {VX_ROM_QSTR(VX_QSTR_hash), VX_ROM_PTR(&vx_builtin_hash_obj)},
    {VX_ROM_QSTR(VX_QSTR_id), VX_ROM_PTR(&vx_builtin_id_obj)},
    {VX_ROM_QSTR(VX_QSTR_isinstance), VX_ROM_PTR(&vx_builtin_isinstance_obj)},
    {VX_ROM_QSTR(VX_QSTR_issubclass), VX_ROM_PTR(&vx_builtin_issubclass_obj)},
    {VX_ROM_QSTR(VX_QSTR_iter), VX_ROM_PTR(&vx_builtin_iter_obj)},
    {VX_ROM_QSTR(VX_QSTR_len), VX_ROM_PTR(&vx_builtin_len_obj)},
    {VX_ROM_QSTR(VX_QSTR_next), VX_ROM_PTR(&vx_builtin_next_obj)},
    {VX_ROM_QSTR(VX_QSTR_print), VX_ROM_PTR(&vx_builtin_print_obj)},
    {VX_ROM_QSTR(VX_QSTR_repr), VX_ROM_PTR(&vx_builtin_repr_obj)},

    // Constants and exceptions.
    {VX_ROM_QSTR(VX_QSTR_Ellipsis), VX_ROM_PTR(&vx_const_ellipsis_obj)},
    {VX_ROM_QSTR(VX_QSTR_NotImplemented), VX_ROM_PTR(&vx_const_notimplemented_obj)},
    {VX_ROM_QSTR(VX_QSTR_BaseException), VX_ROM_PTR(&vx_type_BaseException)},
    {VX_ROM_QSTR(VX_QSTR_ArithmeticError), VX_ROM_PTR(&vx_type_ArithmeticError)},
    {VX_ROM_QSTR(VX_QSTR_AssertionError), VX_ROM_PTR(&vx_type_AssertionError)},
    {VX_ROM_QSTR(VX_QSTR_AttributeError), VX_ROM_PTR(&vx_type_AttributeError)},
    {VX_ROM_QSTR(VX_QSTR_BrokenPipeError), VX_ROM_PTR(&vx_type_BrokenPipeError)},
    {VX_ROM_QSTR(VX_QSTR_ConnectionError), VX_ROM_PTR(&vx_type_ConnectionError)},
    {VX_ROM_QSTR(VX_QSTR_EOFError), VX_ROM_PTR(&vx_type_EOFError)},
    {VX_ROM_QSTR(VX_QSTR_Exception), VX_ROM_PTR(&vx_type_Exception)},
    {VX_ROM_QSTR(VX_QSTR_FutureWarning), VX_ROM_PTR(&vx_type_FutureWarning)},
    {VX_ROM_QSTR(VX_QSTR_GeneratorExit), VX_ROM_PTR(&vx_type_GeneratorExit)},
    {VX_ROM_QSTR(VX_QSTR_ImportError), VX_ROM_PTR(&vx_type_ImportError)},
    {VX_ROM_QSTR(VX_QSTR_IndentationError), VX_ROM_PTR(&vx_type_IndentationError)},
    {VX_ROM_QSTR(VX_QSTR_IndexError), VX_ROM_PTR(&vx_type_IndexError)},
    {VX_ROM_QSTR(VX_QSTR_KeyboardInterrupt), VX_ROM_PTR(&vx_type_KeyboardInterrupt)},
    {VX_ROM_QSTR(VX_QSTR_ReloadException), VX_ROM_PTR(&vx_type_ReloadException)},
    {VX_ROM_QSTR(VX_QSTR_KeyError), VX_ROM_PTR(&vx_type_KeyError)},
    {VX_ROM_QSTR(VX_QSTR_LookupError), VX_ROM_PTR(&vx_type_LookupError)},
    {VX_ROM_QSTR(VX_QSTR_MemoryError), VX_ROM_PTR(&vx_type_MemoryError)},
    {VX_ROM_QSTR(VX_QSTR_NameError), VX_ROM_PTR(&vx_type_NameError)},
    {VX_ROM_QSTR(VX_QSTR_NotImplementedError), VX_ROM_PTR(&vx_type_NotImplementedError)},
    {VX_ROM_QSTR(VX_QSTR_OSError), VX_ROM_PTR(&vx_type_OSError)},
    {VX_ROM_QSTR(VX_QSTR_OverflowError), VX_ROM_PTR(&vx_type_OverflowError)},
    {VX_ROM_QSTR(VX_QSTR_RuntimeError), VX_ROM_PTR(&vx_type_RuntimeError)},
    {VX_ROM_QSTR(VX_QSTR_StopAsyncIteration), VX_ROM_PTR(&vx_type_StopAsyncIteration)},
    {VX_ROM_QSTR(VX_QSTR_StopIteration), VX_ROM_PTR(&vx_type_StopIteration)},
    {VX_ROM_QSTR(VX_QSTR_SyntaxError), VX_ROM_PTR(&vx_type_SyntaxError)},
    {VX_ROM_QSTR(VX_QSTR_SystemExit), VX_ROM_PTR(&vx_type_SystemExit)},
    {VX_ROM_QSTR(VX_QSTR_TimeoutError), VX_ROM_PTR(&vx_type_TimeoutError)},
    {VX_ROM_QSTR(VX_QSTR_TypeError), VX_ROM_PTR(&vx_type_TypeError)},
    {VX_ROM_QSTR(VX_QSTR_UnicodeError), VX_ROM_PTR(&vx_type_UnicodeError)},
    {VX_ROM_QSTR(VX_QSTR_ValueError), VX_ROM_PTR(&vx_type_ValueError)},
    {VX_ROM_QSTR(VX_QSTR_Warning), VX_ROM_PTR(&vx_type_Warning)},
    {VX_ROM_QSTR(VX_QSTR_ZeroDivisionError), VX_ROM_PTR(&vx_type_ZeroDivisionError)},
};

VX_DEFINE_CONST_MAP(vx_builtins_map, vx_module_builtins_globals_table);
static const vx_obj_dict_t vx_module_builtins_globals = {{&vx_type_dict}, vx_builtins_map};

const vx_obj_module_t vx_module_builtins = {{&vx_type_module}, const_cast<vx_obj_dict_t *>(&vx_module_builtins_globals)};

// The built-in import until file modules exist: the loaded-modules
// dictionary, then the built-in module table.
vx_obj_t vx_builtin___import__(size_t n_args, const vx_obj_t *args) {
    qstr name = vx_obj_str_get_qstr(args[0]);
    vx_map_elem_t *elem = vx_map_lookup(&VX_STATE_VM(vx_loaded_modules_dict).map, VX_OBJ_NEW_QSTR(name), VX_MAP_LOOKUP);
    if (elem != nullptr) {
        return elem->value;
    }
    static const struct {
        uint16_t name;
        const vx_obj_module_t *module;
    } builtin_modules[] = {
        {VX_QSTR_builtins, &vx_module_builtins},
        {VX_QSTR_errno, &vx_module_errno},
        {VX_QSTR_gc, &vx_module_gc},
    };
    for (auto &m : builtin_modules) {
        if (m.name == name) {
            return VX_OBJ_FROM_PTR(m.module);
        }
    }
    vx_raise_msg_varg(&vx_type_ImportError, VX_ERROR_TEXT("no module named '%q'"), name);
}
