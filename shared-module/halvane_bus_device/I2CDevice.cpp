// I2CDevice over any bus object, through its Python methods.
#include "shared-bindings/halvane_bus_device/I2CDevice.h"

#include "py/nlr.h"
#include "py/runtime.h"

// Drives one device address on a bus object by looking up try_lock, unlock and probe on it at run
// time, so any object with these methods will do. Lock and unlock must be paired by the caller;
// the probe pairs them itself.
void common_hal_halvane_bus_device_i2cdevice_construct(halvane_bus_device_i2cdevice_obj_t *self, vx_obj_t i2c,
                                                       uint8_t device_address) {
    self->i2c = i2c;
    self->device_address = device_address;
}

void common_hal_halvane_bus_device_i2cdevice_lock(halvane_bus_device_i2cdevice_obj_t *self) {
    vx_obj_t dest[2];
    vx_load_method(self->i2c, VX_QSTR_try_lock, dest);
    for (;;) {
        if (vx_obj_is_true(vx_call_method_n_kw(0, 0, dest))) {
            return;
        }
        // The wait has no time limit, so background work goes on and pending exceptions can be
        // raised to break it off.
        background_callback_run_all();
        vx_handle_pending(true);
    }
}

void common_hal_halvane_bus_device_i2cdevice_unlock(halvane_bus_device_i2cdevice_obj_t *self) {
    vx_obj_t dest[2];
    vx_load_method(self->i2c, VX_QSTR_unlock, dest);
    vx_call_method_n_kw(0, 0, dest);
}

void common_hal_halvane_bus_device_i2cdevice_probe_for_device(halvane_bus_device_i2cdevice_obj_t *self) {
    common_hal_halvane_bus_device_i2cdevice_lock(self);
    vx_obj_t dest[3];
    vx_load_method(self->i2c, VX_QSTR_probe, dest);
    // The first two slots hold the looked-up method and its object; arguments start at the third.
    dest[2] = VX_OBJ_NEW_SMALL_INT(self->device_address);
    // The bus is unlocked whatever the probe does.
    nlr_buf_t nlr;
    vx_obj_t found;
    if (nlr_push(&nlr) == 0) {
        found = vx_call_method_n_kw(1, 0, dest);
        nlr_pop();
    } else {
        common_hal_halvane_bus_device_i2cdevice_unlock(self);
        nlr_jump(nlr.ret_val);
    }
    common_hal_halvane_bus_device_i2cdevice_unlock(self);
    // Checked after unlocking, so the error below leaves the bus free.
    if (!vx_obj_is_true(found)) {
        vx_raise_ValueError_varg(VX_ERROR_TEXT("No I2C device at address: 0x%x"), self->device_address);
    }
}
