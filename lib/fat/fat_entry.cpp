// Operations on directory entries: listing directories, stat, creating
// directories, removing, renaming and moving, setting times.
#include "lib/fat/fat_internal.h"

#include <cstring>

// Follows a path to an entry that must exist and be a name (not "/" or "..").
static fat_result_t find_entry(fat_fs_t *fs, fat_dir_t *dj, const char *path) {
    if (fs == nullptr || fs->fs_type == 0) {
        return FR_NOT_ENABLED;
    }
    fat_dir_init(dj, fs, 0);
    fat_result_t res = fat_follow_path(dj, path);
    // NS_NONAME in sfn[11] means the path ended on a directory itself, with no entry of its own to
    // edit. Turning that into FR_INVALID_NAME lets callers use fat_dir_entry(dj) after FR_OK.
    if (res == FR_OK && (dj->sfn[11] & NS_NONAME)) {
        res = FR_INVALID_NAME;
    }
    return res;
}

// On success dp stands at index 0 of the directory. Failure clears dp->fs, the same mark
// f_closedir leaves.
fat_result_t f_opendir(fat_fs_t *fs, fat_dir_t *dp, const char *path) {
    if (dp == nullptr) {
        return FR_INVALID_OBJECT;
    }
    if (fs == nullptr || fs->fs_type == 0) {
        dp->fs = nullptr;
        return FR_NOT_ENABLED;
    }
    fat_dir_init(dp, fs, 0);
    fat_result_t res = fat_follow_path(dp, path);
    if (res == FR_OK && !(dp->sfn[11] & NS_NONAME)) {
        const uint8_t *e = fat_dir_entry(dp);
        if (!(e[DIR_ATTR] & FAT_ATTR_DIR)) {
            res = FR_NO_PATH;
        } else {
            // For a named directory, dp still describes the entry inside its parent. Listing the
            // contents needs the switch to the directory's own first cluster before fat_dir_sdi
            // goes to index 0.
            dp->sclust = fat_ld_clust(fs, e);
            if (!fat_valid_clust(fs, dp->sclust)) {
                res = FR_INT_ERR;
            }
        }
    }
    if (res == FR_OK) {
        res = fat_dir_sdi(dp, 0);
    }
    if (res == FR_NO_FILE) {
        res = FR_NO_PATH;
    }
    if (res != FR_OK) {
        dp->fs = nullptr;
    }
    return res;
}

// Returns one entry per call and then steps past it. The end of the directory is FR_OK with an
// empty fname, so a caller loops until fname[0] is 0. A null fno rewinds to the first entry
// instead.
fat_result_t f_readdir(fat_dir_t *dp, fat_info_t *fno) {
    if (dp == nullptr || fat_validate(dp->fs, dp->id) != FR_OK) {
        return FR_INVALID_OBJECT;
    }
    if (fno == nullptr) {
        return fat_dir_sdi(dp, 0);
    }
    bool lfn_ok = false;
    fat_result_t res = fat_dir_read(dp, false, &lfn_ok);
    if (res == FR_NO_FILE) {
        fno->fname[0] = 0;
        return FR_OK;
    }
    if (res != FR_OK) {
        return res;
    }
    fat_get_fileinfo(dp, fat_dir_entry(dp), lfn_ok, fno);
    res = fat_dir_next(dp, false);
    // Meeting the end while stepping on does not spoil the entry just returned; the following call
    // reports the empty name.
    return res == FR_NO_FILE ? FR_OK : res;
}

fat_result_t f_closedir(fat_dir_t *dp) {
    if (dp == nullptr || fat_validate(dp->fs, dp->id) != FR_OK) {
        return FR_INVALID_OBJECT;
    }
    dp->fs = nullptr;
    return FR_OK;
}

