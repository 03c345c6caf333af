// Attribute loads and stores, and how members found in a class dictionary
// become values or method pairs.
#include "py/runtime.h"
#include "py/builtin.h"
#include "py/objtype.h"

// Expects both dest slots to be null on entry: several branches write only dest[0] and rely on
// dest[1] staying null to mean "no self". vx_load_method_maybe clears them before it calls here.
void vx_convert_member_lookup(vx_obj_t self, const vx_obj_type_t *type, vx_obj_t member, vx_obj_t *dest) {
    const vx_obj_type_t *m_type = vx_obj_get_type(member);
    if (m_type->flags & TYPE_FLAG_METHOD_BINDING) {
        if (m_type->flags & TYPE_FLAG_NATIVE_FUNCTION) {
            if (type->flags & TYPE_FLAG_PYTHON_CLASS) {
                // A native function stored in a Python class acts as a static method.
                dest[0] = member;
            } else if (self == VX_OBJ_NULL && type != &vx_type_object) {
                // Read from the native type itself: checks its first argument.
                dest[0] = vx_obj_new_checked_fun(type, member);
            } else {
                // Looking up append on a list gives the pair {append, the list}, which a call can
                // use without creating a bound method object.
                dest[0] = member;
                dest[1] = self;
            }
        } else {
            // When the lookup started on a class, self is null and the pair amounts to the plain
            // function.
            dest[0] = member;
            dest[1] = self;
        }
    } else if (m_type == &vx_type_staticmethod) {
        // Only the wrapped function is handed out, and with no self the caller's arguments reach
        // it unchanged.
        dest[0] = VX_OBJ_TO_PTR<vx_obj_static_class_method_t>(member)->fun;
    } else if (m_type == &vx_type_classmethod) {
        // Bound to the instance's class, or the class the lookup started on.
        if (self == VX_OBJ_NULL) {
            self = VX_OBJ_FROM_PTR(type);
        } else if (!vx_obj_is_type(self, &vx_type_type)) {
            // An instance is replaced by its class. A self that is already a class is kept, so the
            // function receives that class and not the type of the class.
            self = VX_OBJ_FROM_PTR(vx_obj_get_type(self));
        }
        dest[0] = VX_OBJ_TO_PTR<vx_obj_static_class_method_t>(member)->fun;
        dest[1] = self;
    } else if (m_type == &vx_type_property && !(type->flags & TYPE_FLAG_PYTHON_CLASS) && self != VX_OBJ_NULL) {
        // Properties of native types are read here; Python classes handle
        // theirs in the instance lookup.
        vx_obj_t getter = vx_obj_property_get(member)[0];
        if (getter == vx_const_none) {
            vx_raise_msg(&vx_type_AttributeError, VX_ERROR_TEXT("unreadable attribute"));
        }
        // The getter's result is stored as a plain value. This means that merely looking up an
        // attribute can run code and raise.
        dest[0] = vx_call_function_1(getter, self);
    } else {
        // Plain values end up here, and so does a property read from the type itself or belonging
        // to a Python class; it is returned as the property object, without calling the getter.
        dest[0] = member;
    }
}

// The member of a type's method tables, following single bases; null when
// absent. Classes defined in Python answer through their attr slot.
static vx_map_elem_t *type_locals_lookup(const vx_obj_type_t *type, qstr attr) {
    // The nearest type wins, so a type's own entry hides one of the same name in its base. A type
    // without a method table ends the walk.
    while (VX_OBJ_TYPE_HAS_SLOT(type, locals_dict)) {
        vx_map_t *locals_map = &VX_OBJ_TYPE_GET_SLOT(type, locals_dict)->map;
        vx_map_elem_t *elem = vx_map_lookup(locals_map, VX_OBJ_NEW_QSTR(attr), VX_MAP_LOOKUP);
        if (elem != nullptr) {
            return elem;
        }
        if (!VX_OBJ_TYPE_HAS_SLOT(type, parent)) {
            return nullptr;
        }
        const void *parent = VX_OBJ_TYPE_GET_SLOT(type, parent);
        // A tuple here means several bases. This walk follows a single chain only, so it stops
        // instead of treating the tuple as a type.
        if (parent == nullptr || vx_obj_is_type(VX_OBJ_FROM_PTR(parent), &vx_type_tuple)) {
            return nullptr;
        }
        type = static_cast<const vx_obj_type_t *>(parent);
    }
    return nullptr;
}

