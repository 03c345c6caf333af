// Bytecode function objects: construction, calling, printing, attributes.
#include <cstring>

#include "py/objfunbc.h"
#include "py/bc.h"
#include "py/runtime.h"
#include "py/stackctrl.h"
#include "py/vxprint.h"
#include "py/vxstate.h"

vx_obj_t vx_obj_new_fun_bc(const vx_obj_t *def_args, const byte *code, const vx_module_context_t *context,
                           vx_raw_code_t *const *child_table) {
    size_t n_def = 0;
    size_t n_extra = 0;
    vx_obj_tuple_t *def_pos = nullptr;
    if (def_args != nullptr) {
        if (def_args[0] != VX_OBJ_NULL) {
            def_pos = VX_OBJ_TO_PTR<vx_obj_tuple_t>(def_args[0]);
            n_def = def_pos->len;
            n_extra = n_def;
        }
        if (def_args[1] != VX_OBJ_NULL) {
            n_extra += 1;
        }
    }
    vx_obj_fun_bc_t *o = vx_obj_malloc_var(vx_obj_fun_bc_t, extra_args, vx_obj_t, n_extra, &vx_type_fun_bc);
    o->context = context;
    o->child_table = child_table;
    o->bytecode = code;
    if (def_pos != nullptr) {
        memcpy(o->extra_args, def_pos->items, n_def * sizeof(vx_obj_t));
    }
    if (def_args != nullptr && def_args[1] != VX_OBJ_NULL) {
        o->extra_args[n_def] = def_args[1];
    }
    return VX_OBJ_FROM_PTR(o);
}

qstr vx_bc_get_name(const byte *bytecode, const uint16_t *qstr_table) {
    const byte *p = vx_bc_skip_sig(bytecode);
    while (*p++ & 0x80) {
        // the size field
    }
    return qstr_table[vx_decode_uint(&p)];
}

qstr vx_obj_fun_bc_get_name(vx_obj_t fun) {
    vx_obj_fun_bc_t *self = VX_OBJ_TO_PTR<vx_obj_fun_bc_t>(fun);
    return vx_bc_get_name(self->bytecode, self->context->constants.qstr_table);
}

// A code state for any other call, the signature decoded once for the frame
// size and the binding. Out of line, so that the caller's machine frame,
// which the collector scans on every collection during deep recursion,
// stays small.
static VX_NOINLINE vx_code_state_t *fun_bc_setup(vx_obj_fun_bc_t *self, size_t n_args, size_t n_kw,
    const vx_obj_t *args) {
    const byte *ip = self->bytecode;
    vx_bc_sig_t sig;
    vx_bc_decode_sig(&ip, &sig);
    vx_code_state_t *code_state =
        static_cast<vx_code_state_t *>(vx_pystack_alloc(vx_code_state_size(sig.n_state, sig.n_exc_stack)));
    code_state->fun_bc = self;
    code_state->n_state = (uint16_t)sig.n_state;
    vx_setup_code_state_sig(code_state, &sig, ip, n_args, n_kw, args);
    return code_state;
}

