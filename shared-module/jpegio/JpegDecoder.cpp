// JPEG decoding into bitmaps: the input from a stream or a buffer, each
// decoded band blitted into the destination's region.
#include "shared-bindings/jpegio/JpegDecoder.h"

#include <cstring>

#include "py/runtime.h"
#include "py/stream.h"
#include "shared-bindings/bitmaptools/__init__.h"
#include "shared-bindings/displayio/Bitmap.h"

// Decodes one JPEG per open: open attaches a source and returns its size, and decode blits the
// region x1, y1 to x2, y2 into the destination and closes the source again. The decoder library
// pulls bytes through input and pushes bands of pixels to output, both working on the same object.
// A stream failure is recorded there and raised as an exception after the library has returned.
static int32_t input(void *ctx, uint8_t *buf, uint32_t n) {
    jpegio_jpegdecoder_obj_t *self = static_cast<jpegio_jpegdecoder_obj_t *>(ctx);
    if (!self->is_stream) {
        size_t left = self->bufinfo.len - self->position;
        // Near the end fewer bytes are given: with 100 in the buffer and the position at 90, a
        // request for 20 returns 10, and the next returns 0.
        uint32_t k = n < left ? n : (uint32_t)left;
        // A null buf asks to skip bytes, so the position moves on without a copy.
        if (buf != nullptr) {
            memcpy(buf, static_cast<const uint8_t *>(self->bufinfo.buf) + self->position, k);
        }
        self->position += k;
        return (int32_t)k;
    }
    const vx_stream_p_t *p = vx_get_stream(self->data_obj);
    // Streams are skipped by reading and discarding: 1200 bytes go as 512, 512 and 176.
    uint8_t scratch[512];
    uint32_t moved = 0;
    while (moved < n) {
        uint8_t *to = buf != nullptr ? buf + moved : scratch;
        uint32_t want = n - moved;
        if (buf == nullptr && want > sizeof scratch) {
            want = sizeof scratch;
        }
        int error = 0;
        vx_uint_t r = p->read(self->data_obj, to, want, &error);
        if (r == VX_STREAM_ERROR) {
            self->stream_error = error;
            return -1;
        }
        if (r == 0) {
            // A read of 0 bytes is the end of the stream; shorter reads than asked for just
            // continue the loop.
            break;
        }
        moved += (uint32_t)r;
    }
    return (int32_t)moved;
}

void common_hal_jpegio_jpegdecoder_close(jpegio_jpegdecoder_obj_t *self) {
    jpegio_decoder_close(self->decoder);
    self->decoder = nullptr;
    // A stream handed in by the caller stays open. Clearing data_obj afterwards keeps a second
    // close from closing the file again.
    if (self->data_obj != VX_OBJ_NULL && self->own_file) {
        const vx_stream_p_t *p = vx_get_stream(self->data_obj);
        int error;
        p->ioctl(self->data_obj, VX_STREAM_CLOSE, 0, &error);
    }
    self->data_obj = VX_OBJ_NULL;
}

// The error of a decoder result.
VX_NORETURN static void raise_result(jpegio_jpegdecoder_obj_t *self, jpegio_result_t r, int stream_error) {
    (void)self;
    // The stream's own error number says more than the decoder's result, so it takes precedence.
    if (stream_error != 0) {
        vx_raise_OSError(stream_error);
    }
    switch (r) {
        case JDR_INTR:
            vx_raise_RuntimeError(VX_ERROR_TEXT("Interrupted by output function"));
        case JDR_INP:
            vx_raise_RuntimeError(VX_ERROR_TEXT("Device error or wrong termination of input stream"));
        case JDR_MEM1:
            vx_raise_RuntimeError(VX_ERROR_TEXT("Insufficient memory pool for the image"));
        case JDR_MEM2:
            vx_raise_RuntimeError(VX_ERROR_TEXT("Insufficient stream input buffer"));
        case JDR_PAR:
            vx_raise_RuntimeError(VX_ERROR_TEXT("Parameter error"));
        case JDR_FMT1:
            vx_raise_RuntimeError(VX_ERROR_TEXT("Data format error (may be broken data)"));
        case JDR_FMT2:
            vx_raise_RuntimeError(VX_ERROR_TEXT("Right format but not supported"));
        case JDR_FMT3:
            vx_raise_RuntimeError(VX_ERROR_TEXT("Unsupported JPEG (may be progressive)"));
        default:
            vx_raise_msg(&vx_type_RuntimeError, nullptr);
    }
}

