// Importing: built-in modules, files and packages from an in-memory file
// table (tests/unit/files_support.cpp), relative imports, compiled files,
// and the errors of each.
#include <string>

#include "tests/unit/files_support.h"
#include "tests/unit/test_support.h"
#include "tools/vxy-cross/vxysave.h"
#include "py/lexer.h"
#include "py/parse.h"
#include "py/vxstate.h"
#include "py/vxyfile.h"
#include "py/builtin.h"
#include "py/vxprint.h"

class Import : public VmTest {
protected:
    alignas(8) unsigned char big_pystack[16 * 1024];

    void SetUp() override {
        heap_size = 512 * 1024;
        VmTest::SetUp();
        vx_pystack_init(big_pystack, big_pystack + sizeof(big_pystack));
        test_files.clear();
        // As the supervisor sets it for every run.
        vx_obj_t path[3] = {VX_OBJ_NEW_QSTR(VX_QSTR_), VX_OBJ_NEW_QSTR(qstr_from_str("/")),
            VX_OBJ_NEW_QSTR(qstr_from_str("/lib"))};
        VX_STATE_VM(sys_mutable)[VX_SYS_MUTABLE_PATH] = vx_obj_new_list(3, path);
    }

    void TearDown() override {
        test_files.clear();
        VmTest::TearDown();
    }

    // Runs src as the main program; returns what it printed, then "!" and
    // the exception if one escaped.
    std::string run(const std::string &src) {
        test_console.clear();
        vx_obj_t exc = catch_raise([&] {
            vx_lexer_t *lex = vx_lexer_new_from_str_len(VX_QSTR__lt_string_gt_, src.data(), src.size(), 0);
            vx_parse_compile_execute(lex, VX_PARSE_FILE_INPUT, &VX_STATE_VM(dict_main), &VX_STATE_VM(dict_main));
        });
        std::string out;
        for (size_t i = 0; i < test_console.size(); i++) {
            if (test_console[i] != '\r') {
                out += test_console[i];
            }
        }
        if (exc != VX_OBJ_NULL) {
            out += "!" + exception_text(exc);
        }
        return out;
    }

    // The compiled file of src, as vxy-cross writes it.
    std::string compiled(const std::string &src, const char *source_name) {
        std::string *out = new std::string;
        vx_obj_t exc = catch_raise([&] {
            vx_vxy_compile(*out, src.data(), src.size(), qstr_from_str(source_name));
        });
        EXPECT_EQ(exc, VX_OBJ_NULL) << exception_text(exc);
        std::string r = *out;
        delete out;
        return r;
    }
};

TEST_F(Import, BuiltinModules) {
    EXPECT_EQ(run("import sys, gc, builtins, errno, ombrel, usys\n"
                  "print(sys, usys is sys, errno.ENOENT, ombrel.const(7), builtins.len('ab'))\n"
                  "import __main__\n"
                  "x = 3\n"
                  "print(__main__.x, 'sys' in sys.modules)\n"),
        "<module 'sys'> True 2 7 2\n3 False\n");
    // Built-in namespaces are read-only; builtins redirects stores into the
    // override dictionary, sys takes a new path.
    EXPECT_EQ(run("import gc\ngc.x = 1"), "!AttributeError: can't set attribute 'x'");
    EXPECT_EQ(run("import builtins\nbuiltins.foo = 5\nprint(foo, builtins.foo)\ndel builtins.foo\nprint(foo)"),
        "5 5\n!NameError: name 'foo' isn't defined");
    EXPECT_EQ(run("import sys\nsys.path = ['/x']\nprint(sys.path)\nsys.version = 1"),
        "['/x']\n!AttributeError: can't set attribute 'version'");
}

