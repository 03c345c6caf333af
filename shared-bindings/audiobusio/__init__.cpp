// The audiobusio module: I2SOut, and PDMIn, which this port cannot build.
#include "py/builtin.h"
#include "py/obj.h"
#include "py/runtime.h"
#include "ports/zephyr/common-hal/audiobusio/I2SOut.h"

// Builds the audiobusio globals and registers the module, taking the I2SOut type from its own
// source. PDMIn exists as a type so that looking up the name succeeds, but calling it ignores the
// arguments and raises NotImplementedError with the class name.
static vx_obj_t audiobusio_pdmin_make_new(const vx_obj_type_t *type, size_t n_args, size_t n_kw,
                                          const vx_obj_t *args) {
    vx_raise_NotImplementedError_varg(VX_ERROR_TEXT("%q"), VX_QSTR_PDMIn);
}

VX_DEFINE_CONST_OBJ_TYPE(audiobusio_pdmin_type, VX_QSTR_PDMIn, 0, vx_slot_make_new(audiobusio_pdmin_make_new));

static const vx_rom_map_elem_t audiobusio_module_globals_table[] = {
    {VX_ROM_QSTR(VX_QSTR___name__), VX_ROM_QSTR(VX_QSTR_audiobusio)},
    {VX_ROM_QSTR(VX_QSTR_I2SOut), VX_ROM_PTR(&audiobusio_i2sout_type)},
    {VX_ROM_QSTR(VX_QSTR_PDMIn), VX_ROM_PTR(&audiobusio_pdmin_type)},
};
static VX_DEFINE_CONST_DICT(audiobusio_module_globals, audiobusio_module_globals_table);

// A const object at namespace scope has internal linkage in C++; this declaration gives the module
// external linkage so that other sources can refer to it.
extern const vx_obj_module_t audiobusio_module;
const vx_obj_module_t audiobusio_module = {{&vx_type_module}, const_cast<vx_obj_dict_t *>(&audiobusio_module_globals)};
VX_REGISTER_MODULE(VX_QSTR_audiobusio, audiobusio_module);
