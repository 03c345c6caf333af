// Volume-wide state: the current directory, the label and serial number.
#include "lib/fat/fat_internal.h"

#include <cstring>

// The current directory is kept as a first cluster number, with 0 for the root, as the upward walk
// in f_getcwd relies on. A failing path leaves the old directory in place.
fat_result_t f_chdir(fat_fs_t *fs, const char *path) {
    if (fs == nullptr || fs->fs_type == 0) {
        return FR_NOT_ENABLED;
    }
    fat_dir_t dj;
    fat_dir_init(&dj, fs, 0);
    fat_result_t res = fat_follow_path(&dj, path);
    if (res == FR_OK) {
        uint32_t c = dj.sclust;
        // With NS_NONAME set there is no entry to look at and the directory held in dj is itself
        // the target. Otherwise the entry found must be a directory, and its first cluster is
        // taken.
        if (!(dj.sfn[11] & NS_NONAME)) {
            const uint8_t *e = fat_dir_entry(&dj);
            if (!(e[DIR_ATTR] & FAT_ATTR_DIR)) {
                return FR_NO_PATH;
            }
            c = fat_ld_clust(fs, e);
            if (!fat_valid_clust(fs, c)) {
                return FR_INT_ERR;
            }
        }
        fs->cdir = c;  // only once the directory is known to exist
        return FR_OK;
    }
    // The whole path has to name a directory, so a missing last part is reported like a missing
    // part in the middle.
    return res == FR_NO_FILE ? FR_NO_PATH : res;
}

fat_result_t f_getcwd(fat_fs_t *fs, char *buf, size_t len) {
    if (fs == nullptr || fs->fs_type == 0) {
        return FR_NOT_ENABLED;
    }
    // The shortest answer, the root, takes two bytes: the slash and the terminating zero.
    if (buf == nullptr || len < 2) {
        return FR_NOT_ENOUGH_CORE;
    }
    // The path is built from its end: each directory's name is looked up in
    // its parent by its first cluster.
    size_t i = len - 1;
    buf[i] = 0;
    uint32_t c = fs->cdir;
    fat_info_t info;
    fat_info_t *fno = &info;
    // Each round adds one name and climbs to the parent, until the root's 0 is reached. The depth
    // limit stops the walk when damaged parent links form a loop.
    for (unsigned depth = 0; c != 0; depth++) {
        if (depth > 256) {
            return FR_INT_ERR;
        }
        fat_dir_t dj;
        fat_dir_init(&dj, fs, c);
        uint32_t parent;
        fat_result_t res = fat_dir_parent(&dj, &parent);
        if (res != FR_OK) {
            return res;
        }
        dj.sclust = parent;
        res = fat_dir_sdi(&dj, 0);
        bool found = false;
        while (res == FR_OK) {
            bool lfn_ok;
            res = fat_dir_read(&dj, false, &lfn_ok);
            if (res != FR_OK) {
                break;
            }
            const uint8_t *e = fat_dir_entry(&dj);
            // A directory does not hold its own name; the parent's entry does, and the matching
            // first cluster identifies it.
            if ((e[DIR_ATTR] & FAT_ATTR_DIR) && fat_ld_clust(fs, e) == c) {
                fat_get_fileinfo(&dj, e, lfn_ok, fno);
                found = true;
                break;
            }
            res = fat_dir_next(&dj, false);
        }
        if (!found) {
            // Reaching the end of the parent without a match means the current directory is no
            // longer listed there. Other errors are passed on as they are.
            return res == FR_OK || res == FR_NO_FILE ? FR_NO_PATH : res;
        }
        size_t n = strlen(fno->fname);
        // Bytes before index i are still unused; the name and its leading slash need n + 1 of
        // them.
        if (i < n + 1) {
            return FR_NOT_ENOUGH_CORE;
        }
        i -= n;
        memcpy(buf + i, fno->fname, n);
        buf[--i] = '/';
        c = parent;
    }
    // True when the loop added nothing, which is the root: the slash has to be put in by hand.
    if (i == len - 1) {
        buf[--i] = '/';
    }
    // The two ranges may overlap, hence memmove, and the length includes the terminating zero. For
    // /a/bc and len 16 the text starts at index 10, so 6 bytes move to the front.
    memmove(buf, buf + i, len - i);
    return FR_OK;
}

