// Memory LCDs on SPI (Sharp monochrome, one bit a pixel; JDI colour, four):
// a framebuffer laid out as the panel's line-write command, so that each
// changed row goes out in one write, and the panel's VCOM kept alternating
// whether or not anything is drawn.
#pragma once

#include "py/obj.h"
#include "shared-bindings/busio/SPI.h"
#include "shared-bindings/digitalio/DigitalInOut.h"

// VCOM is inverted at least this often (ms), drawn or not.
#define SHARPDISPLAY_VCOM_PERIOD_MS 1000

struct sharpdisplay_framebuffer_obj_t {
    vx_obj_base_t base;
    busio_spi_obj_t *bus;  // the program's SPI object, or inline_bus after the program ended
    busio_spi_obj_t inline_bus;
    digitalio_digitalinout_obj_t *chip_select;  // active high, outside the Python heap
    bool own_chip_select;
    vx_buffer_info_t bufinfo;  // the framebuffer, from the port heap
    uint16_t width;
    uint16_t height;
    uint32_t baudrate;
    uint64_t last_vcom_ms;  // when VCOM was last inverted
    bool full_refresh;      // the next transfer sends every row
    bool jdi_display;
};

// At the end of a program: the SPI object moves into the slot.
void sharpdisplay_framebuffer_reset(sharpdisplay_framebuffer_obj_t *self);
void sharpdisplay_framebuffer_collect_ptrs(sharpdisplay_framebuffer_obj_t *self);
// From the background: inverts VCOM when no transfer did for a period.
void sharpdisplay_framebuffer_background(sharpdisplay_framebuffer_obj_t *self);
