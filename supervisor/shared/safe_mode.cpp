// Safe mode: the reason for the whole uptime, the requests that cross one
// warm reset in the saved word, the start-up window in which the BOOT button
// (or a reset) asks for safe mode, and the explanations.
#include "supervisor/shared/safe_mode.h"

#include <cmath>
#include <zephyr/fatal.h>
#include <zephyr/kernel.h>

#include "py/runtime.h"
#include "py/vxhal.h"
#include "py/vxprint.h"
#include "shared-bindings/microcontroller/Processor.h"
#include "supervisor/port.h"
#include "supervisor/shared/serial.h"
#include "supervisor/shared/settings.h"
#include "supervisor/shared/status_leds.h"
#include "supervisor/shared/tick.h"
#include "supervisor/status_io.h"

#define SAFE_MODE_DATA_GUARD 0xad0000afu
#define SAFE_MODE_DATA_GUARD_MASK 0xff0000ffu

#define SAFE_MODE_WINDOW_COLOR 0x303000u

namespace {

safe_mode_t _safe_mode;

// A request: the guard bytes around a non-zero reason.
bool is_request(uint32_t word) {
    return (word & SAFE_MODE_DATA_GUARD_MASK) == SAFE_MODE_DATA_GUARD && (word & 0xff00u) != 0;
}

// The window's length from the setting (seconds), in milliseconds. A value
// that is missing, unreadable, negative or not a number gives one second;
// one too large for the millisecond count is cut to its largest value.
uint64_t window_ms() {
    vx_float_t seconds = 1.0f;
    settings_get_float("VELORDISK_SAFE_MODE_DELAY", &seconds);
    if (std::isnan(seconds) || seconds < 0) {
        return 1000;
    }
    vx_float_t ms = seconds * 1000.0f;
    if (ms >= 4294967295.0f) {
        return 0xffffffffu;
    }
    return (uint64_t)ms;
}

}  // namespace

safe_mode_t get_safe_mode() {
    return _safe_mode;
}

void set_safe_mode(safe_mode_t reason) {
    _safe_mode = reason;
}

void safe_mode_on_next_reset(safe_mode_t reason) {
    port_set_saved_word(((uint32_t)reason << 8) | SAFE_MODE_DATA_GUARD);
}

// The start-up check: a request left by the last start is taken (and
// consumed); otherwise, unless the reset came from a failing supply, the
// watchdog or a debugger, the LED blinks yellow for the window, during which
// the BOOT button (or a reset, through the request stored meanwhile) asks
// for safe mode.
safe_mode_t wait_for_safe_mode_reset() {
    uint32_t reset_state = port_get_saved_word();
    if (is_request(reset_state)) {
        port_set_saved_word(reset_state & ~0xff00u);
        _safe_mode = (safe_mode_t)((reset_state >> 8) & 0xff);
        return _safe_mode;
    }
    _safe_mode = SAFE_MODE_NONE;
    mcu_reset_reason_t reason = common_hal_mcu_processor_get_reset_reason();
    if (reason == MCU_RESET_REASON_BROWNOUT || reason == MCU_RESET_REASON_WATCHDOG ||
        reason == MCU_RESET_REASON_RESCUE_DEBUG) {
        return SAFE_MODE_NONE;
    }
    // A board a debug probe runs one program on has nobody at its buttons.
    if (port_run_requested()) {
        return SAFE_MODE_NONE;
    }
    safe_mode_on_next_reset(SAFE_MODE_USER);
    status_led_init();
    uint64_t length = window_ms();
    uint64_t start = supervisor_ticks_ms64();
    uint64_t diff = 0;
    bool pressed = false;
    while (diff < length) {
        if (pressed) {
            new_status_color(SAFE_MODE_WINDOW_COLOR);
        } else {
            new_status_color(diff % 250 < 125 ? SAFE_MODE_WINDOW_COLOR : 0);
            if (port_boot_button_pressed()) {
                // Solid yellow for one more second, then safe mode.
                pressed = true;
                start = supervisor_ticks_ms64();
                length = 1000;
                new_status_color(SAFE_MODE_WINDOW_COLOR);
            }
        }
        diff = supervisor_ticks_ms64() - start;
        if (pressed && diff < length) {
            // Nothing to watch any more: sleep out the rest.
            vx_hal_delay_ms((vx_uint_t)(length - diff));
            diff = supervisor_ticks_ms64() - start;
        }
    }
    new_status_color(0);
    status_led_deinit();
    // The request stored for the window goes: safe mode entered with the
    // button lasts until the next reset, as its message says.
    port_set_saved_word(reset_state);
    return pressed ? SAFE_MODE_USER : SAFE_MODE_NONE;
}

