// Unary and binary operators: small-integer fast paths, then the types'
// operator slots with in-place and reflected fallbacks.
#include "py/runtime.h"
#include "py/objexcept.h"
#include "py/objint.h"
#include "py/objtype.h"
#include "py/stackctrl.h"

// Evaluates Python's unary and binary operators on any pair of objects. Small integers are
// computed directly, and results too large for them go to the integer object code. Other operands
// go to their type's operator slot, where a null result means "not handled" and leads to the next
// fallback. vx_binary_op rewrites the operator and swaps the operands as it moves through these
// fallbacks, so later steps see the changed values. When nothing answers, a TypeError is raised;
// hashing takes the same route as a unary operator.
vx_obj_t vx_obj_hash(vx_obj_t o) {
    return vx_unary_op(VX_UNARY_OP_HASH, o);
}

vx_obj_t vx_unary_op(vx_unary_op_t op, vx_obj_t arg) {
    // Decided by the truth value of the object, so no operator slot is asked for NOT here.
    if (op == VX_UNARY_OP_NOT) {
        return vx_obj_new_bool(!vx_obj_is_true(arg));
    }
    if (vx_obj_is_small_int(arg)) {
        vx_int_t val = VX_OBJ_SMALL_INT_VALUE(arg);
        switch (op) {
            case VX_UNARY_OP_BOOL:
                return vx_obj_new_bool(val != 0);
            case VX_UNARY_OP_HASH:
            case VX_UNARY_OP_POSITIVE:
            case VX_UNARY_OP_INT_MAYBE:
                // A small integer is its own hash, its own positive and its own integer value, so
                // the same word is returned.
                return arg;
            case VX_UNARY_OP_NEGATIVE:
                // -(-2**30) leaves the small range.
                return vx_obj_new_int(-val);
            case VX_UNARY_OP_ABS:
                // The absolute value of the lowest small integer is one past the highest, hence
                // vx_obj_new_int here as well.
                return val < 0 ? vx_obj_new_int(-val) : arg;
            case VX_UNARY_OP_INVERT:
                // ~val is -val - 1, which maps the small range onto itself (the highest value
                // becomes the lowest), so no range check is needed.
                return VX_OBJ_NEW_SMALL_INT(~val);
            default:
                // FLOAT_MAYBE and the others go to the int type.
                break;
        }
    } else if (op == VX_UNARY_OP_HASH) {
        if (vx_obj_is_qstr(arg)) {
            return VX_OBJ_NEW_SMALL_INT(qstr_hash(VX_OBJ_QSTR_VALUE(arg)));
        }
        if (vx_obj_is_type(arg, &vx_type_str) || vx_obj_is_type(arg, &vx_type_bytes)) {
            vx_obj_str_t *s = VX_OBJ_TO_PTR<vx_obj_str_t>(arg);
            // A stored hash of 0 means that none was computed; it is then worked out from the
            // bytes and not written back to the object.
            size_t h = s->hash ? s->hash : qstr_compute_hash(s->data, s->len);
            return VX_OBJ_NEW_SMALL_INT(h);
        }
    }
    const vx_obj_type_t *type = vx_obj_get_type(arg);
    if (VX_OBJ_TYPE_HAS_SLOT(type, unary_op)) {
        // A slot that returns null for HASH does not fall back to the address: the object counts
        // as unhashable and the TypeError below is raised.
        vx_obj_t result = VX_OBJ_TYPE_GET_SLOT(type, unary_op)(op, arg);
        if (result != VX_OBJ_NULL) {
            return result;
        }
    } else if (op == VX_UNARY_OP_HASH) {
        // Without an operator slot the word itself (an address) is the hash.
        return VX_OBJ_NEW_SMALL_INT((vx_uint_t)arg);
    }
    // An object whose type says nothing about its truth is true.
    if (op == VX_UNARY_OP_BOOL) {
        return vx_const_true;
    }
    if (op == VX_UNARY_OP_INT_MAYBE || op == VX_UNARY_OP_FLOAT_MAYBE || op == VX_UNARY_OP_COMPLEX_MAYBE) {
        // The MAYBE operators are questions, so null is an answer for the caller to test and no
        // error is raised.
        return VX_OBJ_NULL;
    }
    vx_raise_msg_varg(&vx_type_TypeError, VX_ERROR_TEXT("unsupported type for %q: '%s'"),
        (qstr)vx_unary_op_method_name[op], vx_obj_get_type_str(arg));
}

