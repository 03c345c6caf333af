// The audio sample protocol: the header every sample source starts with, the
// two operations a consumer calls on it and their results.
//
// A consumer (the I2S output, a mixer voice) repeatedly asks its source for
// the next buffer of PCM data. Samples are little-endian, interleaved left and
// right for two channels; 8-bit samples are unsigned and 16-bit samples
// signed unless the header says otherwise.
#pragma once

#include <cstdint>

#include "py/obj.h"

enum audioio_get_buffer_result_t : uint8_t {
    GET_BUFFER_DONE = 0,       // the buffer returned is the last one
    GET_BUFFER_MORE_DATA = 1,
    GET_BUFFER_ERROR = 2,
};

// First in every source object.
struct audiosample_base_t {
    vx_obj_base_t base;
    uint32_t sample_rate;        // samples per second per channel
    uint32_t max_buffer_length;  // largest buffer in bytes the source returns
    uint8_t bits_per_sample;     // 8 or 16
    uint8_t channel_count;       // 1 or 2; 0 marks a deinitialised source
    uint8_t samples_signed;
    bool single_buffer;  // one buffer that stays valid, or two that alternate
};

// In single-channel mode (a consumer that takes left and right apart) the
// buffer returned starts at the first sample of `channel` inside the
// interleaved data and the consumer steps over channel_count samples.
typedef void (*audiosample_reset_buffer_fun)(vx_obj_t self, bool single_channel_output, uint8_t channel);
typedef audioio_get_buffer_result_t (*audiosample_get_buffer_fun)(vx_obj_t self, bool single_channel_output,
                                                                   uint8_t channel, uint8_t **buffer,
                                                                   uint32_t *buffer_length);

// The type protocol named protocol_audiosample.
struct audiosample_p_t {
    uint16_t name;
    audiosample_reset_buffer_fun reset_buffer;
    audiosample_get_buffer_fun get_buffer;
};

VX_ALWAYS_INLINE audiosample_base_t *audiosample_base(vx_obj_t source) {
    return VX_OBJ_TO_PTR<audiosample_base_t>(source);
}
VX_ALWAYS_INLINE bool audiosample_deinited(const audiosample_base_t *self) {
    return self->channel_count == 0;
}
VX_ALWAYS_INLINE void audiosample_mark_deinit(audiosample_base_t *self) {
    self->channel_count = 0;
}
void audiosample_check_for_deinit(const audiosample_base_t *self);

// The protocol record of a source; raises the protocol TypeError for an
// object that is not one.
const audiosample_p_t *audiosample_get_protocol(vx_obj_t source);

// A deinitialised source yields no data and GET_BUFFER_ERROR.
audioio_get_buffer_result_t audiosample_get_buffer(vx_obj_t source, bool single_channel_output, uint8_t channel,
                                                   uint8_t **buffer, uint32_t *buffer_length);
void audiosample_reset_buffer(vx_obj_t source, bool single_channel_output, uint8_t channel);

// Checks that other can feed self: ValueError "The sample's %q does not
// match" naming the first property that differs. With allow_mono_to_stereo a
// mono source may feed a stereo consumer.
void audiosample_must_match(const audiosample_base_t *self, vx_obj_t other, bool allow_mono_to_stereo);

// The shared Python properties (each raises the deinitialised error).
vx_obj_t audiosample_get_sample_rate_obj(vx_obj_t self);
void audiosample_set_sample_rate_obj(vx_obj_t self, vx_obj_t rate);
vx_obj_t audiosample_get_bits_per_sample_obj(vx_obj_t self);
vx_obj_t audiosample_get_channel_count_obj(vx_obj_t self);
