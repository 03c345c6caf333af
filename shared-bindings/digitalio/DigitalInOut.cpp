// digitalio.DigitalInOut: argument checking, properties and the
// pin-or-DigitalInOut helper.
#include "shared-bindings/digitalio/DigitalInOut.h"

#include "py/argcheck.h"
#include "py/objfun.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "supervisor/port_heap.h"

// Gives Python control of a single pin and gives other C++ code a way to wrap a pin privately.
// Python calls pass through native(), which rejects a deinitialised object, then convert their
// arguments and call the common_hal layer, whose result codes become exceptions here. The
// direction decides which properties apply: value can be set and drive_mode used only on an
// output, pull only on an input. Code that needs a pin of its own calls
// digitalinout_protocol_from_pin, which builds the same object on either the Python heap or the
// port heap.
void digitalinout_raise_result(digitalinout_result_t result) {
    if (result == DIGITALINOUT_PIN_BUSY) {
        vx_raise_ValueError_varg(VX_ERROR_TEXT("%q in use"), VX_QSTR_Pin);
    }
    if (result == DIGITALINOUT_INVALID_PULL) {
        vx_raise_ValueError_varg(VX_ERROR_TEXT("Invalid %q"), VX_QSTR_pull);
    }
}

// Raises for a deinitialised object, so the callers below can rely on the object still holding its
// pin.
static digitalio_digitalinout_obj_t *native(vx_obj_t self_in) {
    digitalio_digitalinout_obj_t *self = VX_OBJ_TO_PTR<digitalio_digitalinout_obj_t>(self_in);
    if (common_hal_digitalio_digitalinout_deinited(self)) {
        raise_deinited_error();
    }
    return self;
}

static vx_obj_t digitalinout_make_new(const vx_obj_type_t *type, size_t n_args, size_t n_kw, const vx_obj_t *args) {
    // Exactly one positional argument, the pin, and no keywords.
    vx_arg_check_num_sig(n_args, n_kw, VX_OBJ_FUN_MAKE_SIG(1, 1, false));
    // The pin is checked before anything is allocated, so a pin in use raises without creating an
    // object.
    const mcu_pin_obj_t *pin = validate_obj_is_free_pin(args[0], VX_QSTR_pin);
    digitalio_digitalinout_obj_t *self = vx_obj_malloc(digitalio_digitalinout_obj_t, type);
    digitalinout_result_t result = common_hal_digitalio_digitalinout_construct(self, pin);
    // A failed construction leaves no live object over the pin.
    digitalinout_raise_result(result);
    return VX_OBJ_FROM_PTR(self);
}

