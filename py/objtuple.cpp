// Tuples: fixed sequences of object words.
#include <cstring>

#include "py/obj.h"
#include "py/runtime.h"
#include "py/stackctrl.h"
#include "py/vxprint.h"

vx_obj_t vx_obj_new_tuple(size_t n, const vx_obj_t *items) {
    if (n == 0) {
        return vx_const_empty_tuple;
    }
    vx_obj_tuple_t *o = vx_obj_malloc_var(vx_obj_tuple_t, items, vx_obj_t, n, &vx_type_tuple);
    o->len = n;
    if (items) {
        memcpy(o->items, items, n * sizeof(vx_obj_t));
    }
    return VX_OBJ_FROM_PTR(o);
}

void vx_obj_tuple_print(const vx_print_t *print, vx_obj_t o_in, vx_print_kind_t kind) {
    vx_obj_tuple_t *o = VX_OBJ_TO_PTR<vx_obj_tuple_t>(o_in);
    const char *open = kind == PRINT_JSON ? "[" : "(";
    const char *close = kind == PRINT_JSON ? "]" : ")";
    if (kind != PRINT_JSON) {
        kind = PRINT_REPR;
    }
    vx_print_str(print, open);
    for (size_t i = 0; i < o->len; i++) {
        if (i > 0) {
            vx_print_str(print, ", ");
        }
        vx_obj_print_helper(print, o->items[i], kind);
    }
    if (o->len == 1 && *open == '(') {
        vx_print_str(print, ",");
    }
    vx_print_str(print, close);
}

// Equality and hashing walk nested tuples: both check the machine stack.
vx_obj_t vx_obj_tuple_unary_op(vx_unary_op_t op, vx_obj_t self_in) {
    vx_obj_tuple_t *self = VX_OBJ_TO_PTR<vx_obj_tuple_t>(self_in);
    switch (op) {
        case VX_UNARY_OP_BOOL:
            return vx_obj_new_bool(self->len != 0);
        case VX_UNARY_OP_HASH: {
            vx_cstack_check();
            vx_int_t hash = (vx_int_t)self->len;
            for (size_t i = 0; i < self->len; i++) {
                hash += VX_OBJ_SMALL_INT_VALUE(vx_unary_op(VX_UNARY_OP_HASH, self->items[i]));
            }
            return VX_OBJ_NEW_SMALL_INT(hash);
        }
        case VX_UNARY_OP_LEN:
            return VX_OBJ_NEW_SMALL_INT(self->len);
        default:
            return VX_OBJ_NULL;
    }
}

vx_obj_t vx_obj_tuple_binary_op(vx_binary_op_t op, vx_obj_t lhs, vx_obj_t rhs) {
    if (op != VX_BINARY_OP_EQUAL) {
        return VX_OBJ_NULL;
    }
    const vx_obj_type_t *lt = vx_obj_get_type(lhs);
    const vx_obj_type_t *rt = vx_obj_get_type(rhs);
    if (!VX_OBJ_TYPE_HAS_SLOT(rt, binary_op) || VX_OBJ_TYPE_GET_SLOT(rt, binary_op) != VX_OBJ_TYPE_GET_SLOT(lt, binary_op)) {
        return vx_const_false;
    }
    vx_cstack_check();
    vx_obj_tuple_t *a = VX_OBJ_TO_PTR<vx_obj_tuple_t>(lhs);
    vx_obj_tuple_t *b = VX_OBJ_TO_PTR<vx_obj_tuple_t>(rhs);
    if (a->len != b->len) {
        return vx_const_false;
    }
    for (size_t i = 0; i < a->len; i++) {
        if (!vx_obj_equal(a->items[i], b->items[i])) {
            return vx_const_false;
        }
    }
    return vx_const_true;
}

vx_obj_t vx_obj_tuple_subscr(vx_obj_t self_in, vx_obj_t index, vx_obj_t value) {
    if (value != VX_OBJ_SENTINEL) {
        return VX_OBJ_NULL;
    }
    vx_obj_tuple_t *self = VX_OBJ_TO_PTR<vx_obj_tuple_t>(self_in);
    size_t i = vx_get_index(self->base.type, self->len, index, false);
    return self->items[i];
}

struct vx_obj_tuple_it_t {
    vx_obj_base_t base;
    vx_iternext_fun_t iternext;
    vx_obj_tuple_t *tuple;
    size_t cur;
};

static vx_obj_t tuple_it_iternext(vx_obj_t self_in) {
    vx_obj_tuple_it_t *self = VX_OBJ_TO_PTR<vx_obj_tuple_it_t>(self_in);
    if (self->cur < self->tuple->len) {
        return self->tuple->items[self->cur++];
    }
    return VX_OBJ_STOP_ITERATION;
}

vx_obj_t vx_obj_tuple_getiter(vx_obj_t o_in, vx_obj_iter_buf_t *iter_buf) {
    static_assert(sizeof(vx_obj_tuple_it_t) <= sizeof(vx_obj_iter_buf_t));
    vx_obj_tuple_it_t *o = reinterpret_cast<vx_obj_tuple_it_t *>(iter_buf);
    o->base.type = &vx_type_polymorph_iter;
    o->iternext = tuple_it_iternext;
    o->tuple = VX_OBJ_TO_PTR<vx_obj_tuple_t>(o_in);
    o->cur = 0;
    return VX_OBJ_FROM_PTR(o);
}

VX_DEFINE_CONST_OBJ_TYPE(vx_type_tuple, VX_QSTR_tuple, TYPE_FLAG_EQ_ANY_TYPE | TYPE_FLAG_JSON,
    vx_slot_print(vx_obj_tuple_print),
    vx_slot_unary_op(vx_obj_tuple_unary_op),
    vx_slot_binary_op(vx_obj_tuple_binary_op),
    vx_slot_subscr(vx_obj_tuple_subscr),
    vx_slot_iter(vx_obj_tuple_getiter));

const vx_obj_tuple_t vx_const_empty_tuple_obj = {{&vx_type_tuple}, 0};

// The iterator of tuples, lists and other sequences built in an iterator
// buffer: its next-item function is stored in the record itself.
static vx_obj_t polymorph_it_iternext(vx_obj_t self_in) {
    struct poly_t {
        vx_obj_base_t base;
        vx_iternext_fun_t iternext;
    };
    return VX_OBJ_TO_PTR<poly_t>(self_in)->iternext(self_in);
}

VX_DEFINE_CONST_OBJ_TYPE(vx_type_polymorph_iter, VX_QSTR_iterator, TYPE_FLAG_ITER_IS_ITERNEXT,
    vx_slot_iter(polymorph_it_iternext));
