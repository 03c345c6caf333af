// Lookups in /settings.toml on the VELORDISK drive, through the FAT layer
// directly, and the typed getters with their reports.
#include "supervisor/shared/settings.h"

#include <cstring>

#include "py/misc.h"
#include "py/obj.h"
#include "py/objint.h"
#include "py/runtime.h"
#include "py/vxprint.h"
#include "supervisor/shared/filesystem.h"

namespace {

// Serves as the scanner's byte source; ctx is the open fat_file_t. A read error returns 0, which
// the scanner takes for the end of the file, so a key not reached by then comes back as not found.
size_t fat_read(void *ctx, uint8_t *buf, size_t max) {
    uint32_t n = 0;
    if (f_read((fat_file_t *)ctx, buf, (uint32_t)max, &n) != FR_OK) {
        return 0;
    }
    return n;
}

// Looks the key up with a fixed buffer of size bytes; LENGTH when the value
// and a terminator do not fit.
settings_err_t get_fixed(const char *key, char *buf, size_t size, bool *quoted) {
    // With a fixed buffer the scanner stores only what fits but goes on counting, so v.len is the
    // value's full length and the check below can tell that it was too long.
    vstr_t v;
    vstr_init_fixed_buf(&v, size, buf);
    settings_err_t err = settings_get_vstr(key, &v, quoted);
    if (err != SETTINGS_OK) {
        return err;
    }
    // The terminator needs a byte of its own: with size 16, a value of 15 bytes fits and one of 16
    // gives LENGTH.
    if (v.len + 1 > size) {
        return SETTINGS_ERR_LENGTH;
    }
    buf[v.len] = 0;
    return SETTINGS_OK;
}

// Shared by the integer getter, which adds its range check and the report. The buffer takes 15
// characters; a longer value ends as LENGTH before any parsing.
settings_err_t int64_of(const char *key, int64_t *value) {
    char buf[16];
    bool quoted;
    settings_err_t err = get_fixed(key, buf, sizeof buf, &quoted);
    if (err != SETTINGS_OK) {
        return err;
    }
    // Quotes make a value a string, so "5" in quotes is refused here even though its text would
    // convert.
    if (quoted || !settings_parse_int64(buf, strlen(buf), value)) {
        return SETTINGS_ERR_BAD_VALUE;
    }
    return SETTINGS_OK;
}

// As int64_of, with room for 47 characters. *value is written only once the whole text has
// converted.
settings_err_t float_of(const char *key, vx_float_t *value) {
    char buf[48];
    bool quoted;
    settings_err_t err = get_fixed(key, buf, sizeof buf, &quoted);
    if (err != SETTINGS_OK) {
        return err;
    }
    if (quoted || !settings_parse_float(buf, strlen(buf), value)) {
        return SETTINGS_ERR_BAD_VALUE;
    }
    return SETTINGS_OK;
}

// Only what is wrong with the file is reported; a missing file or key is not.
void report(const char *key, settings_err_t err) {
    settings_print_error(&vx_plat_print, key, err);
}

}  // namespace

// Opens, scans and closes the file on each call, so an edit to the file shows at the next lookup.
// The result is kept in err so that the file is closed whatever the scan returned.
settings_err_t settings_get_vstr(const char *key, vstr_t *vstr, bool *quoted) {
    *quoted = false;
    fs_user_mount_t *vfs = filesystem_velordisk();
    if (vfs == nullptr) {
        return SETTINGS_ERR_OPEN;
    }
    fat_file_t fp;
    if (f_open(&vfs->fatfs, &fp, "/settings.toml", FAT_READ) != FR_OK) {
        return SETTINGS_ERR_OPEN;
    }
    // src points at fp on this stack frame, so it must not outlive the call.
    settings_source_t src = {fat_read, &fp};
    settings_err_t err = settings_scan(&src, key, vstr, quoted);
    f_close(&fp);
    return err;
}

