// Argument parsing for native functions and the validators.
#include "py/argcheck.h"
#include "py/runtime.h"

// Checks the arguments of native functions and raises a Python exception at the first mismatch.
// Argument counts are tested against a packed signature, while a parameter table turns positional
// and keyword arguments into an array of C values indexed like the table. The validators take one
// value at a time and return it once accepted, so a call can sit inside an expression or feed
// another validator. No state is kept between calls, and the code after a raise relies on the
// raise not returning.
void vx_arg_check_num_sig(size_t n_args, size_t n_kw, uint32_t sig) {
    // The minimum sits above bit 16, the maximum in bits 1 to 16 and the keyword flag in bit 0.
    // For example, 131076 is (1 << 17) | (2 << 1): one to two positional arguments and no
    // keywords.
    size_t n_args_min = sig >> 17;
    size_t n_args_max = (sig >> 1) & 0xffff;
    bool takes_kw = sig & 1;
    if (n_kw && !takes_kw) {
        vx_raise_TypeError(VX_ERROR_TEXT("function doesn't take keyword arguments"));
    }
    // A fixed count gets one message for both too few and too many; a range needs separate
    // messages, because the two sides have different limits.
    if (n_args_min == n_args_max) {
        if (n_args != n_args_min) {
            vx_raise_msg_varg(&vx_type_TypeError, VX_ERROR_TEXT("function takes %d positional arguments but %d were given"),
                (int)n_args_min, (int)n_args);
        }
    } else {
        if (n_args < n_args_min) {
            vx_raise_msg_varg(&vx_type_TypeError, VX_ERROR_TEXT("function missing %d required positional arguments"),
                (int)(n_args_min - n_args));
        } else if (n_args > n_args_max) {
            vx_raise_msg_varg(&vx_type_TypeError, VX_ERROR_TEXT("function expected at most %d arguments, got %d"),
                (int)n_args_max, (int)n_args);
        }
    }
}

// Walks the table once. Entry i takes positional argument i if there is one, else the keyword of
// its name, else its default. out_vals needs room for n_allowed entries, and kws may be null when
// there are no keywords. Entries before a failing one have already been written when the exception
// is raised.
void vx_arg_parse_all(size_t n_pos, const vx_obj_t *pos, vx_map_t *kws, size_t n_allowed, const vx_arg_t *allowed,
                      vx_arg_val_t *out_vals) {
    size_t pos_found = 0;
    size_t kws_found = 0;
    for (size_t i = 0; i < n_allowed; i++) {
        vx_obj_t given_arg;
        if (i < n_pos) {
            // Positional arguments are matched by index alone, so one that reaches a keyword-only
            // entry is one too many.
            if (allowed[i].flags & VX_ARG_KW_ONLY) {
                vx_raise_TypeError(VX_ERROR_TEXT("extra positional arguments given"));
            }
            pos_found++;
            given_arg = pos[i];
        } else {
            vx_map_elem_t *kw = kws == nullptr ? nullptr
                : vx_map_lookup(kws, VX_OBJ_NEW_QSTR(allowed[i].qst), VX_MAP_LOOKUP);
            if (kw == nullptr) {
                if (allowed[i].flags & VX_ARG_REQUIRED) {
                    vx_raise_msg_varg(&vx_type_TypeError, VX_ERROR_TEXT("'%q' argument required"),
                        (qstr)allowed[i].qst);
                }
                // The default is copied as a whole union without conversion, so the table must set
                // the member that belongs to the entry's kind.
                out_vals[i] = allowed[i].defval;
                continue;
            }
            kws_found++;
            given_arg = kw->value;
        }
        // The mask strips the required and keyword-only bits, which would otherwise keep the cases
        // from matching. Object entries take the default branch and are passed on unconverted.
        switch (allowed[i].flags & VX_ARG_KIND_MASK) {
            case VX_ARG_BOOL:
                out_vals[i].u_bool = vx_obj_is_true(given_arg);
                break;
            case VX_ARG_INT:
                out_vals[i].u_int = vx_obj_get_int(given_arg);
                break;
            default:
                out_vals[i].u_obj = given_arg;
                break;
        }
    }
    // True only when there are more positional arguments than table entries, since the loop above
    // stops at n_allowed.
    if (pos_found < n_pos) {
        vx_raise_TypeError(VX_ERROR_TEXT("extra positional arguments given"));
    }
    // Comparing counts keeps the search for the offending name on the error path. A keyword for a
    // parameter already filled by position is never looked up, so it also leaves kws_found short.
    if (kws != nullptr && kws_found < kws->used) {
        // Name the first keyword that matches no parameter after the positional ones.
        for (size_t k = 0; k < kws->alloc; k++) {
            if (!vx_map_slot_is_filled(kws, k)) {
                continue;
            }
            vx_obj_t key = kws->table[k].key;
            bool found = false;
            // Starting at n_pos makes such a doubly given parameter count as unexpected: with
            // parameters a and b, one positional argument and a=2, the error names a.
            for (size_t i = n_pos; i < n_allowed; i++) {
                if (key == VX_OBJ_NEW_QSTR(allowed[i].qst)) {
                    found = true;
                    break;
                }
            }
            if (!found) {
                vx_raise_msg_varg(&vx_type_TypeError, VX_ERROR_TEXT("unexpected keyword argument '%q'"),
                    vx_obj_is_qstr(key) ? VX_OBJ_QSTR_VALUE(key) : vx_obj_str_get_qstr(key));
            }
        }
        // Reached when each key matches a parameter and the counts still differ, for instance when
        // the table holds the same name twice.
        vx_raise_TypeError(VX_ERROR_TEXT("extra keyword arguments given"));
    }
}

