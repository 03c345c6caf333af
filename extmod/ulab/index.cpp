// Indexing: a[...] reads, writes and refusing deletes.
//
// Integers, slices, Ellipsis and None (numpy.newaxis) select a view: a new
// header on the same memory. Integer and boolean arrays (or lists of them)
// select by gathering into a new array, and store by scattering: numpy's
// advanced indexing, with several index arrays broadcast together and the
// selected dimensions put where numpy puts them (in place when the index
// arrays are adjacent, first otherwise). A boolean array stands for the
// index arrays of its true elements. Float index arrays are accepted when
// they hold whole numbers, since integers make float arrays here.
#include <cstring>

#include "extmod/ulab/ndarray.h"
#include "py/objseq.h"

// Reading or storing through an index runs in stages. ulab_ndarray_subscr settles a single small
// integer by itself; other indices are split by parse_index into an index_t, from which basic_view
// builds a view over the array's memory. Without index arrays that view is the result or the
// target of the store. With them, advanced walks the positions of the broadcast index arrays,
// computes one offset into the view and one into the result or value, and copies a block of the
// remaining dimensions for each. Index values are checked against the bounds during that walk.
#define MAX_ITEMS (8)

enum item_kind_t : uint8_t { IT_INT, IT_SLICE, IT_ELLIPSIS, IT_NEWAXIS, IT_ARRAY };

// The parsed index. obj keeps the original items, while arrays holds the int32 arrays made from
// them. first_arr and n_arr are set just for IT_ARRAY items and give the range in arrays that
// belongs to the item.
struct index_t {
    size_t n;
    uint8_t kind[MAX_ITEMS];
    vx_obj_t obj[MAX_ITEMS];
    // IT_ARRAY: the index arrays (int32, contiguous) an item stands for:
    // one, or one per dimension of a boolean array.
    uint8_t first_arr[MAX_ITEMS];
    uint8_t n_arr[MAX_ITEMS];
    size_t n_arrays;
    ulab_ndarray_t *arrays[ULAB_MAX_DIMS];
    bool has_ellipsis;
};

VX_NORETURN static void raise_bad_index() {
    vx_raise_IndexError(VX_ERROR_TEXT("only integers, slices (`:`), ellipsis (`...`), numpy.newaxis (`None`) and "
                                      "integer or boolean arrays are valid indices"));
}

VX_NORETURN static void raise_out_of_bounds(vx_int_t i, size_t axis, size_t len) {
    vx_raise_msg_varg(&vx_type_IndexError, VX_ERROR_TEXT("index %d is out of bounds for axis %d with size %d"), (int)i,
        (int)axis, (int)len);
}

// Counts a negative index from the end: with length 5, -1 becomes 4, while -6 becomes -1 and
// raises. The error reports the index as the caller gave it.
static size_t normalize(vx_int_t i, size_t axis, size_t len) {
    vx_int_t j = i < 0 ? i + (vx_int_t)len : i;
    if (j < 0 || (size_t)j >= len) {
        raise_out_of_bounds(i, axis, len);
    }
    return (size_t)j;
}

// An integer index array from an array item (contiguous int32).
static ulab_ndarray_t *int_index_array(ulab_ndarray_t *a) {
    // Each float must survive the trip to integer and back: 2.0 passes, 1.5 comes back as a
    // different number and raises. NaN raises too, because it is unequal to everything.
    if (a->dtype == ULAB_FLOAT) {
        ulab_ndarray_t *c = ulab_contiguous(a, ULAB_FLOAT);
        const float *f = reinterpret_cast<const float *>(c->data);
        for (size_t i = 0; i < c->size; i++) {
            if (f[i] != (float)ulab_f2i(f[i])) {
                vx_raise_IndexError(VX_ERROR_TEXT("arrays used as indices must be of integer (or boolean) type"));
            }
        }
    }
    // The result is a fresh array even when the input is already int32, so storing into an array
    // that also serves as its own index does not change the positions during the store.
    ulab_ndarray_t *r = ulab_new_raw(ULAB_INT32, a->ndim, a->shape);
    ulab_ndarray_t *ops[2] = {r, a};
    ulab_iter_t it;
    ulab_iter_init(&it, a->ndim, a->shape, 2, ops);
    ulab_conv_fn_t conv = ulab_conv[a->dtype][ULAB_INT32];
    // Operand 0 is the destination and operand 1 the source, hence the swapped order in the call
    // of conv.
    ulab_iter_rows(&it, [&](byte *const *p, const int32_t *s, size_t n) { conv(p[1], s[1], p[0], s[0], n); });
    return r;
}

