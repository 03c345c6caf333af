// The block device the filesystem mounts: a synthetic master boot record as
// block 0 (one FAT partition spanning the flash partition), the flash
// partition's blocks after it, and the dirty flag that arms the timed flush.
// A flush of writes the host could not have made (it may only read the
// drive, so they were Python's) tells the host to read the drive again.
#include "supervisor/flash.h"

#include <cstring>

#include "extmod/vfs_fat.h"
#include "supervisor/shared/filesystem.h"
#include "supervisor/shared/tick.h"
#include "supervisor/usb.h"

namespace {

bool filesystem_dirty;

void put32(uint8_t *p, uint32_t v) {
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
    p[2] = (uint8_t)(v >> 16);
    p[3] = (uint8_t)(v >> 24);
}

}  // namespace

void supervisor_flash_boot_record(uint8_t *dest, uint32_t block_count) {
    memset(dest, 0, FLASH_BLOCK_SIZE);
    uint8_t *pte = dest + 446;
    uint8_t chs = block_count == 0 ? 0x00 : 0xFF;
    pte[0] = 0x00;
    pte[1] = pte[2] = pte[3] = chs;
    pte[4] = 0x06;
    pte[5] = pte[6] = pte[7] = chs;
    put32(pte + 8, 1);
    put32(pte + 12, block_count);
    dest[510] = 0x55;
    dest[511] = 0xAA;
}

int flash_read_blocks(void *self, uint8_t *dest, uint32_t block, uint32_t count) {
    (void)self;
    if (count == 0) {
        return 0;
    }
    if (block == 0) {
        supervisor_flash_boot_record(dest, supervisor_flash_get_block_count());
        if (count == 1) {
            return 0;
        }
        return (int)supervisor_flash_read_blocks(dest + FLASH_BLOCK_SIZE, 0, count - 1);
    }
    return (int)supervisor_flash_read_blocks(dest, block - 1, count);
}

int flash_write_blocks(void *self, const uint8_t *src, uint32_t block, uint32_t count) {
    (void)self;
    if (block == 0) {
        // The boot record is not stored: a write of it alone changes nothing.
        return count <= 1 ? 0 : 1;
    }
    if (!filesystem_dirty) {
        // The first write since the last flush arms the timed flush.
        supervisor_enable_tick();
        filesystem_dirty = true;
    }
    return (int)supervisor_flash_write_blocks(src, block - 1, count);
}

bool flash_ioctl(void *self, size_t cmd, size_t arg, size_t *out) {
    (void)self;
    (void)arg;
    if (out != nullptr) {
        *out = 0;
    }
    switch (cmd) {
        case BLOCKDEV_IOCTL_INIT:
            supervisor_flash_init();
            return true;
        case BLOCKDEV_IOCTL_DEINIT:
        case BLOCKDEV_IOCTL_SYNC:
            supervisor_flash_flush();
            return true;
        case BLOCKDEV_IOCTL_BLOCK_COUNT:
            if (out != nullptr) {
                *out = supervisor_flash_get_block_count() + 1;  // the boot record too
            }
            return true;
        case BLOCKDEV_IOCTL_BLOCK_SIZE:
            if (out != nullptr) {
                *out = supervisor_flash_get_block_size();
            }
            return true;
        default:
            return false;
    }
}

void supervisor_flash_flush() {
    port_internal_flash_flush();
    bool wrote = filesystem_dirty;
    if (filesystem_dirty) {
        supervisor_disable_tick();
    }
    filesystem_dirty = false;
    fs_user_mount_t *vfs = filesystem_velordisk();
    if (wrote && vfs != nullptr && !filesystem_is_writable_by_usb(vfs)) {
        usb_drive_changed();
    }
}

bool supervisor_flash_dirty() {
    return filesystem_dirty;
}

void supervisor_flash_init_vfs(fs_user_mount_t *vfs) {
    vfs->base.type = &vx_fat_vfs_type;
    vfs->blockdev.flags |= BDEV_NATIVE | BDEV_HAS_IOCTL;
    vfs->blockdev.block_size = FLASH_BLOCK_SIZE;
    vfs->fatfs.drive = vfs;
    vfs->fatfs.part = 1;  // behind the synthetic boot record
    vfs->blockdev.readblocks[0] = vx_const_none;
    vfs->blockdev.readblocks[1] = VX_OBJ_NULL;
    vfs->blockdev.readblocks[2] = reinterpret_cast<vx_obj_t>(flash_read_blocks);
    vfs->blockdev.writeblocks[0] = vx_const_none;
    vfs->blockdev.writeblocks[1] = VX_OBJ_NULL;
    vfs->blockdev.writeblocks[2] = reinterpret_cast<vx_obj_t>(flash_write_blocks);
    vfs->blockdev.u.ioctl[0] = vx_const_none;
    vfs->blockdev.u.ioctl[1] = VX_OBJ_NULL;
    vfs->blockdev.u.ioctl[2] = reinterpret_cast<vx_obj_t>(flash_ioctl);
    vfs->blockdev.pending_exception = VX_OBJ_NULL;
}
