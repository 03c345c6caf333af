// The display-bus slot: one record large enough for any display-bus kind
// (memory-LCD framebuffers among them), with room for a copy of the bus's
// SPI or I2C object.
#pragma once

#include "py/obj.h"
#include "shared-module/fourwire/FourWire.h"
#include "shared-module/i2cdisplaybus/I2CDisplayBus.h"
#include "shared-module/sharpdisplay/SharpMemoryFramebuffer.h"

union primary_display_bus_t {
    vx_obj_base_t base;
    fourwire_fourwire_obj_t fourwire_bus;
    i2cdisplaybus_i2cdisplaybus_obj_t i2cdisplay_bus;
    sharpdisplay_framebuffer_obj_t sharpdisplay;
};
