// Displays on I2C: commands and data told apart by control bytes.
#pragma once

#include "shared-module/displayio/bus_core.h"

#include "shared-bindings/busio/I2C.h"
#include "shared-bindings/digitalio/DigitalInOut.h"

struct i2cdisplaybus_i2cdisplaybus_obj_t {
    vx_obj_base_t base;
    busio_i2c_obj_t *bus;  // the program's I2C object, or inline_bus after the program ended
    busio_i2c_obj_t inline_bus;
    digitalio_digitalinout_obj_t *reset;  // null without a reset pin; outside the Python heap
    uint16_t address;
};

void i2cdisplaybus_i2cdisplaybus_reset(i2cdisplaybus_i2cdisplaybus_obj_t *self);
void i2cdisplaybus_i2cdisplaybus_collect_ptrs(vx_obj_t self);
