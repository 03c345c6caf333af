// I2C controllers: transfers of messages to one target address.
#pragma once

#include <cstdint>

#include <zephyr/device.h>

#define I2C_MSG_WRITE 0u
#define I2C_MSG_READ 1u
#define I2C_MSG_STOP 2u
#define I2C_MSG_RESTART 4u
#define I2C_MSG_RW_MASK 1u

#define I2C_SPEED_STANDARD 1u  // 100 kHz
#define I2C_SPEED_FAST 2u      // 400 kHz
#define I2C_SPEED_FAST_PLUS 3u // 1 MHz
#define I2C_SPEED_SET(speed) (((speed) << 1) & 0xeu)
#define I2C_SPEED_GET(cfg) (((cfg) & 0xeu) >> 1)
#define I2C_MODE_CONTROLLER (1u << 4)

struct i2c_msg {
    uint8_t *buf;
    uint32_t len;
    uint8_t flags;
};

// Sends the messages as one transfer (the last always ends with a stop).
// 0, -EIO when the target does not acknowledge, -ETIMEDOUT when it holds the
// clock too long, -EBUSY when the bus is held, -EINVAL for bad arguments.
int i2c_transfer(const device *dev, i2c_msg *msgs, uint8_t num_msgs, uint16_t addr);
int i2c_configure(const device *dev, uint32_t dev_config);
int i2c_get_config(const device *dev, uint32_t *dev_config);
