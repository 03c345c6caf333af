// FAT12/16/32 volumes with long file names, for small machines.
//
// A volume (fat_fs_t) is a disk reached through four callbacks the user of
// the library supplies (disk_read, disk_write, disk_ioctl and get_fattime,
// declared below), each handed the volume's `drive` pointer. Sectors are 512
// bytes. Each volume keeps one sector window in its record for the FAT and
// directories; each open file has its own sector buffer. Nothing is
// allocated: records belong to the caller.
//
// Paths are UTF-8, with '/' (or '\') between names. A path starting with a
// separator begins at the root; any other path begins at the volume's current
// directory (f_chdir). "." and ".." work as usual. Names are matched without
// regard to case, as the format requires; a long name is stored with its case.
//
// Every operation returns a fat_result_t. A volume whose disk reports write
// protection (STA_PROTECT) refuses every change with FR_WRITE_PROTECTED. A
// damaged volume never makes an operation run away: chains and directories
// that leave the volume or loop give FR_INT_ERR, and a disk that fails gives
// FR_DISK_ERR. A full volume makes f_write return FR_OK with fewer bytes
// written than asked, and makes the creation of entries give FR_DENIED.
#pragma once

#include <cstddef>
#include <cstdint>

#define FAT_SECTOR_SIZE 512u
#define FAT_LFN_MAX 255u   // UTF-16 units in a long name
#define FAT_NAME_BUF 768u  // bytes for a name in UTF-8 with its terminator
#define FAT_LABEL_BUF 34u  // bytes for a volume label in UTF-8 with its terminator

enum fat_result_t {
    FR_OK = 0,
    FR_DISK_ERR = 1,            // the disk failed
    FR_INT_ERR = 2,             // the volume's structures are inconsistent
    FR_NOT_READY = 3,           // the disk did not initialise
    FR_NO_FILE = 4,             // no such file
    FR_NO_PATH = 5,             // no such directory on the way
    FR_INVALID_NAME = 6,        // the name is not valid
    FR_DENIED = 7,              // not allowed (read-only, not empty, full)
    FR_EXIST = 8,               // the name is already taken
    FR_INVALID_OBJECT = 9,      // the file or directory record is not open
    FR_WRITE_PROTECTED = 10,    // the disk is write-protected
    FR_INVALID_DRIVE = 11,      // no such volume
    FR_NOT_ENABLED = 12,        // the volume is not mounted
    FR_NO_FILESYSTEM = 13,      // no FAT volume found
    FR_MKFS_ABORTED = 14,       // f_mkfs cannot make that format at this size
    FR_TIMEOUT = 15,
    FR_LOCKED = 16,
    FR_NOT_ENOUGH_CORE = 17,    // a link map is too small (its size is returned)
    FR_TOO_MANY_OPEN_FILES = 18,
    FR_INVALID_PARAMETER = 19,  // an argument is out of range
};

// ---- The disk, supplied by the user of the library -------------------------

enum fat_disk_result_t {
    RES_OK = 0,
    RES_ERROR = 1,
    RES_WRPRT = 2,
    RES_NOTRDY = 3,
    RES_PARERR = 4,
};

// Disk status bits (FAT_DISK_INIT and FAT_DISK_STATUS answer them).
#define STA_NOINIT 0x01u
#define STA_NODISK 0x02u
#define STA_PROTECT 0x04u

// disk_ioctl commands, with what `buf` points to.
#define FAT_DISK_SYNC 0          // nothing: finish pending writes
#define FAT_DISK_SECTOR_COUNT 1  // uint32_t: sectors on the disk
#define FAT_DISK_SECTOR_SIZE 2   // uint32_t: bytes per sector (only 512 is accepted)
#define FAT_DISK_BLOCK_SIZE 3    // uint32_t: erase block in sectors
#define FAT_DISK_TRIM 4          // uint32_t[2]: first and last sector no longer used
#define FAT_DISK_INIT 5          // uint8_t: initialise; the status bits
#define FAT_DISK_STATUS 6        // uint8_t: the status bits

fat_disk_result_t disk_read(void *drive, uint8_t *buf, uint32_t sector, unsigned count);
fat_disk_result_t disk_write(void *drive, const uint8_t *buf, uint32_t sector, unsigned count);
fat_disk_result_t disk_ioctl(void *drive, uint8_t cmd, void *buf);
// The time stamped on created and changed entries:
// (year - 1980) << 25 | month << 21 | day << 16 | hour << 11 | minute << 5 | second / 2.
uint32_t get_fattime();

// ---- Records -----------------------------------------------------------------

enum : uint8_t {
    FAT_TYPE_FAT12 = 1,
    FAT_TYPE_FAT16 = 2,
    FAT_TYPE_FAT32 = 3,
};

