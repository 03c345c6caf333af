// epaperdisplay.EPaperDisplay: an e-paper panel on a display bus.
#include "shared-bindings/epaperdisplay/EPaperDisplay.h"

#include "py/argcheck.h"
#include "py/builtin.h"
#include "py/objproperty.h"
#include "py/runtime.h"
#include "shared-bindings/displayio/Group.h"
#include "shared-bindings/displayio/display_args.h"
#include "shared-bindings/microcontroller/Pin.h"
#include "shared-module/displayio/__init__.h"
#include "shared-module/displayio/sequence.h"

// Exposes an e-paper panel to Python: arguments are checked here and the work is passed to
// common_hal functions and the display core. The constructor gathers its checked arguments in one
// struct, claims a display slot and builds the panel in it, giving the slot back if construction
// raises. Methods and properties then recover the native object from self with native_display and
// read its core or call common_hal. Command sequences go through one shared check, both at
// construction and when the refresh mode is updated, so the code behind the binding gets whole
// entries.
static epaperdisplay_epaperdisplay_obj_t *native_display(vx_obj_t self_in) {
    return VX_OBJ_TO_PTR<epaperdisplay_epaperdisplay_obj_t>(self_in);
}

// A command sequence argument: a buffer of whole entries, at most 65535
// bytes long.
static void sequence_arg(vx_obj_t obj, bool two_byte_length, qstr name, const uint8_t **data, uint16_t *length) {
    vx_buffer_info_t info;
    vx_get_buffer_raise(obj, &info, VX_BUFFER_READ);
    // The length test comes first, so an oversized buffer is refused before its entries are
    // checked, and the cast to uint16_t below cannot lose bits. The pointer handed back aims into
    // the caller's buffer; no copy is made here.
    if (info.len > 0xffff || !displayio_sequence_valid(static_cast<const uint8_t *>(info.buf), info.len,
                                                       two_byte_length)) {
        vx_arg_error_invalid(name);
    }
    *data = static_cast<const uint8_t *>(info.buf);
    *length = (uint16_t)info.len;
}

// Maps None to NO_COMMAND, the marker for a command that was not given. Integers may also equal
// NO_COMMAND, because the upper bound is inclusive; that is how the integer defaults in the
// constructor's table get through.
static uint16_t command_or_none(vx_obj_t obj, qstr name) {
    if (obj == vx_const_none) {
        return NO_COMMAND;
    }
    return (uint16_t)vx_arg_validate_int_range(vx_obj_get_int(obj), 0, NO_COMMAND, name);
}

