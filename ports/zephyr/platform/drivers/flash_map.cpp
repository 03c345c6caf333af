// The flash map: the VELORDISK partition near the end of the board's 16 MiB
// chip and its write-back journal, the sixteen pages just before it, over
// whichever flash driver the platform has.
#include <zephyr/drivers/flash.h>
#include <zephyr/storage/flash_map.h>

#include <cerrno>

#include <zephyr/devicetree.h>

#define VELORDISK_OFFSET 0xE28000u
#define VELORDISK_SIZE 0x1D8000u
#define JOURNAL_OFFSET 0xE18000u
#define JOURNAL_SIZE 0x10000u

// Whether the flash driver's chip lays the area out (the driver's).
bool z_flash_area_present(uint8_t id);

namespace {

const flash_area g_areas[] = {
    {FIXED_PARTITION_ID(velordisk), 0, 0, VELORDISK_OFFSET, VELORDISK_SIZE,
     &z_device_dt_chosen_zephyr_flash_controller, "velordisk"},
    {FIXED_PARTITION_ID(velordisk_journal), 0, 0, JOURNAL_OFFSET, JOURNAL_SIZE,
     &z_device_dt_chosen_zephyr_flash_controller, "velordisk_journal"},
};

bool area_range(const flash_area *fa, off_t off, size_t len) {
    return fa != nullptr && off >= 0 && (uint64_t)off <= fa->fa_size && len <= fa->fa_size - (uint64_t)off;
}

}  // namespace

int flash_area_open(uint8_t id, const flash_area **fa) {
    for (const flash_area &a : g_areas) {
        if (a.fa_id == id && z_flash_area_present(id)) {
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
    return (uint32_t)flash_get_parameters(fa->fa_dev)->write_block_size;
}

uint8_t flash_area_erased_val(const flash_area *fa) {
    return flash_get_parameters(fa->fa_dev)->erase_value;
}

const device *flash_area_get_device(const flash_area *fa) {
    return fa->fa_dev;
}
