// Stored user-visible messages: a length byte and a Huffman-coded bit stream,
// decoded into a temporary buffer just before use.
#pragma once

#include <cstddef>
#include <cstdint>

struct compressed_string {
    uint8_t length;
    uint8_t data[1];
};
typedef const compressed_string *vx_rom_error_text_t;

// Bytes a buffer needs to hold the decoded message and its terminator.
size_t decompress_length(const compressed_string *compressed);
// Decodes into buf (decompress_length bytes), terminates it and returns it.
const char *decompress(const compressed_string *compressed, char *buf);

// The generated message table: VX_ERROR_TEXT("text") names the stored record
// of a message at compile time.
#include "genhdr/compressed.generated.h"

consteval uint64_t vx_msg_hash(const char *s) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (; *s; s++) {
        h = (h ^ (uint8_t)*s) * 0x100000001b3ull;
    }
    return h;
}

// Deliberately not constexpr: calling it makes a compile-time error.
void vx_msg_missing_from_generated_table();

consteval uint32_t vx_msg_offset(const char *s) {
    uint64_t h = vx_msg_hash(s);
    size_t lo = 0, hi = VX_MSG_COUNT;
    while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        if (vx_msg_index[mid].hash < h) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    if (lo == VX_MSG_COUNT || vx_msg_index[lo].hash != h) {
        // Not in the table: the message generator has not seen this text.
        vx_msg_missing_from_generated_table();
    }
    return vx_msg_index[lo].offset;
}

#define VX_ERROR_TEXT(s) (reinterpret_cast<const compressed_string *>(vx_msg_blob + vx_msg_offset(s)))
#define VX_COMPRESSED_ROM_TEXT(s) VX_ERROR_TEXT(s)
