// Decoding of stored messages: a context-dependent canonical Huffman code over
// bytes, dictionary words and interned-string escapes.
#include <cstring>
#include "supervisor/shared/translate/compressed_string.h"

#include "py/qstr.h"

namespace {

struct bit_reader {
    const uint8_t *data;
    size_t pos;
    unsigned next() {
        unsigned b = (data[pos >> 3] >> (7 - (pos & 7))) & 1;
        pos++;
        return b;
    }
};

// The context class of the byte produced last (none counts as a space).
unsigned byte_class(int last) {
    if (last < 0 || last == ' ') {
        return 0;
    }
    if (last >= 'a' && last <= 'z') {
        return 1;
    }
    if (last >= 'A' && last <= 'Z') {
        return 2;
    }
    if (last >= '0' && last <= '9') {
        return 3;
    }
    if (last == '%') {
        return 5;
    }
    if (last < 0x80) {
        return 4;
    }
    return 6;
}

// Canonical Huffman decode of one symbol with table t.
uint8_t decode_symbol(bit_reader *br, unsigned t) {
    const uint8_t *lengths = vx_msg_lengths + t * VX_MSG_MAX_CODE_LEN;
    int code = 0;
    int limit = lengths[0];
    int seen = limit;
    for (unsigned len = 1;; len++) {
        code = code * 2 + (int)br->next();
        if (code < limit || len >= VX_MSG_MAX_CODE_LEN) {
            break;
        }
        int c = lengths[len];
        limit = limit * 2 + c;
        seen += c;
    }
    return vx_msg_values[vx_msg_values_offset[t] + seen - limit + code];
}

// Appends a symbol: a dictionary word (whose characters are symbols in turn)
// or a code point in UTF-8.
char *put_symbol(char *out, uint8_t u) {
    unsigned w = (unsigned)u - 128;
    if (u >= 128 && w < 98) {
        const char *word = vx_msg_words;
        for (unsigned k = 0; k < VX_MSG_N_WORD_LENGTHS; k++) {
            unsigned len = k + 2;
            unsigned count = vx_msg_wlencount[k];
            if (w < count) {
                word += w * len;
                for (unsigned i = 0; i < len; i++) {
                    out = put_symbol(out, (uint8_t)word[i]);
                }
                return out;
            }
            w -= count;
            word += count * len;
        }
        return out;
    }
    if (u < 0x80) {
        *out++ = (char)u;
    } else {
        *out++ = (char)(0xc0 | (u >> 6));
        *out++ = (char)(0x80 | (u & 0x3f));
    }
    return out;
}

} // namespace

size_t decompress_length(const compressed_string *compressed) {
    return (size_t)compressed->length + 1;
}

// The last two short messages decompressed: code that raises the same error
// over and over (a failing conversion in a loop) decodes it once.
namespace {
constexpr size_t RECENT_TEXT = 64;
struct recent_message_t {
    const compressed_string *key;
    char text[RECENT_TEXT];
};
recent_message_t recent[2];
unsigned recent_next;
}  // namespace

static const char *decompress_uncached(const compressed_string *compressed, char *buf);

const char *decompress(const compressed_string *compressed, char *buf) {
    size_t len = compressed->length;
    if (len < RECENT_TEXT) {
        for (const recent_message_t &r : recent) {
            if (r.key == compressed) {
                memcpy(buf, r.text, len + 1);
                return buf;
            }
        }
        decompress_uncached(compressed, buf);
        recent_message_t &r = recent[recent_next++ & 1];
        memcpy(r.text, buf, len + 1);
        r.key = compressed;
        return buf;
    }
    return decompress_uncached(compressed, buf);
}

static const char *decompress_uncached(const compressed_string *compressed, char *buf) {
    bit_reader br = {compressed->data, 0};
    char *out = buf;
    char *end = buf + compressed->length;
    while (out < end) {
        int last = out == buf ? -1 : (uint8_t)out[-1];
        unsigned t = vx_msg_class_map[byte_class(last)];
        uint8_t sym = decode_symbol(&br, t);
        if (sym == 1) {
            qstr q = 0;
            for (int i = 0; i < 11; i++) {
                q = (q << 1) | br.next();
            }
            size_t len;
            const unsigned char *data = qstr_data(q, &len);
            for (size_t i = 0; i < len && out < end; i++) {
                *out++ = (char)data[i];
            }
        } else {
            char tmp[2 * 11 + 2];
            char *e = put_symbol(tmp, sym);
            for (char *p = tmp; p < e && out < end; p++) {
                *out++ = *p;
            }
        }
    }
    *end = '\0';
    return buf;
}