TEST_F(Import, SysValues) {
    EXPECT_EQ(run("import sys\n"
                  "print(sys.version)\nprint(sys.version_info, sys.platform, sys.byteorder)\n"
                  "print(sys.implementation)\n"
                  "i = sys.implementation\n"
                  "print(i.name, i.version, i._machine, i._vxy, len(i), i[0], i == ('velorin', (10, 4, 0, ''), "
                  "'MIMXRT1170-EVK with mimxrt1176', 774))\n"
                  "print(sys.argv, sys.path, sys.modules, sys.maxsize, sys.maxsize + 1)\n"),
        "3.4.0; Velorin 10.4.0-alpha.2 on 2026-09-16\n(3, 4, 0) Zephyr little\n"
        "(name='velorin', version=(10, 4, 0, ''), _machine='MIMXRT1170-EVK with mimxrt1176', _vxy=774)\n"
        "velorin (10, 4, 0, '') MIMXRT1170-EVK with mimxrt1176 774 4 velorin True\n"
        "[] ['', '/', '/lib'] {} 2147483647 2147483648\n");
    EXPECT_EQ(run("import sys\ntry:\n    sys.exit(3)\nexcept SystemExit as e:\n    print(e.args)\n"
                  "try:\n    sys.exit()\nexcept SystemExit as e:\n    print(e.args)\n"),
        "(3,)\n()\n");
}

TEST_F(Import, FilesAndModuleObjects) {
    test_files["/lib/m.py"] = "print('loading m')\nvalue = 42\n_hidden = 1\ndef f():\n    return value\n";
    test_files["/n.py"] = "def __getattr__(name):\n    return 'dyn ' + name\n";
    EXPECT_EQ(run("import m\nimport m\nprint(m, m.f(), m.__file__, m.__name__)\n"
                  "import sys\nprint(sys.modules['m'] is m, m.__dict__['value'])\n"
                  "m.extra = 1\ndel m.value\nprint(sorted(m.__dict__.keys()))\n"
                  "import n\nprint(n.anything)\n"
                  "from m import *\nprint('f' in globals(), '_hidden' in globals())\n"),
        "loading m\n<module 'm' from '/lib/m.py'> 42 /lib/m.py m\nTrue 42\n"
        "['__file__', '__name__', '_hidden', 'extra', 'f']\ndyn anything\nTrue False\n");
}

TEST_F(Import, SearchOrder) {
    // The first sys.path entry wins; .py wins over .vxy; a directory with an
    // __init__ is a package, one without gives way to a file of its name.
    test_files["/a.py"] = "where = 'root'";
    test_files["/lib/a.py"] = "where = 'lib'";
    test_files["/lib/b.py"] = "where = 'py'";
    test_files["/lib/b.vxy"] = compiled("where = 'vxy'", "b.py");
    test_files["/lib/c.vxy"] = compiled("where = 'vxy only'", "c.py");
    test_files["/d/x.py"] = "";
    test_files["/d.py"] = "where = 'file beside a plain directory'";
    EXPECT_EQ(run("import a, b, c, d\nprint(a.where, b.where, c.where, c.__file__, d.where)"),
        "root py vxy only /lib/c.vxy file beside a plain directory\n");
}

TEST_F(Import, FilesAgainstBuiltins) {
    // A file beats an extensible built-in, never an ordinary one; with an
    // empty sys.path only built-ins are found, and loaded modules are passed
    // over.
    test_files["/errno.py"] = "mine = True";
    test_files["/gc.py"] = "raise Exception('never run')";
    test_files["/lib/collections.py"] = "deque = 'my deque'";
    test_files["/other.py"] = "";
    // (errno.NAME of a number folds at compile time: look at other names.)
    EXPECT_EQ(run("import errno, gc, other, collections\nprint(errno.mine, errno, gc.collect is not None, "
                  "collections.deque)\n"
                  "import sys\nsys.path = []\nimport errno\nprint(errno, errno.errorcode[2])\n"
                  "import other\n"),
        "True <module 'errno' from 'errno.py'> True my deque\n<module 'errno'> ENOENT\n"
        "!ImportError: no module named 'other'");
}

