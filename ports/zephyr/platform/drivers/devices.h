// The platform's device drivers, initialised before the main thread starts.
#pragma once

void z_devices_init();
// The USB device controller's part of it.
void z_udc_init();
