// Attribute tuples: tuples that also answer reads of their fields by name and
// print as (name1=repr1, ...). The field-name array sits in the word after
// the last item, so the records need no type of their own per shape.
#include "py/objnamedtuple.h"
#include "py/objseq.h"
#include "py/runtime.h"
#include "py/vxprint.h"

static const qstr *attrtuple_fields(vx_obj_tuple_t *o) {
    return reinterpret_cast<const qstr *>(o->items[o->len]);
}

void vx_obj_attrtuple_print_helper(const vx_print_t *print, const qstr *fields, vx_obj_tuple_t *o) {
    vx_print_str(print, "(");
    for (size_t i = 0; i < o->len; i++) {
        if (i > 0) {
            vx_print_str(print, ", ");
        }
        vx_printf(print, "%q=", fields[i]);
        vx_obj_print_helper(print, o->items[i], PRINT_REPR);
    }
    vx_print_str(print, ")");
}

static void attrtuple_print(const vx_print_t *print, vx_obj_t o_in, vx_print_kind_t kind) {
    vx_obj_tuple_t *o = VX_OBJ_TO_PTR<vx_obj_tuple_t>(o_in);
    vx_obj_attrtuple_print_helper(print, attrtuple_fields(o), o);
}

// Loads of a field give the item; other loads go on to the tuple methods.
void vx_obj_attrtuple_attr(vx_obj_t self_in, qstr attr, vx_obj_t *dest) {
    if (dest[0] != VX_OBJ_NULL) {
        return;
    }
    vx_obj_tuple_t *o = VX_OBJ_TO_PTR<vx_obj_tuple_t>(self_in);
    const qstr *fields = attrtuple_fields(o);
    for (size_t i = 0; i < o->len; i++) {
        if (fields[i] == attr) {
            dest[0] = o->items[i];
            return;
        }
    }
    dest[1] = VX_OBJ_SENTINEL;
}

vx_obj_t vx_obj_new_attrtuple(const qstr *fields, size_t n, const vx_obj_t *items) {
    vx_obj_tuple_t *o = vx_obj_malloc_var(vx_obj_tuple_t, items, vx_obj_t, n + 1, &vx_type_attrtuple);
    o->len = n;
    for (size_t i = 0; i < n; i++) {
        o->items[i] = items[i];
    }
    o->items[n] = reinterpret_cast<vx_obj_t>(fields);
    return VX_OBJ_FROM_PTR(o);
}

VX_DEFINE_CONST_OBJ_TYPE(vx_type_attrtuple, VX_QSTR_tuple, TYPE_FLAG_EQ_ANY_TYPE,
    vx_slot_print(attrtuple_print),
    vx_slot_unary_op(vx_obj_tuple_unary_op),
    vx_slot_binary_op(vx_obj_tuple_binary_op),
    vx_slot_attr(vx_obj_attrtuple_attr),
    vx_slot_subscr(vx_obj_tuple_subscr),
    vx_slot_iter(vx_obj_tuple_getiter),
    vx_slot_parent(&vx_type_tuple),
    vx_slot_locals_dict(&vx_namedtuple_locals_dict));