static vx_obj_t epaperdisplay_make_new(const vx_obj_type_t *type, size_t n_args, size_t n_kw,
                                       const vx_obj_t *all_args) {
    // These names index args, so they must follow the order of allowed_args entry for entry; a new
    // argument goes in at the same position in both.
    enum { ARG_display_bus, ARG_start_sequence, ARG_stop_sequence, ARG_width, ARG_height, ARG_ram_width,
           ARG_ram_height, ARG_colstart, ARG_rowstart, ARG_rotation, ARG_set_column_window_command,
           ARG_set_row_window_command, ARG_set_current_column_command, ARG_set_current_row_command,
           ARG_write_black_ram_command, ARG_black_bits_inverted, ARG_write_color_ram_command,
           ARG_color_bits_inverted, ARG_highlight_color, ARG_highlight_color2, ARG_refresh_display_command,
           ARG_refresh_time, ARG_busy_pin, ARG_busy_state, ARG_seconds_per_frame, ARG_always_toggle_chip_select,
           ARG_grayscale, ARG_advanced_color_epaper, ARG_spectra6, ARG_two_byte_sequence_length,
           ARG_start_up_time, ARG_address_little_endian };
    // The first three may be given by position, the rest by keyword alone. Times are taken as
    // objects, not integers, so that both 40 and 0.5 are accepted; the refresh command is an
    // object because it may be an integer or a buffer.
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_display_bus, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_start_sequence, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_stop_sequence, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_width, VX_ARG_INT | VX_ARG_KW_ONLY | VX_ARG_REQUIRED, {.u_int = 0}},
        {VX_QSTR_height, VX_ARG_INT | VX_ARG_KW_ONLY | VX_ARG_REQUIRED, {.u_int = 0}},
        {VX_QSTR_ram_width, VX_ARG_INT | VX_ARG_KW_ONLY | VX_ARG_REQUIRED, {.u_int = 0}},
        {VX_QSTR_ram_height, VX_ARG_INT | VX_ARG_KW_ONLY | VX_ARG_REQUIRED, {.u_int = 0}},
        {VX_QSTR_colstart, VX_ARG_INT | VX_ARG_KW_ONLY, {.u_int = 0}},
        {VX_QSTR_rowstart, VX_ARG_INT | VX_ARG_KW_ONLY, {.u_int = 0}},
        {VX_QSTR_rotation, VX_ARG_INT | VX_ARG_KW_ONLY, {.u_int = 0}},
        {VX_QSTR_set_column_window_command, VX_ARG_INT | VX_ARG_KW_ONLY, {.u_int = NO_COMMAND}},
        {VX_QSTR_set_row_window_command, VX_ARG_INT | VX_ARG_KW_ONLY, {.u_int = NO_COMMAND}},
        {VX_QSTR_set_current_column_command, VX_ARG_INT | VX_ARG_KW_ONLY, {.u_int = NO_COMMAND}},
        {VX_QSTR_set_current_row_command, VX_ARG_INT | VX_ARG_KW_ONLY, {.u_int = NO_COMMAND}},
        {VX_QSTR_write_black_ram_command, VX_ARG_INT | VX_ARG_KW_ONLY | VX_ARG_REQUIRED, {.u_int = 0}},
        {VX_QSTR_black_bits_inverted, VX_ARG_BOOL | VX_ARG_KW_ONLY, {.u_bool = false}},
        {VX_QSTR_write_color_ram_command, VX_ARG_OBJ | VX_ARG_KW_ONLY, {.u_rom_obj = vx_const_none}},
        {VX_QSTR_color_bits_inverted, VX_ARG_BOOL | VX_ARG_KW_ONLY, {.u_bool = false}},
        {VX_QSTR_highlight_color, VX_ARG_INT | VX_ARG_KW_ONLY, {.u_int = 0x000000}},
        {VX_QSTR_highlight_color2, VX_ARG_INT | VX_ARG_KW_ONLY, {.u_int = 0x000000}},
        {VX_QSTR_refresh_display_command, VX_ARG_OBJ | VX_ARG_KW_ONLY | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_refresh_time, VX_ARG_OBJ | VX_ARG_KW_ONLY, {.u_rom_obj = VX_ROM_INT(40)}},
        {VX_QSTR_busy_pin, VX_ARG_OBJ | VX_ARG_KW_ONLY, {.u_rom_obj = vx_const_none}},
        {VX_QSTR_busy_state, VX_ARG_BOOL | VX_ARG_KW_ONLY, {.u_bool = true}},
        {VX_QSTR_seconds_per_frame, VX_ARG_OBJ | VX_ARG_KW_ONLY, {.u_rom_obj = VX_ROM_INT(180)}},
        {VX_QSTR_always_toggle_chip_select, VX_ARG_BOOL | VX_ARG_KW_ONLY, {.u_bool = false}},
        {VX_QSTR_grayscale, VX_ARG_BOOL | VX_ARG_KW_ONLY, {.u_bool = false}},
        {VX_QSTR_advanced_color_epaper, VX_ARG_BOOL | VX_ARG_KW_ONLY, {.u_bool = false}},
        {VX_QSTR_spectra6, VX_ARG_BOOL | VX_ARG_KW_ONLY, {.u_bool = false}},
        {VX_QSTR_two_byte_sequence_length, VX_ARG_BOOL | VX_ARG_KW_ONLY, {.u_bool = false}},
        {VX_QSTR_start_up_time, VX_ARG_OBJ | VX_ARG_KW_ONLY, {.u_rom_obj = VX_ROM_INT(0)}},
        {VX_QSTR_address_little_endian, VX_ARG_BOOL | VX_ARG_KW_ONLY, {.u_bool = false}},
    };
    vx_arg_val_t args[VX_ARRAY_SIZE(allowed_args)];
    vx_arg_parse_all_kw_array(n_args, n_kw, all_args, VX_ARRAY_SIZE(allowed_args), allowed_args, args);
    epaperdisplay_construct_args_t a = {};
    a.bus = args[ARG_display_bus].u_obj;
    // Set before the sequences are read, because the same bytes split into different entries under
    // one-byte and two-byte lengths.
    a.two_byte_sequence_length = args[ARG_two_byte_sequence_length].u_bool;
    sequence_arg(args[ARG_start_sequence].u_obj, a.two_byte_sequence_length, VX_QSTR_start_sequence,
                 &a.start_sequence, &a.start_sequence_len);
    sequence_arg(args[ARG_stop_sequence].u_obj, a.two_byte_sequence_length, VX_QSTR_stop_sequence, &a.stop_sequence,
                 &a.stop_sequence_len);
    static uint8_t refresh_command[3];
    vx_obj_t refresh = args[ARG_refresh_display_command].u_obj;
    vx_int_t command;
    // An integer too large for vx_int_t fails the second test and goes to the buffer branch, which
    // rejects it as an invalid argument.
    if (vx_obj_is_int(refresh) && vx_obj_get_int_maybe(refresh, &command)) {
        // One command, no parameters, no delay.
        refresh_command[0] = (uint8_t)vx_arg_validate_int_range(command, 0, 255, VX_QSTR_refresh_display_command);
        refresh_command[1] = 0;
        refresh_command[2] = 0;
        a.refresh_sequence = refresh_command;
        // The entry is the command byte followed by a zero length, which takes one or two bytes:
        // command 18 becomes 18, 0 or 18, 0, 0.
        a.refresh_sequence_len = a.two_byte_sequence_length ? 3 : 2;
    } else {
        vx_buffer_info_t info;
        // This probe does not raise, so a value that is neither an integer nor a buffer, such as
        // None, gets an error naming refresh_display_command instead of sequence_arg's general
        // buffer error. The buffer is fetched again in sequence_arg.
        if (!vx_get_buffer(refresh, &info, VX_BUFFER_READ)) {
            vx_arg_error_invalid(VX_QSTR_refresh_display_command);
        }
        sequence_arg(refresh, a.two_byte_sequence_length, VX_QSTR_refresh_display_command, &a.refresh_sequence,
                     &a.refresh_sequence_len);
    }
    a.rotation = (uint16_t)displayio_validate_rotation(args[ARG_rotation].u_int);
    // Panel sizes stop at 32767, the largest int16_t, since area coordinates are built as int16_t;
    // the RAM sizes below only have to fit their uint16_t fields and go up to 65535.
    a.width = (uint16_t)vx_arg_validate_int_range(args[ARG_width].u_int, 1, 32767, VX_QSTR_width);
    a.height = (uint16_t)vx_arg_validate_int_range(args[ARG_height].u_int, 1, 32767, VX_QSTR_height);
    a.ram_width = (uint16_t)vx_arg_validate_int_range(args[ARG_ram_width].u_int, 1, 65535, VX_QSTR_ram_width);
    a.ram_height = (uint16_t)vx_arg_validate_int_range(args[ARG_ram_height].u_int, 1, 65535, VX_QSTR_ram_height);
    a.colstart = (int16_t)args[ARG_colstart].u_int;
    a.rowstart = (int16_t)args[ARG_rowstart].u_int;
    // Parsed as a plain integer but wrapped again as an object, because command_or_none takes
    // objects. An omitted command arrives as NO_COMMAND and passes unchanged; the same holds for
    // the three commands that follow.
    a.set_column_window_command = command_or_none(VX_OBJ_NEW_SMALL_INT(args[ARG_set_column_window_command].u_int),
                                                  VX_QSTR_set_column_window_command);
    a.set_row_window_command = command_or_none(VX_OBJ_NEW_SMALL_INT(args[ARG_set_row_window_command].u_int),
                                               VX_QSTR_set_row_window_command);
    a.set_current_column_command = command_or_none(VX_OBJ_NEW_SMALL_INT(args[ARG_set_current_column_command].u_int),
                                                   VX_QSTR_set_current_column_command);
    a.set_current_row_command = command_or_none(VX_OBJ_NEW_SMALL_INT(args[ARG_set_current_row_command].u_int),
                                                VX_QSTR_set_current_row_command);
    a.write_black_ram_command = (uint16_t)vx_arg_validate_int_range(args[ARG_write_black_ram_command].u_int, 0, 255,
                                                                    VX_QSTR_write_black_ram_command);
    a.black_bits_inverted = args[ARG_black_bits_inverted].u_bool;
    a.write_color_ram_command = command_or_none(args[ARG_write_color_ram_command].u_obj, VX_QSTR_write_color_ram_command);
    a.color_bits_inverted = args[ARG_color_bits_inverted].u_bool;
    a.highlight_color = (uint32_t)args[ARG_highlight_color].u_int;
    a.highlight_color2 = (uint32_t)args[ARG_highlight_color2].u_int;
    // The 40 repeats the default in allowed_args, as 180 and 0 do for the two other times below;
    // change a default in both places.
    a.refresh_time = vx_arg_validate_obj_float_non_negative(args[ARG_refresh_time].u_obj, 40, VX_QSTR_refresh_time);
    a.busy_pin = args[ARG_busy_pin].u_obj;
    // Runs before the slot is claimed: a pin already in use raises here with nothing to release.
    // None is accepted and means no busy pin.
    validate_obj_is_free_pin_or_none(a.busy_pin, VX_QSTR_busy_pin);
    a.busy_state = args[ARG_busy_state].u_bool;
    a.seconds_per_frame =
        vx_arg_validate_obj_float_non_negative(args[ARG_seconds_per_frame].u_obj, 180, VX_QSTR_seconds_per_frame);
    a.always_toggle_chip_select = args[ARG_always_toggle_chip_select].u_bool;
    a.grayscale = args[ARG_grayscale].u_bool;
    a.acep = args[ARG_advanced_color_epaper].u_bool;
    a.spectra6 = args[ARG_spectra6].u_bool;
    a.start_up_time = vx_arg_validate_obj_float_non_negative(args[ARG_start_up_time].u_obj, 0, VX_QSTR_start_up_time);
    a.address_little_endian = args[ARG_address_little_endian].u_bool;

    primary_display_t *slot = allocate_display_or_raise();
    epaperdisplay_epaperdisplay_obj_t *self = &slot->epaper_display;
    nlr_buf_t nlr;
    // nlr_push returns 0 when the frame is set up, and control comes back with a non-zero value if
    // construct raises. The frame is popped on the success path only, since a raise has already
    // removed it.
    if (nlr_push(&nlr) == 0) {
        self->base.type = &epaperdisplay_epaperdisplay_type;
        common_hal_epaperdisplay_epaperdisplay_construct(self, &a);
        nlr_pop();
    } else {
        // Order matters: the panel is released while self still describes it, then the slot is
        // marked free with the None type, and the original exception goes on to the caller.
        release_epaperdisplay(self);
        slot->base.type = &vx_type_NoneType;
        nlr_jump(nlr.ret_val);
    }
    return VX_OBJ_FROM_PTR(self);
}

