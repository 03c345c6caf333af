// usb_cdc.Serial: a USB serial port (the console or the data channel), a
// stream over the port's UART engine.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ports/zephyr/common-hal/usb_cdc/Serial.h"
#include "py/obj.h"

extern const vx_obj_type_t usb_cdc_serial_type;

struct device;
void common_hal_usb_cdc_serial_construct(usb_cdc_serial_obj_t *self, const device *dev, size_t receiver_buffer_size,
                                         uint8_t *receiver_buffer, bool is_console);
size_t common_hal_usb_cdc_serial_read(usb_cdc_serial_obj_t *self, uint8_t *data, size_t len, int *errcode);
size_t common_hal_usb_cdc_serial_write(usb_cdc_serial_obj_t *self, const uint8_t *data, size_t len, int *errcode);
uint32_t common_hal_usb_cdc_serial_get_in_waiting(usb_cdc_serial_obj_t *self);
uint32_t common_hal_usb_cdc_serial_get_out_waiting(usb_cdc_serial_obj_t *self);
void common_hal_usb_cdc_serial_reset_input_buffer(usb_cdc_serial_obj_t *self);
void common_hal_usb_cdc_serial_reset_output_buffer(usb_cdc_serial_obj_t *self);
// Seconds; negative: wait for ever.
vx_float_t common_hal_usb_cdc_serial_get_timeout(usb_cdc_serial_obj_t *self);
void common_hal_usb_cdc_serial_set_timeout(usb_cdc_serial_obj_t *self, vx_float_t timeout);
vx_float_t common_hal_usb_cdc_serial_get_write_timeout(usb_cdc_serial_obj_t *self);
void common_hal_usb_cdc_serial_set_write_timeout(usb_cdc_serial_obj_t *self, vx_float_t write_timeout);
bool common_hal_usb_cdc_serial_get_connected(usb_cdc_serial_obj_t *self);
