// The settings file, "/settings.toml": key = value lines in a small subset
// of TOML, read afresh for every lookup straight from the FAT layer, so the
// supervisor can read its tunables before any Python heap exists.
#pragma once

#include <cstddef>
#include <cstdint>

#include "py/obj.h"

enum settings_err_t {
    SETTINGS_OK = 0,
    SETTINGS_ERR_OPEN = 1,       // no VELORDISK filesystem, or the file cannot be opened
    SETTINGS_ERR_UNICODE = 2,    // a \u or \U escape names no Unicode scalar value
    SETTINGS_ERR_LENGTH = 3,     // the value does not fit the caller's buffer
    SETTINGS_ERR_NOT_FOUND = 4,  // the key is not in the file
    SETTINGS_ERR_BAD_VALUE = 5,  // the value is malformed or of the wrong type
};

struct vstr_t;

// A byte source the scanner reads from: fills buf with up to max bytes and
// returns how many (0 at the end or on a read error).
struct settings_source_t {
    size_t (*read)(void *ctx, uint8_t *buf, size_t max);
    void *ctx;
};

// Scans a settings text for key (the lookup's algorithm, without the file):
// the value goes to out (a fixed buffer counts the bytes beyond its
// capacity without storing them) and *quoted tells whether it was a quoted
// string.
settings_err_t settings_scan(const settings_source_t *src, const char *key, vstr_t *out, bool *quoted);
// The same over a text in memory.
settings_err_t settings_scan_text(const char *text, size_t len, const char *key, vstr_t *out, bool *quoted);

// Conversions of a bare value's text. An integer with automatic base
// (decimal, 0x hexadecimal, leading 0 octal) and optional sign, trailing
// white space allowed; false when nothing or not all of it converts or it
// does not fit 64 bits.
bool settings_parse_int64(const char *text, size_t len, int64_t *out);
// A float: optional sign, then exactly inf or nan, or a number the
// interpreter's float parser takes whole.
bool settings_parse_float(const char *text, size_t len, vx_float_t *out);

// Lookups in /settings.toml.
settings_err_t settings_get_vstr(const char *key, vstr_t *vstr, bool *quoted);
settings_err_t settings_get_buf_terminated(const char *key, char *buf, size_t size, bool *quoted);
// The raw text, quoted or not; no type check and no report (os.getenv).
settings_err_t settings_get_raw_vstr(const char *key, vstr_t *vstr);
// Typed lookups for the supervisor: a quoted string, a bare integer (that
// fits a machine int) or a bare float. Failures other than a missing file
// or key are reported on the console; the output is left alone on failure.
settings_err_t settings_get_str(const char *key, char *buf, size_t size);
settings_err_t settings_get_int(const char *key, vx_int_t *value);
settings_err_t settings_get_float(const char *key, vx_float_t *value);
// A str for a quoted value, else the first of bool, int, float that fits
// (supervisor.get_setting). Needs the Python heap.
settings_err_t settings_get_obj(const char *key, vx_obj_t *value);
// The report the typed lookups print, on the given channel.
void settings_print_error(const vx_print_t *print, const char *key, settings_err_t err);
