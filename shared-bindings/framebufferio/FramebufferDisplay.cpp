// framebufferio.FramebufferDisplay: a display over a framebuffer object.
#include "shared-bindings/framebufferio/FramebufferDisplay.h"

#include "py/argcheck.h"
#include "py/builtin.h"
#include "py/objproperty.h"
#include "py/runtime.h"
#include "shared-bindings/displayio/Group.h"
#include "shared-bindings/displayio/display_args.h"
#include "shared-module/displayio/__init__.h"

static framebufferio_framebufferdisplay_obj_t *native_display(vx_obj_t self_in) {
    return VX_OBJ_TO_PTR<framebufferio_framebufferdisplay_obj_t>(self_in);
}

static vx_obj_t framebufferdisplay_make_new(const vx_obj_type_t *type, size_t n_args, size_t n_kw,
                                            const vx_obj_t *all_args) {
    enum { ARG_framebuffer, ARG_rotation, ARG_auto_refresh };
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_framebuffer, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_rotation, VX_ARG_INT | VX_ARG_KW_ONLY, {.u_int = 0}},
        {VX_QSTR_auto_refresh, VX_ARG_BOOL | VX_ARG_KW_ONLY, {.u_bool = true}},
    };
    vx_arg_val_t args[VX_ARRAY_SIZE(allowed_args)];
    vx_arg_parse_all_kw_array(n_args, n_kw, all_args, VX_ARRAY_SIZE(allowed_args), allowed_args, args);
    vx_obj_t framebuffer = args[ARG_framebuffer].u_obj;
    const framebuffer_p_t *protocol =
        static_cast<const framebuffer_p_t *>(vx_proto_get_or_throw(VX_QSTR_protocol_framebuffer, framebuffer));
    vx_int_t rotation = displayio_validate_rotation(args[ARG_rotation].u_int);
    framebufferio_framebufferdisplay_obj_t *self =
        &allocate_display_or_raise()->framebuffer_display;
    self->base.type = &framebufferio_framebufferdisplay_type;
    self->framebuffer_protocol = protocol;
    common_hal_framebufferio_framebufferdisplay_construct(self, framebuffer, (uint16_t)rotation,
                                                          args[ARG_auto_refresh].u_bool);
    return VX_OBJ_FROM_PTR(self);
}

static vx_obj_t framebufferdisplay_refresh(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args) {
    uint32_t target_ms, max_ms;
    displayio_parse_refresh_args(n_args - 1, pos_args + 1, kw_args, &target_ms, &max_ms);
    return vx_obj_new_bool(
        common_hal_framebufferio_framebufferdisplay_refresh(native_display(pos_args[0]), target_ms, max_ms));
}
static VX_DEFINE_CONST_FUN_OBJ_KW(framebufferdisplay_refresh_obj, 1, framebufferdisplay_refresh);

static vx_obj_t framebufferdisplay_get_auto_refresh(vx_obj_t self_in) {
    return vx_obj_new_bool(common_hal_framebufferio_framebufferdisplay_get_auto_refresh(native_display(self_in)));
}
static vx_obj_t framebufferdisplay_set_auto_refresh(vx_obj_t self_in, vx_obj_t v) {
    common_hal_framebufferio_framebufferdisplay_set_auto_refresh(native_display(self_in), vx_obj_is_true(v));
    return vx_const_none;
}
VX_PROPERTY_GETSET(framebufferdisplay_auto_refresh_obj, framebufferdisplay_get_auto_refresh,
                   framebufferdisplay_set_auto_refresh);

static vx_obj_t framebufferdisplay_get_brightness(vx_obj_t self_in) {
    float b = common_hal_framebufferio_framebufferdisplay_get_brightness(native_display(self_in));
    if (b < 0) {
        vx_raise_RuntimeError(VX_ERROR_TEXT("Brightness not adjustable"));
    }
    return vx_obj_new_float(b);
}
static vx_obj_t framebufferdisplay_set_brightness(vx_obj_t self_in, vx_obj_t v) {
    float b = vx_arg_validate_obj_float_range(v, 0, 1, VX_QSTR_brightness);
    if (!common_hal_framebufferio_framebufferdisplay_set_brightness(native_display(self_in), b)) {
        vx_raise_RuntimeError(VX_ERROR_TEXT("Brightness not adjustable"));
    }
    return vx_const_none;
}
VX_PROPERTY_GETSET(framebufferdisplay_brightness_obj, framebufferdisplay_get_brightness,
                   framebufferdisplay_set_brightness);

static vx_obj_t framebufferdisplay_get_width(vx_obj_t self_in) {
    return VX_OBJ_NEW_SMALL_INT(common_hal_framebufferio_framebufferdisplay_get_width(native_display(self_in)));
}
VX_PROPERTY_GETTER(framebufferdisplay_width_obj, framebufferdisplay_get_width);

static vx_obj_t framebufferdisplay_get_height(vx_obj_t self_in) {
    return VX_OBJ_NEW_SMALL_INT(common_hal_framebufferio_framebufferdisplay_get_height(native_display(self_in)));
}
VX_PROPERTY_GETTER(framebufferdisplay_height_obj, framebufferdisplay_get_height);

