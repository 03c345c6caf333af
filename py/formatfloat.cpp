// Float to text.
#include <cstdio>
#include <cstring>

#include "py/obj.h"
#include "py/vxprint.h"

// Writes f in format e, f or g (upper case for E, F, G) with the given
// precision and sign character into buf; returns the length written.
int vx_format_float(vx_float_t f, char *buf, size_t buf_size, char fmt, int prec, char sign) {
    char spec[8];
    char *p = spec;
    *p++ = '%';
    if (sign) {
        *p++ = sign;
    }
    *p++ = '.';
    *p++ = '*';
    *p++ = fmt;
    *p = '\0';
    if (prec < 0) {
        prec = 6;
    }
    int n = snprintf(buf, buf_size, spec, prec, (double)f);
    if (n < 0) {
        buf[0] = '\0';
        return 0;
    }
    if ((size_t)n >= buf_size) {
        n = (int)buf_size - 1;
    }
    return n;
}
