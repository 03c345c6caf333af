// The AES block cipher (FIPS-197) and the ECB, CBC and CTR modes.
//
// Rounds are table driven on 32-bit words: one 1 KiB table per direction
// combines SubBytes (or its inverse) with MixColumns (or its inverse), and
// the other three columns are rotations of it. Decryption uses the
// equivalent inverse cipher, whose round keys are expanded once with the
// encryption keys. All tables are computed at compile time from the field
// arithmetic, so there is no typed-in table to get wrong.
#include <cstring>

#include "shared-bindings/aesio/__init__.h"

namespace {

// ---- Tables ----------------------------------------------------------------------

constexpr uint8_t gf_mul(uint8_t a, uint8_t b) {
    uint8_t p = 0;
    while (b != 0) {
        if (b & 1) {
            p ^= a;
        }
        a = (uint8_t)((a << 1) ^ ((a & 0x80) ? 0x1b : 0));
        b >>= 1;
    }
    return p;
}

constexpr uint8_t rotl8(uint8_t v, int k) {
    return (uint8_t)((v << k) | (v >> (8 - k)));
}

struct aes_tables_t {
    uint8_t sbox[256];
    uint8_t inv_sbox[256];
    uint32_t te[256];  // (2s, s, s, 3s) for s = sbox[x], most significant byte first
    uint32_t td[256];  // (14s, 9s, 13s, 11s) for s = inv_sbox[x]
};

constexpr aes_tables_t make_tables() {
    aes_tables_t t{};
    for (int x = 0; x < 256; x++) {
        // The multiplicative inverse (0 for 0) is x^254.
        uint8_t inv = 1;
        for (int i = 0; i < 254; i++) {
            inv = gf_mul(inv, (uint8_t)x);
        }
        if (x == 0) {
            inv = 0;
        }
        uint8_t s = (uint8_t)(inv ^ rotl8(inv, 1) ^ rotl8(inv, 2) ^ rotl8(inv, 3) ^ rotl8(inv, 4) ^ 0x63);
        t.sbox[x] = s;
        t.inv_sbox[s] = (uint8_t)x;
    }
    for (int x = 0; x < 256; x++) {
        uint8_t s = t.sbox[x];
        t.te[x] = ((uint32_t)gf_mul(s, 2) << 24) | ((uint32_t)s << 16) | ((uint32_t)s << 8) | gf_mul(s, 3);
        uint8_t i = t.inv_sbox[x];
        t.td[x] = ((uint32_t)gf_mul(i, 14) << 24) | ((uint32_t)gf_mul(i, 9) << 16) | ((uint32_t)gf_mul(i, 13) << 8) |
                  gf_mul(i, 11);
    }
    return t;
}

constexpr aes_tables_t tables = make_tables();
static_assert(tables.sbox[0] == 0x63 && tables.sbox[0x53] == 0xed && tables.inv_sbox[0x63] == 0);

constexpr uint8_t rcon[10] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80, 0x1b, 0x36};

inline uint32_t ror32(uint32_t v, int k) {
    return (v >> k) | (v << (32 - k));
}

inline uint32_t load_be(const uint8_t *p) {
    return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3];
}

inline void store_be(uint8_t *p, uint32_t v) {
    p[0] = (uint8_t)(v >> 24);
    p[1] = (uint8_t)(v >> 16);
    p[2] = (uint8_t)(v >> 8);
    p[3] = (uint8_t)v;
}

inline uint32_t sub_word(uint32_t w) {
    return ((uint32_t)tables.sbox[w >> 24] << 24) | ((uint32_t)tables.sbox[(w >> 16) & 0xff] << 16) |
           ((uint32_t)tables.sbox[(w >> 8) & 0xff] << 8) | tables.sbox[w & 0xff];
}

// One column of a round: byte a of column 0's table, b, c, d of the rotations.
inline uint32_t te_col(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    return tables.te[a >> 24] ^ ror32(tables.te[(b >> 16) & 0xff], 8) ^ ror32(tables.te[(c >> 8) & 0xff], 16) ^
           ror32(tables.te[d & 0xff], 24);
}

