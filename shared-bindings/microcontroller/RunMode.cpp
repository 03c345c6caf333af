// microcontroller.RunMode: UF2, NORMAL, SAFE_MODE, BOOTLOADER.
#include "shared-bindings/microcontroller/RunMode.h"

#include "py/objenum.h"

// Defines the four run modes as constant enum objects, each pairing a Python name with its
// mcu_runmode_t value. The members point to the type and the type's locals table points to the
// members, so the type must be declared before the members and defined after them.
extern const vx_obj_type_t mcu_runmode_type;

static VX_DEFINE_ENUM_MEMBER(runmode_uf2_obj, mcu_runmode_type, VX_QSTR_microcontroller, VX_QSTR_UF2, RUNMODE_UF2);
static VX_DEFINE_ENUM_MEMBER(runmode_normal_obj, mcu_runmode_type, VX_QSTR_microcontroller, VX_QSTR_NORMAL,
                             RUNMODE_NORMAL);
static VX_DEFINE_ENUM_MEMBER(runmode_safe_mode_obj, mcu_runmode_type, VX_QSTR_microcontroller, VX_QSTR_SAFE_MODE,
                             RUNMODE_SAFE_MODE);
static VX_DEFINE_ENUM_MEMBER(runmode_bootloader_obj, mcu_runmode_type, VX_QSTR_microcontroller,
                             VX_QSTR_BOOTLOADER, RUNMODE_BOOTLOADER);

static const vx_rom_map_elem_t runmode_locals_table[] = {
    {VX_ROM_QSTR(VX_QSTR_UF2), VX_ROM_PTR(&runmode_uf2_obj)},
    {VX_ROM_QSTR(VX_QSTR_NORMAL), VX_ROM_PTR(&runmode_normal_obj)},
    {VX_ROM_QSTR(VX_QSTR_SAFE_MODE), VX_ROM_PTR(&runmode_safe_mode_obj)},
    {VX_ROM_QSTR(VX_QSTR_BOOTLOADER), VX_ROM_PTR(&runmode_bootloader_obj)},
};
static VX_DEFINE_CONST_DICT(runmode_locals, runmode_locals_table);

// There is no make_new slot, so the type offers no constructor of its own and the table above
// supplies its members.
VX_DEFINE_CONST_OBJ_TYPE(mcu_runmode_type, VX_QSTR_RunMode, 0, vx_slot_print(vx_obj_enum_print),
                         vx_slot_locals_dict(&runmode_locals));
