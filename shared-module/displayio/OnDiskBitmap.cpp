// BMP files as tile-grid sources: the headers read and checked once, then
// each pixel read from the file when a refresh needs it.
//
// The file is outside input: every header field is checked before use and a
// file the reader cannot show is refused at construction with the field it
// failed on. Per-pixel read errors (the file changed or went away) give 0.
#include "shared-bindings/displayio/OnDiskBitmap.h"

#include <cstring>

#include "py/moderrno.h"
#include "py/runtime.h"
#include "shared-bindings/displayio/ColorConverter.h"
#include "shared-bindings/displayio/Palette.h"
#include "shared-bindings/displayio/file_arg.h"

// Opens a BMP, turns its header fields into a row layout and a pixel shader, and later answers
// pixel lookups by reading the file. Construction must come first: it raises on the first check
// that fails, and the lookup relies on the ranges it set, such as nonzero masks and sizes that fit
// int16 coordinates. Pixels of up to 8 bits come back as palette indices, deeper ones as 0xRRGGBB,
// to match the Palette or ColorConverter stored as pixel_shader. No pixel data is kept, so the
// file object must stay readable while the bitmap is in use.
static uint16_t le16(const uint8_t *p) {
    return (uint16_t)(p[0] | p[1] << 8);
}

static uint32_t le32(const uint8_t *p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

// Does not return, so code after a failed check can take the field as good.
VX_NORETURN static void invalid(qstr field) {
    vx_raise_msg_varg(&vx_type_ValueError, VX_ERROR_TEXT("Invalid %q"), field);
}

// Reads exactly n bytes at an offset: false when the file is shorter; a
// stream error raises OSError 5.
static bool read_exact(vx_obj_t file, uint32_t offset, void *buf, uint32_t n) {
    int error;
    int32_t got = displayio_file_read_at(file, offset, buf, n, &error);
    if (got < 0) {
        vx_raise_OSError(VX_EIO);
    }
    return (uint32_t)got == n;
}

// A channel mask: contiguous bits, at most 8 of them, not empty.
static bool mask_usable(uint32_t m) {
    if (m == 0) {
        return false;
    }
    // Example: 0x03E0 has lowest bit 0x20 and run 0x1F; 0x1F & 0x20 is 0, so the bits are
    // contiguous. A mask of 0x05 gives 5 & 6 = 4 and is refused.
    uint32_t low = m & (~m + 1);  // lowest set bit
    uint32_t run = m / low;       // the mask moved down
    return (run & (run + 1)) == 0 && run <= 0xFF;
}

// The pixel array lies wholly in the file, at an offset the 16-bit field
// holds.
static void check_pixel_array(displayio_ondiskbitmap_t *self, uint32_t data_offset, uint32_t file_size) {
    // The second test also keeps the subtraction below from wrapping under zero.
    if (data_offset > 65535 || data_offset > file_size) {
        invalid(VX_QSTR_data_offset);
    }
    if ((uint64_t)self->stride * self->height > (uint64_t)(file_size - data_offset)) {
        invalid(VX_QSTR_file);
    }
}

void common_hal_displayio_ondiskbitmap_construct(displayio_ondiskbitmap_t *self, vx_obj_t file) {
    self->file = file;
    // 26 bytes cover the 14-byte file header and the whole 12-byte small header, so that form
    // needs no second read.
    uint8_t h[26];
    if (!read_exact(file, 0, h, sizeof h) || h[0] != 'B' || h[1] != 'M') {
        invalid(VX_QSTR_file);
    }
    int error;
    int32_t file_size = displayio_file_size(file, &error);
    if (file_size < 0) {
        vx_raise_OSError(VX_EIO);
    }
    uint32_t data_offset = le32(h + 10);
    uint32_t header_size = le32(h + 14);
    int32_t width, height;
    uint32_t bpp, compression = 0, colors_used = 0;
    bool core = header_size == 12;
    uint8_t info[124];
    if (core) {
        // The small header: 16-bit sizes, no compression or colour count,
        // three-byte palette entries.
        width = le16(h + 18);
        height = le16(h + 20);
        bpp = le16(h + 24);
    } else if (header_size == 40 || header_size == 108 || header_size == 124) {
        // Reads the header again from its own start at offset 14, so positions in info count from
        // there. The accepted sizes all fit its 124 bytes.
        if (!read_exact(file, 14, info, header_size)) {
            invalid(VX_QSTR_file);
        }
        width = (int32_t)le32(info + 4);
        height = (int32_t)le32(info + 8);
        bpp = le16(info + 14);
        compression = le32(info + 16);
        colors_used = le32(info + 32);
    } else {
        vx_raise_ValueError_varg(VX_ERROR_TEXT("Only Windows format, uncompressed BMP supported: given header size is %d"),
                                 (int)header_size);
    }
    if (compression == 1 || compression == 2) {
        vx_raise_ValueError(VX_ERROR_TEXT("RLE-compressed BMP not supported"));
    }
    if (compression != 0 && compression != 3) {
        invalid(VX_QSTR_compression);
    }
    if (!(bpp == 1 || bpp == 2 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32)) {
        invalid(VX_QSTR_bits_per_pixel);
    }
    if (compression == 3 && bpp != 16 && bpp != 32) {
        invalid(VX_QSTR_compression);
    }
    // The sign carries the row order, so it is saved before the height is made positive.
    self->top_down = height < 0;
    if (height < 0) {
        // INT32_MIN has no positive counterpart in 32 bits; it becomes 0 and the range check below
        // refuses it.
        height = height == INT32_MIN ? 0 : -height;
    }
    // 32767 is the largest int16_t, the type in which get_pixel takes its coordinates.
    if (width <= 0 || width > 32767) {
        invalid(VX_QSTR_width);
    }
    if (height <= 0 || height > 32767) {
        invalid(VX_QSTR_height);
    }
    self->width = (uint16_t)width;
    self->height = (uint16_t)height;
    self->bits_per_pixel = (uint8_t)bpp;
    self->bitfield_compressed = compression == 3;
    // Rows are padded to a multiple of 4 bytes. At 1 bit and width 33, (33 + 31) / 32 * 4 gives 8;
    // at 24 bits and width 5, 15 bytes become 16.
    uint32_t stride = bpp <= 8 ? (bpp * (uint32_t)width + 31) / 32 * 4 : ((uint32_t)width * (bpp / 8) + 3) / 4 * 4;
    // The field has 16 bits, which limits wide deep images further: at 32 bits per pixel the
    // widest row is 16383 pixels, or 65532 bytes.
    if (stride > 65535) {
        invalid(VX_QSTR_width);
    }
    self->data_offset = (uint16_t)data_offset;
    self->stride = (uint16_t)stride;
    self->r_bitmask = 0;
    self->g_bitmask = 0;
    self->b_bitmask = 0;

    if (bpp <= 8) {
        // A stored count of 0 stands for the full table, such as 256 entries at 8 bits. More
        // entries than the pixel bits can index are refused.
        uint32_t count = colors_used == 0 ? 1u << bpp : colors_used;
        if (count > (1u << bpp)) {
            invalid(VX_QSTR_colors);
        }
        displayio_palette_t *palette = vx_obj_malloc(displayio_palette_t, &displayio_palette_type);
        // A table of one colour is not read; a black and white pair takes its place.
        if (count == 1) {
            common_hal_displayio_palette_construct(palette, 2, false);
            common_hal_displayio_palette_set_color(palette, 0, 0x000000);
            common_hal_displayio_palette_set_color(palette, 1, 0xFFFFFF);
        } else {
            // The table starts right after the header. Entries hold blue, green, red, and with the
            // longer headers a fourth byte that is skipped.
            uint32_t entry = core ? 3 : 4;
            uint8_t *raw = static_cast<uint8_t *>(m_malloc_without_collect(count * entry));
            if (!read_exact(file, 14 + header_size, raw, count * entry)) {
                m_free(raw);
                vx_raise_ValueError(VX_ERROR_TEXT("Unable to read color palette data"));
            }
            common_hal_displayio_palette_construct(palette, count, false);
            for (uint32_t i = 0; i < count; i++) {
                const uint8_t *e = raw + i * entry;
                common_hal_displayio_palette_set_color(palette, i, (uint32_t)e[2] << 16 | (uint32_t)e[1] << 8 | e[0]);
            }
            m_free(raw);
        }
        self->pixel_shader = VX_OBJ_FROM_PTR(palette);
        check_pixel_array(self, data_offset, (uint32_t)file_size);
        return;
    }
    if (self->bitfield_compressed) {
        // The masks follow a 40-byte header; longer headers hold them.
        uint8_t m[12];
        if (header_size == 40) {
            if (!read_exact(file, 14 + 40, m, sizeof m)) {
                invalid(VX_QSTR_file);
            }
        } else {
            // Bytes 40 to 51 of info were filled only for the 108 and 124-byte headers, hence the
            // separate read above for the short one.
            memcpy(m, info + 40, sizeof m);
        }
        self->r_bitmask = le32(m);
        self->g_bitmask = le32(m + 4);
        self->b_bitmask = le32(m + 8);
        // channel() divides by the lowest mask bit and shifts by 8 less the mask width, so an
        // empty mask or one over 8 bits must not get past here. A 16-bit pixel also has no bits
        // above 15 for a mask to select.
        if (!mask_usable(self->r_bitmask) || !mask_usable(self->g_bitmask) || !mask_usable(self->b_bitmask) ||
            (bpp == 16 && ((self->r_bitmask | self->g_bitmask | self->b_bitmask) >> 16) != 0)) {
            invalid(VX_QSTR_bitmask);
        }
    } else if (bpp == 16) {
        // Without bit fields, 16-bit pixels hold five bits per channel, with red in bits 10 to 14.
        self->r_bitmask = 0x7C00;
        self->g_bitmask = 0x03E0;
        self->b_bitmask = 0x001F;
    }
    displayio_colorconverter_t *converter = vx_obj_malloc(displayio_colorconverter_t, &displayio_colorconverter_type);
    common_hal_displayio_colorconverter_construct(converter, false, DISPLAYIO_COLORSPACE_RGB888);
    self->pixel_shader = VX_OBJ_FROM_PTR(converter);
    check_pixel_array(self, data_offset, (uint32_t)file_size);
}

// One channel of a masked pixel, moved to the top of its byte.
static uint32_t channel(uint32_t v, uint32_t mask) {
    uint32_t low = mask & (~mask + 1);
    uint32_t run = mask / low;
    uint32_t bits = 0;
    while (run >> bits) {
        bits++;
    }
    return ((v & mask) / low) << (8 - bits);
}

uint32_t common_hal_displayio_ondiskbitmap_get_pixel(displayio_ondiskbitmap_t *self, int16_t x, int16_t y) {
    if (x < 0 || x >= self->width || y < 0 || y >= self->height) {
        return 0;
    }
    // Bottom-up files store the last row first: with height 10, y = 0 is stored row 9.
    uint32_t row = self->top_down ? (uint32_t)y : (uint32_t)(self->height - y - 1);
    uint32_t offset = self->data_offset + (uint32_t)self->stride * row;
    uint32_t bpp = self->bits_per_pixel;
    uint8_t b[4];
    int error;
    if (bpp <= 8) {
        uint32_t bit = (uint32_t)x * bpp;
        if (displayio_file_read_at(self->file, offset + bit / 8, b, 1, &error) != 1) {
            return 0;
        }
        // The leftmost pixel sits in the highest bits. At 4 bits, x = 3 starts at bit 12, which is
        // byte 1 with shift 8 - 4 - 4 = 0, the low half.
        uint32_t shift = 8 - bpp - bit % 8;
        return (b[0] >> shift) & ((1u << bpp) - 1);
    }
    uint32_t bytes = bpp / 8;
    if (displayio_file_read_at(self->file, offset + (uint32_t)x * bytes, b, bytes, &error) != (int32_t)bytes) {
        return 0;
    }
    // Only the bytes just read are used; b[2] and b[3] hold nothing for narrower pixels.
    uint32_t v = (uint32_t)b[0] | (uint32_t)b[1] << 8 | (bytes > 2 ? (uint32_t)b[2] << 16 : 0) |
                 (bytes > 3 ? (uint32_t)b[3] << 24 : 0);
    // Stored blue, green, red, the little-endian value is already 0xRRGGBB; the mask drops the
    // fourth byte of 32-bit pixels.
    if (bpp == 24 || (bpp == 32 && !self->bitfield_compressed)) {
        return v & 0xFFFFFF;
    }
    return channel(v, self->r_bitmask) << 16 | channel(v, self->g_bitmask) << 8 | channel(v, self->b_bitmask);
}

uint16_t common_hal_displayio_ondiskbitmap_get_width(displayio_ondiskbitmap_t *self) {
    return self->width;
}

uint16_t common_hal_displayio_ondiskbitmap_get_height(displayio_ondiskbitmap_t *self) {
    return self->height;
}

vx_obj_t common_hal_displayio_ondiskbitmap_get_pixel_shader(displayio_ondiskbitmap_t *self) {
    return self->pixel_shader;
}
