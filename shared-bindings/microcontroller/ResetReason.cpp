// microcontroller.ResetReason.
#include "shared-bindings/microcontroller/ResetReason.h"

#include "py/objenum.h"

// Defines the ResetReason members as constant objects and converts native reset codes into them.
// Each member ties a Python name to an mcu_reset_reason_t value, the locals table makes it an
// attribute of the type, and mcu_reset_reason_to_obj goes from a value back to its member. A new
// reason therefore needs an enumerator, a RESET_REASON line and a table entry.
#define RESET_REASON(sym, member, value) \
    static VX_DEFINE_ENUM_MEMBER(sym, mcu_reset_reason_type, VX_QSTR_microcontroller, member, value)

RESET_REASON(reset_reason_power_on_obj, VX_QSTR_POWER_ON, MCU_RESET_REASON_POWER_ON);
RESET_REASON(reset_reason_brownout_obj, VX_QSTR_BROWNOUT, MCU_RESET_REASON_BROWNOUT);
RESET_REASON(reset_reason_software_obj, VX_QSTR_SOFTWARE, MCU_RESET_REASON_SOFTWARE);
RESET_REASON(reset_reason_deep_sleep_alarm_obj, VX_QSTR_DEEP_SLEEP_ALARM, MCU_RESET_REASON_DEEP_SLEEP_ALARM);
RESET_REASON(reset_reason_reset_pin_obj, VX_QSTR_RESET_PIN, MCU_RESET_REASON_RESET_PIN);
RESET_REASON(reset_reason_watchdog_obj, VX_QSTR_WATCHDOG, MCU_RESET_REASON_WATCHDOG);
RESET_REASON(reset_reason_unknown_obj, VX_QSTR_UNKNOWN, MCU_RESET_REASON_UNKNOWN);
RESET_REASON(reset_reason_rescue_debug_obj, VX_QSTR_RESCUE_DEBUG, MCU_RESET_REASON_RESCUE_DEBUG);

static const vx_rom_map_elem_t reset_reason_locals_table[] = {
    {VX_ROM_QSTR(VX_QSTR_POWER_ON), VX_ROM_PTR(&reset_reason_power_on_obj)},
    {VX_ROM_QSTR(VX_QSTR_BROWNOUT), VX_ROM_PTR(&reset_reason_brownout_obj)},
    {VX_ROM_QSTR(VX_QSTR_SOFTWARE), VX_ROM_PTR(&reset_reason_software_obj)},
    {VX_ROM_QSTR(VX_QSTR_DEEP_SLEEP_ALARM), VX_ROM_PTR(&reset_reason_deep_sleep_alarm_obj)},
    {VX_ROM_QSTR(VX_QSTR_RESET_PIN), VX_ROM_PTR(&reset_reason_reset_pin_obj)},
    {VX_ROM_QSTR(VX_QSTR_WATCHDOG), VX_ROM_PTR(&reset_reason_watchdog_obj)},
    {VX_ROM_QSTR(VX_QSTR_UNKNOWN), VX_ROM_PTR(&reset_reason_unknown_obj)},
    {VX_ROM_QSTR(VX_QSTR_RESCUE_DEBUG), VX_ROM_PTR(&reset_reason_rescue_debug_obj)},
};
static VX_DEFINE_CONST_DICT(reset_reason_locals, reset_reason_locals_table);

VX_DEFINE_CONST_OBJ_TYPE(mcu_reset_reason_type, VX_QSTR_ResetReason, 0, vx_slot_print(vx_obj_enum_print),
                         vx_slot_locals_dict(&reset_reason_locals));

// Searches the type's members for the code and replaces a null result with None, so a Python
// caller never receives a null object. For example, 5 gives ResetReason.WATCHDOG, while a code of
// 8, which has no member, gives None.
vx_obj_t mcu_reset_reason_to_obj(mcu_reset_reason_t reason) {
    vx_obj_t o = vx_obj_enum_find(&mcu_reset_reason_type, reason);
    return o != VX_OBJ_NULL ? o : vx_const_none;
}