// Skips native() on purpose of behaviour: a second deinit() reaches the common_hal call and does
// not raise the deinitialised error.
static vx_obj_t digitalinout_deinit(vx_obj_t self_in) {
    common_hal_digitalio_digitalinout_deinit(VX_OBJ_TO_PTR<digitalio_digitalinout_obj_t>(self_in));
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_1(digitalinout_deinit_obj, digitalinout_deinit);

static vx_obj_t digitalinout_enter(vx_obj_t self_in) {
    // Called only for its check: entering a with block on a deinitialised object raises.
    native(self_in);
    return self_in;
}
static VX_DEFINE_CONST_FUN_OBJ_1(digitalinout_enter_obj, digitalinout_enter);

// Releases the pin however the block ended. The None result lets an exception from the block carry
// on.
static vx_obj_t digitalinout_exit(size_t n_args, const vx_obj_t *args) {
    common_hal_digitalio_digitalinout_deinit(VX_OBJ_TO_PTR<digitalio_digitalinout_obj_t>(args[0]));
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(digitalinout_exit_obj, 4, 4, digitalinout_exit);

static vx_obj_t digitalinout_switch_to_output(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args) {
    enum { ARG_value, ARG_drive_mode };
    // With no arguments the pin becomes a push-pull output driven with value False.
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_value, VX_ARG_BOOL, {.u_bool = false}},
        {VX_QSTR_drive_mode, VX_ARG_OBJ, {.u_rom_obj = VX_ROM_PTR(&digitalio_drive_mode_push_pull_obj)}},
    };
    digitalio_digitalinout_obj_t *self = native(pos_args[0]);
    vx_arg_val_t args[VX_ARRAY_SIZE(allowed_args)];
    // Self is already taken from pos_args[0], so parsing starts one argument later and the count
    // drops by one.
    vx_arg_parse_all(n_args - 1, pos_args + 1, kw_args, VX_ARRAY_SIZE(allowed_args), allowed_args, args);
    // The mode is converted before the pin is touched, so a bad drive_mode raises with the pin
    // unchanged.
    digitalio_drive_mode_t mode = digitalio_drive_mode_from_obj(args[ARG_drive_mode].u_obj, VX_QSTR_drive_mode);
    digitalinout_raise_result(common_hal_digitalio_digitalinout_switch_to_output(self, args[ARG_value].u_bool, mode));
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_KW(digitalinout_switch_to_output_obj, 1, digitalinout_switch_to_output);

static vx_obj_t digitalinout_switch_to_input(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args) {
    enum { ARG_pull };
    // An omitted pull is treated as an explicit None and goes through the same conversion as a
    // value from the caller.
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_pull, VX_ARG_OBJ, {.u_rom_obj = vx_const_none}},
    };
    digitalio_digitalinout_obj_t *self = native(pos_args[0]);
    vx_arg_val_t args[VX_ARRAY_SIZE(allowed_args)];
    vx_arg_parse_all(n_args - 1, pos_args + 1, kw_args, VX_ARRAY_SIZE(allowed_args), allowed_args, args);
    digitalio_pull_t pull = digitalio_pull_from_obj(args[ARG_pull].u_obj, VX_QSTR_pull);
    // A pull that the common_hal layer refuses comes back as a result code and is raised as
    // ValueError.
    digitalinout_raise_result(common_hal_digitalio_digitalinout_switch_to_input(self, pull));
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_KW(digitalinout_switch_to_input_obj, 1, digitalinout_switch_to_input);

static vx_obj_t digitalinout_get_direction(vx_obj_t self_in) {
    return digitalio_direction_to_obj(common_hal_digitalio_digitalinout_get_direction(native(self_in)));
}
static VX_DEFINE_CONST_FUN_OBJ_1(digitalinout_get_direction_obj, digitalinout_get_direction);

