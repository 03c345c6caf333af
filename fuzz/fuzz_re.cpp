// Fuzz target for regular expressions: the input is a pattern and a
// subject (split at the first 0xff byte), each a str when it is UTF-8 and
// bytes otherwise. The pattern is compiled and run by match, search, sub
// (with a template and a function) and split; a match's groups must lie
// inside the subject, in order.
#include "fuzz/fuzz_program.h"

static const char program[] =
    "import re\n"
    "i = data.find(b'\\xff')\n"
    "p, s = (data, b'') if i < 0 else (data[:i], data[i + 1:])\n"
    "def text(b):\n"
    "    try:\n"
    "        return str(b, 'utf-8')\n"
    "    except ValueError:\n"
    "        return b\n"
    "p, s = text(p), text(s)\n"
    "try:\n"
    "    rx = re.compile(p)\n"
    "except ValueError:\n"
    "    rx = None\n"
    "if rx is not None:\n"
    "    for m in (rx.match(s), rx.search(s), rx.search(s, 1), rx.match(s, 0, len(s) // 2)):\n"
    "        if m is not None:\n"
    "            a, b = m.span()\n"
    "            assert 0 <= a <= b <= len(s), (a, b)\n"
    "            for g in range(len(m.groups()) + 1):\n"
    "                x, y = m.span(g)\n"
    "                assert (x, y) == (-1, -1) or 0 <= x <= y <= len(s), (g, x, y)\n"
    "                if x >= 0:\n"
    "                    assert m.group(g) == s[x:y]\n"
    "    try:\n"
    "        rx.sub('<\\\\1\\\\g<0>>' if isinstance(s, str) else b'<\\\\1\\\\g<0>>', s)\n"
    "    except IndexError:\n"
    "        pass\n"
    "    rx.sub(lambda m: m.group(0), s)\n"
    "    try:\n"
    "        rx.split(s, 3)\n"
    "    except NotImplementedError:\n"
    "        pass\n";

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // Nested loops take the backtracker exponential time by design: inputs
    // stay small enough for that to stay quick.
    if (size > 96) {
        return 0;
    }
    fuzz_run_program(program, data, size);
    return 0;
}
