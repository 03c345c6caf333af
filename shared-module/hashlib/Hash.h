// A running hash: a PSA Crypto hash operation that digests are cloned from.
#pragma once

#include <psa/crypto.h>

#include "py/obj.h"

struct hashlib_hash_obj_t {
    vx_obj_base_t base;
    psa_algorithm_t hash_alg;
    psa_hash_operation_t hash_op;
};
