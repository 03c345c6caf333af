// The GIF decoder OnDiskGif plays files with: open a file through a read
// callback, scan it for its frames and delays, then decode frame after
// frame, each line handed to a callback. This is the only interface to the
// decoding library; another decoder can take its place behind it.
#pragma once

#include <cstddef>
#include <cstdint>

// Results.
enum gifio_result_t {
    GIF_SUCCESS = 0,
    GIF_DECODE_ERROR = 1,
    GIF_TOO_WIDE = 2,
    GIF_INVALID_PARAMETER = 3,
    GIF_UNSUPPORTED_FEATURE = 4,
    GIF_FILE_NOT_OPEN = 5,
    GIF_EARLY_EOF = 6,
    GIF_EMPTY_FRAME = 7,
    GIF_BAD_FILE = 8,
    GIF_ERROR_MEMORY = 9,
};

// The widest canvas decoded.
#define GIFIO_MAX_WIDTH 320

// Reads up to n bytes at the file's position: how many were read (0 at the
// end), -1 on a read error.
typedef int32_t (*gifio_read_fun)(void *ctx, uint8_t *buf, uint32_t n);

struct gifio_decoder_t;

// One decoded line of a frame: indices into the frame's colour table.
struct gifio_line_t {
    int32_t left, top;  // the frame's place on the canvas
    int32_t line;       // row within the frame
    int32_t width;
    const uint8_t *pixels;
    const uint8_t *palette;  // the frame's colours, r g b each
    int32_t palette_size;
    int32_t transparent;     // index, or -1
};
typedef void (*gifio_line_fun)(void *ctx, const gifio_line_t *line);

// Opens and reads the screen descriptor; null with *result set on failure
// (GIF_TOO_WIDE for canvases wider than GIFIO_MAX_WIDTH).
gifio_decoder_t *gifio_decoder_open(gifio_read_fun read, void *ctx, int32_t *width, int32_t *height,
                                    gifio_result_t *result);
// Reads every remaining record without decoding pixels: the number of
// frames, the total of their delays and the smallest and largest (ms).
gifio_result_t gifio_decoder_scan(gifio_decoder_t *d, int32_t *frames, int32_t *duration, int32_t *min_delay,
                                  int32_t *max_delay);
// Decodes the next frame: its lines go to `line`; *delay_ms is its delay.
// GIF_EMPTY_FRAME when the file has no further frame.
gifio_result_t gifio_decoder_next_frame(gifio_decoder_t *d, gifio_line_fun line, void *ctx, int32_t *delay_ms);
void gifio_decoder_close(gifio_decoder_t *d);