// Offset of the label field in the boot record, or 0 when it has none.
static unsigned boot_label_offset(const fat_fs_t *fs, const uint8_t *boot) {
    // FAT32 has a longer parameter block, so its signature byte and label sit at other offsets.
    // The label fields count as present only with the signature 0x29.
    if (fs->fs_type == FAT_TYPE_FAT32) {
        return boot[BS_BOOT_SIG32] == 0x29 ? BS_VOL_LAB32 : 0;
    }
    return boot[BS_BOOT_SIG] == 0x29 ? BS_VOL_LAB : 0;
}

// Either output pointer may be null to skip that part. The label comes from the root directory's
// volume entry, not from the boot record's copy, and a volume without one gives an empty string
// and FR_OK. The buffer must hold FAT_LABEL_BUF bytes.
fat_result_t f_getlabel(fat_fs_t *fs, char *label, uint32_t *vsn) {
    if (fs == nullptr || fs->fs_type == 0) {
        return FR_NOT_ENABLED;
    }
    fat_result_t res;
    if (label != nullptr) {
        fat_dir_t dj;
        fat_dir_init(&dj, fs, 0);
        bool lfn_ok;
        res = fat_dir_sdi(&dj, 0);
        if (res == FR_OK) {
            res = fat_dir_read(&dj, true, &lfn_ok);
        }
        label[0] = 0;
        if (res == FR_OK) {
            const uint8_t *e = fat_dir_entry(&dj);
            uint16_t w[11];
            unsigned n = 0;
            for (unsigned k = 0; k < 11; k++) {
                // A first byte of DDEM marks a deleted entry, so a label that really begins with
                // that character is stored with 0x05 and turned back here.
                w[n++] = fat_oem2uni(k == 0 && e[0] == 0x05 ? DDEM : e[k]);
            }
            // The field is padded with spaces to 11 bytes; spaces inside the label stay.
            while (n > 0 && w[n - 1] == ' ') {
                n--;
            }
            if (!fat_utf16_to_utf8(w, n, label, FAT_LABEL_BUF)) {
                label[0] = 0;
            }
        } else if (res != FR_NO_FILE) {
            return res;
        }
    }
    if (vsn != nullptr) {
        res = fat_move_window(fs, fs->volbase);
        if (res != FR_OK) {
            return res;
        }
        *vsn = fat_ld32(fs->win + (fs->fs_type == FAT_TYPE_FAT32 ? BS_VOL_ID32 : BS_VOL_ID));
    }
    return FR_OK;
}

// Characters a label cannot hold (besides controls).
static bool label_forbidden(uint32_t c) {
    // The control test comes first because strchr would also match the terminating zero for c = 0.
    // The limit of 0x80 matters too: strchr converts to char, so U+0122 would be taken for the
    // quote, 0x22.
    return c < 0x20 || c == 0x7F || (c < 0x80 && strchr("\"*+,./:;<=>?[\\]|", (int)c) != nullptr);
}

// Unicode to code page 437 for a label: upper case, 0 when there is none.
static uint8_t label_char(uint32_t c) {
    if (c < 0x80) {
        return (uint8_t)fat_upcase((uint16_t)c);
    }
    if (c > 0xFFFF) {
        return 0;
    }
    // Upper case is applied before the search, so a lower-case letter is stored under its
    // capital's byte. The table only maps from byte to Unicode, hence the search through the upper
    // 128 bytes.
    uint16_t u = fat_upcase((uint16_t)c);
    for (unsigned b = 0x80; b < 0x100; b++) {
        if (fat_oem2uni((uint8_t)b) == u) {
            return (uint8_t)b;
        }
    }
    return 0;
}

