// halvane_bus_device.i2c_device: the I2CDevice class and its module.
#include "shared-bindings/halvane_bus_device/I2CDevice.h"

#include "py/argcheck.h"
#include "py/builtin.h"
#include "py/objfun.h"
#include "py/runtime.h"

static vx_obj_t i2cdevice_make_new(const vx_obj_type_t *type, size_t n_args, size_t n_kw, const vx_obj_t *all_args) {
    enum { ARG_i2c, ARG_device_address, ARG_probe };
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_i2c, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_device_address, VX_ARG_INT | VX_ARG_REQUIRED, {.u_int = 0}},
        {VX_QSTR_probe, VX_ARG_BOOL, {.u_bool = true}},
    };
    vx_arg_val_t args[VX_ARRAY_SIZE(allowed_args)];
    vx_arg_parse_all_kw_array(n_args, n_kw, all_args, VX_ARRAY_SIZE(allowed_args), allowed_args, args);
    halvane_bus_device_i2cdevice_obj_t *self = vx_obj_malloc(halvane_bus_device_i2cdevice_obj_t, type);
    common_hal_halvane_bus_device_i2cdevice_construct(self, args[ARG_i2c].u_obj,
                                                      (uint8_t)args[ARG_device_address].u_int);
    if (args[ARG_probe].u_bool) {
        common_hal_halvane_bus_device_i2cdevice_probe_for_device(self);
    }
    return VX_OBJ_FROM_PTR(self);
}

static vx_obj_t i2cdevice_enter(vx_obj_t self_in) {
    common_hal_halvane_bus_device_i2cdevice_lock(VX_OBJ_TO_PTR<halvane_bus_device_i2cdevice_obj_t>(self_in));
    return self_in;
}
static VX_DEFINE_CONST_FUN_OBJ_1(i2cdevice_enter_obj, i2cdevice_enter);

static vx_obj_t i2cdevice_exit(size_t n_args, const vx_obj_t *args) {
    common_hal_halvane_bus_device_i2cdevice_unlock(VX_OBJ_TO_PTR<halvane_bus_device_i2cdevice_obj_t>(args[0]));
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(i2cdevice_exit_obj, 4, 4, i2cdevice_exit);

// Calls the bus's method with the device address, the buffers and the
// slice keywords (end ones only when given).
static vx_obj_t forward(qstr method, size_t n_buffers, const qstr *kw_names, size_t n_kws, size_t n_args,
                        const vx_obj_t *pos_args, vx_map_t *kw_args) {
    halvane_bus_device_i2cdevice_obj_t *self = VX_OBJ_TO_PTR<halvane_bus_device_i2cdevice_obj_t>(pos_args[0]);
    if (n_args != 1 + n_buffers) {
        vx_arg_error_terse_mismatch();
    }
    vx_obj_t call[2 + 3 + 2 * 4];
    vx_load_method(self->i2c, method, call);
    size_t n = 2;
    call[n++] = VX_OBJ_NEW_SMALL_INT(self->device_address);
    for (size_t i = 0; i < n_buffers; i++) {
        call[n++] = pos_args[1 + i];
    }
    size_t kws = 0;
    for (size_t k = 0; k < n_kws; k++) {
        vx_map_elem_t *e = kw_args != nullptr ? vx_map_lookup(kw_args, VX_OBJ_NEW_QSTR(kw_names[k]), VX_MAP_LOOKUP)
                                              : nullptr;
        if (e != nullptr) {
            call[n++] = VX_OBJ_NEW_QSTR(kw_names[k]);
            call[n++] = e->value;
            kws++;
        }
    }
    if (kw_args != nullptr && kws != kw_args->used) {
        vx_arg_error_terse_mismatch();
    }
    vx_call_method_n_kw(1 + n_buffers, kws, call);
    return vx_const_none;
}

static vx_obj_t i2cdevice_readinto(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args) {
    static const qstr kws[] = {VX_QSTR_start, VX_QSTR_end};
    return forward(VX_QSTR_readfrom_into, 1, kws, 2, n_args, pos_args, kw_args);
}
static VX_DEFINE_CONST_FUN_OBJ_KW(i2cdevice_readinto_obj, 1, i2cdevice_readinto);

static vx_obj_t i2cdevice_write(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args) {
    static const qstr kws[] = {VX_QSTR_start, VX_QSTR_end};
    return forward(VX_QSTR_writeto, 1, kws, 2, n_args, pos_args, kw_args);
}
static VX_DEFINE_CONST_FUN_OBJ_KW(i2cdevice_write_obj, 1, i2cdevice_write);

static vx_obj_t i2cdevice_write_then_readinto(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args) {
    static const qstr kws[] = {VX_QSTR_out_start, VX_QSTR_out_end, VX_QSTR_in_start, VX_QSTR_in_end};
    return forward(VX_QSTR_writeto_then_readfrom, 2, kws, 4, n_args, pos_args, kw_args);
}
static VX_DEFINE_CONST_FUN_OBJ_KW(i2cdevice_write_then_readinto_obj, 1, i2cdevice_write_then_readinto);

static const vx_rom_map_elem_t i2cdevice_locals_table[] = {
    {VX_ROM_QSTR(VX_QSTR___enter__), VX_ROM_PTR(&i2cdevice_enter_obj)},
    {VX_ROM_QSTR(VX_QSTR___exit__), VX_ROM_PTR(&i2cdevice_exit_obj)},
    {VX_ROM_QSTR(VX_QSTR_readinto), VX_ROM_PTR(&i2cdevice_readinto_obj)},
    {VX_ROM_QSTR(VX_QSTR_write), VX_ROM_PTR(&i2cdevice_write_obj)},
    {VX_ROM_QSTR(VX_QSTR_write_then_readinto), VX_ROM_PTR(&i2cdevice_write_then_readinto_obj)},
};
static VX_DEFINE_CONST_DICT(i2cdevice_locals, i2cdevice_locals_table);

VX_DEFINE_CONST_OBJ_TYPE(halvane_bus_device_i2cdevice_type, VX_QSTR_I2CDevice, 0,
                         vx_slot_make_new(i2cdevice_make_new), vx_slot_locals_dict(&i2cdevice_locals));

static const vx_rom_map_elem_t i2c_device_module_globals_table[] = {
    {VX_ROM_QSTR(VX_QSTR___name__), VX_ROM_QSTR(VX_QSTR_halvane_bus_device_dot_i2c_device)},
    {VX_ROM_QSTR(VX_QSTR_I2CDevice), VX_ROM_PTR(&halvane_bus_device_i2cdevice_type)},
};
static VX_DEFINE_CONST_DICT(i2c_device_module_globals, i2c_device_module_globals_table);

const vx_obj_module_t halvane_bus_device_i2c_device_module = {
    {&vx_type_module}, const_cast<vx_obj_dict_t *>(&i2c_device_module_globals)};
VX_REGISTER_MODULE(VX_QSTR_halvane_bus_device_dot_i2c_device, halvane_bus_device_i2c_device_module);
