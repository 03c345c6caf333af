// Base64 (RFC 4648, with padding) and percent-encoding.
#include "sim/text_codec.h"

#include <cstdint>

namespace {

// Turns arbitrary bytes into single space-free words and back, in base64 and in percent form. Both
// encoders build the result in one pass and replace an empty result by a marker, "-" or "%", which
// the matching decoder tests before anything else. The decoders clear the output first and return
// false at the first malformed group or escape, so on failure the output may hold what was decoded
// up to there.
const char B64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Maps one character to its 6-bit value, the inverse of the table above: 'A' gives 0, 'a' 26, '0'
// 52. Anything else, '=' included, gives -1, which the decoder takes as an error.
int b64_value(char c) {
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9') {
        return c - '0' + 52;
    }
    return c == '+' ? 62 : c == '/' ? 63 : -1;
}

int hex_value(char c) {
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

}  // namespace

std::string sim_base64_encode(const std::string &bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // Three bytes form one 24-bit number, cut into four 6-bit indexes. "Man" is 0x4D616E,
        // which gives 19, 22, 5 and 46, so "TWFu". The casts to uint8_t keep bytes above 0x7f from
        // being sign-extended over their neighbours.
        uint32_t v = (uint8_t)bytes[i] << 16 | (uint8_t)bytes[i + 1] << 8 | (uint8_t)bytes[i + 2];
        out += B64[v >> 18];
        out += B64[(v >> 12) & 63];
        out += B64[(v >> 6) & 63];
        out += B64[v & 63];
    }
    if (i + 1 == bytes.size()) {
        uint32_t v = (uint8_t)bytes[i] << 16;
        out += B64[v >> 18];
        out += B64[(v >> 12) & 63];
        out += "==";
    } else if (i + 2 == bytes.size()) {
        uint32_t v = (uint8_t)bytes[i] << 16 | (uint8_t)bytes[i + 1] << 8;
        out += B64[v >> 18];
        out += B64[(v >> 12) & 63];
        out += B64[(v >> 6) & 63];
        out += '=';
    }
    // A word of its own even when empty.
    return out.empty() ? "-" : out;
}

bool sim_base64_decode(const std::string &text, std::string *bytes) {
    bytes->clear();
    if (text == "-") {
        return true;  // the empty text
    }
    if (text.size() % 4 != 0) {
        return false;
    }
    for (size_t i = 0; i < text.size(); i += 4) {
        int v[4];
        int pad = 0;
        for (int k = 0; k < 4; k++) {
            char c = text[i + k];
            // Padding counts only in the last two places of the last group; elsewhere '=' falls
            // through to b64_value and is refused.
            if (c == '=' && i + 4 == text.size() && k >= 2) {
                v[k] = 0;
                pad++;
                continue;
            }
            if (pad > 0 || (v[k] = b64_value(c)) < 0) {
                return false;
            }
        }
        uint32_t w = (uint32_t)v[0] << 18 | (uint32_t)v[1] << 12 | (uint32_t)v[2] << 6 | (uint32_t)v[3];
        bytes->push_back((char)(w >> 16));
        if (pad < 2) {
            bytes->push_back((char)(w >> 8));
        }
        if (pad < 1) {
            bytes->push_back((char)w);
        }
    }
    return true;
}

std::string sim_percent_encode(const std::string &text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' ||
                     c == '.' || c == '_' || c == '-';
        if (plain) {
            out += (char)c;
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out.empty() ? "%" : out;
}

bool sim_percent_decode(const std::string &text, std::string *out) {
    out->clear();
    if (text == "%") {
        return true;  // the empty text
    }
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] != '%') {
            *out += text[i];
            continue;
        }
        // Two digits must follow: in "%4" i is 0 and the size 2, so the text is refused.
        if (i + 2 >= text.size()) {
            return false;
        }
        int a = hex_value(text[i + 1]), b = hex_value(text[i + 2]);
        if (a < 0 || b < 0) {
            return false;
        }
        *out += (char)(a << 4 | b);
        i += 2;
    }
    return true;
}
