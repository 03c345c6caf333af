// The volume's sector window, the free-space record and checks shared by
// every operation.
#include "lib/fat/fat_internal.h"

#include <cstring>

fat_result_t fat_sync_window(fat_fs_t *fs) {
    if (!fs->win_dirty) {
        return FR_OK;
    }
    uint32_t sect = fs->winsect;
    // When this write fails the window stays dirty, so the changed sector is kept and a later sync
    // tries again.
    if (disk_write(fs->drive, fs->win, sect, 1) != RES_OK) {
        return FR_DISK_ERR;
    }
    fs->win_dirty = 0;
    // A sector of the first FAT is mirrored into the second.
    if (fs->n_fats == 2 && sect >= fs->fatbase && sect - fs->fatbase < fs->fsize) {
        if (disk_write(fs->drive, fs->win, sect + fs->fsize, 1) != RES_OK) {
            return FR_DISK_ERR;
        }
    }
    return FR_OK;
}

// Makes sect the window's content, writing a dirty sector back first. If that write fails, the old
// sector stays loaded. Pointers into fs->win refer to other data after a successful move.
fat_result_t fat_move_window(fat_fs_t *fs, uint32_t sect) {
    if (sect == fs->winsect) {
        return FR_OK;
    }
    fat_result_t res = fat_sync_window(fs);
    if (res != FR_OK) {
        return res;
    }
    if (disk_read(fs->drive, fs->win, sect, 1) != RES_OK) {
        // The buffer may be partly overwritten, so it is tied to no real sector and the next move
        // has to read again.
        fs->winsect = 0xFFFFFFFFu;
        return FR_DISK_ERR;
    }
    fs->winsect = sect;
    return FR_OK;
}

fat_result_t fat_validate(fat_fs_t *fs, uint16_t id) {
    if (fs == nullptr || fs->fs_type == 0) {
        return FR_INVALID_OBJECT;
    }
    return fs->id == id ? FR_OK : FR_INVALID_OBJECT;
}

fat_result_t fat_check_writable(fat_fs_t *fs) {
    if (fs == nullptr || fs->fs_type == 0) {
        return FR_NOT_ENABLED;
    }
    uint8_t status = 0;
    if (disk_ioctl(fs->drive, FAT_DISK_STATUS, &status) != RES_OK) {
        return FR_DISK_ERR;
    }
    if (status & STA_NOINIT) {
        return FR_NOT_READY;
    }
    return (status & STA_PROTECT) ? FR_WRITE_PROTECTED : FR_OK;
}

uint32_t fat_clust2sect(const fat_fs_t *fs, uint32_t clst) {
    if (!fat_valid_clust(fs, clst)) {
        return 0;
    }
    // Cluster numbers start at 2. With database 100 and csize 8, cluster 5 begins at sector 100 +
    // 3 * 8 = 124.
    return fs->database + (clst - 2) * fs->csize;
}

// Writes the window, then the FSInfo sector of a FAT32 volume when its
// free-cluster figures changed, then asks the disk to finish.
fat_result_t fat_sync_fs(fat_fs_t *fs) {
    fat_result_t res = fat_sync_window(fs);
    if (res != FR_OK) {
        return res;
    }
    // Both bits are needed: note_free and f_getfree set bit 2 for a change, and after the write
    // only bit 1 remains.
    if (fs->fs_type == FAT_TYPE_FAT32 && fs->fsi_flags == 3) {
        // The window doubles as the buffer for this sector, which is possible because it was
        // synced just above.
        memset(fs->win, 0, sizeof fs->win);
        fat_st32(fs->win + FSI_LEAD_SIG, 0x41615252u);
        fat_st32(fs->win + FSI_STRUC_SIG, 0x61417272u);
        fat_st32(fs->win + FSI_FREE_COUNT, fs->free_clust);
        fat_st32(fs->win + FSI_NXT_FREE, fs->last_clust);
        fat_st32(fs->win + FSI_TRAIL_SIG, 0xAA550000u);
        fs->winsect = fs->volbase + 1;
        if (disk_write(fs->drive, fs->win, fs->winsect, 1) != RES_OK) {
            fs->winsect = 0xFFFFFFFFu;
            return FR_DISK_ERR;
        }
        fs->fsi_flags = 1;
    }
    return disk_ioctl(fs->drive, FAT_DISK_SYNC, nullptr) == RES_OK ? FR_OK : FR_DISK_ERR;
}

fat_result_t f_syncfs(fat_fs_t *fs) {
    if (fs == nullptr || fs->fs_type == 0) {
        return FR_NOT_ENABLED;
    }
    return fat_sync_fs(fs);
}
