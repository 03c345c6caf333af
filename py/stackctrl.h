// Machine-stack depth checks and the Python stack.
#pragma once

#include "py/vxconfig.h"
#include "py/vxstate.h"

void vx_stack_ctrl_init();
void vx_stack_set_top(void *top);
size_t vx_stack_usage();
void vx_stack_set_limit(size_t limit);

VX_NORETURN void vx_stack_raise_depth();
VX_NORETURN void vx_pystack_raise_exhausted();

// Raises "maximum recursion depth exceeded" when the stack is used up.
// Inline: every call and every recursive walk runs it.
static inline void vx_stack_check() {
    char *sp = (char *)__builtin_frame_address(0);
    if (VX_UNLIKELY((size_t)(VX_STATE_THREAD(stack_top) - sp) >= VX_STATE_THREAD(stack_limit))) {
        vx_stack_raise_depth();
    }
}
#define vx_cstack_check() vx_stack_check()

void vx_pystack_init(void *start, void *end);

// A block of the Python stack (rounded up to 8 bytes); frames come from here.
static inline void *vx_pystack_alloc(size_t n_bytes) {
    n_bytes = (n_bytes + 7) & ~(size_t)7;
    byte *cur = VX_STATE_THREAD(pystack_cur);
    if (VX_UNLIKELY((size_t)(VX_STATE_THREAD(pystack_end) - cur) < n_bytes)) {
        vx_pystack_raise_exhausted();
    }
    VX_STATE_THREAD(pystack_cur) = cur + n_bytes;
    return cur;
}

// Frees the block at ptr and everything allocated after it.
static inline void vx_pystack_free(void *ptr) {
    VX_STATE_THREAD(pystack_cur) = (byte *)ptr;
}

void vx_pystack_free_all();
size_t vx_pystack_usage();
size_t vx_pystack_limit();
