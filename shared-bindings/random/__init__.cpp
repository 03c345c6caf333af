// The random module: argument checks and the module table. Every check is
// made before drawing, so a call that raises leaves the sequence unchanged.
#include "shared-bindings/random/__init__.h"

#include "py/argcheck.h"
#include "py/builtin.h"
#include "py/objfun.h"
#include "py/objint.h"
#include "py/runtime.h"

// Gives Python the random module by converting arguments, refusing bad ones and passing the rest
// to the shared_modules_random functions. The wrappers keep no state, so seeding acts on later
// draws through the generator behind those functions. randrange and randint share one native
// routine, while choice draws an index and subscripts the sequence with it. The native routines
// have preconditions, such as a non-empty range and a nonzero step, and the checks here are what
// meets them.
static vx_obj_t random_seed(vx_obj_t seed_in) {
    // Only the low 32 bits count, so negative and large integers are accepted, and seeds 1 and
    // 4294967297 start the same sequence.
    shared_modules_random_seed((uint32_t)vx_obj_get_int_truncated(seed_in));
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_1(random_seed_obj, random_seed);

static vx_obj_t random_getrandbits(vx_obj_t num_in) {
    vx_int_t n = vx_obj_get_int(num_in);
    if (n < 0 || n > 32) {
        vx_raise_msg(&vx_type_ValueError, nullptr);
    }
    // The native function takes 1 to 32 bits, so zero bits is answered here, without a draw and
    // without advancing the generator.
    if (n == 0) {
        return VX_OBJ_NEW_SMALL_INT(0);
    }
    // A 32-bit result can exceed the signed range, hence the unsigned constructor.
    return vx_obj_new_int_from_uint(shared_modules_random_getrandbits((uint8_t)n));
}
static VX_DEFINE_CONST_FUN_OBJ_1(random_getrandbits_obj, random_getrandbits);

// randrange(stop), randrange(start, stop), randrange(start, stop, step).
// The number of values is computed in 64 bits, so any pair of 32-bit
// bounds works.
static vx_obj_t random_randrange(size_t n_args, const vx_obj_t *args) {
    vx_int_t start = 0;
    vx_int_t stop;
    vx_int_t step = 1;
    if (n_args == 1) {
        stop = vx_obj_get_int(args[0]);
    } else {
        start = vx_obj_get_int(args[0]);
        stop = vx_obj_get_int(args[1]);
    }
    // With a step of 1 the range is empty exactly when start >= stop. For example, randrange(0)
    // compares 0 with 0 and raises.
    if (n_args < 3) {
        if (start >= stop) {
            vx_raise_ValueError(VX_ERROR_TEXT("stop not reachable from start"));
        }
    } else {
        step = vx_obj_get_int(args[2]);
        // Zero must be refused before the count is taken, because the counting function requires a
        // nonzero step.
        if (step == 0) {
            vx_raise_msg_varg(&vx_type_ValueError, VX_ERROR_TEXT("%q step cannot be zero"), VX_QSTR_randrange);
        }
        // The count covers both directions. randrange(10, 0, -3) holds 10, 7, 4 and 1, so the
        // count is 4 and it passes; randrange(0, 10, -1) holds nothing and raises.
        if (shared_modules_random_range_count(start, stop, step) <= 0) {
            vx_raise_ValueError(VX_ERROR_TEXT("invalid step"));
        }
    }
    return vx_obj_new_int(shared_modules_random_randrange(start, stop, step));
}
static VX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(random_randrange_obj, 1, 3, random_randrange);

// randint(a, b): a..b inclusive; b may not be the largest 32-bit value, so
// that b + 1 stays a 32-bit stop.
static vx_obj_t random_randint(vx_obj_t a_in, vx_obj_t b_in) {
    vx_int_t a = vx_obj_get_int(a_in);
    vx_int_t b = vx_obj_get_int(b_in);
    // Equal bounds are allowed: randint(5, 5) becomes the range from 5 up to but excluding 6, and
    // gives 5.
    if (b < a || b == INT32_MAX) {
        vx_raise_msg(&vx_type_ValueError, nullptr);
    }
    return vx_obj_new_int(shared_modules_random_randrange(a, b + 1, 1));
}
static VX_DEFINE_CONST_FUN_OBJ_2(random_randint_obj, random_randint);

static vx_obj_t random_choice(vx_obj_t seq) {
    vx_int_t len = vx_obj_get_int(vx_obj_len(seq));
    // An empty sequence must stop here, since drawing below 0 would break the native function's
    // requirement that n >= 1.
    if (len <= 0) {
        vx_raise_IndexError(VX_ERROR_TEXT("empty sequence"));
    }
    vx_obj_t index = vx_obj_new_int_from_uint(shared_modules_random_below((uint32_t)len));
    // The sentinel as third argument asks for a read of the item, not a store or a delete.
    return vx_obj_subscr(seq, index, VX_OBJ_SENTINEL);
}
static VX_DEFINE_CONST_FUN_OBJ_1(random_choice_obj, random_choice);

static vx_obj_t random_random() {
    return vx_obj_new_float(shared_modules_random_random());
}
static VX_DEFINE_CONST_FUN_OBJ_0(random_random_obj, random_random);

static vx_obj_t random_uniform(vx_obj_t a_in, vx_obj_t b_in) {
    // The bounds need not be in order: with a = 10 and b = 0, a draw of 0.25 gives 10 + (0 - 10) *
    // 0.25 = 7.5.
    vx_float_t a = vx_obj_get_float(a_in);
    vx_float_t b = vx_obj_get_float(b_in);
    return vx_obj_new_float(shared_modules_random_uniform(a, b));
}
static VX_DEFINE_CONST_FUN_OBJ_2(random_uniform_obj, random_uniform);

static const vx_rom_map_elem_t random_module_globals_table[] = {
    {VX_ROM_QSTR(VX_QSTR___name__), VX_ROM_QSTR(VX_QSTR_random)},
    {VX_ROM_QSTR(VX_QSTR_seed), VX_ROM_PTR(&random_seed_obj)},
    {VX_ROM_QSTR(VX_QSTR_getrandbits), VX_ROM_PTR(&random_getrandbits_obj)},
    {VX_ROM_QSTR(VX_QSTR_randrange), VX_ROM_PTR(&random_randrange_obj)},
    {VX_ROM_QSTR(VX_QSTR_randint), VX_ROM_PTR(&random_randint_obj)},
    {VX_ROM_QSTR(VX_QSTR_choice), VX_ROM_PTR(&random_choice_obj)},
    {VX_ROM_QSTR(VX_QSTR_random), VX_ROM_PTR(&random_random_obj)},
    {VX_ROM_QSTR(VX_QSTR_uniform), VX_ROM_PTR(&random_uniform_obj)},
};
static VX_DEFINE_CONST_DICT(random_module_globals, random_module_globals_table);

const vx_obj_module_t random_module = {{&vx_type_module}, const_cast<vx_obj_dict_t *>(&random_module_globals)};
VX_REGISTER_MODULE(VX_QSTR_random, random_module);
