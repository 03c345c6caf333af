// Whole programs through the lexer, parser, compiler and interpreter.
#include <string>

#include "tests/unit/test_support.h"
#include "py/compile.h"
#include "py/lexer.h"
#include "py/parse.h"

// Runs small Python programs from source text to printed output and compares the whole output with
// the expected text. run() empties the shared test_console, then parses, compiles and calls the
// program inside catch_raise, and returns what was printed with an escaped exception appended. The
// small-heap fixture sends programs through the same path with heap_size set to 8192.
class Exec : public VmTest {};

// Runs src as a module; returns the console output, or the exception text.
static std::string run(const char *src) {
    test_console.clear();
    vx_obj_t exc = catch_raise([&] {
        vx_lexer_t *lex = vx_lexer_new_from_str_len(VX_QSTR__lt_string_gt_, src, strlen(src), 0);
        vx_parse_tree_t tree = vx_parse(lex, VX_PARSE_FILE_INPUT);
        vx_obj_t fun = vx_compile(&tree, VX_QSTR__lt_string_gt_, false);
        vx_call_function_0(fun);
    });
    std::string out = test_console;
    // The exception text follows whatever was printed before the raise, so an unexpected error
    // shows up as a failed comparison.
    if (exc != VX_OBJ_NULL) {
        out += "!" + exception_text(exc);
    }
    // The console sends \r\n for each \n.
    std::string clean;
    for (size_t i = 0; i < out.size(); i++) {
        // A \r is dropped when a \n follows; one that the program prints on its own stays.
        if (out[i] == '\r' && i + 1 < out.size() && out[i + 1] == '\n') {
            continue;
        }
        clean += out[i];
    }
    return clean;
}

TEST_F(Exec, Smoke) {
    EXPECT_EQ(run("print(1 + 2)"), "3\n");
    EXPECT_EQ(run("x = 5\nwhile x > 0:\n    x -= 1\nprint(x)"), "0\n");
    EXPECT_EQ(run("def f(a, b=2):\n    return a * b\nprint(f(3), f(3, 4))"), "6 12\n");
    EXPECT_EQ(run("for i in range(3):\n    print(i)"), "0\n1\n2\n");
    EXPECT_EQ(run("try:\n    1/0\nexcept ZeroDivisionError as e:\n    print('caught', e)"), "caught division by zero\n");
    EXPECT_EQ(run("class A:\n    def __init__(self, v):\n        self.v = v\n    def get(self):\n        return self.v\nprint(A(7).get())"), "7\n");
    EXPECT_EQ(run("def g():\n    yield 1\n    yield 2\nfor x in g():\n    print(x)"), "1\n2\n");
    EXPECT_EQ(run("def outer():\n    n = 0\n    def inc():\n        nonlocal n\n        n += 1\n        return n\n    return inc\nc = outer()\nc()\nprint(c())"), "2\n");
}

TEST_F(Exec, Comprehensions) {
    EXPECT_EQ(run("print([x * x for x in range(5) if x % 2])"), "[1, 9]\n");
}

class ExecSmallHeap : public VmTest {
protected:
    void SetUp() override {
        // Set before the base SetUp, so that the value is in place when that runs.
        heap_size = 8192;
        VmTest::SetUp();
    }
};

TEST_F(ExecSmallHeap, GrowsAsNeeded) {
    EXPECT_EQ(run("print([x * x for x in range(5) if x % 2])"), "[1, 9]\n");
    EXPECT_EQ(run("print({i: i * i for i in range(3)})"), "{0: 0, 1: 1, 2: 4}\n");
}
