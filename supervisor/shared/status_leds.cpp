// The status LED. The board's LED has a single colour, so any colour but
// black lights it; the colour itself is what the supervisor means (the
// bench's timeline shows it).
#include "supervisor/shared/status_leds.h"

#include "supervisor/status_io.h"

namespace {
uint32_t current_status_color;
uint8_t rgb_status_brightness = 255;
bool status_led_init_in_progress;
bool claimed;
uint32_t shown;  // what the LED shows now

void show(uint32_t rgb) {
    if (rgb != shown) {
        shown = rgb;
        port_status_led_show(rgb);
    }
}
}  // namespace

uint32_t color_brightness(uint32_t color, uint8_t brightness) {
    uint32_t r = (color >> 16 & 0xff) * brightness / 255;
    uint32_t g = (color >> 8 & 0xff) * brightness / 255;
    uint32_t b = (color & 0xff) * brightness / 255;
    return r << 16 | g << 8 | b;
}

void status_led_init() {
    if (status_led_init_in_progress) {
        return;
    }
    status_led_init_in_progress = true;
    port_status_led_claim();
    claimed = true;
    // Shown again even though unchanged: the pin starts high.
    uint32_t rgb = current_status_color;
    current_status_color = 0x1000000;
    new_status_color(rgb);
    status_led_init_in_progress = false;
}

void status_led_deinit() {
    if (claimed) {
        claimed = false;
        show(0);
        port_status_led_release();
    }
}

void new_status_color(uint32_t rgb) {
    if (rgb == current_status_color) {
        return;
    }
    current_status_color = rgb;
    if (claimed) {
        show(color_brightness(rgb, rgb_status_brightness));
    }
}

void set_status_brightness(uint8_t level) {
    rgb_status_brightness = level;
}

uint8_t get_status_brightness() {
    return rgb_status_brightness;
}

void init_rxtx_leds() {
}

void toggle_rx_led() {
}

void toggle_tx_led() {
}
