// The non-local return's context on the ARM core (Thumb-2 with the FPU):
// nlr_push saves the callee-saved registers the procedure call standard
// has (r4-r11, the stack pointer, d8-d15) and the return address, then links
// the buffer; nlr_jump_tail puts them back and returns 1 from that nlr_push.
// Everything else is caller-saved, so nothing more is live across the call.
#include "py/nlr.h"

#if VX_NLR_THUMB

extern "C" __attribute__((naked)) unsigned int nlr_push(nlr_buf_t *buf) {
    (void)buf;
    __asm volatile(
        "add r1, r0, #8\n"
        "stmia r1!, {r4-r11}\n"
        "mov r2, sp\n"
        "stmia r1!, {r2, lr}\n"
        "vstmia r1, {d8-d15}\n"
        "push {r0, lr}\n"
        "bl %c0\n"
        "pop {r0, lr}\n"
        "movs r0, #0\n"
        "bx lr\n"
        :
        : "i"(nlr_push_tail));
}

extern "C" __attribute__((naked)) void nlr_jump_tail(nlr_buf_t *buf) {
    (void)buf;
    __asm volatile(
        "add r1, r0, #8\n"
        "ldmia r1!, {r4-r11}\n"
        "ldmia r1!, {r2, lr}\n"
        "vldmia r1, {d8-d15}\n"
        "mov sp, r2\n"
        "movs r0, #1\n"
        "bx lr\n");
}

#endif
