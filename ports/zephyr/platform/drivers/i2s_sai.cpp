// The I2S driver over the SAI1 transmitter (sai_tx.h): a queue of blocks in
// front of the controller, which takes one at a time; each block sent goes
// back to its memory slab from the controller's interrupt.
#include <zephyr/drivers/i2s.h>

#include "ports/zephyr/platform/kernel/kernel_internal.h"
#include "ports/zephyr/platform/drivers/sai_tx.h"

namespace {

// Moves caller-supplied sample blocks through a ring queue to the transmitter, one at a time,
// under a state machine. i2s_write queues blocks, a START trigger starts the clock and feeds the
// first, and block_done frees each finished block and feeds the next or ends the stream. The
// triggers and block_done share the state and flags, so the calls change them with interrupts
// locked. A stream must be configured before it accepts blocks, and needs at least one queued
// block to start.
constexpr int QUEUE_LEN = 8;

struct sai_data_t {
    bool initialised;
    i2s_state state;
    i2s_config cfg;
    void *queue[QUEUE_LEN];
    size_t sizes[QUEUE_LEN];
    int head;
    int count;
    bool in_flight;  // a block is with the controller
    bool stop_after_block;  // STOP: end once the block going out is sent
    bool drain;             // DRAIN: end once the queue is empty
    // Set while a DROP or PREPARE stops the transmitter, so that block_done only frees what it is
    // handed.
    bool dropping;
};

sai_data_t g_sai1;

void queue_push(sai_data_t *d, void *block, size_t size) {
    // The queue is a ring: with head 6 and count 3 the new block goes to slot (6 + 3) % 8 = 1. The
    // caller must have checked that count is below QUEUE_LEN, or the oldest entry would be
    // overwritten.
    int tail = (d->head + d->count) % QUEUE_LEN;
    d->queue[tail] = block;
    d->sizes[tail] = size;
    d->count++;
}

void *queue_pop(sai_data_t *d, size_t *size) {
    void *b = d->queue[d->head];
    *size = d->sizes[d->head];
    d->head = (d->head + 1) % QUEUE_LEN;
    d->count--;
    return b;
}

// Gives the controller the next queued block when it has none.
void feed(sai_data_t *d) {
    if (d->in_flight || d->count == 0) {
        return;
    }
    size_t size;
    void *b = queue_pop(d, &size);
    // Marked before the block is handed over, so the flag already holds if the controller finishes
    // with it at once.
    d->in_flight = true;
    z_sai_tx_send(b, size);
}

void free_queue(sai_data_t *d) {
    while (d->count > 0) {
        size_t size;
        k_mem_slab_free(d->cfg.mem_slab, queue_pop(d, &size));
    }
}

// The controller's interrupt: a block went out (or was dropped).
void block_done(void *block, void *arg) {
    sai_data_t *d = (sai_data_t *)arg;
    // This must be cleared before feed is called below, since feed does nothing while a block is
    // with the controller.
    d->in_flight = false;
    k_mem_slab_free(d->cfg.mem_slab, block);
    // Stopping the transmitter hands its blocks back through this handler. Without this return, a
    // drop on a running stream would feed the next queued block or put the stream in error.
    if (d->dropping) {
        return;
    }
    switch (d->state) {
        case I2S_STATE_RUNNING:
            if (d->count == 0) {
                // The queue ran dry: the wire idles and the stream is in error.
                d->state = I2S_STATE_ERROR;
                return;
            }
            feed(d);
            break;
        case I2S_STATE_STOPPING:
            // STOP ends here even with blocks still queued; they stay for the next START. DRAIN
            // keeps feeding until the queue is empty, and it does get there because i2s_write
            // refuses blocks in this state.
            if (d->stop_after_block || (d->drain && d->count == 0)) {
                z_sai_tx_stop();
                d->state = I2S_STATE_READY;
                d->stop_after_block = d->drain = false;
                return;
            }
            feed(d);
            break;
        default:
            break;
    }
}

sai_data_t *data_of(const device *dev) {
    sai_data_t *d = (sai_data_t *)dev->data;
    // The transmitter gets its handler on the first call that uses the device, so no separate init
    // call is needed.
    if (!d->initialised) {
        z_sai_tx_init(block_done, d);
        d->initialised = true;
        d->state = I2S_STATE_NOT_READY;
    }
    return d;
}

}  // namespace

const device z_device_dt_label_sai1 = {"sai1", nullptr, nullptr, &g_sai1, nullptr};

