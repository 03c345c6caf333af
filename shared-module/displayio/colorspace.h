// Colour formats: the input formats a colour converter reads, the output
// colour space that describes a panel's pixel format, the pixel records the
// shaders exchange, and the encoder that turns 0xRRGGBB into any panel format.
#pragma once

#include <cstdint>

// Input formats (displayio.Colorspace).
enum displayio_colorspace_t : uint8_t {
    DISPLAYIO_COLORSPACE_RGB888 = 0,
    DISPLAYIO_COLORSPACE_RGB565 = 1,
    DISPLAYIO_COLORSPACE_RGB555 = 2,
    DISPLAYIO_COLORSPACE_RGB565_SWAPPED = 3,
    DISPLAYIO_COLORSPACE_RGB555_SWAPPED = 4,
    DISPLAYIO_COLORSPACE_BGR565 = 5,
    DISPLAYIO_COLORSPACE_BGR555 = 6,
    DISPLAYIO_COLORSPACE_BGR565_SWAPPED = 7,
    DISPLAYIO_COLORSPACE_BGR555_SWAPPED = 8,
    DISPLAYIO_COLORSPACE_L8 = 9,
};

// A panel's pixel format, one per display; read by every shader.
struct _displayio_colorspace_t {
    uint8_t depth;
    uint8_t bytes_per_cell;
    uint8_t tricolor_hue;
    uint8_t fourcolor_hue;
    uint8_t grayscale_bit;
    bool grayscale;
    bool tricolor;
    bool fourcolor;
    bool sixcolor;
    bool sevencolor;
    bool pixels_in_byte_share_row;
    bool reverse_pixels_in_byte;
    bool reverse_bytes_in_word;
    bool dither;
};

struct displayio_input_pixel_t {
    uint32_t pixel;
    uint16_t x;
    uint16_t y;
    uint8_t tile;
    uint16_t tile_x;
    uint16_t tile_y;
};

struct displayio_output_pixel_t {
    uint32_t pixel;
    bool opaque;
};

// Encodes input->pixel (0xRRGGBB) for the colour space.
void displayio_convert_color(const _displayio_colorspace_t *colorspace, bool dither,
                             const displayio_input_pixel_t *input, displayio_output_pixel_t *output);
// The colour's 0xRRGGBB from a value in an input format.
uint32_t displayio_colorspace_to_rgb888(displayio_colorspace_t format, uint32_t value);

uint8_t displayio_colorspace_luma(uint32_t rgb888);
uint8_t displayio_colorspace_chroma(uint32_t rgb888);
uint8_t displayio_colorspace_hue(uint32_t rgb888);
uint16_t displayio_colorspace_rgb565(uint32_t rgb888);
uint32_t displayio_noise2(uint32_t x, uint32_t y);
