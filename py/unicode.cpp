// UTF-8 helpers and character classes (ASCII classes; other code points
// count as letters for identifiers, as the lexer needs).
#include "py/misc.h"

unichar utf8_get_char(const byte *s) {
    unichar ord = *s++;
    if (!UTF8_IS_NONASCII(ord)) {
        return ord;
    }
    ord &= 0x7F;
    for (unichar mask = 0x40; ord & mask; mask >>= 1) {
        ord &= ~mask;
    }
    while (UTF8_IS_CONT(*s)) {
        ord = (ord << 6) | (*s++ & 0x3F);
    }
    return ord;
}

const byte *utf8_next_char(const byte *s) {
    ++s;
    while (UTF8_IS_CONT(*s)) {
        ++s;
    }
    return s;
}

// Characters are the bytes that are not continuation bytes (10xxxxxx),
// counted four bytes at a time: bit 7 set with bit 6 clear marks one.
size_t utf8_charlen(const byte *str, size_t len) {
    size_t cont = 0;
    const byte *top = str + len;
    for (; str + 4 <= top; str += 4) {
        uint32_t w = (uint32_t)str[0] | (uint32_t)str[1] << 8 | (uint32_t)str[2] << 16 | (uint32_t)str[3] << 24;
        // One bit per byte lane (bit 7): moved to bit 0 of each lane and
        // summed into the top lane by one multiplication.
        uint32_t marks = (w & ~(w << 1) & 0x80808080u) >> 7;
        cont += (marks * 0x01010101u) >> 24;
    }
    for (; str < top; ++str) {
        if (UTF8_IS_CONT(*str)) {
            ++cont;
        }
    }
    return len - cont;
}

bool unichar_isspace(unichar c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool unichar_isalpha(unichar c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool unichar_isprint(unichar c) {
    return c >= 0x20 && c < 0x7f;
}

bool unichar_isdigit(unichar c) {
    return c >= '0' && c <= '9';
}

bool unichar_isxdigit(unichar c) {
    return unichar_isdigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool unichar_isident(unichar c) {
    return c >= 0x80 || unichar_isalpha(c) || unichar_isdigit(c) || c == '_';
}

bool unichar_isalnum(unichar c) {
    return unichar_isalpha(c) || unichar_isdigit(c);
}

bool unichar_isupper(unichar c) {
    return c >= 'A' && c <= 'Z';
}

bool unichar_islower(unichar c) {
    return c >= 'a' && c <= 'z';
}

unichar unichar_tolower(unichar c) {
    return unichar_isupper(c) ? c + 0x20 : c;
}

unichar unichar_toupper(unichar c) {
    return unichar_islower(c) ? c - 0x20 : c;
}

vx_uint_t unichar_xdigit_value(unichar c) {
    vx_uint_t n = c - '0';
    if (n > 9) {
        n &= ~('a' - 'A');
        n -= ('A' - ('9' + 1));
    }
    return n;
}
