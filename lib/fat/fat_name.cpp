// Names: UTF-8 paths to long names (UTF-16) and short 8.3 names, numeric
// tails, checksums, case folding, and entries back to names.
#include "lib/fat/fat_internal.h"

#include <cstring>

// Code page 437, bytes 0x80 to 0xFF: how bytes of old short names read.
static const uint16_t oem437[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

uint16_t fat_oem2uni(uint8_t c) {
    return c < 0x80 ? c : oem437[c - 0x80];
}

// Upper case for the scripts names commonly use: Latin (ASCII, Latin-1,
// Latin Extended-A), Greek, Cyrillic and full-width Latin. Other characters
// compare as they are.
uint16_t fat_upcase(uint16_t c) {
    if (c < 0x80) {
        return (c >= 'a' && c <= 'z') ? (uint16_t)(c - 0x20) : c;
    }
    if (c < 0x100) {
        // 0xE9 becomes 0xC9. 0xF7 is the division sign and has no upper case; 0xFF has its partner
        // outside Latin-1, at 0x178.
        if (c >= 0xE0 && c <= 0xFE && c != 0xF7) {
            return (uint16_t)(c - 0x20);
        }
        return c == 0xFF ? 0x178 : c;
    }
    if (c < 0x180) {
        // Pairs: even upper and odd lower, except where the pairs shift.
        if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) {
            // In these two ranges the odd code is the upper one, so 0x13A becomes 0x139.
            return (c & 1) ? c : (uint16_t)(c - 1);
        }
        // These odd codes are not the lower half of a pair; the rule below would fold them onto an
        // unrelated neighbour.
        if (c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F) {
            return c;
        }
        return (c & 1) ? (uint16_t)(c - 1) : c;
    }
    if (c >= 0x3B1 && c <= 0x3CB && c != 0x3C2) {
        return (uint16_t)(c - 0x20);
    }
    // Final sigma folds to the same capital as 0x3C3, so both forms compare equal.
    if (c == 0x3C2) {
        return 0x3A3;
    }
    if (c >= 0x430 && c <= 0x44F) {
        return (uint16_t)(c - 0x20);
    }
    if (c >= 0x450 && c <= 0x45F) {
        return (uint16_t)(c - 0x50);
    }
    if (c >= 0xFF41 && c <= 0xFF5A) {
        return (uint16_t)(c - 0x20);
    }
    return c;
}

// The pointer moves only past a valid character: on an error it stays at the bad sequence, and at
// the terminator it stays put, so further calls return 0 again.
uint32_t fat_utf8_next(const char **p) {
    const uint8_t *s = (const uint8_t *)*p;
    uint32_t c = s[0];
    unsigned n;
    uint32_t min;
    if (c < 0x80) {
        *p += c != 0;
        return c;
    } else if ((c & 0xE0) == 0xC0) {
        c &= 0x1F;
        n = 1;
        min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        c &= 0x0F;
        n = 2;
        min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        c &= 0x07;
        n = 3;
        min = 0x10000;
    } else {
        return 0xFFFFFFFFu;
    }
    for (unsigned i = 1; i <= n; i++) {
        // The terminator is no continuation byte either, so a sequence cut short by the end of the
        // string stops here before anything beyond it is read.
        if ((s[i] & 0xC0) != 0x80) {
            return 0xFFFFFFFFu;
        }
        // Each byte adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
        c = c << 6 | (s[i] & 0x3F);
    }
    // Overlong forms, surrogates and values past Unicode are not characters.
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        return 0xFFFFFFFFu;
    }
    *p += n + 1;
    return c;
}

