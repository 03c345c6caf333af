// The SD card's SPI-mode protocol: commands with their CRC7, the
// initialisation of version 1, version 2 and high-capacity cards, the CSD's
// capacity, and block reads and streamed block writes.
#include "shared-bindings/sdcardio/SDCard.h"

#include "py/moderrno.h"
#include "py/runtime.h"
#include "py/vxhal.h"
#include "supervisor/shared/background_callback.h"
#include "supervisor/shared/tick.h"
#include "supervisor/shared/velorin_main.h"

#define CMD_TIMEOUT_MS (500)
#define READY_TIMEOUT_MS (300)
#define BUS_LOCK_TIMEOUT_MS (250)
#define INIT_BAUDRATE (250000)
#define BLOCK_SIZE (512)

#define TOKEN_START_BLOCK (0xfe)
#define TOKEN_MULTI_WRITE (0xfc)
#define TOKEN_STOP_TRAN (0xfd)

// ---- The bus ---------------------------------------------------------------------

// Takes the bus for one card operation: its lock (waiting up to 250 ms),
// the card's clock and mode, and chip select. False when the object is
// deinitialised, the lock stays taken, or no virtual machine runs for a card
// made from Python.
static bool lock_and_configure_bus(sdcardio_sdcard_obj_t *self) {
    if (self->bus == nullptr) {
        return false;
    }
    uint64_t deadline = supervisor_ticks_ms64() + BUS_LOCK_TIMEOUT_MS;
    while (!common_hal_busio_spi_try_lock(self->bus)) {
        if (supervisor_ticks_ms64() >= deadline) {
            return false;
        }
        background_callback_run_all();
    }
    if (!vm_is_running() && !self->persistent_mount) {
        common_hal_busio_spi_unlock(self->bus);
        return false;
    }
    common_hal_busio_spi_configure(self->bus, self->baudrate, 0, 0, 8);
    common_hal_digitalio_digitalinout_set_value(self->cs, false);
    return true;
}

static void extraclock_and_unlock_bus(sdcardio_sdcard_obj_t *self) {
    common_hal_digitalio_digitalinout_set_value(self->cs, true);
    uint8_t ff = 0xff;
    common_hal_busio_spi_write(self->bus, &ff, 1);
    common_hal_busio_spi_unlock(self->bus);
}

// n bytes of clock with chip select high.
static void clock_card(sdcardio_sdcard_obj_t *self, int n) {
    common_hal_digitalio_digitalinout_set_value(self->cs, true);
    uint8_t ff = 0xff;
    for (int i = 0; i < n; i++) {
        common_hal_busio_spi_write(self->bus, &ff, 1);
    }
}

// Reads bytes (sending 0xFF) until (byte & mask) == value, or with invert
// until it differs; the byte, or -1 when timeout_ms passes first.
static int wait_for_masked_response(sdcardio_sdcard_obj_t *self, uint8_t mask, uint8_t value, bool invert,
                                    uint32_t timeout_ms) {
    uint64_t deadline = supervisor_ticks_ms64() + timeout_ms;
    do {
        uint8_t b;
        if (!common_hal_busio_spi_read(self->bus, &b, 1, 0xff)) {
            return -1;
        }
        if (((b & mask) == value) != invert) {
            return b;
        }
    } while (supervisor_ticks_ms64() < deadline);
    return -1;
}

static bool wait_for_ready(sdcardio_sdcard_obj_t *self) {
    return wait_for_masked_response(self, 0xff, 0xff, false, READY_TIMEOUT_MS) >= 0;
}

// ---- Commands --------------------------------------------------------------------

// CRC7 (x^7 + x^3 + 1) of a command's first five bytes.
static uint8_t crc7(const uint8_t *data, size_t len) {
    uint8_t crc = 0;
    for (size_t i = 0; i < len; i++) {
        uint8_t d = data[i];
        for (int bit = 0; bit < 8; bit++) {
            crc <<= 1;
            if ((d ^ crc) & 0x80) {
                crc ^= 0x09;
            }
            d <<= 1;
        }
    }
    return crc & 0x7f;
}

static int stop_cmd25(sdcardio_sdcard_obj_t *self);

