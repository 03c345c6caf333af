// The errno module: error numbers, their names and the texts OSError prints.
#include <cstring>

#include "py/moderrno.h"
#include "py/builtin.h"
#include "py/objfun.h"
#include "py/runtime.h"

// Links error numbers to their names in both directions through two read-only tables: one keyed by
// number and published as errorcode, the other keyed by name and forming the module's globals.
// vx_errno_to_str searches the first table for a name. vx_common_errno_to_str prefers a worded
// description and falls back on that name. The tables are separate lists, so a new error has to be
// entered in both to be found either way.
#define ERRNO_ENTRY(name) {VX_ROM_INT(VX_##name), VX_ROM_QSTR(VX_QSTR_##name)}
static const vx_rom_map_elem_t errorcode_table[] = {
    ERRNO_ENTRY(EPERM), ERRNO_ENTRY(ENOENT), ERRNO_ENTRY(EIO), ERRNO_ENTRY(EBADF), ERRNO_ENTRY(EAGAIN),
    ERRNO_ENTRY(ENOMEM), ERRNO_ENTRY(EACCES), ERRNO_ENTRY(EEXIST), ERRNO_ENTRY(ENODEV), ERRNO_ENTRY(EISDIR),
    ERRNO_ENTRY(EINVAL), ERRNO_ENTRY(ENOSPC), ERRNO_ENTRY(EROFS), ERRNO_ENTRY(EOPNOTSUPP), ERRNO_ENTRY(EADDRINUSE),
    ERRNO_ENTRY(ECONNABORTED), ERRNO_ENTRY(ECONNRESET), ERRNO_ENTRY(ENOBUFS), ERRNO_ENTRY(ENOTCONN),
    ERRNO_ENTRY(ETIMEDOUT), ERRNO_ENTRY(ECONNREFUSED), ERRNO_ENTRY(EHOSTUNREACH), ERRNO_ENTRY(EALREADY),
    ERRNO_ENTRY(EINPROGRESS),
};
// Integer keys: lookups compare by value.
static VX_DEFINE_CONST_DICT_KEYS(vx_errorcode_dict, errorcode_table, 0);

// The mirror of ERRNO_ENTRY, with the name as key: ERRNO_CONST(ENOENT) yields the pair ENOENT and
// 2, which is what makes errno.ENOENT resolve.
#define ERRNO_CONST(name) {VX_ROM_QSTR(VX_QSTR_##name), VX_ROM_INT(VX_##name)}
static const vx_rom_map_elem_t errno_module_globals_table[] = {
    {VX_ROM_QSTR(VX_QSTR___name__), VX_ROM_QSTR(VX_QSTR_errno)},
    {VX_ROM_QSTR(VX_QSTR_errorcode), VX_ROM_PTR(&vx_errorcode_dict)},
    ERRNO_CONST(EPERM), ERRNO_CONST(ENOENT), ERRNO_CONST(EIO), ERRNO_CONST(EBADF), ERRNO_CONST(EAGAIN),
    ERRNO_CONST(ENOMEM), ERRNO_CONST(EACCES), ERRNO_CONST(EEXIST), ERRNO_CONST(ENODEV), ERRNO_CONST(EISDIR),
    ERRNO_CONST(EINVAL), ERRNO_CONST(ENOSPC), ERRNO_CONST(EROFS), ERRNO_CONST(EOPNOTSUPP), ERRNO_CONST(EADDRINUSE),
    ERRNO_CONST(ECONNABORTED), ERRNO_CONST(ECONNRESET), ERRNO_CONST(ENOBUFS), ERRNO_CONST(ENOTCONN),
    ERRNO_CONST(ETIMEDOUT), ERRNO_CONST(ECONNREFUSED), ERRNO_CONST(EHOSTUNREACH), ERRNO_CONST(EALREADY),
    ERRNO_CONST(EINPROGRESS),
};
static VX_DEFINE_CONST_DICT(vx_module_errno_globals, errno_module_globals_table);

const vx_obj_module_t vx_module_errno = {{&vx_type_module}, const_cast<vx_obj_dict_t *>(&vx_module_errno_globals)};
VX_REGISTER_EXTENSIBLE_MODULE(VX_QSTR_errno, vx_module_errno);

// Returns VX_QSTR_NULL for a number that is not in errorcode_table, so callers must test for it
// before using the name.
qstr vx_errno_to_str(vx_obj_t errno_val) {
    // The lookup takes a non-const map, hence the cast. VX_MAP_LOOKUP asks for a plain search,
    // which matters because the table is constant data.
    vx_map_elem_t *elem = vx_map_lookup(const_cast<vx_map_t *>(&vx_errorcode_dict.map), errno_val, VX_MAP_LOOKUP);
    if (elem == nullptr) {
        return VX_QSTR_NULL;
    }
    // ERRNO_ENTRY stores a qstr as each value, so it can be unpacked without a type check.
    return VX_OBJ_QSTR_VALUE(elem->value);
}

// The result may be buf, an interned name or null, so callers must use the returned pointer and
// not read buf directly. VX_ENOENT with enough room gives its text in buf; 9 has no text here and
// gives "EBADF" with buf untouched; 7 is in neither list and gives null.
const char *vx_common_errno_to_str(vx_obj_t errno_val, char *buf, size_t len) {
    if (!vx_obj_is_small_int(errno_val)) {
        return nullptr;
    }
    const compressed_string *desc = nullptr;
    switch (VX_OBJ_SMALL_INT_VALUE(errno_val)) {
        case VX_EPERM: desc = VX_ERROR_TEXT("Operation not permitted"); break;
        case VX_ENOENT: desc = VX_ERROR_TEXT("No such file/directory"); break;
        case VX_EIO: desc = VX_ERROR_TEXT("Input/output error"); break;
        case VX_EACCES: desc = VX_ERROR_TEXT("Permission denied"); break;
        case VX_EEXIST: desc = VX_ERROR_TEXT("File exists"); break;
        case VX_ENODEV: desc = VX_ERROR_TEXT("No such device"); break;
        case VX_EINVAL: desc = VX_ERROR_TEXT("Invalid argument"); break;
        case VX_ENOSPC: desc = VX_ERROR_TEXT("No space left on device"); break;
        case VX_EROFS: desc = VX_ERROR_TEXT("Read-only filesystem"); break;
        default: break;
    }
    // decompress is not told the size of buf, so the length has to be checked first. A text that
    // doesn't fit is not cut short: the short name is returned instead.
    if (desc != nullptr && decompress_length(desc) <= len) {
        decompress(desc, buf);
        return buf;
    }
    qstr name = vx_errno_to_str(errno_val);
    if (name == VX_QSTR_NULL) {
        return nullptr;
    }
    return qstr_str(name);
}