// common_hal reports a refused refresh as false, both when it is too soon and when the bus is
// busy; both reach Python as the same RuntimeError, so callers that retry cannot tell them apart.
static vx_obj_t epaperdisplay_refresh(vx_obj_t self_in) {
    if (!common_hal_epaperdisplay_epaperdisplay_refresh(native_display(self_in))) {
        vx_raise_RuntimeError(VX_ERROR_TEXT("Refresh too soon"));
    }
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_1(epaperdisplay_refresh_obj, epaperdisplay_refresh);

// Hands a new start sequence and seconds_per_frame to the display. Both are checked first, so a
// rejected value leaves the display as it was.
static vx_obj_t epaperdisplay_update_refresh_mode(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args) {
    enum { ARG_start_sequence, ARG_seconds_per_frame };
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_start_sequence, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_seconds_per_frame, VX_ARG_OBJ | VX_ARG_KW_ONLY, {.u_rom_obj = VX_ROM_INT(180)}},
    };
    epaperdisplay_epaperdisplay_obj_t *self = native_display(pos_args[0]);
    vx_arg_val_t args[VX_ARRAY_SIZE(allowed_args)];
    vx_arg_parse_all(n_args - 1, pos_args + 1, kw_args, VX_ARRAY_SIZE(allowed_args), allowed_args, args);
    const uint8_t *seq;
    uint16_t len;
    // The display's own length format applies: there is no argument for it here, so a sequence
    // must use the format the display holds.
    sequence_arg(args[ARG_start_sequence].u_obj, self->two_byte_sequence_length, VX_QSTR_start_sequence, &seq, &len);
    // Leaving seconds_per_frame out passes 180 rather than keeping the display's present value.
    float spf = vx_arg_validate_obj_float_non_negative(args[ARG_seconds_per_frame].u_obj, 180,
                                                       VX_QSTR_seconds_per_frame);
    common_hal_epaperdisplay_epaperdisplay_update_refresh_mode(self, seq, len, spf);
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_KW(epaperdisplay_update_refresh_mode_obj, 1, epaperdisplay_update_refresh_mode);

