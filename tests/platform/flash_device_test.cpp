// The VELORDISK block device over the NOR flash model: page cache erase
// counts, direct programs of erased blocks, the synthetic boot record, the
// scratch-page fallback (never programming over data, checked by the strict
// model), the timed flush staying armed across a page change, and the
// write-back journal's copies.
#include <gtest/gtest.h>

#include <cstring>

#include <zephyr/kernel.h>
#include <zephyr/storage/flash_map.h>

#include "board_fixture.h"
#include "ports/zephyr/supervisor/flash_journal.h"
#include "sim/board.h"
#include "sim/flash.h"
#include "supervisor/flash.h"
#include "supervisor/shared/seams.h"

namespace {

// Device block n (n >= 1) holds a byte pattern naming n and a version.
void fill(uint8_t *b, uint32_t block, uint32_t version) {
    for (uint32_t i = 0; i < 512; i++) {
        b[i] = (uint8_t)(block * 7 + version * 13 + i);
    }
}

bool holds(uint32_t block, uint32_t version) {
    uint8_t want[512], got[512];
    fill(want, block, version);
    return flash_read_blocks(nullptr, got, block, 1) == 0 && memcmp(want, got, 512) == 0;
}

// Partition block n straight from the chip, past every cache.
bool on_chip(uint32_t block, uint32_t version) {
    const flash_area *fa;
    flash_area_open(FIXED_PARTITION_ID(velordisk), &fa);
    uint8_t want[512], got[512];
    fill(want, block, version);
    return flash_area_read(fa, (off_t)(block - 1) * 512, got, 512) == 0 && memcmp(want, got, 512) == 0;
}

int put(uint32_t block, uint32_t version) {
    uint8_t b[512];
    fill(b, block, version);
    return flash_write_blocks(nullptr, b, block, 1);
}

void start() {
    sim_flash_link()->strict = 1;
    flash_ioctl(nullptr, BLOCKDEV_IOCTL_INIT, 0, nullptr);
}

TEST(FlashDevice, GeometryAndBootRecord) {
    board_run_t r = run_board([]() {
        start();
        size_t count = 0, size = 0, none = 99;
        flash_ioctl(nullptr, BLOCKDEV_IOCTL_BLOCK_COUNT, 0, &count);
        flash_ioctl(nullptr, BLOCKDEV_IOCTL_BLOCK_SIZE, 0, &size);
        bool unknown = flash_ioctl(nullptr, 9, 0, &none);
        printk("count %u size %u unknown %d %u\n", (unsigned)count, (unsigned)size, unknown, (unsigned)none);
        uint8_t mbr[1024];
        flash_read_blocks(nullptr, mbr, 0, 2);
        uint32_t start_lba, sectors;
        memcpy(&start_lba, mbr + 454, 4);
        memcpy(&sectors, mbr + 458, 4);
        printk("mbr %02x %02x%02x%02x type %02x start %u sectors %u sig %02x%02x next %02x\n", mbr[446], mbr[447],
               mbr[448], mbr[449], mbr[450], start_lba, sectors, mbr[510], mbr[511], mbr[512]);
        uint8_t junk[1024];
        memset(junk, 0x11, sizeof junk);
        int alone = flash_write_blocks(nullptr, junk, 0, 1);
        int more = flash_write_blocks(nullptr, junk, 0, 2);
        flash_read_blocks(nullptr, mbr, 0, 1);
        printk("write-0 %d %d still %02x%02x programs %u\n", alone, more, mbr[510], mbr[511],
               sim_flash_link()->programs.load());
        int rd = flash_read_blocks(nullptr, junk, (uint32_t)count, 1);
        int wr = flash_write_blocks(nullptr, junk, (uint32_t)count, 1);
        printk("past-end %d %d\n", rd, wr);
        return 0;
    });
    ASSERT_EQ(r.exit_code, 0) << r.klog;
    EXPECT_EQ(r.klog,
              "  erase page size 4096\n  blocks per page 8\n"
              "count 3769 size 512 unknown 0 0\n"
              "mbr 00 ffffff type 06 start 1 sectors 3768 sig 55aa next ff\n"
              "write-0 0 1 still 55aa programs 0\n"
              "error reading block 3768\nerror writing block 3768\npast-end 1 1\n");
}

// Ten writes of one block: the first programs the erased block in place,
// the other nine collect in the cache, and the flush erases the page once
// (and one slot of the write-back journal, which takes the page's copy: one
// block, its record and the record's finishing mark). Blocks of the page
// that are still erased are programmed neither in the copy nor the page.
TEST(FlashDevice, TenRewritesOfOneBlockAreOneErase) {
    board_run_t r = run_board([]() {
        start();
        sim_flash_link_t *l = sim_flash_link();
        for (uint32_t v = 1; v <= 10; v++) {
            put(20, v);
        }
        printk("before flush: erases %u programs %u cached %d chip-old %d\n", l->erases.load(), l->programs.load(),
               holds(20, 10), on_chip(20, 1));
        supervisor_flash_flush();
        printk("after flush: erases %u programs %u chip %d dirty %d\n", l->erases.load(), l->programs.load(),
               on_chip(20, 10), supervisor_flash_dirty());
        filesystem_flush();
        printk("again: erases %u conflicts %u\n", l->erases.load(), l->conflicts.load());
        return 0;
    });
    ASSERT_EQ(r.exit_code, 0) << r.klog;
    EXPECT_NE(r.klog.find("before flush: erases 0 programs 1 cached 1 chip-old 1\n"
                          "after flush: erases 2 programs 5 chip 1 dirty 0\n"
                          "again: erases 2 conflicts 0\n"),
              std::string::npos)
        << r.klog;
}

// Every page write-back also erases a journal slot: two erases each.
TEST(FlashDevice, PageChangesAndErasedBlocks) {
    board_run_t r = run_board([]() {
        start();
        sim_flash_link_t *l = sim_flash_link();
        // Page A = device blocks 1..8, page B = 9..16, page C = 17..24.
        put(2, 1);
        put(2, 2);  // A is cached now
        put(10, 1); // erased block of another page: straight to the chip
        printk("direct: erases %u chip %d a-cached %d a-chip-old %d\n", l->erases.load(), on_chip(10, 1),
               holds(2, 2), on_chip(2, 1));
        put(10, 2);  // not erased: A goes back to the chip, B is cached
        printk("switch: erases %u a-chip %d b-cached %d b-chip-old %d\n", l->erases.load(), on_chip(2, 2),
               holds(10, 2), on_chip(10, 1));
        supervisor_flash_release_cache();
        printk("release: erases %u b-chip %d conflicts %u\n", l->erases.load(), on_chip(10, 2),
               l->conflicts.load());
        return 0;
    });
    ASSERT_EQ(r.exit_code, 0) << r.klog;
    EXPECT_NE(r.klog.find("direct: erases 0 chip 1 a-cached 1 a-chip-old 1\n"
                          "switch: erases 2 a-chip 1 b-cached 1 b-chip-old 1\n"
                          "release: erases 4 b-chip 1 conflicts 0\n"),
              std::string::npos)
        << r.klog;
}

// Without RAM for the cache the scratch page holds the page's blocks. A
// block written twice, a write after a flush that kept the page current,
// and a page change must all avoid programming over data: the strict model
// halts the board at the first such program.
TEST(FlashDevice, ScratchModeNeverProgramsOverData) {
    board_run_t r = run_board([]() {
        start();
        supervisor_flash_test_refuse_cache(true);
        sim_flash_link_t *l = sim_flash_link();
        put(3, 1);
        put(4, 1);
        put(3, 2);  // cached (in scratch)
        put(3, 3);  // the same scratch slot again
        put(4, 2);
        printk("scratch: %d %d\n", holds(3, 3), holds(4, 2));
        supervisor_flash_flush();
        printk("flushed: %d %d\n", on_chip(3, 3), on_chip(4, 2));
        put(5, 1);  // erased: direct
        put(3, 4);  // the page is still current and its scratch is full
        printk("after flush: %d %d %d\n", holds(3, 4), holds(4, 2), holds(5, 1));
        put(12, 1);
        put(12, 2);  // another page
        supervisor_flash_release_cache();
        printk("chip: %d %d %d %d conflicts %u erases %u\n", on_chip(3, 4), on_chip(4, 2), on_chip(5, 1),
               on_chip(12, 2), l->conflicts.load(), l->erases.load());
        return 0;
    });
    ASSERT_EQ(r.exit_code, 0) << r.klog;
    EXPECT_NE(r.klog.find("scratch: 1 1\nflushed: 1 1\nafter flush: 1 1 1\nchip: 1 1 1 1 conflicts 0"),
              std::string::npos)
        << r.klog;
}

// A write that moves to another page must leave the timed flush armed:
// the new page is dirty in RAM and only the timer will write it back.
TEST(FlashDevice, TimedFlushStaysArmedAcrossPageChange) {
    board_run_t r = run_board([]() {
        start();
        put(2, 1);
        put(2, 2);
        put(10, 1);
        put(10, 2);  // page change with a flush of the old page
        printk("dirty %d b-chip-old %d\n", supervisor_flash_dirty(), on_chip(10, 1));
        for (int i = 0; i < 999; i++) {
            filesystem_tick();
        }
        filesystem_background();
        printk("999 ms: b-chip-old %d\n", on_chip(10, 1));
        filesystem_tick();
        filesystem_background();
        printk("1000 ms: b-chip %d dirty %d\n", on_chip(10, 2), supervisor_flash_dirty());
        return 0;
    });
    ASSERT_EQ(r.exit_code, 0) << r.klog;
    EXPECT_NE(r.klog.find("dirty 1 b-chip-old 1\n999 ms: b-chip-old 1\n1000 ms: b-chip 1 dirty 0\n"),
              std::string::npos)
        << r.klog;
}

TEST(FlashDevice, FlashErrorsAreReported) {
    board_run_t r = run_board([]() {
        start();
        const flash_area *fa;
        flash_area_open(FIXED_PARTITION_ID(velordisk), &fa);
        sim_flash_link_t *l = sim_flash_link();
        put(2, 1);
        put(2, 2);  // cached
        // The page cannot be read for the flush: nothing is erased, the
        // cache keeps the data.
        l->faults[0] = {SIM_FLASH_FAULT_READ, (uint32_t)fa->fa_off + 512 * 5, (uint32_t)fa->fa_off + 512 * 6};
        l->fault_count.store(1);
        supervisor_flash_flush();
        printk("kept %d erases %u\n", holds(2, 2), l->erases.load());
        l->fault_count.store(0);
        supervisor_flash_flush();
        printk("then %d erases %u\n", on_chip(2, 2), l->erases.load());
        l->faults[0] = {SIM_FLASH_FAULT_PROGRAM, (uint32_t)fa->fa_off + 512 * 40, (uint32_t)fa->fa_off + 512 * 41};
        l->fault_count.store(1);
        printk("write %d\n", put(41, 1));
        return 0;
    });
    ASSERT_EQ(r.exit_code, 0) << r.klog;
    EXPECT_NE(r.klog.find("flash read failed: -5\n  address a00 length 512\n"), std::string::npos) << r.klog;
    EXPECT_NE(r.klog.find("kept 1 erases 0\nthen 1 erases 2\n"), std::string::npos) << r.klog;
    EXPECT_NE(r.klog.find("flash write failed: -5\n  address 5000 length 512\nwrite 1\n"), std::string::npos)
        << r.klog;
}

// The pages before the partition held something else on an older image (or
// were never erased): nothing there reads as a record, nothing is replayed,
// and the first write-back erases what it needs before programming into it.
TEST(FlashDevice, JournalAreaOfAnOlderImage) {
    board_run_t r = run_board([]() {
        const flash_area *journal;
        flash_area_open(FIXED_PARTITION_ID(velordisk_journal), &journal);
        uint8_t junk[512];
        for (uint32_t at = 0; at < journal->fa_size; at += sizeof junk) {
            for (uint32_t i = 0; i < sizeof junk; i++) {
                junk[i] = (uint8_t)(at * 31 + i * 7 + (i >> 3));
            }
            flash_area_write(journal, (off_t)at, junk, sizeof junk);
        }
        start();
        put(2, 1);
        put(2, 2);
        supervisor_flash_release_cache();
        printk("replayed %u staged %u chip %d conflicts %u\n", flash_journal_replayed_count(),
               flash_journal_staged_count(), on_chip(2, 2), sim_flash_link()->conflicts.load());
        return 0;
    });
    ASSERT_EQ(r.exit_code, 0) << r.klog;
    EXPECT_NE(r.klog.find("replayed 0 staged 1 chip 1 conflicts 0\n"), std::string::npos) << r.klog;
}

}  // namespace
