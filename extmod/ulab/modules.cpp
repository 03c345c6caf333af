// The module tables: ulab, ulab.numpy and ulab.scipy (their submodules
// keep their own tables beside their code). `import ulab.numpy as np`
// reaches numpy through ulab's table, and numpy.fft and numpy.linalg,
// scipy.linalg, scipy.optimize, scipy.signal and scipy.special through
// their packages' tables.
#include "extmod/ulab/ndarray.h"
#include "py/builtin.h"

// pi, e, inf and nan as the float words of their single-precision values.
#define WORD_PI ((vx_obj_t)0xC0C90FDAu)
// The single-precision pattern of e is 0x402DF854. Adding 0x80800000 gives 0xC0ADF854, and setting
// the low two bits to binary 10 gives this word. The two lowest mantissa bits are thus given up to
// the tag.
#define WORD_E ((vx_obj_t)0xC0ADF856u)
// The pattern 0x7F800000 plus 0x80800000 wraps around 32 bits to zero, which leaves only the tag
// bits.
#define WORD_INF ((vx_obj_t)0x00000002u)
// Built like the others: 0x7FC00000 plus 0x80800000 wraps to 0x00400000, and the tag adds 2. These
// words are tied to the interpreter's way of packing floats into object words and have to change
// along with it.
#define WORD_NAN ((vx_obj_t)0x00400002u)

