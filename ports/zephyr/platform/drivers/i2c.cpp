// The LPI2C5 controller: a transfer moves its bytes on the simulated bus at
// once and then holds the calling thread for the time they take on the
// wires, as the controller's interrupt-driven driver would.
#include <zephyr/drivers/i2c.h>

#include <cerrno>
#include <zephyr/kernel.h>

#include "ports/zephyr/platform/kernel/kernel_internal.h"
#include "sim/hw.h"

namespace {

// Runs one I2C transfer at a time on state reached through the device's data pointer. i2c_transfer
// copies the messages into the bus's format, lets the bus carry them out, schedules an event after
// the reported duration and sleeps on the semaphore that event gives. The stored configuration
// only sets the bit rate, which is looked up anew for each transfer.
struct i2c_data {
    unsigned bus;
    uint32_t config;
    k_sem done;
    sim_hw_event_t event;
    bool busy;
};

// The semaphore starts empty with a limit of one, so the first transfer really waits for its
// event.
i2c_data g_lpi2c5 = {0, I2C_MODE_CONTROLLER | I2C_SPEED_SET(I2C_SPEED_STANDARD), {0, 1, {nullptr}, {nullptr}}, {},
                     false};

uint32_t bitrate(uint32_t config) {
    switch (I2C_SPEED_GET(config)) {
        case I2C_SPEED_FAST:
            return 400000;
        case I2C_SPEED_FAST_PLUS:
            return 1000000;
        // i2c_configure admits only speeds from standard to fast plus, so this branch serves
        // standard speed.
        default:
            return 100000;
    }
}

}  // namespace

extern const device z_device_dt_label_lpi2c5;
const device z_device_dt_label_lpi2c5 = {"lpi2c5", nullptr, nullptr, &g_lpi2c5, nullptr};

int i2c_configure(const device *dev, uint32_t dev_config) {
    if (dev == nullptr || I2C_SPEED_GET(dev_config) < I2C_SPEED_STANDARD ||
        I2C_SPEED_GET(dev_config) > I2C_SPEED_FAST_PLUS) {
        return -EINVAL;
    }
    ((i2c_data *)dev->data)->config = dev_config;
    return 0;
}

int i2c_get_config(const device *dev, uint32_t *dev_config) {
    *dev_config = ((i2c_data *)dev->data)->config;
    return 0;
}

int i2c_transfer(const device *dev, i2c_msg *msgs, uint8_t num_msgs, uint16_t addr) {
    z_point();
    // Only 7-bit addresses are accepted: 0x7f passes and 0x80 is refused.
    if (dev == nullptr || msgs == nullptr || num_msgs == 0 || addr > 0x7f) {
        return -EINVAL;
    }
    i2c_data *d = (i2c_data *)dev->data;
    if (d->busy) {
        return -EBUSY;
    }
    sim_i2c_msg_t m[8];
    // The message copies live in a fixed array on the stack, so a transfer of more than 8 messages
    // is refused before anything is copied.
    if (num_msgs > 8) {
        return -EINVAL;
    }
    for (unsigned i = 0; i < num_msgs; i++) {
        m[i] = {msgs[i].buf, msgs[i].len, msgs[i].flags};
    }
    uint64_t duration;
    unsigned key = irq_lock();
    int rc = sim_i2c_transfer(d->bus, m, num_msgs, addr, bitrate(d->config), &duration);
    d->busy = true;
    // The semaphore is emptied before the event is scheduled, so a leftover give cannot end this
    // wait early.
    k_sem_reset(&d->done);
    sim_hw_at(&d->event, sim_hw_now() + duration, [](sim_hw_event_t *, void *arg) {
        k_sem_give(&((i2c_data *)arg)->done);
    }, d);
    irq_unlock(key);
    k_sem_take(&d->done, K_FOREVER);
    d->busy = false;
    // The bus's result is known before the wait but returned only after it, so a failed transfer
    // also holds the caller for its reported duration.
    return rc;
}