fat_result_t f_stat(fat_fs_t *fs, const char *path, fat_info_t *fno) {
    fat_dir_t dj;
    fat_result_t res = find_entry(fs, &dj, path);
    if (res != FR_OK) {
        return res;
    }
    bool lfn_ok = false;
    // find_entry gives no lfn_ok, and fat_get_fileinfo needs it, so the entry is read again here.
    // A null fno turns the call into a plain test that the path exists.
    res = fat_dir_reload(&dj, &lfn_ok);
    if (res == FR_OK && fno != nullptr) {
        fat_get_fileinfo(&dj, fat_dir_entry(&dj), lfn_ok, fno);
    }
    return res;
}

fat_result_t f_mkdir(fat_fs_t *fs, const char *path) {
    fat_result_t res = fat_check_writable(fs);
    if (res != FR_OK) {
        return res;
    }
    fat_dir_t dj;
    fat_dir_init(&dj, fs, 0);
    res = fat_follow_path(&dj, path);
    if (res == FR_OK) {
        return FR_EXIST;  // an entry, or "/" and ".." themselves
    }
    if (res != FR_NO_FILE) {
        return res;
    }
    // The cluster is allocated and filled before the parent gets its entry, so the name never
    // leads to an unprepared directory. Every failure after this allocation falls through to
    // fat_remove_chain at the end, which gives the cluster back.
    uint32_t dcl = fat_create_chain(fs, 0);
    if (dcl == 0) {
        return FR_DENIED;
    }
    if (dcl == FAT_CHAIN_DISK_ERR) {
        return FR_DISK_ERR;
    }
    if (dcl == FAT_CHAIN_BAD) {
        return FR_INT_ERR;
    }
    // The time is taken once so that ".", ".." and the entry in the parent carry the same stamp.
    // The date sits in the upper 16 bits, which is why the access date is tm >> 16.
    uint32_t tm = get_fattime();
    res = fat_clear_cluster(fs, dcl);
    if (res == FR_OK) {
        // "." and ".." in the first sector of the new directory.
        res = fat_move_window(fs, fat_clust2sect(fs, dcl));
    }
    if (res == FR_OK) {
        uint8_t *e = fs->win;
        memset(e, ' ', 11);
        e[0] = '.';
        e[DIR_ATTR] = FAT_ATTR_DIR;
        fat_st32(e + DIR_CRT_TIME, tm);
        fat_st32(e + DIR_WRT_TIME, tm);
        fat_st16(e + DIR_ACC_DATE, (uint16_t)(tm >> 16));
        fat_st_clust(fs, e, dcl);
        // ".." starts as a copy of "."; it then needs just a second dot and the parent's first
        // cluster, which is 0 when the parent is the root.
        memcpy(e + DIR_ENTRY_SIZE, e, DIR_ENTRY_SIZE);
        e[DIR_ENTRY_SIZE + 1] = '.';
        fat_st_clust(fs, e + DIR_ENTRY_SIZE, dj.sclust);
        fs->win_dirty = 1;
        res = fat_dir_register(&dj);
    }
    if (res == FR_OK) {
        // The window last needed here may not be the parent's, and fat_dir_entry points into the
        // window, so the new entry's sector is brought in before it is edited.
        res = fat_move_window(fs, dj.sect);
    }
    if (res == FR_OK) {
        uint8_t *e = fat_dir_entry(&dj);
        e[DIR_ATTR] = FAT_ATTR_DIR;
        fat_st32(e + DIR_CRT_TIME, tm);
        fat_st32(e + DIR_WRT_TIME, tm);
        fat_st16(e + DIR_ACC_DATE, (uint16_t)(tm >> 16));
        fat_st_clust(fs, e, dcl);
        fs->win_dirty = 1;
        return fat_sync_fs(fs);
    }
    fat_remove_chain(fs, dcl, 0);
    return res;
}