// The index arrays of a boolean array's true elements, one per dimension.
static void bool_index_arrays(index_t *ix, ulab_ndarray_t *m) {
    // Two passes are made: the first counts the true elements to size the arrays, the second fills
    // them. The caller must have checked that ix->arrays has room for one entry per dimension.
    ulab_ndarray_t *c = ulab_contiguous(m, ULAB_BOOL);
    size_t count = 0;
    for (size_t i = 0; i < c->size; i++) {
        count += c->data[i] != 0;
    }
    size_t nd = m->ndim ? m->ndim : 1;
    int32_t *cols[ULAB_MAX_DIMS];
    for (size_t d = 0; d < nd; d++) {
        ulab_ndarray_t *r = ulab_new_raw(ULAB_INT32, 1, &count);
        ix->arrays[ix->n_arrays + d] = r;
        cols[d] = reinterpret_cast<int32_t *>(r->data);
    }
    size_t k = 0;
    for (size_t i = 0; i < c->size; i++) {
        if (!c->data[i]) {
            continue;
        }
        size_t rest = i;
        // Turns the flat C-order position into coordinates, last dimension first. In a 2 x 3 mask,
        // position 4 gives 4 % 3 = 1 for the column and then 4 / 3 = 1 for the row.
        for (size_t d = m->ndim; d-- > 0;) {
            cols[d][k] = (int32_t)(rest % m->shape[d]);
            rest /= m->shape[d];
        }
        k++;
    }
    ix->n_arrays += nd;
}

// Splits an index into its items (a tuple gives several) and turns every
// array item into int32 index arrays.
static void parse_index(index_t *ix, vx_obj_t index) {
    // An index that is not a tuple is treated as a single item by pointing items at the parameter
    // itself. A list at the top level is therefore one index array, not several indices.
    size_t n = 1;
    vx_obj_t *items = &index;
    if (vx_obj_is_type(index, &vx_type_tuple)) {
        vx_obj_get_array(index, &n, &items);
    }
    if (n > MAX_ITEMS) {
        vx_raise_IndexError(VX_ERROR_TEXT("too many indices for array"));
    }
    ix->n = n;
    ix->n_arrays = 0;
    ix->has_ellipsis = false;
    for (size_t i = 0; i < n; i++) {
        vx_obj_t o = items[i];
        ix->obj[i] = o;
        if (vx_obj_is_small_int(o) || vx_obj_is_type(o, &vx_type_int)) {
            ix->kind[i] = IT_INT;
        } else if (vx_obj_is_type(o, &vx_type_slice)) {
            ix->kind[i] = IT_SLICE;
        } else if (o == vx_const_ellipsis) {
            if (ix->has_ellipsis) {
                vx_raise_IndexError(VX_ERROR_TEXT("an index can only have a single ellipsis ('...')"));
            }
            ix->has_ellipsis = true;
            ix->kind[i] = IT_ELLIPSIS;
        } else if (o == vx_const_none) {
            ix->kind[i] = IT_NEWAXIS;
        } else if (ulab_is_ndarray(o) || vx_obj_is_type(o, &vx_type_list) || vx_obj_is_type(o, &vx_type_tuple)) {
            ulab_ndarray_t *a = ulab_from_obj(o, ULAB_NUM_DTYPES);
            ix->kind[i] = IT_ARRAY;
            ix->first_arr[i] = (uint8_t)ix->n_arrays;
            // A boolean array needs one slot per dimension, other arrays one. The room is checked
            // before anything is written to ix->arrays: a two-dimensional mask beside one integer
            // array uses three slots.
            size_t need = a->dtype == ULAB_BOOL ? (a->ndim ? a->ndim : 1) : 1;
            if (ix->n_arrays + need > ULAB_MAX_DIMS) {
                vx_raise_IndexError(VX_ERROR_TEXT("too many indices for array"));
            }
            if (a->dtype == ULAB_BOOL) {
                if (a->ndim == 0) {
                    raise_bad_index();
                }
                bool_index_arrays(ix, a);
            } else {
                ix->arrays[ix->n_arrays++] = int_index_array(a);
            }
            ix->n_arr[i] = (uint8_t)need;
        } else {
            raise_bad_index();
        }
    }
}

