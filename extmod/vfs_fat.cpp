// The VfsFat class: a FAT volume on a block device, mounted into the virtual
// filesystem. Its methods are the names the virtual filesystem forwards to
// (open, ilistdir, mkdir, rmdir, chdir, getcwd, remove, rename, stat,
// statvfs, mount, umount, utime) plus mkfs and the readonly and label
// properties; files are in vfs_fat_file.cpp.
#include "extmod/vfs_fat.h"

#include <cstring>

#include "py/argcheck.h"
#include "py/gc.h"
#include "py/moderrno.h"
#include "py/objfun.h"
#include "py/objint.h"
#include "py/objstr.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "supervisor/shared/filesystem.h"

// FAT library result (by number) to errno.
static const uint8_t fresult_errno[] = {
    0,             // FR_OK
    VX_EIO,        // FR_DISK_ERR
    VX_EIO,        // FR_INT_ERR
    VX_EBUSY,      // FR_NOT_READY
    VX_ENOENT,     // FR_NO_FILE
    VX_ENOENT,     // FR_NO_PATH
    VX_EINVAL,     // FR_INVALID_NAME
    VX_EACCES,     // FR_DENIED
    VX_EEXIST,     // FR_EXIST
    VX_EINVAL,     // FR_INVALID_OBJECT
    VX_EROFS,      // FR_WRITE_PROTECTED
    VX_ENODEV,     // FR_INVALID_DRIVE
    VX_ENODEV,     // FR_NOT_ENABLED
    VX_ENODEV,     // FR_NO_FILESYSTEM
    VX_EIO,        // FR_MKFS_ABORTED
    VX_EIO,        // FR_TIMEOUT
    VX_EIO,        // FR_LOCKED
    VX_ENOMEM,     // FR_NOT_ENOUGH_CORE
    VX_EMFILE,     // FR_TOO_MANY_OPEN_FILES
    VX_EINVAL,     // FR_INVALID_PARAMETER
};

// The cast turns a negative value into a huge one, so a single comparison guards both ends of the
// table. The table holds one byte per result, which makes its size also its number of entries.
// FR_EXIST, at index 8, gives VX_EEXIST; a number past the end gives VX_EIO.
int vx_fresult_to_errno(fat_result_t res) {
    if ((unsigned)res < sizeof fresult_errno) {
        return fresult_errno[res];
    }
    return VX_EIO;
}

// Does not return. Callers test for FR_OK first, since that would map to errno 0.
void vx_raise_OSError_fresult(fat_result_t res) {
    vx_raise_OSError(vx_fresult_to_errno(res));
}

// After a library call: the exception a Python block device raised during
// it, else OSError for a failed result.
static void check_result(fs_user_mount_t *vfs, fat_result_t res) {
    // This comes before the test of res because the library only sees a disk error, while the
    // pending exception tells what the device really raised. It is raised even when the library
    // reports success.
    vx_vfs_blockdev_raise_pending(&vfs->blockdev);
    if (res != FR_OK) {
        vx_raise_OSError_fresult(res);
    }
}

// The methods that remove, rename or create entries, or set the label, call this before their
// first library call, so a refused change does not reach the volume.
void verify_fs_writable(fs_user_mount_t *vfs) {
    if (!filesystem_is_writable_by_python(vfs)) {
        vx_raise_OSError(VX_EROFS);
    }
}

static fs_user_mount_t *vfs_of(vx_obj_t self_in) {
    return VX_OBJ_TO_PTR<fs_user_mount_t>(self_in);
}

// Returns the library's result instead of raising, and leaves any exception of a Python device
// pending; callers pass the result to check_result, which deals with both. The volume is not
// usable as a mounted one until f_mount has run again.
fat_result_t fat_vfs_format(fs_user_mount_t *vfs) {
    uint8_t *work = m_new(uint8_t, FAT_SECTOR_SIZE);
    fat_mkfs_params_t params = {};
    params.fmt = FAT_FMT_FAT;
    params.volid = make_volid();
    fat_result_t res = f_mkfs(&vfs->fatfs, &params, work, FAT_SECTOR_SIZE);
    // Only this result leads to a second attempt; other failures are returned as they are. Both
    // attempts use the same volume id.
    if (res == FR_MKFS_ABORTED) {
        // Too large for FAT12/16.
        params.fmt = FAT_FMT_FAT32;
        res = f_mkfs(&vfs->fatfs, &params, work, FAT_SECTOR_SIZE);
    }
    // Reached on success and failure alike, because exceptions from a Python device are caught in
    // the block-device adapter and do not unwind through f_mkfs.
    m_del(uint8_t, work, FAT_SECTOR_SIZE);
    return res;
}

