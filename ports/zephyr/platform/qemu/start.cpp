// Start-up on the Cortex-M7: the vector table, the reset handler (FPU on,
// data copied from flash, bss zeroed, constructors run, the kernel started)
// and the fault handlers, which report on the kernel console and hand the
// fault to the fatal-error handler (fatal.cpp).
#include <cstring>

#include <zephyr/fatal.h>
#include <zephyr/sys/printk.h>

#include "ports/zephyr/platform/boot.h"
#include "ports/zephyr/platform/qemu/cortex_m.h"

extern "C" {
extern uint32_t __msp_top[];
extern uint32_t __data_start[], __data_end[], __data_load[];
extern uint32_t __bss_start[], __bss_end[];
extern void (*__init_array_start[])();
extern void (*__init_array_end[])();

void z_reset_handler();
void z_arm_pendsv();
void z_arm_systick();
void z_arm_fault();
void z_arm_uart0_isr();
void z_arm_uart1_isr();
void z_arm_unexpected_irq();
[[noreturn]] void z_arm_fatal(unsigned int reason, const struct arch_esf *esf);
}

int z_app_main();
void z_reset_cause_init();

typedef void (*vector_t)();

extern "C" [[noreturn]] void z_arm_start() {
    CM_FPCCR |= CM_FPCCR_ASPEN | CM_FPCCR_LSPEN;
    memcpy(__data_start, __data_load, (size_t)((char *)__data_end - (char *)__data_start));
    memset(__bss_start, 0, (size_t)((char *)__bss_end - (char *)__bss_start));
    // Divide by zero traps; unaligned word access is allowed as on the board.
    CM_CCR |= 1u << 4;
    // Usage, bus and memory-management faults get their own handlers.
    CM_SHCSR |= (1u << 16) | (1u << 17) | (1u << 18);
    z_reset_cause_init();
    for (void (**f)() = __init_array_start; f < __init_array_end; f++) {
        (*f)();
    }
    z_kernel_boot(z_app_main, false);
}

extern "C" {

// The FPU is switched on before any code that may use it.
__attribute__((naked)) void z_reset_handler() {
    __asm volatile(
        "ldr r0, =0xE000ED88\n"
        "ldr r1, [r0]\n"
        "orr r1, r1, #(0xF << 20)\n"
        "str r1, [r0]\n"
        "dsb\n"
        "isb\n"
        "b z_arm_start\n");
}

// Which stack the faulting context used decides where its frame is.
__attribute__((naked)) void z_arm_fault() {
    __asm volatile(
        "tst lr, #4\n"
        "ite eq\n"
        "mrseq r0, msp\n"
        "mrsne r0, psp\n"
        "mov r1, lr\n"
        "b z_arm_fault_report\n");
}

const char *z_arm_running_thread_name();
bool z_arm_in_stack_guard(uint32_t addr);

[[noreturn]] void z_arm_fault_report(const uint32_t *frame, uint32_t exc_return) {
    uint32_t ipsr;
    __asm volatile("mrs %0, ipsr" : "=r"(ipsr));
    uint32_t cfsr = CM_CFSR;
    // A frame that could not be pushed onto a thread's stack, or an access to
    // the running thread's stack guard: the thread ran out of stack (and its
    // frame is not there to be read).
    if ((exc_return & 4) && ((cfsr & CM_CFSR_MSTKERR) || ((cfsr & CM_CFSR_MMARVALID) && z_arm_in_stack_guard(CM_MMFAR)))) {
        printk("stack overflow in thread %s\n", z_arm_running_thread_name());
        z_arm_fatal(K_ERR_STACK_CHK_FAIL, nullptr);
    }
    printk("processor fault %u: pc %08x lr %08x cfsr %08x hfsr %08x mmfar %08x bfar %08x exc_return %08x\n",
           (unsigned)(ipsr & 0x1ff), (unsigned)frame[6], (unsigned)frame[5], (unsigned)CM_CFSR,
           (unsigned)CM_HFSR, (unsigned)CM_MMFAR, (unsigned)CM_BFAR, (unsigned)exc_return);
    z_arm_fatal(K_ERR_CPU_EXCEPTION, (const struct arch_esf *)frame);
}

void z_arm_unexpected_irq() {
    uint32_t ipsr;
    __asm volatile("mrs %0, ipsr" : "=r"(ipsr));
    printk("unexpected interrupt %u\n", (unsigned)(ipsr & 0x1ff));
    z_arm_fatal(K_ERR_SPURIOUS_IRQ, nullptr);
}

}  // extern "C"

// The machine's interrupt lines: the UARTs' receive and transmit lines share
// each UART's handler.
__attribute__((section(".vectors"), used)) const vector_t z_vectors[16 + MPS2_IRQ_COUNT] = {
    (vector_t)__msp_top,
    z_reset_handler,
    z_arm_fault,  // NMI
    z_arm_fault,  // HardFault
    z_arm_fault,  // MemManage
    z_arm_fault,  // BusFault
    z_arm_fault,  // UsageFault
    nullptr, nullptr, nullptr, nullptr,
    z_arm_unexpected_irq,  // SVCall
    z_arm_unexpected_irq,  // DebugMonitor
    nullptr,
    z_arm_pendsv,
    z_arm_systick,
    z_arm_uart0_isr, z_arm_uart0_isr,  // 0, 1: UART0 receive, transmit
    z_arm_uart1_isr, z_arm_uart1_isr,  // 2, 3: UART1
    z_arm_unexpected_irq, z_arm_unexpected_irq, z_arm_unexpected_irq, z_arm_unexpected_irq,
    z_arm_unexpected_irq, z_arm_unexpected_irq, z_arm_unexpected_irq, z_arm_unexpected_irq,
    z_arm_unexpected_irq, z_arm_unexpected_irq, z_arm_unexpected_irq, z_arm_unexpected_irq,
    z_arm_unexpected_irq, z_arm_unexpected_irq, z_arm_unexpected_irq, z_arm_unexpected_irq,
    z_arm_unexpected_irq, z_arm_unexpected_irq, z_arm_unexpected_irq, z_arm_unexpected_irq,
    z_arm_unexpected_irq, z_arm_unexpected_irq, z_arm_unexpected_irq, z_arm_unexpected_irq,
    z_arm_unexpected_irq, z_arm_unexpected_irq, z_arm_unexpected_irq, z_arm_unexpected_irq,
    z_arm_unexpected_irq, z_arm_unexpected_irq, z_arm_unexpected_irq, z_arm_unexpected_irq,
    z_arm_unexpected_irq, z_arm_unexpected_irq, z_arm_unexpected_irq, z_arm_unexpected_irq,
    z_arm_unexpected_irq, z_arm_unexpected_irq, z_arm_unexpected_irq, z_arm_unexpected_irq,
    z_arm_unexpected_irq, z_arm_unexpected_irq, z_arm_unexpected_irq, z_arm_unexpected_irq,
};
