// Bringing VELORDISK up (formatting and populating a blank flash as a new
// board comes), the static root mount records, and the rules that decide
// whether Python or the USB host may write a FAT mount.
#include "supervisor/shared/filesystem.h"

#include <cstring>

#include "extmod/vfs.h"
#include "py/gc.h"
#include "py/runtime.h"
#include "py/vxstate.h"
#include "shared-bindings/microcontroller/Processor.h"
#include "shared-bindings/os/__init__.h"
#include "supervisor/flash.h"

namespace {

// The root mount: static, so it lives for the whole uptime and across
// virtual-machine passes. A length of 0 marks the filesystem as not present.
fs_user_mount_t _velordisk_usermount;
// The mount-table entry for "/", whose obj points at the record above. filesystem_init zeroes len
// before it tries to mount and sets it again only on success, so a failed bring-up reads as
// absent.
vx_vfs_mount_t _velordisk_vfs;

const char sd_placeholder[] = "SD cards mounted at /sd will hide this file from Python.\n";
const char sample_code[] = "print(\"Hello World!\")\n";

// Creates (or truncates) path with the given contents; errors are ignored.
void make_file(fat_fs_t *fs, const char *path, const char *text, size_t len) {
    // With a length of 0 this still creates the file, which is how the empty marker files are
    // made.
    fat_file_t fp;
    if (f_open(fs, &fp, path, FAT_WRITE | FAT_CREATE_ALWAYS) != FR_OK) {
        return;
    }
    uint32_t written;
    f_write(&fp, text, (uint32_t)len, &written);
    f_close(&fp);
}

// Formats the flash and writes the default files. False when formatting,
// labelling, or making "/.fseventsd" or "/lib" fails.
bool format_velordisk(fs_user_mount_t *vfs) {
    fat_fs_t *fs = &vfs->fatfs;
    uint8_t working_buf[FAT_SECTOR_SIZE];
    fat_mkfs_params_t params = {};
    params.fmt = FAT_FMT_ANY;
    params.align = 8;  // the flash's erase page: FATs and data start on a page
    params.volid = make_volid();
    if (f_mkfs(fs, &params, working_buf, sizeof working_buf) != FR_OK) {
        return false;
    }
    // Puts the bare volume on the flash before files are added, as blocks written so far may still
    // sit in the page cache.
    filesystem_flush();
    // Formatting does not leave the volume mounted for use, so this mount has to come before the
    // label and the files.
    if (f_mount(fs) != FR_OK || f_setlabel(fs, "VELORDISK") != FR_OK) {
        return false;
    }
    // Entries that keep host systems from indexing or keeping trash here.
    if (f_mkdir(fs, "/.fseventsd") != FR_OK) {
        return false;
    }
    make_file(fs, "/.fseventsd/no_log", "", 0);
    make_file(fs, "/.metadata_never_index", "", 0);
    make_file(fs, "/.Trashes", "", 0);
    make_file(fs, "/.Trash-1000", "", 0);
    // Unlike the other two directories, a failure here is tolerated and only costs the
    // placeholder.
    if (f_mkdir(fs, "/sd") == FR_OK) {
        make_file(fs, "/sd/placeholder.txt", sd_placeholder, sizeof sd_placeholder - 1);
    }
    make_file(fs, "/settings.toml", "", 0);
    make_file(fs, "/code.py", sample_code, sizeof sample_code - 1);
    if (f_mkdir(fs, "/lib") != FR_OK) {
        return false;
    }
    filesystem_flush();
    return true;
}

}  // namespace

// Four random bytes or, when there is no randomness, the first four bytes of the processor's
// unique id. They are joined lowest byte first: 12 34 56 78 (hex) gives 0x78563412. The casts come
// before the shifts so that a high id[3] does not overflow a signed int.
uint32_t make_volid() {
    uint8_t id[4];
    if (!common_hal_os_urandom(id, sizeof id)) {
        uint8_t uid[COMMON_HAL_MCU_PROCESSOR_UID_LENGTH];
        common_hal_mcu_processor_get_uid(uid);
        memcpy(id, uid, sizeof id);
    }
    return (uint32_t)id[0] | (uint32_t)id[1] << 8 | (uint32_t)id[2] << 16 | (uint32_t)id[3] << 24;
}

// Publishes the mount only as its last step, so every failing return leaves the mount table and
// current directory as they were. It also clears the write flags, so arbitration settings have to
// be made after this call.
bool filesystem_init(bool create_allowed, bool force_create) {
    fs_user_mount_t *vfs = &_velordisk_usermount;
    vfs->blockdev.flags = 0;
    supervisor_flash_init_vfs(vfs);
    _velordisk_vfs.len = 0;

    fat_result_t res = f_mount(&vfs->fatfs);
    bool format;
    if (res == FR_OK) {
        format = force_create;
    } else if (res == FR_NO_FILESYSTEM) {
        // A blank flash is the one case where create_allowed counts.
        format = create_allowed || force_create;
        if (!format) {
            return false;
        }
    } else {
        // For other errors the drive may still hold data, so permission to create is not enough;
        // only force_create wipes it.
        format = force_create;
        if (!format) {
            return false;
        }
    }
    // No second mount is needed here, because format_velordisk leaves the new volume mounted in
    // the same record.
    if (format && !format_velordisk(vfs)) {
        return false;
    }

    _velordisk_vfs.str = "/";
    _velordisk_vfs.len = 1;
    _velordisk_vfs.obj = VX_OBJ_FROM_PTR(vfs);
    _velordisk_vfs.next = nullptr;
    // Both point at the same static record, making "/" the sole mount and the current directory.
    VX_STATE_VM(vfs_mount_table) = &_velordisk_vfs;
    VX_STATE_VM(vfs_cur) = &_velordisk_vfs;

    sdcardio_init();
    return true;
}

