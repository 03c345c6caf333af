// What the parts of the FAT library share: on-disk layout, the sector
// window, the FAT, names and directory cursors.
#pragma once

#include "lib/fat/fat.h"

// ---- Little-endian fields ----------------------------------------------------

inline uint16_t fat_ld16(const uint8_t *p) { return (uint16_t)(p[0] | p[1] << 8); }
inline uint32_t fat_ld32(const uint8_t *p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}
inline void fat_st16(uint8_t *p, uint16_t v) {
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}
inline void fat_st32(uint8_t *p, uint32_t v) {
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
    p[2] = (uint8_t)(v >> 16);
    p[3] = (uint8_t)(v >> 24);
}

// ---- Boot record, FSInfo and partition table ---------------------------------

#define BPB_BYTES_PER_SEC 11
#define BPB_SEC_PER_CLUS 13
#define BPB_RSVD_SEC 14
#define BPB_NUM_FATS 16
#define BPB_ROOT_ENT 17
#define BPB_TOT_SEC16 19
#define BPB_MEDIA 21
#define BPB_FAT_SZ16 22
#define BPB_SEC_PER_TRK 24
#define BPB_NUM_HEADS 26
#define BPB_HIDD_SEC 28
#define BPB_TOT_SEC32 32
#define BS_DRV_NUM 36       // FAT12/16 extended fields
#define BS_BOOT_SIG 38
#define BS_VOL_ID 39
#define BS_VOL_LAB 43
#define BS_FS_TYPE 54
#define BPB_FAT_SZ32 36     // FAT32 fields
#define BPB_EXT_FLAGS32 40
#define BPB_FS_VER32 42
#define BPB_ROOT_CLUS32 44
#define BPB_FS_INFO32 48
#define BPB_BK_BOOT32 50
#define BS_DRV_NUM32 64
#define BS_BOOT_SIG32 66
#define BS_VOL_ID32 67
#define BS_VOL_LAB32 71
#define BS_FS_TYPE32 82
#define BS_SIGNATURE 510

#define FSI_LEAD_SIG 0
#define FSI_STRUC_SIG 484
#define FSI_FREE_COUNT 488
#define FSI_NXT_FREE 492
#define FSI_TRAIL_SIG 508

#define MBR_TABLE 446
#define MBR_ENTRY_SIZE 16
#define PTE_TYPE 4
#define PTE_START_LBA 8
#define PTE_SIZE_LBA 12

// ---- Directory entries -------------------------------------------------------

#define DIR_ENTRY_SIZE 32u
#define DIR_NAME 0
#define DIR_ATTR 11
#define DIR_NTRES 12
#define DIR_CRT_TIME_TENTH 13
#define DIR_CRT_TIME 14
#define DIR_CRT_DATE 16
#define DIR_ACC_DATE 18
#define DIR_FST_CLUS_HI 20
#define DIR_WRT_TIME 22
#define DIR_WRT_DATE 24
#define DIR_FST_CLUS_LO 26
#define DIR_FILE_SIZE 28
#define LDIR_ORD 0
#define LDIR_ATTR 11
#define LDIR_TYPE 12
#define LDIR_CHKSUM 13
#define LDIR_FST_CLUS_LO 26

#define ATTR_LFN 0x0Fu      // the attribute of a long-name entry
#define ATTR_MASK 0x3Fu
#define LLE_LAST 0x40u      // the first stored (last logical) long-name entry
#define DDEM 0xE5u          // a deleted entry
#define NTRES_LOWER_BASE 0x08u  // the short name's base is shown in lower case
#define NTRES_LOWER_EXT 0x10u   // its extension too

// A directory holds at most this many entries (2 MiB of entries).
#define DIR_MAX_ENTRIES 65536u

// Flags of a parsed name, kept in sfn[11].
#define NS_LOSS 0x01u   // the short name is not the name (a numeric tail is needed)
#define NS_LFN 0x02u    // long-name entries are needed
#define NS_LAST 0x04u   // the last name of the path
#define NS_BODY 0x08u   // lower-case base (NTRES)
#define NS_EXT 0x10u    // lower-case extension (NTRES)
#define NS_DOT 0x20u    // "." or ".."
#define NS_NONAME 0x80u // the path ended: the object is the directory itself

// Internal file flags, beside FAT_READ and FAT_WRITE.
#define FILE_MODIFIED 0x40u  // the entry must be updated
#define FILE_DIRTY 0x80u     // buf differs from its sector

// ---- The window and the volume -----------------------------------------------

// Writes the window back when dirty (to every FAT copy for a FAT sector).
fat_result_t fat_sync_window(fat_fs_t *fs);
// Makes the window hold sector `sect`.
fat_result_t fat_move_window(fat_fs_t *fs, uint32_t sect);
// Checks that a record refers to a mounted volume with the same id.
fat_result_t fat_validate(fat_fs_t *fs, uint16_t id);
// FR_OK when the volume is mounted and may be changed.
fat_result_t fat_check_writable(fat_fs_t *fs);
// Sector of cluster clst, 0 for an invalid cluster.
uint32_t fat_clust2sect(const fat_fs_t *fs, uint32_t clst);
// Writes back window, FSInfo and syncs the disk.
fat_result_t fat_sync_fs(fat_fs_t *fs);

