// Minimal stand-ins for the object types the interpreter loop builds before
// their full versions exist: sets, slices and the generator makers. Every
// definition is weak: the real one replaces it as soon as it is linked in.
#include "py/objfunbc.h"
#include "py/objslice.h"
#include "py/runtime.h"

#define WEAK __attribute__((weak))

VX_NORETURN static void not_yet(const char *what) {
    vx_raise_msg_str(&vx_type_NotImplementedError, what);
}

WEAK vx_obj_t vx_obj_new_set(size_t n_args, vx_obj_t *items) {
    not_yet("set");
}

WEAK void vx_obj_set_store(vx_obj_t self_in, vx_obj_t item) {
    not_yet("set");
}

extern constinit const auto vx_type_slice_stub = vx_type_build(VX_QSTR_slice, 0);
extern const vx_obj_type_t vx_type_slice __attribute__((weak, alias("vx_type_slice_stub")));

WEAK vx_obj_t vx_obj_new_slice(vx_obj_t start, vx_obj_t stop, vx_obj_t step) {
    vx_obj_slice_t *o = vx_obj_malloc(vx_obj_slice_t, &vx_type_slice);
    o->start = start;
    o->stop = stop;
    o->step = step;
    return VX_OBJ_FROM_PTR(o);
}

// Generator makers: calling one needs the generator objects.
static vx_obj_t gen_wrap_call_stub(vx_obj_t self_in, size_t n_args, size_t n_kw, const vx_obj_t *args) {
    not_yet("generators");
}
extern constinit const auto vx_type_gen_wrap_stub = vx_type_build(VX_QSTR_generator, TYPE_FLAG_METHOD_BINDING,
    vx_slot_call(gen_wrap_call_stub), vx_slot_attr(vx_obj_fun_bc_attr));
extern const vx_obj_type_t vx_type_gen_wrap __attribute__((weak, alias("vx_type_gen_wrap_stub")));
extern constinit const auto vx_type_coro_wrap_stub = vx_type_build(VX_QSTR_coroutine, TYPE_FLAG_METHOD_BINDING,
    vx_slot_call(gen_wrap_call_stub), vx_slot_attr(vx_obj_fun_bc_attr));
extern const vx_obj_type_t vx_type_coro_wrap __attribute__((weak, alias("vx_type_coro_wrap_stub")));
