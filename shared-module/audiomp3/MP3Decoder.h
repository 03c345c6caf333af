// audiomp3.MP3Decoder: a sample source decoding an MPEG audio Layer III
// stream frame by frame while it plays. Input is read ahead into a buffer,
// refilled when a frame is decoded and from background work.
#pragma once

#include "shared-module/audiocore/__init__.h"
#include "shared-module/audiomp3/mp3dec.h"
#include "supervisor/shared/background_callback.h"

#define MP3_PCM_BUFFER_BYTES (MP3DEC_MAX_FRAME_SAMPLES * 2)
#define MP3_INBUF_BYTES 2048

struct audiomp3_inbuf_t {
    uint8_t *buf;
    uint32_t size;
    uint32_t read_off;   // next unread byte
    uint32_t write_off;  // end of valid data
};

struct audiomp3_mp3file_obj_t {
    audiosample_base_t base;
    audiomp3_inbuf_t inbuf;
    int16_t *pcm_buffer[2];
    uint8_t buffer_index;  // the output buffer filled most recently
    uint8_t other_buffer_index;
    uint8_t other_channel;  // still to be served from other_buffer_index; 255: none
    mp3dec_t *decoder;
    vx_obj_t stream;
    vx_obj_t settimeout_args[3];  // the stream's settimeout, the stream, the argument
    bool block_ok;  // the stream is in blocking mode
    bool eof;
    uint32_t samples_decoded;
    uint32_t id3_remaining;  // tag bytes still to discard from an unseekable stream
    background_callback_t inbuf_fill_cb;
};

void common_hal_audiomp3_mp3file_construct(audiomp3_mp3file_obj_t *self, vx_obj_t stream, uint8_t *buffer,
                                           size_t buffer_size);
void common_hal_audiomp3_mp3file_set_file(audiomp3_mp3file_obj_t *self, vx_obj_t stream);
void common_hal_audiomp3_mp3file_deinit(audiomp3_mp3file_obj_t *self);
bool common_hal_audiomp3_mp3file_deinited(audiomp3_mp3file_obj_t *self);
float common_hal_audiomp3_mp3file_get_rms_level(audiomp3_mp3file_obj_t *self);
uint32_t common_hal_audiomp3_mp3file_get_samples_decoded(audiomp3_mp3file_obj_t *self);

extern const audiosample_p_t audiomp3_mp3file_proto;
