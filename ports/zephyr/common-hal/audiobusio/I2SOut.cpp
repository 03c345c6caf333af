// audiobusio.I2SOut: playing a sample source on the board's SAI controller.
//
// Four blocks circulate: the driver sends them and gives each back to the
// memory slab; the audio thread, waiting on the slab, hands the block to the
// interpreter's thread, which fills it from the source in background work;
// the audio thread then queues it with the driver again. play() fills and
// queues all four before the stream starts.
#include "ports/zephyr/common-hal/audiobusio/I2SOut.h"

#include <cstring>
#include <zephyr/devicetree.h>
#include <zephyr/drivers/i2s.h>

#include "py/gc.h"
#include "py/misc.h"
#include "py/nlr.h"
#include "py/runtime.h"
#include "ports/zephyr/zephyr_error.h"
#include "shared-bindings/microcontroller/Pin.h"
#include "shared-module/audiocore/__init__.h"

#define I2SOUT_STACK_SIZE 2048
#define I2SOUT_THREAD_PRIORITY 5
// Blocks are whole stereo frames; a source buffer longer than this goes out
// over several blocks.
#define I2SOUT_MAX_BLOCK 9216
// A source that keeps handing out empty buffers while claiming more data
// gets silence for the rest of the block.
#define I2SOUT_EMPTY_FETCH_LIMIT 4

static audiobusio_i2sout_obj_t board_i2sout;

// A driver error (negative) as OSError, its name on the kernel console first.
static void check_zephyr(int err) {
    if (err < 0) {
        raise_zephyr_error(err);
    }
}

void common_hal_audiobusio_i2sout_construct_from_device(audiobusio_i2sout_obj_t *self, const device *i2s_device) {
    self->base.type = &audiobusio_i2sout_type;
    self->i2s_dev = i2s_device;
    self->sample = VX_OBJ_NULL;
    self->slab_buffer = nullptr;
    self->block_size = 0;
    self->thread_stack = nullptr;
    self->thread_id = nullptr;
    self->left_justified = false;
    self->playing = false;
    self->paused = false;
    self->halt = false;
}

// Output from pins: on this board only the device tree's SAI1 exists
// (board.I2SOUT()); the pins are checked, then the call always fails.
void common_hal_audiobusio_i2sout_construct(audiobusio_i2sout_obj_t *self, vx_obj_t bit_clock, vx_obj_t word_select,
                                            vx_obj_t data, vx_obj_t main_clock, bool left_justified,
                                            bool external_clock) {
    if (external_clock) {
        validate_obj_is_pin(bit_clock, VX_QSTR_bit_clock);
        validate_obj_is_pin(word_select, VX_QSTR_word_select);
    } else {
        validate_obj_is_free_pin(bit_clock, VX_QSTR_bit_clock);
        validate_obj_is_free_pin(word_select, VX_QSTR_word_select);
    }
    validate_obj_is_free_pin(data, VX_QSTR_data);
    validate_obj_is_free_pin_or_none(main_clock, VX_QSTR_main_clock);
    if (external_clock) {
        vx_raise_NotImplementedError_varg(VX_ERROR_TEXT("%q"), VX_QSTR_external_clock);
    }
    vx_raise_NotImplementedError_varg(VX_ERROR_TEXT("Use device tree to define %q devices"), VX_QSTR_I2S);
}

bool common_hal_audiobusio_i2sout_deinited(audiobusio_i2sout_obj_t *self) {
    return self->i2s_dev == nullptr;
}

void common_hal_audiobusio_i2sout_deinit(audiobusio_i2sout_obj_t *self) {
    if (self->i2s_dev != nullptr) {
        common_hal_audiobusio_i2sout_stop(self);
        self->i2s_dev = nullptr;
    }
}

// ---- Filling blocks (the interpreter's thread) ----------------------------------

// The source's next buffer; a raise from the source counts as its error.
static audioio_get_buffer_result_t fetch(audiobusio_i2sout_obj_t *self, uint8_t **buffer, uint32_t *length) {
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        audioio_get_buffer_result_t r = audiosample_get_buffer(self->sample, false, 0, buffer, length);
        nlr_pop();
        return r;
    }
    *buffer = nullptr;
    *length = 0;
    return GET_BUFFER_ERROR;
}

static bool rewind_source(audiobusio_i2sout_obj_t *self) {
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        audiosample_reset_buffer(self->sample, false, 0);
        nlr_pop();
        return true;
    }
    return false;
}

