// Generic operations on objects: type of a word, printing, truth, equality,
// length, indexing and conversions to native numbers.
#include <cstring>

#include "py/obj.h"
#include "py/argcheck.h"
#include "py/gc.h"
#include "py/objint.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "py/stackctrl.h"
#include "py/vxprint.h"
#include "py/vxstate.h"

// Interned strings and immediates: indexed by bits 4..3 of the word.
static const vx_obj_type_t *const immediate_type_table[4] = {
    &vx_type_str, &vx_type_NoneType, &vx_type_str, &vx_type_bool,
};

// The type of a word that is not a record pointer.
const vx_obj_type_t *vx_obj_get_type_of_word(vx_obj_t o) {
    // The immediate test and the final float case are meaningful only once small ints are out of
    // the way. Record pointers have no case here, so callers must sort them out first.
    if (vx_obj_is_small_int(o)) {
        return &vx_type_int;
    }
    // The mask keeps the low three bits and the top nine, so bits 5 to 22 may hold a payload
    // without affecting the match. For example 0x0e matches and (0x0e >> 3) & 3 is 1, giving
    // NoneType, while 0x1e gives 3, the bool entry.
    if ((o & 0xff800007) == 6) {
        return immediate_type_table[(o >> 3) & 3];
    }
    return &vx_type_float;
}

const char *vx_obj_get_type_str(vx_obj_t o) {
    return qstr_str(vx_obj_get_type(o)->name);
}

// Sets the type word and leaves the remaining fields for the caller to fill. num_bytes must cover
// at least a vx_obj_base_t. The result is written to without a null test, so the code depends on
// the RAISE flag turning a failed allocation into an exception.
void *vx_obj_malloc_helper(size_t num_bytes, const vx_obj_type_t *type) {
    vx_obj_base_t *base = static_cast<vx_obj_base_t *>(m_malloc_helper(num_bytes, M_MALLOC_FLAG_RAISE | M_MALLOC_FLAG_COLLECT));
    base->type = type;
    return base;
}

// Same contract as vx_obj_malloc_helper, with the finaliser flag added to the allocation.
void *vx_obj_malloc_with_finaliser_helper(size_t num_bytes, const vx_obj_type_t *type) {
    vx_obj_base_t *base = static_cast<vx_obj_base_t *>(
        m_malloc_helper(num_bytes, M_MALLOC_FLAG_RAISE | M_MALLOC_FLAG_COLLECT | M_MALLOC_FLAG_FINALISER));
    base->type = type;
    return base;
}

void vx_obj_print_helper(const vx_print_t *print, vx_obj_t o_in, vx_print_kind_t kind) {
    // Containers print their elements by coming back through this function, as array_print does,
    // so nesting depth turns into native stack depth and has to be bounded here.
    vx_cstack_check();
    // Background work may run here; a pending interrupt stops the output.
    vx_handle_pending(false);
    // Returns normally and leaves the exception pending, so a caller cannot tell from this call
    // that the text was cut short.
    if (VX_STATE_THREAD(vx_pending_exception) != VX_OBJ_NULL) {
        return;
    }
    const vx_obj_type_t *type = vx_obj_get_type(o_in);
    // PRINT_EXC_SUBCLASS is a modifier bit carried along with the kind, so it is masked off before
    // comparing. The test runs per call, so when a nested element is refused the text of its
    // container may already be partly written.
    if ((kind & ~PRINT_EXC_SUBCLASS) == PRINT_JSON && !(type->flags & TYPE_FLAG_JSON)) {
        vx_raise_msg_varg(&vx_type_TypeError, VX_ERROR_TEXT("can't convert %q to %q"), type->name, VX_QSTR_json);
    }
    if (VX_OBJ_TYPE_HAS_SLOT(type, print)) {
        VX_OBJ_TYPE_GET_SLOT(type, print)(print, o_in, kind);
    } else {
        // A type without a print slot shows just its name: a memoryview comes out as <memoryview>.
        vx_printf(print, "<%q>", (qstr)type->name);
    }
}

