// The n-dimensional array of the ulab modules: its record, the element
// types, views, and the strided iteration every operation is built on.
//
// An array is a header (shape, byte strides, element type) over memory it
// may share with other arrays: slicing, transposing and most reshapes make a
// new header on the same memory. The memory is a block of the collected heap
// that is never scanned (it holds no object words), or the buffer of another
// object (frombuffer); `owner` keeps whichever it is alive. Element data is
// always aligned to the element size, so typed loads need no care.
#pragma once

#include "py/argcheck.h"
#include "py/obj.h"
#include "py/objfun.h"
#include "py/runtime.h"

#define ULAB_MAX_DIMS (4)
// The most operands one iteration walks together (where: cond, x, y, out).
#define ULAB_MAX_OPS (4)
// Elements converted per step when an operand's element type is not the
// one an operation computes in.
#define ULAB_CHUNK (64)

// Element types. INT32 is internal: the type integer arithmetic is computed
// in, and the promotion result where numpy would use a wider integer than
// the six offered; arrays made for Python hold FLOAT instead.
constexpr uint8_t ULAB_BOOL = 0;
constexpr uint8_t ULAB_UINT8 = 1;
constexpr uint8_t ULAB_INT8 = 2;
constexpr uint8_t ULAB_UINT16 = 3;
constexpr uint8_t ULAB_INT16 = 4;
constexpr uint8_t ULAB_FLOAT = 5;
constexpr uint8_t ULAB_INT32 = 6;
constexpr uint8_t ULAB_NUM_DTYPES = 7;
#define ULAB_NUM_USER_DTYPES (ULAB_INT32)

// Kinds in numpy's order for casting (bool < unsigned < signed < float).
enum ulab_kind_t : uint8_t { ULAB_KIND_BOOL, ULAB_KIND_UINT, ULAB_KIND_INT, ULAB_KIND_FLOAT };

struct ulab_dtype_info_t {
    uint8_t size;
    uint8_t kind;
    char typecode;   // the buffer-protocol code: B b H h f ('B' for bool)
    char letter;     // numpy's character code: ? B b H h f i
    uint16_t name;   // qstr: bool uint8 int8 uint16 int16 float32 int32
};
extern const ulab_dtype_info_t ulab_dtype_info[ULAB_NUM_DTYPES];

// The dtype objects (np.uint8, ..., np.float): one read-only record each.
struct ulab_dtype_obj_t {
    vx_obj_base_t base;
    uint8_t dtype;
};
extern const vx_obj_type_t ulab_type_dtype;
extern const ulab_dtype_obj_t ulab_dtype_objs[ULAB_NUM_USER_DTYPES];
VX_ALWAYS_INLINE vx_obj_t ulab_dtype_obj(uint8_t dtype) {
    return VX_OBJ_FROM_PTR(&ulab_dtype_objs[dtype]);
}

#define ULAB_FLAG_READONLY (1)
// The data lives in an array or bytearray whose storage moves as it grows:
// `data` is found again from `owner` and `offset` before every use.
#define ULAB_FLAG_MOVABLE (2)

struct ulab_ndarray_t {
    vx_obj_base_t base;
    uint8_t dtype;
    uint8_t ndim;
    uint8_t flags;
    uint8_t itemsize;
    size_t size;
    size_t shape[ULAB_MAX_DIMS];
    int32_t strides[ULAB_MAX_DIMS];
    byte *data;
    // The storage block, or the object whose buffer is used.
    vx_obj_t owner;
    // ULAB_FLAG_MOVABLE: the byte offset of data in the owner's storage.
    size_t offset;
};

extern const vx_obj_type_t ulab_type_ndarray;
extern const vx_obj_type_t ulab_type_AxisError;
extern const vx_obj_type_t ulab_type_LinAlgError;

VX_ALWAYS_INLINE bool ulab_is_ndarray(vx_obj_t o) {
    return vx_obj_is_type(o, &ulab_type_ndarray);
}

