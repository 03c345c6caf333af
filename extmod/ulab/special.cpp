// scipy.special: the error function and its complement, the gamma function
// and the logarithm of its magnitude, element-wise in single precision.
#include <cmath>

#include "extmod/ulab/ndarray.h"
#include "py/builtin.h"

#define SPECIAL(py_name, c_fn)                                       \
    static float special_##py_name##_f(float x) {                    \
        return c_fn(x);                                              \
    }                                                                \
    static vx_obj_t special_##py_name(vx_obj_t x) {                  \
        return ulab_ufunc_call(special_##py_name##_f, x, ULAB_FLOAT);  \
    }                                                                \
    static VX_DEFINE_CONST_FUN_OBJ_1(special_##py_name##_obj, special_##py_name)

// The gamma function with its poles made the same on every C library:
// signed infinities at the zeros, NaN at the negative integers.
static float gamma_f(float x) {
    if (x == 0) {
        return copysignf(INFINITY, x);
    }
    if (x < 0 && x == floorf(x)) {
        return NAN;
    }
    return tgammaf(x);
}

SPECIAL(erf, erff);
SPECIAL(erfc, erfcf);
SPECIAL(gamma, gamma_f);
SPECIAL(gammaln, lgammaf);

static const vx_rom_map_elem_t special_globals_table[] = {
    {VX_ROM_QSTR(VX_QSTR___name__), VX_ROM_QSTR(VX_QSTR_ulab_dot_scipy_dot_special)},
    {VX_ROM_QSTR(VX_QSTR_erf), VX_ROM_PTR(&special_erf_obj)},
    {VX_ROM_QSTR(VX_QSTR_erfc), VX_ROM_PTR(&special_erfc_obj)},
    {VX_ROM_QSTR(VX_QSTR_gamma), VX_ROM_PTR(&special_gamma_obj)},
    {VX_ROM_QSTR(VX_QSTR_gammaln), VX_ROM_PTR(&special_gammaln_obj)},
};
static VX_DEFINE_CONST_DICT(special_globals, special_globals_table);

const vx_obj_module_t ulab_scipy_special_module = {{&vx_type_module}, const_cast<vx_obj_dict_t *>(&special_globals)};
VX_REGISTER_MODULE(VX_QSTR_ulab_dot_scipy_dot_special, ulab_scipy_special_module);
