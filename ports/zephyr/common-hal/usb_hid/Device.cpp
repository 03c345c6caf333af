// Sending a HID input report over the operating system's HID device: wait
// (at most 2000 ms, running background work) for the host to have the
// interface active, then submit the report with its ID in front; what was
// sent is kept as the answer to the host's GET_REPORT.
#include <zephyr/device.h>
#include <zephyr/devicetree.h>
#include <zephyr/usb/class/usbd_hid.h>

#include <cstring>

#include "py/runtime.h"
#include "py/vxhal.h"
#include "shared-bindings/microcontroller/__init__.h"
#include "shared-module/usb_hid/Device.h"
#include "shared-module/usb_hid/__init__.h"
#include "supervisor/shared/background_callback.h"
#include "supervisor/shared/serial.h"
#include "supervisor/shared/tick.h"

void common_hal_usb_hid_device_send_report(usb_hid_device_obj_t *self, const uint8_t *report, size_t len,
                                           uint8_t report_id) {
    uint64_t end = supervisor_ticks_ms64() + 2000;
    while (!hid_interface_ready && supervisor_ticks_ms64() < end && !vx_hal_is_interrupted()) {
        background_callback_run_all();
        vx_hal_delay_ms(1);
    }
    uint8_t wire[1 + 255];
    size_t n = 0;
    if (report_id != 0) {
        wire[n++] = report_id;
    }
    memcpy(wire + n, report, len);
    n += len;
    const device *dev = DEVICE_DT_GET(DT_NODELABEL(hid_dev_0));
    if (!hid_interface_ready || hid_device_submit_report(dev, (uint16_t)n, wire) != 0) {
        vx_raise_OSError_msg(VX_ERROR_TEXT("USB error"));
    }
    usb_hid_device_obj_t *bus = usb_hid_device_on_bus(self);
    int k = bus != nullptr ? usb_hid_device_report_index(bus, report_id) : -1;
    if (k >= 0 && bus->in_report_buffers[k] != nullptr && bus->in_report_lengths[k] == len) {
        common_hal_mcu_disable_interrupts();
        memcpy(bus->in_report_buffers[k], report, len);
        common_hal_mcu_enable_interrupts();
    }
}
