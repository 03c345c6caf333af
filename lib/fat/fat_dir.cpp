// Directories: cursors over entries, reading items with their long names,
// finding, creating and removing entries, and walking paths.
#include "lib/fat/fat_internal.h"

#include <cstring>

// Moves a fat_dir_t cursor over 32-byte directory entries, and builds reading, lookup, creation,
// removal and path walking on that movement. Callers set up a cursor with fat_dir_init, position
// it with fat_dir_sdi and step it with fat_dir_next; the sector it names must then be brought into
// the volume's single window before an entry is touched. The name being sought, read or written
// passes through the volume's single lfn buffer, so reading one item overwrites the name of
// another. A sclust of 0 stands for the root throughout, and blk_ofs remembers where an item's
// long-name entries begin.
#define ENTRIES_PER_SECTOR (FAT_SECTOR_SIZE / DIR_ENTRY_SIZE)

// Where the 13 characters of a long-name entry sit.
static const uint8_t lfn_offsets[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};

// The high half counts only on FAT32. With low word 0x0005 and high word 0x0001 the result is
// 0x10005 there, but 5 on FAT12/16.
uint32_t fat_ld_clust(const fat_fs_t *fs, const uint8_t *entry) {
    uint32_t c = fat_ld16(entry + DIR_FST_CLUS_LO);
    if (fs->fs_type == FAT_TYPE_FAT32) {
        c |= (uint32_t)fat_ld16(entry + DIR_FST_CLUS_HI) << 16;
    }
    return c;
}

void fat_st_clust(const fat_fs_t *fs, uint8_t *entry, uint32_t clst) {
    fat_st16(entry + DIR_FST_CLUS_LO, (uint16_t)clst);
    if (fs->fs_type == FAT_TYPE_FAT32) {
        fat_st16(entry + DIR_FST_CLUS_HI, (uint16_t)(clst >> 16));
    }
}

// Leaves sect at 0, which the other functions take as the end of the directory, so fat_dir_sdi has
// to run before the cursor can be read or advanced. The blk_ofs value means that no item has been
// found yet.
void fat_dir_init(fat_dir_t *dp, fat_fs_t *fs, uint32_t sclust) {
    memset(dp, 0, sizeof *dp);
    dp->fs = fs;
    dp->id = fs->id;
    dp->sclust = sclust;
    dp->blk_ofs = 0xFFFFFFFFu;
}

// Finds the sector of an entry by walking the cluster chain from its start. With 4 sectors per
// cluster a cluster holds 64 entries, so index 150 takes two hops (150, 86, 22) and lands in the
// second sector of the third cluster. The limit on index also bounds the number of hops, so a
// looping chain cannot hold the walk forever.
fat_result_t fat_dir_sdi(fat_dir_t *dp, uint32_t index) {
    fat_fs_t *fs = dp->fs;
    if (index >= DIR_MAX_ENTRIES) {
        return FR_INT_ERR;
    }
    dp->index = index;
    uint32_t clst = dp->sclust;
    // On FAT32 the root is an ordinary chain that starts at dirbase. On FAT12/16 dirbase is a
    // sector number instead, so clst stays 0 and the fixed area is used.
    if (clst == 0 && fs->fs_type == FAT_TYPE_FAT32) {
        clst = fs->dirbase;
    }
    if (clst == 0) {
        // The fixed root of FAT12/16.
        if (index >= fs->n_rootdir) {
            return FR_INT_ERR;
        }
        dp->clust = 0;
        dp->sect = fs->dirbase + index / ENTRIES_PER_SECTOR;
        return FR_OK;
    }
    uint32_t per_clust = (uint32_t)fs->csize * ENTRIES_PER_SECTOR;
    while (index >= per_clust) {
        clst = fat_get(fs, clst);
        if (clst == FAT_CHAIN_DISK_ERR) {
            return FR_DISK_ERR;
        }
        if (!fat_valid_clust(fs, clst)) {
            return FR_INT_ERR;
        }
        index -= per_clust;
    }
    dp->clust = clst;
    dp->sect = fat_clust2sect(fs, clst);
    if (dp->sect == 0) {
        return FR_INT_ERR;
    }
    dp->sect += index / ENTRIES_PER_SECTOR;
    return FR_OK;
}

