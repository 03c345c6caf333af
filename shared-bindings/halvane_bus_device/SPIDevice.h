// halvane_bus_device.spi_device.SPIDevice: one peripheral on an SPI bus with
// its chip select and bus settings, applied for each transaction.
#pragma once

#include "py/obj.h"
#include "shared-bindings/digitalio/DigitalInOut.h"

struct halvane_bus_device_spidevice_obj_t {
    vx_obj_base_t base;
    vx_obj_t spi;
    digitalio_digitalinout_obj_t *chip_select;  // null: none
    uint32_t baudrate;
    uint8_t polarity;
    uint8_t phase;
    bool cs_active_value;
    uint8_t extra_clocks;
};

extern const vx_obj_type_t halvane_bus_device_spidevice_type;
extern const vx_obj_module_t halvane_bus_device_spi_device_module;

vx_obj_t common_hal_halvane_bus_device_spidevice_enter(halvane_bus_device_spidevice_obj_t *self);
void common_hal_halvane_bus_device_spidevice_exit(halvane_bus_device_spidevice_obj_t *self);
