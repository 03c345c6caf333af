// The write-back journal: a copy of each page's new content and a record of
// the write-back in progress, so that a power loss inside an erase-and-
// program cycle is completed at the next start instead of losing the page.
#include "ports/zephyr/supervisor/flash_journal.h"

#include <cstddef>
#include <cstring>

#include <zephyr/storage/flash_map.h>
#include <zephyr/sys/printk.h>

#include "supervisor/flash.h"

namespace {

constexpr uint32_t RECORD_MAGIC = 0x314a5256u;  // "VRJ1"
constexpr uint32_t SOURCE_SCRATCH = 0xFFFFFFFEu;  // the copy is the partition's scratch page
constexpr uint32_t LOG_PAGES = 2;
constexpr uint32_t RECORD_SIZE = 32;

// One record of the log. The head (magic to data_crc) is checked by
// head_crc; finished is programmed once the page has been written back, and
// reads as erased flash until then. A record cut short by a power loss
// fails its check (or, cut after its head, is complete already: the fields
// after the head are programmed later anyway).
struct record_t {
    uint32_t magic;
    uint32_t seq;
    uint32_t target;    // partition offset of the page written back
    uint32_t source;    // journal-area offset of its copy, or SOURCE_SCRATCH
    uint32_t data_crc;  // of the copy's page_size bytes
    uint32_t head_crc;  // of the five words above
    uint32_t finished;
    uint32_t spare;
};
static_assert(sizeof(record_t) == RECORD_SIZE, "records are 32 bytes");

const flash_area *g_journal;    // null: write-backs are not journaled
const flash_area *g_partition;
uint32_t g_page_size;
uint8_t g_erase_value;
uint32_t g_scratch;
uint32_t g_slots;               // data slots after the log pages
uint32_t g_records_per_page;
uint32_t g_next_seq;
uint32_t g_log_page;            // the log page records are appended to
uint32_t g_log_next;            // the next record index in that page
uint32_t g_open_record = 0xFFFFFFFFu;  // journal offset of the staged record
uint32_t g_staged;
uint32_t g_replayed;
bool g_test_off;

// CRC-32 (the reflected 0xEDB88320 polynomial) a nibble at a time.
// The CRC-32 (reflected, polynomial 0xEDB88320) of every byte value.
struct crc_table_t {
    uint32_t entry[256];
};

constexpr crc_table_t make_crc_table() {
    crc_table_t t = {};
    for (uint32_t b = 0; b < 256; b++) {
        uint32_t c = b;
        for (int k = 0; k < 8; k++) {
            c = (c >> 1) ^ ((c & 1) ? 0xEDB88320u : 0);
        }
        t.entry[b] = c;
    }
    return t;
}

constexpr crc_table_t CRC_TABLE = make_crc_table();

// A page is checksummed every time it is staged: a byte a step.
uint32_t crc_update(uint32_t crc, const uint8_t *p, uint32_t n) {
    for (uint32_t i = 0; i < n; i++) {
        crc = (crc >> 8) ^ CRC_TABLE.entry[(crc ^ p[i]) & 0xFF];
    }
    return crc;
}

bool all_erased(const uint8_t *p, uint32_t n) {
    for (uint32_t i = 0; i < n; i++) {
        if (p[i] != g_erase_value) {
            return false;
        }
    }
    return true;
}

uint32_t head_crc(const record_t &r) {
    return ~crc_update(0xFFFFFFFFu, (const uint8_t *)&r, 5 * sizeof(uint32_t));
}

bool record_valid(const record_t &r) {
    return r.magic == RECORD_MAGIC && r.head_crc == head_crc(r);
}

bool record_finished(const record_t &r) {
    return !all_erased((const uint8_t *)&r.finished, sizeof r.finished);
}

uint32_t record_offset(uint32_t page, uint32_t index) {
    return page * g_page_size + index * RECORD_SIZE;
}

bool erase(const flash_area *fa, uint32_t offset) {
    int rc = flash_area_erase(fa, (off_t)offset, g_page_size);
    if (rc != 0) {
        printk("Erase of %d failed: %d\n", (int)offset, rc);
    }
    return rc == 0;
}

bool program(const flash_area *fa, uint32_t offset, const void *src, uint32_t len) {
    int rc = flash_area_write(fa, (off_t)offset, src, len);
    if (rc != 0) {
        printk("flash write failed: %d\n", rc);
        printk("  address %x length %d\n", (unsigned)offset, (int)len);
    }
    return rc == 0;
}

bool read(const flash_area *fa, uint32_t offset, void *dst, uint32_t len) {
    int rc = flash_area_read(fa, (off_t)offset, dst, len);
    if (rc != 0) {
        printk("flash read failed: %d\n", rc);
        printk("  address %x length %d\n", (unsigned)offset, (int)len);
    }
    return rc == 0;
}

// Where a record's copy lives.
const flash_area *source_area(const record_t &r, uint32_t *offset) {
    if (r.source == SOURCE_SCRATCH) {
        *offset = g_scratch;
        return g_partition;
    }
    *offset = r.source;
    return g_journal;
}

// The checksum of the page_size bytes at offset; false when they cannot be read.
bool page_crc(const flash_area *fa, uint32_t offset, uint32_t *crc) {
    uint8_t block[FLASH_BLOCK_SIZE];
    uint32_t c = 0xFFFFFFFFu;
    for (uint32_t at = 0; at < g_page_size; at += FLASH_BLOCK_SIZE) {
        if (!read(fa, offset + at, block, FLASH_BLOCK_SIZE)) {
            return false;
        }
        c = crc_update(c, block, FLASH_BLOCK_SIZE);
    }
    *crc = ~c;
    return true;
}

void mark_finished(uint32_t offset) {
    const uint32_t done = 0;
    program(g_journal, offset + (uint32_t)offsetof(record_t, finished), &done, sizeof done);
}

// Writes the page a record names again from its copy, if the copy is whole.
void replay(const record_t &r, uint32_t record_at) {
    uint32_t from;
    const flash_area *src = source_area(r, &from);
    uint32_t crc;
    if (r.target % g_page_size != 0 || r.target >= g_scratch || (r.source != SOURCE_SCRATCH &&
        (r.source < LOG_PAGES * g_page_size || r.source % g_page_size != 0 ||
         r.source >= (LOG_PAGES + g_slots) * g_page_size))) {
        printk("Ignoring a flash journal record out of range\n");
    } else if (!page_crc(src, from, &crc) || crc != r.data_crc) {
        printk("Ignoring a damaged copy of page %x in the flash journal\n", (unsigned)r.target);
    } else if (erase(g_partition, r.target)) {
        uint8_t block[FLASH_BLOCK_SIZE];
        for (uint32_t at = 0; at < g_page_size; at += FLASH_BLOCK_SIZE) {
            if (read(src, from + at, block, FLASH_BLOCK_SIZE) && !all_erased(block, FLASH_BLOCK_SIZE)) {
                program(g_partition, r.target + at, block, FLASH_BLOCK_SIZE);
            }
        }
        printk("Finished interrupted write-back of flash page %x\n", (unsigned)r.target);
        g_replayed++;
    }
    mark_finished(record_at);
}

// Reads both log pages: the newest valid record, and where the next one goes.
void scan() {
    record_t newest = {};
    uint32_t newest_at = 0;
    bool found = false;
    uint32_t used[LOG_PAGES] = {0, 0};  // one past the last index that is not erased
    for (uint32_t page = 0; page < LOG_PAGES; page++) {
        // A block of records at a time.
        record_t rs[FLASH_BLOCK_SIZE / RECORD_SIZE];
        for (uint32_t i = 0; i < g_records_per_page; i++) {
            uint32_t k = i % (FLASH_BLOCK_SIZE / RECORD_SIZE);
            if (k == 0 && !read(g_journal, record_offset(page, i), rs, sizeof rs)) {
                used[page] = g_records_per_page;  // unreadable: never append here
                break;
            }
            const record_t &r = rs[k];
            if (all_erased((const uint8_t *)&r, sizeof r)) {
                continue;
            }
            used[page] = i + 1;
            if (record_valid(r) && (!found || r.seq > newest.seq)) {
                newest = r;
                newest_at = record_offset(page, i);
                found = true;
            }
        }
    }
    g_log_page = found ? newest_at / g_page_size : 0;
    g_log_next = used[g_log_page];
    g_next_seq = found ? newest.seq + 1 : 1;
    if (found && !record_finished(newest)) {
        replay(newest, newest_at);
    }
}

// Appends a record to the log; false when it could not be made durable.
bool append(record_t *r) {
    if (g_log_next >= g_records_per_page) {
        // The other log page holds only older records, all finished.
        uint32_t other = (g_log_page + 1) % LOG_PAGES;
        if (!erase(g_journal, other * g_page_size)) {
            return false;
        }
        g_log_page = other;
        g_log_next = 0;
    }
    uint32_t at = record_offset(g_log_page, g_log_next++);
    r->magic = RECORD_MAGIC;
    r->seq = g_next_seq++;
    r->head_crc = head_crc(*r);
    memset(&r->finished, g_erase_value, 2 * sizeof(uint32_t));
    if (!program(g_journal, at, r, (uint32_t)offsetof(record_t, finished))) {
        return false;
    }
    g_open_record = at;
    g_staged++;
    return true;
}

}  // namespace