// Uses the window itself as the block of zeros, so whatever it held must be written back first. It
// is then relabelled and written once for each sector of the cluster.
fat_result_t fat_clear_cluster(fat_fs_t *fs, uint32_t clst) {
    fat_result_t res = fat_sync_window(fs);
    if (res != FR_OK) {
        return res;
    }
    uint32_t sect = fat_clust2sect(fs, clst);
    memset(fs->win, 0, sizeof fs->win);
    for (uint32_t i = 0; i < fs->csize; i++) {
        fs->winsect = sect + i;
        fs->win_dirty = 1;
        res = fat_sync_window(fs);
        if (res != FR_OK) {
            fs->winsect = 0xFFFFFFFFu;
            return res;
        }
    }
    return FR_OK;
}

// Moves one entry on. The index changes only on success; running off the end sets sect to 0, so
// further calls keep answering FR_NO_FILE. With stretch set, a directory held in a chain gains a
// cluster instead of ending, while the fixed FAT12/16 root can never grow.
fat_result_t fat_dir_next(fat_dir_t *dp, bool stretch) {
    fat_fs_t *fs = dp->fs;
    uint32_t ofs = dp->index + 1;
    if (dp->sect == 0) {
        return FR_NO_FILE;
    }
    if (ofs >= DIR_MAX_ENTRIES) {
        dp->sect = 0;
        return FR_NO_FILE;
    }
    // The sector changes only when the new index is a multiple of 16. With 4 sectors per cluster,
    // index 48 is just the next sector, while index 64 needs the next cluster from the FAT.
    if (ofs % ENTRIES_PER_SECTOR == 0) {
        if (dp->clust == 0) {
            if (ofs >= fs->n_rootdir) {
                dp->sect = 0;
                return FR_NO_FILE;
            }
            dp->sect++;
        } else if ((ofs / ENTRIES_PER_SECTOR) % fs->csize == 0) {
            uint32_t clst = fat_get(fs, dp->clust);
            if (clst == FAT_CHAIN_DISK_ERR) {
                return FR_DISK_ERR;
            }
            if (clst == FAT_CHAIN_END) {
                if (!stretch) {
                    dp->sect = 0;
                    return FR_NO_FILE;
                }
                clst = fat_create_chain(fs, dp->clust);
                if (clst == 0) {
                    return FR_DENIED;
                }
                if (clst == FAT_CHAIN_DISK_ERR) {
                    return FR_DISK_ERR;
                }
                if (clst == FAT_CHAIN_BAD) {
                    return FR_INT_ERR;
                }
                // A zero first byte marks the end of a directory, so old data left in the new
                // cluster would be read as entries.
                fat_result_t res = fat_clear_cluster(fs, clst);
                if (res != FR_OK) {
                    return res;
                }
            } else if (!fat_valid_clust(fs, clst)) {
                return FR_INT_ERR;
            }
            dp->clust = clst;
            dp->sect = fat_clust2sect(fs, clst);
        } else {
            dp->sect++;
        }
    }
    dp->index = ofs;
    return FR_OK;
}

// Looks for n adjacent free entries, either deleted or never used, and leaves the cursor on the
// first of them. Nothing is marked as taken: the caller has to fill the run before another
// allocation. The run may cross sectors and clusters, and the directory is stretched until it
// fits; one that cannot grow any more gives FR_DENIED.
fat_result_t fat_dir_alloc(fat_dir_t *dp, unsigned n) {
    fat_result_t res = fat_dir_sdi(dp, 0);
    unsigned run = 0;
    while (res == FR_OK) {
        res = fat_move_window(dp->fs, dp->sect);
        if (res != FR_OK) {
            break;
        }
        uint8_t c = fat_dir_entry(dp)[DIR_NAME];
        if (c == DDEM || c == 0) {
            if (++run == n) {
                // The cursor is on the last entry of the run: with n = 3 and the run completed at
                // index 9, it goes back to 7.
                return fat_dir_sdi(dp, dp->index - (n - 1));
            }
        } else {
            run = 0;
        }
        res = fat_dir_next(dp, true);
    }
    return res == FR_NO_FILE ? FR_DENIED : res;
}

