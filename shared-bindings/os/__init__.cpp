// The os module: argument checking and the module table.
#include "shared-bindings/os/__init__.h"

#include <cstring>

#include "extmod/vfs.h"
#include "py/argcheck.h"
#include "py/builtin.h"
#include "py/objfun.h"
#include "py/objnamedtuple.h"
#include "py/objstr.h"
#include "py/runtime.h"
#include "py/vxprint.h"
#include "py/vxversion.h"

// Turns Python calls on the os module into common_hal_os_* calls, which do the path and mount
// work. Path arguments go on as they came, because the functions behind the wrappers check and
// resolve them; only getenv and urandom prepare their arguments here. Operations without a result
// give None. A function reaches Python in three steps: the static wrapper, the function object
// made from it, and a row in the globals table at the end.
static vx_obj_t os_chdir(vx_obj_t path_in) {
    common_hal_os_chdir(path_in);
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_1(os_chdir_obj, os_chdir);

static vx_obj_t os_getcwd() {
    return common_hal_os_getcwd();
}
static VX_DEFINE_CONST_FUN_OBJ_0(os_getcwd_obj, os_getcwd);

// A setting that can't be read raises nothing here: the object passed as default comes back
// unchanged, or None when the caller gave none.
static vx_obj_t os_getenv(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args) {
    // These values index args, so their order must match the rows of allowed_args.
    enum { ARG_key, ARG_default };
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_key, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_default, VX_ARG_OBJ, {.u_rom_obj = vx_const_none}},
    };
    vx_arg_val_t args[VX_ARRAY_SIZE(allowed_args)];
    vx_arg_parse_all(n_args, pos_args, kw_args, VX_ARRAY_SIZE(allowed_args), allowed_args, args);
    vx_obj_t key = vx_vfs_str_arg(args[ARG_key].u_obj, VX_QSTR_key);
    return common_hal_os_getenv(vx_obj_str_get_str(key), args[ARG_default].u_obj);
}
static VX_DEFINE_CONST_FUN_OBJ_KW(os_getenv_obj, 1, os_getenv);

static vx_obj_t os_listdir(size_t n_args, const vx_obj_t *args) {
    // The function object admits 0 or 1 arguments, so args[0] is read only when it exists. Without
    // it the current directory is listed, which is "/" until a chdir has succeeded.
    vx_obj_t path = n_args == 1 ? args[0] : common_hal_os_getcwd();
    return common_hal_os_listdir(path);
}
static VX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(os_listdir_obj, 0, 1, os_listdir);

