// audiobusio.I2SOut on this port: the board's SAI controller through the
// I2S driver, with an audio thread that keeps the driver's queue full.
//
// The thread never runs a sample source itself: sources read files, take
// memory from the collected heap and change with the program, all of which
// belongs to the interpreter's thread. The thread takes each block the
// driver gives back, has the interpreter's thread fill it from the source
// (through background work) and queues it again.
#pragma once

#include <zephyr/device.h>
#include <zephyr/kernel.h>

#include "py/obj.h"
#include "shared-bindings/microcontroller/Pin.h"
#include "supervisor/shared/background_callback.h"

#define I2SOUT_BLOCKS 4

struct audiobusio_i2sout_obj_t {
    vx_obj_base_t base;
    const device *i2s_dev;  // null: deinitialised
    const mcu_pin_obj_t *bit_clock;  // pins: not used on this port
    const mcu_pin_obj_t *word_select;
    const mcu_pin_obj_t *data;
    const mcu_pin_obj_t *main_clock;
    vx_obj_t sample;  // the source being played, or null
    k_mem_slab mem_slab;
    uint8_t *slab_buffer;  // I2SOUT_BLOCKS blocks, from the collected heap
    k_thread thread;
    k_thread_stack_t *thread_stack;
    k_tid_t thread_id;
    size_t block_size;
    bool left_justified;
    bool playing;
    bool paused;
    bool loop;
    bool stopping;  // no more source data: the last block is on its way
    bool single_buffer;
    uint8_t bytes_per_sample;
    uint8_t channel_count;
    bool samples_signed;  // of the current source (its silence)
    // The hand-over between the audio thread and the interpreter's thread:
    // empty blocks to fill, and filled ones (null: stop).
    k_msgq to_fill;
    k_msgq filled;
    void *to_fill_buf[I2SOUT_BLOCKS];
    void *filled_buf[I2SOUT_BLOCKS + 1];
    background_callback_t fill_cb;
    bool halt;    // stop(): the thread ends at once
    bool last_block;  // the block being filled is the source's last
    bool drained;  // the last block has gone out
    // The part of the source's buffer not yet copied into a block.
    uint8_t *src;
    uint32_t src_len;
    bool src_done;      // that buffer was the source's last
    bool looped_empty;  // nothing played since the source was rewound
};

extern const vx_obj_type_t audiobusio_i2sout_type;

void common_hal_audiobusio_i2sout_construct_from_device(audiobusio_i2sout_obj_t *self, const device *i2s_device);
[[noreturn]] void common_hal_audiobusio_i2sout_construct(audiobusio_i2sout_obj_t *self, vx_obj_t bit_clock,
                                                         vx_obj_t word_select, vx_obj_t data, vx_obj_t main_clock,
                                                         bool left_justified, bool external_clock);
void common_hal_audiobusio_i2sout_deinit(audiobusio_i2sout_obj_t *self);
bool common_hal_audiobusio_i2sout_deinited(audiobusio_i2sout_obj_t *self);
void common_hal_audiobusio_i2sout_play(audiobusio_i2sout_obj_t *self, vx_obj_t sample, bool loop);
void common_hal_audiobusio_i2sout_stop(audiobusio_i2sout_obj_t *self);
void common_hal_audiobusio_i2sout_pause(audiobusio_i2sout_obj_t *self);
void common_hal_audiobusio_i2sout_resume(audiobusio_i2sout_obj_t *self);
bool common_hal_audiobusio_i2sout_get_playing(audiobusio_i2sout_obj_t *self);
bool common_hal_audiobusio_i2sout_get_paused(audiobusio_i2sout_obj_t *self);

// The board's SAI1 output, built on first use (board.I2SOUT()).
vx_obj_t common_hal_board_create_i2sout();
// Stops the board's output (after every run, before the heap goes).
void i2sout_reset();
// Marks the playing source and the block memory for the collector.
void i2sout_gc_collect();
