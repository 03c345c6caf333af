// Bulk-only transport wrappers and the SCSI block commands of a logical
// unit: TEST UNIT READY, REQUEST SENSE, INQUIRY, READ CAPACITY(10), READ
// FORMAT CAPACITIES, READ(10), WRITE(10), MODE SENSE(6) and (10) with the
// write-protect bit and the caching page, SYNCHRONIZE CACHE(10), PREVENT
// ALLOW MEDIUM REMOVAL and START STOP UNIT. Everything else is refused with
// ILLEGAL REQUEST. Disk failures are reported as MEDIUM ERROR, refused
// writes as DATA PROTECT, a change of the medium as UNIT ATTENTION.
#include "ports/zephyr/platform/usb/msc_scsi.h"

#include <cerrno>
#include <cstring>

#include <zephyr/storage/disk_access.h>

namespace {

// Sense keys and additional sense codes.
constexpr uint8_t KEY_NO_SENSE = 0x0, KEY_NOT_READY = 0x2, KEY_MEDIUM_ERROR = 0x3, KEY_ILLEGAL_REQUEST = 0x5,
                  KEY_UNIT_ATTENTION = 0x6, KEY_DATA_PROTECT = 0x7;

// A code added here also needs a case in scsi_begin, or the default case refuses it. Its top three
// bits must match the command block's real length, because group_length derives the length from
// them.
enum : uint8_t {
    OP_TEST_UNIT_READY = 0x00,
    OP_REQUEST_SENSE = 0x03,
    OP_INQUIRY = 0x12,
    OP_MODE_SENSE6 = 0x1A,
    OP_START_STOP_UNIT = 0x1B,
    OP_PREVENT_ALLOW = 0x1E,
    OP_READ_FORMAT_CAPACITIES = 0x23,
    OP_READ_CAPACITY10 = 0x25,
    OP_READ10 = 0x28,
    OP_WRITE10 = 0x2A,
    OP_SYNCHRONIZE_CACHE10 = 0x35,
    OP_MODE_SENSE10 = 0x5A,
};

// SCSI command fields are big-endian. The casts come before the shifts because a byte of 0x80 or
// more would otherwise be shifted into the sign bit of an int.
uint32_t be32(const uint8_t *p) {
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

uint16_t be16(const uint8_t *p) {
    return (uint16_t)(p[0] << 8 | p[1]);
}

void put_be32(uint8_t *p, uint32_t v) {
    p[0] = (uint8_t)(v >> 24);
    p[1] = (uint8_t)(v >> 16);
    p[2] = (uint8_t)(v >> 8);
    p[3] = (uint8_t)v;
}

// The transport's wrappers are little-endian, unlike the command block they carry, so the two sets
// of helpers must not be swapped.
uint32_t le32(const uint8_t *p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

void put_le32(uint8_t *p, uint32_t v) {
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
    p[2] = (uint8_t)(v >> 16);
    p[3] = (uint8_t)(v >> 24);
}

// Can be called at any stage, also in the middle of a transfer: clearing the direction and length
// ends the data phase, so scsi_data_in and scsi_data_out move nothing more. The sense stays in the
// unit for the REQUEST SENSE that follows.
void fail(scsi_lun *lun, scsi_cmd *cmd, uint8_t key, uint8_t asc, uint8_t ascq) {
    lun->sense_key = key;
    lun->asc = asc;
    lun->ascq = ascq;
    cmd->failed = true;
    cmd->dir = SCSI_DIR_NONE;
    cmd->length = 0;
}

// The command block's length for its operation group (0 when unknown).
uint8_t group_length(uint8_t op) {
    // The top three bits are the group: 0x1A >> 5 is 0, so 6 bytes; 0x28 >> 5 is 1 and 0x5A >> 5
    // is 2, so 10 bytes.
    switch (op >> 5) {
        case 0:
            return 6;
        case 1:
        case 2:
            return 10;
        case 4:
            return 16;
        case 5:
            return 12;
        default:
            return 0;
    }
}

// An answer of n bytes, cut to the host's allocation length.
void reply(scsi_cmd *cmd, size_t n, uint32_t alloc) {
    cmd->dir = SCSI_DIR_IN;
    // A short allocation length is no error: a 36-byte answer with alloc 5 sends 5 bytes, and
    // alloc 0 leaves a length of 0, which bot_plan_data treats as no data phase.
    cmd->length = (uint32_t)(n < alloc ? n : alloc);
}

// Writes exactly n bytes with no terminator: longer text is cut, shorter text is filled with
// blanks, and a null src gives a blank field.
void pad_copy(uint8_t *dst, const char *src, size_t n) {
    size_t len = src != nullptr ? strlen(src) : 0;
    for (size_t i = 0; i < n; i++) {
        dst[i] = i < len ? (uint8_t)src[i] : (uint8_t)' ';
    }
}

// Looks at the disk: medium present, and whether it changed since the host
// last heard (then a unit attention is due).
int medium_status(scsi_lun *lun) {
    int st = lun->ops->status(lun->ctx);
    if (st < 0) {
        // A failed query counts as a missing medium, which also keeps last_status from going
        // negative again after the first query.
        st = DISK_STATUS_NOMEDIA;
    }
    // The first query only records the state, as there is nothing to compare it with. After that a
    // change in any status bit counts, write protection included.
    if (lun->last_status >= 0 && st != lun->last_status) {
        lun->attention = true;
    }
    lun->last_status = st;
    return st;
}

// The medium check of commands that need one; false when the command failed.
bool need_medium(scsi_lun *lun, scsi_cmd *cmd, int *status_out) {
    // The status is handed out even when the check fails, and callers use that same value for
    // write protection instead of asking the disk twice.
    int st = medium_status(lun);
    if (status_out != nullptr) {
        *status_out = st;
    }
    // The attention comes before the presence check and is reported once. After a card is
    // inserted, the first TEST UNIT READY fails with UNIT ATTENTION and the second succeeds; after
    // a removal, the second fails with NOT READY.
    if (lun->attention) {
        lun->attention = false;
        fail(lun, cmd, KEY_UNIT_ATTENTION, 0x28, 0x00);  // medium may have changed
        return false;
    }
    if (lun->ejected || (st & (DISK_STATUS_NOMEDIA | DISK_STATUS_UNINIT))) {
        fail(lun, cmd, KEY_NOT_READY, 0x3A, 0x00);  // medium not present
        return false;
    }
    return true;
}

// The count is zeroed before the disk is asked, so a query that fails without storing anything
// leaves 0 and not an uninitialised value.
bool sectors(scsi_lun *lun, uint32_t *count) {
    *count = 0;
    return lun->ops->sectors(lun->ctx, count) == 0;
}

void mode_sense(scsi_lun *lun, scsi_cmd *cmd, const uint8_t *cb, bool ten) {
    int st;
    if (!need_medium(lun, cmd, &st)) {
        return;
    }
    // The low six bits of byte 2 select the page and the top two which values are wanted: 0
    // current, 1 changeable, 2 default, 3 saved.
    uint8_t page = cb[2] & 0x3f;
    uint8_t control = cb[2] >> 6;
    if (control == 3) {
        fail(lun, cmd, KEY_ILLEGAL_REQUEST, 0x39, 0x00);  // saving parameters not supported
        return;
    }
    // 0x3f asks for all pages, and since the caching page is the only one, both requests get the
    // same answer.
    if (page != 0x08 && page != 0x3f) {
        fail(lun, cmd, KEY_ILLEGAL_REQUEST, 0x24, 0x00);
        return;
    }
    // The header takes 8 bytes in the ten-byte command and 4 in the six-byte one. Its block
    // descriptor length stays 0 from the memset, so the page follows directly.
    size_t head = ten ? 8 : 4;
    uint8_t *r = cmd->reply;
    memset(r, 0, head + 20);
    // The caching page: the write cache is on (the host must synchronise);
    // nothing can be changed.
    uint8_t *p = r + head;
    p[0] = 0x08;
    // The page length leaves out the page's own first two bytes: 0x12 is 18, which makes the 20
    // bytes counted in n.
    p[1] = 0x12;
    // For changeable values the page is a mask of the bits the host may alter, so WCE stays clear
    // there.
    if (control != 1) {
        p[2] = 0x04;  // WCE
    }
    size_t n = head + 20;
    uint8_t wp = (st & DISK_STATUS_WR_PROTECT) ? 0x80 : 0x00;
    if (ten) {
        // The length field does not count itself: 28 bytes in all give 26 here, while the six-byte
        // form has 24 bytes and a one-byte field, giving 23.
        r[0] = (uint8_t)((n - 2) >> 8);
        r[1] = (uint8_t)(n - 2);
        r[3] = wp;
        reply(cmd, n, be16(cb + 7));
    } else {
        r[0] = (uint8_t)(n - 1);
        r[2] = wp;
        reply(cmd, n, cb[4]);
    }
}

// Never calls need_medium, so the host can identify the unit with no medium present, and a medium
// change is left for a later command to report.
void inquiry(scsi_lun *lun, scsi_cmd *cmd, const uint8_t *cb) {
    uint8_t *r = cmd->reply;
    uint32_t alloc = be16(cb + 3);
    if (cb[1] & 0x01) {
        // Vital product data: the list of pages, and an empty serial number.
        memset(r, 0, 8);
        if (cb[2] == 0x00) {
            r[1] = 0x00;
            r[3] = 2;
            r[4] = 0x00;
            r[5] = 0x80;
            reply(cmd, 6, alloc);
        } else if (cb[2] == 0x80) {
            r[1] = 0x80;
            r[3] = 0;
            reply(cmd, 4, alloc);
        } else {
            fail(lun, cmd, KEY_ILLEGAL_REQUEST, 0x24, 0x00);
        }
        return;
    }
    // A page code is only valid together with the vital product data bit, so it is refused here.
    if (cb[2] != 0) {
        fail(lun, cmd, KEY_ILLEGAL_REQUEST, 0x24, 0x00);
        return;
    }
    memset(r, 0, 36);
    r[0] = 0x00;  // direct-access block device
    r[1] = 0x80;  // removable medium
    r[2] = 0x04;  // SPC-2
    r[3] = 0x02;  // response data format
    // Counts the bytes after this one: 36 - 5 = 31. It stays 31 even when the host's allocation
    // length cuts the answer.
    r[4] = 31;
    pad_copy(r + 8, lun->vendor, 8);
    pad_copy(r + 16, lun->product, 16);
    pad_copy(r + 32, lun->revision, 4);
    reply(cmd, 36, alloc);
}

void request_sense(scsi_lun *lun, scsi_cmd *cmd, const uint8_t *cb) {
    uint8_t *r = cmd->reply;
    memset(r, 0, 18);
    // A stored failure goes first. The attention is taken only when there is no sense to return,
    // so it cannot overwrite the reason for the last failure.
    if (lun->sense_key == KEY_NO_SENSE && lun->attention) {
        lun->attention = false;
        lun->sense_key = KEY_UNIT_ATTENTION;
        lun->asc = 0x28;
        lun->ascq = 0x00;
    }
    r[0] = 0x70;  // current error, fixed format
    r[2] = lun->sense_key;
    // Additional length: the 18 bytes less the first 8.
    r[7] = 10;
    r[12] = lun->asc;
    r[13] = lun->ascq;
    // Sense is handed out once; a second REQUEST SENSE in a row finds no sense. The reply must be
    // filled before this.
    lun->sense_key = KEY_NO_SENSE;
    lun->asc = lun->ascq = 0;
    reply(cmd, 18, cb[4]);
}

void read_write(scsi_lun *lun, scsi_cmd *cmd, const uint8_t *cb, bool write) {
    int st;
    if (!need_medium(lun, cmd, &st)) {
        return;
    }
    uint32_t lba = be32(cb + 2);
    uint32_t count = be16(cb + 7);
    uint32_t total;
    // Subtracting avoids the overflow that lba + count could have. With 1000 blocks, lba 998 and
    // count 3 fail because 3 > 2; testing lba > total first keeps the subtraction from wrapping.
    if (!sectors(lun, &total) || lba > total || count > total - lba) {
        fail(lun, cmd, KEY_ILLEGAL_REQUEST, 0x21, 0x00);  // LBA out of range
        return;
    }
    if (write && (st & DISK_STATUS_WR_PROTECT)) {
        fail(lun, cmd, KEY_DATA_PROTECT, 0x27, 0x00);
        return;
    }
    cmd->lba = lba;
    // A count of zero is a valid command that moves nothing and succeeds.
    cmd->dir = count == 0 ? SCSI_DIR_NONE : (write ? SCSI_DIR_OUT : SCSI_DIR_IN);
    // Cannot overflow: the count has 16 bits, and 65535 * 512 is 33553920.
    cmd->length = count * SCSI_BLOCK_SIZE;
}

}  // namespace

// ---- Transport ----------------------------------------------------------------

bool bot_cbw_parse(const uint8_t *data, size_t len, uint8_t max_lun, bot_cbw *out) {
    // The length is tested first, so the fixed offsets below stay inside the packet.
    if (len != BOT_CBW_LENGTH || le32(data) != BOT_CBW_SIGNATURE) {
        return false;
    }
    out->tag = le32(data + 4);
    out->data_length = le32(data + 8);
    out->data_in = (data[12] & 0x80) != 0;
    out->lun = data[13] & 0x0f;
    out->cb_length = data[14] & 0x1f;
    // The fields are already stored by now, so out must not be used when this returns false.
    if ((data[13] & 0xf0) != 0 || out->lun > max_lun || out->cb_length < 1 || out->cb_length > 16) {
        return false;
    }
    // All 16 bytes are copied whatever cb_length says; scsi_begin compares cb_length with what the
    // operation needs.
    memcpy(out->cb, data + 15, 16);
    return true;
}

// The tag must be the one from the command's wrapper, since the host pairs status with command by
// it. The residue is the caller's to compute.
void bot_csw_build(uint8_t out[BOT_CSW_LENGTH], uint32_t tag, uint32_t residue, uint8_t status) {
    put_le32(out, BOT_CSW_SIGNATURE);
    put_le32(out + 4, tag);
    put_le32(out + 8, residue);
    out[12] = status;
}

bot_plan bot_plan_data(uint32_t host_length, bool host_in, uint8_t dev_dir, uint32_t dev_length) {
    bot_plan p = {SCSI_DIR_NONE, 0, false, false, false};
    // A zero-length answer, such as a READ(10) of no blocks, has to count as no data, or its
    // direction could raise a false phase error below.
    if (dev_length == 0) {
        dev_dir = SCSI_DIR_NONE;
    }
    if (host_length == 0) {
        // Hn: the host expects nothing (cases 1 to 3).
        p.phase_error = dev_dir != SCSI_DIR_NONE;
        return p;
    }
    if (host_in) {
        if (dev_dir == SCSI_DIR_OUT) {
            // Hi <> Do (case 8).
            p.stall_in = true;
            p.phase_error = true;
            return p;
        }
        if (dev_dir == SCSI_DIR_NONE) {
            p.stall_in = true;  // Hi > Dn (case 4)
            return p;
        }
        p.dir = SCSI_DIR_IN;
        // With a host length of 512, a 36-byte answer moves 36 bytes and stalls; a 1024-byte
        // answer moves 512 and is a phase error. Equal lengths set neither flag.
        p.length = dev_length < host_length ? dev_length : host_length;
        p.stall_in = dev_length < host_length;      // Hi > Di (case 5)
        p.phase_error = dev_length > host_length;   // Hi < Di (case 7)
        return p;
    }
    if (dev_dir == SCSI_DIR_IN) {
        // Ho <> Di (case 10).
        p.stall_out = true;
        p.phase_error = true;
        return p;
    }
    if (dev_dir == SCSI_DIR_NONE) {
        p.stall_out = true;  // Ho > Dn (case 9)
        return p;
    }
    p.dir = SCSI_DIR_OUT;
    // The same rule as for IN: the smaller length moves, and the flags tell which side wanted
    // more.
    p.length = dev_length < host_length ? dev_length : host_length;
    p.stall_out = dev_length < host_length;     // Ho > Do (case 11)
    p.phase_error = dev_length > host_length;   // Ho < Do (case 13)
    return p;
}

// ---- Commands -----------------------------------------------------------------

void scsi_lun_init(scsi_lun *lun, const scsi_disk_ops *ops, void *ctx, const char *vendor, const char *product,
                   const char *revision) {
    // Only the pointers are kept, so the operations, the context and the three strings must
    // outlive the unit.
    memset(lun, 0, sizeof *lun);
    lun->ops = ops;
    lun->ctx = ctx;
    lun->vendor = vendor;
    lun->product = product;
    lun->revision = revision;
    lun->last_status = -1;
}

void scsi_begin(scsi_lun *lun, scsi_cmd *cmd, const uint8_t *cb, uint8_t cb_length) {
    memset(cmd, 0, sizeof *cmd);
    cmd->op = cb[0];
    // REQUEST SENSE is left out because clearing here would wipe the very data it has to return.
    if (cmd->op != OP_REQUEST_SENSE) {
        // Sense data lasts until the next command.
        lun->sense_key = KEY_NO_SENSE;
        lun->asc = lun->ascq = 0;
    }
    // Checked before dispatch, so the handlers can read their bytes (up to cb[8] in ten-byte
    // commands) without testing the length themselves.
    uint8_t need = group_length(cmd->op);
    if (need == 0 || cb_length < need) {
        fail(lun, cmd, KEY_ILLEGAL_REQUEST, need == 0 ? 0x20 : 0x24, 0x00);
        return;
    }
    uint32_t total;
    switch (cmd->op) {
        case OP_TEST_UNIT_READY:
            need_medium(lun, cmd, nullptr);
            return;
        case OP_REQUEST_SENSE:
            request_sense(lun, cmd, cb);
            return;
        case OP_INQUIRY:
            inquiry(lun, cmd, cb);
            return;
        case OP_READ_CAPACITY10:
            if (!need_medium(lun, cmd, nullptr)) {
                return;
            }
            // An empty disk is refused too, as total - 1 would wrap to 0xFFFFFFFF.
            if (!sectors(lun, &total) || total == 0) {
                fail(lun, cmd, KEY_NOT_READY, 0x3A, 0x00);
                return;
            }
            // This command reports the address of the last block, not the count: 2048 blocks give
            // 2047.
            put_be32(cmd->reply, total - 1);
            put_be32(cmd->reply + 4, SCSI_BLOCK_SIZE);
            // The command has no allocation length, so the full 8 bytes are passed as the limit.
            reply(cmd, 8, 8);
            return;
        case OP_READ_FORMAT_CAPACITIES: {
            if (!need_medium(lun, cmd, nullptr)) {
                return;
            }
            sectors(lun, &total);
            uint8_t *r = cmd->reply;
            memset(r, 0, 12);
            // Length of the single capacity descriptor that follows the 4-byte header.
            r[3] = 8;
            // Here the field is the number of blocks, unlike in READ CAPACITY(10).
            put_be32(r + 4, total);
            r[8] = 0x02;  // formatted medium
            // The block length has three bytes, r[9] to r[11]; 512 is 00 02 00, so r[9] stays
            // zero.
            r[10] = (uint8_t)(SCSI_BLOCK_SIZE >> 8);
            r[11] = (uint8_t)SCSI_BLOCK_SIZE;
            reply(cmd, 12, be16(cb + 7));
            return;
        }
        case OP_MODE_SENSE6:
            mode_sense(lun, cmd, cb, false);
            return;
        case OP_MODE_SENSE10:
            mode_sense(lun, cmd, cb, true);
            return;
        case OP_READ10:
            read_write(lun, cmd, cb, false);
            return;
        case OP_WRITE10:
            read_write(lun, cmd, cb, true);
            return;
        case OP_SYNCHRONIZE_CACHE10:
            // The sync runs only once the medium check has passed; otherwise the sense set by
            // need_medium stands.
            if (need_medium(lun, cmd, nullptr) && lun->ops->sync(lun->ctx) != 0) {
                fail(lun, cmd, KEY_MEDIUM_ERROR, 0x0C, 0x00);
            }
            return;
        case OP_PREVENT_ALLOW:
            lun->prevent = (cb[4] & 0x01) != 0;
            return;
        case OP_START_STOP_UNIT: {
            bool start = (cb[4] & 0x01) != 0, load_eject = (cb[4] & 0x02) != 0;
            // Only the load/eject bit changes anything: 0x02 ejects and 0x03 loads, while 0x00 and
            // 0x01 succeed without effect.
            if (load_eject && !start) {
                if (lun->prevent) {
                    fail(lun, cmd, KEY_ILLEGAL_REQUEST, 0x53, 0x02);  // medium removal prevented
                    return;
                }
                // Just a flag: from now on need_medium answers NOT READY, though the disk itself
                // may still report a medium.
                lun->ejected = true;
            } else if (load_eject) {
                lun->ejected = false;
            }
            return;
        }
        default:
            fail(lun, cmd, KEY_ILLEGAL_REQUEST, 0x20, 0x00);  // invalid command operation code
            return;
    }
}

size_t scsi_data_in(scsi_lun *lun, scsi_cmd *cmd, uint8_t *buf, size_t max) {
    if (cmd->failed || cmd->dir != SCSI_DIR_IN || cmd->done >= cmd->length) {
        return 0;
    }
    size_t n = cmd->length - cmd->done;
    if (n > max) {
        n = max;
    }
    // Everything but READ(10) was answered in full by scsi_begin, so its bytes come from the reply
    // buffer and may be cut at any point.
    if (cmd->op != OP_READ10) {
        memcpy(buf, cmd->reply + cmd->done, n);
        cmd->done += (uint32_t)n;
        return n;
    }
    // The disk reads whole blocks only: a max of 1300 gives 1024 bytes. A max below 512 returns 0
    // without failing the command, so the buffer must hold at least one block.
    n -= n % SCSI_BLOCK_SIZE;
    if (n == 0) {
        return 0;
    }
    uint32_t blocks = (uint32_t)(n / SCSI_BLOCK_SIZE);
    if (lun->ops->read(lun->ctx, buf, cmd->lba, blocks) != 0) {
        fail(lun, cmd, KEY_MEDIUM_ERROR, 0x11, 0x00);  // unrecovered read error
        return 0;
    }
    // Advanced only after a successful read, so lba and done always describe what was really
    // delivered.
    cmd->lba += blocks;
    cmd->done += (uint32_t)n;
    return n;
}

bool scsi_data_out(scsi_lun *lun, scsi_cmd *cmd, const uint8_t *buf, size_t n) {
    if (cmd->failed || cmd->dir != SCSI_DIR_OUT || cmd->op != OP_WRITE10) {
        return false;
    }
    // Bytes beyond the command's length are dropped, so a long packet cannot write past the range
    // that read_write checked.
    if (n > cmd->length - cmd->done) {
        n = cmd->length - cmd->done;
    }
    // Only whole blocks are written and counted in done, so pieces should be multiples of 512
    // bytes.
    uint32_t blocks = (uint32_t)(n / SCSI_BLOCK_SIZE);
    if (blocks == 0) {
        return true;
    }
    int err = lun->ops->write(lun->ctx, buf, cmd->lba, blocks);
    // The disk can still refuse a write after the check in read_write, and the host should then
    // see write protection and not a medium error.
    if (err == -EROFS) {
        fail(lun, cmd, KEY_DATA_PROTECT, 0x27, 0x00);
        return false;
    }
    if (err != 0) {
        fail(lun, cmd, KEY_MEDIUM_ERROR, 0x0C, 0x00);  // write error
        return false;
    }
    cmd->lba += blocks;
    cmd->done += blocks * SCSI_BLOCK_SIZE;
    return true;
}

uint8_t scsi_end(scsi_lun *lun, scsi_cmd *cmd) {
    (void)lun;
    // The reason for a failure is already in the unit's sense data, so the status needs only the
    // flag.
    return cmd->failed ? 1 : 0;
}