static vx_obj_t epaperdisplay_get_time_to_refresh(vx_obj_t self_in) {
    return vx_obj_new_float((float)common_hal_epaperdisplay_epaperdisplay_get_time_to_refresh(native_display(self_in)));
}
VX_PROPERTY_GETTER(epaperdisplay_time_to_refresh_obj, epaperdisplay_get_time_to_refresh);

static vx_obj_t epaperdisplay_get_busy(vx_obj_t self_in) {
    return vx_obj_new_bool(common_hal_epaperdisplay_epaperdisplay_get_busy(native_display(self_in)));
}
VX_PROPERTY_GETTER(epaperdisplay_busy_obj, epaperdisplay_get_busy);

static vx_obj_t epaperdisplay_get_width(vx_obj_t self_in) {
    return VX_OBJ_NEW_SMALL_INT(native_display(self_in)->core.width);
}
VX_PROPERTY_GETTER(epaperdisplay_width_obj, epaperdisplay_get_width);

static vx_obj_t epaperdisplay_get_height(vx_obj_t self_in) {
    return VX_OBJ_NEW_SMALL_INT(native_display(self_in)->core.height);
}
VX_PROPERTY_GETTER(epaperdisplay_height_obj, epaperdisplay_get_height);

static vx_obj_t epaperdisplay_get_rotation(vx_obj_t self_in) {
    return VX_OBJ_NEW_SMALL_INT(native_display(self_in)->core.rotation);
}
// The same check as in the constructor: 180 is passed on, 45 raises ValueError before the display
// is touched.
static vx_obj_t epaperdisplay_set_rotation(vx_obj_t self_in, vx_obj_t v) {
    common_hal_epaperdisplay_epaperdisplay_set_rotation(native_display(self_in),
                                                        (int)displayio_validate_rotation(vx_obj_get_int(v)));
    return vx_const_none;
}
VX_PROPERTY_GETSET(epaperdisplay_rotation_obj, epaperdisplay_get_rotation, epaperdisplay_set_rotation);

