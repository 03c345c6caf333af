// busdisplay.BusDisplay: a panel with a RAM-window controller on a display
// bus.
#include "shared-bindings/busdisplay/BusDisplay.h"

#include "py/argcheck.h"
#include "py/builtin.h"
#include "py/objproperty.h"
#include "py/runtime.h"
#include "shared-bindings/displayio/Group.h"
#include "shared-bindings/displayio/display_args.h"
#include "shared-bindings/microcontroller/Pin.h"
#include "shared-module/displayio/__init__.h"
#include "shared-module/displayio/sequence.h"

// Plain cast with no type test: a caller must already know that self_in is a BusDisplay record.
// Each method and property below goes through it to reach the native state.
static busdisplay_busdisplay_obj_t *native_display(vx_obj_t self_in) {
    return VX_OBJ_TO_PTR<busdisplay_busdisplay_obj_t>(self_in);
}

// Works in three stages: parse the arguments, check them, and only then take a display slot and
// construct into it. Keep new checks ahead of the slot allocation; an exception raised there needs
// no cleanup, while one raised after it must hand the slot back.
static vx_obj_t busdisplay_make_new(const vx_obj_type_t *type, size_t n_args, size_t n_kw, const vx_obj_t *all_args) {
    // These indexes pick entries out of args, so their order must match the rows of allowed_args
    // exactly. A new argument has to be added at the same position in both.
    enum { ARG_display_bus, ARG_init_sequence, ARG_width, ARG_height, ARG_colstart, ARG_rowstart, ARG_rotation,
           ARG_color_depth, ARG_grayscale, ARG_pixels_in_byte_share_row, ARG_bytes_per_cell,
           ARG_reverse_pixels_in_byte, ARG_reverse_bytes_in_word, ARG_set_column_command, ARG_set_row_command,
           ARG_write_ram_command, ARG_backlight_pin, ARG_brightness_command, ARG_brightness,
           ARG_single_byte_bounds, ARG_data_as_commands, ARG_auto_refresh, ARG_native_frames_per_second,
           ARG_backlight_on_high, ARG_SH1107_addressing, ARG_backlight_pwm_frequency };
    // Two defaults mark an argument as left out. brightness uses VX_OBJ_NULL, which is tested for
    // below, and brightness_command uses NO_BRIGHTNESS_COMMAND, a value no single byte can hold.
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_display_bus, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_init_sequence, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_width, VX_ARG_INT | VX_ARG_KW_ONLY | VX_ARG_REQUIRED, {.u_int = 0}},
        {VX_QSTR_height, VX_ARG_INT | VX_ARG_KW_ONLY | VX_ARG_REQUIRED, {.u_int = 0}},
        {VX_QSTR_colstart, VX_ARG_INT | VX_ARG_KW_ONLY, {.u_int = 0}},
        {VX_QSTR_rowstart, VX_ARG_INT | VX_ARG_KW_ONLY, {.u_int = 0}},
        {VX_QSTR_rotation, VX_ARG_INT | VX_ARG_KW_ONLY, {.u_int = 0}},
        {VX_QSTR_color_depth, VX_ARG_INT | VX_ARG_KW_ONLY, {.u_int = 16}},
        {VX_QSTR_grayscale, VX_ARG_BOOL | VX_ARG_KW_ONLY, {.u_bool = false}},
        {VX_QSTR_pixels_in_byte_share_row, VX_ARG_BOOL | VX_ARG_KW_ONLY, {.u_bool = true}},
        {VX_QSTR_bytes_per_cell, VX_ARG_INT | VX_ARG_KW_ONLY, {.u_int = 1}},
        {VX_QSTR_reverse_pixels_in_byte, VX_ARG_BOOL | VX_ARG_KW_ONLY, {.u_bool = false}},
        {VX_QSTR_reverse_bytes_in_word, VX_ARG_BOOL | VX_ARG_KW_ONLY, {.u_bool = true}},
        {VX_QSTR_set_column_command, VX_ARG_INT | VX_ARG_KW_ONLY, {.u_int = 0x2A}},
        {VX_QSTR_set_row_command, VX_ARG_INT | VX_ARG_KW_ONLY, {.u_int = 0x2B}},
        {VX_QSTR_write_ram_command, VX_ARG_INT | VX_ARG_KW_ONLY, {.u_int = 0x2C}},
        {VX_QSTR_backlight_pin, VX_ARG_OBJ | VX_ARG_KW_ONLY, {.u_rom_obj = vx_const_none}},
        {VX_QSTR_brightness_command, VX_ARG_INT | VX_ARG_KW_ONLY, {.u_int = NO_BRIGHTNESS_COMMAND}},
        {VX_QSTR_brightness, VX_ARG_OBJ | VX_ARG_KW_ONLY, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_single_byte_bounds, VX_ARG_BOOL | VX_ARG_KW_ONLY, {.u_bool = false}},
        {VX_QSTR_data_as_commands, VX_ARG_BOOL | VX_ARG_KW_ONLY, {.u_bool = false}},
        {VX_QSTR_auto_refresh, VX_ARG_BOOL | VX_ARG_KW_ONLY, {.u_bool = true}},
        {VX_QSTR_native_frames_per_second, VX_ARG_INT | VX_ARG_KW_ONLY, {.u_int = 60}},
        {VX_QSTR_backlight_on_high, VX_ARG_BOOL | VX_ARG_KW_ONLY, {.u_bool = true}},
        {VX_QSTR_SH1107_addressing, VX_ARG_BOOL | VX_ARG_KW_ONLY, {.u_bool = false}},
        {VX_QSTR_backlight_pwm_frequency, VX_ARG_INT | VX_ARG_KW_ONLY, {.u_int = 50000}},
    };
    vx_arg_val_t args[VX_ARRAY_SIZE(allowed_args)];
    vx_arg_parse_all_kw_array(n_args, n_kw, all_args, VX_ARRAY_SIZE(allowed_args), allowed_args, args);
    vx_obj_t bus = args[ARG_display_bus].u_obj;
    vx_buffer_info_t init;
    // init only points at the caller's bytes. They are checked here and passed on to the construct
    // call as pointer and length, without a copy made in this function.
    vx_get_buffer_raise(args[ARG_init_sequence].u_obj, &init, VX_BUFFER_READ);
    // A sequence that ends inside an entry is refused before anything is sent.
    if (!displayio_sequence_valid(static_cast<const uint8_t *>(init.buf), init.len, false)) {
        vx_arg_error_invalid(VX_QSTR_init_sequence);
    }
    // The same validator serves the rotation property, so the constructor and the setter accept
    // the same values.
    vx_int_t rotation = displayio_validate_rotation(args[ARG_rotation].u_int);
    vx_int_t depth = args[ARG_color_depth].u_int;
    // Only these seven depths pass; 12, for example, is refused although it lies between accepted
    // values.
    if (depth != 1 && depth != 2 && depth != 4 && depth != 8 && depth != 16 && depth != 24 && depth != 32) {
        vx_arg_error_invalid(VX_QSTR_color_depth);
    }
    // The default depth is 16, so a caller who sets SH1107_addressing must also give color_depth=1
    // explicitly; leaving it out ends in this ValueError.
    if (args[ARG_SH1107_addressing].u_bool && depth != 1) {
        vx_raise_ValueError_varg(VX_ERROR_TEXT("%q must be 1 when %q is True"), VX_QSTR_color_depth,
                                 VX_QSTR_SH1107_addressing);
    }
    // 32767 is the largest signed 16-bit value, so width and height survive the uint16_t cast
    // below and would also fit an int16_t. Zero is refused.
    vx_int_t width = vx_arg_validate_int_range(args[ARG_width].u_int, 1, 32767, VX_QSTR_width);
    vx_int_t height = vx_arg_validate_int_range(args[ARG_height].u_int, 1, 32767, VX_QSTR_height);
    // The upper bound of 255 is what the uint8_t parameter of the construct call can hold.
    vx_int_t bytes_per_cell = vx_arg_validate_int_range(args[ARG_bytes_per_cell].u_int, 1, 255, VX_QSTR_bytes_per_cell);
    // Unlike width and height, the frame rate may be 0.
    vx_int_t fps = vx_arg_validate_int_range(args[ARG_native_frames_per_second].u_int, 0, 1000,
                                             VX_QSTR_native_frames_per_second);
    // Full brightness applies only when the argument is left out; anything passed, None included,
    // goes through the range check from 0 to 1.
    float brightness = 1.0f;
    if (args[ARG_brightness].u_obj != VX_OBJ_NULL) {
        brightness = vx_arg_validate_obj_float_range(args[ARG_brightness].u_obj, 0, 1, VX_QSTR_brightness);
    }
    // Checked while no slot is held yet, so a pin that is refused leaves the display table as it
    // was. None stands for no backlight pin.
    validate_obj_is_free_pin_or_none(args[ARG_backlight_pin].u_obj, VX_QSTR_backlight_pin);
    // From here on a slot is claimed. The record is part of that slot and is not allocated
    // separately, so every failure below has to release it.
    primary_display_t *slot = allocate_display_or_raise();
    busdisplay_busdisplay_obj_t *self = &slot->display;
    nlr_buf_t nlr;
    // nlr_push returns 0 when the guard is set up, and control comes back here with a non-zero
    // value if the guarded code raises. The else branch therefore runs only after an exception.
    if (nlr_push(&nlr) == 0) {
        // The type is set before construction starts, so the record already carries it while the
        // construct call runs. The failure branch overwrites the type of the slot again.
        self->base.type = &busdisplay_busdisplay_type;
        common_hal_busdisplay_busdisplay_construct(
            self, bus, (uint16_t)width, (uint16_t)height, (int16_t)args[ARG_colstart].u_int,
            (int16_t)args[ARG_rowstart].u_int, (uint16_t)rotation, (uint16_t)depth, args[ARG_grayscale].u_bool,
            args[ARG_pixels_in_byte_share_row].u_bool, (uint8_t)bytes_per_cell,
            args[ARG_reverse_pixels_in_byte].u_bool, args[ARG_reverse_bytes_in_word].u_bool,
            (uint8_t)args[ARG_set_column_command].u_int, (uint8_t)args[ARG_set_row_command].u_int,
            (uint8_t)args[ARG_write_ram_command].u_int, static_cast<const uint8_t *>(init.buf), init.len,
            args[ARG_backlight_pin].u_obj, (uint16_t)args[ARG_brightness_command].u_int, brightness,
            args[ARG_single_byte_bounds].u_bool, args[ARG_data_as_commands].u_bool, args[ARG_auto_refresh].u_bool,
            (uint16_t)fps, args[ARG_backlight_on_high].u_bool, args[ARG_SH1107_addressing].u_bool);
        // The guard lives in this stack frame, so it has to be taken off before the function
        // returns normally; a later exception would otherwise jump into a frame that is gone.
        nlr_pop();
    } else {
        // Nothing of a display that could not be made stays in the slot.
        release_busdisplay(self);
        // Done after the release: the slot's type no longer names a display, so the entry does not
        // pass for one.
        slot->base.type = &vx_type_NoneType;
        // Raises the same exception object again, so the caller sees the original cause and not a
        // substitute.
        nlr_jump(nlr.ret_val);
    }
    // The Python object is the record inside the slot itself.
    return VX_OBJ_FROM_PTR(self);
}

