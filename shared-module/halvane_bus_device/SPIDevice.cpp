// SPIDevice: lock, configure and select for a transaction; deselect, send
// the extra clocks and unlock after it.
#include "shared-bindings/halvane_bus_device/SPIDevice.h"

#include "py/objint.h"
#include "py/runtime.h"

// Brackets one transaction on a bus object reached through its Python methods. Enter returns that
// object with its lock held, so the caller transfers on it directly and must call exit to release
// it. Without a chip select pin the selection steps are left out.
vx_obj_t common_hal_halvane_bus_device_spidevice_enter(halvane_bus_device_spidevice_obj_t *self) {
    vx_obj_t dest[10];
    vx_load_method(self->spi, VX_QSTR_try_lock, dest);
    for (;;) {
        if (vx_obj_is_true(vx_call_method_n_kw(0, 0, dest))) {
            break;
        }
        background_callback_run_all();
        vx_handle_pending(true);
    }
    // Configured under the lock and before selection, so the device does not see the clock
    // settings change while selected.
    vx_load_method(self->spi, VX_QSTR_configure, dest);
    dest[2] = VX_OBJ_NEW_QSTR(VX_QSTR_baudrate);
    dest[3] = vx_obj_new_int_from_uint(self->baudrate);
    dest[4] = VX_OBJ_NEW_QSTR(VX_QSTR_polarity);
    dest[5] = VX_OBJ_NEW_SMALL_INT(self->polarity);
    dest[6] = VX_OBJ_NEW_QSTR(VX_QSTR_phase);
    dest[7] = VX_OBJ_NEW_SMALL_INT(self->phase);
    dest[8] = VX_OBJ_NEW_QSTR(VX_QSTR_bits);
    dest[9] = VX_OBJ_NEW_SMALL_INT(8);
    // No positional and four keyword arguments, laid out as name and value pairs from dest[2].
    vx_call_method_n_kw(0, 4, dest);
    if (self->chip_select != nullptr) {
        common_hal_digitalio_digitalinout_set_value(self->chip_select, self->cs_active_value);
    }
    return self->spi;
}

void common_hal_halvane_bus_device_spidevice_exit(halvane_bus_device_spidevice_obj_t *self) {
    if (self->chip_select != nullptr) {
        common_hal_digitalio_digitalinout_set_value(self->chip_select, !self->cs_active_value);
    }
    if (self->extra_clocks > 0) {
        static const uint8_t ff = 0xff;
        vx_obj_t buf = vx_obj_new_bytes(&ff, 1);
        vx_obj_t dest[3];
        vx_load_method(self->spi, VX_QSTR_write, dest);
        dest[2] = buf;
        // Clocks are sent in whole bytes, rounded up: 8 gives one byte, 9 gives two. The device is
        // already deselected, but the bus is still locked.
        for (unsigned i = 0; i < (self->extra_clocks + 7u) / 8u; i++) {
            vx_call_method_n_kw(1, 0, dest);
        }
    }
    vx_obj_t dest[2];
    vx_load_method(self->spi, VX_QSTR_unlock, dest);
    vx_call_method_n_kw(0, 0, dest);
}
