// Non-local return: how raised exceptions unwind native frames.
//
// A protected region records a resume point in an nlr_buf_t on the machine
// stack; raising jumps straight back to the innermost one. The host build uses
// the C library's jump buffers (which the sanitizers understand); the ARM
// core saves exactly the callee-saved registers (nlrthumb.cpp).
#pragma once

#include "py/vxconfig.h"

#if defined(__arm__) && defined(__thumb2__)
#define VX_NLR_THUMB (1)
#else
#include <setjmp.h>
#endif

typedef uintptr_t vx_obj_t;

struct nlr_buf_t {
    nlr_buf_t *prev;
    void *ret_val;
#if VX_NLR_THUMB
    // r4-r11, the stack pointer, the return address, then d8-d15.
    uint32_t regs[10 + 16];
#else
    jmp_buf jmpbuf;
#endif
    unsigned char *pystack;
};

struct nlr_jump_callback_node_t;
typedef void (*nlr_jump_callback_fun_t)(void *ctx);

struct nlr_jump_callback_node_t {
    nlr_jump_callback_node_t *prev;
    nlr_jump_callback_fun_t fun;
};

struct vx_obj_dict_t;
struct nlr_jump_callback_node_globals_locals_t {
    nlr_jump_callback_node_t callback;
    vx_obj_dict_t *globals;
    vx_obj_dict_t *locals;
};

struct nlr_jump_callback_node_call_function_1_t {
    nlr_jump_callback_node_t callback;
    void (*func)(void *);
    void *arg;
};

// Links buf as the innermost region; the macro then saves the context so that
// it can be resumed. Evaluates to 0 on entry, non-zero after a jump.
void nlr_push_tail(nlr_buf_t *buf);
#if VX_NLR_THUMB
extern "C" __attribute__((returns_twice)) unsigned int nlr_push(nlr_buf_t *buf);
// Restores the context buf saved: its nlr_push returns 1.
extern "C" VX_NORETURN void nlr_jump_tail(nlr_buf_t *buf);
#else
#define nlr_push(buf) (nlr_push_tail(buf), _setjmp((buf)->jmpbuf))
#endif
void nlr_pop();
VX_NORETURN void nlr_jump(void *val);
VX_NORETURN void nlr_jump_fail(void *val);

void nlr_push_jump_callback(nlr_jump_callback_node_t *node, nlr_jump_callback_fun_t fun);
void nlr_pop_jump_callback(bool run_callback);
void nlr_call_jump_callbacks(nlr_buf_t *nlr);

// Raise an object (an exception instance).
#define nlr_raise(val) (nlr_jump(reinterpret_cast<void *>(val)))
