// Fuzz target for struct formats: the input is a format and a buffer
// (split at the first 0xff byte). Whatever the format, sizing, unpacking
// and packing must agree: the values unpacked from the buffer pack into
// calcsize bytes that unpack to the same values.
#include "fuzz/fuzz_program.h"

static const char program[] =
    "import struct\n"
    "i = data.find(b'\\xff')\n"
    "f, buf = (data, b'') if i < 0 else (data[:i], data[i + 1:])\n"
    "try:\n"
    "    n = struct.calcsize(f)\n"
    "except (ValueError, OverflowError):\n"
    "    n = None\n"
    "if n is not None and n <= 4096:\n"
    "    b = (buf * (n // max(1, len(buf)) + 1))[:n] if buf else bytes(n)\n"
    "    v = struct.unpack(f, b)\n"
    "    p = struct.pack(f, *v)\n"
    "    assert len(p) == n\n"
    "    assert repr(struct.unpack(f, p)) == repr(v), (f, v)\n"
    "    q = bytearray(n + 3)\n"
    "    struct.pack_into(f, q, 2, *v)\n"
    "    assert repr(struct.unpack_from(f, q, 2)) == repr(v)\n";

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 512) {
        return 0;
    }
    fuzz_run_program(program, data, size);
    return 0;
}