void vx_obj_print(vx_obj_t o_in, vx_print_kind_t kind) {
    vx_obj_print_helper(&vx_sys_stdout_print, o_in, kind);
}

// Truth is settled in stages: the constants and small ints from the word itself, then the type's
// own BOOL answer, then its length, and finally true by default.
bool vx_obj_is_true(vx_obj_t arg) {
    if (arg == vx_const_false || arg == vx_const_none) {
        return false;
    }
    if (arg == vx_const_true) {
        return true;
    }
    if (vx_obj_is_small_int(arg)) {
        return VX_OBJ_SMALL_INT_VALUE(arg) != 0;
    }
    const vx_obj_type_t *type = vx_obj_get_type(arg);
    if (VX_OBJ_TYPE_HAS_SLOT(type, unary_op)) {
        // A null result means the type has no opinion and the length is tried next. Otherwise the
        // slot must answer with the bool constants, because a result other than vx_const_true
        // counts as false.
        vx_obj_t result = VX_OBJ_TYPE_GET_SLOT(type, unary_op)(VX_UNARY_OP_BOOL, arg);
        if (result != VX_OBJ_NULL) {
            return result == vx_const_true;
        }
    }
    vx_obj_t len = vx_obj_len_maybe(arg);
    if (len != VX_OBJ_NULL) {
        // Comparing whole words is enough, since a zero length has exactly one small-int encoding.
        return len != VX_OBJ_NEW_SMALL_INT(0);
    }
    return true;
}

bool vx_obj_is_callable(vx_obj_t o_in) {
    const vx_obj_type_t *type = vx_obj_get_type(o_in);
    if (!VX_OBJ_TYPE_HAS_SLOT(type, call)) {
        return false;
    }
    // For a type flagged as a Python class, having a call slot does not settle the matter, so the
    // instance itself is asked.
    if (type->flags & TYPE_FLAG_PYTHON_CLASS) {
        return vx_obj_instance_is_callable(o_in);
    }
    return true;
}

vx_obj_t vx_obj_equal_not_equal(vx_binary_op_t op, vx_obj_t o1, vx_obj_t o2) {
    // yes and no are the answers for "equal" and "not equal", already flipped for !=, so the code
    // below can reason about equality alone.
    vx_obj_t yes = op == VX_BINARY_OP_NOT_EQUAL ? vx_const_false : vx_const_true;
    vx_obj_t no = op == VX_BINARY_OP_NOT_EQUAL ? vx_const_true : vx_const_false;
    int pass = 0;

    // Identity settles equality except for types whose values may differ from themselves. Small
    // ints are tested first, which spares them the type lookup.
    if (o1 == o2 && (vx_obj_is_small_int(o1) || !(vx_obj_get_type(o1)->flags & TYPE_FLAG_EQ_IRREFLEXIVE))) {
        return yes;
    }
    if (vx_obj_is_str(o1)) {
        if (vx_obj_is_str(o2)) {
            return vx_obj_str_equal(o1, o2) ? yes : no;
        }
        // With a string on one side only, the other type is the one worth asking. Swapping it into
        // o1 and starting at pass 1 gives it the single turn, and the string's own operator is not
        // consulted.
        vx_obj_t t = o1;
        o1 = o2;
        o2 = t;
        pass = 1;
    } else if (vx_obj_is_small_int(o1)) {
        if (vx_obj_is_small_int(o2)) {
            // Equal small ints share one word and were answered by the identity test, so two that
            // reach this point must differ.
            return no;
        }
        // Same swap as for strings: in 5 == a, the type of a gets the one turn and the int is not
        // asked.
        vx_obj_t t = o1;
        o1 = o2;
        o2 = t;
        pass = 1;
    } else if (op == VX_BINARY_OP_NOT_EQUAL && (vx_obj_get_type(o2)->flags & TYPE_FLAG_EQ_OWN_NE) &&
               !(vx_obj_get_type(o1)->flags & TYPE_FLAG_EQ_OWN_NE)) {
        // A type with its own != answers first: the other side's equality
        // could only be negated.
        vx_obj_t t = o1;
        // pass stays 0 here, so the swap changes who is asked first and both sides still get a
        // turn.
        o1 = o2;
        o2 = t;
    }

    // Each turn asks the type of o1 and then swaps the operands. A type is asked about a foreign
    // operand only when it carries TYPE_FLAG_EQ_ANY_TYPE.
    for (; pass < 2; pass++) {
        const vx_obj_type_t *type = vx_obj_get_type(o1);
        if (VX_OBJ_TYPE_HAS_SLOT(type, binary_op) &&
            ((type->flags & TYPE_FLAG_EQ_ANY_TYPE) || type == vx_obj_get_type(o2))) {
            vx_binary_op_fun_t bop = VX_OBJ_TYPE_GET_SLOT(type, binary_op);
            if (op == VX_BINARY_OP_NOT_EQUAL && (type->flags & TYPE_FLAG_EQ_OWN_NE)) {
                vx_obj_t r = bop(VX_BINARY_OP_NOT_EQUAL, o1, o2);
                // Null means the type's != declined, and its equality is then tried before moving
                // to the other side.
                if (r != VX_OBJ_NULL) {
                    return r;
                }
            }
            vx_obj_t r = bop(VX_BINARY_OP_EQUAL, o1, o2);
            if (r != VX_OBJ_NULL) {
                if (op == VX_BINARY_OP_EQUAL) {
                    // The slot's object is handed back untouched, so an equality method may yield
                    // something other than a bool. For != the answer must be reduced to a truth
                    // value before it can be negated.
                    return r;
                }
                return vx_obj_is_true(r) ? yes : no;
            }
        }
        vx_obj_t t = o1;
        o1 = o2;
        o2 = t;
    }
    // Neither side answered, so identity decides. The swaps do not matter to this symmetric test.
    return o1 == o2 ? yes : no;
}

