// Bus-driven displays: construction with the initialisation sequence, the
// backlight, rotation and release.
#include "shared-bindings/busdisplay/BusDisplay.h"

#include <cmath>

#include "py/runtime.h"
#include "py/vxhal.h"
#include "shared-bindings/digitalio/DigitalInOut.h"
#include "shared-bindings/displayio/Group.h"
#include "shared-module/displayio/__init__.h"
#include "shared-module/displayio/sequence.h"
#include "supervisor/port_heap.h"
#include "supervisor/shared/background_callback.h"
#include "supervisor/shared/display.h"
#include "supervisor/shared/serial.h"
#include "supervisor/shared/tick.h"

// Waits until a bus transaction can begin, keeping background work going;
// false when a keyboard interrupt (or reload) is pending instead.
static bool wait_for_transaction(displayio_display_bus_t *bus) {
    // A successful begin leaves the transaction held, so after true the caller has to end it, and
    // after false there is nothing to end.
    while (!displayio_display_bus_begin_transaction(bus)) {
        if (vx_hal_is_interrupted()) {
            return false;
        }
        background_callback_run_all();
    }
    return true;
}

// Sends a checked initialisation sequence: every entry in a transaction of
// its own, then its pause (10 ms when it names none).
void busdisplay_busdisplay_send_init_sequence(busdisplay_busdisplay_obj_t *self, const uint8_t *sequence,
                                              size_t length) {
    // The cursor belongs to this loop: displayio_sequence_next moves it past each entry it decodes
    // into e and returns false when there is no further entry.
    size_t pos = 0;
    displayio_sequence_entry_t e;
    displayio_display_bus_t *bus = &self->bus;
    while (displayio_sequence_next(sequence, length, &pos, false, &e)) {
        // The exception can leave straight from here because no transaction is held at this point;
        // entries sent earlier stay in effect on the panel.
        if (!wait_for_transaction(bus)) {
            vx_raise_RuntimeError_varg(VX_ERROR_TEXT("%q init failed"), VX_QSTR_display);
        }
        if (bus->data_as_commands) {
            // One command byte plus its data must fit here, so an entry may carry at most 127 data
            // bytes. An entry with 2 data bytes goes out as a single 3-byte send marked as
            // command.
            uint8_t buf[1 + 127];
            buf[0] = e.command;
            for (uint16_t i = 0; i < e.data_length; i++) {
                buf[1 + i] = e.data[i];
            }
            bus->send(bus->bus, DISPLAY_COMMAND, CHIP_SELECT_TOGGLE_EVERY_BYTE, buf, 1u + e.data_length);
        } else {
            // Chip select toggles after the command only when data follows it; a command without
            // data leaves the line untouched.
            bus->send(bus->bus, DISPLAY_COMMAND,
                      e.data_length > 0 ? CHIP_SELECT_TOGGLE_EVERY_BYTE : CHIP_SELECT_UNTOUCHED, &e.command, 1);
            bus->send(bus->bus, DISPLAY_DATA, CHIP_SELECT_UNTOUCHED, e.data, e.data_length);
        }
        displayio_display_bus_end_transaction(bus);
        // The pause comes after the transaction has ended, so the bus is not held while waiting.
        // An entry that names a delay of 0 waits 0 ms, which differs from naming none.
        vx_hal_delay_ms(e.has_delay ? e.delay_ms : 10);
    }
}

// Brings a display up in a fixed order: plain fields, core and bus first, then the panel's
// initialisation, then brightness, the terminal and automatic refresh. The later steps use the bus
// and the core, so they cannot move ahead of those two constructors.
void common_hal_busdisplay_busdisplay_construct(busdisplay_busdisplay_obj_t *self, vx_obj_t bus, uint16_t width,
                                                uint16_t height, int16_t colstart, int16_t rowstart,
                                                uint16_t rotation, uint16_t color_depth, bool grayscale,
                                                bool pixels_in_byte_share_row, uint8_t bytes_per_cell,
                                                bool reverse_pixels_in_byte, bool reverse_bytes_in_word,
                                                uint8_t set_column_command, uint8_t set_row_command,
                                                uint8_t write_ram_command, const uint8_t *init_sequence,
                                                size_t init_sequence_len, vx_obj_t backlight_pin,
                                                uint16_t brightness_command, float brightness,
                                                bool single_byte_bounds, bool data_as_commands, bool auto_refresh,
                                                uint16_t native_frames_per_second, bool backlight_on_high,
                                                bool SH1107_addressing) {
    uint16_t ram = single_byte_bounds ? 255 : 256;
    // set_auto_refresh compares against the stored flag to decide whether to switch the tick on.
    // It must therefore start false, or a request for true at the end would find no change and
    // leave the tick off.
    self->auto_refresh = false;
    self->backlight_inout = nullptr;
    displayio_display_core_construct(&self->core, width, height, rotation, color_depth, grayscale,
                                     pixels_in_byte_share_row, bytes_per_cell, reverse_pixels_in_byte,
                                     reverse_bytes_in_word);
    displayio_display_bus_construct(&self->bus, bus, ram, ram, colstart, rowstart, set_column_command,
                                    set_row_command, NO_COMMAND, NO_COMMAND, data_as_commands, false,
                                    SH1107_addressing && color_depth == 1, false);
    self->write_ram_command = write_ram_command;
    self->brightness_command = brightness_command;
    self->backlight_on_high = backlight_on_high;
    self->first_manual_refresh = !auto_refresh;
    self->native_frames_per_second = native_frames_per_second;
    // The division rounds down: 60 frames per second gives 16 ms. A rate of 0 is caught first, as
    // it would divide by zero, and gives 0 ms.
    self->native_ms_per_frame = native_frames_per_second == 0 ? 0 : (uint16_t)(1000 / native_frames_per_second);
    self->last_refresh_call = 0;
    // A negative level marks the brightness as not yet set; it stays until set_brightness
    // succeeds.
    self->current_brightness = -1.0f;

    // This runs before the backlight and brightness steps, so the controller is configured before
    // it gets a brightness command or the pin is driven.
    busdisplay_busdisplay_send_init_sequence(self, init_sequence, init_sequence_len);

    bool owned;
    vx_obj_t d = digitalinout_protocol_from_pin(backlight_pin, VX_QSTR_backlight_pin, true, true, &owned);
    if (d != vx_const_none) {
        self->backlight_inout = VX_OBJ_TO_PTR<digitalio_digitalinout_obj_t>(d);
        // The pin starts low and is only raised by set_brightness below. Marking it never-reset
        // keeps the backlight driven when pins are reset between programs.
        common_hal_digitalio_digitalinout_switch_to_output(self->backlight_inout, false, DRIVE_MODE_PUSH_PULL);
        common_hal_never_reset_pin(self->backlight_inout->pin);
    }
    common_hal_busdisplay_busdisplay_set_brightness(self, brightness);
    displayio_group_t *terminal = supervisor_terminal_group();
    // A terminal group that already sits in a tree is left where it is; otherwise it becomes what
    // this display shows.
    if (terminal != nullptr && !terminal->in_group) {
        displayio_display_core_set_root_group(&self->core, terminal);
    }
    common_hal_busdisplay_busdisplay_set_auto_refresh(self, auto_refresh);
}

