// The mount table and path lookup, the forwarding of operations to mounted
// objects, the built-in open, unmounting and the import-stat query.
#include "extmod/vfs.h"

#include <cstring>

#include "py/argcheck.h"
#include "py/gc.h"
#include "py/moderrno.h"
#include "py/objfun.h"
#include "py/objstr.h"
#include "py/runtime.h"
#include "py/vxstate.h"

// Routes file operations to mounted filesystem objects. The mounts form a singly linked list whose
// head lives in the VM state, next to the current mount. A path first goes through
// vx_vfs_lookup_path, which yields a mount and the path inside it, and vx_vfs_proxy_call then
// invokes the named method on the mount's object. VX_VFS_NONE and VX_VFS_ROOT are markers and not
// list entries, so they must be ruled out before a mount is dereferenced.
#define VFS_PROXY_MAX_ARGS (2)

// Returns the address of the head pointer, not its value, so that unlink_entry can replace the
// first entry too.
static vx_vfs_mount_t **mount_table_head() {
    return reinterpret_cast<vx_vfs_mount_t **>(&VX_STATE_VM(vfs_mount_table));
}

// Lets the SD-card support mount a newly inserted card (no slot on this board).
static void automount_sd_card() {
}

vx_vfs_mount_t *vx_vfs_lookup_path(const char *path, const char **path_out) {
    vx_vfs_mount_t *cur = static_cast<vx_vfs_mount_t *>(VX_STATE_VM(vfs_cur));
    // The table is searched for absolute paths, and for relative ones while the current place is
    // the virtual root.
    if (*path != '/' && cur != VX_VFS_ROOT) {
        // Relative to the current mount, which resolves it against its own
        // current directory.
        *path_out = path;
        return cur;
    }
    // Keeps the leading slash, which a filesystem mounted at "/" receives as part of its path.
    const char *full = path;
    if (*path == '/') {
        path++;
    }
    // Both an empty path and "/" end here, before the search, so they give the virtual root even
    // if something is mounted at "/".
    if (*path == 0) {
        return VX_VFS_ROOT;
    }
    automount_sd_card();
    for (vx_vfs_mount_t *vfs = *mount_table_head(); vfs != nullptr; vfs = vfs->next) {
        size_t len = vfs->len - 1;  // the name, without its leading "/"
        // A mount at "/" has an empty name and matches every path, so entries behind it in the
        // list are not reached. Otherwise the first match wins.
        if (len == 0) {
            *path_out = full;
            return vfs;
        }
        // A matching prefix is not enough: the next character must be a slash or the end, or a
        // mount at "/sd" would also claim "/sdcard/x". For "/sd/a.txt" the name has length 2 and
        // the rest is "/a.txt".
        if (strncmp(path, vfs->str + 1, len) == 0) {
            if (path[len] == '/') {
                *path_out = path + len;
                return vfs;
            }
            // The path names the mount point itself, which is the root directory of that
            // filesystem.
            if (path[len] == 0) {
                *path_out = "/";
                return vfs;
            }
        }
    }
    return VX_VFS_NONE;
}

vx_vfs_mount_t *vx_vfs_root_mount() {
    for (vx_vfs_mount_t *vfs = *mount_table_head(); vfs != nullptr; vfs = vfs->next) {
        // A length of 1 can only be the string "/", since mount strings start with a slash.
        if (vfs->len == 1) {
            return vfs;
        }
    }
    return nullptr;
}

vx_obj_t vx_vfs_proxy_call(vx_vfs_mount_t *vfs, qstr meth_name, size_t n_args, const vx_obj_t *args) {
    if (vfs == VX_VFS_NONE) {
        vx_raise_OSError(VX_ENODEV);
    }
    if (vfs == VX_VFS_ROOT) {
        vx_raise_OSError(VX_EPERM);
    }
    // The first two slots are filled by vx_load_method with the method and its self, and the
    // arguments follow. Callers must keep n_args within VFS_PROXY_MAX_ARGS, as there is no room
    // for more.
    vx_obj_t meth[2 + VFS_PROXY_MAX_ARGS];
    vx_load_method(vfs->obj, meth_name, meth);
    for (size_t i = 0; i < n_args && i < VFS_PROXY_MAX_ARGS; i++) {
        meth[2 + i] = args[i];
    }
    return vx_call_method_n_kw(n_args, 0, meth);
}