// Several names share one object: empty is zeros, empty_like is zeros_like, round is around, abs
// is absolute, amin and amax are min and max, and float32 is float. A change to one of those
// objects shows under both names. Many functions, such as sum, clip and argsort, also sit in the
// ndarray type's method table, where the array arrives as the first positional argument, so their
// first parameter must stay the array. The names bool and float stand for dtype objects here, not
// for Python's built-in types.
static const vx_rom_map_elem_t numpy_globals_table[] = {
    {VX_ROM_QSTR(VX_QSTR___name__), VX_ROM_QSTR(VX_QSTR_ulab_dot_numpy)},
    // Types and constants.
    {VX_ROM_QSTR(VX_QSTR_ndarray), VX_ROM_PTR(&ulab_type_ndarray)},
    {VX_ROM_QSTR(VX_QSTR_dtype), VX_ROM_PTR(&ulab_type_dtype)},
    {VX_ROM_QSTR(VX_QSTR_bool), VX_ROM_PTR(&ulab_dtype_objs[ULAB_BOOL])},
    {VX_ROM_QSTR(VX_QSTR_uint8), VX_ROM_PTR(&ulab_dtype_objs[ULAB_UINT8])},
    {VX_ROM_QSTR(VX_QSTR_int8), VX_ROM_PTR(&ulab_dtype_objs[ULAB_INT8])},
    {VX_ROM_QSTR(VX_QSTR_uint16), VX_ROM_PTR(&ulab_dtype_objs[ULAB_UINT16])},
    {VX_ROM_QSTR(VX_QSTR_int16), VX_ROM_PTR(&ulab_dtype_objs[ULAB_INT16])},
    {VX_ROM_QSTR(VX_QSTR_float), VX_ROM_PTR(&ulab_dtype_objs[ULAB_FLOAT])},
    {VX_ROM_QSTR(VX_QSTR_float32), VX_ROM_PTR(&ulab_dtype_objs[ULAB_FLOAT])},
    {VX_ROM_QSTR(VX_QSTR_pi), WORD_PI},
    {VX_ROM_QSTR(VX_QSTR_e), WORD_E},
    {VX_ROM_QSTR(VX_QSTR_inf), WORD_INF},
    {VX_ROM_QSTR(VX_QSTR_nan), WORD_NAN},
    {VX_ROM_QSTR(VX_QSTR_newaxis), vx_const_none},
    {VX_ROM_QSTR(VX_QSTR_AxisError), VX_ROM_PTR(&ulab_type_AxisError)},
    {VX_ROM_QSTR(VX_QSTR_fft), VX_ROM_PTR(&ulab_numpy_fft_module)},
    {VX_ROM_QSTR(VX_QSTR_linalg), VX_ROM_PTR(&ulab_numpy_linalg_module)},
    // Making arrays.
    {VX_ROM_QSTR(VX_QSTR_array), VX_ROM_PTR(&ulab_array_obj)},
    {VX_ROM_QSTR(VX_QSTR_asarray), VX_ROM_PTR(&ulab_asarray_obj)},
    {VX_ROM_QSTR(VX_QSTR_zeros), VX_ROM_PTR(&ulab_zeros_obj)},
    {VX_ROM_QSTR(VX_QSTR_ones), VX_ROM_PTR(&ulab_ones_obj)},
    {VX_ROM_QSTR(VX_QSTR_empty), VX_ROM_PTR(&ulab_zeros_obj)},
    {VX_ROM_QSTR(VX_QSTR_full), VX_ROM_PTR(&ulab_full_obj)},
    {VX_ROM_QSTR(VX_QSTR_zeros_like), VX_ROM_PTR(&ulab_zeros_like_obj)},
    {VX_ROM_QSTR(VX_QSTR_ones_like), VX_ROM_PTR(&ulab_ones_like_obj)},
    {VX_ROM_QSTR(VX_QSTR_empty_like), VX_ROM_PTR(&ulab_zeros_like_obj)},
    {VX_ROM_QSTR(VX_QSTR_full_like), VX_ROM_PTR(&ulab_full_like_obj)},
    {VX_ROM_QSTR(VX_QSTR_arange), VX_ROM_PTR(&ulab_arange_obj)},
    {VX_ROM_QSTR(VX_QSTR_linspace), VX_ROM_PTR(&ulab_linspace_obj)},
    {VX_ROM_QSTR(VX_QSTR_logspace), VX_ROM_PTR(&ulab_logspace_obj)},
    {VX_ROM_QSTR(VX_QSTR_eye), VX_ROM_PTR(&ulab_eye_obj)},
    {VX_ROM_QSTR(VX_QSTR_diag), VX_ROM_PTR(&ulab_diag_obj)},
    {VX_ROM_QSTR(VX_QSTR_frombuffer), VX_ROM_PTR(&ulab_frombuffer_obj)},
    {VX_ROM_QSTR(VX_QSTR_concatenate), VX_ROM_PTR(&ulab_concatenate_obj)},
    // Element-wise functions.
    {VX_ROM_QSTR(VX_QSTR_sin), VX_ROM_PTR(&ulab_sin_obj)},
    {VX_ROM_QSTR(VX_QSTR_cos), VX_ROM_PTR(&ulab_cos_obj)},
    {VX_ROM_QSTR(VX_QSTR_tan), VX_ROM_PTR(&ulab_tan_obj)},
    {VX_ROM_QSTR(VX_QSTR_arcsin), VX_ROM_PTR(&ulab_arcsin_obj)},
    {VX_ROM_QSTR(VX_QSTR_arccos), VX_ROM_PTR(&ulab_arccos_obj)},
    {VX_ROM_QSTR(VX_QSTR_arctan), VX_ROM_PTR(&ulab_arctan_obj)},
    {VX_ROM_QSTR(VX_QSTR_arctan2), VX_ROM_PTR(&ulab_arctan2_obj)},
    {VX_ROM_QSTR(VX_QSTR_hypot), VX_ROM_PTR(&ulab_hypot_obj)},
    {VX_ROM_QSTR(VX_QSTR_sinh), VX_ROM_PTR(&ulab_sinh_obj)},
    {VX_ROM_QSTR(VX_QSTR_cosh), VX_ROM_PTR(&ulab_cosh_obj)},
    {VX_ROM_QSTR(VX_QSTR_tanh), VX_ROM_PTR(&ulab_tanh_obj)},
    {VX_ROM_QSTR(VX_QSTR_arcsinh), VX_ROM_PTR(&ulab_arcsinh_obj)},
    {VX_ROM_QSTR(VX_QSTR_arccosh), VX_ROM_PTR(&ulab_arccosh_obj)},
    {VX_ROM_QSTR(VX_QSTR_arctanh), VX_ROM_PTR(&ulab_arctanh_obj)},
    {VX_ROM_QSTR(VX_QSTR_exp), VX_ROM_PTR(&ulab_exp_obj)},
    {VX_ROM_QSTR(VX_QSTR_exp2), VX_ROM_PTR(&ulab_exp2_obj)},
    {VX_ROM_QSTR(VX_QSTR_expm1), VX_ROM_PTR(&ulab_expm1_obj)},
    {VX_ROM_QSTR(VX_QSTR_log), VX_ROM_PTR(&ulab_log_obj)},
    {VX_ROM_QSTR(VX_QSTR_log2), VX_ROM_PTR(&ulab_log2_obj)},
    {VX_ROM_QSTR(VX_QSTR_log10), VX_ROM_PTR(&ulab_log10_obj)},
    {VX_ROM_QSTR(VX_QSTR_log1p), VX_ROM_PTR(&ulab_log1p_obj)},
    {VX_ROM_QSTR(VX_QSTR_sqrt), VX_ROM_PTR(&ulab_sqrt_obj)},
    {VX_ROM_QSTR(VX_QSTR_cbrt), VX_ROM_PTR(&ulab_cbrt_obj)},
    {VX_ROM_QSTR(VX_QSTR_square), VX_ROM_PTR(&ulab_square_obj)},
    {VX_ROM_QSTR(VX_QSTR_floor), VX_ROM_PTR(&ulab_floor_obj)},
    {VX_ROM_QSTR(VX_QSTR_ceil), VX_ROM_PTR(&ulab_ceil_obj)},
    {VX_ROM_QSTR(VX_QSTR_trunc), VX_ROM_PTR(&ulab_trunc_obj)},
    {VX_ROM_QSTR(VX_QSTR_rint), VX_ROM_PTR(&ulab_rint_obj)},
    {VX_ROM_QSTR(VX_QSTR_around), VX_ROM_PTR(&ulab_around_obj)},
    {VX_ROM_QSTR(VX_QSTR_round), VX_ROM_PTR(&ulab_around_obj)},
    {VX_ROM_QSTR(VX_QSTR_degrees), VX_ROM_PTR(&ulab_degrees_obj)},
    {VX_ROM_QSTR(VX_QSTR_radians), VX_ROM_PTR(&ulab_radians_obj)},
    {VX_ROM_QSTR(VX_QSTR_isnan), VX_ROM_PTR(&ulab_isnan_obj)},
    {VX_ROM_QSTR(VX_QSTR_isinf), VX_ROM_PTR(&ulab_isinf_obj)},
    {VX_ROM_QSTR(VX_QSTR_isfinite), VX_ROM_PTR(&ulab_isfinite_obj)},
    {VX_ROM_QSTR(VX_QSTR_abs), VX_ROM_PTR(&ulab_absolute_obj)},
    {VX_ROM_QSTR(VX_QSTR_absolute), VX_ROM_PTR(&ulab_absolute_obj)},
    {VX_ROM_QSTR(VX_QSTR_maximum), VX_ROM_PTR(&ulab_maximum_obj)},
    {VX_ROM_QSTR(VX_QSTR_minimum), VX_ROM_PTR(&ulab_minimum_obj)},
    {VX_ROM_QSTR(VX_QSTR_clip), VX_ROM_PTR(&ulab_clip_obj)},
    {VX_ROM_QSTR(VX_QSTR_where), VX_ROM_PTR(&ulab_where_obj)},
    // Reductions and sorting.
    {VX_ROM_QSTR(VX_QSTR_sum), VX_ROM_PTR(&ulab_sum_obj)},
    {VX_ROM_QSTR(VX_QSTR_prod), VX_ROM_PTR(&ulab_prod_obj)},
    {VX_ROM_QSTR(VX_QSTR_mean), VX_ROM_PTR(&ulab_mean_obj)},
    {VX_ROM_QSTR(VX_QSTR_std), VX_ROM_PTR(&ulab_std_obj)},
    {VX_ROM_QSTR(VX_QSTR_min), VX_ROM_PTR(&ulab_min_obj)},
    {VX_ROM_QSTR(VX_QSTR_max), VX_ROM_PTR(&ulab_max_obj)},
    {VX_ROM_QSTR(VX_QSTR_amin), VX_ROM_PTR(&ulab_min_obj)},
    {VX_ROM_QSTR(VX_QSTR_amax), VX_ROM_PTR(&ulab_max_obj)},
    {VX_ROM_QSTR(VX_QSTR_argmin), VX_ROM_PTR(&ulab_argmin_obj)},
    {VX_ROM_QSTR(VX_QSTR_argmax), VX_ROM_PTR(&ulab_argmax_obj)},
    {VX_ROM_QSTR(VX_QSTR_all), VX_ROM_PTR(&ulab_all_obj)},
    {VX_ROM_QSTR(VX_QSTR_any), VX_ROM_PTR(&ulab_any_obj)},
    {VX_ROM_QSTR(VX_QSTR_cumsum), VX_ROM_PTR(&ulab_cumsum_obj)},
    {VX_ROM_QSTR(VX_QSTR_median), VX_ROM_PTR(&ulab_median_obj)},
    {VX_ROM_QSTR(VX_QSTR_sort), VX_ROM_PTR(&ulab_sort_obj)},
    {VX_ROM_QSTR(VX_QSTR_argsort), VX_ROM_PTR(&ulab_argsort_obj)},
    {VX_ROM_QSTR(VX_QSTR_nonzero), VX_ROM_PTR(&ulab_nonzero_obj)},
    // Arrangement, products, filters and fits.
    {VX_ROM_QSTR(VX_QSTR_diff), VX_ROM_PTR(&ulab_diff_obj)},
    {VX_ROM_QSTR(VX_QSTR_roll), VX_ROM_PTR(&ulab_roll_obj)},
    {VX_ROM_QSTR(VX_QSTR_flip), VX_ROM_PTR(&ulab_flip_obj)},
    {VX_ROM_QSTR(VX_QSTR_dot), VX_ROM_PTR(&ulab_dot_obj)},
    {VX_ROM_QSTR(VX_QSTR_convolve), VX_ROM_PTR(&ulab_convolve_obj)},
    {VX_ROM_QSTR(VX_QSTR_interp), VX_ROM_PTR(&ulab_interp_obj)},
    {VX_ROM_QSTR(VX_QSTR_trapz), VX_ROM_PTR(&ulab_trapz_obj)},
    {VX_ROM_QSTR(VX_QSTR_polyfit), VX_ROM_PTR(&ulab_polyfit_obj)},
    {VX_ROM_QSTR(VX_QSTR_polyval), VX_ROM_PTR(&ulab_polyval_obj)},
};
// Wraps the table as a constant dictionary. It is static because it is reached only through the
// module object below.
static VX_DEFINE_CONST_DICT(numpy_globals, numpy_globals_table);

