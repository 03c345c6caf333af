// The platform's device drivers, initialised before the main thread starts.
#pragma once

void z_devices_init();
// Each driver's part of it.
void z_console_init();
void z_udc_init();
