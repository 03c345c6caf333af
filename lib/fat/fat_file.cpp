// Files: opening and creating, reading, writing, seeking (with the link
// map for fast seeks), truncating, syncing and closing.
#include "lib/fat/fat_internal.h"

#include <cstring>

// Stops the file after an error it cannot recover from.
static fat_result_t abort_file(fat_file_t *fp, fat_result_t res) {
    // Later calls get this same result from validate_file until the file is opened again, because
    // f_open is what sets err back to 0.
    fp->err = (uint8_t)res;
    return res;
}

// The entry check of every public call that works on an open file. A null fp, or a volume that
// fat_validate refuses for the stored id, gives FR_INVALID_OBJECT before err is looked at, so err
// is read only from a file still tied to its volume.
static fat_result_t validate_file(fat_file_t *fp) {
    if (fp == nullptr || fat_validate(fp->fs, fp->id) != FR_OK) {
        return FR_INVALID_OBJECT;
    }
    return fp->err ? (fat_result_t)fp->err : FR_OK;
}

// Writes the file's buffer back when it holds unwritten data.
static fat_result_t flush_buf(fat_file_t *fp) {
    if (fp->flag & FILE_DIRTY) {
        if (disk_write(fp->fs->drive, fp->buf, fp->sect, 1) != RES_OK) {
            return FR_DISK_ERR;
        }
        // Cleared only after the write succeeded, so a failed write leaves the buffer marked as
        // unwritten.
        fp->flag &= (uint8_t)~FILE_DIRTY;
    }
    return FR_OK;
}

// Makes buf hold sector sect (writing back what it held).
static fat_result_t load_buf(fat_file_t *fp, uint32_t sect) {
    if (fp->sect == sect) {
        return FR_OK;
    }
    // The write must come before the read below, which overwrites buf. Flushing uses fp->sect, so
    // that field has to name the old sector until then.
    fat_result_t res = flush_buf(fp);
    if (res != FR_OK) {
        return res;
    }
    if (disk_read(fp->fs->drive, fp->buf, sect, 1) != RES_OK) {
        return FR_DISK_ERR;
    }
    // Set after the read succeeded. Until then sect still names the old sector, and callers stop
    // the file on an error.
    fp->sect = sect;
    return FR_OK;
}

// The cluster holding byte ofs, from the link map.
static uint32_t clmt_clust(const fat_file_t *fp, uint32_t ofs) {
    // Word 0 of the map is its length. From word 1 on come pairs of run length and first cluster,
    // closed by a zero length.
    const uint32_t *tbl = fp->cltbl + 1;
    // From here cl counts clusters from the start of the file. With 512-byte sectors and 8 per
    // cluster, byte 40960 is in cluster 10. Given the runs (4, 100) and (8, 200), 10 is past the
    // first run, leaving 6, and the second gives 200 + 6 = 206.
    uint32_t cl = ofs / FAT_SECTOR_SIZE / fp->fs->csize;
    for (;;) {
        uint32_t ncl = *tbl++;
        if (ncl == 0) {
            // Past the last run. 0 is no valid cluster, so f_read reports a damaged chain, while
            // f_write takes it as a full volume.
            return 0;
        }
        if (cl < ncl) {
            return cl + *tbl;
        }
        cl -= ncl;
        tbl++;
    }
}