float common_hal_busdisplay_busdisplay_get_brightness(busdisplay_busdisplay_obj_t *self) {
    return self->current_brightness;
}

// Uses the backlight pin if there is one, else the brightness command. With neither, or when the
// bus cannot be claimed at once, it returns false and leaves current_brightness alone; it does not
// wait for the bus.
bool common_hal_busdisplay_busdisplay_set_brightness(busdisplay_busdisplay_obj_t *self, float brightness) {
    if (!self->backlight_on_high) {
        brightness = 1.0f - brightness;
    }
    bool ok = false;
    if (self->backlight_inout != nullptr) {
        // A plain output has two states, so only levels above 0.99 switch it high; 0.5 gives low.
        common_hal_digitalio_digitalinout_set_value(self->backlight_inout, brightness > 0.99f);
        ok = true;
    } else if (self->brightness_command != NO_BRIGHTNESS_COMMAND &&
               displayio_display_bus_begin_transaction(&self->bus)) {
        // Maps 0.0 to 1.0 onto one byte, rounding down: 0.5 gives 127 and 1.0 gives 255. The level
        // has to lie in that range to fit the byte.
        uint8_t level = (uint8_t)floorf(brightness * 255.0f);
        displayio_display_bus_t *bus = &self->bus;
        if (bus->data_as_commands) {
            uint8_t buf[2] = {(uint8_t)self->brightness_command, level};
            bus->send(bus->bus, DISPLAY_COMMAND, CHIP_SELECT_TOGGLE_EVERY_BYTE, buf, 2);
        } else {
            uint8_t command = (uint8_t)self->brightness_command;
            bus->send(bus->bus, DISPLAY_COMMAND, CHIP_SELECT_TOGGLE_EVERY_BYTE, &command, 1);
            bus->send(bus->bus, DISPLAY_DATA, CHIP_SELECT_UNTOUCHED, &level, 1);
        }
        displayio_display_bus_end_transaction(bus);
        ok = true;
    }
    if (ok) {
        self->current_brightness = brightness;
    }
    return ok;
}

// A rotation that changes between transposed and not exchanges the size the
// program sees; the terminal is laid out again at the new size and the root
// group is drawn afresh in the new orientation.
void common_hal_busdisplay_busdisplay_set_rotation(busdisplay_busdisplay_obj_t *self, int rotation) {
    // Read before the core takes the new rotation, since the old orientation is needed for the
    // comparison below.
    bool transposed = self->core.rotation == 90 || self->core.rotation == 270;
    // The remainder of a negative number is negative in C++, hence the added turn: -90 becomes
    // 270, and 450 becomes 90.
    rotation = ((rotation % 360) + 360) % 360;
    bool will_be = rotation == 90 || rotation == 270;
    // Going from 0 to 90 turns 320 x 240 into 240 x 320, while 90 to 270 keeps the size because
    // both are transposed.
    if (transposed != will_be) {
        uint16_t w = self->core.width;
        self->core.width = self->core.height;
        self->core.height = w;
    }
    displayio_display_core_set_rotation(&self->core, rotation);
    // Only the display in the first slot restarts the terminal, and it does so after the size has
    // been updated.
    if (&displays[0].display == self) {
        supervisor_stop_terminal();
        supervisor_start_terminal(self->core.width, self->core.height);
    }
    self->core.full_refresh = true;
}

// Automatic refresh goes off first, which gives back the tick request and stops background
// refreshes before the core is released.
void release_busdisplay(busdisplay_busdisplay_obj_t *self) {
    common_hal_busdisplay_busdisplay_set_auto_refresh(self, false);
    displayio_display_core_release(&self->core);
    if (self->backlight_inout != nullptr) {
        common_hal_digitalio_digitalinout_deinit(self->backlight_inout);
        port_free(self->backlight_inout);
        self->backlight_inout = nullptr;
    }
}
