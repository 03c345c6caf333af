// Displays on SPI: a data/command pin, a chip select and a reset pin, or
// the three-wire mode where every byte travels as a 9-bit word whose first
// bit says data or command.
#pragma once

#include "shared-module/displayio/bus_core.h"

#include "shared-bindings/busio/SPI.h"
#include "shared-bindings/digitalio/DigitalInOut.h"

struct fourwire_fourwire_obj_t {
    vx_obj_base_t base;
    busio_spi_obj_t *bus;        // the program's SPI object, or inline_bus after the program ended
    busio_spi_obj_t inline_bus;
    // The pins as outputs (null for none), allocated outside the Python heap.
    digitalio_digitalinout_obj_t *command;
    digitalio_digitalinout_obj_t *chip_select;
    digitalio_digitalinout_obj_t *reset;
    bool own_command;
    bool own_chip_select;
    bool own_reset;
    uint32_t frequency;
    uint8_t polarity;
    uint8_t phase;
};

// At the end of a program: the SPI object moves into the slot.
void fourwire_fourwire_reset(fourwire_fourwire_obj_t *self);
void fourwire_fourwire_collect_ptrs(vx_obj_t self);