// Reports an absent attribute as two null slots instead of raising, though a getter or attr slot
// that runs on the way may still raise.
void vx_load_method_maybe(vx_obj_t obj, qstr attr, vx_obj_t *dest) {
    dest[0] = VX_OBJ_NULL;
    dest[1] = VX_OBJ_NULL;
    const vx_obj_type_t *type = vx_obj_get_type(obj);
    // Answered before the attr slot is consulted, so a type's own attribute handling can't change
    // the result.
    if (attr == VX_QSTR___class__) {
        dest[0] = VX_OBJ_FROM_PTR(type);
        return;
    }
    if (attr == VX_QSTR___next__ && (type->flags & TYPE_FLAG_ITER_MASK) != 0 &&
        (type->flags & TYPE_FLAG_ITER_MASK) != TYPE_FLAG_ITER_IS_STREAM) {
        // Types that iterate through their flags may have no __next__ entry in a table, so the
        // shared built-in is paired with the object as self.
        dest[0] = VX_OBJ_FROM_PTR(&vx_builtin_next_obj);
        dest[1] = obj;
        return;
    }
    if (VX_OBJ_TYPE_HAS_SLOT(type, attr)) {
        VX_OBJ_TYPE_GET_SLOT(type, attr)(obj, attr, dest);
        // The slot is called with both entries null, which means a load. Leaving dest[0] null and
        // setting dest[1] to the sentinel asks for the method tables to be searched as well; any
        // other outcome is final, including "not found".
        if (dest[0] != VX_OBJ_NULL || dest[1] != VX_OBJ_SENTINEL) {
            return;
        }
        // The sentinel must not remain, or a member that fills only dest[0] would appear to have
        // it as self.
        dest[1] = VX_OBJ_NULL;
    }
    vx_map_elem_t *elem = type_locals_lookup(type, attr);
    if (elem != nullptr) {
        if (!(type->flags & TYPE_FLAG_ACCESSOR_HOOKS) && vx_obj_is_type(elem->value, &vx_type_property)) {
            // Types with properties declare them with the accessor flag.
            return;
        }
        vx_convert_member_lookup(obj, type, elem->value, dest);
    }
}

void vx_load_method(vx_obj_t base, qstr attr, vx_obj_t *dest) {
    vx_load_method_maybe(base, attr, dest);
    if (dest[0] == VX_OBJ_NULL) {
        // For a class the message gives the class's own name, since its type's name would not tell
        // the reader which class was meant.
        if (vx_obj_is_type(base, &vx_type_type)) {
            vx_raise_msg_varg(&vx_type_AttributeError, VX_ERROR_TEXT("type object '%q' has no attribute '%q'"),
                (qstr)VX_OBJ_TO_PTR<vx_obj_type_t>(base)->name, attr);
        }
        vx_raise_msg_varg(&vx_type_AttributeError, VX_ERROR_TEXT("'%s' object has no attribute '%q'"),
            vx_obj_get_type_str(base), attr);
    }
}

vx_obj_t vx_load_attr(vx_obj_t base, qstr attr) {
    vx_obj_t dest[2];
    vx_load_method(base, attr, dest);
    // A null self means dest[0] is already the finished value. Otherwise the pair needs a bound
    // method object to become one value, a step that callers of vx_load_method can do without.
    if (dest[1] == VX_OBJ_NULL) {
        return dest[0];
    }
    return vx_obj_new_bound_meth(dest[0], dest[1]);
}

vx_obj_t vx_load_attr_maybe(vx_obj_t base, qstr attr) {
    vx_obj_t dest[2];
    vx_load_method_maybe(base, attr, dest);
    // One return serves two cases: dest[0] is null when the attribute is absent, and the value
    // itself when there is no self to bind.
    if (dest[0] == VX_OBJ_NULL || dest[1] == VX_OBJ_NULL) {
        return dest[0];
    }
    return vx_obj_new_bound_meth(dest[0], dest[1]);
}

void vx_load_method_protected(vx_obj_t obj, qstr attr, vx_obj_t *dest, bool catch_all_exc) {
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        vx_load_method_maybe(obj, attr, dest);
        nlr_pop();
    } else {
        vx_obj_t exc = VX_OBJ_FROM_PTR(nlr.ret_val);
        if (!catch_all_exc && !vx_obj_is_subclass_fast(VX_OBJ_FROM_PTR(vx_obj_get_type(exc)),
                                  VX_OBJ_FROM_PTR(&vx_type_AttributeError))) {
            // The jump that led here has already left this protected region, so jumping again
            // takes the same exception to the next one out.
            nlr_jump(nlr.ret_val);
        }
        // The lookup may have stopped halfway, so both slots are cleared to give the same answer
        // as an absent attribute.
        dest[0] = VX_OBJ_NULL;
        dest[1] = VX_OBJ_NULL;
    }
}

void vx_store_attr(vx_obj_t base, qstr attr, vx_obj_t value) {
    const vx_obj_type_t *type = vx_obj_get_type(base);
    if (VX_OBJ_TYPE_HAS_SLOT(type, attr)) {
        // The sentinel in dest[0] tells the slot this is a store, or a delete when value is null.
        // The slot reports success by setting dest[0] to null; anything else ends in the
        // AttributeError below. Property tables are searched only for types without an attr slot.
        vx_obj_t dest[2] = {VX_OBJ_SENTINEL, value};
        VX_OBJ_TYPE_GET_SLOT(type, attr)(base, attr, dest);
        if (dest[0] == VX_OBJ_NULL) {
            return;
        }
    } else {
        vx_map_elem_t *elem = type_locals_lookup(type, attr);
        if (elem != nullptr && vx_obj_is_type(elem->value, &vx_type_property)) {
            // The array holds getter, setter and deleter in that order, with None for one that
            // isn't defined. A missing setter or deleter falls through to the error, which makes
            // the property read-only.
            const vx_obj_t *proxy = vx_obj_property_get(elem->value);
            if (value != VX_OBJ_NULL && proxy[1] != vx_const_none) {
                vx_call_function_2(proxy[1], base, value);
                return;
            }
            if (value == VX_OBJ_NULL && proxy[2] != vx_const_none) {
                vx_call_function_1(proxy[2], base);
                return;
            }
        }
    }
    vx_raise_msg_varg(&vx_type_AttributeError, VX_ERROR_TEXT("can't set attribute '%q'"), attr);
}
