// Deeply nested source: every path on which the compiler recurses over the
// tree checks the machine stack, so nesting ends in "maximum recursion depth
// exceeded", never in a crash; and the machine keeps working afterwards.
#include <functional>
#include <pthread.h>
#include <string>

#include "py/compile.h"
#include "py/lexer.h"
#include "py/parse.h"
#include "py/vxstate.h"
#include "tests/unit/test_support.h"

namespace {

// Feeds generated source, deeply nested or very long, through the lexer, parser and compiler and
// checks how it ends. The string builders produce the source, and compile_text compiles it on a
// thread with a small stack and reports "ok" or the text of the exception. The parameterised test
// expects the recursion error for each row of its table, then compiles a small program in the same
// interpreter to show that it still works. The last test expects plain success for long or
// scope-nested shapes.
class CompileDeep : public VmTest {
protected:
    void SetUp() override {
        // Assigned before the base SetUp, so the larger size is already in place when that runs.
        heap_size = 256 * 1024;
        VmTest::SetUp();
    }
};

// Runs f on a thread with a small machine stack whose limit keeps the
// usual reserve, as on the board: a recursion that skips its check overflows
// the real stack and crashes instead of raising.
const size_t SMALL_STACK = 96 * 1024;

// Returns only after the thread has ended, so f and whatever it captures by reference stay valid,
// and results that f writes can be read straight after the call. The saved top and limit describe
// the caller's stack, while body installs those of the thread.
void run_on_small_stack(const std::function<void()> &f) {
    char *main_top = VX_STATE_THREAD(stack_top); // restored exactly: no drift from call to call
    size_t main_limit = VX_STATE_THREAD(stack_limit);
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, SMALL_STACK);
    pthread_t t;
    // Captures nothing, because only then does a lambda convert to the plain function pointer
    // pthread_create takes; f travels through arg instead.
    auto body = [](void *arg) -> void * {
        vx_stack_ctrl_init();
        // 96 KiB less 32 KiB leaves a limit of 64 KiB; the rest is room for calls made after the
        // last check that passed.
        vx_stack_set_limit(SMALL_STACK - 32 * 1024);
        (*static_cast<const std::function<void()> *>(arg))();
        return nullptr;
    };
    pthread_create(&t, &attr, body, const_cast<std::function<void()> *>(&f));
    pthread_join(t, nullptr);
    pthread_attr_destroy(&attr);
    // Must follow the join: put back earlier, these values could be overwritten by the running
    // thread, or be checked against the wrong stack.
    vx_stack_set_top(main_top);
    vx_stack_set_limit(main_limit);
}

std::string repeat(const std::string &s, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; i++) {
        out += s;
    }
    return out;
}

// Each head opens a block one level deeper: indented("if x:", 2, "pass") gives "if x:", then "if
// x:" after 4 spaces, then "pass" after 8.
std::string indented(const std::string &head, size_t n, const std::string &body) {
    std::string out;
    for (size_t i = 0; i < n; i++) {
        out += std::string(4 * i, ' ') + head + "\n";
    }
    return out + std::string(4 * n, ' ') + body + "\n";
}

// The source is compiled but never called, so undefined names such as y do no harm. The exception
// is caught and turned into text on the small thread itself, and only a std::string crosses back.
std::string compile_text(const std::string &src) {
    std::string out;
    run_on_small_stack([&] {
        vx_obj_t exc = catch_raise([&] {
            vx_lexer_t *lex = vx_lexer_new_from_str_len(VX_QSTR__lt_string_gt_, src.data(), src.size(), 0);
            vx_parse_tree_t tree = vx_parse(lex, VX_PARSE_FILE_INPUT);
            vx_compile(&tree, VX_QSTR__lt_string_gt_, false);
        });
        out = exc == VX_OBJ_NULL ? "ok" : exception_text(exc);
    });
    return out;
}

const char *const RECURSION = "RuntimeError: maximum recursion depth exceeded";

// src is a function, so the long strings are built when a test runs and not during static
// initialisation. name becomes part of the test name, so it must be unique and free of spaces and
// punctuation.
struct DeepCase {
    const char *name;
    std::function<std::string()> src;
};

class CompileDeepRecursion : public CompileDeep, public testing::WithParamInterface<DeepCase> {};

TEST_P(CompileDeepRecursion, RaisesAndRecovers) {
    EXPECT_EQ(compile_text(GetParam().src()), RECURSION);
    // The machine is still sound.
    EXPECT_EQ(compile_text("def f(a):\n    return [a, (a, [a])]\n"), "ok");
}

// Spread over a 64 KiB limit, 3000 levels leave about 21 bytes a level, too little for a recursive
// call's frame.
const size_t N = 3000;

std::string nested_try(size_t depth) {
    std::string s = indented("try:", depth, "pass");
    // Closes the innermost try first, as indentation demands. The test compares before it
    // decrements, so i runs from depth - 1 down to 0 and the unsigned counter ends the loop
    // correctly; a depth of 0 adds nothing.
    for (size_t i = depth; i-- > 0;) {
        s += std::string(4 * i, ' ') + "finally:\n" + std::string(4 * i + 4, ' ') + "pass\n";
    }
    return s;
}

