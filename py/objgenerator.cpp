// Generators and coroutines: calling a generator function makes an object
// that owns a heap code state; resuming it runs the interpreter on that state
// until the next yield, a return or an exception.
#include <cstring>

#include "py/bc.h"
#include "py/objexcept.h"
#include "py/argcheck.h"
#include "py/objfun.h"
#include "py/objfunbc.h"
#include "py/objgenerator.h"
#include "py/runtime.h"
#include "py/stackctrl.h"
#include "py/vxprint.h"
#include "py/vxstate.h"

struct vx_obj_gen_instance_t {
    vx_obj_base_t base;
    // None normally, null while running, else an exception to throw in.
    vx_obj_t pend_exc;
    vx_code_state_t code_state;
};

extern const vx_obj_type_t vx_type_gen_instance;
extern const vx_obj_type_t vx_type_coro_instance;

// Makes the instance: room for the whole frame, arguments bound now so that
// argument errors surface at the call.
static vx_obj_t gen_wrap_call(vx_obj_t self_in, size_t n_args, size_t n_kw, const vx_obj_t *args) {
    vx_obj_fun_bc_t *self_fun = VX_OBJ_TO_PTR<vx_obj_fun_bc_t>(self_in);
    size_t n_state, n_exc_stack;
    vx_bc_decode_state_size(self_fun->bytecode, &n_state, &n_exc_stack);
    const vx_obj_type_t *type = self_fun->base.type == &vx_type_coro_wrap ? &vx_type_coro_instance
                                                                            : &vx_type_gen_instance;
    size_t size = offsetof(vx_obj_gen_instance_t, code_state) + vx_code_state_size(n_state, n_exc_stack);
    vx_obj_gen_instance_t *o = static_cast<vx_obj_gen_instance_t *>(vx_obj_malloc_helper(size, type));
    o->pend_exc = vx_const_none;
    o->code_state.fun_bc = self_fun;
    o->code_state.n_state = (uint16_t)n_state;
    vx_setup_code_state(&o->code_state, n_args, n_kw, args);
    return VX_OBJ_FROM_PTR(o);
}

VX_DEFINE_CONST_OBJ_TYPE(vx_type_gen_wrap, VX_QSTR_generator, TYPE_FLAG_METHOD_BINDING,
    vx_slot_call(gen_wrap_call),
    vx_slot_attr(vx_obj_fun_bc_attr));

VX_DEFINE_CONST_OBJ_TYPE(vx_type_coro_wrap, VX_QSTR_coroutine, TYPE_FLAG_METHOD_BINDING,
    vx_slot_call(gen_wrap_call),
    vx_slot_attr(vx_obj_fun_bc_attr));

bool vx_obj_is_gen_instance(vx_obj_t o) {
    return vx_obj_is_type(o, &vx_type_gen_instance) || vx_obj_is_type(o, &vx_type_coro_instance);
}

