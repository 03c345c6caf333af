// Fatal errors on the ARM core: the fault handlers (start.cpp) report here,
// in the faulting context's handler, and the application's handler decides
// (the firmware's resets into safe mode); the default halts.
#include <zephyr/fatal.h>
#include <zephyr/kernel.h>

#include "ports/zephyr/platform/kernel/kernel_internal.h"

__attribute__((weak)) void k_sys_fatal_error_handler(unsigned int reason, const struct arch_esf *esf) {
    (void)esf;
    k_fatal_halt(reason);
}

void k_fatal_halt(unsigned int reason) {
    (void)reason;
    printk("Halting system\n");
    __asm volatile("cpsid i");
    for (;;) {
        __asm volatile("wfi");
    }
}

void z_fatal_init() {
}

// The fault handlers' way in: the reason's line on the kernel console, then
// the handler.
extern "C" [[noreturn]] void z_arm_fatal(unsigned int reason, const struct arch_esf *esf) {
    static const char *const what[] = {"CPU exception", "Unhandled interrupt", "Stack overflow", "Kernel oops",
                                       "Kernel panic"};
    printk(">>> ZEPHYR FATAL ERROR %u: %s\n", reason, reason < 5 ? what[reason] : "Unknown error");
    k_sys_fatal_error_handler(reason, esf);
    k_fatal_halt(reason);
}
