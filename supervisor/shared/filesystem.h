// The VELORDISK filesystem as a whole: bring-up (formatting a blank flash),
// the root mount records every pass starts from, timed flushes, and the
// write arbitration between Python and the USB host.
#pragma once

#include <cstddef>
#include <cstdint>

#include "extmod/vfs_fat.h"

// Mounts VELORDISK, formatting and populating it when it holds no volume and
// create_allowed (or always with force_create). False when it cannot.
bool filesystem_init(bool create_allowed, bool force_create);
bool filesystem_present();
fs_user_mount_t *filesystem_velordisk();
// Whether any filesystem is mounted.
bool filesystem_is_any_mounted();

// Flushes and frees the flash cache (explicit flush points).
void filesystem_flush();
// The 1 ms tick (interrupt context) and the background half of timed flushes.
void filesystem_tick();
void filesystem_background();

void filesystem_set_writable_by_usb(fs_user_mount_t *vfs, bool usb_writable);
void filesystem_set_concurrent_write_protection(fs_user_mount_t *vfs, bool concurrent_write_protection);
void filesystem_set_ignore_write_protection(fs_user_mount_t *vfs, bool ignore_write_protection);
void filesystem_set_internal_writable_by_usb(bool usb_writable);
void filesystem_set_internal_concurrent_write_protection(bool concurrent_write_protection);
bool filesystem_is_writable_by_python(fs_user_mount_t *vfs);
bool filesystem_is_writable_by_usb(fs_user_mount_t *vfs);

// The FAT mount a path lies on (null for the virtual root), with the path
// under the mount.
fs_user_mount_t *filesystem_for_path(const char *path_in, const char **path_under_mount);

// Claims the drive for the USB host: false when it was already claimed.
bool blockdev_lock(fs_user_mount_t *vfs);
void blockdev_unlock(fs_user_mount_t *vfs);

// Whether name is an existing regular file (the run loop's file search).
bool supervisor_file_exists(const char *name);

// The SD-card slot's set-up at bring-up (nothing on this board).
void sdcardio_init();