inline uint32_t td_col(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    return tables.td[a >> 24] ^ ror32(tables.td[(b >> 16) & 0xff], 8) ^ ror32(tables.td[(c >> 8) & 0xff], 16) ^
           ror32(tables.td[d & 0xff], 24);
}

inline uint32_t inv_mix_column(uint32_t w) {
    // td holds InvMixColumns after InvSubBytes: undo the latter with the S-box.
    uint32_t s = sub_word(w);
    return td_col(s, s, s, s);
}

// ---- Blocks ----------------------------------------------------------------------

void key_expansion(AES_ctx *ctx, const uint8_t *key) {
    int nk = ctx->Nk;
    int words = 4 * (ctx->Nr + 1);
    uint32_t *w = ctx->enc_keys;
    for (int i = 0; i < nk; i++) {
        w[i] = load_be(key + 4 * i);
    }
    for (int i = nk; i < words; i++) {
        uint32_t temp = w[i - 1];
        if (i % nk == 0) {
            temp = sub_word((temp << 8) | (temp >> 24)) ^ ((uint32_t)rcon[i / nk - 1] << 24);
        } else if (nk > 6 && i % nk == 4) {
            temp = sub_word(temp);
        }
        w[i] = w[i - nk] ^ temp;
    }
    // The inverse cipher runs the round keys backwards, the inner ones
    // through InvMixColumns.
    uint32_t *d = ctx->dec_keys;
    for (int r = 0; r <= ctx->Nr; r++) {
        for (int c = 0; c < 4; c++) {
            uint32_t k = w[4 * (ctx->Nr - r) + c];
            d[4 * r + c] = (r == 0 || r == ctx->Nr) ? k : inv_mix_column(k);
        }
    }
}

void encrypt_block(const AES_ctx *ctx, uint8_t *block) {
    const uint32_t *rk = ctx->enc_keys;
    uint32_t s0 = load_be(block) ^ rk[0];
    uint32_t s1 = load_be(block + 4) ^ rk[1];
    uint32_t s2 = load_be(block + 8) ^ rk[2];
    uint32_t s3 = load_be(block + 12) ^ rk[3];
    for (int r = 1; r < ctx->Nr; r++) {
        rk += 4;
        uint32_t t0 = te_col(s0, s1, s2, s3) ^ rk[0];
        uint32_t t1 = te_col(s1, s2, s3, s0) ^ rk[1];
        uint32_t t2 = te_col(s2, s3, s0, s1) ^ rk[2];
        uint32_t t3 = te_col(s3, s0, s1, s2) ^ rk[3];
        s0 = t0;
        s1 = t1;
        s2 = t2;
        s3 = t3;
    }
    rk += 4;
    const uint8_t *sb = tables.sbox;
    uint32_t o[4];
    uint32_t s[4] = {s0, s1, s2, s3};
    for (int c = 0; c < 4; c++) {
        o[c] = (((uint32_t)sb[s[c] >> 24] << 24) | ((uint32_t)sb[(s[(c + 1) & 3] >> 16) & 0xff] << 16) |
                ((uint32_t)sb[(s[(c + 2) & 3] >> 8) & 0xff] << 8) | sb[s[(c + 3) & 3] & 0xff]) ^ rk[c];
    }
    for (int c = 0; c < 4; c++) {
        store_be(block + 4 * c, o[c]);
    }
}

