// Writing GIF89a animations.
#include "shared-bindings/gifio/GifWriter.h"

#include <cstring>

#include "py/runtime.h"
#include "py/stream.h"

// Pixels per image sub-block: after a clear code a decoder's table has room
// for this many literal codes before its codes would grow past 8 bits.
#define GIFIO_BLOCK_PIXELS 126

static void write_bytes(gifio_gifwriter_t *self, const void *data, size_t len) {
    int error = 0;
    vx_uint_t n = vx_stream_write_exactly(self->file, data, len, &error);
    if (error != 0) {
        vx_raise_OSError(error);
    }
    if (n != len) {
        vx_raise_OSError(28);  // ENOSPC
    }
}

void common_hal_gifio_gifwriter_construct(gifio_gifwriter_t *self, vx_obj_t file, bool own_file, int width,
                                          int height, displayio_colorspace_t colorspace, bool loop, bool dither) {
    self->file = file;
    self->own_file = own_file;
    self->width = (uint16_t)width;
    self->height = (uint16_t)height;
    self->colorspace = colorspace;
    self->dither = dither;
    size_t pixels = (size_t)width * height;
    size_t blocks = (pixels + GIFIO_BLOCK_PIXELS - 1) / GIFIO_BLOCK_PIXELS;
    // Control extension, descriptor, code size, the blocks (length and
    // clear code each), the end block and the terminator.
    self->frame_size = 8 + 10 + 1 + blocks * 2 + pixels + 2 + 1;
    self->frame = static_cast<uint8_t *>(m_malloc_without_collect(self->frame_size));

    uint8_t head[13 + 3 * 128];
    memcpy(head, "GIF89a", 6);
    head[6] = (uint8_t)width;
    head[7] = (uint8_t)(width >> 8);
    head[8] = (uint8_t)height;
    head[9] = (uint8_t)(height >> 8);
    head[10] = 0xF6;  // a global table of 128 entries, colour resolution 7
    head[11] = 0;
    head[12] = 0;
    bool bgr = colorspace == DISPLAYIO_COLORSPACE_BGR565 || colorspace == DISPLAYIO_COLORSPACE_BGR565_SWAPPED;
    for (int i = 0; i < 128; i++) {
        uint8_t *e = head + 13 + 3 * i;
        if (colorspace == DISPLAYIO_COLORSPACE_L8) {
            uint8_t g = (uint8_t)((255 * i + 63.5) / 127);
            e[0] = e[1] = e[2] = g;
            continue;
        }
        uint8_t r = (uint8_t)(((i >> 5) * 255 + 1.5) / 3);
        uint8_t g = (uint8_t)((((i >> 2) & 7) * 255 + 3.5) / 7);
        uint8_t b = (uint8_t)(((i & 3) * 255 + 1.5) / 3);
        e[0] = bgr ? b : r;
        e[1] = g;
        e[2] = bgr ? r : b;
    }
    write_bytes(self, head, sizeof head);
    if (loop) {
        static const uint8_t netscape[19] = {0x21, 0xFF, 0x0B, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.',
                                             '0', 0x03, 0x01, 0x00, 0x00, 0x00};
        write_bytes(self, netscape, sizeof netscape);
    }
}

static const uint8_t dither_rb[16] = {0, 33, 8, 42, 50, 16, 58, 25, 12, 46, 4, 37, 63, 29, 54, 21};
static const uint8_t dither_g[16] = {0, 16, 4, 20, 24, 8, 28, 12, 6, 22, 2, 18, 31, 14, 26, 10};

// The colour index of a pixel.
static uint8_t index_of(const gifio_gifwriter_t *self, const void *data, uint32_t x, uint32_t y) {
    size_t i = (size_t)y * self->width + x;
    if (self->colorspace == DISPLAYIO_COLORSPACE_L8) {
        return (uint8_t)(static_cast<const uint8_t *>(data)[i] >> 1);
    }
    uint16_t v;
    memcpy(&v, static_cast<const uint8_t *>(data) + 2 * i, 2);
    if (self->colorspace == DISPLAYIO_COLORSPACE_RGB565_SWAPPED ||
        self->colorspace == DISPLAYIO_COLORSPACE_BGR565_SWAPPED) {
        v = (uint16_t)((v >> 8) | (v << 8));
    }
    uint32_t r5 = v >> 11, g6 = (v >> 5) & 63, b5 = v & 31;
    if (!self->dither) {
        return (uint8_t)((r5 >> 3) << 5 | (g6 >> 3) << 2 | (b5 >> 3));
    }
    int32_t r = (int32_t)r5 * 8 - dither_rb[4 * (x % 4) + (y % 4)];
    int32_t g = (int32_t)g6 * 4 - dither_g[4 * (x % 4) + ((y + 2) % 4)];
    int32_t b = (int32_t)b5 * 8 - dither_rb[4 * ((x + 2) % 4) + (y % 4)];
    r = r < 0 ? 0 : r;
    g = g < 0 ? 0 : g;
    b = b < 0 ? 0 : b;
    return (uint8_t)((r >> 6) << 5 | (g >> 5) << 2 | (b >> 6));
}

void common_hal_gifio_gifwriter_add_frame(gifio_gifwriter_t *self, const void *data, size_t len, float delay) {
    (void)len;
    uint8_t *p = self->frame;
    uint32_t d = (uint32_t)(delay * 100.0f);
    if (d != 0) {
        const uint8_t gce[8] = {0x21, 0xF9, 0x04, 0x04, (uint8_t)d, (uint8_t)(d >> 8), 0x00, 0x00};
        memcpy(p, gce, sizeof gce);
        p += sizeof gce;
    }
    const uint8_t desc[11] = {0x2C, 0, 0, 0, 0, (uint8_t)self->width, (uint8_t)(self->width >> 8),
                              (uint8_t)self->height, (uint8_t)(self->height >> 8), 0, 7};
    memcpy(p, desc, sizeof desc);
    p += sizeof desc;
    uint32_t n = 0, total = (uint32_t)self->width * self->height;
    for (uint32_t y = 0; y < self->height; y++) {
        for (uint32_t x = 0; x < self->width; x++, n++) {
            if (n % GIFIO_BLOCK_PIXELS == 0) {
                uint32_t left = total - n;
                *p++ = (uint8_t)((left < GIFIO_BLOCK_PIXELS ? left : GIFIO_BLOCK_PIXELS) + 1);
                *p++ = 0x80;  // clear
            }
            *p++ = index_of(self, data, x, y);
        }
    }
    *p++ = 0x01;
    *p++ = 0x81;  // end of information
    *p++ = 0x00;
    write_bytes(self, self->frame, (size_t)(p - self->frame));
}

void common_hal_gifio_gifwriter_deinit(gifio_gifwriter_t *self) {
    if (self->file == VX_OBJ_NULL) {
        return;
    }
    vx_obj_t file = self->file;
    uint8_t trailer = 0x3B;
    int error = 0;
    vx_stream_write_exactly(file, &trailer, 1, &error);
    self->file = VX_OBJ_NULL;
    m_free(self->frame);
    self->frame = nullptr;
    const vx_stream_p_t *p = vx_get_stream(file);
    int e2 = 0;
    if (self->own_file) {
        p->ioctl(file, VX_STREAM_CLOSE, 0, &e2);
    } else {
        p->ioctl(file, VX_STREAM_FLUSH, 0, &e2);
    }
    if (error != 0) {
        vx_raise_OSError(error);
    }
}

bool common_hal_gifio_gifwriter_deinited(gifio_gifwriter_t *self) {
    return self->file == VX_OBJ_NULL;
}
