// The register-file description parser (outside input: a file a test or a
// user writes, so every length and number is checked).
#include "sim/hw_regfile.h"

#include <cstdio>
#include <cstring>

namespace {

// Turns the text of a chip description into a sim_regfile_t, one statement per line.
// sim_regfile_parse cuts out each line as a cursor_t, and the small helpers move its p towards end
// without reading past it. A line that opens with letters is a setting; otherwise it must be a
// register number, '=' and byte values. The first bad line stops the parse with its number and
// reason in err, and out then keeps what was stored up to that point.
struct cursor_t {
    const char *p;
    const char *end;
};

// '\r' counts as a space, so lines that end in CR LF parse like the others.
void skip_spaces(cursor_t *c) {
    while (c->p < c->end && (*c->p == ' ' || *c->p == '\t' || *c->p == '\r')) {
        c->p++;
    }
}

// Moves past the spaces as a side effect, so when it returns false the cursor stands on the next
// item.
bool at_end(cursor_t *c) {
    skip_spaces(c);
    return c->p >= c->end || *c->p == '#';
}

// A word of letters; false if none.
bool word(cursor_t *c, char *out, size_t size) {
    skip_spaces(c);
    size_t n = 0;
    while (c->p < c->end && ((*c->p >= 'a' && *c->p <= 'z') || (*c->p >= 'A' && *c->p <= 'Z'))) {
        // One byte is kept for the closing zero, so a 16-byte buffer takes 15 letters. A longer
        // word fails with the cursor already moved.
        if (n + 1 >= size) {
            return false;
        }
        out[n++] = *c->p++;
    }
    out[n] = 0;
    return n > 0;
}

// A decimal or 0x number up to max.
bool number(cursor_t *c, uint32_t max, uint32_t *out) {
    skip_spaces(c);
    uint32_t base = 10;
    if (c->end - c->p >= 2 && c->p[0] == '0' && (c->p[1] == 'x' || c->p[1] == 'X')) {
        base = 16;
        c->p += 2;
    }
    uint64_t v = 0;
    int digits = 0;
    while (c->p < c->end) {
        char ch = *c->p;
        uint32_t d;
        if (ch >= '0' && ch <= '9') {
            d = (uint32_t)(ch - '0');
        } else if (base == 16 && ch >= 'a' && ch <= 'f') {
            d = (uint32_t)(ch - 'a' + 10);
        } else if (base == 16 && ch >= 'A' && ch <= 'F') {
            d = (uint32_t)(ch - 'A' + 10);
        } else {
            break;
        }
        if (d >= base) {
            break;
        }
        v = v * base + d;
        // Checked after each digit, so v is at most max before the next multiplication and 64 bits
        // cannot overflow. With max 255, "256" goes 2, 25, 256 and fails.
        if (v > max) {
            return false;
        }
        digits++;
        c->p++;
    }
    // A number must stop at a space, '#', '-', '=' or the end of the line: "12ab" is refused,
    // while "0x00-0x0f" and "0x10=5" need no spaces. A bare "0x" fails for lack of digits. *out is
    // written only on success.
    if (digits == 0 || (c->p < c->end && *c->p != ' ' && *c->p != '\t' && *c->p != '\r' && *c->p != '#' &&
                        *c->p != '-' && *c->p != '=')) {
        return false;
    }
    *out = (uint32_t)v;
    return true;
}

// Leaves the character in place when it differs, so a caller can treat it as optional, as the '-'
// of a range is.
bool expect(cursor_t *c, char ch) {
    skip_spaces(c);
    if (c->p < c->end && *c->p == ch) {
        c->p++;
        return true;
    }
    return false;
}

}  // namespace

