// The SAI1 transmitter on the emulated machine, which has no audio
// interface: a transmitter with nothing on its pins. It clocks blocks out on
// the kernel clock at the configured rate, so that the I2S driver above it
// paces, refills and underruns as on the board; the samples go nowhere.
#include "ports/zephyr/platform/drivers/sai_tx.h"

#include <zephyr/kernel.h>

namespace {

struct sai_t {
    z_sai_tx_done_fn done;
    void *arg;
    uint32_t rate;
    uint32_t frame_bytes;
    bool running;
    void *sending;     // the block going out
    void *waiting;     // the one after it
    size_t waiting_bytes;
    uint64_t end_ns;   // when the block going out has gone, on the kernel clock
    k_timer timer;
};

sai_t g_sai;

constexpr uint64_t NS_PER_TICK = 1000000000ull / CONFIG_SYS_CLOCK_TICKS_PER_SEC;

uint64_t now_ns() {
    return (uint64_t)k_uptime_ticks() * NS_PER_TICK;
}

// Starts bytes of block going out at start (ns on the kernel clock): right
// after the previous block, or now after an idle wire.
void begin(void *block, size_t bytes, uint64_t start) {
    uint64_t frames = bytes / g_sai.frame_bytes;
    g_sai.sending = block;
    g_sai.end_ns = start + frames * 1000000000ull / g_sai.rate;
    uint64_t tick = (g_sai.end_ns + NS_PER_TICK - 1) / NS_PER_TICK;
    k_timer_start(&g_sai.timer, K_TIMEOUT_ABS_TICKS((k_ticks_t)tick), K_NO_WAIT);
}

// The block's last frame has gone: hand it back, then the next goes out.
void block_end(k_timer *) {
    void *block = g_sai.sending;
    g_sai.sending = nullptr;
    if (g_sai.waiting != nullptr && g_sai.running) {
        void *next = g_sai.waiting;
        g_sai.waiting = nullptr;
        begin(next, g_sai.waiting_bytes, g_sai.end_ns);
    }
    if (block != nullptr) {
        g_sai.done(block, g_sai.arg);
    }
}

}  // namespace

void z_sai_tx_init(z_sai_tx_done_fn done, void *arg) {
    g_sai.done = done;
    g_sai.arg = arg;
    k_timer_init(&g_sai.timer, block_end, nullptr);
}

void z_sai_tx_configure(uint32_t rate, uint8_t bits, uint8_t channels) {
    g_sai.rate = rate != 0 ? rate : 1;
    g_sai.frame_bytes = (uint32_t)(bits / 8) * channels;
    if (g_sai.frame_bytes == 0) {
        g_sai.frame_bytes = 1;
    }
}

void z_sai_tx_start() {
    unsigned key = irq_lock();
    if (!g_sai.running) {
        g_sai.running = true;
        if (g_sai.sending == nullptr && g_sai.waiting != nullptr) {
            void *next = g_sai.waiting;
            g_sai.waiting = nullptr;
            begin(next, g_sai.waiting_bytes, now_ns());
        }
    }
    irq_unlock(key);
}

bool z_sai_tx_send(void *block, size_t bytes) {
    unsigned key = irq_lock();
    bool ok = g_sai.waiting == nullptr;
    if (ok) {
        if (g_sai.running && g_sai.sending == nullptr) {
            begin(block, bytes, now_ns());
        } else {
            g_sai.waiting = block;
            g_sai.waiting_bytes = bytes;
        }
    }
    irq_unlock(key);
    return ok;
}

void z_sai_tx_stop() {
    unsigned key = irq_lock();
    k_timer_stop(&g_sai.timer);
    g_sai.running = false;
    void *cut = g_sai.sending;
    void *dropped = g_sai.waiting;
    g_sai.sending = g_sai.waiting = nullptr;
    if (cut != nullptr) {
        g_sai.done(cut, g_sai.arg);
    }
    if (dropped != nullptr) {
        g_sai.done(dropped, g_sai.arg);
    }
    irq_unlock(key);
}
