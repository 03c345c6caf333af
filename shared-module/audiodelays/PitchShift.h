// audiodelays.PitchShift and audiodelays.GranularPitchShift: the pitch of the
// input changed without its speed, by a read head looping over a short window
// of recent input at another rate (with a cross-fade where it passes the
// write head), or by overlapping Hann-windowed grains read at that rate.
#pragma once

#include "shared-module/audiodelays/effect.h"

// semitones beyond this either way are read as this: four octaves.
#define AUDIODELAYS_PITCH_MAX_SEMITONES 48

struct audiodelays_pitch_shift_obj_t {
    audiodelays_effect_t effect;
    synthio_block_slot_t semitones;
    vx_float_t current_semitones;  // the value read_rate was made from
    synthio_block_slot_t mix;
    int16_t *window_buffer;  // a window per channel
    uint32_t window_len;  // bytes
    int16_t *overlap_buffer;  // null without cross-fade
    uint32_t overlap_len;  // bytes
    uint32_t window_index;
    uint32_t overlap_index;
    uint32_t read_index;  // 24.8
    uint32_t read_rate;  // 8.8
    bool freeze;
};

#define AUDIODELAYS_MAX_GRAINS 8

struct audiodelays_granular_grain_t {
    bool active;
    uint32_t read_index;  // 24.8 into the capture ring
    uint32_t read_rate;  // 8.8
    uint32_t phase;  // frames played
    uint32_t length;
};

struct audiodelays_granular_pitch_shift_obj_t {
    audiodelays_effect_t effect;
    synthio_block_slot_t semitones;
    vx_float_t current_semitones;
    synthio_block_slot_t mix;
    int16_t *capture_buffer;  // a ring per channel
    uint32_t capture_len;  // samples per channel: 2 x grain size
    uint32_t write_index;
    audiodelays_granular_grain_t grains[AUDIODELAYS_MAX_GRAINS];
    uint32_t samples_until_next_grain;
    uint32_t grain_size;
    uint32_t density;  // 1..8
    vx_float_t spread;  // 0..1
    uint32_t rng_state;
    uint32_t grain_gain;  // Q15
    int16_t *envelope_table;  // grain_size entries
    uint32_t envelope_len;
    uint32_t read_rate;  // 8.8
};

extern const vx_obj_type_t audiodelays_pitch_shift_type;
extern const vx_obj_type_t audiodelays_granular_pitch_shift_type;

// 2^(semitones / 12) in 8.8 fixed point, semitones limited to the range
// above (not a number: the lower limit).
uint32_t audiodelays_pitch_rate(vx_float_t semitones);

void common_hal_audiodelays_pitch_shift_construct(audiodelays_pitch_shift_obj_t *self, vx_obj_t semitones,
                                                  vx_obj_t mix, uint32_t window, uint32_t overlap,
                                                  uint32_t buffer_size, uint8_t bits_per_sample,
                                                  bool samples_signed, uint8_t channel_count, uint32_t sample_rate);
void common_hal_audiodelays_pitch_shift_set_semitones(audiodelays_pitch_shift_obj_t *self, vx_obj_t semitones);

void common_hal_audiodelays_granular_pitch_shift_construct(audiodelays_granular_pitch_shift_obj_t *self,
                                                           vx_obj_t semitones, vx_obj_t mix, uint32_t grain_size,
                                                           uint32_t density, vx_float_t spread, uint32_t buffer_size,
                                                           uint8_t bits_per_sample, bool samples_signed,
                                                           uint8_t channel_count, uint32_t sample_rate);
void common_hal_audiodelays_granular_pitch_shift_set_semitones(audiodelays_granular_pitch_shift_obj_t *self,
                                                               vx_obj_t semitones);
// Limited to 0..1 (not a number: 0).
void common_hal_audiodelays_granular_pitch_shift_set_spread(audiodelays_granular_pitch_shift_obj_t *self,
                                                            vx_float_t spread);
