// The flash driver: the board's serial NOR chip, addressed by offset from
// its start. Erase works on whole pages; programming can only clear bits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

#include <zephyr/device.h>

struct flash_parameters {
    size_t write_block_size;  // the smallest unit a write may cover
    uint8_t erase_value;      // what every byte of an erased page reads as
};

struct flash_pages_info {
    off_t start_offset;  // where the page starts
    size_t size;         // its size
    uint32_t index;      // its number from the start of the chip
};

const flash_parameters *flash_get_parameters(const device *dev);
// The page holding offset; -EINVAL when offset is outside the chip.
int flash_get_page_info_by_offs(const device *dev, off_t offset, flash_pages_info *info);
int flash_get_page_info_by_idx(const device *dev, uint32_t page_index, flash_pages_info *info);
size_t flash_get_page_count(const device *dev);

// 0 on success, -EINVAL for a range outside the chip (or an erase not on page
// boundaries), -EIO when the chip fails.
int flash_read(const device *dev, off_t offset, void *data, size_t len);
int flash_write(const device *dev, off_t offset, const void *data, size_t len);
int flash_erase(const device *dev, off_t offset, size_t size);
