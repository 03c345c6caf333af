// Minimal stand-ins for runtime operations and object types the interpreter
// loop calls before their full versions exist. Every definition is weak: the
// real one replaces it as soon as it is linked in.
#include "py/bc.h"
#include "py/objexcept.h"
#include "py/objfunbc.h"
#include "py/objslice.h"
#include "py/runtime.h"
#include "py/vxstate.h"

#define WEAK __attribute__((weak))

VX_NORETURN static void not_yet(const char *what) {
    vx_raise_msg_str(&vx_type_NotImplementedError, what);
}

// ---- Names ----------------------------------------------------------------------

WEAK vx_obj_t vx_load_global(qstr qst) {
    vx_map_elem_t *elem = vx_map_lookup(&VX_STATE_THREAD(dict_globals)->map, VX_OBJ_NEW_QSTR(qst), VX_MAP_LOOKUP);
    if (elem == nullptr) {
        vx_raise_msg_varg(&vx_type_NameError, VX_ERROR_TEXT("name '%q' isn't defined"), qst);
    }
    return elem->value;
}

WEAK vx_obj_t vx_load_name(qstr qst) {
    if (VX_STATE_THREAD(dict_locals) != VX_STATE_THREAD(dict_globals)) {
        vx_map_elem_t *elem = vx_map_lookup(&VX_STATE_THREAD(dict_locals)->map, VX_OBJ_NEW_QSTR(qst), VX_MAP_LOOKUP);
        if (elem != nullptr) {
            return elem->value;
        }
    }
    return vx_load_global(qst);
}

WEAK void vx_store_name(qstr qst, vx_obj_t obj) {
    vx_obj_dict_store(VX_OBJ_FROM_PTR(VX_STATE_THREAD(dict_locals)), VX_OBJ_NEW_QSTR(qst), obj);
}

WEAK void vx_store_global(qstr qst, vx_obj_t obj) {
    vx_obj_dict_store(VX_OBJ_FROM_PTR(VX_STATE_THREAD(dict_globals)), VX_OBJ_NEW_QSTR(qst), obj);
}

static void delete_from(vx_obj_dict_t *dict, qstr qst) {
    if (vx_map_lookup(&dict->map, VX_OBJ_NEW_QSTR(qst), VX_MAP_LOOKUP_REMOVE_IF_FOUND) == nullptr) {
        vx_raise_type_arg(&vx_type_KeyError, VX_OBJ_NEW_QSTR(qst));
    }
}

WEAK void vx_delete_name(qstr qst) {
    delete_from(VX_STATE_THREAD(dict_locals), qst);
}

WEAK void vx_delete_global(qstr qst) {
    delete_from(VX_STATE_THREAD(dict_globals), qst);
}

WEAK vx_obj_t vx_load_build_class() {
    not_yet("__build_class__");
}

// ---- Attributes -------------------------------------------------------------------

WEAK void vx_load_method(vx_obj_t base, qstr attr, vx_obj_t *dest) {
    vx_load_method_maybe(base, attr, dest);
    if (dest[0] == VX_OBJ_NULL) {
        vx_raise_msg_varg(&vx_type_AttributeError, VX_ERROR_TEXT("'%s' object has no attribute '%q'"),
            vx_obj_get_type_str(base), attr);
    }
}

WEAK vx_obj_t vx_load_attr(vx_obj_t base, qstr attr) {
    vx_obj_t dest[2];
    vx_load_method(base, attr, dest);
    if (dest[1] != VX_OBJ_NULL) {
        not_yet("bound methods");
    }
    return dest[0];
}

WEAK void vx_load_super_method(qstr attr, vx_obj_t *dest) {
    not_yet("super");
}

WEAK void vx_store_attr(vx_obj_t base, qstr attr, vx_obj_t value) {
    const vx_obj_type_t *type = vx_obj_get_type(base);
    if (VX_OBJ_TYPE_HAS_SLOT(type, attr)) {
        vx_obj_t dest[2] = {VX_OBJ_SENTINEL, value};
        VX_OBJ_TYPE_GET_SLOT(type, attr)(base, attr, dest);
        if (dest[0] == VX_OBJ_NULL) {
            return;
        }
    }
    vx_raise_msg_varg(&vx_type_AttributeError, VX_ERROR_TEXT("can't set attribute '%q'"), attr);
}

// ---- Calls --------------------------------------------------------------------------

WEAK vx_obj_t vx_call_method_n_kw_var(bool have_self, size_t n_args_n_kw, const vx_obj_t *args) {
    not_yet("star arguments");
}

// ---- Iteration ------------------------------------------------------------------------

WEAK vx_obj_t vx_getiter(vx_obj_t o, vx_obj_iter_buf_t *iter_buf) {
    const vx_obj_type_t *type = vx_obj_get_type(o);
    if ((type->flags & TYPE_FLAG_ITER_MASK) == TYPE_FLAG_ITER_IS_ITERNEXT) {
        return o;
    }
    if (VX_OBJ_TYPE_HAS_SLOT(type, iter)) {
        vx_getiter_fun_t getiter = (type->flags & TYPE_FLAG_ITER_MASK) == TYPE_FLAG_ITER_IS_CUSTOM
            ? VX_OBJ_TYPE_GET_ITER(type).iter_custom->getiter
            : VX_OBJ_TYPE_GET_ITER(type).getiter;
        if (iter_buf == nullptr) {
            iter_buf = m_new_obj(vx_obj_iter_buf_t);
        }
        return getiter(o, iter_buf);
    }
    vx_raise_msg_varg(&vx_type_TypeError, VX_ERROR_TEXT("'%q' object isn't iterable"), (qstr)type->name);
}

