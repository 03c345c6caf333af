// The simulated board's wires and buses through the GPIO, I2C and SPI
// drivers: level resolution, edge interrupts, I2C chips with their timing
// and errors, SPI chip selection, the transcript, and the register-file
// description parser.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <zephyr/devicetree.h>
#include <zephyr/drivers/gpio.h>
#include <zephyr/drivers/i2c.h>
#include <zephyr/drivers/spi.h>
#include <zephyr/kernel.h>

#include "board_fixture.h"
#include "sim/hw_board.h"
#include "sim/hw_regfile.h"

// Puts the simulated board's drivers through real calls and checks the results as text. Four tests
// pass a body to run_board; it prints what the driver calls return, and the test then compares the
// whole captured log with one expected string, so the order of prints matters as much as their
// values. Inside a body, the sim_ calls play the outside world by driving pins, adding chips or
// jamming a bus, while the Zephyr calls play the firmware. Bus chips are added and followed by
// sim_hw_board_poll() before traffic starts. The parser test needs no board and calls
// sim_regfile_parse directly.
extern const device z_device_dt_label_gpio9;
extern const device z_device_dt_label_gpio13;

namespace {

const device *const GPIO9 = &z_device_dt_label_gpio9;

// The transcript since the last call, without the start and time fields.
std::string transcript() {
    // Kept between calls, so each call continues where the last one stopped. It counts characters
    // and is reduced to a ring index only when reading.
    static uint32_t seen;
    sim_hw_shared_t *hw = sim_hw_shared();
    std::string out, line;
    // Read once: text logged while the loop runs is left for the next call.
    uint32_t head = hw->log_head.load();
    for (; seen != head; seen++) {
        char c = hw->log[seen % SIM_HW_LOG_SIZE];
        line += c;
        if (c == '\n') {
            // Finds the second space, so the text kept starts at the third field. With fewer than
            // two spaces, find gives npos, s + 1 wraps to 0 and the line is kept whole.
            size_t s = line.find(' ', line.find(' ') + 1);
            out += line.substr(s + 1);
            line.clear();
        }
    }
    return out;
}

// Returns void because ASSERT_GE needs that; the test bodies return int and could not use it
// themselves. A refused part skips the poll, but the calling body carries on.
void add_i2c(const char *kind, unsigned addr, const char *params) {
    char reply[64];
    ASSERT_GE(sim_hw_add_part(SIM_PART_I2C, kind, 0, addr, nullptr, params, reply, sizeof reply), 0) << reply;
    sim_hw_board_poll();
}

// Must outlive its registration, as the GPIO driver links this object into its callback list until
// gpio_remove_callback.
gpio_callback g_cb;
// Global because the handler is a lambda without captures.
int g_edges;

TEST(Hardware, PinsResolveDrivesPullsAndRaiseEdges) {
    board_run_t r = run_board([]() {
        // Pins are numbered 32 to a port counting from zero, so port 9 pin 0 is 8 * 32 + 0 = 256.
        const unsigned d9 = 8 * 32 + 0;  // PGPIO9_00 (board.D9)
        // Push-pull output high; an external low drive fights it: a short,
        // read low.
        gpio_pin_configure(GPIO9, 0, GPIO_OUTPUT_HIGH);
        printk("out high %d\n", gpio_pin_get(GPIO9, 0));
        sim_pin_drive(d9, SIM_DRIVE_LOW);
        printk("shorted %d\n", gpio_pin_get(GPIO9, 0));
        // Open drain against an external pull-up: released reads high,
        // driven reads low.
        sim_pin_drive(d9, SIM_DRIVE_PULL_UP);
        gpio_pin_configure(GPIO9, 0, GPIO_OUTPUT_HIGH | GPIO_OPEN_DRAIN);
        printk("od released %d\n", gpio_pin_get(GPIO9, 0));
        gpio_pin_set(GPIO9, 0, 0);
        printk("od low %d\n", gpio_pin_get(GPIO9, 0));
        // An input nobody drives keeps its level; a pull-down settles it.
        sim_pin_drive(d9, SIM_DRIVE_NONE);
        // Drives the wire high first, so that the floating read has a known level, 1, to keep.
        gpio_pin_configure(GPIO9, 0, GPIO_OUTPUT_HIGH);
        gpio_pin_configure(GPIO9, 0, GPIO_INPUT);
        printk("floating %d\n", gpio_pin_get(GPIO9, 0));
        gpio_pin_configure(GPIO9, 0, GPIO_INPUT | GPIO_PULL_DOWN);
        printk("pulled down %d\n", gpio_pin_get(GPIO9, 0));
        // Edges: a callback on both edges sees the bench's drives; once the
        // interrupt is disabled it sees nothing.
        gpio_pin_configure(GPIO9, 0, GPIO_INPUT | GPIO_PULL_UP);
        gpio_init_callback(&g_cb, [](const device *, gpio_callback *, gpio_port_pins_t pins) {
            g_edges++;
            printk("edge %x level %d\n", pins, gpio_pin_get(GPIO9, 0));
        }, BIT(0));
        gpio_add_callback(GPIO9, &g_cb);
        gpio_pin_interrupt_configure(GPIO9, 0, GPIO_INT_EDGE_BOTH);
        // With interrupts locked the falling edge is held until irq_unlock. That comes before the
        // drive is released, so the handler still reads level 0.
        unsigned key = irq_lock();
        sim_pin_drive(d9, SIM_DRIVE_LOW);
        irq_unlock(key);
        sim_pin_drive(d9, SIM_DRIVE_NONE);
        gpio_pin_interrupt_configure(GPIO9, 0, GPIO_INT_DISABLE);
        // This change still reaches the transcript as its last "pin D9 0", but the edge count
        // stays at 2.
        sim_pin_drive(d9, SIM_DRIVE_LOW);
        gpio_remove_callback(GPIO9, &g_cb);
        printk("edges %d\n", g_edges);
        printk("%s", transcript().c_str());
        return 0;
    });
    ASSERT_EQ(r.exit_code, 0) << r.klog;
    // The transcript lists level changes, not calls: reconfiguring to open drain adds no line
    // because the pull-up already holds the wire high.
    EXPECT_EQ(r.klog,
              "out high 1\nshorted 0\nod released 1\nod low 0\nfloating 1\npulled down 0\n"
              "edge 1 level 0\nedge 1 level 1\nedges 2\n"
              "pin D9 1\nshort D9\npin D9 0\npin D9 1\npin D9 0\npin D9 1\npin D9 0\npin D9 1\npin D9 0\n"
              "pin D9 1\npin D9 0\n");
}

TEST(Hardware, I2cEepromTimingNakStretchAndStuckBus) {
    board_run_t r = run_board([]() {
        const device *bus = DEVICE_DT_GET(DT_NODELABEL(lpi2c5));
        add_i2c("eeprom", 0x50, "size=256 page=8 write_us=5000");
        add_i2c("eeprom", 0x40, "size=256 stretch_ns=30000000");
        // Drops what the setup logged, so the expected transcript begins with the first transfer.
        transcript();
        // A page write wraps within its 8-byte page; during the write
        // cycle the chip does not acknowledge, afterwards it reads back.
        uint8_t w[] = {0x06, 1, 2, 3, 4};
        // The first of the 5 bytes is the memory address, 0x06. Data 1 and 2 land at 0x06 and
        // 0x07, then 3 and 4 wrap to 0x00 and 0x01; the later read from 0x00 shows 03 04 first and
        // 01 02 last.
        i2c_msg m = {w, sizeof w, I2C_MSG_WRITE | I2C_MSG_STOP};
        int64_t t0 = k_uptime_ticks();
        printk("write %d\n", i2c_transfer(bus, &m, 1, 0x50));
        // Start, the address and 5 bytes of 9 bits, stop at 100 kHz: 560 us.
        printk("took %lld ticks\n", (long long)(k_uptime_ticks() - t0));
        uint8_t addr = 0x00, got[8];
        // Sets the read address, then reads after a repeated start, with one stop at the end. The
        // same messages serve both the refused attempt and the good one.
        i2c_msg rd[2] = {{&addr, 1, I2C_MSG_WRITE}, {got, 8, I2C_MSG_READ | I2C_MSG_RESTART | I2C_MSG_STOP}};
        printk("busy %d\n", i2c_transfer(bus, rd, 2, 0x50));
        // Covers the whole write_us=5000 cycle, which began when the write ended.
        k_msleep(5);
        printk("read %d\n", i2c_transfer(bus, rd, 2, 0x50));
        printk("%02x %02x %02x %02x %02x %02x %02x %02x\n", got[0], got[1], got[2], got[3], got[4], got[5],
               got[6], got[7]);
        // Zero length sends the address alone, so no buffer is needed and the result shows just
        // whether a chip acknowledged.
        i2c_msg probe = {nullptr, 0, I2C_MSG_WRITE | I2C_MSG_STOP};
        printk("absent %d\n", i2c_transfer(bus, &probe, 1, 0x51));
        // A chip that holds the clock 30 ms (past the controller's 25 ms).
        uint8_t one = 0;
        i2c_msg s = {&one, 1, I2C_MSG_WRITE | I2C_MSG_STOP};
        printk("stretch %d\n", i2c_transfer(bus, &s, 1, 0x40) == -ETIMEDOUT);
        // Comes last because the bus stays stuck from here on. The probe goes to 0x50, a chip that
        // exists, so the error can only come from the bus.
        sim_hw_shared()->i2c_stuck[0].store(1);
        printk("stuck %d\n", i2c_transfer(bus, &probe, 1, 0x50) == -EBUSY);
        printk("%s", transcript().c_str());
        return 0;
    });
    ASSERT_EQ(r.exit_code, 0) << r.klog;
    EXPECT_EQ(r.klog,
              "write 0\ntook 5 ticks\nbusy -5\nread 0\n03 04 ff ff ff ff 01 02\nabsent -5\nstretch 1\nstuck 1\n"
              "i2c0 0x50 w 06 01 02 03 04\n"
              "i2c0 0x50 w nak\n"
              "i2c0 0x50 w 00 | r 03 04 ff ff ff ff 01 02\n"
              "i2c0 0x51 w nak\n"
              "i2c0 0x40 w timeout\n"
              "i2c0 0x50 busy (data line held low)\n");
}

TEST(Hardware, SpiReachesOnlyTheSelectedChipWhenTheTransferEnds) {
    board_run_t r = run_board([]() {
        sim_hw_shared()->variant = 1;
        const device *spi = DEVICE_DT_GET(DT_NODELABEL(lpspi1));
        printk("ready %d\n", device_is_ready(spi));
        char reply[64];
        sim_hw_add_part(SIM_PART_SPI, "spimem", 0, 8 * 32 + 28, nullptr, "", reply, sizeof reply);  // CS D10
        sim_hw_board_poll();
        // High means deselected; this is the same pin, 8 * 32 + 28, that the chip was given as its
        // select.
        gpio_pin_configure(GPIO9, 28, GPIO_OUTPUT_HIGH);
        transcript();
        // The chip select member is left empty, so the body moves the select pin itself around the
        // transfers.
        spi_config cfg = {1000000, (spi_operation_t)(SPI_WORD_SET(8) | SPI_OP_MODE_MASTER), 0, {}};
        uint8_t tx[4] = {0x9f, 0, 0, 0}, rx[4] = {0};
        spi_buf tb = {tx, 4}, rb = {rx, 4};
        spi_buf_set ts = {&tb, 1}, rs = {&rb, 1};
        // Deselected: nothing answers, the bus reads 0xFF.
        spi_transceive(spi, &cfg, &ts, &rs);
        printk("idle %02x %02x\n", rx[1], rx[3]);
        gpio_pin_set(GPIO9, 28, 0);
        k_poll_signal sig;
        k_poll_signal_init(&sig);
        // Clears the 0xFF bytes of the idle transfer; otherwise "before 00" could not show that
        // nothing has landed yet.
        memset(rx, 0, sizeof rx);
        // Returns while the transfer is still running, so the buffers, their sets and sig must
        // stay alive until k_poll sees the signal.
        printk("start %d\n", spi_transceive_signal(spi, &cfg, &ts, &rs, &sig));
        // Refused with -EBUSY without disturbing the first transfer: the transcript holds a single
        // selected transfer.
        printk("busy %d\n", spi_transceive_signal(spi, &cfg, &ts, &rs, &sig));
        // The bytes land only when the 32 bits at 1 MHz have gone by.
        printk("before %02x\n", rx[1]);
        k_poll_event ev = K_POLL_EVENT_INITIALIZER(K_POLL_TYPE_SIGNAL, K_POLL_MODE_NOTIFY_ONLY, &sig);
        k_poll(&ev, 1, K_FOREVER);
        printk("id %02x %02x %02x\n", rx[1], rx[2], rx[3]);
        gpio_pin_set(GPIO9, 28, 1);
        printk("%s", transcript().c_str());
        return 0;
    });
    ASSERT_EQ(r.exit_code, 0) << r.klog;
    EXPECT_EQ(r.klog,
              "ready 1\nidle ff ff\nstart 0\nbusy -16\nbefore 00\nid 5a 10 01\n"
              "spi0 (no device) out 9f 00 00 00 in ff ff ff ff\n"
              "pin D10 0\nspimem select\n"
              "spi0 out 9f 00 00 00 in ff 5a 10 01\n"
              "pin D10 1\nspimem deselect\n");
}

TEST(Hardware, RegfileDescriptionsParseOrSayWhichLineIsWrong) {
    static sim_regfile_t rf;
    char err[128];
    const char *good = "# sensor\nsize 32\npointer 1\n0x10 = 0x12 0x34 255\nreadonly 0x00-0x03\nreadonly 7\n"
                       "autoincrement off\n";
    ASSERT_TRUE(sim_regfile_parse(good, strlen(good), &rf, err, sizeof err)) << err;
    EXPECT_EQ(rf.size, 32);
    EXPECT_EQ(rf.regs[0x10], 0x12);
    // Values after '=' fill successive registers, so the third one, 255, lands in 0x12.
    EXPECT_EQ(rf.regs[0x12], 0xff);
    // One bit per register, lowest first: 0x00-0x03 give 0x0f and register 7 adds 0x80, making
    // 0x8f.
    EXPECT_EQ(rf.readonly[0], 0x8f);
    EXPECT_EQ(rf.autoincrement, 0);
    const struct {
        const char *text;
        const char *error;
    } bad[] = {
        {"size 0\n", "line 1: size must be 1 to 4096"},
        {"size 5000\n", "line 1: size must be 1 to 4096"},
        {"\npointer 3\n", "line 2: pointer must be 1 or 2"},
        {"0x10 = 256\n", "line 1: bad byte value"},
        {"0x10 0x20\n", "line 1: expected '='"},
        {"0x10 =\n", "line 1: no values"},
        {"readonly 9-3\n", "line 1: range ends before it starts"},
        {"frob 1\n", "line 1: unknown statement"},
        {"size 16 17\n", "line 1: unexpected text at the end"},
        {"0xzz = 1\n", "line 1: bad register number"},
        {"size 16\n0x0f = 1 2\n", "register 0x10 is beyond the size 16"},
        {"4095 = 1 2\n", "line 1: values run past the last register"},
    };
    // The size 16 case names no line, since its fault lies between two statements: the second
    // value falls on 0x10, one past the last register 0x0f. In the 4095 case the second value
    // would need register 4096, past the largest size allowed.
    for (const auto &b : bad) {
        EXPECT_FALSE(sim_regfile_parse(b.text, strlen(b.text), &rf, err, sizeof err)) << b.text;
        EXPECT_STREQ(err, b.error) << b.text;
    }
}

}  // namespace

