// The SAI1 transmitter model: its clock, its block in flight and the tape.
#include "sim/sai.h"

#include <cstring>

#include "sim/audio_tape.h"
#include "sim/board.h"
#include "sim/cpu.h"
#include "sim/hw.h"

namespace {

// The transmit FIFO: a block that follows within this many frames of the one
// before goes out without a gap, as the DMA's next transfer would.
constexpr uint64_t FIFO_FRAMES = 32;

struct block_t {
    uint8_t *data;
    size_t bytes;
};

struct sai_t {
    sim_sai_done_fn done;
    void *arg;
    bool configured;
    bool running;
    uint32_t rate;
    uint8_t bits;
    uint8_t channels;
    uint32_t frame_bytes;
    int take;  // the tape's take for this configuration, -1 when none
    // Frames clocked out since the clock started: the wire's time base, so
    // that block boundaries never drift from the sample rate.
    uint64_t t0_ns;
    uint64_t frames;
    block_t current;  // going out; data null when the wire is idle
    uint64_t current_end_frame;
    block_t waiting;
    uint32_t underruns;
    bool idle;  // the wire ran dry and the underrun is counted
    sim_hw_event_t block_end;  // the current block's last frame goes out
};

sai_t g_sai;

uint64_t frame_time(uint64_t frames) {
    return g_sai.t0_ns + frames * 1000000000ull / g_sai.rate;
}

// Frames clocked since the start up to now.
uint64_t frames_now() {
    uint64_t now = sim_clock_ns();
    if (now <= g_sai.t0_ns) {
        return 0;
    }
    return (now - g_sai.t0_ns) * g_sai.rate / 1000000000ull;
}

void tape_append(const uint8_t *data, size_t bytes) {
    sim_audio_tape_t *tape = sim_audio_tape();
    if (tape == nullptr || g_sai.take < 0 || bytes == 0) {
        return;
    }
    uint64_t used = tape->used.load(std::memory_order_relaxed);
    if (used + bytes > SIM_TAPE_CAPACITY) {
        tape->lost.fetch_add(bytes);
        return;
    }
    uint8_t *dst = sim_audio_tape_data(tape) + used;
    if (data != nullptr) {
        memcpy(dst, data, bytes);
    } else {
        memset(dst, 0, bytes);
    }
    tape->used.store(used + bytes, std::memory_order_release);
    sim_audio_take_t &t = tape->take[g_sai.take];
    t.bytes.store(t.bytes.load(std::memory_order_relaxed) + bytes, std::memory_order_release);
}

void tape_new_take() {
    sim_audio_tape_t *tape = sim_audio_tape();
    g_sai.take = -1;
    if (tape == nullptr) {
        return;
    }
    uint32_t k = tape->takes.load(std::memory_order_relaxed);
    if (k >= SIM_TAPE_MAX_TAKES) {
        return;
    }
    sim_audio_take_t &t = tape->take[k];
    t.boot = sim_link()->boots;
    t.rate = g_sai.rate;
    t.bits = g_sai.bits;
    t.channels = g_sai.channels;
    t.start_ns = sim_clock_ns();
    t.offset = tape->used.load(std::memory_order_relaxed);
    t.bytes.store(0);
    t.underruns.store(0);
    t.blocks.store(0);
    tape->takes.store(k + 1, std::memory_order_release);
    g_sai.take = (int)k;
}

void count_underrun() {
    g_sai.underruns++;
    sim_hw_log("sai1 underrun after %llu frames", (unsigned long long)g_sai.frames);
    sim_audio_tape_t *tape = sim_audio_tape();
    if (tape != nullptr && g_sai.take >= 0) {
        tape->take[g_sai.take].underruns.fetch_add(1);
    }
}

// Puts a block on the wire, from the frame where the wire is now: right
// after the block before it, or, after a gap, the current frame.
void block_end(sim_hw_event_t *, void *);

void begin(block_t b) {
    uint64_t start = g_sai.frames;
    uint64_t now = frames_now();
    if (now > start + FIFO_FRAMES) {
        // The wire was idle: silence went out meanwhile.
        if (!g_sai.idle) {
            count_underrun();
        }
        tape_append(nullptr, (size_t)((now - start) * g_sai.frame_bytes));
        start = now;
    }
    g_sai.idle = false;
    g_sai.current = b;
    g_sai.current_end_frame = start + (b.bytes + g_sai.frame_bytes - 1) / g_sai.frame_bytes;
    g_sai.frames = start;
    sim_hw_at(&g_sai.block_end, frame_time(g_sai.current_end_frame), block_end, nullptr);
}

// The interrupt at the end of a block (device-event context).
void block_end(sim_hw_event_t *, void *) {
    if (!g_sai.running || g_sai.current.data == nullptr) {
        return;
    }
    block_t done = g_sai.current;
    tape_append(done.data, done.bytes);
    sim_audio_tape_t *tape = sim_audio_tape();
    if (tape != nullptr && g_sai.take >= 0) {
        tape->take[g_sai.take].blocks.fetch_add(1);
    }
    g_sai.frames = g_sai.current_end_frame;
    g_sai.current = {nullptr, 0};
    if (g_sai.waiting.data != nullptr) {
        block_t next = g_sai.waiting;
        g_sai.waiting = {nullptr, 0};
        begin(next);
    }
    g_sai.done(done.data, g_sai.arg);
    if (g_sai.running && g_sai.current.data == nullptr) {
        count_underrun();
        g_sai.idle = true;
    }
}

}  // namespace

