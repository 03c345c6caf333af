// The places where the run loop meets subsystems that are not built yet:
// the settings file, the safe-mode window and explanations, pins and board
// set-up, the status bar and LED, auto-reload, the workflows (USB), the line
// editor and script execution. Each has a default here that behaves like a
// board without that subsystem; a real implementation, once linked in,
// replaces the default (they are weak symbols), and the declaration moves to
// the subsystem's own header.
#pragma once

#include <cstddef>
#include <cstdint>

#include "py/obj.h"
#include "supervisor/shared/safe_mode.h"

// The filesystem (its declarations live in its own header).
#include "supervisor/shared/filesystem.h"

// Settings file: until it is read, every key is missing.
enum settings_err_t {
    SETTINGS_OK = 0,
    SETTINGS_ERR_OPEN = 1,
    SETTINGS_ERR_UNICODE = 2,
    SETTINGS_ERR_LENGTH = 3,
    SETTINGS_ERR_NOT_FOUND = 4,
    SETTINGS_ERR_BAD_VALUE = 5,
};
struct vstr_t;
// The raw text of key's value (os.getenv).
settings_err_t settings_get_raw_vstr(const char *key, vstr_t *vstr);

// Safe mode: start-up window and explanations.
safe_mode_t wait_for_safe_mode_reset();
void print_safe_mode_message(safe_mode_t reason);

// Pins, board, display.
void reset_all_pins();
void reset_board();
void board_init();
void reset_displays();
void reset_board_buses();

// Console extras: status bar and status LED.
void serial_early_init();
void serial_init();
void supervisor_status_bar_init();
void supervisor_status_bar_update();
void supervisor_status_bar_request_update(bool force_dirty);
void supervisor_status_bar_suspend();
void supervisor_status_bar_resume();
void status_led_init();
void status_led_deinit();
void new_status_color(uint32_t rgb);

// Auto-reload and the USB workflow have their own headers.
#include "supervisor/shared/reload.h"
#include "supervisor/usb.h"

// Line editor and script execution.
#include "shared/runtime/pyexec.h"
void readline_init0();
