// Interned strings: the chained pools, lookup and interning.
#include <cstring>

#include "py/qstr.h"
#include "py/gc.h"
#include "py/runtime.h"
#include "py/vxstate.h"

// Run-time chunks of string storage are at least this big.
#define QSTR_CHUNK_MIN (128)

size_t qstr_compute_hash(const unsigned char *data, size_t len) {
    uint32_t hash = 5381;
    for (const unsigned char *top = data + len; data < top; data++) {
        hash = (hash * 33) ^ *data;
    }
    hash &= 0xff;
    if (hash == 0) {
        hash = 1;
    }
    return hash;
}

void qstr_init() {
    VX_STATE_VM(last_pool) = &vx_qstr_const_pool;
    VX_STATE_VM(qstr_last_chunk) = nullptr;
    VX_STATE_VM(qstr_last_alloc) = 0;
    VX_STATE_VM(qstr_last_used) = 0;
    memset(VX_STATE_VM(qstr_runtime_filter), 0, sizeof(VX_STATE_VM(qstr_runtime_filter)));
}

void qstr_reset() {
    qstr_init();
}

// Compares the sought bytes with a stored entry over at most the sought length,
// in unsigned byte order; an entry ending earlier compares as smaller.
static int qstr_compare(const char *str, size_t len, const char *entry) {
    const byte *a = reinterpret_cast<const byte *>(str);
    const byte *b = reinterpret_cast<const byte *>(entry);
    for (size_t i = 0; i < len; i++) {
        if (b[i] == 0) {
            return 1;
        }
        if (a[i] != b[i]) {
            return (int)a[i] - (int)b[i];
        }
    }
    return 0;
}

extern const uint8_t vx_qstr_static_sorted[VX_QSTR_STATIC_POOL_LEN - 2];
extern const uint8_t vx_qstr_rom_filter[2048];

// The class of a string in the names' filters: its hash and length, and its
// first and last bytes (one-byte hashes alone leave few classes). Mixed by
// one multiplication it is the key: the run-time filter takes its top 10
// bits. The read-only pools' filter holds two bits per entry: the top 14
// bits of the key and of the class mixed by a second multiplication (the
// generator computes the same).
static inline uint32_t qstr_filter_class(const char *str, size_t len, size_t hash) {
    uint32_t first = len ? (byte)str[0] : 0;
    uint32_t last = len ? (byte)str[len - 1] : 0;
    return (uint32_t)hash | (uint32_t)(len & 0xff) << 8 | first << 16 | last << 24;
}

static inline bool qstr_rom_filter_has(uint32_t bit) {
    return vx_qstr_rom_filter[bit >> 3] & (1u << (bit & 7));
}

// The static pool is numbered in a fixed order, not sorted; a read-only
// table of its entries in byte order lets it be searched in log time too.
static qstr static_pool_find(const char *str, size_t str_len) {
    size_t low = 0;
    size_t high = VX_QSTR_STATIC_POOL_LEN - 2;
    while (low < high) {
        size_t mid = (low + high) / 2;
        size_t q = vx_qstr_static_sorted[mid];
        size_t len = vx_qstr_static_pool.lengths[q];
        int c = memcmp(str, vx_qstr_static_pool.qstrs[q], str_len < len ? str_len : len);
        if (c == 0) {
            if (str_len == len) {
                return q;
            }
            c = str_len < len ? -1 : 1;
        }
        if (c < 0) {
            high = mid;
        } else {
            low = mid + 1;
        }
    }
    return 0;
}

qstr qstr_find_strn(const char *str, size_t str_len) {
    if (str_len == 0) {
        return VX_QSTR_;
    }
    if (str_len > 255) {
        return 0;  // longer than any interned string
    }
    return qstr_find_strn_hashed(str, str_len, qstr_compute_hash(reinterpret_cast<const byte *>(str), str_len));
}