// The view the basic items select; advanced items keep their dimensions,
// whose positions in the view go to adv_pos (one per index array).
static ulab_ndarray_t *basic_view(ulab_ndarray_t *a, index_t *ix, size_t *adv_pos) {
    // Counts the array dimensions the items use up. New axes and the ellipsis use none, and the
    // ellipsis later expands to whatever is left: a[..., 0] on three dimensions consumes one, so
    // the ellipsis covers two.
    size_t consumed = 0;
    for (size_t i = 0; i < ix->n; i++) {
        if (ix->kind[i] == IT_INT || ix->kind[i] == IT_SLICE) {
            consumed++;
        } else if (ix->kind[i] == IT_ARRAY) {
            consumed += ix->n_arr[i];
        }
    }
    if (consumed > a->ndim) {
        vx_raise_msg_varg(&vx_type_IndexError,
            VX_ERROR_TEXT("too many indices for array: array is %d-dimensional, but %d were indexed"), (int)a->ndim,
            (int)consumed);
    }
    size_t shape[2 * ULAB_MAX_DIMS];
    int32_t strides[2 * ULAB_MAX_DIMS];
    // vd counts the dimensions written to the view and ad those read from the array. They advance
    // separately, since an integer moves only ad and a new axis only vd.
    size_t vd = 0, ad = 0;
    byte *data = ulab_data(a);
    for (size_t i = 0; i < ix->n; i++) {
        vx_obj_t o = ix->obj[i];
        switch (ix->kind[i]) {
            case IT_INT: {
                // An integer moves the start of the data and adds no dimension to the view.
                size_t j = normalize(vx_obj_get_int(o), ad, a->shape[ad]);
                data += (int32_t)j * a->strides[ad];
                ad++;
                break;
            }
            case IT_SLICE: {
                vx_bound_slice_t bs;
                vx_obj_slice_indices(o, (vx_int_t)a->shape[ad], &bs);
                vx_int_t len;
                // The length is rounded up, so a partial last step counts. Start 1, stop 8, step 3
                // gives (7 + 2) / 3 = 3 elements: 1, 4, 7. Start 7, stop 1, step -2 gives (6 + 2 -
                // 1) / 2 = 3: 7, 5, 3.
                if (bs.step > 0) {
                    len = bs.stop > bs.start ? (bs.stop - bs.start + bs.step - 1) / bs.step : 0;
                } else {
                    len = bs.start > bs.stop ? (bs.start - bs.stop - bs.step - 1) / -bs.step : 0;
                }
                shape[vd] = (size_t)len;
                // A negative step makes the stride negative, so the view walks backwards from the
                // start element.
                strides[vd] = a->strides[ad] * bs.step;
                // The start of an empty slice may lie just past the end of the dimension, so the
                // data pointer is left where it is.
                if (len > 0) {
                    data += bs.start * a->strides[ad];
                }
                vd++;
                ad++;
                break;
            }
            case IT_NEWAXIS:
                // A dimension of length 1 is not stepped along, so a stride of 0 serves.
                shape[vd] = 1;
                strides[vd] = 0;
                vd++;
                break;
            case IT_ELLIPSIS:
                // This runs zero times when the other items already cover each dimension.
                for (size_t k = 0; k < a->ndim - consumed; k++) {
                    shape[vd] = a->shape[ad];
                    strides[vd] = a->strides[ad];
                    vd++;
                    ad++;
                }
                break;
            default: {
                // Each index array's dimension stays; a boolean array's
                // dimensions must match the ones it covers.
                ulab_ndarray_t *src = ulab_from_obj(o, ULAB_NUM_DTYPES);
                // The item is converted again because index_t keeps only the coordinates made from
                // a mask, not its shape. For integer arrays there is no shape to match here; their
                // values are checked in advanced.
                for (size_t k = 0; k < ix->n_arr[i]; k++) {
                    if (src->dtype == ULAB_BOOL && src->shape[k] != a->shape[ad]) {
                        vx_raise_msg_varg(&vx_type_IndexError,
                            VX_ERROR_TEXT("boolean index did not match indexed array along dimension %d; dimension is %d "
                                          "but corresponding boolean dimension is %d"),
                            (int)ad, (int)a->shape[ad], (int)src->shape[k]);
                    }
                    // Records the position in the view, not in the original array, since earlier
                    // integers and new axes shift it. The slot matches that of the array in
                    // ix->arrays.
                    adv_pos[ix->first_arr[i] + k] = vd;
                    shape[vd] = a->shape[ad];
                    strides[vd] = a->strides[ad];
                    vd++;
                    ad++;
                }
                break;
            }
        }
    }
    // Dimensions the index does not mention are kept whole, as if an ellipsis ended it.
    while (ad < a->ndim) {
        shape[vd] = a->shape[ad];
        strides[vd] = a->strides[ad];
        vd++;
        ad++;
    }
    if (vd > ULAB_MAX_DIMS) {
        vx_raise_msg_varg(&vx_type_IndexError, VX_ERROR_TEXT("maximum supported dimension for an ndarray is %d, found %d"),
            ULAB_MAX_DIMS, (int)vd);
    }
    return ulab_view(a, vd, shape, strides, data);
}