fat_result_t f_open(fat_fs_t *fs, fat_file_t *fp, const char *path, uint8_t mode) {
    if (fp == nullptr) {
        return FR_INVALID_OBJECT;
    }
    // Stays null until the entry has been checked, so a failed open leaves fp attached to no
    // volume.
    fp->fs = nullptr;
    if (fs == nullptr || fs->fs_type == 0) {
        return FR_NOT_ENABLED;
    }
    mode &= FAT_READ | FAT_WRITE | FAT_CREATE_NEW | FAT_CREATE_ALWAYS | FAT_OPEN_APPEND;
    bool creating = (mode & (FAT_CREATE_NEW | FAT_CREATE_ALWAYS | FAT_OPEN_ALWAYS)) != 0;
    fat_result_t res;
    // Creating changes the directory even when no write access was asked for, so it needs a
    // writable volume too.
    if (creating || (mode & FAT_WRITE)) {
        res = fat_check_writable(fs);
        if (res != FR_OK) {
            return res;
        }
    }
    fat_dir_t dj;
    fat_dir_init(&dj, fs, 0);
    res = fat_follow_path(&dj, path);
    if (res == FR_OK && (dj.sfn[11] & NS_NONAME)) {
        res = FR_INVALID_NAME;  // the path names a directory itself
    }
    bool fresh = false;
    if (creating) {
        if (res == FR_NO_FILE) {
            res = fat_dir_register(&dj);
            fresh = true;
        } else if (res == FR_OK) {
            // An existing entry must be neither read-only nor a directory when a creating mode is
            // used, even if the mode would only open it.
            uint8_t a = fat_dir_entry(&dj)[DIR_ATTR];
            if (a & (FAT_ATTR_RDO | FAT_ATTR_DIR)) {
                res = FR_DENIED;
            } else if (mode & FAT_CREATE_NEW) {
                res = FR_EXIST;
            }
        }
        // A new entry and an overwritten one are set up alike. An existing file opened without
        // FAT_CREATE_ALWAYS skips this and keeps its data.
        if (res == FR_OK && (fresh || (mode & FAT_CREATE_ALWAYS))) {
            uint8_t *e = fat_dir_entry(&dj);
            uint32_t old = fat_ld_clust(fs, e);
            uint32_t tm = get_fattime();
            fat_st32(e + DIR_CRT_TIME, tm);
            fat_st32(e + DIR_WRT_TIME, tm);
            // The packed time has the date in its upper 16 bits, so the 32-bit stores above fill
            // the time and date fields together, and this one takes the date alone.
            fat_st16(e + DIR_ACC_DATE, (uint16_t)(tm >> 16));
            e[DIR_CRT_TIME_TENTH] = 0;
            e[DIR_ATTR] = FAT_ATTR_ARC;
            fat_st_clust(fs, e, 0);
            fat_st32(e + DIR_FILE_SIZE, 0);
            fs->win_dirty = 1;
            // The entry lets go of its chain before the chain is freed, so it does not go on
            // naming clusters that are free. The number was read beforehand for this reason.
            if (old != 0 && fat_valid_clust(fs, old)) {
                // Freeing the chain works on the FAT through the same window, so the entry's
                // sector is noted here and brought back afterwards. The code below reads the entry
                // from the window again.
                uint32_t dsect = fs->winsect;
                res = fat_remove_chain(fs, old, 0);
                if (res == FR_OK) {
                    fs->last_clust = old - 1;
                    res = fat_move_window(fs, dsect);
                }
            }
            fresh = true;
        }
    } else if (res == FR_OK) {
        uint8_t a = fat_dir_entry(&dj)[DIR_ATTR];
        if (a & FAT_ATTR_DIR) {
            res = FR_NO_FILE;
        } else if ((mode & FAT_WRITE) && (a & FAT_ATTR_RDO)) {
            res = FR_DENIED;
        }
    }
    if (res != FR_OK) {
        return res;
    }
    const uint8_t *e = fat_dir_entry(&dj);
    // The sector and offset of the entry are kept because the window will move on. f_sync uses
    // them to find the entry without walking the path again.
    fp->dir_sect = fs->winsect;
    fp->dir_off = (uint16_t)(e - fs->win);
    fp->sclust = fat_ld_clust(fs, e);
    fp->objsize = fat_ld32(e + DIR_FILE_SIZE);
    // An empty file may have no cluster at all, but a file with a size must have a first one, and
    // it must lie in the data area.
    if ((fp->sclust != 0 && !fat_valid_clust(fs, fp->sclust)) || (fp->sclust == 0 && fp->objsize != 0)) {
        return FR_INT_ERR;  // the entry points outside the volume
    }
    // A created or emptied file counts as modified from the start, so closing it updates the entry
    // even if nothing is written. The creation bits of mode are not kept.
    fp->flag = (uint8_t)((mode & (FAT_READ | FAT_WRITE)) | (fresh ? FILE_MODIFIED : 0));
    fp->err = 0;
    fp->fptr = 0;
    fp->clust = 0;
    // Sector 0 stands for an empty buffer: fat_clust2sect returns 0 only for an invalid cluster,
    // so no file data is looked for there.
    fp->sect = 0;
    fp->cltbl = nullptr;
    fp->id = fs->id;
    fp->fs = fs;
    // Compared as a whole, so having just some of the bits of FAT_OPEN_APPEND is not enough. An
    // empty file is at its end already.
    if ((mode & FAT_OPEN_APPEND) == FAT_OPEN_APPEND && fp->objsize > 0) {
        res = f_lseek(fp, fp->objsize);
        if (res != FR_OK) {
            fp->fs = nullptr;
        }
    }
    return res;
}

