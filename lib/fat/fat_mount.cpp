// Mounting: finding the volume's boot record (directly or through the
// partition table in sector 0), checking its parameters against each other
// and setting up the volume record.
#include "lib/fat/fat_internal.h"

#include <cstring>

// f_mount builds the volume record from what the disk holds, and f_unmount flushes and closes it.
// The steps hand data on through fs->win: find_volume leaves the accepted boot record there,
// f_mount checks its parameters in place, and load_fsinfo then moves the window away, so it must
// come after the last look at the boot record. fs_type stays 0 until all checks have passed, so a
// failed mount leaves the volume unmounted. This counter supplies the id of each successful mount.
static uint16_t g_mount_id;

// What a sector holds.
enum boot_kind_t { BOOT_FAT, BOOT_OTHER_SIGNED, BOOT_NONE, BOOT_DISK_ERR };

// A boot record: a jump instruction and BIOS parameters a FAT volume could have.
static boot_kind_t check_boot(fat_fs_t *fs, uint32_t sect) {
    // Drops whatever the window held, pending changes included, so that the sector is read anew
    // and nothing old is written back.
    fs->win_dirty = 0;
    fs->winsect = 0xFFFFFFFFu;
    if (fat_move_window(fs, sect) != FR_OK) {
        return BOOT_DISK_ERR;
    }
    const uint8_t *b = fs->win;
    bool signed_ = fat_ld16(b + BS_SIGNATURE) == 0xAA55;
    bool jump = b[0] == 0xEB || b[0] == 0xE9 || b[0] == 0xE8;
    uint8_t spc = b[BPB_SEC_PER_CLUS];
    // spc & (spc - 1) is 0 only for powers of two: 8 & 7 is 0, but 6 & 5 is 4. The 0xAA55
    // signature is not required here.
    if (jump && fat_ld16(b + BPB_BYTES_PER_SEC) == FAT_SECTOR_SIZE && spc != 0 && (spc & (spc - 1)) == 0 &&
        fat_ld16(b + BPB_RSVD_SEC) != 0 && (b[BPB_NUM_FATS] == 1 || b[BPB_NUM_FATS] == 2)) {
        return BOOT_FAT;
    }
    return signed_ ? BOOT_OTHER_SIGNED : BOOT_NONE;
}

// Finds the boot record: sector 0, or a partition of the table there.
static fat_result_t find_volume(fat_fs_t *fs, uint32_t *bsect) {
    boot_kind_t k = check_boot(fs, 0);
    if (k == BOOT_DISK_ERR) {
        return FR_DISK_ERR;
    }
    if (fs->part == 0 && k == BOOT_FAT) {
        *bsect = 0;
        return FR_OK;
    }
    // Only a signed sector that is no boot record is taken for a partition table. A disk with a
    // FAT volume at sector 0 therefore fails when a partition was asked for.
    if (k != BOOT_OTHER_SIGNED || fs->part > 4) {
        return FR_NO_FILESYSTEM;
    }
    // The starts are copied out first because check_boot replaces the window, and the table with
    // it, on each try.
    uint32_t starts[4];
    for (unsigned i = 0; i < 4; i++) {
        const uint8_t *pte = fs->win + MBR_TABLE + i * MBR_ENTRY_SIZE;
        starts[i] = pte[PTE_TYPE] != 0 ? fat_ld32(pte + PTE_START_LBA) : 0;
    }
    for (unsigned i = 0; i < 4; i++) {
        // With part 0 the first entry that holds a FAT volume wins; part 2 tries only index 1.
        if (fs->part != 0 && i != fs->part - 1u) {
            continue;
        }
        if (starts[i] == 0) {
            continue;
        }
        k = check_boot(fs, starts[i]);
        if (k == BOOT_DISK_ERR) {
            return FR_DISK_ERR;
        }
        if (k == BOOT_FAT) {
            *bsect = starts[i];
            return FR_OK;
        }
    }
    return FR_NO_FILESYSTEM;
}

// Reads the FSInfo sector of a FAT32 volume for the free-cluster figures.
static void load_fsinfo(fat_fs_t *fs, uint32_t bsect) {
    // The first test still reads the boot record; the move then replaces it. Any failure just
    // leaves the free-cluster figures unknown.
    if (fat_ld16(fs->win + BPB_FS_INFO32) != 1 || fat_move_window(fs, bsect + 1) != FR_OK) {
        return;
    }
    const uint8_t *b = fs->win;
    if (fat_ld32(b + FSI_LEAD_SIG) != 0x41615252u || fat_ld32(b + FSI_STRUC_SIG) != 0x61417272u ||
        fat_ld32(b + FSI_TRAIL_SIG) != 0xAA550000u) {
        return;
    }
    uint32_t nfree = fat_ld32(b + FSI_FREE_COUNT);
    uint32_t next = fat_ld32(b + FSI_NXT_FREE);
    // There are n_fatent - 2 clusters, so a larger count is stale or damaged and becomes
    // 0xFFFFFFFF, unknown.
    fs->free_clust = nfree <= fs->n_fatent - 2 ? nfree : 0xFFFFFFFFu;
    fs->last_clust = fat_valid_clust(fs, next) ? next : 0xFFFFFFFFu;
    fs->fsi_flags = 1;
}

