#!/usr/bin/env python3
"""Builds the two read-only interned-string pools.

The static pool has a fixed order (compiled files refer to its entries by
number); the constant pool holds every other name the sources use, sorted so
that lookups can binary-search it. Names come from VX_QSTR_<ident> uses in the
sources and from py/qstrdefs.txt, which also spells out the strings whose
identifier form needs escapes (for example <module>).

Writes qstrdefs.generated.h (the enumeration) and qstrdata.generated.cpp (the
pools), each only when its content changed.
"""
import argparse
import os
import re
import sys

STATIC = [
    "", "", "__dir__", "\n", " ", "*", "/", "<module>", "_", "__call__", "__class__",
    "__delitem__", "__enter__", "__exit__", "__getattr__", "__getitem__", "__hash__",
    "__init__", "__int__", "__iter__", "__len__", "__main__", "__module__", "__name__",
    "__new__", "__next__", "__qualname__", "__repr__", "__setitem__", "__str__",
    "ArithmeticError", "AssertionError", "AttributeError", "BaseException", "EOFError",
    "Ellipsis", "Exception", "GeneratorExit", "ImportError", "IndentationError",
    "IndexError", "KeyError", "KeyboardInterrupt", "LookupError", "MemoryError",
    "NameError", "NoneType", "NotImplementedError", "OSError", "OverflowError",
    "RuntimeError", "StopIteration", "SyntaxError", "SystemExit", "TypeError",
    "ValueError", "ZeroDivisionError", "abs", "all", "any", "append", "args", "bool",
    "builtins", "bytearray", "bytecode", "bytes", "callable", "chr", "classmethod",
    "clear", "close", "const", "copy", "count", "dict", "dir", "divmod", "end",
    "endswith", "eval", "exec", "extend", "find", "format", "from_bytes", "get",
    "getattr", "globals", "hasattr", "hash", "id", "index", "insert", "int", "isalpha",
    "isdigit", "isinstance", "islower", "isspace", "issubclass", "isupper", "items",
    "iter", "join", "key", "keys", "len", "list", "little", "locals", "lower", "lstrip",
    "main", "map", "ombrel", "next", "object", "open", "ord", "pop", "popitem", "pow",
    "print", "range", "read", "readinto", "readline", "remove", "replace", "repr",
    "reverse", "rfind", "rindex", "round", "rsplit", "rstrip", "self", "send", "sep",
    "set", "setattr", "setdefault", "sort", "sorted", "split", "start", "startswith",
    "staticmethod", "step", "stop", "str", "strip", "sum", "super", "throw", "to_bytes",
    "tuple", "type", "update", "upper", "utf-8", "value", "values", "write", "zip",
    "<dictcomp>", "<genexpr>", "<lambda>", "<listcomp>", "<setcomp>", "__abs__",
    "__add__", "__and__", "__bool__", "__complex__", "__contains__", "__delete__",
    "__divmod__", "__eq__", "__float__", "__floordiv__", "__ge__", "__get__", "__gt__",
    "__iadd__", "__invert__", "__isub__", "__le__", "__lshift__", "__lt__", "__matmul__",
    "__mod__", "__mul__", "__ne__", "__neg__", "__or__", "__pos__", "__pow__",
    "__radd__", "__rand__", "__rfloordiv__", "__rlshift__", "__rmatmul__", "__rmod__",
    "__rmul__", "__ror__", "__rpow__", "__rrshift__", "__rshift__", "__rsub__",
    "__rtruediv__", "__rxor__", "__set__", "__sub__", "__truediv__", "__xor__",
]
assert len(STATIC) == 217

ESCAPES = {
    " ": "space", "\n": "newline", "\r": "cr", "\t": "tab", "*": "star", "/": "slash",
    "<": "lt", ">": "gt", "-": "hyphen", ".": "dot", "%": "percent", "#": "hash",
    "(": "paren_open", ")": "paren_close", ":": "colon", "=": "equals", ",": "comma",
    "?": "question", "!": "bang", "+": "plus", "@": "at", "[": "bracket_open",
    "]": "bracket_close", "{": "brace_open", "}": "brace_close", "'": "squot",
    '"': "dquot", "\\": "backslash", "~": "tilde", "^": "caret", "&": "amp",
    "|": "pipe", "$": "dollar", ";": "semicolon",
}