// Square-and-multiply for small integers; null when a product overflows.
static vx_obj_t small_int_power(vx_int_t base, vx_int_t exp) {
    // exp must not be negative; an exponent of 0 skips the loop and gives 1. For 3 ** 5, ans
    // becomes 3, base goes to 9 and 81, and ans ends as 243.
    vx_int_t ans = 1;
    while (exp > 0) {
        if (exp & 1) {
            if (vx_small_int_mul_overflow(ans, base)) {
                return VX_OBJ_NULL;
            }
            ans *= base;
        }
        exp >>= 1;
        // Leaves before a square that nobody needs. For 2 ** 16, base has reached 65536 and ans is
        // already complete; squaring once more would overflow and give up a good result.
        if (exp == 0) {
            break;
        }
        if (vx_small_int_mul_overflow(base, base)) {
            return VX_OBJ_NULL;
        }
        base *= base;
    }
    return vx_obj_new_int(ans);
}

VX_NORETURN static void raise_negative_shift() {
    vx_raise_ValueError(VX_ERROR_TEXT("negative shift count"));
}

// Both operands small integers; the big-integer path takes over on overflow.
vx_obj_t vx_small_int_binary_op(vx_binary_op_t op, vx_int_t lhs_val, vx_int_t rhs_val) {
    switch (op) {
        case VX_BINARY_OP_LESS:
            return vx_obj_new_bool(lhs_val < rhs_val);
        case VX_BINARY_OP_MORE:
            return vx_obj_new_bool(lhs_val > rhs_val);
        case VX_BINARY_OP_LESS_EQUAL:
            return vx_obj_new_bool(lhs_val <= rhs_val);
        case VX_BINARY_OP_MORE_EQUAL:
            return vx_obj_new_bool(lhs_val >= rhs_val);
        case VX_BINARY_OP_OR:
        case VX_BINARY_OP_INPLACE_OR:
            // The bits above the small range repeat the sign in both operands, so they do in the
            // result too: OR, XOR and AND cannot leave the range.
            return VX_OBJ_NEW_SMALL_INT(lhs_val | rhs_val);
        case VX_BINARY_OP_XOR:
        case VX_BINARY_OP_INPLACE_XOR:
            return VX_OBJ_NEW_SMALL_INT(lhs_val ^ rhs_val);
        case VX_BINARY_OP_AND:
        case VX_BINARY_OP_INPLACE_AND:
            return VX_OBJ_NEW_SMALL_INT(lhs_val & rhs_val);
        case VX_BINARY_OP_LSHIFT:
        case VX_BINARY_OP_INPLACE_LSHIFT:
            if (rhs_val < 0) {
                raise_negative_shift();
            }
            // The count is tested first, as C++ does not define a shift by the full word width or
            // more. The limits are shifted down instead of the value up, so the test itself cannot
            // overflow: for a count of 28 the highest value allowed is 3, and 4 << 28 goes to the
            // big-integer path.
            if (rhs_val < 32 && lhs_val >= (VX_SMALL_INT_MIN >> rhs_val) && lhs_val <= (VX_SMALL_INT_MAX >> rhs_val)) {
                // -1 << 31 leaves the small range.
                return vx_obj_new_int((vx_int_t)((vx_uint_t)lhs_val << rhs_val));
            }
            return vx_obj_int_binary_op(op, vx_obj_int_to_big(lhs_val), VX_OBJ_NEW_SMALL_INT(rhs_val));
        case VX_BINARY_OP_RSHIFT:
        case VX_BINARY_OP_INPLACE_RSHIFT:
            if (rhs_val < 0) {
                raise_negative_shift();
            }
            // Counts over 31 are cut to 31, which already leaves only the sign: -5 >> 100 gives -1
            // and 5 >> 100 gives 0.
            return VX_OBJ_NEW_SMALL_INT(lhs_val >> (rhs_val > 31 ? 31 : rhs_val));
        case VX_BINARY_OP_ADD:
        case VX_BINARY_OP_INPLACE_ADD:
            // Two small integers add up to at least -2**31 and less than 2**31, so the machine
            // word cannot overflow; vx_obj_new_int deals with sums outside the small range.
            return vx_obj_new_int(lhs_val + rhs_val);
        case VX_BINARY_OP_SUBTRACT:
        case VX_BINARY_OP_INPLACE_SUBTRACT:
            return vx_obj_new_int(lhs_val - rhs_val);
        case VX_BINARY_OP_MULTIPLY:
        case VX_BINARY_OP_INPLACE_MULTIPLY:
            if (vx_small_int_mul_overflow(lhs_val, rhs_val)) {
                long long p = (long long)lhs_val * (long long)rhs_val;
                // A product can miss the small range and still fit a word: 40000 * 40000 is
                // 1600000000 and is made directly, while 50000 * 50000 is 2500000000 and needs the
                // big-integer path.
                if (p >= INT32_MIN && p <= INT32_MAX) {
                    return vx_obj_new_int((vx_int_t)p);
                }
                return vx_obj_int_binary_op(op, vx_obj_int_to_big(lhs_val), VX_OBJ_NEW_SMALL_INT(rhs_val));
            }
            return VX_OBJ_NEW_SMALL_INT(lhs_val * rhs_val);
        case VX_BINARY_OP_FLOOR_DIVIDE:
        case VX_BINARY_OP_INPLACE_FLOOR_DIVIDE:
            if (rhs_val == 0) {
                vx_raise_ZeroDivisionError();
            }
            // The lowest small integer divided by -1 is one past the highest, so the quotient goes
            // through vx_obj_new_int.
            return vx_obj_new_int(vx_small_int_floor_divide(lhs_val, rhs_val));
        case VX_BINARY_OP_MODULO:
        case VX_BINARY_OP_INPLACE_MODULO:
            if (rhs_val == 0) {
                vx_raise_ZeroDivisionError();
            }
            // The remainder is smaller in magnitude than the divisor, so it always fits a small
            // integer.
            return VX_OBJ_NEW_SMALL_INT(vx_small_int_modulo(lhs_val, rhs_val));
        case VX_BINARY_OP_TRUE_DIVIDE:
        case VX_BINARY_OP_INPLACE_TRUE_DIVIDE:
            if (rhs_val == 0) {
                vx_raise_ZeroDivisionError();
            }
            return vx_obj_new_float((vx_float_t)lhs_val / (vx_float_t)rhs_val);
        case VX_BINARY_OP_POWER:
        case VX_BINARY_OP_INPLACE_POWER: {
            // A negative exponent gives a fraction, as in 2 ** -1 == 0.5, so floats take over;
            // small_int_power relies on never seeing one.
            if (rhs_val < 0) {
                return vx_obj_float_binary_op(op, (vx_float_t)lhs_val, VX_OBJ_NEW_SMALL_INT(rhs_val));
            }
            vx_obj_t r = small_int_power(lhs_val, rhs_val);
            if (r != VX_OBJ_NULL) {
                return r;
            }
            // The power is computed again from the untouched operands; nothing of the overflowed
            // attempt is kept.
            return vx_obj_int_binary_op(op, vx_obj_int_to_big(lhs_val), VX_OBJ_NEW_SMALL_INT(rhs_val));
        }
        case VX_BINARY_OP_DIVMOD: {
            if (rhs_val == 0) {
                vx_raise_ZeroDivisionError();
            }
            // Rounds toward minus infinity as // and % do, so that quotient * rhs + remainder
            // gives lhs: divmod(-7, 2) is (-4, 1).
            vx_obj_t tuple[2] = {
                vx_obj_new_int(vx_small_int_floor_divide(lhs_val, rhs_val)),
                VX_OBJ_NEW_SMALL_INT(vx_small_int_modulo(lhs_val, rhs_val)),
            };
            return vx_obj_new_tuple(2, tuple);
        }
        default:
            // Null tells the caller that integers have no such operator; vx_binary_op turns it
            // into a TypeError.
            return VX_OBJ_NULL;
    }
}