// VfsFat(block_device): mounts the volume; a device without one is marked
// unformatted (mount(mkfs=True) or mkfs formats it).
static vx_obj_t fat_vfs_make_new(const vx_obj_type_t *type, size_t n_args, size_t n_kw, const vx_obj_t *args) {
    vx_arg_check_num_sig(n_args, n_kw, VX_OBJ_FUN_MAKE_SIG(1, 1, false));
    fs_user_mount_t *vfs = vx_obj_malloc(fs_user_mount_t, type);
    // Must be assigned before vx_vfs_blockdev_init, which adds BDEV_HAS_IOCTL to the flags;
    // assigning afterwards would wipe that bit.
    vfs->blockdev.flags = BDEV_OWNED;
    vfs->blockdev.block_size = FAT_SECTOR_SIZE;
    vx_vfs_blockdev_init(&vfs->blockdev, args[0]);
    // The library's volume record points back to the mount object that contains it.
    vfs->fatfs.drive = vfs;
    vfs->fatfs.part = 0;
    fat_result_t res = f_mount(&vfs->fatfs);
    // A Python device's own exception goes first, so it is neither replaced by a plain OSError nor
    // mistaken for an unformatted device.
    vx_vfs_blockdev_raise_pending(&vfs->blockdev);
    // Not an error here: the object has to exist so that mount can format the device later.
    if (res == FR_NO_FILESYSTEM) {
        vfs->blockdev.flags |= BDEV_UNFORMATTED;
    } else if (res != FR_OK) {
        vx_raise_OSError_fresult(res);
    }
    return VX_OBJ_FROM_PTR(vfs);
}