// size counts the terminating zero. When false is returned, out may hold part of the text without
// a terminator, so the caller must reset it, as fat_get_fileinfo does for altname.
bool fat_utf16_to_utf8(const uint16_t *w, size_t n, char *out, size_t size) {
    size_t o = 0;
    for (size_t i = 0; i < n; i++) {
        uint32_t c = w[i];
        // A pair gives one character: D83D DE00 becomes 0x10000 + 0xF400 + 0x200 = 0x1F600.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && w[i + 1] >= 0xDC00 && w[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (w[i + 1] - 0xDC00);
            i++;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;  // a lone surrogate
        }
        uint8_t b[4];
        unsigned k;
        if (c < 0x80) {
            b[0] = (uint8_t)c;
            k = 1;
        } else if (c < 0x800) {
            b[0] = (uint8_t)(0xC0 | c >> 6);
            b[1] = (uint8_t)(0x80 | (c & 0x3F));
            k = 2;
        } else if (c < 0x10000) {
            b[0] = (uint8_t)(0xE0 | c >> 12);
            b[1] = (uint8_t)(0x80 | (c >> 6 & 0x3F));
            b[2] = (uint8_t)(0x80 | (c & 0x3F));
            k = 3;
        } else {
            b[0] = (uint8_t)(0xF0 | c >> 18);
            b[1] = (uint8_t)(0x80 | (c >> 12 & 0x3F));
            b[2] = (uint8_t)(0x80 | (c >> 6 & 0x3F));
            b[3] = (uint8_t)(0x80 | (c & 0x3F));
            k = 4;
        }
        // Equality fails too, which keeps one byte for the terminator; a character is written
        // whole or not at all.
        if (o + k >= size) {
            return false;
        }
        memcpy(out + o, b, k);
        o += k;
    }
    if (o >= size) {
        return false;
    }
    out[o] = 0;
    return true;
}

uint8_t fat_sfn_sum(const uint8_t *sfn) {
    uint8_t sum = 0;
    for (unsigned i = 0; i < 11; i++) {
        // Rotates the sum right by one bit and adds the next byte, modulo 256; a sum of 0x01 turns
        // into 0x80 before the addition. Long-name entries carry this value to tie them to their
        // short entry.
        sum = (uint8_t)(((sum & 1) << 7) + (sum >> 1) + sfn[i]);
    }
    return sum;
}

// Writes at most 12 units (8 + dot + 3) and no terminator, so callers must use the returned
// length.
unsigned fat_sfn_to_utf16(const uint8_t *entry, uint16_t *out) {
    unsigned n = 0;
    uint8_t nt = entry[DIR_NTRES];
    for (unsigned i = 0; i < 11; i++) {
        uint8_t c = entry[i];
        if (c == ' ') {
            continue;
        }
        // Reached only when the extension's first byte is not a space, so a name without an
        // extension gets no dot.
        if (i == 8) {
            out[n++] = '.';
        }
        if (i == 0 && c == 0x05) {
            c = DDEM;  // a name starting with byte 0xE5 is stored as 0x05
        }
        uint16_t w = fat_oem2uni(c);
        if (w >= 'A' && w <= 'Z' && (nt & (i < 8 ? NTRES_LOWER_BASE : NTRES_LOWER_EXT))) {
            w = (uint16_t)(w + 0x20);
        }
        out[n++] = w;
    }
    return n;
}

// Is w a character a short name cannot hold?
static bool sfn_forbidden(uint16_t w) {
    return w == '+' || w == ',' || w == ';' || w == '=' || w == '[' || w == ']';
}

