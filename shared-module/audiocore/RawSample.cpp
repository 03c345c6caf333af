// RawSample: the whole buffer, or alternately its two halves so that the
// program can refill the half not being played.
#include "shared-module/audiocore/RawSample.h"

// Serves PCM data straight from the caller's buffer, with no copying. Construction records the
// format and the whole length in bytes; after that get_buffer hands out either the whole buffer or
// the half chosen by buffer_index, flipping the index on each call in double-buffer mode. Deinit
// drops both the data pointer and the object reference.
void common_hal_audioio_rawsample_construct(audioio_rawsample_obj_t *self, vx_obj_t buffer_obj, uint8_t *buffer,
                                            uint32_t len, uint8_t bytes_per_sample, bool samples_signed,
                                            uint8_t channel_count, uint32_t sample_rate, bool single_buffer) {
    self->buffer = buffer;
    self->buffer_obj = buffer_obj;
    self->buffer_index = 0;
    self->base.bits_per_sample = (uint8_t)(bytes_per_sample * 8);
    self->base.samples_signed = samples_signed;
    self->base.max_buffer_length = len;
    self->base.channel_count = channel_count;
    self->base.sample_rate = sample_rate;
    self->base.single_buffer = single_buffer;
}

void common_hal_audioio_rawsample_deinit(audioio_rawsample_obj_t *self) {
    self->buffer = nullptr;
    self->buffer_obj = VX_OBJ_NULL;
    audiosample_mark_deinit(&self->base);
}

static void rawsample_reset_buffer(vx_obj_t self_in, bool single_channel_output, uint8_t channel) {
}

static audioio_get_buffer_result_t rawsample_get_buffer(vx_obj_t self_in, bool single_channel_output,
                                                        uint8_t channel, uint8_t **buffer, uint32_t *buffer_length) {
    audioio_rawsample_obj_t *self = VX_OBJ_TO_PTR<audioio_rawsample_obj_t>(self_in);
    uint32_t len = self->base.max_buffer_length;
    uint8_t *start = self->buffer;
    if (!self->base.single_buffer) {
        // With max_buffer_length 1000, successive calls return 500 bytes at offset 0, then 500,
        // then 0 again.
        len /= 2;
        start += self->buffer_index * len;
        self->buffer_index ^= 1;
    }
    // Points at the channel's first sample within the interleaved frames. For 16-bit stereo,
    // channel 1 starts 2 bytes in; for mono the remainder is 0, so both channels read the same
    // samples.
    if (single_channel_output) {
        start += (channel % self->base.channel_count) * (self->base.bits_per_sample / 8);
    }
    *buffer = start;
    *buffer_length = len;
    return GET_BUFFER_DONE;
}

const audiosample_p_t audioio_rawsample_proto = {
    VX_QSTR_protocol_audiosample, rawsample_reset_buffer, rawsample_get_buffer};
