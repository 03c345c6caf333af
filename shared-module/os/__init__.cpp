// The os module's operations over the virtual filesystem: absolute paths,
// the current directory, and the file operations forwarded to the mount a
// path lies on.
#include <cstring>

#include "extmod/vfs.h"
#include "extmod/vfs_fat.h"
#include "py/moderrno.h"
#include "py/objstr.h"
#include "py/runtime.h"
#include "py/vxstate.h"
#include "shared-bindings/os/__init__.h"
#include "supervisor/shared/background_callback.h"
#include "supervisor/shared/seams.h"

// Whether the path holds a ".." component ("/.." followed by "/" or the end).
static bool has_dotdot(const char *p, size_t len) {
    for (size_t i = 0; i + 3 <= len; i++) {
        if (p[i] == '/' && p[i + 1] == '.' && p[i + 2] == '.' && (i + 3 == len || p[i + 3] == '/')) {
            return true;
        }
    }
    return false;
}

// Normalises an absolute path in place, left to right: "." components and
// empty ones go, ".." drops the component before it (never above the root).
// A path ending in ".", ".." or "/" keeps a trailing "/".
static void normalise(vstr_t *vstr) {
    char *b = vstr->buf;
    size_t n = vstr->len;
    size_t o = 1;  // the output so far: "/" and kept components, each with its "/"
    bool keep_slash = false;
    for (size_t i = 1; i <= n;) {
        size_t s = i;
        while (i < n && b[i] != '/') {
            i++;
        }
        size_t clen = i - s;
        if (clen == 0) {
            keep_slash = true;
        } else if (clen == 1 && b[s] == '.') {
            keep_slash = true;
        } else if (clen == 2 && b[s] == '.' && b[s + 1] == '.') {
            if (o > 1) {
                o--;
                while (o > 1 && b[o - 1] != '/') {
                    o--;
                }
            }
            keep_slash = true;
        } else {
            memmove(b + o, b + s, clen);
            o += clen;
            b[o++] = '/';
            keep_slash = false;
        }
        i++;
    }
    if (o > 1 && !keep_slash) {
        o--;
    }
    vstr->len = o;
}

vx_obj_t common_hal_os_path_abspath(vx_obj_t path_in) {
    const char *path = vx_vfs_path_str(path_in);
    bool is_str = vx_obj_is_str(path_in);
    bool absolute = path[0] == '/';
    if (!absolute && VX_STATE_VM(cwd_path) == VX_OBJ_NULL) {
        VX_STATE_VM(cwd_path) = VX_OBJ_NEW_QSTR(VX_QSTR__slash_);
    }
    size_t plen = strlen(path);
    size_t blen = 0;
    if (!absolute) {
        vx_obj_str_data(VX_STATE_VM(cwd_path), &blen);
    }
    vstr_t vstr;
    vstr_init(&vstr, blen + plen + 2);
    // Read both texts again after the allocation (path_in stays referenced).
    path = vx_obj_str_get_str(path_in);
    if (!absolute) {
        const char *base = vx_obj_str_get_str(VX_STATE_VM(cwd_path));
        vstr_add_strn(&vstr, base, blen);
        if (blen > 0 && base[blen - 1] != '/') {
            vstr_add_byte(&vstr, '/');
        }
    }
    vstr_add_strn(&vstr, path, plen);
    if (has_dotdot(vstr.buf, vstr.len)) {
        normalise(&vstr);
    }
    return vx_obj_new_str_type_from_vstr(is_str ? &vx_type_str : &vx_type_bytes, &vstr);
}

// The path without trailing slashes (a lone "/" stays), for lookups of
// directories.
static vx_obj_t strip_trailing_slashes(vx_obj_t path) {
    size_t len;
    const char *p = vx_obj_str_get_data(path, &len);
    size_t n = len;
    while (n > 1 && p[n - 1] == '/') {
        n--;
    }
    if (n == len) {
        return path;
    }
    return vx_obj_new_str_of_type(vx_obj_is_str(path) ? &vx_type_str : &vx_type_bytes,
        reinterpret_cast<const byte *>(p), n);
}