// The label is checked and converted in full before any sector is changed, so an invalid one
// leaves the volume as it was. Then come the root entry, the boot record copies and the final
// sync. An empty label removes the entry.
fat_result_t f_setlabel(fat_fs_t *fs, const char *label) {
    fat_result_t res = fat_check_writable(fs);
    if (res != FR_OK) {
        return res;
    }
    uint8_t name[11];
    memset(name, ' ', sizeof name);
    unsigned n = 0;
    const char *p = label;
    while (*p) {
        uint32_t c = fat_utf8_next(&p);
        if (c == 0xFFFFFFFFu || label_forbidden(c)) {
            return FR_INVALID_NAME;
        }
        uint8_t b = label_char(c);
        // The length is tested before trailing spaces are dropped, so a twelfth character is
        // refused even when it is a space.
        if (b == 0 || n >= 11) {
            return FR_INVALID_NAME;
        }
        name[n++] = b;
    }
    // Only the count shrinks; the padding in name stays. A label made of spaces ends with n = 0
    // and is treated as empty.
    while (n > 0 && name[n - 1] == ' ') {
        n--;
    }
    if (name[0] == DDEM) {
        name[0] = 0x05;
    }
    // The root's label entry: replaced, removed or added.
    fat_dir_t dj;
    fat_dir_init(&dj, fs, 0);
    bool lfn_ok;
    res = fat_dir_sdi(&dj, 0);
    if (res == FR_OK) {
        res = fat_dir_read(&dj, true, &lfn_ok);
    }
    uint32_t tm = get_fattime();
    if (res == FR_OK) {
        uint8_t *e = fat_dir_entry(&dj);
        if (n == 0) {
            e[DIR_NAME] = DDEM;
        } else {
            memcpy(e, name, 11);
            // One 32-bit store fills the write time and the write date that follows it.
            fat_st32(e + DIR_WRT_TIME, tm);
        }
        fs->win_dirty = 1;
    } else if (res == FR_NO_FILE) {
        res = FR_OK;
        if (n > 0) {
            res = fat_dir_alloc(&dj, 1);
            if (res == FR_OK) {
                // The entry pointer refers to the window, so the sector of the new entry must be
                // loaded before the entry is written.
                res = fat_move_window(fs, dj.sect);
            }
            if (res == FR_OK) {
                uint8_t *e = fat_dir_entry(&dj);
                // A reused slot may still hold fields of an older entry; they are cleared before
                // the label is set.
                memset(e, 0, DIR_ENTRY_SIZE);
                memcpy(e, name, 11);
                e[DIR_ATTR] = FAT_ATTR_VOL;
                fat_st32(e + DIR_WRT_TIME, tm);
                fs->win_dirty = 1;
            }
        }
    }
    if (res != FR_OK) {
        return res;
    }
    // The boot record keeps a copy (and its FAT32 backup, when there is one).
    const uint8_t *copy = n ? name : (const uint8_t *)"NO NAME    ";
    res = fat_move_window(fs, fs->volbase);
    if (res != FR_OK) {
        return res;
    }
    unsigned off = boot_label_offset(fs, fs->win);
    // Read now, while the window still holds the main boot record; the move below replaces it.
    uint32_t backup = fs->fs_type == FAT_TYPE_FAT32 ? fat_ld16(fs->win + BPB_BK_BOOT32) : 0;
    if (off != 0) {
        memcpy(fs->win + off, copy, 11);
        fs->win_dirty = 1;
        // The backup must lie in the reserved sectors before the first table. With 32 of them,
        // sector 6 is accepted, while 32 would already be the table itself.
        if (backup != 0 && backup < fs->fatbase - fs->volbase) {
            res = fat_move_window(fs, fs->volbase + backup);
            // The backup is patched only if it has the same label layout, so a sector that is not
            // such a boot record stays untouched.
            if (res == FR_OK && boot_label_offset(fs, fs->win) == off) {
                memcpy(fs->win + off, copy, 11);
                fs->win_dirty = 1;
            }
        }
    }
    if (res != FR_OK) {
        return res;
    }
    return fat_sync_fs(fs);
}