// The search itself, for callers that already hold the hash of a non-empty
// string of at most 255 bytes.
qstr qstr_find_strn_hashed(const char *str, size_t str_len, size_t h) {
    const qstr_pool_t *pool = VX_STATE_VM(last_pool);
    uint32_t cls = qstr_filter_class(str, str_len, h);
    uint32_t key = cls * 0x9e3779b1u;
    size_t rbit = key >> 22;
    if (!(VX_STATE_VM(qstr_runtime_filter)[rbit >> 5] & (1u << (rbit & 31)))) {
        // No name of this class was interned at run time.
        pool = &vx_qstr_const_pool;
    }
    for (; pool != nullptr; pool = pool->prev) {
        if (pool->len == 0) {
            continue;
        }
        if (pool == &vx_qstr_const_pool) {
            // The read-only pools come last: most strings made at run time
            // are in neither, and the filter says so at once.
            if (!qstr_rom_filter_has(key >> 18) || !qstr_rom_filter_has((cls * 0x85ebca6bu) >> 18)) {
                return 0;
            }
        } else if (pool == &vx_qstr_static_pool) {
            return static_pool_find(str, str_len);
        }
        size_t low = 0;
        size_t high = pool->len - 1;
        if (pool->is_sorted) {
            while (high - low > 1) {
                size_t mid = (low + high) / 2;
                if (qstr_compare(str, str_len, pool->qstrs[mid]) <= 0) {
                    high = mid;
                } else {
                    low = mid;
                }
            }
        }
        for (size_t at = low; at <= high; at++) {
            if (pool->hashes[at] == h && pool->lengths[at] == str_len &&
                memcmp(pool->qstrs[at], str, str_len) == 0) {
                return pool->total_prev_len + at;
            }
        }
    }
    return 0;
}

qstr qstr_from_str(const char *str) {
    return qstr_from_strn(str, strlen(str));
}

// Adds an entry to the newest pool, opening a new pool (twice as big) when it
// is full. The bytes are already stored.
static qstr qstr_add(size_t hash, size_t len, const char *q_ptr) {
    qstr_pool_t *pool = const_cast<qstr_pool_t *>(VX_STATE_VM(last_pool));
    if (pool->len >= pool->alloc) {
        size_t new_alloc = pool->alloc * 2;
        size_t bytes = sizeof(qstr_pool_t) + (sizeof(const char *) + sizeof(qstr_hash_t) + sizeof(qstr_len_t)) * new_alloc;
        qstr_pool_t *np = static_cast<qstr_pool_t *>(m_malloc_maybe(bytes));
        if (np == nullptr) {
            // Forget the chunk: only the lost pool would have referenced it.
            VX_STATE_VM(qstr_last_chunk) = nullptr;
            VX_STATE_VM(qstr_last_alloc) = 0;
            VX_STATE_VM(qstr_last_used) = 0;
            m_malloc_fail(new_alloc);
        }
        np->hashes = reinterpret_cast<qstr_hash_t *>(np->qstrs + new_alloc);
        np->lengths = reinterpret_cast<qstr_len_t *>(np->hashes + new_alloc);
        np->prev = pool;
        np->total_prev_len = pool->total_prev_len + pool->len;
        np->is_sorted = 0;
        np->alloc = new_alloc;
        np->len = 0;
        VX_STATE_VM(last_pool) = np;
        pool = np;
    }
    size_t at = pool->len;
    qstr q = pool->total_prev_len + at;
    pool->hashes[at] = (qstr_hash_t)hash;
    pool->lengths[at] = (qstr_len_t)len;
    pool->qstrs[at] = q_ptr;
    pool->len++;
    size_t bit = (qstr_filter_class(q_ptr, len, hash) * 0x9e3779b1u) >> 22;
    VX_STATE_VM(qstr_runtime_filter)[bit >> 5] |= 1u << (bit & 31);
    return q;
}