// Sends a command and returns its R1 (or a negated error). With a response
// buffer, reads that many bytes after R1: the data of a block (after its
// start token, with the CRC read and dropped) when data_block is set.
static int cmd(sdcardio_sdcard_obj_t *self, int command, uint32_t arg, uint8_t *response_buf, size_t response_len,
               bool data_block, bool wait) {
    if (self->in_cmd25 && stop_cmd25(self) < 0) {
        return -VX_EIO;
    }
    uint8_t c[6] = {(uint8_t)(0x40 | command), (uint8_t)(arg >> 24), (uint8_t)(arg >> 16), (uint8_t)(arg >> 8),
                    (uint8_t)arg, 0};
    c[5] = (uint8_t)((crc7(c, 5) << 1) | 1);
    if (wait && !wait_for_ready(self)) {
        return -VX_ETIMEDOUT;
    }
    if (!common_hal_busio_spi_write(self->bus, c, sizeof(c))) {
        return -VX_EIO;
    }
    int r1 = wait_for_masked_response(self, 0x80, 0x00, false, CMD_TIMEOUT_MS);
    if (r1 < 0) {
        return -VX_EIO;
    }
    if (response_buf == nullptr) {
        return r1;
    }
    if (data_block && wait_for_masked_response(self, 0xff, TOKEN_START_BLOCK, false, CMD_TIMEOUT_MS) < 0) {
        return -VX_EIO;
    }
    if (!common_hal_busio_spi_read(self->bus, response_buf, response_len, 0xff)) {
        return -VX_EIO;
    }
    if (data_block) {
        uint8_t crc[2];
        if (!common_hal_busio_spi_read(self->bus, crc, sizeof(crc), 0xff)) {
            return -VX_EIO;
        }
    }
    return r1;
}

// Ends an open multiple-block write with the stop-transmission token.
static int stop_cmd25(sdcardio_sdcard_obj_t *self) {
    self->in_cmd25 = false;
    uint8_t stop[2] = {TOKEN_STOP_TRAN, 0xff};
    common_hal_busio_spi_write(self->bus, stop, sizeof(stop));
    if (wait_for_masked_response(self, 0xff, 0x00, false, CMD_TIMEOUT_MS) < 0) {
        return -VX_EIO;
    }
    return 0;
}

// ---- Initialisation ----------------------------------------------------------------

// The card's capacity in blocks from its CSD register; 0 for a structure
// this driver does not know.
static uint32_t csd_sectors(const uint8_t *csd) {
    switch (csd[0] >> 6) {
        case 0: {
            uint32_t read_bl_len = csd[5] & 0x0f;
            uint32_t c_size_mult = ((csd[9] & 3) << 1) | (csd[10] >> 7);
            uint32_t c_size = ((csd[6] & 3) << 10) | (csd[7] << 2) | (csd[8] >> 6);
            uint64_t bytes = (uint64_t)(c_size + 1) << (c_size_mult + 2 + read_bl_len);
            return (uint32_t)(bytes / BLOCK_SIZE);
        }
        case 1: {
            uint32_t c_size = ((csd[7] & 0x3f) << 16) | (csd[8] << 8) | csd[9];
            return (c_size + 1) * 1024;
        }
        default:
            return 0;
    }
}

// The initialisation sequence; null on success, else the failure's message.
static vx_rom_error_text_t init_card(sdcardio_sdcard_obj_t *self) {
    clock_card(self, 10);
    common_hal_digitalio_digitalinout_set_value(self->cs, false);
    self->in_cmd25 = false;

    bool idle = false;
    for (int i = 0; i < 5 && !idle; i++) {
        wait_for_ready(self);
        idle = cmd(self, 0, 0, nullptr, 0, false, false) == 1;
    }
    if (!idle) {
        return VX_ERROR_TEXT("no SD card");
    }

    uint8_t ocr[4];
    int r = cmd(self, 8, 0x1aa, ocr, sizeof(ocr), false, true);
    if (r == 1) {
        // Version 2: initialise announcing high-capacity support.
        bool ready = false;
        uint64_t deadline = supervisor_ticks_ms64() + CMD_TIMEOUT_MS;
        while (!ready && supervisor_ticks_ms64() < deadline) {
            vx_hal_delay_ms(50);
            cmd(self, 58, 0, ocr, sizeof(ocr), false, true);
            cmd(self, 55, 0, nullptr, 0, false, true);
            ready = cmd(self, 41, 0x40000000, nullptr, 0, false, true) == 0;
        }
        if (!ready) {
            return VX_ERROR_TEXT("timeout waiting for v2 card");
        }
        if (cmd(self, 58, 0, ocr, sizeof(ocr), false, true) == 0 && (ocr[0] & 0x40) != 0) {
            self->cdv = 1;
        }
    } else if (r == 5) {
        bool ready = false;
        uint64_t deadline = supervisor_ticks_ms64() + CMD_TIMEOUT_MS;
        while (!ready && supervisor_ticks_ms64() < deadline) {
            ready = cmd(self, 41, 0, nullptr, 0, false, true) == 0;
        }
        if (!ready) {
            return VX_ERROR_TEXT("timeout waiting for v1 card");
        }
    } else {
        return VX_ERROR_TEXT("couldn't determine SD card version");
    }

    uint8_t csd[16];
    if (cmd(self, 9, 0, csd, sizeof(csd), true, true) != 0) {
        return VX_ERROR_TEXT("no response from SD card");
    }
    self->sectors = csd_sectors(csd);
    if (self->sectors == 0) {
        return VX_ERROR_TEXT("SD card CSD format not supported");
    }
    if (cmd(self, 16, BLOCK_SIZE, nullptr, 0, false, true) != 0) {
        return VX_ERROR_TEXT("can't set 512 block size");
    }
    return nullptr;
}