// Works in two passes: the path's next name is decoded into fs->lfn, then the short name and its
// flags are derived from that. The buffer belongs to the volume, so the next call on any cursor of
// it overwrites the long name. *path moves only once the name has been decoded.
fat_result_t fat_create_name(fat_dir_t *dp, const char **path) {
    fat_fs_t *fs = dp->fs;
    uint16_t *lfn = fs->lfn;
    uint8_t *sfn = dp->sfn;
    const char *p = *path;
    unsigned di = 0;
    for (;;) {
        const char *at = p;
        uint32_t uc = fat_utf8_next(&p);
        if (uc == 0xFFFFFFFFu) {
            return FR_INVALID_NAME;
        }
        if (uc == 0) {
            p = at;
            break;
        }
        if (uc == '/' || uc == '\\') {
            break;
        }
        // strchr converts its argument to char, so without the 0x80 limit U+0122 would match the
        // quotation mark, 0x22.
        if (uc < 0x20 || uc == 0x7F || (uc < 0x80 && strchr("\"*:<>?|", (int)uc) != nullptr)) {
            return FR_INVALID_NAME;
        }
        if (uc >= 0x10000) {
            // The limit counts UTF-16 units, so a character beyond 0xFFFF uses two. The terminator
            // may land at index FAT_LFN_MAX.
            if (di + 2 > FAT_LFN_MAX) {
                return FR_INVALID_NAME;
            }
            uc -= 0x10000;
            lfn[di++] = (uint16_t)(0xD800 | uc >> 10);
            lfn[di++] = (uint16_t)(0xDC00 | (uc & 0x3FF));
        } else {
            if (di + 1 > FAT_LFN_MAX) {
                return FR_INVALID_NAME;
            }
            lfn[di++] = (uint16_t)uc;
        }
    }
    // Runs of separators count as one, and a trailing one is swallowed: "a/" still marks "a" as
    // the last name.
    while (*p == '/' || *p == '\\') {
        p++;
    }
    *path = p;
    uint8_t cf = *p == 0 ? NS_LAST : 0;

    memset(sfn, ' ', 11);
    // Tested before trailing dots are stripped, which would leave these two names empty.
    if ((di == 1 && lfn[0] == '.') || (di == 2 && lfn[0] == '.' && lfn[1] == '.')) {
        lfn[di] = 0;
        for (unsigned i = 0; i < di; i++) {
            sfn[i] = '.';
        }
        sfn[11] = cf | NS_DOT;
        return FR_OK;
    }
    // Trailing spaces and dots are not part of a name.
    while (di > 0 && (lfn[di - 1] == ' ' || lfn[di - 1] == '.')) {
        di--;
    }
    lfn[di] = 0;
    if (di == 0) {
        return FR_INVALID_NAME;
    }

    // The short name: leading spaces and dots dropped, the part after the
    // last dot as extension, upper case; anything lost calls for a tail.
    unsigned si = 0;
    while (lfn[si] == ' ' || lfn[si] == '.') {
        si++;
    }
    if (si > 0) {
        cf |= NS_LOSS | NS_LFN;
    }
    // di stands for no extension. The search runs backwards, so "a.tar.gz" splits at its second
    // dot.
    unsigned dot = di;
    for (unsigned k = di; k-- > si;) {
        if (lfn[k] == '.') {
            dot = k;
            break;
        }
    }
    unsigned i = 0, limit = 8;
    uint8_t seen = 0;  // 1: upper base, 2: lower base, 4: upper ext, 8: lower ext
    for (unsigned k = si; k < di; k++) {
        uint16_t w = lfn[k];
        if (k == dot) {
            i = 8;
            limit = 11;
            continue;
        }
        // Inner spaces and earlier dots are left out: "a.tar.gz" gives ATAR and GZ, and needs a
        // tail because of the loss.
        if (w == ' ' || w == '.') {
            cf |= NS_LOSS | NS_LFN;
            continue;
        }
        if (i >= limit) {
            cf |= NS_LOSS | NS_LFN;
            if (limit == 8 && dot < di) {
                // The loop's k++ then lands on the dot, which switches to the extension:
                // "longfilename.txt" gives LONGFILE and TXT.
                k = dot - 1;  // go on with the extension
                continue;
            }
            break;
        }
        if (w >= 0x80 || sfn_forbidden(w)) {
            w = '_';
            cf |= NS_LOSS | NS_LFN;
        } else if (w >= 'A' && w <= 'Z') {
            seen |= i < 8 ? 1 : 4;
        } else if (w >= 'a' && w <= 'z') {
            seen |= i < 8 ? 2 : 8;
            w = (uint16_t)(w - 0x20);
        }
        sfn[i++] = (uint8_t)w;
    }
    if (sfn[0] == ' ') {
        sfn[0] = '_';
        cf |= NS_LOSS | NS_LFN;
    }
    if (sfn[0] == DDEM) {
        sfn[0] = 0x05;
    }
    if (!(cf & NS_LFN)) {
        // Case alone can be kept in the short entry when each part has one case.
        if ((seen & 3) == 3 || (seen & 12) == 12) {
            cf |= NS_LFN;
        } else {
            if ((seen & 3) == 2) {
                cf |= NS_BODY;
            }
            if ((seen & 12) == 8) {
                cf |= NS_EXT;
            }
        }
    }
    sfn[11] = cf;
    return FR_OK;
}