void sim_sai_init(sim_sai_done_fn done, void *arg) {
    g_sai = {};
    g_sai.done = done;
    g_sai.arg = arg;
    g_sai.take = -1;
}

void sim_sai_configure(uint32_t rate, uint8_t bits, uint8_t channels) {
    g_sai.rate = rate;
    g_sai.bits = bits;
    g_sai.channels = channels;
    g_sai.frame_bytes = (uint32_t)channels * (bits / 8);
    g_sai.configured = rate > 0 && g_sai.frame_bytes > 0;
    if (g_sai.configured) {
        tape_new_take();
        sim_hw_log("sai1 configured: %u Hz, %u-bit, %u channels", rate, bits, channels);
    }
}

void sim_sai_start() {
    if (!g_sai.configured || g_sai.running) {
        return;
    }
    g_sai.running = true;
    g_sai.idle = false;
    g_sai.t0_ns = sim_clock_ns();
    g_sai.frames = 0;
    sim_hw_log("sai1 started");
    if (g_sai.waiting.data != nullptr && g_sai.current.data == nullptr) {
        block_t next = g_sai.waiting;
        g_sai.waiting = {nullptr, 0};
        begin(next);
    }
}

bool sim_sai_send(void *block, size_t bytes) {
    block_t b = {(uint8_t *)block, bytes};
    if (g_sai.running && g_sai.current.data == nullptr) {
        begin(b);
        return true;
    }
    if (g_sai.waiting.data != nullptr) {
        return false;
    }
    g_sai.waiting = b;
    return true;
}

void sim_sai_stop() {
    block_t cut = g_sai.current;
    block_t dropped = g_sai.waiting;
    if (g_sai.running) {
        // What went out before the clock stopped: the block's first frames,
        // or the silence of an idle wire.
        uint64_t start = g_sai.frames;
        uint64_t now = frames_now();
        uint64_t sent = now > start ? (now - start) * g_sai.frame_bytes : 0;
        if (cut.data != nullptr) {
            tape_append(cut.data, sent < cut.bytes ? (size_t)sent : cut.bytes);
        } else {
            tape_append(nullptr, (size_t)sent);
        }
    }
    if (g_sai.running) {
        sim_hw_log("sai1 stopped after %llu frames", (unsigned long long)frames_now());
    }
    g_sai.running = false;
    g_sai.current = {nullptr, 0};
    g_sai.waiting = {nullptr, 0};
    sim_hw_cancel(&g_sai.block_end);
    if (cut.data != nullptr) {
        g_sai.done(cut.data, g_sai.arg);
    }
    if (dropped.data != nullptr) {
        g_sai.done(dropped.data, g_sai.arg);
    }
}

bool sim_sai_running() {
    return g_sai.running;
}

uint32_t sim_sai_underruns() {
    return g_sai.underruns;
}