// The first positional argument is self, so the shared parser gets the rest with the count lowered
// by one. It fills both time limits before the refresh starts, and the result of the refresh is
// handed back to Python as a bool.
static vx_obj_t busdisplay_refresh(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args) {
    uint32_t target_ms, max_ms;
    displayio_parse_refresh_args(n_args - 1, pos_args + 1, kw_args, &target_ms, &max_ms);
    return vx_obj_new_bool(common_hal_busdisplay_busdisplay_refresh(native_display(pos_args[0]), target_ms, max_ms));
}
// The 1 is the minimum number of positional arguments, that is self alone; the refresh parser
// deals with everything else.
static VX_DEFINE_CONST_FUN_OBJ_KW(busdisplay_refresh_obj, 1, busdisplay_refresh);

static vx_obj_t busdisplay_get_auto_refresh(vx_obj_t self_in) {
    return vx_obj_new_bool(common_hal_busdisplay_busdisplay_get_auto_refresh(native_display(self_in)));
}
// Takes any object by its Python truth value, so 0 or an empty list turns automatic refresh off
// without a type error.
static vx_obj_t busdisplay_set_auto_refresh(vx_obj_t self_in, vx_obj_t v) {
    common_hal_busdisplay_busdisplay_set_auto_refresh(native_display(self_in), vx_obj_is_true(v));
    return vx_const_none;
}
VX_PROPERTY_GETSET(busdisplay_auto_refresh_obj, busdisplay_get_auto_refresh, busdisplay_set_auto_refresh);