// Copies source bytes into the block: a stereo source as it is, a mono one
// with each sample twice (left, then right). Returns the bytes written.
static uint32_t copy_out(audiobusio_i2sout_obj_t *self, uint8_t *dst, uint32_t room) {
    uint32_t bps = self->bytes_per_sample;
    if (self->channel_count == 2) {
        uint32_t n = self->src_len < room ? self->src_len : room;
        memcpy(dst, self->src, n);
        self->src += n;
        self->src_len -= n;
        return n;
    }
    uint32_t samples = self->src_len / bps;
    if (samples > room / (2 * bps)) {
        samples = room / (2 * bps);
    }
    for (uint32_t i = 0; i < samples; i++) {
        memcpy(dst + 2 * i * bps, self->src + i * bps, bps);
        memcpy(dst + (2 * i + 1) * bps, self->src + i * bps, bps);
    }
    self->src += samples * bps;
    self->src_len -= samples * bps;
    if (self->src_len < bps) {
        // Half a sample cannot be played.
        self->src_len = 0;
    }
    return samples * 2 * bps;
}

// Silence in the source's own format: the middle value for unsigned
// samples (a run of zeros would jump to the bottom of their range).
static void fill_silence(audiobusio_i2sout_obj_t *self, uint8_t *dst, uint32_t n) {
    if (self->samples_signed) {
        memset(dst, 0, n);
    } else if (self->bytes_per_sample == 1) {
        memset(dst, 0x80, n);
    } else {
        for (uint32_t i = 0; i + 1 < n; i += 2) {
            dst[i] = 0x00;
            dst[i + 1] = 0x80;
        }
    }
}

// The source ends with this block: the rest of it is silence.
static void end_of_source(audiobusio_i2sout_obj_t *self) {
    self->stopping = true;
    self->last_block = true;
}

static void fill_buffer(audiobusio_i2sout_obj_t *self, uint8_t *block, uint32_t size) {
    uint32_t filled = 0;
    if (self->sample == VX_OBJ_NULL || self->paused || self->stopping) {
        fill_silence(self, block, size);
        return;
    }
    int empty_fetches = 0;
    while (filled < size) {
        if (self->src_len == 0) {
            if (self->src_done) {
                // A looping source that played nothing since it was rewound
                // would loop here for ever: it ends instead.
                if (!self->loop || self->looped_empty || !rewind_source(self)) {
                    end_of_source(self);
                    break;
                }
                self->looped_empty = true;
            }
            uint8_t *buffer;
            uint32_t length;
            audioio_get_buffer_result_t r = fetch(self, &buffer, &length);
            if (r == GET_BUFFER_ERROR) {
                end_of_source(self);
                break;
            }
            self->src = buffer;
            self->src_len = buffer != nullptr ? length : 0;
            self->src_done = r == GET_BUFFER_DONE;
            if (self->src_len == 0 && !self->src_done && ++empty_fetches >= I2SOUT_EMPTY_FETCH_LIMIT) {
                break;
            }
            continue;
        }
        uint32_t n = copy_out(self, block + filled, size - filled);
        if (n == 0) {
            // Less room than one frame is left.
            break;
        }
        empty_fetches = 0;
        filled += n;
        self->looped_empty = false;
    }
    fill_silence(self, block + filled, size - filled);
}

// Background work: fills every block the audio thread handed over.
static void i2sout_fill_cb(void *data) {
    audiobusio_i2sout_obj_t *self = static_cast<audiobusio_i2sout_obj_t *>(data);
    void *block;
    while (!self->halt && k_msgq_get(&self->to_fill, &block, K_NO_WAIT) == 0) {
        fill_buffer(self, static_cast<uint8_t *>(block), (uint32_t)self->block_size);
        k_msgq_put(&self->filled, &block, K_NO_WAIT);
    }
}

// ---- The audio thread -------------------------------------------------------------

// After the source's last block: the driver sends what it holds; the thread
// waits until every block is back.
static void wait_drained(audiobusio_i2sout_obj_t *self) {
    i2s_trigger(self->i2s_dev, I2S_DIR_TX, I2S_TRIGGER_DRAIN);
    void *held[I2SOUT_BLOCKS];
    uint32_t n = 0;
    while (n < I2SOUT_BLOCKS && !self->halt && k_mem_slab_alloc(&self->mem_slab, &held[n], K_FOREVER) == 0) {
        n++;
    }
    while (n > 0) {
        k_mem_slab_free(&self->mem_slab, held[--n]);
    }
    self->drained = !self->halt;
}

