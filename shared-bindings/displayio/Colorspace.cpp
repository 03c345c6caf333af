// displayio.Colorspace members, printed as displayio.Colorspace.NAME.
#include "shared-bindings/displayio/Colorspace.h"

#include "py/argcheck.h"
#include "py/vxprint.h"

// Defines one constant object per input format and a type whose dictionary lists them, so scripts
// choose a format by attribute and C code reads back the enum value it holds. The macro pastes a
// single name into the object, the enum constant and the printed name, which keeps the three in
// step.
#define COLORSPACE_MEMBER(name) \
    const displayio_colorspace_obj_t displayio_colorspace_##name##_obj = { \
        {&displayio_colorspace_type}, DISPLAYIO_COLORSPACE_##name, VX_QSTR_##name}

COLORSPACE_MEMBER(RGB888);
COLORSPACE_MEMBER(RGB565);
COLORSPACE_MEMBER(RGB565_SWAPPED);
COLORSPACE_MEMBER(RGB555);
COLORSPACE_MEMBER(RGB555_SWAPPED);
COLORSPACE_MEMBER(BGR565);
COLORSPACE_MEMBER(BGR565_SWAPPED);
COLORSPACE_MEMBER(BGR555);
COLORSPACE_MEMBER(BGR555_SWAPPED);
COLORSPACE_MEMBER(L8);

static void colorspace_print(const vx_print_t *print, vx_obj_t self_in, vx_print_kind_t kind) {
    (void)kind;
    const displayio_colorspace_obj_t *self = VX_OBJ_TO_PTR<const displayio_colorspace_obj_t>(self_in);
    vx_printf(print, "%q.%q.%q", VX_QSTR_displayio, VX_QSTR_Colorspace, (qstr)self->name);
}

displayio_colorspace_t displayio_colorspace_from_obj(vx_obj_t obj, qstr arg_name) {
    // The check must come before the read below, which takes the value straight from the object's
    // memory. Testing the type and not each member means that a new format needs no change here.
    vx_arg_validate_type(obj, &displayio_colorspace_type, arg_name);
    return (displayio_colorspace_t)VX_OBJ_TO_PTR<const displayio_colorspace_obj_t>(obj)->value;
}

// A format needs an entry in this table as well as its member object; without the entry scripts
// cannot look it up.
#define COLORSPACE_ENTRY(name) {VX_ROM_QSTR(VX_QSTR_##name), VX_ROM_PTR(&displayio_colorspace_##name##_obj)}
static const vx_rom_map_elem_t colorspace_locals_dict_table[] = {
    COLORSPACE_ENTRY(RGB888),
    COLORSPACE_ENTRY(RGB565),
    COLORSPACE_ENTRY(RGB565_SWAPPED),
    COLORSPACE_ENTRY(RGB555),
    COLORSPACE_ENTRY(RGB555_SWAPPED),
    COLORSPACE_ENTRY(BGR565),
    COLORSPACE_ENTRY(BGR565_SWAPPED),
    COLORSPACE_ENTRY(BGR555),
    COLORSPACE_ENTRY(BGR555_SWAPPED),
    COLORSPACE_ENTRY(L8),
};
static VX_DEFINE_CONST_DICT(colorspace_locals_dict, colorspace_locals_dict_table);

VX_DEFINE_CONST_OBJ_TYPE(displayio_colorspace_type, VX_QSTR_Colorspace, 0,
    vx_slot_print(colorspace_print),
    vx_slot_locals_dict(&colorspace_locals_dict));