TEST_F(Import, Packages) {
    test_files["/pkg/__init__.py"] = "print('pkg init')\nlevel = 0\n";
    test_files["/pkg/sub/__init__.py"] = "level = 1\n";
    test_files["/pkg/sub/leaf.py"] = "level = 2\nfrom . import sibling\nfrom .. import top\n"
                                     "from ..sub import sibling as again\n";
    test_files["/pkg/sub/sibling.py"] = "name = 'sibling'\n";
    test_files["/pkg/top.py"] = "name = 'top'\n";
    test_files["/pkg/lazy.py"] = "name = 'lazy'\n";
    EXPECT_EQ(run("import pkg.sub.leaf\nprint(pkg.level, pkg.sub.level, pkg.sub.leaf.level)\n"
                  "print(pkg.sub.leaf.sibling.name, pkg.sub.leaf.top.name, pkg.sub.leaf.again is pkg.sub.sibling)\n"
                  "print(pkg.__path__, pkg)\n"
                  "from pkg import lazy\nprint(lazy.name, pkg.lazy is lazy)\n"
                  "from pkg.sub import leaf as l2\nprint(l2 is pkg.sub.leaf)\n"
                  "print(__import__('pkg.sub', None, None, ('x',)) is pkg.sub, __import__('pkg.sub') is pkg)\n"
                  "import pkg.sub.leaf as L\nprint(L is pkg.sub.leaf)\n"),
        "pkg init\n0 1 2\nsibling top True\npkg <module 'pkg' from 'pkg/__init__.py'>\nlazy True\nTrue\nTrue True\n"
        "True\n");
}

TEST_F(Import, NamespacePackagesAndCompiledInit) {
    test_files["/lib/ns/mod.py"] = "value = 'in namespace'\n";
    test_files["/lib/empty/"] = "";
    test_files["/cpkg/__init__.vxy"] = compiled("from . import part\nname = 'compiled init'\n", "cpkg/__init__.py");
    test_files["/cpkg/part.py"] = "name = 'part'\n";
    EXPECT_EQ(run("import ns.mod, empty\nprint(ns, ns.__path__, ns.mod.value, empty.__path__)\n"
                  "import cpkg\nprint(cpkg.name, cpkg.part.name, cpkg.__file__)\n"),
        "<module 'ns'> /lib/ns in namespace /lib/empty\ncompiled init part cpkg/__init__.vxy\n");
}

TEST_F(Import, ManyModules) {
    // A tree of 50 modules: 5 packages of 9 modules each (plus their
    // __init__ files), every module pulling in the one before it relatively
    // and the first module of the previous package absolutely.
    for (int p = 0; p < 5; p++) {
        std::string pkg = "/lib/p" + std::to_string(p);
        test_files[pkg + "/__init__.py"] = "count = 0\n";
        for (int m = 0; m < 9; m++) {
            std::string src;
            if (m > 0) {
                src += "from . import m" + std::to_string(m - 1) + " as prev\n";
            }
            if (p > 0 && m == 0) {
                src += "import p" + std::to_string(p - 1) + ".m8 as prev\n";
            }
            src += "total = " + std::to_string(p * 9 + m) + ((m > 0 || p > 0) ? " + prev.total\n" : "\n");
            test_files[pkg + "/m" + std::to_string(m) + ".py"] = src;
        }
    }
    EXPECT_EQ(run("import p4.m8, sys\nprint(p4.m8.total, len([k for k in sys.modules if k.startswith('p')]))\n"),
        std::to_string(44 * 45 / 2) + " 50\n");
}

TEST_F(Import, FailedModuleIsForgotten) {
    test_files["/bad.py"] = "print('running bad')\nhalf = 1\nraise ValueError('broken')\n";
    test_files["/pkg/__init__.py"] = "";
    test_files["/pkg/worse.py"] = "import bad\n";
    EXPECT_EQ(run("import sys\n"
                  "for i in range(2):\n"
                  "    try:\n"
                  "        import pkg.worse\n"
                  "    except ValueError as e:\n"
                  "        print(e, 'bad' in sys.modules, 'pkg.worse' in sys.modules, 'pkg' in sys.modules)\n"),
        "running bad\nbroken False False True\nrunning bad\nbroken False False True\n");
    // A syntax error in the file is raised as it is.
    test_files["/syn.py"] = "def (:\n";
    EXPECT_EQ(run("import syn"), "!SyntaxError: invalid syntax");
}

