// WaveFile: a sample source streaming the PCM data of a WAV file through two
// small buffers, read once and shared by a left and a right consumer.
#pragma once

#include "shared-module/audiocore/__init__.h"

struct audioio_wavefile_obj_t {
    audiosample_base_t base;
    uint8_t *buffer;
    uint8_t *second_buffer;
    uint32_t buffer_length;  // bytes valid in each
    uint32_t second_buffer_length;
    uint32_t file_length;  // size of the data chunk
    uint32_t data_start;   // file offset of the first data byte
    uint32_t buffer_index;  // buffers filled; the low bit picks the one filled next
    uint32_t bytes_remaining;
    uint32_t len;  // size of each buffer
    vx_obj_t file;
    uint32_t read_count;  // buffers read from the file since the rewind
    uint32_t left_read_count;
    uint32_t right_read_count;
};

extern const audiosample_p_t audioio_wavefile_proto;

// Reads the header of the binary file stream. buffer (null: two are
// allocated) holds buffer_size bytes, split into the two halves.
void common_hal_audioio_wavefile_construct(audioio_wavefile_obj_t *self, vx_obj_t file, uint8_t *buffer,
                                           size_t buffer_size);
void common_hal_audioio_wavefile_deinit(audioio_wavefile_obj_t *self);
