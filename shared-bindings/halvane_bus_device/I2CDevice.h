// halvane_bus_device.i2c_device.I2CDevice: one peripheral on any object with
// the I2C methods (try_lock, unlock, probe, writeto, readfrom_into,
// writeto_then_readfrom), reached through Python method lookup.
#pragma once

#include "py/obj.h"

struct halvane_bus_device_i2cdevice_obj_t {
    vx_obj_base_t base;
    vx_obj_t i2c;
    uint8_t device_address;
};

extern const vx_obj_type_t halvane_bus_device_i2cdevice_type;
extern const vx_obj_module_t halvane_bus_device_i2c_device_module;

void common_hal_halvane_bus_device_i2cdevice_construct(halvane_bus_device_i2cdevice_obj_t *self, vx_obj_t i2c,
                                                       uint8_t device_address);
// Locks the bus (retrying, running background work; a pending keyboard
// interrupt is raised).
void common_hal_halvane_bus_device_i2cdevice_lock(halvane_bus_device_i2cdevice_obj_t *self);
void common_hal_halvane_bus_device_i2cdevice_unlock(halvane_bus_device_i2cdevice_obj_t *self);
// Raises "No I2C device at address" when nothing answers.
void common_hal_halvane_bus_device_i2cdevice_probe_for_device(halvane_bus_device_i2cdevice_obj_t *self);