// Reads up to btr bytes; with a stop byte (0..255) the read also ends just
// after the first one copied. Bytes come through the sector buffer then, so
// the stop byte can be looked for where they lie.
static fat_result_t read_until(fat_file_t *fp, void *buff, uint32_t btr, uint32_t *br, int stop) {
    *br = 0;
    fat_result_t res = validate_file(fp);
    if (res != FR_OK) {
        return res;
    }
    if (!(fp->flag & FAT_READ)) {
        return FR_DENIED;
    }
    fat_fs_t *fs = fp->fs;
    uint8_t *out = (uint8_t *)buff;
    uint32_t remain = fp->objsize - fp->fptr;
    // The subtraction above wraps when the position is past the end, so its result is replaced by
    // 0 here.
    if (fp->fptr > fp->objsize) {
        remain = 0;
    }
    if (btr > remain) {
        btr = remain;
    }
    while (btr > 0) {
        uint32_t n;
        if (fp->fptr % FAT_SECTOR_SIZE == 0) {
            // Sector number within the cluster; the mask relies on csize being a power of two.
            // With csize 8, position 5120 is sector 10 of the file, and 10 & 7 = 2.
            uint32_t csect = (fp->fptr / FAT_SECTOR_SIZE) & (fs->csize - 1u);
            if (csect == 0) {
                // At a cluster boundary fp->clust is still the cluster of the byte before fptr, so
                // the next one is looked up. Position 0 has no byte before it and starts from
                // sclust.
                uint32_t clst = fp->fptr == 0 ? fp->sclust
                                : fp->cltbl  ? clmt_clust(fp, fp->fptr)
                                             : fat_get(fs, fp->clust);
                if (clst == FAT_CHAIN_DISK_ERR) {
                    return abort_file(fp, FR_DISK_ERR);
                }
                if (!fat_valid_clust(fs, clst)) {
                    return abort_file(fp, FR_INT_ERR);  // the chain ends before the size says
                }
                fp->clust = clst;
            }
            uint32_t sect = fat_clust2sect(fs, fp->clust);
            if (sect == 0) {
                return abort_file(fp, FR_INT_ERR);
            }
            sect += csect;
            uint32_t cc = stop < 0 ? btr / FAT_SECTOR_SIZE : 0;
            if (cc > 0) {
                // Whole sectors go straight to the caller's buffer.
                if (csect + cc > fs->csize) {
                    // One transfer stays within a cluster, since the next cluster may lie
                    // elsewhere. With csize 8, csect 6 and 5 sectors wanted, 2 are read now and
                    // the loop comes back for the others.
                    cc = fs->csize - csect;
                }
                if (disk_read(fs->drive, out, sect, cc) != RES_OK) {
                    return abort_file(fp, FR_DISK_ERR);
                }
                // The disk copy is older than a dirty buffer, so the buffer is laid over what was
                // just read. The unsigned difference tests both ends of the range: a buffered
                // sector below sect wraps to a huge number. With sect 1000, cc 4 and 1003
                // buffered, it is 3, so the fourth sector is replaced.
                if ((fp->flag & FILE_DIRTY) && fp->sect - sect < cc) {
                    memcpy(out + (fp->sect - sect) * FAT_SECTOR_SIZE, fp->buf, FAT_SECTOR_SIZE);
                }
                n = cc * FAT_SECTOR_SIZE;
                out += n;
                fp->fptr += n;
                *br += n;
                btr -= n;
                continue;
            }
            res = load_buf(fp, sect);
            if (res != FR_OK) {
                return abort_file(fp, res);
            }
        }
        // In the middle of a sector the buffer already holds it: f_lseek loads it for such a
        // position, and reads and writes that stop there have gone through buf.
        uint32_t ofs = fp->fptr % FAT_SECTOR_SIZE;
        n = FAT_SECTOR_SIZE - ofs;
        if (n > btr) {
            n = btr;
        }
        bool found = false;
        if (stop >= 0) {
            // The search covers only the bytes about to be copied, so a stop byte beyond btr or
            // the end of the file is not seen.
            const uint8_t *hit = (const uint8_t *)memchr(fp->buf + ofs, stop, n);
            if (hit != nullptr) {
                // The + 1 makes the stop byte itself part of what is copied and counted.
                n = (uint32_t)(hit - (fp->buf + ofs)) + 1;
                found = true;
            }
        }
        memcpy(out, fp->buf + ofs, n);
        out += n;
        fp->fptr += n;
        *br += n;
        btr -= n;
        if (found) {
            break;
        }
    }
    return FR_OK;
}

