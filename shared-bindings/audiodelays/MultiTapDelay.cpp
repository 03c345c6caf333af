// audiodelays.MultiTapDelay(*, max_delay_ms=500, delay_ms=250, decay=0.7,
// mix=0.25, taps=None, <common arguments>): argument checking, the taps,
// the properties and the type record.
#include "shared-module/audiodelays/MultiTapDelay.h"

#include "py/objseq.h"
#include "py/runtime.h"
#include "shared-bindings/audiodelays/effect.h"

// Builds a multi-tap delay and converts its taps between Python values and two parallel arrays of
// positions and levels. Taps given to the constructor and taps assigned later take the same path
// through set_taps, which checks everything before it hands the arrays to the module. Reading them
// goes through get_taps, which builds pairs from the stored arrays. A type counts as iterable if
// it has an iteration or a subscript slot, which lets a wrong argument raise an error that names
// the taps.
static bool is_iterable(vx_obj_t obj) {
    const vx_obj_type_t *type = vx_obj_get_type(obj);
    return VX_OBJ_TYPE_HAS_SLOT(type, iter) || VX_OBJ_TYPE_HAS_SLOT(type, subscr);
}

// None, or an iterable of at least one tap: a position (level 1), or an
// iterable of a position and a level, each within 0..1.
static void set_taps(audiodelays_multi_tap_delay_obj_t *self, vx_obj_t taps) {
    // None removes the taps: null arrays with length 0. It is the counterpart of get_taps, which
    // reports a length of 0 as None.
    if (taps == vx_const_none) {
        common_hal_audiodelays_multi_tap_delay_set_taps(self, nullptr, nullptr, 0);
        return;
    }
    if (!is_iterable(taps)) {
        vx_raise_TypeError_varg(VX_ERROR_TEXT("%q must be of type %q, not %q"), VX_QSTR_taps, VX_QSTR_iterable,
            (qstr)vx_obj_get_type(taps)->name);
    }
    // The items are gathered in a list first because an iterator such as a generator has no length
    // and can be walked only once, while the arrays below need their size up front.
    vx_obj_t list = vx_obj_new_list(0, nullptr);
    vx_obj_iter_buf_t iter_buf;
    vx_obj_t iterable = vx_getiter(taps, &iter_buf);
    vx_obj_t item;
    while ((item = vx_iternext(iterable)) != VX_OBJ_STOP_ITERATION) {
        vx_obj_list_append(list, item);
    }
    vx_obj_list_t *items = VX_OBJ_TO_PTR<vx_obj_list_t>(list);
    // An empty iterable is an error and does not mean the same as None.
    size_t n = vx_arg_validate_length_min(items->len, 1, VX_QSTR_items);
    // The arrays are filled completely before the module sees them, so a bad tap raises while the
    // object still has its former taps. For taps=(0.25, (0.5, 0.8)) they end as positions 0.25,
    // 0.5 and levels 1.0, 0.8.
    vx_float_t *positions = m_new(vx_float_t, n);
    vx_float_t *levels = m_new(vx_float_t, n);
    for (size_t i = 0; i < n; i++) {
        vx_obj_t tap = items->items[i];
        vx_float_t f;
        // This call only asks whether the tap is a bare number; the stored position comes from the
        // range check, which raises if it is outside 0 to 1.
        if (vx_obj_get_float_maybe(tap, &f)) {
            positions[i] = vx_arg_validate_obj_float_range(tap, 0, 1, VX_QSTR_position);
            levels[i] = 1.0f;
            continue;
        }
        if (!is_iterable(tap)) {
            vx_raise_TypeError_varg(VX_ERROR_TEXT("%q in %q must be of type %q or %q, not %q"), VX_QSTR_object,
                VX_QSTR_taps, VX_QSTR_iterable, VX_QSTR_float, (qstr)vx_obj_get_type(tap)->name);
        }
        // The third slot exists to detect excess. For (0.5, 0.8) it receives the stop marker and
        // len stays 2; for three or more items len reaches 3 and reading stops, so even an endless
        // iterator ends here. The length check then accepts exactly 2. Testing len first keeps the
        // loop from writing past the array.
        vx_obj_t pair[3];
        size_t len = 0;
        vx_obj_iter_buf_t tap_buf;
        vx_obj_t tap_iter = vx_getiter(tap, &tap_buf);
        while (len < 3 && (pair[len] = vx_iternext(tap_iter)) != VX_OBJ_STOP_ITERATION) {
            len++;
        }
        vx_arg_validate_length(len, 2, VX_QSTR_items);
        positions[i] = vx_arg_validate_obj_float_range(pair[0], 0, 1, VX_QSTR_position);
        levels[i] = vx_arg_validate_obj_float_range(pair[1], 0, 1, VX_QSTR_level);
    }
    common_hal_audiodelays_multi_tap_delay_set_taps(self, positions, levels, n);
}

