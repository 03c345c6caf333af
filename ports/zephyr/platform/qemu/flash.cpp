// The flash driver on the emulated machine: the board's 16 MiB NOR chip,
// of which the part the flash map uses (the journal and the VELORDISK
// partition, from 0xE18000 to the end) lives in RAM (the linker script's
// PARTITION). It behaves like the chip: erasing sets a 4 KiB page to 0xFF,
// programming can only clear bits. The RAM holds every byte inverted, so
// RAM that is zero at power-on is an erased chip, and a warm reset keeps
// what was written. The rest of the chip is not there.
#include <zephyr/drivers/flash.h>

#include <cerrno>
#include <cstring>

#include <zephyr/devicetree.h>

extern "C" uint8_t __partition_start[], __partition_end[];

namespace {

constexpr uint32_t CHIP_SIZE = 16u * 1024 * 1024;
constexpr uint32_t PAGE_SIZE = 4096;
constexpr uint32_t WINDOW_START = 0xE18000u;

const flash_parameters g_params = {1, 0xff};

// The RAM behind [offset, offset + len), or null when any of it is outside
// the part of the chip that is there.
uint8_t *window(off_t offset, size_t len) {
    size_t have = (size_t)(__partition_end - __partition_start);
    if (offset < (off_t)WINDOW_START || (uint64_t)offset > CHIP_SIZE || len > CHIP_SIZE - (uint64_t)offset ||
        (uint64_t)offset - WINDOW_START + len > have) {
        return nullptr;
    }
    return __partition_start + ((uint32_t)offset - WINDOW_START);
}

}  // namespace

bool z_flash_area_present(uint8_t id) {
    (void)id;
    return true;
}

const device z_device_dt_chosen_zephyr_flash_controller = {"flash-controller", nullptr, nullptr, nullptr, nullptr};

const flash_parameters *flash_get_parameters(const device *dev) {
    (void)dev;
    return &g_params;
}

int flash_get_page_info_by_offs(const device *dev, off_t offset, flash_pages_info *info) {
    (void)dev;
    if (offset < 0 || (uint64_t)offset >= CHIP_SIZE) {
        return -EINVAL;
    }
    info->index = (uint32_t)offset / PAGE_SIZE;
    info->start_offset = (off_t)(info->index * PAGE_SIZE);
    info->size = PAGE_SIZE;
    return 0;
}

int flash_get_page_info_by_idx(const device *dev, uint32_t page_index, flash_pages_info *info) {
    if (page_index >= CHIP_SIZE / PAGE_SIZE) {
        return -EINVAL;
    }
    return flash_get_page_info_by_offs(dev, (off_t)(page_index * PAGE_SIZE), info);
}

size_t flash_get_page_count(const device *dev) {
    (void)dev;
    return CHIP_SIZE / PAGE_SIZE;
}

int flash_read(const device *dev, off_t offset, void *data, size_t len) {
    (void)dev;
    const uint8_t *p = window(offset, len);
    if (p == nullptr) {
        return -EINVAL;
    }
    uint8_t *out = (uint8_t *)data;
    for (size_t i = 0; i < len; i++) {
        out[i] = (uint8_t)~p[i];
    }
    return 0;
}

// Old AND new, as the cells do.
int flash_write(const device *dev, off_t offset, const void *data, size_t len) {
    (void)dev;
    uint8_t *p = window(offset, len);
    if (p == nullptr) {
        return -EINVAL;
    }
    const uint8_t *in = (const uint8_t *)data;
    for (size_t i = 0; i < len; i++) {
        p[i] |= (uint8_t)~in[i];
    }
    return 0;
}

int flash_erase(const device *dev, off_t offset, size_t size) {
    (void)dev;
    uint8_t *p = window(offset, size);
    if (p == nullptr || (uint32_t)offset % PAGE_SIZE != 0 || size % PAGE_SIZE != 0) {
        return -EINVAL;
    }
    memset(p, 0, size);
    return 0;
}