static vx_obj_t epaperdisplay_get_bus(vx_obj_t self_in) {
    return native_display(self_in)->bus.bus;
}
VX_PROPERTY_GETTER(epaperdisplay_bus_obj, epaperdisplay_get_bus);

static vx_obj_t epaperdisplay_get_root_group(vx_obj_t self_in) {
    displayio_group_t *g = native_display(self_in)->core.current_group;
    return g == nullptr ? vx_const_none : VX_OBJ_FROM_PTR(g);
}
static vx_obj_t epaperdisplay_set_root_group(vx_obj_t self_in, vx_obj_t group) {
    displayio_group_t *g = group == vx_const_none ? nullptr : native_group(group);
    // None has become a null pointer by now, the core's form of having no group. The core refuses
    // a group by returning false, which turns into ValueError here.
    if (!displayio_display_core_set_root_group(&native_display(self_in)->core, g)) {
        vx_raise_ValueError(VX_ERROR_TEXT("Group already used"));
    }
    return vx_const_none;
}
VX_PROPERTY_GETSET(epaperdisplay_root_group_obj, epaperdisplay_get_root_group, epaperdisplay_set_root_group);

// show stays in the table so that calling it gives the AttributeError that points to root_group,
// not a plain missing-attribute error.
static const vx_rom_map_elem_t epaperdisplay_locals_dict_table[] = {
    {VX_ROM_QSTR(VX_QSTR_show), VX_ROM_PTR(&displayio_show_removed_obj)},
    {VX_ROM_QSTR(VX_QSTR_refresh), VX_ROM_PTR(&epaperdisplay_refresh_obj)},
    {VX_ROM_QSTR(VX_QSTR_update_refresh_mode), VX_ROM_PTR(&epaperdisplay_update_refresh_mode_obj)},
    {VX_ROM_QSTR(VX_QSTR_time_to_refresh), VX_ROM_PTR(&epaperdisplay_time_to_refresh_obj)},
    {VX_ROM_QSTR(VX_QSTR_busy), VX_ROM_PTR(&epaperdisplay_busy_obj)},
    {VX_ROM_QSTR(VX_QSTR_width), VX_ROM_PTR(&epaperdisplay_width_obj)},
    {VX_ROM_QSTR(VX_QSTR_height), VX_ROM_PTR(&epaperdisplay_height_obj)},
    {VX_ROM_QSTR(VX_QSTR_rotation), VX_ROM_PTR(&epaperdisplay_rotation_obj)},
    {VX_ROM_QSTR(VX_QSTR_bus), VX_ROM_PTR(&epaperdisplay_bus_obj)},
    {VX_ROM_QSTR(VX_QSTR_root_group), VX_ROM_PTR(&epaperdisplay_root_group_obj)},
};
static VX_DEFINE_CONST_DICT(epaperdisplay_locals_dict, epaperdisplay_locals_dict_table);