// A tap given as a bare position reads back as a pair with its level. The result is built anew on
// each read, so taps are changed by assigning the property, not by editing what was read.
static vx_obj_t get_taps(audiodelays_multi_tap_delay_obj_t *self) {
    if (self->tap_len == 0) {
        return vx_const_none;
    }
    // The tuple starts with its length but no items, so the loop has to fill every slot before it
    // is returned.
    vx_obj_t tuple = vx_obj_new_tuple(self->tap_len, nullptr);
    vx_obj_tuple_t *t = VX_OBJ_TO_PTR<vx_obj_tuple_t>(tuple);
    for (size_t i = 0; i < self->tap_len; i++) {
        vx_obj_t pair[2] = {vx_obj_new_float(self->tap_positions[i]), vx_obj_new_float(self->tap_levels[i])};
        t->items[i] = vx_obj_new_tuple(2, pair);
    }
    return tuple;
}

static vx_obj_t audiodelays_multi_tap_delay_make_new(const vx_obj_type_t *type, size_t n_args, size_t n_kw,
                                                     const vx_obj_t *all_args) {
    enum { ARG_max_delay_ms, ARG_delay_ms, ARG_decay, ARG_mix, ARG_taps, ARG_common };
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_max_delay_ms, VX_ARG_INT | VX_ARG_KW_ONLY, {.u_int = 500}},
        {VX_QSTR_delay_ms, VX_ARG_OBJ | VX_ARG_KW_ONLY, {.u_rom_obj = VX_ROM_INT(250)}},
        {VX_QSTR_decay, VX_ARG_OBJ | VX_ARG_KW_ONLY, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_mix, VX_ARG_OBJ | VX_ARG_KW_ONLY, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_taps, VX_ARG_OBJ | VX_ARG_KW_ONLY, {.u_rom_obj = vx_const_none}},
        AUDIODELAYS_EFFECT_ARGS,
    };
    vx_arg_val_t args[VX_ARRAY_SIZE(allowed_args)];
    vx_arg_parse_all_kw_array(n_args, n_kw, all_args, VX_ARRAY_SIZE(allowed_args), allowed_args, args);
    audiodelays_effect_args_t common;
    audiodelays_effect_parse_args(&args[ARG_common], false, &common);
    uint32_t max_delay_ms =
        audiodelays_validate_max_delay(args[ARG_max_delay_ms].u_int, 1, 4000, common.sample_rate);
    // Unlike in the chorus and echo, the delay is a plain number here, so it is converted at once
    // and does not pass through audiodelays_arg_or.
    vx_float_t delay_ms = vx_arg_validate_type_float(args[ARG_delay_ms].u_obj, VX_QSTR_delay_ms);
    audiodelays_multi_tap_delay_obj_t *self =
        vx_obj_malloc(audiodelays_multi_tap_delay_obj_t, &audiodelays_multi_tap_delay_type);
    common_hal_audiodelays_multi_tap_delay_construct(self, max_delay_ms, delay_ms,
        audiodelays_arg_or(args[ARG_decay].u_obj, 0.7f), audiodelays_arg_or(args[ARG_mix].u_obj, 0.25f),
        common.buffer_size, common.bits_per_sample, common.samples_signed, common.channel_count, common.sample_rate);
    // The taps come last because set_taps works on a constructed object. An invalid tap raises
    // from here, and the constructor then returns nothing.
    set_taps(self, args[ARG_taps].u_obj);
    return VX_OBJ_FROM_PTR(self);
}

// The getter makes a new float from the stored number, so a delay given as the integer 250 reads
// back as 250.0.
AUDIODELAYS_PROPERTY(multi_tap, delay_ms, audiodelays_multi_tap_delay_obj_t, vx_obj_new_float(self->delay_ms),
    common_hal_audiodelays_multi_tap_delay_set_delay_ms(self, vx_arg_validate_type_float(value, VX_QSTR_delay_ms)));
AUDIODELAYS_SLOT_PROPERTY(multi_tap, decay, audiodelays_multi_tap_delay_obj_t);
AUDIODELAYS_SLOT_PROPERTY(multi_tap, mix, audiodelays_multi_tap_delay_obj_t);
AUDIODELAYS_PROPERTY(multi_tap, taps, audiodelays_multi_tap_delay_obj_t, get_taps(self), set_taps(self, value));

static const vx_rom_map_elem_t audiodelays_multi_tap_delay_locals_table[] = {
    AUDIODELAYS_EFFECT_LOCALS,
    {VX_ROM_QSTR(VX_QSTR_delay_ms), VX_ROM_PTR(&multi_tap_delay_ms_obj)},
    {VX_ROM_QSTR(VX_QSTR_decay), VX_ROM_PTR(&multi_tap_decay_obj)},
    {VX_ROM_QSTR(VX_QSTR_mix), VX_ROM_PTR(&multi_tap_mix_obj)},
    {VX_ROM_QSTR(VX_QSTR_taps), VX_ROM_PTR(&multi_tap_taps_obj)},
};
static VX_DEFINE_CONST_DICT(audiodelays_multi_tap_delay_locals, audiodelays_multi_tap_delay_locals_table);

VX_DEFINE_CONST_OBJ_TYPE(audiodelays_multi_tap_delay_type, VX_QSTR_MultiTapDelay, TYPE_FLAG_ACCESSOR_HOOKS,
    vx_slot_make_new(audiodelays_multi_tap_delay_make_new),
    vx_slot_protocol(&audiodelays_effect_proto),
    vx_slot_locals_dict(&audiodelays_multi_tap_delay_locals));
