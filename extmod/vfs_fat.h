// The FAT binding: a FAT volume behind the virtual filesystem interface
// (the VfsFat class), its files as stream objects, and the disk callbacks
// through which the FAT library reaches the mount's block device.
#pragma once

#include "extmod/vfs.h"
#include "lib/fat/fat.h"
#include "py/obj.h"

// A FAT mount: the block device and the volume state, whose drive handle
// points back at this record.
struct fs_user_mount_t {
    vx_obj_base_t base;
    vx_vfs_blockdev_t blockdev;
    fat_fs_t fatfs;
    int8_t lock_count;
};

extern const vx_obj_type_t vx_fat_vfs_type;
extern const vx_obj_type_t vx_type_vfs_fat_fileio;
extern const vx_obj_type_t vx_type_vfs_fat_textio;

// The errno of a FAT library result.
int vx_fresult_to_errno(fat_result_t res);
// Raises OSError with the errno of res (or the exception a Python block
// device raised during the operation).
VX_NORETURN void vx_raise_OSError_fresult(fat_result_t res);

// VfsFat.open(path, mode) for the virtual filesystem.
vx_obj_t fat_vfs_open(vx_obj_t self_in, vx_obj_t path_in, vx_obj_t mode_in);

// OSError EROFS when Python may not write to the volume.
void verify_fs_writable(fs_user_mount_t *vfs);

// A volume serial number for a new filesystem.
uint32_t make_volid();

// Formats the mount's device as VfsFat.mkfs does (FAT12/16, FAT32 when too
// large); the volume is left unmounted.
fat_result_t fat_vfs_format(fs_user_mount_t *vfs);
