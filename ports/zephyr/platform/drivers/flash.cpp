// The flash driver and the flash map over the simulated NOR chip. The chip
// has uniform 4 KiB erase pages and takes writes of any length; the map has
// the VELORDISK partition near the end of the chip and its write-back
// journal just before it.
#include <zephyr/drivers/flash.h>
#include <zephyr/storage/flash_map.h>

#include <cerrno>

#include <zephyr/devicetree.h>

#include "ports/zephyr/platform/kernel/kernel_internal.h"
#include "sim/flash.h"

#define VELORDISK_OFFSET 0xE28000u
#define VELORDISK_SIZE 0x1D8000u
// The write-back journal: the sixteen pages just before the partition.
#define JOURNAL_OFFSET 0xE18000u
#define JOURNAL_SIZE 0x10000u

namespace {

const flash_parameters g_params = {1, SIM_FLASH_ERASE_VALUE};

const flash_area g_areas[] = {
    {FIXED_PARTITION_ID(velordisk), 0, 0, VELORDISK_OFFSET, VELORDISK_SIZE,
     &z_device_dt_chosen_zephyr_flash_controller, "velordisk"},
    {FIXED_PARTITION_ID(velordisk_journal), 0, 0, JOURNAL_OFFSET, JOURNAL_SIZE,
     &z_device_dt_chosen_zephyr_flash_controller, "velordisk_journal"},
};

bool chip_range(off_t offset, size_t len) {
    return offset >= 0 && (uint64_t)offset <= SIM_FLASH_SIZE && len <= SIM_FLASH_SIZE - (uint64_t)offset;
}

bool area_range(const flash_area *fa, off_t off, size_t len) {
    return fa != nullptr && off >= 0 && (uint64_t)off <= fa->fa_size && len <= fa->fa_size - (uint64_t)off;
}

}  // namespace

const device z_device_dt_chosen_zephyr_flash_controller = {"flash-controller", nullptr, nullptr, nullptr, nullptr};

const flash_parameters *flash_get_parameters(const device *dev) {
    (void)dev;
    return &g_params;
}

int flash_get_page_info_by_offs(const device *dev, off_t offset, flash_pages_info *info) {
    (void)dev;
    if (offset < 0 || (uint64_t)offset >= SIM_FLASH_SIZE) {
        return -EINVAL;
    }
    info->index = (uint32_t)offset / SIM_FLASH_PAGE_SIZE;
    info->start_offset = (off_t)(info->index * SIM_FLASH_PAGE_SIZE);
    info->size = SIM_FLASH_PAGE_SIZE;
    return 0;
}

int flash_get_page_info_by_idx(const device *dev, uint32_t page_index, flash_pages_info *info) {
    if (page_index >= SIM_FLASH_SIZE / SIM_FLASH_PAGE_SIZE) {
        return -EINVAL;
    }
    return flash_get_page_info_by_offs(dev, (off_t)(page_index * SIM_FLASH_PAGE_SIZE), info);
}

size_t flash_get_page_count(const device *dev) {
    (void)dev;
    return SIM_FLASH_SIZE / SIM_FLASH_PAGE_SIZE;
}

int flash_read(const device *dev, off_t offset, void *data, size_t len) {
    (void)dev;
    z_point();
    return chip_range(offset, len) ? sim_flash_read((uint32_t)offset, data, len) : -EINVAL;
}

int flash_write(const device *dev, off_t offset, const void *data, size_t len) {
    (void)dev;
    z_point();
    return chip_range(offset, len) ? sim_flash_program((uint32_t)offset, data, len) : -EINVAL;
}

int flash_erase(const device *dev, off_t offset, size_t size) {
    (void)dev;
    z_point();
    return chip_range(offset, size) ? sim_flash_erase((uint32_t)offset, size) : -EINVAL;
}

int flash_area_open(uint8_t id, const flash_area **fa) {
    for (const flash_area &a : g_areas) {
        if (a.fa_id == id && !(id == FIXED_PARTITION_ID(velordisk_journal) && sim_flash_link()->no_journal)) {
            *fa = &a;
            return 0;
        }
    }
    *fa = nullptr;
    return -ENOENT;
}

void flash_area_close(const flash_area *fa) {
    (void)fa;
}

int flash_area_read(const flash_area *fa, off_t off, void *dst, size_t len) {
    return area_range(fa, off, len) ? flash_read(fa->fa_dev, fa->fa_off + off, dst, len) : -EINVAL;
}

int flash_area_write(const flash_area *fa, off_t off, const void *src, size_t len) {
    return area_range(fa, off, len) ? flash_write(fa->fa_dev, fa->fa_off + off, src, len) : -EINVAL;
}

int flash_area_erase(const flash_area *fa, off_t off, size_t len) {
    return area_range(fa, off, len) ? flash_erase(fa->fa_dev, fa->fa_off + off, len) : -EINVAL;
}

uint32_t flash_area_align(const flash_area *fa) {
    (void)fa;
    return (uint32_t)g_params.write_block_size;
}

uint8_t flash_area_erased_val(const flash_area *fa) {
    (void)fa;
    return g_params.erase_value;
}

const device *flash_area_get_device(const flash_area *fa) {
    return fa->fa_dev;
}
