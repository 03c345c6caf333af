// The four-wire (and three-wire 9-bit) SPI display bus.
#include "shared-bindings/fourwire/FourWire.h"

#include <cstring>
#include <zephyr/kernel.h>

#include "py/gc.h"
#include "py/runtime.h"
#include "supervisor/port_heap.h"

// One optional pin as a private output, high and kept over resets.
static digitalio_digitalinout_obj_t *output_pin(vx_obj_t pin, qstr name, bool *owned) {
    vx_obj_t d = digitalinout_protocol_from_pin(pin, name, true, true, owned);
    if (d == vx_const_none) {
        return nullptr;
    }
    digitalio_digitalinout_obj_t *io = VX_OBJ_TO_PTR<digitalio_digitalinout_obj_t>(d);
    common_hal_digitalio_digitalinout_switch_to_output(io, true, DRIVE_MODE_PUSH_PULL);
    common_hal_never_reset_pin(io->pin);
    return io;
}

void common_hal_fourwire_fourwire_construct(fourwire_fourwire_obj_t *self, busio_spi_obj_t *spi, vx_obj_t command,
                                            vx_obj_t chip_select, vx_obj_t reset, uint32_t baudrate,
                                            uint8_t polarity, uint8_t phase) {
    self->bus = spi;
    self->frequency = baudrate;
    self->polarity = polarity;
    self->phase = phase;
    self->command = nullptr;
    self->chip_select = nullptr;
    self->reset = nullptr;
    self->own_command = self->own_chip_select = self->own_reset = false;
    self->command = output_pin(command, VX_QSTR_command, &self->own_command);
    self->chip_select = output_pin(chip_select, VX_QSTR_chip_select, &self->own_chip_select);
    self->reset = output_pin(reset, VX_QSTR_reset, &self->own_reset);
    common_hal_fourwire_fourwire_reset(VX_OBJ_FROM_PTR(self));
}

static void free_pin(digitalio_digitalinout_obj_t **pin, bool owned) {
    if (*pin != nullptr && owned) {
        common_hal_digitalio_digitalinout_deinit(*pin);
        port_free(*pin);
    }
    *pin = nullptr;
}

void common_hal_fourwire_fourwire_deinit(fourwire_fourwire_obj_t *self) {
    if (self->bus == &self->inline_bus) {
        // The copy holds nothing to release beyond its lock.
        self->inline_bus.has_lock = false;
    }
    self->bus = nullptr;
    free_pin(&self->command, self->own_command);
    free_pin(&self->chip_select, self->own_chip_select);
    free_pin(&self->reset, self->own_reset);
}

bool common_hal_fourwire_fourwire_reset(vx_obj_t obj) {
    fourwire_fourwire_obj_t *self = VX_OBJ_TO_PTR<fourwire_fourwire_obj_t>(obj);
    if (self->reset == nullptr) {
        return false;
    }
    common_hal_digitalio_digitalinout_set_value(self->reset, false);
    k_busy_wait(1000);
    common_hal_digitalio_digitalinout_set_value(self->reset, true);
    k_busy_wait(1000);
    return true;
}

// Free when nobody holds the SPI bus, the program included (the lock is
// recursive for this thread, so taking it alone would not tell).
bool common_hal_fourwire_fourwire_bus_free(vx_obj_t obj) {
    fourwire_fourwire_obj_t *self = VX_OBJ_TO_PTR<fourwire_fourwire_obj_t>(obj);
    if (self->bus == nullptr || common_hal_busio_spi_has_lock(self->bus) || !common_hal_busio_spi_try_lock(self->bus)) {
        return false;
    }
    common_hal_busio_spi_unlock(self->bus);
    return true;
}