// ---- The allocation table ----------------------------------------------------

// Value of FAT entry clst: 0 free, 2..n_fatent-1 next, 0xFFFFFFFF end of
// chain, 1 for an invalid entry or cluster, 0xFFFFFFFE for a disk error.
#define FAT_CHAIN_END 0xFFFFFFFFu
#define FAT_CHAIN_DISK_ERR 0xFFFFFFFEu
#define FAT_CHAIN_BAD 1u
uint32_t fat_get(fat_fs_t *fs, uint32_t clst);
// Sets FAT entry clst (val: 0 free, a cluster, or FAT_CHAIN_END).
fat_result_t fat_put(fat_fs_t *fs, uint32_t clst, uint32_t val);
// Appends a cluster after clst (0: starts a new chain). Returns the new
// cluster, 0 when the volume is full, 1 for an inconsistent FAT,
// FAT_CHAIN_DISK_ERR for a disk error.
uint32_t fat_create_chain(fat_fs_t *fs, uint32_t clst);
// Frees the chain from clst on; pclst (0: none) becomes its end.
fat_result_t fat_remove_chain(fat_fs_t *fs, uint32_t clst, uint32_t pclst);
// True when clst is a cluster of the data area.
inline bool fat_valid_clust(const fat_fs_t *fs, uint32_t clst) { return clst >= 2 && clst < fs->n_fatent; }

// ---- Names -------------------------------------------------------------------

uint16_t fat_upcase(uint16_t c);
// Short-name byte (code page 437) to Unicode.
uint16_t fat_oem2uni(uint8_t c);
// The name a short entry shows (case flags applied) as UTF-16; its length.
unsigned fat_sfn_to_utf16(const uint8_t *entry, uint16_t *out);
// Decodes one character of UTF-8 at *p (advancing it); 0xFFFFFFFF when invalid.
uint32_t fat_utf8_next(const char **p);
// Appends UTF-16 text (with surrogate pairs) as UTF-8; false when it does not fit.
bool fat_utf16_to_utf8(const uint16_t *w, size_t n, char *out, size_t size);
uint8_t fat_sfn_sum(const uint8_t *sfn);
// Parses the next name of *path into fs->lfn and dp->sfn; advances *path.
fat_result_t fat_create_name(fat_dir_t *dp, const char **path);
// Puts a numeric tail "~N" into the short name.
void fat_gen_numname(uint8_t *dst, const uint8_t *src, const uint16_t *lfn, uint32_t seq);
// Fills fno from the entry at dp's position (long name in fs->lfn when lfn_ok).
void fat_get_fileinfo(fat_dir_t *dp, const uint8_t *entry, bool lfn_ok, fat_info_t *fno);

// ---- Directories -------------------------------------------------------------

uint32_t fat_ld_clust(const fat_fs_t *fs, const uint8_t *entry);
void fat_st_clust(const fat_fs_t *fs, uint8_t *entry, uint32_t clst);
// The entry at the cursor, in the window.
inline uint8_t *fat_dir_entry(fat_dir_t *dp) {
    return dp->fs->win + (dp->index % (FAT_SECTOR_SIZE / DIR_ENTRY_SIZE)) * DIR_ENTRY_SIZE;
}
// Moves the cursor to entry `index` of the directory at dp->sclust.
fat_result_t fat_dir_sdi(fat_dir_t *dp, uint32_t index);
// Moves to the next entry; at the end of a cluster chain FR_NO_FILE, or
// with stretch the directory grows by a cleared cluster (FR_DENIED when full).
fat_result_t fat_dir_next(fat_dir_t *dp, bool stretch);
// Finds n consecutive free entries (growing the directory when needed) and
// leaves the cursor on the first.
fat_result_t fat_dir_alloc(fat_dir_t *dp, unsigned n);
// Reads on from the cursor to the next file or directory entry (label
// entries too when vol). The long name, if any, is left in fs->lfn; *lfn_ok
// says whether it belongs to the entry. FR_NO_FILE at the end.
fat_result_t fat_dir_read(fat_dir_t *dp, bool vol, bool *lfn_ok);
// Finds the parsed name (fs->lfn, dp->sfn) in the directory from its start.
fat_result_t fat_dir_find(fat_dir_t *dp);
// Creates entries for the parsed name; the cursor ends on the short entry.
fat_result_t fat_dir_register(fat_dir_t *dp);
// Marks the entry found last and its long-name entries deleted.
fat_result_t fat_dir_remove(fat_dir_t *dp);
// Walks the path: on success the cursor is on the last name's entry, or
// sfn[11] has NS_NONAME when the path names a directory itself (dp->sclust).
fat_result_t fat_follow_path(fat_dir_t *dp, const char *path);
// The parent of directory dp->sclust, from its ".." entry (0 = the root).
fat_result_t fat_dir_parent(fat_dir_t *dp, uint32_t *parent);
// Reads the item found last again, for its stored long name in fs->lfn.
fat_result_t fat_dir_reload(fat_dir_t *dp, bool *lfn_ok);
// Fills cluster clst with zeros through the window.
fat_result_t fat_clear_cluster(fat_fs_t *fs, uint32_t clst);
// Makes a directory cursor on volume fs ready.
void fat_dir_init(fat_dir_t *dp, fat_fs_t *fs, uint32_t sclust);
