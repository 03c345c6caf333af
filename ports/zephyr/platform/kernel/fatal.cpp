// Fatal errors. On the simulated processor a fault is taken when the bench
// injects one: at the next point where the core takes interrupts, as an
// exception of the running context.
#include <zephyr/fatal.h>
#include <zephyr/kernel.h>

#include "ports/zephyr/platform/kernel/kernel_internal.h"
#include "sim/board.h"
#include "sim/cpu.h"

namespace {

void fault_isr(void *) {
    printk(">>> ZEPHYR FATAL ERROR %d: CPU exception\n", K_ERR_CPU_EXCEPTION);
    k_sys_fatal_error_handler(K_ERR_CPU_EXCEPTION, nullptr);
    // A handler that returns leaves the processor halted.
    k_fatal_halt(K_ERR_CPU_EXCEPTION);
}

}  // namespace

__attribute__((weak)) void k_sys_fatal_error_handler(unsigned int reason, const struct arch_esf *esf) {
    (void)esf;
    k_fatal_halt(reason);
}

void k_fatal_halt(unsigned int reason) {
    printk("Halting system\n");
    (void)reason;
    irq_lock();
    sim_board_exit(SIM_EXIT_FATAL);
}

void z_fatal_init() {
    sim_irq_connect(SIM_IRQ_FAULT, fault_isr, nullptr);
}