bool vx_obj_equal(vx_obj_t o1, vx_obj_t o2) {
    // The comparison may return an arbitrary object, hence the truth test instead of a comparison
    // with vx_const_true.
    return vx_obj_is_true(vx_obj_equal_not_equal(VX_BINARY_OP_EQUAL, o1, o2));
}

vx_obj_t vx_obj_len(vx_obj_t o_in) {
    vx_obj_t len = vx_obj_len_maybe(o_in);
    if (len == VX_OBJ_NULL) {
        vx_raise_msg_varg(&vx_type_TypeError, VX_ERROR_TEXT("object of type '%s' has no len()"),
            vx_obj_get_type_str(o_in));
    }
    return len;
}

vx_obj_t vx_obj_len_maybe(vx_obj_t o_in) {
    // The length of bytes is read straight from the record, bypassing the slot call.
    if (vx_obj_is_type(o_in, &vx_type_bytes)) {
        return VX_OBJ_NEW_SMALL_INT(VX_OBJ_TO_PTR<vx_obj_str_t>(o_in)->len);
    }
    const vx_obj_type_t *type = vx_obj_get_type(o_in);
    if (VX_OBJ_TYPE_HAS_SLOT(type, unary_op)) {
        // A null from the slot is passed on and means "no length", the same as having no slot at
        // all.
        return VX_OBJ_TYPE_GET_SLOT(type, unary_op)(VX_UNARY_OP_LEN, o_in);
    }
    return VX_OBJ_NULL;
}