// The module structure holds a pointer to a non-const dictionary, hence the cast. The dictionary
// itself is constant, so nothing may write to it through that pointer.
const vx_obj_module_t ulab_numpy_module = {{&vx_type_module}, const_cast<vx_obj_dict_t *>(&numpy_globals)};
// Registered under the full dotted name, the same one the table gives as __name__; the two have to
// be kept in step.
VX_REGISTER_MODULE(VX_QSTR_ulab_dot_numpy, ulab_numpy_module);

// This package offers no functions of its own, only its submodules. A new submodule needs an entry
// here to be reachable as an attribute of scipy.
static const vx_rom_map_elem_t scipy_globals_table[] = {
    {VX_ROM_QSTR(VX_QSTR___name__), VX_ROM_QSTR(VX_QSTR_ulab_dot_scipy)},
    {VX_ROM_QSTR(VX_QSTR_linalg), VX_ROM_PTR(&ulab_scipy_linalg_module)},
    {VX_ROM_QSTR(VX_QSTR_optimize), VX_ROM_PTR(&ulab_scipy_optimize_module)},
    {VX_ROM_QSTR(VX_QSTR_signal), VX_ROM_PTR(&ulab_scipy_signal_module)},
    {VX_ROM_QSTR(VX_QSTR_special), VX_ROM_PTR(&ulab_scipy_special_module)},
};
// Uses the same constant-dictionary form as the numpy table, so attributes come from a fixed set
// of entries.
static VX_DEFINE_CONST_DICT(scipy_globals, scipy_globals_table);

