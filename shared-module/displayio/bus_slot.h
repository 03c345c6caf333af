// The display-bus slot: one record large enough for any display-bus kind,
// with room for a copy of the bus's SPI or I2C object.
#pragma once

#include "py/obj.h"

union primary_display_bus_t {
    vx_obj_base_t base;
    // The bus kinds join here.
    uint32_t words[64];
};
