// The scheduler's processor on the Cortex-M7: threads run in thread mode on
// the process stack; PendSV, the lowest-priority exception, switches them;
// the SysTick is the kernel's tick; PRIMASK is the interrupt mask.
//
// A switch saves the callee-saved core registers (and s16-s31 when the
// thread has used the FPU: the lazily stacked frame's bit in EXC_RETURN) on
// the thread's own stack, below the frame the exception entry pushed, and
// keeps the stack pointer in the thread record. PendSV always runs the
// thread the scheduler made current, so several switch requests before it
// runs end on the last choice.
#include "ports/zephyr/platform/kernel/arch.h"

#include <cerrno>
#include <cstdlib>

#include "ports/zephyr/platform/kernel/kernel_internal.h"
#include "ports/zephyr/platform/qemu/cortex_m.h"

namespace {

// Ticks of the kernel clock (10 000 a second) from the 25 MHz core clock.
constexpr uint32_t CPU_HZ = 25000000;
constexpr uint32_t CYCLES_PER_TICK = CPU_HZ / CONFIG_SYS_CLOCK_TICKS_PER_SEC;
constexpr uint32_t NS_PER_CYCLE = 1000000000u / CPU_HZ;

// The main thread's stack, untouched by start-up zeroing.
__attribute__((section(".noinit.stacks"), aligned(8))) uint8_t g_main_stack[CONFIG_MAIN_STACK_SIZE];
bool g_main_stack_used;

void (*g_sysclock_isr)();
void (*g_isr_exit_hook)();
volatile uint64_t g_ticks;
uint64_t g_deadline_ns = UINT64_MAX;

// The thread whose registers the processor holds (PendSV's "from").
k_thread *g_running;
// Where the start-up context's registers go when the first thread starts.
k_thread g_boot_thread;
uint32_t g_boot_save[32];

}  // namespace

extern "C" {
extern uint32_t __msp_top[];
uint32_t z_arm_stack_guard(const k_thread *t);

// PendSV's middle: keeps the outgoing stack pointer, returns the incoming
// one. Runs with interrupts masked.
uint32_t *z_arm_pendsv_swap(uint32_t *sp) {
    g_running->ctx = sp;
    k_thread *t = z_current();
    g_running = t;
    CM_MPU_RBAR = z_arm_stack_guard(t) | CM_MPU_RBAR_VALID | 0u;
    CM_MPU_RASR = (1u << 28) | (4u << 1) | 1u;  // no execute, 32 bytes, no access, on
    return (uint32_t *)t->ctx;
}

uint32_t z_arm_stack_guard(const k_thread *t) {
    return ((uint32_t)t->stack_info.start + 31u) & ~31u;
}

bool z_arm_in_stack_guard(uint32_t addr) {
    if (g_running == nullptr || g_running == &g_boot_thread) {
        return false;
    }
    uint32_t guard = z_arm_stack_guard(g_running);
    return addr >= guard && addr < guard + 32;
}

const char *z_arm_running_thread_name() {
    return g_running != nullptr ? g_running->name : "-";
}

// Saves r4-r11 and EXC_RETURN (and s16-s31 for a thread with an FPU frame)
// on the process stack, swaps, restores the other thread's the same way.
__attribute__((naked)) void z_arm_pendsv() {
    __asm volatile(
        "cpsid i\n"
        "mrs r0, psp\n"
        "tst lr, #0x10\n"
        "it eq\n"
        "vstmdbeq r0!, {s16-s31}\n"
        "stmdb r0!, {r4-r11, lr}\n"
        "bl z_arm_pendsv_swap\n"
        "ldmia r0!, {r4-r11, lr}\n"
        "tst lr, #0x10\n"
        "it eq\n"
        "vldmiaeq r0!, {s16-s31}\n"
        "msr psp, r0\n"
        "cpsie i\n"
        "bx lr\n");
}

// The kernel tick: counts, runs the kernel's timeouts when the earliest is
// due, and lets a thread they readied preempt on the way out.
void z_arm_systick() {
    uint64_t t = g_ticks + 1;
    g_ticks = t;
    if (t * Z_NS_PER_TICK >= g_deadline_ns) {
        g_sysclock_isr();
    }
    z_arm_isr_exit();
}

void z_arm_isr_exit() {
    if (g_isr_exit_hook != nullptr) {
        g_isr_exit_hook();
    }
}
}

void z_arch_init(void (*sysclock_isr)(), void (*isr_exit_hook)()) {
    g_sysclock_isr = sysclock_isr;
    g_isr_exit_hook = isr_exit_hook;
    // PendSV below everything; the tick and the devices share one level, so
    // handlers never nest.
    CM_SHPR3 = (0xffu << 16) | ((uint32_t)CM_IRQ_PRIO << 24);
    CM_SYST_RVR = CYCLES_PER_TICK - 1;
    CM_SYST_CVR = 0;
    CM_SYST_CSR = CM_SYST_CSR_CLKSOURCE | CM_SYST_CSR_TICKINT | CM_SYST_CSR_ENABLE;
    // Region 0 becomes the running thread's stack guard at the first switch;
    // everything else keeps the default memory map.
    CM_MPU_RNR = 0;
    CM_MPU_RASR = 0;
    CM_MPU_CTRL = CM_MPU_CTRL_ENABLE | CM_MPU_CTRL_PRIVDEFENA;
    __asm volatile("dsb\n isb\n" ::: "memory");
}

