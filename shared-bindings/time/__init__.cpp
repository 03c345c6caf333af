// The time module: monotonic time, sleeping, and calendar conversions. The
// board has no real-time clock, so the current date is not known.
#include <cmath>

#include "py/argcheck.h"
#include "py/builtin.h"
#include "py/obj.h"
#include "py/objfun.h"
#include "py/objint.h"
#include "py/objnamedtuple.h"
#include "py/objseq.h"
#include "py/runtime.h"
#include "py/vxhal.h"
#include "py/vxprint.h"
#include "shared/timeutils/timeutils.h"
#include "supervisor/port.h"
#include "supervisor/shared/tick.h"

// ---- struct_time ---------------------------------------------------------------

static const qstr struct_time_fields[9] = {
    VX_QSTR_tm_year, VX_QSTR_tm_mon, VX_QSTR_tm_mday, VX_QSTR_tm_hour, VX_QSTR_tm_min,
    VX_QSTR_tm_sec,  VX_QSTR_tm_wday, VX_QSTR_tm_yday, VX_QSTR_tm_isdst,
};

extern const vx_obj_type_t time_struct_time_type;

static vx_obj_t struct_time_from_items(const vx_obj_t *items) {
    vx_obj_tuple_t *o = vx_obj_malloc_var(vx_obj_tuple_t, items, vx_obj_t, 9, &time_struct_time_type);
    o->len = 9;
    for (size_t i = 0; i < 9; i++) {
        o->items[i] = items[i];
    }
    return VX_OBJ_FROM_PTR(o);
}

// struct_time(sequence of 9 items).
static vx_obj_t struct_time_make_new(const vx_obj_type_t *type, size_t n_args, size_t n_kw, const vx_obj_t *args) {
    (void)type;
    vx_arg_check_num_sig(n_args, n_kw, VX_OBJ_FUN_MAKE_SIG(1, 1, false));
    size_t len;
    vx_obj_t *items;
    vx_obj_get_array(args[0], &len, &items);
    vx_arg_validate_length(len, 9, VX_QSTR_value);
    return struct_time_from_items(items);
}

static void struct_time_print(const vx_print_t *print, vx_obj_t self_in, vx_print_kind_t kind) {
    (void)kind;
    vx_print_str(print, "time.struct_time");
    vx_obj_attrtuple_print_helper(print, struct_time_fields, VX_OBJ_TO_PTR<vx_obj_tuple_t>(self_in));
}

// Fields read as their items; other names go on to the tuple methods.
static void struct_time_attr(vx_obj_t self_in, qstr attr, vx_obj_t *dest) {
    if (dest[0] != VX_OBJ_NULL) {
        return;
    }
    for (size_t i = 0; i < 9; i++) {
        if (struct_time_fields[i] == attr) {
            dest[0] = VX_OBJ_TO_PTR<vx_obj_tuple_t>(self_in)->items[i];
            return;
        }
    }
    dest[1] = VX_OBJ_SENTINEL;
}

VX_DEFINE_CONST_OBJ_TYPE(time_struct_time_type, VX_QSTR_struct_time, TYPE_FLAG_EQ_ANY_TYPE,
                         vx_slot_make_new(struct_time_make_new), vx_slot_print(struct_time_print),
                         vx_slot_unary_op(vx_obj_tuple_unary_op), vx_slot_binary_op(vx_obj_tuple_binary_op),
                         vx_slot_attr(struct_time_attr), vx_slot_subscr(vx_obj_tuple_subscr),
                         vx_slot_iter(vx_obj_tuple_getiter), vx_slot_parent(&vx_type_tuple),
                         vx_slot_locals_dict(&vx_namedtuple_locals_dict));

// ---- Clocks ----------------------------------------------------------------------

static vx_obj_t time_monotonic() {
    return vx_obj_new_float((vx_float_t)supervisor_ticks_ms64() / 1000.0f);
}
static VX_DEFINE_CONST_FUN_OBJ_0(time_monotonic_obj, time_monotonic);

// Ticks of 1/1024 s (976562.5 ns) and sub-ticks of 1/32768 s (30518 ns).
static vx_obj_t time_monotonic_ns() {
    uint8_t subticks = 0;
    uint64_t ticks = port_get_raw_ticks(&subticks);
    uint64_t ns = ticks * 1953125u / 2u + (uint64_t)subticks * 30518u;
    return vx_obj_new_int_from_ull(ns);
}
static VX_DEFINE_CONST_FUN_OBJ_0(time_monotonic_ns_obj, time_monotonic_ns);