// A header on the caller's stack for part of an array (never given to Python).
static void stack_view(ulab_ndarray_t *h, const ulab_ndarray_t *like, size_t ndim, const size_t *shape,
    const int32_t *strides, byte *data) {
    *h = *like;
    // The element type and the other flags come from the array the part belongs to; shape, strides
    // and data are replaced below.
    h->flags &= (uint8_t)~ULAB_FLAG_MOVABLE;
    h->ndim = (uint8_t)ndim;
    // Starting from 1 gives a header without dimensions the size of one element.
    h->size = 1;
    for (size_t d = 0; d < ndim; d++) {
        h->shape[d] = shape[d];
        h->strides[d] = strides[d];
        h->size *= shape[d];
    }
    h->data = data;
}

// Copies src into dst (same shape), converting the element type.
static void copy_block(ulab_ndarray_t *dst, ulab_ndarray_t *src) {
    ulab_conv_fn_t conv = ulab_conv[src->dtype][dst->dtype];
    // This is the case when index arrays cover each dimension of the view, so a block is a single
    // element and no iterator is set up.
    if (dst->ndim == 0) {
        conv(src->data, 0, dst->data, 0, 1);
        return;
    }
    ulab_ndarray_t *ops[2] = {dst, src};
    ulab_iter_t it;
    ulab_iter_init(&it, dst->ndim, dst->shape, 2, ops);
    ulab_iter_rows(&it, [&](byte *const *p, const int32_t *s, size_t n) { conv(p[1], s[1], p[0], s[0], n); });
}