// "/" as a path of the same type as like.
static vx_obj_t root_path_like(vx_obj_t like) {
    if (vx_obj_is_str(like)) {
        return VX_OBJ_NEW_QSTR(VX_QSTR__slash_);
    }
    return vx_obj_new_bytes(reinterpret_cast<const byte *>("/"), 1);
}

// Looks an absolute path up; *rest receives the path under the mount as a
// string of the path's type.
static vx_vfs_mount_t *lookup(vx_obj_t path, vx_obj_t *rest) {
    const char *rest_str;
    vx_vfs_mount_t *vfs = vx_vfs_lookup_path(vx_obj_str_get_str(path), &rest_str);
    if (vfs != VX_VFS_ROOT && vfs != VX_VFS_NONE) {
        *rest = vx_vfs_path_rest_obj(path, rest_str);
    }
    return vfs;
}

// The current directory changes only once the filesystem accepted the new
// one: a failed chdir leaves both the string and the current mount as they
// were.
void common_hal_os_chdir(vx_obj_t path_in) {
    vx_obj_t abs = common_hal_os_path_abspath(path_in);
    vx_obj_t dir = strip_trailing_slashes(abs);
    vx_obj_t rest = VX_OBJ_NULL;
    vx_vfs_mount_t *vfs = lookup(dir, &rest);
    if (vfs == VX_VFS_NONE) {
        vx_raise_OSError(VX_ENODEV);
    }
    if (vfs == VX_VFS_ROOT) {
        vx_vfs_mount_t *root = vx_vfs_root_mount();
        if (root != nullptr) {
            vx_obj_t arg = VX_OBJ_NEW_QSTR(VX_QSTR__slash_);
            vx_vfs_proxy_call(root, VX_QSTR_chdir, 1, &arg);
        }
    } else {
        vx_vfs_proxy_call(vfs, VX_QSTR_chdir, 1, &rest);
    }
    VX_STATE_VM(vfs_cur) = vfs;
    VX_STATE_VM(cwd_path) = abs;
}

vx_obj_t common_hal_os_getcwd() {
    if (VX_STATE_VM(cwd_path) == VX_OBJ_NULL) {
        return VX_OBJ_NEW_QSTR(VX_QSTR__slash_);
    }
    return VX_STATE_VM(cwd_path);
}

vx_obj_t common_hal_os_getenv(const char *key, vx_obj_t default_val) {
    vstr_t vstr;
    vstr_init(&vstr, 64);
    if (settings_get_raw_vstr(key, &vstr) != SETTINGS_OK) {
        vstr_clear(&vstr);
        return default_val;
    }
    return vx_obj_new_str_from_vstr(&vstr);
}

vx_obj_t common_hal_os_listdir(vx_obj_t path_in) {
    vx_obj_t dir = strip_trailing_slashes(common_hal_os_path_abspath(path_in));
    vx_obj_t rest = VX_OBJ_NULL;
    vx_vfs_mount_t *vfs = lookup(dir, &rest);
    if (vfs == VX_VFS_ROOT) {
        vfs = vx_vfs_root_mount();
        if (vfs == nullptr) {
            return vx_obj_new_list(0, nullptr);
        }
        rest = root_path_like(dir);
    }
    vx_obj_t iter = vx_vfs_proxy_call(vfs, VX_QSTR_ilistdir, 1, &rest);
    vx_obj_t names = vx_obj_new_list(0, nullptr);
    vx_obj_t next;
    while ((next = vx_iternext(iter)) != VX_OBJ_STOP_ITERATION) {
        vx_obj_t *items;
        size_t len;
        vx_obj_get_array(next, &len, &items);
        if (len > 0) {
            vx_obj_list_append(names, items[0]);
        }
        background_callback_run_all();
    }
    return names;
}

void common_hal_os_mkdir(vx_obj_t path_in) {
    vx_obj_t dir = strip_trailing_slashes(common_hal_os_path_abspath(path_in));
    vx_obj_t rest = VX_OBJ_NULL;
    vx_vfs_mount_t *vfs = lookup(dir, &rest);
    if (vfs == VX_VFS_ROOT) {
        vx_raise_OSError(VX_EEXIST);
    }
    if (vfs != VX_VFS_NONE) {
        size_t len;
        const char *r = vx_obj_str_get_data(rest, &len);
        if (len == 1 && r[0] == '/') {
            vx_raise_OSError(VX_EEXIST);  // the mount point itself
        }
    }
    vx_vfs_proxy_call(vfs, VX_QSTR_mkdir, 1, &rest);
}