static vx_obj_t os_mkdir(vx_obj_t path_in) {
    common_hal_os_mkdir(path_in);
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_1(os_mkdir_obj, os_mkdir);

static vx_obj_t os_remove(vx_obj_t path_in) {
    common_hal_os_remove(path_in);
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_1(os_remove_obj, os_remove);

// The order matters: old_path is the first argument of the mount's own rename. Paths on two
// different mounts end in OSError EPERM, so this can't move a file between filesystems.
static vx_obj_t os_rename(vx_obj_t old_path, vx_obj_t new_path) {
    common_hal_os_rename(old_path, new_path);
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_2(os_rename_obj, os_rename);

static vx_obj_t os_rmdir(vx_obj_t path_in) {
    common_hal_os_rmdir(path_in);
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_1(os_rmdir_obj, os_rmdir);

// The virtual root belongs to no mount, so its answer is a made-up directory entry with zeros
// elsewhere; other paths are answered by their filesystem.
static vx_obj_t os_stat(vx_obj_t path_in) {
    return common_hal_os_stat(path_in);
}
static VX_DEFINE_CONST_FUN_OBJ_1(os_stat_obj, os_stat);

static vx_obj_t os_statvfs(vx_obj_t path_in) {
    return common_hal_os_statvfs(path_in);
}
static VX_DEFINE_CONST_FUN_OBJ_1(os_statvfs_obj, os_statvfs);

// Walks the mount table and flushes the FAT mounts; a pending block device error can surface here
// as an exception.
static vx_obj_t os_sync() {
    common_hal_os_sync();
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_0(os_sync_obj, os_sync);

// ---- uname -------------------------------------------------------------------

static const qstr uname_fields[5] = {
    VX_QSTR_sysname, VX_QSTR_nodename, VX_QSTR_release, VX_QSTR_version, VX_QSTR_machine,
};

static vx_obj_t os_uname() {
    // Paired by index with uname_fields, so both arrays must change together. Adjacent literals
    // are joined at compile time, which requires the VX_ macros to be string literals.
    static const char *const texts[5] = {
        VX_MCU_NAME,
        VX_MCU_NAME,
        "10.4.0",
        VX_VERSION_STRING " on " VX_VERSION_DATE,
        VX_BOARD_NAME " with " VX_MCU_NAME,
    };
    vx_obj_t items[5];
    for (size_t i = 0; i < 5; i++) {
        items[i] = vx_obj_new_str(texts[i], strlen(texts[i]));
    }
    return vx_obj_new_attrtuple(uname_fields, 5, items);
}
static VX_DEFINE_CONST_FUN_OBJ_0(os_uname_obj, os_uname);

static vx_obj_t os_urandom(vx_obj_t size_in) {
    // A negative size is refused before it is cast to size_t, where -1 would become a huge length.
    vx_int_t size = vx_arg_validate_int_min(vx_obj_get_int(size_in), 0, VX_QSTR_size);
    vstr_t vstr;
    vstr_init_len(&vstr, (size_t)size);
    // The port writes straight into the string buffer, so no second copy is needed. It is asked
    // even for size 0, so a port without a random source raises there too.
    if (!common_hal_os_urandom(reinterpret_cast<uint8_t *>(vstr.buf), (size_t)size)) {
        vx_raise_NotImplementedError(VX_ERROR_TEXT("No hardware random available"));
    }
    return vx_obj_new_str_type_from_vstr(&vx_type_bytes, &vstr);
}
static VX_DEFINE_CONST_FUN_OBJ_1(os_urandom_obj, os_urandom);

static vx_obj_t os_utime(vx_obj_t path_in, vx_obj_t times) {
    common_hal_os_utime(path_in, times);
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_2(os_utime_obj, os_utime);

// unlink and remove share one function object, so a change to os_remove affects both names. sep is
// a plain string, not a function.
static const vx_rom_map_elem_t os_module_globals_table[] = {
    {VX_ROM_QSTR(VX_QSTR___name__), VX_ROM_QSTR(VX_QSTR_os)},
    {VX_ROM_QSTR(VX_QSTR_chdir), VX_ROM_PTR(&os_chdir_obj)},
    {VX_ROM_QSTR(VX_QSTR_getcwd), VX_ROM_PTR(&os_getcwd_obj)},
    {VX_ROM_QSTR(VX_QSTR_getenv), VX_ROM_PTR(&os_getenv_obj)},
    {VX_ROM_QSTR(VX_QSTR_listdir), VX_ROM_PTR(&os_listdir_obj)},
    {VX_ROM_QSTR(VX_QSTR_mkdir), VX_ROM_PTR(&os_mkdir_obj)},
    {VX_ROM_QSTR(VX_QSTR_remove), VX_ROM_PTR(&os_remove_obj)},
    {VX_ROM_QSTR(VX_QSTR_rename), VX_ROM_PTR(&os_rename_obj)},
    {VX_ROM_QSTR(VX_QSTR_rmdir), VX_ROM_PTR(&os_rmdir_obj)},
    {VX_ROM_QSTR(VX_QSTR_sep), VX_ROM_QSTR(VX_QSTR__slash_)},
    {VX_ROM_QSTR(VX_QSTR_stat), VX_ROM_PTR(&os_stat_obj)},
    {VX_ROM_QSTR(VX_QSTR_statvfs), VX_ROM_PTR(&os_statvfs_obj)},
    {VX_ROM_QSTR(VX_QSTR_sync), VX_ROM_PTR(&os_sync_obj)},
    {VX_ROM_QSTR(VX_QSTR_uname), VX_ROM_PTR(&os_uname_obj)},
    {VX_ROM_QSTR(VX_QSTR_unlink), VX_ROM_PTR(&os_remove_obj)},
    {VX_ROM_QSTR(VX_QSTR_urandom), VX_ROM_PTR(&os_urandom_obj)},
    {VX_ROM_QSTR(VX_QSTR_utime), VX_ROM_PTR(&os_utime_obj)},
};
static VX_DEFINE_CONST_DICT(os_module_globals, os_module_globals_table);

// The module struct takes a non-const dict pointer, hence the cast; the table itself is declared
// const.
const vx_obj_module_t os_module = {{&vx_type_module}, const_cast<vx_obj_dict_t *>(&os_module_globals)};
VX_REGISTER_MODULE(VX_QSTR_os, os_module);