// One entry serves three operations, chosen by value: VX_OBJ_NULL deletes, VX_OBJ_SENTINEL loads,
// and anything else is stored.
vx_obj_t vx_obj_subscr(vx_obj_t base, vx_obj_t index, vx_obj_t value) {
    const vx_obj_type_t *type = vx_obj_get_type(base);
    if (VX_OBJ_TYPE_HAS_SLOT(type, subscr)) {
        vx_obj_t ret = VX_OBJ_TYPE_GET_SLOT(type, subscr)(base, index, value);
        if (ret != VX_OBJ_NULL) {
            return ret;
        }
    }
    // Reached both when the slot is absent and when it returns null to refuse. Deleting a single
    // array element, or storing into a read-only memoryview, is refused by array_subscr this way
    // and gets its message here.
    if (value == VX_OBJ_NULL) {
        vx_raise_msg_varg(&vx_type_TypeError, VX_ERROR_TEXT("'%s' object doesn't support item deletion"),
            vx_obj_get_type_str(base));
    } else if (value == VX_OBJ_SENTINEL) {
        vx_raise_msg_varg(&vx_type_TypeError, VX_ERROR_TEXT("'%s' object isn't subscriptable"),
            vx_obj_get_type_str(base));
    } else {
        vx_raise_msg_varg(&vx_type_TypeError, VX_ERROR_TEXT("'%s' object doesn't support item assignment"),
            vx_obj_get_type_str(base));
    }
}

// Turns an index object into an offset from the start. With len 5, index -2 becomes 3. Index -7
// becomes -2, which a slice bound clamps to 0 and a plain index fails on.
size_t vx_get_index(const vx_obj_type_t *type, size_t len, vx_obj_t index, bool is_slice) {
    vx_int_t i;
    if (vx_obj_is_small_int(index)) {
        i = VX_OBJ_SMALL_INT_VALUE(index);
    } else if (!vx_obj_get_int_maybe(index, &i)) {
        vx_raise_msg_varg(&vx_type_TypeError, VX_ERROR_TEXT("%q indices must be integers, not %s"),
            (qstr)type->name, vx_obj_get_type_str(index));
    }
    if (i < 0) {
        // The length is added once, so a value that was too far below zero is still negative and
        // is dealt with below.
        i += (vx_int_t)len;
    }
    if (is_slice) {
        if (i < 0) {
            i = 0;
        } else if ((size_t)i > len) {
            // A slice bound may equal len, one past the last element, which a plain index may not.
            i = (vx_int_t)len;
        }
    } else {
        // For an empty sequence the upper limit is -1, so the permitted range holds no index.
        vx_arg_validate_index_range(i, 0, (vx_int_t)len - 1, VX_QSTR_index);
    }
    return (size_t)i;
}

// Returns false when arg has no integer form, and leaves *value unwritten in that case.
bool vx_obj_get_int_maybe(vx_obj_t arg, vx_int_t *value) {
    if (arg == vx_const_false) {
        *value = 0;
    } else if (arg == vx_const_true) {
        *value = 1;
    } else if (vx_obj_is_small_int(arg)) {
        *value = VX_OBJ_SMALL_INT_VALUE(arg);
    } else if (vx_obj_is_type(arg, &vx_type_int)) {
        *value = vx_obj_int_get_checked(arg);
    } else {
        // Other objects get a chance to convert themselves. Their result may be an int or a bool;
        // another kind of result is treated as no conversion, without trying to convert it again.
        vx_obj_t res = vx_unary_op(VX_UNARY_OP_INT_MAYBE, arg);
        if (res == VX_OBJ_NULL) {
            return false;
        }
        if (vx_obj_is_small_int(res)) {
            *value = VX_OBJ_SMALL_INT_VALUE(res);
        } else if (vx_obj_is_type(res, &vx_type_int)) {
            *value = vx_obj_int_get_checked(res);
        } else if (res == vx_const_false || res == vx_const_true) {
            *value = res == vx_const_true;
        } else {
            return false;
        }
    }
    return true;
}

vx_int_t vx_obj_get_int(vx_obj_t arg) {
    vx_int_t val;
    if (!vx_obj_get_int_maybe(arg, &val)) {
        // val is unset on this path, so the raise must not return.
        vx_raise_TypeError_int_conversion(arg);
    }
    return val;
}

vx_int_t vx_obj_get_int_truncated(vx_obj_t arg) {
    // Truncation applies to int objects alone. Bools and objects that convert themselves go
    // through the checked path of vx_obj_get_int.
    if (vx_obj_is_type(arg, &vx_type_int)) {
        return vx_obj_int_get_truncated(arg);
    }
    return vx_obj_get_int(arg);
}