static void i2sout_thread(void *p1, void *p2, void *p3) {
    audiobusio_i2sout_obj_t *self = static_cast<audiobusio_i2sout_obj_t *>(p1);
    for (;;) {
        void *block;
        if (k_mem_slab_alloc(&self->mem_slab, &block, K_FOREVER) != 0) {
            return;
        }
        if (self->halt) {
            k_mem_slab_free(&self->mem_slab, block);
            return;
        }
        k_msgq_put(&self->to_fill, &block, K_NO_WAIT);
        background_callback_add(&self->fill_cb, i2sout_fill_cb, self);
        if (k_msgq_get(&self->filled, &block, K_FOREVER) != 0 || block == nullptr || self->halt) {
            if (block != nullptr) {
                k_mem_slab_free(&self->mem_slab, block);
            }
            return;
        }
        bool last = self->last_block;
        int r = i2s_write(self->i2s_dev, block, self->block_size);
        if (r == -EIO && i2s_state_get(self->i2s_dev, I2S_DIR_TX) == I2S_STATE_ERROR && !self->paused) {
            // The queue ran dry (the interpreter's thread was busy for longer
            // than the queued blocks last): start again from this block, a
            // gap of silence rather than the end of the sound.
            i2s_trigger(self->i2s_dev, I2S_DIR_TX, I2S_TRIGGER_PREPARE);
            r = i2s_write(self->i2s_dev, block, self->block_size);
            if (r == 0) {
                r = i2s_trigger(self->i2s_dev, I2S_DIR_TX, I2S_TRIGGER_START);
            }
        }
        if (r < 0) {
            printk("i2s_write failed: %d\n", r);
            k_mem_slab_free(&self->mem_slab, block);
            self->playing = false;
            return;
        }
        if (last) {
            wait_drained(self);
            return;
        }
    }
}

// ---- Playing -------------------------------------------------------------------------

// Releases what play() took: the thread (stopped and joined first, so that
// it never touches freed blocks), the stream, the blocks, the source.
static void release_playback(audiobusio_i2sout_obj_t *self) {
    self->halt = true;
    self->stopping = true;
    i2s_trigger(self->i2s_dev, I2S_DIR_TX, I2S_TRIGGER_DROP);
    if (self->thread_id != nullptr) {
        void *wake = nullptr;
        k_msgq_put(&self->filled, &wake, K_NO_WAIT);
        k_thread_join(self->thread_id, K_FOREVER);
        self->thread_id = nullptr;
    }
    if (self->thread_stack != nullptr) {
        k_thread_stack_free(self->thread_stack);
        self->thread_stack = nullptr;
    }
    k_msgq_purge(&self->to_fill);
    k_msgq_purge(&self->filled);
    if (self->slab_buffer != nullptr) {
        m_free(self->slab_buffer);
        self->slab_buffer = nullptr;
    }
    self->sample = VX_OBJ_NULL;
    self->src = nullptr;
    self->src_len = 0;
    self->playing = false;
    self->paused = false;
}