// The operation reports a display without adjustable brightness as a negative number, which cannot
// be mistaken for a real level between 0 and 1. It becomes a RuntimeError here and never reaches
// Python as a value.
static vx_obj_t busdisplay_get_brightness(vx_obj_t self_in) {
    float b = common_hal_busdisplay_busdisplay_get_brightness(native_display(self_in));
    if (b < 0) {
        vx_raise_RuntimeError(VX_ERROR_TEXT("Brightness not adjustable"));
    }
    return vx_obj_new_float(b);
}
// The range check comes first, so 1.5 is refused as a bad value even on a display whose brightness
// cannot be changed. A false result from the operation then becomes the same RuntimeError the
// getter raises.
static vx_obj_t busdisplay_set_brightness(vx_obj_t self_in, vx_obj_t v) {
    float b = vx_arg_validate_obj_float_range(v, 0, 1, VX_QSTR_brightness);
    if (!common_hal_busdisplay_busdisplay_set_brightness(native_display(self_in), b)) {
        vx_raise_RuntimeError(VX_ERROR_TEXT("Brightness not adjustable"));
    }
    return vx_const_none;
}
VX_PROPERTY_GETSET(busdisplay_brightness_obj, busdisplay_get_brightness, busdisplay_set_brightness);

// Read from the display core at each access; this layer keeps no copy of the size that could go
// stale.
static vx_obj_t busdisplay_get_width(vx_obj_t self_in) {
    return VX_OBJ_NEW_SMALL_INT(native_display(self_in)->core.width);
}
// Getter only: width, height and bus cannot be assigned from Python.
VX_PROPERTY_GETTER(busdisplay_width_obj, busdisplay_get_width);

