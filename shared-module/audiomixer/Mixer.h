// audiomixer.Mixer: a sample source that plays several sources at once, each
// through a voice with its own level and panning, added with saturation.
#pragma once

#include "shared-module/audiocore/__init__.h"
#include "shared-module/synthio/block.h"

struct audiomixer_mixer_obj_t;

struct audiomixer_mixervoice_obj_t {
    vx_obj_base_t base;
    audiomixer_mixer_obj_t *parent;
    vx_obj_t sample;  // the playing source, or null
    bool loop;
    bool more_data;  // the source's last buffer was not its last
    bool looped_empty;  // no sample played since the source was last rewound
    uint8_t *remaining_buffer;  // into the source's current buffer
    uint32_t buffer_length;     // bytes left in it, whole words when fetched
    synthio_block_slot_t level;
    synthio_block_slot_t panning;
    int32_t active_lo_level;  // Q15 gains in use for the low and high halves
    int32_t active_hi_level;
};

struct audiomixer_mixer_obj_t {
    audiosample_base_t base;
    uint32_t *first_buffer;
    uint32_t *second_buffer;
    uint32_t len;  // bytes per buffer
    bool use_first_buffer;  // which buffer is mixed next
    uint32_t read_count;
    uint32_t left_read_count;
    uint32_t right_read_count;
    uint8_t voice_count;
    vx_obj_t voice_tuple;
    audiomixer_mixervoice_obj_t *voice[];
};

extern const audiosample_p_t audiomixer_mixer_proto;
extern const vx_obj_type_t audiomixer_mixer_type;
extern const vx_obj_type_t audiomixer_mixervoice_type;

// The buffers come from the heap without a collection; the voices are made
// and published as voice_tuple.
void common_hal_audiomixer_mixer_construct(audiomixer_mixer_obj_t *self, uint8_t voice_count, uint32_t buffer_size,
                                           uint8_t bits_per_sample, bool samples_signed, uint8_t channel_count,
                                           uint32_t sample_rate);
void common_hal_audiomixer_mixer_deinit(audiomixer_mixer_obj_t *self);
bool common_hal_audiomixer_mixer_deinited(audiomixer_mixer_obj_t *self);
bool common_hal_audiomixer_mixer_get_playing(audiomixer_mixer_obj_t *self);

void common_hal_audiomixer_mixervoice_construct(audiomixer_mixervoice_obj_t *self);
void common_hal_audiomixer_mixervoice_play(audiomixer_mixervoice_obj_t *self, vx_obj_t sample, bool loop);
void common_hal_audiomixer_mixervoice_stop(audiomixer_mixervoice_obj_t *self);
void common_hal_audiomixer_mixervoice_end(audiomixer_mixervoice_obj_t *self);
bool common_hal_audiomixer_mixervoice_get_playing(audiomixer_mixervoice_obj_t *self);