void ulab_ndarray_refresh(ulab_ndarray_t *a);
// The first element, found again first when the storage may have moved.
VX_ALWAYS_INLINE byte *ulab_data(ulab_ndarray_t *a) {
    if (VX_UNLIKELY(a->flags & ULAB_FLAG_MOVABLE)) {
        ulab_ndarray_refresh(a);
    }
    return a->data;
}

// ---- Making arrays -------------------------------------------------------------

// A new C-ordered array of zeros (an INT32 request makes a FLOAT array).
ulab_ndarray_t *ulab_new(uint8_t dtype, size_t ndim, const size_t *shape);
// The same, INT32 included (for index arrays and other working data).
ulab_ndarray_t *ulab_new_raw(uint8_t dtype, size_t ndim, const size_t *shape);
ulab_ndarray_t *ulab_new_1d(uint8_t dtype, size_t n);
// An array of the same shape as a, new and C-ordered.
ulab_ndarray_t *ulab_new_like(const ulab_ndarray_t *a, uint8_t dtype);
// A header over src's memory with the given layout (src's element type).
ulab_ndarray_t *ulab_view(ulab_ndarray_t *src, size_t ndim, const size_t *shape, const int32_t *strides, byte *data);
// The C-ordered strides of a shape for an element size.
void ulab_c_strides(size_t ndim, const size_t *shape, size_t itemsize, int32_t *strides);
bool ulab_is_c_contiguous(const ulab_ndarray_t *a);
// A C-ordered copy converted to dtype (INT32 included, for working copies);
// a itself when it is one already and may be shared (no copy is made then).
ulab_ndarray_t *ulab_contiguous(ulab_ndarray_t *a, uint8_t dtype);
ulab_ndarray_t *ulab_copy(ulab_ndarray_t *a, uint8_t dtype);
// Copies src into dst, converting and broadcasting src to dst's shape
// (raising the assignment error when it does not fit); safe when the two
// share memory.
void ulab_assign(ulab_ndarray_t *dst, ulab_ndarray_t *src);
VX_NORETURN void ulab_raise_readonly();
void ulab_check_writable(const ulab_ndarray_t *a);

// ---- From Python values ------------------------------------------------------------

// Any array-like (ndarray, nested lists and tuples, range, a typed buffer,
// a number) as an ndarray: an ndarray is returned as it is, anything else
// is converted to dtype (ULAB_NUM_DTYPES: the type its values call for).
ulab_ndarray_t *ulab_from_obj(vx_obj_t o, uint8_t dtype);
// The same for numbers only: a 0-dimensional array.
ulab_ndarray_t *ulab_from_scalar(vx_obj_t o, uint8_t dtype);
// The element type a number calls for on its own (bool, INT32 or FLOAT);
// false when o is not a number.
bool ulab_scalar_dtype(vx_obj_t o, uint8_t *dtype);
// The dtype an argument names (a dtype object, float, bool, a name or
// code string); `dflt` for None.
uint8_t ulab_dtype_arg(vx_obj_t o, uint8_t dflt);
// The type numpy gives a result of two types, and the cast checks.
uint8_t ulab_promote(uint8_t a, uint8_t b);
// The promotion of an array type with a number: a Python number, or a
// 0-dimensional array of scalar_dtype holding value (integers), which numpy
// treats alike. This is numpy's value-based rule: a number of a higher
// category (bool < integer < float) brings its own type; an integer beside
// an integer array brings the smallest type that holds it, which for most
// operations is promoted with the array's type and for those whose loops
// numpy searches in order (floor division, remainder, power, bitwise and
// shifts: `by_loops`) is the first loop type both fit.
uint8_t ulab_promote_scalar(uint8_t array_dtype, vx_obj_t scalar, bool by_loops);
uint8_t ulab_promote_value(uint8_t array_dtype, uint8_t scalar_dtype, int64_t value, bool by_loops);
bool ulab_can_cast_same_kind(uint8_t from, uint8_t to);
// The type an INT32 result is given in an array: FLOAT.
VX_ALWAYS_INLINE uint8_t ulab_materialize(uint8_t dtype) {
    return dtype == ULAB_INT32 ? ULAB_FLOAT : dtype;
}

