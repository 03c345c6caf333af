// The I2S driver over the SAI1 model: blocks go out at the sample rate in
// virtual time and come back to their slab, the tape holds exactly what was
// sent, an empty queue while running is an underrun, and STOP, DRAIN, DROP
// and START change the stream as they should.
#include <gtest/gtest.h>

#include <cstring>
#include <zephyr/drivers/i2s.h>
#include <zephyr/kernel.h>

#include "board_fixture.h"
#include "sim/audio_tape.h"

namespace {

constexpr size_t BLOCK = 400;  // 100 stereo 16-bit frames: 12.5 ms at 8000 Hz
alignas(4) uint8_t g_mem[4 * BLOCK];
k_mem_slab g_slab;
const device *const g_dev = &z_device_dt_label_sai1;

int configure(uint32_t rate) {
    k_mem_slab_init(&g_slab, g_mem, BLOCK, 4);
    i2s_config cfg = {};
    cfg.word_size = 16;
    cfg.channels = 2;
    cfg.format = I2S_FMT_DATA_FORMAT_I2S;
    cfg.frame_clk_freq = rate;
    cfg.mem_slab = &g_slab;
    cfg.block_size = BLOCK;
    cfg.timeout = 1000;
    return i2s_configure(g_dev, I2S_DIR_TX, &cfg);
}

// A block whose bytes tell which block it is.
void *pattern_block(int n) {
    void *b;
    if (k_mem_slab_alloc(&g_slab, &b, K_NO_WAIT) != 0) {
        return nullptr;
    }
    for (size_t i = 0; i < BLOCK; i++) {
        ((uint8_t *)b)[i] = (uint8_t)(n * 16 + i % 16);
    }
    return b;
}

// The last take as printed lines: frames, underruns, and the block numbers
// its bytes carry (every BLOCK bytes), '-' for silence.
void print_take() {
    sim_audio_tape_t *t = sim_audio_tape();
    uint32_t k = t->takes.load() - 1;
    const sim_audio_take_t &take = t->take[k];
    uint64_t bytes = take.bytes.load();
    printk("take %u: %llu frames, %u underruns:", k, (unsigned long long)(bytes / 4), take.underruns.load());
    const uint8_t *d = sim_audio_tape_data(t) + take.offset;
    for (uint64_t off = 0; off < bytes; off += BLOCK) {
        uint64_t n = bytes - off < BLOCK ? bytes - off : BLOCK;
        bool silent = true;
        for (uint64_t i = 0; i < n; i++) {
            silent = silent && d[off + i] == 0;
        }
        printk(" %c%s", silent ? '-' : (char)('0' + d[off] / 16), n < BLOCK ? "/" : "");
    }
    printk("\n");
}

TEST(I2S, BlocksGoOutAtTheSampleRateAndAnEmptyQueueIsAnUnderrun) {
    board_run_t r = run_board([]() {
        printk("start before configure: %d\n", i2s_trigger(g_dev, I2S_DIR_TX, I2S_TRIGGER_START));
        printk("configure %d\n", configure(8000));
        printk("start with nothing queued: %d\n", i2s_trigger(g_dev, I2S_DIR_TX, I2S_TRIGGER_START));
        for (int n = 1; n <= 4; n++) {
            i2s_write(g_dev, pattern_block(n), BLOCK);
        }
        int64_t t0 = k_uptime_ticks();
        printk("start %d\n", i2s_trigger(g_dev, I2S_DIR_TX, I2S_TRIGGER_START));
        // Each block comes back to the slab once it has gone out.
        for (int n = 1; n <= 4; n++) {
            void *b;
            k_mem_slab_alloc(&g_slab, &b, K_FOREVER);
            printk("block %d back after %lld ticks\n", n, (long long)(k_uptime_ticks() - t0));
        }
        k_sleep(K_MSEC(5));
        printk("state %d\n", i2s_state_get(g_dev, I2S_DIR_TX));
        printk("write %d\n", i2s_write(g_dev, g_mem, BLOCK));
        print_take();
        printk("drop %d\n", i2s_trigger(g_dev, I2S_DIR_TX, I2S_TRIGGER_DROP));
        printk("state %d\n", i2s_state_get(g_dev, I2S_DIR_TX));
        return 0;
    });
    ASSERT_EQ(r.exit_code, 0) << r.klog;
    EXPECT_EQ(r.klog,
              "start before configure: -5\nconfigure 0\nstart with nothing queued: -5\nstart 0\n"
              "block 1 back after 125 ticks\nblock 2 back after 250 ticks\nblock 3 back after 375 ticks\n"
              "block 4 back after 500 ticks\nstate 4\nwrite -5\ntake 0: 400 frames, 1 underruns: 1 2 3 4\n"
              "drop 0\nstate 1\n");
}

TEST(I2S, DrainSendsTheQueueStopFinishesTheBlockDropCutsIt) {
    board_run_t r = run_board([]() {
        configure(8000);
        for (int n = 1; n <= 2; n++) {
            i2s_write(g_dev, pattern_block(n), BLOCK);
        }
        i2s_trigger(g_dev, I2S_DIR_TX, I2S_TRIGGER_START);
        printk("drain %d\n", i2s_trigger(g_dev, I2S_DIR_TX, I2S_TRIGGER_DRAIN));
        printk("state %d\n", i2s_state_get(g_dev, I2S_DIR_TX));
        k_sleep(K_MSEC(30));
        printk("state %d, free %u\n", i2s_state_get(g_dev, I2S_DIR_TX), k_mem_slab_num_free_get(&g_slab));
        print_take();

        // STOP ends after the block going out; the queue stays for START.
        configure(8000);
        for (int n = 1; n <= 3; n++) {
            i2s_write(g_dev, pattern_block(n), BLOCK);
        }
        i2s_trigger(g_dev, I2S_DIR_TX, I2S_TRIGGER_START);
        k_sleep(K_MSEC(3));
        i2s_trigger(g_dev, I2S_DIR_TX, I2S_TRIGGER_STOP);
        k_sleep(K_MSEC(30));
        printk("stopped: state %d, free %u\n", i2s_state_get(g_dev, I2S_DIR_TX), k_mem_slab_num_free_get(&g_slab));
        i2s_trigger(g_dev, I2S_DIR_TX, I2S_TRIGGER_START);
        i2s_trigger(g_dev, I2S_DIR_TX, I2S_TRIGGER_DRAIN);
        k_sleep(K_MSEC(30));
        print_take();

        // DROP stops at once: the block going out is cut, all come back.
        configure(8000);
        for (int n = 1; n <= 3; n++) {
            i2s_write(g_dev, pattern_block(n), BLOCK);
        }
        i2s_trigger(g_dev, I2S_DIR_TX, I2S_TRIGGER_START);
        k_sleep(K_MSEC(18));
        printk("drop %d\n", i2s_trigger(g_dev, I2S_DIR_TX, I2S_TRIGGER_DROP));
        printk("free %u\n", k_mem_slab_num_free_get(&g_slab));
        print_take();
        return 0;
    });
    ASSERT_EQ(r.exit_code, 0) << r.klog;
    EXPECT_EQ(r.klog,
              "drain 0\nstate 3\nstate 1, free 4\ntake 0: 200 frames, 0 underruns: 1 2\n"
              "stopped: state 1, free 2\ntake 1: 300 frames, 0 underruns: 1 2 3\n"
              "drop 0\nfree 4\ntake 2: 144 frames, 0 underruns: 1 2/\n");
}

}  // namespace
