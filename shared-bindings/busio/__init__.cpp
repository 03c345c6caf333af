// The busio module. Buses come from the board (board.I2C(), ...): building
// one from pins is refused on this port.
#include "py/argcheck.h"
#include "py/builtin.h"
#include "py/obj.h"
#include "py/runtime.h"
#include "shared-bindings/busio/I2C.h"
#include "shared-bindings/busio/SPI.h"
#include "shared-bindings/busio/UART.h"

static const vx_rom_map_elem_t busio_module_globals_table[] = {
    {VX_ROM_QSTR(VX_QSTR___name__), VX_ROM_QSTR(VX_QSTR_busio)},
    {VX_ROM_QSTR(VX_QSTR_I2C), VX_ROM_PTR(&busio_i2c_type)},
    {VX_ROM_QSTR(VX_QSTR_SPI), VX_ROM_PTR(&busio_spi_type)},
    {VX_ROM_QSTR(VX_QSTR_UART), VX_ROM_PTR(&busio_uart_type)},
};
static VX_DEFINE_CONST_DICT(busio_module_globals, busio_module_globals_table);

extern const vx_obj_module_t busio_module;
const vx_obj_module_t busio_module = {{&vx_type_module}, const_cast<vx_obj_dict_t *>(&busio_module_globals)};
VX_REGISTER_MODULE(VX_QSTR_busio, busio_module);
