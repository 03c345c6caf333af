// The board's status LED and BOOT button as the port drives and reads them.
#pragma once

#include <cstdint>

// Claims the LED's pin as a push-pull output (starting high) / releases it.
void port_status_led_claim();
void port_status_led_release();
// Drives the LED: lit for any colour but black (the LED has one colour);
// rgb is the colour the supervisor means to show, after brightness.
void port_status_led_show(uint32_t rgb);
// Reads the BOOT button: claims its pin as an input with pull-up, lets it
// settle for 1 ms, reads and releases it; pressed reads low.
bool port_boot_button_pressed();
