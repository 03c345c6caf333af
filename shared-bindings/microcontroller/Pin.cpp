// microcontroller.Pin: printing by name and the pin validators.
#include "shared-bindings/microcontroller/Pin.h"

#include "py/argcheck.h"
#include "py/runtime.h"
#include "py/vxprint.h"
#include "shared-bindings/board/__init__.h"

namespace {

// The name entry of a pin in a table, or null.
const vx_map_elem_t *find_in(const vx_obj_dict_t *dict, const mcu_pin_obj_t *pin) {
    // Walks the table in order and compares object identity, so when a pin has two names the
    // earlier entry wins.
    const vx_map_t &m = dict->map;
    for (size_t i = 0; i < m.used; i++) {
        if (m.table[i].value == VX_OBJ_FROM_PTR(pin)) {
            return &m.table[i];
        }
    }
    return nullptr;
}

}  // namespace

// Board names take priority over the chip's own names; a pin found in neither table is called
// plain Pin.
qstr mcu_pin_name(const mcu_pin_obj_t *pin) {
    const vx_map_elem_t *e = find_in(board_module.globals, pin);
    if (e == nullptr) {
        e = find_in(&mcu_pin_globals, pin);
    }
    return e != nullptr ? VX_OBJ_QSTR_VALUE(e->key) : VX_QSTR_Pin;
}

// Prints the path a program would use to reach the pin: board.NAME when the board names it,
// otherwise microcontroller.pin.NAME.
void shared_bindings_microcontroller_pin_print(const vx_print_t *print, vx_obj_t self_in, vx_print_kind_t kind) {
    const mcu_pin_obj_t *pin = VX_OBJ_TO_PTR<const mcu_pin_obj_t>(self_in);
    const vx_map_elem_t *e = find_in(board_module.globals, pin);
    if (e != nullptr) {
        vx_printf(print, "%q.%q", VX_QSTR_board, VX_OBJ_QSTR_VALUE(e->key));
        return;
    }
    e = find_in(&mcu_pin_globals, pin);
    vx_printf(print, "%q.%q.%q", VX_QSTR_microcontroller, VX_QSTR_pin,
              e != nullptr ? VX_OBJ_QSTR_VALUE(e->key) : VX_QSTR_Pin);
}

VX_DEFINE_CONST_OBJ_TYPE(mcu_pin_type, VX_QSTR_Pin, 0, vx_slot_print(shared_bindings_microcontroller_pin_print));

// Shares its table with the name lookups above, so an entry added there is both importable and
// printable.
const vx_obj_module_t mcu_pin_module = {{&vx_type_module}, const_cast<vx_obj_dict_t *>(&mcu_pin_globals)};

const mcu_pin_obj_t *validate_obj_is_pin(vx_obj_t obj, qstr arg_name) {
    return VX_OBJ_TO_PTR<const mcu_pin_obj_t>(vx_arg_validate_type(obj, &mcu_pin_type, arg_name));
}

// A null pin stands for one that was not given and passes; a pin in use raises a ValueError with
// its name.
void assert_pin_free(const mcu_pin_obj_t *pin) {
    if (pin != nullptr && !common_hal_mcu_pin_is_free(pin)) {
        vx_raise_ValueError_varg(VX_ERROR_TEXT("%q in use"), mcu_pin_name(pin));
    }
}

// The type check comes first, because the free check reads the object as a pin.
const mcu_pin_obj_t *validate_obj_is_free_pin(vx_obj_t obj, qstr arg_name) {
    const mcu_pin_obj_t *pin = validate_obj_is_pin(obj, arg_name);
    assert_pin_free(pin);
    return pin;
}

// For optional pins: None becomes null, while other values get the full type and free checks.
const mcu_pin_obj_t *validate_obj_is_free_pin_or_none(vx_obj_t obj, qstr arg_name) {
    if (obj == vx_const_none) {
        return nullptr;
    }
    return validate_obj_is_free_pin(obj, arg_name);
}
