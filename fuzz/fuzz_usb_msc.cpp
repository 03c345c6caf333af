// Fuzzing target: the mass-storage command stream on its own, many commands
// per input and fast: command wrappers (valid or not) and their data phases
// through the transport's rules and the SCSI layer over a RAM disk whose
// state and failures the input changes. Any crash or sanitizer report is a
// fault, and so is a broken rule: a data phase never moves more than both
// sides expect, a read never returns more than asked for or past the disk,
// nothing is written while the disk is write-protected, and a refused
// command leaves sense data that explains it.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <zephyr/storage/disk_access.h>

#include "ports/zephyr/platform/usb/msc_scsi.h"

namespace {

constexpr uint32_t BLOCKS = 64;
uint8_t g_blocks[BLOCKS * 512];
int g_status, g_read_err, g_write_err, g_sync_err;
uint32_t g_sectors = BLOCKS;

[[noreturn]] void fault(const char *what) {
    fprintf(stderr, "rule broken: %s\n", what);
    abort();
}

const scsi_disk_ops g_ops = {
    [](void *) { return g_status; },
    [](void *, uint8_t *buf, uint32_t lba, uint32_t count) {
        if (lba > g_sectors || count > g_sectors - lba || count > SCSI_CHUNK / 512) {
            fault("read outside the disk or the chunk");
        }
        if (g_read_err != 0) {
            return g_read_err;
        }
        memcpy(buf, g_blocks + lba * 512, count * 512);
        return 0;
    },
    [](void *, const uint8_t *buf, uint32_t lba, uint32_t count) {
        if (lba > g_sectors || count > g_sectors - lba || count > SCSI_CHUNK / 512) {
            fault("write outside the disk or the chunk");
        }
        if (g_status & DISK_STATUS_WR_PROTECT) {
            fault("write to a protected disk");
        }
        if (g_write_err != 0) {
            return g_write_err;
        }
        memcpy(g_blocks + lba * 512, buf, count * 512);
        return 0;
    },
    [](void *) { return g_sync_err; },
    [](void *, uint32_t *count) {
        *count = g_sectors;
        return 0;
    },
};

uint8_t g_buf[SCSI_CHUNK + 64];

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    scsi_lun lun;
    scsi_lun_init(&lun, &g_ops, nullptr, "Zephyr", "FlashDisk", "0.00");
    g_status = g_read_err = g_write_err = g_sync_err = 0;
    g_sectors = BLOCKS;
    size_t i = 0;
    while (i < size) {
        uint8_t op = data[i++];
        if (op >= 0xF0) {
            // The disk changes: status, failures, size.
            g_status = (op & 1 ? DISK_STATUS_WR_PROTECT : 0) | (op & 2 ? DISK_STATUS_NOMEDIA : 0) |
                       (op & 4 ? DISK_STATUS_UNINIT : 0);
            g_read_err = op & 8 ? -EIO : 0;
            g_write_err = (op & 3) == 3 ? -EROFS : (op & 8 ? -EIO : 0);
            g_sync_err = op & 4 ? -EIO : 0;
            g_sectors = op & 2 ? 0 : BLOCKS;
            continue;
        }
        // A wrapper: 31 bytes (cut short or too long as the input says).
        size_t n = op < 0xE0 ? 31 : (size_t)(op & 0x1f) + 16;
        if (i + n > size) {
            n = size - i;
        }
        const uint8_t *raw = data + i;
        i += n;
        uint8_t w[64] = {};
        memcpy(w, raw, n);
        if (op & 1) {
            // Mostly valid signatures, so that commands get through.
            w[0] = 0x55, w[1] = 0x53, w[2] = 0x42, w[3] = 0x43;
            w[13] &= 0x0f;
        }
        bot_cbw cbw;
        if (!bot_cbw_parse(w, n, 0, &cbw)) {
            continue;
        }
        if (cbw.cb_length < 1 || cbw.cb_length > 16 || cbw.lun != 0) {
            fault("a wrapper outside the rules was accepted");
        }
        // Keep data phases small enough to run many commands.
        cbw.data_length %= 65536;
        scsi_cmd cmd;
        scsi_begin(&lun, &cmd, cbw.cb, cbw.cb_length);
        bot_plan plan = bot_plan_data(cbw.data_length, cbw.data_in, cmd.dir, cmd.length);
        if (plan.length > cbw.data_length || plan.length > cmd.length) {
            fault("the plan moves more than one side expects");
        }
        if (plan.dir != SCSI_DIR_NONE && plan.dir != cmd.dir) {
            fault("the plan moves data the wrong way");
        }
        uint32_t moved = 0;
        if (plan.dir == SCSI_DIR_IN) {
            while (moved < plan.length) {
                uint32_t want = plan.length - moved;
                size_t max = want < SCSI_CHUNK ? want : SCSI_CHUNK;
                memset(g_buf + max, 0xA5, 64);
                size_t got = scsi_data_in(&lun, &cmd, g_buf, max);
                for (int k = 0; k < 64; k++) {
                    if (g_buf[max + k] != 0xA5) {
                        fault("a read wrote past what was asked");
                    }
                }
                if (got == 0) {
                    break;
                }
                if (got > max) {
                    fault("a read returned more than asked");
                }
                moved += (uint32_t)got;
            }
        } else if (plan.dir == SCSI_DIR_OUT) {
            while (moved < plan.length) {
                uint32_t want = plan.length - moved;
                uint32_t chunk = want < SCSI_CHUNK ? want : SCSI_CHUNK;
                // The host's bytes come from the rest of the input (zeros past its end).
                memset(g_buf, 0, chunk);
                size_t have = size - i < chunk ? size - i : chunk;
                memcpy(g_buf, data + i, have);
                i += have;
                if (!scsi_data_out(&lun, &cmd, g_buf, chunk)) {
                    break;
                }
                moved += chunk;
            }
        }
        uint8_t status = plan.phase_error ? BOT_CSW_PHASE_ERROR : scsi_end(&lun, &cmd);
        uint8_t csw[BOT_CSW_LENGTH];
        bot_csw_build(csw, cbw.tag, cbw.data_length - moved, status);
        if (status == 1) {
            // The sense data explains a failed command.
            const uint8_t rs[6] = {0x03, 0, 0, 0, 18, 0};
            scsi_cmd s;
            scsi_begin(&lun, &s, rs, 6);
            uint8_t sense[18] = {};
            if (scsi_data_in(&lun, &s, sense, sizeof sense) != 18 || sense[0] != 0x70 || (sense[2] & 0x0f) == 0) {
                fault("a failed command without sense data");
            }
        }
    }
    return 0;
}