bool vx_obj_get_float_maybe(vx_obj_t arg, vx_float_t *value) {
    // The result is gathered in a local so that *value is written only on success.
    // vx_obj_get_complex_maybe passes its real pointer straight in and benefits from this.
    vx_float_t val;
    if (arg == vx_const_false) {
        val = 0;
    } else if (arg == vx_const_true) {
        val = 1;
    } else if (vx_obj_is_small_int(arg)) {
        val = (vx_float_t)VX_OBJ_SMALL_INT_VALUE(arg);
    } else if (vx_obj_is_float(arg)) {
        val = vx_obj_float_get(arg);
    } else if (vx_obj_is_type(arg, &vx_type_int)) {
        val = vx_obj_int_as_float_impl(arg);
    } else {
        vx_obj_t res = vx_unary_op(VX_UNARY_OP_FLOAT_MAYBE, arg);
        // The conversion must produce a float; an int result is refused here rather than widened.
        if (res == VX_OBJ_NULL || !vx_obj_is_float(res)) {
            return false;
        }
        val = vx_obj_float_get(res);
    }
    *value = val;
    return true;
}

vx_float_t vx_obj_get_float(vx_obj_t arg) {
    vx_float_t val;
    if (!vx_obj_get_float_maybe(arg, &val)) {
        vx_raise_msg_varg(&vx_type_TypeError, VX_ERROR_TEXT("can't convert %s to float"), vx_obj_get_type_str(arg));
    }
    return val;
}

bool vx_obj_get_complex_maybe(vx_obj_t arg, vx_float_t *real, vx_float_t *imag) {
    // The real reading is tried first, so an object that can convert to both float and complex is
    // taken as a real number with a zero imaginary part.
    if (vx_obj_get_float_maybe(arg, real)) {
        *imag = 0;
        return true;
    }
    if (vx_obj_is_type(arg, &vx_type_complex)) {
        vx_obj_complex_get(arg, real, imag);
        return true;
    }
    vx_obj_t res = vx_unary_op(VX_UNARY_OP_COMPLEX_MAYBE, arg);
    if (res != VX_OBJ_NULL && vx_obj_is_type(res, &vx_type_complex)) {
        vx_obj_complex_get(res, real, imag);
        return true;
    }
    return false;
}

void vx_obj_get_complex(vx_obj_t arg, vx_float_t *real, vx_float_t *imag) {
    if (!vx_obj_get_complex_maybe(arg, real, imag)) {
        vx_raise_msg_varg(&vx_type_TypeError, VX_ERROR_TEXT("can't convert %s to complex"), vx_obj_get_type_str(arg));
    }
}

// Hands out the object's own item storage and length, not a copy. The pointer therefore depends on
// the object staying alive and, for a list, on its storage not being replaced.
void vx_obj_get_array(vx_obj_t o, size_t *len, vx_obj_t **items) {
    const vx_obj_type_t *type = vx_obj_get_type(o);
    // Tuple-like types are recognised by sharing the tuple's getiter, so such a type must also use
    // the vx_obj_tuple_t layout. The flag test comes first because it tells whether the iter slot
    // really holds a getiter.
    if (VX_OBJ_TYPE_HAS_SLOT(type, iter) && (type->flags & TYPE_FLAG_ITER_MASK) == TYPE_FLAG_ITER_IS_GETITER &&
        VX_OBJ_TYPE_GET_ITER(type).getiter == VX_OBJ_TYPE_GET_ITER(&vx_type_tuple).getiter) {
        vx_obj_tuple_t *t = VX_OBJ_TO_PTR<vx_obj_tuple_t>(o);
        *len = t->len;
        *items = t->items;
    } else if (type == &vx_type_list) {
        vx_obj_list_t *l = VX_OBJ_TO_PTR<vx_obj_list_t>(o);
        *len = l->len;
        *items = l->items;
    } else {
        vx_raise_msg_varg(&vx_type_TypeError, VX_ERROR_TEXT("object '%s' isn't a tuple or list"),
            vx_obj_get_type_str(o));
    }
}