void common_hal_os_remove(vx_obj_t path_in) {
    vx_obj_t rest = VX_OBJ_NULL;
    vx_vfs_mount_t *vfs = lookup(common_hal_os_path_abspath(path_in), &rest);
    vx_vfs_proxy_call(vfs, VX_QSTR_remove, 1, &rest);
}

// Both paths as given (not made absolute); they must lie on one mount.
void common_hal_os_rename(vx_obj_t old_path, vx_obj_t new_path) {
    vx_vfs_path_str(old_path);
    vx_vfs_path_str(new_path);
    vx_obj_t args[2] = {VX_OBJ_NULL, VX_OBJ_NULL};
    vx_vfs_mount_t *old_vfs = lookup(old_path, &args[0]);
    vx_vfs_mount_t *new_vfs = lookup(new_path, &args[1]);
    if (old_vfs != new_vfs) {
        vx_raise_OSError(VX_EPERM);
    }
    vx_vfs_proxy_call(old_vfs, VX_QSTR_rename, 2, args);
}

void common_hal_os_rmdir(vx_obj_t path_in) {
    vx_obj_t dir = strip_trailing_slashes(common_hal_os_path_abspath(path_in));
    vx_obj_t rest = VX_OBJ_NULL;
    vx_vfs_mount_t *vfs = lookup(dir, &rest);
    vx_vfs_proxy_call(vfs, VX_QSTR_rmdir, 1, &rest);
}

// A 10-tuple of the given first and last items around zeros.
static vx_obj_t tuple10(vx_obj_t first, vx_obj_t last) {
    vx_obj_t t[10];
    t[0] = first;
    for (int i = 1; i < 9; i++) {
        t[i] = VX_OBJ_NEW_SMALL_INT(0);
    }
    t[9] = last;
    return vx_obj_new_tuple(10, t);
}

vx_obj_t common_hal_os_stat(vx_obj_t path_in) {
    vx_obj_t rest = VX_OBJ_NULL;
    vx_vfs_mount_t *vfs = lookup(common_hal_os_path_abspath(path_in), &rest);
    if (vfs == VX_VFS_ROOT) {
        return tuple10(VX_OBJ_NEW_SMALL_INT(VX_S_IFDIR), VX_OBJ_NEW_SMALL_INT(0));
    }
    return vx_vfs_proxy_call(vfs, VX_QSTR_stat, 1, &rest);
}

vx_obj_t common_hal_os_statvfs(vx_obj_t path_in) {
    vx_obj_t path = common_hal_os_path_abspath(path_in);
    vx_obj_t rest = VX_OBJ_NULL;
    vx_vfs_mount_t *vfs = lookup(path, &rest);
    if (vfs == VX_VFS_ROOT) {
        vfs = vx_vfs_root_mount();
        if (vfs == nullptr) {
            return tuple10(VX_OBJ_NEW_SMALL_INT(0), VX_OBJ_NEW_SMALL_INT(96));
        }
        rest = root_path_like(path);
    }
    return vx_vfs_proxy_call(vfs, VX_QSTR_statvfs, 1, &rest);
}

void common_hal_os_sync() {
    for (vx_vfs_mount_t *vfs = static_cast<vx_vfs_mount_t *>(VX_STATE_VM(vfs_mount_table)); vfs != nullptr;
         vfs = vfs->next) {
        if (vx_obj_is_type(vfs->obj, &vx_fat_vfs_type)) {
            fs_user_mount_t *fat = VX_OBJ_TO_PTR<fs_user_mount_t>(vfs->obj);
            disk_ioctl(fat, FAT_DISK_SYNC, nullptr);
            vx_vfs_blockdev_raise_pending(&fat->blockdev);
        }
    }
}

void common_hal_os_utime(vx_obj_t path_in, vx_obj_t times) {
    vx_obj_t args[2] = {VX_OBJ_NULL, times};
    vx_vfs_mount_t *vfs = lookup(common_hal_os_path_abspath(path_in), &args[0]);
    vx_vfs_proxy_call(vfs, VX_QSTR_utime, 2, args);
}
