// Bound methods: a callable with its self, made when a method is read as a
// value (calls through the interpreter use method pairs instead).
#include "py/obj.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "py/stackctrl.h"
#include "py/vxprint.h"

// Pairs a callable with the object it was read from, so that calling the pair passes that object
// as the first argument. A call goes from the type's call slot to vx_call_method_self_n_kw, which
// builds the longer argument array and runs the callable. Equality and hash both work on the
// identity of the two parts, and attribute loads go to the callable.
static void bound_meth_print(const vx_print_t *print, vx_obj_t o_in, vx_print_kind_t kind) {
    vx_obj_bound_meth_t *o = VX_OBJ_TO_PTR<vx_obj_bound_meth_t>(o_in);
    vx_printf(print, "<bound_method %p ", (void *)o);
    vx_obj_print_helper(print, o->self, PRINT_REPR);
    vx_print_str(print, ".");
    vx_obj_print_helper(print, o->meth, PRINT_REPR);
    vx_print_str(print, ">");
}

// Calls meth with self prepended; the combined arguments live on the Python
// stack for the duration of the call.
vx_obj_t vx_call_method_self_n_kw(vx_obj_t meth, vx_obj_t self, size_t n_args, size_t n_kw, const vx_obj_t *args) {
    // Each keyword takes two slots, name and value. With 2 positional and 1 keyword argument,
    // n_total is 4 and 5 slots are allocated; the call then gets 3 positional arguments and still
    // 1 keyword.
    size_t n_total = n_args + 2 * n_kw;
    vx_obj_t *args2 = static_cast<vx_obj_t *>(vx_pystack_alloc(sizeof(vx_obj_t) * (1 + n_total)));
    args2[0] = self;
    for (size_t i = 0; i < n_total; i++) {
        args2[1 + i] = args[i];
    }
    vx_obj_t res = vx_call_function_n_kw(meth, n_args + 1, n_kw, args2);
    vx_pystack_free(args2);
    return res;
}

static vx_obj_t bound_meth_call(vx_obj_t self_in, size_t n_args, size_t n_kw, const vx_obj_t *args) {
    vx_obj_bound_meth_t *self = VX_OBJ_TO_PTR<vx_obj_bound_meth_t>(self_in);
    return vx_call_method_self_n_kw(self->meth, self->self, n_args, n_kw, args);
}

static vx_obj_t bound_meth_unary_op(vx_unary_op_t op, vx_obj_t self_in) {
    vx_obj_bound_meth_t *self = VX_OBJ_TO_PTR<vx_obj_bound_meth_t>(self_in);
    if (op == VX_UNARY_OP_HASH) {
        // Mixes the same two words that equality compares, so equal bound methods hash alike.
        return VX_OBJ_NEW_SMALL_INT((vx_uint_t)self->self ^ (vx_uint_t)self->meth);
    }
    return VX_OBJ_NULL;
}

static vx_obj_t bound_meth_binary_op(vx_binary_op_t op, vx_obj_t lhs_in, vx_obj_t rhs_in) {
    if (!vx_obj_is_type(rhs_in, &vx_type_bound_meth) || op != VX_BINARY_OP_EQUAL) {
        return VX_OBJ_NULL;
    }
    vx_obj_bound_meth_t *lhs = VX_OBJ_TO_PTR<vx_obj_bound_meth_t>(lhs_in);
    vx_obj_bound_meth_t *rhs = VX_OBJ_TO_PTR<vx_obj_bound_meth_t>(rhs_in);
    // Compares identity, not value: methods bound to two equal but distinct objects differ.
    return vx_obj_new_bool(lhs->meth == rhs->meth && lhs->self == rhs->self);
}

// Attribute loads are forwarded to the function.
static void bound_meth_attr(vx_obj_t self_in, qstr attr, vx_obj_t *dest) {
    // Only loads arrive with dest[0] null; for stores and deletes dest is left untouched.
    if (dest[0] != VX_OBJ_NULL) {
        return;
    }
    vx_obj_bound_meth_t *o = VX_OBJ_TO_PTR<vx_obj_bound_meth_t>(self_in);
    vx_load_method_maybe(o->meth, attr, dest);
}

VX_DEFINE_CONST_OBJ_TYPE(vx_type_bound_meth, VX_QSTR_bound_method, TYPE_FLAG_EQ_ANY_TYPE,
    vx_slot_print(bound_meth_print),
    vx_slot_call(bound_meth_call),
    vx_slot_unary_op(bound_meth_unary_op),
    vx_slot_binary_op(bound_meth_binary_op),
    vx_slot_attr(bound_meth_attr));

vx_obj_t vx_obj_new_bound_meth(vx_obj_t meth, vx_obj_t self) {
    vx_obj_bound_meth_t *o = vx_obj_malloc(vx_obj_bound_meth_t, &vx_type_bound_meth);
    o->meth = meth;
    o->self = self;
    return VX_OBJ_FROM_PTR(o);
}
