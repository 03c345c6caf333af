// The USB device controller of the emulated machine: it has none. The
// controller's node exists (the firmware's device definition names it) but
// is never ready, and every call fails, so the device stack does not start
// and the console stays on the machine's UART.
#include "ports/zephyr/platform/usb/udc.h"

#include <cerrno>

#include <zephyr/device.h>
#include <zephyr/usb/usbd.h>

namespace {

bool never_ready(const device *) {
    return false;
}

}  // namespace

const device z_device_dt_label_zephyr_udc0 = {"zephyr_udc0", nullptr, nullptr, nullptr, never_ready};

int udc_init(udc_event_sink_t) {
    return -ENODEV;
}

bool udc_can_detect_vbus() {
    return false;
}

bool udc_vbus() {
    return false;
}

int udc_enable() {
    return -ENODEV;
}

int udc_disable() {
    return -ENODEV;
}

int udc_speed() {
    return 1;
}

void udc_set_address(uint8_t) {
}

int udc_ep_enable(uint8_t, uint8_t, uint16_t) {
    return -ENODEV;
}

int udc_ep_disable(uint8_t) {
    return -ENODEV;
}

int udc_ep_enqueue(uint8_t, uint8_t *, size_t, bool) {
    return -ENODEV;
}

void udc_ep_dequeue(uint8_t) {
}

bool udc_ep_busy(uint8_t) {
    return false;
}

int udc_ep_set_halt(uint8_t) {
    return -ENODEV;
}

int udc_ep_clear_halt(uint8_t) {
    return -ENODEV;
}

bool udc_ep_is_halted(uint8_t) {
    return false;
}
