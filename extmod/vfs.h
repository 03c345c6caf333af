// The virtual filesystem: the mount table that joins mounted filesystems
// into one tree rooted at "/", path lookup, the forwarding of file operations
// to the mounted object by method name, the block-device adapter the FAT
// layer reads and writes through, and the import-stat query.
#pragma once

#include "py/obj.h"
#include "py/objfun.h"

// Mode bits of stat results and directory entries.
#define VX_S_IFDIR (0x4000)
#define VX_S_IFREG (0x8000)

// What a path names, for import and for the program search at start-up
// (vx_vfs_import_stat).
enum vx_import_stat_t {
    VX_IMPORT_STAT_NO_EXIST = 0,
    VX_IMPORT_STAT_DIR = 1,
    VX_IMPORT_STAT_FILE = 2,
};

// Block-device commands, as passed to a device's ioctl.
#define VX_BLOCKDEV_IOCTL_INIT (1)
#define VX_BLOCKDEV_IOCTL_DEINIT (2)
#define VX_BLOCKDEV_IOCTL_SYNC (3)
#define VX_BLOCKDEV_IOCTL_BLOCK_COUNT (4)
#define VX_BLOCKDEV_IOCTL_BLOCK_SIZE (5)

// Block-device flags (vx_vfs_blockdev_t.flags): how the device is reached,
// and who may write the filesystem on it (Python or the USB host).
#define BDEV_NATIVE (0x01)        // native read, write and ioctl functions
#define BDEV_OWNED (0x02)         // the mount object was made from Python
#define BDEV_HAS_IOCTL (0x04)     // the device has an ioctl entry
#define BDEV_UNFORMATTED (0x08)   // no FAT volume was found when it was made
#define BDEV_USB_WRITABLE (0x10)  // the USB host may write
#define BDEV_WRITE_GUARD (0x20)   // concurrent-write protection is on
#define BDEV_USB_LOCKED (0x40)    // the USB host has claimed the drive
#define BDEV_GUARD_BYPASS (0x80)  // the supervisor ignores the protection

// A mount-table entry.
struct vx_vfs_mount_t {
    const char *str;  // the mount point: "/" or "/name"
    size_t len;
    vx_obj_t obj;
    vx_vfs_mount_t *next;
};

// Lookup markers besides real entries: the virtual root (the path is "/" or
// empty), and no mount covering the path.
#define VX_VFS_ROOT ((vx_vfs_mount_t *)0)
#define VX_VFS_NONE ((vx_vfs_mount_t *)1)

// Native functions of a block device: 0 on success, else an error; ioctl
// answers true for a command it knows, its value through out.
typedef int (*vx_vfs_blockdev_read_t)(void *device, uint8_t *buf, uint32_t block, uint32_t count);
typedef int (*vx_vfs_blockdev_write_t)(void *device, const uint8_t *buf, uint32_t block, uint32_t count);
typedef bool (*vx_vfs_blockdev_ioctl_t)(void *device, size_t cmd, size_t arg, size_t *out);

// A native block device offered by an object's type through its protocol
// slot (an SD card): the filesystem calls these instead of its methods.
struct vx_vfs_blockdev_proto_t {
    uint16_t name;  // VX_QSTR_protocol_blockdev
    vx_vfs_blockdev_read_t read;
    vx_vfs_blockdev_write_t write;
    vx_vfs_blockdev_ioctl_t ioctl;
};

// A block device. For a Python device, readblocks and writeblocks hold the
// bound method (function, self) followed by room for its two arguments; for
// a native device, [None, the device, the native function]. The union holds
// the ioctl method (Python), [None, device, native ioctl], or the sync and
// count methods of a Python device without ioctl.
struct vx_vfs_blockdev_t {
    uint16_t flags;
    size_t block_size;
    vx_obj_t readblocks[5];
    vx_obj_t writeblocks[5];
    union {
        vx_obj_t ioctl[5];
        struct {
            vx_obj_t sync[2];
            vx_obj_t count[2];
        } old;
    } u;
    // An exception a Python device raised inside a filesystem operation: the
    // operation sees a disk error and the exception is raised once the
    // filesystem layer is back in control.
    vx_obj_t pending_exception;
};

// The native filesystem protocol: a fast import-stat entry.
struct vx_vfs_proto_t {
    uint16_t name;  // VX_QSTR_protocol_vfs
    int (*import_stat)(void *self, const char *path);
};

// ---- Mount table and paths -------------------------------------------------

vx_vfs_mount_t *vx_vfs_lookup_path(const char *path, const char **path_out);
vx_obj_t vx_vfs_proxy_call(vx_vfs_mount_t *vfs, qstr meth_name, size_t n_args, const vx_obj_t *args);
// 0 none, 1 directory, 2 regular file.
vx_import_stat_t vx_vfs_import_stat(const char *path);
// Unmounts by mount point (str) or by object; OSError EINVAL when none.
void vx_vfs_umount(vx_obj_t mnt_in);
// The "/" entry of the mount table, or null.
vx_vfs_mount_t *vx_vfs_root_mount();
// At the end of a pass: unmounts every mount whose entry lies in the Python
// heap, makes the last remaining mount current and forgets the current
// directory string (it lives in the heap).
void vx_vfs_umount_heap_mounts();

// A str argument (interned or not), else the type error naming it.
vx_obj_t vx_vfs_str_arg(vx_obj_t o, qstr name);
// The text of a path argument (str or bytes; TypeError otherwise).
const char *vx_vfs_path_str(vx_obj_t path);
// The path rest (a pointer into whole's text, or a constant) as a new string
// of whole's type (str or bytes).
vx_obj_t vx_vfs_path_rest_obj(vx_obj_t whole, const char *rest);

// The built-in open(file, mode="r", buffering=-1, encoding=None).
vx_obj_t vx_vfs_open(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args);
extern const vx_obj_fun_builtin_var_t vx_builtin_open_obj;

// ---- Block-device adapter ----------------------------------------------------

void vx_vfs_blockdev_init(vx_vfs_blockdev_t *self, vx_obj_t bdev);
// 0 on success; a positive result of a Python device counts as EINVAL, -30
// (EROFS) when the device cannot be written.
int vx_vfs_blockdev_read(vx_vfs_blockdev_t *self, size_t block_num, size_t num_blocks, uint8_t *buf);
int vx_vfs_blockdev_write(vx_vfs_blockdev_t *self, size_t block_num, size_t num_blocks, const uint8_t *buf);
// The device's answer: an int, None, or (for a native device that does not
// know the command) None.
vx_obj_t vx_vfs_blockdev_ioctl(vx_vfs_blockdev_t *self, uintptr_t cmd, uintptr_t arg);
// Raises the exception a Python device left pending, if any.
void vx_vfs_blockdev_raise_pending(vx_vfs_blockdev_t *self);