// Assigning a direction also resets the other settings: input drops any pull, and output starts at
// False in push-pull mode. This happens even when the direction is the one already set, so pull,
// value and drive_mode have to be assigned afterwards. The switch_to methods set them together
// with the direction.
static vx_obj_t digitalinout_set_direction(vx_obj_t self_in, vx_obj_t value) {
    digitalio_digitalinout_obj_t *self = native(self_in);
    if (digitalio_direction_from_obj(value, VX_QSTR_direction) == DIRECTION_INPUT) {
        common_hal_digitalio_digitalinout_switch_to_input(self, PULL_NONE);
    } else {
        common_hal_digitalio_digitalinout_switch_to_output(self, false, DRIVE_MODE_PUSH_PULL);
    }
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_2(digitalinout_set_direction_obj, digitalinout_set_direction);

static const vx_obj_property_t digitalinout_direction_obj = {
    {&vx_type_property},
    {VX_ROM_PTR(&digitalinout_get_direction_obj), VX_ROM_PTR(&digitalinout_set_direction_obj), vx_const_none}};

// Has no direction check, so an output can be read as well as an input.
static vx_obj_t digitalinout_get_value(vx_obj_t self_in) {
    return vx_obj_new_bool(common_hal_digitalio_digitalinout_get_value(native(self_in)));
}
static VX_DEFINE_CONST_FUN_OBJ_1(digitalinout_get_value_obj, digitalinout_get_value);

static vx_obj_t digitalinout_set_value(vx_obj_t self_in, vx_obj_t value) {
    digitalio_digitalinout_obj_t *self = native(self_in);
    // Refused on an input, so a level assigned too early is reported to the script and not
    // silently dropped.
    if (common_hal_digitalio_digitalinout_get_direction(self) == DIRECTION_INPUT) {
        vx_raise_AttributeError(VX_ERROR_TEXT("Cannot set value when direction is input."));
    }
    // Any Python object is accepted and reduced to its truth value, so 0 and None give False and 5
    // gives True.
    common_hal_digitalio_digitalinout_set_value(self, vx_obj_is_true(value));
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_2(digitalinout_set_value_obj, digitalinout_set_value);

static const vx_obj_property_t digitalinout_value_obj = {
    {&vx_type_property},
    {VX_ROM_PTR(&digitalinout_get_value_obj), VX_ROM_PTR(&digitalinout_set_value_obj), vx_const_none}};

static vx_obj_t digitalinout_get_drive_mode(vx_obj_t self_in) {
    digitalio_digitalinout_obj_t *self = native(self_in);
    // An input has no drive mode to report, so reading the property raises rather than returning a
    // stale setting.
    if (common_hal_digitalio_digitalinout_get_direction(self) == DIRECTION_INPUT) {
        vx_raise_AttributeError(VX_ERROR_TEXT("Drive mode not used when direction is input."));
    }
    return digitalio_drive_mode_to_obj(common_hal_digitalio_digitalinout_get_drive_mode(self));
}
static VX_DEFINE_CONST_FUN_OBJ_1(digitalinout_get_drive_mode_obj, digitalinout_get_drive_mode);

static vx_obj_t digitalinout_set_drive_mode(vx_obj_t self_in, vx_obj_t value) {
    digitalio_digitalinout_obj_t *self = native(self_in);
    // The direction is tested before the value is converted, so on an input even an invalid mode
    // gives this AttributeError.
    if (common_hal_digitalio_digitalinout_get_direction(self) == DIRECTION_INPUT) {
        vx_raise_AttributeError(VX_ERROR_TEXT("Drive mode not used when direction is input."));
    }
    digitalio_drive_mode_t mode = digitalio_drive_mode_from_obj(value, VX_QSTR_drive_mode);
    digitalinout_raise_result(common_hal_digitalio_digitalinout_set_drive_mode(self, mode));
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_2(digitalinout_set_drive_mode_obj, digitalinout_set_drive_mode);

static const vx_obj_property_t digitalinout_drive_mode_obj = {
    {&vx_type_property},
    {VX_ROM_PTR(&digitalinout_get_drive_mode_obj), VX_ROM_PTR(&digitalinout_set_drive_mode_obj), vx_const_none}};

static vx_obj_t digitalinout_get_pull(vx_obj_t self_in) {
    digitalio_digitalinout_obj_t *self = native(self_in);
    // The mirror of the drive_mode check: pull belongs to inputs, so an output raises.
    if (common_hal_digitalio_digitalinout_get_direction(self) == DIRECTION_OUTPUT) {
        vx_raise_AttributeError(VX_ERROR_TEXT("Pull not used when direction is output."));
    }
    return digitalio_pull_to_obj(common_hal_digitalio_digitalinout_get_pull(self));
}
static VX_DEFINE_CONST_FUN_OBJ_1(digitalinout_get_pull_obj, digitalinout_get_pull);

static vx_obj_t digitalinout_set_pull(vx_obj_t self_in, vx_obj_t value) {
    digitalio_digitalinout_obj_t *self = native(self_in);
    // As with drive_mode, the direction is tested first; a bad pull value is looked at only once
    // the pin is known to be an input.
    if (common_hal_digitalio_digitalinout_get_direction(self) == DIRECTION_OUTPUT) {
        vx_raise_AttributeError(VX_ERROR_TEXT("Pull not used when direction is output."));
    }
    digitalio_pull_t pull = digitalio_pull_from_obj(value, VX_QSTR_pull);
    // DIGITALINOUT_INVALID_PULL ends up as a ValueError reading "Invalid pull".
    digitalinout_raise_result(common_hal_digitalio_digitalinout_set_pull(self, pull));
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_2(digitalinout_set_pull_obj, digitalinout_set_pull);

static const vx_obj_property_t digitalinout_pull_obj = {
    {&vx_type_property},
    {VX_ROM_PTR(&digitalinout_get_pull_obj), VX_ROM_PTR(&digitalinout_set_pull_obj), vx_const_none}};

static const vx_rom_map_elem_t digitalinout_locals_table[] = {
    {VX_ROM_QSTR(VX_QSTR_deinit), VX_ROM_PTR(&digitalinout_deinit_obj)},
    {VX_ROM_QSTR(VX_QSTR___enter__), VX_ROM_PTR(&digitalinout_enter_obj)},
    {VX_ROM_QSTR(VX_QSTR___exit__), VX_ROM_PTR(&digitalinout_exit_obj)},
    {VX_ROM_QSTR(VX_QSTR_switch_to_output), VX_ROM_PTR(&digitalinout_switch_to_output_obj)},
    {VX_ROM_QSTR(VX_QSTR_switch_to_input), VX_ROM_PTR(&digitalinout_switch_to_input_obj)},
    {VX_ROM_QSTR(VX_QSTR_direction), VX_ROM_PTR(&digitalinout_direction_obj)},
    {VX_ROM_QSTR(VX_QSTR_value), VX_ROM_PTR(&digitalinout_value_obj)},
    {VX_ROM_QSTR(VX_QSTR_drive_mode), VX_ROM_PTR(&digitalinout_drive_mode_obj)},
    {VX_ROM_QSTR(VX_QSTR_pull), VX_ROM_PTR(&digitalinout_pull_obj)},
};
static VX_DEFINE_CONST_DICT(digitalinout_locals, digitalinout_locals_table);

VX_DEFINE_CONST_OBJ_TYPE(digitalio_digitalinout_type, VX_QSTR_DigitalInOut, TYPE_FLAG_ACCESSOR_HOOKS,
                         vx_slot_make_new(digitalinout_make_new), vx_slot_locals_dict(&digitalinout_locals));

// Ends in one of three ways: None with *owns_pin false, a newly constructed object with *owns_pin
// true, or an exception with *owns_pin false or not yet meaningful to the caller.
vx_obj_t digitalinout_protocol_from_pin(vx_obj_t obj, qstr arg_name, bool allow_none, bool use_port_allocation,
                                        bool *owns_pin) {
    *owns_pin = false;
    // None has to be handled before the type check, which would reject it.
    if (allow_none && obj == vx_const_none) {
        return vx_const_none;
    }
    // Only a pin object gets past this test. An existing DigitalInOut is refused with TypeError
    // like any other type, so the object returned is one made here.
    if (!vx_obj_is_type(obj, &mcu_pin_type)) {
        vx_raise_TypeError_varg(VX_ERROR_TEXT("'%q' object does not support '%q'"), vx_obj_get_type(obj)->name,
                                VX_QSTR_DigitalInOut);
    }
    const mcu_pin_obj_t *pin = allow_none ? validate_obj_is_free_pin_or_none(obj, arg_name)
                                          : validate_obj_is_free_pin(obj, arg_name);
    // A null pin from the validator gives the same answer as None above, with *owns_pin still
    // false.
    if (pin == nullptr) {
        return vx_const_none;
    }
    digitalio_digitalinout_obj_t *d;
    if (use_port_allocation) {
        d = (digitalio_digitalinout_obj_t *)port_malloc(sizeof(digitalio_digitalinout_obj_t), false);
        // port_malloc signals failure with null, which is turned into MemoryError before the
        // pointer is used.
        if (d == nullptr) {
            vx_raise_MemoryError();
        }
        // Memory from port_malloc is raw, so the type pointer is filled in by hand; the other
        // branch passes the type to vx_obj_malloc.
        d->base.type = &digitalio_digitalinout_type;
    } else {
        d = vx_obj_malloc(digitalio_digitalinout_obj_t, &digitalio_digitalinout_type);
    }
    *owns_pin = true;
    // Each failure code gives the same "init failed" error naming the argument. The raise does not
    // return, so the port heap block must be freed before it or it would leak; an object on the
    // Python heap is left to the garbage collector. Clearing *owns_pin tells the caller that there
    // is nothing to release.
    if (common_hal_digitalio_digitalinout_construct(d, pin) != DIGITALINOUT_OK) {
        if (use_port_allocation) {
            port_free(d);
        }
        *owns_pin = false;
        vx_raise_ValueError_varg(VX_ERROR_TEXT("%q init failed"), arg_name);
    }
    return VX_OBJ_FROM_PTR(d);
}