void common_hal_sdcardio_sdcard_construct(sdcardio_sdcard_obj_t *self, busio_spi_obj_t *bus,
                                          digitalio_digitalinout_obj_t *cs, bool own_cs, int baudrate) {
    self->bus = bus;
    self->cs = cs;
    self->own_cs = own_cs;
    self->persistent_mount = false;
    self->cdv = BLOCK_SIZE;
    self->baudrate = INIT_BAUDRATE;
    self->sectors = 0;
    self->next_block = 0;
    self->in_cmd25 = false;
    common_hal_digitalio_digitalinout_switch_to_output(cs, true, DRIVE_MODE_PUSH_PULL);
    if (!lock_and_configure_bus(self)) {
        self->bus = nullptr;
        if (own_cs) {
            common_hal_digitalio_digitalinout_deinit(cs);
        }
        vx_raise_OSError(VX_EAGAIN);
    }
    vx_rom_error_text_t failure = init_card(self);
    extraclock_and_unlock_bus(self);
    if (failure != nullptr) {
        self->bus = nullptr;
        if (own_cs) {
            common_hal_digitalio_digitalinout_deinit(cs);
        }
        vx_raise_OSError_msg(failure);
    }
    self->baudrate = baudrate;
}

// ---- Blocks ------------------------------------------------------------------------

int common_hal_sdcardio_sdcard_sync(sdcardio_sdcard_obj_t *self) {
    if (!lock_and_configure_bus(self)) {
        return -VX_ETIMEDOUT;
    }
    int r = self->in_cmd25 ? stop_cmd25(self) : 0;
    extraclock_and_unlock_bus(self);
    return r;
}

void common_hal_sdcardio_sdcard_deinit(sdcardio_sdcard_obj_t *self) {
    if (self->bus == nullptr) {
        return;
    }
    common_hal_sdcardio_sdcard_sync(self);
    self->bus = nullptr;
    if (self->own_cs) {
        common_hal_digitalio_digitalinout_deinit(self->cs);
    }
}

bool common_hal_sdcardio_sdcard_deinited(sdcardio_sdcard_obj_t *self) {
    return self->bus == nullptr;
}

uint32_t common_hal_sdcardio_sdcard_get_blockcount(sdcardio_sdcard_obj_t *self) {
    return self->sectors;
}

// Several blocks with CMD18. The data phase ends early when a block's token
// does not come; then the read has failed, whatever the stop command says.
static int readblocks_multi(sdcardio_sdcard_obj_t *self, uint32_t start_block, uint8_t *buf, uint32_t nblocks) {
    int r = cmd(self, 18, start_block * self->cdv, nullptr, 0, false, true);
    uint32_t received = 0;
    if (r == 0) {
        for (; received < nblocks; received++) {
            if (wait_for_masked_response(self, 0xff, TOKEN_START_BLOCK, false, CMD_TIMEOUT_MS) < 0) {
                break;
            }
            uint8_t crc[2];
            if (!common_hal_busio_spi_read(self->bus, buf + received * BLOCK_SIZE, BLOCK_SIZE, 0xff) ||
                !common_hal_busio_spi_read(self->bus, crc, sizeof(crc), 0xff)) {
                break;
            }
        }
    }
    // The byte after CMD12 may be a stuff byte: read on while the status is
    // not 0 and the bytes have bit 7 clear (for as long as a response may
    // take).
    int status = cmd(self, 12, 0, nullptr, 0, false, false);
    uint64_t deadline = supervisor_ticks_ms64() + CMD_TIMEOUT_MS;
    while (status > 0 && supervisor_ticks_ms64() < deadline) {
        uint8_t b;
        if (!common_hal_busio_spi_read(self->bus, &b, 1, 0xff) || (b & 0x80)) {
            break;
        }
        status = b;
    }
    if (r < 0) {
        return r;
    }
    if (r != 0 || received < nblocks) {
        return -VX_EIO;
    }
    return status < 0 ? 0 : status;
}