// Runs the generator until its next yield, return or exception. The
// interpreter catches everything its frame raises, so nothing jumps past the
// restoring of the globals and of the running mark.
vx_vm_return_kind_t vx_obj_gen_resume(vx_obj_t self_in, vx_obj_t send_value, vx_obj_t throw_value,
                                      vx_obj_t *ret_val) {
    vx_cstack_check();
    vx_obj_gen_instance_t *self = VX_OBJ_TO_PTR<vx_obj_gen_instance_t>(self_in);
    vx_code_state_t *cs = &self->code_state;
    if (cs->ip == nullptr) {
        *ret_val = vx_const_none;
        return VX_VM_RETURN_NORMAL;
    }
    vx_obj_t pend = self->pend_exc;
    if (pend == VX_OBJ_NULL) {
        vx_raise_ValueError(VX_ERROR_TEXT("generator already executing"));
    }
    if (pend != vx_const_none) {
        throw_value = pend;
    }
    // A frame whose stack is empty below its first slot has not started;
    // otherwise the top slot held the last yielded value and becomes the
    // value of the yield expression.
    if (cs->sp == cs->state - 1) {
        if (send_value != vx_const_none) {
            vx_raise_TypeError(VX_ERROR_TEXT("can't send non-None value to a just-started generator"));
        }
    } else {
        *cs->sp = send_value;
    }

    self->pend_exc = VX_OBJ_NULL;
    vx_obj_dict_t *old_globals = VX_STATE_THREAD(dict_globals);
    cs->old_globals = old_globals;
    VX_STATE_THREAD(dict_globals) = cs->fun_bc->context->module.globals;
    vx_vm_return_kind_t ret_kind = vx_execute_bytecode(cs, throw_value);
    VX_STATE_THREAD(dict_globals) = old_globals;
    self->pend_exc = vx_const_none;

    if (VX_LIKELY(ret_kind == VX_VM_RETURN_YIELD)) {
        *ret_val = *cs->sp;
        *cs->sp = vx_const_none;
        return ret_kind;
    }
    cs->ip = nullptr;
    if (ret_kind == VX_VM_RETURN_NORMAL) {
        *ret_val = *cs->sp;
        return ret_kind;
    }
    vx_obj_t exc = cs->state[0];
    if (vx_obj_is_subclass_fast(VX_OBJ_FROM_PTR(vx_obj_get_type(exc)), VX_OBJ_FROM_PTR(&vx_type_StopIteration))) {
        exc = vx_obj_new_exception_msg(&vx_type_RuntimeError, VX_ERROR_TEXT("generator raised StopIteration"));
    }
    *ret_val = exc;
    return VX_VM_RETURN_EXCEPTION;
}

// Resumes and turns the outcome into a value or a raise. For the next-item
// function (raise_stop false) the end of iteration returns the stop marker.
static vx_obj_t gen_resume_and_raise(vx_obj_t self_in, vx_obj_t send_value, vx_obj_t throw_value, bool raise_stop) {
    vx_obj_t ret;
    switch (vx_obj_gen_resume(self_in, send_value, throw_value, &ret)) {
        case VX_VM_RETURN_NORMAL:
        default:
            if (raise_stop) {
                vx_raise_StopIteration(ret == vx_const_none ? VX_OBJ_NULL : ret);
            }
            VX_STATE_THREAD(stop_iteration_arg) = ret == vx_const_none ? VX_OBJ_NULL : ret;
            return VX_OBJ_STOP_ITERATION;
        case VX_VM_RETURN_YIELD:
            return ret;
        case VX_VM_RETURN_EXCEPTION:
            nlr_raise(ret);
    }
}

static vx_obj_t gen_instance_iternext(vx_obj_t self_in) {
    return gen_resume_and_raise(self_in, vx_const_none, VX_OBJ_NULL, false);
}

static vx_obj_t gen_instance_send(vx_obj_t self_in, vx_obj_t send_value) {
    return gen_resume_and_raise(self_in, send_value, VX_OBJ_NULL, true);
}
static VX_DEFINE_CONST_FUN_OBJ_2(gen_instance_send_obj, gen_instance_send);

// throw(type) or throw(type, value).
static vx_obj_t gen_instance_throw(size_t n_args, const vx_obj_t *args) {
    vx_obj_t exc = args[1];
    if (n_args > 2 && args[2] != vx_const_none) {
        exc = args[2];
    }
    return gen_resume_and_raise(args[0], vx_const_none, exc, true);
}
static VX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(gen_instance_throw_obj, 2, 3, gen_instance_throw);

// close(): throws the shared GeneratorExit instance in, freshly reset. A
// generator that yields instead of ending is an error; one that lets
// GeneratorExit out, or finishes, is closed.
static vx_obj_t gen_instance_close(vx_obj_t self_in) {
    vx_obj_exception_t *gen_exit = &VX_STATE_VM(vx_gen_exit_obj);
    vx_obj_exception_initialize0(gen_exit, &vx_type_GeneratorExit);
    vx_obj_t ret;
    switch (vx_obj_gen_resume(self_in, vx_const_none, VX_OBJ_FROM_PTR(gen_exit), &ret)) {
        case VX_VM_RETURN_YIELD:
            vx_raise_msg(&vx_type_RuntimeError, VX_ERROR_TEXT("generator ignored GeneratorExit"));
        case VX_VM_RETURN_EXCEPTION:
            if (vx_obj_is_subclass_fast(VX_OBJ_FROM_PTR(vx_obj_get_type(ret)),
                                        VX_OBJ_FROM_PTR(&vx_type_GeneratorExit))) {
                return vx_const_none;
            }
            nlr_raise(ret);
        default:
            return vx_const_none;
    }
}
static VX_DEFINE_CONST_FUN_OBJ_1(gen_instance_close_obj, gen_instance_close);

