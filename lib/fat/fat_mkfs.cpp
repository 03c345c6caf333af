// Formatting: choosing the FAT type and cluster size for the volume's size,
// laying out the reserved area, the FATs, the root directory and the data
// area, and writing the boot record, FSInfo and the empty tables.
#include "lib/fat/fat_internal.h"

#include <cstring>

namespace {

struct layout_t {
    uint8_t type;
    uint32_t csize;      // sectors per cluster
    uint32_t n_rsv;      // reserved sectors
    uint32_t fsize;      // sectors per FAT
    uint32_t root_sects; // FAT12/16 root directory sectors
    uint32_t n_clst;
};

uint32_t fat_bytes(uint8_t type, uint32_t entries) {
    switch (type) {
        case FAT_TYPE_FAT12:
            return (entries * 3 + 1) / 2;
        case FAT_TYPE_FAT16:
            return entries * 2;
        default:
            return entries * 4;
    }
}

// Lays out a volume of one type and cluster size; false when the cluster
// count does not suit the type.
bool plan(uint8_t type, uint32_t csize, uint32_t sz_vol, uint32_t n_fat, uint32_t n_root,
          uint32_t align, layout_t *out) {
    layout_t l = {};
    l.type = type;
    l.csize = csize;
    l.n_rsv = type == FAT_TYPE_FAT32 ? 32 : 1;
    l.root_sects = type == FAT_TYPE_FAT32 ? 0 : n_root * DIR_ENTRY_SIZE / FAT_SECTOR_SIZE;
    // An upper bound first (it always covers), then smaller sizes while
    // they still cover the clusters they leave.
    auto clusters = [&](uint32_t fs_sects) -> int64_t {
        uint64_t sys = (uint64_t)l.n_rsv + (uint64_t)n_fat * fs_sects + l.root_sects;
        return sys >= sz_vol ? -1 : (int64_t)((sz_vol - sys) / csize);
    };
    auto need = [&](int64_t clst) { return (fat_bytes(type, (uint32_t)clst + 2) + FAT_SECTOR_SIZE - 1) / FAT_SECTOR_SIZE; };
    uint32_t f = need(sz_vol / csize);
    for (int round = 0; round < 8; round++) {
        int64_t clst = clusters(f);
        if (clst < 0) {
            return false;
        }
        uint32_t smaller = need(clst);
        int64_t clst2 = clusters(smaller);
        if (smaller >= f || clst2 < 0 || need(clst2) > smaller) {
            break;
        }
        f = smaller;
    }
    l.fsize = f;
    if (align > 1) {
        // Aligned units (flash erase pages, card allocation units): the boot
        // record has its own, each FAT starts one, and so does the data area.
        l.n_rsv = (l.n_rsv + align - 1) / align * align;
        l.fsize = (l.fsize + align - 1) / align * align;
        uint64_t data = (uint64_t)l.n_rsv + (uint64_t)n_fat * l.fsize + l.root_sects;
        if (data % align != 0) {
            l.n_rsv += (uint32_t)(align - data % align);
        }
    }
    uint64_t sys = (uint64_t)l.n_rsv + (uint64_t)n_fat * l.fsize + l.root_sects;
    if (sys >= sz_vol) {
        return false;
    }
    l.n_clst = (uint32_t)((sz_vol - sys) / csize);
    if (((uint64_t)fat_bytes(type, l.n_clst + 2) + FAT_SECTOR_SIZE - 1) / FAT_SECTOR_SIZE > l.fsize) {
        return false;
    }
    bool fits = type == FAT_TYPE_FAT12   ? l.n_clst >= 1 && l.n_clst <= 4084
                : type == FAT_TYPE_FAT16 ? l.n_clst >= 4085 && l.n_clst <= 65524
                                         : l.n_clst >= 65525 && l.n_clst <= 0x0FFFFFF5u;
    if (!fits) {
        return false;
    }
    *out = l;
    return true;
}

// FAT12 or FAT16: the smallest cluster that gives a valid count (or the
// given one).
bool plan_fat(uint32_t au, uint32_t sz_vol, uint32_t n_fat, uint32_t n_root, uint32_t align,
              layout_t *out) {
    for (uint32_t cs = au ? au : 1; cs <= 128; cs <<= 1) {
        if (plan(FAT_TYPE_FAT12, cs, sz_vol, n_fat, n_root, align, out) ||
            plan(FAT_TYPE_FAT16, cs, sz_vol, n_fat, n_root, align, out)) {
            return true;
        }
        if (au) {
            break;
        }
    }
    return false;
}

// FAT32: a cluster size by volume size (or the given one), smaller when
// the volume is too small for it.
bool plan_fat32(uint32_t au, uint32_t sz_vol, uint32_t n_fat, uint32_t align, layout_t *out) {
    if (au) {
        return plan(FAT_TYPE_FAT32, au, sz_vol, n_fat, 0, align, out);
    }
    uint32_t cs = sz_vol <= 532480u ? 1 : sz_vol <= 16777216u ? 8 : sz_vol <= 33554432u ? 16 : sz_vol <= 67108864u ? 32 : 64;
    for (; cs >= 1; cs >>= 1) {
        if (plan(FAT_TYPE_FAT32, cs, sz_vol, n_fat, 0, align, out)) {
            return true;
        }
    }
    return false;
}

fat_result_t write_sectors(void *drive, const uint8_t *buf, uint32_t sect, unsigned n) {
    return disk_write(drive, buf, sect, n) == RES_OK ? FR_OK : FR_DISK_ERR;
}

// Writes n zero sectors from sect using the work buffer.
fat_result_t zero_sectors(void *drive, uint8_t *work, uint32_t per, uint32_t sect, uint32_t n) {
    memset(work, 0, per * FAT_SECTOR_SIZE);
    while (n > 0) {
        uint32_t k = n < per ? n : per;
        fat_result_t res = write_sectors(drive, work, sect, k);
        if (res != FR_OK) {
            return res;
        }
        sect += k;
        n -= k;
    }
    return FR_OK;
}

}  // namespace