WEAK vx_obj_t vx_iternext_allow_raise(vx_obj_t o) {
    const vx_obj_type_t *type = vx_obj_get_type(o);
    switch (type->flags & TYPE_FLAG_ITER_MASK) {
        case TYPE_FLAG_ITER_IS_ITERNEXT:
            return VX_OBJ_TYPE_GET_ITER(type).iternext(o);
        case TYPE_FLAG_ITER_IS_CUSTOM:
            return VX_OBJ_TYPE_GET_ITER(type).iter_custom->iternext(o);
        default:
            vx_raise_msg_varg(&vx_type_TypeError, VX_ERROR_TEXT("'%q' object isn't an iterator"), (qstr)type->name);
    }
}

WEAK void vx_unpack_sequence(vx_obj_t seq, size_t num, vx_obj_t *items) {
    size_t len;
    vx_obj_t *seq_items;
    if (!vx_obj_is_type(seq, &vx_type_tuple) && !vx_obj_is_type(seq, &vx_type_list)) {
        not_yet("unpacking an iterable");
    }
    vx_obj_get_array(seq, &len, &seq_items);
    if (len < num) {
        vx_raise_msg_varg(&vx_type_ValueError, VX_ERROR_TEXT("need more than %d values to unpack"), (int)len);
    }
    if (len > num) {
        vx_raise_msg_varg(&vx_type_ValueError, VX_ERROR_TEXT("too many values to unpack (expected %d)"), (int)num);
    }
    for (size_t i = 0; i < num; i++) {
        items[i] = seq_items[num - 1 - i];
    }
}

WEAK void vx_unpack_ex(vx_obj_t seq, size_t num, vx_obj_t *items) {
    not_yet("starred unpacking");
}

WEAK vx_vm_return_kind_t vx_resume(vx_obj_t self_in, vx_obj_t send_value, vx_obj_t throw_value, vx_obj_t *ret_val) {
    not_yet("yield from");
}

// ---- Imports --------------------------------------------------------------------------

WEAK vx_obj_t vx_import_name(qstr name, vx_obj_t fromlist, vx_obj_t level) {
    not_yet("import");
}

WEAK vx_obj_t vx_import_from(vx_obj_t module, qstr name) {
    not_yet("import");
}

WEAK void vx_import_all(vx_obj_t module) {
    not_yet("import");
}

// ---- Raising ----------------------------------------------------------------------------

WEAK vx_obj_t vx_make_raise_obj(vx_obj_t o) {
    if (vx_obj_is_exception_type(o)) {
        const vx_obj_type_t *type = VX_OBJ_TO_PTR<const vx_obj_type_t>(o);
        return VX_OBJ_TYPE_GET_SLOT(type, make_new)(type, 0, 0, nullptr);
    }
    if (vx_obj_is_exception_instance(o)) {
        return o;
    }
    return vx_obj_new_exception_msg(&vx_type_TypeError, VX_ERROR_TEXT("exceptions must derive from BaseException"));
}

// ---- Objects of later types ---------------------------------------------------------------

WEAK vx_obj_t vx_obj_new_set(size_t n_args, vx_obj_t *items) {
    not_yet("set");
}

WEAK void vx_obj_set_store(vx_obj_t self_in, vx_obj_t item) {
    not_yet("set");
}

extern constinit const auto vx_type_slice_stub = vx_type_build(VX_QSTR_slice, 0);
extern const vx_obj_type_t vx_type_slice __attribute__((weak, alias("vx_type_slice_stub")));

WEAK vx_obj_t vx_obj_new_slice(vx_obj_t start, vx_obj_t stop, vx_obj_t step) {
    vx_obj_slice_t *o = vx_obj_malloc(vx_obj_slice_t, &vx_type_slice);
    o->start = start;
    o->stop = stop;
    o->step = step;
    return VX_OBJ_FROM_PTR(o);
}

// Generator makers: calling one needs the generator objects.
static vx_obj_t gen_wrap_call_stub(vx_obj_t self_in, size_t n_args, size_t n_kw, const vx_obj_t *args) {
    not_yet("generators");
}
extern constinit const auto vx_type_gen_wrap_stub = vx_type_build(VX_QSTR_generator, TYPE_FLAG_METHOD_BINDING,
    vx_slot_call(gen_wrap_call_stub), vx_slot_attr(vx_obj_fun_bc_attr));
extern const vx_obj_type_t vx_type_gen_wrap __attribute__((weak, alias("vx_type_gen_wrap_stub")));
extern constinit const auto vx_type_coro_wrap_stub = vx_type_build(VX_QSTR_coroutine, TYPE_FLAG_METHOD_BINDING,
    vx_slot_call(gen_wrap_call_stub), vx_slot_attr(vx_obj_fun_bc_attr));
extern const vx_obj_type_t vx_type_coro_wrap __attribute__((weak, alias("vx_type_coro_wrap_stub")));
