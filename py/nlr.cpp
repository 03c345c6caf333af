// Non-local return: linking protected regions, jumping to the innermost one,
// and the jump callbacks that clean up the regions a jump leaves.
#include "py/nlr.h"
#include "py/vxstate.h"
#include "supervisor/shared/safe_mode.h"

void nlr_push_tail(nlr_buf_t *nlr) {
    nlr->prev = VX_STATE_THREAD(nlr_top);
    nlr->pystack = VX_STATE_THREAD(pystack_cur);
    VX_STATE_THREAD(nlr_top) = nlr;
}

void nlr_pop() {
    VX_STATE_THREAD(nlr_top) = VX_STATE_THREAD(nlr_top)->prev;
}

void nlr_jump(void *val) {
    nlr_buf_t *top = VX_STATE_THREAD(nlr_top);
    if (top == nullptr) {
        nlr_jump_fail(val);
    }
    top->ret_val = val;
    nlr_call_jump_callbacks(top);
    VX_STATE_THREAD(pystack_cur) = top->pystack;
    VX_STATE_THREAD(nlr_top) = top->prev;
#if VX_NLR_THUMB
    nlr_jump_tail(top);
#else
    _longjmp(top->jmpbuf, 1);
#endif
}

void nlr_jump_fail(void *val) {
    (void)val;
    reset_into_safe_mode(SAFE_MODE_NLR_JUMP_FAIL);
}

void nlr_push_jump_callback(nlr_jump_callback_node_t *node, nlr_jump_callback_fun_t fun) {
    node->prev = VX_STATE_THREAD(nlr_jump_callback_top);
    node->fun = fun;
    VX_STATE_THREAD(nlr_jump_callback_top) = node;
}

void nlr_pop_jump_callback(bool run_callback) {
    nlr_jump_callback_node_t *top = VX_STATE_THREAD(nlr_jump_callback_top);
    VX_STATE_THREAD(nlr_jump_callback_top) = top->prev;
    if (run_callback) {
        top->fun(top);
    }
}

// Runs, newest first, the callbacks registered inside the region nlr protects:
// those whose nodes lie below the buffer on the downward-growing stack.
void nlr_call_jump_callbacks(nlr_buf_t *nlr) {
    nlr_jump_callback_node_t *top = VX_STATE_THREAD(nlr_jump_callback_top);
    while (top != nullptr && (uintptr_t)top < (uintptr_t)nlr) {
        VX_STATE_THREAD(nlr_jump_callback_top) = top->prev;
        top->fun(top);
        top = VX_STATE_THREAD(nlr_jump_callback_top);
    }
}