// Expects the n_pos positional values in args, followed directly by n_kw name and value pairs. The
// pairs are presented as a map so that both call forms share one parser; with n_kw zero the map is
// simply empty.
void vx_arg_parse_all_kw_array(size_t n_pos, size_t n_kw, const vx_obj_t *args, size_t n_allowed,
                               const vx_arg_t *allowed, vx_arg_val_t *out_vals) {
    vx_map_t kw_args;
    vx_map_init_fixed_table(&kw_args, n_kw, args + n_pos);
    vx_arg_parse_all(n_pos, args, &kw_args, n_allowed, allowed, out_vals);
}

void vx_arg_error_terse_mismatch() {
    vx_raise_TypeError(VX_ERROR_TEXT("argument num/types mismatch"));
}

void vx_arg_error_invalid(qstr arg_name) {
    vx_raise_msg_varg(&vx_type_ValueError, VX_ERROR_TEXT("Invalid %q"), arg_name);
}

void vx_arg_error_unimpl_kw() {
    vx_raise_NotImplementedError(VX_ERROR_TEXT("keyword argument(s) not implemented - use normal args instead"));
}

vx_int_t vx_arg_validate_int_min(vx_int_t i, vx_int_t min, qstr arg_name) {
    if (i < min) {
        vx_raise_msg_varg(&vx_type_ValueError, VX_ERROR_TEXT("%q must be >= %d"), arg_name, (int)min);
    }
    return i;
}

vx_int_t vx_arg_validate_int_max(vx_int_t i, vx_int_t max, qstr arg_name) {
    if (i > max) {
        vx_raise_msg_varg(&vx_type_ValueError, VX_ERROR_TEXT("%q must be <= %d"), arg_name, (int)max);
    }
    return i;
}

// Both ends are allowed, so equal bounds accept exactly one value.
vx_int_t vx_arg_validate_int_range(vx_int_t i, vx_int_t min, vx_int_t max, qstr arg_name) {
    if (i < min || i > max) {
        vx_raise_msg_varg(&vx_type_ValueError, VX_ERROR_TEXT("%q must be %d-%d"), arg_name, (int)min, (int)max);
    }
    return i;
}

// Raises IndexError where the other range checks raise ValueError. Negative indexes are not
// wrapped: with bounds 0 and 3, both -1 and 4 are refused, so a caller that supports counting from
// the end must adjust the index first.
vx_int_t vx_arg_validate_index_range(vx_int_t index, vx_int_t min, vx_int_t max, qstr arg_name) {
    if (index < min || index > max) {
        vx_raise_msg_varg(&vx_type_IndexError, VX_ERROR_TEXT("%q out of range"), arg_name);
    }
    return index;
}

vx_float_t vx_arg_validate_float_range(vx_float_t f, vx_int_t min, vx_int_t max, qstr arg_name) {
    // Written as a negated acceptance test because comparisons with NaN are false: NaN is refused
    // here, whereas f < min || f > max would let it through.
    if (!(f >= (vx_float_t)min && f <= (vx_float_t)max)) {
        vx_raise_msg_varg(&vx_type_ValueError, VX_ERROR_TEXT("%q must be %d-%d"), arg_name, (int)min, (int)max);
    }
    return f;
}