void vx_obj_get_array_fixed_n(vx_obj_t o, size_t len, vx_obj_t **items) {
    size_t seq_len;
    // *items is already set when the length is compared, so it is meaningful only if this function
    // returns.
    vx_obj_get_array(o, &seq_len, items);
    if (seq_len != len) {
        vx_raise_msg_varg(&vx_type_ValueError, VX_ERROR_TEXT("requested length %d but object has length %d"),
            (int)len, (int)seq_len);
    }
}

// ---- Iteration by subscripting -------------------------------------------------

struct vx_obj_generic_it_t {
    vx_obj_base_t base;
    // The step function sits directly after the base, the same position as in vx_obj_array_it_t,
    // which shares the type vx_type_polymorph_iter.
    vx_iternext_fun_t iternext;
    vx_obj_t obj;
    // Index of the next item to fetch.
    size_t cur;
};

// The next item of an object iterated by length and subscript: the length is
// asked again on every step.
static vx_obj_t generic_it_iternext(vx_obj_t self_in) {
    vx_obj_generic_it_t *self = VX_OBJ_TO_PTR<vx_obj_generic_it_t>(self_in);
    const vx_obj_type_t *type = vx_obj_get_type(self->obj);
    // Both slots are called without checking that they exist, and the length is decoded as a small
    // int. The object's type must therefore supply unary_op with LEN as well as subscr.
    vx_obj_t current_length = VX_OBJ_TYPE_GET_SLOT(type, unary_op)(VX_UNARY_OP_LEN, self->obj);
    if (self->cur < (size_t)VX_OBJ_SMALL_INT_VALUE(current_length)) {
        vx_obj_t o_out = VX_OBJ_TYPE_GET_SLOT(type, subscr)(self->obj, VX_OBJ_NEW_SMALL_INT(self->cur), VX_OBJ_SENTINEL);
        // Advanced after the fetch, so an exception raised by the subscript leaves the position
        // unchanged.
        self->cur += 1;
        return o_out;
    }
    return VX_OBJ_STOP_ITERATION;
}

vx_obj_t vx_obj_generic_subscript_getiter(vx_obj_t obj, vx_obj_iter_buf_t *iter_buf) {
    static_assert(sizeof(vx_obj_generic_it_t) <= sizeof(vx_obj_iter_buf_t));
    // The iterator is built inside the caller's buffer with no heap allocation, so it must not be
    // used after that buffer is gone. The assertion above guards the fit if fields are added.
    vx_obj_generic_it_t *o = reinterpret_cast<vx_obj_generic_it_t *>(iter_buf);
    o->base.type = &vx_type_polymorph_iter;
    o->iternext = generic_it_iternext;
    o->obj = obj;
    o->cur = 0;
    return VX_OBJ_FROM_PTR(o);
}

// ---- Buffers and protocols ---------------------------------------------------------

bool vx_get_buffer(vx_obj_t obj, vx_buffer_info_t *bufinfo, vx_uint_t flags) {
    const vx_obj_type_t *type = vx_obj_get_type(obj);
    if (VX_OBJ_TYPE_HAS_SLOT(type, buffer)) {
        // Zero from the slot means success. The slot sees just the read and write bits; the raise
        // flag is handled below.
        if (VX_OBJ_TYPE_GET_SLOT(type, buffer)(obj, bufinfo, flags & VX_BUFFER_RW) == 0) {
            return true;
        }
    }
    // A missing slot and a refusal, such as a write request on a read-only memoryview, are treated
    // alike. When false is returned, bufinfo must not be relied on.
    if (flags & VX_BUFFER_RAISE_IF_UNSUPPORTED) {
        vx_raise_TypeError(VX_ERROR_TEXT("object with buffer protocol required"));
    }
    return false;
}