fat_result_t f_read(fat_file_t *fp, void *buff, uint32_t btr, uint32_t *br) {
    return read_until(fp, buff, btr, br, -1);
}

// The newline is included in the data and in *br, and no terminating zero is added. A line longer
// than btr comes in pieces, and a last line without a newline ends with the file, so the caller
// has to look at the last byte to tell.
fat_result_t f_read_line(fat_file_t *fp, void *buff, uint32_t btr, uint32_t *br) {
    return read_until(fp, buff, btr, br, '\n');
}

// Returns FR_OK with *bw below btw when the volume is full or the size limit is reached, so
// callers have to compare the two counts. Part sectors stay in buf until another sector is needed
// or f_sync runs.
fat_result_t f_write(fat_file_t *fp, const void *buff, uint32_t btw, uint32_t *bw) {
    *bw = 0;
    fat_result_t res = validate_file(fp);
    if (res != FR_OK) {
        return res;
    }
    if (!(fp->flag & FAT_WRITE)) {
        return FR_DENIED;
    }
    fat_fs_t *fs = fp->fs;
    const uint8_t *in = (const uint8_t *)buff;
    // A wrapped sum means the write would pass the 32-bit limit. At position 0xFFFFFF00 with 0x200
    // bytes the sum is 0x100, and the write is cut to 0xFF bytes.
    if (fp->fptr + btw < fp->fptr) {
        btw = 0xFFFFFFFFu - fp->fptr;  // files stop at 4 GiB - 1
    }
    while (btw > 0) {
        uint32_t n;
        if (fp->fptr % FAT_SECTOR_SIZE == 0) {
            uint32_t csect = (fp->fptr / FAT_SECTOR_SIZE) & (fs->csize - 1u);
            if (csect == 0) {
                uint32_t clst;
                if (fp->fptr == 0) {
                    clst = fp->sclust != 0 ? fp->sclust : fat_create_chain(fs, 0);
                } else if (fp->cltbl) {
                    // The map covers only clusters that existed when it was built, so a write
                    // beyond them finds 0 and ends short instead of growing the file.
                    clst = clmt_clust(fp, fp->fptr);
                } else {
                    clst = fat_create_chain(fs, fp->clust);
                }
                if (clst == 0) {
                    break;  // the volume is full
                }
                if (clst == FAT_CHAIN_DISK_ERR) {
                    return abort_file(fp, FR_DISK_ERR);
                }
                if (!fat_valid_clust(fs, clst)) {
                    return abort_file(fp, FR_INT_ERR);
                }
                fp->clust = clst;
                // First cluster of a file that had none; f_sync stores it in the entry.
                if (fp->sclust == 0) {
                    fp->sclust = clst;
                    fp->flag |= FILE_MODIFIED;
                }
            }
            // The position has left the buffered sector, and buf may be refilled below. This also
            // leaves the buffer clean for the direct write, so no older data can be flushed over
            // it later.
            res = flush_buf(fp);
            if (res != FR_OK) {
                return abort_file(fp, res);
            }
            uint32_t sect = fat_clust2sect(fs, fp->clust);
            if (sect == 0) {
                return abort_file(fp, FR_INT_ERR);
            }
            sect += csect;
            uint32_t cc = btw / FAT_SECTOR_SIZE;
            if (cc > 0) {
                if (csect + cc > fs->csize) {
                    cc = fs->csize - csect;
                }
                if (disk_write(fs->drive, in, sect, cc) != RES_OK) {
                    return abort_file(fp, FR_DISK_ERR);
                }
                // Same unsigned range test as in read_until. Copying the new data keeps buf equal
                // to its sector, so a later load_buf can still skip the disk.
                if (fp->sect - sect < cc) {
                    // The buffer held one of these sectors: it is stale now.
                    memcpy(fp->buf, in + (fp->sect - sect) * FAT_SECTOR_SIZE, FAT_SECTOR_SIZE);
                }
                n = cc * FAT_SECTOR_SIZE;
                in += n;
                fp->fptr += n;
                *bw += n;
                btw -= n;
                if (fp->fptr > fp->objsize) {
                    fp->objsize = fp->fptr;
                }
                fp->flag |= FILE_MODIFIED;
                continue;
            }
            // When the buffer already holds this sector, its contents are kept and no read is
            // needed.
            if (fp->sect != sect) {
                // A part sector: keep what the sector holds, unless it lies
                // wholly past the end of the file.
                if (fp->fptr < fp->objsize && disk_read(fs->drive, fp->buf, sect, 1) != RES_OK) {
                    return abort_file(fp, FR_DISK_ERR);
                }
                fp->sect = sect;
            }
        }
        uint32_t ofs = fp->fptr % FAT_SECTOR_SIZE;
        n = FAT_SECTOR_SIZE - ofs;
        if (n > btw) {
            n = btw;
        }
        memcpy(fp->buf + ofs, in, n);
        // FILE_MODIFIED goes along with FILE_DIRTY, and f_sync relies on that: it tests only the
        // former before deciding there is nothing to write.
        fp->flag |= FILE_DIRTY | FILE_MODIFIED;
        in += n;
        fp->fptr += n;
        *bw += n;
        btw -= n;
        if (fp->fptr > fp->objsize) {
            fp->objsize = fp->fptr;
        }
    }
    return FR_OK;
}

