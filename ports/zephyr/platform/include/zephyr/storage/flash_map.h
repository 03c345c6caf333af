// The flash map: named areas (partitions) of the board's flash, opened by
// identifier and addressed by offset within the area.
#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

#include <zephyr/device.h>

struct flash_area {
    uint8_t fa_id;
    uint8_t fa_device_id;
    uint16_t pad16;
    off_t fa_off;        // where the area starts on its device
    size_t fa_size;
    const device *fa_dev;
    const char *fa_label;
};

// Area identifiers by label.
#define FIXED_PARTITION_ID(label) Z_FLASH_AREA_ID_##label
#define Z_FLASH_AREA_ID_velordisk 4
#define Z_FLASH_AREA_ID_velordisk_journal 5

// 0 and the area, or -ENOENT for an identifier the map does not have.
int flash_area_open(uint8_t id, const flash_area **fa);
void flash_area_close(const flash_area *fa);
// Offsets within the area; a range that leaves the area gives -EINVAL.
int flash_area_read(const flash_area *fa, off_t off, void *dst, size_t len);
int flash_area_write(const flash_area *fa, off_t off, const void *src, size_t len);
int flash_area_erase(const flash_area *fa, off_t off, size_t len);
uint32_t flash_area_align(const flash_area *fa);
uint8_t flash_area_erased_val(const flash_area *fa);
const device *flash_area_get_device(const flash_area *fa);