namespace {

TEST(Hardware, PartParametersReadAsNumbersTextAndPins) {
    board_run_t r = run_board([]() {
        char reply[64];
        int slot = sim_hw_add_part(SIM_PART_SPI, "spimem", 0, 8 * 32 + 28, nullptr, "size=0x40 dc=D9 rst=PGPIO1_05 x=",
                                   reply, sizeof reply);
        // Parameters are read straight from the shared slot, so no board poll is needed here.
        sim_hw_part_t *p = &sim_hw_shared()->parts[slot];
        char text[8];
        // "D9" is not a number, so reading dc as one gives the default 7, while as a pin it gives
        // 256. PGPIO1_05 is 0 * 32 + 5 = 5. There is no cs parameter, hence -1, and "x=" counts as
        // present with empty text.
        printk("%ld %ld %d %d %d %d\n", sim_hw_part_param(p, "size", 0), sim_hw_part_param(p, "dc", 7),
               sim_hw_part_param_pin(p, "dc"), sim_hw_part_param_pin(p, "rst"), sim_hw_part_param_pin(p, "cs"),
               sim_hw_part_param_text(p, "x", text, sizeof text) && text[0] == 0);
        // The nine characters of PGPIO1_05 do not fit in 4 bytes, and the call reports failure
        // rather than success with a shortened text.
        printk("%d\n", sim_hw_part_param_text(p, "rst", text, 4));
        return 0;
    });
    ASSERT_EQ(r.exit_code, 0) << r.klog;
    EXPECT_EQ(r.klog, "64 7 256 5 -1 1\n0\n");
}

}  // namespace