// ---- Time stamps -------------------------------------------------------------

// Days from 1970-01-01 to a civil date (proleptic Gregorian).
static int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, which puts the leap day at the very end. January and February
    // therefore belong to the year before.
    y -= m <= 2;
    int64_t era = (y >= 0 ? y : y - 399) / 400;
    unsigned yoe = (unsigned)(y - era * 400);
    // Gives the days before a month counted from March: for May, two months on, (153 * 2 + 2) / 5
    // = 61, which is 31 + 30. The unsigned -3 wraps round and still adds up correctly.
    unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // A 400-year era has 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01. For
    // 1980-01-01: 4 * 146097 + 138732 - 719468 = 3652.
    return era * 146097 + (int64_t)doe - 719468;
}

static unsigned days_in_month(int year, int month) {
    static const uint8_t days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

fat_result_t fat_time_pack(int year, int month, int day, int hour, int minute, int second, uint16_t *fdate,
                           uint16_t *ftime) {
    // The month is checked before days_in_month uses it as a table index. The year has 7 bits,
    // which gives 1980 + 127 = 2107 as the last one.
    if (year < 1980 || year > 2107 || month < 1 || month > 12 || day < 1 ||
        (unsigned)day > days_in_month(year, month) || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
        second < 0 || second > 59) {
        return FR_INVALID_PARAMETER;
    }
    *fdate = (uint16_t)((year - 1980) << 9 | month << 5 | day);
    *ftime = (uint16_t)(hour << 11 | minute << 5 | second / 2);
    return FR_OK;
}

fat_result_t fat_time_from_unix(int64_t seconds, uint16_t *fdate, uint16_t *ftime) {
    if (seconds < 315532800 || seconds > 4354819199ll) {
        return FR_INVALID_PARAMETER;  // before 1980 or after 2107
    }
    // The range check above leaves only positive values, so division and remainder need no care
    // for negative times.
    int64_t days = seconds / 86400;
    unsigned rem = (unsigned)(seconds % 86400);
    // Civil date from days (proleptic Gregorian).
    int64_t z = days + 719468;
    int64_t era = z / 146097;
    unsigned doe = (unsigned)(z - era * 146097);
    // The corrections take leap days out before dividing. Day 1460 is the leap day closing the
    // fourth year: (1460 - 1) / 365 = 3, while a plain division would give 4.
    unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t y = (int64_t)yoe + era * 400;
    unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // The inverse of the month formula in days_from_civil: day 60 gives 302 / 153 = 1, April, and
    // day 61 gives 307 / 153 = 2, May.
    unsigned month_index = (5 * doy + 2) / 153;
    unsigned d = doy - (153 * month_index + 2) / 5 + 1;
    unsigned m = month_index < 10 ? month_index + 3 : month_index - 9;
    y += m <= 2;
    return fat_time_pack((int)y, (int)m, (int)d, (int)(rem / 3600), (int)(rem / 60 % 60), (int)(rem % 60), fdate,
                         ftime);
}

// Fields read from a disk can hold values no calendar has, so month and day are pulled into range:
// an all-zero date becomes 1980-01-01. Day 31 of a 30-day month runs on into the first of the
// next. Seconds come back even, since fat_time_pack halves them.
int64_t fat_time_to_unix(uint16_t fdate, uint16_t ftime) {
    unsigned m = fdate >> 5 & 15, d = fdate & 31;
    if (m < 1) {
        m = 1;
    }
    if (m > 12) {
        m = 12;
    }
    if (d < 1) {
        d = 1;
    }
    int64_t days = days_from_civil(1980 + (fdate >> 9), m, d);
    return days * 86400 + (ftime >> 11) * 3600 + (ftime >> 5 & 63) * 60 + (ftime & 31) * 2;
}