static vx_obj_t busdisplay_get_height(vx_obj_t self_in) {
    return VX_OBJ_NEW_SMALL_INT(native_display(self_in)->core.height);
}
VX_PROPERTY_GETTER(busdisplay_height_obj, busdisplay_get_height);

static vx_obj_t busdisplay_get_rotation(vx_obj_t self_in) {
    return VX_OBJ_NEW_SMALL_INT(native_display(self_in)->core.rotation);
}
// Converts to an integer and validates before the display is touched, so a refused value leaves
// the current rotation in place.
static vx_obj_t busdisplay_set_rotation(vx_obj_t self_in, vx_obj_t v) {
    common_hal_busdisplay_busdisplay_set_rotation(native_display(self_in),
                                                  (int)displayio_validate_rotation(vx_obj_get_int(v)));
    return vx_const_none;
}
VX_PROPERTY_GETSET(busdisplay_rotation_obj, busdisplay_get_rotation, busdisplay_set_rotation);

// The inner bus field already is a Python object and is returned without a wrapper.
static vx_obj_t busdisplay_get_bus(vx_obj_t self_in) {
    return native_display(self_in)->bus.bus;
}
VX_PROPERTY_GETTER(busdisplay_bus_obj, busdisplay_get_bus);

// A null group in the core appears as None in Python, the counterpart of the setter's mapping.
static vx_obj_t busdisplay_get_root_group(vx_obj_t self_in) {
    displayio_group_t *g = native_display(self_in)->core.current_group;
    return g == nullptr ? vx_const_none : VX_OBJ_FROM_PTR(g);
}
// None clears the root group by passing a null pointer; any other object has to convert through
// native_group. The core answers false when it does not accept the group, and that becomes the
// ValueError.
static vx_obj_t busdisplay_set_root_group(vx_obj_t self_in, vx_obj_t group) {
    displayio_group_t *g = group == vx_const_none ? nullptr : native_group(group);
    if (!displayio_display_core_set_root_group(&native_display(self_in)->core, g)) {
        vx_raise_ValueError(VX_ERROR_TEXT("Group already used"));
    }
    return vx_const_none;
}
VX_PROPERTY_GETSET(busdisplay_root_group_obj, busdisplay_get_root_group, busdisplay_set_root_group);

