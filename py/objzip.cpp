// zip(*iterables): tuples of one item from each source; ends as soon as any
// source ends, and at once when there are no sources.
#include "py/argcheck.h"
#include "py/builtin.h"
#include "py/runtime.h"

struct vx_obj_zip_t {
    vx_obj_base_t base;
    size_t n_iters;
    vx_obj_t iters[];
};

static vx_obj_t zip_make_new(const vx_obj_type_t *type, size_t n_args, size_t n_kw, const vx_obj_t *args) {
    vx_arg_check_num_sig(n_args, n_kw, VX_OBJ_FUN_MAKE_SIG(0, 0xffff, false));
    vx_obj_zip_t *o = vx_obj_malloc_var(vx_obj_zip_t, iters, vx_obj_t, n_args, type);
    o->n_iters = n_args;
    for (size_t i = 0; i < n_args; i++) {
        o->iters[i] = vx_getiter(args[i], nullptr);
    }
    return VX_OBJ_FROM_PTR(o);
}

// The tuple is allocated when the first item arrives; if a later source has
// ended, it is abandoned to the collector.
static vx_obj_t zip_iternext(vx_obj_t self_in) {
    vx_obj_zip_t *self = VX_OBJ_TO_PTR<vx_obj_zip_t>(self_in);
    vx_obj_tuple_t *tuple = nullptr;
    for (size_t i = 0; i < self->n_iters; i++) {
        vx_obj_t next = vx_iternext(self->iters[i]);
        if (next == VX_OBJ_STOP_ITERATION) {
            break;
        }
        if (tuple == nullptr) {
            tuple = VX_OBJ_TO_PTR<vx_obj_tuple_t>(vx_obj_new_tuple(self->n_iters, nullptr));
        }
        tuple->items[i] = next;
        if (i + 1 == self->n_iters) {
            return VX_OBJ_FROM_PTR(tuple);
        }
    }
    return VX_OBJ_STOP_ITERATION;
}

VX_DEFINE_CONST_OBJ_TYPE(vx_type_zip, VX_QSTR_zip, TYPE_FLAG_ITER_IS_ITERNEXT,
    vx_slot_make_new(zip_make_new),
    vx_slot_iter(zip_iternext));