def ident_of(s):
    """The identifier suffix naming string s (after VX_QSTR_)."""
    out = []
    for c in s:
        if c.isalnum() and c.isascii() or c == "_":
            out.append(c)
        elif c in ESCAPES:
            out.append("_" + ESCAPES[c] + "_")
        else:
            out.append("_0x%02x_" % ord(c))
    return "".join(out)


def split_args(text, pos):
    """The comma-separated arguments of a macro call whose '(' ends at pos."""
    out, depth, cur = [], 0, []
    while pos < len(text):
        c = text[pos]
        if c in "([{":
            depth += 1
        elif c in ")]}":
            if depth == 0:
                break
            depth -= 1
        if c == "," and depth == 0:
            out.append("".join(cur).strip())
            cur = []
        else:
            cur.append(c)
        pos += 1
    out.append("".join(cur).strip())
    return out


def qhash(data):
    h = 5381
    for c in data:
        h = ((h * 33) ^ c) & 0xFFFFFFFF
    h &= 0xFF
    return h or 1


def c_string(data):
    out = []
    for c in data:
        ch = chr(c)
        if ch == '"' or ch == "\\":
            out.append("\\" + ch)
        elif 32 <= c < 127:
            out.append(ch)
        else:
            out.append("\\%03o" % c)
    return '"' + "".join(out) + '"'


def write_if_changed(path, text):
    try:
        with open(path) as f:
            if f.read() == text:
                return
    except OSError:
        pass
    tmp = path + ".tmp"
    with open(tmp, "w") as f:
        f.write(text)
    os.replace(tmp, path)


# Must match qstr_filter_key in py/qstr.cpp.
FILTER_BITS = 16384


