// The VELORDISK block device: the flash partition as 512-byte blocks, with a
// synthetic master boot record in front, written through a RAM page cache
// (or a scratch page in the flash when RAM is short) and flushed late.
//
// Port level (ports/zephyr/supervisor/internal_flash.cpp): partition blocks
// from 0, the page cache, erase-and-program cycles. Shared level
// (supervisor/shared/flash.cpp): the device the filesystem sees, block 0
// being the boot record, and the dirty flag that keeps a timed flush armed.
#pragma once

#include <cstddef>
#include <cstdint>

#define FLASH_BLOCK_SIZE 512u

// ---- Port level --------------------------------------------------------------

// Opens the partition and reads its geometry (once).
void supervisor_flash_init();
uint32_t supervisor_flash_get_block_size();
// Partition blocks (every whole block before the scratch page); 0 while the
// device is unavailable.
uint32_t supervisor_flash_get_block_count();
// Partition blocks; 0 on success, 1 on failure.
uint32_t supervisor_flash_read_blocks(uint8_t *dest, uint32_t block, uint32_t count);
uint32_t supervisor_flash_write_blocks(const uint8_t *src, uint32_t block, uint32_t count);
// Writes the collected page back and keeps the RAM cache.
void port_internal_flash_flush();
// Writes back and frees the RAM cache.
void supervisor_flash_release_cache();

// For tests: refuse the RAM cache so that the scratch page is used.
void supervisor_flash_test_refuse_cache(bool refuse);

// ---- Shared level ------------------------------------------------------------

// Block-device commands.
#define BLOCKDEV_IOCTL_INIT 1
#define BLOCKDEV_IOCTL_DEINIT 2
#define BLOCKDEV_IOCTL_SYNC 3
#define BLOCKDEV_IOCTL_BLOCK_COUNT 4
#define BLOCKDEV_IOCTL_BLOCK_SIZE 5

// The native block functions a mount uses (self is unused). Block 0 is the
// synthetic boot record; block n is partition block n - 1.
int flash_read_blocks(void *self, uint8_t *dest, uint32_t block, uint32_t count);
int flash_write_blocks(void *self, const uint8_t *src, uint32_t block, uint32_t count);
bool flash_ioctl(void *self, size_t cmd, size_t arg, size_t *out);
// Flushes the cache (keeping it); ends the timed flush when one was armed.
void supervisor_flash_flush();
// Whether blocks were written since the last flush.
bool supervisor_flash_dirty();
// The boot record of block 0 for a partition of block_count blocks.
void supervisor_flash_boot_record(uint8_t *dest, uint32_t block_count);
// Makes vfs a FAT mount of partition 1 on this device (native block
// functions above, block size 512).
struct fs_user_mount_t;
void supervisor_flash_init_vfs(fs_user_mount_t *vfs);
