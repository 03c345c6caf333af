// reversed(seq): the object's own __reversed__ result, or an iterator that
// subscripts a sequence from its last index down to 0.
#include "py/argcheck.h"
#include "py/builtin.h"
#include "py/objdict.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "py/vxstate.h"

struct vx_obj_reversed_t {
    vx_obj_base_t base;
    vx_obj_t seq;
    size_t cur_index; // items left
};

// Only sequences may be walked by index: a mapping with a length would
// answer with its values, or raise KeyError, instead of giving its items.
static bool reversed_is_sequence(vx_obj_t o) {
    const vx_obj_type_t *type = vx_obj_get_type(o);
    if (!VX_OBJ_TYPE_HAS_SLOT(type, subscr) || vx_obj_is_dict_or_ordereddict(o)) {
        return false;
    }
    if (type->flags & TYPE_FLAG_PYTHON_CLASS) {
        return vx_obj_cast_to_native_base(o, VX_OBJ_FROM_PTR(&vx_type_dict)) == VX_OBJ_NULL &&
               vx_obj_cast_to_native_base(o, VX_OBJ_FROM_PTR(&vx_type_ordereddict)) == VX_OBJ_NULL;
    }
    return true;
}

static vx_obj_t reversed_make_new(const vx_obj_type_t *type, size_t n_args, size_t n_kw, const vx_obj_t *args) {
    vx_arg_check_num_sig(n_args, n_kw, VX_OBJ_FUN_MAKE_SIG(1, 1, false));
    vx_obj_t seq = args[0];
    vx_obj_t dest[2];
    vx_load_method_maybe(seq, VX_QSTR___reversed__, dest);
    if (dest[0] != VX_OBJ_NULL) {
        return vx_call_method_n_kw(0, 0, dest);
    }
    if (!reversed_is_sequence(seq)) {
        vx_raise_msg_varg(&vx_type_TypeError, VX_ERROR_TEXT("'%q' object isn't reversible"),
            (qstr)vx_obj_get_type(seq)->name);
    }
    vx_obj_reversed_t *o = vx_obj_malloc(vx_obj_reversed_t, type);
    o->seq = seq;
    o->cur_index = (size_t)vx_obj_get_int(vx_obj_len(seq));
    return VX_OBJ_FROM_PTR(o);
}

static vx_obj_t reversed_iternext(vx_obj_t self_in) {
    vx_obj_reversed_t *self = VX_OBJ_TO_PTR<vx_obj_reversed_t>(self_in);
    if (self->cur_index == 0) {
        return VX_OBJ_STOP_ITERATION;
    }
    self->cur_index -= 1;
    return vx_obj_subscr(self->seq, VX_OBJ_NEW_SMALL_INT(self->cur_index), VX_OBJ_SENTINEL);
}

VX_DEFINE_CONST_OBJ_TYPE(vx_type_reversed, VX_QSTR_reversed, TYPE_FLAG_ITER_IS_ITERNEXT,
    vx_slot_make_new(reversed_make_new),
    vx_slot_iter(reversed_iternext));