// Sleeps while background work runs; a keyboard interrupt ends it early and
// is raised here.
static vx_obj_t time_sleep(vx_obj_t seconds_o) {
    vx_float_t seconds = vx_arg_validate_obj_float_non_negative(seconds_o, 0.0f, VX_QSTR_seconds);
    if (std::isnan(seconds)) {
        vx_arg_validate_int_min(-1, 0, VX_QSTR_seconds);
    }
    vx_float_t ms_f = seconds * 1000.0f + 0.5f;
    if (!(ms_f < 9.0e18f)) {
        vx_raise_msg_varg(&vx_type_OverflowError, VX_ERROR_TEXT("%q out of range"), VX_QSTR_seconds);
    }
    uint64_t ms = (uint64_t)ms_f;
    while (ms > 0 && !vx_has_pending()) {
        uint32_t part = ms > 0x40000000u ? 0x40000000u : (uint32_t)ms;
        vx_hal_delay_ms(part);
        ms -= part;
    }
    vx_handle_pending(true);
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_1(time_sleep_obj, time_sleep);

VX_NORETURN static void raise_no_rtc() {
    vx_raise_msg(&vx_type_RuntimeError, VX_ERROR_TEXT("RTC is not supported on this board"));
}

static vx_obj_t time_time() {
    raise_no_rtc();
}
static VX_DEFINE_CONST_FUN_OBJ_0(time_time_obj, time_time);

// ---- Calendar --------------------------------------------------------------------

// An integer of any size that fits 64 bits; a float is truncated.
static int64_t get_int64(vx_obj_t o, qstr arg_name) {
    if (vx_obj_is_small_int(o)) {
        return VX_OBJ_SMALL_INT_VALUE(o);
    }
    if (vx_obj_is_float(o)) {
        vx_float_t f = vx_obj_float_get(o);
        if (!(f > -9.2e18f && f < 9.2e18f)) {
            vx_raise_msg(&vx_type_OverflowError, VX_ERROR_TEXT("timestamp out of range for platform time_t"));
        }
        return (int64_t)f;
    }
    if (vx_obj_is_int(o)) {
        byte buf[8];
        vx_obj_int_to_bytes(o, false, true, sizeof buf, buf);
        uint64_t v = 0;
        for (int i = 7; i >= 0; i--) {
            v = v << 8 | buf[i];
        }
        return (int64_t)v;
    }
    return vx_arg_validate_type_int(o, arg_name);
}

static vx_obj_t time_localtime(size_t n_args, const vx_obj_t *args) {
    if (n_args == 0 || args[0] == vx_const_none) {
        raise_no_rtc();
    }
    int64_t secs = get_int64(args[0], VX_QSTR_secs);
    if (secs <= 946684799) {
        vx_raise_msg(&vx_type_OverflowError, VX_ERROR_TEXT("timestamp out of range for platform time_t"));
    }
    timeutils_struct_time_t tm;
    timeutils_seconds_since_epoch_to_struct_time(secs, &tm);
    vx_obj_t items[9] = {
        vx_obj_new_int_from_ll(tm.tm_year), VX_OBJ_NEW_SMALL_INT(tm.tm_mon),  VX_OBJ_NEW_SMALL_INT(tm.tm_mday),
        VX_OBJ_NEW_SMALL_INT(tm.tm_hour),   VX_OBJ_NEW_SMALL_INT(tm.tm_min),  VX_OBJ_NEW_SMALL_INT(tm.tm_sec),
        VX_OBJ_NEW_SMALL_INT(tm.tm_wday),   VX_OBJ_NEW_SMALL_INT(tm.tm_yday), VX_OBJ_NEW_SMALL_INT(-1),
    };
    return struct_time_from_items(items);
}
static VX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(time_localtime_obj, 0, 1, time_localtime);

// Seconds since 1970 of a struct_time or 9-tuple; every field past the year
// is normalised as C's mktime does, the weekday, year day and daylight flag
// are ignored.
static vx_obj_t time_mktime(vx_obj_t t) {
    if (!vx_obj_is_type(t, &vx_type_tuple) && !vx_obj_is_type(t, &time_struct_time_type)) {
        vx_raise_TypeError_varg(VX_ERROR_TEXT("%q must be of type %q or %q, not %q"), VX_QSTR_value, VX_QSTR_tuple,
                                VX_QSTR_struct_time, vx_obj_get_type(t)->name);
    }
    size_t len;
    vx_obj_t *items;
    vx_obj_get_array(t, &len, &items);
    if (len != 9) {
        vx_raise_TypeError_varg(VX_ERROR_TEXT("function takes %d positional arguments but %d were given"), 9,
                                (int)len);
    }
    vx_int_t year = vx_obj_get_int(items[0]);
    if (year < 2000) {
        vx_raise_msg_varg(&vx_type_OverflowError, VX_ERROR_TEXT("%q out of range"), VX_QSTR_tm_year);
    }
    int64_t secs = timeutils_mktime(year, vx_obj_get_int(items[1]), vx_obj_get_int(items[2]),
                                    vx_obj_get_int(items[3]), vx_obj_get_int(items[4]), vx_obj_get_int(items[5]));
    return vx_obj_new_int_from_ll(secs);
}
static VX_DEFINE_CONST_FUN_OBJ_1(time_mktime_obj, time_mktime);

static const vx_rom_map_elem_t time_module_globals_table[] = {
    {VX_ROM_QSTR(VX_QSTR___name__), VX_ROM_QSTR(VX_QSTR_time)},
    {VX_ROM_QSTR(VX_QSTR_monotonic), VX_ROM_PTR(&time_monotonic_obj)},
    {VX_ROM_QSTR(VX_QSTR_monotonic_ns), VX_ROM_PTR(&time_monotonic_ns_obj)},
    {VX_ROM_QSTR(VX_QSTR_sleep), VX_ROM_PTR(&time_sleep_obj)},
    {VX_ROM_QSTR(VX_QSTR_struct_time), VX_ROM_PTR(&time_struct_time_type)},
    {VX_ROM_QSTR(VX_QSTR_localtime), VX_ROM_PTR(&time_localtime_obj)},
    {VX_ROM_QSTR(VX_QSTR_mktime), VX_ROM_PTR(&time_mktime_obj)},
    {VX_ROM_QSTR(VX_QSTR_time), VX_ROM_PTR(&time_time_obj)},
};
static VX_DEFINE_CONST_DICT(time_module_globals, time_module_globals_table);

extern const vx_obj_module_t time_module;
const vx_obj_module_t time_module = {{&vx_type_module}, const_cast<vx_obj_dict_t *>(&time_module_globals)};
VX_REGISTER_MODULE(VX_QSTR_time, time_module);