// One call: a code state from the Python stack, the function's globals while
// it runs, and the result or the escaping exception afterwards.
// The common call takes a short cut through argument binding: a one-byte
// signature (no flags, keyword-only parameters or defaults), a one-byte
// size field without cells, and exactly the positional arguments needed.
vx_obj_t vx_obj_fun_bc_call(vx_obj_t self_in, size_t n_args, size_t n_kw, const vx_obj_t *args) {
    vx_cstack_check();
    vx_obj_fun_bc_t *self = VX_OBJ_TO_PTR<vx_obj_fun_bc_t>(self_in);
    const byte *bc = self->bytecode;
    unsigned sig = bc[0];
    vx_code_state_t *code_state;
    if (VX_LIKELY(!(sig & 0x80) && n_kw == 0 && n_args == (sig & 3) && !(bc[1] & 0x81))) {
        size_t n_state = ((sig >> 3) & 0xf) + 1;
        code_state = static_cast<vx_code_state_t *>(vx_pystack_alloc(vx_code_state_size(n_state, (sig >> 2) & 1)));
        code_state->fun_bc = self;
        code_state->n_state = (uint16_t)n_state;
        code_state->sp = &code_state->state[0] - 1;
        code_state->exc_sp_idx = 0;
        // Locals from the top of state: the arguments (at most 3), then
        // nothing. Both counts are small, so the stores are unrolled.
        vx_obj_t *state = code_state->state;
        vx_obj_t *top = state + n_state;
        switch (n_args) {
            case 3:
                top[-3] = args[2];
                [[fallthrough]];
            case 2:
                top[-2] = args[1];
                [[fallthrough]];
            case 1:
                top[-1] = args[0];
                [[fallthrough]];
            default:
                break;
        }
        switch (n_state - n_args) {
            case 16: state[15] = VX_OBJ_NULL; [[fallthrough]];
            case 15: state[14] = VX_OBJ_NULL; [[fallthrough]];
            case 14: state[13] = VX_OBJ_NULL; [[fallthrough]];
            case 13: state[12] = VX_OBJ_NULL; [[fallthrough]];
            case 12: state[11] = VX_OBJ_NULL; [[fallthrough]];
            case 11: state[10] = VX_OBJ_NULL; [[fallthrough]];
            case 10: state[9] = VX_OBJ_NULL; [[fallthrough]];
            case 9: state[8] = VX_OBJ_NULL; [[fallthrough]];
            case 8: state[7] = VX_OBJ_NULL; [[fallthrough]];
            case 7: state[6] = VX_OBJ_NULL; [[fallthrough]];
            case 6: state[5] = VX_OBJ_NULL; [[fallthrough]];
            case 5: state[4] = VX_OBJ_NULL; [[fallthrough]];
            case 4: state[3] = VX_OBJ_NULL; [[fallthrough]];
            case 3: state[2] = VX_OBJ_NULL; [[fallthrough]];
            case 2: state[1] = VX_OBJ_NULL; [[fallthrough]];
            case 1: state[0] = VX_OBJ_NULL; [[fallthrough]];
            default: break;
        }
        code_state->ip = bc + 2 + ((bc[1] >> 1) & 0x3f);
    } else {
        code_state = fun_bc_setup(self, n_args, n_kw, args);
    }

    code_state->old_globals = VX_STATE_THREAD(dict_globals);
    VX_STATE_THREAD(dict_globals) = self->context->module.globals;
    vx_vm_return_kind_t kind = vx_execute_bytecode(code_state, VX_OBJ_NULL);
    VX_STATE_THREAD(dict_globals) = code_state->old_globals;

    vx_obj_t result = kind == VX_VM_RETURN_NORMAL ? *code_state->sp : code_state->state[0];
    vx_pystack_free(code_state);
    if (VX_UNLIKELY(kind != VX_VM_RETURN_NORMAL)) {
        nlr_raise(result);
    }
    return result;
}

static void fun_bc_print(const vx_print_t *print, vx_obj_t o_in, vx_print_kind_t kind) {
    vx_printf(print, "<function %q at %p>", vx_obj_fun_bc_get_name(o_in), (void *)o_in);
}

void vx_obj_fun_bc_attr(vx_obj_t self_in, qstr attr, vx_obj_t *dest) {
    if (dest[0] != VX_OBJ_NULL) {
        // Nothing can be stored on or deleted from a function.
        return;
    }
    if (attr == VX_QSTR___name__) {
        dest[0] = VX_OBJ_NEW_QSTR(vx_obj_fun_bc_get_name(self_in));
    } else if (attr == VX_QSTR___globals__) {
        dest[0] = VX_OBJ_FROM_PTR(VX_OBJ_TO_PTR<vx_obj_fun_bc_t>(self_in)->context->module.globals);
    }
}

VX_DEFINE_CONST_OBJ_TYPE(vx_type_fun_bc, VX_QSTR_function, TYPE_FLAG_METHOD_BINDING,
    vx_slot_call(vx_obj_fun_bc_call),
    vx_slot_print(fun_bc_print),
    vx_slot_attr(vx_obj_fun_bc_attr));
