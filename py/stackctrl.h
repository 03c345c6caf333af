// Machine-stack depth checks and the Python stack.
#pragma once

#include "py/vxconfig.h"

void vx_stack_ctrl_init();
void vx_stack_set_top(void *top);
size_t vx_stack_usage();
void vx_stack_set_limit(size_t limit);
void vx_stack_check();

// Raises "maximum recursion depth exceeded" when the stack is used up.
#define vx_cstack_check() vx_stack_check()

void vx_pystack_init(void *start, void *end);
void *vx_pystack_alloc(size_t n_bytes);

// Frees the block at ptr and everything allocated after it.
void vx_pystack_free(void *ptr);
void vx_pystack_free_all();
size_t vx_pystack_usage();
size_t vx_pystack_limit();
