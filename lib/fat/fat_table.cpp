// The file allocation table: entries of 12, 16 or 28 bits, cluster chains,
// allocation and freeing, the free-cluster count.
#include "lib/fat/fat_internal.h"

// Yields the next cluster, 0 for a free entry, or one of the FAT_CHAIN codes, so callers must test
// for the codes before using the result as a cluster number. The entry is read through the shared
// sector window: a call may write back a dirty sector and replace the contents of fs->win.
uint32_t fat_get(fat_fs_t *fs, uint32_t clst) {
    if (!fat_valid_clust(fs, clst)) {
        return FAT_CHAIN_BAD;
    }
    uint32_t val;
    switch (fs->fs_type) {
        case FAT_TYPE_FAT12: {
            // 1.5 bytes per entry; an entry may straddle two sectors.
            uint32_t bc = clst + clst / 2;
            if (fat_move_window(fs, fs->fatbase + bc / FAT_SECTOR_SIZE) != FR_OK) {
                return FAT_CHAIN_DISK_ERR;
            }
            // The low byte is copied out before the second move, since that move may load the next
            // sector over it. With 512-byte sectors, cluster 341 starts at byte 341 + 170 = 511,
            // the last of its sector.
            uint32_t lo = fs->win[bc % FAT_SECTOR_SIZE];
            bc++;
            if (fat_move_window(fs, fs->fatbase + bc / FAT_SECTOR_SIZE) != FR_OK) {
                return FAT_CHAIN_DISK_ERR;
            }
            uint32_t w = lo | (uint32_t)fs->win[bc % FAT_SECTOR_SIZE] << 8;
            // Two entries share three bytes. Cluster 2 starts at byte 3 and takes the low 12 bits
            // of bytes 3 and 4; cluster 3 starts at byte 4 and takes the high 12 bits of bytes 4
            // and 5.
            val = (clst & 1) ? w >> 4 : w & 0xFFF;
            // The whole range of end marks, 0xFF8 to 0xFFF, is folded into one code, so callers
            // compare with a single value whatever the table width.
            if (val >= 0xFF8) {
                return FAT_CHAIN_END;
            }
            break;
        }
        case FAT_TYPE_FAT16:
            if (fat_move_window(fs, fs->fatbase + clst / (FAT_SECTOR_SIZE / 2)) != FR_OK) {
                return FAT_CHAIN_DISK_ERR;
            }
            // The product is taken before the remainder. With 512-byte sectors, cluster 300 lies
            // in table sector 300 / 256 = 1 at offset 600 % 512 = 88.
            val = fat_ld16(fs->win + clst * 2 % FAT_SECTOR_SIZE);
            if (val >= 0xFFF8) {
                return FAT_CHAIN_END;
            }
            break;
        case FAT_TYPE_FAT32:
            if (fat_move_window(fs, fs->fatbase + clst / (FAT_SECTOR_SIZE / 4)) != FR_OK) {
                return FAT_CHAIN_DISK_ERR;
            }
            val = fat_ld32(fs->win + clst * 4 % FAT_SECTOR_SIZE) & 0x0FFFFFFFu;
            if (val >= 0x0FFFFFF8u) {
                return FAT_CHAIN_END;
            }
            break;
        default:
            return FAT_CHAIN_BAD;
    }
    // Free, or a link into the data area; anything else (a reserved value,
    // a bad-cluster mark, a link outside the volume) breaks the chain.
    if (val == 0 || fat_valid_clust(fs, val)) {
        return val;
    }
    return FAT_CHAIN_BAD;
}

// Changes the entry in the window and marks it dirty; FR_OK does not mean it is on disk yet. The
// write happens when the window moves to another sector or is synced. FAT_CHAIN_END is turned into
// the all-ones mark of the table's width.
fat_result_t fat_put(fat_fs_t *fs, uint32_t clst, uint32_t val) {
    if (!fat_valid_clust(fs, clst)) {
        return FR_INT_ERR;
    }
    fat_result_t res;
    switch (fs->fs_type) {
        case FAT_TYPE_FAT12: {
            uint32_t v = val == FAT_CHAIN_END ? 0xFFF : val & 0xFFF;
            uint32_t bc = clst + clst / 2;
            res = fat_move_window(fs, fs->fatbase + bc / FAT_SECTOR_SIZE);
            if (res != FR_OK) {
                return res;
            }
            // An odd cluster shares its first byte with the entry before it, so the low nibble is
            // kept. Storing 0x123 in cluster 3 puts 3 in the high nibble of byte 4 and 0x12 in
            // byte 5.
            uint8_t *p = fs->win + bc % FAT_SECTOR_SIZE;
            *p = (clst & 1) ? (uint8_t)((*p & 0x0F) | (v << 4 & 0xF0)) : (uint8_t)v;
            // Must be set before the second move: a window that is not dirty is dropped without
            // being written, and half of the entry would be lost.
            fs->win_dirty = 1;
            bc++;
            res = fat_move_window(fs, fs->fatbase + bc / FAT_SECTOR_SIZE);
            if (res != FR_OK) {
                return res;
            }
            p = fs->win + bc % FAT_SECTOR_SIZE;
            *p = (clst & 1) ? (uint8_t)(v >> 4) : (uint8_t)((*p & 0xF0) | (v >> 8 & 0x0F));
            fs->win_dirty = 1;
            return FR_OK;
        }
        case FAT_TYPE_FAT16:
            res = fat_move_window(fs, fs->fatbase + clst / (FAT_SECTOR_SIZE / 2));
            if (res != FR_OK) {
                return res;
            }
            fat_st16(fs->win + clst * 2 % FAT_SECTOR_SIZE, (uint16_t)(val == FAT_CHAIN_END ? 0xFFFF : val));
            fs->win_dirty = 1;
            return FR_OK;
        case FAT_TYPE_FAT32: {
            res = fat_move_window(fs, fs->fatbase + clst / (FAT_SECTOR_SIZE / 4));
            if (res != FR_OK) {
                return res;
            }
            uint8_t *p = fs->win + clst * 4 % FAT_SECTOR_SIZE;
            // The top four bits are reserved and kept.
            uint32_t v = (val == FAT_CHAIN_END ? 0x0FFFFFFFu : val) | (fat_ld32(p) & 0xF0000000u);
            fat_st32(p, v);
            fs->win_dirty = 1;
            return FR_OK;
        }
        default:
            return FR_INT_ERR;
    }
}

