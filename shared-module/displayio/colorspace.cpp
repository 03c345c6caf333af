// The colour arithmetic: input formats to 0xRRGGBB, and 0xRRGGBB to every
// panel encoding (RGB565, grayscale, 3-3-2, 4-bit codes, the colour e-paper
// kinds), with ordered-noise dithering.
#include "shared-module/displayio/colorspace.h"

// Turns 0xRRGGBB colours into the pixel code a panel expects. displayio_convert_color optionally
// adds noise that depends on position, then tests the colour space's depth and flags in a fixed
// order; the first match decides the encoding, so a tricolour space that is also grayscale never
// reaches the plain grayscale branch. The luma, chroma and hue helpers serve the branches with few
// output colours, where saturation decides between a gray level and a coloured code. No state is
// kept, so equal inputs give equal outputs.
static inline uint32_t swap16(uint32_t v) {
    return ((v & 0xff) << 8) | ((v >> 8) & 0xff);
}
uint32_t displayio_colorspace_to_rgb888(displayio_colorspace_t format, uint32_t v) {
    return displayio_colorspace_to_rgb888_inline(format, v);
}

uint8_t displayio_colorspace_luma(uint32_t p) {
    uint32_t r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
    // The weights add up to 255, so white gives exactly 255 and the result fits a byte; pure green
    // gives 182.
    return (uint8_t)((r * 19 + g * 182 + b * 54) / 255);
}

uint8_t displayio_colorspace_chroma(uint32_t p) {
    uint32_t r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
    uint32_t mx = r > g ? r : g;
    mx = mx > b ? mx : b;
    uint32_t mn = r < g ? r : g;
    mn = mn < b ? mn : b;
    return (uint8_t)(mx - mn);
}

// Hue on a 0-239 scale, 40 per sextant.
uint8_t displayio_colorspace_hue(uint32_t p) {
    int32_t r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
    int32_t mx = r > g ? r : g;
    mx = mx > b ? mx : b;
    int32_t mn = r < g ? r : g;
    mn = mn < b ? mn : b;
    int32_t c = mx - mn;
    // Grays have no hue, and c would be a zero divisor below.
    if (c == 0) {
        return 0;
    }
    int32_t hue;
    if (mx == r) {
        // Red sits at 0, green at 80 and blue at 160. On red's blue side the value is negative and
        // wraps below: 0xFF0080 gives -20, then 220.
        hue = ((g - b) * 40 / c) % 240;
    } else if (mx == g) {
        hue = ((b - r) + 2 * c) * 40 / c;
    } else {
        hue = ((r - g) + 4 * c) * 40 / c;
    }
    if (hue < 0) {
        hue += 240;
    }
    return (uint8_t)hue;
}

uint16_t displayio_colorspace_rgb565(uint32_t p) {
    // Keeps the top 5, 6 and 5 bits of the channels: 0xFF8000 gives 31, 32 and 0, which is 0xFC00.
    uint32_t r5 = (p >> 19) & 0x1f, g6 = (p >> 10) & 0x3f, b5 = (p >> 3) & 0x1f;
    return (uint16_t)(r5 << 11 | g6 << 5 | b5);
}

static bool hue_near(uint8_t h0, uint8_t hue) {
    // Hues lie on a circle of 240, so 2 and 235 are only 7 apart although d is -233; hence the
    // tests at both extremes.
    int16_t d = (int16_t)(h0 - hue);
    return (d >= -10 && d <= 10) || d < -219 || d > 219;
}

static uint32_t noise1(uint32_t n) {
    // An integer hash that relies on unsigned products wrapping. The low 31 bits become a fraction
    // that is scaled to 0 to 255.
    n = n ^ (n >> 13);
    uint32_t m = (n * (n * n * 60493u + 19990303u) + 1376312589u) & 0x7fffffffu;
    // Single precision throughout: m rounds to 24 bits before the scaling.
    float f = (float)m / 2147483648.0f;
    return (uint32_t)(f * 255.0f);
}

uint32_t displayio_noise2(uint32_t x, uint32_t y) {
    return noise1(x + y * 0xffffu);
}

