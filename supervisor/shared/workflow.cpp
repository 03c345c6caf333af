// The workflows: on this board only USB (serial console, drive, HID).
#include "supervisor/usb.h"

void supervisor_workflow_start() {
    usb_init();
}