// Copies the characters of long-name entry e into lfn at its place; false
// when the entry cannot be part of a valid name.
static bool pick_lfn(uint16_t *lfn, const uint8_t *e) {
    if (fat_ld16(e + LDIR_FST_CLUS_LO) != 0) {
        return false;
    }
    // Parts are numbered from 1 and hold 13 units each, so part 2 starts at unit 13. The callers
    // let a chain start only with 1 to 20; part 20 starts at 247 and has room for 8 units before
    // the terminator at 255.
    unsigned i = ((e[LDIR_ORD] & 0x3Fu) - 1) * 13;
    bool ended = false;
    for (unsigned k = 0; k < 13; k++) {
        uint16_t w = fat_ld16(e + lfn_offsets[k]);
        if (ended) {
            continue;  // padding after the end
        }
        if (w == 0) {
            ended = true;
            if (!(e[LDIR_ORD] & LLE_LAST)) {
                return false;  // only the last part may end early
            }
            if (i > FAT_LFN_MAX) {
                return false;
            }
            lfn[i] = 0;
            continue;
        }
        if (i >= FAT_LFN_MAX) {
            return false;
        }
        lfn[i++] = w;
    }
    // A name whose length is a multiple of 13 fills its last part and carries no zero on disk, so
    // the terminator is added here.
    if ((e[LDIR_ORD] & LLE_LAST) && !ended) {
        if (i > FAT_LFN_MAX) {
            return false;
        }
        lfn[i] = 0;
    }
    return true;
}

// Compares long-name entry e with its part of the name in lfn, ignoring case.
static bool cmp_lfn(const uint16_t *lfn, const uint8_t *e) {
    if (fat_ld16(e + LDIR_FST_CLUS_LO) != 0) {
        return false;
    }
    unsigned i = ((e[LDIR_ORD] & 0x3Fu) - 1) * 13;
    for (unsigned k = 0; k < 13; k++) {
        uint16_t w = fat_ld16(e + lfn_offsets[k]);
        if (w == 0) {
            // The stored name ends here, so the wanted one must end at the same unit; otherwise a
            // stored "ab" would match a search for "abc".
            return (e[LDIR_ORD] & LLE_LAST) && i <= FAT_LFN_MAX && lfn[i] == 0;
        }
        if (i >= FAT_LFN_MAX || fat_upcase(w) != fat_upcase(lfn[i])) {
            return false;
        }
        i++;
    }
    // All 13 used: in the last part the name must end here.
    return !(e[LDIR_ORD] & LLE_LAST) || (i <= FAT_LFN_MAX && lfn[i] == 0);
}

// Reads from the cursor to the next item, or to the volume label when vol is set, and stops on its
// short entry without stepping past it. The caller must call fat_dir_next before reading another.
// When lfn_ok comes back true, fs->lfn holds the long name; otherwise its contents must not be
// used.
fat_result_t fat_dir_read(fat_dir_t *dp, bool vol, bool *lfn_ok) {
    fat_fs_t *fs = dp->fs;
    uint8_t ord = 0, sum = 0;
    bool valid = false;
    fat_result_t res = FR_NO_FILE;
    while (dp->sect != 0) {
        res = fat_move_window(fs, dp->sect);
        if (res != FR_OK) {
            return res;
        }
        const uint8_t *e = fat_dir_entry(dp);
        uint8_t c = e[DIR_NAME];
        if (c == 0) {
            dp->sect = 0;
            return FR_NO_FILE;
        }
        uint8_t a = e[DIR_ATTR] & ATTR_MASK;
        if (c == DDEM || c == '.') {
            valid = false;
        } else if (a == ATTR_LFN) {
            uint8_t n = c & 0x3F;
            if (c & LLE_LAST) {
                // Long-name parts are stored highest number first and count down to the short
                // entry. Twenty parts give 260 units, enough for the longest name of 255. Any gap,
                // repeat or change of checksum drops the chain.
                valid = n >= 1 && n <= 20;
                sum = e[LDIR_CHKSUM];
                ord = n;
                dp->blk_ofs = dp->index;
            } else {
                valid = valid && n == ord && e[LDIR_CHKSUM] == sum;
            }
            if (valid) {
                valid = pick_lfn(fs->lfn, e);
                ord--;
            }
        } else {
            bool label = (a & ~FAT_ATTR_ARC) == FAT_ATTR_VOL;
            // Besides choosing between labels and ordinary items, this skips entries that have the
            // volume bit mixed with other attributes, which are neither.
            if (label == vol && (label || !(a & FAT_ATTR_VOL))) {
                *lfn_ok = !vol && valid && ord == 0 && sum == fat_sfn_sum(e);
                if (!*lfn_ok) {
                    dp->blk_ofs = dp->index;
                }
                return FR_OK;
            }
            valid = false;
        }
        res = fat_dir_next(dp, false);
        if (res != FR_OK) {
            if (res == FR_NO_FILE) {
                dp->sect = 0;
            }
            return res;
        }
    }
    return FR_NO_FILE;
}

