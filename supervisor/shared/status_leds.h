// The status LED: the colour the supervisor shows and its brightness.
#pragma once

#include <cstdint>

// Claims the LED (re-entry guarded) and shows the remembered colour again.
void status_led_init();
void status_led_deinit();
// Shows rgb (0xRRGGBB) scaled by the brightness; no effect when unchanged.
void new_status_color(uint32_t rgb);
// Each 8-bit channel times brightness / 255.
uint32_t color_brightness(uint32_t color, uint8_t brightness);
void set_status_brightness(uint8_t level);
uint8_t get_status_brightness();
// Receive and transmit LEDs: none on this board.
void init_rxtx_leds();
void toggle_rx_led();
void toggle_tx_led();