// Formats through a temporary volume object, which also accepts a device that holds no volume yet.
// The object is not returned, so the caller makes a new VfsFat to use the result.
static vx_obj_t fat_vfs_mkfs(vx_obj_t bdev_in) {
    vx_obj_t vfs_in = fat_vfs_make_new(&vx_fat_vfs_type, 1, 0, &bdev_in);
    fs_user_mount_t *vfs = vfs_of(vfs_in);
    check_result(vfs, fat_vfs_format(vfs));
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_1(fat_vfs_mkfs_fun_obj, fat_vfs_mkfs);
// Wrapped as a static method because the function takes the block device as its only argument and
// no self.
static const vx_obj_static_class_method_t fat_vfs_mkfs_obj = {{&vx_type_staticmethod}, VX_ROM_PTR(&fat_vfs_mkfs_fun_obj)};

static VX_DEFINE_CONST_FUN_OBJ_3(fat_vfs_open_obj, fat_vfs_open);

// ---- ilistdir ----------------------------------------------------------------

struct fat_ilistdir_it_t {
    vx_obj_base_t base;
    vx_obj_t vfs;  // keeps the volume alive while the directory is open
    // Names are returned in the type of the path argument: str for a str path or none at all,
    // bytes for a bytes path.
    bool is_str;
    bool is_open;
    fat_dir_t dir;
};

// May be called repeatedly: the end of the listing and the finaliser both come here, and the flag
// lets only the first of them close the directory.
static void ilistdir_close(fat_ilistdir_it_t *self) {
    if (self->is_open) {
        self->is_open = false;
        f_closedir(&self->dir);
    }
}

// The next entry as (name, type, 0, size); stops at the end or on an error.
static vx_obj_t ilistdir_it_iternext(vx_obj_t self_in) {
    fat_ilistdir_it_t *self = VX_OBJ_TO_PTR<fat_ilistdir_it_t>(self_in);
    // Once ended, the iterator keeps answering with a stop instead of reading a closed directory.
    if (!self->is_open) {
        return VX_OBJ_STOP_ITERATION;
    }
    fat_info_t fno;
    fat_result_t res = f_readdir(&self->dir, &fno);
    vx_vfs_blockdev_raise_pending(&vfs_of(self->vfs)->blockdev);
    // An empty name is the library's sign for the end of the directory.
    if (res != FR_OK || fno.fname[0] == 0) {
        ilistdir_close(self);
        return VX_OBJ_STOP_ITERATION;
    }
    size_t len = strlen(fno.fname);
    vx_obj_t t[4];
    t[0] = self->is_str ? vx_obj_new_str(fno.fname, len)
                        : vx_obj_new_bytes(reinterpret_cast<const byte *>(fno.fname), len);
    bool is_dir = (fno.fattrib & FAT_ATTR_DIR) != 0;
    t[1] = VX_OBJ_NEW_SMALL_INT(is_dir ? VX_S_IFDIR : VX_S_IFREG);
    // The inode slot; FAT has no inode numbers.
    t[2] = VX_OBJ_NEW_SMALL_INT(0);
    // A file size can use the full 32 bits, more than a small integer may hold.
    t[3] = vx_obj_new_int_from_uint(fno.fsize);
    return vx_obj_new_tuple(4, t);
}

// Closes the directory when the iterator is dropped before its end, for example after a break out
// of a for loop.
static vx_obj_t ilistdir_it_del(vx_obj_t self_in) {
    ilistdir_close(VX_OBJ_TO_PTR<fat_ilistdir_it_t>(self_in));
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_1(ilistdir_it_del_obj, ilistdir_it_del);

static const vx_rom_map_elem_t ilistdir_it_locals_dict_table[] = {
    {VX_ROM_QSTR(VX_QSTR___del__), VX_ROM_PTR(&ilistdir_it_del_obj)},
};
static VX_DEFINE_CONST_DICT(ilistdir_it_locals_dict, ilistdir_it_locals_dict_table);

VX_DEFINE_CONST_OBJ_TYPE(vx_type_fat_ilistdir_it, VX_QSTR_iterator, TYPE_FLAG_ITER_IS_ITERNEXT,
    vx_slot_iter(ilistdir_it_iternext),
    vx_slot_locals_dict(&ilistdir_it_locals_dict));

static vx_obj_t fat_vfs_ilistdir(size_t n_args, const vx_obj_t *args) {
    fs_user_mount_t *vfs = vfs_of(args[0]);
    bool is_str = true;
    const char *path = "";
    if (n_args == 2) {
        path = vx_vfs_path_str(args[1]);
        is_str = vx_obj_is_str(args[1]);
    }
    // Allocated with a finaliser so that the collector runs __del__ on it; an ordinary allocation
    // would leave an abandoned directory open.
    fat_ilistdir_it_t *iter = vx_obj_malloc_with_finaliser(fat_ilistdir_it_t, &vx_type_fat_ilistdir_it);
    iter->vfs = args[0];
    iter->is_str = is_str;
    fat_result_t res = f_opendir(&vfs->fatfs, &iter->dir, path);
    check_result(vfs, res);
    // Marked open only after check_result has passed. From here on the end of the listing or the
    // finaliser owes one f_closedir.
    iter->is_open = true;
    return VX_OBJ_FROM_PTR(iter);
}
static VX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(fat_vfs_ilistdir_obj, 1, 2, fat_vfs_ilistdir);

// ---- Entries -------------------------------------------------------------------

// remove (want_dir false) and rmdir (want_dir true): the entry must be of the
// kind asked for.
static void fat_vfs_remove_internal(fs_user_mount_t *vfs, vx_obj_t path_in, bool want_dir) {
    // The path is read before the write check, so a wrong argument type raises TypeError even on a
    // read-only volume.
    const char *path = vx_vfs_path_str(path_in);
    verify_fs_writable(vfs);
    fat_info_t fno;
    // A missing entry ends here with ENOENT. The attributes are needed because f_unlink serves
    // both files and directories and would not tell remove from rmdir.
    check_result(vfs, f_stat(&vfs->fatfs, path, &fno));
    bool is_dir = (fno.fattrib & FAT_ATTR_DIR) != 0;
    if (want_dir && !is_dir) {
        vx_raise_OSError(VX_ENOTDIR);
    }
    if (!want_dir && is_dir) {
        vx_raise_OSError(VX_EISDIR);
    }
    check_result(vfs, f_unlink(&vfs->fatfs, path));
}

static vx_obj_t fat_vfs_remove(vx_obj_t self_in, vx_obj_t path_in) {
    fat_vfs_remove_internal(vfs_of(self_in), path_in, false);
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_2(fat_vfs_remove_obj, fat_vfs_remove);

static vx_obj_t fat_vfs_rmdir(vx_obj_t self_in, vx_obj_t path_in) {
    fat_vfs_remove_internal(vfs_of(self_in), path_in, true);
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_2(fat_vfs_rmdir_obj, fat_vfs_rmdir);

// rename(old, new): an existing new is replaced. The library answers FR_EXIST
// only when new names another entry (a rename of an entry to itself, or a
// change of case only, succeeds in place), so the entry removed before the
// second attempt is never the source.
static vx_obj_t fat_vfs_rename(vx_obj_t self_in, vx_obj_t path_old_in, vx_obj_t path_new_in) {
    fs_user_mount_t *vfs = vfs_of(self_in);
    const char *old_path = vx_vfs_path_str(path_old_in);
    const char *new_path = vx_vfs_path_str(path_new_in);
    verify_fs_writable(vfs);
    fat_result_t res = f_rename(&vfs->fatfs, old_path, new_path);
    if (res == FR_EXIST) {
        // A device exception must surface before anything is deleted on the strength of this
        // result.
        vx_vfs_blockdev_raise_pending(&vfs->blockdev);
        // Asks for a file, so when the new name belongs to a directory this raises EISDIR and
        // neither entry is changed.
        fat_vfs_remove_internal(vfs, path_new_in, false);
        res = f_rename(&vfs->fatfs, old_path, new_path);
    }
    // Checks whichever attempt came last: the first when it did not collide, otherwise the second.
    check_result(vfs, res);
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_3(fat_vfs_rename_obj, fat_vfs_rename);

static vx_obj_t fat_vfs_mkdir(vx_obj_t self_in, vx_obj_t path_in) {
    fs_user_mount_t *vfs = vfs_of(self_in);
    const char *path = vx_vfs_path_str(path_in);
    verify_fs_writable(vfs);
    check_result(vfs, f_mkdir(&vfs->fatfs, path));
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_2(fat_vfs_mkdir_obj, fat_vfs_mkdir);

// The current directory is kept by the library inside this volume, so each mounted volume has its
// own; relative paths reach it unchanged from the mount lookup.
static vx_obj_t fat_vfs_chdir(vx_obj_t self_in, vx_obj_t path_in) {
    fs_user_mount_t *vfs = vfs_of(self_in);
    check_result(vfs, f_chdir(&vfs->fatfs, vx_vfs_path_str(path_in)));
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_2(fat_vfs_chdir_obj, fat_vfs_chdir);

static vx_obj_t fat_vfs_getcwd(vx_obj_t self_in) {
    fs_user_mount_t *vfs = vfs_of(self_in);
    // The path has to fit here together with its terminating zero.
    char buf[96];
    check_result(vfs, f_getcwd(&vfs->fatfs, buf, sizeof buf));
    return vx_obj_new_str(buf, strlen(buf));
}
static VX_DEFINE_CONST_FUN_OBJ_1(fat_vfs_getcwd_obj, fat_vfs_getcwd);

// Seconds since 1970 as an int (times reach beyond the small-integer range).
static vx_obj_t unix_time_obj(uint16_t fdate, uint16_t ftime) {
    return vx_obj_new_int_from_ll(fat_time_to_unix(fdate, ftime));
}

static vx_obj_t fat_vfs_stat(vx_obj_t self_in, vx_obj_t path_in) {
    fs_user_mount_t *vfs = vfs_of(self_in);
    const char *path = vx_vfs_path_str(path_in);
    fat_info_t fno;
    // Both spellings of the root are answered here with made-up values, without asking the
    // library.
    if (path[0] == 0 || (path[0] == '/' && path[1] == 0)) {
        // The root has no entry of its own.
        fno.fsize = 0;
        // Years since 1980 start at bit 9, the month at bit 5 and the day at bit 0: 10240 + 32 + 1
        // = 10273.
        fno.fdate = (20 << 9) | (1 << 5) | 1;  // 2000-01-01
        fno.ftime = 0;
        fno.fattrib = FAT_ATTR_DIR;
    } else {
        fat_result_t res = f_stat(&vfs->fatfs, path, &fno);
        // When the heap cannot allocate, a failed lookup is answered with None, as raising OSError
        // would need a new exception object.
        if (res != FR_OK && !gc_alloc_possible()) {
            return vx_const_none;
        }
        check_result(vfs, res);
    }
    // Ten items in the order of os.stat, mode first; vx_vfs_import_stat insists on the same length
    // when it asks a Python filesystem.
    vx_obj_t t[10];
    t[0] = VX_OBJ_NEW_SMALL_INT((fno.fattrib & FAT_ATTR_DIR) ? VX_S_IFDIR : VX_S_IFREG);
    // Inode, device, link count, user and group have no counterpart on FAT.
    for (int i = 1; i < 6; i++) {
        t[i] = VX_OBJ_NEW_SMALL_INT(0);
    }
    t[6] = vx_obj_new_int_from_uint(fno.fsize);
    // The entry's single stamp serves as access, modification and change time.
    t[7] = t[8] = t[9] = unix_time_obj(fno.fdate, fno.ftime);
    return vx_obj_new_tuple(10, t);
}
static VX_DEFINE_CONST_FUN_OBJ_2(fat_vfs_stat_obj, fat_vfs_stat);

// The path is ignored, since the figures describe the whole volume.
static vx_obj_t fat_vfs_statvfs(vx_obj_t self_in, vx_obj_t path_in) {
    (void)path_in;
    fs_user_mount_t *vfs = vfs_of(self_in);
    uint32_t nfree;
    check_result(vfs, f_getfree(&vfs->fatfs, &nfree));
    // Cluster size in bytes, used for both block size fields: with 4 sectors per cluster and
    // 512-byte sectors it is 2048. The cast widens csize before the multiplication.
    vx_obj_t cluster = vx_obj_new_int_from_uint((vx_uint_t)vfs->fatfs.csize * FAT_SECTOR_SIZE);
    vx_obj_t t[10];
    t[0] = t[1] = cluster;
    // The first two FAT entries are reserved and clusters are numbered from 2, so 2002 entries
    // mean 2000 clusters.
    t[2] = vx_obj_new_int_from_uint(vfs->fatfs.n_fatent - 2);
    // Free and available are equal because FAT keeps no reserve for a privileged user.
    t[3] = t[4] = vx_obj_new_int_from_uint(nfree);
    t[5] = t[6] = t[7] = t[8] = VX_OBJ_NEW_SMALL_INT(0);
    t[9] = VX_OBJ_NEW_SMALL_INT(FAT_LFN_MAX);
    return vx_obj_new_tuple(10, t);
}
static VX_DEFINE_CONST_FUN_OBJ_2(fat_vfs_statvfs_obj, fat_vfs_statvfs);

// mount(readonly, mkfs): the host may write exactly when Python may not; an
// unformatted device is formatted when mkfs is true, else refused.
static vx_obj_t fat_vfs_mount(vx_obj_t self_in, vx_obj_t readonly, vx_obj_t mkfs) {
    fs_user_mount_t *vfs = vfs_of(self_in);
    filesystem_set_writable_by_usb(vfs, vx_obj_is_true(readonly));
    if (vfs->blockdev.flags & BDEV_UNFORMATTED) {
        if (!vx_obj_is_true(mkfs)) {
            vx_raise_OSError(VX_ENODEV);
        }
        check_result(vfs, fat_vfs_format(vfs));
        // The volume is mounted again to read the layout that formatting has just written. The
        // flag is cleared only after both steps succeed, so after a failure the device still
        // counts as unformatted and a later mount can try again.
        check_result(vfs, f_mount(&vfs->fatfs));
        vfs->blockdev.flags &= ~BDEV_UNFORMATTED;
    }
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_3(fat_vfs_mount_obj, fat_vfs_mount);

// There is nothing to release here, but the method must exist: vx_vfs_umount calls it by name on
// every mounted object.
static vx_obj_t fat_vfs_umount(vx_obj_t self_in) {
    (void)self_in;
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_1(fat_vfs_umount_obj, fat_vfs_umount);

// utime(path, (atime, mtime)): the first time becomes the entry's
// modification stamp. A time outside the FAT range (1980 to 2107) raises
// OSError EINVAL rather than being stored with its year wrapped.
static vx_obj_t fat_vfs_utime(vx_obj_t self_in, vx_obj_t path_in, vx_obj_t times_in) {
    fs_user_mount_t *vfs = vfs_of(self_in);
    const char *path = vx_vfs_path_str(path_in);
    if (!vx_obj_is_type(times_in, &vx_type_tuple)) {
        vx_raise_msg(&vx_type_TypeError, nullptr);
    }
    vx_obj_tuple_t *times = VX_OBJ_TO_PTR<vx_obj_tuple_t>(times_in);
    // Both times must be integers, although the second is not used afterwards.
    if (times->len != 2 || !vx_obj_is_int(times->items[0]) || !vx_obj_is_int(times->items[1])) {
        vx_raise_msg(&vx_type_TypeError, nullptr);
    }
    byte le[8];
    vx_obj_int_to_bytes(times->items[0], false, true, sizeof le, le);
    uint64_t u = 0;
    // The bytes are stored lowest first, so they are joined from the last one down: 2, 1 and six
    // zeros give 258. Reading the result as signed keeps a negative time negative, and the range
    // check then refuses it.
    for (int i = 7; i >= 0; i--) {
        u = (u << 8) | le[i];
    }
    uint16_t fdate, ftime;
    fat_result_t res = fat_time_from_unix((int64_t)u, &fdate, &ftime);
    if (res != FR_OK) {
        vx_raise_OSError(VX_EINVAL);
    }
    check_result(vfs, f_utime(&vfs->fatfs, path, fdate, ftime));
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_3(fat_vfs_utime_obj, fat_vfs_utime);

// Worked out anew at each read, from Python's side: it is true when Python may not write, whatever
// the USB host may do.
static vx_obj_t fat_vfs_get_readonly(vx_obj_t self_in) {
    return vx_obj_new_bool(!filesystem_is_writable_by_python(vfs_of(self_in)));
}
static VX_DEFINE_CONST_FUN_OBJ_1(fat_vfs_get_readonly_obj, fat_vfs_get_readonly);
// Only the getter is filled in; the access mode is chosen through mount, not by assignment.
static const vx_obj_property_t fat_vfs_readonly_obj = {
    {&vx_type_property}, {VX_ROM_PTR(&fat_vfs_get_readonly_obj), vx_const_none, vx_const_none}};

static vx_obj_t fat_vfs_get_label(vx_obj_t self_in) {
    fs_user_mount_t *vfs = vfs_of(self_in);
    char label[FAT_LABEL_BUF];
    check_result(vfs, f_getlabel(&vfs->fatfs, label, nullptr));
    return vx_obj_new_str(label, strlen(label));
}
static VX_DEFINE_CONST_FUN_OBJ_1(fat_vfs_get_label_obj, fat_vfs_get_label);

static vx_obj_t fat_vfs_set_label(vx_obj_t self_in, vx_obj_t label_in) {
    fs_user_mount_t *vfs = vfs_of(self_in);
    // Checked before the label is looked at, so a read-only volume raises EROFS even for a label
    // of the wrong type.
    verify_fs_writable(vfs);
    const char *label = vx_obj_str_get_str(vx_vfs_str_arg(label_in, VX_QSTR_label));
    fat_result_t res = f_setlabel(&vfs->fatfs, label);
    vx_vfs_blockdev_raise_pending(&vfs->blockdev);
    // Has to come before check_result, which would raise the same condition as a bare EROFS
    // without the message.
    if (res == FR_WRITE_PROTECTED) {
        vx_raise_OSError_msg(VX_ERROR_TEXT("Read-only filesystem"));
    }
    check_result(vfs, res);
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_2(fat_vfs_set_label_obj, fat_vfs_set_label);
static const vx_obj_property_t fat_vfs_label_obj = {
    {&vx_type_property}, {VX_ROM_PTR(&fat_vfs_get_label_obj), VX_ROM_PTR(&fat_vfs_set_label_obj), vx_const_none}};

// These names are the interface to the virtual filesystem: vx_vfs_proxy_call looks up open, stat
// and umount here at run time, so a renamed key still compiles but fails when it is called.
static const vx_rom_map_elem_t fat_vfs_locals_dict_table[] = {
    {VX_ROM_QSTR(VX_QSTR_mkfs), VX_ROM_PTR(&fat_vfs_mkfs_obj)},
    {VX_ROM_QSTR(VX_QSTR_open), VX_ROM_PTR(&fat_vfs_open_obj)},
    {VX_ROM_QSTR(VX_QSTR_ilistdir), VX_ROM_PTR(&fat_vfs_ilistdir_obj)},
    {VX_ROM_QSTR(VX_QSTR_mkdir), VX_ROM_PTR(&fat_vfs_mkdir_obj)},
    {VX_ROM_QSTR(VX_QSTR_rmdir), VX_ROM_PTR(&fat_vfs_rmdir_obj)},
    {VX_ROM_QSTR(VX_QSTR_chdir), VX_ROM_PTR(&fat_vfs_chdir_obj)},
    {VX_ROM_QSTR(VX_QSTR_getcwd), VX_ROM_PTR(&fat_vfs_getcwd_obj)},
    {VX_ROM_QSTR(VX_QSTR_remove), VX_ROM_PTR(&fat_vfs_remove_obj)},
    {VX_ROM_QSTR(VX_QSTR_rename), VX_ROM_PTR(&fat_vfs_rename_obj)},
    {VX_ROM_QSTR(VX_QSTR_stat), VX_ROM_PTR(&fat_vfs_stat_obj)},
    {VX_ROM_QSTR(VX_QSTR_statvfs), VX_ROM_PTR(&fat_vfs_statvfs_obj)},
    {VX_ROM_QSTR(VX_QSTR_mount), VX_ROM_PTR(&fat_vfs_mount_obj)},
    {VX_ROM_QSTR(VX_QSTR_umount), VX_ROM_PTR(&fat_vfs_umount_obj)},
    {VX_ROM_QSTR(VX_QSTR_utime), VX_ROM_PTR(&fat_vfs_utime_obj)},
    {VX_ROM_QSTR(VX_QSTR_readonly), VX_ROM_PTR(&fat_vfs_readonly_obj)},
    {VX_ROM_QSTR(VX_QSTR_label), VX_ROM_PTR(&fat_vfs_label_obj)},
};
static VX_DEFINE_CONST_DICT(fat_vfs_locals_dict, fat_vfs_locals_dict_table);

// The native import-stat entry: 0 none (or an error), 1 directory, 2 file.
static int fat_vfs_import_stat(void *vfs_in, const char *path) {
    fs_user_mount_t *vfs = static_cast<fs_user_mount_t *>(vfs_in);
    fat_info_t fno;
    fat_result_t res = f_stat(&vfs->fatfs, path, &fno);
    // An exception from a Python device is dropped, because this query has no way to report it.
    // Left pending, it would be raised by the next, unrelated operation on the volume.
    vfs->blockdev.pending_exception = VX_OBJ_NULL;
    if (res != FR_OK) {
        return VX_IMPORT_STAT_NO_EXIST;
    }
    return (fno.fattrib & FAT_ATTR_DIR) ? VX_IMPORT_STAT_DIR : VX_IMPORT_STAT_FILE;
}

// The first field must be the name that vx_vfs_import_stat passes to vx_proto_get.
static const vx_vfs_proto_t fat_vfs_proto = {VX_QSTR_protocol_vfs, fat_vfs_import_stat};

// The type offers two ways in: the method table for calls by name, and the protocol for the import
// query, which skips building a path string and a stat tuple.
VX_DEFINE_CONST_OBJ_TYPE(vx_fat_vfs_type, VX_QSTR_VfsFat, TYPE_FLAG_ACCESSOR_HOOKS,
    vx_slot_make_new(fat_vfs_make_new),
    vx_slot_protocol(&fat_vfs_proto),
    vx_slot_locals_dict(&fat_vfs_locals_dict));