fat_result_t f_mount(fat_fs_t *fs) {
    if (fs == nullptr) {
        return FR_INVALID_OBJECT;
    }
    fs->fs_type = 0;
    fs->win_dirty = 0;
    fs->winsect = 0xFFFFFFFFu;
    // Preset, so that a driver that leaves status untouched counts as not ready.
    uint8_t status = STA_NOINIT;
    if (disk_ioctl(fs->drive, FAT_DISK_INIT, &status) != RES_OK || (status & STA_NOINIT)) {
        return FR_NOT_READY;
    }
    uint32_t ss = FAT_SECTOR_SIZE;
    if (disk_ioctl(fs->drive, FAT_DISK_SECTOR_SIZE, &ss) == RES_OK && ss != FAT_SECTOR_SIZE) {
        return FR_DISK_ERR;
    }
    uint32_t bsect = 0;
    fat_result_t res = find_volume(fs, &bsect);
    if (res != FR_OK) {
        return res;
    }
    const uint8_t *b = fs->win;
    uint32_t fasize = fat_ld16(b + BPB_FAT_SZ16);
    if (fasize == 0) {
        fasize = fat_ld32(b + BPB_FAT_SZ32);
    }
    uint32_t n_fats = b[BPB_NUM_FATS];
    uint32_t csize = b[BPB_SEC_PER_CLUS];
    uint32_t n_rootdir = fat_ld16(b + BPB_ROOT_ENT);
    uint32_t tsect = fat_ld16(b + BPB_TOT_SEC16);
    if (tsect == 0) {
        tsect = fat_ld32(b + BPB_TOT_SEC32);
    }
    uint32_t nrsv = fat_ld16(b + BPB_RSVD_SEC);
    // Summed in 64 bits, since a damaged 32-bit FAT size times two could wrap and pass the check
    // below. 512 root entries take 32 sectors.
    uint64_t sysect = (uint64_t)nrsv + (uint64_t)fasize * n_fats + (n_rootdir * DIR_ENTRY_SIZE + FAT_SECTOR_SIZE - 1) /
                                                                        FAT_SECTOR_SIZE;
    if (fasize == 0 || tsect <= sysect || (uint64_t)bsect + tsect > 0xFFFFFFFFull) {
        return FR_NO_FILESYSTEM;
    }
    uint32_t nclst = (uint32_t)((tsect - sysect) / csize);
    if (nclst == 0) {
        return FR_NO_FILESYSTEM;
    }
    uint8_t type;
    // The cluster count alone decides the type: 4084 clusters make FAT12, 4085 make FAT16.
    if (nclst <= 4084) {
        type = FAT_TYPE_FAT12;
    } else if (nclst <= 65524) {
        type = FAT_TYPE_FAT16;
    } else if (nclst <= 0x0FFFFFF5u) {
        type = FAT_TYPE_FAT32;
    } else {
        return FR_NO_FILESYSTEM;
    }
    // Clusters are numbered from 2, so the last one is nclst + 1 and n_fatent is the first invalid
    // number.
    uint32_t n_fatent = nclst + 2;
    uint64_t need;  // bytes the FAT needs
    if (type == FAT_TYPE_FAT32) {
        if (n_rootdir != 0 || fat_ld16(b + BPB_FS_VER32) != 0 || fat_ld16(b + BPB_FAT_SZ16) != 0) {
            return FR_NO_FILESYSTEM;
        }
        need = (uint64_t)n_fatent * 4;
    } else {
        if (n_rootdir == 0) {
            return FR_NO_FILESYSTEM;
        }
        // Two FAT12 entries share three bytes: 4086 entries need 6129 bytes, or 12 sectors.
        need = type == FAT_TYPE_FAT16 ? (uint64_t)n_fatent * 2 : ((uint64_t)n_fatent * 3 + 1) / 2;
    }
    if ((need + FAT_SECTOR_SIZE - 1) / FAT_SECTOR_SIZE > fasize) {
        return FR_NO_FILESYSTEM;
    }
    fs->fs_type = 0;
    fs->n_fats = (uint8_t)n_fats;
    fs->csize = (uint16_t)csize;
    fs->n_rootdir = (uint16_t)n_rootdir;
    fs->n_fatent = n_fatent;
    fs->fsize = fasize;
    fs->volbase = bsect;
    fs->volsize = tsect;
    fs->fatbase = bsect + nrsv;
    fs->database = bsect + (uint32_t)sysect;
    fs->free_clust = 0xFFFFFFFFu;
    fs->last_clust = 0xFFFFFFFFu;
    fs->fsi_flags = 0;
    fs->cdir = 0;
    if (type == FAT_TYPE_FAT32) {
        uint16_t ext = fat_ld16(b + BPB_EXT_FLAGS32);
        if (ext & 0x80) {
            // Mirroring off: only the active FAT is used.
            uint32_t active = ext & 0x0F;
            if (active >= n_fats) {
                return FR_NO_FILESYSTEM;
            }
            // database was worked out above from all the copies, so moving fatbase does not shift
            // the data area. With n_fats at 1 the other copies are left alone.
            fs->fatbase += active * fasize;
            fs->n_fats = 1;
        }
        fs->dirbase = fat_ld32(b + BPB_ROOT_CLUS32);
        if (!fat_valid_clust(fs, fs->dirbase)) {
            return FR_NO_FILESYSTEM;
        }
        load_fsinfo(fs, bsect);
    } else {
        // Here dirbase is a sector number; on FAT32 it is a cluster number.
        fs->dirbase = fs->fatbase + fasize * n_fats;
    }
    fs->id = ++g_mount_id;
    // After 65535 the counter wraps to 0, which is skipped.
    if (fs->id == 0) {
        fs->id = ++g_mount_id;
    }
    fs->fs_type = type;
    return FR_OK;
}

fat_result_t f_unmount(fat_fs_t *fs) {
    if (fs == nullptr) {
        return FR_INVALID_OBJECT;
    }
    // The volume is closed even when the flush fails; the caller learns of the failure only from
    // the result.
    fat_result_t res = fs->fs_type != 0 ? fat_sync_fs(fs) : FR_OK;
    fs->fs_type = 0;
    fs->winsect = 0xFFFFFFFFu;
    fs->win_dirty = 0;
    return res;
}
