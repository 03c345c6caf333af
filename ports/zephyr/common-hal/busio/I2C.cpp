// busio.I2C on the I2C driver: one kernel mutex per bus, taken without
// waiting, and the driver's results mapped to error numbers.
#include "shared-bindings/busio/I2C.h"

#include <cerrno>
#include <zephyr/drivers/i2c.h>

namespace {

// Folds the driver's negative codes into small positive numbers, with 0 for success. -ENOTSUP
// gives 95 and -EBUSY gives 16; every other failure gives 5, so callers cannot tell those apart.
uint8_t map_result(int rc) {
    if (rc == 0) {
        return 0;
    }
    if (rc == -ENOTSUP) {
        return 95;
    }
    if (rc == -EBUSY) {
        return 16;
    }
    return 5;
}

}  // namespace

busio_i2c_obj_t *common_hal_busio_i2c_construct_from_device(busio_i2c_obj_t *self, const device *i2c_device) {
    self->base.type = &busio_i2c_type;
    self->i2c_device = i2c_device;
    k_mutex_init(&self->mutex);
    self->has_lock = false;
    return self;
}

bool common_hal_busio_i2c_deinited(busio_i2c_obj_t *self) {
    return false;
}

bool common_hal_busio_i2c_try_lock(busio_i2c_obj_t *self) {
    self->has_lock = k_mutex_lock(&self->mutex, K_NO_WAIT) == 0;
    return self->has_lock;
}

bool common_hal_busio_i2c_has_lock(busio_i2c_obj_t *self) {
    return self->has_lock;
}

void common_hal_busio_i2c_unlock(busio_i2c_obj_t *self) {
    // Cleared while the mutex is still held: clearing it afterwards could wipe the flag of a
    // thread that had just taken the lock.
    self->has_lock = false;
    k_mutex_unlock(&self->mutex);
}

bool common_hal_busio_i2c_probe(busio_i2c_obj_t *self, uint8_t addr) {
    // A write with no data puts only the address on the bus, so success means that a device
    // acknowledged it.
    i2c_msg msg = {nullptr, 0, I2C_MSG_WRITE | I2C_MSG_STOP};
    return i2c_transfer(self->i2c_device, &msg, 1, addr) == 0;
}

uint8_t common_hal_busio_i2c_write(busio_i2c_obj_t *self, uint16_t addr, const uint8_t *data, size_t len) {
    i2c_msg msg = {const_cast<uint8_t *>(data), (uint32_t)len, I2C_MSG_WRITE | I2C_MSG_STOP};
    return map_result(i2c_transfer(self->i2c_device, &msg, 1, addr));
}

uint8_t common_hal_busio_i2c_read(busio_i2c_obj_t *self, uint16_t addr, uint8_t *data, size_t len) {
    // An empty read succeeds without bus traffic, so it says nothing about whether the device is
    // there.
    if (len == 0) {
        return 0;
    }
    i2c_msg msg = {data, (uint32_t)len, I2C_MSG_READ | I2C_MSG_STOP};
    return map_result(i2c_transfer(self->i2c_device, &msg, 1, addr));
}

uint8_t common_hal_busio_i2c_write_read(busio_i2c_obj_t *self, uint16_t addr, uint8_t *out_data, size_t out_len,
                                        uint8_t *in_data, size_t in_len) {
    // The write part has no stop flag and the read part begins with a restart, so the bus is not
    // released between them. One result covers both parts.
    i2c_msg msgs[2] = {
        {out_data, (uint32_t)out_len, I2C_MSG_WRITE},
        {in_data, (uint32_t)in_len, I2C_MSG_READ | I2C_MSG_RESTART | I2C_MSG_STOP},
    };
    return map_result(i2c_transfer(self->i2c_device, msgs, 2, addr));
}