vx_float_t vx_arg_validate_type_float(vx_obj_t obj, qstr arg_name) {
    vx_float_t a_float;
    // a_float is set only on success, so it must not be read before this test has passed.
    if (!vx_obj_get_float_maybe(obj, &a_float)) {
        vx_raise_msg_varg(&vx_type_TypeError, VX_ERROR_TEXT("%q must be of type %q, not %q"), arg_name,
            (qstr)VX_QSTR_float, (qstr)vx_obj_get_type(obj)->name);
    }
    return a_float;
}

// The type is checked before the range, so an object that is not a number gives TypeError rather
// than ValueError.
vx_float_t vx_arg_validate_obj_float_range(vx_obj_t float_in, vx_int_t min, vx_int_t max, qstr arg_name) {
    return vx_arg_validate_float_range(vx_arg_validate_type_float(float_in, arg_name), min, max, arg_name);
}

vx_float_t vx_arg_validate_obj_float_non_negative(vx_obj_t float_in, vx_float_t default_for_null, qstr arg_name) {
    // Null stands for an argument that was not given; None is an object and goes through the type
    // check. The default passes the same sign test below, so a negative default raises too.
    vx_float_t f = float_in == VX_OBJ_NULL ? default_for_null : vx_arg_validate_type_float(float_in, arg_name);
    if (!(f >= 0)) {
        vx_raise_msg_varg(&vx_type_ValueError, VX_ERROR_TEXT("%q must be >= %d"), arg_name, 0);
    }
    return f;
}

vx_int_t vx_arg_validate_type_int(vx_obj_t obj, qstr arg_name) {
    vx_int_t an_int;
    if (!vx_obj_get_int_maybe(obj, &an_int)) {
        vx_raise_msg_varg(&vx_type_TypeError, VX_ERROR_TEXT("%q must be of type %q, not %q"), arg_name,
            (qstr)VX_QSTR_int, (qstr)vx_obj_get_type(obj)->name);
    }
    return an_int;
}

vx_obj_t vx_arg_validate_type(vx_obj_t obj, const vx_obj_type_t *type, qstr arg_name) {
    if (!vx_obj_is_type(obj, type)) {
        vx_raise_msg_varg(&vx_type_TypeError, VX_ERROR_TEXT("%q must be of type %q, not %q"), arg_name,
            (qstr)type->name, (qstr)vx_obj_get_type(obj)->name);
    }
    return obj;
}

// None comes back as it is, so the caller has to test for it before using the result as an
// instance of type.
vx_obj_t vx_arg_validate_type_or_none(vx_obj_t obj, const vx_obj_type_t *type, qstr arg_name) {
    if (obj != vx_const_none && !vx_obj_is_type(obj, type)) {
        vx_raise_msg_varg(&vx_type_TypeError, VX_ERROR_TEXT("%q must be of type %q or %q, not %q"), arg_name,
            (qstr)type->name, (qstr)VX_QSTR_None, (qstr)vx_obj_get_type(obj)->name);
    }
    return obj;
}

size_t vx_arg_validate_length(size_t length, size_t required_length, qstr arg_name) {
    if (length != required_length) {
        vx_raise_msg_varg(&vx_type_ValueError, VX_ERROR_TEXT("%q length must be %d"), arg_name, (int)required_length);
    }
    return length;
}

size_t vx_arg_validate_length_min(size_t length, size_t min, qstr arg_name) {
    if (length < min) {
        vx_raise_msg_varg(&vx_type_ValueError, VX_ERROR_TEXT("%q length must be >= %d"), arg_name, (int)min);
    }
    return length;
}

size_t vx_arg_validate_length_max(size_t length, size_t max, qstr arg_name) {
    if (length > max) {
        vx_raise_msg_varg(&vx_type_ValueError, VX_ERROR_TEXT("%q length must be <= %d"), arg_name, (int)max);
    }
    return length;
}

// Both limits are included; with 1 and 4, an empty sequence and one of five items are refused.
size_t vx_arg_validate_length_range(size_t length, size_t min, size_t max, qstr arg_name) {
    if (length < min || length > max) {
        vx_raise_msg_varg(&vx_type_ValueError, VX_ERROR_TEXT("%q length must be %d-%d"), arg_name, (int)min, (int)max);
    }
    return length;
}

// Only raises; deciding that the object is no longer usable is left to the caller.
void raise_deinited_error() {
    vx_raise_ValueError(VX_ERROR_TEXT("Object has been deinitialized and can no longer be used. Create a new object."));
}
