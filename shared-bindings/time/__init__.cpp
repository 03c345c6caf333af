// The time module's clock functions: monotonic time and sleeping.
#include "py/argcheck.h"
#include "py/builtin.h"
#include "py/obj.h"
#include "py/objint.h"
#include "py/runtime.h"
#include "py/vxhal.h"
#include "supervisor/port.h"
#include "supervisor/shared/tick.h"

static vx_obj_t time_monotonic() {
    return vx_obj_new_float((float)supervisor_ticks_ms64() / 1000.0f);
}
static VX_DEFINE_CONST_FUN_OBJ_0(time_monotonic_obj, time_monotonic);

// Ticks of 1/1024 s and sub-ticks of 1/32768 s, in nanoseconds.
static vx_obj_t time_monotonic_ns() {
    uint8_t subticks = 0;
    uint64_t ticks = port_get_raw_ticks(&subticks);
    long long ns = (long long)(ticks * 9765625ull / 10ull) + (long long)subticks * 30518;
    return vx_obj_new_int_from_ll(ns);
}
static VX_DEFINE_CONST_FUN_OBJ_0(time_monotonic_ns_obj, time_monotonic_ns);

static vx_obj_t time_sleep(vx_obj_t seconds_o) {
    float seconds = vx_obj_get_float(seconds_o);
    vx_int_t ms = (vx_int_t)(seconds * 1000.0f + 0.5f);
    if (seconds < 0) {
        vx_arg_validate_int_min(-1, 0, VX_QSTR_seconds);
    }
    vx_hal_delay_ms((vx_uint_t)ms);
    vx_handle_pending(true);
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_1(time_sleep_obj, time_sleep);

static const vx_rom_map_elem_t time_module_globals_table[] = {
    {VX_ROM_QSTR(VX_QSTR___name__), VX_ROM_QSTR(VX_QSTR_time)},
    {VX_ROM_QSTR(VX_QSTR_monotonic), VX_ROM_PTR(&time_monotonic_obj)},
    {VX_ROM_QSTR(VX_QSTR_monotonic_ns), VX_ROM_PTR(&time_monotonic_ns_obj)},
    {VX_ROM_QSTR(VX_QSTR_sleep), VX_ROM_PTR(&time_sleep_obj)},
};
static VX_DEFINE_CONST_DICT(time_module_globals, time_module_globals_table);

extern const vx_obj_module_t time_module;
const vx_obj_module_t time_module = {{&vx_type_module}, const_cast<vx_obj_dict_t *>(&time_module_globals)};
VX_REGISTER_MODULE(VX_QSTR_time, time_module);
