// map(function, *iterables): function applied to one item of every source
// iterator at a time; ends with the shortest source.
#include "py/argcheck.h"
#include "py/builtin.h"
#include "py/runtime.h"

struct vx_obj_map_t {
    vx_obj_base_t base;
    size_t n_iters;
    vx_obj_t fun;
    vx_obj_t iters[];
};

// Up to this many sources, one step's arguments sit on the machine stack.
#define MAP_STACK_ARGS (4)

static vx_obj_t map_make_new(const vx_obj_type_t *type, size_t n_args, size_t n_kw, const vx_obj_t *args) {
    vx_arg_check_num_sig(n_args, n_kw, VX_OBJ_FUN_MAKE_SIG(2, 0xffff, false));
    vx_obj_map_t *o = vx_obj_malloc_var(vx_obj_map_t, iters, vx_obj_t, n_args - 1, type);
    o->n_iters = n_args - 1;
    o->fun = args[0];
    for (size_t i = 0; i < n_args - 1; i++) {
        o->iters[i] = vx_getiter(args[i + 1], nullptr);
    }
    return VX_OBJ_FROM_PTR(o);
}

// Collects one item from each source into args; false when one has ended.
static bool map_take(vx_obj_map_t *self, vx_obj_t *args) {
    for (size_t i = 0; i < self->n_iters; i++) {
        vx_obj_t next = vx_iternext(self->iters[i]);
        if (next == VX_OBJ_STOP_ITERATION) {
            return false;
        }
        args[i] = next;
    }
    return true;
}

// A step allocates nothing for few sources; with more, the argument array is
// heap memory freed at once at the end, and otherwise left to the collector
// once the call is made (the callee may still refer to it).
static vx_obj_t map_iternext(vx_obj_t self_in) {
    vx_obj_map_t *self = VX_OBJ_TO_PTR<vx_obj_map_t>(self_in);
    size_t n = self->n_iters;
    if (n <= MAP_STACK_ARGS) {
        vx_obj_t args[MAP_STACK_ARGS];
        if (!map_take(self, args)) {
            return VX_OBJ_STOP_ITERATION;
        }
        return vx_call_function_n_kw(self->fun, n, 0, args);
    }
    vx_obj_t *args = m_new(vx_obj_t, n);
    if (!map_take(self, args)) {
        m_del(vx_obj_t, args, n);
        return VX_OBJ_STOP_ITERATION;
    }
    return vx_call_function_n_kw(self->fun, n, 0, args);
}

VX_DEFINE_CONST_OBJ_TYPE(vx_type_map, VX_QSTR_map, TYPE_FLAG_ITER_IS_ITERNEXT,
    vx_slot_make_new(map_make_new),
    vx_slot_iter(map_iternext));