// The row is written into the caller's buffer, and that same object is returned, so the call can
// be used directly in an expression.
static vx_obj_t busdisplay_fill_row(vx_obj_t self_in, vx_obj_t y, vx_obj_t buffer) {
    displayio_fill_row(&native_display(self_in)->core, y, buffer);
    return buffer;
}
static VX_DEFINE_CONST_FUN_OBJ_3(busdisplay_fill_row_obj, busdisplay_fill_row);

// Holds methods and properties side by side. The show entry leads to a shared object of displayio
// and not to a function of this type, so its behaviour has to be changed there.
static const vx_rom_map_elem_t busdisplay_locals_dict_table[] = {
    {VX_ROM_QSTR(VX_QSTR_show), VX_ROM_PTR(&displayio_show_removed_obj)},
    {VX_ROM_QSTR(VX_QSTR_refresh), VX_ROM_PTR(&busdisplay_refresh_obj)},
    {VX_ROM_QSTR(VX_QSTR_fill_row), VX_ROM_PTR(&busdisplay_fill_row_obj)},
    {VX_ROM_QSTR(VX_QSTR_auto_refresh), VX_ROM_PTR(&busdisplay_auto_refresh_obj)},
    {VX_ROM_QSTR(VX_QSTR_brightness), VX_ROM_PTR(&busdisplay_brightness_obj)},
    {VX_ROM_QSTR(VX_QSTR_width), VX_ROM_PTR(&busdisplay_width_obj)},
    {VX_ROM_QSTR(VX_QSTR_height), VX_ROM_PTR(&busdisplay_height_obj)},
    {VX_ROM_QSTR(VX_QSTR_rotation), VX_ROM_PTR(&busdisplay_rotation_obj)},
    {VX_ROM_QSTR(VX_QSTR_bus), VX_ROM_PTR(&busdisplay_bus_obj)},
    {VX_ROM_QSTR(VX_QSTR_root_group), VX_ROM_PTR(&busdisplay_root_group_obj)},
};
static VX_DEFINE_CONST_DICT(busdisplay_locals_dict, busdisplay_locals_dict_table);

// The accessor flag goes with the property objects in the locals table. A type whose table has
// only plain methods, such as busio.I2C, passes 0 instead.
VX_DEFINE_CONST_OBJ_TYPE(busdisplay_busdisplay_type, VX_QSTR_BusDisplay, TYPE_FLAG_ACCESSOR_HOOKS,
    vx_slot_make_new(busdisplay_make_new),
    vx_slot_locals_dict(&busdisplay_locals_dict));

static const vx_rom_map_elem_t busdisplay_module_globals_table[] = {
    {VX_ROM_QSTR(VX_QSTR___name__), VX_ROM_QSTR(VX_QSTR_busdisplay)},
    {VX_ROM_QSTR(VX_QSTR_BusDisplay), VX_ROM_PTR(&busdisplay_busdisplay_type)},
};
static VX_DEFINE_CONST_DICT(busdisplay_module_globals, busdisplay_module_globals_table);

// In C++ a const object at namespace scope is local to its file by default. Declaring it extern
// first gives the definition below external linkage, so code elsewhere can refer to it.
extern const vx_obj_module_t busdisplay_module;
// The module record wants a non-const dictionary pointer, hence the cast. The dictionary itself is
// still const, so nothing may write through that pointer.
const vx_obj_module_t busdisplay_module = {{&vx_type_module}, const_cast<vx_obj_dict_t *>(&busdisplay_module_globals)};
VX_REGISTER_MODULE(VX_QSTR_busdisplay, busdisplay_module);
