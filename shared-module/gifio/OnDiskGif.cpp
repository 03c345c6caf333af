// Playing GIF files: the file is scanned once for its frames and delays,
// then decoded a frame at a time, each line drawn into the canvas.
//
// Every byte of the file reaches the decoder, and decoding errors raise:
// a damaged frame is an error, not a frame with no delay.
#include "shared-bindings/gifio/OnDiskGif.h"

#include "py/moderrno.h"
#include "py/runtime.h"
#include "py/stream.h"
#include "shared-bindings/displayio/Bitmap.h"
#include "shared-bindings/displayio/Palette.h"

// Plays a GIF from a stream object into a canvas bitmap. Construction opens the decoder twice: the
// first pass scans to the end for the frame count and delays, and the second leaves it at the
// first frame. A call for the next frame makes the decoder pull bytes through read_file and push
// rows to draw_line, which paints the shared canvas. Errors cannot be raised inside the read
// callback, so it sets read_error and raise_result turns that into an exception once the decoder
// has returned.
static int32_t read_file(void *ctx, uint8_t *buf, uint32_t n) {
    gifio_ondiskgif_t *self = static_cast<gifio_ondiskgif_t *>(ctx);
    const vx_stream_p_t *p = vx_get_stream(self->file);
    uint32_t got = 0;
    while (got < n) {
        int error = 0;
        vx_uint_t r = p->read(self->file, buf + got, n - got, &error);
        if (r == VX_STREAM_ERROR) {
            self->read_error = true;
            return -1;
        }
        if (r == 0) {
            break;
        }
        got += (uint32_t)r;
    }
    return (int32_t)got;
}

// Raises the error of a decoder result (a failed read is OSError 5).
VX_NORETURN static void raise_result(gifio_ondiskgif_t *self, gifio_result_t r) {
    // The flag is tested first because the decoder reports a failed read as an ordinary decoding
    // result, which would otherwise raise ValueError.
    if (self->read_error) {
        vx_raise_OSError(VX_EIO);
    }
    if (r == GIF_TOO_WIDE) {
        vx_raise_ValueError_varg(VX_ERROR_TEXT("%q must be <= %d"), VX_QSTR_width, GIFIO_MAX_WIDTH);
    }
    if (r == GIF_ERROR_MEMORY) {
        vx_raise_MemoryError();
    }
    vx_raise_msg_varg(&vx_type_ValueError, VX_ERROR_TEXT("Invalid %q"), VX_QSTR_file);
}

// The decoder at the start of the file.
static void open_decoder(gifio_ondiskgif_t *self, int32_t *width, int32_t *height) {
    // Any earlier decoder is released before its pointer is replaced; a null pointer is accepted,
    // so the first open takes the same path as a rewind.
    gifio_decoder_close(self->decoder);
    self->decoder = nullptr;
    int error = 0;
    // The decoder reads from wherever the stream stands, so the stream must be back at byte 0
    // before the header is parsed.
    if (vx_stream_seek(self->file, 0, 0, &error) < 0) {
        vx_raise_OSError(VX_EIO);
    }
    self->read_error = false;
    gifio_result_t r;
    self->decoder = gifio_decoder_open(read_file, self, width, height, &r);
    if (self->decoder == nullptr) {
        raise_result(self, r);
    }
}

void common_hal_gifio_ondiskgif_construct(gifio_ondiskgif_t *self, vx_obj_t file, bool use_palette) {
    self->file = file;
    // open_decoder closes whatever this pointer holds, so it must be null before the first call.
    self->decoder = nullptr;
    self->bitmap = nullptr;
    self->palette = nullptr;
    self->use_palette = use_palette;
    int32_t width, height;
    open_decoder(self, &width, &height);
    gifio_result_t r = gifio_decoder_scan(self->decoder, &self->frame_count, &self->duration, &self->min_delay,
                                          &self->max_delay);
    if (r != GIF_SUCCESS) {
        gifio_decoder_close(self->decoder);
        self->decoder = nullptr;
        raise_result(self, r);
    }
    // The scan has consumed the records up to the trailer, so playing needs a new decoder from the
    // start.
    open_decoder(self, &width, &height);
    displayio_bitmap_t *bitmap = vx_obj_malloc(displayio_bitmap_t, &displayio_bitmap_type);
    common_hal_displayio_bitmap_construct(bitmap, (uint32_t)width, (uint32_t)height, use_palette ? 8 : 16);
    if (use_palette) {
        displayio_palette_t *palette = vx_obj_malloc(displayio_palette_t, &displayio_palette_type);
        common_hal_displayio_palette_construct(palette, 256, false);
        self->palette = palette;
    }
    // Set last: a null bitmap means deinitialised, so an object whose construction raised part way
    // still counts as such.
    self->bitmap = bitmap;
}

