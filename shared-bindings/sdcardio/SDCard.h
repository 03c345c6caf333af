// sdcardio.SDCard: a block device of 512-byte blocks on an SD card in SPI
// mode.
#pragma once

#include <cstddef>
#include <cstdint>

#include "shared-module/sdcardio/SDCard.h"

extern const vx_obj_type_t sdcardio_SDCard_type;

// Initialises the card on bus, selected by cs (a push-pull output, idle
// high); raises OSError when the card does not answer as one.
void common_hal_sdcardio_sdcard_construct(sdcardio_sdcard_obj_t *self, busio_spi_obj_t *bus,
                                          digitalio_digitalinout_obj_t *cs, bool own_cs, int baudrate);
void common_hal_sdcardio_sdcard_deinit(sdcardio_sdcard_obj_t *self);
bool common_hal_sdcardio_sdcard_deinited(sdcardio_sdcard_obj_t *self);
uint32_t common_hal_sdcardio_sdcard_get_blockcount(sdcardio_sdcard_obj_t *self);
// 0 (or a positive card status) on success, a negated error number on
// failure: -EIO, -ETIMEDOUT (the bus could not be had).
int common_hal_sdcardio_sdcard_readblocks(sdcardio_sdcard_obj_t *self, uint32_t start_block, uint8_t *buf,
                                          size_t len);
int common_hal_sdcardio_sdcard_writeblocks(sdcardio_sdcard_obj_t *self, uint32_t start_block, const uint8_t *buf,
                                           size_t len);
int common_hal_sdcardio_sdcard_sync(sdcardio_sdcard_obj_t *self);

// The native block-device functions the filesystem layer calls.
int sdcardio_sdcard_readblocks(void *self, uint8_t *buf, uint32_t start_block, uint32_t nblocks);
int sdcardio_sdcard_writeblocks(void *self, const uint8_t *buf, uint32_t start_block, uint32_t nblocks);
bool sdcardio_sdcard_ioctl(void *self, size_t cmd, size_t arg, size_t *out_value);