void displayio_convert_color(const _displayio_colorspace_t *cs, bool dither, const displayio_input_pixel_t *input,
                             displayio_output_pixel_t *output) {
    uint32_t p = input->pixel;
    uint32_t r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
    if (dither) {
        // The noise follows the source coordinates, so a pixel gets the same dither on each
        // redraw. The offset of 33 gives each channel its own sample.
        uint32_t nr = displayio_noise2(input->tile_x, input->tile_y);
        uint32_t ng = displayio_noise2(input->tile_x + 33, input->tile_y);
        uint32_t nb = displayio_noise2(input->tile_x, input->tile_y + 33);
        // The noise covers just the bits RGB565 drops: three for red and blue, two for green.
        if (cs->depth == 16) {
            r += nr & 7;
            g += ng & 3;
            b += nb & 7;
        } else {
            // Lower depths drop more bits and get more noise: 0 to 127 at depth 1, 0 to 15 at
            // depth 4.
            uint32_t m = cs->depth >= 8 ? 0 : 0xffu >> cs->depth;
            r += nr & m;
            g += ng & m;
            b += nb & m;
        }
        // Without the clamp a channel above 255 would carry into its neighbour when packed.
        r = r > 255 ? 255 : r;
        g = g > 255 ? 255 : g;
        b = b > 255 ? 255 : b;
        p = r << 16 | g << 8 | b;
    }
    output->opaque = true;
    if (cs->depth == 16) {
        uint32_t v = displayio_colorspace_rgb565(p);
        if (cs->reverse_bytes_in_word) {
            v = swap16(v);
        }
        output->pixel = v;
        return;
    }
    if (cs->tricolor || cs->fourcolor) {
        uint8_t luma = displayio_colorspace_luma(p);
        uint8_t chroma = displayio_colorspace_chroma(p);
        uint8_t hue = displayio_colorspace_hue(p);
        uint32_t v = (uint32_t)luma >> (8 - cs->depth);
        if (cs->tricolor) {
            // With grayscale set, colours near the hue become 0 and the rest keep their luma bits;
            // without it, they become 1 and the rest 0.
            if (chroma > 16 && hue_near(cs->tricolor_hue, hue)) {
                v = cs->grayscale ? 0 : 1;
            } else if (!cs->grayscale) {
                v = 0;
            }
        } else {
            // One luma bit fewer: at depth 2 this leaves 0 or 1 for grays and frees 2 and 3 for
            // the coloured codes. When both hues match, the later test wins.
            v >>= 1;
            if (chroma > 16) {
                if (hue_near(cs->tricolor_hue, hue)) {
                    v = 2;
                }
                if (hue_near(cs->fourcolor_hue, hue)) {
                    v = 3;
                }
            }
        }
        output->pixel = v;
        return;
    }
    if (cs->grayscale && cs->depth <= 8) {
        uint8_t luma = displayio_colorspace_luma(p);
        // Takes depth bits of luma from grayscale_bit upwards: luma 200 at depth 2 with
        // grayscale_bit 6 gives 3.
        output->pixel = ((uint32_t)luma >> cs->grayscale_bit) & ((1u << cs->depth) - 1);
        return;
    }
    if (cs->depth == 24 || cs->depth == 32) {
        output->pixel = p;
        return;
    }
    if (cs->depth == 8) {
        output->pixel = (r >> 5) << 5 | (g >> 5) << 2 | (b >> 6);
        return;
    }
    if (cs->depth == 4) {
        uint8_t chroma = displayio_colorspace_chroma(p);
        // Weakly saturated colours are split into 0 and 1 at luma 128, before their hue is
        // considered.
        if ((cs->sixcolor || cs->sevencolor) && chroma < 64) {
            output->pixel = displayio_colorspace_luma(p) >> 7;
            return;
        }
        if (cs->sixcolor) {
            uint8_t hue = displayio_colorspace_hue(p);
            // The scale is circular, so hues above 211 return to the code used for 0 to 9.
            output->pixel = hue <= 9 ? 3 : hue <= 62 ? 2 : hue <= 126 ? 6 : hue <= 211 ? 5 : 3;
            return;
        }
        if (cs->sevencolor) {
            uint8_t hue = displayio_colorspace_hue(p);
            output->pixel = hue <= 9 ? 4 : hue <= 30 ? 6 : hue <= 62 ? 5 : hue <= 126 ? 2 : hue <= 211 ? 3 : 4;
            return;
        }
        output->pixel = (r >> 7) << 3 | (g >> 7) << 2 | (b >> 7) << 1;
        return;
    }
    // No encoding fits this depth, so the pixel is reported as transparent and output->pixel is
    // left as it was.
    output->opaque = false;
}
