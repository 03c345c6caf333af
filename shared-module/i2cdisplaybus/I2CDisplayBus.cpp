// The I2C display bus: data as one write after a 0x40 control byte,
// commands as 0x80 control bytes each followed by one command byte.
#include "shared-bindings/i2cdisplaybus/I2CDisplayBus.h"

#include <cstring>
#include <zephyr/kernel.h>

#include "py/gc.h"
#include "py/runtime.h"
#include "supervisor/port_heap.h"

// Carries display commands and data over an I2C bus shared with the running program. A transaction
// takes the bus lock, sends any number of pieces and releases the lock; it is refused while the
// lock is already held. The reset pin is optional, and its null pointer is tested before use. When
// the bus object lives in the Python heap, it can be copied into this object so that the display
// goes on working without that heap.
#define CONTROL_DATA 0x40
#define CONTROL_COMMAND 0x80
// Data is written in pieces of at most this many bytes, each after its own
// control byte (the controller carries on where the last piece ended).
#define DATA_PIECE 256

void common_hal_i2cdisplaybus_i2cdisplaybus_construct(i2cdisplaybus_i2cdisplaybus_obj_t *self, busio_i2c_obj_t *i2c,
                                                      uint16_t device_address, vx_obj_t reset) {
    self->bus = i2c;
    self->address = device_address;
    // Stays null when no pin is given, which the reset and deinit functions rely on.
    self->reset = nullptr;
    bool owned;
    vx_obj_t d = digitalinout_protocol_from_pin(reset, VX_QSTR_reset, true, true, &owned);
    if (d != vx_const_none) {
        self->reset = VX_OBJ_TO_PTR<digitalio_digitalinout_obj_t>(d);
        // The pin starts high, its inactive level, since a reset is a low pulse.
        common_hal_digitalio_digitalinout_switch_to_output(self->reset, true, DRIVE_MODE_PUSH_PULL);
        common_hal_never_reset_pin(self->reset->pin);
        // The pulse comes before the probe below, so the display is asked for its address after it
        // has been reset.
        common_hal_i2cdisplaybus_i2cdisplaybus_reset(VX_OBJ_FROM_PTR(self));
    }
    bool found = false;
    // A bus that is already locked is not probed, and ends in the same error as a missing display.
    if (!common_hal_busio_i2c_has_lock(i2c) && common_hal_busio_i2c_try_lock(i2c)) {
        found = common_hal_busio_i2c_probe(i2c, (uint8_t)device_address);
        common_hal_busio_i2c_unlock(i2c);
    }
    if (!found) {
        vx_raise_ValueError_varg(VX_ERROR_TEXT("Unable to find I2C Display at %x"), (unsigned)device_address);
    }
}

void common_hal_i2cdisplaybus_i2cdisplaybus_deinit(i2cdisplaybus_i2cdisplaybus_obj_t *self) {
    // With a null bus, bus_free and begin_transaction return false, so no new transaction can
    // start.
    self->bus = nullptr;
    if (self->reset != nullptr) {
        common_hal_digitalio_digitalinout_deinit(self->reset);
        // The pin object lies outside the Python heap, so the collector would not reclaim it.
        port_free(self->reset);
        self->reset = nullptr;
    }
}

bool common_hal_i2cdisplaybus_i2cdisplaybus_reset(vx_obj_t obj) {
    i2cdisplaybus_i2cdisplaybus_obj_t *self = VX_OBJ_TO_PTR<i2cdisplaybus_i2cdisplaybus_obj_t>(obj);
    if (self->reset == nullptr) {
        return false;
    }
    common_hal_digitalio_digitalinout_set_value(self->reset, false);
    // Holds reset low for 4 microseconds.
    k_busy_wait(4);
    common_hal_digitalio_digitalinout_set_value(self->reset, true);
    return true;
}

// Free when nobody holds the bus, the program included (its lock is
// recursive for this thread, so taking it alone would not tell).
bool common_hal_i2cdisplaybus_i2cdisplaybus_bus_free(vx_obj_t obj) {
    i2cdisplaybus_i2cdisplaybus_obj_t *self = VX_OBJ_TO_PTR<i2cdisplaybus_i2cdisplaybus_obj_t>(obj);
    // The order matters: the lock is tried last, so it is held only when the function goes on to
    // release it.
    if (self->bus == nullptr || common_hal_busio_i2c_has_lock(self->bus) || !common_hal_busio_i2c_try_lock(self->bus)) {
        return false;
    }
    common_hal_busio_i2c_unlock(self->bus);
    return true;
}

