// MPEG audio Layer III frames: finding and reading frame headers, and
// decoding one frame at a time (the decoding itself is libmpg123's).
#pragma once

#include <cstdint>

#define MP3DEC_MAX_FRAME_SAMPLES (1152 * 2)  // one frame, both channels
#define MP3DEC_HEADER_BYTES 4

enum mp3dec_result_t : int {
    MP3DEC_OK = 0,
    MP3DEC_ERR_INDATA_UNDERFLOW = -1,    // not all of the frame's bytes are there yet
    MP3DEC_ERR_MAINDATA_UNDERFLOW = -2,  // the frame gave no samples (bit reservoir, tag frame)
    MP3DEC_ERR_HEADER = -3,              // not a valid Layer III frame header
    MP3DEC_ERR_DECODE = -4,              // the decoder refused the frame
};

struct mp3dec_frame_info_t {
    uint32_t sample_rate;
    uint8_t channels;
    uint16_t samples;      // output samples, all channels together
    uint16_t frame_bytes;  // header included
};

struct mp3dec_t;

// Null when out of memory.
mp3dec_t *mp3dec_new();
void mp3dec_free(mp3dec_t *dec);
// Forgets everything decoded so far (a new stream or a seek).
void mp3dec_reset(mp3dec_t *dec);

// Offset of the first valid frame header in buf, or -1.
int mp3dec_find_sync(const uint8_t *buf, int len);
// The header at buf (len bytes available): MP3DEC_OK or MP3DEC_ERR_HEADER.
int mp3dec_frame_info(const uint8_t *buf, int len, mp3dec_frame_info_t *info);
// Whether the decoder holds a decoded frame that needs no more input.
bool mp3dec_has_frame(mp3dec_t *dec);
// Decodes the frame at *inbuf into out (room for MP3DEC_MAX_FRAME_SAMPLES):
// *inbuf and *bytes_left move past what was consumed (nothing on input
// underflow, or when a frame decoded earlier is handed out first); *samples
// is the count written, all channels together.
int mp3dec_decode(mp3dec_t *dec, const uint8_t **inbuf, int *bytes_left, int16_t *out, int *samples);
