// The JPEG decoder over libjpeg: the only place that calls it.
//
// libjpeg reports errors through a handler that would end the program; ours
// jumps back to the call that started the work, with the library's message
// turned into a result, and the decoder is then released normally. Its
// warnings are not printed. The input runs through a source of our own: the
// end of the data before the end of the picture is an error (not a grey
// remainder).
#include "shared-module/jpegio/jpeg_decoder.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>

#define JPEGIO_INPUT_BUFFER 512
#define JPEGIO_BAND_ROWS 8
// The most the library may hold for one picture. A baseline file whose
// scans each carry one component needs the whole picture's coefficients at
// once; its size comes from the file, so a hostile header could ask for a
// gigabyte. Past this the library has no backing store and fails cleanly.
#define JPEGIO_MAX_MEMORY (4u << 20)

struct jpegio_decoder_t {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    jpeg_source_mgr src;
    jmp_buf escape;
    jpegio_input_fun input;
    void *ctx;
    jpegio_result_t failure;  // set before a jump back
    bool started;
    uint8_t **rows;   // the band's RGB rows while decompressing
    uint16_t *band;   // the band in RGB565
    uint8_t buffer[JPEGIO_INPUT_BUFFER];
};

static jpegio_decoder_t *decoder_of(j_common_ptr cinfo) {
    return reinterpret_cast<jpegio_decoder_t *>(reinterpret_cast<char *>(cinfo) -
                                                offsetof(jpegio_decoder_t, cinfo));
}

static void error_exit(j_common_ptr cinfo) {
    jpegio_decoder_t *d = decoder_of(cinfo);
    if (d->failure == JDR_OK) {
        switch (cinfo->err->msg_code) {
            case JERR_INPUT_EOF:
            case JERR_FILE_READ:
            case JERR_INPUT_EMPTY:
                d->failure = JDR_INP;
                break;
            case JERR_OUT_OF_MEMORY:
            case JERR_NO_BACKING_STORE:
                d->failure = JDR_MEM1;
                break;
            case JERR_NOT_COMPILED:
            case JERR_BAD_PRECISION:
            case JERR_CONVERSION_NOTIMPL:
            case JERR_ARITH_NOTIMPL:
                d->failure = JDR_FMT2;
                break;
            default:
                d->failure = JDR_FMT1;
                break;
        }
    }
    longjmp(d->escape, 1);
}

static void output_message(j_common_ptr cinfo) {
    (void)cinfo;  // nothing is printed
}

static void init_source(j_decompress_ptr cinfo) {
    (void)cinfo;
}

static boolean fill_input_buffer(j_decompress_ptr cinfo) {
    jpegio_decoder_t *d = decoder_of(reinterpret_cast<j_common_ptr>(cinfo));
    int32_t got = d->input(d->ctx, d->buffer, JPEGIO_INPUT_BUFFER);
    if (got <= 0) {
        d->failure = JDR_INP;
        ERREXIT(cinfo, got < 0 ? JERR_FILE_READ : JERR_INPUT_EOF);
    }
    d->src.next_input_byte = d->buffer;
    d->src.bytes_in_buffer = (size_t)got;
    return TRUE;
}

static void skip_input_data(j_decompress_ptr cinfo, long n) {
    jpegio_decoder_t *d = decoder_of(reinterpret_cast<j_common_ptr>(cinfo));
    if (n <= 0) {
        return;
    }
    if ((size_t)n <= d->src.bytes_in_buffer) {
        d->src.next_input_byte += n;
        d->src.bytes_in_buffer -= (size_t)n;
        return;
    }
    uint32_t rest = (uint32_t)((size_t)n - d->src.bytes_in_buffer);
    d->src.bytes_in_buffer = 0;
    int32_t skipped = d->input(d->ctx, nullptr, rest);
    if (skipped < 0 || (uint32_t)skipped < rest) {
        d->failure = JDR_INP;
        ERREXIT(cinfo, skipped < 0 ? JERR_FILE_READ : JERR_INPUT_EOF);
    }
}

static void term_source(j_decompress_ptr cinfo) {
    (void)cinfo;
}