bool common_hal_fourwire_fourwire_begin_transaction(vx_obj_t obj) {
    fourwire_fourwire_obj_t *self = VX_OBJ_TO_PTR<fourwire_fourwire_obj_t>(obj);
    if (self->bus == nullptr || common_hal_busio_spi_has_lock(self->bus) || !common_hal_busio_spi_try_lock(self->bus)) {
        return false;
    }
    common_hal_busio_spi_configure(self->bus, self->frequency, self->polarity, self->phase, 8);
    if (self->chip_select != nullptr) {
        common_hal_digitalio_digitalinout_set_value(self->chip_select, false);
    }
    return true;
}

static void pulse_chip_select(fourwire_fourwire_obj_t *self) {
    if (self->chip_select != nullptr) {
        common_hal_digitalio_digitalinout_set_value(self->chip_select, true);
        k_busy_wait(1);
        common_hal_digitalio_digitalinout_set_value(self->chip_select, false);
    }
}

// Three-wire mode: each byte becomes a 9-bit word, 1 for data or 0 for a
// command then the byte, most significant bit first, packed back to back;
// eight words fill nine bytes. The packing goes out in chunks of whole
// bytes; the last is padded with zeros.
static void send_9bit(fourwire_fourwire_obj_t *self, display_byte_type_t byte_type, const uint8_t *data,
                      uint32_t length) {
    uint8_t out[9 * 32];
    uint32_t flag = byte_type == DISPLAY_DATA ? 0x100 : 0;
    uint32_t i = 0;
    while (i < length) {
        uint32_t n = 0;
        uint32_t acc = 0;
        uint32_t acc_bits = 0;
        uint32_t words = 0;
        while (i < length && words < 8 * 32) {
            acc = (acc << 9) | flag | data[i++];
            acc_bits += 9;
            words++;
            while (acc_bits >= 8) {
                acc_bits -= 8;
                out[n++] = (uint8_t)(acc >> acc_bits);
            }
            acc &= (1u << acc_bits) - 1;
        }
        if (acc_bits > 0) {
            out[n++] = (uint8_t)(acc << (8 - acc_bits));
        }
        common_hal_busio_spi_write(self->bus, out, n);
    }
    pulse_chip_select(self);
}

void common_hal_fourwire_fourwire_send(vx_obj_t obj, display_byte_type_t byte_type,
                                       display_chip_select_behavior_t chip_select, const uint8_t *data,
                                       uint32_t data_length) {
    fourwire_fourwire_obj_t *self = VX_OBJ_TO_PTR<fourwire_fourwire_obj_t>(obj);
    if (self->command == nullptr) {
        send_9bit(self, byte_type, data, data_length);
        return;
    }
    common_hal_digitalio_digitalinout_set_value(self->command, byte_type == DISPLAY_DATA);
    if (chip_select == CHIP_SELECT_TOGGLE_EVERY_BYTE) {
        for (uint32_t i = 0; i < data_length; i++) {
            common_hal_busio_spi_write(self->bus, data + i, 1);
            pulse_chip_select(self);
        }
    } else {
        common_hal_busio_spi_write(self->bus, data, data_length);
    }
}

void common_hal_fourwire_fourwire_end_transaction(vx_obj_t obj) {
    fourwire_fourwire_obj_t *self = VX_OBJ_TO_PTR<fourwire_fourwire_obj_t>(obj);
    if (self->chip_select != nullptr) {
        common_hal_digitalio_digitalinout_set_value(self->chip_select, true);
    }
    common_hal_busio_spi_unlock(self->bus);
}

void fourwire_fourwire_collect_ptrs(vx_obj_t obj) {
    fourwire_fourwire_obj_t *self = VX_OBJ_TO_PTR<fourwire_fourwire_obj_t>(obj);
    gc_collect_ptr(self->bus);
}

void fourwire_fourwire_reset(fourwire_fourwire_obj_t *self) {
    if (self->bus != nullptr && self->bus != &self->inline_bus && gc_ptr_on_heap(self->bus)) {
        memcpy(&self->inline_bus, self->bus, sizeof(busio_spi_obj_t));
        self->inline_bus.has_lock = false;
        self->bus = &self->inline_bus;
    }
}