void vx_get_buffer_raise(vx_obj_t obj, vx_buffer_info_t *bufinfo, vx_uint_t flags) {
    // The result can be ignored because the added flag turns failure into an exception.
    vx_get_buffer(obj, bufinfo, flags | VX_BUFFER_RAISE_IF_UNSUPPORTED);
}

const void *vx_proto_get(uint16_t name, vx_obj_t obj) {
    const vx_obj_type_t *type = vx_obj_get_type(obj);
    if (!VX_OBJ_TYPE_HAS_SLOT(type, protocol)) {
        return nullptr;
    }
    // A protocol record must start with its 16-bit name, which is what this cast reads. With a
    // single slot per type, a type offers one protocol at most.
    const uint16_t *proto = static_cast<const uint16_t *>(VX_OBJ_TYPE_GET_SLOT(type, protocol));
    if (proto == nullptr || *proto != name) {
        return nullptr;
    }
    return proto;
}

const void *vx_proto_get_or_throw(uint16_t name, vx_obj_t obj) {
    const void *proto = vx_proto_get(name, obj);
    if (proto == nullptr) {
        vx_raise_msg_varg(&vx_type_TypeError, VX_ERROR_TEXT("'%q' object does not support '%q'"),
            (qstr)vx_obj_get_type(obj)->name, (qstr)name);
    }
    return proto;
}

vx_obj_t vx_obj_id(vx_obj_t o_in) {
    vx_int_t id = (vx_int_t)o_in;
    // For a word that is not a record, the id is the word itself read as signed, so it may be
    // negative.
    if (!vx_obj_is_obj(o_in)) {
        return vx_obj_new_int(id);
    }
    // A record's id is its address, non-negative.
    return vx_obj_new_int_from_uint((vx_uint_t)o_in);
}

vx_obj_t vx_identity(vx_obj_t self) {
    return self;
}

// ---- Special-method names of the operators ---------------------------------------------

const byte vx_unary_op_method_name[VX_UNARY_OP_NUM_RUNTIME] = {
    VX_QSTR___pos__, VX_QSTR___neg__, VX_QSTR___invert__, 0, VX_QSTR___bool__, VX_QSTR___len__,
    VX_QSTR___hash__, VX_QSTR___abs__, VX_QSTR___int__, VX_QSTR___float__, VX_QSTR___complex__, 0,
};

// Indexed by the operator's number, so the order must match the vx_binary_op_t values: entry 0 is
// __lt__ and entry 14 is __iadd__. A 0 entry means the operator has no method name here. Entries
// are bytes, so a name's number has to stay below 256.
const byte vx_binary_op_method_name[VX_BINARY_OP_NUM_RUNTIME] = {
    VX_QSTR___lt__, VX_QSTR___gt__, VX_QSTR___eq__, VX_QSTR___le__, VX_QSTR___ge__, VX_QSTR___ne__,
    0, 0, 0,
    // In-place operators: only += and -= have their own method names.
    0, 0, 0, 0, 0, VX_QSTR___iadd__, VX_QSTR___isub__, 0, 0, 0, 0, 0, 0,
    VX_QSTR___or__, VX_QSTR___xor__, VX_QSTR___and__, VX_QSTR___lshift__, VX_QSTR___rshift__, VX_QSTR___add__,
    VX_QSTR___sub__, VX_QSTR___mul__, VX_QSTR___matmul__, VX_QSTR___floordiv__, VX_QSTR___truediv__,
    VX_QSTR___mod__, VX_QSTR___pow__, VX_QSTR___divmod__, VX_QSTR___contains__,
    VX_QSTR___ror__, VX_QSTR___rxor__, VX_QSTR___rand__, VX_QSTR___rlshift__, VX_QSTR___rrshift__,
    VX_QSTR___radd__, VX_QSTR___rsub__, VX_QSTR___rmul__, VX_QSTR___rmatmul__, VX_QSTR___rfloordiv__,
    VX_QSTR___rtruediv__, VX_QSTR___rmod__, VX_QSTR___rpow__,
    0, 0,
};