settings_err_t settings_get_buf_terminated(const char *key, char *buf, size_t size, bool *quoted) {
    return get_fixed(key, buf, size, quoted);
}

settings_err_t settings_get_raw_vstr(const char *key, vstr_t *vstr) {
    bool quoted;
    return settings_get_vstr(key, vstr, &quoted);
}

settings_err_t settings_get_str(const char *key, char *buf, size_t size) {
    bool quoted;
    settings_err_t err = get_fixed(key, buf, size, &quoted);
    // A bare value is the wrong type here, the reverse of the number getters.
    if (err == SETTINGS_OK && !quoted) {
        err = SETTINGS_ERR_BAD_VALUE;
    }
    report(key, err);
    return err;
}

settings_err_t settings_get_int(const char *key, vx_int_t *value) {
    int64_t v;
    settings_err_t err = int64_of(key, &v);
    // The value is parsed as 64 bits and then held to 32: 2147483647 passes, while 2147483648
    // parses but becomes BAD_VALUE.
    if (err == SETTINGS_OK && (v < INT32_MIN || v > INT32_MAX)) {
        err = SETTINGS_ERR_BAD_VALUE;
    }
    // On failure *value keeps what the caller put there, so a default can be set before the call.
    if (err == SETTINGS_OK) {
        *value = (vx_int_t)v;
    }
    report(key, err);
    return err;
}

settings_err_t settings_get_float(const char *key, vx_float_t *value) {
    settings_err_t err = float_of(key, value);
    report(key, err);
    return err;
}

// One lookup; the conversions then take the text as the typed getters would
// (a bool within 16 bytes, an integer within 16, a float within 48).
settings_err_t settings_get_obj(const char *key, vx_obj_t *value) {
    vstr_t v;
    vstr_init(&v, 32);
    bool quoted;
    settings_err_t err = settings_get_vstr(key, &v, &quoted);
    if (err != SETTINGS_OK) {
        vstr_clear(&v);
        return err;
    }
    if (quoted) {
        *value = vx_obj_new_str_from_vstr(&v);
        return SETTINGS_OK;
    }
    const char *text = v.buf;
    size_t len = v.len;
    int64_t i;
    vx_float_t f;
    err = SETTINGS_OK;
    // The order decides the type: 10 becomes an int, while 1.5 fails the integer parse at the dot
    // and becomes a float. An integer of 16 digits is past the integer limit and so is tried as a
    // float.
    if (len == 4 && memcmp(text, "true", 4) == 0) {
        *value = vx_const_true;
    } else if (len == 5 && memcmp(text, "false", 5) == 0) {
        *value = vx_const_false;
    } else if (len < 16 && settings_parse_int64(text, len, &i)) {
        *value = vx_obj_new_int_from_ll(i);
    } else if (len < 48 && settings_parse_float(text, len, &f)) {
        *value = vx_obj_new_float(f);
    } else {
        err = SETTINGS_ERR_BAD_VALUE;
    }
    // text points into this buffer, so it is released only after the last conversion, on success
    // and failure alike.
    vstr_clear(&v);
    return err;
}

void settings_print_error(const vx_print_t *print, const char *key, settings_err_t err) {
    const compressed_string *what;
    switch (err) {
        case SETTINGS_ERR_UNICODE:
            what = VX_ERROR_TEXT("Invalid unicode escape");
            break;
        case SETTINGS_ERR_BAD_VALUE:
            what = VX_ERROR_TEXT("Invalid format");
            break;
        case SETTINGS_ERR_LENGTH:
            what = VX_ERROR_TEXT("Internal error");
            break;
        default:
            // OK, OPEN and NOT_FOUND print nothing, which lets the typed getters pass every result
            // to report without checking it first.
            return;
    }
    vx_cprintf(print, VX_ERROR_TEXT("An error occurred while retrieving '%s':\r\n"), key);
    vx_printf(print, "%S\n", what);
}
