// Whole programs through the lexer, parser, compiler and interpreter.
#include <string>

#include "tests/unit/test_support.h"
#include "py/compile.h"
#include "py/lexer.h"
#include "py/parse.h"

// Runs whole Python programs and compares what they print, plus any uncaught exception, with an
// exact string. Each test hands source to run, which lexes, parses, compiles and calls it as a
// module. The fixtures differ in the memory they give the interpreter: the base setup, a heap of
// 8192 bytes, or a large heap with its own big Python stack. Tests of argument, frame and closure
// limits generate their source with joined and check sums that can be worked out by hand.
class Exec : public VmTest {};

// Runs src as a module; returns the console output, or the exception text.
static std::string run(const char *src) {
    // The console buffer outlives a single call, so without this a second run in the same test
    // would also return the first one's output.
    test_console.clear();
    // All stages sit inside the catch, so a syntax error from compiling and an error raised by the
    // running program come back in the same form.
    vx_obj_t exc = catch_raise([&] {
        vx_lexer_t *lex = vx_lexer_new_from_str_len(VX_QSTR__lt_string_gt_, src, strlen(src), 0);
        vx_parse_tree_t tree = vx_parse(lex, VX_PARSE_FILE_INPUT);
        vx_obj_t fun = vx_compile(&tree, VX_QSTR__lt_string_gt_, false);
        vx_call_function_0(fun);
    });
    std::string out = test_console;
    // Output printed before the exception is kept, and "!" marks where the exception text starts:
    // a program that only fails gives "!TypeError: ...".
    if (exc != VX_OBJ_NULL) {
        out += "!" + exception_text(exc);
    }
    // The console sends \r\n for each \n.
    std::string clean;
    for (size_t i = 0; i < out.size(); i++) {
        // Drops a \r only when \n follows, so "3\r\n" becomes "3\n" while a lone \r stays; the
        // bounds test keeps the look-ahead inside the string on the last character.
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
    // The first c() discards its 1; printing 2 shows that n lives on in the closure after outer
    // has returned.
    EXPECT_EQ(run("def outer():\n    n = 0\n    def inc():\n        nonlocal n\n        n += 1\n        return n\n    return inc\nc = outer()\nc()\nprint(c())"), "2\n");
}

TEST_F(Exec, Comprehensions) {
    EXPECT_EQ(run("print([x * x for x in range(5) if x % 2])"), "[1, 9]\n");
}

class ExecSmallHeap : public VmTest {
protected:
    void SetUp() override {
        // Has to precede the base SetUp, so the small size is in place when that runs.
        heap_size = 8192;
        VmTest::SetUp();
    }
};

TEST_F(ExecSmallHeap, GrowsAsNeeded) {
    EXPECT_EQ(run("print([x * x for x in range(5) if x % 2])"), "[1, 9]\n");
    EXPECT_EQ(run("print({i: i * i for i in range(3)})"), "{0: 0, 1: 1, 2: 4}\n");
}

// The return value 1 must be held while the finally block prints, and reach the caller afterwards.
TEST_F(Exec, FinallyRunsOnReturn) {
    EXPECT_EQ(run("def h():\n    try:\n        return 1\n    finally:\n        print('h finally')\nprint(h())"),
        "h finally\n1\n");
}

// Both managers are entered before the body runs, and x gets what the first __enter__ returned.
// Without an exception, __exit__ receives None.
TEST_F(Exec, WithStatement) {
    EXPECT_EQ(run("class CM:\n    def __enter__(self):\n        print('in')\n        return 1\n"
                  "    def __exit__(self, a, b, c):\n        print('out', a)\n"
                  "with CM() as x, CM():\n    print(x)\n"),
        "in\nin\n1\nout None\nout None\n");
}

// Managers exit in reverse order, b before a. A true result from __exit__ swallows the exception,
// so execution goes on after the "swallow" block; "keep" returns False and its KeyError reaches
// the outer except.
TEST_F(Exec, WithScript) {
    EXPECT_EQ(run(R"PY(class CM:
    def __init__(self, name):
        self.name = name
    def __enter__(self):
        print("enter", self.name)
        return self
    def __exit__(self, t, v, tb):
        print("exit", self.name, t.__name__ if t else None)
        return self.name == "swallow"

with CM("a") as a, CM("b"):
    print("inside", a.name)

with CM("swallow"):
    raise ValueError("gone")
print("after swallow")

try:
    with CM("keep"):
        raise KeyError("x")
except KeyError:
    print("propagated")
)PY"),
        "enter a\nenter b\ninside a\nexit b None\nexit a None\nenter swallow\nexit swallow ValueError\n"
        "after swallow\nenter keep\nexit keep KeyError\npropagated\n");
}

// Programs larger than the board's Python stack lets a script test run:
// calls with hundreds of keywords, wide frames, many cells.
class ExecBigPystack : public VmTest {
protected:
    // Static storage keeps the 256 KiB off the machine stack; the tests of this fixture share the
    // buffer.
    alignas(8) static inline unsigned char big_pystack[256 * 1024];
    void SetUp() override {
        heap_size = 1024 * 1024;
        VmTest::SetUp();
        // Comes after the base SetUp, so this buffer is the Python stack in force when the test
        // body starts.
        vx_pystack_init(big_pystack, big_pystack + sizeof(big_pystack));
    }
};

// Sources built like the generated code that meets these limits.
static std::string joined(int n, const char *fmt, const char *sep = ", ") {
    std::string s;
    char buf[64];
    for (int i = 0; i < n; i++) {
        // i is passed twice, so fmt may hold one or two %d; a surplus argument is ignored.
        // joined(3, "k%d=%d") gives "k0=0, k1=1, k2=2". A piece longer than 63 characters would be
        // cut.
        snprintf(buf, sizeof buf, fmt, i, i);
        if (i) {
            s += sep;
        }
        s += buf;
    }
    return s;
}

// The call instruction counts 8 bits each of positional and keyword
// arguments: longer calls pass lists and dictionaries instead, keeping the
// order of evaluation and the repeated-keyword error.
TEST_F(ExecBigPystack, CallsWithHundredsOfArguments) {
    std::string defs = "def f(*a, **k):\n    return len(a), sum(a), len(k), sum(k.values())\n"
                       "def g(a, b, *r, c=0, **k):\n    return a, b, len(r), c, len(k), k['k299']\n"
                       "class O:\n    def m(self, *a, **k):\n        return len(a), len(k)\n";
    std::string pos = joined(300, "%d");
    std::string kws = joined(300, "k%d=%d");
    // The values 0 to 299 add up to 299 * 300 / 2 = 44850.
    EXPECT_EQ(run((defs + "print(f(" + kws + "))").c_str()), "(0, 0, 300, 44850)\n");
    EXPECT_EQ(run((defs + "print(f(" + pos + ", " + kws + "))").c_str()), "(300, 44850, 300, 44850)\n");
    // a and b take 0 and 1, which leaves 298 for r; c is taken out by name, so k still holds 300
    // entries.
    EXPECT_EQ(run((defs + "print(g(" + pos + ", c=5, " + kws + "))").c_str()), "(0, 1, 298, 5, 300, 299)\n");
    EXPECT_EQ(run((defs + "print(O().m(" + pos + ", " + kws + "))").c_str()), "(300, 300)\n");
    // Unpacked dictionaries on both sides of the named keywords add two entries and 1 + 2 to the
    // sum: 302 and 44853.
    EXPECT_EQ(run((defs + "print(f(**{'x': 1}, " + kws + ", **{'y': 2}))").c_str()), "(0, 0, 302, 44853)\n");
    EXPECT_EQ(run((defs + "f(" + kws + ", k7=1)").c_str()),
        "!TypeError: function got multiple values for argument 'k7'");
    EXPECT_EQ(run((defs + "f(" + kws + ", **{'k9': 1})").c_str()),
        "!TypeError: function got multiple values for argument 'k9'");
    // v logs each argument as it is evaluated, so the log must read 0 to 299 for the positional
    // ones, then 1000 to 1299 for the keywords. The script does the comparison itself and prints
    // only the verdict.
    std::string logged = "log = []\ndef v(x):\n    log.append(x)\n    return x\n" + defs + "f(" +
                         joined(300, "v(%d)") + ", " + joined(300, "q%d=v(1000 + %d)") +
                         ")\nprint(log == list(range(300)) + list(range(1000, 1300)))";
    EXPECT_EQ(run(logged.c_str()), "True\n");
}

// Frames and preludes with fields wider than their first bytes: 300 targets
// after a star inside a function, 40 keyword-only parameters, and closures
// over 64 and more cells (up to the 255 the closure instruction counts).
TEST_F(ExecBigPystack, WideFramesAndPreludes) {
    // Of 400 items a takes the first and c0 to c299 the last 300, leaving 99 for b; c0 is
    // therefore 100 and c299 is 399.
    std::string unpack = "def h():\n    a, *b, " + joined(300, "c%d") +
                         " = list(range(400))\n    return a, len(b), c0, c299\nprint(h())";
    EXPECT_EQ(run(unpack.c_str()), "(0, 99, 100, 399)\n");
    std::string kwonly = "def k(*, " + joined(40, "a%d=%d") + "):\n    return a0 + a39\nprint(k(), k(a39=1))";
    EXPECT_EQ(run(kwonly.c_str()), "39 1\n");
    // g reads every v, so each is a closed-over variable and n is the number of cells. The sum is
    // n * (n - 1) / 2, for example 2016 for 64.
    for (int n : {63, 64, 65, 100, 255}) {
        std::string src = "def f():\n" + joined(n, "    v%d = %d", "\n") + "\n    def g():\n        return " +
                          joined(n, "v%d", " + ") + "\n    return g\nprint(f()())";
        EXPECT_EQ(run(src.c_str()), std::to_string(n * (n - 1) / 2) + "\n") << n << " cells";
    }
    // One variable past the limit. The script never calls f, so the error cannot depend on its
    // body running.
    std::string too_many = "def f():\n" + joined(256, "    v%d = %d", "\n") + "\n    def g():\n        return " +
                           joined(256, "v%d", " + ") + "\n    return g\n";
    EXPECT_EQ(run(too_many.c_str()), "!SyntaxError: too many closed-over variables");
}