vx_obj_t common_hal_jpegio_jpegdecoder_open(jpegio_jpegdecoder_obj_t *self, vx_obj_t source, bool is_stream,
                                            bool own_file) {
    // Reusing the object first releases the previous source and decoder, before their fields are
    // overwritten.
    common_hal_jpegio_jpegdecoder_close(self);
    self->data_obj = source;
    self->is_stream = is_stream;
    self->own_file = own_file;
    self->position = 0;
    self->stream_error = 0;
    if (!is_stream) {
        vx_get_buffer_raise(source, &self->bufinfo, VX_BUFFER_READ);
    }
    int32_t w, h;
    jpegio_result_t r;
    self->decoder = jpegio_decoder_prepare(input, self, &w, &h, &r);
    if (self->decoder == nullptr) {
        int error = self->stream_error;
        // Closed before raising, so a failed open leaves neither a decoder nor an owned file
        // behind.
        common_hal_jpegio_jpegdecoder_close(self);
        raise_result(self, r, error);
    }
    vx_obj_t items[2] = {VX_OBJ_NEW_SMALL_INT(w), VX_OBJ_NEW_SMALL_INT(h)};
    return vx_obj_new_tuple(2, items);
}

// A decoded band into the destination's region; false once the bands lie
// below it. (The destination was checked writable before decoding began:
// nothing here raises.)
static bool output(void *ctx, const uint16_t *pixels, int32_t stride, int32_t left, int32_t top, int32_t right,
                   int32_t bottom) {
    jpegio_jpegdecoder_obj_t *self = static_cast<jpegio_jpegdecoder_obj_t *>(ctx);
    if (top >= self->y2) {
        // Stops the decoder early, as the rest of the image lies below the region; decode accepts
        // the resulting JDR_INTR as success.
        return false;
    }
    if (left >= self->x2) {
        // A band to the right of the region is skipped, but decoding goes on because later rows
        // may still reach into it.
        return true;
    }
    // right and bottom are inclusive, hence the + 1, while x2 and y2 are exclusive.
    int32_t w = right - left + 1, h = bottom - top + 1;
    // The region is clipped in the band's own coordinates. With x1 = 10 and x2 = 50, a band from 0
    // to 15 gives sx1 = 10 and sx2 = 16; the next, from 16 to 31, gives 0 and 16.
    int32_t sx1 = self->x1 - left > 0 ? self->x1 - left : 0;
    int32_t sy1 = self->y1 - top > 0 ? self->y1 - top : 0;
    int32_t sx2 = self->x2 - left < w ? self->x2 - left : w;
    int32_t sy2 = self->y2 - top < h ? self->y2 - top : h;
    if (sx1 >= sx2 || sy1 >= sy2) {
        return true;
    }
    // The band as a 16-bit bitmap of the band's stride.
    displayio_bitmap_t view;
    view.base.type = &displayio_bitmap_type;
    // The width passed is the stride, so that rows line up; pixels beyond the band's real width
    // are kept out by sx2.
    common_hal_displayio_bitmap_construct_from_buffer(
        &view, (uint32_t)stride, (uint32_t)h, 16, const_cast<uint32_t *>(reinterpret_cast<const uint32_t *>(pixels)),
        true);
    // Continues that example: the first band lands at x with 6 pixels, and the second at x + 6,
    // directly after them.
    int32_t dx = self->x + (left - self->x1 > 0 ? left - self->x1 : 0);
    int32_t dy = self->y + (top - self->y1 > 0 ? top - self->y1 : 0);
    common_hal_bitmaptools_blit(self->dest, &view, dx, dy, sx1, sy1, sx2, sy2, self->skip_source, self->skip_dest);
    return true;
}

void common_hal_jpegio_jpegdecoder_decode(jpegio_jpegdecoder_obj_t *self, int scale) {
    self->stream_error = 0;
    jpegio_result_t r = jpegio_decoder_decompress(self->decoder, scale, output, self);
    int error = self->stream_error;
    // The source is closed on success and on failure alike, so another decode needs a new open.
    common_hal_jpegio_jpegdecoder_close(self);
    if (r != JDR_OK && r != JDR_INTR) {
        raise_result(self, r, error);
    }
}
