// The aesio module: the AES block cipher in ECB, CBC and CTR modes, applied
// in place to buffers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "py/obj.h"

extern const vx_obj_module_t aesio_module;
extern const vx_obj_type_t aesio_aes_type;

enum aesio_mode_t : uint8_t {
    AES_MODE_ECB = 1,
    AES_MODE_CBC = 2,
    AES_MODE_CTR = 6,
};

// The expanded key for both directions, and the block CBC chains through and
// CTR counts with.
struct AES_ctx {
    uint32_t enc_keys[60];  // encryption round keys, 4 * (Nr + 1) words
    uint32_t dec_keys[60];  // the same for the equivalent inverse cipher
    uint8_t Iv[16];
    uint8_t KeyLength;  // 16, 24 or 32 bytes
    uint8_t Nr;  // rounds: 10, 12 or 14
    uint8_t Nk;  // key words: 4, 6 or 8
};

struct aesio_aes_obj_t {
    vx_obj_base_t base;
    AES_ctx ctx;
    uint8_t mode;
};

// Expands key (16, 24 or 32 bytes) and sets the chaining block to iv (16
// bytes), or to zeros when iv is null. The whole context is cleared first.
void common_hal_aesio_aes_rekey(aesio_aes_obj_t *self, const uint8_t *key, size_t key_len, const uint8_t *iv);
void common_hal_aesio_aes_set_mode(aesio_aes_obj_t *self, aesio_mode_t mode);
// Transforms len bytes of buf in place by the object's mode. ECB takes one
// block, CBC whole blocks, CTR any length.
void common_hal_aesio_aes_encrypt(aesio_aes_obj_t *self, uint8_t *buf, size_t len);
void common_hal_aesio_aes_decrypt(aesio_aes_obj_t *self, uint8_t *buf, size_t len);
