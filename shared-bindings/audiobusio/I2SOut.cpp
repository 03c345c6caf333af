// audiobusio.I2SOut(bit_clock, word_select, data, *, main_clock=None,
// left_justified=False, external_clock=False): on this board the output is
// the board's own (board.I2SOUT()); the methods, properties and type record.
#include "py/argcheck.h"
#include "py/objfun.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "ports/zephyr/common-hal/audiobusio/I2SOut.h"
#include "shared-bindings/audiocore/__init__.h"

// Exposes the port's I2S output functions as a script class. Methods unpack their arguments, check
// the object's state and forward to the common_hal functions, which hold the playback state. Apart
// from deinit and __exit__, the instance methods and both properties go through live_self first,
// so using a released output raises an error instead of reaching the port.
static vx_obj_t audiobusio_i2sout_make_new(const vx_obj_type_t *type, size_t n_args, size_t n_kw,
                                           const vx_obj_t *all_args) {
    enum { ARG_bit_clock, ARG_word_select, ARG_data, ARG_main_clock, ARG_left_justified, ARG_external_clock };
    // Entries must stay in the order of the enum above, which indexes args after parsing. The
    // three pins are required; the rest can be given only by keyword.
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_bit_clock, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_word_select, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_data, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_main_clock, VX_ARG_OBJ | VX_ARG_KW_ONLY, {.u_rom_obj = vx_const_none}},
        {VX_QSTR_left_justified, VX_ARG_BOOL | VX_ARG_KW_ONLY, {.u_bool = false}},
        {VX_QSTR_external_clock, VX_ARG_BOOL | VX_ARG_KW_ONLY, {.u_bool = false}},
    };
    vx_arg_val_t args[VX_ARRAY_SIZE(allowed_args)];
    vx_arg_parse_all_kw_array(n_args, n_kw, all_args, VX_ARRAY_SIZE(allowed_args), allowed_args, args);
    // The object pointer is null and no return follows, so this constructor depends on the call
    // not coming back. Code that makes it return would also have to supply an object here and
    // return it.
    common_hal_audiobusio_i2sout_construct(nullptr, args[ARG_bit_clock].u_obj, args[ARG_word_select].u_obj,
        args[ARG_data].u_obj, args[ARG_main_clock].u_obj, args[ARG_left_justified].u_bool,
        args[ARG_external_clock].u_bool);
}

// Converts self and refuses an output that has been deinited. Methods that need a live output take
// their pointer from here, not from a bare conversion.
static audiobusio_i2sout_obj_t *live_self(vx_obj_t self_in) {
    audiobusio_i2sout_obj_t *self = VX_OBJ_TO_PTR<audiobusio_i2sout_obj_t>(self_in);
    if (common_hal_audiobusio_i2sout_deinited(self)) {
        raise_deinited_error();
    }
    return self;
}

// Skips live_self on purpose of reuse: the same function serves as __del__, so it can run after an
// explicit deinit. The port's deinit therefore has to accept an output that is already released.
static vx_obj_t audiobusio_i2sout_deinit(vx_obj_t self_in) {
    common_hal_audiobusio_i2sout_deinit(VX_OBJ_TO_PTR<audiobusio_i2sout_obj_t>(self_in));
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_1(audiobusio_i2sout_deinit_obj, audiobusio_i2sout_deinit);

// The count is fixed at four: self plus the exception type, value and traceback. Those three are
// ignored, and the None that comes back lets an exception from the with block carry on.
static vx_obj_t audiobusio_i2sout___exit__(size_t n_args, const vx_obj_t *args) {
    return audiobusio_i2sout_deinit(args[0]);
}
static VX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(audiobusio_i2sout___exit___obj, 4, 4, audiobusio_i2sout___exit__);

// Hands back the same object for the with statement to bind, after refusing one that was already
// deinited.
static vx_obj_t audiobusio_i2sout_enter(vx_obj_t self_in) {
    live_self(self_in);
    return self_in;
}
static VX_DEFINE_CONST_FUN_OBJ_1(audiobusio_i2sout_enter_obj, audiobusio_i2sout_enter);

static vx_obj_t audiobusio_i2sout_play(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args) {
    enum { ARG_sample, ARG_loop };
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_sample, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_loop, VX_ARG_BOOL | VX_ARG_KW_ONLY, {.u_bool = false}},
    };
    // The state is checked before the arguments are parsed, so a released output reports that
    // error even when the call's arguments are wrong too.
    audiobusio_i2sout_obj_t *self = live_self(pos_args[0]);
    vx_arg_val_t args[VX_ARRAY_SIZE(allowed_args)];
    // Self is left out of the parse; the minimum of one positional argument set below keeps the
    // count from wrapping.
    vx_arg_parse_all(n_args - 1, pos_args + 1, kw_args, VX_ARRAY_SIZE(allowed_args), allowed_args, args);
    common_hal_audiobusio_i2sout_play(self, args[ARG_sample].u_obj, args[ARG_loop].u_bool);
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_KW(audiobusio_i2sout_play_obj, 1, audiobusio_i2sout_play);