// ---- Elements ---------------------------------------------------------------------

// Reads one element as a Python value (int, float or bool).
vx_obj_t ulab_get_item(uint8_t dtype, const byte *p);
// Writes one Python number into an element, converting as numpy's
// assignment does (floats truncate, integers wrap).
void ulab_set_item(uint8_t dtype, byte *p, vx_obj_t value);
float ulab_get_float(uint8_t dtype, const byte *p);
void ulab_set_float(uint8_t dtype, byte *p, float v);

// Float to integer the way every conversion here does it: truncation
// toward zero, and INT32_MIN for NaN and what does not fit 32 bits (the
// value the processor's conversion gives there), then modular narrowing.
VX_ALWAYS_INLINE int32_t ulab_f2i(float f) {
    if (f >= -2147483648.0f && f < 2147483648.0f) {
        return (int32_t)f;
    }
    return INT32_MIN;
}

// Converts n elements from one type to another, each side at its own byte
// stride; a zero source stride repeats one element.
typedef void (*ulab_conv_fn_t)(const byte *src, int32_t src_stride, byte *dst, int32_t dst_stride, size_t n);
extern const ulab_conv_fn_t ulab_conv[ULAB_NUM_DTYPES][ULAB_NUM_DTYPES];

// Typed access by dtype, for code written once for every element type.
template <uint8_t DT> struct ulab_ctype;
template <> struct ulab_ctype<ULAB_BOOL> { typedef uint8_t T; };
template <> struct ulab_ctype<ULAB_UINT8> { typedef uint8_t T; };
template <> struct ulab_ctype<ULAB_INT8> { typedef int8_t T; };
template <> struct ulab_ctype<ULAB_UINT16> { typedef uint16_t T; };
template <> struct ulab_ctype<ULAB_INT16> { typedef int16_t T; };
template <> struct ulab_ctype<ULAB_FLOAT> { typedef float T; };
template <> struct ulab_ctype<ULAB_INT32> { typedef int32_t T; };

template <uint8_t DT> struct ulab_dt_tag {
    static constexpr uint8_t dtype = DT;
    typedef typename ulab_ctype<DT>::T T;
};

// Calls f with a tag for the dtype (f is a generic lambda taking `auto tag`,
// with `typename decltype(tag)::T` the element type).
template <typename F> VX_ALWAYS_INLINE void ulab_dispatch(uint8_t dtype, F &&f) {
    switch (dtype) {
        case ULAB_BOOL: f(ulab_dt_tag<ULAB_BOOL>{}); break;
        case ULAB_UINT8: f(ulab_dt_tag<ULAB_UINT8>{}); break;
        case ULAB_INT8: f(ulab_dt_tag<ULAB_INT8>{}); break;
        case ULAB_UINT16: f(ulab_dt_tag<ULAB_UINT16>{}); break;
        case ULAB_INT16: f(ulab_dt_tag<ULAB_INT16>{}); break;
        case ULAB_INT32: f(ulab_dt_tag<ULAB_INT32>{}); break;
        default: f(ulab_dt_tag<ULAB_FLOAT>{}); break;
    }
}

// ---- Iteration -----------------------------------------------------------------------

// Several arrays of one shape walked together, row by row: the shape is
// that of the operation (operands broadcast to it have zero strides), with
// unit dimensions dropped and dimensions that are contiguous in every
// operand merged, so a contiguous operation is one long row.
struct ulab_iter_t {
    uint8_t nops;
    uint8_t ndim;
    size_t shape[ULAB_MAX_DIMS];
    int32_t strides[ULAB_MAX_OPS][ULAB_MAX_DIMS];
    byte *ptr[ULAB_MAX_OPS];
};

// Sets up an iteration of the shape over the operands, each of which must
// broadcast to it (shape entries of 1, or missing leading entries).
void ulab_iter_init(ulab_iter_t *it, size_t ndim, const size_t *shape, size_t nops, ulab_ndarray_t *const *ops);

