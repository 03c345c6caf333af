// The microcontroller module: the processor, interrupt guards, resets, the
// run mode of the next reset, and the pin namespace (Pin, pin).
#include "shared-bindings/microcontroller/__init__.h"

#include "py/argcheck.h"
#include "py/builtin.h"
#include "py/obj.h"
#include "py/objenum.h"
#include "py/objfun.h"
#include "py/runtime.h"
#include "shared-bindings/microcontroller/Pin.h"
#include "shared-bindings/microcontroller/Processor.h"
#include "shared-bindings/microcontroller/ResetReason.h"
#include "shared-bindings/microcontroller/RunMode.h"

// Binds the Python functions of the microcontroller module to the port's common_hal functions and
// lists the module's contents. Each wrapper converts its argument where it has one, calls the
// native function and returns None, except the reset wrapper, which does not return. The wrappers,
// the cpu instance, the types and the pin module meet in one constant globals table, which the
// registration at the end ties to the module's name.
static vx_obj_t mcu_delay_us(vx_obj_t delay_obj) {
    // The lower bound has to be checked before the cast below, which would turn -1 into
    // 4294967295.
    vx_int_t us = vx_arg_validate_int_min(vx_obj_get_int(delay_obj), 0, VX_QSTR_delay);
    common_hal_mcu_delay_us((uint32_t)us);
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_1(mcu_delay_us_obj, mcu_delay_us);

static vx_obj_t mcu_disable_interrupts() {
    common_hal_mcu_disable_interrupts();
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_0(mcu_disable_interrupts_obj, mcu_disable_interrupts);

static vx_obj_t mcu_enable_interrupts() {
    common_hal_mcu_enable_interrupts();
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_0(mcu_enable_interrupts_obj, mcu_enable_interrupts);

static vx_obj_t mcu_on_next_reset(vx_obj_t run_mode) {
    // The type argument restricts run_mode to RunMode members. The cast on the next line relies on
    // those members having been defined from mcu_runmode_t values.
    int mode = vx_obj_enum_value(run_mode, &mcu_runmode_type, VX_QSTR_run_mode);
    common_hal_mcu_on_next_reset((mcu_runmode_t)mode);
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_1(mcu_on_next_reset_obj, mcu_on_next_reset);

static vx_obj_t mcu_reset() {
    // The native function is declared [[noreturn]], which is why no return statement follows
    // although the wrapper has an object return type.
    common_hal_mcu_reset();
}
static VX_DEFINE_CONST_FUN_OBJ_0(mcu_reset_obj, mcu_reset);

// nvm and watchdog are listed with the value None, so reading them gives None rather than an
// AttributeError. Pin is the type of a pin, while pin is the module that holds the pins.
static const vx_rom_map_elem_t mcu_module_globals_table[] = {
    {VX_ROM_QSTR(VX_QSTR___name__), VX_ROM_QSTR(VX_QSTR_microcontroller)},
    {VX_ROM_QSTR(VX_QSTR_cpu), VX_ROM_PTR(&common_hal_mcu_processor_obj)},
    {VX_ROM_QSTR(VX_QSTR_delay_us), VX_ROM_PTR(&mcu_delay_us_obj)},
    {VX_ROM_QSTR(VX_QSTR_disable_interrupts), VX_ROM_PTR(&mcu_disable_interrupts_obj)},
    {VX_ROM_QSTR(VX_QSTR_enable_interrupts), VX_ROM_PTR(&mcu_enable_interrupts_obj)},
    {VX_ROM_QSTR(VX_QSTR_on_next_reset), VX_ROM_PTR(&mcu_on_next_reset_obj)},
    {VX_ROM_QSTR(VX_QSTR_reset), VX_ROM_PTR(&mcu_reset_obj)},
    {VX_ROM_QSTR(VX_QSTR_nvm), vx_const_none},
    {VX_ROM_QSTR(VX_QSTR_watchdog), vx_const_none},
    {VX_ROM_QSTR(VX_QSTR_Processor), VX_ROM_PTR(&mcu_processor_type)},
    {VX_ROM_QSTR(VX_QSTR_ResetReason), VX_ROM_PTR(&mcu_reset_reason_type)},
    {VX_ROM_QSTR(VX_QSTR_RunMode), VX_ROM_PTR(&mcu_runmode_type)},
    {VX_ROM_QSTR(VX_QSTR_Pin), VX_ROM_PTR(&mcu_pin_type)},
    {VX_ROM_QSTR(VX_QSTR_pin), VX_ROM_PTR(&mcu_pin_module)},
};
static VX_DEFINE_CONST_DICT(mcu_module_globals, mcu_module_globals_table);

// A const object at namespace scope has internal linkage in C++ unless it is first declared
// extern, so this line is what lets other source files refer to the module.
extern const vx_obj_module_t microcontroller_module;
const vx_obj_module_t microcontroller_module = {{&vx_type_module},
                                                const_cast<vx_obj_dict_t *>(&mcu_module_globals)};
VX_REGISTER_MODULE(VX_QSTR_microcontroller, microcontroller_module);
