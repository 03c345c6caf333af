// The microcontroller module: the pin namespace (Pin, pin).
#include "shared-bindings/microcontroller/__init__.h"

#include "py/builtin.h"
#include "py/obj.h"
#include "shared-bindings/microcontroller/Pin.h"

static const vx_rom_map_elem_t mcu_module_globals_table[] = {
    {VX_ROM_QSTR(VX_QSTR___name__), VX_ROM_QSTR(VX_QSTR_microcontroller)},
    {VX_ROM_QSTR(VX_QSTR_Pin), VX_ROM_PTR(&mcu_pin_type)},
    {VX_ROM_QSTR(VX_QSTR_pin), VX_ROM_PTR(&mcu_pin_module)},
};
static VX_DEFINE_CONST_DICT(mcu_module_globals, mcu_module_globals_table);

extern const vx_obj_module_t microcontroller_module;
const vx_obj_module_t microcontroller_module = {{&vx_type_module},
                                                const_cast<vx_obj_dict_t *>(&mcu_module_globals)};
VX_REGISTER_MODULE(VX_QSTR_microcontroller, microcontroller_module);
