// Closures: calling passes the captured cells as leading positional
// arguments of the wrapped function.
#include <cstring>

#include "py/objclosure.h"
#include "py/objfunbc.h"
#include "py/runtime.h"
#include "py/stackctrl.h"
#include "py/vxprint.h"

vx_obj_t vx_obj_new_closure(vx_obj_t fun, size_t n_closed, const vx_obj_t *closed) {
    vx_obj_closure_t *o = vx_obj_malloc_var(vx_obj_closure_t, closed, vx_obj_t, n_closed, &vx_type_closure);
    o->fun = fun;
    o->n_closed = n_closed;
    memcpy(o->closed, closed, n_closed * sizeof(vx_obj_t));
    return VX_OBJ_FROM_PTR(o);
}

// Small argument arrays are combined on the machine stack, larger ones on the
// Python stack (released when the call returns, or by the raise that ends it).
static vx_obj_t closure_call(vx_obj_t self_in, size_t n_args, size_t n_kw, const vx_obj_t *args) {
    vx_obj_closure_t *self = VX_OBJ_TO_PTR<vx_obj_closure_t>(self_in);
    size_t n_rest = n_args + 2 * n_kw;
    size_t n_total = self->n_closed + n_rest;
    if (n_total <= 5) {
        vx_obj_t args2[5];
        memcpy(args2, self->closed, self->n_closed * sizeof(vx_obj_t));
        if (n_rest != 0) {
            // A call without arguments may pass no array at all.
            memcpy(args2 + self->n_closed, args, n_rest * sizeof(vx_obj_t));
        }
        return vx_call_function_n_kw(self->fun, self->n_closed + n_args, n_kw, args2);
    }
    vx_obj_t *args2 = static_cast<vx_obj_t *>(vx_pystack_alloc(n_total * sizeof(vx_obj_t)));
    memcpy(args2, self->closed, self->n_closed * sizeof(vx_obj_t));
    if (n_rest != 0) {
        memcpy(args2 + self->n_closed, args, n_rest * sizeof(vx_obj_t));
    }
    vx_obj_t res = vx_call_function_n_kw(self->fun, self->n_closed + n_args, n_kw, args2);
    vx_pystack_free(args2);
    return res;
}

static void closure_print(const vx_print_t *print, vx_obj_t o_in, vx_print_kind_t kind) {
    vx_obj_closure_t *o = VX_OBJ_TO_PTR<vx_obj_closure_t>(o_in);
    vx_printf(print, "<closure %q at %p>", vx_obj_fun_bc_get_name(o->fun), (void *)o_in);
}

// Attribute loads are answered by the wrapped function.
static void closure_attr(vx_obj_t self_in, qstr attr, vx_obj_t *dest) {
    if (dest[0] == VX_OBJ_NULL) {
        vx_obj_fun_bc_attr(VX_OBJ_TO_PTR<vx_obj_closure_t>(self_in)->fun, attr, dest);
    }
}

VX_DEFINE_CONST_OBJ_TYPE(vx_type_closure, VX_QSTR_closure, TYPE_FLAG_METHOD_BINDING,
    vx_slot_call(closure_call),
    vx_slot_print(closure_print),
    vx_slot_attr(closure_attr));
