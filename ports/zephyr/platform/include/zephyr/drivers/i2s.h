// The I2S driver interface (transmit side): configure a direction, queue
// memory-slab blocks, and trigger the stream's state changes.
//
// Blocks come from the configured memory slab; the driver returns each one
// to the slab when it has been sent or dropped. States: NOT_READY until
// configured, READY, RUNNING after START, STOPPING after STOP (the block
// going out finishes) or DRAIN (every queued block goes out), ERROR after an
// underrun (the queue ran dry while running; writes then fail until DROP or
// PREPARE). START during a STOP's last block cancels the stop.
#pragma once

#include <cstddef>
#include <cstdint>

#include <zephyr/device.h>
#include <zephyr/kernel.h>

typedef uint8_t i2s_fmt_t;
typedef uint8_t i2s_opt_t;

#define I2S_FMT_DATA_FORMAT_I2S ((i2s_fmt_t)0)
#define I2S_FMT_DATA_FORMAT_PCM_SHORT ((i2s_fmt_t)1)
#define I2S_FMT_DATA_FORMAT_PCM_LONG ((i2s_fmt_t)2)
#define I2S_FMT_DATA_FORMAT_LEFT_JUSTIFIED ((i2s_fmt_t)3)
#define I2S_FMT_DATA_FORMAT_RIGHT_JUSTIFIED ((i2s_fmt_t)4)

// 0: the controller drives the bit and frame clocks, bit clock continuous.
#define I2S_OPT_BIT_CLK_CONT ((i2s_opt_t)0)
#define I2S_OPT_BIT_CLK_MASTER ((i2s_opt_t)0)
#define I2S_OPT_FRAME_CLK_MASTER ((i2s_opt_t)0)

enum i2s_dir {
    I2S_DIR_RX = 0,
    I2S_DIR_TX = 1,
    I2S_DIR_BOTH = 2,
};

enum i2s_state {
    I2S_STATE_NOT_READY,
    I2S_STATE_READY,
    I2S_STATE_RUNNING,
    I2S_STATE_STOPPING,
    I2S_STATE_ERROR,
};

enum i2s_trigger_cmd {
    I2S_TRIGGER_START,
    I2S_TRIGGER_STOP,
    I2S_TRIGGER_DRAIN,
    I2S_TRIGGER_DROP,
    I2S_TRIGGER_PREPARE,
};

struct i2s_config {
    uint8_t word_size;  // bits per sample
    uint8_t channels;
    i2s_fmt_t format;
    i2s_opt_t options;
    uint32_t frame_clk_freq;  // 0: back to NOT_READY
    k_mem_slab *mem_slab;
    size_t block_size;
    int32_t timeout;  // ms a write may wait for room in the queue
};

// The board's SAI1 controller.
extern const device z_device_dt_label_sai1;

int i2s_configure(const device *dev, enum i2s_dir dir, const i2s_config *cfg);
// Queues a block of size bytes (at most the block size) for transmission.
int i2s_write(const device *dev, void *mem_block, size_t size);
int i2s_trigger(const device *dev, enum i2s_dir dir, enum i2s_trigger_cmd cmd);
// The transmit stream's state (for diagnostics and tests).
enum i2s_state i2s_state_get(const device *dev, enum i2s_dir dir);
