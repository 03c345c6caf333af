// hashlib's Hash objects: SHA-1 and SHA-256 digests of data given in pieces.
#pragma once

#include <cstddef>
#include <cstdint>

#include "py/obj.h"
#include "shared-module/hashlib/Hash.h"

extern const vx_obj_type_t hashlib_hash_type;

// Starts a hash by algorithm name ("sha1" or "sha256"); false when the name
// is unknown or the crypto library cannot set the operation up.
bool common_hal_hashlib_new(hashlib_hash_obj_t *self, const char *algorithm);
void common_hal_hashlib_hash_update(hashlib_hash_obj_t *self, const uint8_t *data, size_t len);
// The digest of everything so far; the hash can go on afterwards. data has
// room for digest_size bytes.
void common_hal_hashlib_hash_digest(hashlib_hash_obj_t *self, uint8_t *data, size_t data_size);
size_t common_hal_hashlib_hash_get_digest_size(hashlib_hash_obj_t *self);
