// The type of types, the base object type and subclass tests.
#include "py/obj.h"
#include "py/objint.h"
#include "py/runtime.h"
#include "py/vxprint.h"

static void type_print(const vx_print_t *print, vx_obj_t self_in, vx_print_kind_t kind) {
    const vx_obj_type_t *self = VX_OBJ_TO_PTR<const vx_obj_type_t>(self_in);
    vx_printf(print, "<class '%q'>", (qstr)self->name);
}

VX_DEFINE_CONST_OBJ_TYPE(vx_type_type, VX_QSTR_type, TYPE_FLAG_EQ_ANY_TYPE, vx_slot_print(type_print));

static vx_obj_t object_make_new(const vx_obj_type_t *type, size_t n_args, size_t n_kw, const vx_obj_t *args) {
    vx_obj_base_t *o = vx_obj_malloc(vx_obj_base_t, type);
    return VX_OBJ_FROM_PTR(o);
}

static void object_print(const vx_print_t *print, vx_obj_t self_in, vx_print_kind_t kind) {
    vx_printf(print, "<%s object at %p>", vx_obj_get_type_str(self_in), (void *)self_in);
}

VX_DEFINE_CONST_OBJ_TYPE(vx_type_object, VX_QSTR_object, 0,
    vx_slot_make_new(object_make_new),
    vx_slot_print(object_print));

// True when object (a type) is classinfo or derives from it, following single
// and multiple bases depth first.
bool vx_obj_is_subclass_fast(vx_obj_t object, vx_obj_t classinfo) {
    for (;;) {
        if (object == classinfo) {
            return true;
        }
        if (!vx_obj_is_type(object, &vx_type_type)) {
            return false;
        }
        const vx_obj_type_t *self = VX_OBJ_TO_PTR<const vx_obj_type_t>(object);
        if (!VX_OBJ_TYPE_HAS_SLOT(self, parent)) {
            return false;
        }
        const void *parent = VX_OBJ_TYPE_GET_SLOT(self, parent);
        vx_obj_t p = VX_OBJ_FROM_PTR(parent);
        if (vx_obj_is_type(p, &vx_type_tuple)) {
            vx_obj_tuple_t *t = VX_OBJ_TO_PTR<vx_obj_tuple_t>(p);
            for (size_t i = 0; i + 1 < t->len; i++) {
                if (vx_obj_is_subclass_fast(t->items[i], classinfo)) {
                    return true;
                }
            }
            if (t->len == 0) {
                return false;
            }
            object = t->items[t->len - 1];
        } else {
            object = p;
        }
    }
}

bool vx_obj_instance_is_callable(vx_obj_t self_in) {
    // Classes defined in Python arrive with the class machinery; until then no
    // record has a Python class type.
    return true;
}
