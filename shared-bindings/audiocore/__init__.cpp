// The audiocore module: the basic sample sources and the shared properties.
#include "shared-bindings/audiocore/__init__.h"

#include "py/builtin.h"
#include "py/objfun.h"
#include "py/runtime.h"
#include "shared-bindings/audiocore/RawSample.h"
#include "shared-bindings/audiocore/WaveFile.h"
#include "shared-module/audiocore/__init__.h"

// Gives audio sources their common Python face: a context manager entry and properties for rate,
// sample width and channel count. Each accessor passes the object to a function of the shared
// module, so one set of property records can sit in the tables of different source types. The
// module table then publishes the two source types by name.
static vx_obj_t audiosample_enter(vx_obj_t self) {
    return self;
}
VX_DEFINE_CONST_FUN_OBJ_1(audiosample_enter_obj, audiosample_enter);

// The function called here ends in _obj because it returns a Python object; the callable wrappers
// in this file end in _fun instead.
static vx_obj_t audiosample_get_sample_rate(vx_obj_t self) {
    return audiosample_get_sample_rate_obj(self);
}
static VX_DEFINE_CONST_FUN_OBJ_1(audiosample_get_sample_rate_fun, audiosample_get_sample_rate);

// No range check is made at this level; the rate object goes on as given.
static vx_obj_t audiosample_set_sample_rate(vx_obj_t self, vx_obj_t rate) {
    audiosample_set_sample_rate_obj(self, rate);
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_2(audiosample_set_sample_rate_fun, audiosample_set_sample_rate);

// The three slots are getter, setter and deleter, so the rate can be assigned but not deleted.
const vx_obj_property_t audiosample_sample_rate_obj = {{&vx_type_property},
    {VX_ROM_PTR(&audiosample_get_sample_rate_fun), VX_ROM_PTR(&audiosample_set_sample_rate_fun), vx_const_none}};

static vx_obj_t audiosample_get_bits_per_sample(vx_obj_t self) {
    return audiosample_get_bits_per_sample_obj(self);
}
static VX_DEFINE_CONST_FUN_OBJ_1(audiosample_get_bits_per_sample_fun, audiosample_get_bits_per_sample);

// None in the setter slot is what makes this property read-only.
const vx_obj_property_t audiosample_bits_per_sample_obj = {
    {&vx_type_property}, {VX_ROM_PTR(&audiosample_get_bits_per_sample_fun), vx_const_none, vx_const_none}};

static vx_obj_t audiosample_get_channel_count(vx_obj_t self) {
    return audiosample_get_channel_count_obj(self);
}
static VX_DEFINE_CONST_FUN_OBJ_1(audiosample_get_channel_count_fun, audiosample_get_channel_count);

const vx_obj_property_t audiosample_channel_count_obj = {
    {&vx_type_property}, {VX_ROM_PTR(&audiosample_get_channel_count_fun), vx_const_none, vx_const_none}};

static const vx_rom_map_elem_t audiocore_module_globals_table[] = {
    {VX_ROM_QSTR(VX_QSTR___name__), VX_ROM_QSTR(VX_QSTR_audiocore)},
    {VX_ROM_QSTR(VX_QSTR_RawSample), VX_ROM_PTR(&audioio_rawsample_type)},
    {VX_ROM_QSTR(VX_QSTR_WaveFile), VX_ROM_PTR(&audioio_wavefile_type)},
};
static VX_DEFINE_CONST_DICT(audiocore_module_globals, audiocore_module_globals_table);

// The cast only fits the field's pointer type. The table is const, so nothing may write through
// it.
const vx_obj_module_t audiocore_module = {{&vx_type_module}, const_cast<vx_obj_dict_t *>(&audiocore_module_globals)};
VX_REGISTER_MODULE(VX_QSTR_audiocore, audiocore_module);
