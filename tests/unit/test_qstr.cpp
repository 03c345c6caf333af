// Interned strings: the read-only pools and the run-time pools.
#include <cstring>
#include <string>

#include "tests/unit/test_support.h"

class Qstr : public VmTest {};

TEST_F(Qstr, StaticPoolNumberingIsFixed) {
    EXPECT_EQ(VX_QSTR_NULL, 0u);
    EXPECT_EQ(VX_QSTR_, 1u);
    EXPECT_EQ(VX_QSTR___dir__, 2u);
    EXPECT_EQ(VX_QSTR__lt_module_gt_, 7u);
    EXPECT_EQ(VX_QSTR___name__, 23u);
    EXPECT_EQ(VX_QSTR_utf_hyphen_8, 161u);
    EXPECT_EQ(VX_QSTR___xor__, 216u);
    EXPECT_EQ(vx_qstr_static_pool.len, 217u);
    EXPECT_EQ(vx_qstr_const_pool.total_prev_len, 217u);
    EXPECT_TRUE(vx_qstr_const_pool.is_sorted);
    EXPECT_STREQ(qstr_str(VX_QSTR__lt_module_gt_), "<module>");
    EXPECT_STREQ(qstr_str(3), "\n");
}

TEST_F(Qstr, ConstantPoolIsSortedAndEveryEntryIsFound) {
    const qstr_pool_t *p = &vx_qstr_const_pool;
    for (size_t i = 1; i < p->len; i++) {
        ASSERT_LT(strcmp(p->qstrs[i - 1], p->qstrs[i]), 0) << p->qstrs[i];
    }
    for (qstr q = 2; q < VX_QSTR_number_of; q++) {
        size_t len;
        const byte *data = qstr_data(q, &len);
        ASSERT_EQ(qstr_find_strn(reinterpret_cast<const char *>(data), len), q) << data;
        ASSERT_EQ(qstr_hash(q), qstr_compute_hash(data, len));
    }
    // Near misses of read-only entries are not found: cut short, extended,
    // one byte changed, below the first and above the last in byte order.
    for (const char *s : {"__ini", "__init__x", "__init_", "appenc", "\x01", "~~~", "zzzz", "Arithmetic"}) {
        EXPECT_EQ(qstr_find_strn(s, strlen(s)), 0u) << s;
    }
}

TEST_F(Qstr, HashFunction) {
    EXPECT_EQ(qstr_compute_hash(reinterpret_cast<const byte *>(""), 0), 5u);
    // A hash of 0 is stored as 1: find a string whose raw low byte is 0.
    for (int c = 0; c < 256; c++) {
        byte s[2] = {(byte)'a', (byte)c};
        uint32_t h = 5381;
        h = (h * 33) ^ s[0];
        h = (h * 33) ^ s[1];
        size_t want = (h & 0xff) ? (h & 0xff) : 1;
        ASSERT_EQ(qstr_compute_hash(s, 2), want);
    }
}

TEST_F(Qstr, InterningTwiceAllocatesNothing) {
    std::string names[10];
    qstr first[10];
    for (int i = 0; i < 10; i++) {
        names[i] = "fresh_name_" + std::to_string(i);
        first[i] = qstr_from_strn(names[i].data(), names[i].size());
        EXPECT_GE(first[i], (qstr)VX_QSTR_number_of);
    }
    gc_info_t before, after;
    gc_info(&before);
    for (int i = 0; i < 10; i++) {
        EXPECT_EQ(qstr_from_strn(names[i].data(), names[i].size()), first[i]);
    }
    gc_info(&after);
    EXPECT_EQ(before.used, after.used);
    EXPECT_STREQ(qstr_str(first[3]), "fresh_name_3");
}

TEST_F(Qstr, LengthLimit) {
    std::string ok(255, 'x');
    qstr q = qstr_from_strn(ok.data(), ok.size());
    EXPECT_EQ(qstr_len(q), 255u);
    std::string too_long(256, 'y');
    vx_obj_t exc = catch_raise([&] { qstr_from_strn(too_long.data(), too_long.size()); });
    EXPECT_EQ(exception_text(exc), "RuntimeError: name too long");
    EXPECT_EQ(qstr_find_strn(too_long.data(), too_long.size()), 0u);
}

TEST_F(Qstr, RunTimePoolsGrowByDoubling) {
    qstr prev = 0;
    for (int i = 0; i < 21; i++) {
        std::string n = "pool_entry_" + std::to_string(i);
        qstr q = qstr_from_strn(n.data(), n.size());
        if (i > 0) {
            EXPECT_EQ(q, prev + 1);
        }
        prev = q;
        if (i == 19) {
            EXPECT_EQ(VX_STATE_VM(last_pool)->alloc, 20u);
            EXPECT_EQ(VX_STATE_VM(last_pool)->len, 20u);
        }
    }
    // The 21st name opened a second pool of 40 entries.
    EXPECT_EQ(VX_STATE_VM(last_pool)->alloc, 40u);
    EXPECT_EQ(VX_STATE_VM(last_pool)->len, 1u);
    EXPECT_EQ(VX_STATE_VM(last_pool)->prev->alloc, 20u);
    // Strings of every pool stay reachable and correct after a collection.
    gc_collect();
    for (int i = 0; i < 21; i++) {
        std::string n = "pool_entry_" + std::to_string(i);
        EXPECT_STREQ(qstr_str(prev - 20 + i), n.c_str());
    }
}

TEST_F(Qstr, EmptyStringAndPrefixes) {
    EXPECT_EQ(qstr_find_strn("", 0), 1u);
    EXPECT_EQ(qstr_from_strn("", 0), 1u);
    // A prefix of a constant-pool entry is found only if it is itself interned.
    EXPECT_EQ(qstr_find_strn("app", 3), 0u);
    EXPECT_EQ(qstr_find_strn("append", 6), (qstr)VX_QSTR_append);
    EXPECT_EQ(qstr_find_strn("appendx", 7), 0u);
    EXPECT_EQ(qstr_find_strn("isinstanc", 9), 0u);
    EXPECT_EQ(qstr_find_strn("isinstance", 10), (qstr)VX_QSTR_isinstance);
    qstr q = qstr_from_strn("app", 3);
    EXPECT_EQ(qstr_find_strn("app", 3), q);
}

TEST_F(Qstr, NumbersStopBeforeTheWordLimit) {
    // Pretend the chain already holds nearly every number an object word can
    // carry: the next name is refused instead of becoming a float-shaped word.
    qstr_pool_t *pool = const_cast<qstr_pool_t *>(VX_STATE_VM(last_pool));
    qstr a = qstr_from_strn("limit_probe_a", 13);
    pool = const_cast<qstr_pool_t *>(VX_STATE_VM(last_pool));
    size_t saved = pool->total_prev_len;
    pool->total_prev_len = QSTR_MAX_NUMBER - pool->len + 1;
    vx_obj_t exc = catch_raise([] { qstr_from_strn("limit_probe_b", 13); });
    pool->total_prev_len = saved;
    EXPECT_EQ(exception_text(exc), "RuntimeError: too many interned names");
    EXPECT_EQ(qstr_find_strn("limit_probe_a", 13), a);
}