vx_obj_t vx_vfs_str_arg(vx_obj_t o, qstr name) {
    if (vx_obj_is_str(o)) {
        return o;
    }
    return vx_arg_validate_type(o, &vx_type_str, name);
}

const char *vx_vfs_path_str(vx_obj_t path) {
    if (!vx_obj_is_str_or_bytes(path)) {
        vx_raise_TypeError_varg(VX_ERROR_TEXT("%q must be of type %q or %q, not %q"), VX_QSTR_path, VX_QSTR_str,
            VX_QSTR_bytes, (qstr)vx_obj_get_type(path)->name);
    }
    return vx_obj_str_get_str(path);
}

vx_obj_t vx_vfs_path_rest_obj(vx_obj_t whole, const char *rest) {
    size_t whole_len;
    const char *data = vx_obj_str_get_data(whole, &whole_len);
    // When lookup left the path untouched the original object is reused without an allocation.
    if (rest == data) {
        return whole;
    }
    // The result keeps the type of the input, so a bytes path stays bytes.
    const vx_obj_type_t *type = vx_obj_is_str(whole) ? &vx_type_str : &vx_type_bytes;
    if (rest < data || rest > data + whole_len) {
        // Not inside the string: a constant ("/").
        return vx_obj_new_str_of_type(type, reinterpret_cast<const byte *>(rest), strlen(rest));
    }
    // For "/sd/a.txt" with the rest at "/a.txt", off is 3 and len is 9 - 3 = 6. The offset, unlike
    // the pointer, can be applied again to freshly read data.
    size_t off = (size_t)(rest - data);
    size_t len = whole_len - off;
    vstr_t vstr;
    vstr_init(&vstr, len + 1);
    // Read the text again: whole stays referenced across the allocation.
    data = vx_obj_str_get_data(whole, &whole_len);
    vstr_add_strn(&vstr, data + off, len);
    return vx_obj_new_str_type_from_vstr(type, &vstr);
}

vx_obj_t vx_vfs_open(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args) {
    // These indices must follow the order of allowed_args.
    enum { ARG_file, ARG_mode, ARG_buffering, ARG_encoding };
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_file, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_mode, VX_ARG_OBJ, {.u_rom_obj = VX_ROM_QSTR(VX_QSTR_r)}},
        {VX_QSTR_buffering, VX_ARG_INT, {.u_int = -1}},
        {VX_QSTR_encoding, VX_ARG_OBJ, {.u_rom_obj = vx_const_none}},
    };
    vx_arg_val_t args[VX_ARRAY_SIZE(allowed_args)];
    vx_arg_parse_all(n_args, pos_args, kw_args, VX_ARRAY_SIZE(allowed_args), allowed_args, args);
    vx_obj_t file = args[ARG_file].u_obj;
    const char *path_out;
    vx_vfs_mount_t *vfs = vx_vfs_lookup_path(vx_vfs_path_str(file), &path_out);
    // Only the path inside the mount and the mode are passed on to the filesystem's open.
    vx_obj_t meth_args[2] = {vx_vfs_path_rest_obj(file, path_out), args[ARG_mode].u_obj};
    return vx_vfs_proxy_call(vfs, VX_QSTR_open, 2, meth_args);
}
VX_DEFINE_CONST_FUN_OBJ_KW(vx_builtin_open_obj, 0, vx_vfs_open);

// Unlinks entry from the mount table if it is still there.
static bool unlink_entry(vx_vfs_mount_t *entry) {
    // Walking the links and not the entries lets the head and later entries be removed by the same
    // assignment.
    for (vx_vfs_mount_t **p = mount_table_head(); *p != nullptr; p = &(*p)->next) {
        if (*p == entry) {
            *p = entry->next;
            return true;
        }
    }
    return false;
}