// Resets so that the next start enters safe mode, unless the board is in
// safe mode for a serious reason already: then it halts, to not reset in a
// loop.
void reset_into_safe_mode(safe_mode_t reason) {
    if (_safe_mode > SAFE_MODE_BROWNOUT && reason > SAFE_MODE_BROWNOUT) {
        printk("Already in safe mode\n");
        printk("Reason: %d\n", (int)reason);
        printk("Current safe mode: %d\n", (int)_safe_mode);
        if (k_is_in_isr()) {
            // No idling in a fault handler: the processor stops here.
            k_fatal_halt(0);
        }
        for (;;) {
            port_idle_until_interrupt();
        }
    }
    safe_mode_on_next_reset(reason);
    reset_cpu();
}

static void print_crash_message(safe_mode_t reason);

void print_safe_mode_message(safe_mode_t reason) {
    if (reason == SAFE_MODE_NONE) {
        return;
    }
    serial_write_compressed(VX_ERROR_TEXT("\r\nYou are in safe mode because:\r\n"));
    const compressed_string *message = nullptr;
    switch (reason) {
        case SAFE_MODE_BROWNOUT:
            message = VX_ERROR_TEXT("Power dipped. Make sure you are providing enough power.");
            break;
        case SAFE_MODE_NO_VELORDISK:
            message = VX_ERROR_TEXT("VELORDISK drive could not be found or created.");
            break;
        case SAFE_MODE_PROGRAMMATIC:
            message = VX_ERROR_TEXT("The `microcontroller` module was used to boot into safe mode.");
            break;
        case SAFE_MODE_STACK_OVERFLOW:
            message = VX_ERROR_TEXT("Stack overflow. Increase stack size.");
            break;
        case SAFE_MODE_USB_BOOT_DEVICE_NOT_INTERFACE_ZERO:
            message = VX_ERROR_TEXT("Boot device must be first (interface #0).");
            break;
        case SAFE_MODE_USB_TOO_MANY_ENDPOINTS:
            message = VX_ERROR_TEXT("USB devices need more endpoints than are available.");
            break;
        case SAFE_MODE_USB_TOO_MANY_INTERFACE_NAMES:
            message = VX_ERROR_TEXT("USB devices specify too many interface names.");
            break;
        case SAFE_MODE_USER:
            message = VX_ERROR_TEXT("You pressed the BOOT button at start up");
            break;
        case SAFE_MODE_WATCHDOG:
            message = VX_ERROR_TEXT("Internal watchdog timer expired.");
            break;
        default:
            break;
    }
    if (message != nullptr) {
        serial_write_compressed(message);
    } else {
        print_crash_message(reason);
    }
    serial_write_compressed(VX_ERROR_TEXT("\r\nPress reset to exit safe mode.\r\n"));
}

// Any reason outside the first table is a crash: what crashed, and where to
// report it.
static void print_crash_message(safe_mode_t reason) {
    serial_write_compressed(VX_ERROR_TEXT("Velorin core code crashed hard. Whoops!\r\n"));
    const compressed_string *message;
    switch (reason) {
        case SAFE_MODE_FLASH_WRITE_FAIL:
            message = VX_ERROR_TEXT("Failed to write internal flash.");
            break;
        case SAFE_MODE_GC_ALLOC_OUTSIDE_VM:
            message = VX_ERROR_TEXT("Heap allocation when VM not running.");
            break;
        case SAFE_MODE_HARD_FAULT:
            message = VX_ERROR_TEXT("Hard fault: memory access or instruction error.");
            break;
        case SAFE_MODE_INTERRUPT_ERROR:
            message = VX_ERROR_TEXT("Interrupt error.");
            break;
        case SAFE_MODE_NLR_JUMP_FAIL:
            message = VX_ERROR_TEXT("NLR jump failed. Likely memory corruption.");
            break;
        case SAFE_MODE_NO_HEAP:
            message = VX_ERROR_TEXT("Unable to allocate to the heap.");
            break;
        case SAFE_MODE_SDK_FATAL_ERROR:
            message = VX_ERROR_TEXT("Third-party firmware fatal error.");
            break;
        default:
            message = VX_ERROR_TEXT("Unknown reason.");
            break;
    }
    serial_write_compressed(message);
    serial_write_compressed(VX_ERROR_TEXT(
        "\r\nPlease file an issue with your program at https://halvane.org/velorin/issues."));
}