qstr qstr_from_strn(const char *str, size_t len) {
    qstr q = qstr_find_strn(str, len);
    if (q != 0) {
        return q;
    }
    if (len >= 256) {
        vx_raise_msg(&vx_type_RuntimeError, VX_ERROR_TEXT("name too long"));
    }
    // A name past the 19 bits of an object word would read back as a float.
    const qstr_pool_t *last = VX_STATE_VM(last_pool);
    if (last->total_prev_len + last->len > QSTR_MAX_NUMBER) {
        vx_raise_msg(&vx_type_RuntimeError, VX_ERROR_TEXT("too many interned names"));
    }

    size_t n_bytes = len + 1;
    if (VX_STATE_VM(qstr_last_chunk) != nullptr &&
        VX_STATE_VM(qstr_last_used) + n_bytes > VX_STATE_VM(qstr_last_alloc)) {
        // Grow in place if possible; otherwise trim the chunk and drop it.
        char *grown = static_cast<char *>(m_realloc_maybe(VX_STATE_VM(qstr_last_chunk),
            VX_STATE_VM(qstr_last_alloc) + n_bytes, false));
        if (grown == nullptr) {
            (void)m_realloc_maybe(VX_STATE_VM(qstr_last_chunk), VX_STATE_VM(qstr_last_used), false);
            VX_STATE_VM(qstr_last_chunk) = nullptr;
        } else {
            VX_STATE_VM(qstr_last_alloc) += n_bytes;
        }
    }
    if (VX_STATE_VM(qstr_last_chunk) == nullptr) {
        size_t al = n_bytes < QSTR_CHUNK_MIN ? QSTR_CHUNK_MIN : n_bytes;
        char *chunk = static_cast<char *>(m_malloc_maybe_without_collect(al));
        if (chunk == nullptr) {
            al = n_bytes;
            chunk = static_cast<char *>(m_malloc_maybe_without_collect(al));
            if (chunk == nullptr) {
                m_malloc_fail(n_bytes);
            }
        }
        VX_STATE_VM(qstr_last_chunk) = chunk;
        VX_STATE_VM(qstr_last_alloc) = al;
        VX_STATE_VM(qstr_last_used) = 0;
    }
    char *q_ptr = VX_STATE_VM(qstr_last_chunk) + VX_STATE_VM(qstr_last_used);
    VX_STATE_VM(qstr_last_used) += n_bytes;
    memcpy(q_ptr, str, len);
    q_ptr[len] = '\0';
    size_t hash = qstr_compute_hash(reinterpret_cast<const byte *>(str), len);
    return qstr_add(hash, len, q_ptr);
}

// The pool that holds q: the newest whose first number is not above q. The
// two read-only pools are found by number, without walking the chain.
static const qstr_pool_t *find_qstr(qstr *q) {
    if (*q < VX_QSTR_number_of) {
        if (*q < VX_QSTR_STATIC_POOL_LEN) {
            return &vx_qstr_static_pool;
        }
        *q -= VX_QSTR_STATIC_POOL_LEN;
        return &vx_qstr_const_pool;
    }
    const qstr_pool_t *pool = VX_STATE_VM(last_pool);
    while (*q < pool->total_prev_len) {
        pool = pool->prev;
    }
    *q -= pool->total_prev_len;
    return pool;
}

size_t qstr_hash_runtime(qstr q) {
    const qstr_pool_t *pool = find_qstr(&q);
    return pool->hashes[q];
}

size_t qstr_len_runtime(qstr q) {
    const qstr_pool_t *pool = find_qstr(&q);
    return pool->lengths[q];
}

const char *qstr_str(qstr q) {
    const qstr_pool_t *pool = find_qstr(&q);
    return pool->qstrs[q];
}

const byte *qstr_data(qstr q, size_t *len) {
    const qstr_pool_t *pool = find_qstr(&q);
    *len = pool->lengths[q];
    return reinterpret_cast<const byte *>(pool->qstrs[q]);
}