fat_result_t f_unlink(fat_fs_t *fs, const char *path) {
    fat_result_t res = fat_check_writable(fs);
    if (res != FR_OK) {
        return res;
    }
    fat_dir_t dj;
    res = find_entry(fs, &dj, path);
    if (res != FR_OK) {
        return res;
    }
    const uint8_t *e = fat_dir_entry(&dj);
    // Attribute and cluster are copied out now because scanning a subdirectory below moves the
    // window and e would then point at other data.
    uint8_t attr = e[DIR_ATTR];
    uint32_t dclst = fat_ld_clust(fs, e);
    if (attr & FAT_ATTR_RDO) {
        return FR_DENIED;
    }
    if (attr & FAT_ATTR_DIR) {
        if (!fat_valid_clust(fs, dclst)) {
            return FR_INT_ERR;
        }
        if (dclst == fs->cdir) {
            return FR_DENIED;
        }
        fat_dir_t sdj;
        fat_dir_init(&sdj, fs, dclst);
        bool lfn_ok;
        // A directory may be removed when the scan finds nothing, so FR_NO_FILE is the answer
        // wanted here. FR_OK from fat_dir_read means an entry exists, and any other result is a
        // real error.
        res = fat_dir_sdi(&sdj, 0);
        if (res == FR_OK) {
            res = fat_dir_read(&sdj, false, &lfn_ok);
            if (res == FR_OK) {
                return FR_DENIED;  // not empty
            }
        }
        if (res != FR_NO_FILE) {
            return res;
        }
    }
    // The entry goes before its clusters are freed. Stopping between the two steps loses some
    // space, while the reverse order could leave a name leading to clusters that another file may
    // take.
    res = fat_dir_remove(&dj);
    // An entry that points outside the volume is removed without touching
    // the table.
    if (res == FR_OK && fat_valid_clust(fs, dclst)) {
        res = fat_remove_chain(fs, dclst, 0);
        if (res == FR_INT_ERR) {
            res = FR_OK;  // the entry is gone; the rest of its chain was damaged
        }
    }
    if (res == FR_OK) {
        res = fat_sync_fs(fs);
    }
    return res;
}

// The last name of a path: its start and length (trailing separators dropped).
static const char *last_name(const char *path, size_t *len) {
    // For "a/b//" n drops from 5 to 3, then s moves back to 2, giving "b" with length 1. A path
    // made of separators alone gives length 0.
    size_t n = strlen(path);
    while (n > 0 && (path[n - 1] == '/' || path[n - 1] == '\\')) {
        n--;
    }
    size_t s = n;
    while (s > 0 && path[s - 1] != '/' && path[s - 1] != '\\') {
        s--;
    }
    *len = n - s;
    return path + s;
}