// Attribute bits of an entry.
#define FAT_ATTR_RDO 0x01u
#define FAT_ATTR_HID 0x02u
#define FAT_ATTR_SYS 0x04u
#define FAT_ATTR_VOL 0x08u
#define FAT_ATTR_DIR 0x10u
#define FAT_ATTR_ARC 0x20u

// A volume. Before f_mount or f_mkfs, set `drive` and `part` (0: the volume
// is the whole disk, or the first partition when sector 0 is a partition
// table; 1 to 4: that entry of the partition table in sector 0).
struct fat_fs_t {
    void *drive;
    uint8_t part;
    uint8_t fs_type;    // FAT_TYPE_*, 0 while not mounted
    uint8_t n_fats;     // 1 or 2
    uint8_t win_dirty;  // the window differs from its sector
    uint8_t fsi_flags;  // FSInfo: 1 = present, 2 = to be written
    uint16_t id;        // changes with every mount; open records carry it
    uint16_t n_rootdir; // root entries (FAT12/16)
    uint16_t csize;     // sectors per cluster
    uint32_t n_fatent;  // clusters + 2
    uint32_t fsize;     // sectors per FAT
    uint32_t volbase;   // first sector of the volume
    uint32_t volsize;   // sectors in the volume
    uint32_t fatbase;   // first sector of the first FAT
    uint32_t dirbase;   // root: first sector (FAT12/16) or first cluster (FAT32)
    uint32_t database;  // first sector of cluster 2
    uint32_t last_clust;  // where the last allocation ended
    uint32_t free_clust;  // free clusters, 0xFFFFFFFF while unknown
    uint32_t cdir;        // current directory's first cluster, 0 = the root
    uint32_t winsect;     // sector in the window, 0xFFFFFFFF for none
    uint8_t win[FAT_SECTOR_SIZE];
    uint16_t lfn[FAT_LFN_MAX + 1];  // working space for a long name
};

// Open modes (f_open).
#define FAT_READ 0x01u
#define FAT_WRITE 0x02u
#define FAT_OPEN_EXISTING 0x00u
#define FAT_CREATE_NEW 0x04u     // create; FR_EXIST when it exists
#define FAT_CREATE_ALWAYS 0x08u  // create, or truncate an existing file
#define FAT_OPEN_ALWAYS 0x10u    // open, or create when missing
#define FAT_OPEN_APPEND 0x30u    // open always, then move to the end

// f_lseek's offset that builds the link map instead of seeking.
#define FAT_LSEEK_LINKMAP 0xFFFFFFFFu

// An open file.
struct fat_file_t {
    fat_fs_t *fs;       // null while closed
    uint16_t id;
    uint8_t flag;       // mode bits and internal state
    uint8_t err;        // a fatal error met earlier (its result code)
    uint32_t sclust;    // first cluster, 0 while empty
    uint32_t objsize;   // size in bytes
    uint32_t fptr;      // position
    uint32_t clust;     // cluster at the position (when fptr > 0)
    uint32_t sect;      // sector in buf, 0 for none
    uint32_t dir_sect;  // the sector and offset of its directory entry
    uint16_t dir_off;
    // Link map for fast seeking: null, or a table the caller owns whose
    // first word is its length in words. f_lseek(FAT_LSEEK_LINKMAP) fills it
    // with (run length, first cluster) pairs ended by a zero, or answers
    // FR_NOT_ENOUGH_CORE with the length it needs in the first word. While a
    // map is set the file cannot grow.
    uint32_t *cltbl;
    uint8_t buf[FAT_SECTOR_SIZE];
};

// An open directory.
struct fat_dir_t {
    fat_fs_t *fs;
    uint16_t id;
    uint32_t sclust;  // first cluster, 0 = the root
    uint32_t clust;   // cluster at the position (0 in a FAT12/16 root)
    uint32_t sect;    // sector at the position, 0 at the end
    uint32_t index;   // entry index at the position
    uint32_t blk_ofs; // index of the first entry of the item found last
    uint8_t sfn[12];  // short name of the item found last, and its flags
};

// What f_stat and f_readdir tell about an entry.
struct fat_info_t {
    uint32_t fsize;
    uint16_t fdate;   // modification date and time in FAT form
    uint16_t ftime;
    uint8_t fattrib;  // FAT_ATTR_*
    char altname[40]; // the short name (UTF-8)
    char fname[FAT_NAME_BUF];  // the name (empty at the end of a directory)
};

// f_mkfs's choices; zero fields take the defaults.
#define FAT_FMT_FAT 0x01u    // FAT12 or FAT16, as the size decides
#define FAT_FMT_FAT32 0x02u
#define FAT_FMT_ANY 0x03u

struct fat_mkfs_params_t {
    uint8_t fmt;       // FAT_FMT_* (default any)
    uint8_t n_fat;     // 1 or 2 (default 1)
    uint32_t align;    // alignment unit in sectors, from the volume's start (default 1)
    uint32_t n_root;   // FAT12/16 root entries (default 512)
    uint32_t au_size;  // cluster size in bytes (default: by size)
    uint32_t volid;    // serial number (default: from get_fattime)
};

