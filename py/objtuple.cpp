// Tuples: fixed sequences of object words, allocated in one block.
#include <cstring>

#include "py/objseq.h"
#include "py/argcheck.h"
#include "py/objfun.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "py/stackctrl.h"
#include "py/vxprint.h"

// Builds sequences of object words behind a length, and supplies the handlers that the runtime
// calls through the slots of vx_type_tuple. New records come from vx_obj_new_tuple, which returns
// one shared constant for length zero; a null items pointer leaves the words unset, so the caller
// must fill them at once. The operators use tuple_of to find the record of a right operand that
// may be an instance of a derived class. Iteration keeps its position in the caller's buffer and
// is stepped through a function pointer by an iterator type that other sequences share.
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
    bool json = kind == PRINT_JSON;
    // JSON has no tuples, so they are written as arrays there; for each other kind the items are
    // printed as repr, so str(('a',)) shows the quotes.
    kind = json ? PRINT_JSON : PRINT_REPR;
    vx_print_str(print, json ? "[" : "(");
    for (size_t i = 0; i < o->len; i++) {
        if (i > 0) {
            vx_print_str(print, ", ");
        }
        vx_obj_print_helper(print, o->items[i], kind);
    }
    // A single item needs the trailing comma to read as a tuple, (1,) and not (1). JSON does not
    // allow it, so there the output is [1].
    if (o->len == 1 && !json) {
        vx_print_str(print, ",");
    }
    vx_print_str(print, json ? "]" : ")");
}

// tuple(iterable): the items are collected in a temporary array that starts
// with 4 slots and doubles; the tuple is then allocated at its exact size.
vx_obj_t vx_obj_tuple_make_new(const vx_obj_type_t *type, size_t n_args, size_t n_kw, const vx_obj_t *args) {
    vx_arg_check_num_sig(n_args, n_kw, VX_OBJ_FUN_MAKE_SIG(0, 1, false));
    if (n_args == 0) {
        return vx_const_empty_tuple;
    }
    // A tuple can't change, so the argument itself is returned without a copy.
    if (vx_obj_is_type(args[0], &vx_type_tuple)) {
        return args[0];
    }
    if (vx_obj_is_type(args[0], &vx_type_list)) {
        vx_obj_list_t *l = VX_OBJ_TO_PTR<vx_obj_list_t>(args[0]);
        return vx_obj_new_tuple(l->len, l->items);
    }
    size_t alloc = 4;
    size_t len = 0;
    vx_obj_t *items = m_new(vx_obj_t, alloc);
    vx_obj_iter_buf_t iter_buf;
    vx_obj_t iterable = vx_getiter(args[0], &iter_buf);
    vx_obj_t item;
    while ((item = vx_iternext(iterable)) != VX_OBJ_STOP_ITERATION) {
        // With 5 items the array grows from 4 to 8 slots at the fifth, and the tuple gets 5. The
        // block may move when it grows, so items must be replaced before the store.
        if (len >= alloc) {
            items = m_renew(vx_obj_t, items, alloc, alloc * 2);
            alloc *= 2;
        }
        items[len++] = item;
    }
    vx_obj_t tuple = vx_obj_new_tuple(len, items);
    // The tuple has its own copy of the words. The size given here must be the current alloc, not
    // len.
    m_del(vx_obj_t, items, alloc);
    return tuple;
}

// The tuple record behind a tuple or an instance of a class derived from it.
static vx_obj_tuple_t *tuple_of(vx_obj_t o) {
    if (vx_obj_is_obj(o) && (VX_OBJ_TO_PTR<vx_obj_base_t>(o)->type == &vx_type_tuple)) {
        return VX_OBJ_TO_PTR<vx_obj_tuple_t>(o);
    }
    const vx_obj_type_t *t = vx_obj_get_type(o);
    // A native type that installs vx_obj_tuple_getiter is taken to have the layout of a tuple, so
    // a type with another layout must not use that function.
    if (VX_OBJ_TYPE_HAS_SLOT(t, iter) && (t->flags & TYPE_FLAG_ITER_MASK) == TYPE_FLAG_ITER_IS_GETITER &&
        VX_OBJ_TYPE_GET_ITER(t).getiter == vx_obj_tuple_getiter) {
        return VX_OBJ_TO_PTR<vx_obj_tuple_t>(o); // a tuple-shaped native type
    }
    vx_obj_t native = vx_obj_cast_to_native_base(o, VX_OBJ_FROM_PTR(&vx_type_tuple));
    return native == VX_OBJ_NULL ? nullptr : VX_OBJ_TO_PTR<vx_obj_tuple_t>(native);
}

