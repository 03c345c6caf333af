// Calls: plain, method pairs, and calls with * and ** arguments expanded on
// the Python stack.
#include <cstring>

#include "py/runtime.h"
#include "py/stackctrl.h"
#include "py/vxprint.h"

// The other call helpers end up here. It only picks the type's call slot; checking the argument
// counts is left to that slot.
vx_obj_t vx_call_function_n_kw(vx_obj_t fun_in, size_t n_args, size_t n_kw, const vx_obj_t *args) {
    const vx_obj_type_t *type = vx_obj_get_type(fun_in);
    if (VX_LIKELY(VX_OBJ_TYPE_HAS_SLOT(type, call))) {
        return VX_OBJ_TYPE_GET_SLOT(type, call)(fun_in, n_args, n_kw, args);
    }
    vx_raise_msg_varg(&vx_type_TypeError, VX_ERROR_TEXT("'%q' object isn't callable"), (qstr)type->name);
}

vx_obj_t vx_call_function_0(vx_obj_t fun) {
    return vx_call_function_n_kw(fun, 0, 0, nullptr);
}

vx_obj_t vx_call_function_1(vx_obj_t fun, vx_obj_t arg) {
    // The parameter's own address serves as a one-element array, valid only while the call runs.
    return vx_call_function_n_kw(fun, 1, 0, &arg);
}

vx_obj_t vx_call_function_2(vx_obj_t fun, vx_obj_t arg1, vx_obj_t arg2) {
    vx_obj_t args[2] = {arg1, arg2};
    return vx_call_function_n_kw(fun, 2, 0, args);
}

// args[0] is the callable, args[1] self (or null), then the arguments.
vx_obj_t vx_call_method_n_kw(size_t n_args, size_t n_kw, const vx_obj_t *args) {
    // With a self, the array starts at args[1] and the count grows by one: two arguments become
    // three. Without one it starts at args[2], skipping the null slot. Nothing is copied.
    int adjust = (args[1] == VX_OBJ_NULL) ? 0 : 1;
    return vx_call_function_n_kw(args[0], n_args + adjust, n_kw, args + 2 - adjust);
}

// Calls under protection: an exception is printed on the console and dropped.
vx_obj_t vx_call_function_1_protected(vx_obj_t fun, vx_obj_t arg) {
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        vx_obj_t ret = vx_call_function_1(fun, arg);
        nlr_pop();
        return ret;
    }
    vx_obj_print_exception(&vx_plat_print, VX_OBJ_FROM_PTR(nlr.ret_val));
    // Null marks the failure, so callers can tell it from a function that returned None.
    return VX_OBJ_NULL;
}

// Same contract as the one-argument form: the result, or null after printing the exception.
vx_obj_t vx_call_function_2_protected(vx_obj_t fun, vx_obj_t arg1, vx_obj_t arg2) {
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        vx_obj_t ret = vx_call_function_2(fun, arg1, arg2);
        nlr_pop();
        return ret;
    }
    vx_obj_print_exception(&vx_plat_print, VX_OBJ_FROM_PTR(nlr.ret_val));
    return VX_OBJ_NULL;
}

// The argument array being built: the newest Python-stack block, doubled in
// place when it fills up.
struct star_args_t {
    vx_obj_t *args;
    // Capacity in objects, not bytes.
    size_t alloc;
};

// Makes room for needed objects in total, not needed more. The block keeps its address, so a->args
// stays valid.
static void star_args_reserve(star_args_t *a, size_t needed) {
    if (needed <= a->alloc) {
        return;
    }
    // Doubling keeps repeated single appends cheap: from 4, a need of 5 gives 8, while a need of
    // 20 gives exactly 20.
    size_t new_alloc = a->alloc * 2;
    if (new_alloc < needed) {
        new_alloc = needed;
    }
    // The block is the newest on the Python stack: extend it where it is.
    vx_pystack_free(a->args);
    // Freeing and allocating again returns the same address with the contents untouched, because
    // nothing is written in between. This holds only while no later Python-stack block is still in
    // use.
    vx_obj_t *p = static_cast<vx_obj_t *>(vx_pystack_alloc(new_alloc * sizeof(vx_obj_t)));
    (void)p;
    a->alloc = new_alloc;
}

// Turns a keyword into an interned name, interning other strings on the way; a key that isn't a
// string raises TypeError.
static qstr kw_name(vx_obj_t key) {
    if (vx_obj_is_qstr(key)) {
        return VX_OBJ_QSTR_VALUE(key);
    }
    if (!vx_obj_is_str(key)) {
        vx_raise_TypeError(VX_ERROR_TEXT("keywords must be strings"));
    }
    return vx_obj_str_get_qstr(key);
}