VX_NORETURN static void raise_unsupported(vx_binary_op_t op, vx_obj_t lhs, vx_obj_t rhs) {
    vx_raise_msg_varg(&vx_type_TypeError, VX_ERROR_TEXT("unsupported types for %q: '%q', '%q'"),
        (qstr)vx_binary_op_method_name[op], (qstr)vx_obj_get_type(lhs)->name, (qstr)vx_obj_get_type(rhs)->name);
}

// Equality, identity and exception matching are settled first, then a small integer on the left,
// then the type slots. The order matters: the steps after the slot loop rely on the operator and
// operands as the loop left them.
vx_obj_t vx_binary_op(vx_binary_op_t op, vx_obj_t lhs, vx_obj_t rhs) {
    if (op == VX_BINARY_OP_EQUAL || op == VX_BINARY_OP_NOT_EQUAL) {
        return vx_obj_equal_not_equal(op, lhs, rhs);
    }
    if (op == VX_BINARY_OP_IS) {
        return vx_obj_new_bool(lhs == rhs);
    }
    if (op == VX_BINARY_OP_EXCEPTION_MATCH) {
        if (vx_obj_is_exception_type(rhs)) {
            return vx_obj_new_bool(vx_obj_exception_match(lhs, rhs));
        }
        if (vx_obj_is_type(rhs, &vx_type_tuple)) {
            vx_obj_tuple_t *tuple = VX_OBJ_TO_PTR<vx_obj_tuple_t>(rhs);
            for (size_t i = 0; i < tuple->len; i++) {
                // rhs is overwritten so that the error names the type of the offending entry.
                // Entries are checked as they are reached, so a match returns before a bad entry
                // later in the tuple is noticed. An empty tuple matches nothing.
                rhs = tuple->items[i];
                if (!vx_obj_is_exception_type(rhs)) {
                    raise_unsupported(op, lhs, rhs);
                }
                if (vx_obj_exception_match(lhs, rhs)) {
                    return vx_const_true;
                }
            }
            return vx_const_false;
        }
        raise_unsupported(op, lhs, rhs);
    }

    if (vx_obj_is_small_int(lhs)) {
        vx_int_t lhs_val = VX_OBJ_SMALL_INT_VALUE(lhs);
        if (vx_obj_is_small_int(rhs)) {
            vx_obj_t r = vx_small_int_binary_op(op, lhs_val, VX_OBJ_SMALL_INT_VALUE(rhs));
            if (r != VX_OBJ_NULL) {
                return r;
            }
            // No fallback could help two small integers, so the error is raised at once. This
            // includes 1 in 2, whose operands have not been swapped yet.
            raise_unsupported(op, lhs, rhs);
        }
        if (vx_obj_is_float(rhs)) {
            vx_obj_t r = vx_obj_float_binary_op(op, (vx_float_t)lhs_val, rhs);
            if (r == VX_OBJ_NULL) {
                raise_unsupported(op, lhs, rhs);
            }
            return r;
        }
        if (vx_obj_is_type(rhs, &vx_type_complex)) {
            // The integer becomes a complex number with a zero imaginary part.
            vx_obj_t r = vx_obj_complex_binary_op(op, (vx_float_t)lhs_val, 0, rhs);
            if (r == VX_OBJ_NULL) {
                raise_unsupported(op, lhs, rhs);
            }
            return r;
        }
    }

    // From here on the container is lhs, because the slot loop asks the type on the left. Both
    // this loop and the iteration further down see only CONTAINS.
    if (op == VX_BINARY_OP_IN) {
        op = VX_BINARY_OP_CONTAINS;
        vx_obj_t t = lhs;
        lhs = rhs;
        rhs = t;
    }

    // For a += b this asks a for the in-place add, a for the plain add, and then b for the
    // reflected add with the operands swapped. Each rewrite moves on to the next group, so the
    // loop ends after three rounds at most.
    for (;;) {
        const vx_obj_type_t *type = vx_obj_get_type(lhs);
        if (VX_OBJ_TYPE_HAS_SLOT(type, binary_op)) {
            vx_obj_t result = VX_OBJ_TYPE_GET_SLOT(type, binary_op)(op, lhs, rhs);
            if (result != VX_OBJ_NULL) {
                return result;
            }
        }
        if (op >= VX_BINARY_OP_INPLACE_OR && op <= VX_BINARY_OP_INPLACE_POWER) {
            // The shift by a constant works only while the in-place, plain and reflected groups
            // list their operators in the same order in the enum.
            op = (vx_binary_op_t)(op + (VX_BINARY_OP_OR - VX_BINARY_OP_INPLACE_OR));
            continue;
        }
        if (op >= VX_BINARY_OP_OR && op <= VX_BINARY_OP_POWER) {
            op = (vx_binary_op_t)(op + (VX_BINARY_OP_REVERSE_OR - VX_BINARY_OP_OR));
            vx_obj_t t = lhs;
            lhs = rhs;
            rhs = t;
            continue;
        }
        break;
    }

    if (op >= VX_BINARY_OP_LESS && op <= VX_BINARY_OP_MORE_EQUAL && vx_obj_is_obj(rhs) &&
        (vx_obj_get_type(rhs)->flags & TYPE_FLAG_PYTHON_CLASS) &&
        !(vx_obj_get_type(lhs)->flags & TYPE_FLAG_PYTHON_CLASS)) {
        // Comparisons are not reflected, so a native left operand meets an
        // instance of a subclass of its own type (2 < IntSubclass(3)) here:
        // it compares with the instance's native part.
        vx_obj_t native = vx_obj_cast_to_native_base(rhs, VX_OBJ_FROM_PTR(vx_obj_get_type(lhs)));
        // The type must match exactly. The second call then has a native object on both sides and
        // cannot enter this branch again.
        if (native != VX_OBJ_NULL && vx_obj_get_type(native) == vx_obj_get_type(lhs)) {
            return vx_binary_op(op, lhs, native);
        }
    }

    if (op >= VX_BINARY_OP_LESS && op <= VX_BINARY_OP_MORE_EQUAL && vx_obj_get_type(rhs) != vx_obj_get_type(lhs)) {
        // An ordering the left operand cannot make is asked of the right one,
        // mirrored: 5 < x is x > 5.
        static const vx_binary_op_t mirror[] = {VX_BINARY_OP_MORE, VX_BINARY_OP_LESS, VX_BINARY_OP_EQUAL,
            VX_BINARY_OP_MORE_EQUAL, VX_BINARY_OP_LESS_EQUAL};
        const vx_obj_type_t *rtype = vx_obj_get_type(rhs);
        if (VX_OBJ_TYPE_HAS_SLOT(rtype, binary_op)) {
            // The table is indexed by the operator itself, so its entries must follow the enum
            // order, starting with LESS at 0. Its EQUAL entry only fills the place, since equality
            // has returned long before.
            vx_obj_t result = VX_OBJ_TYPE_GET_SLOT(rtype, binary_op)(mirror[op], rhs, lhs);
            if (result != VX_OBJ_NULL) {
                return result;
            }
        }
    }

    if (op >= VX_BINARY_OP_REVERSE_OR && op <= VX_BINARY_OP_REVERSE_POWER) {
        // Report the operator as written.
        op = (vx_binary_op_t)(op - (VX_BINARY_OP_REVERSE_OR - VX_BINARY_OP_OR));
        // The loop left the operands swapped for the reflected try; swapping them back makes the
        // error name the left type first.
        vx_obj_t t = lhs;
        lhs = rhs;
        rhs = t;
    }

    if (op == VX_BINARY_OP_CONTAINS) {
        // Membership by iteration.
        vx_obj_iter_buf_t iter_buf;
        // Reached when the container's slot is absent or gave null. If lhs cannot be iterated
        // either, vx_getiter raises the TypeError.
        vx_obj_t iter = vx_getiter(lhs, &iter_buf);
        vx_obj_t next;
        while ((next = vx_iternext(iter)) != VX_OBJ_STOP_ITERATION) {
            // Stops at the first equal item, so an iterator used as the container is left just
            // after it: 2 in iter([1, 2, 3]) leaves 3 to be read.
            if (vx_obj_equal(next, rhs)) {
                return vx_const_true;
            }
        }
        return vx_const_false;
    }
    raise_unsupported(op, lhs, rhs);
}