// As with numpy, the cast only fits the field's type; the dictionary stays constant.
const vx_obj_module_t ulab_scipy_module = {{&vx_type_module}, const_cast<vx_obj_dict_t *>(&scipy_globals)};
// The registration makes the dotted name known by itself, besides the scipy entry in the top-level
// table.
VX_REGISTER_MODULE(VX_QSTR_ulab_dot_scipy, ulab_scipy_module);

// The top-level package links the other tables: ulab.numpy and ulab.scipy resolve to the very
// module objects defined above, so both import routes end at the same object. The order of
// definitions matters for that reason, with the inner modules coming first and the package that
// points to them last.
static const vx_rom_map_elem_t ulab_globals_table[] = {
    {VX_ROM_QSTR(VX_QSTR___name__), VX_ROM_QSTR(VX_QSTR_ulab)},
    {VX_ROM_QSTR(VX_QSTR___version__), VX_ROM_QSTR(VX_QSTR_1_dot_0_dot_0)},
    {VX_ROM_QSTR(VX_QSTR_numpy), VX_ROM_PTR(&ulab_numpy_module)},
    {VX_ROM_QSTR(VX_QSTR_scipy), VX_ROM_PTR(&ulab_scipy_module)},
    {VX_ROM_QSTR(VX_QSTR_utils), VX_ROM_PTR(&ulab_utils_module)},
};
// The third and last of the dictionaries; the module object below is what makes it visible.
static VX_DEFINE_CONST_DICT(ulab_globals, ulab_globals_table);

// In C++ a const object at namespace scope has internal linkage unless it was declared extern
// before, so this line is what lets other translation units refer to ulab_module by name.
extern const vx_obj_module_t ulab_module;
// Has the same layout as the two modules above: the type pointer first, then the globals
// dictionary with its constness cast away to fit the field.
const vx_obj_module_t ulab_module = {{&vx_type_module}, const_cast<vx_obj_dict_t *>(&ulab_globals)};
// Makes the plain name ulab importable. The registered name again matches the table's __name__
// entry.
VX_REGISTER_MODULE(VX_QSTR_ulab, ulab_module);
