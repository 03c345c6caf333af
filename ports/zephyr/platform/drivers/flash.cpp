// The flash driver over the simulated NOR chip: uniform 4 KiB erase pages,
// writes of any length (the flash map is flash_map.cpp).
#include <zephyr/drivers/flash.h>
#include <zephyr/storage/flash_map.h>

#include <cerrno>

#include <zephyr/devicetree.h>

#include "ports/zephyr/platform/kernel/kernel_internal.h"
#include "sim/flash.h"

namespace {

// Write block size 1, so writes need no alignment, then the value of erased bytes.
const flash_parameters g_params = {1, SIM_FLASH_ERASE_VALUE};

// Testing the offset first keeps the subtraction from wrapping, and no sum is formed that could
// overflow. An offset equal to the chip size passes with length 0 and fails with length 1.
bool chip_range(off_t offset, size_t len) {
    return offset >= 0 && (uint64_t)offset <= SIM_FLASH_SIZE && len <= SIM_FLASH_SIZE - (uint64_t)offset;
}

}  // namespace

const device z_device_dt_chosen_zephyr_flash_controller = {"flash-controller", nullptr, nullptr, nullptr, nullptr};

const flash_parameters *flash_get_parameters(const device *dev) {
    (void)dev;
    return &g_params;
}

int flash_get_page_info_by_offs(const device *dev, off_t offset, flash_pages_info *info) {
    (void)dev;
    // Unlike chip_range, this refuses an offset equal to the chip size, since no page starts
    // there.
    if (offset < 0 || (uint64_t)offset >= SIM_FLASH_SIZE) {
        return -EINVAL;
    }
    // Division rounds down to the page: with 4096-byte pages, offset 5000 gives index 1 and start
    // 4096.
    info->index = (uint32_t)offset / SIM_FLASH_PAGE_SIZE;
    info->start_offset = (off_t)(info->index * SIM_FLASH_PAGE_SIZE);
    info->size = SIM_FLASH_PAGE_SIZE;
    return 0;
}

int flash_get_page_info_by_idx(const device *dev, uint32_t page_index, flash_pages_info *info) {
    // Checked before the multiplication, so the offset computed below stays inside the chip.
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
    // The range test comes before the cast, which would otherwise cut a large or negative offset
    // to 32 bits and could land inside the chip.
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

// The bench can lay the flash out without the journal (velorin
// --flash-no-journal): its area is then not in the map.
bool z_flash_area_present(uint8_t id) {
    // Only the journal's id can be absent, and only while the link's no_journal is set; other ids
    // give true.
    return !(id == FIXED_PARTITION_ID(velordisk_journal) && sim_flash_link()->no_journal);
}
