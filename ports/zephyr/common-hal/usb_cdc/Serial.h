// A USB serial port: the UART engine over a CDC ACM UART device. Received
// bytes wait in a queue of 1-byte messages over a buffer outside the Python
// heap; the console port also watches for the interrupt character.
#pragma once

#include <zephyr/device.h>
#include <zephyr/kernel.h>

#include "py/obj.h"

struct usb_cdc_serial_obj_t {
    vx_obj_base_t base;
    const device *uart_device;
    k_msgq msgq;
    k_timeout_t timeout;
    k_timeout_t write_timeout;
    // The queue is full: the driver keeps what follows (holding the host
    // back) until a read makes room.
    volatile bool rx_paused;
    // The console: the interrupt character raises KeyboardInterrupt.
    bool is_console;
    bool inited;
};
