// staticmethod and classmethod wrappers, and the checking wrapper that a
// native type's method becomes when read from the type itself.
#include "py/argcheck.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "py/vxprint.h"

static vx_obj_t static_class_method_make_new(const vx_obj_type_t *self, size_t n_args, size_t n_kw,
                                             const vx_obj_t *args) {
    vx_arg_check_num_sig(n_args, n_kw, VX_OBJ_FUN_MAKE_SIG(1, 1, false));
    vx_obj_static_class_method_t *o = vx_obj_malloc(vx_obj_static_class_method_t, self);
    o->fun = args[0];
    return VX_OBJ_FROM_PTR(o);
}

VX_DEFINE_CONST_OBJ_TYPE(vx_type_staticmethod, VX_QSTR_staticmethod, 0,
    vx_slot_make_new(static_class_method_make_new));

VX_DEFINE_CONST_OBJ_TYPE(vx_type_classmethod, VX_QSTR_classmethod, 0,
    vx_slot_make_new(static_class_method_make_new));

// A native method read from its type, e.g. list.append: calling it checks
// that the first argument is exactly of that type.
struct vx_obj_checked_fun_t {
    vx_obj_base_t base;
    const vx_obj_type_t *type;
    vx_obj_t fun;
};

static vx_obj_t checked_fun_call(vx_obj_t self_in, size_t n_args, size_t n_kw, const vx_obj_t *args) {
    vx_obj_checked_fun_t *self = VX_OBJ_TO_PTR<vx_obj_checked_fun_t>(self_in);
    if (n_args > 0) {
        const vx_obj_type_t *arg0_type = vx_obj_get_type(args[0]);
        if (arg0_type != self->type) {
            vx_raise_msg_varg(&vx_type_TypeError, VX_ERROR_TEXT("%q must be of type %q, not %q"),
                (qstr)VX_QSTR_self, (qstr)self->type->name, (qstr)arg0_type->name);
        }
    }
    return vx_call_function_n_kw(self->fun, n_args, n_kw, args);
}

VX_DEFINE_CONST_OBJ_TYPE(vx_type_checked_fun, VX_QSTR_function, TYPE_FLAG_METHOD_BINDING,
    vx_slot_call(checked_fun_call));

vx_obj_t vx_obj_new_checked_fun(const vx_obj_type_t *type, vx_obj_t fun) {
    vx_obj_checked_fun_t *o = vx_obj_malloc(vx_obj_checked_fun_t, &vx_type_checked_fun);
    o->type = type;
    o->fun = fun;
    return VX_OBJ_FROM_PTR(o);
}
