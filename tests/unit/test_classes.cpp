// Python classes meeting native types that have properties: the accessor
// flag decides whether the property is seen, and a subclass inherits it.
#include <string>

#include "tests/unit/test_support.h"
#include "py/compile.h"
#include "py/lexer.h"
#include "py/objfun.h"
#include "py/objtype.h"
#include "py/parse.h"

// Runs small Python programs against two native types that share one constructor and one property
// table and differ in the accessor flag. The test stores both types as globals, since the sources
// look them up by name; run then compiles and calls a source and hands back its console text, with
// the exception text after a '!' if it raised. Attribute reads and stores in the source reach the
// native getter and setter, which first find the record behind the instance.
class Classes : public VmTest {};

struct gadget_t {
    vx_obj_base_t base;
    vx_int_t value;
};

extern const vx_obj_type_t test_gadget_type;

static vx_obj_t gadget_make_new(const vx_obj_type_t *type, size_t n_args, size_t n_kw, const vx_obj_t *args) {
    gadget_t *g = vx_obj_malloc(gadget_t, type);
    g->value = 1;
    return VX_OBJ_FROM_PTR(g);
}

// The property functions reach the native record of a subclass instance too.
static gadget_t *gadget_of(vx_obj_t self_in) {
    vx_obj_t native = vx_obj_cast_to_native_base(self_in, VX_OBJ_FROM_PTR(&test_gadget_type));
    // Reading self.value inside Early's __init__ gets here before the native part is set up; this
    // check raises the NotImplementedError the test expects, so it must stay ahead of the pointer
    // use.
    vx_obj_assert_native_inited(native);
    return VX_OBJ_TO_PTR<gadget_t>(native);
}

static vx_obj_t gadget_get_value(vx_obj_t self_in) {
    return VX_OBJ_NEW_SMALL_INT(gadget_of(self_in)->value);
}
static VX_DEFINE_CONST_FUN_OBJ_1(gadget_get_value_obj, gadget_get_value);

static vx_obj_t gadget_set_value(vx_obj_t self_in, vx_obj_t value) {
    // The factor ten shows that the setter ran: storing 4 reads back as 40, where a plain
    // attribute store would read back as 4.
    gadget_of(self_in)->value = vx_obj_get_int(value) * 10;
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_2(gadget_set_value_obj, gadget_set_value);

static const vx_obj_property_t gadget_value_obj = {{&vx_type_property},
    {VX_OBJ_FROM_PTR(&gadget_get_value_obj), VX_OBJ_FROM_PTR(&gadget_set_value_obj), vx_const_none}};

static const vx_rom_map_elem_t gadget_locals_table[] = {
    {VX_ROM_QSTR(VX_QSTR_value), VX_ROM_PTR(&gadget_value_obj)},
};
static VX_DEFINE_CONST_DICT(gadget_locals_dict, gadget_locals_table);

VX_DEFINE_CONST_OBJ_TYPE(test_gadget_type, VX_QSTR_object, TYPE_FLAG_ACCESSOR_HOOKS,
    vx_slot_make_new(gadget_make_new),
    vx_slot_locals_dict(&gadget_locals_dict));

// The same table on a type that does not declare it.
VX_DEFINE_CONST_OBJ_TYPE(test_undeclared_type, VX_QSTR_object, 0,
    vx_slot_make_new(gadget_make_new),
    vx_slot_locals_dict(&gadget_locals_dict));

namespace {

std::string run(const char *src) {
    test_console.clear();
    vx_obj_t exc = catch_raise([&] {
        vx_lexer_t *lex = vx_lexer_new_from_str_len(VX_QSTR__lt_string_gt_, src, strlen(src), 0);
        vx_parse_tree_t tree = vx_parse(lex, VX_PARSE_FILE_INPUT);
        vx_call_function_0(vx_compile(&tree, VX_QSTR__lt_string_gt_, false));
    });
    std::string out;
    // Carriage returns are dropped so that the expected texts can use a bare newline.
    for (char c : test_console) {
        if (c != '\r') {
            out += c;
        }
    }
    return exc == VX_OBJ_NULL ? out : out + "!" + exception_text(exc);
}

} // namespace

TEST_F(Classes, NativePropertiesNeedTheAccessorFlagAndReachSubclasses) {
    vx_store_global(qstr_from_str("Gadget"), VX_OBJ_FROM_PTR(&test_gadget_type));
    vx_store_global(qstr_from_str("Undeclared"), VX_OBJ_FROM_PTR(&test_undeclared_type));
    EXPECT_EQ(run("g = Gadget()\nprint(g.value)\ng.value = 4\nprint(g.value)"), "1\n40\n");
    // The empty __dict__ shows that the store of 7 went through the inherited setter and left no
    // attribute on the instance.
    EXPECT_EQ(run("class Sub(Gadget):\n    pass\ns = Sub()\nprint(s.value)\ns.value = 7\nprint(s.value, s.__dict__)"),
        "1\n70 {}\n");
    EXPECT_EQ(run("class Early(Gadget):\n    def __init__(self):\n        print(self.value)\nEarly()"),
        "!NotImplementedError: Call super().__init__() before accessing native object.");
    // The message names 'object' because both types are defined under that name.
    EXPECT_EQ(run("print(Undeclared().value)"), "!AttributeError: 'object' object has no attribute 'value'");
}