// The table above holds property objects as well as functions, and the type carries the accessor
// flag for them; a type with functions alone can pass 0, as FourWire does.
VX_DEFINE_CONST_OBJ_TYPE(epaperdisplay_epaperdisplay_type, VX_QSTR_EPaperDisplay, TYPE_FLAG_ACCESSOR_HOOKS,
    vx_slot_make_new(epaperdisplay_make_new),
    vx_slot_locals_dict(&epaperdisplay_locals_dict));

static const vx_rom_map_elem_t epaperdisplay_module_globals_table[] = {
    {VX_ROM_QSTR(VX_QSTR___name__), VX_ROM_QSTR(VX_QSTR_epaperdisplay)},
    {VX_ROM_QSTR(VX_QSTR_EPaperDisplay), VX_ROM_PTR(&epaperdisplay_epaperdisplay_type)},
};
static VX_DEFINE_CONST_DICT(epaperdisplay_module_globals, epaperdisplay_module_globals_table);

// A const at namespace scope has internal linkage in C++; this declaration first gives the module
// object external linkage.
extern const vx_obj_module_t epaperdisplay_module;
// The cast drops const because the module struct takes a non-const dict pointer; the dict itself
// is const and must not be written through it.
const vx_obj_module_t epaperdisplay_module = {{&vx_type_module},
                                              const_cast<vx_obj_dict_t *>(&epaperdisplay_module_globals)};
VX_REGISTER_MODULE(VX_QSTR_epaperdisplay, epaperdisplay_module);
