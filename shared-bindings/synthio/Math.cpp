// synthio.Math(operation, a, b=0, c=1) and synthio.MathOperation: argument
// checking, the properties and the type records.
#include "shared-module/synthio/Math.h"

#include "py/argcheck.h"
#include "py/objfun.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "shared-bindings/synthio/__init__.h"
#include "shared-module/synthio/LFO.h"

// ---- MathOperation ------------------------------------------------------------------

#define MATH_OP(name) {{&synthio_math_operation_type}, OP_##name, VX_QSTR_##name}
// An entry's position must equal its OP_ value, because the operation getter and the names below
// both index this array by that value. A new operation has to go in at its enum position, not
// simply at the end.
static const synthio_enum_obj_t math_operations[SYNTHIO_MATH_OPERATION_COUNT] = {
    MATH_OP(SUM), MATH_OP(ADD_SUB), MATH_OP(PRODUCT), MATH_OP(MUL_DIV), MATH_OP(SCALE_OFFSET),
    MATH_OP(OFFSET_SCALE), MATH_OP(LERP), MATH_OP(CONSTRAINED_LERP), MATH_OP(DIV_ADD), MATH_OP(ADD_DIV),
    MATH_OP(MID), MATH_OP(MIN), MATH_OP(MAX), MATH_OP(ABS),
};

// Takes the object by its OP_ index, so one word supplies both the script name and the entry it
// leads to.
#define MATH_OP_ENTRY(name) {VX_ROM_QSTR(VX_QSTR_##name), VX_ROM_PTR(&math_operations[OP_##name])}
static const vx_rom_map_elem_t math_operation_locals_table[] = {
    MATH_OP_ENTRY(SUM), MATH_OP_ENTRY(ADD_SUB), MATH_OP_ENTRY(PRODUCT), MATH_OP_ENTRY(MUL_DIV),
    MATH_OP_ENTRY(SCALE_OFFSET), MATH_OP_ENTRY(OFFSET_SCALE), MATH_OP_ENTRY(LERP), MATH_OP_ENTRY(CONSTRAINED_LERP),
    MATH_OP_ENTRY(DIV_ADD), MATH_OP_ENTRY(ADD_DIV), MATH_OP_ENTRY(MID), MATH_OP_ENTRY(MIN), MATH_OP_ENTRY(MAX),
    MATH_OP_ENTRY(ABS),
};
static VX_DEFINE_CONST_DICT(math_operation_locals, math_operation_locals_table);

// Without a make_new slot scripts can't build further operations, so an object of this type
// carries one of the values listed above.
VX_DEFINE_CONST_OBJ_TYPE(synthio_math_operation_type, VX_QSTR_MathOperation, 0,
    vx_slot_print(synthio_enum_print),
    vx_slot_locals_dict(&math_operation_locals));

// Shared by the constructor and the operation setter. The type check must come first, since the
// cast after it trusts the object's layout.
static synthio_math_operation_t operation_of(vx_obj_t obj) {
    vx_arg_validate_type(obj, &synthio_math_operation_type, VX_QSTR_operation);
    return (synthio_math_operation_t)VX_OBJ_TO_PTR<synthio_enum_obj_t>(obj)->value;
}

// ---- Math ---------------------------------------------------------------------------

static vx_obj_t synthio_math_make_new(const vx_obj_type_t *type, size_t n_args, size_t n_kw, const vx_obj_t *all_args) {
    // The order must follow allowed_args. With b and c left out, Math(op, 5) works on the inputs
    // 5, 0 and 1.
    enum { ARG_operation, ARG_a, ARG_b, ARG_c };
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_operation, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_a, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_b, VX_ARG_OBJ, {.u_rom_obj = VX_ROM_INT(0)}},
        {VX_QSTR_c, VX_ARG_OBJ, {.u_rom_obj = VX_ROM_INT(1)}},
    };
    vx_arg_val_t args[VX_ARRAY_SIZE(allowed_args)];
    vx_arg_parse_all_kw_array(n_args, n_kw, all_args, VX_ARRAY_SIZE(allowed_args), allowed_args, args);
    synthio_math_obj_t *self = vx_obj_malloc(synthio_math_obj_t, &synthio_math_type);
    // A wrong type raises here, before the new object has been handed to anyone.
    self->operation = operation_of(args[ARG_operation].u_obj);
    // The script names a, b and c stand for inputs 0, 1 and 2. The properties below use the same
    // mapping, and the two must agree.
    synthio_block_assign_slot(args[ARG_a].u_obj, &self->inputs[0], VX_QSTR_a);
    synthio_block_assign_slot(args[ARG_b].u_obj, &self->inputs[1], VX_QSTR_b);
    synthio_block_assign_slot(args[ARG_c].u_obj, &self->inputs[2], VX_QSTR_c);
    // Runs after the operation and the three inputs are stored, because it needs them all; it
    // gives the value property a result before the object is used elsewhere.
    synthio_block_evaluate_at_rest(VX_OBJ_FROM_PTR(self));
    return VX_OBJ_FROM_PTR(self);
}

// Reading returns the shared MathOperation object, so it can be compared by identity. When
// writing, operation_of raises before the assignment happens, so a wrong type leaves the old
// operation in place.
SYNTHIO_PROPERTY(math, operation, synthio_math_obj_t, VX_OBJ_FROM_PTR(&math_operations[self->operation]),
    self->operation = operation_of(value));
// The getter gives back the object held by the slot, so a block used as an input is returned as
// that block and not as its present number.
SYNTHIO_PROPERTY(math, a, synthio_math_obj_t, self->inputs[0].obj,
    synthio_block_assign_slot(value, &self->inputs[0], VX_QSTR_a));
SYNTHIO_PROPERTY(math, b, synthio_math_obj_t, self->inputs[1].obj,
    synthio_block_assign_slot(value, &self->inputs[1], VX_QSTR_b));
SYNTHIO_PROPERTY(math, c, synthio_math_obj_t, self->inputs[2].obj,
    synthio_block_assign_slot(value, &self->inputs[2], VX_QSTR_c));
// Read-only, and a plain read of the stored result: nothing is evaluated here.
SYNTHIO_GETTER(math, value, synthio_math_obj_t, vx_obj_new_float(self->base.value));

static const vx_rom_map_elem_t synthio_math_locals_table[] = {
    {VX_ROM_QSTR(VX_QSTR_operation), VX_ROM_PTR(&math_operation_obj)},
    {VX_ROM_QSTR(VX_QSTR_a), VX_ROM_PTR(&math_a_obj)},
    {VX_ROM_QSTR(VX_QSTR_b), VX_ROM_PTR(&math_b_obj)},
    {VX_ROM_QSTR(VX_QSTR_c), VX_ROM_PTR(&math_c_obj)},
    {VX_ROM_QSTR(VX_QSTR_value), VX_ROM_PTR(&math_value_obj)},
};
static VX_DEFINE_CONST_DICT(synthio_math_locals, synthio_math_locals_table);

// The protocol slot lets a Math serve as a block, so it can be an input to another Math or to an
// LFO slot. The flag goes with the properties in the locals.
VX_DEFINE_CONST_OBJ_TYPE(synthio_math_type, VX_QSTR_Math, TYPE_FLAG_ACCESSOR_HOOKS,
    vx_slot_make_new(synthio_math_make_new),
    vx_slot_protocol(&synthio_math_block_proto),
    vx_slot_locals_dict(&synthio_math_locals));