// Records a change of the free-cluster count for the FSInfo sector.
static void note_free(fat_fs_t *fs, int delta) {
    // The volume has n_fatent - 2 clusters, so a larger count means "unknown" and is left alone
    // until f_getfree scans the table.
    if (fs->free_clust <= fs->n_fatent - 2) {
        fs->free_clust = (uint32_t)((int64_t)fs->free_clust + delta);
    }
    fs->fsi_flags |= 2;
}

// With clst 0 a new chain is started, otherwise the chain ending at clst is extended. The result
// is the new cluster, 0 when the volume is full, or a FAT_CHAIN error code.
uint32_t fat_create_chain(fat_fs_t *fs, uint32_t clst) {
    uint32_t scl;
    if (clst == 0) {
        scl = fs->last_clust;
        if (!fat_valid_clust(fs, scl)) {
            // The search steps forward before it looks, so starting at 1 makes cluster 2, the
            // first one, the first candidate.
            scl = 1;
        }
    } else {
        uint32_t cs = fat_get(fs, clst);
        if (cs == FAT_CHAIN_BAD || cs == FAT_CHAIN_DISK_ERR) {
            return cs;
        }
        if (cs != FAT_CHAIN_END && cs != 0) {
            return cs;  // already followed by a cluster
        }
        scl = clst;
    }
    if (fs->free_clust == 0) {
        return 0;
    }
    // Search the table once round, from just after the hint.
    uint32_t ncl = scl;
    // With n_fatent 10 and a start of 5 the order is 6, 7, 8, 9, 2, 3, 4, 5: eight steps, with the
    // start itself tried last.
    for (uint32_t n = 0; n < fs->n_fatent - 2; n++) {
        ncl++;
        if (ncl >= fs->n_fatent) {
            ncl = 2;
        }
        uint32_t v = fat_get(fs, ncl);
        if (v == FAT_CHAIN_DISK_ERR) {
            return v;
        }
        if (v == 0) {
            // The new cluster gets its end mark before anything links to it, so the chain does not
            // lead into an entry still marked free.
            fat_result_t res = fat_put(fs, ncl, FAT_CHAIN_END);
            if (res == FR_OK && clst != 0) {
                res = fat_put(fs, clst, ncl);
            }
            if (res != FR_OK) {
                return res == FR_DISK_ERR ? FAT_CHAIN_DISK_ERR : FAT_CHAIN_BAD;
            }
            fs->last_clust = ncl;
            note_free(fs, -1);
            return ncl;
        }
    }
    // A full round found nothing, so even an unknown count is now known to be 0 and the next call
    // returns without searching.
    fs->free_clust = 0;
    return 0;
}

// Frees the chain from clst on. pclst is the last cluster to keep, or 0 when the whole chain goes.
fat_result_t fat_remove_chain(fat_fs_t *fs, uint32_t clst, uint32_t pclst) {
    if (!fat_valid_clust(fs, clst)) {
        return FR_INT_ERR;
    }
    if (pclst != 0) {
        // The kept part is cut off first; freeing first would leave it pointing at free clusters
        // if a later step failed.
        fat_result_t res = fat_put(fs, pclst, FAT_CHAIN_END);
        if (res != FR_OK) {
            return res;
        }
    }
    // Each freed entry is 0 before its successor is read, so a chain that
    // loops ends when it comes back to a freed cluster.
    for (uint32_t n = 0; n < fs->n_fatent; n++) {
        uint32_t nxt = fat_get(fs, clst);
        if (nxt == 0) {
            return FR_OK;  // a chain that runs into free space: stop there
        }
        if (nxt == FAT_CHAIN_DISK_ERR) {
            return FR_DISK_ERR;
        }
        // The walk cannot go past a broken link. Clusters before it are already freed and counted;
        // this one keeps its entry.
        if (nxt == FAT_CHAIN_BAD) {
            return FR_INT_ERR;
        }
        fat_result_t res = fat_put(fs, clst, 0);
        if (res != FR_OK) {
            return res;
        }
        note_free(fs, 1);
        if (nxt == FAT_CHAIN_END) {
            return FR_OK;
        }
        clst = nxt;
    }
    return FR_INT_ERR;
}

fat_result_t f_getfree(fat_fs_t *fs, uint32_t *nclst) {
    if (fs == nullptr || fs->fs_type == 0) {
        return FR_NOT_ENABLED;
    }
    // A count above the highest possible one means it is not known, and the table is scanned once.
    // A disk error leaves it unknown, so a later call scans again.
    if (fs->free_clust > fs->n_fatent - 2) {
        uint32_t n = 0;
        for (uint32_t c = 2; c < fs->n_fatent; c++) {
            uint32_t v = fat_get(fs, c);
            if (v == FAT_CHAIN_DISK_ERR) {
                return FR_DISK_ERR;
            }
            if (v == 0) {
                n++;
            }
        }
        fs->free_clust = n;
        fs->fsi_flags |= 2;
    }
    *nclst = fs->free_clust;
    return FR_OK;
}
