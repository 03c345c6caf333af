// rotaryio.IncrementalEncoder: argument checking and properties.
#include "shared-bindings/rotaryio/IncrementalEncoder.h"

#include "py/argcheck.h"
#include "py/objfun.h"
#include "py/objint.h"
#include "py/objtype.h"
#include "py/runtime.h"

// The divisor is kept in a signed byte: 1..127 transitions per detent.
static vx_int_t checked_divisor(vx_int_t divisor) {
    // The constructor and the divisor setter both go through this check, so neither passes on a
    // zero or a value too large for the byte.
    return vx_arg_validate_int_range(divisor, 1, 127, VX_QSTR_divisor);
}

// Validates both pins and the divisor before allocating, so a refused argument leaves no
// half-built encoder behind. When divisor is omitted it is 4.
static vx_obj_t encoder_make_new(const vx_obj_type_t *type, size_t n_args, size_t n_kw, const vx_obj_t *all_args) {
    enum { ARG_pin_a, ARG_pin_b, ARG_divisor };
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_pin_a, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_pin_b, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_divisor, VX_ARG_INT, {.u_int = 4}},
    };
    vx_arg_val_t args[VX_ARRAY_SIZE(allowed_args)];
    vx_arg_parse_all_kw_array(n_args, n_kw, all_args, VX_ARRAY_SIZE(allowed_args), allowed_args, args);
    const mcu_pin_obj_t *pin_a = validate_obj_is_free_pin(args[ARG_pin_a].u_obj, VX_QSTR_pin_a);
    const mcu_pin_obj_t *pin_b = validate_obj_is_free_pin(args[ARG_pin_b].u_obj, VX_QSTR_pin_b);
    vx_int_t divisor = checked_divisor(args[ARG_divisor].u_int);
    // The finaliser lets the collector run __del__, which is the same function as deinit, on an
    // encoder that was dropped without being deinitialised.
    rotaryio_incrementalencoder_obj_t *self =
        vx_obj_malloc_with_finaliser(rotaryio_incrementalencoder_obj_t, &rotaryio_incrementalencoder_type);
    // Set before construct is called, so that if construct raises, a finaliser that later runs on
    // this object finds a null pin instead of an unset field.
    self->pin_a = nullptr;
    common_hal_rotaryio_incrementalencoder_construct(self, pin_a, pin_b);
    // construct takes no divisor, so it has to be set separately before the object is handed to
    // Python.
    common_hal_rotaryio_incrementalencoder_set_divisor(self, divisor);
    return VX_OBJ_FROM_PTR(self);
}

// Turns self into the native object and raises if the encoder has been deinitialised. The position
// and divisor accessors and __enter__ go through here, so new accessors should too.
static rotaryio_incrementalencoder_obj_t *native(vx_obj_t self_in) {
    rotaryio_incrementalencoder_obj_t *self = VX_OBJ_TO_PTR<rotaryio_incrementalencoder_obj_t>(self_in);
    if (common_hal_rotaryio_incrementalencoder_deinited(self)) {
        raise_deinited_error();
    }
    return self;
}

// Deliberately does not use native(), so a repeated call is not refused here. That matters because
// __exit__ or __del__ can follow an explicit deinit.
static vx_obj_t encoder_deinit(vx_obj_t self_in) {
    common_hal_rotaryio_incrementalencoder_deinit(VX_OBJ_TO_PTR<rotaryio_incrementalencoder_obj_t>(self_in));
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_1(encoder_deinit_obj, encoder_deinit);

static vx_obj_t encoder_enter(vx_obj_t self_in) {
    // Called for its check alone, so that a with statement on a deinitialised encoder fails on
    // entry.
    native(self_in);
    return self_in;
}
static VX_DEFINE_CONST_FUN_OBJ_1(encoder_enter_obj, encoder_enter);

// Receives self and the three exception values, hence exactly 4 arguments, and uses only self. It
// returns None, which is false, so an exception raised inside the with block carries on to the
// caller.
static vx_obj_t encoder_exit(size_t n_args, const vx_obj_t *args) {
    return encoder_deinit(args[0]);
}
static VX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(encoder_exit_obj, 4, 4, encoder_exit);

static vx_obj_t encoder_get_position(vx_obj_t self_in) {
    return vx_obj_new_int(common_hal_rotaryio_incrementalencoder_get_position(native(self_in)));
}
static VX_DEFINE_CONST_FUN_OBJ_1(encoder_get_position_obj, encoder_get_position);

static vx_obj_t encoder_set_position(vx_obj_t self_in, vx_obj_t value) {
    common_hal_rotaryio_incrementalencoder_set_position(native(self_in), vx_obj_get_int(value));
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_2(encoder_set_position_obj, encoder_set_position);

static const vx_obj_property_t encoder_position_obj = {
    {&vx_type_property},
    {VX_ROM_PTR(&encoder_get_position_obj), VX_ROM_PTR(&encoder_set_position_obj), vx_const_none}};

static vx_obj_t encoder_get_divisor(vx_obj_t self_in) {
    // A small int is enough because checked_divisor limits the value to 1..127.
    return VX_OBJ_NEW_SMALL_INT(common_hal_rotaryio_incrementalencoder_get_divisor(native(self_in)));
}
static VX_DEFINE_CONST_FUN_OBJ_1(encoder_get_divisor_obj, encoder_get_divisor);

static vx_obj_t encoder_set_divisor(vx_obj_t self_in, vx_obj_t value) {
    // The encoder is checked in a statement of its own, before the value is converted, so a
    // deinitialised encoder reports that state even when the new divisor is also bad.
    rotaryio_incrementalencoder_obj_t *self = native(self_in);
    common_hal_rotaryio_incrementalencoder_set_divisor(self, checked_divisor(vx_obj_get_int(value)));
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_2(encoder_set_divisor_obj, encoder_set_divisor);

static const vx_obj_property_t encoder_divisor_obj = {
    {&vx_type_property},
    {VX_ROM_PTR(&encoder_get_divisor_obj), VX_ROM_PTR(&encoder_set_divisor_obj), vx_const_none}};

// deinit and __del__ share one function object, so explicit release and collection take the same
// path; __exit__ has its own wrapper because of its extra arguments.
static const vx_rom_map_elem_t encoder_locals_table[] = {
    {VX_ROM_QSTR(VX_QSTR_deinit), VX_ROM_PTR(&encoder_deinit_obj)},
    {VX_ROM_QSTR(VX_QSTR___del__), VX_ROM_PTR(&encoder_deinit_obj)},
    {VX_ROM_QSTR(VX_QSTR___enter__), VX_ROM_PTR(&encoder_enter_obj)},
    {VX_ROM_QSTR(VX_QSTR___exit__), VX_ROM_PTR(&encoder_exit_obj)},
    {VX_ROM_QSTR(VX_QSTR_position), VX_ROM_PTR(&encoder_position_obj)},
    {VX_ROM_QSTR(VX_QSTR_divisor), VX_ROM_PTR(&encoder_divisor_obj)},
};
static VX_DEFINE_CONST_DICT(encoder_locals, encoder_locals_table);

// As with the other types here whose locals hold properties, the accessor flag is set; the enum
// types, which have none, pass 0.
VX_DEFINE_CONST_OBJ_TYPE(rotaryio_incrementalencoder_type, VX_QSTR_IncrementalEncoder, TYPE_FLAG_ACCESSOR_HOOKS,
                         vx_slot_make_new(encoder_make_new), vx_slot_locals_dict(&encoder_locals));
