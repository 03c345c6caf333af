// Lists: growable sequences of object words.
#include "py/obj.h"
#include "py/runtime.h"
#include "py/stackctrl.h"
#include "py/vxprint.h"

static void list_print(const vx_print_t *print, vx_obj_t o_in, vx_print_kind_t kind) {
    vx_obj_list_t *o = VX_OBJ_TO_PTR<vx_obj_list_t>(o_in);
    if (kind != PRINT_JSON) {
        kind = PRINT_REPR;
    }
    vx_print_str(print, "[");
    // Items are read by index on every step: printing may run user code.
    for (size_t i = 0; i < o->len; i++) {
        if (i > 0) {
            vx_print_str(print, ", ");
        }
        vx_obj_print_helper(print, o->items[i], kind);
    }
    vx_print_str(print, "]");
}

static vx_obj_t list_unary_op(vx_unary_op_t op, vx_obj_t self_in) {
    vx_obj_list_t *self = VX_OBJ_TO_PTR<vx_obj_list_t>(self_in);
    switch (op) {
        case VX_UNARY_OP_BOOL:
            return vx_obj_new_bool(self->len != 0);
        case VX_UNARY_OP_LEN:
            return VX_OBJ_NEW_SMALL_INT(self->len);
        default:
            return VX_OBJ_NULL;
    }
}

// Two lists are equal item by item. User __eq__ may change either list, so
// the lengths and items are read again on every step.
static vx_obj_t list_binary_op(vx_binary_op_t op, vx_obj_t lhs, vx_obj_t rhs) {
    if (op != VX_BINARY_OP_EQUAL || !vx_obj_is_type(rhs, &vx_type_list)) {
        return VX_OBJ_NULL;
    }
    vx_cstack_check();
    vx_obj_list_t *a = VX_OBJ_TO_PTR<vx_obj_list_t>(lhs);
    vx_obj_list_t *b = VX_OBJ_TO_PTR<vx_obj_list_t>(rhs);
    if (a->len != b->len) {
        return vx_const_false;
    }
    for (size_t i = 0; i < a->len && i < b->len; i++) {
        if (!vx_obj_equal(a->items[i], b->items[i])) {
            return vx_const_false;
        }
    }
    return vx_obj_new_bool(a->len == b->len);
}

VX_DEFINE_CONST_OBJ_TYPE(vx_type_list, VX_QSTR_list, TYPE_FLAG_EQ_ANY_TYPE | TYPE_FLAG_JSON,
    vx_slot_print(list_print),
    vx_slot_unary_op(list_unary_op),
    vx_slot_binary_op(list_binary_op));

vx_obj_t vx_obj_new_list(size_t n, const vx_obj_t *items) {
    vx_obj_list_t *o = vx_obj_malloc(vx_obj_list_t, &vx_type_list);
    o->alloc = n < 4 ? 4 : n;
    o->len = n;
    o->items = m_new0(vx_obj_t, o->alloc);
    for (size_t i = 0; items && i < n; i++) {
        o->items[i] = items[i];
    }
    return VX_OBJ_FROM_PTR(o);
}

vx_obj_t vx_obj_list_append(vx_obj_t self_in, vx_obj_t arg) {
    vx_obj_list_t *self = VX_OBJ_TO_PTR<vx_obj_list_t>(self_in);
    if (self->len >= self->alloc) {
        self->items = m_renew(vx_obj_t, self->items, self->alloc, self->alloc * 2);
        for (size_t i = self->alloc; i < self->alloc * 2; i++) {
            self->items[i] = VX_OBJ_NULL;
        }
        self->alloc *= 2;
    }
    self->items[self->len++] = arg;
    return vx_const_none;
}
