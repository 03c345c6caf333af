// The port runtime: start-up, the saved word, stack bounds, ticks, sleeping
// and waking the main thread.
#include "supervisor/port.h"

#include <zephyr/kernel.h>
#include <zephyr/linker/section_tags.h>
#include <zephyr/sys/reboot.h>

#include "board_cpu.h"
#include "py/gc.h"
#include "py/vxhal.h"
#include "debug_probe.h"
#include "shared-bindings/microcontroller/Processor.h"
#include "supervisor/port_heap.h"
#include "ports/zephyr/supervisor/port_heap_state.h"
#include "ports/zephyr/supervisor/port_hooks.h"
#include "shared-bindings/board/__init__.h"

namespace {

k_timer tick_timer;
k_event main_needed;
// No wait at power-on; no time limit after every idle wait.
k_timeout_t next_timeout = K_NO_WAIT;
k_timepoint_t next_timepoint = {0};

// Survives a warm reset: start-up code never touches the no-init section.
__noinit uint32_t saved_word;

void _tick_function(k_timer *timer) {
    (void)timer;
    supervisor_tick();
}

}  // namespace

safe_mode_t port_init() {
    // Lowest preemptible priority: every driver and USB thread preempts the
    // interpreter.
    k_thread_priority_set(k_current_get(), CONFIG_NUM_PREEMPT_PRIORITIES - 1);
    k_timer_init(&tick_timer, _tick_function, nullptr);
    k_event_init(&main_needed);
    board_module_select_variant();
    // A failing supply or the watchdog reset the board: say so in safe mode
    // rather than run the same program into the same reset.
    switch (common_hal_mcu_processor_get_reset_reason()) {
        case MCU_RESET_REASON_BROWNOUT:
            return SAFE_MODE_BROWNOUT;
        case MCU_RESET_REASON_WATCHDOG:
            return SAFE_MODE_WATCHDOG;
        default:
            return SAFE_MODE_NONE;
    }
}

void reset_port() {
    i2sout_reset();
}

void reset_port_early() {
}

void reset_cpu() {
    sys_reboot(SYS_REBOOT_WARM);
}

void port_boot_info() {
}

void port_background_tick() {
}

void port_set_saved_word(uint32_t value) {
    saved_word = value;
}

uint32_t port_get_saved_word() {
    return saved_word;
}

uint32_t *port_stack_get_limit() {
    return (uint32_t *)k_current_get()->stack_info.start;
}

uint32_t *port_stack_get_top() {
    const k_thread *t = k_current_get();
    return (uint32_t *)(t->stack_info.start + t->stack_info.size - t->stack_info.delta);
}

// Kernel uptime (10 000 per second) as 1/1024 s ticks and 1/32768 s sub-ticks.
uint64_t port_get_raw_ticks(uint8_t *subticks) {
    int64_t uptime = k_uptime_ticks();
    int64_t sub = (uptime << 15) / CONFIG_SYS_CLOCK_TICKS_PER_SEC;
    if (subticks != nullptr) {
        *subticks = (uint8_t)(sub & 0x1f);
    }
    return (uint64_t)(sub / 32);
}

void port_enable_tick() {
    k_timer_start(&tick_timer, K_TICKS(10), K_TICKS(10));
}

void port_disable_tick() {
    k_timer_stop(&tick_timer);
}

// Asks to be woken `ticks` supervisor ticks from now; of several requests
// before one idle wait, the earliest stands.
void port_interrupt_after_ticks(uint32_t ticks) {
    uint32_t os_ticks = (ticks * (uint32_t)CONFIG_SYS_CLOCK_TICKS_PER_SEC) >> 10;
    k_timeout_t timeout = K_TIMEOUT_ABS_TICKS(k_uptime_ticks() + os_ticks);
    k_timepoint_t point = sys_timepoint_calc(timeout);
    if (point.tick < next_timepoint.tick) {
        next_timepoint = point;
        next_timeout = timeout;
    }
}

// Sleeps until woken or until the requested time. The wait keeps wake-ups
// posted before it (waiting with reset would drop one posted between the
// caller's last check and the wait, and could sleep for ever); the bits are
// cleared after waking, and callers re-check their condition.
void port_idle_until_interrupt() {
    k_event_wait(&main_needed, 0xffffffffu, false, next_timeout);
    k_event_clear(&main_needed, 0xffffffffu);
    // Whatever it waited for, a wait for console input is over.
    debug_probe_console_wait_over();
    next_timeout = K_FOREVER;
    next_timepoint = sys_timepoint_calc(K_FOREVER);
}

void port_wake_main_task() {
    k_event_set(&main_needed, 1);
}

bool port_run_requested() {
    return debug_probe_run_requested();
}

char *port_run_program(long *len) {
    if (!debug_probe_run_requested()) {
        return nullptr;
    }
    long size = debug_probe_program_size();
    char *buf = size < 0 ? nullptr : static_cast<char *>(port_malloc((size_t)size + 1, false));
    if (buf == nullptr) {
        *len = -1;
        return static_cast<char *>(port_malloc(1, false));
    }
    *len = debug_probe_program_read(buf, (size_t)size);
    if (*len < 0) {
        *len = -1;
    }
    return buf;
}

uint32_t port_run_alloc_fault(bool *port_heap) {
    return debug_probe_run_requested() ? debug_probe_alloc_fault(port_heap) : 0;
}

const char *port_run_program_name() {
    return debug_probe_program_name();
}

void port_run_finished(int return_code) {
    if (debug_probe_run_requested()) {
        debug_probe_exit(return_code, port_heap_state()->tlsf_heap_peak, gc_heap_peak_bytes(), gc_live_peak_bytes());
    }
}

// The interpreter's preemption points, batched: every PREEMPT_BATCH points
// the core gets one point of that cost, where interrupts are delivered and
// higher-priority threads run.
#define PREEMPT_BATCH (256)

volatile int32_t vx_hal_preempt_budget = PREEMPT_BATCH;

void vx_hal_preempt_slow() {
    vx_hal_preempt_budget = PREEMPT_BATCH;
    board_cpu_point(PREEMPT_BATCH);
}