// Works in the order data, directory entry, then window and FSInfo, so the size is recorded only
// after the buffered bytes it counts were written. The file stays open and its position does not
// change.
fat_result_t f_sync(fat_file_t *fp) {
    fat_result_t res = validate_file(fp);
    if (res != FR_OK) {
        return res;
    }
    if (!(fp->flag & FILE_MODIFIED)) {
        return FR_OK;
    }
    res = flush_buf(fp);
    if (res != FR_OK) {
        return abort_file(fp, res);
    }
    fat_fs_t *fs = fp->fs;
    res = fat_move_window(fs, fp->dir_sect);
    if (res != FR_OK) {
        return abort_file(fp, res);
    }
    uint8_t *e = fs->win + fp->dir_off;
    uint32_t tm = get_fattime();
    e[DIR_ATTR] |= FAT_ATTR_ARC;
    fat_st_clust(fs, e, fp->sclust);
    fat_st32(e + DIR_FILE_SIZE, fp->objsize);
    fat_st32(e + DIR_WRT_TIME, tm);
    fat_st16(e + DIR_ACC_DATE, (uint16_t)(tm >> 16));
    fs->win_dirty = 1;
    res = fat_sync_fs(fs);
    if (res == FR_OK) {
        // Kept set on failure, so that another f_sync or f_close tries again.
        fp->flag &= (uint8_t)~FILE_MODIFIED;
    }
    return res;
}

// After other errors, such as a failed disk write, fp stays attached to its volume and the call
// returns that error.
fat_result_t f_close(fat_file_t *fp) {
    fat_result_t res = f_sync(fp);
    if (res == FR_OK || res == FR_INT_ERR) {
        fp->fs = nullptr;  // a file that met a damaged volume closes anyway
    }
    return res;
}

