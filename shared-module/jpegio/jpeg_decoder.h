// The JPEG decoder JpegDecoder uses: headers from an input callback, then
// the picture scaled by 1/2^scale, handed on a band of rows at a time as
// RGB565 values. Baseline files only: progressive ones are refused. This is
// the only interface to the decoding library; another decoder can take its
// place behind it.
#pragma once

#include <cstddef>
#include <cstdint>

enum jpegio_result_t {
    JDR_OK = 0,
    JDR_INTR = 1,  // stopped by the output callback
    JDR_INP = 2,   // the input failed or ended too early
    JDR_MEM1 = 3,
    JDR_MEM2 = 4,
    JDR_PAR = 5,
    JDR_FMT1 = 6,  // damaged data
    JDR_FMT2 = 7,  // valid but not supported
    JDR_FMT3 = 8,  // progressive
};

// Copies the next n bytes into buf, or skips them when buf is null: the
// count moved (less at the end), -1 on an error.
typedef int32_t (*jpegio_input_fun)(void *ctx, uint8_t *buf, uint32_t n);
// A decoded rectangle (corners inclusive) of (right - left + 1) x
// (bottom - top + 1) RGB565 pixels, in rows `stride` values apart (an even
// number: as a 16-bit bitmap of that width stores them); false stops the
// decoding.
typedef bool (*jpegio_output_fun)(void *ctx, const uint16_t *pixels, int32_t stride, int32_t left, int32_t top,
                                  int32_t right, int32_t bottom);

struct jpegio_decoder_t;

// Reads the headers: the decoder (free it with jpegio_decoder_close) and the
// picture's size, or null with the result.
jpegio_decoder_t *jpegio_decoder_prepare(jpegio_input_fun input, void *ctx, int32_t *width, int32_t *height,
                                         jpegio_result_t *result);
// Decodes the picture at 1/2^scale (scale 0 to 3). The decoder cannot be
// used again afterwards.
jpegio_result_t jpegio_decoder_decompress(jpegio_decoder_t *d, int scale, jpegio_output_fun output, void *ctx);
void jpegio_decoder_close(jpegio_decoder_t *d);