// ---- Volumes -----------------------------------------------------------------

// Reads the volume's boot record and makes it ready. FR_NO_FILESYSTEM when
// there is none, FR_NOT_READY when the disk does not initialise.
fat_result_t f_mount(fat_fs_t *fs);
// Writes back what the volume holds in memory and makes it unmounted.
fat_result_t f_unmount(fat_fs_t *fs);
// Writes a new empty volume on the disk (or into partition `part`). The
// work buffer (at least 512 bytes) receives sector images. The volume is
// left unmounted. FR_MKFS_ABORTED when no allowed format fits the size.
fat_result_t f_mkfs(fat_fs_t *fs, const fat_mkfs_params_t *opt, void *work, size_t len);
// Writes back the window and the free-space record and syncs the disk.
fat_result_t f_syncfs(fat_fs_t *fs);
// Free clusters; the total is fs->n_fatent - 2, the cluster size fs->csize.
fat_result_t f_getfree(fat_fs_t *fs, uint32_t *nclst);
// The volume label (UTF-8, empty when none) and serial number; either may be null.
fat_result_t f_getlabel(fat_fs_t *fs, char *label, uint32_t *vsn);
// Sets the label (up to 11 characters, stored in upper case); an empty
// label removes it.
fat_result_t f_setlabel(fat_fs_t *fs, const char *label);
fat_result_t f_chdir(fat_fs_t *fs, const char *path);
// The current directory as an absolute path ("/" at the root).
fat_result_t f_getcwd(fat_fs_t *fs, char *buf, size_t len);

// ---- Files -------------------------------------------------------------------

fat_result_t f_open(fat_fs_t *fs, fat_file_t *fp, const char *path, uint8_t mode);
fat_result_t f_close(fat_file_t *fp);
fat_result_t f_read(fat_file_t *fp, void *buf, uint32_t btr, uint32_t *br);
// As f_read, but the read also ends after the first line end ("\n") copied.
fat_result_t f_read_line(fat_file_t *fp, void *buf, uint32_t btr, uint32_t *br);
fat_result_t f_write(fat_file_t *fp, const void *buf, uint32_t btw, uint32_t *bw);
// Moves to ofs; past the end, a file open for writing grows to ofs (a file
// open only for reading stops at its end). See fat_file_t for the link map.
fat_result_t f_lseek(fat_file_t *fp, uint32_t ofs);
fat_result_t f_truncate(fat_file_t *fp);
fat_result_t f_sync(fat_file_t *fp);
inline uint32_t f_tell(const fat_file_t *fp) { return fp->fptr; }
inline uint32_t f_size(const fat_file_t *fp) { return fp->objsize; }

// ---- Directories and entries -------------------------------------------------

fat_result_t f_opendir(fat_fs_t *fs, fat_dir_t *dp, const char *path);
// The next entry ("." and ".." are skipped); fname is empty at the end.
// A null fno rewinds.
fat_result_t f_readdir(fat_dir_t *dp, fat_info_t *fno);
fat_result_t f_closedir(fat_dir_t *dp);
fat_result_t f_stat(fat_fs_t *fs, const char *path, fat_info_t *fno);
fat_result_t f_mkdir(fat_fs_t *fs, const char *path);
// Removes a file or an empty directory (FR_DENIED when it is not empty, is
// the current directory or is read-only).
fat_result_t f_unlink(fat_fs_t *fs, const char *path);
// Renames or moves an entry. FR_EXIST when the new name belongs to another
// entry. When both names lead to the same entry (a rename to itself, or a
// change of case only) the entry keeps its place: FR_OK, and the name takes
// the new case. A directory cannot move into itself (FR_INVALID_NAME).
fat_result_t f_rename(fat_fs_t *fs, const char *path_old, const char *path_new);
// Sets the modification date and time of an entry. Fields outside the FAT
// ranges (see fat_time_pack) give FR_INVALID_PARAMETER.
fat_result_t f_utime(fat_fs_t *fs, const char *path, uint16_t fdate, uint16_t ftime);

// ---- Time stamps -------------------------------------------------------------

// Packs a calendar time. Anything outside 1980-01-01 00:00:00 to 2107-12-31
// 23:59:59 or an impossible field gives FR_INVALID_PARAMETER (the year field
// holds only 0 to 127). Seconds are stored halved.
fat_result_t fat_time_pack(int year, int month, int day, int hour, int minute, int second, uint16_t *fdate,
                           uint16_t *ftime);
// Seconds since 1970-01-01 (no time zone) to FAT form, and back.
fat_result_t fat_time_from_unix(int64_t seconds, uint16_t *fdate, uint16_t *ftime);
int64_t fat_time_to_unix(uint16_t fdate, uint16_t ftime);