// Equality and hashing walk nested tuples: both check the machine stack.
vx_obj_t vx_obj_tuple_unary_op(vx_unary_op_t op, vx_obj_t self_in) {
    vx_obj_tuple_t *self = VX_OBJ_TO_PTR<vx_obj_tuple_t>(self_in);
    switch (op) {
        case VX_UNARY_OP_BOOL:
            return vx_obj_new_bool(self->len != 0);
        case VX_UNARY_OP_HASH: {
            vx_cstack_check();
            // The sum starts from an address that stays the same for the whole run, and unsigned
            // arithmetic lets it wrap. Order plays no part: (1, 2) and (2, 1) hash alike, and
            // equality tells them apart.
            vx_uint_t hash = (vx_uint_t)&vx_const_empty_tuple_obj;
            for (size_t i = 0; i < self->len; i++) {
                hash += (vx_uint_t)VX_OBJ_SMALL_INT_VALUE(vx_unary_op(VX_UNARY_OP_HASH, self->items[i]));
            }
            return VX_OBJ_NEW_SMALL_INT((vx_int_t)hash);
        }
        case VX_UNARY_OP_LEN:
            return VX_OBJ_NEW_SMALL_INT(self->len);
        default:
            return VX_OBJ_NULL;
    }
}

vx_obj_t vx_obj_tuple_binary_op(vx_binary_op_t op, vx_obj_t lhs, vx_obj_t rhs) {
    vx_obj_tuple_t *o = VX_OBJ_TO_PTR<vx_obj_tuple_t>(lhs);
    switch (op) {
        case VX_BINARY_OP_ADD:
        case VX_BINARY_OP_INPLACE_ADD: {
            vx_obj_tuple_t *p = tuple_of(rhs);
            if (p == nullptr) {
                return VX_OBJ_NULL;
            }
            size_t n = o->len + p->len;
            vx_obj_tuple_t *s = VX_OBJ_TO_PTR<vx_obj_tuple_t>(vx_obj_new_tuple(n, nullptr));
            // For two empty tuples s is the shared constant, which must not be written to.
            // Otherwise, with lengths 2 and 3, the items land at 0 to 1 and at 2 to 4.
            if (n == 0) {
                return VX_OBJ_FROM_PTR(s);
            }
            memcpy(s->items, o->items, o->len * sizeof(vx_obj_t));
            memcpy(s->items + o->len, p->items, p->len * sizeof(vx_obj_t));
            return VX_OBJ_FROM_PTR(s);
        }
        case VX_BINARY_OP_MULTIPLY:
        case VX_BINARY_OP_INPLACE_MULTIPLY: {
            size_t n;
            if (!vx_seq_repeat_count(rhs, &n)) {
                return VX_OBJ_NULL;
            }
            // Returning here keeps the copy below away from the shared constant, which a total of
            // zero would give.
            if (n == 0 || o->len == 0) {
                return vx_const_empty_tuple;
            }
            size_t total = vx_seq_multiply_len(o->len, n);
            vx_obj_tuple_t *s = VX_OBJ_TO_PTR<vx_obj_tuple_t>(vx_obj_new_tuple(total, nullptr));
            vx_seq_multiply(o->items, sizeof(vx_obj_t), o->len, n, s->items);
            return VX_OBJ_FROM_PTR(s);
        }
        case VX_BINARY_OP_REVERSE_MULTIPLY:
            // The tuple is lhs even for 3 * t, so the plain case can take the operands as they
            // stand.
            return vx_obj_tuple_binary_op(VX_BINARY_OP_MULTIPLY, lhs, rhs);
        case VX_BINARY_OP_EQUAL:
        case VX_BINARY_OP_LESS:
        case VX_BINARY_OP_LESS_EQUAL:
        case VX_BINARY_OP_MORE:
        case VX_BINARY_OP_MORE_EQUAL: {
            vx_obj_tuple_t *p = tuple_of(rhs);
            if (p == nullptr) {
                // Equality with something that is no tuple has an answer, false; an ordering has
                // none, and null reports it as unsupported.
                return op == VX_BINARY_OP_EQUAL ? vx_const_false : VX_OBJ_NULL;
            }
            vx_cstack_check();
            return vx_obj_new_bool(vx_seq_cmp_objs(op, o->items, o->len, p->items, p->len));
        }
        case VX_BINARY_OP_CONTAINS:
            for (size_t i = 0; i < o->len; i++) {
                if (vx_obj_equal(o->items[i], rhs)) {
                    return vx_const_true;
                }
            }
            return vx_const_false;
        default:
            return VX_OBJ_NULL;
    }
}

