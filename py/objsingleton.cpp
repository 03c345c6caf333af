// None, the booleans, Ellipsis and NotImplemented.
#include "py/obj.h"
#include "py/runtime.h"
#include "py/vxprint.h"

// Gives the constant objects their text forms and gives booleans their arithmetic. Each print slot
// writes fixed words or the name stored in the record, and None and the booleans switch to
// lower-case JSON words for JSON output. Boolean operators keep no arithmetic of their own: they
// turn the operand into the small integer 0 or 1 and send the operator back through the runtime's
// general dispatch. Truth is read by comparing the object word with the true constant.
static void none_print(const vx_print_t *print, vx_obj_t self_in, vx_print_kind_t kind) {
    if (kind == PRINT_JSON) {
        vx_print_str(print, "null");
    } else {
        vx_print_str(print, "None");
    }
}

VX_DEFINE_CONST_OBJ_TYPE(vx_type_NoneType, VX_QSTR_NoneType, TYPE_FLAG_JSON, vx_slot_print(none_print));

static void bool_print(const vx_print_t *print, vx_obj_t self_in, vx_print_kind_t kind) {
    bool value = self_in == vx_const_true;
    if (kind == PRINT_JSON) {
        vx_print_str(print, value ? "true" : "false");
    } else {
        vx_print_str(print, value ? "True" : "False");
    }
}

static vx_obj_t bool_make_new(const vx_obj_type_t *type_in, size_t n_args, size_t n_kw, const vx_obj_t *args) {
    if (n_kw != 0 || n_args > 1) {
        vx_raise_TypeError(VX_ERROR_TEXT("function expected at most 1 argument"));
    }
    return n_args == 0 ? vx_const_false : vx_obj_new_bool(vx_obj_is_true(args[0]));
}

// Operators on booleans act on their integer values.
static vx_obj_t bool_unary_op(vx_unary_op_t op, vx_obj_t o_in) {
    if (op == VX_UNARY_OP_LEN) {
        // A null result reports the operator as unsupported, so a boolean has no length.
        return VX_OBJ_NULL;
    }
    return vx_unary_op(op, VX_OBJ_NEW_SMALL_INT(o_in == vx_const_true));
}

// With a number or a sequence to repeat a bool acts as the integer 0 or 1;
// any other object answers the operator itself, reflected, and sees the
// bool (an array keeps a bool operand's type).
static vx_obj_t bool_binary_op(vx_binary_op_t op, vx_obj_t lhs_in, vx_obj_t rhs_in) {
    if (vx_obj_is_obj(rhs_in) && !vx_obj_is_str_or_bytes(rhs_in)) {
        vx_obj_t type = VX_OBJ_FROM_PTR(vx_obj_get_type(rhs_in));
        bool plain = vx_obj_is_subclass_fast(type, VX_OBJ_FROM_PTR(&vx_type_int)) ||
                     vx_obj_is_subclass_fast(type, VX_OBJ_FROM_PTR(&vx_type_float)) ||
                     vx_obj_is_subclass_fast(type, VX_OBJ_FROM_PTR(&vx_type_complex)) ||
                     vx_obj_is_subclass_fast(type, VX_OBJ_FROM_PTR(&vx_type_str)) ||
                     vx_obj_is_subclass_fast(type, VX_OBJ_FROM_PTR(&vx_type_bytes)) ||
                     vx_obj_is_subclass_fast(type, VX_OBJ_FROM_PTR(&vx_type_tuple)) ||
                     vx_obj_is_subclass_fast(type, VX_OBJ_FROM_PTR(&vx_type_list));
        // The test is by subclass, so a class derived from list still repeats: True * [7] becomes
        // 1 * [7]. Null leaves the operator to the right operand, which then receives the original
        // bool instead of 1.
        if (!plain) {
            return VX_OBJ_NULL;
        }
    }
    return vx_binary_op(op, VX_OBJ_NEW_SMALL_INT(lhs_in == vx_const_true), rhs_in);
}

VX_DEFINE_CONST_OBJ_TYPE(vx_type_bool, VX_QSTR_bool, TYPE_FLAG_EQ_ANY_TYPE | TYPE_FLAG_JSON,
    vx_slot_make_new(bool_make_new),
    vx_slot_print(bool_print),
    vx_slot_unary_op(bool_unary_op),
    vx_slot_binary_op(bool_binary_op));

static void singleton_print(const vx_print_t *print, vx_obj_t self_in, vx_print_kind_t kind) {
    // The text comes from the record itself, so one type serves both constants below.
    vx_printf(print, "%q", VX_OBJ_TO_PTR<vx_obj_singleton_t>(self_in)->name);
}

VX_DEFINE_CONST_OBJ_TYPE(vx_type_singleton, VX_QSTR_, 0, vx_slot_print(singleton_print));

const vx_obj_singleton_t vx_const_ellipsis_obj = {{&vx_type_singleton}, VX_QSTR_Ellipsis};
const vx_obj_singleton_t vx_const_notimplemented_obj = {{&vx_type_singleton}, VX_QSTR_NotImplemented};