// Does the name a short-only entry shows equal the name in lfn (any case)?
static bool sfn_shows(const uint8_t *e, const uint16_t *lfn) {
    uint16_t shown[13];
    unsigned n = fat_sfn_to_utf16(e, shown);
    for (unsigned i = 0; i < n; i++) {
        // Testing for the terminator first keeps the comparison from running past the end of a
        // shorter wanted name.
        if (lfn[i] == 0 || fat_upcase(shown[i]) != fat_upcase(lfn[i])) {
            return false;
        }
    }
    return lfn[n] == 0;
}

// Searches the whole directory from its first entry for the name in fs->lfn and dp->sfn, which
// must both be set beforehand. On success the cursor is on the short entry, its sector is in the
// window and blk_ofs is the first entry of the item, as fat_dir_remove and fat_dir_reload need.
fat_result_t fat_dir_find(fat_dir_t *dp) {
    fat_fs_t *fs = dp->fs;
    fat_result_t res = fat_dir_sdi(dp, 0);
    if (res != FR_OK) {
        return res;
    }
    uint8_t ord = 0, sum = 0;
    bool chain = false, match = false;
    dp->blk_ofs = 0xFFFFFFFFu;
    for (;;) {
        res = fat_move_window(fs, dp->sect);
        if (res != FR_OK) {
            return res;
        }
        const uint8_t *e = fat_dir_entry(dp);
        uint8_t c = e[DIR_NAME];
        if (c == 0) {
            return FR_NO_FILE;
        }
        uint8_t a = e[DIR_ATTR] & ATTR_MASK;
        if (c == DDEM || c == '.' || (a != ATTR_LFN && (a & FAT_ATTR_VOL))) {
            chain = false;
        } else if (a == ATTR_LFN) {
            uint8_t n = c & 0x3F;
            if (c & LLE_LAST) {
                chain = n >= 1 && n <= 20;
                match = true;
                sum = e[LDIR_CHKSUM];
                ord = n;
                dp->blk_ofs = dp->index;
            } else {
                chain = chain && n == ord && e[LDIR_CHKSUM] == sum;
            }
            if (chain) {
                // The chain is followed even after a mismatch, because the short entry still has
                // to be recognised as having a long name of its own.
                match = match && cmp_lfn(fs->lfn, e);
                ord--;
            }
        } else {
            bool owned = chain && ord == 0 && sum == fat_sfn_sum(e);
            if (!owned) {
                dp->blk_ofs = dp->index;
            }
            // Three ways to match: by the entry's own long name, by the exact short name, or by
            // the name shown for an entry without a valid long name. The short form is not
            // compared while NS_LOSS is set, since it does not fully represent the wanted name and
            // could hit a different file.
            if ((owned && match) || (!(dp->sfn[11] & NS_LOSS) && memcmp(e, dp->sfn, 11) == 0) ||
                (!owned && sfn_shows(e, fs->lfn))) {
                return FR_OK;
            }
            chain = false;
        }
        res = fat_dir_next(dp, false);
        if (res != FR_OK) {
            return res;
        }
    }
}

// Writes part `ord` of the long name into entry e.
static void put_lfn(const uint16_t *lfn, uint8_t *e, uint8_t ord, bool last, uint8_t sum) {
    e[LDIR_ORD] = (uint8_t)(ord | (last ? LLE_LAST : 0));
    e[LDIR_ATTR] = ATTR_LFN;
    e[LDIR_TYPE] = 0;
    e[LDIR_CHKSUM] = sum;
    fat_st16(e + LDIR_FST_CLUS_LO, 0);
    unsigned i = (ord - 1u) * 13;
    // Any start value other than 0xFFFF will do, so that the first pass fetches a character. In a
    // 14-character name, part 2 gets one character, one zero and eleven units of 0xFFFF.
    uint16_t w = 1;
    for (unsigned k = 0; k < 13; k++) {
        if (w != 0xFFFF) {
            w = lfn[i++];  // the name, then one zero
        }
        fat_st16(e + lfn_offsets[k], w);
        if (w == 0) {
            w = 0xFFFF;  // then padding
        }
    }
}