fat_result_t f_mkfs(fat_fs_t *fs, const fat_mkfs_params_t *opt, void *work, size_t len) {
    if (fs == nullptr) {
        return FR_INVALID_OBJECT;
    }
    if (work == nullptr || len < FAT_SECTOR_SIZE) {
        return FR_NOT_ENOUGH_CORE;
    }
    fat_mkfs_params_t p = {};
    if (opt != nullptr) {
        p = *opt;
    }
    uint8_t fmt = p.fmt ? p.fmt : FAT_FMT_ANY;
    uint32_t n_fat = p.n_fat ? p.n_fat : 1;
    uint32_t align = p.align ? p.align : 1;
    uint32_t n_root = p.n_root ? p.n_root : 512;
    uint32_t au = p.au_size / FAT_SECTOR_SIZE;
    if ((fmt & ~FAT_FMT_ANY) != 0 || n_fat > 2 || n_root > 32768 || p.au_size % FAT_SECTOR_SIZE != 0 ||
        au > 128 || (au & (au - 1)) != 0) {
        return FR_INVALID_PARAMETER;
    }
    n_root = (n_root + 15) / 16 * 16;

    fs->fs_type = 0;
    fs->win_dirty = 0;
    fs->winsect = 0xFFFFFFFFu;
    void *drive = fs->drive;
    uint8_t status = STA_NOINIT;
    if (disk_ioctl(drive, FAT_DISK_INIT, &status) != RES_OK || (status & STA_NOINIT)) {
        return FR_NOT_READY;
    }
    if (status & STA_PROTECT) {
        return FR_WRITE_PROTECTED;
    }
    uint32_t ss = FAT_SECTOR_SIZE;
    if (disk_ioctl(drive, FAT_DISK_SECTOR_SIZE, &ss) == RES_OK && ss != FAT_SECTOR_SIZE) {
        return FR_DISK_ERR;
    }
    uint32_t sz_disk = 0;
    if (disk_ioctl(drive, FAT_DISK_SECTOR_COUNT, &sz_disk) != RES_OK) {
        return FR_DISK_ERR;
    }
    uint8_t *buf = (uint8_t *)work;
    uint32_t per = (uint32_t)(len / FAT_SECTOR_SIZE);
    if (per > 64) {
        per = 64;
    }

    // Where the volume goes: the whole disk, or an existing partition.
    uint32_t b_vol = 0, sz_vol = sz_disk;
    if (fs->part != 0) {
        if (fs->part > 4) {
            return FR_INVALID_PARAMETER;
        }
        if (disk_read(drive, buf, 0, 1) != RES_OK) {
            return FR_DISK_ERR;
        }
        const uint8_t *pte = buf + MBR_TABLE + (fs->part - 1u) * MBR_ENTRY_SIZE;
        if (fat_ld16(buf + BS_SIGNATURE) != 0xAA55 || pte[PTE_TYPE] == 0) {
            return FR_MKFS_ABORTED;
        }
        b_vol = fat_ld32(pte + PTE_START_LBA);
        sz_vol = fat_ld32(pte + PTE_SIZE_LBA);
        if (b_vol == 0 || b_vol >= sz_disk) {
            return FR_MKFS_ABORTED;
        }
        if (sz_vol > sz_disk - b_vol) {
            sz_vol = sz_disk - b_vol;
        }
    }
    if (sz_vol < 64) {
        return FR_MKFS_ABORTED;
    }

    layout_t l;
    bool ok = false;
    bool prefer32 = (fmt & FAT_FMT_FAT32) && (!(fmt & FAT_FMT_FAT) || sz_vol >= 0x200000u);
    if (prefer32) {
        ok = plan_fat32(au, sz_vol, n_fat, align, &l);
    }
    if (!ok && (fmt & FAT_FMT_FAT)) {
        ok = plan_fat(au, sz_vol, n_fat, n_root, align, &l);
    }
    if (!ok && !prefer32 && (fmt & FAT_FMT_FAT32)) {
        ok = plan_fat32(au, sz_vol, n_fat, align, &l);
    }
    if (!ok) {
        return FR_MKFS_ABORTED;
    }
    uint32_t volid = p.volid ? p.volid : get_fattime() ^ (sz_vol * 2654435761u);
    uint32_t fatbase = b_vol + l.n_rsv;
    uint32_t rootbase = fatbase + n_fat * l.fsize;
    uint32_t database = rootbase + l.root_sects;
    bool f32 = l.type == FAT_TYPE_FAT32;

    // The boot record.
    memset(buf, 0, FAT_SECTOR_SIZE);
    buf[0] = 0xEB;
    buf[1] = f32 ? 0x58 : 0x3C;
    buf[2] = 0x90;
    memcpy(buf + 3, "VELORIN ", 8);
    fat_st16(buf + BPB_BYTES_PER_SEC, FAT_SECTOR_SIZE);
    buf[BPB_SEC_PER_CLUS] = (uint8_t)l.csize;
    fat_st16(buf + BPB_RSVD_SEC, (uint16_t)l.n_rsv);
    buf[BPB_NUM_FATS] = (uint8_t)n_fat;
    fat_st16(buf + BPB_ROOT_ENT, (uint16_t)(f32 ? 0 : n_root));
    if (!f32 && sz_vol < 0x10000u) {
        fat_st16(buf + BPB_TOT_SEC16, (uint16_t)sz_vol);
    } else {
        fat_st32(buf + BPB_TOT_SEC32, sz_vol);
    }
    buf[BPB_MEDIA] = 0xF8;
    fat_st16(buf + BPB_SEC_PER_TRK, 63);
    fat_st16(buf + BPB_NUM_HEADS, 255);
    fat_st32(buf + BPB_HIDD_SEC, b_vol);
    uint8_t *ext;
    if (f32) {
        fat_st32(buf + BPB_FAT_SZ32, l.fsize);
        fat_st32(buf + BPB_ROOT_CLUS32, 2);
        fat_st16(buf + BPB_FS_INFO32, 1);
        fat_st16(buf + BPB_BK_BOOT32, 6);
        ext = buf + BS_DRV_NUM32;
    } else {
        fat_st16(buf + BPB_FAT_SZ16, (uint16_t)l.fsize);
        ext = buf + BS_DRV_NUM;
    }
    ext[0] = 0x80;          // drive number
    ext[2] = 0x29;          // extended boot signature
    fat_st32(ext + 3, volid);
    memcpy(ext + 7, "NO NAME    ", 11);
    memcpy(ext + 18, f32 ? "FAT32   " : l.type == FAT_TYPE_FAT16 ? "FAT16   " : "FAT12   ", 8);
    // Boot code that only halts: this volume does not start a PC.
    uint8_t *code = ext + 26;
    code[0] = 0xF4;
    code[1] = 0xEB;
    code[2] = 0xFD;
    fat_st16(buf + BS_SIGNATURE, 0xAA55);

    uint8_t boot[FAT_SECTOR_SIZE];
    memcpy(boot, buf, sizeof boot);
    // The reserved area is cleared first, the old boot record with it, so
    // that an interrupted format leaves no volume that seems whole; the new
    // boot record is written last.
    fat_result_t res = zero_sectors(drive, buf, per, b_vol, l.n_rsv);
    if (res != FR_OK) {
        return res;
    }
    if (f32) {
        // FSInfo, and copies of the boot record and FSInfo at 6 and 7.
        memset(buf, 0, FAT_SECTOR_SIZE);
        fat_st32(buf + FSI_LEAD_SIG, 0x41615252u);
        fat_st32(buf + FSI_STRUC_SIG, 0x61417272u);
        fat_st32(buf + FSI_FREE_COUNT, l.n_clst - 1);
        fat_st32(buf + FSI_NXT_FREE, 2);
        fat_st32(buf + FSI_TRAIL_SIG, 0xAA550000u);
        if ((res = write_sectors(drive, buf, b_vol + 1, 1)) != FR_OK ||
            (res = write_sectors(drive, buf, b_vol + 7, 1)) != FR_OK ||
            (res = write_sectors(drive, boot, b_vol + 6, 1)) != FR_OK) {
            return res;
        }
    }

    // The FATs: entries 0 and 1 (and the FAT32 root's cluster), then zeros.
    for (uint32_t i = 0; i < n_fat; i++) {
        uint32_t fsect = fatbase + i * l.fsize;
        res = zero_sectors(drive, buf, per, fsect + 1, l.fsize - 1);
        if (res != FR_OK) {
            return res;
        }
        memset(buf, 0, FAT_SECTOR_SIZE);
        if (f32) {
            fat_st32(buf + 0, 0x0FFFFFF8u);
            fat_st32(buf + 4, 0x0FFFFFFFu);
            fat_st32(buf + 8, 0x0FFFFFFFu);
        } else if (l.type == FAT_TYPE_FAT16) {
            fat_st32(buf + 0, 0xFFFFFFF8u);
        } else {
            buf[0] = 0xF8;
            buf[1] = 0xFF;
            buf[2] = 0xFF;
        }
        if ((res = write_sectors(drive, buf, fsect, 1)) != FR_OK) {
            return res;
        }
    }
    // The root directory: its fixed area, or cluster 2.
    res = zero_sectors(drive, buf, per, f32 ? database : rootbase, f32 ? l.csize : l.root_sects);
    if (res != FR_OK) {
        return res;
    }
    if ((res = write_sectors(drive, boot, b_vol, 1)) != FR_OK) {
        return res;
    }
    return disk_ioctl(drive, FAT_DISK_SYNC, nullptr) == RES_OK ? FR_OK : FR_DISK_ERR;
}
