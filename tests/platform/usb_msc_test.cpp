// The mass-storage protocol on its own: the bulk-only transport's data-phase
// rules and command wrappers, and the SCSI commands of a unit over a RAM
// disk whose status and failures the test controls.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include <zephyr/storage/disk_access.h>

#include "ports/zephyr/platform/usb/msc_scsi.h"

namespace {

// Each row gives bot_plan_data the host's expectation and the device's intention and checks the
// whole plan. The rows share three rules. Data moves only when both directions agree, and then the
// smaller length moves: 96 against 36 moves 36. When less moves than the host expected, the pipe
// of the host's direction stalls. When the device wants more than the host allows, or the opposite
// direction, it is a phase error. Rows 8 and 10 show a stall and a phase error together.
TEST(BotPlan, TheThirteenCases) {
    enum { N = SCSI_DIR_NONE, I = SCSI_DIR_IN, O = SCSI_DIR_OUT };
    struct row {
        // Only labels failure messages, so it may repeat: the two zero-length rows at the end
        // reuse 1 and 4.
        int number;
        uint32_t host_length;
        // Carries no weight when host_length is 0: row 3 sets it and still expects no stall on
        // either pipe.
        bool host_in;
        uint8_t dev_dir;
        uint32_t dev_length;
        uint8_t dir;
        uint32_t moved;
        bool stall_in, stall_out, phase_error;
    };
    const row rows[] = {
        {1, 0, false, N, 0, N, 0, false, false, false},     // Hn = Dn
        {2, 0, false, I, 36, N, 0, false, false, true},     // Hn < Di
        {3, 0, true, O, 512, N, 0, false, false, true},     // Hn < Do
        {4, 36, true, N, 0, N, 0, true, false, false},      // Hi > Dn
        {5, 96, true, I, 36, I, 36, true, false, false},    // Hi > Di
        {6, 36, true, I, 36, I, 36, false, false, false},   // Hi = Di
        {7, 18, true, I, 36, I, 18, false, false, true},    // Hi < Di
        {8, 512, true, O, 512, N, 0, true, false, true},    // Hi <> Do
        {9, 512, false, N, 0, N, 0, false, true, false},    // Ho > Dn
        {10, 512, false, I, 36, N, 0, false, true, true},   // Ho <> Di
        {11, 1024, false, O, 512, O, 512, false, true, false},  // Ho > Do
        {12, 512, false, O, 512, O, 512, false, false, false},  // Ho = Do
        {13, 512, false, O, 1024, O, 512, false, false, true},  // Ho < Do
        // A device intention of no bytes is no data phase, whatever its direction.
        {1, 0, false, I, 0, N, 0, false, false, false},
        {4, 8, true, O, 0, N, 0, true, false, false},
    };
    for (const row &r : rows) {
        bot_plan p = bot_plan_data(r.host_length, r.host_in, r.dev_dir, r.dev_length);
        EXPECT_EQ(p.dir, r.dir) << "case " << r.number;
        EXPECT_EQ(p.length, r.moved) << "case " << r.number;
        EXPECT_EQ(p.stall_in, r.stall_in) << "case " << r.number;
        EXPECT_EQ(p.stall_out, r.stall_out) << "case " << r.number;
        EXPECT_EQ(p.phase_error, r.phase_error) << "case " << r.number;
    }
}

// Builds a wrapper that is always 31 bytes long, whatever the command block, so a test that needs
// a wrong length must resize the result or pass another size.
std::vector<uint8_t> cbw(uint32_t tag, uint32_t length, bool in, uint8_t lun, std::vector<uint8_t> cb) {
    std::vector<uint8_t> w(31, 0);
    const uint8_t sig[4] = {0x55, 0x53, 0x42, 0x43};
    memcpy(w.data(), sig, 4);
    for (int i = 0; i < 4; i++) {
        // Both fields go out lowest byte first: tag 0x11223344 becomes 44 33 22 11 in bytes 4 to
        // 7.
        w[4 + i] = (uint8_t)(tag >> (8 * i));
        w[8 + i] = (uint8_t)(length >> (8 * i));
    }
    w[12] = in ? 0x80 : 0x00;
    w[13] = lun;
    // The length byte records the size given, while the copy below stops at the 16 bytes the
    // wrapper has room for.
    w[14] = (uint8_t)cb.size();
    // The data pointer of an empty vector may be null, which memcpy must not be given even for
    // zero bytes.
    if (!cb.empty()) {
        memcpy(w.data() + 15, cb.data(), cb.size() < 16 ? cb.size() : 16);
    }
    return w;
}

// Starts from one wrapper that parses and then breaks one property at a time, so each refusal has
// a single cause.
TEST(BotWrappers, CommandBlocksAreCheckedAndStatusIsLittleEndian) {
    bot_cbw c;
    std::vector<uint8_t> good = cbw(0x11223344, 36, true, 0, {0x12, 0, 0, 0, 36, 0});
    ASSERT_TRUE(bot_cbw_parse(good.data(), good.size(), 0, &c));
    EXPECT_EQ(c.tag, 0x11223344u);
    EXPECT_EQ(c.data_length, 36u);
    EXPECT_TRUE(c.data_in);
    EXPECT_EQ(c.cb_length, 6);
    EXPECT_EQ(c.cb[0], 0x12);

    // 32 bytes: the length must match exactly, so a surplus is refused just as the 30-byte call
    // below is.
    std::vector<uint8_t> longer = good;
    longer.push_back(0);
    std::vector<uint8_t> bad_sig = good;
    bad_sig[3] = 0x44;
    // Well formed apart from its unit number. It is refused while the highest unit passed to the
    // parser is 0 and accepted further down when that is 1.
    std::vector<uint8_t> lun1 = cbw(1, 0, false, 1, {0});
    // The unit number occupies the low four bits. A parser that merely masked them would read 0x10
    // as unit 0 and let this through.
    std::vector<uint8_t> reserved_lun_bits = cbw(1, 0, false, 0x10, {0});
    std::vector<uint8_t> no_cb = cbw(1, 0, false, 0, {});
    // The length byte is patched in place because 17 is one more than the command block field
    // holds, while the wrapper itself must stay 31 bytes.
    std::vector<uint8_t> cb17 = good;
    cb17[14] = 17;
    for (const auto *w : {&longer, &bad_sig, &lun1, &reserved_lun_bits, &no_cb, &cb17}) {
        EXPECT_FALSE(bot_cbw_parse(w->data(), w->size(), 0, &c));
    }
    EXPECT_FALSE(bot_cbw_parse(good.data(), 30, 0, &c));
    EXPECT_TRUE(bot_cbw_parse(lun1.data(), lun1.size(), 1, &c));

    uint8_t csw[BOT_CSW_LENGTH];
    // Residue 0x200 must appear as 00 02 00 00 after the reversed tag, and the failed status as a
    // final 1.
    bot_csw_build(csw, 0xAABBCCDD, 0x200, BOT_CSW_FAILED);
    const uint8_t want[] = {0x55, 0x53, 0x42, 0x53, 0xDD, 0xCC, 0xBB, 0xAA, 0x00, 0x02, 0x00, 0x00, 0x01};
    EXPECT_EQ(memcmp(csw, want, sizeof want), 0);
}

// ---- SCSI over a RAM disk -------------------------------------------------------

struct ram_disk {
    // Must agree with the size of data: the read and write callbacks copy without a range check,
    // so the unit's own check against this count is what keeps them inside the vector.
    uint32_t blocks = 64;
    std::vector<uint8_t> data = std::vector<uint8_t>(64 * 512);
    int status = DISK_STATUS_OK;
    // Zero lets the callback succeed; any other value is returned as it stands on every call until
    // the test resets it.
    int read_err = 0, write_err = 0, sync_err = 0;
    // writes counts successful calls, not blocks, while syncs also counts calls that fail.
    int writes = 0, syncs = 0;
};

// The entries are positional: status, read, write, sync, block count. The lambdas capture nothing,
// so they convert to plain function pointers and reach the disk only through ctx.
const scsi_disk_ops ram_ops = {
    [](void *ctx) { return static_cast<ram_disk *>(ctx)->status; },
    [](void *ctx, uint8_t *buf, uint32_t lba, uint32_t count) {
        ram_disk *d = static_cast<ram_disk *>(ctx);
        if (d->read_err != 0) {
            return d->read_err;
        }
        memcpy(buf, d->data.data() + lba * 512, count * 512);
        return 0;
    },
    [](void *ctx, const uint8_t *buf, uint32_t lba, uint32_t count) {
        ram_disk *d = static_cast<ram_disk *>(ctx);
        // Fails before counting or copying, so a refused write leaves both the counter and the
        // contents as they were.
        if (d->write_err != 0) {
            return d->write_err;
        }
        d->writes++;
        memcpy(d->data.data() + lba * 512, buf, count * 512);
        return 0;
    },
    [](void *ctx) {
        ram_disk *d = static_cast<ram_disk *>(ctx);
        d->syncs++;
        return d->sync_err;
    },
    [](void *ctx, uint32_t *count) {
        *count = static_cast<ram_disk *>(ctx)->blocks;
        return 0;
    },
};

// The sense fields are filled in only when status is nonzero; otherwise they stay 0, so a test may
// check key alone to see that a command failed.
struct result {
    uint8_t status;
    std::vector<uint8_t> data;
    uint8_t key, asc, ascq;
};

// The unit works on disk by address, so a test changes what the next command meets just by
// assigning to disk's fields. Each test gets a new fixture and therefore a new unit.
struct ScsiUnit : ::testing::Test {
    ram_disk disk;
    scsi_lun lun;
    void SetUp() override {
        scsi_lun_init(&lun, &ram_ops, &disk, "Zephyr", "FlashDisk", "0.00");
    }
    // Runs one command as the class does: the data phase in SCSI_CHUNK
    // pieces, then the status; the sense data is read back with REQUEST
    // SENSE when it failed.
    result run(std::vector<uint8_t> cb, const std::vector<uint8_t> &out = {}) {
        scsi_cmd cmd;
        scsi_begin(&lun, &cmd, cb.data(), (uint8_t)cb.size());
        result r = {};
        if (cmd.dir == SCSI_DIR_IN) {
            std::vector<uint8_t> buf(SCSI_CHUNK);
            while (size_t n = scsi_data_in(&lun, &cmd, buf.data(), buf.size())) {
                r.data.insert(r.data.end(), buf.begin(), buf.begin() + (long)n);
            }
        } else if (cmd.dir == SCSI_DIR_OUT) {
            // The amount sent follows out, not the command, so the caller must supply as many
            // bytes as the command block announces.
            for (size_t off = 0; off < out.size(); off += SCSI_CHUNK) {
                size_t n = out.size() - off < SCSI_CHUNK ? out.size() - off : SCSI_CHUNK;
                // A refused piece ends the data phase early; the reason comes from scsi_end below.
                if (!scsi_data_out(&lun, &cmd, out.data() + off, n)) {
                    break;
                }
            }
        }
        r.status = scsi_end(&lun, &cmd);
        if (r.status != 0) {
            scsi_cmd s;
            // Asks for 18 bytes, the fixed sense format, with the key in byte 2 and the additional
            // codes in bytes 12 and 13. Reading them here uses them up, so a later command in the
            // test does not see them.
            const uint8_t sense[6] = {0x03, 0, 0, 0, 18, 0};
            scsi_begin(&lun, &s, sense, 6);
            uint8_t b[18] = {};
            EXPECT_EQ(scsi_data_in(&lun, &s, b, sizeof b), 18u);
            r.key = b[2];
            r.asc = b[12];
            r.ascq = b[13];
        }
        return r;
    }
};

// Unlike the wrapper, SCSI fields are highest byte first: block 40, count 20 puts 0x28 in byte 5
// and 0x14 in byte 8.
std::vector<uint8_t> rw10(uint8_t op, uint32_t lba, uint16_t count) {
    return {op, 0, (uint8_t)(lba >> 24), (uint8_t)(lba >> 16), (uint8_t)(lba >> 8), (uint8_t)lba, 0,
            (uint8_t)(count >> 8), (uint8_t)count, 0};
}

TEST_F(ScsiUnit, InquiryCapacityAndModeSense) {
    result r = run({0x12, 0, 0, 0, 36, 0});
    ASSERT_EQ(r.status, 0);
    ASSERT_EQ(r.data.size(), 36u);
    EXPECT_EQ(r.data[1], 0x80);  // removable
    // Vendor, product and revision are padded with spaces to 8, 16 and 4 characters, 28 in all.
    EXPECT_EQ(std::string(r.data.begin() + 8, r.data.end()), "Zephyr  FlashDisk       0.00");
    // Cut to the allocation length.
    EXPECT_EQ(run({0x12, 0, 0, 0, 5, 0}).data.size(), 5u);

    r = run({0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    // The capacity reply names the last block, 63, not the count of 64, followed by the block size
    // 0x200.
    const uint8_t cap[] = {0, 0, 0, 63, 0, 0, 2, 0};
    ASSERT_EQ(r.data.size(), 8u);
    EXPECT_EQ(memcmp(r.data.data(), cap, 8), 0);

    // The write-protect bit follows the disk; the caching page says the
    // write cache is on.
    r = run({0x1A, 0, 0x3F, 0, 192, 0});
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.data[2], 0x00);
    EXPECT_EQ(r.data[4], 0x08);
    EXPECT_EQ(r.data[6] & 0x04, 0x04);
    disk.status = DISK_STATUS_WR_PROTECT;
    r = run({0x1A, 0, 0x3F, 0, 192, 0});
    EXPECT_EQ(r.status, 1);  // the change is a unit attention first
    EXPECT_EQ(r.key, 0x6);
    // The ten-byte form has an 8-byte header before the 20-byte caching page, hence 28 bytes, and
    // its write-protect bit is in byte 3 instead of 2.
    r = run({0x5A, 0, 0x08, 0, 0, 0, 0, 0, 64, 0});
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.data.size(), 28u);
    EXPECT_EQ(r.data[3], 0x80);
}

TEST_F(ScsiUnit, ReadsAndWritesAcrossChunks) {
    std::vector<uint8_t> pattern(20 * 512);
    for (size_t i = 0; i < pattern.size(); i++) {
        // i * 7 alone repeats every 256 bytes, so all blocks would look alike; adding the block
        // number makes misplaced or swapped blocks show up.
        pattern[i] = (uint8_t)(i * 7 + i / 512);
    }
    result w = run(rw10(0x2A, 40, 20), pattern);
    ASSERT_EQ(w.status, 0);
    EXPECT_EQ(disk.writes, 3);  // 4096-byte pieces: 8 + 8 + 4 blocks
    EXPECT_EQ(memcmp(disk.data.data() + 40 * 512, pattern.data(), pattern.size()), 0);
    result r = run(rw10(0x28, 40, 20));
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.data, pattern);
    // A zero-length transfer moves nothing and succeeds; the last block is in range.
    EXPECT_EQ(run(rw10(0x28, 5, 0)).status, 0);
    EXPECT_EQ(run(rw10(0x28, 63, 1)).data.size(), 512u);
    EXPECT_EQ(run({0x35, 0, 0, 0, 0, 0, 0, 0, 0, 0}).status, 0);
    // Exactly one also proves that the writes and reads above did not sync on their own.
    EXPECT_EQ(disk.syncs, 1);
}