// The indented block rows use 1000 levels, not N, since their text grows with the square of the
// depth: about 2 MB of spaces at 1000, about 18 MB at 3000.
const DeepCase recursion_cases[] = {
    {"NestedLists", [] { return "x = " + repeat("[", N) + "y" + repeat("]", N); }},
    {"UnaryMinus", [] { return "x = " + repeat("-", N) + "y"; }},
    {"Not", [] { return "x = " + repeat("not ", N) + "y"; }},
    {"Power", [] { return "x = " + repeat("a ** ", N) + "a"; }},
    {"Calls", [] { return "x = " + repeat("f(", N) + repeat(")", N); }},
    {"KeywordValues", [] { return "x = " + repeat("f(a=", N) + "1" + repeat(")", N); }},
    {"DictValues", [] { return "x = " + repeat("{1: ", N) + "1" + repeat("}", N); }},
    {"Sets", [] { return "x = " + repeat("{", N) + "1" + repeat("}", N); }},
    {"ConditionalExpressions", [] { return "x = " + repeat("a if b else ", N) + "c"; }},
    {"AssignmentExpressions", [] { return "x = " + repeat("(a := ", N) + "1" + repeat(")", N); }},
    {"SubscriptsInSlices", [] { return "x = y[" + repeat("y[", N) + "1:2" + repeat("]", N) + "]"; }},
    {"AndOrConditions", [] { return "if " + repeat("(a and ", N) + "b" + repeat(")", N) + ":\n    pass"; }},
    {"NotConditions", [] { return "if " + repeat("not (a or ", N) + "b" + repeat(")", N) + ":\n    pass"; }},
    {"NestedIfBlocks", [] { return indented("if x:", 1000, "pass"); }},
    {"NestedWhileBlocks", [] { return indented("while x:", 1000, "break"); }},
    {"NestedTryBlocks", [] { return nested_try(1000); }},
    {"ComprehensionForClauses", [] { return "x = [1 " + repeat("for a in b ", N) + "]"; }},
    {"NestedListTargets", [] { return repeat("[", N) + "a" + repeat("]", N) + " = 1"; }},
    {"NestedTupleTargets", [] { return repeat("(", N) + "a" + repeat(", b)", N) + " = 1"; }},
    {"NestedDeleteTargets", [] { return "del " + repeat("(", N) + "a" + repeat(", b)", N); }},
    {"WithItems", [] { return "with " + repeat("a, ", N) + "a:\n    pass"; }},
    {"WithItemsAndTargets", [] { return "with " + repeat("a as b, ", N) + "a:\n    pass"; }},
    {"AsyncWithItems", [] { return "async def f():\n    async with " + repeat("a, ", N) + "a:\n        pass"; }},
    {"Yield", [] { return "def f():\n    x = " + repeat("(yield ", N) + "a" + repeat(")", N); }},
};

INSTANTIATE_TEST_SUITE_P(Nesting, CompileDeepRecursion, testing::ValuesIn(recursion_cases),
    [](const testing::TestParamInfo<DeepCase> &info) { return std::string(info.param.name); });

// Nesting that the compiler walks without recursing (scopes are compiled
// one after the other, flat lists in a loop) compiles.
TEST_F(CompileDeep, FlatAndScopeNestingCompiles) {
    // Deeper than N, so a shape that cost a recursive call per element would hit the limit here
    // too.
    const size_t n = 4000;
    struct {
        const char *name;
        std::string src;
    } cases[] = {
        {"lambdas", "x = " + repeat("lambda: ", n) + "1"},
        {"lambda closures", "x = " + [&] {
             // a0 belongs to the outermost lambda and must be closed over to reach the innermost
             // body, 199 scopes further in; a199 is that body's own parameter.
             std::string s;
             for (size_t i = 0; i < 200; i++) {
                 s += "lambda a" + std::to_string(i) + ": ";
             }
             return s + "a0 + a199";
         }()},
        {"nested defs", indented("def f():", 200, "pass")},
        {"nested comprehensions", "x = " + repeat("[", 500) + "1" + repeat(" for a in b]", 500)},
        {"long sums", "x = " + repeat("a + ", n) + "a"},
        {"long comparison chains", "x = " + repeat("a < ", n) + "a"},
        {"attribute chains", "x = y" + repeat(".a", n)},
        {"subscript chains", "x = y" + repeat("[0]", n)},
        {"elif chains", "if a:\n    pass\n" + repeat("elif a:\n    pass\n", 1000)},
        {"decorators", repeat("@d\n", 1000) + "def f(): pass"},
        {"globals", "def f():\n    global " + [&] {
             std::string s = "g0";
             for (size_t i = 1; i < 1000; i++) {
                 s += ", g" + std::to_string(i);
             }
             return s;
         }()},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(compile_text(c.src), "ok") << c.name;
    }
}

} // namespace