// Has no playing check, unlike pause, so stopping an idle output goes straight to the port.
static vx_obj_t audiobusio_i2sout_stop(vx_obj_t self_in) {
    common_hal_audiobusio_i2sout_stop(live_self(self_in));
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_1(audiobusio_i2sout_stop_obj, audiobusio_i2sout_stop);

static vx_obj_t audiobusio_i2sout_pause(vx_obj_t self_in) {
    audiobusio_i2sout_obj_t *self = live_self(self_in);
    // Pausing with nothing playing is an error, whereas resume quietly ignores the matching case.
    // Whether a second pause raises depends on what the port reports as playing while paused.
    if (!common_hal_audiobusio_i2sout_get_playing(self)) {
        vx_raise_RuntimeError(VX_ERROR_TEXT("Not playing"));
    }
    common_hal_audiobusio_i2sout_pause(self);
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_1(audiobusio_i2sout_pause_obj, audiobusio_i2sout_pause);

static vx_obj_t audiobusio_i2sout_resume(vx_obj_t self_in) {
    audiobusio_i2sout_obj_t *self = live_self(self_in);
    // The port's resume is reached only from the paused state; otherwise the call does nothing and
    // still returns None.
    if (common_hal_audiobusio_i2sout_get_paused(self)) {
        common_hal_audiobusio_i2sout_resume(self);
    }
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_1(audiobusio_i2sout_resume_obj, audiobusio_i2sout_resume);

static vx_obj_t audiobusio_i2sout_get_playing(vx_obj_t self_in) {
    // Asks the port on each read and caches nothing, so a script can poll this to wait for the end
    // of a sample.
    return vx_obj_new_bool(common_hal_audiobusio_i2sout_get_playing(live_self(self_in)));
}
static VX_DEFINE_CONST_FUN_OBJ_1(audiobusio_i2sout_get_playing_obj, audiobusio_i2sout_get_playing);
// With None for setter and deleter, the property is read-only.
static const vx_obj_property_t audiobusio_i2sout_playing_obj = {
    {&vx_type_property}, {VX_ROM_PTR(&audiobusio_i2sout_get_playing_obj), vx_const_none, vx_const_none}};

// Raises on a released output, as playing does, so False always means a live output that is not
// paused.
static vx_obj_t audiobusio_i2sout_get_paused(vx_obj_t self_in) {
    return vx_obj_new_bool(common_hal_audiobusio_i2sout_get_paused(live_self(self_in)));
}
static VX_DEFINE_CONST_FUN_OBJ_1(audiobusio_i2sout_get_paused_obj, audiobusio_i2sout_get_paused);
static const vx_obj_property_t audiobusio_i2sout_paused_obj = {
    {&vx_type_property}, {VX_ROM_PTR(&audiobusio_i2sout_get_paused_obj), vx_const_none, vx_const_none}};

static const vx_rom_map_elem_t audiobusio_i2sout_locals_dict_table[] = {
    {VX_ROM_QSTR(VX_QSTR_deinit), VX_ROM_PTR(&audiobusio_i2sout_deinit_obj)},
    {VX_ROM_QSTR(VX_QSTR___del__), VX_ROM_PTR(&audiobusio_i2sout_deinit_obj)},
    {VX_ROM_QSTR(VX_QSTR___enter__), VX_ROM_PTR(&audiobusio_i2sout_enter_obj)},
    {VX_ROM_QSTR(VX_QSTR___exit__), VX_ROM_PTR(&audiobusio_i2sout___exit___obj)},
    {VX_ROM_QSTR(VX_QSTR_play), VX_ROM_PTR(&audiobusio_i2sout_play_obj)},
    {VX_ROM_QSTR(VX_QSTR_stop), VX_ROM_PTR(&audiobusio_i2sout_stop_obj)},
    {VX_ROM_QSTR(VX_QSTR_pause), VX_ROM_PTR(&audiobusio_i2sout_pause_obj)},
    {VX_ROM_QSTR(VX_QSTR_resume), VX_ROM_PTR(&audiobusio_i2sout_resume_obj)},
    {VX_ROM_QSTR(VX_QSTR_playing), VX_ROM_PTR(&audiobusio_i2sout_playing_obj)},
    {VX_ROM_QSTR(VX_QSTR_paused), VX_ROM_PTR(&audiobusio_i2sout_paused_obj)},
};
static VX_DEFINE_CONST_DICT(audiobusio_i2sout_locals_dict, audiobusio_i2sout_locals_dict_table);

VX_DEFINE_CONST_OBJ_TYPE(audiobusio_i2sout_type, VX_QSTR_I2SOut, TYPE_FLAG_ACCESSOR_HOOKS,
    vx_slot_make_new(audiobusio_i2sout_make_new),
    vx_slot_locals_dict(&audiobusio_i2sout_locals_dict));
