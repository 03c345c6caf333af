// The storage module: mounts, the write arbitration between Python and the
// USB host, and erasing the drive.
#pragma once

#include "py/obj.h"

extern const vx_obj_module_t storage_module;

void common_hal_storage_mount(vx_obj_t vfs_obj, vx_obj_t mount_path, bool readonly);
void common_hal_storage_umount_path(vx_obj_t mount_path);
void common_hal_storage_umount_object(vx_obj_t vfs_obj);
void common_hal_storage_remount(vx_obj_t mount_path, bool readonly, bool disable_concurrent_write_protection);
vx_obj_t common_hal_storage_getmount(vx_obj_t mount_path);
[[noreturn]] void common_hal_storage_erase_filesystem(bool extended);
