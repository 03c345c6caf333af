// The VELORDISK partition as blocks: page geometry from the flash driver,
// a RAM cache of the page being written (a scratch page in the flash when
// no RAM can be had), and the erase-and-program cycle that writes a page
// back once per flush however many of its blocks changed.
#include "supervisor/flash.h"

#include <cstring>

#include <zephyr/drivers/flash.h>
#include <zephyr/kernel.h>
#include <zephyr/storage/flash_map.h>
#include <zephyr/sys/printk.h>

#include "ports/zephyr/supervisor/flash_journal.h"
#include "supervisor/port_heap.h"

namespace {

// Row flags, one byte per block of the current page.
constexpr uint8_t ROW_IN_CACHE = 0x01;  // the block's content is in the cache (or the scratch page)
constexpr uint8_t ROW_WRITTEN = 0x02;   // written since the last flush
constexpr uint8_t ROW_ERASED = 0x04;    // erased: need not be programmed

const flash_area *filesystem_area;
uint8_t _erase_value;
uint32_t _page_size;
uint32_t _blocks_per_page;
uint32_t _page_mask;
uint32_t _scratch_page_address;
uint32_t _current_page_address = 0xFFFFFFFFu;
uint8_t *_row_flags;
uint8_t **flash_cache_table;
bool g_refuse_cache;
K_MUTEX_DEFINE(_mutex);

void lock() {
    k_mutex_lock(&_mutex, K_FOREVER);
}

void unlock() {
    k_mutex_unlock(&_mutex);
}

bool read_flash(uint32_t address, uint8_t *dest, uint32_t len) {
    int rc = flash_area_read(filesystem_area, (off_t)address, dest, len);
    if (rc != 0) {
        printk("flash read failed: %d\n", rc);
        printk("  address %x length %d\n", (unsigned)address, (int)len);
    }
    return rc == 0;
}

bool write_flash(uint32_t address, const uint8_t *src, uint32_t len) {
    int rc = flash_area_write(filesystem_area, (off_t)address, src, len);
    if (rc != 0) {
        printk("flash write failed: %d\n", rc);
        printk("  address %x length %d\n", (unsigned)address, (int)len);
    }
    return rc == 0;
}

bool erase_page(uint32_t address) {
    int rc = flash_area_erase(filesystem_area, (off_t)address, _page_size);
    if (rc != 0) {
        printk("Erase of %d failed: %d\n", (int)address, rc);
    }
    return rc == 0;
}

bool block_is_erased(const uint8_t *data) {
    for (uint32_t i = 0; i < FLASH_BLOCK_SIZE; i++) {
        if (data[i] != _erase_value) {
            return false;
        }
    }
    return true;
}

// Is the block on flash still erased? The first four bytes decide most
// blocks without reading the rest.
bool flash_block_erased(uint32_t address) {
    uint8_t head[4];
    if (!read_flash(address, head, sizeof head)) {
        return false;
    }
    for (uint8_t b : head) {
        if (b != _erase_value) {
            return false;
        }
    }
    uint8_t block[FLASH_BLOCK_SIZE];
    return read_flash(address, block, sizeof block) && block_is_erased(block);
}

bool any_written() {
    for (uint32_t i = 0; i < _blocks_per_page; i++) {
        if (_row_flags[i] & ROW_WRITTEN) {
            return true;
        }
    }
    return false;
}

void release_ram_cache() {
    if (flash_cache_table != nullptr) {
        for (uint32_t i = 0; i < _blocks_per_page; i++) {
            port_free(flash_cache_table[i]);
        }
        port_free(flash_cache_table);
        flash_cache_table = nullptr;
    }
    _current_page_address = 0xFFFFFFFFu;
    memset(_row_flags, 0, _blocks_per_page);
}

// Writes the current page back from the RAM cache: fills in the blocks
// never read, erases the page and programs every block that is not erased.
bool flush_ram_cache() {
    if (!any_written()) {
        return true;
    }
    for (uint32_t i = 0; i < _blocks_per_page; i++) {
        if (_row_flags[i] & ROW_IN_CACHE) {
            continue;
        }
        if (!read_flash(_current_page_address + i * FLASH_BLOCK_SIZE, flash_cache_table[i], FLASH_BLOCK_SIZE)) {
            return false;  // nothing erased yet: nothing lost
        }
        _row_flags[i] |= ROW_IN_CACHE;
        if (block_is_erased(flash_cache_table[i])) {
            _row_flags[i] |= ROW_ERASED;
        }
    }
    // The new content is made durable in the journal before the page is
    // erased, so that a power loss from here on cannot lose the page.
    flash_journal_stage(_current_page_address, flash_cache_table);
    bool erased = erase_page(_current_page_address);
    for (uint32_t i = 0; erased && i < _blocks_per_page; i++) {
        if (!(_row_flags[i] & ROW_ERASED)) {
            write_flash(_current_page_address + i * FLASH_BLOCK_SIZE, flash_cache_table[i], FLASH_BLOCK_SIZE);
        }
    }
    flash_journal_finish();
    if (!erased) {
        return false;
    }
    for (uint32_t i = 0; i < _blocks_per_page; i++) {
        // A block that was written erased is erased on flash now too.
        if ((_row_flags[i] & ROW_WRITTEN) && block_is_erased(flash_cache_table[i])) {
            _row_flags[i] |= ROW_ERASED;
        } else if (_row_flags[i] & ROW_WRITTEN) {
            _row_flags[i] &= (uint8_t)~ROW_ERASED;
        }
        _row_flags[i] &= (uint8_t)~ROW_WRITTEN;
    }
    return true;
}

// Writes the current page back through the scratch page: the blocks not
// written go there beside the written ones, then the page is erased and
// every block copied back. Afterwards the scratch page holds a full copy, so
// it is not written into again before it is erased (write_block sees to it).
bool flush_scratch() {
    if (!any_written()) {
        return true;
    }
    uint8_t block[FLASH_BLOCK_SIZE];
    for (uint32_t i = 0; i < _blocks_per_page; i++) {
        if (!(_row_flags[i] & ROW_WRITTEN)) {
            if (!read_flash(_current_page_address + i * FLASH_BLOCK_SIZE, block, FLASH_BLOCK_SIZE) ||
                !write_flash(_scratch_page_address + i * FLASH_BLOCK_SIZE, block, FLASH_BLOCK_SIZE)) {
                return false;
            }
        }
        _row_flags[i] |= ROW_IN_CACHE;
    }
    // The scratch page now holds the page's whole new content: the journal
    // names it as the copy before the page is erased.
    flash_journal_stage_scratch(_current_page_address);
    bool erased = erase_page(_current_page_address);
    for (uint32_t i = 0; erased && i < _blocks_per_page; i++) {
        if (read_flash(_scratch_page_address + i * FLASH_BLOCK_SIZE, block, FLASH_BLOCK_SIZE) &&
            !block_is_erased(block)) {
            write_flash(_current_page_address + i * FLASH_BLOCK_SIZE, block, FLASH_BLOCK_SIZE);
        }
        _row_flags[i] &= (uint8_t)~ROW_WRITTEN;
    }
    flash_journal_finish();
    return erased;
}

// Writes the current page back; false when it could not (its blocks then
// stay where they are, in the cache or the scratch page).
bool flush_keep_cache(bool keep) {
    bool ok = true;
    if (_current_page_address != 0xFFFFFFFFu) {
        ok = flash_cache_table != nullptr ? flush_ram_cache() : flush_scratch();
    }
    if (!keep && ok) {
        release_ram_cache();
    }
    return ok;
}

// Tries to make the RAM cache: the table, then one buffer per block.
bool allocate_ram_cache() {
    if (g_refuse_cache) {
        return false;
    }
    flash_cache_table = (uint8_t **)port_malloc(_blocks_per_page * sizeof(uint8_t *), false);
    if (flash_cache_table == nullptr) {
        printk("Unable to allocate ram cache table\n");
        return false;
    }
    for (uint32_t i = 0; i < _blocks_per_page; i++) {
        flash_cache_table[i] = (uint8_t *)port_malloc(FLASH_BLOCK_SIZE, false);
        if (flash_cache_table[i] == nullptr) {
            printk("Unable to allocate ram cache pages\n");
            for (uint32_t j = 0; j < i; j++) {
                port_free(flash_cache_table[j]);
            }
            port_free(flash_cache_table);
            flash_cache_table = nullptr;
            return false;
        }
    }
    return true;
}

bool write_block(const uint8_t *src, uint32_t block) {
    uint32_t address = block * FLASH_BLOCK_SIZE;
    uint32_t page = address & _page_mask;
    uint32_t index = (address - page) / FLASH_BLOCK_SIZE;
    if (page != _current_page_address) {
        // Newly allocated space is usually erased: program it in place.
        if (flash_block_erased(address)) {
            return write_flash(address, src, FLASH_BLOCK_SIZE);
        }
        // The old page goes back to flash; the timed flush stays armed for
        // the new one (the shared level set it before this write).
        if (!flush_keep_cache(true)) {
            return false;
        }
        if (flash_cache_table == nullptr && !allocate_ram_cache()) {
            if (!erase_page(_scratch_page_address)) {
                return false;
            }
        }
        _current_page_address = page;
        memset(_row_flags, 0, _blocks_per_page);
    } else if (flash_cache_table == nullptr && (_row_flags[index] & ROW_IN_CACHE)) {
        // Scratch mode, and this block's scratch slot is not erased (written
        // before, or filled by a flush): programming it again would write
        // over data. Write the page back, then start with a clean scratch.
        if (!flush_scratch() || !erase_page(_scratch_page_address)) {
            return false;
        }
        memset(_row_flags, 0, _blocks_per_page);
    }
    _row_flags[index] = ROW_IN_CACHE | ROW_WRITTEN;
    if (flash_cache_table != nullptr) {
        memcpy(flash_cache_table[index], src, FLASH_BLOCK_SIZE);
        return true;
    }
    return write_flash(_scratch_page_address + index * FLASH_BLOCK_SIZE, src, FLASH_BLOCK_SIZE);
}

}  // namespace

