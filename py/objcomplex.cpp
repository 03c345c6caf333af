// Complex numbers: a pair of single-precision floats.
#include "py/obj.h"
#include "py/objint.h"
#include "py/runtime.h"
#include "py/vxprint.h"

struct vx_obj_complex_t {
    vx_obj_base_t base;
    vx_float_t real;
    vx_float_t imag;
};

static void complex_print(const vx_print_t *print, vx_obj_t o_in, vx_print_kind_t kind) {
    vx_obj_complex_t *o = VX_OBJ_TO_PTR<vx_obj_complex_t>(o_in);
    char buf[16];
    if (o->real == 0) {
        vx_format_float(o->imag, buf, sizeof(buf), 'g', 7, '\0');
        vx_printf(print, "%sj", buf);
    } else {
        vx_format_float(o->real, buf, sizeof(buf), 'g', 7, '\0');
        vx_printf(print, "(%s", buf);
        if (o->imag >= 0 || o->imag != o->imag) {
            vx_print_str(print, "+");
        }
        vx_format_float(o->imag, buf, sizeof(buf), 'g', 7, '\0');
        vx_printf(print, "%sj)", buf);
    }
}

vx_obj_t vx_obj_complex_binary_op(vx_binary_op_t op, vx_float_t lhs_real, vx_float_t lhs_imag, vx_obj_t rhs_in) {
    vx_float_t rhs_real, rhs_imag;
    if (!vx_obj_get_complex_maybe(rhs_in, &rhs_real, &rhs_imag)) {
        return VX_OBJ_NULL;
    }
    switch (op) {
        case VX_BINARY_OP_ADD:
        case VX_BINARY_OP_INPLACE_ADD:
            return vx_obj_new_complex(lhs_real + rhs_real, lhs_imag + rhs_imag);
        case VX_BINARY_OP_SUBTRACT:
        case VX_BINARY_OP_INPLACE_SUBTRACT:
            return vx_obj_new_complex(lhs_real - rhs_real, lhs_imag - rhs_imag);
        case VX_BINARY_OP_MULTIPLY:
        case VX_BINARY_OP_INPLACE_MULTIPLY:
            return vx_obj_new_complex(lhs_real * rhs_real - lhs_imag * rhs_imag,
                lhs_real * rhs_imag + lhs_imag * rhs_real);
        case VX_BINARY_OP_EQUAL:
            return vx_obj_new_bool(lhs_real == rhs_real && lhs_imag == rhs_imag);
        default:
            return VX_OBJ_NULL;
    }
}

static vx_obj_t complex_binary_op(vx_binary_op_t op, vx_obj_t lhs_in, vx_obj_t rhs_in) {
    vx_obj_complex_t *lhs = VX_OBJ_TO_PTR<vx_obj_complex_t>(lhs_in);
    return vx_obj_complex_binary_op(op, lhs->real, lhs->imag, rhs_in);
}

VX_DEFINE_CONST_OBJ_TYPE(vx_type_complex, VX_QSTR_complex, TYPE_FLAG_EQ_IRREFLEXIVE | TYPE_FLAG_EQ_ANY_TYPE,
    vx_slot_print(complex_print),
    vx_slot_binary_op(complex_binary_op));

vx_obj_t vx_obj_new_complex(vx_float_t real, vx_float_t imag) {
    vx_obj_complex_t *o = vx_obj_malloc(vx_obj_complex_t, &vx_type_complex);
    o->real = real;
    o->imag = imag;
    return VX_OBJ_FROM_PTR(o);
}

void vx_obj_complex_get(vx_obj_t self_in, vx_float_t *real, vx_float_t *imag) {
    vx_obj_complex_t *self = VX_OBJ_TO_PTR<vx_obj_complex_t>(self_in);
    *real = self->real;
    *imag = self->imag;
}