int i2s_configure(const device *dev, enum i2s_dir dir, const i2s_config *cfg) {
    z_point();
    if (dir != I2S_DIR_TX) {
        return -ENOSYS;
    }
    sai_data_t *d = data_of(dev);
    unsigned key = irq_lock();
    int r = 0;
    if (d->state == I2S_STATE_STOPPING) {
        r = -EAGAIN;
    } else if (d->state != I2S_STATE_NOT_READY && d->state != I2S_STATE_READY) {
        r = -EINVAL;
    } else if (cfg->frame_clk_freq == 0) {
        d->state = I2S_STATE_NOT_READY;
    } else if ((cfg->word_size != 8 && cfg->word_size != 16) || cfg->channels < 1 || cfg->channels > 2 ||
               cfg->mem_slab == nullptr || cfg->block_size == 0 ||
               (cfg->format != I2S_FMT_DATA_FORMAT_I2S && cfg->format != I2S_FMT_DATA_FORMAT_LEFT_JUSTIFIED)) {
        r = -EINVAL;
    } else {
        // The configuration is copied, but the slab it points to must outlive the stream because
        // block_done returns blocks to it.
        d->cfg = *cfg;
        z_sai_tx_configure(cfg->frame_clk_freq, cfg->word_size, cfg->channels);
        d->state = I2S_STATE_READY;
    }
    irq_unlock(key);
    return r;
}

int i2s_write(const device *dev, void *mem_block, size_t size) {
    z_point();
    sai_data_t *d = data_of(dev);
    unsigned key = irq_lock();
    int r = 0;
    // Blocks are accepted in the ready state too, so that the queue can be filled before START.
    if (d->state != I2S_STATE_READY && d->state != I2S_STATE_RUNNING) {
        r = -EIO;
    } else if (size > d->cfg.block_size) {
        r = -EINVAL;
    } else if (d->count == QUEUE_LEN) {
        // A full queue is reported at once rather than waited on. On any error the caller still
        // owns the block; on success the driver frees it to the slab once it is sent or dropped.
        r = -EAGAIN;
    } else {
        queue_push(d, mem_block, size);
        if (d->state == I2S_STATE_RUNNING) {
            feed(d);
        }
    }
    irq_unlock(key);
    return r;
}

int i2s_trigger(const device *dev, enum i2s_dir dir, enum i2s_trigger_cmd cmd) {
    z_point();
    if (dir != I2S_DIR_TX) {
        return -ENOSYS;
    }
    sai_data_t *d = data_of(dev);
    unsigned key = irq_lock();
    int r = 0;
    switch (cmd) {
        case I2S_TRIGGER_START:
            if (d->state == I2S_STATE_STOPPING && d->stop_after_block) {
                // Started again before the block going out ended: the
                // stream goes on without a gap.
                d->state = I2S_STATE_RUNNING;
                d->stop_after_block = false;
            } else if (d->state != I2S_STATE_READY) {
                r = -EIO;
            } else if (d->count == 0 && !d->in_flight) {
                r = -EIO;
            } else {
                d->state = I2S_STATE_RUNNING;
                z_sai_tx_start();
                feed(d);
            }
            break;
        case I2S_TRIGGER_STOP:
        case I2S_TRIGGER_DRAIN:
            if (d->state != I2S_STATE_RUNNING) {
                // Repeating STOP or DRAIN while the stream is already stopping succeeds and leaves
                // the first request in force.
                r = d->state == I2S_STATE_STOPPING ? 0 : -EIO;
            } else if (!d->in_flight && (cmd == I2S_TRIGGER_STOP || d->count == 0)) {
                z_sai_tx_stop();
                d->state = I2S_STATE_READY;
            } else {
                d->state = I2S_STATE_STOPPING;
                d->stop_after_block = cmd == I2S_TRIGGER_STOP;
                d->drain = cmd == I2S_TRIGGER_DRAIN;
            }
            break;
        case I2S_TRIGGER_DROP:
        case I2S_TRIGGER_PREPARE:
            if (d->state == I2S_STATE_NOT_READY) {
                r = -EIO;
                break;
            }
            // PREPARE only recovers from an error, whereas DROP works from any configured state.
            // Both end in the ready state with an empty queue.
            if (cmd == I2S_TRIGGER_PREPARE && d->state != I2S_STATE_ERROR) {
                r = -EIO;
                break;
            }
            // The flag has to be up before the transmitter stops, because the stop hands blocks
            // back through block_done.
            d->dropping = true;
            z_sai_tx_stop();
            free_queue(d);
            d->dropping = false;
            d->in_flight = false;
            d->stop_after_block = d->drain = false;
            d->state = I2S_STATE_READY;
            break;
    }
    irq_unlock(key);
    return r;
}

enum i2s_state i2s_state_get(const device *dev, enum i2s_dir dir) {
    (void)dir;
    return data_of(dev)->state;
}