bool filesystem_present() {
    return _velordisk_vfs.len > 0;
}

fs_user_mount_t *filesystem_velordisk() {
    return filesystem_present() ? &_velordisk_usermount : nullptr;
}

bool filesystem_is_any_mounted() {
    return VX_STATE_VM(vfs_mount_table) != nullptr;
}

// A directory of that name does not count.
bool supervisor_file_exists(const char *name) {
    return vx_vfs_import_stat(name) == VX_IMPORT_STAT_FILE;
}

void filesystem_set_writable_by_usb(fs_user_mount_t *vfs, bool usb_writable) {
    if (usb_writable) {
        vfs->blockdev.flags |= BDEV_USB_WRITABLE;
    } else {
        vfs->blockdev.flags &= ~BDEV_USB_WRITABLE;
    }
}

void filesystem_set_concurrent_write_protection(fs_user_mount_t *vfs, bool concurrent_write_protection) {
    if (concurrent_write_protection) {
        vfs->blockdev.flags |= BDEV_WRITE_GUARD;
    } else {
        vfs->blockdev.flags &= ~BDEV_WRITE_GUARD;
    }
}

void filesystem_set_ignore_write_protection(fs_user_mount_t *vfs, bool ignore_write_protection) {
    if (ignore_write_protection) {
        vfs->blockdev.flags |= BDEV_GUARD_BYPASS;
    } else {
        vfs->blockdev.flags &= ~BDEV_GUARD_BYPASS;
    }
}

// Acts on the static record directly, without asking whether the filesystem is present.
void filesystem_set_internal_writable_by_usb(bool usb_writable) {
    filesystem_set_writable_by_usb(&_velordisk_usermount, usb_writable);
}

void filesystem_set_internal_concurrent_write_protection(bool concurrent_write_protection) {
    filesystem_set_concurrent_write_protection(&_velordisk_usermount, concurrent_write_protection);
}

// Python is shut out only when USB may write and the guard is on, with no bypass. With the guard
// on and no bypass exactly one side can write: Python while BDEV_USB_WRITABLE is clear, the host
// while it is set. With the guard off or bypassed, both can.
bool filesystem_is_writable_by_python(fs_user_mount_t *vfs) {
    uint16_t f = vfs->blockdev.flags;
    return (f & BDEV_GUARD_BYPASS) || !((f & BDEV_USB_WRITABLE) && (f & BDEV_WRITE_GUARD));
}

bool filesystem_is_writable_by_usb(fs_user_mount_t *vfs) {
    uint16_t f = vfs->blockdev.flags;
    return (f & BDEV_GUARD_BYPASS) || (f & BDEV_USB_WRITABLE) || !(f & BDEV_WRITE_GUARD);
}

fs_user_mount_t *filesystem_for_path(const char *path_in, const char **path_under_mount) {
    vx_vfs_mount_t *vfs = vx_vfs_lookup_path(path_in, path_under_mount);
    if (vfs == VX_VFS_ROOT) {
        return nullptr;
    }
    // A path on no mount falls back to VELORDISK, with the path passed on unchanged.
    if (vfs == VX_VFS_NONE) {
        *path_under_mount = path_in;
        return &_velordisk_usermount;
    }
    // Length 1 is the root mount "/", for which the caller gets the whole path: /code.py stays
    // /code.py. Longer mount points keep what the lookup stored.
    if (vfs->len == 1) {
        *path_under_mount = path_in;
    }
    // Mounts of another type have no fs_user_mount_t behind obj, so casting them would be wrong;
    // null covers them as well as the virtual root.
    if (!vx_obj_is_type(vfs->obj, &vx_fat_vfs_type)) {
        return nullptr;
    }
    return VX_OBJ_TO_PTR<fs_user_mount_t>(vfs->obj);
}

// The claim is a flag of its own: neither of the writability tests above looks at it.
bool blockdev_lock(fs_user_mount_t *vfs) {
    if (vfs->blockdev.flags & BDEV_USB_LOCKED) {
        return false;
    }
    vfs->blockdev.flags |= BDEV_USB_LOCKED;
    return true;
}

// Clears the claim without checking who holds it, so only a caller whose blockdev_lock returned
// true should call this.
void blockdev_unlock(fs_user_mount_t *vfs) {
    vfs->blockdev.flags &= ~BDEV_USB_LOCKED;
}

void sdcardio_init() {
}
