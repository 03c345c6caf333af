// The SD card model on its own, driven byte by byte as a host in SPI mode
// drives a card: CMD0 first, the initialisation of each kind of card
// and its registers, single and multiple block reads and writes against the
// image file, CRC checking, and a read whose data token is lost.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "sim/sdcard.h"

namespace {

class SdCardModel : public testing::Test {
protected:
    SimSdCard card;
    std::string path;
    static constexpr uint32_t IMAGE_BLOCKS = 2048;  // 1 MiB

    void SetUp() override {
        char tmpl[] = "/tmp/vx_sdcard_XXXXXX";
        int fd = mkstemp(tmpl);
        ASSERT_GE(fd, 0);
        path = tmpl;
        std::vector<uint8_t> image(IMAGE_BLOCKS * 512);
        for (size_t i = 0; i < image.size(); i++) {
            image[i] = (uint8_t)(i / 512 * 31 + i);
        }
        ASSERT_EQ(write(fd, image.data(), image.size()), (ssize_t)image.size());
        close(fd);
    }
    void TearDown() override {
        card.eject();
        unlink(path.c_str());
    }

    void insert(sim_sdcard_kind_t kind) {
        std::string error;
        ASSERT_TRUE(card.insert(path, kind, &error)) << error;
        card.select(false);
        for (int i = 0; i < 10; i++) {
            card.exchange(0xff);
        }
        card.select(true);
    }

    // Sends a command with its CRC; returns R1 (0xff when none came).
    uint8_t cmd(uint8_t index, uint32_t arg, bool good_crc = true) {
        uint8_t c[6] = {(uint8_t)(0x40 | index), (uint8_t)(arg >> 24), (uint8_t)(arg >> 16), (uint8_t)(arg >> 8),
                        (uint8_t)arg, 0};
        c[5] = (uint8_t)((SimSdCard::crc7(c, 5) << 1) | 1);
        if (!good_crc) {
            c[5] ^= 0x10;
        }
        for (uint8_t b : c) {
            card.exchange(b);
        }
        for (int i = 0; i < 8; i++) {
            uint8_t r = card.exchange(0xff);
            if (!(r & 0x80)) {
                return r;
            }
        }
        return 0xff;
    }

    // CMD12 during a multiple-block read: the byte after the command is a
    // stuff byte (whatever the card was sending), then R1.
    uint8_t stop() {
        uint8_t c[6] = {0x40 | 12, 0, 0, 0, 0, 0};
        c[5] = (uint8_t)((SimSdCard::crc7(c, 5) << 1) | 1);
        for (uint8_t b : c) {
            card.exchange(b);
        }
        card.exchange(0xff);
        for (int i = 0; i < 8; i++) {
            uint8_t r = card.exchange(0xff);
            if (!(r & 0x80)) {
                return r;
            }
        }
        return 0xff;
    }

    std::vector<uint8_t> bytes(size_t n) {
        std::vector<uint8_t> v(n);
        for (auto &b : v) {
            b = card.exchange(0xff);
        }
        return v;
    }

    // Waits (a bounded number of bytes) for a data token; then reads the
    // block and checks its CRC16.
    bool read_block(uint8_t *out, size_t len) {
        int i = 0;
        uint8_t t;
        while ((t = card.exchange(0xff)) == 0xff) {
            if (++i > 100) {
                return false;
            }
        }
        EXPECT_EQ(t, 0xfe);
        for (size_t k = 0; k < len; k++) {
            out[k] = card.exchange(0xff);
        }
        uint16_t crc = (uint16_t)(card.exchange(0xff) << 8);
        crc |= card.exchange(0xff);
        EXPECT_EQ(crc, SimSdCard::crc16(out, len));
        return true;
    }

    void init(bool high_capacity = true) {
        ASSERT_EQ(cmd(0, 0), 0x01);
        ASSERT_EQ(cmd(8, 0x1aa), 0x01);
        EXPECT_EQ(bytes(4), (std::vector<uint8_t>{0x00, 0x00, 0x01, 0xaa}));
        int polls = 0;
        uint8_t r;
        do {
            cmd(55, 0);
            r = cmd(41, high_capacity ? 0x40000000 : 0);
        } while (r == 0x01 && ++polls < 10);
        ASSERT_EQ(r, 0x00);
    }

