// VELORDISK bring-up on the simulated board, before any Python runs:
// formatting a blank chip only when allowed, keeping an existing volume,
// the import-stat query over the root mount, the write rules and the
// fixed file time stamp.
#include <gtest/gtest.h>

#include <cstring>

#include <zephyr/sys/printk.h>

#include "board_fixture.h"
#include "extmod/vfs.h"
#include "lib/fat/fat.h"
#include "sim/flash.h"
#include "supervisor/shared/filesystem.h"

namespace {

// The body runs in a forked child, where a failed expectation would not reach this process. It
// therefore prints what it observes, and the parent compares the log text.
TEST(Filesystem, BlankChipFormattedOnlyWhenAllowed) {
    board_run_t r = run_board([]() {
        // In strict mode the flash model halts the board on a program over existing data, so such
        // a mistake also shows up as a bad exit code.
        sim_flash_link()->strict = 1;
        bool refused = filesystem_init(false, false);
        printk("blank, not allowed: %d present %d\n", refused, filesystem_present());
        // Sampled between the refused call and the formatting one: zero proves that the refusal
        // left the chip untouched.
        uint32_t programs = sim_flash_link()->programs.load();
        bool made = filesystem_init(true, false);
        fs_user_mount_t *vfs = filesystem_velordisk();
        char label[FAT_LABEL_BUF];
        f_getlabel(&vfs->fatfs, label, nullptr);
        printk("allowed: %d present %d label %s untouched before %d\n", made, filesystem_present(), label,
               programs == 0);
        // A marker file survives a second bring-up; a forced one wipes it.
        fat_file_t fp;
        f_open(&vfs->fatfs, &fp, "/marker", FAT_WRITE | FAT_CREATE_ALWAYS);
        f_close(&fp);
        filesystem_flush();
        // Same arguments as the call that formatted the chip, but now a volume exists, so the
        // marker has to survive.
        filesystem_init(true, false);
        fat_info_t fno;
        printk("kept %d\n", f_stat(&filesystem_velordisk()->fatfs, "/marker", &fno) == FR_OK);
        // The second argument forces a new volume even though the first is false, so the marker
        // lookup must fail afterwards.
        filesystem_init(false, true);
        printk("forced %d\n", f_stat(&filesystem_velordisk()->fatfs, "/marker", &fno) == FR_OK);
        printk("conflicts %u\n", sim_flash_link()->conflicts.load());
        return 0;
    });
    ASSERT_EQ(r.exit_code, 0) << r.klog;
    EXPECT_NE(r.klog.find("blank, not allowed: 0 present 0\n"), std::string::npos) << r.klog;
    EXPECT_NE(r.klog.find("allowed: 1 present 1 label VELORDISK untouched before 1\n"), std::string::npos) << r.klog;
    EXPECT_NE(r.klog.find("kept 1\nforced 0\nconflicts 0\n"), std::string::npos) << r.klog;
}

TEST(Filesystem, ImportStatOverTheRootMount) {
    board_run_t r = run_board([]() {
        filesystem_init(true, false);
        // Each name is tried with and without a leading slash, and both forms must agree. The
        // expected codes are 2 for a file, 1 for a directory and 0 for nothing found; the root
        // itself, as "/" or an empty string, also gives 0.
        static const char *const paths[] = {"/code.py", "code.py", "/lib", "lib", "/sd/placeholder.txt",
                                            "sd", "/nope", "nope.py", "/", "", "/lib/nothing"};
        for (const char *p : paths) {
            printk("[%s] %d\n", p, vx_vfs_import_stat(p));
        }
        // Only a regular file counts as existing here: "lib" gives 0 although the import query
        // reports it as a directory.
        printk("exists %d %d %d\n", supervisor_file_exists("code.py"), supervisor_file_exists("lib"),
               supervisor_file_exists("main.py"));
        return 0;
    });
    ASSERT_EQ(r.exit_code, 0) << r.klog;
    EXPECT_NE(r.klog.find("[/code.py] 2\n[code.py] 2\n[/lib] 1\n[lib] 1\n[/sd/placeholder.txt] 2\n[sd] 1\n"
                          "[/nope] 0\n[nope.py] 0\n[/] 0\n[] 0\n[/lib/nothing] 0\n"
                          "exists 1 0 0\n"),
              std::string::npos)
        << r.klog;
}

// Without the guard, or with the bypass, both sides may write. With the guard alone exactly one
// side may: Python by default, the host once BDEV_USB_WRITABLE is set. The checks need just a
// zeroed mount with its flags, so no board is started.
TEST(Filesystem, WriteRules) {
    // (flags, Python may write, the host may write)
    static const struct {
        uint16_t flags;
        bool python, usb;
    } cases[] = {
        {0, true, true},
        {BDEV_USB_WRITABLE, true, true},
        {BDEV_WRITE_GUARD, true, false},
        {BDEV_USB_WRITABLE | BDEV_WRITE_GUARD, false, true},
        {BDEV_WRITE_GUARD | BDEV_GUARD_BYPASS, true, true},
        {BDEV_USB_WRITABLE | BDEV_WRITE_GUARD | BDEV_GUARD_BYPASS, true, true},
    };
    for (const auto &c : cases) {
        fs_user_mount_t vfs = {};
        vfs.blockdev.flags = c.flags;
        EXPECT_EQ(filesystem_is_writable_by_python(&vfs), c.python) << "flags " << c.flags;
        EXPECT_EQ(filesystem_is_writable_by_usb(&vfs), c.usb) << "flags " << c.flags;
    }
    fs_user_mount_t vfs = {};
    // The lock does not nest: a second attempt fails even from the same caller, and succeeds again
    // only after an unlock.
    EXPECT_TRUE(blockdev_lock(&vfs));
    EXPECT_FALSE(blockdev_lock(&vfs));
    blockdev_unlock(&vfs);
    EXPECT_TRUE(blockdev_lock(&vfs));
}

TEST(Filesystem, StartUpFlagsProtectTheDriveFromPython) {
    board_run_t r = run_board([]() {
        filesystem_init(true, false);
        // Guard plus USB-writable is the combination in which the host owns the drive, so the
        // first open below must fail with result 10.
        filesystem_set_internal_concurrent_write_protection(true);
        filesystem_set_internal_writable_by_usb(true);
        fat_fs_t *fs = &filesystem_velordisk()->fatfs;
        fat_file_t fp;
        printk("guarded %d\n", f_open(fs, &fp, "/x", FAT_WRITE | FAT_CREATE_ALWAYS));
        // The bypass lifts the guard while both other settings stay in place, so the identical
        // open now returns 0.
        filesystem_set_ignore_write_protection(filesystem_velordisk(), true);
        fat_result_t res = f_open(fs, &fp, "/x", FAT_WRITE | FAT_CREATE_ALWAYS);
        // Closing writes the directory entry back, so it comes before the f_stat that reads the
        // stamp.
        f_close(&fp);
        fat_info_t fno;
        f_stat(fs, "/x", &fno);
        // The date word fills the first four hex digits and the time word the last four. The stamp
        // is fixed, which lets the test compare it exactly.
        printk("bypassed %d stamp %04x%04x\n", res, fno.fdate, fno.ftime);
        return 0;
    });
    ASSERT_EQ(r.exit_code, 0) << r.klog;
    EXPECT_NE(r.klog.find("guarded 10\nbypassed 0 stamp 49218571\n"), std::string::npos) << r.klog;
}

}  // namespace
