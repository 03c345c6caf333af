// Attribute tuples: tuples whose items are also named fields. Everything but
// printing and attribute loads is the tuple's.
#include "py/objattrtuple.h"
#include "py/objseq.h"
#include "py/runtime.h"
#include "py/vxprint.h"

static const uint16_t *attrtuple_fields(const vx_obj_tuple_t *o) {
    return reinterpret_cast<const uint16_t *>(o->items[o->len]);
}

// "(name=value, ...)" with each value in repr form.
static void attrtuple_print(const vx_print_t *print, vx_obj_t o_in, vx_print_kind_t kind) {
    const vx_obj_tuple_t *o = VX_OBJ_TO_PTR<vx_obj_tuple_t>(o_in);
    const uint16_t *fields = attrtuple_fields(o);
    vx_print_str(print, "(");
    for (size_t i = 0; i < o->len; i++) {
        if (i > 0) {
            vx_print_str(print, ", ");
        }
        vx_printf(print, "%q=", (qstr)fields[i]);
        vx_obj_print_helper(print, o->items[i], PRINT_REPR);
    }
    vx_print_str(print, ")");
}

static void attrtuple_attr(vx_obj_t self_in, qstr attr, vx_obj_t *dest) {
    if (dest[0] != VX_OBJ_NULL) {
        return;
    }
    const vx_obj_tuple_t *o = VX_OBJ_TO_PTR<vx_obj_tuple_t>(self_in);
    const uint16_t *fields = attrtuple_fields(o);
    for (size_t i = 0; i < o->len; i++) {
        if (fields[i] == attr) {
            dest[0] = o->items[i];
            return;
        }
    }
}

VX_DEFINE_CONST_OBJ_TYPE(vx_type_attrtuple, VX_QSTR_tuple, TYPE_FLAG_EQ_ANY_TYPE,
    vx_slot_print(attrtuple_print),
    vx_slot_unary_op(vx_obj_tuple_unary_op),
    vx_slot_binary_op(vx_obj_tuple_binary_op),
    vx_slot_attr(attrtuple_attr),
    vx_slot_subscr(vx_obj_tuple_subscr),
    vx_slot_iter(vx_obj_tuple_getiter),
    vx_slot_parent(&vx_type_tuple));
