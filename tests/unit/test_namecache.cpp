// Global names looked up in namespaces other than the program's own: the
// remembered answers of one namespace never answer for another, even when a
// new namespace takes a dropped one's memory. The programs get a native
// run_in(source, namespace) that runs source with that dictionary as its
// globals, as exec() does.
#include <string>

#include "tests/unit/test_support.h"
#include "py/compile.h"
#include "py/lexer.h"
#include "py/misc.h"
#include "py/objdict.h"
#include "py/objfun.h"
#include "py/objstr.h"
#include "py/parse.h"

class NameCache : public VmTest {};

namespace {

vx_obj_t run_in(vx_obj_t src_in, vx_obj_t globals_in) {
    size_t len;
    const char *src = vx_obj_str_get_data(src_in, &len);
    vx_lexer_t *lex = vx_lexer_new_from_str_len(VX_QSTR__lt_string_gt_, src, len, 0);
    vx_obj_dict_t *globals = VX_OBJ_TO_PTR<vx_obj_dict_t>(globals_in);
    return vx_parse_compile_execute(lex, VX_PARSE_FILE_INPUT, globals, globals);
}
VX_DEFINE_CONST_FUN_OBJ_2(run_in_obj, run_in);

std::string run(const char *src) {
    test_console.clear();
    vx_obj_t exc = catch_raise([&] {
        vx_store_global(qstr_from_str("run_in"), VX_OBJ_FROM_PTR(&run_in_obj));
        vx_lexer_t *lex = vx_lexer_new_from_str_len(VX_QSTR__lt_string_gt_, src, strlen(src), 0);
        vx_parse_tree_t tree = vx_parse(lex, VX_PARSE_FILE_INPUT);
        vx_call_function_0(vx_compile(&tree, VX_QSTR__lt_string_gt_, false));
    });
    std::string out;
    for (char c : test_console) {
        if (c != '\r') {
            out += c;
        }
    }
    return exc == VX_OBJ_NULL ? out : out + "!" + exception_text(exc);
}

} // namespace

TEST_F(NameCache, EachNamespaceAnswersForItself) {
    EXPECT_EQ(run(R"PY(
code = "def get():\n    return x\n"
one, two = {"x": "one"}, {"x": "two"}
run_in(code, one)
run_in(code, two)
print(one["get"](), two["get"](), one["get"]())
two["x"] = "two again"
print(two["get"](), one["get"]())
del one["x"]
try:
    one["get"]()
except NameError as e:
    print("NameError:", e)
one["x"] = "back"
print(one["get"]())
one.clear()
try:
    one["get"]
except KeyError:
    print("cleared")
one["x"] = "one again"
run_in(code, one)
print(one["get"](), two["get"]())
)PY"),
        "one two one\ntwo again one\nNameError: name 'x' isn't defined\nback\ncleared\none again two again\n");
}

TEST_F(NameCache, NamespacesReusingMemoryAndCopies) {
    // Dropped namespaces are collected and their memory taken by new ones;
    // a copy carries the same table contents in a dictionary of its own.
    EXPECT_EQ(run(R"PY(
import gc
code = "def get():\n    return x\n"
ok = 0
for i in range(40):
    ns = {"x": i}
    run_in(code, ns)
    if ns["get"]() == i:
        ok += 1
    copy = ns.copy()
    copy["x"] = -i
    run_in(code, copy)
    if copy["get"]() == -i and ns["get"]() == i:
        ok += 1
    del ns, copy
    gc.collect()
print(ok)
)PY"),
        "80\n");
}

TEST_F(NameCache, BuiltinShadowedInOneNamespaceOnly) {
    EXPECT_EQ(run(R"PY(
code = "def n(s):\n    return len(s)\n"
plain, shadowed = {}, {"len": lambda s: -1}
run_in(code, plain)
run_in(code, shadowed)
print(plain["n"]("abc"), shadowed["n"]("abc"))
plain["len"] = lambda s: -2
del shadowed["len"]
print(plain["n"]("abc"), shadowed["n"]("abc"))
)PY"),
        "3 -1\n-2 3\n");
}

TEST_F(NameCache, NewDictionaryAtAFreedOnesAddress) {
    // A copy gets its keys without being added to: only its own making
    // tells that the namespace at that address is a new one. The freed
    // namespace's table still holds the old entry.
    vx_obj_t exc = catch_raise([&] {
        qstr x = qstr_from_str("x");
        vx_obj_t tmpl = vx_obj_new_dict(0);
        for (const char *name : {"a", "b", "c", "d"}) {
            vx_obj_dict_store(tmpl, VX_OBJ_NEW_QSTR(qstr_from_str(name)), vx_const_none);
        }
        vx_obj_dict_store(tmpl, VX_OBJ_NEW_QSTR(x), VX_OBJ_NEW_SMALL_INT(2));
        vx_obj_t old = vx_obj_new_dict(0);
        vx_obj_dict_store(old, VX_OBJ_NEW_QSTR(x), VX_OBJ_NEW_SMALL_INT(1));
        vx_obj_dict_t *saved = vx_globals_get();
        vx_globals_set(VX_OBJ_TO_PTR<vx_obj_dict_t>(old));
        EXPECT_EQ(vx_load_global(x), VX_OBJ_NEW_SMALL_INT(1));
        EXPECT_EQ(vx_load_global(x), VX_OBJ_NEW_SMALL_INT(1));
        vx_globals_set(saved);
        m_free(VX_OBJ_TO_PTR<vx_obj_dict_t>(old));
        vx_obj_t copy = vx_obj_dict_copy(tmpl);
        ASSERT_EQ(copy, old) << "the copy was meant to take the freed namespace's place";
        vx_globals_set(VX_OBJ_TO_PTR<vx_obj_dict_t>(copy));
        EXPECT_EQ(vx_load_global(x), VX_OBJ_NEW_SMALL_INT(2));
        vx_globals_set(saved);
    });
    EXPECT_EQ(exc, VX_OBJ_NULL);
}