vx_obj_t vx_obj_tuple_subscr(vx_obj_t self_in, vx_obj_t index, vx_obj_t value) {
    // The sentinel stands for a read. Stores and deletes are refused with null, which keeps tuples
    // unchangeable.
    if (value != VX_OBJ_SENTINEL) {
        return VX_OBJ_NULL;
    }
    vx_obj_tuple_t *self = VX_OBJ_TO_PTR<vx_obj_tuple_t>(self_in);
    if (vx_obj_is_type(index, &vx_type_slice)) {
        vx_bound_slice_t slice;
        if (!vx_seq_get_fast_slice_indexes(self->len, index, &slice)) {
            vx_raise_NotImplementedError(VX_ERROR_TEXT("only slices with step=1 (aka None) are supported"));
        }
        // The bounds are half open: 1 to 3 copies two words from items + 1, and equal bounds give
        // the shared empty tuple.
        return vx_obj_new_tuple(slice.stop - slice.start, self->items + slice.start);
    }
    size_t i = vx_get_index(self->base.type, self->len, index, false);
    return self->items[i];
}

static vx_obj_t tuple_count(vx_obj_t self_in, vx_obj_t value) {
    vx_obj_tuple_t *self = VX_OBJ_TO_PTR<vx_obj_tuple_t>(self_in);
    return vx_seq_count_obj(self->items, self->len, value);
}
static VX_DEFINE_CONST_FUN_OBJ_2(tuple_count_obj, tuple_count);

static vx_obj_t tuple_index(size_t n_args, const vx_obj_t *args) {
    vx_obj_tuple_t *self = VX_OBJ_TO_PTR<vx_obj_tuple_t>(args[0]);
    return vx_seq_index_obj(self->items, self->len, n_args, args);
}
// The count of 2 to 4 includes the tuple itself and the value; the other two arguments are
// optional.
static VX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(tuple_index_obj, 2, 4, tuple_index);

static const vx_rom_map_elem_t tuple_locals_dict_table[] = {
    {VX_ROM_QSTR(VX_QSTR_count), VX_ROM_PTR(&tuple_count_obj)},
    {VX_ROM_QSTR(VX_QSTR_index), VX_ROM_PTR(&tuple_index_obj)},
};
static VX_DEFINE_CONST_DICT(tuple_locals_dict, tuple_locals_dict_table);

struct vx_obj_tuple_it_t {
    vx_obj_base_t base;
    // Must stay directly behind base, because polymorph_it_iternext reads it there through its own
    // two-field record.
    vx_iternext_fun_t iternext;
    vx_obj_tuple_t *tuple;
    size_t cur;
};

// Once cur has reached len it stays there, so further calls keep reporting the end.
static vx_obj_t tuple_it_iternext(vx_obj_t self_in) {
    vx_obj_tuple_it_t *self = VX_OBJ_TO_PTR<vx_obj_tuple_it_t>(self_in);
    if (self->cur < self->tuple->len) {
        return self->tuple->items[self->cur++];
    }
    return VX_OBJ_STOP_ITERATION;
}

vx_obj_t vx_obj_tuple_getiter(vx_obj_t o_in, vx_obj_iter_buf_t *iter_buf) {
    // The record is built in the caller's buffer without an allocation, so the iterator is valid
    // only as long as that buffer.
    static_assert(sizeof(vx_obj_tuple_it_t) <= sizeof(vx_obj_iter_buf_t));
    vx_obj_tuple_it_t *o = reinterpret_cast<vx_obj_tuple_it_t *>(iter_buf);
    o->base.type = &vx_type_polymorph_iter;
    o->iternext = tuple_it_iternext;
    o->tuple = VX_OBJ_TO_PTR<vx_obj_tuple_t>(o_in);
    o->cur = 0;
    return VX_OBJ_FROM_PTR(o);
}

VX_DEFINE_CONST_OBJ_TYPE(vx_type_tuple, VX_QSTR_tuple, TYPE_FLAG_EQ_ANY_TYPE | TYPE_FLAG_JSON | TYPE_FLAG_STACK_SLICE,
    vx_slot_make_new(vx_obj_tuple_make_new),
    vx_slot_print(vx_obj_tuple_print),
    vx_slot_unary_op(vx_obj_tuple_unary_op),
    vx_slot_binary_op(vx_obj_tuple_binary_op),
    vx_slot_subscr(vx_obj_tuple_subscr),
    vx_slot_iter(vx_obj_tuple_getiter),
    vx_slot_locals_dict(&tuple_locals_dict));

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