TEST_F(Import, Errors) {
    test_files["/pkg/__init__.py"] = "";
    test_files["/plain.py"] = "x = 1\n";
    struct {
        const char *src;
        const char *out;
    } cases[] = {
        {"import nothere", "!ImportError: no module named 'nothere'"},
        {"import pkg.nothere", "!ImportError: no module named 'pkg.nothere'"},
        {"import plain.sub", "!ImportError: no module named 'plain.sub'"},
        {"import gc.sub", "!ImportError: no module named 'gc.sub'"},
        {"from plain import y", "!ImportError: can't import name y"},
        {"from pkg import nothere", "!ImportError: no module named 'pkg.nothere'"},
        {"from . import x", "!ImportError: can't perform relative import"},
        {"from .. import x", "!ImportError: can't perform relative import"},
        {"__import__('')", "!ValueError: "},
        {"__import__('plain', None, None, None, -1)", "!ValueError: "},
        {"__import__('x', 5, None, None, 1)", "!TypeError: "},
    };
    for (auto &c : cases) {
        EXPECT_EQ(run(c.src), c.out) << c.src;
    }
    // Names and paths that are not text (each case puts sys.path back).
    EXPECT_EQ(run("__import__(5)"), "!TypeError: can't convert 'int' object to str implicitly");
    EXPECT_EQ(run("import sys\nsys.path = [None]\ntry:\n    import fresh\nfinally:\n    sys.path = ['', '/', '/lib']"),
        "!TypeError: can't convert 'NoneType' object to str implicitly");
    EXPECT_EQ(run("import sys\nsys.path = 5\ntry:\n    import fresh\nfinally:\n    sys.path = ['', '/', '/lib']"),
        "!TypeError: object 'int' isn't a tuple or list");
    test_files["/pkg2/__init__.py"] = "__path__ = 3\n";
    EXPECT_EQ(run("import pkg2.x"), "!TypeError: can't convert 'int' object to str implicitly");
    EXPECT_EQ(run("__import__('x', {'__name__': 7}, None, None, 1)"),
        "!TypeError: can't convert 'int' object to str implicitly");
    // Candidate paths live in a 96-byte buffer.
    EXPECT_EQ(run("import " + std::string(100, 'a')), "!RuntimeError: ");
}

TEST_F(Import, RelativeFromPackageInit) {
    // In a package's __init__ the first level is the package itself.
    test_files["/a/__init__.py"] = "from . import b\nfrom .b import f\n";
    test_files["/a/b.py"] = "def f():\n    return 'f of b'\n";
    test_files["/a/c/__init__.py"] = "from .. import b as up\n";
    EXPECT_EQ(run("import a, a.c\nprint(a.f(), a.c.up is a.b)\n"
                  "print(__import__('b', {'__name__': 'a.x'}, None, ('f',), 1).f())\n"),
        "f of b True\nf of b\n");
}

// A module with constants of every kind and nested code of every kind.
static const char compiled_module_src[] = R"PY(
s = 'short'
long_s = 'a string far too long to be worth interning, with ünïcödé'
b = b'\x00\xffbytes'
e = b''
ints = (0, -1, 47, 48, -17, 1073741823, -1073741824)
big = (12345678901234567890, -98765432109876543210987654321, 2**100, 1 << 31, -(2**30))
floats = (1.5, -0.0, 1e-30, 3.4e38, 1e39, -1e39, float('inf'), 0.1, 123456.789, 1.17549435e-38)
cplx = (2j, 0j, 1e-3j, 2.5e30j, -3j, 1.5 - 0.5j)
nested = ((1, ('x', None)), (), (True, False, ...))
def deco(f):
    return f
@deco
def fn(a, b=2, *args, k, kd=4, **kw):
    return (a, b, args, k, kd, sorted(kw))
def outer(n):
    def inner(m):
        return n * m
    return inner
def gen(n):
    for i in range(n):
        yield i * i
    return 'done'
class Base:
    cls_attr = 'base'
    def __init__(self, v):
        self.v = v
    def get(self):
        return self.v
class Derived(Base):
    def get(self):
        return 'derived ' + str(super().get())
def trying():
    try:
        raise KeyError('k')
    except KeyError as err:
        return 'caught %s' % err
    finally:
        pass
squares = [x * x for x in range(5) if x % 2]
table = {k: v for k, v in (('a', 1), ('b', 2))}
lam = lambda x, y=1: x - y
def report():
    print(s, long_s, b, e, ints, big)
    print(floats)
    print(cplx, nested)
    print(fn(1, 2, 3, k=5, z=6), outer(3)(4), list(gen(4)), Derived(7).get(), Derived.cls_attr)
    print(trying(), squares, table, lam(5), lam(5, 2))
    g = gen(2)
    next(g), next(g)
    try:
        next(g)
    except StopIteration as stop:
        print('stop', stop.value)
)PY";

