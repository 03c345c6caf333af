// What fuzz_hid needs of the port: the interrupt lock (nothing to lock out
// in one thread) and the send path, which the target does not take.
#include <cstdlib>

#include "shared-bindings/microcontroller/__init__.h"
#include "shared-module/usb_hid/Device.h"

void common_hal_mcu_disable_interrupts() {
}

void common_hal_mcu_enable_interrupts() {
}

void common_hal_usb_hid_device_send_report(usb_hid_device_obj_t *, const uint8_t *, size_t, uint8_t) {
    abort();
}