void supervisor_flash_init() {
    if (filesystem_area != nullptr) {
        return;
    }
    const flash_area *fa = nullptr;
    int rc = flash_area_open(FIXED_PARTITION_ID(velordisk), &fa);
    if (rc != 0) {
        printk("Unable to open VELORDISK flash area: %d\n", rc);
    }
    if (fa == nullptr) {
        printk("no flash found for filesystem\n");
        return;
    }
    const device *dev = flash_area_get_device(fa);
    _erase_value = flash_get_parameters(dev)->erase_value;
    flash_pages_info first, last;
    flash_get_page_info_by_offs(dev, fa->fa_off, &first);
    flash_get_page_info_by_offs(dev, fa->fa_off + (off_t)fa->fa_size - FLASH_BLOCK_SIZE, &last);
    _page_size = first.size < FLASH_BLOCK_SIZE ? FLASH_BLOCK_SIZE : (uint32_t)first.size;
    _blocks_per_page = _page_size / FLASH_BLOCK_SIZE;
    _page_mask = ~(_page_size - 1);
    _scratch_page_address = (uint32_t)(last.start_offset - fa->fa_off);
    printk("  erase page size %d\n", (int)_page_size);
    printk("  blocks per page %d\n", (int)_blocks_per_page);
    _row_flags = (uint8_t *)port_malloc(_blocks_per_page, false);
    if (_row_flags == nullptr) {
        printk("Unable to allocate row flags (%d bytes)\n", (int)_blocks_per_page);
        return;
    }
    memset(_row_flags, 0, _blocks_per_page);
    _current_page_address = 0xFFFFFFFFu;
    // A write-back that a power loss interrupted is finished before anything
    // reads the volume.
    flash_journal_init(fa, _page_size, _erase_value, _scratch_page_address);
    filesystem_area = fa;
}

