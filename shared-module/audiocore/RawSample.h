// RawSample: a sample source over PCM data in the caller's memory, played in
// place.
#pragma once

#include "shared-module/audiocore/__init__.h"

struct audioio_rawsample_obj_t {
    audiosample_base_t base;
    uint8_t *buffer;
    vx_obj_t buffer_obj;   // keeps the memory alive while the sample lives
    uint8_t buffer_index;  // double-buffer mode: the half handed out next
};

extern const audiosample_p_t audioio_rawsample_proto;

// len is in bytes; bytes_per_sample 1 or 2.
void common_hal_audioio_rawsample_construct(audioio_rawsample_obj_t *self, vx_obj_t buffer_obj, uint8_t *buffer,
                                            uint32_t len, uint8_t bytes_per_sample, bool samples_signed,
                                            uint8_t channel_count, uint32_t sample_rate, bool single_buffer);
void common_hal_audioio_rawsample_deinit(audioio_rawsample_obj_t *self);
