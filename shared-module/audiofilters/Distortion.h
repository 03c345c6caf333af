// audiofilters.Distortion: clip, lo-fi, overdrive and wave-shaping curves
// between a gain before and a gain after, in decibels.
#pragma once

#include "shared-module/audiodelays/effect.h"

// Holds the settings of the distortion effect and names the curves that Distortion.cpp chooses its
// sample loop by, once per chunk. The slots are read afresh for each chunk, so a live block can
// move drive, gains or mix while sound plays, whereas mode and soft_clip are plain values.
enum audiofilters_distortion_mode : uint8_t {
    DISTORTION_MODE_CLIP = 0,
    DISTORTION_MODE_LOFI = 1,
    DISTORTION_MODE_OVERDRIVE = 2,
    DISTORTION_MODE_WAVESHAPE = 3,
};
#define DISTORTION_MODE_COUNT 4

struct audiofilters_distortion_obj_t {
    // Must stay first: distortion_process casts the framework's effect pointer straight to this
    // struct.
    audiodelays_effect_t effect;
    // Read within 0..1. Lo-fi clears round(14 * drive) low bits, so 0.5 clears 7; overdrive does
    // not use it.
    synthio_block_slot_t drive;
    synthio_block_slot_t pre_gain;  // dB
    synthio_block_slot_t post_gain;  // dB
    audiofilters_distortion_mode mode;
    bool soft_clip;
    synthio_block_slot_t mix;
};

extern const vx_obj_type_t audiofilters_distortion_type;
extern const vx_obj_type_t audiofilters_distortion_mode_type;

void common_hal_audiofilters_distortion_construct(audiofilters_distortion_obj_t *self, vx_obj_t drive,
                                                  vx_obj_t pre_gain, vx_obj_t post_gain,
                                                  audiofilters_distortion_mode mode, bool soft_clip, vx_obj_t mix,
                                                  uint32_t buffer_size, uint8_t bits_per_sample,
                                                  bool samples_signed, uint8_t channel_count, uint32_t sample_rate);
