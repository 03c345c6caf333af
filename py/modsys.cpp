// The sys module: the interpreter's version and platform, the program's
// arguments, the module search path and the loaded modules.
#include "py/builtin.h"
#include "py/argcheck.h"
#include "py/objattrtuple.h"
#include "py/objexcept.h"
#include "py/objint.h"
#include "py/runtime.h"
#include "py/vxstate.h"
#include "py/vxversion.h"
#include "py/vxyfile.h"
#include "py/modsys_stdio.h"

// A str object in read-only data (its hash is computed when asked for).
#define ROM_STR(name, text) \
    static const vx_obj_str_t name = {{&vx_type_str}, 0, sizeof(text) - 1, reinterpret_cast<const byte *>(text)}

// ROM_STR takes the length with sizeof, so the version macros must be string literals that join
// into one. The leading 3.4.0 repeats sys_version_info_obj and has to change with it.
ROM_STR(sys_version_obj, "3.4.0; Velorin " VX_VERSION_STRING " on " VX_VERSION_DATE);
ROM_STR(sys_machine_obj, VX_BOARD_NAME " with " VX_MCU_NAME);

static const vx_rom_tuple_t<3> sys_version_info_obj = {{&vx_type_tuple}, 3,
    {VX_ROM_INT(3), VX_ROM_INT(4), VX_ROM_INT(0)}};

// Written out by hand rather than derived from VX_VERSION_STRING, so a version change has to be
// made here too.
static const vx_rom_tuple_t<4> sys_impl_version_obj = {{&vx_type_tuple}, 4,
    {VX_ROM_INT(10), VX_ROM_INT(4), VX_ROM_INT(0), VX_ROM_QSTR(VX_QSTR_)}};

// The names pair by position with the first four items of sys_implementation_obj, whose fifth
// slot, not counted in its length of 4, points to this array. Reordering one without the other
// would mislabel the values.
static const qstr sys_impl_fields[] = {VX_QSTR_name, VX_QSTR_version, VX_QSTR__machine, VX_QSTR__vxy};
static const vx_rom_attrtuple_t<4> sys_implementation_obj = {{&vx_type_attrtuple}, 4,
    {VX_ROM_QSTR(VX_QSTR_velorin), VX_ROM_PTR(&sys_impl_version_obj), VX_ROM_PTR(&sys_machine_obj),
        VX_ROM_INT(VX_VXY_SYS_IMPL), VX_ROM_PTR(sys_impl_fields)}};

// exit([code]): raises SystemExit(code), or SystemExit() without a code.
static vx_obj_t sys_exit(size_t n_args, const vx_obj_t *args) {
    // nlr_raise doesn't return, so no return value is needed. exit(3) passes n_args = 1 and so
    // raises SystemExit(3).
    nlr_raise(vx_obj_exception_make_new(&vx_type_SystemExit, n_args, 0, args));
}
static VX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(sys_exit_obj, 0, 1, sys_exit);

// argv and modules are addresses of objects inside the VM state, so this constant table still
// shows their current contents. path and maxsize are absent; vx_module_sys_attr supplies them.
static const vx_rom_map_elem_t vx_module_sys_globals_table[] = {
    {VX_ROM_QSTR(VX_QSTR___name__), VX_ROM_QSTR(VX_QSTR_sys)},
    {VX_ROM_QSTR(VX_QSTR_argv), VX_ROM_PTR(&VX_STATE_VM(vx_sys_argv_obj))},
    {VX_ROM_QSTR(VX_QSTR_version), VX_ROM_PTR(&sys_version_obj)},
    {VX_ROM_QSTR(VX_QSTR_version_info), VX_ROM_PTR(&sys_version_info_obj)},
    {VX_ROM_QSTR(VX_QSTR_implementation), VX_ROM_PTR(&sys_implementation_obj)},
    {VX_ROM_QSTR(VX_QSTR_platform), VX_ROM_QSTR(VX_QSTR_Zephyr)},
    {VX_ROM_QSTR(VX_QSTR_byteorder), VX_ROM_QSTR(VX_QSTR_little)},
    {VX_ROM_QSTR(VX_QSTR_exit), VX_ROM_PTR(&sys_exit_obj)},
    {VX_ROM_QSTR(VX_QSTR_modules), VX_ROM_PTR(&VX_STATE_VM(vx_loaded_modules_dict))},
    {VX_ROM_QSTR(VX_QSTR_stdin), VX_ROM_PTR(&vx_sys_stdin_obj)},
    {VX_ROM_QSTR(VX_QSTR_stdout), VX_ROM_PTR(&vx_sys_stdout_obj)},
    {VX_ROM_QSTR(VX_QSTR_stderr), VX_ROM_PTR(&vx_sys_stderr_obj)},
};
static VX_DEFINE_CONST_DICT(vx_module_sys_globals, vx_module_sys_globals_table);

const vx_obj_module_t vx_module_sys = {{&vx_type_module}, const_cast<vx_obj_dict_t *>(&vx_module_sys_globals)};
VX_REGISTER_MODULE(VX_QSTR_sys, vx_module_sys);

// Handles the attributes the constant table can't hold. An empty dest[0] asks for a load;
// otherwise dest[1] holds the value to store, or is empty for a delete. True means the name was
// dealt with here, and false leaves dest untouched.
bool vx_module_sys_attr(qstr attr, vx_obj_t *dest) {
    if (attr == VX_QSTR_path) {
        if (dest[0] == VX_OBJ_NULL) {
            dest[0] = VX_STATE_VM(sys_mutable)[VX_SYS_MUTABLE_PATH];
        } else if (dest[1] != VX_OBJ_NULL) {
            // sys.path = [...]: the search uses whatever list it finds here.
            VX_STATE_VM(sys_mutable)[VX_SYS_MUTABLE_PATH] = dest[1];
            // Clearing dest[0] marks the store as done; a delete of path skips this and leaves
            // dest as it came.
            dest[0] = VX_OBJ_NULL;
        }
        return true;
    }
    // Only loads match, so an attempt to assign maxsize falls through to false.
    if (attr == VX_QSTR_maxsize && dest[0] == VX_OBJ_NULL) {
        // The largest machine integer: beyond the small-integer range.
        dest[0] = vx_obj_new_int_from_ll(2147483647);
        return true;
    }
    return false;
}
