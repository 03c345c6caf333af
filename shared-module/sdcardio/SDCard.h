// An SD card on an SPI bus: the bus, the chip-select output, the card's
// addressing and capacity, and the multiple-block write left open between
// calls.
#pragma once

#include "py/obj.h"
#include "shared-bindings/busio/SPI.h"
#include "shared-bindings/digitalio/DigitalInOut.h"

struct sdcardio_sdcard_obj_t {
    vx_obj_base_t base;
    busio_spi_obj_t *bus;  // null once deinitialised
    digitalio_digitalinout_obj_t *cs;
    int cdv;  // 512: byte-addressed card, 1: block-addressed
    int baudrate;
    uint32_t sectors;
    uint32_t next_block;  // continues the open multiple-block write
    bool in_cmd25;
    bool own_cs;
    bool persistent_mount;
};
