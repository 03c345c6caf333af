// Mounting and unmounting from Python, remounting (who may write), and
// recreating the VELORDISK filesystem.
#include "shared-bindings/storage/__init__.h"

#include <cstring>

#include "extmod/vfs.h"
#include "extmod/vfs_fat.h"
#include "py/moderrno.h"
#include "py/runtime.h"
#include "py/vxhal.h"
#include "py/vxstate.h"
#include "shared-bindings/os/__init__.h"
#include "supervisor/port.h"
#include "supervisor/shared/filesystem.h"

// Whether an absolute path names a directory (any failure: no).
static bool is_directory(vx_obj_t path) {
    volatile bool dir = false;  // set under the handler, read after it
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        vx_obj_t st = common_hal_os_stat(path);
        vx_obj_t *items;
        vx_obj_get_array_fixed_n(st, 10, &items);
        dir = (vx_obj_get_int(items[0]) & VX_S_IFDIR) != 0;
        nlr_pop();
    }
    return dir;
}

static bool is_root_path(const char *p) {
    return p[0] == '/' && p[1] == 0;
}

// The checks come first, then the object's own mount method, and the table entry is linked last. A
// raise at an earlier step therefore leaves vfs_mount_table as it was.
void common_hal_storage_mount(vx_obj_t vfs_obj, vx_obj_t mount_path, bool readonly) {
    vx_obj_t abs = common_hal_os_path_abspath(mount_path);
    size_t len;
    const char *mnt_str = vx_obj_str_get_data(abs, &len);
    vx_vfs_mount_t *entry = m_new_obj(vx_vfs_mount_t);
    mnt_str = vx_obj_str_get_data(abs, &len);
    entry->str = mnt_str;
    entry->len = len;
    entry->obj = vfs_obj;
    entry->next = nullptr;

    bool root = is_root_path(mnt_str);
    if (!root && !is_directory(abs)) {
        vx_raise_RuntimeError(VX_ERROR_TEXT("Mount point directory missing"));
    }
    // Nothing over "/" again, nor inside another mount than the root.
    if (root) {
        if (vx_vfs_root_mount() != nullptr) {
            vx_raise_OSError(VX_EPERM);
        }
    } else {
        const char *rest;
        vx_vfs_mount_t *existing = vx_vfs_lookup_path(mnt_str, &rest);
        // The two sentinels are ruled out before len is read. An existing mount of length 1 is the
        // root, so "/sd" may go below it, while "/sd/x" finds a mounted "/sd" of length 3 and
        // fails with EPERM.
        if (existing != VX_VFS_NONE && existing != VX_VFS_ROOT && existing->len != 1) {
            vx_raise_OSError(VX_EPERM);
        }
    }

    // vx_load_method fills the first two slots with the method and its self. The two arguments
    // follow them, which is why the call counts 2 and no keywords.
    vx_obj_t meth[4];
    vx_load_method(vfs_obj, VX_QSTR_mount, meth);
    meth[2] = vx_obj_new_bool(readonly);
    meth[3] = vx_const_false;
    vx_call_method_n_kw(2, 0, meth);

    if (vx_obj_is_type(vfs_obj, &vx_fat_vfs_type)) {
        fs_user_mount_t *fat = VX_OBJ_TO_PTR<fs_user_mount_t>(vfs_obj);
        // The flag is passed on unchanged: a mount that is read-only for Python is the one the USB
        // host may write.
        filesystem_set_writable_by_usb(fat, readonly);
        filesystem_set_concurrent_write_protection(fat, true);
    }
    entry->next = static_cast<vx_vfs_mount_t *>(VX_STATE_VM(vfs_mount_table));
    VX_STATE_VM(vfs_mount_table) = entry;
}

void common_hal_storage_umount_object(vx_obj_t vfs_obj) {
    vx_vfs_umount(vfs_obj);
}

// The entry mounted exactly at the absolute form of path, or null.
static vx_vfs_mount_t *entry_at(vx_obj_t path) {
    vx_obj_t abs = common_hal_os_path_abspath(path);
    size_t len;
    const char *p = vx_obj_str_get_data(abs, &len);
    for (vx_vfs_mount_t *vfs = static_cast<vx_vfs_mount_t *>(VX_STATE_VM(vfs_mount_table)); vfs != nullptr;
         vfs = vfs->next) {
        // Length and bytes must both match, so a mount at "/sd" is not found for "/sd/x" or "/s".
        if (vfs->len == len && memcmp(vfs->str, p, len) == 0) {
            return vfs;
        }
    }
    return nullptr;
}

void common_hal_storage_umount_path(vx_obj_t mount_path) {
    vx_vfs_mount_t *vfs = entry_at(mount_path);
    if (vfs == nullptr) {
        vx_raise_OSError(VX_EINVAL);
    }
    common_hal_storage_umount_object(vfs->obj);
}

vx_obj_t common_hal_storage_getmount(vx_obj_t mount_path) {
    vx_vfs_mount_t *vfs = entry_at(mount_path);
    if (vfs == nullptr) {
        vx_raise_OSError(VX_EINVAL);
    }
    return vfs->obj;
}

void common_hal_storage_remount(vx_obj_t mount_path, bool readonly, bool disable_concurrent_write_protection) {
    vx_obj_t abs = common_hal_os_path_abspath(mount_path);
    const char *path = vx_obj_str_get_str(abs);
    fs_user_mount_t *vfs = nullptr;
    if (is_root_path(path)) {
        vx_vfs_mount_t *root = vx_vfs_root_mount();
        if (root != nullptr && vx_obj_is_type(root->obj, &vx_fat_vfs_type)) {
            vfs = VX_OBJ_TO_PTR<fs_user_mount_t>(root->obj);
        }
    } else {
        const char *rest = path;
        vfs = filesystem_for_path(path, &rest);
        if (vfs != nullptr && !(rest[0] == 0 || is_root_path(rest))) {
            vfs = nullptr;  // a path inside a mount, not a mount point
        }
    }
    if (vfs == nullptr) {
        vx_raise_OSError(VX_EINVAL);
    }
    // Once the USB host has taken the drive (it found it writable and holds
    // its lock), a remount that lets Python write as well would make two
    // writers of one FAT, each with its own idea of it. boot.py runs before
    // the USB device starts, so there the lock is never held.
    bool python_writes = !(readonly && !disable_concurrent_write_protection);
    if ((vfs->blockdev.flags & BDEV_USB_LOCKED) && python_writes) {
        vx_raise_RuntimeError_varg(
            VX_ERROR_TEXT("Cannot remount %s while the USB host can write to it; remount it in boot.py"), path);
    }
    filesystem_set_writable_by_usb(vfs, readonly);
    filesystem_set_concurrent_write_protection(vfs, !disable_concurrent_write_protection);
    // The host takes the lock afresh at its next status query. While it
    // keeps write access it keeps the lock (a remount in between must not
    // open a window for the refused one).
    if (!filesystem_is_writable_by_usb(vfs)) {
        blockdev_unlock(vfs);
    }
}

void common_hal_storage_erase_filesystem(bool extended) {
    (void)extended;
    vx_hal_delay_ms(1000);
    filesystem_init(false, true);
    // The flush precedes the reset because a restart would lose blocks of the new filesystem that
    // are still in a cache.
    filesystem_flush();
    reset_cpu();
}