TEST_F(Import, CompiledSameAsSource) {
    test_files["/lib/msrc.py"] = compiled_module_src;
    test_files["/lib/mvxy.vxy"] = compiled(compiled_module_src, "mvxy.py");
    std::string from_source = run("import msrc\nmsrc.report()");
    std::string from_compiled = run("import mvxy\nmvxy.report()");
    EXPECT_EQ(from_source.find("!"), std::string::npos) << from_source;
    EXPECT_EQ(from_compiled, from_source);
    // Tracebacks name the source the file was compiled from.
    test_files["/lib/boom.vxy"] = compiled("def f():\n    raise ValueError('x')\nf()\n", "boom.py");
    vx_obj_t exc = catch_raise([&] {
        vx_lexer_t *lex = vx_lexer_new_from_str_len(VX_QSTR__lt_string_gt_, "import boom", 11, 0);
        vx_parse_compile_execute(lex, VX_PARSE_FILE_INPUT, &VX_STATE_VM(dict_main), &VX_STATE_VM(dict_main));
    });
    ASSERT_NE(exc, VX_OBJ_NULL);
    test_console.clear();
    vx_obj_print_exception(&vx_plat_print, exc);
    EXPECT_NE(test_console.find("File \"boom.py\", line 2, in f"), std::string::npos) << test_console;
}

// Loads bytes as a compiled module; "ok", or the exception text.
static std::string load_vxy(const std::string &data) {
    vx_obj_t exc = catch_raise([&] {
        vx_obj_t mod = vx_obj_new_module(qstr_from_str("loaded"));
        vx_raw_code_load_mem(reinterpret_cast<const byte *>(data.data()), data.size(),
            reinterpret_cast<vx_module_context_t *>(VX_OBJ_TO_PTR<vx_obj_module_t>(mod)));
    });
    return exc == VX_OBJ_NULL ? "ok" : exception_text(exc);
}

static std::string bytes(std::initializer_list<int> b) {
    std::string s;
    for (int c : b) {
        s += (char)c;
    }
    return s;
}