void decrypt_block(const AES_ctx *ctx, uint8_t *block) {
    const uint32_t *rk = ctx->dec_keys;
    uint32_t s0 = load_be(block) ^ rk[0];
    uint32_t s1 = load_be(block + 4) ^ rk[1];
    uint32_t s2 = load_be(block + 8) ^ rk[2];
    uint32_t s3 = load_be(block + 12) ^ rk[3];
    for (int r = 1; r < ctx->Nr; r++) {
        rk += 4;
        uint32_t t0 = td_col(s0, s3, s2, s1) ^ rk[0];
        uint32_t t1 = td_col(s1, s0, s3, s2) ^ rk[1];
        uint32_t t2 = td_col(s2, s1, s0, s3) ^ rk[2];
        uint32_t t3 = td_col(s3, s2, s1, s0) ^ rk[3];
        s0 = t0;
        s1 = t1;
        s2 = t2;
        s3 = t3;
    }
    rk += 4;
    const uint8_t *isb = tables.inv_sbox;
    uint32_t o[4];
    uint32_t s[4] = {s0, s1, s2, s3};
    for (int c = 0; c < 4; c++) {
        o[c] = (((uint32_t)isb[s[c] >> 24] << 24) | ((uint32_t)isb[(s[(c + 3) & 3] >> 16) & 0xff] << 16) |
                ((uint32_t)isb[(s[(c + 2) & 3] >> 8) & 0xff] << 8) | isb[s[(c + 1) & 3] & 0xff]) ^ rk[c];
    }
    for (int c = 0; c < 4; c++) {
        store_be(block + 4 * c, o[c]);
    }
}

inline void xor_block(uint8_t *dst, const uint8_t *src) {
    for (int i = 0; i < 16; i++) {
        dst[i] ^= src[i];
    }
}

// CTR: len bytes XORed with the keystream of successive counter blocks. A
// call always starts a new keystream block; the counter carries over.
void ctr_xcrypt(AES_ctx *ctx, uint8_t *buf, size_t len) {
    uint8_t keystream[16];
    while (len > 0) {
        memcpy(keystream, ctx->Iv, 16);
        encrypt_block(ctx, keystream);
        for (int i = 15; i >= 0; i--) {
            if (++ctx->Iv[i] != 0) {
                break;
            }
        }
        size_t n = len < 16 ? len : 16;
        for (size_t i = 0; i < n; i++) {
            buf[i] ^= keystream[i];
        }
        buf += n;
        len -= n;
    }
}

}  // namespace

void common_hal_aesio_aes_rekey(aesio_aes_obj_t *self, const uint8_t *key, size_t key_len, const uint8_t *iv) {
    AES_ctx *ctx = &self->ctx;
    memset(ctx, 0, sizeof(*ctx));
    ctx->KeyLength = (uint8_t)key_len;
    ctx->Nk = (uint8_t)(key_len / 4);
    ctx->Nr = (uint8_t)(ctx->Nk + 6);
    key_expansion(ctx, key);
    if (iv != nullptr) {
        memcpy(ctx->Iv, iv, 16);
    }
}

void common_hal_aesio_aes_set_mode(aesio_aes_obj_t *self, aesio_mode_t mode) {
    self->mode = mode;
}

void common_hal_aesio_aes_encrypt(aesio_aes_obj_t *self, uint8_t *buf, size_t len) {
    AES_ctx *ctx = &self->ctx;
    switch (self->mode) {
        case AES_MODE_ECB:
            encrypt_block(ctx, buf);
            break;
        case AES_MODE_CBC:
            for (size_t i = 0; i < len; i += 16) {
                xor_block(buf + i, ctx->Iv);
                encrypt_block(ctx, buf + i);
                memcpy(ctx->Iv, buf + i, 16);
            }
            break;
        case AES_MODE_CTR:
            ctr_xcrypt(ctx, buf, len);
            break;
    }
}

void common_hal_aesio_aes_decrypt(aesio_aes_obj_t *self, uint8_t *buf, size_t len) {
    AES_ctx *ctx = &self->ctx;
    switch (self->mode) {
        case AES_MODE_ECB:
            decrypt_block(ctx, buf);
            break;
        case AES_MODE_CBC:
            for (size_t i = 0; i < len; i += 16) {
                uint8_t cipher[16];
                memcpy(cipher, buf + i, 16);
                decrypt_block(ctx, buf + i);
                xor_block(buf + i, ctx->Iv);
                memcpy(ctx->Iv, cipher, 16);
            }
            break;
        case AES_MODE_CTR:
            ctr_xcrypt(ctx, buf, len);
            break;
    }
}