// Fills the link map: runs of consecutive clusters of the whole chain.
static fat_result_t build_linkmap(fat_file_t *fp) {
    fat_fs_t *fs = fp->fs;
    // The caller puts the table's capacity, in words, into word 0 before the call. It is read here
    // because the same word receives the needed length at the end.
    uint32_t *tbl = fp->cltbl + 1;
    uint32_t tlen = fp->cltbl[0];
    uint32_t ulen = 2;  // the length word and the terminator
    uint32_t cl = fp->sclust;
    uint32_t steps = 0;
    if (cl != 0) {
        do {
            uint32_t tcl = cl, ncl = 0, pcl;
            do {
                pcl = cl;
                ncl++;
                cl = fat_get(fs, cl);
                if (cl == FAT_CHAIN_DISK_ERR) {
                    return abort_file(fp, FR_DISK_ERR);
                }
                if (cl != FAT_CHAIN_END && !fat_valid_clust(fs, cl)) {
                    return abort_file(fp, FR_INT_ERR);
                }
                // A sound chain cannot have more links than the FAT has entries, so this bound
                // ends the walk on a circular one.
                if (++steps > fs->n_fatent) {
                    return abort_file(fp, FR_INT_ERR);  // the chain loops
                }
            } while (cl == pcl + 1);
            // Counting goes on after the table is full, so the length reported is the one needed
            // for the whole chain. A file in three runs needs 2 + 3 * 2 = 8 words.
            ulen += 2;
            if (ulen <= tlen) {
                *tbl++ = ncl;
                *tbl++ = tcl;
            }
        } while (cl != FAT_CHAIN_END);
    }
    // Now the length needed, no longer the capacity. After FR_NOT_ENOUGH_CORE the caller can
    // provide a table of this size, and must set word 0 again before another build.
    fp->cltbl[0] = ulen;
    if (ulen > tlen) {
        return FR_NOT_ENOUGH_CORE;
    }
    *tbl = 0;
    return FR_OK;
}