jpegio_decoder_t *jpegio_decoder_prepare(jpegio_input_fun input, void *ctx, int32_t *width, int32_t *height,
                                         jpegio_result_t *result) {
    jpegio_decoder_t *d = static_cast<jpegio_decoder_t *>(calloc(1, sizeof(jpegio_decoder_t)));
    if (d == nullptr) {
        *result = JDR_MEM1;
        return nullptr;
    }
    d->input = input;
    d->ctx = ctx;
    d->failure = JDR_OK;
    d->cinfo.err = jpeg_std_error(&d->err);
    d->err.error_exit = error_exit;
    d->err.output_message = output_message;
    if (setjmp(d->escape) != 0) {
        *result = d->failure;
        jpegio_decoder_close(d);
        return nullptr;
    }
    jpeg_create_decompress(&d->cinfo);
    d->cinfo.mem->max_memory_to_use = JPEGIO_MAX_MEMORY;
    d->started = true;
    d->src.init_source = init_source;
    d->src.fill_input_buffer = fill_input_buffer;
    d->src.skip_input_data = skip_input_data;
    d->src.resync_to_restart = jpeg_resync_to_restart;
    d->src.term_source = term_source;
    d->src.bytes_in_buffer = 0;
    d->src.next_input_byte = nullptr;
    d->cinfo.src = &d->src;
    jpeg_read_header(&d->cinfo, TRUE);
    if (d->cinfo.progressive_mode) {
        *result = JDR_FMT3;
        jpegio_decoder_close(d);
        return nullptr;
    }
    if (d->cinfo.arith_code || d->cinfo.data_precision != 8 ||
        !(d->cinfo.jpeg_color_space == JCS_GRAYSCALE || d->cinfo.jpeg_color_space == JCS_YCbCr ||
          d->cinfo.jpeg_color_space == JCS_RGB)) {
        *result = JDR_FMT2;
        jpegio_decoder_close(d);
        return nullptr;
    }
    *width = (int32_t)d->cinfo.image_width;
    *height = (int32_t)d->cinfo.image_height;
    *result = JDR_OK;
    return d;
}

jpegio_result_t jpegio_decoder_decompress(jpegio_decoder_t *d, int scale, jpegio_output_fun output, void *ctx) {
    // Everything the decoding loop holds across a jump back is in d or
    // allocated by the library (which releases it on destruction).
    d->rows = nullptr;
    d->band = nullptr;
    if (setjmp(d->escape) != 0) {
        free(d->rows);
        free(d->band);
        d->rows = nullptr;
        d->band = nullptr;
        return d->failure;
    }
    d->cinfo.scale_num = 1;
    d->cinfo.scale_denom = 1u << scale;
    d->cinfo.out_color_space = JCS_RGB;
    d->cinfo.dither_mode = JDITHER_NONE;
    jpeg_start_decompress(&d->cinfo);
    uint32_t w = d->cinfo.output_width;
    size_t row_bytes = (size_t)w * 3;
    d->rows = static_cast<uint8_t **>(calloc(JPEGIO_BAND_ROWS, sizeof(uint8_t *) + row_bytes));
    uint32_t stride = (w + 1) & ~1u;
    d->band = static_cast<uint16_t *>(calloc((size_t)stride * JPEGIO_BAND_ROWS, sizeof(uint16_t)));
    uint8_t **rows = d->rows;
    uint16_t *band = d->band;
    if (rows == nullptr || band == nullptr) {
        free(rows);
        free(band);
        d->rows = nullptr;
        d->band = nullptr;
        return JDR_MEM1;
    }
    uint8_t *pixels = reinterpret_cast<uint8_t *>(rows + JPEGIO_BAND_ROWS);
    for (int i = 0; i < JPEGIO_BAND_ROWS; i++) {
        rows[i] = pixels + (size_t)i * row_bytes;
    }
    jpegio_result_t result = JDR_OK;
    while (d->cinfo.output_scanline < d->cinfo.output_height) {
        uint32_t top = d->cinfo.output_scanline;
        uint32_t n = 0;
        while (n < JPEGIO_BAND_ROWS && d->cinfo.output_scanline < d->cinfo.output_height) {
            n += jpeg_read_scanlines(&d->cinfo, rows + n, JPEGIO_BAND_ROWS - n);
        }
        for (uint32_t r = 0; r < n; r++) {
            const uint8_t *p = rows[r];
            uint16_t *o = band + (size_t)r * stride;
            for (uint32_t x = 0; x < w; x++, p += 3) {
                o[x] = (uint16_t)((p[0] >> 3) << 11 | (p[1] >> 2) << 5 | (p[2] >> 3));
            }
        }
        if (!output(ctx, band, (int32_t)stride, 0, (int32_t)top, (int32_t)w - 1, (int32_t)(top + n - 1))) {
            result = JDR_INTR;
            break;
        }
    }
    if (result == JDR_OK) {
        jpeg_finish_decompress(&d->cinfo);
    } else {
        jpeg_abort_decompress(&d->cinfo);
    }
    free(rows);
    free(band);
    d->rows = nullptr;
    d->band = nullptr;
    return result;
}

void jpegio_decoder_close(jpegio_decoder_t *d) {
    if (d == nullptr) {
        return;
    }
    if (d->started) {
        jpeg_destroy_decompress(&d->cinfo);
    }
    free(d);
}