bool common_hal_i2cdisplaybus_i2cdisplaybus_begin_transaction(vx_obj_t obj) {
    i2cdisplaybus_i2cdisplaybus_obj_t *self = VX_OBJ_TO_PTR<i2cdisplaybus_i2cdisplaybus_obj_t>(obj);
    // On success the lock stays held until end_transaction; has_lock is checked first because
    // trying a recursive lock would succeed inside the program's own transaction.
    return self->bus != nullptr && !common_hal_busio_i2c_has_lock(self->bus) &&
           common_hal_busio_i2c_try_lock(self->bus);
}

void common_hal_i2cdisplaybus_i2cdisplaybus_send(vx_obj_t obj, display_byte_type_t byte_type,
                                                 display_chip_select_behavior_t chip_select, const uint8_t *data,
                                                 uint32_t data_length) {
    (void)chip_select;
    i2cdisplaybus_i2cdisplaybus_obj_t *self = VX_OBJ_TO_PTR<i2cdisplaybus_i2cdisplaybus_obj_t>(obj);
    // Sized for commands, which double in length: 256 of them fill 512 bytes, while a data piece
    // needs 257.
    uint8_t buffer[2 * DATA_PIECE];
    if (byte_type == DISPLAY_DATA) {
        while (data_length > 0) {
            // 600 data bytes go out as pieces of 256, 256 and 88, making writes of 257, 257 and 89
            // bytes. A length of 0 sends nothing.
            uint32_t n = data_length < DATA_PIECE ? data_length : DATA_PIECE;
            buffer[0] = CONTROL_DATA;
            memcpy(buffer + 1, data, n);
            common_hal_busio_i2c_write(self->bus, self->address, buffer, n + 1);
            data += n;
            data_length -= n;
        }
        return;
    }
    while (data_length > 0) {
        uint32_t n = data_length < DATA_PIECE ? data_length : DATA_PIECE;
        for (uint32_t i = 0; i < n; i++) {
            // Two commands 0xA1, 0xC8 become 0x80, 0xA1, 0x80, 0xC8, so command arguments are also
            // sent with a control byte in front.
            buffer[2 * i] = CONTROL_COMMAND;
            buffer[2 * i + 1] = data[i];
        }
        common_hal_busio_i2c_write(self->bus, self->address, buffer, 2 * n);
        data += n;
        data_length -= n;
    }
}

void common_hal_i2cdisplaybus_i2cdisplaybus_end_transaction(vx_obj_t obj) {
    i2cdisplaybus_i2cdisplaybus_obj_t *self = VX_OBJ_TO_PTR<i2cdisplaybus_i2cdisplaybus_obj_t>(obj);
    common_hal_busio_i2c_unlock(self->bus);
}

void i2cdisplaybus_i2cdisplaybus_collect_ptrs(vx_obj_t obj) {
    i2cdisplaybus_i2cdisplaybus_obj_t *self = VX_OBJ_TO_PTR<i2cdisplaybus_i2cdisplaybus_obj_t>(obj);
    // Keeps the bus object alive through a collection; the reset pin needs no mark, being outside
    // that heap.
    gc_collect_ptr(self->bus);
}

void i2cdisplaybus_i2cdisplaybus_reset(i2cdisplaybus_i2cdisplaybus_obj_t *self) {
    // A bus already copied or outside the heap is left where it is, so repeated calls do no harm.
    if (self->bus != nullptr && self->bus != &self->inline_bus && gc_ptr_on_heap(self->bus)) {
        memcpy(&self->inline_bus, self->bus, sizeof(busio_i2c_obj_t));
        // The copy may have been taken while the program held the lock, and begin_transaction
        // would then refuse for good.
        self->inline_bus.has_lock = false;
        // From here on the object points into itself, so it must not be moved or copied as plain
        // bytes.
        self->bus = &self->inline_bus;
    }
}