// Calls f(ptrs, strides, n) for every row: the operands' first elements,
// their byte strides along the row and its length. Nothing for no elements.
template <typename F> void ulab_iter_rows(ulab_iter_t *it, F &&f) {
    size_t nd = it->ndim;
    for (size_t d = 0; d < nd; d++) {
        if (it->shape[d] == 0) {
            return;
        }
    }
    size_t n = it->shape[nd - 1];
    int32_t inner[ULAB_MAX_OPS];
    byte *p[ULAB_MAX_OPS];
    for (size_t k = 0; k < it->nops; k++) {
        inner[k] = it->strides[k][nd - 1];
        p[k] = it->ptr[k];
    }
    size_t idx[ULAB_MAX_DIMS] = {0, 0, 0, 0};
    for (;;) {
        f(p, inner, n);
        int d = (int)nd - 2;
        for (; d >= 0; d--) {
            idx[d]++;
            for (size_t k = 0; k < it->nops; k++) {
                p[k] += it->strides[k][d];
            }
            if (idx[d] < it->shape[d]) {
                break;
            }
            for (size_t k = 0; k < it->nops; k++) {
                p[k] -= it->strides[k][d] * (int32_t)it->shape[d];
            }
            idx[d] = 0;
        }
        if (d < 0) {
            return;
        }
    }
}

// The shape the operands broadcast to, or the broadcasting ValueError.
void ulab_broadcast_shape(size_t nops, ulab_ndarray_t *const *ops, size_t *ndim, size_t *shape);
// True when a's shape broadcasts to the given one.
bool ulab_broadcasts_to(const ulab_ndarray_t *a, size_t ndim, const size_t *shape);
// Whether the memory two arrays reach overlaps.
bool ulab_may_overlap(ulab_ndarray_t *a, ulab_ndarray_t *b);

// Walks the lanes along one axis: the arrays must have the same shape
// except along the axis. f(ptrs, strides, lens) gets each array's lane start,
// its stride along the axis and its length there.
template <typename F>
void ulab_lanes(size_t nops, ulab_ndarray_t *const *ops, size_t axis, F &&f) {
    const ulab_ndarray_t *a = ops[0];
    size_t outer[ULAB_MAX_DIMS];
    size_t nd = 0;
    int32_t st[ULAB_MAX_OPS][ULAB_MAX_DIMS];
    byte *p[ULAB_MAX_OPS];
    int32_t lane_stride[ULAB_MAX_OPS];
    size_t lane_len[ULAB_MAX_OPS];
    for (size_t k = 0; k < nops; k++) {
        p[k] = ulab_data(ops[k]);
        lane_stride[k] = ops[k]->ndim ? ops[k]->strides[axis] : 0;
        lane_len[k] = ops[k]->ndim ? ops[k]->shape[axis] : 1;
    }
    for (size_t d = 0; d < a->ndim; d++) {
        if (d == axis) {
            continue;
        }
        if (a->shape[d] == 0) {
            return;
        }
        outer[nd] = a->shape[d];
        for (size_t k = 0; k < nops; k++) {
            st[k][nd] = ops[k]->strides[d];
        }
        nd++;
    }
    size_t idx[ULAB_MAX_DIMS] = {0, 0, 0, 0};
    for (;;) {
        f(p, lane_stride, lane_len);
        int d = (int)nd - 1;
        for (; d >= 0; d--) {
            idx[d]++;
            for (size_t k = 0; k < nops; k++) {
                p[k] += st[k][d];
            }
            if (idx[d] < outer[d]) {
                break;
            }
            for (size_t k = 0; k < nops; k++) {
                p[k] -= st[k][d] * (int32_t)outer[d];
            }
            idx[d] = 0;
        }
        if (d < 0) {
            return;
        }
    }
}

// ---- Arguments and errors ------------------------------------------------------------