// Creates the entries for the name in fs->lfn and dp->sfn. It does not check whether the long name
// is already present, so the caller must have searched first. On success the short entry is in the
// window, zeroed apart from its name and case flags, ready for the caller to add attributes,
// cluster and times.
fat_result_t fat_dir_register(fat_dir_t *dp) {
    fat_fs_t *fs = dp->fs;
    if (dp->sfn[11] & (NS_DOT | NS_NONAME)) {
        return FR_INVALID_NAME;
    }
    unsigned len = 0;
    while (fs->lfn[len] != 0) {
        len++;
    }
    fat_result_t res;
    if (dp->sfn[11] & NS_LOSS) {
        // Find a numeric tail no other entry uses.
        uint8_t base[12];
        memcpy(base, dp->sfn, 12);
        uint32_t seq;
        for (seq = 1; seq < 100; seq++) {
            fat_gen_numname(dp->sfn, base, fs->lfn, seq);
            // Clearing the flags turns the exact short-name comparison back on, and the emptied
            // long name cannot match anything, so only a clash of short names counts. The first
            // character is put back straight after the search.
            dp->sfn[11] = 0;  // compare short names only
            uint16_t keep = fs->lfn[0];
            fs->lfn[0] = 0;   // and no long name
            res = fat_dir_find(dp);
            fs->lfn[0] = keep;
            if (res != FR_OK) {
                break;
            }
        }
        // All 99 tails are taken. Otherwise the loop ended on FR_NO_FILE, meaning a free name, or
        // on a real error.
        if (seq == 100) {
            return FR_DENIED;
        }
        if (res != FR_NO_FILE) {
            return res;
        }
        // The search ran with the flags cleared; the original ones are needed below to decide on
        // long-name entries and case bits.
        dp->sfn[11] = base[11];
    }
    // One entry per 13 characters, rounded up, plus the short one: 13 characters take 2 entries,
    // 14 take 3, and 255 take 21.
    unsigned n_ent = (dp->sfn[11] & NS_LFN) ? (len + 12) / 13 + 1 : 1;
    res = fat_dir_alloc(dp, n_ent);
    if (res != FR_OK) {
        return res;
    }
    dp->blk_ofs = dp->index;
    if (n_ent > 1) {
        uint8_t sum = fat_sfn_sum(dp->sfn);
        // The highest part goes first and part 1 ends up right before the short entry, the order
        // in which the readers count down.
        for (unsigned ord = n_ent - 1; ord > 0; ord--) {
            res = fat_move_window(fs, dp->sect);
            if (res != FR_OK) {
                return res;
            }
            put_lfn(fs->lfn, fat_dir_entry(dp), (uint8_t)ord, ord == n_ent - 1, sum);
            fs->win_dirty = 1;
            res = fat_dir_next(dp, false);
            if (res != FR_OK) {
                // fat_dir_alloc has already walked over these entries, so meeting the end here
                // means the directory is inconsistent.
                return res == FR_NO_FILE ? FR_INT_ERR : res;
            }
        }
    }
    res = fat_move_window(fs, dp->sect);
    if (res != FR_OK) {
        return res;
    }
    uint8_t *e = fat_dir_entry(dp);
    memset(e, 0, DIR_ENTRY_SIZE);
    memcpy(e + DIR_NAME, dp->sfn, 11);
    e[DIR_NTRES] = dp->sfn[11] & (NS_BODY | NS_EXT);
    fs->win_dirty = 1;
    return FR_OK;
}

// Marks the item's entries as deleted, from the first long-name part to the short entry. The
// cursor must still be where the search or read left it. Only directory entries change; the item's
// clusters are not released here.
fat_result_t fat_dir_remove(fat_dir_t *dp) {
    fat_fs_t *fs = dp->fs;
    uint32_t last = dp->index;
    // When no block start is recorded, blk_ofs is 0xFFFFFFFF and only the short entry is removed.
    uint32_t first = dp->blk_ofs <= last ? dp->blk_ofs : last;
    fat_result_t res = fat_dir_sdi(dp, first);
    while (res == FR_OK) {
        res = fat_move_window(fs, dp->sect);
        if (res != FR_OK) {
            break;
        }
        fat_dir_entry(dp)[DIR_NAME] = DDEM;
        fs->win_dirty = 1;
        if (dp->index >= last) {
            break;
        }
        res = fat_dir_next(dp, false);
    }
    return res == FR_NO_FILE ? FR_INT_ERR : res;
}