// Gathers (value null) or scatters (value: what to store, already an
// array) through the advanced items of the index.
static vx_obj_t advanced(ulab_ndarray_t *a, index_t *ix, ulab_ndarray_t *value) {
    // adv_pos gives, for each index array, the dimension of the view it selects from. v holds the
    // array after the basic items, and its remaining dimensions form the block copied per
    // position.
    size_t adv_pos[ULAB_MAX_DIMS];
    ulab_ndarray_t *v = basic_view(a, ix, adv_pos);
    size_t na = ix->n_arrays;
    size_t bnd, bshape[ULAB_MAX_DIMS];
    ulab_broadcast_shape(na, ix->arrays, &bnd, bshape);
    // Adjacency is judged in the view. An integer between two index arrays leaves no dimension
    // there and does not separate them, whereas a slice or a new axis does.
    bool adjacent = true;
    for (size_t k = 1; k < na; k++) {
        adjacent = adjacent && adv_pos[k] == adv_pos[k - 1] + 1;
    }
    // The view's other dimensions, before and after the indexed ones.
    size_t rest_shape[ULAB_MAX_DIMS];
    int32_t rest_strides[ULAB_MAX_DIMS];
    size_t n_rest = 0, n_pre = 0;
    for (size_t d = 0; d < v->ndim; d++) {
        bool indexed = false;
        for (size_t k = 0; k < na; k++) {
            indexed = indexed || adv_pos[k] == d;
        }
        if (indexed) {
            continue;
        }
        // n_pre counts the remaining dimensions that stay in front of the broadcast ones. For
        // shape (2, 3, 4, 5) with index arrays of length 6 on dimensions 1 and 2, n_pre is 1 and
        // the result has shape (2, 6, 5).
        if (adjacent && d < adv_pos[0]) {
            n_pre++;
        }
        rest_shape[n_rest] = v->shape[d];
        rest_strides[n_rest] = v->strides[d];
        n_rest++;
    }
    if (!adjacent) {
        n_pre = 0;
    }
    size_t rnd = bnd + n_rest;
    // Must come before rshape is filled, as that array has room for ULAB_MAX_DIMS entries.
    if (rnd > ULAB_MAX_DIMS) {
        vx_raise_msg_varg(&vx_type_IndexError, VX_ERROR_TEXT("maximum supported dimension for an ndarray is %d, found %d"),
            ULAB_MAX_DIMS, (int)rnd);
    }
    size_t rshape[ULAB_MAX_DIMS];
    for (size_t d = 0; d < n_pre; d++) {
        rshape[d] = rest_shape[d];
    }
    for (size_t d = 0; d < bnd; d++) {
        rshape[n_pre + d] = bshape[d];
    }
    for (size_t d = n_pre; d < n_rest; d++) {
        rshape[bnd + d] = rest_shape[d];
    }
    // The result, or the stored value broadcast to the result's shape.
    ulab_ndarray_t *r;
    int32_t rstrides[ULAB_MAX_DIMS];
    if (value == nullptr) {
        r = ulab_new(a->dtype, rnd, rshape);
        for (size_t d = 0; d < rnd; d++) {
            rstrides[d] = r->strides[d];
        }
    } else {
        ulab_check_writable(a);
        if (!ulab_broadcasts_to(value, rnd, rshape)) {
            char b1[48], b2[48];
            vx_raise_msg_varg(&vx_type_ValueError,
                VX_ERROR_TEXT("shape mismatch: value array of shape %s could not be broadcast to indexing result of "
                              "shape %s"),
                ulab_shape_text(b1, value->ndim, value->shape), ulab_shape_text(b2, rnd, rshape));
        }
        // Blocks are stored one after another, so a value sharing memory with the target must be
        // copied first. For a = [1, 2, 3], a[[1, 2]] = a[:2] should give [1, 1, 2]; without the
        // copy the second store would read the new a[1] and give [1, 1, 1].
        if (ulab_may_overlap(v, value)) {
            value = ulab_copy(value, value->dtype);
        }
        r = value;
        // Shapes are aligned at their last dimension. Missing leading dimensions and those of
        // length 1 get stride 0, which repeats the same elements.
        size_t lead = rnd - value->ndim;
        for (size_t d = 0; d < rnd; d++) {
            rstrides[d] = (d < lead || value->shape[d - lead] == 1) ? 0 : value->strides[d - lead];
        }
    }
    // The strides of a block within r, leaving out the bnd broadcast dimensions that sit between
    // the leading and trailing ones.
    int32_t part_strides[ULAB_MAX_DIMS];
    for (size_t d = 0; d < n_pre; d++) {
        part_strides[d] = rstrides[d];
    }
    for (size_t d = n_pre; d < n_rest; d++) {
        part_strides[d] = rstrides[bnd + d];
    }
    // Every position of the broadcast index arrays in C order.
    size_t total = ulab_shape_size(bnd, bshape);
    byte *vdata = v->data;
    byte *rdata = ulab_data(r);
    const int32_t *idx_data[ULAB_MAX_DIMS];
    int32_t idx_step[ULAB_MAX_DIMS][ULAB_MAX_DIMS];
    for (size_t k = 0; k < na; k++) {
        ulab_ndarray_t *ia = ix->arrays[k];
        idx_data[k] = reinterpret_cast<const int32_t *>(ia->data);
        size_t lead = bnd - ia->ndim;
        for (size_t d = 0; d < bnd; d++) {
            // Strides are in bytes but idx_data points to int32 elements, hence the division by 4.
            // Stride 0 repeats an index array along the dimensions it is broadcast over.
            idx_step[k][d] = (d < lead || ia->shape[d - lead] == 1) ? 0 : ia->strides[d - lead] / 4;
        }
    }
    // The current position in the broadcast shape, advanced like an odometer at the end of the
    // loop.
    size_t pos[ULAB_MAX_DIMS] = {0, 0, 0, 0};
    ulab_ndarray_t src_h, dst_h;
    for (size_t t = 0; t < total; t++) {
        int32_t voff = 0, roff = 0;
        for (size_t k = 0; k < na; k++) {
            int32_t e = 0;
            for (size_t d = 0; d < bnd; d++) {
                e += (int32_t)pos[d] * idx_step[k][d];
            }
            size_t axis = adv_pos[k];
            // Negative values in an index array count from the end here as well. The length is
            // that of the view's dimension, and voff adds up byte offsets over the index arrays.
            size_t j = normalize(idx_data[k][e], axis, v->shape[axis]);
            voff += (int32_t)j * v->strides[axis];
        }
        for (size_t d = 0; d < bnd; d++) {
            roff += (int32_t)pos[d] * rstrides[n_pre + d];
        }
        // A read copies from the view into r, a store from r into the view. Positions are visited
        // in C order, so with repeated indices the last one remains: a[[0, 0]] = [1, 2] leaves 2
        // in a[0].
        if (value == nullptr) {
            stack_view(&src_h, v, n_rest, rest_shape, rest_strides, vdata + voff);
            stack_view(&dst_h, r, n_rest, rest_shape, part_strides, rdata + roff);
        } else {
            stack_view(&dst_h, v, n_rest, rest_shape, rest_strides, vdata + voff);
            stack_view(&src_h, r, n_rest, rest_shape, part_strides, rdata + roff);
        }
        copy_block(&dst_h, &src_h);
        // The last dimension moves fastest: in shape (2, 3), position (0, 2) is followed by (1,
        // 0).
        for (size_t d = bnd; d-- > 0;) {
            if (++pos[d] < bshape[d]) {
                break;
            }
            pos[d] = 0;
        }
    }
    return value == nullptr ? VX_OBJ_FROM_PTR(r) : vx_const_none;
}

