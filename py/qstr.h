// Interned strings: every distinct name is stored once and named by a number.
#pragma once

#include "py/vxconfig.h"

typedef size_t qstr;
typedef uint8_t qstr_hash_t;
typedef uint8_t qstr_len_t;

// The generated enumeration of every built-in interned string:
// VX_QSTR_NULL (0), VX_QSTR_ (the empty string, 1), then the static pool in its
// fixed order and the sorted constant pool. VX_QSTR_number_of is one past the
// last built-in entry.
#include "genhdr/qstrdefs.generated.h"

// A pool of interned strings. Pools are chained newest first; the two oldest
// are read-only and built with the firmware.
struct qstr_pool_t {
    const qstr_pool_t *prev;
    size_t total_prev_len : (8 * sizeof(size_t) - 1);
    size_t is_sorted : 1;
    size_t alloc;
    size_t len;
    qstr_hash_t *hashes;
    qstr_len_t *lengths;
    const char *qstrs[];
};

#define QSTR_FROM_STR_STATIC(s) (qstr_from_strn((s), strlen(s)))

void qstr_init();
void qstr_reset();
size_t qstr_compute_hash(const unsigned char *data, size_t len);
qstr qstr_find_strn(const char *str, size_t str_len);
qstr qstr_find_strn_hashed(const char *str, size_t str_len, size_t hash);
qstr qstr_from_str(const char *str);
qstr qstr_from_strn(const char *str, size_t len);
size_t qstr_hash(qstr q);
const char *qstr_str(qstr q);
size_t qstr_len(qstr q);
const unsigned char *qstr_data(qstr q, size_t *len);

// The two read-only pools (generated).
extern const qstr_pool_t vx_qstr_static_pool;
extern const qstr_pool_t vx_qstr_const_pool;
