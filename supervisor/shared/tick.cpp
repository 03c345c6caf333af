// Millisecond clock, interruptible delays and the 1 ms supervisor tick.
#include "supervisor/shared/tick.h"

#include "py/vxhal.h"
#include "py/vxstate.h"
#include "shared-bindings/microcontroller/__init__.h"
#include "shared-module/displayio/__init__.h"
#include "supervisor/port.h"
#include "supervisor/shared/background_callback.h"
#include "supervisor/shared/seams.h"

namespace {
int tick_enable_count;
background_callback_t tick_callback;
volatile uint64_t last_finished_tick;

uint64_t get_raw_subticks() {
    uint8_t subticks;
    uint64_t ticks = port_get_raw_ticks(&subticks);
    return ticks * 32 + subticks;
}

bool interrupted() {
    return VX_STATE_THREAD(vx_pending_exception) != VX_OBJ_NULL;
}
}  // namespace

uint64_t supervisor_ticks_ms64() {
    return port_get_raw_ticks(nullptr) * 1000 / 1024;
}

uint32_t supervisor_ticks_ms32() {
    return (uint32_t)supervisor_ticks_ms64();
}

vx_uint_t vx_hal_ticks_ms() {
    return supervisor_ticks_ms32();
}

// Sleeps in the port's idle state until the end or a pending exception;
// background callbacks run meanwhile. The caller raises the exception.
void vx_hal_delay_ms(vx_uint_t ms) {
    uint64_t end = get_raw_subticks() + (uint64_t)ms * 32768 / 1000;
    int64_t remaining = (int64_t)(end - get_raw_subticks());
    while (remaining > 0 && !interrupted()) {
        background_callback_run_all();
        if (interrupted()) {
            return;
        }
        remaining = (int64_t)(end - get_raw_subticks());
        if (remaining >= 32) {
            port_interrupt_after_ticks((uint32_t)(remaining / 32));
            port_idle_until_interrupt();
        }
        remaining = (int64_t)(end - get_raw_subticks());
    }
}

void supervisor_enable_tick() {
    common_hal_mcu_disable_interrupts();
    if (tick_enable_count == 0) {
        port_enable_tick();
    }
    tick_enable_count++;
    common_hal_mcu_enable_interrupts();
}

void supervisor_disable_tick() {
    common_hal_mcu_disable_interrupts();
    if (tick_enable_count > 0) {
        tick_enable_count--;
        if (tick_enable_count == 0) {
            port_disable_tick();
        }
    }
    common_hal_mcu_enable_interrupts();
}

// The 1 ms timer's interrupt: counts down the flush timer and queues the
// periodic work for the main thread.
void supervisor_tick() {
    filesystem_tick();
    background_callback_add(&tick_callback, supervisor_background_tick, nullptr);
}

void supervisor_background_tick(void *unused) {
    (void)unused;
    port_start_background_tick();
    displayio_background();
    filesystem_background();
    port_background_tick();
    last_finished_tick = port_get_raw_ticks(nullptr);
    port_finish_background_tick();
}