static vx_obj_t gen_instance_pend_throw(vx_obj_t self_in, vx_obj_t exc_in) {
    vx_obj_gen_instance_t *self = VX_OBJ_TO_PTR<vx_obj_gen_instance_t>(self_in);
    if (self->pend_exc == VX_OBJ_NULL) {
        vx_raise_ValueError(VX_ERROR_TEXT("generator already executing"));
    }
    vx_obj_t prev = self->pend_exc;
    self->pend_exc = exc_in;
    return prev;
}
static VX_DEFINE_CONST_FUN_OBJ_2(gen_instance_pend_throw_obj, gen_instance_pend_throw);

static void gen_instance_print(const vx_print_t *print, vx_obj_t self_in, vx_print_kind_t kind) {
    vx_obj_gen_instance_t *self = VX_OBJ_TO_PTR<vx_obj_gen_instance_t>(self_in);
    qstr name = vx_obj_fun_bc_get_name(VX_OBJ_FROM_PTR(self->code_state.fun_bc));
    if (self->base.type == &vx_type_coro_instance) {
        vx_printf(print, "<coroutine object '%q' at %p>", name, (void *)self);
    } else {
        vx_printf(print, "<generator object '%q' at %p>", name, (void *)self);
    }
}

static const vx_rom_map_elem_t gen_instance_locals_dict_table[] = {
    {VX_ROM_QSTR(VX_QSTR_close), VX_ROM_PTR(&gen_instance_close_obj)},
    {VX_ROM_QSTR(VX_QSTR_send), VX_ROM_PTR(&gen_instance_send_obj)},
    {VX_ROM_QSTR(VX_QSTR_throw), VX_ROM_PTR(&gen_instance_throw_obj)},
    {VX_ROM_QSTR(VX_QSTR_pend_throw), VX_ROM_PTR(&gen_instance_pend_throw_obj)},
};
static VX_DEFINE_CONST_DICT(gen_instance_locals_dict, gen_instance_locals_dict_table);

VX_DEFINE_CONST_OBJ_TYPE(vx_type_gen_instance, VX_QSTR_generator, TYPE_FLAG_ITER_IS_ITERNEXT,
    vx_slot_print(gen_instance_print),
    vx_slot_iter(gen_instance_iternext),
    vx_slot_locals_dict(&gen_instance_locals_dict));

// A coroutine awaited is itself.
static VX_DEFINE_CONST_FUN_OBJ_1(coro_await_obj, vx_identity);

static const vx_rom_map_elem_t coro_instance_locals_dict_table[] = {
    {VX_ROM_QSTR(VX_QSTR_close), VX_ROM_PTR(&gen_instance_close_obj)},
    {VX_ROM_QSTR(VX_QSTR_send), VX_ROM_PTR(&gen_instance_send_obj)},
    {VX_ROM_QSTR(VX_QSTR_throw), VX_ROM_PTR(&gen_instance_throw_obj)},
    {VX_ROM_QSTR(VX_QSTR_pend_throw), VX_ROM_PTR(&gen_instance_pend_throw_obj)},
    {VX_ROM_QSTR(VX_QSTR___await__), VX_ROM_PTR(&coro_await_obj)},
};
static VX_DEFINE_CONST_DICT(coro_instance_locals_dict, coro_instance_locals_dict_table);

VX_DEFINE_CONST_OBJ_TYPE(vx_type_coro_instance, VX_QSTR_coroutine, TYPE_FLAG_ITER_IS_ITERNEXT,
    vx_slot_print(gen_instance_print),
    vx_slot_iter(gen_instance_iternext),
    vx_slot_locals_dict(&coro_instance_locals_dict));