void vx_vfs_umount(vx_obj_t mnt_in) {
    size_t mnt_len = 0;
    const char *mnt_str = nullptr;
    if (vx_obj_is_str(mnt_in)) {
        mnt_str = vx_obj_str_get_data(mnt_in, &mnt_len);
    }
    vx_vfs_mount_t *found = nullptr;
    for (vx_vfs_mount_t *vfs = *mount_table_head(); vfs != nullptr; vfs = vfs->next) {
        // A string selects a mount by its exact mount point; any other object is compared by
        // identity with the mounted object.
        if (mnt_str != nullptr ? (vfs->len == mnt_len && memcmp(vfs->str, mnt_str, mnt_len) == 0)
                               : vfs->obj == mnt_in) {
            found = vfs;
            break;
        }
    }
    if (found == nullptr) {
        vx_raise_OSError(VX_EINVAL);
    }
    // The entry leaves the table before the object's umount runs, so it is gone even if that call
    // raises.
    unlink_entry(found);
    // The current mount must not keep pointing at an entry that was removed.
    if (VX_STATE_VM(vfs_cur) == found) {
        VX_STATE_VM(vfs_cur) = VX_VFS_ROOT;
    }
    vx_vfs_proxy_call(found, VX_QSTR_umount, 0, nullptr);
}

// Unmounts a mount's object, ignoring whatever its umount raises.
static void umount_quietly(vx_obj_t obj) {
    nlr_buf_t nlr;
    // nlr_push returns 0 on the way in and non-zero when an exception lands here, which then skips
    // the block. nlr_pop belongs only to the path without an exception.
    if (nlr_push(&nlr) == 0) {
        vx_vfs_umount(obj);
        nlr_pop();
    }
}

void vx_vfs_umount_heap_mounts() {
    bool again = true;
    // Each removal changes the list, so the scan starts over from the head. Every such pass
    // unlinks an entry, and the loop ends once no heap entry is found.
    while (again) {
        again = false;
        for (vx_vfs_mount_t *vfs = *mount_table_head(); vfs != nullptr; vfs = vfs->next) {
            // Entries outside the garbage-collected heap stay mounted.
            if (!gc_ptr_on_heap(vfs)) {
                continue;
            }
            // The search by object stops at the first entry holding it, which may be a different
            // one if an object is mounted twice; the unlink that follows removes this entry in any
            // case.
            umount_quietly(vfs->obj);
            // However the object's umount ended, the entry goes.
            unlink_entry(vfs);
            again = true;
            break;
        }
    }
    // The last remaining mount becomes the current one, or null if the table is empty.
    vx_vfs_mount_t *last = *mount_table_head();
    while (last != nullptr && last->next != nullptr) {
        last = last->next;
    }
    VX_STATE_VM(vfs_cur) = last;
    VX_STATE_VM(cwd_path) = VX_OBJ_NULL;
}

vx_import_stat_t vx_vfs_import_stat(const char *path) {
    const char *path_out;
    vx_vfs_mount_t *vfs = vx_vfs_lookup_path(path, &path_out);
    if (vfs == VX_VFS_NONE || vfs == VX_VFS_ROOT) {
        return VX_IMPORT_STAT_NO_EXIST;
    }
    // A native filesystem answers through its protocol table, without a Python method call.
    const vx_vfs_proto_t *proto = static_cast<const vx_vfs_proto_t *>(vx_proto_get(VX_QSTR_protocol_vfs, vfs->obj));
    if (proto != nullptr) {
        return (vx_import_stat_t)proto->import_stat(VX_OBJ_TO_PTR<void>(vfs->obj), path_out);
    }
    // A filesystem written in Python: ask its stat, any failure meaning none.
    vx_import_stat_t result = VX_IMPORT_STAT_NO_EXIST;
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        vx_obj_t arg = vx_obj_new_str(path_out, strlen(path_out));
        vx_obj_t stat = vx_vfs_proxy_call(vfs, VX_QSTR_stat, 1, &arg);
        vx_obj_t *items;
        // Raises unless stat returned exactly ten items, and that too leaves the result at
        // NO_EXIST.
        vx_obj_get_array_fixed_n(stat, 10, &items);
        vx_int_t mode = vx_obj_get_int(items[0]);
        // The first item is the mode; whatever lacks the directory bit is reported as a file.
        result = (mode & VX_S_IFDIR) ? VX_IMPORT_STAT_DIR : VX_IMPORT_STAT_FILE;
        nlr_pop();
    }
    return result;
}
