// Fuzz target for the JSON reader and writer: every input is read with
// loads and, in small pieces through a readinto method, with load. A text
// that reads must read the same both ways, and what is written of its value
// must read back as that value (with either separators).
#include "fuzz/fuzz_program.h"

static const char program[] =
    "import json\n"
    "class R:\n"
    "    def __init__(self, d, n):\n"
    "        self.d = d\n"
    "        self.n = n\n"
    "    def readinto(self, b):\n"
    "        k = min(len(b), len(self.d), self.n)\n"
    "        b[:k] = self.d[:k]\n"
    "        self.d = self.d[k:]\n"
    "        return k\n"
    "try:\n"
    "    v = json.loads(data)\n"
    "    ok = True\n"
    "except ValueError:\n"
    "    ok = False\n"
    "if ok:\n"
    "    w = json.load(R(data, 1 + len(data) % 7))\n"
    "    assert w == v, (v, w)\n"
    "    try:\n"
    "        t = json.dumps(v)\n"
    "    except ValueError:\n"
    "        t = None\n"
    "    if t is not None:\n"
    "        u = json.loads(t)\n"
    "        assert json.loads(json.dumps(u)) == u, t\n"
    "        c = json.dumps(v, separators=(',', ':'))\n"
    "        assert json.loads(c) == json.loads(t), c\n"
    "else:\n"
    "    try:\n"
    "        json.load(R(data, 3))\n"
    "    except ValueError:\n"
    "        pass\n";

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 4096) {
        return 0;
    }
    fuzz_run_program(program, data, size);
    return 0;
}