// src is only read, so the same short name can be tried again with another seq. The extension is
// kept.
void fat_gen_numname(uint8_t *dst, const uint8_t *src, const uint16_t *lfn, uint32_t seq) {
    memcpy(dst, src, 11);
    // After a few plain numbers, mix in a hash of the long name so that many
    // similar names do not have to try every number in turn.
    if (seq > 4) {
        uint32_t h = seq;
        for (const uint16_t *w = lfn; *w; w++) {
            // The mask holds h below 2^20, so the multiplication cannot overflow.
            h = (h * 31u + *w) & 0xFFFFFu;
        }
        // The result is at most 99989 * 10 + 7 = 999897, so the tail has seven characters at most
        // and one of the base always remains.
        seq = (seq & 7) + (h % 99990u) * 10u;
        if (seq == 0) {
            seq = 5;
        }
    }
    char tail[9];
    unsigned t = sizeof tail;
    // Digits are filled in from the end backwards; stopping at t = 1 leaves room for the tilde.
    do {
        tail[--t] = (char)('0' + seq % 10);
        seq /= 10;
    } while (seq != 0 && t > 1);
    tail[--t] = '~';
    unsigned tl = (unsigned)sizeof tail - t;
    unsigned base = 0;
    while (base < 8 && dst[base] != ' ') {
        base++;
    }
    // The base is cut only as far as the tail needs: with "~3", LONGFILE becomes LONGFI~3, while
    // AB becomes AB~3.
    if (base > 8 - tl) {
        base = 8 - tl;
    }
    for (unsigned k = 0; k < tl; k++) {
        dst[base + k] = (uint8_t)tail[t + k];
    }
    for (unsigned k = base + tl; k < 8; k++) {
        dst[k] = ' ';
    }
}

void fat_get_fileinfo(fat_dir_t *dp, const uint8_t *entry, bool lfn_ok, fat_info_t *fno) {
    fat_fs_t *fs = dp->fs;
    uint16_t sname[13];
    unsigned sn = fat_sfn_to_utf16(entry, sname);
    // The short name as stored (upper case) for altname.
    uint8_t plain[32];
    // The flags are cleared in a copy, because entry may point into the sector window and must not
    // change.
    memcpy(plain, entry, 32);
    plain[DIR_NTRES] = 0;
    uint16_t upper[13];
    unsigned un = fat_sfn_to_utf16(plain, upper);
    if (!fat_utf16_to_utf8(upper, un, fno->altname, sizeof fno->altname)) {
        fno->altname[0] = 0;
    }
    unsigned ln = 0;
    // Without lfn_ok, fs->lfn may still hold some other entry's name.
    if (lfn_ok) {
        while (ln < FAT_LFN_MAX && fs->lfn[ln] != 0) {
            ln++;
        }
    }
    // fname falls back from the long name to the short one in its shown case, then to "?", so it
    // is never left empty or unterminated, even when a conversion does not fit.
    if (ln == 0 || !fat_utf16_to_utf8(fs->lfn, ln, fno->fname, sizeof fno->fname)) {
        if (sn == 0 || !fat_utf16_to_utf8(sname, sn, fno->fname, sizeof fno->fname)) {
            fno->fname[0] = '?';
            fno->fname[1] = 0;
        }
    }
    fno->fattrib = entry[DIR_ATTR] & ATTR_MASK;
    fno->fsize = fat_ld32(entry + DIR_FILE_SIZE);
    fno->ftime = fat_ld16(entry + DIR_WRT_TIME);
    fno->fdate = fat_ld16(entry + DIR_WRT_DATE);
}