void common_hal_audiobusio_i2sout_play(audiobusio_i2sout_obj_t *self, vx_obj_t sample, bool loop) {
    if (self->playing || self->thread_id != nullptr) {
        common_hal_audiobusio_i2sout_stop(self);
    }
    audiosample_get_protocol(sample);
    const audiosample_base_t *base = audiosample_base(sample);
    audiosample_check_for_deinit(base);
    self->channel_count = base->channel_count;
    self->bytes_per_sample = base->bits_per_sample / 8;
    self->samples_signed = base->samples_signed != 0;
    self->sample = sample;
    self->stopping = false;
    self->halt = false;
    self->loop = loop;
    self->last_block = false;
    self->drained = false;
    self->src = nullptr;
    self->src_len = 0;
    self->src_done = false;
    self->looped_empty = true;
    // Whole words (a stereo 16-bit frame, or two 8-bit ones), at least one.
    size_t block = (size_t)base->max_buffer_length * (base->channel_count == 1 ? 2 : 1);
    if (block > I2SOUT_MAX_BLOCK) {
        block = I2SOUT_MAX_BLOCK;
    }
    block = (block + 3) & ~(size_t)3;
    if (block == 0) {
        block = 4;
    }
    self->block_size = block;
    k_msgq_init(&self->to_fill, reinterpret_cast<char *>(self->to_fill_buf), sizeof(void *), I2SOUT_BLOCKS);
    k_msgq_init(&self->filled, reinterpret_cast<char *>(self->filled_buf), sizeof(void *), I2SOUT_BLOCKS + 1);

    self->slab_buffer = static_cast<uint8_t *>(m_malloc(I2SOUT_BLOCKS * block));
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        check_zephyr(k_mem_slab_init(&self->mem_slab, self->slab_buffer, block, I2SOUT_BLOCKS));
        i2s_config config = {};
        config.word_size = base->bits_per_sample;
        config.channels = 2;
        config.format = self->left_justified ? I2S_FMT_DATA_FORMAT_LEFT_JUSTIFIED : I2S_FMT_DATA_FORMAT_I2S;
        config.options = I2S_OPT_BIT_CLK_CONT | I2S_OPT_BIT_CLK_MASTER | I2S_OPT_FRAME_CLK_MASTER;
        config.frame_clk_freq = base->sample_rate;
        config.mem_slab = &self->mem_slab;
        config.block_size = block;
        config.timeout = 1000;
        int err;
        while ((err = i2s_configure(self->i2s_dev, I2S_DIR_TX, &config)) == -EAGAIN) {
            k_yield();
        }
        check_zephyr(err);
        for (int i = 0; i < I2SOUT_BLOCKS; i++) {
            void *b;
            if (k_mem_slab_alloc(&self->mem_slab, &b, K_NO_WAIT) != 0) {
                break;
            }
            fill_buffer(self, static_cast<uint8_t *>(b), (uint32_t)block);
            err = i2s_write(self->i2s_dev, b, block);
            if (err < 0) {
                printk("i2s_write failed: %d\n", err);
                k_mem_slab_free(&self->mem_slab, b);
                check_zephyr(err);
            }
            if (self->last_block) {
                break;
            }
        }
        self->thread_stack = k_thread_stack_alloc(I2SOUT_STACK_SIZE, 0);
        if (self->thread_stack == nullptr) {
            vx_raise_msg(&vx_type_MemoryError, nullptr);
        }
        if (!self->last_block) {
            self->thread_id = k_thread_create(&self->thread, self->thread_stack, I2SOUT_STACK_SIZE, i2sout_thread,
                self, nullptr, nullptr, I2SOUT_THREAD_PRIORITY, 0, K_NO_WAIT);
        }
        self->playing = true;
        check_zephyr(i2s_trigger(self->i2s_dev, I2S_DIR_TX, I2S_TRIGGER_START));
        if (self->last_block) {
            // The whole source fitted in the first blocks.
            i2s_trigger(self->i2s_dev, I2S_DIR_TX, I2S_TRIGGER_DRAIN);
        }
        nlr_pop();
    } else {
        release_playback(self);
        nlr_jump(nlr.ret_val);
    }
}

void common_hal_audiobusio_i2sout_stop(audiobusio_i2sout_obj_t *self) {
    if (!self->playing && self->thread_id == nullptr && self->slab_buffer == nullptr) {
        return;
    }
    release_playback(self);
}

void common_hal_audiobusio_i2sout_pause(audiobusio_i2sout_obj_t *self) {
    if (!self->playing || self->paused) {
        return;
    }
    self->paused = true;
    i2s_trigger(self->i2s_dev, I2S_DIR_TX, I2S_TRIGGER_STOP);
}

void common_hal_audiobusio_i2sout_resume(audiobusio_i2sout_obj_t *self) {
    if (!self->playing || !self->paused) {
        return;
    }
    self->paused = false;
    i2s_trigger(self->i2s_dev, I2S_DIR_TX, I2S_TRIGGER_START);
}

// Playing until stop() or until a non-looping source has gone out whole.
bool common_hal_audiobusio_i2sout_get_playing(audiobusio_i2sout_obj_t *self) {
    if (self->playing && self->last_block && self->thread_id == nullptr) {
        // Everything fitted before the thread: done once the driver is idle.
        return i2s_state_get(self->i2s_dev, I2S_DIR_TX) != I2S_STATE_READY;
    }
    return self->playing && !self->drained;
}

bool common_hal_audiobusio_i2sout_get_paused(audiobusio_i2sout_obj_t *self) {
    return self->playing && self->paused;
}

// ---- The board's output ------------------------------------------------------------

vx_obj_t common_hal_board_create_i2sout() {
    audiobusio_i2sout_obj_t *self = &board_i2sout;
    if (self->base.type == nullptr) {
        common_hal_audiobusio_i2sout_construct_from_device(self, DEVICE_DT_GET(DT_NODELABEL(sai1)));
    }
    return VX_OBJ_FROM_PTR(self);
}

void i2sout_reset() {
    if (board_i2sout.base.type != nullptr && board_i2sout.i2s_dev != nullptr) {
        common_hal_audiobusio_i2sout_stop(&board_i2sout);
    }
}

void i2sout_gc_collect() {
    gc_collect_root(reinterpret_cast<void **>(&board_i2sout.sample), 1);
    gc_collect_root(reinterpret_cast<void **>(&board_i2sout.slab_buffer), 1);
}
