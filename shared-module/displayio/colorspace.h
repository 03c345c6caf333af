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
// The same, inline, for the compositor's pixel loops.
inline uint32_t displayio_colorspace_to_rgb888_inline(displayio_colorspace_t format, uint32_t v) {
    auto swap16 = [](uint32_t x) { return ((x & 0xff) << 8) | ((x >> 8) & 0xff); };
    switch (format) {
        case DISPLAYIO_COLORSPACE_RGB565_SWAPPED:
            v = swap16(v);
            [[fallthrough]];
        case DISPLAYIO_COLORSPACE_RGB565:
            v &= 0xffff;
            return ((v >> 11) << 3) << 16 | (((v >> 5) & 0x3f) << 2) << 8 | (v & 0x1f) << 3;
        case DISPLAYIO_COLORSPACE_BGR565_SWAPPED:
            v = swap16(v);
            [[fallthrough]];
        case DISPLAYIO_COLORSPACE_BGR565:
            v &= 0xffff;
            return ((v & 0x1f) << 3) << 16 | (((v >> 5) & 0x3f) << 2) << 8 | (v >> 11) << 3;
        case DISPLAYIO_COLORSPACE_RGB555_SWAPPED:
            v = swap16(v);
            [[fallthrough]];
        case DISPLAYIO_COLORSPACE_RGB555: {
            uint32_t r5 = (v >> 10) & 0x1f, g5 = (v >> 5) & 0x1f, b5 = v & 0x1f;
            return (r5 << 3 | r5 >> 2) << 16 | (g5 << 3 | g5 >> 2) << 8 | (b5 << 3 | b5 >> 2);
        }
        case DISPLAYIO_COLORSPACE_BGR555_SWAPPED:
            v = swap16(v);
            [[fallthrough]];
        case DISPLAYIO_COLORSPACE_BGR555: {
            uint32_t b5 = (v >> 10) & 0x1f, g5 = (v >> 5) & 0x1f, r5 = v & 0x1f;
            return (r5 << 3 | r5 >> 2) << 16 | (g5 << 3 | g5 >> 2) << 8 | (b5 << 3 | b5 >> 2);
        }
        case DISPLAYIO_COLORSPACE_L8: {
            uint32_t l = v & 0xff;
            return l << 16 | l << 8 | l;
        }
        default:
            return v;
    }
}

uint8_t displayio_colorspace_luma(uint32_t rgb888);
uint8_t displayio_colorspace_chroma(uint32_t rgb888);
uint8_t displayio_colorspace_hue(uint32_t rgb888);
uint16_t displayio_colorspace_rgb565(uint32_t rgb888);
uint32_t displayio_noise2(uint32_t x, uint32_t y);
