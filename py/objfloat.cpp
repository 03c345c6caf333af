// The float type: single precision held in the object word.
#include "py/obj.h"
#include "py/runtime.h"
#include "py/vxprint.h"

static void float_print(const vx_print_t *print, vx_obj_t o_in, vx_print_kind_t kind) {
    vx_float_t o_val = vx_obj_float_get(o_in);
    char buf[32];
    vx_format_float(o_val, buf, sizeof(buf), 'g', 8, '\0');
    vx_print_str(print, buf);
    if (strchr(buf, '.') == nullptr && strchr(buf, 'e') == nullptr && strchr(buf, 'n') == nullptr) {
        vx_print_str(print, ".0");
    }
}

// Hash of a float: an integral value hashes like the equal integer.
static vx_obj_t float_unary_op(vx_unary_op_t op, vx_obj_t o_in) {
    vx_float_t val = vx_obj_float_get(o_in);
    switch (op) {
        case VX_UNARY_OP_BOOL:
            return vx_obj_new_bool(val != 0);
        case VX_UNARY_OP_HASH: {
            if (val != val) {
                return VX_OBJ_NEW_SMALL_INT(0);
            }
            if (val == (vx_float_t)(vx_int_t)val && val >= -1073741824.0f && val < 1073741824.0f) {
                return VX_OBJ_NEW_SMALL_INT((vx_int_t)val);
            }
            return VX_OBJ_NEW_SMALL_INT((vx_int_t)(std::bit_cast<uint32_t>(val) >> 2));
        }
        default:
            return VX_OBJ_NULL;
    }
}

// Comparisons with any number; arithmetic comes with the number types.
static vx_obj_t float_binary_op(vx_binary_op_t op, vx_obj_t lhs_in, vx_obj_t rhs_in) {
    vx_float_t lhs = vx_obj_float_get(lhs_in);
    vx_float_t rhs;
    if (!vx_obj_get_float_maybe(rhs_in, &rhs)) {
        return op == VX_BINARY_OP_EQUAL ? vx_const_false : VX_OBJ_NULL;
    }
    switch (op) {
        case VX_BINARY_OP_EQUAL:
            return vx_obj_new_bool(lhs == rhs);
        case VX_BINARY_OP_LESS:
            return vx_obj_new_bool(lhs < rhs);
        case VX_BINARY_OP_MORE:
            return vx_obj_new_bool(lhs > rhs);
        case VX_BINARY_OP_LESS_EQUAL:
            return vx_obj_new_bool(lhs <= rhs);
        case VX_BINARY_OP_MORE_EQUAL:
            return vx_obj_new_bool(lhs >= rhs);
        default:
            return VX_OBJ_NULL;
    }
}

VX_DEFINE_CONST_OBJ_TYPE(vx_type_float, VX_QSTR_float, TYPE_FLAG_EQ_IRREFLEXIVE | TYPE_FLAG_EQ_ANY_TYPE | TYPE_FLAG_JSON,
    vx_slot_print(float_print),
    vx_slot_unary_op(float_unary_op),
    vx_slot_binary_op(float_binary_op));
