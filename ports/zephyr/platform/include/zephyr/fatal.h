// Fatal errors: what the processor or kernel cannot go on from.
#pragma once

struct arch_esf;

enum k_fatal_error_reason {
    K_ERR_CPU_EXCEPTION = 0,  // a fault: bad memory access or instruction
    K_ERR_SPURIOUS_IRQ = 1,
    K_ERR_STACK_CHK_FAIL = 2,
    K_ERR_KERNEL_OOPS = 3,
    K_ERR_KERNEL_PANIC = 4,
};

// Called for every fatal error, in the context that took it; the
// application may replace the default, which halts the processor.
void k_sys_fatal_error_handler(unsigned int reason, const struct arch_esf *esf);
// Stops the processor for good.
[[noreturn]] void k_fatal_halt(unsigned int reason);