// An axis argument checked against ndim (negative counts from the end);
// raises AxisError.
size_t ulab_axis_arg(vx_obj_t axis, size_t ndim);
// A shape argument: an integer or a sequence of them. Returns ndim.
size_t ulab_shape_arg(vx_obj_t o, size_t *shape);
size_t ulab_shape_size(size_t ndim, const size_t *shape);
// "(2,3)" into buf (at least 48 bytes), for messages.
const char *ulab_shape_text(char *buf, size_t ndim, const size_t *shape);
vx_obj_t ulab_shape_tuple(size_t ndim, const size_t *shape);
// The result of reducing to no array: a scalar for 0 dimensions.
vx_obj_t ulab_return(ulab_ndarray_t *a);
// A float array argument as a C-ordered FLOAT array with ndim in the range.
ulab_ndarray_t *ulab_float_arg(vx_obj_t o, size_t min_ndim, size_t max_ndim, qstr name);
VX_NORETURN void ulab_raise_axis(vx_int_t axis, size_t ndim);

// ---- Shared operations ---------------------------------------------------------------

// Arithmetic and comparison between two array-likes, numpy's broadcasting
// and promotion; `out` (may be null) is the in-place target. Returns null
// when an operand is not array-like (the operator is then unsupported).
vx_obj_t ulab_binary_op(vx_binary_op_t op, vx_obj_t lhs, vx_obj_t rhs);
vx_obj_t ulab_unary_op(vx_unary_op_t op, vx_obj_t self_in);
// The element-wise maximum or minimum (numpy.maximum, numpy.minimum).
vx_obj_t ulab_maximum_minimum(vx_obj_t a, vx_obj_t b, bool maximum);
// f over every element of x: a number for a number, else a new array of
// out_dtype (FLOAT, or BOOL for predicates, whose f gives 0 or 1).
vx_obj_t ulab_ufunc_apply(float (*f)(float), vx_obj_t x, uint8_t out_dtype);
// ulab_ufunc_apply with a 0-dimensional array's result as a number.
vx_obj_t ulab_ufunc_call(float (*f)(float), vx_obj_t x, uint8_t out_dtype);
// Sorts every lane of a (in place) along the axis.
void ulab_sort_inplace(ulab_ndarray_t *a, size_t axis);
vx_obj_t ulab_argsort(ulab_ndarray_t *a, size_t axis);
// Printing.
void ulab_ndarray_print(const vx_print_t *print, vx_obj_t self_in, vx_print_kind_t kind);
// Indexing (the subscript slot).
vx_obj_t ulab_ndarray_subscr(vx_obj_t self_in, vx_obj_t index, vx_obj_t value);
// The data of a for numpy's tolist().
vx_obj_t ulab_tolist(ulab_ndarray_t *a);
// Reshapes without copying when the layout allows (null when it does not).
ulab_ndarray_t *ulab_reshape_view(ulab_ndarray_t *a, size_t ndim, const size_t *shape);
ulab_ndarray_t *ulab_reshape(ulab_ndarray_t *a, size_t ndim, size_t *shape);
ulab_ndarray_t *ulab_transpose(ulab_ndarray_t *a, const size_t *axes);
// Index arrays are uint16; a longer axis cannot be indexed by them.
void ulab_check_index_len(size_t n);
// The real fast Fourier transform of the helpers: in place on n = 2^k points.
void ulab_fft_inplace(float *re, float *im, size_t n, bool inverse);
bool ulab_is_power_of_2(size_t n);