uint32_t supervisor_flash_get_block_size() {
    return FLASH_BLOCK_SIZE;
}

uint32_t supervisor_flash_get_block_count() {
    return filesystem_area == nullptr ? 0 : _scratch_page_address / FLASH_BLOCK_SIZE;
}

uint32_t supervisor_flash_read_blocks(uint8_t *dest, uint32_t block, uint32_t count) {
    if (filesystem_area == nullptr) {
        return 1;
    }
    lock();
    uint32_t result = 0;
    uint32_t n_blocks = supervisor_flash_get_block_count();
    for (uint32_t i = 0; i < count; i++, block++, dest += FLASH_BLOCK_SIZE) {
        if (block >= n_blocks) {
            printk("error reading block %04d\n", (int)block);
            result = 1;
            break;
        }
        uint32_t address = block * FLASH_BLOCK_SIZE;
        uint32_t page = address & _page_mask;
        uint32_t index = (address - page) / FLASH_BLOCK_SIZE;
        bool ok;
        if (page == _current_page_address && (_row_flags[index] & ROW_IN_CACHE)) {
            if (flash_cache_table != nullptr) {
                memcpy(dest, flash_cache_table[index], FLASH_BLOCK_SIZE);
                ok = true;
            } else {
                ok = read_flash(_scratch_page_address + index * FLASH_BLOCK_SIZE, dest, FLASH_BLOCK_SIZE);
            }
        } else {
            ok = read_flash(address, dest, FLASH_BLOCK_SIZE);
        }
        if (!ok) {
            printk("error reading block %04d\n", (int)block);
            result = 1;
            break;
        }
    }
    unlock();
    return result;
}

uint32_t supervisor_flash_write_blocks(const uint8_t *src, uint32_t block, uint32_t count) {
    if (filesystem_area == nullptr) {
        return 1;
    }
    lock();
    uint32_t result = 0;
    uint32_t n_blocks = supervisor_flash_get_block_count();
    for (uint32_t i = 0; i < count; i++, block++, src += FLASH_BLOCK_SIZE) {
        if (block >= n_blocks) {
            printk("error writing block %04d\n", (int)block);
            result = 1;
            break;
        }
        if (!write_block(src, block)) {
            result = 1;
            break;
        }
    }
    unlock();
    return result;
}

void port_internal_flash_flush() {
    if (filesystem_area == nullptr) {
        return;
    }
    lock();
    flush_keep_cache(true);
    unlock();
}

void supervisor_flash_release_cache() {
    if (filesystem_area == nullptr) {
        return;
    }
    lock();
    flush_keep_cache(false);
    unlock();
}

void supervisor_flash_test_refuse_cache(bool refuse) {
    g_refuse_cache = refuse;
}