void flash_journal_init(const flash_area *partition, uint32_t page_size, uint8_t erase_value,
                        uint32_t scratch_page_address) {
    const flash_area *fa = nullptr;
    if (g_test_off) {
        return;
    }
    if (flash_area_open(FIXED_PARTITION_ID(velordisk_journal), &fa) != 0 || fa == nullptr ||
        page_size < FLASH_BLOCK_SIZE || fa->fa_size / page_size < LOG_PAGES + 1) {
        printk("no flash journal: page write-backs are not power-safe\n");
        return;
    }
    g_journal = fa;
    g_partition = partition;
    g_page_size = page_size;
    g_erase_value = erase_value;
    g_scratch = scratch_page_address;
    g_slots = (uint32_t)(fa->fa_size / page_size) - LOG_PAGES;
    g_records_per_page = page_size / RECORD_SIZE;
    scan();
}

bool flash_journal_stage(uint32_t target, uint8_t *const *blocks) {
    if (g_journal == nullptr) {
        return false;
    }
    uint32_t slot = (LOG_PAGES + g_next_seq % g_slots) * g_page_size;
    uint32_t crc = 0xFFFFFFFFu;
    bool ok = erase(g_journal, slot);
    for (uint32_t i = 0; ok && i < g_page_size / FLASH_BLOCK_SIZE; i++) {
        crc = crc_update(crc, blocks[i], FLASH_BLOCK_SIZE);
        if (!all_erased(blocks[i], FLASH_BLOCK_SIZE)) {
            ok = program(g_journal, slot + i * FLASH_BLOCK_SIZE, blocks[i], FLASH_BLOCK_SIZE);
        }
    }
    record_t r = {};
    r.target = target;
    r.source = slot;
    r.data_crc = ~crc;
    if (!ok || !append(&r)) {
        printk("Unable to journal flash page %x\n", (unsigned)target);
        return false;
    }
    return true;
}

bool flash_journal_stage_scratch(uint32_t target) {
    if (g_journal == nullptr) {
        return false;
    }
    record_t r = {};
    r.target = target;
    r.source = SOURCE_SCRATCH;
    if (!page_crc(g_partition, g_scratch, &r.data_crc) || !append(&r)) {
        printk("Unable to journal flash page %x\n", (unsigned)target);
        return false;
    }
    return true;
}

void flash_journal_finish() {
    if (g_open_record != 0xFFFFFFFFu) {
        mark_finished(g_open_record);
        g_open_record = 0xFFFFFFFFu;
    }
}

uint32_t flash_journal_staged_count() {
    return g_staged;
}

uint32_t flash_journal_replayed_count() {
    return g_replayed;
}

void flash_journal_test_disable(bool off) {
    g_test_off = off;
}
