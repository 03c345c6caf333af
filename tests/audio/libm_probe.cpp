// The single-precision library functions of the firmware's build, for the
// reference renderer (tests/audio/effects_reference.py): each request on
// standard input is three little-endian words (operation, the bits of x and
// of y), answered at once by the bits of the result on standard output.
// Operations: 0 expf(x), 1 powf(x, y), 2 cosf(x).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

int main() {
    uint32_t req[3];
    while (fread(req, sizeof req[0], 3, stdin) == 3) {
        float x, y, r = 0;
        memcpy(&x, &req[1], 4);
        memcpy(&y, &req[2], 4);
        switch (req[0]) {
            case 0:
                r = expf(x);
                break;
            case 1:
                r = powf(x, y);
                break;
            case 2:
                r = cosf(x);
                break;
        }
        uint32_t bits;
        memcpy(&bits, &r, 4);
        fwrite(&bits, 4, 1, stdout);
        fflush(stdout);
    }
    return 0;
}
