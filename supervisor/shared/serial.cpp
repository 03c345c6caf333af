// The console. Output fans out to the display terminal (once there is one)
// and the port's serial console; input comes from the serial console.
#include "supervisor/shared/serial.h"

#include <cstring>

#include "py/runtime.h"
#include "py/vxhal.h"
#include "py/vxprint.h"
#include "supervisor/port.h"
#include "supervisor/serial.h"
#include "supervisor/shared/background_callback.h"
#include "supervisor/shared/display.h"
#include "supervisor/shared/status_leds.h"

namespace {
bool _serial_console_early_inited;
bool _serial_console_write_disabled;
bool _serial_display_write_disabled;
}  // namespace

volatile int vx_interrupt_char = -1;

__attribute__((weak)) size_t supervisor_terminal_write(const char *text, size_t length) {
    (void)text;
    (void)length;
    return 0;
}

__attribute__((weak)) void supervisor_terminal_clear_status() {
}

void vx_hal_set_interrupt_char(int c) {
    vx_interrupt_char = c;
}

bool vx_hal_is_interrupted() {
    return vx_has_pending();
}

void serial_early_init() {
    if (_serial_console_early_inited) {
        return;
    }
    _serial_console_early_inited = true;
    port_serial_early_init();
}

void serial_init() {
    port_serial_init();
}

bool serial_connected() {
    return supervisor_terminal_started() || port_serial_connected();
}

size_t serial_bytes_available() {
    return port_serial_bytes_available();
}

int serial_read() {
    if (port_serial_bytes_available() == 0) {
        return 0xff;
    }
    return (uint8_t)port_serial_read();
}

// Both sinks get the bytes. The count is the display terminal's only when
// it alone took them: the serial console takes every byte (the port drops
// them while there is no console), and a board with no terminal must not
// look as if it wrote less than asked (a caller that retries the rest would
// repeat it).
size_t serial_write_substring(const char *text, size_t length) {
    if (length == 0) {
        return 0;
    }
    size_t taken = length;
    if (!_serial_display_write_disabled && supervisor_terminal_started()) {
        taken = supervisor_terminal_write(text, length);
    }
    if (!_serial_console_write_disabled) {
        port_serial_write_substring(text, (uint32_t)length);
        taken = length;
    }
    return taken;
}

void serial_write(const char *text) {
    serial_write_substring(text, strlen(text));
}

void serial_write_compressed(const compressed_string *message) {
    vx_printf(&vx_sys_stdout_print, "%S", message);
}

bool serial_console_write_disable(bool disabled) {
    bool was = _serial_console_write_disabled;
    _serial_console_write_disabled = disabled;
    return was;
}

bool serial_display_write_disable(bool disabled) {
    bool was = _serial_display_write_disabled;
    _serial_display_write_disabled = disabled;
    return was;
}

void serial_waiting_for_input(bool key) {
    port_serial_waiting_for_input(key);
}

// Appends console output to the boot capture; past the cap, only what fits
// under it, then the truncation notice and a line feed (ending exactly at
// the cap), and the capture ends.
static void capture_boot_output(const char *str, size_t len) {
    static const char notice[] = "[truncated due to length]";
    const size_t limit = 512 - (sizeof notice - 1 + 1);
    if (boot_output->len + len > limit) {
        size_t room = boot_output->len < limit ? limit - boot_output->len : 0;
        vstr_add_strn(boot_output, str, room);
        vstr_add_strn(boot_output, notice, sizeof notice - 1);
        vstr_add_byte(boot_output, '\n');
        boot_output = nullptr;
        return;
    }
    vstr_add_strn(boot_output, str, len);
}

void vx_hal_stdout_tx_strn(const char *str, size_t len) {
    toggle_tx_led();
    if (boot_output != nullptr) {
        capture_boot_output(str, len);
    }
    serial_write_substring(str, len);
}

// Every "\n" not already preceded by "\r" (within the call) goes out as
// "\r\n"; the runs between go out in one piece each.
void vx_hal_stdout_tx_strn_cooked(const char *str, size_t len) {
    size_t start = 0;
    for (size_t i = 0; i < len; i++) {
        if (str[i] == '\n' && (i == 0 || str[i - 1] != '\r')) {
            if (i > start) {
                vx_hal_stdout_tx_strn(str + start, i - start);
            }
            vx_hal_stdout_tx_strn("\r\n", 2);
            start = i + 1;
        }
    }
    if (len > start) {
        vx_hal_stdout_tx_strn(str + start, len - start);
    }
}

uintptr_t vx_hal_stdio_poll(uintptr_t flags) {
    return (flags & 1) && serial_bytes_available() != 0 ? 1 : 0;
}

// Waits for one byte, running background work and raising a pending
// exception (a keyboard interrupt) meanwhile.
int vx_hal_stdin_rx_chr() {
    for (;;) {
        background_callback_run_all();
        vx_handle_pending(true);
        if (serial_bytes_available() != 0) {
            toggle_rx_led();
            return serial_read();
        }
        serial_waiting_for_input(false);
        port_idle_until_interrupt();
    }
}
