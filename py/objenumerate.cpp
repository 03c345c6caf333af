// enumerate(iterable, start=0): pairs each item of the source iterator with a
// running index.
#include "py/argcheck.h"
#include "py/builtin.h"
#include "py/objint.h"
#include "py/runtime.h"

struct vx_obj_enumerate_t {
    vx_obj_base_t base;
    vx_obj_t iter;
    long long cur; // wider than the machine integer start, so it never wraps
};

static vx_obj_t enumerate_make_new(const vx_obj_type_t *type, size_t n_args, size_t n_kw, const vx_obj_t *args) {
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_iterable, VX_ARG_REQUIRED | VX_ARG_OBJ, {.u_obj = VX_OBJ_NULL}},
        {VX_QSTR_start, VX_ARG_INT, {.u_int = 0}},
    };
    // Filled in the order of allowed_args, so vals[0] is the iterable and vals[1] the start;
    // reordering the table means changing the reads below.
    vx_arg_val_t vals[VX_ARRAY_SIZE(allowed_args)];
    vx_arg_parse_all_kw_array(n_args, n_kw, args, VX_ARRAY_SIZE(allowed_args), allowed_args, vals);
    vx_obj_enumerate_t *o = vx_obj_malloc(vx_obj_enumerate_t, type);
    o->iter = vx_getiter(vals[0].u_obj, nullptr);
    o->cur = vals[1].u_int;
    return VX_OBJ_FROM_PTR(o);
}

// The next (index, item) tuple; the index only advances when an item came.
static vx_obj_t enumerate_iternext(vx_obj_t self_in) {
    vx_obj_enumerate_t *self = VX_OBJ_TO_PTR<vx_obj_enumerate_t>(self_in);
    vx_obj_t next = vx_iternext(self->iter);
    if (next == VX_OBJ_STOP_ITERATION) {
        return VX_OBJ_STOP_ITERATION;
    }
    vx_obj_t items[2] = {vx_obj_new_int_from_ll(self->cur++), next};
    return vx_obj_new_tuple(2, items);
}

VX_DEFINE_CONST_OBJ_TYPE(vx_type_enumerate, VX_QSTR_enumerate, TYPE_FLAG_ITER_IS_ITERNEXT,
    vx_slot_make_new(enumerate_make_new),
    vx_slot_iter(enumerate_iternext));
