// Machine-stack depth checks and the Python stack.
#include "py/stackctrl.h"
#include "py/runtime.h"
#include "py/vxstate.h"

// Keeps the bookkeeping for two stacks in per-thread state: the machine stack, measured as the
// distance from a recorded top down to the current frame, and the Python stack, a caller-supplied
// region whose current pointer moves between start and end.
void vx_stack_ctrl_init() {
    VX_STATE_THREAD(stack_top) = (char *)__builtin_frame_address(0);
}

void vx_stack_set_top(void *top) {
    VX_STATE_THREAD(stack_top) = (char *)top;
}

size_t vx_stack_usage() {
    // Subtracting this frame's address from the top assumes a stack that grows downwards.
    char *sp = (char *)__builtin_frame_address(0);
    return VX_STATE_THREAD(stack_top) - sp;
}

void vx_stack_set_limit(size_t limit) {
    VX_STATE_THREAD(stack_limit) = limit;
}

void vx_stack_raise_depth() {
    vx_raise_recursion_depth();
}

void vx_pystack_raise_exhausted() {
    vx_raise_msg(&vx_type_RuntimeError, VX_ERROR_TEXT("pystack exhausted"));
}

void vx_pystack_init(void *start, void *end) {
    VX_STATE_THREAD(pystack_start) = (byte *)start;
    VX_STATE_THREAD(pystack_end) = (byte *)end;
    // Starts the region empty.
    VX_STATE_THREAD(pystack_cur) = (byte *)start;
}

void vx_pystack_free_all() {
    VX_STATE_THREAD(pystack_cur) = VX_STATE_THREAD(pystack_start);
}

size_t vx_pystack_usage() {
    return VX_STATE_THREAD(pystack_cur) - VX_STATE_THREAD(pystack_start);
}

size_t vx_pystack_limit() {
    return VX_STATE_THREAD(pystack_end) - VX_STATE_THREAD(pystack_start);
}