// A decoded line into the canvas.
static void draw_line(void *ctx, const gifio_line_t *l) {
    gifio_ondiskgif_t *self = static_cast<gifio_ondiskgif_t *>(ctx);
    displayio_bitmap_t *b = self->bitmap;
    // The palette is loaded on the first line handed over for a frame; next_frame sets the counter
    // to 0 to ask for that.
    if (self->use_palette && self->frame_lines++ == 0) {
        // The palette follows the frame's colours and transparency.
        for (int32_t i = 0; i < 256; i++) {
            const uint8_t *c = l->palette + 3 * i;
            // Entries past the end of the frame's colour table become black, so no colours of an
            // earlier frame remain.
            uint32_t rgb = i < l->palette_size ? (uint32_t)c[0] << 16 | (uint32_t)c[1] << 8 | c[2] : 0;
            common_hal_displayio_palette_set_color(self->palette, (uint32_t)i, rgb);
            common_hal_displayio_palette_make_opaque(self->palette, (uint32_t)i);
        }
        if (l->transparent >= 0 && l->transparent < 256) {
            common_hal_displayio_palette_make_transparent(self->palette, (uint32_t)l->transparent);
        }
    }
    int32_t y = l->top + l->line;
    // Rows off the canvas and frames wholly to its right are dropped, since a frame's position
    // comes from the file and may lie outside.
    if (y < 0 || y >= b->height || l->left >= b->width) {
        return;
    }
    int32_t n = l->width;
    // Clips the right edge: a line of 20 pixels at left 310 on a canvas 320 wide gives n = 10.
    if (l->left + n > b->width) {
        n = b->width - l->left;
    }
    // The stride counts 32-bit words, as data is a uint32_t pointer; the row is then viewed as
    // bytes or 16-bit values.
    uint32_t *row = b->data + (size_t)b->stride * (uint32_t)y;
    for (int32_t i = 0; i < n; i++) {
        uint8_t v = l->pixels[i];
        int32_t x = l->left + i;
        if (x < 0) {
            continue;
        }
        if (self->use_palette) {
            // Palette mode stores the transparent index too, and the palette entry made
            // transparent above does the rest.
            reinterpret_cast<uint8_t *>(row)[x] = v;
            continue;
        }
        if (v == l->transparent) {
            continue;  // the canvas keeps what the earlier frames left
        }
        uint16_t c = 0;
        // An index beyond the colour table is drawn black instead of reading past the table.
        if (v < l->palette_size) {
            const uint8_t *p = l->palette + 3 * v;
            c = (uint16_t)((p[0] >> 3) << 11 | (p[1] >> 2) << 5 | (p[2] >> 3));
        }
        // Swaps the two bytes: the colour 255, 128, 0 packs to 0xFC00 and is stored as 0x00FC.
        reinterpret_cast<uint16_t *>(row)[x] = (uint16_t)((c >> 8) | (c << 8));
    }
}

float common_hal_gifio_ondiskgif_next_frame(gifio_ondiskgif_t *self) {
    int32_t delay = 0;
    self->frame_lines = 0;
    gifio_result_t r = gifio_decoder_next_frame(self->decoder, draw_line, self, &delay);
    // Without the frame_count test, a file with no images would be reopened on each call for
    // nothing; it returns a delay of 0 instead.
    if (r == GIF_EMPTY_FRAME && self->frame_count > 0) {
        // After the last frame the animation starts again.
        int32_t w, h;
        open_decoder(self, &w, &h);
        self->frame_lines = 0;
        r = gifio_decoder_next_frame(self->decoder, draw_line, self, &delay);
    }
    if (r != GIF_SUCCESS && r != GIF_EMPTY_FRAME) {
        raise_result(self, r);
    }
    // The whole canvas is marked as changed, even when the frame covered a small part of it.
    displayio_area_t all = {0, 0, (int16_t)self->bitmap->width, (int16_t)self->bitmap->height, nullptr};
    displayio_bitmap_set_dirty_area(self->bitmap, &all);
    // Milliseconds to seconds: a delay of 100 returns 0.1.
    return (float)delay / 1000.0f;
}

void common_hal_gifio_ondiskgif_deinit(gifio_ondiskgif_t *self) {
    // The pointers are cleared as they are released, so a second call finds nothing left to free.
    gifio_decoder_close(self->decoder);
    self->decoder = nullptr;
    if (self->bitmap != nullptr) {
        common_hal_displayio_bitmap_deinit(self->bitmap);
    }
    self->bitmap = nullptr;
    self->palette = nullptr;
    self->file = VX_OBJ_NULL;
}

bool common_hal_gifio_ondiskgif_deinited(gifio_ondiskgif_t *self) {
    return self->bitmap == nullptr;
}
