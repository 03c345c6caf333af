// microcontroller.Processor, whose one instance is microcontroller.cpu:
// read-only frequency, voltage, temperature, uid and reset_reason.
#include "shared-bindings/microcontroller/Processor.h"

#include "py/objarray.h"
#include "py/objfun.h"
#include "py/objint.h"
#include "py/objtype.h"
#include "py/runtime.h"

// Exposes the processor to Python as one constant object whose attributes are fetched on each
// read. An attribute lookup finds a property in the locals table, the property calls its getter,
// and the getter asks the common_hal layer for the value and wraps it in a Python object. The
// instance holds nothing beyond its type pointer, so the getters ignore self and there is no state
// to set up or release.
const mcu_processor_obj_t common_hal_mcu_processor_obj = {{&mcu_processor_type}};

static vx_obj_t processor_get_frequency(vx_obj_t self_in) {
    (void)self_in;
    // The frequency is a uint32_t, so the unsigned constructor keeps values of 2^31 and above
    // positive.
    return vx_obj_new_int_from_uint(common_hal_mcu_processor_get_frequency());
}
static VX_DEFINE_CONST_FUN_OBJ_1(processor_get_frequency_obj, processor_get_frequency);

static vx_obj_t processor_get_voltage(vx_obj_t self_in) {
    (void)self_in;
    return vx_obj_new_float(common_hal_mcu_processor_get_voltage());
}
static VX_DEFINE_CONST_FUN_OBJ_1(processor_get_voltage_obj, processor_get_voltage);

static vx_obj_t processor_get_temperature(vx_obj_t self_in) {
    (void)self_in;
    return vx_obj_new_float(common_hal_mcu_processor_get_temperature());
}
static VX_DEFINE_CONST_FUN_OBJ_1(processor_get_temperature_obj, processor_get_temperature);

static vx_obj_t processor_get_uid(vx_obj_t self_in) {
    (void)self_in;
    // This is a true array, so sizeof raw below is the full 32 bytes, matching what the common_hal
    // function is declared to fill.
    uint8_t raw[COMMON_HAL_MCU_PROCESSOR_UID_LENGTH];
    common_hal_mcu_processor_get_uid(raw);
    return vx_obj_new_bytearray(sizeof raw, raw);
}
static VX_DEFINE_CONST_FUN_OBJ_1(processor_get_uid_obj, processor_get_uid);

static vx_obj_t processor_get_reset_reason(vx_obj_t self_in) {
    (void)self_in;
    return mcu_reset_reason_to_obj(common_hal_mcu_processor_get_reset_reason());
}
static VX_DEFINE_CONST_FUN_OBJ_1(processor_get_reset_reason_obj, processor_get_reset_reason);

// Builds a read-only property: the getter slot is filled, while the setter and deleter slots hold
// None. The name is pasted into both identifiers, so processor_get_<name>_obj must be defined
// before the macro is used.
#define PROCESSOR_PROPERTY(name)                                  \
    static const vx_obj_property_t processor_##name##_obj = {     \
        {&vx_type_property}, {VX_ROM_PTR(&processor_get_##name##_obj), vx_const_none, vx_const_none}}

PROCESSOR_PROPERTY(frequency);
PROCESSOR_PROPERTY(voltage);
PROCESSOR_PROPERTY(temperature);
PROCESSOR_PROPERTY(uid);
PROCESSOR_PROPERTY(reset_reason);

static const vx_rom_map_elem_t processor_locals_table[] = {
    {VX_ROM_QSTR(VX_QSTR_frequency), VX_ROM_PTR(&processor_frequency_obj)},
    {VX_ROM_QSTR(VX_QSTR_voltage), VX_ROM_PTR(&processor_voltage_obj)},
    {VX_ROM_QSTR(VX_QSTR_temperature), VX_ROM_PTR(&processor_temperature_obj)},
    {VX_ROM_QSTR(VX_QSTR_uid), VX_ROM_PTR(&processor_uid_obj)},
    {VX_ROM_QSTR(VX_QSTR_reset_reason), VX_ROM_PTR(&processor_reset_reason_obj)},
};
static VX_DEFINE_CONST_DICT(processor_locals, processor_locals_table);

VX_DEFINE_CONST_OBJ_TYPE(mcu_processor_type, VX_QSTR_Processor, TYPE_FLAG_ACCESSOR_HOOKS,
                         vx_slot_locals_dict(&processor_locals));