static vx_obj_t framebufferdisplay_get_rotation(vx_obj_t self_in) {
    return VX_OBJ_NEW_SMALL_INT(common_hal_framebufferio_framebufferdisplay_get_rotation(native_display(self_in)));
}
static vx_obj_t framebufferdisplay_set_rotation(vx_obj_t self_in, vx_obj_t v) {
    common_hal_framebufferio_framebufferdisplay_set_rotation(native_display(self_in),
                                                             (int)displayio_validate_rotation(vx_obj_get_int(v)));
    return vx_const_none;
}
VX_PROPERTY_GETSET(framebufferdisplay_rotation_obj, framebufferdisplay_get_rotation, framebufferdisplay_set_rotation);

static vx_obj_t framebufferdisplay_get_framebuffer(vx_obj_t self_in) {
    return common_hal_framebufferio_framebufferdisplay_get_framebuffer(native_display(self_in));
}
VX_PROPERTY_GETTER(framebufferdisplay_framebuffer_obj, framebufferdisplay_get_framebuffer);

static vx_obj_t framebufferdisplay_get_root_group(vx_obj_t self_in) {
    return common_hal_framebufferio_framebufferdisplay_get_root_group(native_display(self_in));
}
static vx_obj_t framebufferdisplay_set_root_group(vx_obj_t self_in, vx_obj_t group) {
    if (!common_hal_framebufferio_framebufferdisplay_set_root_group(native_display(self_in), group)) {
        vx_raise_ValueError(VX_ERROR_TEXT("Group already used"));
    }
    return vx_const_none;
}
VX_PROPERTY_GETSET(framebufferdisplay_root_group_obj, framebufferdisplay_get_root_group,
                   framebufferdisplay_set_root_group);

static vx_obj_t framebufferdisplay_fill_row(vx_obj_t self_in, vx_obj_t y_in, vx_obj_t buffer) {
    framebufferio_framebufferdisplay_obj_t *self = native_display(self_in);
    displayio_fill_row(&self->core, y_in, buffer);
    return buffer;
}
static VX_DEFINE_CONST_FUN_OBJ_3(framebufferdisplay_fill_row_obj, framebufferdisplay_fill_row);

static const vx_rom_map_elem_t framebufferdisplay_locals_dict_table[] = {
    {VX_ROM_QSTR(VX_QSTR_show), VX_ROM_PTR(&displayio_show_removed_obj)},
    {VX_ROM_QSTR(VX_QSTR_refresh), VX_ROM_PTR(&framebufferdisplay_refresh_obj)},
    {VX_ROM_QSTR(VX_QSTR_fill_row), VX_ROM_PTR(&framebufferdisplay_fill_row_obj)},
    {VX_ROM_QSTR(VX_QSTR_auto_refresh), VX_ROM_PTR(&framebufferdisplay_auto_refresh_obj)},
    {VX_ROM_QSTR(VX_QSTR_brightness), VX_ROM_PTR(&framebufferdisplay_brightness_obj)},
    {VX_ROM_QSTR(VX_QSTR_width), VX_ROM_PTR(&framebufferdisplay_width_obj)},
    {VX_ROM_QSTR(VX_QSTR_height), VX_ROM_PTR(&framebufferdisplay_height_obj)},
    {VX_ROM_QSTR(VX_QSTR_rotation), VX_ROM_PTR(&framebufferdisplay_rotation_obj)},
    {VX_ROM_QSTR(VX_QSTR_framebuffer), VX_ROM_PTR(&framebufferdisplay_framebuffer_obj)},
    {VX_ROM_QSTR(VX_QSTR_root_group), VX_ROM_PTR(&framebufferdisplay_root_group_obj)},
};
static VX_DEFINE_CONST_DICT(framebufferdisplay_locals_dict, framebufferdisplay_locals_dict_table);

VX_DEFINE_CONST_OBJ_TYPE(framebufferio_framebufferdisplay_type, VX_QSTR_FramebufferDisplay, TYPE_FLAG_ACCESSOR_HOOKS,
    vx_slot_make_new(framebufferdisplay_make_new),
    vx_slot_locals_dict(&framebufferdisplay_locals_dict));

static const vx_rom_map_elem_t framebufferio_module_globals_table[] = {
    {VX_ROM_QSTR(VX_QSTR___name__), VX_ROM_QSTR(VX_QSTR_framebufferio)},
    {VX_ROM_QSTR(VX_QSTR_FramebufferDisplay), VX_ROM_PTR(&framebufferio_framebufferdisplay_type)},
};
static VX_DEFINE_CONST_DICT(framebufferio_module_globals, framebufferio_module_globals_table);

extern const vx_obj_module_t framebufferio_module;
const vx_obj_module_t framebufferio_module = {{&vx_type_module},
                                              const_cast<vx_obj_dict_t *>(&framebufferio_module_globals)};
VX_REGISTER_MODULE(VX_QSTR_framebufferio, framebufferio_module);
