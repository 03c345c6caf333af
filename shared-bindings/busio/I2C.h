// busio.I2C over a device-tree I2C controller.
#pragma once

#include <zephyr/device.h>
#include <zephyr/kernel.h>

#include "py/obj.h"

// The mutex is embedded, so the record must stay at one address while in use; the board module
// keeps its own in static storage. base comes first because generic object code finds the type
// through it.
struct busio_i2c_obj_t {
    vx_obj_base_t base;
    const device *i2c_device;
    k_mutex mutex;
    bool has_lock;
};

extern const vx_obj_type_t busio_i2c_type;

// The caller supplies the storage for the record.
busio_i2c_obj_t *common_hal_busio_i2c_construct_from_device(busio_i2c_obj_t *self, const device *i2c_device);
bool common_hal_busio_i2c_deinited(busio_i2c_obj_t *self);
bool common_hal_busio_i2c_try_lock(busio_i2c_obj_t *self);
bool common_hal_busio_i2c_has_lock(busio_i2c_obj_t *self);
void common_hal_busio_i2c_unlock(busio_i2c_obj_t *self);
bool common_hal_busio_i2c_probe(busio_i2c_obj_t *self, uint8_t addr);
// 0 or an error number (95, 16, 5).
uint8_t common_hal_busio_i2c_write(busio_i2c_obj_t *self, uint16_t addr, const uint8_t *data, size_t len);
// Reports errors with the same numbers as the write call, as does the combined form below.
uint8_t common_hal_busio_i2c_read(busio_i2c_obj_t *self, uint16_t addr, uint8_t *data, size_t len);
uint8_t common_hal_busio_i2c_write_read(busio_i2c_obj_t *self, uint16_t addr, uint8_t *out_data, size_t out_len,
                                        uint8_t *in_data, size_t in_len);
