// The storage module: argument checking and the module table.
#include "shared-bindings/storage/__init__.h"

#include "extmod/vfs_fat.h"
#include "py/argcheck.h"
#include "py/builtin.h"
#include "py/objfun.h"
#include "py/runtime.h"

// Checks the arguments of Python's storage calls and passes them to the common_hal_storage_*
// functions, which do the mounting, remounting, lookup and erasing. The functions with keywords
// share one pattern: an enum numbers the rows of allowed_args, vx_arg_parse_all fills args in that
// order, and the values are then read by enum name. The USB drive functions have nothing behind
// them and end in an exception. The table at the end binds the wrappers to their Python names.
static vx_obj_t storage_mount(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args) {
    // Keep this in step with the rows below: a swapped pair would read the wrong member of the
    // value union, such as u_bool for an object.
    enum { ARG_filesystem, ARG_mount_path, ARG_readonly };
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_filesystem, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_mount_path, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_readonly, VX_ARG_BOOL | VX_ARG_KW_ONLY, {.u_bool = false}},
    };
    vx_arg_val_t args[VX_ARRAY_SIZE(allowed_args)];
    vx_arg_parse_all(n_args, pos_args, kw_args, VX_ARRAY_SIZE(allowed_args), allowed_args, args);
    // Only a VfsFat object gets past this point, so other filesystem types are refused before a
    // mount is attempted.
    vx_obj_t vfs = vx_arg_validate_type(args[ARG_filesystem].u_obj, &vx_fat_vfs_type, VX_QSTR_filesystem);
    vx_obj_t path = vx_vfs_str_arg(args[ARG_mount_path].u_obj, VX_QSTR_mount_path);
    common_hal_storage_mount(vfs, path, args[ARG_readonly].u_bool);
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_KW(storage_mount_obj, 0, storage_mount);

static vx_obj_t storage_umount(vx_obj_t mount) {
    // The type of the argument picks the lookup: a str such as "/sd" is a mount path, and
    // everything else, bytes included, is treated as the filesystem object itself.
    if (vx_obj_is_str(mount)) {
        common_hal_storage_umount_path(mount);
    } else {
        common_hal_storage_umount_object(mount);
    }
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_1(storage_umount_obj, storage_umount);

// Leaving readonly out means false, so a bare remount("/") asks for a writable mount. readonly may
// be given by position, while disable_concurrent_write_protection must be named.
static vx_obj_t storage_remount(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args) {
    enum { ARG_mount_path, ARG_readonly, ARG_disable_concurrent_write_protection };
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_mount_path, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_readonly, VX_ARG_BOOL, {.u_bool = false}},
        {VX_QSTR_disable_concurrent_write_protection, VX_ARG_BOOL | VX_ARG_KW_ONLY, {.u_bool = false}},
    };
    vx_arg_val_t args[VX_ARRAY_SIZE(allowed_args)];
    vx_arg_parse_all(n_args, pos_args, kw_args, VX_ARRAY_SIZE(allowed_args), allowed_args, args);
    vx_obj_t path = vx_vfs_str_arg(args[ARG_mount_path].u_obj, VX_QSTR_mount_path);
    // Two bools stand side by side here, so the compiler would not notice if they were swapped.
    common_hal_storage_remount(path, args[ARG_readonly].u_bool, args[ARG_disable_concurrent_write_protection].u_bool);
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_KW(storage_remount_obj, 1, storage_remount);

static vx_obj_t storage_getmount(vx_obj_t mount_path) {
    return common_hal_storage_getmount(vx_vfs_str_arg(mount_path, VX_QSTR_mount_path));
}
static VX_DEFINE_CONST_FUN_OBJ_1(storage_getmount_obj, storage_getmount);

static vx_obj_t storage_erase_filesystem(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args) {
    enum { ARG_extended };
    // extended is taken as an object rather than a bool, with None as the default, so None and
    // false values both lead to the plain erase.
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_extended, VX_ARG_OBJ | VX_ARG_KW_ONLY, {.u_rom_obj = vx_const_none}},
    };
    vx_arg_val_t args[VX_ARRAY_SIZE(allowed_args)];
    vx_arg_parse_all(n_args, pos_args, kw_args, VX_ARRAY_SIZE(allowed_args), allowed_args, args);
    // The test is for truth, not for the value True: extended=1 is refused as well, and the
    // message still reads extended=True.
    if (args[ARG_extended].u_obj != vx_const_none && vx_obj_is_true(args[ARG_extended].u_obj)) {
        vx_raise_NotImplementedError_varg(VX_ERROR_TEXT("%q=%q"), VX_QSTR_extended, VX_QSTR_True);
    }
    // Declared noreturn, which is why no return value follows; a Python caller never gets control
    // back from a successful call.
    common_hal_storage_erase_filesystem(false);
}
static VX_DEFINE_CONST_FUN_OBJ_KW(storage_erase_filesystem_obj, 0, storage_erase_filesystem);

// The drive is part of the fixed USB configuration on this board.
static vx_obj_t storage_usb_drive_unchangeable() {
    // The raise takes the place of a return value.
    vx_raise_RuntimeError(VX_ERROR_TEXT("Cannot change USB devices now"));
}
// Three function objects share one body, so the three Python names fail with the same
// RuntimeError. They are registered without parameters.
static VX_DEFINE_CONST_FUN_OBJ_0(storage_disable_usb_drive_obj, storage_usb_drive_unchangeable);
static VX_DEFINE_CONST_FUN_OBJ_0(storage_enable_usb_drive_obj, storage_usb_drive_unchangeable);
static VX_DEFINE_CONST_FUN_OBJ_0(storage_unsafe_disable_usb_drive_obj, storage_usb_drive_unchangeable);

// VfsFat is the type itself, listed so that scripts can create the object that mount requires.
static const vx_rom_map_elem_t storage_module_globals_table[] = {
    {VX_ROM_QSTR(VX_QSTR___name__), VX_ROM_QSTR(VX_QSTR_storage)},
    {VX_ROM_QSTR(VX_QSTR_mount), VX_ROM_PTR(&storage_mount_obj)},
    {VX_ROM_QSTR(VX_QSTR_umount), VX_ROM_PTR(&storage_umount_obj)},
    {VX_ROM_QSTR(VX_QSTR_remount), VX_ROM_PTR(&storage_remount_obj)},
    {VX_ROM_QSTR(VX_QSTR_getmount), VX_ROM_PTR(&storage_getmount_obj)},
    {VX_ROM_QSTR(VX_QSTR_erase_filesystem), VX_ROM_PTR(&storage_erase_filesystem_obj)},
    {VX_ROM_QSTR(VX_QSTR_disable_usb_drive), VX_ROM_PTR(&storage_disable_usb_drive_obj)},
    {VX_ROM_QSTR(VX_QSTR_enable_usb_drive), VX_ROM_PTR(&storage_enable_usb_drive_obj)},
    {VX_ROM_QSTR(VX_QSTR_unsafe_disable_usb_drive), VX_ROM_PTR(&storage_unsafe_disable_usb_drive_obj)},
    {VX_ROM_QSTR(VX_QSTR_VfsFat), VX_ROM_PTR(&vx_fat_vfs_type)},
};
static VX_DEFINE_CONST_DICT(storage_module_globals, storage_module_globals_table);

const vx_obj_module_t storage_module = {{&vx_type_module}, const_cast<vx_obj_dict_t *>(&storage_module_globals)};
VX_REGISTER_MODULE(VX_QSTR_storage, storage_module);