// Expands a call with * and ** into one flat array and makes the call. The input holds the
// callable, self if have_self is set, the positional arguments, the keyword pairs, and last the
// star mask as a small integer.
vx_obj_t vx_call_method_n_kw_var(bool have_self, size_t n_args_n_kw, const vx_obj_t *args) {
    vx_obj_t fun = *args++;
    vx_obj_t self = VX_OBJ_NULL;
    if (have_self) {
        self = *args++;
    }
    // Both counts are packed in one number: 0x0203 means 3 positional arguments and 2 keyword
    // pairs, which puts the mask at args[3 + 4], or args[7].
    size_t n_args = n_args_n_kw & 0xff;
    size_t n_kw = (n_args_n_kw >> 8) & 0xff;
    vx_uint_t star_args = VX_OBJ_SMALL_INT_VALUE(args[n_args + 2 * n_kw]);
    // Bit i of the mask marks a * argument in positional slot i (below 30).
#define IS_STAR_ARG(i) ((i) < 30 && ((star_args >> (i)) & 1))

    // Estimate the final counts.
    size_t pos_count = n_args;
    size_t kw_count = n_kw;
    for (size_t i = 0; i < n_args; i++) {
        if (IS_STAR_ARG(i)) {
            vx_obj_t len = vx_obj_len_maybe(args[i]);
            if (len != VX_OBJ_NULL) {
                // The star argument was already counted as one, hence the minus one: for f(1, *[a,
                // b, c]) the count goes from 2 to 4. An empty list lowers it by one. An object
                // without a length keeps its count of one.
                pos_count += VX_OBJ_SMALL_INT_VALUE(len) - 1;
            }
        }
    }
    for (size_t i = 0; i < n_kw; i++) {
        vx_obj_t key = args[n_args + 2 * i];
        vx_obj_t value = args[n_args + 2 * i + 1];
        // A null key marks a ** argument whose mapping is in the value slot.
        if (key == VX_OBJ_NULL && vx_obj_is_type(value, &vx_type_dict)) {
            kw_count += VX_OBJ_TO_PTR<vx_obj_dict_t>(value)->map.used - 1;
        }
    }

    star_args_t a;
    // One slot is for self and each keyword takes two. This is only an estimate, so later writes
    // still reserve room; the extra one also keeps the capacity above zero.
    a.alloc = 1 + pos_count + 2 * kw_count;
    a.args = static_cast<vx_obj_t *>(vx_pystack_alloc(a.alloc * sizeof(vx_obj_t)));
    size_t n = 0;
    if (self != VX_OBJ_NULL) {
        a.args[n++] = self;
    }

    for (size_t i = 0; i < n_args; i++) {
        vx_obj_t arg = args[i];
        if (!IS_STAR_ARG(i)) {
            star_args_reserve(&a, n + 1);
            a.args[n++] = arg;
        } else if (vx_obj_is_type(arg, &vx_type_tuple) || vx_obj_is_type(arg, &vx_type_list)) {
            size_t len;
            vx_obj_t *items;
            // Tuples and lists are copied in one block, without creating an iterator.
            vx_obj_get_array(arg, &len, &items);
            star_args_reserve(&a, n + len);
            memcpy(a.args + n, items, len * sizeof(vx_obj_t));
            n += len;
        } else {
            vx_obj_iter_buf_t iter_buf;
            vx_obj_t iterable = vx_getiter(arg, &iter_buf);
            vx_obj_t item;
            while ((item = vx_iternext(iterable)) != VX_OBJ_STOP_ITERATION) {
                // Room is checked for each item, since an iterable may have no length or yield
                // more than it reported.
                star_args_reserve(&a, n + 1);
                a.args[n++] = item;
            }
        }
    }
    // Self is left out here and added back to the count in the final call.
    size_t n_pos = n - (self != VX_OBJ_NULL ? 1 : 0);

    size_t n_kw_out = 0;
    for (size_t i = 0; i < n_kw; i++) {
        vx_obj_t key = args[n_args + 2 * i];
        vx_obj_t value = args[n_args + 2 * i + 1];
        if (key != VX_OBJ_NULL) {
            star_args_reserve(&a, n + 2);
            a.args[n++] = key;
            a.args[n++] = value;
            n_kw_out++;
        } else if (vx_obj_is_type(value, &vx_type_dict)) {
            vx_map_t *map = &VX_OBJ_TO_PTR<vx_obj_dict_t>(value)->map;
            for (size_t j = 0; j < map->alloc; j++) {
                // The same walk as for a module's names: packed entries in an ordered map, gaps in
                // a hashed one.
                if (map->is_ordered ? j >= map->used : !vx_map_slot_is_filled(map, j)) {
                    continue;
                }
                star_args_reserve(&a, n + 2);
                a.args[n++] = VX_OBJ_NEW_QSTR(kw_name(map->table[j].key));
                a.args[n++] = map->table[j].value;
                n_kw_out++;
            }
        } else {
            // Any mapping: iterate its keys and fetch each value.
            vx_obj_t dest[3];
            vx_load_method(value, VX_QSTR_keys, dest);
            vx_obj_t iterable = vx_getiter(vx_call_method_n_kw(0, 0, dest), nullptr);
            vx_obj_t getitem[3];
            // The getitem array is a method call in the making: callable, self, and a third slot
            // that receives each key in turn.
            vx_load_method(value, VX_QSTR___getitem__, getitem);
            vx_obj_t key_obj;
            while ((key_obj = vx_iternext(iterable)) != VX_OBJ_STOP_ITERATION) {
                star_args_reserve(&a, n + 2);
                a.args[n++] = VX_OBJ_NEW_QSTR(kw_name(key_obj));
                // The lookup uses the original key object, while the array above gets its interned
                // name.
                getitem[2] = key_obj;
                a.args[n++] = vx_call_method_n_kw(1, 0, getitem);
                n_kw_out++;
            }
        }
    }

    vx_obj_t res = vx_call_function_n_kw(fun, n_pos + (self != VX_OBJ_NULL ? 1 : 0), n_kw_out, a.args);
    // Released only after the call, because the callee reads its arguments straight from this
    // block.
    vx_pystack_free(a.args);
    return res;
#undef IS_STAR_ARG
}