// The first switch to t pops this frame: the exception frame that starts
// entry(t) in thread mode with the FPU unused, below it r4-r11 and the
// EXC_RETURN value PendSV returns through.
void z_arch_thread_init(k_thread *t, k_thread_stack_t *stack, size_t size, void (*entry)(void *)) {
    uint8_t *base = (uint8_t *)stack;
    if (base == nullptr && !g_main_stack_used && size <= sizeof g_main_stack) {
        g_main_stack_used = true;
        base = g_main_stack;
        size = sizeof g_main_stack;
    } else if (base == nullptr) {
        size = (size + 7) & ~(size_t)7;
        base = (uint8_t *)malloc(size);  // 8-byte aligned
        if (base == nullptr) {
            printk("FATAL: no memory for a thread stack of %u bytes\n", (unsigned)size);
            abort();
        }
    }
    uintptr_t top = ((uintptr_t)base + size) & ~(uintptr_t)7;
    uint32_t *frame = (uint32_t *)top - 8;
    frame[0] = (uint32_t)t;                                      // r0: the argument
    frame[1] = frame[2] = frame[3] = frame[4] = 0;               // r1-r3, r12
    frame[5] = 0xfffffffeu;                                      // lr: returning faults
    frame[6] = (uint32_t)(uintptr_t)entry & ~1u;                 // pc
    frame[7] = 0x01000000u;                                      // xPSR: Thumb
    uint32_t *sw = frame - 9;
    for (int i = 0; i < 8; i++) {
        sw[i] = 0;                                               // r4-r11
    }
    sw[8] = 0xfffffffdu;                                         // thread mode, process stack, no FPU frame
    t->ctx = sw;
    t->stack_info.start = (uintptr_t)base;
    t->stack_info.size = top - (uintptr_t)base;
    t->stack_info.delta = 0;
}

void z_arch_switch(k_thread *from, k_thread *to) {
    (void)from;
    (void)to;
    CM_ICSR = CM_ICSR_PENDSVSET;
    if (!z_arch_in_isr()) {
        // PendSV is taken between these two instructions.
        __asm volatile("cpsie i\n isb\n cpsid i\n" ::: "memory");
    }
}

void z_arch_exit(k_thread *from, k_thread *to) {
    z_arch_switch(from, to);
    for (;;) {
        __asm volatile("wfi");
    }
}

// Hands the processor to the first thread through PendSV, from a throwaway
// record for the start-up context; the handler stack starts afresh.
void z_arch_run(k_thread *first) {
    (void)first;
    g_running = &g_boot_thread;
    CM_ICSR = CM_ICSR_PENDSVSET;
    __asm volatile(
        "msr psp, %0\n"
        "msr msp, %1\n"
        "dsb\n"
        "cpsie i\n"
        "isb\n"
        "1: b 1b\n"
        :
        : "r"(g_boot_save + 32), "r"(__msp_top)
        : "memory");
    __builtin_unreachable();
}

unsigned z_arch_irq_lock() {
    unsigned key;
    __asm volatile("mrs %0, primask\n cpsid i\n" : "=r"(key) : : "memory");
    return key;
}

void z_arch_irq_unlock(unsigned key) {
    if (key == 0) {
        __asm volatile("cpsie i\n isb\n" ::: "memory");
    }
}

bool z_arch_in_isr() {
    uint32_t ipsr;
    __asm volatile("mrs %0, ipsr" : "=r"(ipsr));
    return ipsr != 0;
}

// The tick keeps coming, so there is always something to wait for.
void z_arch_wait_for_interrupt() {
    __asm volatile("dsb\n wfi\n" ::: "memory");
}

// Ticks plus the cycles the SysTick has counted down since the last one; a
// wrap whose interrupt is still pending counts as the next tick.
uint64_t z_arch_clock_ns() {
    unsigned key = z_arch_irq_lock();
    uint64_t ticks = g_ticks;
    uint32_t cvr = CM_SYST_CVR;
    if (CM_ICSR & CM_ICSR_PENDSTSET) {
        cvr = CM_SYST_CVR;
        ticks++;
    }
    z_arch_irq_unlock(key);
    uint32_t elapsed = CYCLES_PER_TICK - 1 - (cvr < CYCLES_PER_TICK ? cvr : CYCLES_PER_TICK - 1);
    return ticks * Z_NS_PER_TICK + (uint64_t)elapsed * NS_PER_CYCLE;
}

void z_arch_timer_set(uint64_t deadline_ns) {
    g_deadline_ns = deadline_ns;
}

void z_arch_point(unsigned cost) {
    (void)cost;
}

void z_arch_busy_wait_ns(uint64_t ns) {
    uint64_t end = z_arch_clock_ns() + ns;
    while (z_arch_clock_ns() < end) {
    }
}

void z_arch_halt(int code) {
    printk("halted: %d\n", code);
    z_arch_irq_lock();
    for (;;) {
        __asm volatile("wfi");
    }
}

// Thread stacks handed out at run time come from the C library's arena.
k_thread_stack_t *k_thread_stack_alloc(size_t size, int flags) {
    (void)flags;
    return (k_thread_stack_t *)malloc((size + 7) & ~(size_t)7);  // 8-byte aligned
}

int k_thread_stack_free(k_thread_stack_t *stack) {
    if (stack == nullptr) {
        return -EINVAL;
    }
    free(stack);
    return 0;
}