// The value argument selects the operation: VX_OBJ_NULL is a delete, VX_OBJ_SENTINEL a read,
// anything else a store.
vx_obj_t ulab_ndarray_subscr(vx_obj_t self_in, vx_obj_t index, vx_obj_t value) {
    ulab_ndarray_t *a = VX_OBJ_TO_PTR<ulab_ndarray_t>(self_in);
    if (value == VX_OBJ_NULL) {
        vx_raise_ValueError(VX_ERROR_TEXT("cannot delete array elements"));
    }
    // The common case first: one integer.
    if (vx_obj_is_small_int(index) && a->ndim >= 1) {
        size_t i = normalize(VX_OBJ_SMALL_INT_VALUE(index), 0, a->shape[0]);
        byte *p = ulab_data(a) + (int32_t)i * a->strides[0];
        if (a->ndim == 1) {
            if (value == VX_OBJ_SENTINEL) {
                return ulab_get_item(a->dtype, p);
            }
            ulab_check_writable(a);
            // A list, tuple or array stored into one element goes through a view without
            // dimensions, so ulab_assign handles it like other assignments; a plain value is
            // written directly.
            if (ulab_is_ndarray(value) || vx_obj_is_type(value, &vx_type_list) || vx_obj_is_type(value, &vx_type_tuple)) {
                ulab_ndarray_t *v = ulab_from_obj(value, a->dtype);
                ulab_ndarray_t *dst = ulab_view(a, 0, nullptr, nullptr, p);
                ulab_assign(dst, v);
            } else {
                ulab_set_item(a->dtype, p, value);
            }
            return vx_const_none;
        }
        // The row drops the first dimension and shares the array's memory, so writing to a row
        // that was read out changes the array too.
        ulab_ndarray_t *row = ulab_view(a, a->ndim - 1, a->shape + 1, a->strides + 1, p);
        if (value == VX_OBJ_SENTINEL) {
            return VX_OBJ_FROM_PTR(row);
        }
        ulab_assign(row, ulab_from_obj(value, a->dtype));
        return vx_const_none;
    }
    index_t ix;
    parse_index(&ix, index);
    // A null val is how the code below, advanced included, tells a read from a store.
    ulab_ndarray_t *val = nullptr;
    if (value != VX_OBJ_SENTINEL) {
        val = ulab_from_obj(value, a->dtype);
    }
    if (ix.n_arrays) {
        return advanced(a, &ix, val);
    }
    // Filled in only for index arrays, and there are none on this path.
    size_t unused[ULAB_MAX_DIMS];
    ulab_ndarray_t *v = basic_view(a, &ix, unused);
    if (val == nullptr) {
        // An index of integers alone that covers each dimension, such as a[1, 2], gives a Python
        // number. With an ellipsis, as in a[1, 2, ...], the result stays an array without
        // dimensions that shares the memory.
        if (v->ndim == 0 && !ix.has_ellipsis) {
            return ulab_get_item(v->dtype, v->data);
        }
        return VX_OBJ_FROM_PTR(v);
    }
    ulab_assign(v, val);
    return vx_const_none;
}
