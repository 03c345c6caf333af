// The settings file's scanner and value conversions. Nothing here touches
// the Python heap unless the caller hands in a growable buffer.
#include <cmath>
#include <cstring>

#include "py/misc.h"
#include "py/parsenum.h"
#include "supervisor/shared/settings.h"

namespace {

constexpr int END = -1;

// Buffered reading from the source, a byte at a time.
struct reader_t {
    const settings_source_t *src;
    uint8_t buf[64];
    size_t pos;
    size_t len;
    bool done;
};

int peek(reader_t *r) {
    if (r->pos == r->len) {
        if (r->done) {
            return END;
        }
        r->len = r->src->read(r->src->ctx, r->buf, sizeof r->buf);
        r->pos = 0;
        if (r->len == 0) {
            r->done = true;
            return END;
        }
    }
    return r->buf[r->pos];
}

int next(reader_t *r) {
    int c = peek(r);
    if (c != END) {
        r->pos++;
    }
    return c;
}

// White space within a line. A CR counts as such, so that files with CR LF
// line ends read like the others.
bool is_blank(int c) {
    return c == ' ' || c == '\t' || c == '\r';
}

void skip_blanks(reader_t *r) {
    while (is_blank(peek(r))) {
        next(r);
    }
}

void skip_line(reader_t *r) {
    int c;
    do {
        c = next(r);
    } while (c != END && c != '\n');
}

// Appends to the output; a fixed buffer counts what does not fit.
void put(vstr_t *out, char c) {
    if (out->fixed_buf) {
        if (out->len < out->alloc) {
            out->buf[out->len] = c;
        }
        out->len++;
    } else {
        vstr_add_byte(out, (uint8_t)c);
    }
}

// UTF-8 of a Unicode scalar value.
void put_code_point(vstr_t *out, uint32_t cp) {
    if (cp < 0x80) {
        put(out, (char)cp);
    } else if (cp < 0x800) {
        put(out, (char)(0xC0 | (cp >> 6)));
        put(out, (char)(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        put(out, (char)(0xE0 | (cp >> 12)));
        put(out, (char)(0x80 | ((cp >> 6) & 0x3F)));
        put(out, (char)(0x80 | (cp & 0x3F)));
    } else {
        put(out, (char)(0xF0 | (cp >> 18)));
        put(out, (char)(0x80 | ((cp >> 12) & 0x3F)));
        put(out, (char)(0x80 | ((cp >> 6) & 0x3F)));
        put(out, (char)(0x80 | (cp & 0x3F)));
    }
}

int hex_value(int c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// A \u or \U escape's digits (the letter already read). Code points of
// 0x110000 and above, and the surrogate halves, are no characters.
settings_err_t read_unicode_escape(reader_t *r, int digits, vstr_t *out) {
    uint32_t cp = 0;
    for (int i = 0; i < digits; i++) {
        int v = hex_value(peek(r));
        if (v < 0) {
            return SETTINGS_ERR_BAD_VALUE;
        }
        next(r);
        cp = cp << 4 | (uint32_t)v;
    }
    if (cp >= 0x110000 || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return SETTINGS_ERR_UNICODE;
    }
    put_code_point(out, cp);
    return SETTINGS_OK;
}

// A quoted value, the opening quote already read: the text up to the
// closing quote with its escapes, then nothing but white space and an
// optional comment on the line.
settings_err_t read_quoted(reader_t *r, vstr_t *out) {
    for (;;) {
        int c = next(r);
        if (c == END || c == '\n') {
            return SETTINGS_ERR_BAD_VALUE;
        }
        if (c == '"') {
            break;
        }
        if (c != '\\') {
            put(out, (char)c);
            continue;
        }
        c = next(r);
        settings_err_t err = SETTINGS_OK;
        switch (c) {
            case END:
            case '\n':
                return SETTINGS_ERR_BAD_VALUE;
            case 'b':
                put(out, '\b');
                break;
            case 'f':
                put(out, '\f');
                break;
            case 'n':
                put(out, '\n');
                break;
            case 'r':
                put(out, '\r');
                break;
            case 't':
                put(out, '\t');
                break;
            case 'v':
                put(out, '\v');
                break;
            case 'u':
                err = read_unicode_escape(r, 4, out);
                break;
            case 'U':
                err = read_unicode_escape(r, 8, out);
                break;
            default:
                put(out, (char)c);
                break;
        }
        if (err != SETTINGS_OK) {
            return err;
        }
    }
    skip_blanks(r);
    int c = peek(r);
    if (c != END && c != '\n' && c != '#') {
        return SETTINGS_ERR_BAD_VALUE;
    }
    return SETTINGS_OK;
}

// A bare value: up to the line end or a comment, without trailing blanks.
void read_bare(reader_t *r, vstr_t *out) {
    size_t start = out->len;
    size_t keep = start;  // length without the trailing blanks
    for (;;) {
        int c = peek(r);
        if (c == END || c == '\n' || c == '#') {
            break;
        }
        next(r);
        put(out, (char)c);
        if (!is_blank(c)) {
            keep = out->len;
        }
    }
    out->len = keep;
}

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

}  // namespace

// Line by line: a table header or the end ends the search; a line that
// starts with the key followed by "=" holds the value.
settings_err_t settings_scan(const settings_source_t *src, const char *key, vstr_t *out, bool *quoted) {
    reader_t r = {src, {}, 0, 0, false};
    *quoted = false;
    size_t key_len = strlen(key);
    // A key that cannot stand at the start of a line matches nothing.
    if (key_len == 0 || strchr(key, '\n') != nullptr || is_blank(key[0])) {
        return SETTINGS_ERR_NOT_FOUND;
    }
    for (;;) {
        skip_blanks(&r);
        int c = peek(&r);
        if (c == END || c == '[') {
            return SETTINGS_ERR_NOT_FOUND;
        }
        size_t i = 0;
        while (i < key_len && peek(&r) == (uint8_t)key[i]) {
            next(&r);
            i++;
        }
        if (i < key_len) {
            skip_line(&r);
            continue;
        }
        skip_blanks(&r);
        if (peek(&r) != '=') {
            skip_line(&r);
            continue;
        }
        next(&r);
        skip_blanks(&r);
        c = peek(&r);
        if (c == END || c == '\n') {
            return SETTINGS_ERR_BAD_VALUE;
        }
        if (c == '"') {
            next(&r);
            *quoted = true;
            return read_quoted(&r, out);
        }
        read_bare(&r, out);
        return SETTINGS_OK;
    }
}

namespace {
struct text_source_t {
    const char *text;
    size_t left;
};

size_t text_read(void *ctx, uint8_t *buf, size_t max) {
    text_source_t *t = (text_source_t *)ctx;
    size_t n = t->left < max ? t->left : max;
    memcpy(buf, t->text, n);
    t->text += n;
    t->left -= n;
    return n;
}
}  // namespace

settings_err_t settings_scan_text(const char *text, size_t len, const char *key, vstr_t *out, bool *quoted) {
    text_source_t t = {text, len};
    settings_source_t src = {text_read, &t};
    return settings_scan(&src, key, out, quoted);
}

// Like strtoll with base 0, but all of the text must convert (trailing
// white space aside) and overflow is a failure rather than a clamp.
bool settings_parse_int64(const char *text, size_t len, int64_t *out) {
    const char *p = text;
    const char *end = text + len;
    while (end > p && is_space(end[-1])) {
        end--;
    }
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        p++;
    }
    unsigned base = 10;
    if (p < end && *p == '0') {
        if (end - p >= 3 && (p[1] == 'x' || p[1] == 'X') && hex_value(p[2]) >= 0) {
            base = 16;
            p += 2;
        } else {
            base = 8;
        }
    }
    if (p == end) {
        return false;
    }
    // Magnitudes up to 2^63 (the most negative value).
    const uint64_t limit = negative ? (uint64_t)1 << 63 : ((uint64_t)1 << 63) - 1;
    uint64_t value = 0;
    for (; p < end; p++) {
        int d = hex_value(*p);
        if (d < 0 || (unsigned)d >= base) {
            return false;
        }
        if (value > (limit - (uint64_t)d) / base) {
            return false;
        }
        value = value * base + (uint64_t)d;
    }
    *out = negative ? (int64_t)(0 - value) : (int64_t)value;
    return true;
}

bool settings_parse_float(const char *text, size_t len, vx_float_t *out) {
    const char *p = text;
    const char *end = text + len;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        p++;
    }
    size_t n = (size_t)(end - p);
    vx_float_t v;
    if (n == 3 && memcmp(p, "inf", 3) == 0) {
        v = (vx_float_t)INFINITY;
    } else if (n == 3 && memcmp(p, "nan", 3) == 0) {
        v = (vx_float_t)NAN;
    } else {
        if (n == 0) {
            return false;
        }
        const char *stop = vx_parse_float_internal(p, n, &v);
        if (stop != end) {
            return false;
        }
    }
    *out = negative ? -v : v;
    return true;
}