bool sim_regfile_parse(const char *text, size_t len, sim_regfile_t *out, char *err, size_t err_size) {
    memset(out, 0, sizeof *out);
    out->size = 256;
    out->pointer_bytes = 1;
    out->autoincrement = 1;
    const char *p = text;
    const char *end = text + len;
    unsigned line_no = 0;
    // Values and read-only marks may come before a later "size" line, so
    // they are checked against the final size at the end.
    uint32_t highest = 0;
    bool any_reg = false;
    while (p < end) {
        line_no++;
        const char *nl = (const char *)memchr(p, '\n', (size_t)(end - p));
        cursor_t c = {p, nl != nullptr ? nl : end};
        // Advances before the line is examined, so the continue for a blank or comment line cannot
        // loop forever. The last line needs no newline.
        p = nl != nullptr ? nl + 1 : end;
        if (at_end(&c)) {
            continue;
        }
        const char *why = nullptr;
        char w[16];
        uint32_t a, b;
        cursor_t save = c;
        if (word(&c, w, sizeof w)) {
            if (strcmp(w, "size") == 0) {
                if (!number(&c, SIM_REGFILE_MAX, &a) || a == 0) {
                    why = "size must be 1 to 4096";
                } else {
                    out->size = (uint16_t)a;
                }
            } else if (strcmp(w, "pointer") == 0) {
                if (!number(&c, 2, &a) || a == 0) {
                    why = "pointer must be 1 or 2";
                } else {
                    out->pointer_bytes = (uint8_t)a;
                }
            } else if (strcmp(w, "autoincrement") == 0) {
                char v[8];
                if (!word(&c, v, sizeof v) || (strcmp(v, "on") != 0 && strcmp(v, "off") != 0)) {
                    why = "autoincrement takes on or off";
                } else {
                    out->autoincrement = strcmp(v, "on") == 0;
                }
            } else if (strcmp(w, "readonly") == 0) {
                if (!number(&c, SIM_REGFILE_MAX - 1, &a)) {
                    why = "bad register number";
                } else {
                    // Without a '-' the range is the single register a.
                    b = a;
                    if (expect(&c, '-') && !number(&c, SIM_REGFILE_MAX - 1, &b)) {
                        why = "bad register number";
                    } else if (b < a) {
                        why = "range ends before it starts";
                    }
                    for (uint32_t r = a; why == nullptr && r <= b; r++) {
                        // One bit per register: register 10 is bit 2 of readonly[1]. Marks from
                        // several lines add up.
                        out->readonly[r / 8] |= (uint8_t)(1u << (r % 8));
                    }
                    if (why == nullptr && b > highest) {
                        highest = b;
                        any_reg = true;
                    }
                }
            } else {
                why = "unknown statement";
            }
        } else {
            // word may have moved the cursor before failing, so the number starts again from the
            // saved copy.
            c = save;
            if (!number(&c, SIM_REGFILE_MAX - 1, &a)) {
                why = "bad register number";
            } else if (!expect(&c, '=')) {
                why = "expected '='";
            } else {
                uint32_t r = a;
                int values = 0;
                while (why == nullptr && !at_end(&c)) {
                    if (!number(&c, 255, &b)) {
                        why = "bad byte value";
                    } else if (r >= SIM_REGFILE_MAX) {
                        why = "values run past the last register";
                    } else {
                        // r is below SIM_REGFILE_MAX here: "0xfff = 1 2" stores 1 in register
                        // 4095, then fails on the 2 with r at 4096.
                        out->regs[r] = (uint8_t)b;
                        highest = r > highest ? r : highest;
                        any_reg = true;
                        r++;
                        values++;
                    }
                }
                if (why == nullptr && values == 0) {
                    why = "no values";
                }
            }
        }
        // Refuses leftovers such as the 5 in "pointer 1 5".
        if (why == nullptr && !at_end(&c)) {
            why = "unexpected text at the end";
        }
        if (why != nullptr) {
            snprintf(err, err_size, "line %u: %s", line_no, why);
            return false;
        }
    }
    // Registers count from 0, so the highest one must be below size: with "size 16", "readonly
    // 0-15" passes and "readonly 0-16" fails.
    if (any_reg && highest >= out->size) {
        snprintf(err, err_size, "register 0x%x is beyond the size %u", highest, out->size);
        return false;
    }
    return true;
}