TEST_F(ScsiUnit, FailuresBecomeSenseData) {
    struct row {
        const char *what;
        std::vector<uint8_t> cb;
        size_t out_blocks;
        // Sets up a disk failure, or is null when the command itself is at fault.
        void (*arrange)(ram_disk *);
        uint8_t key, asc, ascq;
    };
    // The range rows sit on the edge: 63 + 2 passes the 64 blocks by one, and 0xFFFFFFFF + 2 is 1
    // in 32 bits, which a check done in that width would accept. In the mode rows, 0xFF is page
    // 0x3F with the two top bits asking for saved values.
    const row rows[] = {
        {"past the end", rw10(0x28, 63, 2), 0, nullptr, 0x5, 0x21, 0x00},
        {"lba wraps", rw10(0x28, 0xFFFFFFFF, 2), 0, nullptr, 0x5, 0x21, 0x00},
        {"unknown operation", {0xA8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, nullptr, 0x5, 0x20, 0x00},
        {"vendor group", {0xC0, 0, 0, 0, 0, 0}, 0, nullptr, 0x5, 0x20, 0x00},
        {"short command block", {0x28, 0, 0, 0, 0, 0}, 0, nullptr, 0x5, 0x24, 0x00},
        {"unknown mode page", {0x1A, 0, 0x1C, 0, 192, 0}, 0, nullptr, 0x5, 0x24, 0x00},
        {"saved mode values", {0x1A, 0, 0xFF, 0, 192, 0}, 0, nullptr, 0x5, 0x39, 0x00},
        {"flash read failure", rw10(0x28, 0, 1), 0, [](ram_disk *d) { d->read_err = -EIO; }, 0x3, 0x11, 0x00},
        {"flash program failure", rw10(0x2A, 0, 1), 1, [](ram_disk *d) { d->write_err = -EIO; }, 0x3, 0x0C, 0x00},
        {"write refused by the disk", rw10(0x2A, 0, 1), 1, [](ram_disk *d) { d->write_err = -EROFS; }, 0x7, 0x27,
         0x00},
        {"sync failure", {0x35, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, [](ram_disk *d) { d->sync_err = -EIO; }, 0x3, 0x0C,
         0x00},
    };
    for (const row &r : rows) {
        ram_disk fresh;
        // Assigning in place clears the previous row's injected error and keeps the address the
        // unit is given. This and the new init must come before arrange, or the failure would be
        // wiped out.
        disk = fresh;
        scsi_lun_init(&lun, &ram_ops, &disk, "Zephyr", "FlashDisk", "0.00");
        if (r.arrange != nullptr) {
            r.arrange(&disk);
        }
        result got = run(r.cb, std::vector<uint8_t>(r.out_blocks * 512, 0xAB));
        EXPECT_EQ(got.status, 1) << r.what;
        EXPECT_EQ(got.key, r.key) << r.what;
        EXPECT_EQ(got.asc, r.asc) << r.what;
        EXPECT_EQ(got.ascq, r.ascq) << r.what;
        // The sense data is read once; the next command starts clean.
        EXPECT_EQ(run({0x00, 0, 0, 0, 0, 0}).status, 0) << r.what;
    }
}

// One unit is carried through all the steps, so their order matters: each change of disk status
// costs the next command a unit attention, which has to be taken before the real answer can be
// seen.
TEST_F(ScsiUnit, WriteProtectAttentionAndEject) {
    EXPECT_EQ(run({0x00, 0, 0, 0, 0, 0}).status, 0);
    // Protected: writes are refused before any data reaches the disk.
    disk.status = DISK_STATUS_WR_PROTECT;
    result r = run({0x00, 0, 0, 0, 0, 0});
    EXPECT_EQ(r.key, 0x6);
    EXPECT_EQ(r.asc, 0x28);
    r = run(rw10(0x2A, 1, 1), std::vector<uint8_t>(512, 1));
    EXPECT_EQ(r.key, 0x7);
    EXPECT_EQ(r.asc, 0x27);
    EXPECT_EQ(disk.writes, 0);
    EXPECT_EQ(run(rw10(0x28, 1, 1)).status, 0);
    // Writable again: one attention, then writes go through.
    disk.status = DISK_STATUS_OK;
    // The attention replaces the write, whose data is dropped; the host has to send it again,
    // which is why only one write is counted.
    EXPECT_EQ(run(rw10(0x2A, 1, 1), std::vector<uint8_t>(512, 1)).key, 0x6);
    EXPECT_EQ(run(rw10(0x2A, 1, 1), std::vector<uint8_t>(512, 1)).status, 0);
    EXPECT_EQ(disk.writes, 1);
    // No medium: not ready.
    disk.status = DISK_STATUS_NOMEDIA;
    EXPECT_EQ(run({0x00, 0, 0, 0, 0, 0}).key, 0x6);
    r = run({0x00, 0, 0, 0, 0, 0});
    EXPECT_EQ(r.key, 0x2);
    EXPECT_EQ(r.asc, 0x3A);
    disk.status = DISK_STATUS_OK;
    // The result is ignored on purpose: this takes the attention raised by the medium's return, so
    // the eject steps start from a ready unit.
    run({0x00, 0, 0, 0, 0, 0});
    // Removal prevented refuses an eject; allowed, the unit is empty until loaded.
    EXPECT_EQ(run({0x1E, 0, 0, 0, 1, 0}).status, 0);
    // In byte 4, bit 1 asks for eject or load and bit 0 picks which: 0x02 ejects, 0x03 loads.
    r = run({0x1B, 0, 0, 0, 0x02, 0});
    EXPECT_EQ(r.key, 0x5);
    EXPECT_EQ(r.asc, 0x53);
    EXPECT_EQ(run({0x1E, 0, 0, 0, 0, 0}).status, 0);
    EXPECT_EQ(run({0x1B, 0, 0, 0, 0x02, 0}).status, 0);
    // The disk still reports OK here, so the empty state is the unit's own, and it answers not
    // ready at once without an attention first.
    EXPECT_EQ(run({0x00, 0, 0, 0, 0, 0}).key, 0x2);
    EXPECT_EQ(run({0x1B, 0, 0, 0, 0x03, 0}).status, 0);
    EXPECT_EQ(run({0x00, 0, 0, 0, 0, 0}).status, 0);
}

}  // namespace