// Reads the parent's cluster from the ".." entry, which must be the second one. The cursor must be
// for a subdirectory, since a root has no such entry, and its position is moved.
fat_result_t fat_dir_parent(fat_dir_t *dp, uint32_t *parent) {
    fat_fs_t *fs = dp->fs;
    fat_result_t res = fat_dir_sdi(dp, 1);
    if (res == FR_OK) {
        res = fat_move_window(fs, dp->sect);
    }
    if (res != FR_OK) {
        return res;
    }
    const uint8_t *e = fat_dir_entry(dp);
    if (memcmp(e, "..         ", 11) != 0) {
        return FR_INT_ERR;
    }
    uint32_t c = fat_ld_clust(fs, e);
    // The root is turned into 0 even if the entry names its real cluster, because the path walk
    // recognises the root by 0 alone.
    if (fs->fs_type == FAT_TYPE_FAT32 && c == fs->dirbase) {
        c = 0;
    }
    if (c != 0 && !fat_valid_clust(fs, c)) {
        return FR_INT_ERR;
    }
    *parent = c;
    return FR_OK;
}

// Walks the path one name at a time, with dp->sclust as the directory reached so far. FR_OK leaves
// the cursor on the final entry, or sets NS_NONAME when the path leads to a directory without
// naming an entry, as "/" or "a/.." do. FR_NO_FILE means that only the last name is missing: the
// cursor and name buffers then suit fat_dir_register.
fat_result_t fat_follow_path(fat_dir_t *dp, const char *path) {
    fat_fs_t *fs = dp->fs;
    if (*path == '/' || *path == '\\') {
        while (*path == '/' || *path == '\\') {
            path++;
        }
        dp->sclust = 0;
    } else {
        dp->sclust = fs->cdir;
    }
    if (*path == 0) {
        dp->sfn[11] = NS_NONAME;
        return fat_dir_sdi(dp, 0);
    }
    for (;;) {
        fat_result_t res = fat_create_name(dp, &path);
        if (res != FR_OK) {
            return res;
        }
        uint8_t ns = dp->sfn[11];
        if (ns & NS_DOT) {
            // The second character tells ".." from ".". At the root ".." has no effect, so a path
            // cannot climb above it.
            if (dp->sfn[1] == '.' && dp->sclust != 0) {
                uint32_t parent;
                res = fat_dir_parent(dp, &parent);
                if (res != FR_OK) {
                    return res;
                }
                dp->sclust = parent;
            }
            if (ns & NS_LAST) {
                dp->sfn[11] = NS_NONAME;
                return fat_dir_sdi(dp, 0);
            }
            continue;
        }
        res = fat_dir_find(dp);
        if (res != FR_OK) {
            // For "a/b", a missing "a" gives FR_NO_PATH and a missing "b" gives FR_NO_FILE, which
            // lets a caller create "b".
            return (res == FR_NO_FILE && !(ns & NS_LAST)) ? FR_NO_PATH : res;
        }
        if (ns & NS_LAST) {
            return FR_OK;
        }
        const uint8_t *e = fat_dir_entry(dp);
        if (!(e[DIR_ATTR] & FAT_ATTR_DIR)) {
            return FR_NO_PATH;
        }
        uint32_t c = fat_ld_clust(fs, e);
        if (!fat_valid_clust(fs, c)) {
            return FR_INT_ERR;
        }
        dp->sclust = c;
    }
}

// Reads the found item again from its first entry, so that fs->lfn holds the name as stored on
// disk instead of the one searched for, which may differ in case.
fat_result_t fat_dir_reload(fat_dir_t *dp, bool *lfn_ok) {
    uint32_t at = dp->index;
    fat_result_t res = fat_dir_sdi(dp, dp->blk_ofs <= at ? dp->blk_ofs : at);
    if (res == FR_OK) {
        res = fat_dir_read(dp, false, lfn_ok);
    }
    // The reading must end on the same short entry it started from; stopping at another one means
    // the entries do not form the item that was found.
    if (res == FR_OK && dp->index != at) {
        res = FR_INT_ERR;
    }
    return res == FR_NO_FILE ? FR_INT_ERR : res;
}
