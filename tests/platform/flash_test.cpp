// The NOR flash model behind the flash map and driver: page geometry, erase
// and program semantics, program conflicts, injected errors and power loss.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

#include <zephyr/drivers/flash.h>
#include <zephyr/kernel.h>
#include <zephyr/storage/flash_map.h>

#include "board_fixture.h"
#include "sim/board.h"
#include "sim/flash.h"

namespace {

// Runs each scenario as a board program through run_board and judges it afterwards by the exit
// code and the printed log. The programs reach the chip through the flash map area opened here, so
// their offsets count from the start of the area. The block returned by sim_flash_link is the side
// channel: it holds the conflict, erase and failure counters as well as the settings for strict
// mode, injected faults and power loss. A setting has to be stored before the operation it is
// meant to affect.
const flash_area *velordisk() {
    const flash_area *fa = nullptr;
    if (flash_area_open(FIXED_PARTITION_ID(velordisk), &fa) != 0) {
        return nullptr;
    }
    return fa;
}

TEST(Flash, PartitionAndPageGeometry) {
    board_run_t r = run_board([]() {
        const flash_area *fa = velordisk();
        const flash_area *none = nullptr;
        // Area id 3 is not in the map, so the open is refused with -2 (ENOENT).
        printk("open-other %d\n", flash_area_open(3, &none));
        flash_pages_info first, last;
        const device *dev = flash_area_get_device(fa);
        flash_get_page_info_by_offs(dev, fa->fa_off, &first);
        // The area ends at 0xe28000 + 0x1d8000 = 0x1000000. Stepping back 512 bytes gives
        // 0xfffe00, which lies in the last page, starting at 0xfff000.
        flash_get_page_info_by_offs(dev, fa->fa_off + (off_t)fa->fa_size - 512, &last);
        printk("area 0x%lx 0x%x erase 0x%x pages %u+%u at 0x%lx 0x%lx\n", (long)fa->fa_off, (unsigned)fa->fa_size,
               flash_get_parameters(dev)->erase_value, (unsigned)first.size, (unsigned)flash_get_page_count(dev),
               (long)first.start_offset, (long)last.start_offset);
        uint8_t b[4];
        // Both calls must give -22 (EINVAL): the read starts 2 bytes before the end but wants 4,
        // and the erase starts at 100, which is not a page boundary.
        printk("past-end %d %d\n", flash_area_read(fa, (off_t)fa->fa_size - 2, b, 4),
               flash_area_erase(fa, 100, 4096));
        return 0;
    });
    ASSERT_EQ(r.exit_code, 0) << r.klog;
    EXPECT_EQ(r.klog, "open-other -2\narea 0xe28000 0x1d8000 erase 0xff pages 4096+4096 at 0xe28000 0xfff000\n"
                      "past-end -22 -22\n");
}

// A blank chip reads 0xFF; programming clears bits only (old AND new), and a
// program that needs a bit back at 1 is counted as a conflict; erase restores
// the page and nothing beyond it.
TEST(Flash, EraseAndProgramAreNorSemantics) {
    board_run_t r = run_board([]() {
        const flash_area *fa = velordisk();
        uint8_t b[8];
        flash_area_read(fa, 0, b, 8);
        printk("blank %02x%02x\n", b[0], b[7]);
        const uint8_t first[2] = {0xf0, 0x3c};
        const uint8_t second[2] = {0x0f, 0x3c};
        // These are the last two bytes of the first 4096-byte page, at absolute address 0xe28000 +
        // 0xffe = 0xe28ffe, the address the warning reports.
        flash_area_write(fa, 4094, first, 2);
        printk("conflicts %u\n", sim_flash_link()->conflicts.load());
        flash_area_write(fa, 4094, second, 2);  // 0xf0 AND 0x0f: the chip keeps 0x00
        flash_area_read(fa, 4094, b, 2);
        printk("and %02x %02x conflicts %u\n", b[0], b[1], sim_flash_link()->conflicts.load());
        // Puts known data at the very start of the second page, so that the four-byte read at 4094
        // straddles the boundary and shows two erased bytes followed by the two kept ones.
        flash_area_write(fa, 4096, first, 2);
        flash_area_erase(fa, 0, 4096);
        flash_area_read(fa, 4094, b, 4);
        printk("erased %02x%02x kept %02x%02x erases %u\n", b[0], b[1], b[2], b[3],
               sim_flash_link()->erases.load());
        return 0;
    });
    ASSERT_EQ(r.exit_code, 0) << r.klog;
    EXPECT_EQ(r.klog,
              "blank ffff\nconflicts 0\nflash: programmed over unerased data at 0xe28ffe (2 bytes from 0xe28ffe)\n"
              "and 00 3c conflicts 1\nerased ffff kept f03c erases 1\n");
}

TEST(Flash, StrictModeHaltsOnConflict) {
    board_run_t r = run_board([]() {
        sim_flash_link()->strict = 1;
        const flash_area *fa = velordisk();
        const uint8_t a = 0x00, b = 0x01;
        flash_area_write(fa, 0, &a, 1);
        // Going from 0x00 to 0x01 needs bit 0 back at 1. In strict mode that ends the board with
        // SIM_EXIT_FATAL, so the next print never appears in the log.
        flash_area_write(fa, 0, &b, 1);
        printk("not reached\n");
        return 0;
    });
    EXPECT_EQ(r.exit_code, SIM_EXIT_FATAL);
    EXPECT_NE(r.klog.find("FATAL: flash programmed over unerased data"), std::string::npos) << r.klog;
}

TEST(Flash, InjectedErrorsRefuseOnlyTheirRange) {
    board_run_t r = run_board([]() {
        const flash_area *fa = velordisk();
        sim_flash_link_t *l = sim_flash_link();
        uint32_t base = (uint32_t)fa->fa_off;
        // Fault ranges are absolute chip addresses with an exclusive end, hence the added base.
        // The reads of 0..511 and 1024..1535 only touch the borders of this range and succeed,
        // while 1000..1099 overlaps it and returns -5 (EIO).
        l->faults[0] = {SIM_FLASH_FAULT_READ, base + 512, base + 1024};
        l->faults[1] = {SIM_FLASH_FAULT_PROGRAM, base + 8192, base + 8193};
        l->faults[2] = {SIM_FLASH_FAULT_ERASE, base + 12288, base + 12289};
        // The count is stored last, once the three entries it covers are filled in.
        l->fault_count.store(3);
        uint8_t b[512] = {};
        int r1 = flash_area_read(fa, 0, b, 512);
        int r2 = flash_area_read(fa, 1000, b, 100);
        int r3 = flash_area_read(fa, 1024, b, 512);
        printk("read %d %d %d\n", r1, r2, r3);
        // 8000 + 193 = 8193, so the last byte written is 8192, the single faulty one, and the call
        // fails. The next write starts at 8193, just past the range, and succeeds.
        int p1 = flash_area_write(fa, 8000, b, 193);
        int p2 = flash_area_write(fa, 8193, b, 10);
        printk("program %d %d\n", p1, p2);
        flash_area_read(fa, 8000, b, 1);
        // Covers the pages at 8192 and 12288. The fault lies in the second one, which is enough to
        // fail the call. With the refused read and program this makes the failed count 3.
        int e1 = flash_area_erase(fa, 8192, 8192);
        int e2 = flash_area_erase(fa, 0, 4096);
        printk("unchanged %02x erase %d %d failed %u\n", b[0], e1, e2, l->failed.load());
        return 0;
    });
    ASSERT_EQ(r.exit_code, 0) << r.klog;
    EXPECT_EQ(r.klog, "read 0 -5 0\nprogram -5 0\nunchanged ff erase -5 0 failed 3\n");
}

// Held in a global because the board lambda captures nothing. The test process keeps the
// descriptor and reads the image through it after the board has ended.
int g_image_fd = -1;

// Power is lost right after the third erase or program operation: the board
// process ends there and the image holds exactly the first three.
TEST(Flash, PowerLossAfterNthOperationKeepsCompletedOnes) {
    g_image_fd = memfd_create("flash-test", 0);
    // The extended file reads as zeros, which in inverted storage means erased, so the board
    // starts with a blank chip without writing the whole image.
    ASSERT_EQ(ftruncate(g_image_fd, SIM_FLASH_SIZE), 0);
    board_run_t r = run_board([]() {
        sim_flash_link()->inverted = 1;
        sim_flash_attach(g_image_fd);
        sim_flash_link()->power_loss_after.store(3);
        const flash_area *fa = velordisk();
        for (uint8_t i = 0; i < 6; i++) {
            // Each write stores its own index at that offset, so the image shows which operations
            // completed: bytes 0 to 2 hold their index and byte 3 is still 0xff.
            flash_area_write(fa, i, &i, 1);
        }
        return 0;
    });
    EXPECT_EQ(r.exit_code, SIM_EXIT_POWER_LOST) << r.klog;
    const uint8_t *img = (const uint8_t *)mmap(nullptr, SIM_FLASH_SIZE, PROT_READ, MAP_SHARED, g_image_fd, 0);
    ASSERT_NE(img, MAP_FAILED);
    // The image covers the whole chip, so the area's absolute offset has to be added here.
    const uint8_t *p = img + 0xE28000;
    // Inverted storage: programmed value v is held as ~v, erased bytes as 0.
    EXPECT_EQ((uint8_t)~p[0], 0);
    EXPECT_EQ((uint8_t)~p[1], 1);
    EXPECT_EQ((uint8_t)~p[2], 2);
    EXPECT_EQ((uint8_t)~p[3], 0xff);
    munmap((void *)img, SIM_FLASH_SIZE);
    close(g_image_fd);
}

}  // namespace