def filter_bits(e):
    """The string's two bits in the filter: its class (hash, length, first
    and last bytes) mixed by two multiplications, the top 14 bits of each."""
    first = e[0] if e else 0
    last = e[-1] if e else 0
    cls = qhash(e) | (len(e) & 0xFF) << 8 | first << 16 | last << 24
    return ((cls * 0x9E3779B1 & 0xFFFFFFFF) >> 18, (cls * 0x85EBCA6B & 0xFFFFFFFF) >> 18)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--out", required=True)
    ap.add_argument("--list", required=True, help="file listing the sources to scan")
    ap.add_argument("--defs", default=os.path.join(os.path.dirname(__file__), "..", "py", "qstrdefs.txt"))
    args = ap.parse_args()

    # Strings spelled out in the definitions file (one per line, '#' starts a
    # comment line; a line may be written as a Python string literal).
    extra = []
    with open(args.defs) as f:
        for line in f:
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            if line[0] in "'\"":
                line = eval(line)  # a quoted literal, for strings with spaces or escapes
            extra.append(line)

    special = {ident_of(s): s for s in STATIC[2:] + extra}
    names = set(extra)
    pat = re.compile(r"\bVX_QSTR_(\w+)")
    with open(args.list) as f:
        files = [l.strip() for l in f if l.strip()]
    texts = []
    for path in files:
        try:
            with open(path, encoding="utf-8", errors="replace") as src:
                texts.append(src.read())
        except OSError:
            continue

    def add(ident):
        if ident not in ("NULL", "number_of", ""):
            names.add(special.get(ident, ident))

    # Macros that paste a parameter into a name (VX_QSTR_##param): every use of
    # such a macro names the interned string of that argument.
    pasting = {}
    define = re.compile(r"#\s*define\s+(\w+)\(([^)]*)\)((?:[^\n]*\\\n)*[^\n]*)")
    for text in texts:
        for m in define.finditer(text):
            params = [p.strip() for p in m.group(2).split(",")]
            for pm in re.finditer(r"VX_QSTR_##\s*(\w+)", m.group(3)):
                if pm.group(1) in params:
                    pasting.setdefault(m.group(1), set()).add(params.index(pm.group(1)))
    for text in texts:
        for m in pat.finditer(text):
            add(m.group(1))
        for macro, indices in pasting.items():
            for m in re.finditer(r"\b%s\(" % re.escape(macro), text):
                args_ = split_args(text, m.end())
                for i in indices:
                    if i < len(args_) and re.fullmatch(r"\w+", args_[i]):
                        add(args_[i])

    static_set = set(STATIC)
    const = sorted((n for n in names if n not in static_set), key=lambda s: s.encode())
    for s in STATIC + const:
        if len(s.encode()) > 255:
            sys.exit("interned string too long: %r" % s)

    # The enumeration.
    h = ["// Generated by tools/makeqstrdata.py. Do not edit.", "#pragma once", "",
         "enum : size_t {", "    VX_QSTR_NULL = 0,", "    VX_QSTR_ = 1,"]
    seen = {"NULL", ""}
    for i, s in enumerate(STATIC[2:] + const, start=2):
        ident = ident_of(s)
        if ident in seen:
            sys.exit("two interned strings share the identifier %s" % ident)
        seen.add(ident)
        h.append("    VX_QSTR_%s = %d," % (ident, i))
    h.append("    VX_QSTR_number_of = %d," % (len(STATIC) + len(const)))
    h.append("};")
    h.append("#define VX_QSTR_STATIC_POOL_LEN (%d)" % len(STATIC))
    h.append("#define VX_QSTR_CONST_POOL_LEN (%d)" % len(const))
    h.append("")

    # The pools.
    def pool(name, entries, prev, total_prev, is_sorted):
        enc = [s.encode() for s in entries]
        n = len(enc)
        out = []
        out.append("struct %s_layout_t {" % name)
        out.append("    const qstr_pool_t *prev;")
        out.append("    size_t total_prev_len : 31;")
        out.append("    size_t is_sorted : 1;")
        out.append("    size_t alloc, len;")
        out.append("    qstr_hash_t *hashes;")
        out.append("    qstr_len_t *lengths;")
        out.append("    const char *qstrs[%d];" % n)
        out.append("};")
        out.append("extern constinit const %s_layout_t %s_full;" % (name, name))
        out.append("constinit const %s_layout_t %s_full = {" % (name, name))
        out.append("    %s, %d, %d, 10, %d," % (prev, total_prev, 1 if is_sorted else 0, n))
        out.append("    const_cast<qstr_hash_t *>(vx_qstr_rom_hashes + %d), const_cast<qstr_len_t *>(vx_qstr_rom_lengths + %d), {"
                   % (total_prev, total_prev))
        for e in enc:
            out.append("        %s," % c_string(e))
        out.append("    }};")
        out.append('extern const qstr_pool_t %s __attribute__((alias("%s_full")));' % (name, name))
        return out

    c = ["// Generated by tools/makeqstrdata.py. Do not edit.", '#include "py/qstr.h"', ""]
    # The hashes and lengths of both read-only pools in one array each, so
    # that a read-only qstr number indexes them directly; each pool points
    # at its part.
    rom = [e.encode() for e in STATIC + const]
    c.append("const qstr_hash_t vx_qstr_rom_hashes[%d] = {%s};" % (len(rom), ", ".join(str(qhash(e)) for e in rom)))
    c.append("const qstr_len_t vx_qstr_rom_lengths[%d] = {%s};" % (len(rom), ", ".join(str(len(e)) for e in rom)))
    c.append("")
    c += pool("vx_qstr_static_pool", STATIC, "nullptr", 0, False)
    c.append("")
    c += pool("vx_qstr_const_pool", const, "&vx_qstr_static_pool", len(STATIC), True)
    c.append("")
    # The static pool keeps its fixed numbering; this is its entries 2..
    # (not the null and empty strings) in byte order, for binary search.
    order = sorted(range(2, len(STATIC)), key=lambda i: STATIC[i].encode())
    # A bit per class of every read-only entry: a string whose class bit is
    # clear is in neither read-only pool, with no search.
    bits = [0] * (FILTER_BITS // 8)
    for e in (x.encode() for x in STATIC[1:] + const):
        for b in filter_bits(e):
            bits[b >> 3] |= 1 << (b & 7)
    c.append("extern const uint8_t vx_qstr_rom_filter[%d];" % len(bits))
    c.append("const uint8_t vx_qstr_rom_filter[%d] = {%s};" % (len(bits), ", ".join(map(str, bits))))
    c.append("extern const uint8_t vx_qstr_static_sorted[%d];" % len(order))
    c.append("const uint8_t vx_qstr_static_sorted[%d] = {%s};" % (len(order), ", ".join(map(str, order))))
    c.append("")

    write_if_changed(os.path.join(args.out, "qstrdefs.generated.h"), "\n".join(h) + "\n")
    write_if_changed(os.path.join(args.out, "qstrdata.generated.cpp"), "\n".join(c) + "\n")


if __name__ == "__main__":
    main()