fat_result_t f_rename(fat_fs_t *fs, const char *path_old, const char *path_new) {
    fat_result_t res = fat_check_writable(fs);
    if (res != FR_OK) {
        return res;
    }
    fat_dir_t djo;
    res = find_entry(fs, &djo, path_old);
    if (res != FR_OK) {
        return res;
    }
    uint8_t ent[DIR_ENTRY_SIZE];
    // The old entry is copied because later lookups and registration reuse the window. From here
    // on ent supplies its fields and djo its position.
    memcpy(ent, fat_dir_entry(&djo), DIR_ENTRY_SIZE);
    uint32_t own = fat_ld_clust(fs, ent);
    bool is_dir = (ent[DIR_ATTR] & FAT_ATTR_DIR) != 0;

    fat_dir_t djn;
    fat_dir_init(&djn, fs, 0);
    res = fat_follow_path(&djn, path_new);
    if (res == FR_OK) {
        // Directory cluster plus index identify an entry, so a match on both means the new path
        // found the old entry itself, as happens when the names differ in case alone.
        if ((djn.sfn[11] & NS_NONAME) || djn.sclust != djo.sclust || djn.index != djo.index) {
            return FR_EXIST;
        }
        // Both names lead to this entry: nothing to do for the same name,
        // a new name in place for a change of case.
        size_t lo, ln;
        const char *no = last_name(path_old, &lo);
        const char *nn = last_name(path_new, &ln);
        if (lo == ln && memcmp(no, nn, lo) == 0) {
            return FR_OK;
        }
    } else if (res != FR_NO_FILE) {
        return res;
    }
    if (djn.sfn[11] & NS_DOT) {
        return FR_INVALID_NAME;
    }
    if (is_dir && djn.sclust != djo.sclust) {
        // A directory cannot move below itself.
        fat_dir_t up;
        // Climbs from the target directory to the root, whose cluster is 0. Moving /a to /a/b/c
        // starts at b, reaches a, which equals own, and is refused. The depth limit ends the climb
        // if damaged parent links form a circle.
        fat_dir_init(&up, fs, djn.sclust);
        for (unsigned depth = 0; up.sclust != 0; depth++) {
            if (up.sclust == own || depth > 1024) {
                return FR_INVALID_NAME;
            }
            uint32_t parent;
            res = fat_dir_parent(&up, &parent);
            if (res != FR_OK) {
                return res;
            }
            up.sclust = parent;
        }
    }
    // The new entries first, then the old ones go: an interruption leaves
    // two names, never none.
    res = fat_dir_register(&djn);
    if (res != FR_OK) {
        return res;
    }
    uint8_t *e = fat_dir_entry(&djn);
    // Times, first cluster and size come from the old entry, while the name bytes stay as
    // fat_dir_register wrote them. Both entries share one cluster chain until djo is removed.
    memcpy(e + DIR_CRT_TIME_TENTH, ent + DIR_CRT_TIME_TENTH, DIR_ENTRY_SIZE - DIR_CRT_TIME_TENTH);
    e[DIR_ATTR] = ent[DIR_ATTR];
    if (!is_dir) {
        e[DIR_ATTR] |= FAT_ATTR_ARC;
    }
    fs->win_dirty = 1;
    // A directory that changes parent must have its ".." redirected, or climbing out of it would
    // lead to the old parent. The name is compared first so that a second slot holding something
    // else is left alone.
    if (is_dir && djn.sclust != djo.sclust && fat_valid_clust(fs, own)) {
        res = fat_move_window(fs, fat_clust2sect(fs, own));
        if (res != FR_OK) {
            return res;
        }
        uint8_t *dd = fs->win + DIR_ENTRY_SIZE;
        if (memcmp(dd, "..         ", 11) == 0) {
            fat_st_clust(fs, dd, djn.sclust);
            fs->win_dirty = 1;
        }
    }
    res = fat_dir_remove(&djo);
    if (res == FR_OK) {
        res = fat_sync_fs(fs);
    }
    return res;
}

fat_result_t f_utime(fat_fs_t *fs, const char *path, uint16_t fdate, uint16_t ftime) {
    // Unpacks the FAT date and time fields to check them before anything is written. For example,
    // ftime 0x6B4F gives hour 13, minute 26 and sec2 15, which is 13:26:30, as seconds count in
    // twos and stop at 29. Five bits cannot hold a day above 31.
    unsigned month = fdate >> 5 & 15, day = fdate & 31;
    unsigned hour = ftime >> 11, minute = ftime >> 5 & 63, sec2 = ftime & 31;
    if (month < 1 || month > 12 || day < 1 || hour > 23 || minute > 59 || sec2 > 29) {
        return FR_INVALID_PARAMETER;
    }
    fat_result_t res = fat_check_writable(fs);
    if (res != FR_OK) {
        return res;
    }
    fat_dir_t dj;
    res = find_entry(fs, &dj, path);
    if (res != FR_OK) {
        return res;
    }
    uint8_t *e = fat_dir_entry(&dj);
    fat_st16(e + DIR_WRT_TIME, ftime);
    fat_st16(e + DIR_WRT_DATE, fdate);
    fs->win_dirty = 1;
    return fat_sync_fs(fs);
}
