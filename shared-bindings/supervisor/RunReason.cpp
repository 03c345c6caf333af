// supervisor.RunReason: STARTUP, AUTO_RELOAD, SUPERVISOR_RELOAD, REPL_RELOAD.
#include "shared-bindings/supervisor/RunReason.h"

#include "py/objenum.h"

// Gives each run reason one constant enum object, reachable from Python as a class attribute and
// from native code by its value. The members point to the type and the type's dict points to the
// members, so the type has to be declared ahead of both.
extern const vx_obj_type_t supervisor_run_reason_type;

static VX_DEFINE_ENUM_MEMBER(run_reason_startup_obj, supervisor_run_reason_type, VX_QSTR_supervisor, VX_QSTR_STARTUP,
                             RUN_REASON_STARTUP);
static VX_DEFINE_ENUM_MEMBER(run_reason_auto_reload_obj, supervisor_run_reason_type, VX_QSTR_supervisor, VX_QSTR_AUTO_RELOAD,
                             RUN_REASON_AUTO_RELOAD);
static VX_DEFINE_ENUM_MEMBER(run_reason_supervisor_reload_obj, supervisor_run_reason_type, VX_QSTR_supervisor, VX_QSTR_SUPERVISOR_RELOAD, RUN_REASON_SUPERVISOR_RELOAD);
static VX_DEFINE_ENUM_MEMBER(run_reason_repl_reload_obj, supervisor_run_reason_type, VX_QSTR_supervisor, VX_QSTR_REPL_RELOAD,
                             RUN_REASON_REPL_RELOAD);

// vx_obj_enum_find is given only the type, so a new reason needs an entry here as well as a member
// object to be found.
static const vx_rom_map_elem_t run_reason_locals_table[] = {
    {VX_ROM_QSTR(VX_QSTR_STARTUP), VX_ROM_PTR(&run_reason_startup_obj)},
    {VX_ROM_QSTR(VX_QSTR_AUTO_RELOAD), VX_ROM_PTR(&run_reason_auto_reload_obj)},
    {VX_ROM_QSTR(VX_QSTR_SUPERVISOR_RELOAD), VX_ROM_PTR(&run_reason_supervisor_reload_obj)},
    {VX_ROM_QSTR(VX_QSTR_REPL_RELOAD), VX_ROM_PTR(&run_reason_repl_reload_obj)},
};
static VX_DEFINE_CONST_DICT(run_reason_locals, run_reason_locals_table);

VX_DEFINE_CONST_OBJ_TYPE(supervisor_run_reason_type, VX_QSTR_RunReason, 0, vx_slot_print(vx_obj_enum_print),
                         vx_slot_locals_dict(&run_reason_locals));

// A value that matches no member becomes None, so a null object never reaches Python code.
vx_obj_t supervisor_run_reason_to_obj(supervisor_run_reason_t reason) {
    vx_obj_t o = vx_obj_enum_find(&supervisor_run_reason_type, reason);
    return o != VX_OBJ_NULL ? o : vx_const_none;
}