// Method objects shared between the ndarray type and numpy's functions.
extern const vx_obj_fun_builtin_var_t ulab_sum_obj;
extern const vx_obj_fun_builtin_var_t ulab_mean_obj;
extern const vx_obj_fun_builtin_var_t ulab_std_obj;
extern const vx_obj_fun_builtin_var_t ulab_min_obj;
extern const vx_obj_fun_builtin_var_t ulab_max_obj;
extern const vx_obj_fun_builtin_var_t ulab_argmin_obj;
extern const vx_obj_fun_builtin_var_t ulab_argmax_obj;
extern const vx_obj_fun_builtin_var_t ulab_cumsum_obj;
extern const vx_obj_fun_builtin_var_t ulab_prod_obj;
extern const vx_obj_fun_builtin_var_t ulab_all_obj;
extern const vx_obj_fun_builtin_var_t ulab_any_obj;
extern const vx_obj_fun_builtin_var_t ulab_median_obj;
extern const vx_obj_fun_builtin_var_t ulab_sort_method_obj;
extern const vx_obj_fun_builtin_var_t ulab_argsort_obj;
extern const vx_obj_fun_builtin_var_t ulab_clip_obj;
extern const vx_obj_fun_builtin_fixed_t ulab_dot_obj;
extern const vx_obj_fun_builtin_fixed_t ulab_nonzero_obj;
extern const vx_obj_fun_builtin_var_t ulab_round_obj;

// The functions of numpy's table, defined beside their code.
#define ULAB_FIXED(name) extern const vx_obj_fun_builtin_fixed_t ulab_##name##_obj
#define ULAB_VAR(name) extern const vx_obj_fun_builtin_var_t ulab_##name##_obj
ULAB_FIXED(absolute);
ULAB_FIXED(arctan2);
ULAB_FIXED(hypot);
ULAB_FIXED(maximum);
ULAB_FIXED(minimum);
ULAB_FIXED(polyval);
ULAB_FIXED(polyfit);
ULAB_FIXED(sin);
ULAB_FIXED(cos);
ULAB_FIXED(tan);
ULAB_FIXED(arcsin);
ULAB_FIXED(arccos);
ULAB_FIXED(arctan);
ULAB_FIXED(sinh);
ULAB_FIXED(cosh);
ULAB_FIXED(tanh);
ULAB_FIXED(arcsinh);
ULAB_FIXED(arccosh);
ULAB_FIXED(arctanh);
ULAB_FIXED(exp);
ULAB_FIXED(exp2);
ULAB_FIXED(expm1);
ULAB_FIXED(log);
ULAB_FIXED(log2);
ULAB_FIXED(log10);
ULAB_FIXED(log1p);
ULAB_FIXED(sqrt);
ULAB_FIXED(cbrt);
ULAB_FIXED(square);
ULAB_FIXED(floor);
ULAB_FIXED(ceil);
ULAB_FIXED(trunc);
ULAB_FIXED(rint);
ULAB_FIXED(degrees);
ULAB_FIXED(radians);
ULAB_FIXED(isnan);
ULAB_FIXED(isinf);
ULAB_FIXED(isfinite);
ULAB_VAR(arange);
ULAB_VAR(around);
ULAB_VAR(array);
ULAB_VAR(asarray);
ULAB_VAR(concatenate);
ULAB_VAR(convolve);
ULAB_VAR(diag);
ULAB_VAR(diff);
ULAB_VAR(eye);
ULAB_VAR(flip);
ULAB_VAR(frombuffer);
ULAB_VAR(full);
ULAB_VAR(full_like);
ULAB_VAR(interp);
ULAB_VAR(linspace);
ULAB_VAR(logspace);
ULAB_VAR(ones);
ULAB_VAR(ones_like);
ULAB_VAR(roll);
ULAB_VAR(sort);
ULAB_VAR(trapz);
ULAB_VAR(where);
ULAB_VAR(zeros);
ULAB_VAR(zeros_like);


extern const vx_obj_module_t ulab_numpy_module;
extern const vx_obj_module_t ulab_numpy_fft_module;
extern const vx_obj_module_t ulab_numpy_linalg_module;
extern const vx_obj_module_t ulab_scipy_module;
extern const vx_obj_module_t ulab_scipy_linalg_module;
extern const vx_obj_module_t ulab_scipy_optimize_module;
extern const vx_obj_module_t ulab_scipy_signal_module;
extern const vx_obj_module_t ulab_scipy_special_module;
extern const vx_obj_module_t ulab_utils_module;