    static bool block_matches(const uint8_t *b, uint32_t block) {
        for (size_t i = 0; i < 512; i++) {
            if (b[i] != (uint8_t)(block * 31 + block * 512 + i)) {
                return false;
            }
        }
        return true;
    }
};

TEST_F(SdCardModel, StartsWithCmd0) {
    insert(SIM_SD_HIGH_CAPACITY);
    card.select(false);
    EXPECT_EQ(cmd(0, 0), 0xff);  // not selected
    card.select(true);
    EXPECT_EQ(cmd(17, 0), 0xff);  // not in SPI mode before CMD0
    EXPECT_EQ(cmd(0, 0, false), 0xff);  // CMD0's CRC is checked
    EXPECT_EQ(cmd(0, 0), 0x01);
    EXPECT_EQ(cmd(17, 0), 0x05);  // reads are illegal while idle
    EXPECT_EQ(cmd(8, 0x1aa, false), 0x09);  // and CMD8's
}

TEST_F(SdCardModel, InitialisesEachKindWithItsRegisters) {
    insert(SIM_SD_HIGH_CAPACITY);
    init();
    EXPECT_EQ(cmd(58, 0), 0x00);
    EXPECT_EQ(bytes(4)[0], 0xc0);  // powered up, high capacity
    EXPECT_EQ(cmd(9, 0), 0x00);
    uint8_t csd[16];
    ASSERT_TRUE(read_block(csd, 16));
    EXPECT_EQ(csd[0] >> 6, 1);
    uint32_t c_size = ((csd[7] & 0x3f) << 16) | (csd[8] << 8) | csd[9];
    EXPECT_EQ((c_size + 1) * 1024, IMAGE_BLOCKS);
    EXPECT_EQ(csd[15], (SimSdCard::crc7(csd, 15) << 1) | 1);
    EXPECT_EQ(cmd(16, 512), 0x00);
    EXPECT_EQ(cmd(16, 1024), 0x40);
    EXPECT_EQ(cmd(99 & 0x3f, 0), 0x04);
    // A high-capacity card stays idle for a host that does not say it
    // supports one.
    EXPECT_EQ(cmd(0, 0), 0x01);
    for (int i = 0; i < 6; i++) {
        cmd(55, 0);
        EXPECT_EQ(cmd(41, 0), 0x01);
    }

    card.eject();
    insert(SIM_SD_STANDARD_CAPACITY);
    init(false);
    EXPECT_EQ(cmd(58, 0), 0x00);
    EXPECT_EQ(bytes(4)[0], 0x80);  // byte addressed
    EXPECT_EQ(cmd(9, 0), 0x00);
    ASSERT_TRUE(read_block(csd, 16));
    EXPECT_EQ(csd[0] >> 6, 0);
    uint32_t read_bl_len = csd[5] & 0x0f;
    uint32_t mult = ((csd[9] & 3) << 1) | (csd[10] >> 7);
    c_size = ((csd[6] & 3) << 10) | (csd[7] << 2) | (csd[8] >> 6);
    EXPECT_EQ((c_size + 1) << (mult + 2), IMAGE_BLOCKS);
    EXPECT_EQ(read_bl_len, 9u);
    EXPECT_EQ(cmd(17, 100), 0x20);  // not a block's byte address
    EXPECT_EQ(cmd(17, 3 * 512), 0x00);
    uint8_t b[512];
    ASSERT_TRUE(read_block(b, 512));
    EXPECT_TRUE(block_matches(b, 3));

    card.eject();
    insert(SIM_SD_VERSION_1);
    EXPECT_EQ(cmd(0, 0), 0x01);
    EXPECT_EQ(cmd(8, 0x1aa), 0x05);
    uint8_t r;
    int polls = 0;
    while ((r = cmd(41, 0)) == 0x01 && ++polls < 10) {
    }
    EXPECT_EQ(r, 0x00);
}

TEST_F(SdCardModel, ReadsAndWritesBlocks) {
    insert(SIM_SD_HIGH_CAPACITY);
    init();
    uint8_t b[512];
    ASSERT_EQ(cmd(17, 7), 0x00);
    ASSERT_TRUE(read_block(b, 512));
    EXPECT_TRUE(block_matches(b, 7));
    EXPECT_EQ(cmd(17, IMAGE_BLOCKS), 0x40);

    // Three blocks in a row, then CMD12 (after a stuff byte, R1 and busy).
    ASSERT_EQ(cmd(18, 10), 0x00);
    for (uint32_t k = 10; k < 13; k++) {
        ASSERT_TRUE(read_block(b, 512));
        EXPECT_TRUE(block_matches(b, k));
    }
    EXPECT_EQ(stop(), 0x00);

    // A single write, then two blocks of a multiple write and the stop token.
    ASSERT_EQ(cmd(24, 5), 0x00);
    card.exchange(0xff);
    card.exchange(0xfe);
    for (int i = 0; i < 512; i++) {
        card.exchange(0xa5);
    }
    card.exchange(0xff);
    card.exchange(0xff);
    EXPECT_EQ(card.exchange(0xff) & 0x1f, 0x05);
    EXPECT_EQ(card.exchange(0xff), 0x00);  // busy
    int busy = 0;
    while (card.exchange(0xff) != 0xff) {
        busy++;
    }
    ASSERT_EQ(cmd(25, 20), 0x00);
    for (int blk = 0; blk < 2; blk++) {
        while (card.exchange(0xff) != 0xff) {
        }
        card.exchange(0xfc);
        for (int i = 0; i < 512; i++) {
            card.exchange((uint8_t)(blk + 1));
        }
        card.exchange(0xff);
        card.exchange(0xff);
        EXPECT_EQ(card.exchange(0xff) & 0x1f, 0x05);
    }
    while (card.exchange(0xff) != 0xff) {
    }
    card.exchange(0xfd);
    card.exchange(0xff);
    EXPECT_EQ(card.exchange(0xff), 0x00);  // busy after the stop token
    while (card.exchange(0xff) != 0xff) {
    }
    FILE *f = fopen(path.c_str(), "rb");
    uint8_t img[512];
    const struct {
        uint32_t block;
        uint8_t value;
    } expect[] = {{5, 0xa5}, {20, 1}, {21, 2}};
    for (auto &e : expect) {
        fseek(f, e.block * 512, SEEK_SET);
        ASSERT_EQ(fread(img, 1, 512, f), 512u);
        EXPECT_EQ(img[0], e.value);
        EXPECT_EQ(img[511], e.value);
    }
    fseek(f, 22 * 512, SEEK_SET);
    ASSERT_EQ(fread(img, 1, 512, f), 512u);
    EXPECT_TRUE(block_matches(img, 22));
    fclose(f);

    std::vector<std::string> log = card.take_log();
    int cmd25 = 0, writes = 0;
    for (auto &line : log) {
        cmd25 += line.rfind("CMD25 ", 0) == 0;
        writes += line.rfind("write block", 0) == 0;
    }
    EXPECT_EQ(cmd25, 1);
    EXPECT_EQ(writes, 3);
}

TEST_F(SdCardModel, CrcModeChecksDataBlocks) {
    insert(SIM_SD_HIGH_CAPACITY);
    init();
    EXPECT_EQ(cmd(59, 1), 0x00);
    EXPECT_EQ(cmd(17, 0, false), 0x08);
    ASSERT_EQ(cmd(24, 1), 0x00);
    card.exchange(0xfe);
    for (int i = 0; i < 512; i++) {
        card.exchange(0);
    }
    card.exchange(0x12);  // not the block's CRC16
    card.exchange(0x34);
    EXPECT_EQ(card.exchange(0xff) & 0x1f, 0x0b);
}

TEST_F(SdCardModel, LostDataTokenLeavesTheBusSilentUntilStopped) {
    insert(SIM_SD_HIGH_CAPACITY);
    init();
    card.lose_data_token(1);
    uint8_t b[512];
    ASSERT_EQ(cmd(18, 0), 0x00);
    ASSERT_TRUE(read_block(b, 512));
    EXPECT_FALSE(read_block(b, 512));  // only 0xff comes
    EXPECT_EQ(stop(), 0x00);
    // The fault is used up: the next read is whole.
    ASSERT_EQ(cmd(18, 0), 0x00);
    ASSERT_TRUE(read_block(b, 512));
    ASSERT_TRUE(read_block(b, 512));
    EXPECT_TRUE(block_matches(b, 1));
    EXPECT_EQ(stop(), 0x00);
    bool logged = false;
    for (auto &line : card.take_log()) {
        logged |= line == "token of block 1 lost";
    }
    EXPECT_TRUE(logged);
}

}  // namespace
