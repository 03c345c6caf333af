// filter(function, iterable): the items for which function(item) is true, or
// the true items themselves when function is None.
#include "py/argcheck.h"
#include "py/builtin.h"
#include "py/runtime.h"

// Keeps the function and the source iterator, and does its work lazily: each iternext call pulls
// items until one passes the test.
struct vx_obj_filter_t {
    vx_obj_base_t base;
    vx_obj_t fun;
    vx_obj_t iter;
};

static vx_obj_t filter_make_new(const vx_obj_type_t *type, size_t n_args, size_t n_kw, const vx_obj_t *args) {
    vx_arg_check_num_sig(n_args, n_kw, VX_OBJ_FUN_MAKE_SIG(2, 2, false));
    vx_obj_filter_t *o = vx_obj_malloc(vx_obj_filter_t, type);
    o->fun = args[0];
    o->iter = vx_getiter(args[1], nullptr);
    return VX_OBJ_FROM_PTR(o);
}

static vx_obj_t filter_iternext(vx_obj_t self_in) {
    vx_obj_filter_t *self = VX_OBJ_TO_PTR<vx_obj_filter_t>(self_in);
    vx_obj_t next;
    while ((next = vx_iternext(self->iter)) != VX_OBJ_STOP_ITERATION) {
        // With None as the function the item is its own test, so filter(None, [0, 3]) skips 0 and
        // gives 3.
        vx_obj_t val = self->fun != vx_const_none ? vx_call_function_1(self->fun, next) : next;
        if (vx_obj_is_true(val)) {
            // Hands back the item, not the result of the test.
            return next;
        }
    }
    return VX_OBJ_STOP_ITERATION;
}

VX_DEFINE_CONST_OBJ_TYPE(vx_type_filter, VX_QSTR_filter, TYPE_FLAG_ITER_IS_ITERNEXT,
    vx_slot_make_new(filter_make_new),
    vx_slot_iter(filter_iternext));
