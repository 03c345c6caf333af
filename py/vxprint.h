// Text sinks and the formatter used for all output of the system.
#pragma once

#include <cstdarg>

#include "py/obj.h"

#define VX_FMT_LEFT (0x001)
#define VX_FMT_PLUS (0x002)
#define VX_FMT_SPACE (0x004)
#define VX_FMT_PREFIX (0x008)
#define VX_FMT_ZERO_SIGN (0x010)
#define VX_FMT_CENTER (0x020)
#define VX_FMT_PERCENT (0x040)
#define VX_FMT_OCTAL_O (0x080)
#define VX_FMT_POINT (0x100)
#define VX_FMT_SEP_SHIFT (9)
#define VX_FMT_SEP(c) ((unsigned)(c) << VX_FMT_SEP_SHIFT)
#define VX_FMT_GET_SEP(flags) ((char)((flags) >> VX_FMT_SEP_SHIFT))

typedef void (*vx_print_strn_t)(void *data, const char *str, size_t len);

struct vx_print_t {
    void *data;
    vx_print_strn_t print_strn;
};

// The console's standard output (newlines sent as CR LF).
extern const vx_print_t vx_plat_print;
// Standard output as Python sees it (sys.stdout; the console until streams exist).
extern const vx_print_t vx_sys_stdout_print;

struct compressed_string;

int vx_print_str(const vx_print_t *print, const char *str);
int vx_print_strn(const vx_print_t *print, const char *str, size_t len, unsigned flags, char fill, int width);
int vx_print_vx_int(const vx_print_t *print, vx_obj_t x, unsigned base, int base_char, unsigned flags, char fill,
                    int width, int prec);
int vx_print_float(const vx_print_t *print, char fmt, unsigned flags, char fill, vx_float_t f, int width, int prec);
int vx_printf(const vx_print_t *print, const char *fmt, ...);
int vx_vprintf(const vx_print_t *print, const char *fmt, va_list args);
int vx_cprintf(const vx_print_t *print, const compressed_string *compressed_fmt, ...);
int vx_vcprintf(const vx_print_t *print, const compressed_string *compressed_fmt, va_list args);

// Hooks the number modules provide: integer text (with optional prefix and
// grouping) and float text. Both write into buf when it is big enough.
char *vx_obj_int_formatted(char **buf, size_t *buf_size, size_t *fmt_size, vx_obj_t self_in, int base,
                           const char *prefix, char base_char, char comma);
int vx_format_float(vx_float_t f, char *buf, size_t buf_size, char fmt, int prec, char sign);
