// The disk callbacks of the FAT library: each volume's drive handle is its
// mount record, whose block device they read, write and control. The write
// status reports protection whenever Python may not write the volume, so the
// library itself then refuses every change.
//
// Nothing here may raise: the library is in the middle of an operation.
#include "extmod/vfs_fat.h"
#include "py/moderrno.h"
#include "py/runtime.h"
#include "supervisor/shared/filesystem.h"

fat_disk_result_t disk_read(void *drive, uint8_t *buf, uint32_t sector, unsigned count) {
    fs_user_mount_t *vfs = static_cast<fs_user_mount_t *>(drive);
    if (vfs == nullptr) {
        return RES_PARERR;
    }
    return vx_vfs_blockdev_read(&vfs->blockdev, sector, count, buf) == 0 ? RES_OK : RES_ERROR;
}

fat_disk_result_t disk_write(void *drive, const uint8_t *buf, uint32_t sector, unsigned count) {
    fs_user_mount_t *vfs = static_cast<fs_user_mount_t *>(drive);
    if (vfs == nullptr) {
        return RES_PARERR;
    }
    int ret = vx_vfs_blockdev_write(&vfs->blockdev, sector, count, buf);
    if (ret == -VX_EROFS) {
        return RES_WRPRT;
    }
    return ret == 0 ? RES_OK : RES_ERROR;
}

// The device's integer answer, or false when it gave something else.
static bool answer_int(vx_obj_t ret, vx_int_t *out) {
    return ret != VX_OBJ_NULL && vx_obj_get_int_maybe(ret, out);
}

fat_disk_result_t disk_ioctl(void *drive, uint8_t cmd, void *buf) {
    fs_user_mount_t *vfs = static_cast<fs_user_mount_t *>(drive);
    if (vfs == nullptr) {
        return RES_PARERR;
    }
    // Library commands to block-device commands (0: none).
    static const uint8_t op_map[7] = {
        VX_BLOCKDEV_IOCTL_SYNC,         // FAT_DISK_SYNC
        VX_BLOCKDEV_IOCTL_BLOCK_COUNT,  // FAT_DISK_SECTOR_COUNT
        VX_BLOCKDEV_IOCTL_BLOCK_SIZE,   // FAT_DISK_SECTOR_SIZE
        0,                              // FAT_DISK_BLOCK_SIZE
        0,                              // FAT_DISK_TRIM
        VX_BLOCKDEV_IOCTL_INIT,         // FAT_DISK_INIT
        0,                              // FAT_DISK_STATUS
    };
    if (cmd >= sizeof op_map) {
        return RES_PARERR;
    }
    vx_obj_t ret = vx_const_none;
    if (op_map[cmd] != 0) {
        ret = vx_vfs_blockdev_ioctl(&vfs->blockdev, op_map[cmd], 0);
    }
    vx_int_t v;
    switch (cmd) {
        case FAT_DISK_SYNC:
            return ret == VX_OBJ_NULL ? RES_ERROR : RES_OK;
        case FAT_DISK_SECTOR_COUNT:
            if (!answer_int(ret, &v) || v < 0) {
                return RES_ERROR;
            }
            *static_cast<uint32_t *>(buf) = (uint32_t)v;
            return RES_OK;
        case FAT_DISK_SECTOR_SIZE:
            // Only 512-byte sectors are used: a device answering another
            // size is reported as it is (the library then refuses the
            // volume), and the block size the adapter uses stays 512.
            if (ret == vx_const_none) {
                v = FAT_SECTOR_SIZE;
            } else if (!answer_int(ret, &v)) {
                return RES_ERROR;
            }
            *static_cast<uint32_t *>(buf) = (uint32_t)v;
            return RES_OK;
        case FAT_DISK_BLOCK_SIZE:
            *static_cast<uint32_t *>(buf) = 1;
            return RES_OK;
        case FAT_DISK_TRIM:
            return RES_OK;
        case FAT_DISK_INIT:
        case FAT_DISK_STATUS: {
            // A device without a write method is protected too: the library
            // then refuses changes at once instead of failing when it
            // writes them back.
            bool writable = filesystem_is_writable_by_python(vfs) && vfs->blockdev.writeblocks[0] != VX_OBJ_NULL;
            uint8_t status = writable ? 0 : STA_PROTECT;
            if (cmd == FAT_DISK_INIT && ret != vx_const_none && !(answer_int(ret, &v) && v == 0)) {
                status = STA_NOINIT;
            }
            *static_cast<uint8_t *>(buf) = status;
            return RES_OK;
        }
        default:
            return RES_PARERR;
    }
}

// Every stamp the library writes: 2016-09-01 16:43:34 (the board has no
// clock to date files by).
uint32_t get_fattime() {
    return 0x49218571u;
}