// Leaves fp->clust on the cluster of the byte before the new position, as f_read, f_write and
// f_truncate expect, and buf on the current sector when the position is inside one. Position 0
// needs neither.
fat_result_t f_lseek(fat_file_t *fp, uint32_t ofs) {
    fat_result_t res = validate_file(fp);
    if (res != FR_OK) {
        return res;
    }
    fat_fs_t *fs = fp->fs;
    if (ofs == FAT_LSEEK_LINKMAP) {
        return fp->cltbl ? build_linkmap(fp) : FR_INVALID_PARAMETER;
    }
    if (fp->cltbl) {
        // With the map: no walking of the chain, and no growth.
        if (ofs > fp->objsize) {
            ofs = fp->objsize;
        }
        fp->fptr = ofs;
        if (ofs > 0) {
            // Using ofs - 1 keeps a position on a cluster boundary in the cluster before it, just
            // as sequential reading would leave it.
            fp->clust = clmt_clust(fp, ofs - 1);
            uint32_t sect = fat_clust2sect(fs, fp->clust);
            if (sect == 0) {
                return abort_file(fp, FR_INT_ERR);
            }
            sect += ((ofs - 1) / FAT_SECTOR_SIZE) & (fs->csize - 1u);
            if (ofs % FAT_SECTOR_SIZE != 0) {
                res = load_buf(fp, sect);
                if (res != FR_OK) {
                    return abort_file(fp, res);
                }
            }
        }
        return FR_OK;
    }
    // A file open only for reading stops at its end; a writable one grows to reach ofs.
    if (ofs > fp->objsize && !(fp->flag & FAT_WRITE)) {
        ofs = fp->objsize;
    }
    uint32_t ifptr = fp->fptr;
    uint32_t nsect = 0;
    fp->fptr = 0;
    if (ofs > 0) {
        uint32_t bcs = (uint32_t)fs->csize * FAT_SECTOR_SIZE;
        uint32_t clst;
        // The chain can only be followed forwards, so a target in an earlier cluster starts again
        // from sclust. Both sides use the byte before the position.
        if (ifptr > 0 && (ofs - 1) / bcs >= (ifptr - 1) / bcs) {
            // Forward within or past the current cluster: start from it.
            fp->fptr = (ifptr - 1) & ~(bcs - 1);
            ofs -= fp->fptr;
            clst = fp->clust;
        } else {
            clst = fp->sclust;
            if (clst == 0) {
                clst = fat_create_chain(fs, 0);  // only a writable file gets here
                if (clst == FAT_CHAIN_DISK_ERR) {
                    return abort_file(fp, FR_DISK_ERR);
                }
                if (clst == FAT_CHAIN_BAD) {
                    return abort_file(fp, FR_INT_ERR);
                }
                fp->sclust = clst;
                fp->flag |= FILE_MODIFIED;
            }
            fp->clust = clst;
        }
        if (clst != 0) {
            // Strictly greater, so a target at the exact end of a cluster stays in that cluster
            // and none is added for it.
            while (ofs > bcs) {
                ofs -= bcs;
                fp->fptr += bcs;
                if (fp->flag & FAT_WRITE) {
                    clst = fat_create_chain(fs, clst);
                    if (clst == 0) {
                        // The call still returns FR_OK then, so a caller that seeks to extend a
                        // file has to check fptr afterwards.
                        ofs = 0;  // full: stop at the end of what exists
                        break;
                    }
                } else {
                    clst = fat_get(fs, clst);
                }
                if (clst == FAT_CHAIN_DISK_ERR) {
                    return abort_file(fp, FR_DISK_ERR);
                }
                if (!fat_valid_clust(fs, clst)) {
                    return abort_file(fp, FR_INT_ERR);
                }
                fp->clust = clst;
            }
            fp->fptr += ofs;
            if (ofs % FAT_SECTOR_SIZE != 0) {
                nsect = fat_clust2sect(fs, clst);
                if (nsect == 0) {
                    return abort_file(fp, FR_INT_ERR);
                }
                nsect += ofs / FAT_SECTOR_SIZE;
            }
        }
    }
    if (fp->fptr > fp->objsize) {
        fp->objsize = fp->fptr;
        fp->flag |= FILE_MODIFIED;
    }
    // A position at the start of a sector loads nothing, since the next read or write chooses the
    // sector itself.
    if (fp->fptr % FAT_SECTOR_SIZE != 0 && nsect != fp->sect) {
        res = flush_buf(fp);
        if (res != FR_OK) {
            return abort_file(fp, res);
        }
        if (disk_read(fs->drive, fp->buf, nsect, 1) != RES_OK) {
            return abort_file(fp, FR_DISK_ERR);
        }
        fp->sect = nsect;
    }
    return FR_OK;
}

// Cuts the file at the current position, so callers seek first. At or past the end there is
// nothing to cut.
fat_result_t f_truncate(fat_file_t *fp) {
    fat_result_t res = validate_file(fp);
    if (res != FR_OK) {
        return res;
    }
    if (!(fp->flag & FAT_WRITE)) {
        return FR_DENIED;
    }
    if (fp->fptr >= fp->objsize) {
        return FR_OK;
    }
    fat_fs_t *fs = fp->fs;
    if (fp->fptr == 0) {
        res = fp->sclust != 0 ? fat_remove_chain(fs, fp->sclust, 0) : FR_OK;
        fp->sclust = 0;
    } else {
        // fp->clust holds the last byte that stays, so it is kept and becomes the end of the
        // chain. With 4096-byte clusters and position 4096, the first cluster stays and the second
        // is the first one freed.
        uint32_t ncl = fat_get(fs, fp->clust);
        if (ncl == FAT_CHAIN_DISK_ERR) {
            res = FR_DISK_ERR;
        } else if (ncl != FAT_CHAIN_END) {
            res = fat_valid_clust(fs, ncl) ? fat_remove_chain(fs, ncl, fp->clust) : FR_INT_ERR;
        }
    }
    fp->objsize = fp->fptr;
    fp->flag |= FILE_MODIFIED;
    return res == FR_OK ? FR_OK : abort_file(fp, res);
}
