// Hashes through the crypto library's PSA interface: the only place that
// calls it.
#include <cstring>

#include "shared-bindings/hashlib/Hash.h"

bool common_hal_hashlib_new(hashlib_hash_obj_t *self, const char *algorithm) {
    if (strcmp(algorithm, "sha1") == 0) {
        self->hash_alg = PSA_ALG_SHA_1;
    } else if (strcmp(algorithm, "sha256") == 0) {
        self->hash_alg = PSA_ALG_SHA_256;
    } else {
        return false;
    }
    if (psa_crypto_init() != PSA_SUCCESS) {
        return false;
    }
    self->hash_op = psa_hash_operation_init();
    return psa_hash_setup(&self->hash_op, self->hash_alg) == PSA_SUCCESS;
}

// Neither fails on a set-up operation with the software hashes.
void common_hal_hashlib_hash_update(hashlib_hash_obj_t *self, const uint8_t *data, size_t len) {
    psa_hash_update(&self->hash_op, data, len);
}

void common_hal_hashlib_hash_digest(hashlib_hash_obj_t *self, uint8_t *data, size_t data_size) {
    psa_hash_operation_t clone = psa_hash_operation_init();
    psa_hash_clone(&self->hash_op, &clone);
    size_t length = 0;
    psa_hash_finish(&clone, data, data_size, &length);
}

size_t common_hal_hashlib_hash_get_digest_size(hashlib_hash_obj_t *self) {
    return PSA_HASH_LENGTH(self->hash_alg);
}
