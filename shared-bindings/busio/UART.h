// The UART engine: a device-tree UART in interrupt mode with a receive
// queue that spots the interrupt character. It carries board.UART() and the
// USB serial channels.
#pragma once

#include <zephyr/device.h>
#include <zephyr/kernel.h>

#include "py/obj.h"

struct busio_uart_obj_t {
    vx_obj_base_t base;
    const device *uart_device;
    k_msgq msgq;
    k_timeout_t timeout;
    k_timeout_t write_timeout;
    bool rx_paused;  // a byte was dropped because the queue was full
    // The interrupt character raises KeyboardInterrupt (console channels);
    // off for a data UART, whose bytes are all data.
    bool interrupt_char;
    k_sem tx_room;   // given by the interrupt when the transmitter has room
};

extern const vx_obj_type_t busio_uart_type;

busio_uart_obj_t *common_hal_busio_uart_construct_from_device(busio_uart_obj_t *self, const device *uart_device,
                                                              uint16_t receiver_buffer_size,
                                                              uint8_t *receiver_buffer);
bool common_hal_busio_uart_deinited(busio_uart_obj_t *self);
// Bytes read before the timeout, a pending interrupt or len; sets *errcode
// and returns 0 only for a driver error.
size_t common_hal_busio_uart_read(busio_uart_obj_t *self, uint8_t *data, size_t len, int *errcode);
// Bytes written before the write timeout, a pending interrupt, or a
// transmitter that takes nothing for a second (a port nobody reads).
size_t common_hal_busio_uart_write(busio_uart_obj_t *self, const uint8_t *data, size_t len, int *errcode);
uint32_t common_hal_busio_uart_rx_characters_available(busio_uart_obj_t *self);
void common_hal_busio_uart_clear_rx_buffer(busio_uart_obj_t *self);
// Seconds; negative means wait for ever.
float common_hal_busio_uart_get_timeout(busio_uart_obj_t *self);
void common_hal_busio_uart_set_timeout(busio_uart_obj_t *self, float seconds);
float common_hal_busio_uart_get_write_timeout(busio_uart_obj_t *self);
void common_hal_busio_uart_set_write_timeout(busio_uart_obj_t *self, float seconds);
uint32_t common_hal_busio_uart_get_baudrate(busio_uart_obj_t *self);
// False when the controller cannot run at that rate.
bool common_hal_busio_uart_set_baudrate(busio_uart_obj_t *self, uint32_t baudrate);