int common_hal_sdcardio_sdcard_readblocks(sdcardio_sdcard_obj_t *self, uint32_t start_block, uint8_t *buf,
                                          size_t len) {
    uint32_t nblocks = (uint32_t)(len / BLOCK_SIZE);
    if (nblocks == 0) {
        return 0;
    }
    if (!lock_and_configure_bus(self)) {
        return -VX_ETIMEDOUT;
    }
    int r;
    if (nblocks == 1) {
        r = cmd(self, 17, start_block * self->cdv, buf, BLOCK_SIZE, true, true);
        if (r > 0) {
            r = -VX_EIO;  // the card refused the read: no data came
        }
    } else {
        r = readblocks_multi(self, start_block, buf, nblocks);
    }
    extraclock_and_unlock_bus(self);
    return r;
}

// Streams blocks into an open multiple-block write (opening one at
// start_block unless the last write ended just before it), leaving it open.
int common_hal_sdcardio_sdcard_writeblocks(sdcardio_sdcard_obj_t *self, uint32_t start_block, const uint8_t *buf,
                                           size_t len) {
    uint32_t nblocks = (uint32_t)(len / BLOCK_SIZE);
    if (nblocks == 0) {
        return 0;
    }
    if (!lock_and_configure_bus(self)) {
        return -VX_ETIMEDOUT;
    }
    int result = 0;
    if (!self->in_cmd25 || start_block != self->next_block) {
        int r = cmd(self, 25, start_block * self->cdv, nullptr, 0, false, true);
        // A card that refused the command must not be sent the blocks: it
        // would read their bytes as commands.
        if (r != 0) {
            extraclock_and_unlock_bus(self);
            return r < 0 ? r : -VX_EIO;
        }
        self->in_cmd25 = true;
    }
    for (uint32_t i = 0; i < nblocks && result == 0; i++) {
        self->next_block = start_block + i;
        if (!wait_for_ready(self)) {
            result = -VX_ETIMEDOUT;
            break;
        }
        uint8_t token = TOKEN_MULTI_WRITE;
        uint8_t crc[2] = {0xff, 0xff};
        if (!common_hal_busio_spi_write(self->bus, &token, 1) ||
            !common_hal_busio_spi_write(self->bus, buf + i * BLOCK_SIZE, BLOCK_SIZE) ||
            !common_hal_busio_spi_write(self->bus, crc, sizeof(crc))) {
            result = -VX_EIO;
            break;
        }
        int response = wait_for_masked_response(self, 0x11, 0x01, false, CMD_TIMEOUT_MS);
        if (response < 0 || (response & 0x1f) != 0x05) {
            result = -VX_EIO;
            break;
        }
        if (wait_for_masked_response(self, 0xff, 0x00, true, CMD_TIMEOUT_MS) < 0) {
            result = -VX_EIO;
        }
    }
    if (result == 0) {
        self->next_block = start_block + nblocks;
    } else {
        self->in_cmd25 = false;
    }
    extraclock_and_unlock_bus(self);
    return result;
}

// ---- The native block device -----------------------------------------------------------

int sdcardio_sdcard_readblocks(void *self_in, uint8_t *buf, uint32_t start_block, uint32_t nblocks) {
    sdcardio_sdcard_obj_t *self = static_cast<sdcardio_sdcard_obj_t *>(self_in);
    int r = common_hal_sdcardio_sdcard_readblocks(self, start_block, buf, (size_t)nblocks * BLOCK_SIZE);
    return r < 0 ? r : 0;
}

int sdcardio_sdcard_writeblocks(void *self_in, const uint8_t *buf, uint32_t start_block, uint32_t nblocks) {
    sdcardio_sdcard_obj_t *self = static_cast<sdcardio_sdcard_obj_t *>(self_in);
    int r = common_hal_sdcardio_sdcard_writeblocks(self, start_block, buf, (size_t)nblocks * BLOCK_SIZE);
    return r < 0 ? r : 0;
}

bool sdcardio_sdcard_ioctl(void *self_in, size_t command, size_t arg, size_t *out_value) {
    sdcardio_sdcard_obj_t *self = static_cast<sdcardio_sdcard_obj_t *>(self_in);
    *out_value = 0;
    switch (command) {
        case 2:  // deinitialise
        case 3:  // sync
            return common_hal_sdcardio_sdcard_sync(self) == 0;
        case 4:  // block count
            *out_value = self->sectors;
            return true;
        case 5:  // block size
            *out_value = BLOCK_SIZE;
            return true;
        default:
            return false;
    }
}