TEST_F(Import, CompiledFileChecks) {
    // Header, one qstr (static <module> as the source name), no constants,
    // then the module body: signature, size, name, and the instructions.
    auto file = [](std::initializer_list<int> header, std::initializer_list<int> tables,
                   std::initializer_list<int> code) {
        return bytes(header) + bytes(tables) + bytes({(int)(code.size() << 3)}) + bytes(code);
    };
    const auto H = {0x56, 6, 3, 31};
    const auto T = {1, 0, 15};
    const char *bad = "ValueError: incompatible .vxy file";
    struct {
        std::string data;
        const char *result;
    } cases[] = {
        {file(H, T, {0x00, 0x02, 0x00, 0x51, 0x63}), "ok"},
        {file({0x4f, 6, 3, 31}, T, {0x00, 0x02, 0x00, 0x51, 0x63}),
            "ValueError: Ombrel .vxy file; use Velorin vxy-cross"},
        {file({0x56, 5, 3, 31}, T, {0x00, 0x02, 0x00, 0x51, 0x63}), bad},
        {file({0x56, 6, 3, 32}, T, {0x00, 0x02, 0x00, 0x51, 0x63}), bad},
        // Bytecode files do not check the sub-version; native ones do, and
        // then are refused for being native.
        {file({0x56, 6, 0, 31}, T, {0x00, 0x02, 0x00, 0x51, 0x63}), "ok"},
        {file({0x56, 6, 3 | (1 << 2), 31}, T, {0x00, 0x02, 0x00, 0x51, 0x63}),
            "ValueError: native code in .vxy unsupported"},
        {file({0x56, 6, 3 | 0x80, 31}, T, {0x00, 0x02, 0x00, 0x51, 0x63}),
            "ValueError: native code in .vxy unsupported"},
        {file({0x56, 6, 2 | (1 << 2), 31}, T, {0x00, 0x02, 0x00, 0x51, 0x63}), bad},
        {file({0x56, 6, 3 | 0x40, 31}, T, {0x00, 0x02, 0x00, 0x51, 0x63}), bad},
        // Tables: a static-pool number past the pool, the null qstr, bad UTF-8
        // text, an unknown constant kind, no source name.
        {file(H, {1, 0, (217 << 1) | 1}, {0x00, 0x02, 0x00, 0x51, 0x63}), bad},
        {file(H, {1, 0, 1}, {0x00, 0x02, 0x00, 0x51, 0x63}), bad},
        {file(H, {1, 0, 4, 0xc3, 0x28, 0}, {0x00, 0x02, 0x00, 0x51, 0x63}), bad},
        {file(H, {1, 1, 15, 11}, {0x00, 0x02, 0x00, 0x51, 0x63}), bad},
        {file(H, {1, 1, 15, 5, 1, 0xff, 0}, {0x00, 0x02, 0x00, 0x51, 0x63}), bad},
        {file(H, {1, 1, 15, 7, 2, '1', 'x'}, {0x00, 0x02, 0x00, 0x51, 0x63}), bad},
        {file(H, {1, 1, 15, 8, 1, 'x'}, {0x00, 0x02, 0x00, 0x51, 0x63}), bad},
        {file(H, {0, 0}, {0x00, 0x02, 0x00, 0x51, 0x63}), bad},
        // Bytecode: string, constant and child indices past their tables, a
        // local past the frame, a jump into the middle of an instruction or
        // out of the code, falling off the end, an unknown opcode, a size
        // field longer than the code, an unwind past the function's blocks.
        {file(H, T, {0x00, 0x02, 0x00, 0x10, 0x01, 0x63}), bad},
        {file(H, T, {0x00, 0x02, 0x01, 0x51, 0x63}), bad},
        {file(H, T, {0x00, 0x02, 0x00, 0x23, 0x00, 0x63}), bad},
        {file(H, T, {0x00, 0x02, 0x00, 0x32, 0x00, 0x63}), bad},
        {file(H, T, {0x00, 0x02, 0x00, 0xb1, 0x63}), bad},
        {file(H, T, {0x00, 0x02, 0x00, 0x24, 0x01, 0x63}), bad},
        {file(H, T, {0x00, 0x02, 0x00, 0x42, 0x40 + 1, 0x51, 0x63}), "ok"},
        {file(H, T, {0x00, 0x02, 0x00, 0x42, 0x40 - 1, 0x51, 0x63}), bad},
        {file(H, T, {0x00, 0x02, 0x00, 0x42, 0x40 + 3, 0x51, 0x63}), bad},
        {file(H, T, {0x00, 0x02, 0x00, 0x51}), bad},
        {file(H, T, {0x00, 0x02, 0x00, 0x00, 0x63}), bad},
        {file(H, T, {0x00, 0x0a, 0x00, 0x51, 0x63}), bad},
        {file(H, T, {0x00, 0x02, 0x00, 0x40, 0x40 + 1, 0x01, 0x51, 0x63}), bad},
        // A raw code of another kind.
        {bytes(H) + bytes(T) + bytes({(5 << 3) | 1, 0x00, 0x02, 0x00, 0x51, 0x63}), bad},
        // A child count with no children after it.
        {bytes(H) + bytes(T) + bytes({(5 << 3) | 4, 0x00, 0x02, 0x00, 0x51, 0x63, 2}), bad},
        // Lengths far beyond the data: nothing is reserved up front.
        {bytes(H) + bytes({0x8f, 0xff, 0xff, 0x7f, 0}), bad},
        {bytes(H) + bytes({1, 1, 15, 5, 0x8f, 0xff, 0xff, 0x7f}), bad},
        {bytes(H) + bytes(T) + bytes({0x8f, 0xff, 0xff, 0x78}), bad},
    };
    for (auto &c : cases) {
        EXPECT_EQ(load_vxy(c.data), c.result) << testing::PrintToString(c.data);
    }
}

TEST_F(Import, DamagedCompiledFiles) {
    // Every truncation and many one-byte changes of a real file are either
    // loaded or refused with an exception; none reads past the data (the
    // sanitizer build checks).
    std::string good = compiled(compiled_module_src, "m.py");
    ASSERT_EQ(load_vxy(good), "ok");
    for (size_t n = 0; n < good.size(); n++) {
        EXPECT_EQ(load_vxy(good.substr(0, n)), "ValueError: incompatible .vxy file") << n;
    }
    for (size_t i = 0; i < good.size(); i++) {
        for (int mask : {0x01, 0x40, 0x80, 0xff}) {
            std::string damaged = good;
            damaged[i] = (char)(damaged[i] ^ mask);
            load_vxy(damaged);
            gc_collect();
        }
    }
}
